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
#include <shared_mutex>
#include <string>

namespace zk {
namespace {

// The status of a failure that is no zk::Ezk (a bug or an exhausted heap).
constexpr int32_t kUnexpectedFailure = EInternalError::kCode;

// One enumerator and what it was set up with. Its device objects live as long
// as it does; whoever holds the session may use them.
struct Session {
    explicit Session(uint32_t hostHandle)
        : enumerator(std::make_unique<TorvaneEnumerator>(hostHandle, &GlobalLogWriter())) {}

    std::unique_ptr<TorvaneEnumerator> enumerator;
    // Exclusive for set-up and enumeration, which change the device table;
    // shared for the lookups of device objects and what is done with them.
    std::shared_mutex gate;
    // Init and the library-wide lists succeeded once for this enumerator;
    // until then each DriverEnum tries them again. Guarded by the gate.
    bool ready = false;
};

// A session's gate as one thread holds it. A thread that holds a gate
// already (an export called again from a store callback inside another
// export's call) takes it no second time: a use of the device objects inside
// its own enumeration or use passes, and an enumeration inside a use, which
// could never get the gate, is refused instead of waiting forever.
thread_local const Session* t_heldSession = nullptr;

class GateHold {
public:
    GateHold(Session& session, bool exclusive) {
        if (exclusive && t_heldSession)
            throw EInternalError("An enumeration cannot start from within another call of this driver");
        if (t_heldSession == &session)
            return;
        if (exclusive)
            exclusive_ = std::unique_lock<std::shared_mutex>(session.gate);
        else
            shared_ = std::shared_lock<std::shared_mutex>(session.gate);
        outer_ = t_heldSession;
        t_heldSession = &session;
        holds_ = true;
    }
    ~GateHold() {
        if (holds_)
            t_heldSession = outer_;
    }
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;

private:
    std::unique_lock<std::shared_mutex> exclusive_;
    std::shared_lock<std::shared_mutex> shared_;
    const Session* outer_ = nullptr;
    bool holds_ = false;
};

// The exports' shared state. `lock` is held only to look up or hand over the
// session and the driver objects, never while calling the enumerator, a
// driver object, the store or a producer: those calls run on a session or a
// driver object taken out under the lock.
struct LibraryState {
    std::mutex lock;
    std::shared_ptr<Session> session;
    // The driver objects DriverInit created, by their "DriverData" list
    // handle: the only ones DriverClose destroys.
    std::map<uint32_t, CDriver*> opened;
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
    std::shared_ptr<Session> session;
    {
        LibraryState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        // Kept even when a later step fails: the next call retries those
        // steps on the same enumerator. Its constructor only logs.
        if (!state.session)
            state.session = std::make_shared<Session>(hostHandle);
        session = state.session;
    }
    GateHold exclusive(*session, true);
    if (!session->ready) {
        session->enumerator->Init();
        session->enumerator->RegisterLibWideFeatures(&Log());
        session->ready = true;
    }
    return session->enumerator->Enumerate();
}

void CloseEnumeration() {
    // The session and its driver objects are taken out together, so that
    // every driver object open belongs to a current session.
    std::shared_ptr<Session> session;
    std::map<uint32_t, CDriver*> opened;
    {
        LibraryState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        session.swap(state.session);
        opened.swap(state.opened);
    }
    // They go while no enumeration runs.
    std::optional<GateHold> shared;
    if (session)
        shared.emplace(*session, false);
    for (const auto& [handle, driver] : opened) {
        // Their devices go with the enumerator: a driver object left open
        // would keep pointers into them.
        Log().writeWarning("%s: A driver instance was still open and has been closed.\n", "DriverEnumClose");
        delete driver;
    }
    // The enumerator goes with the last holder of the session: here, or in a
    // DriverInit or DriverEnum that still runs on it.
    shared.reset();
    session.reset();
}

int32_t OpenDevice(uint32_t deviceId, uint32_t* outHandle) {
    const std::shared_ptr<Session> session = CurrentSession();
    if (!session)
        return Report("DriverInit", __LINE__, kDriverStatusDeviceNotFound,
                      "No device has been enumerated yet (DriverEnum has not been called)");
    std::unique_ptr<CTorvane> driver;
    {
        GateHold shared(*session, false);
        auto* device = dynamic_cast<DeviceTorvane*>(FindDeviceByID(*session->enumerator, deviceId));
        if (!device)
            return Report("DriverInit", __LINE__, kDriverStatusDeviceNotFound,
                          FormatString("The handle 0x%x names no device of this driver", deviceId));
        driver = std::make_unique<CTorvane>(device);
    }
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
    // DriverEnumClose ran meanwhile: the device is gone for the host.
    driver.reset();
    return Report("DriverInit", __LINE__, kDriverStatusDeviceNotFound,
                  FormatString("The enumeration of device 0x%x was closed while it opened", deviceId));
}

// Only a handle DriverInit gave out reaches a driver object; nothing of any
// other list is called.
int32_t CloseDriver(uint32_t driverHandle) {
    CDriver* driver = nullptr;
    std::shared_ptr<Session> session; // the driver object's: its device lives as long
    {
        LibraryState& state = State();
        std::lock_guard<std::mutex> guard(state.lock);
        const auto it = state.opened.find(driverHandle);
        if (it != state.opened.end()) {
            driver = it->second;
            state.opened.erase(it);
            session = state.session;
        }
    }
    if (!driver)
        return Report(
            "DriverClose", __LINE__, kDriverStatusInvalidParameter,
            FormatString("The handle 0x%x is no driver instance this library opened", driverHandle));
    // It goes while no enumeration runs.
    std::optional<GateHold> shared;
    if (session)
        shared.emplace(*session, false);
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
    GateHold shared(*session, false);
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
