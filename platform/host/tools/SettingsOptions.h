// zkacquire and the driver's stored settings: "set ... --save SETTING"
// stores the device's settings after writing, "capture ... --settings
// SETTING" loads them before capturing. Both use the driver's settings file
// of that name (the user's scope).
#pragma once

#include "CommandLine.h"

namespace zkhost {
class Device;
}

namespace zkacquire {

OptionSpec SaveSettingOption(); // "--save SETTING" of set
OptionSpec LoadSettingOption(); // "--settings SETTING" of capture

// Store or load the setting named by the option, when it was given. Throw
// zkhost::Error with the driver's status and message when the driver fails.
void SaveSettingIfAsked(zkhost::Device& device, const ParsedArguments& args);
void LoadSettingIfAsked(zkhost::Device& device, const ParsedArguments& args);

} // namespace zkacquire
