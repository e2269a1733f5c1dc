// The list "FirmwareUpdate" of a device that can update its firmware.
#include "driver/DeviceFuncObj.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "foundation/PropertyAccess.h"

namespace zk {
namespace {

constexpr uint32_t kListFlags = 0x83;
constexpr uint32_t kPointerFlags = 0x17;
constexpr int32_t kGuru = 2;
constexpr int32_t kInvisible = 3;

} // namespace

void CDeviceFuncObj::CreateFirmwareUpdateFeatures(uint32_t& list, bool forceOverrideSameVersion,
                                                  bool forceDowngrade, bool forceBreakingChange) {
    const uint32_t system = GetDriver()->GetSystemList();
    if (system == kInvalidHandle || !IsComponentValid(system))
        throw EInvalidListID("");
    list = kInvalidHandle;
    CreateList(system, list, "FirmwareUpdate", 0, kListFlags, kFirmwareUpdateSystemEntry);
    SetComponentDocString(list, "This list contains firmware update features");

    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    instance.v.p = this;
    uint32_t method = kInvalidHandle;
    CreateMethodInList(list, method, "UpdateDeviceFirmware@i", &CDeviceFuncObj::UpdateFirmwareStub, instance,
                       1, 1, kFwMethod);
    SetComponentDocString(method, "This method will start the firmware update");

    uint32_t h = kInvalidHandle;
    if (forceOverrideSameVersion)
        CreateYesNoProperty(h, list, "ForceOverrideSameVersion", kFwForceOverrideSameVersion, 1,
                            "A boolean property allowing to define whether overriding the current firmware "
                            "with the same version shall be allowed or not");
    if (forceDowngrade)
        CreateYesNoProperty(
            h, list, "ForceDowngrade", kFwForceDowngrade, 0,
            "A boolean property allowing to define whether downgrading to a previous firmware "
            "version should be possible. If set to 'bFalse' the firmware update will fall if "
            "the passed archive contains a smaller firmware version than the one currently "
            "running on the device to update");
    if (forceBreakingChange)
        CreateYesNoProperty(h, list, "ForceBreakingChange", kFwForceBreakingChange, 0,
                            "A boolean property allowing to define whether a firmware update that would "
                            "result in an incompatible change of the device behaviour should be allowed. "
                            "Otherwise the firmware update will fail when a breaking change is detected by "
                            "the update algorithm");

    CreateProperty(list, h, "UpdateStatusMessage", ZKPROP_KIND_TEXT, 5, 1, "", kFwUpdateStatusMessage);
    WriteStringProperty(h, "Idle");
    SetComponentVisibility(h, kGuru);
    SetComponentDocString(h,
                          "A string property containing information about the current status of the update "
                          "process. This value can e.g. be read whenever a user attached callback gets "
                          "called");

    // The listener's addresses hold null until the application writes them:
    // no text is written into them, and pointer values are never stored
    // with a setting, so no file can make the driver call an address.
    CreateProperty(list, h, "ProgressListenerAddress", ZKPROP_KIND_POINTER, kPointerFlags, 1, "",
                   kFwProgressListener);
    SetComponentVisibility(h, kInvisible);
    SetComponentDocString(h, "The address of the progress listener function of type 'CBP_FIRMWARE_UPDATE' to "
                             "call while the update is running. This value can be 0 if callbacks while the "
                             "update is running are not desired");
    CreateProperty(list, h, "ProgressListenerUserDataAddress", ZKPROP_KIND_POINTER, kPointerFlags, 1, "",
                   kFwProgressListenerUserData);
    SetComponentVisibility(h, kInvisible);
    SetComponentDocString(h,
                          "The user data to pass to the progress listener function to call while the update "
                          "is running");
}

} // namespace zk
