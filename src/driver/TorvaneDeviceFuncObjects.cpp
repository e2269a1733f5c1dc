#include "driver/TorvaneDeviceFuncObjects.h"

#include "driver/DefaultDeviceFuncObj.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/GenTLDeviceFunctions.h"
#include "zkGenTL/Consumer/GenICamFunc.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"

#include <string>

namespace zk {
namespace {

[[noreturn]] void NotContained(const char* name) {
    throw EFeatureNotAvailable(std::string("The device function object '") + name +
                               "' is not part of this driver build");
}

// The default device element with the GenTL functions a GenTL device
// offers the driver object, each doing nothing: it adds no request
// information and loses no buffers.
class CDefaultGenTLDeviceFuncObj : public CDefaultDeviceFuncObj, public CGenTLDeviceFunctions {
public:
    using CDefaultDeviceFuncObj::CDefaultDeviceFuncObj;
    void SetUserControlledAcquisition(bool) override {}
    void RegisterAdditionalRequestProperties(uint32_t, RequestInfoMap&) override {}
    int32_t UpdateSystemSettings(uint32_t) override { return 0; }
    void ResetStreamStatistics() override {}
    int64_t GetLostBufferCount() const override { return 0; }
};

class CBuiltInDeviceFuncObjects : public CTorvaneDeviceFuncObjects {
public:
    // A device that can be opened through its GenTL producer gets the
    // GenICam device function object; any other (a device object that
    // cannot open itself yet) a device element that answers every
    // operation with its default.
    CDeviceFuncObj* CreateGenICamFunc(CDriver* driver) const override {
        if (AsGenTLFuncDevice(driver->GetDevice()))
            return new CGenICamFunc(driver);
        return new CDefaultGenTLDeviceFuncObj(driver);
    }
    // The feature sets open through the GenTL producer like the GenICam one.
    CDeviceFuncObj* CreateTorvaneSFunc(CDriver* driver) const override {
        if (!AsGenTLFuncDevice(driver->GetDevice()))
            NotContained("zk::CTorvaneSFunc");
        return CreateTorvaneSFuncObject(driver);
    }
    CDeviceFuncObj* CreateTorvaneXFunc(CDriver* driver) const override {
        if (!AsGenTLFuncDevice(driver->GetDevice()))
            NotContained("zk::CTorvaneXFunc");
        return CreateTorvaneXFuncObject(driver);
    }
};

} // namespace

CTorvaneDeviceFuncObjects::~CTorvaneDeviceFuncObjects() = default;

const CTorvaneDeviceFuncObjects& GetTorvaneDeviceFuncObjects() {
    static const CBuiltInDeviceFuncObjects objects;
    return objects;
}

} // namespace zk
