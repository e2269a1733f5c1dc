#include "driver/DriverExports.h"

#include "discovery/DeviceTorvane.h"
#include "discovery/TorvaneEnumerator.h"
#include "driver/DriverConfigurator.h"
#include "driver/EDriver.h"
#include "driver/Torvane.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/PropertyAccess.h"

#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace zk {
namespace {

// The status of a failure that is no zk::Ezk (a bug or an exhausted heap).
constexpr int32_t kUnexpectedFailure = EInternalError::kCode;

struct LibraryState {
    std::unique_ptr<TorvaneEnumerator> enumerator;
    // Init and the library-wide lists succeeded once for this enumerator;
    // until then each DriverEnum tries them again.
    bool enumeratorReady = false;
    // The driver objects DriverInit created: the only addresses DriverClose
    // deletes.
    std::mutex openedLock;
    std::set<CDriver*> opened;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

LogMsgWriter& Log() {
    return GlobalLogWriter();
}

void SetLastErrorNoThrow(int32_t code, const std::string& text) noexcept {
    zkPropLib::SetLastError(code, text.c_str());
}

// One error line "function(line): message." and the store's last error.
int32_t Report(const char* function, int line, int32_t code, const std::string& message) noexcept {
    try {
        Log().writeError("%s(%d): %s.\n", function, line, message.c_str());
    } catch (...) {
        // Logging must not turn a reported failure into an escaping one.
    }
    SetLastErrorNoThrow(code, message);
    return code;
}

std::string DescribeUnexpected(const std::exception* e) {
    return e ? std::string("Unexpected failure: ") + e->what() : std::string("Unexpected failure");
}

uint32_t EnumerateDevices(uint32_t hostHandle) {
    LibraryState& state = State();
    if (!state.enumerator) {
        // Kept even when a later step fails: the next call retries those
        // steps on the same enumerator.
        state.enumerator = std::make_unique<TorvaneEnumerator>(hostHandle, &Log());
        state.enumeratorReady = false;
    }
    if (!state.enumeratorReady) {
        state.enumerator->Init();
        state.enumerator->RegisterLibWideFeatures(&Log());
        state.enumeratorReady = true;
    }
    return state.enumerator->Enumerate();
}

// Takes `address` out of the set when it is a driver object DriverInit
// created; null otherwise.
CDriver* TakeOpenedDriver(const void* address) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.openedLock);
    for (CDriver* driver : state.opened)
        if (driver == address) {
            state.opened.erase(driver);
            return driver;
        }
    return nullptr;
}

void DestroyOpenedDrivers() {
    LibraryState& state = State();
    std::set<CDriver*> opened;
    {
        std::lock_guard<std::mutex> guard(state.openedLock);
        opened.swap(state.opened);
    }
    for (CDriver* driver : opened) {
        // Their devices go with the enumerator: a driver object left open
        // would keep pointers into them.
        Log().writeWarning("%s: A driver instance was still open and has been closed.\n", "DriverEnumClose");
        delete driver;
    }
}

// "GetInstance@p" of the driver whose "DriverData" list `driverHandle` is:
// its "Methods" list is entry 3, the method entry 4 of that list. An empty
// slot gives the invalid handle for the next step, whose store call fails.
void* CallGetInstance(uint32_t driverHandle) {
    const uint32_t methods = GetListEntryHandle(GetFirstChild(driverHandle), CDriver::kMethods);
    const uint32_t method = GetListEntryHandle(GetFirstChild(methods), CDriver::kMethodGetInstance);
    zkPropSlot result{};
    if (const int32_t rc = zkPropLib::CallMethod(method, nullptr, 0, &result, ZKPROP_ACCESS_DRIVER))
        ThrowComponentException(method, rc);
    return result.p;
}

int32_t OpenDevice(uint32_t deviceId, uint32_t* outHandle) {
    LibraryState& state = State();
    if (!state.enumerator)
        return Report("DriverInit", __LINE__, kDriverStatusDeviceNotFound,
                      "No device has been enumerated yet (DriverEnum has not been called)");
    auto* device = dynamic_cast<DeviceTorvane*>(FindDeviceByID(*state.enumerator, deviceId));
    if (!device)
        return Report("DriverInit", __LINE__, kDriverStatusDeviceNotFound,
                      FormatString("The handle 0x%x names no device of this driver", deviceId));
    auto driver = std::make_unique<CTorvane>(device);
    const uint32_t handle = driver->GetDriverHandle();
    {
        std::lock_guard<std::mutex> guard(state.openedLock);
        state.opened.insert(driver.get());
    }
    driver.release();
    *outHandle = handle;
    return 0;
}

int32_t CloseDriver(uint32_t driverHandle) {
    void* address = CallGetInstance(driverHandle);
    if (!address)
        return 0;
    CDriver* driver = TakeOpenedDriver(address);
    if (!driver)
        return Report("DriverClose", __LINE__, kDriverStatusInvalidParameter,
                      FormatString("The handle 0x%x does not belong to a driver instance of this library",
                                   driverHandle));
    delete driver;
    return 0;
}

} // namespace

DeviceBase* FindDeviceByID(const DeviceEnumerator& enumerator, uint32_t id) {
    return enumerator.FindDevice(GetComponentName(id));
}

TorvaneEnumerator* GetLibraryEnumerator() {
    return State().enumerator.get();
}

bool IsDeviceOpenedByLibrary(const DeviceBase* device) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.openedLock);
    for (const CDriver* driver : state.opened)
        if (driver->GetDevice() == device)
            return true;
    return false;
}

} // namespace zk

uint32_t DriverEnum(uint32_t hostHandle) {
    try {
        return zk::EnumerateDevices(hostHandle);
    } catch (const zk::Ezk& e) {
        zk::Report("DriverEnum", __LINE__, e.getErrorCode(), e.getMessage());
    } catch (const std::exception& e) {
        zk::Report("DriverEnum", __LINE__, zk::kUnexpectedFailure, zk::DescribeUnexpected(&e));
    } catch (...) {
        zk::Report("DriverEnum", __LINE__, zk::kUnexpectedFailure, zk::DescribeUnexpected(nullptr));
    }
    return 0;
}

int32_t DriverEnumClose() {
    try {
        zk::DestroyOpenedDrivers();
        zk::LibraryState& state = zk::State();
        state.enumerator.reset();
        state.enumeratorReady = false;
        zk::ReportLiveObjectCounts(zk::Log().getName());
    } catch (const zk::Ezk& e) {
        zk::Report("DriverEnumClose", __LINE__, e.getErrorCode(), e.getMessage());
    } catch (const std::exception& e) {
        zk::Report("DriverEnumClose", __LINE__, zk::kUnexpectedFailure, zk::DescribeUnexpected(&e));
    } catch (...) {
        zk::Report("DriverEnumClose", __LINE__, zk::kUnexpectedFailure, zk::DescribeUnexpected(nullptr));
    }
    return 0;
}

int32_t DriverInit(uint32_t deviceId, uint32_t* outHandle) {
    if (!outHandle)
        return zk::kDriverStatusInvalidParameter;
    try {
        return zk::OpenDevice(deviceId, outHandle);
    } catch (const zk::Ezk& e) {
        // The text becomes part of XML documents the host writes.
        return zk::Report("DriverInit", __LINE__, e.getErrorCode(),
                          zk::ReplaceXMLSpecialChars(e.getMessage(), '#'));
    } catch (const std::exception& e) {
        return zk::Report("DriverInit", __LINE__, zk::kUnexpectedFailure,
                          zk::ReplaceXMLSpecialChars(zk::DescribeUnexpected(&e), '#'));
    } catch (...) {
        return zk::Report("DriverInit", __LINE__, zk::kUnexpectedFailure, zk::DescribeUnexpected(nullptr));
    }
}

int32_t DriverClose(uint32_t driverHandle) {
    try {
        return zk::CloseDriver(driverHandle);
    } catch (const zk::Ezk& e) {
        return zk::Report("DriverClose", __LINE__, e.getErrorCode(), e.getMessage());
    } catch (const std::exception& e) {
        return zk::Report("DriverClose", __LINE__, zk::kUnexpectedFailure, zk::DescribeUnexpected(&e));
    } catch (...) {
        return zk::Report("DriverClose", __LINE__, zk::kUnexpectedFailure, zk::DescribeUnexpected(nullptr));
    }
}

// The configurators' guards catch what their operations throw; only the
// library's log writer, made on first use, can fail before them.
int32_t DriverGetParam(uint32_t hostContext, uint32_t param, zk::DriverParamValue* in, size_t inSize,
                       zk::DriverParamValue* out, size_t outSize) {
    try {
        zk::DriverConfiguratorTorvane configurator(&zk::Log());
        return configurator.GetParam(hostContext, param, in, inSize, out, outSize);
    } catch (...) {
        return zk::kUnexpectedFailure;
    }
}

int32_t DriverSetParam(uint32_t hostContext, uint32_t param, zk::DriverParamValue* data, size_t size) {
    try {
        zk::DriverConfiguratorWithCustomFeatureListSupport configurator(&zk::Log());
        return configurator.SetParam(hostContext, param, data, size);
    } catch (...) {
        return zk::kUnexpectedFailure;
    }
}
