#include "driver/Driver.h"

#include "discovery/DeviceBase.h"
#include "driver/DeviceFuncObj.h"
#include "driver/DriverRequestEngine.h"
#include "driver/EDriver.h"
#include "driver/FuncObj.h"
#include "driver/ProcHead.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <set>

namespace zk {
namespace {

// The driver objects alive in this process and the devices they hold.
struct Registry {
    std::mutex lock;
    std::set<const void*> drivers;
    std::set<const DeviceBase*> devices;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

void SetLastErrorNoThrow(int32_t code, const std::string& text) noexcept {
    zkPropLib::SetLastError(code, text.c_str());
}

} // namespace

// Enters a driver object and its device in the registry for the object's
// lifetime; refuses a device that another driver object holds.
class CDriver::Registration {
public:
    Registration(const CDriver* driver, const DeviceBase* device)
        : driver_(driver)
        , device_(device) {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        if (r.devices.count(device) != 0)
            throw EAccessDenied("The device is already in use by another driver instance of this process");
        r.devices.insert(device);
        r.drivers.insert(driver);
    }
    ~Registration() {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.devices.erase(device_);
        r.drivers.erase(driver_);
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    const CDriver* driver_;
    const DeviceBase* device_;
};

bool CDriver::IsLiveDriver(const void* address) {
    if (!address)
        return false;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.drivers.count(address) != 0;
}

CDriver::CDriver(DeviceBase* device)
    : device_(device)
    , logWriter_(device ? device->GetLogWriter() : &GlobalLogWriter())
    , memoryManager_(logWriter_) {
    statisticsProperties_.fill(kInvalidHandle);
    try {
        if (!device)
            throw EInternalError("No device object was given to the driver instance");
        // Refused before anything is built, so that the holder's lists and
        // its device's in-use state stay untouched.
        registration_ = std::make_unique<Registration>(this, device);
    } catch (const Ezk& e) {
        const std::string text = FormatString("Exception while setting up the driver instance: %s(%d)",
                                              e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::CDriver", __LINE__, text.c_str());
        SetLastErrorNoThrow(e.getErrorCode(), text);
        throw;
    }
    try {
        engine_ = std::make_unique<RequestEngine>();
        BuildTree();
        // One unbounded result queue with its own event per queue the device
        // asked for.
        for (int32_t i = 0; i < resultQueueCount_; ++i)
            engine_->resultQueues.push_back(std::make_unique<CRQQueue>());
    } catch (const Ezk& e) {
        const std::string text = FormatString("Exception while setting up the driver instance: %s(%d)",
                                              e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::CDriver", __LINE__, text.c_str());
        SetLastErrorNoThrow(e.getErrorCode(), text);
        CDriverCleanup();
        throw;
    } catch (...) {
        // Nothing the construction built may outlive it, whatever failed.
        CDriverCleanup();
        throw;
    }
}

CDriver::~CDriver() {
    CDriverCleanup();
}

bool CDriver::AddFuncObj(int32_t key, CFuncObj* element) {
    if (!element || !funcObjects_.emplace(key, element).second)
        return false;
    if (key == 0) {
        deviceFuncObj_ = dynamic_cast<CDeviceFuncObj*>(element);
        if (!lastFuncObj_)
            lastFuncObj_ = element;
    }
    return true;
}

void CDriver::CDriverCleanup() {
    // A derived driver object stops the worker before its own members go;
    // this is the last chance for one that did not.
    if (engine_)
        WaitForWorkerThreadEnd();
    for (auto& [key, element] : funcObjects_)
        delete element;
    funcObjects_.clear();
    deviceFuncObj_ = nullptr;
    lastFuncObj_ = nullptr;
    switchableLists_.clear();
    if (engine_) {
        // The heads go while their lists still exist.
        std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
        engine_->freeList.clear();
        engine_->requests.clear();
        engine_->requestLists.clear();
        std::lock_guard<CCriticalSection> layoutLock(engine_->layoutLock);
        engine_->layoutRequest.reset();
        engine_->layoutRequestList = kInvalidHandle;
    }

    for (uint32_t* list : {&invisibleList_, &deviceList_}) {
        try {
            if (*list != kInvalidHandle && IsComponentValid(*list))
                DeleteList(*list);
        } catch (const Ezk& e) {
            logWriter_->writeWarning("%s(%d): %s.\n", "zk::CDriver::CDriverCleanup", __LINE__,
                                     e.getMessage().c_str());
            SetLastErrorNoThrow(e.getErrorCode(), e.getMessage());
        }
        *list = kInvalidHandle;
    }
    ReleaseDevice();
    if (engine_)
        engine_->resultQueues.clear();
}

void CDriver::ReleaseDevice() noexcept {
    if (!device_ || !registration_ || deviceReleased_)
        return;
    deviceReleased_ = true;
    try {
        device_->SetInUse(false);
    } catch (const Ezk& e) {
        logWriter_->writeWarning("%s(%d): %s.\n", "zk::CDriver::CDriverCleanup", __LINE__,
                                 e.getMessage().c_str());
    } catch (...) {
        logWriter_->writeWarning("%s(%d): %s.\n", "zk::CDriver::CDriverCleanup", __LINE__,
                                 "The device could not be released");
    }
}

// ---- virtual operations of the base ----------------------------------------------

bool CDriver::IsRequestInfoSupported(uint16_t) const {
    return false;
}

CProcHead* CDriver::CreateProcHead(uint32_t requestList) {
    return new CProcHead(requestList, this);
}

void CDriver::RegisterAdditionalRequestInfo(uint32_t, RequestInfoMap&) {}

} // namespace zk
