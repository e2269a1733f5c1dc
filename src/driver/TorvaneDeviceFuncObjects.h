// The device function objects the GenTL driver object chooses from by the
// device's interface layout: the GenICam device function object
// (zk::CGenICamFunc, "GenICam") and the camera feature sets of the maker's
// S and X model lines (zk::CTorvaneSFunc, zk::CTorvaneXFunc,
// "DeviceSpecific"). Each maker returns a new object for the driver object;
// the caller owns it. A maker may throw; the opening then fails.
#pragma once

namespace zk {

class CDeviceFuncObj;
class CDriver;

class CTorvaneDeviceFuncObjects {
public:
    virtual ~CTorvaneDeviceFuncObjects();

    virtual CDeviceFuncObj* CreateGenICamFunc(CDriver* driver) const = 0;
    virtual CDeviceFuncObj* CreateTorvaneSFunc(CDriver* driver) const = 0;
    virtual CDeviceFuncObj* CreateTorvaneXFunc(CDriver* driver) const = 0;

protected:
    CTorvaneDeviceFuncObjects() = default;
    CTorvaneDeviceFuncObjects(const CTorvaneDeviceFuncObjects&) = default;
    CTorvaneDeviceFuncObjects& operator=(const CTorvaneDeviceFuncObjects&) = default;
};

// The device function objects this build contains. One that it does not
// contain is refused with EFeatureNotAvailable (-2127).
const CTorvaneDeviceFuncObjects& GetTorvaneDeviceFuncObjects();

// The camera feature sets of the S and X model lines (defined with the
// feature sets, which the core does not include).
CDeviceFuncObj* CreateTorvaneSFuncObject(CDriver* driver);
CDeviceFuncObj* CreateTorvaneXFuncObject(CDriver* driver);

} // namespace zk
