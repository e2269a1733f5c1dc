// Texts that come from a device or a driver, made safe to print.
#pragma once

#include "host/Export.h"

#include <string>

namespace zkhost {

// The text with every control byte, DEL and every byte that is not part of
// valid UTF-8 written as "\xNN" (and '\' as "\\"), so that no text a device
// reports can move the cursor or change the terminal.
ZKHOST_API std::string EscapeForDisplay(const std::string& text);

} // namespace zkhost
