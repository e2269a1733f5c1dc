// Reading and writing property values as text, the way a user sees them.
//
// Values are read and written with the application's rights, so the store
// refuses a write to a read-only property as it would for any application.
// Failures throw Error with a message that names the property (by the label
// the caller gives, usually the name or path the user typed).
#pragma once

#include "host/Export.h"
#include "host/Paths.h"

#include <optional>
#include <string>
#include <vector>

namespace zkhost {

// What a property shows: its values as text and what it accepts.
struct ZKHOST_API PropertyInfo {
    std::string name;
    std::string kind; // "int", "int64", "double", "pointer" or "text"
    bool readable = false;
    bool writable = false;
    bool invisible = false;
    int64_t valueCount = 0;
    std::vector<std::string> values;  // as text (enumerations by their entry's text), at most kMaxShownValues
    std::string readError;            // why the values could not be read; empty when they were
    std::vector<std::string> choices; // the texts of the translation table
    std::optional<std::string> minimum; // limits that were set (not the kind's extremes)
    std::optional<std::string> maximum;
    std::optional<std::string> step; // the increment between accepted values, when there is one
};

constexpr int64_t kMaxShownValues = 64;

// Everything above about the property `property`; never throws for a value
// that cannot be read (readError says why), only when the store fails.
ZKHOST_API PropertyInfo DescribeProperty(Handle property);

// The property's values as text, joined by ", ". Throws Error when it cannot
// be read.
ZKHOST_API std::string ReadValueText(Handle property, const std::string& label);

// Writes `text` as the first value: numeric properties take an entry of their
// translation table or a number. Throws Error when the property refuses it,
// saying why (read-only, not a number, below the minimum, ...).
ZKHOST_API void WriteValueText(Handle property, const std::string& label, const std::string& text);

} // namespace zkhost
