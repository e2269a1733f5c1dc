/*
 * Finds the GenTL side of a device function object by run-time cast, null otherwise.
 */
#include "driver/GenTLDeviceFunctions.h"

#include "driver/DeviceFuncObj.h"

namespace zk {

CGenTLDeviceFunctions::~CGenTLDeviceFunctions() = default;

CGenTLDeviceFunctions* AsGenTLDeviceFunctions(CDeviceFuncObj* device) {
    return dynamic_cast<CGenTLDeviceFunctions*>(device);
}

} // namespace zk
