#include "zkGenTL/Consumer/FirmwareUpdateHooks.h"

#include "zkGenTL/Consumer/GenTLFuncDevice.h"

#include <chrono>
#include <thread>

namespace zk {

void SteadyFirmwareUpdateClock::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The device object answers both through the producer's boot-programmer
// information and update function; a device without them has a current
// boot programmer.
bool DeviceBootProgrammer::IsPellix3BootProgrammerOutdated() {
    GenTLFuncDevice* device = AsGenTLFuncDevice(device_);
    return device && device->IsPellix3BootProgrammerOutdated();
}

bool DeviceBootProgrammer::UpdateBootProgrammer() {
    GenTLFuncDevice* device = AsGenTLFuncDevice(device_);
    return device && device->UpdateBootProgrammer() == 0;
}

} // namespace zk
