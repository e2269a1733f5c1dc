// The camera feature set core on the simulated maker cameras: a test-only
// model line over zk::CTorvaneFunc (the real S and X lines come later), the
// device makers that hand it to the driver object in the "DeviceSpecific"
// layout, and the camera's register writes read back as feature names.
#pragma once

#include "AcquisitionTestSupport.h"
#include "camerafeatures/TorvaneFunc.h"
#include "camerafeatures/TorvaneModelLines.h"
#include "camerafeatures/TorvaneStandardFunc.h"
#include "driver/EDriver.h"
#include "driver/TorvaneDeviceFuncObjects.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cftest {

// A model line that reads each request's setting from what the test asks
// for and writes nothing of its own.
class TestTorvaneFunc : public zk::CTorvaneFunc {
public:
    explicit TestTorvaneFunc(zk::CDriver* driver);
    ~TestTorvaneFunc() override;

    uint32_t GetRawFormat(uint32_t) override { return GetRawFormatFromCurrentPixelFormat(); }
    void RegisterAdditionalRequestProperties(uint32_t, zk::RequestInfoMap&) override {}

    // The setting the next prepared requests carry.
    void Want(const CAppliedSetting& setting, uint32_t timeout_ms = 0);
    CAppliedSetting Wanted();
    int customUpdates() const { return customUpdates_; }

    using CTorvaneFunc::IsSettingUnchanged;
    // A handler that fails, for the guard.
    int32_t OnDoExecuteFile(uint32_t) override { throw zk::EInternalError("the test's handler failed"); }
    // Replaces the capture hand-off (benchmarks); set before requests run.
    std::function<void(zk::CProcHead*)> handOffHook;
    // Runs on the request thread right before the normal hand-off; set
    // before requests run.
    std::function<void(zk::CProcHead*)> beforeHandOff;

protected:
    void ReadSettingValues(CTorvaneData& data, zk::CProcHead* request) override;
    void UpdateSensorCustom(const CAppliedSetting& setting, CAppliedSetting& applied) override;
    void HandOff(CTorvaneData* data, zk::CProcHead* request) override {
        if (handOffHook) {
            handOffHook(request);
            return;
        }
        if (beforeHandOff)
            beforeHandOff(request);
        CTorvaneFunc::HandOff(data, request);
    }

private:
    std::mutex lock_;
    CAppliedSetting wanted_;
    uint32_t timeout_ms_ = 0;
    std::atomic<int> customUpdates_{0};
};

// What the test model line over the Standard layer builds beside it.
struct StandardOptions {
    bool activationTable = true;   // the classic trigger table from FrameStart's activations
    bool blackLevelRange = true;   // "Offset_pc" follows the black-level range
    double offsetMinimum_pc = 0.0; // its lower limit otherwise
};

// A model line over zk::CTorvaneStandardFunc: the features the maker's
// model lines add to "Camera" ("DeviceSpecific" auto control, offset,
// sharpness, partial scan, pixel clock, triggers, frame rate) and two
// classic trigger sources, GP-IN0 on Line1 and GP-IN1 on Line2, written as
// their names.
class TestStandardFunc : public zk::CTorvaneStandardFunc {
public:
    TestStandardFunc(zk::CDriver* driver, const StandardOptions& options);
    ~TestStandardFunc() override;

    void RegisterAdditionalRequestProperties(uint32_t, zk::RequestInfoMap&) override {}
    void CreateBaseCustom() override;
    void CreateIOSubSystem() override;
    void ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) override;
    double GetOffsetMinimum_pc() const override { return options_.offsetMinimum_pc; }
    bool UsesBlackLevelRangeForOffset() const override { return options_.blackLevelRange; }
    int customHandlerCalls() const { return customHandlerCalls_; }

    using CTorvaneFunc::GetAppliedSetting;
    using CTorvaneFunc::UpdateAppliedSetting;

protected:
    int32_t CamPropHandlerCustom(uint32_t) override {
        ++customHandlerCalls_;
        return 0;
    }

private:
    StandardOptions options_;
    std::atomic<int> customHandlerCalls_{0};
};

class StandardFuncObjects : public zk::CTorvaneDeviceFuncObjects {
public:
    explicit StandardFuncObjects(const StandardOptions& options = {})
        : options_(options) {}
    zk::CDeviceFuncObj* CreateGenICamFunc(zk::CDriver* driver) const override;
    zk::CDeviceFuncObj* CreateTorvaneSFunc(zk::CDriver* driver) const override;
    zk::CDeviceFuncObj* CreateTorvaneXFunc(zk::CDriver* driver) const override;

private:
    StandardOptions options_;
};

struct CameraModel {
    const char* name;
    const char* model; // zkSimCtl_AddCamera model, or null for the producer's own camera
    const char* serial;
    uint32_t family;
};
extern const CameraModel kCameraX;
extern const CameraModel kCameraS;
std::string PrintCamera(const ::testing::TestParamInfo<CameraModel>& info);

// Register writes of the camera, as feature names ("Width=640",
// "ChunkEnable[3]=1"); writes of other registers are named by address.
class WriteLog {
public:
    explicit WriteLog(const std::string& description);
    std::vector<std::string> Parse(const std::string& log) const;
    // Only the writes to the features named (selected features by their base name).
    // The register address of a feature (0 when unknown).
    uint64_t Address(const std::string& feature) const;
    // The distance between a selected feature's registers (0: not selected).
    uint64_t Stride(const std::string& feature) const;
    static std::vector<std::string> Only(const std::vector<std::string>& writes,
                                         const std::vector<std::string>& features);

private:
    struct Register {
        std::string name;
        uint64_t address = 0;
        uint64_t stride = 0; // selected registers: address + index * stride
        uint32_t length = 4;
        bool isFloat = false;
    };
    std::vector<Register> registers_;
};

// One simulated maker camera opened by a driver object in the
// "DeviceSpecific" layout with the test model line.
class FeatureRig {
public:
    explicit FeatureRig(const CameraModel& camera, int requestCount = 4,
                        const std::vector<std::pair<std::string, std::string>>& edits = {},
                        const zk::CTorvaneDeviceFuncObjects* objects = nullptr,
                        const std::vector<std::pair<std::string, std::string>>& options = {},
                        zk::LogMsgWriter* log = nullptr,
                        const std::function<void(FeatureRig&)>& beforeOpen = {});
    ~FeatureRig();

    TestTorvaneFunc& func();
    TestStandardFunc& standard();
    // The entry at `position` of the "Camera" list of the setting "Base".
    uint32_t Camera(uint16_t position);
    // The entry at `position` of a list below "Camera" of "Base" (the list
    // at `listPosition`).
    uint32_t CameraChild(uint16_t listPosition, uint16_t position);
    zk::CTorvane& driver() { return *driver_; }
    drivertest::Application& app() { return *app_; }
    GenApi::CNodeMapRef& nodeMap();

    // A request with the wanted setting, and its wait.
    int32_t Capture(int32_t timeout_ms = 10000);
    // Register writes since the last call, as feature names.
    std::vector<std::string> Writes();
    void CloseDriver();
    const WriteLog& log() const { return *log_; }
    // Writes a register of the camera behind the feature checks (big endian).
    void PokeInteger(const std::string& feature, uint64_t value, uint32_t length = 4);
    void PokeFloat(const std::string& feature, double value);

    CameraModel camera;
    gentltest::Producer producer;
    std::unique_ptr<acqtest::SimDevice> device;
    // The writes made while the driver object opened the camera.
    std::vector<std::string> openWrites;

private:
    std::unique_ptr<WriteLog> log_;
    std::unique_ptr<zk::CTorvane> driver_;
    std::unique_ptr<drivertest::Application> app_;
};

// A setting that names every common feature: AOI, one gain, black level,
// exposure, no chunks.
zk::CTorvaneFunc::CAppliedSetting BaseSetting();

} // namespace cftest
