// The feature set's part of the generated wrapper code: the device's own
// system settings, "DeviceSpecificParameters" at position 16 of "System".
#include "camerafeatures/TorvaneFunc.h"

#include "driver/Driver.h"
#include "foundation/PropertyAccess.h"

namespace zk {

void CTorvaneFunc::GenerateCodeForCustomLists(CodeGenerator& generator) {
    const uint32_t system = GetDriver()->GetSystemList();
    if (system == kInvalidHandle || !IsComponentValid(system))
        return;
    const uint32_t h = (GetFirstChild(system) & 0xFFFF0000u) | 16u;
    if (IsComponentValid(h))
        GenerateCodeForList(h, generator, "dltSystemSettings", "");
}

} // namespace zk
