/*
 * Finds the GenTL side of a device by run-time cast, null without one.
 */
#include "driver/TorvaneDriverDevice.h"

#include "discovery/DeviceBase.h"

namespace zk {

TorvaneDriverDevice::~TorvaneDriverDevice() = default;

TorvaneDriverDevice* AsTorvaneDriverDevice(DeviceBase* device) {
    return dynamic_cast<TorvaneDriverDevice*>(device);
}

} // namespace zk
