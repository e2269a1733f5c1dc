#include "driver/TorvaneDeviceFuncObjects.h"

#include "driver/EDriver.h"
#include "zkGenTL/Consumer/GenICamFunc.h"

#include <string>

namespace zk {
namespace {

[[noreturn]] void NotContained(const char* name) {
    throw EFeatureNotAvailable(std::string("The device function object '") + name +
                               "' is not part of this driver build");
}

class CBuiltInDeviceFuncObjects : public CTorvaneDeviceFuncObjects {
public:
    CDeviceFuncObj* CreateGenICamFunc(CDriver* driver) const override { return new CGenICamFunc(driver); }
    CDeviceFuncObj* CreateTorvaneSFunc(CDriver*) const override { NotContained("zk::CTorvaneSFunc"); }
    CDeviceFuncObj* CreateTorvaneXFunc(CDriver*) const override { NotContained("zk::CTorvaneXFunc"); }
};

} // namespace

CTorvaneDeviceFuncObjects::~CTorvaneDeviceFuncObjects() = default;

const CTorvaneDeviceFuncObjects& GetTorvaneDeviceFuncObjects() {
    static const CBuiltInDeviceFuncObjects objects;
    return objects;
}

} // namespace zk
