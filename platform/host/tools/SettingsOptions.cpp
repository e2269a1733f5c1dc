/*
 * Turns the two setting options into driver calls: each option's spec declares a name, the
 * matching IfAsked function looks up that name in the parsed arguments, and both end in one helper
 * that throws on failure.
 */
#include "SettingsOptions.h"

#include "host/Device.h"
#include "host/Error.h"
#include "propstore/PropClient.h"

#include <string>

namespace zkacquire {
namespace {

constexpr int32_t kSettingsFile = 0; // the driver's settings file, not the registry
constexpr int32_t kUserScope = 1;

// `what` is only the verb of the error text: "store" gives "cannot store the setting 'x': ...".
void CallSettingMethod(zkhost::Device& device, const char* method, const std::string& setting,
                       const char* what) {
    const int32_t status =
        device.Call(std::string("Methods/") + method, {setting, kSettingsFile, kUserScope}).value;
    // Any non-zero status is a failure, and the same number travels in the exception.
    if (status != 0)
        throw zkhost::Error("cannot " + std::string(what) + " the setting '" + setting +
                                "': " + zk::prop::LastErrorText(),
                            status);
}

} // namespace

// The name "save" must match the lookup in SaveSettingIfAsked.
OptionSpec SaveSettingOption() {
    return OptionSpec{"save", 0, "SETTING", "store the device's settings under SETTING after writing"};
}

OptionSpec LoadSettingOption() {
    return OptionSpec{"settings", 0, "SETTING", "load the settings stored under SETTING before capturing"};
}

void SaveSettingIfAsked(zkhost::Device& device, const ParsedArguments& args) {
    if (const std::optional<std::string> setting = args.Value("save"))
        CallSettingMethod(device, "SaveSettings@isii", *setting, "store");
}

// Tests presence, not content: an empty value would still reach the driver.
void LoadSettingIfAsked(zkhost::Device& device, const ParsedArguments& args) {
    if (const std::optional<std::string> setting = args.Value("settings"))
        CallSettingMethod(device, "LoadSettings@isii", *setting, "load");
}

} // namespace zkacquire
