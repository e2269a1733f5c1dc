// The six functions a driver library of the framework exports, as the host
// calls them, and the parameter record of DriverGetParam and DriverSetParam.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zkhost {

// The record the parameter functions exchange: type code, 4 unused bytes,
// value (12 bytes).
struct DriverParamValue {
    uint32_t type;
    uint32_t reserved;
    uint32_t value;
};
static_assert(sizeof(DriverParamValue) == 12);

constexpr uint32_t kParamTypeBool = 5;   // a 32-bit boolean answer
constexpr uint32_t kParamTypeHandle = 6; // a property-store handle

constexpr uint32_t kParamConstantTrue = 0;      // answers {5, 1}
constexpr uint32_t kParamCustomFeatureList = 2; // DriverSetParam: the host's list
constexpr uint32_t kParamDeviceInUse = 4;       // DriverGetParam: {6, device list} -> {5, in use}

// DriverEnum(hostHandle): the number of devices found; 0 and the store's
// last error on failure.
using DriverEnumFn = uint32_t (*)(uint32_t hostHandle);
// DriverEnumClose(): 0.
using DriverEnumCloseFn = int32_t (*)();
// DriverInit(device list handle, out driver handle): a status.
using DriverInitFn = int32_t (*)(uint32_t deviceId, uint32_t* outHandle);
// DriverClose(driver handle): a status.
using DriverCloseFn = int32_t (*)(uint32_t driverHandle);
using DriverGetParamFn = int32_t (*)(uint32_t hostContext, uint32_t param, DriverParamValue* in,
                                     size_t inSize, DriverParamValue* out, size_t outSize);
using DriverSetParamFn = int32_t (*)(uint32_t hostContext, uint32_t param, DriverParamValue* data,
                                     size_t size);

} // namespace zkhost
