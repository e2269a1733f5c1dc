// Finding components in the property store by name or by path.
//
// A path is names joined by '/': "Statistics/FrameCount". Its first name is
// looked for anywhere below the start list (the shallowest match first, in
// the store's search order); each further name is a direct child of the list
// before it. A single name is looked for anywhere below the start list.
// Method names carry their signature ("ResetStatistics@i").
#pragma once

#include "host/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zkhost {

using Handle = uint32_t;
constexpr Handle kInvalidHandle = 0xFFFFFFFFu;

// The names of a path; throws Error for an empty path or an empty name in it.
ZKHOST_API std::vector<std::string> SplitPath(const std::string& path);

// The component that `path` names below the list `start`, or kInvalidHandle.
// Throws Error only for a malformed path or a failing store.
ZKHOST_API Handle FindComponent(Handle start, const std::string& path);

// The path of `component` relative to the list `start` ("A/B/C"); the
// component's own name when it does not lie below `start`.
ZKHOST_API std::string PathOf(Handle start, Handle component);

// Component types as the host distinguishes them.
enum class ComponentType { List, Method, Property, Other };
ZKHOST_API ComponentType TypeOf(Handle component);

} // namespace zkhost
