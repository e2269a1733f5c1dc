// Progress of a firmware update, told to the application's listener.
#include "driver/DeviceFuncObj.h"
#include "driver/Driver.h"
#include "driver/FirmwareUpdateProgress.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

namespace zk {
namespace {

constexpr int32_t kStoppedByListener = -2136;

uint32_t Entry(uint32_t list, uint16_t position) {
    if (list == kInvalidHandle)
        return kInvalidHandle;
    const uint32_t h = (GetFirstChild(list) & 0xFFFF0000u) | position;
    return IsComponentValid(h) ? h : kInvalidHandle;
}

void* ReadPointer(uint32_t h) {
    if (h == kInvalidHandle)
        return nullptr;
    zkPropSlot slot{};
    zkPropValueBuffer buffer{ZKPROP_KIND_POINTER, 0, 1, &slot};
    const int32_t status = zkPropLib_ReadValues(h, &buffer, 0, 1, nullptr, 0, ZKPROP_ACCESS_DRIVER);
    if (status != 0)
        ThrowComponentException(h, status);
    return slot.p;
}

} // namespace

uint32_t CDriver::GetFirmwareUpdateList() const {
    const uint32_t h = Entry(GetSystemList(), CDeviceFuncObj::kFirmwareUpdateSystemEntry);
    if (h == kInvalidHandle || GetComponentType(h) != kComponentTypeList)
        return kInvalidHandle;
    return h;
}

void CDriver::SetFirmwareUpdateStatus(const std::string& text) const {
    const uint32_t h = Entry(GetFirmwareUpdateList(), CDeviceFuncObj::kFwUpdateStatusMessage);
    if (h != kInvalidHandle)
        WriteStringProperty(h, text);
}

int32_t CDriver::FirmwareUpdateInfoCallback(CDriver* driver, int32_t value, double elapsed_s) {
    return DoFirmwareUpdateInfoCallback(driver, value, value, elapsed_s);
}

int32_t CDriver::DoFirmwareUpdateInfoCallback(CDriver* driver, int32_t step, int32_t percent,
                                              double elapsed_s) {
    const char* const function = "zk::CDriver::DoFirmwareUpdateInfoCallback";
    if (!driver)
        return 0;
    const uint32_t list = driver->GetFirmwareUpdateList();
    auto listener = reinterpret_cast<FirmwareUpdateListener>(
        ReadPointer(Entry(list, CDeviceFuncObj::kFwProgressListener)));
    if (!listener)
        return 0;
    FirmwareUpdateProgress progress;
    progress.step = step;
    progress.percent = percent;
    progress.elapsed_s = elapsed_s;
    void* userData = ReadPointer(Entry(list, CDeviceFuncObj::kFwProgressListenerUserData));
    const int32_t answer = listener(userData, &progress, sizeof progress);
    if (answer == 0)
        return 0;
    const std::string text =
        FormatString("The user application did return %d, which is different from 'fuaContinue'(%d). "
                     "Terminating the update procedure now! To make sure the device is usable, you have to "
                     "perform a complete update.",
                     answer, 0);
    driver->SetFirmwareUpdateStatus(text);
    const std::string line = FormatString("%s: %s\n", function, text.c_str());
    driver->GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, line.c_str());
    zkPropLib::SetLastError(kStoppedByListener, line.c_str());
    return answer;
}

} // namespace zk
