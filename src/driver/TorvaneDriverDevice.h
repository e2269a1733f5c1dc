// What the GenTL driver object needs of its device beyond zk::DeviceBase.
// The enumerated GenTL device (zk::DeviceTorvane) implements it beside its
// device base; the driver object finds it with AsTorvaneDriverDevice.
//
// Thread safety: called on the thread that opens and closes the device.
#pragma once

#include <cstdint>

namespace zk {

class CDriver;
class DeviceBase;

class TorvaneDriverDevice {
public:
    virtual ~TorvaneDriverDevice();

    // The driver object that uses the device now (null: none). The device
    // posts its removal and arrival to it.
    virtual void SetDriver(CDriver* driver) = 0;
    // Fills the device's list of description-file locations (device list
    // entry 38) when it is still empty.
    virtual void UpdateDescriptionURLInfo() = 0;
    // The family code the enumerator determined for the device (0x10002 and
    // up for the maker's own device families, 0 for all others).
    virtual uint32_t GetFamilyCode() const = 0;

protected:
    TorvaneDriverDevice() = default;
    TorvaneDriverDevice(const TorvaneDriverDevice&) = default;
    TorvaneDriverDevice& operator=(const TorvaneDriverDevice&) = default;
};

// The device as a GenTL device, or null.
TorvaneDriverDevice* AsTorvaneDriverDevice(DeviceBase* device);

} // namespace zk
