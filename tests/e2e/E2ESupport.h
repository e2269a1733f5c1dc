// What the end-to-end tests share: the driver library loaded as a host loads
// it, a fixture that plays the host (its own top list handed to the driver,
// every driver object closed and the enumerator gone at the end) over the
// simulated producers of the build tree, and a reader of a shared library's
// exported symbols.
#pragma once

#include "host/DriverExports.h"
#include "propstore/PropClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace e2etest {

using zk::prop::Handle;
namespace prop = zk::prop;
using Param = zkhost::DriverParamValue;

inline std::string DriverPath() {
    return ZK_TEST_DRIVER;
}

// The six exports of the driver library, loaded once for the process (the
// host library's dlopen of the same file gets the same instance).
struct Exports {
    zkhost::DriverEnumFn Enum = nullptr;
    zkhost::DriverEnumCloseFn EnumClose = nullptr;
    zkhost::DriverInitFn Init = nullptr;
    zkhost::DriverCloseFn Close = nullptr;
    zkhost::DriverGetParamFn GetParam = nullptr;
    zkhost::DriverSetParamFn SetParam = nullptr;
};
const Exports& Driver();

// The names of the symbols a shared library defines and exports (its
// dynamic symbol table), read from the file.
std::set<std::string> ExportedSymbols(const std::string& path);

// The store's last error of this thread: code and text.
struct LastError {
    int32_t code = 0;
    std::string text;
};
LastError ReadLastError();
void ClearLastError();

// Plays the host over the simulated producers of the build tree.
class DriverTest : public ::testing::Test {
protected:
    DriverTest();
    ~DriverTest() override;

    // DriverSetParam parameter 2 with `list`.
    static int32_t SetCustomFeatureList(Handle list);
    // DriverEnum with the top list; the number it returns.
    uint32_t Enumerate();
    // The device lists below the top list, in position order.
    std::vector<Handle> DeviceLists() const;
    // DriverInit that must succeed; the driver's handle (closed at the end
    // unless the test closes it).
    Handle Open(Handle deviceList);
    // DriverClose, forgetting the handle.
    int32_t Close(Handle driverHandle);
    // DriverGetParam parameter 4 for the device list.
    int32_t InUse(Handle deviceList, Param& out) const;

    // The component at `position` of `list`, or kInvalid.
    static Handle At(Handle list, uint16_t position);

    Handle top = prop::kInvalid;
    std::vector<Handle> opened;

private:
    std::unique_ptr<zktest::ScopedEnv> path_;
    std::unique_ptr<zktest::ScopedEnv> noFeatures_;
};

} // namespace e2etest
