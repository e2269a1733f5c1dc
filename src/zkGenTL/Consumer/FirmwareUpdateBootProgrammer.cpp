#include "zkGenTL/Consumer/FirmwareUpdateHooks.h"

#include <chrono>
#include <thread>

namespace zk {

void SteadyFirmwareUpdateClock::Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The device object (zk::DeviceTorvane) answers both through the producer's
// boot-programmer information and update function. Until it offers them, a
// boot programmer counts as current and is never rewritten.
bool DeviceBootProgrammer::IsPellix3BootProgrammerOutdated() {
    (void)device_;
    return false;
}

bool DeviceBootProgrammer::UpdateBootProgrammer() {
    return false;
}

} // namespace zk
