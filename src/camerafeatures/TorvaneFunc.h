// The camera feature set of the maker's GigE Vision cameras in the
// "DeviceSpecific" interface layout: the GenTL device function object plus
// a request thread that writes each request's setting to the device when it
// differs from what was written last, and only then hands the request on to
// the capture path.
//
// Request path:
//
//     Prepare (application thread) --ReadSettingValues, under the setting lock-->
//     Execute (worker) --queue--> ThreadProcessRequests (request thread)
//         --snapshot of the setting under the setting lock--> unchanged?
//             yes: (SingleFrame) wait for the streams to run empty
//             no:  UpdateSensor (stop, write, record the snapshot)
//         --> ProcessRequest (capture) --> post-processing thread
//
// Every wait of the request thread ends when Close runs, and at the
// request's "ImageRequestTimeout_ms" when that is set (the request then
// ends with a time-out). Close hands every request still queued back to the
// driver as returned without capture.
//
// Locks: the request lock is the engine lock of zk::CGenTLFunc; it guards the
// outstanding count, the two wait flags and the decisions that set events,
// which are waited on only after it is left. The setting lock guards the
// setting data between Prepare and the request thread's snapshot. The
// applied record belongs to the request thread (and to ResetAppliedSetting,
// under the setting lock).
#pragma once

#include "camerafeatures/DeviceNodeSets.h"
#include "camerafeatures/DeviceReappearWait.h"
#include "driver/Queue.h"
#include "driver/RQItem.h"
#include "foundation/CThread.h"
#include "foundation/SyncObjects.h"
#include "zkGenTL/Consumer/GenTLFunc.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class CTorvaneFunc : public CGenTLFunc {
public:
    // The camera block of a setting: two words of the model lines, the AOI
    // and a gain in dB per gain selector entry; compared byte by byte.
#pragma pack(push, 1)
    struct CCameraBlock {
        int32_t model[2] = {0, 0};
        int32_t offsetY = -1;
        int32_t offsetX = -1;
        int32_t height = -1;
        int32_t width = 0;
        double gain_dB[3] = {0.0, 0.0, 0.0};
    };
#pragma pack(pop)
    static_assert(sizeof(CCameraBlock) == 48, "the compared camera block");

    // Byte positions of the fields of the parameter block that the common
    // write sequence uses; the model lines own the rest.
    struct ParameterLayout {
        static constexpr size_t kBinningHorizontal = 0; // int32, 0: not set
        static constexpr size_t kBinningVertical = 4;   // int32, 0: not set
        static constexpr size_t kOffset_pc = 16;        // double, below -100: not set
        static constexpr size_t kTestMode = 24;         // int32, negative: not set
        static constexpr size_t kChunkMode = 680;       // byte
        static constexpr size_t kChunkFlags = 681;      // 32 int32 flags, one per chunk selector value 0-31
        static constexpr size_t kChunkFlagCount = 32;
        // The trigger records, one per trigger selector (CTriggerRecord).
        static constexpr size_t kTriggerRecords = 72;
        static constexpr size_t kTriggerRecordCount = 15;
        static constexpr size_t kBurstFrameCount = 672; // int64, -1: not set
    };

    // The trigger values of one trigger selector, as a setting asks for
    // them and as they were applied.
#pragma pack(push, 1)
    struct CTriggerRecord {
        int64_t selector = 0;
        int64_t mode = 0;
        int64_t source = 0;
        int64_t activation = 0;
        double delay = 0.0;
    };
#pragma pack(pop)
    static_assert(sizeof(CTriggerRecord) == 40, "a trigger record");

    // The model lines' part of a setting that the request thread compares
    // byte by byte, beside the parameter block.
#pragma pack(push, 1)
    struct CModelBlock {
        int32_t captureFormat = 0;
        int32_t bayerParity = -1;
        int32_t requestTimeout_ms = 0;
        double gainLowerLimit_dB = 0.0;
        double gainUpperLimit_dB = 0.0;
        int32_t partialScanMode = -1;
        int32_t pixelClock_kHz = 0;
        int32_t exposeLowerLimit_us = 0;
        int32_t exposeUpperLimit_us = 0;
        double frameRate_Hz = 0.0;
        int32_t sharpness = -1;
        int32_t triggerInterface = 0;
        int32_t triggerMode = 0;
        int32_t triggerRecordCount = 0; // records of the parameter block in use
    };
    // The auto-control part, compared by the model line's own rule.
    struct CAutoBlock {
        int32_t mode = -1;
        int32_t gainAuto = -1;
        int32_t exposeAuto = -1;
        double desiredGreyValue = -1.0;
        int32_t controllerDelay = -1;
        int32_t controllerSpeed = -1;
    };
#pragma pack(pop)

    // The hardware LUT of a setting (X line), compared by the model line:
    // in a setting what the request asks for, in the applied record what the
    // device was really given. Tables are shared and never changed once made.
    struct CHardwareLUT {
        int32_t enable = -1; // 0 or 1; -1: not known
        std::array<std::shared_ptr<const std::vector<uint32_t>>, 4> tables;
    };

    // The X line's HDR values as the device was given them (the setting's
    // own are in the parameter block); "not known" after a reset, so that
    // every value is written once.
    struct CWrittenHDR {
        static constexpr int64_t kUnknown = std::numeric_limits<int64_t>::min();
        int32_t enable = -1;
        int64_t mode = kUnknown;
        std::array<int64_t, 4> exposure{kUnknown, kUnknown, kUnknown, kUnknown};
        std::array<int64_t, 4> voltage{kUnknown, kUnknown, kUnknown, kUnknown};
    };

    // What a request's setting asks of the device; the unit of comparison,
    // of writing and of recording.
    struct CAppliedSetting {
        CCameraBlock camera;
        CSettingParameters parameters;
        int32_t exposureMode = -1;
        int32_t exposureTime_us = -1;
        CModelBlock model;
        CAutoBlock autoControl;
        CHardwareLUT lut;
        CWrittenHDR hdr; // in the applied record only

        void Reset();
        template <typename T>
        T Get(size_t position) const;
        template <typename T>
        void Set(size_t position, T value);
        int32_t ChunkFlag(size_t index) const;
        void SetChunkFlag(size_t index, int32_t value);
        CTriggerRecord Trigger(size_t index) const;
        void SetTrigger(size_t index, const CTriggerRecord& record);
    };

    class CTorvaneData : public CData {
    public:
        CAppliedSetting setting;
        int32_t videoChannel = 0;
    };

    explicit CTorvaneFunc(CDriver* driver);
    ~CTorvaneFunc() override;

    // ---- chain element ----------------------------------------------------------------
    int32_t Execute(CProcHead* request) override;
    void Close() override;
    CFuncObjData* CreateData() override;
    int32_t UpdateSystemSettings(uint32_t systemList) override;

    // ---- hooks of zk::CGenTLFunc ------------------------------------------------------
    void ReleasePendingRequestWaiters() override {
        ReleaseRequestWaiters();
    }
    void CheckAcquisitionIdleTime(uint32_t& idleTime_ms) override {
        OnAcquisitionIdle(idleTime_ms);
    }
    void PrepareRequestDeviceData(CProcHead* request) override;
    void LockTransportLayerParameters(bool lock) override {
        OnAcquisitionRunningChanged(lock);
    }
    bool AreTransportLayerParametersLocked() const override {
        return transportLayerLocked_;
    }

    // ---- the feature set ----------------------------------------------------------------
    // Lets the request thread hand on every outstanding request; waits until
    // it has (or the object closes). Never call it holding the request lock.
    void ReleaseRequestWaiters();
    // Post-processing thread: ends a waiting-for-idle wait, stops an idle engine.
    void OnAcquisitionIdle(uint32_t& idleTime_ms);
    // Makes the locked properties read-only while acquisition runs.
    void OnAcquisitionRunningChanged(bool running);
    // The next request writes its whole setting.
    void ResetAppliedSetting();
    // Fills the setting's chunk flags from the request's chunk switches
    // (chunk selector value, switched on). Only values 0 to 31 have a flag;
    // others are logged and skipped, as are fixed ids of -1.
    void CollectRequestedChunks(CTorvaneData& data, const std::vector<std::pair<int64_t, bool>>& requested);
    // One chunk of the device, as the request information reads it.
    struct CChunkRecord {
        int64_t selectorValue = -1;
        GenApi::INode* valueNode = nullptr; // "Chunk" + name; null when the device has none
        uint16_t infoId = 0;                // the request information entry it feeds
    };
    // Mirrors the device's "ChunkData" into the request information (position
    // 10) and gives every chunk its entry: "Timestamp" takes entry 1,
    // "VideoChannel" entry 7, the chunk at index i of the selector entry
    // 11 + i. Never throws; failures are logged.
    void RegisterAdditionalRequestProperties(uint32_t requestTemplate, RequestInfoMap& entries) override;
    const std::vector<std::unique_ptr<CChunkRecord>>& GetChunkRecords() const {
        return chunkRecords_;
    }
    // The request's "RequestInfo" switches that carry a chunk, as (selector
    // value, switched on) pairs for CollectRequestedChunks.
    std::vector<std::pair<int64_t, bool>> ReadRequestedChunks(CProcHead* request) const;
    // Writes the delivered buffer's chunk values into the request's entries.
    void OnBufferDelivered(CProcHead* request) override;
    // One step of the host-side auto control for a delivered request.
    void OnRequestDelivered(CProcHead* request);
    // The "VideoChannel" info from the device's ChunkVideoChannel.
    void UpdateRequestInfoFromDevice(CProcHead* request);

    // Fixed chunk ids (enabled whenever any chunk is); -1 is none.
    void SetFixedChunkIds(int64_t first, int64_t second) {
        fixedChunkIds_ = {first, second};
    }
    // Positions of the system lists' properties that are read-only while
    // acquisition runs (65535: none).
    void SetLockedProperty(size_t slot, uint32_t handle);
    void SetOffsetMapping(double scale, double base) {
        offsetScale_ = scale;
        offsetBase_ = base;
    }
    void SetGainSelectorEntries(std::vector<int64_t> entries) {
        gainSelectorEntries_ = std::move(entries);
    }
    const std::vector<int64_t>& GetGainSelectorEntries() const {
        return gainSelectorEntries_;
    }
    double GetOffsetScale() const {
        return offsetScale_;
    }
    double GetOffsetBase() const {
        return offsetBase_;
    }

    // ---- the "Camera" list ----------------------------------------------------------------
    // Builds the list in the setting template; a store failure removes it
    // again and passes on, a GenICam exception becomes EInternalError.
    void CreateBase(const std::string& name);
    // The registration operations: `out` is ~0 first and receives the
    // property; a missing device feature is skipped with a warning.
    void RegisterAOIList(uint32_t& out, uint32_t cameraList);
    // Refuses an AOI value off its step (the device's increment from the
    // minimum): the camera would refuse it in the request thread's write
    // sequence, and the rest of the setting would never reach it.
    int32_t CheckAoiStep(uint32_t property, const zkPropValue* values, int32_t count);
    static int32_t CheckAoiStepEntry(uint32_t component, const zkPropValue* context, int32_t contextCount,
                                     const zkPropValue* values, int32_t valueCount);
    static void RegisterBinningModeProperty(uint32_t& property, uint32_t list, uint32_t writeFlag,
                                            uint16_t position, int64_t horizontalMax, int64_t verticalMax);
    void RegisterExposureModeProperty(uint32_t& out, uint32_t list);
    void RegisterExposureTimeProperty(uint32_t& out, uint32_t list);
    void RegisterGainProperty(uint32_t& out, uint32_t list);
    void RegisterOffset_pcProperty(uint32_t& out, uint32_t list);
    void RegisterSharpnessProperty(uint32_t& out, uint32_t list);
    void RegisterAcquisitionFrameRateProperty(uint32_t& out, uint32_t list);
    void RegisterFrameDelay_usProperty(uint32_t& out, uint32_t list);
    void RegisterPartialScanModeProperty(uint32_t& out, uint32_t list);
    void RegisterTestModeProperty(uint32_t& out, uint32_t list);
    void RegisterCapturePixelFormats();
    // The model line's part of the list.
    virtual void CreateBaseCustom() {}
    // Lower limit of "Offset_pc".
    virtual double GetOffsetMinimum_pc() const {
        return 0.0;
    }
    // Whether "Offset_pc" follows the device's black-level range.
    virtual bool UsesBlackLevelRangeForOffset() const {
        return false;
    }
    // The method "TorvaneCameraPropChangedStub@ii" hands changes here.
    virtual int32_t CamPropHandler(uint32_t) {
        return 0;
    }
    uint32_t GetCameraPropChangedMethod() const {
        return cameraPropChangedMethod_;
    }
    const std::set<uint32_t>& GetDevicePixelFormats() const {
        return devicePixelFormats_;
    }
    // Whether the device was opened with control (or exclusive) access.
    bool HasControlAccess() const;

    // ---- trigger controls ----------------------------------------------------------------
    // "TriggerInterface", "TriggerMode" ... "TriggerControls" in `list`;
    // `out` receives "TriggerMode".
    void RegisterTriggerFeatures(uint32_t& out, uint32_t list, bool activationTable);
    void RegisterTriggerModeTranslations(uint32_t triggerMode, uint32_t activation, bool withHighExpose);
    // The handler of every "TriggerSoftware@i" (the method's handle).
    int32_t OnTriggerSoftware(uint32_t method);
    int64_t GetFrameStartSelectorValue() const {
        return frameStartSelector_;
    }
    int64_t GetFrameBurstStartSelectorValue() const {
        return frameBurstStartSelector_;
    }
    static constexpr int32_t kTriggerNotDone = -2136;

    // ---- small operations of the family --------------------------------------------------------
    // SensorColorMode 0 gives 1, 1 gives 2, 2 gives 4; anything else and no node 0.
    int32_t ReadSensorColorMode();
    // Whether ExposureMode offers "TriggerWidth".
    bool IsTriggerWidthSupported();
    static uint32_t FindListEntryByName(uint32_t list, const std::string& name);
    static uint32_t FindListEntryByNameOrFallback(uint32_t list, const std::string& name,
                                                  const std::string& fallback);

    // After a restart of the device: 0 once it answers GigE Vision
    // discovery again with its serial, -2134 when it does not in time.
    int32_t WaitForDeviceToReappear();
    void SetReappearEnvironment(const DeviceReappearEnvironment& environment) {
        reappear_ = environment;
    }

    // Fills "FileExchange": the file properties, the five methods (bound to
    // this object) and "LastResult".
    void CreateFileExchangeElements(uint32_t list);
    // The file-exchange handlers; the model lines override those they offer.
    virtual int32_t OnDoFileDownload(uint32_t) {
        return kNotSupported;
    }
    virtual int32_t OnDoFileUpload(uint32_t) {
        return kNotSupported;
    }
    virtual int32_t OnDoInstallFile(uint32_t) {
        return kNotSupported;
    }
    virtual int32_t OnDoExecuteFile(uint32_t) {
        return kNotSupported;
    }
    virtual int32_t OnDoFirmwareUpdate(uint32_t) {
        return kNotSupported;
    }
    static constexpr int32_t kNotSupported = -2127;

    // Wrapper code for "DeviceSpecificParameters" (position 16 of "System").
    void GenerateCodeForLists(CodeGenerator& generator) override {
        GenerateCodeForCustomLists(generator);
    }
    void GenerateCodeForCustomLists(CodeGenerator& generator);

    // After a restart of the device that this object caused (with the error
    // listener stopped): the driver object is taken through the loss and
    // the return of the device, which runs the error listener again; false
    // when the device cannot be opened again (the caller then says it must
    // be closed).
    bool ResumeAfterRestart();

    const CSensorNodeSet& GetSensorNodes() const {
        return *sensorNodes_;
    }
    const CDigitalIONodeSet& GetDigitalIONodes() const {
        return *ioNodes_;
    }
    // What the request thread recorded last (a copy, under the setting lock).
    CAppliedSetting GetAppliedSetting() const;
    // Requests accepted by Execute and not yet handed on.
    int64_t GetOutstandingRequestCount() const;

    static constexpr uint32_t kQueueWait_ms = 200;
    static constexpr size_t kLockedPropertySlots = 10;

protected:
    // Changes the record of what was applied (under the setting lock).
    void UpdateAppliedSetting(const std::function<void(CAppliedSetting&)>& change);
    // The trigger record attached to a selector list (null: none).
    static CTriggerRecord* TriggerRecordOf(uint32_t list);

    uint32_t cameraPropChangedMethod_ = 0xFFFFFFFFu;
    std::set<uint32_t> devicePixelFormats_;
    int64_t frameStartSelector_ = -1;
    int64_t frameBurstStartSelector_ = -1;
    // One record per selector list, owned here; the lists point at them.
    std::vector<std::unique_ptr<CTriggerRecord>> triggerRecords_;

    // The model line's reading of a request's setting (on the preparing
    // thread, under the setting lock).
    virtual void ReadSettingValues(CTorvaneData& data, CProcHead* request) = 0;
    virtual bool IsCustomSettingUnchanged(const CAppliedSetting&, const CAppliedSetting&) {
        return true;
    }
    // The model line's writes; it also records the exposure mode in `applied`.
    virtual void UpdateSensorCustom(const CAppliedSetting& setting, CAppliedSetting& applied) = 0;
    virtual bool SkipSensorUpdate() {
        return false;
    }
    // The capture path's part: ProcessRequest.
    virtual void HandOff(CTorvaneData* data, CProcHead* request) {
        ProcessRequest(data, request);
    }

    bool IsSettingUnchanged(const CAppliedSetting& setting) const;
    // Writes `setting`; true when every step ran (the record then holds it).
    bool UpdateSensor(const CAppliedSetting& setting, uint32_t timeout_ms);
    // Waits until no stream holds queued buffers; false when Close ended
    // the wait or `timeout_ms` (0: none) ran out first.
    bool WaitForAcquisitionIdle(uint32_t timeout_ms);

    GenApi::CNodeMapRef& NodeMap();

private:
    static unsigned int RequestThreadEntry(void* self);
    void ThreadProcessRequests();
    void HandleRequest(CProcHead* request);
    void CountDown();
    // Hands a request on to the driver without capture.
    void ReturnRequest(CProcHead* request, int32_t result);
    void WriteSequence(const CAppliedSetting& setting, CAppliedSetting& applied);
    void WriteAOI(const CAppliedSetting& setting);
    void WriteChunks(const CAppliedSetting& setting);
    void MissingFeature(const char* name);

    std::unique_ptr<CSensorNodeSet> sensorNodes_;
    std::unique_ptr<CDigitalIONodeSet> ioNodes_;
    GenApi::CEnumerationPtr acquisitionMode_;
    GenApi::CEnumEntryPtr singleFrame_;
    GenApi::CEnumerationPtr chunkSelector_;
    GenApi::CBooleanPtr chunkEnable_;
    GenApi::CBooleanPtr chunkModeActive_;
    GenApi::CIntegerPtr chunkVideoChannel_;

    // Guarded by engineLock_ (the request lock).
    int64_t outstanding_ = 0;
    bool waitingForIdle_ = false;
    bool drainWait_ = false;
    CEvent drainedEvent_{false, false};
    CEvent acquisitionIdleEvent_{false, false};
    std::atomic<bool> closing_{false};
    std::atomic<bool> transportLayerLocked_{false};

    CQueue<CRQItem> queue_;
    CThread requestThread_;

    mutable std::mutex settingLock_;
    CAppliedSetting applied_; // written by the request thread under settingLock_

    std::array<int64_t, 2> fixedChunkIds_{-1, -1};
    std::vector<std::unique_ptr<CChunkRecord>> chunkRecords_;
    std::array<uint32_t, kLockedPropertySlots> lockedProperties_;
    double offsetScale_ = 1.0;
    double offsetBase_ = -100.0;
    std::vector<int64_t> gainSelectorEntries_;
    DeviceReappearEnvironment reappear_;
    uint32_t aoiStepCheck_ = 0xFFFFFFFFu; // the validation callback of the AOI values
};

} // namespace zk
