// The driver's binary-data entries (calibration data of the correction
// filters), kept as binary values in "DeviceSpecificData".
#include "driver/Driver.h"

#include "foundation/ComponentException.h"
#include "foundation/PropertyAccess.h"
#include "propstore/zkPropHandling.h"

#include <limits>

namespace zk {
namespace {

uint32_t Entry(uint32_t list, uint16_t entry) {
    return (GetFirstChild(list) & 0xFFFF0000u) | entry;
}

} // namespace

uint64_t CDriver::GetBinaryDataSize(uint16_t entry) const {
    const int64_t size = GetComponentParam36(Entry(deviceSpecificData_, entry), 0);
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

void CDriver::LoadBinaryData(uint16_t entry, void* destination, uint64_t size) const {
    uint32_t h = Entry(deviceSpecificData_, entry);
    if (size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        size = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const int32_t status =
        zkPropLib::ReadBinaryValue(h, destination, static_cast<int64_t>(size), 0, ZKPROP_ACCESS_DRIVER);
    if (status != 0)
        ThrowComponentException(h, status);
}

int32_t CDriver::SaveBinaryData(uint16_t entry, const void* data, uint64_t size) {
    const uint32_t h = Entry(deviceSpecificData_, entry);
    WriteStringPropertyEx(h, static_cast<const char*>(data), static_cast<int64_t>(size));
    return 0;
}

} // namespace zk
