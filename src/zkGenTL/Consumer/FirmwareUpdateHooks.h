// What a firmware update waits with and calls beside the device's node map:
// the sleeps between its polls (minutes on a real device, so tests put in a
// clock of their own) and the boot programmer of the maker's USB3 Vision
// cameras, which the device object renews.
//
// Thread safety: used by the one thread that runs the update.
#pragma once

#include <cstdint>

namespace zk {

class DeviceBase;

class FirmwareUpdateClock {
public:
    virtual ~FirmwareUpdateClock() = default;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// Sleeps for real.
class SteadyFirmwareUpdateClock : public FirmwareUpdateClock {
public:
    void Sleep(uint32_t milliseconds) override;
};

// The boot programmer of a USB3 Vision camera.
class Pellix3BootProgrammer {
public:
    virtual ~Pellix3BootProgrammer() = default;
    virtual bool IsPellix3BootProgrammerOutdated() = 0;
    // True when the camera's boot programmer was renewed.
    virtual bool UpdateBootProgrammer() = 0;
};

// The device object's boot-programmer functions for the device of a driver
// object (FirmwareUpdateBootProgrammer.cpp).
class DeviceBootProgrammer : public Pellix3BootProgrammer {
public:
    explicit DeviceBootProgrammer(DeviceBase* device)
        : device_(device) {}
    bool IsPellix3BootProgrammerOutdated() override;
    bool UpdateBootProgrammer() override;

private:
    DeviceBase* device_; // not owned
};

} // namespace zk
