// What a description file says of itself (the RegisterDescription attributes).
// Node maps implement it: dynamic_cast<IDeviceInfo*>(pNodeMap).
#pragma once

#include "genapi/Types.h"

namespace GenApi_3_1 {

struct IDeviceInfo {
    virtual ~IDeviceInfo() = default;
    virtual gcstring GetModelName() = 0;
    virtual gcstring GetVendorName() = 0;
    virtual gcstring GetToolTip() = 0;
    virtual gcstring GetStandardNameSpace() = 0;
    virtual void GetGenApiVersion(Version_t& Version, uint16_t& Build) = 0;
    virtual void GetSchemaVersion(Version_t& Version) = 0;
    virtual void GetDeviceVersion(Version_t& Version) = 0;
    virtual gcstring GetProductGuid() = 0;
    virtual gcstring GetVersionGuid() = 0;
};

} // namespace GenApi_3_1
