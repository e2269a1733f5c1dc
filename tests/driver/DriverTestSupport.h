// A device and a driver object for the driver core's tests, both over the
// real property store.
//
// TestDevice publishes a device list with the entries the driver core reads
// (at their positions) below a "Devices" list of the root. TestDriver
// completes the opening as a concrete driver object does: a device element
// that answers with the defaults (and, on request, further chain elements),
// the default request, the base lists and the setting "Base".
#pragma once

#include "discovery/DeviceBase.h"
#include "driver/DefaultDeviceFuncObj.h"
#include "driver/Driver.h"
#include "driver/FuncObj.h"
#include "driver/ProcessingChain.h"
#include "propstore/PropClient.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zk {
class LogMsgWriter;
}

namespace drivertest {

using zk::prop::Handle;

struct DeviceOptions {
    std::string serial = "TD000001";
    std::string family = "TestFamily";
    std::string product = "TestProduct";
    int32_t interfaceLayout = 2; // GenICam
    int32_t defaultRequestCount = 4;
    int32_t resultQueueCount = 1;
    int32_t userControlledImageProcessing = 0;
    int32_t acquisitionStartStop = 0; // 1: "User"
    std::string firmwareVersion = "1.2.3";
    zk::LogMsgWriter* log = nullptr; // null: the library's writer
};

class TestDevice : public zk::DeviceBase {
public:
    explicit TestDevice(const DeviceOptions& options = DeviceOptions());
    ~TestDevice() override;

    std::string GetDriverLibraryName() const override { return "zkTestDeviceLibrary"; }
    void SetInUse(bool inUse) override;

    Handle Entry(uint16_t position) const;
    bool inUse = false;
    int setInUseCalls = 0;
};

// A chain element that records what reached it.
class RecordingStep : public zk::CFuncObj {
public:
    class Data : public CFuncObjData {
    public:
        explicit Data(int* live)
            : live_(live) {
            ++*live_;
        }
        ~Data() override { --*live_; }

    private:
        int* live_;
    };

    RecordingStep(zk::CDriver* driver, const std::string& name)
        : CFuncObj(driver, name) {}
    int32_t Execute(zk::CProcHead* request) override {
        ++executed;
        return GetNext() ? GetNext()->Execute(request) : 0;
    }
    CFuncObjData* CreateData() override { return new Data(&liveData); }

    int executed = 0;
    int liveData = 0;
};

struct DriverOptions {
    // Names of chain elements linked behind the device element, with their
    // chain indexes (0xFFFF: none).
    std::vector<std::pair<std::string, uint16_t>> steps;
    // Built-in request information ids the driver reports as supported.
    std::vector<uint16_t> supportedInfo;
    bool completeOpening = true;
    // Makes the device element (null: a zk::CDefaultDeviceFuncObj).
    std::function<zk::CDeviceFuncObj*(zk::CDriver*)> device;
};

class TestDriver : public zk::CDriver {
public:
    explicit TestDriver(TestDevice& device, const DriverOptions& options = DriverOptions());
    // Stops the worker before this object's members go, as a concrete
    // driver object does.
    ~TestDriver() override;

    bool IsRequestInfoSupported(uint16_t infoId) const override;
    // Counts the calls of the per-request hook and of its reset form.
    void UpdateDeviceStatistics(int32_t result, zk::CProcHead* request, bool reset) override;
    std::atomic<int> statisticsUpdates{0};
    std::atomic<int> statisticsResets{0};
    zk::CFuncObj* Step(size_t i) const { return steps_.at(i); }
    // A request list "Entry n" in "Requests" and its processing head.
    std::unique_ptr<zk::CProcHead> AddRequest(int n);

private:
    std::vector<uint16_t> supported_;
    std::vector<zk::CFuncObj*> steps_;
};

// The options of a ChainDriver.
struct ChainOptions {
    // Makes the device element (null: a zk::CDefaultDeviceFuncObj).
    std::function<zk::CDeviceFuncObj*(zk::CDriver*)> device;
    // Makes the step of a built-in key instead of the build (null: the
    // build's steps). Returning null leaves the key without a step.
    std::function<zk::CFuncObj*(zk::CDriver*, int32_t key, zk::CFuncObj* bufferStep)> step;
    // Further steps, inserted behind the built-in ones.
    std::function<std::vector<zk::CustomFuncObjRecord>(zk::CDriver*)> custom;
    bool start = true;
};

// A driver object that opens as the GenTL driver object does, without its
// choice of device function object: the processing chain, the default
// request, the base lists, the setting "Base", the request array and the
// worker.
class ChainDriver : public zk::CDriver {
public:
    ChainDriver(TestDevice& device, const ChainOptions& options = ChainOptions());
    ~ChainDriver() override;

protected:
    zk::CFuncObj* CreateChainStep(int32_t key, int32_t bayerOption, zk::CFuncObj* bufferStep) override;
    std::vector<zk::CustomFuncObjRecord> GetCustomFuncObjects() override;

private:
    ChainOptions options_;
};

// Reads through the store as an application does.
Handle Child(Handle list, uint16_t position);
Handle Named(Handle list, const std::string& name);
uint32_t FlagsOf(Handle h);
bool IsHidden(Handle h);
std::string Doc(Handle h);

} // namespace drivertest
