// Listing a part of the property tree.
#pragma once

#include "host/Export.h"
#include "host/Paths.h"

#include <string>
#include <vector>

namespace zkhost {

struct ZKHOST_API TreeEntry {
    Handle handle = kInvalidHandle;
    int depth = 0; // 0 for the start component
    std::string name;
    ComponentType type = ComponentType::Other;
};

// The start component and everything below it, depth first, each list's
// components in position order. Invisible components (flag 16) and what is
// below them are left out unless `includeInvisible`.
ZKHOST_API std::vector<TreeEntry> WalkTree(Handle start, bool includeInvisible = false);

// The tree as text, one component a line, indented by two blanks a level:
//   Name/                                   a list
//   Name@sig  (method)                      a method
//   Name = value  (kind, access[, limits or choices])   a property
// Texts are quoted; everything the device reports is escaped for display.
ZKHOST_API std::string FormatTree(Handle start, bool includeInvisible = false);

// One property as FormatTree shows it, without indentation.
ZKHOST_API std::string FormatProperty(Handle property);

} // namespace zkhost
