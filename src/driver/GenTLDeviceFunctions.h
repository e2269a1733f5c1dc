// What the GenTL driver object asks of a GenTL device function object
// (zk::CGenTLFunc and the camera feature sets built on it implement this
// beside their device function object class): the request information it
// adds, its system settings, its acquisition mode and its stream statistics.
//
// Thread safety: RegisterAdditionalRequestProperties and
// SetUserControlledAcquisition run while the device is opened; the system
// settings on the thread that writes them; the statistics on the worker and
// on the thread that resets them.
#pragma once

#include "driver/RequestInfo.h"

#include <cstdint>

namespace zk {

class CDeviceFuncObj;

class CGenTLDeviceFunctions {
public:
    virtual ~CGenTLDeviceFunctions();

    // Queued requests start no acquisition; the application starts and
    // stops it ("AcquisitionStart@i", "AcquisitionStop@i").
    virtual void SetUserControlledAcquisition(bool on) = 0;
    // Adds the device's request information entries (and their Info
    // entries in the request template) to those the driver creates.
    virtual void RegisterAdditionalRequestProperties(uint32_t requestTemplate, RequestInfoMap& entries) = 0;
    // Reads the driver's "System" list into the device; 0 or a status.
    virtual int32_t UpdateSystemSettings(uint32_t systemList) = 0;
    virtual void ResetStreamStatistics() = 0;
    // The buffers the device's data streams lost since the last reset.
    virtual int64_t GetLostBufferCount() const = 0;

protected:
    CGenTLDeviceFunctions() = default;
    CGenTLDeviceFunctions(const CGenTLDeviceFunctions&) = default;
    CGenTLDeviceFunctions& operator=(const CGenTLDeviceFunctions&) = default;
};

// The GenTL functions of a device function object, or null.
CGenTLDeviceFunctions* AsGenTLDeviceFunctions(CDeviceFuncObj* device);

} // namespace zk
