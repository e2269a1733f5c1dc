#include "driver/TorvaneDeviceFuncObjects.h"

#include "driver/EDriver.h"

#include <string>

namespace zk {
namespace {

[[noreturn]] void NotContained(const char* name) {
    throw EFeatureNotAvailable(std::string("The device function object '") + name +
                               "' is not part of this driver build");
}

class CBuiltInDeviceFuncObjects : public CTorvaneDeviceFuncObjects {
public:
    CDeviceFuncObj* CreateGenICamFunc(CDriver*) const override { NotContained("zk::CGenICamFunc"); }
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
