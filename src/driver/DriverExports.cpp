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
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zk {
namespace {

// The status of a failure that is no zk::Ezk (a bug or an exhausted heap).
constexpr int32_t kUnexpectedFailure = EInternalError::kCode;

// One enumerator and what it was set up with.
struct Session {
    explicit Session(uint32_t hostHandle)
        : enumerator(std::make_unique<TorvaneEnumerator>(hostHandle, &GlobalLogWriter())) {}

    // Null once DriverEnumClose has closed it: a session may still be held
    // by an export that ran beside the close.
    std::unique_ptr<TorvaneEnumerator> enumerator;
    // Held by each export that changes, ends or uses the device table and its
    // device objects (set-up, enumeration, close; lookups, opening a driver
    // object on a device, destroying one): a device object serves one export
    // at a time.
    std::mutex gate;
    // Init and the library-wide lists succeeded once for this enumerator;
    // until then each DriverEnum tries them again. Guarded by the gate.
    bool ready = false;
};

// A session's gate as one thread holds it. A thread that holds a gate
// already (an export called again from a store callback inside another
// export's call) takes it no second time: a use of the device objects inside
// its own enumeration or use passes, and an enumeration or close there, which
// would pull the device table from under the outer call, is refused.
thread_local const Session* t_heldSession = nullptr;

class GateHold {
public:
    enum Kind { kUse, kChange };
    GateHold(Session& session, Kind kind) {
        if (kind == kChange && t_heldSession)
            throw EInternalError("An enumeration cannot start or end within another call of this driver");
        if (t_heldSession == &session)
            return;
        lock_ = std::unique_lock<std::mutex>(session.gate);
        outer_ = t_heldSession;
        t_heldSession = &session;
    }
    ~GateHold() {
        if (lock_.owns_lock())
            t_heldSession = outer_;
    }
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
    const Session* outer_ = nullptr;
};

// The exports' shared state. `lock` is held only to look up or hand over the
// session and the driver objects, never while calling the enumerator, a
// driver object, the store or a producer: those calls run on a session taken
// out under the lock, holding its gate.
struct LibraryState {
    std::mutex lock;
    std::shared_ptr<Session> session;
    // The driver objects DriverInit created, by their "DriverData" list
    // handle: the only ones DriverClose destroys. All belong to `session`.
    std::map<uint32_t, CDriver*> opened;
    // DriverEnum and DriverEnumClose one at a time, so that an enumerator is
    // gone before the next one loads the producers again (a producer is
    // initialised once per process). Recursive for a call from a callback.
    std::recursive_mutex lifecycle;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

std::shared_ptr<Session> CurrentSession() {
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.session;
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
    std::lock_guard<std::recursive_mutex> order(state.lifecycle);
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        // Kept even when a later step fails: the next call retries those
        // steps on the same enumerator. Its constructor only logs.
        if (!state.session)
            state.session = std::make_shared<Session>(hostHandle);
        session = state.session;
    }
    GateHold change(*session, GateHold::kChange);
    if (!session->ready) {
        session->enumerator->Init();
        session->enumerator->RegisterLibWideFeatures(&Log());
        session->ready = true;
    }
    return session->enumerator->Enumerate();
}

void CloseEnumeration() {
    LibraryState& state = State();
    std::lock_guard<std::recursive_mutex> order(state.lifecycle);
    if (t_heldSession)
        throw EInternalError("An enumeration cannot end within another call of this driver");
    // The session and its driver objects leave together.
    std::shared_ptr<Session> session;
    std::map<uint32_t, CDriver*> opened;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        session.swap(state.session);
        opened.swap(state.opened);
    }
    if (!session)
        return;
    // Once the exports still using its devices are done.
    GateHold change(*session, GateHold::kChange);
    for (const auto& [handle, driver] : opened) {
        // Their devices go with the enumerator: a driver object left open
        // would keep pointers into them.
        Log().writeWarning("%s: A driver instance was still open and has been closed.\n", "DriverEnumClose");
        delete driver;
    }
    session->enumerator.reset();
}

int32_t OpenDevice(uint32_t deviceId, uint32_t* outHandle) {
    const std::shared_ptr<Session> session = CurrentSession();
    if (!session)
        return Report("DriverInit", __LINE__, kDriverStatusDeviceNotFound,
                      "No device has been enumerated yet (DriverEnum has not been called)");
    GateHold use(*session, GateHold::kUse);
    if (!session->enumerator)
        return Report("DriverInit", __LINE__, kDriverStatusDeviceNotFound,
                      FormatString("The enumeration of device 0x%x has been closed", deviceId));
    auto* device = dynamic_cast<DeviceTorvane*>(FindDeviceByID(*session->enumerator, deviceId));
    if (!device)
        return Report("DriverInit", __LINE__, kDriverStatusDeviceNotFound,
                      FormatString("The handle 0x%x names no device of this driver", deviceId));
    auto driver = std::make_unique<CTorvane>(device);
    const uint32_t handle = driver->GetDriverHandle();
    {
        LibraryState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.session == session) {
            state.opened[handle] = driver.release();
            *outHandle = handle;
            return 0;
        }
    }
    // DriverEnumClose took the session meanwhile and waits for this call; the
    // device is gone for the host.
    driver.reset();
    return Report("DriverInit", __LINE__, kDriverStatusDeviceNotFound,
                  FormatString("The enumeration of device 0x%x was closed while it opened", deviceId));
}

// Only a handle DriverInit gave out reaches a driver object; nothing of any
// other list is called.
int32_t CloseDriver(uint32_t driverHandle) {
    CDriver* driver = nullptr;
    const std::shared_ptr<Session> session = CurrentSession();
    // Held before the driver object is taken out: DriverEnumClose then waits
    // until it is gone, and its device with the enumerator only after.
    std::optional<GateHold> use;
    if (session) {
        use.emplace(*session, GateHold::kUse);
        LibraryState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        const auto it = state.opened.find(driverHandle);
        if (state.session == session && it != state.opened.end()) {
            driver = it->second;
            state.opened.erase(it);
        }
    }
    if (!driver)
        return Report(
            "DriverClose", __LINE__, kDriverStatusInvalidParameter,
            FormatString("The handle 0x%x is no driver instance this library opened", driverHandle));
    delete driver;
    return 0;
}

} // namespace

DeviceBase* FindDeviceByID(const DeviceEnumerator& enumerator, uint32_t id) {
    return enumerator.FindDevice(GetComponentName(id));
}

int32_t WithLibraryDevice(uint32_t id, const std::function<int32_t(bool, DeviceBase*)>& use) {
    const std::shared_ptr<Session> session = CurrentSession();
    if (!session)
        return use(false, nullptr);
    GateHold hold(*session, GateHold::kUse);
    if (!session->enumerator)
        return use(false, nullptr);
    return use(true, FindDeviceByID(*session->enumerator, id));
}

bool IsDeviceOpenedByLibrary(const DeviceBase* device) {
    LibraryState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (const auto& [handle, driver] : state.opened)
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
        zk::CloseEnumeration();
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
