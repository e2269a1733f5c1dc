// What the firmware-update files of zk::CGenICamFunc share: the entries of
// the list "FirmwareUpdate", the device's identity values and the status
// codes.
#pragma once

#include "discovery/DeviceBase.h"
#include "driver/DeviceFuncObj.h"
#include "driver/Driver.h"
#include "foundation/PropertyAccess.h"

#include <string>

namespace zk::firmware {

constexpr int32_t kUnsupportedFileFormat = -2108;
constexpr int32_t kPackageFailed = -2122;
constexpr int32_t kNoUpdateProcedure = -2126;
constexpr int32_t kNoDeviceReset = -2127;
constexpr int32_t kNoSuitableFile = -2129;
constexpr int32_t kStepFailed = -2136;
constexpr int32_t kUploadStreamFailed = -2143;
constexpr uint32_t kBlockSize = 4096;

// An entry of "FirmwareUpdate", or ~0 (no list, or no entry there).
inline uint32_t Entry(CDriver* driver, uint16_t position) {
    const uint32_t list = driver->GetFirmwareUpdateList();
    if (list == kInvalidHandle)
        return kInvalidHandle;
    const uint32_t h = (GetFirstChild(list) & 0xFFFF0000u) | position;
    return IsComponentValid(h) ? h : kInvalidHandle;
}

// An option of the list: 0 is off, anything else on; `absent` without it.
inline bool Option(CDriver* driver, uint16_t position, bool absent) {
    const uint32_t h = Entry(driver, position);
    return h == kInvalidHandle ? absent : ReadIntProperty(h) != 0;
}

// A text of the device list by name, `absent` when it has no such entry.
inline std::string DeviceText(CDriver* driver, const char* name, const std::string& absent = "") {
    const uint32_t list = driver->GetDevice()->GetPropertyListHandle();
    if (!HasComponentNamed(list, name))
        return absent;
    uint32_t h = kInvalidHandle;
    GetComponentHandleByName(list, h, name);
    return ReadStringProperty(h);
}

} // namespace zk::firmware
