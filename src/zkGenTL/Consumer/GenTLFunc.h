// The device function object of a device reached through a GenTL producer:
// the first element of the processing chain of every GenTL device.
//
// Construction opens the device with the access the user asked for, builds
// the remote-device port and GenICam adapter over its description file,
// binds the standard and chunk features, stops an acquisition left running
// and determines the timestamp frequency. A derived object then calls
// InitAcquisitionEngine, which opens the data streams and starts the
// post-processing thread.
//
// The acquisition engine: the worker thread hands one request at a time to
// ProcessRequest, which gives the request a capture buffer of the stream's
// payload size, queues it on its data stream and starts the acquisition
// when it is idle. The post-processing thread waits for delivered buffers,
// checks the owning request against those this object queued, fills the
// request's information and result and runs the rest of the chain on it,
// or posts it straight back when the capture failed.
//
// Life cycle:
//
//     constructed (device open) --InitAcquisitionEngine--> streaming-ready
//         --StopAcquisitionEngine (Close, destructor)--> threads ended
//         --destructor--> streams destroyed, adapter and port gone, closed
//
// Locks: the engine lock (recursive) is taken before a stream's lock and
// before the delivered-buffer queue's lock; it is never held while the
// processing chain runs or a request is posted.
//
// Threads: the constructor, InitAcquisitionEngine and the destructor run on
// the thread that opens and closes the driver; Prepare on the application's
// thread; ProcessRequest and DeviceControl on the worker; the start and stop
// handlers and the system settings' callbacks on the application's thread;
// ThreadPostProcessBuffer, ThreadErrorListener and ThreadEventListener on
// their own threads.
//
// Loss and return of the device (the error listener, maker's producer only):
//
//     waiting --EVENT_ERROR -1005--> Disconnect: dcRemoval on the worker
//         (streams destroyed or marked, requests back, event thread ended)
//     lost --access status read-write/read-only--> ValidateConnection:
//         dcArrival (new port handle, nodes invalidated, streams reopened,
//         event thread again) --> waiting
//     lost --invalid handle--> the device opened again, then as above
#pragma once

#include "driver/CameraDeviceFuncObj.h"
#include "driver/EDriver.h"
#include "driver/GenTLDeviceFunctions.h"
#include "driver/StandardFeatureSet.h"
#include "foundation/CCriticalSection.h"
#include "foundation/CThread.h"
#include "foundation/Ezk.h"
#include "foundation/SyncObjects.h"
#include "genapi/ChunkAdapter.h"
#include "genapi/EventAdapter.h"
#include "genapi/Pointer.h"
#include "zkGenTL/Consumer/CodeGenerator.h"
#include "zkGenTL/Consumer/DeliveredBufferQueue.h"
#include "zkGenTL/Consumer/GenTLEvent.h"
#include "zkGenTL/Consumer/StandbyHeartbeat.h"
#include "zkGenTL/Consumer/StreamChannelData.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zk {

class GenICamAdapterRemoteDevice;
class GenTLFuncDevice;
class GenTLPortRemoteDevice;
class GenTLProducerAdapter;
class ProcHeadTorvaneRemoteDriver;

// 0 when `name` matches `pattern`, in which `wildcard` matches any
// character and a trailing wildcard any rest; -1 otherwise.
int MatchesWildcardPattern(const std::string& name, const std::string& pattern, char wildcard);
// `value` limited to [lower, upper]; NaN gives `lower`.
double Clamp(double value, double lower, double upper);
// Sensor chip names and their sensor codes (0x11000: no code known here).
const std::map<std::string, uint32_t>& GetSensorTable();

// Request results the engine writes beside those of the driver core.
enum TGenTLRequestResult : int32_t {
    grrOK = 0,
    grrTimeout = 1,
    grrAborted = 3,
    grrFrameIncomplete = 4,
    grrInconsistentBufferContent = 6,
    grrFrameCorrupt = 7,
    grrInternalError = static_cast<int32_t>(0x80000000u),
    grrNotEnoughMemory = static_cast<int32_t>(0x80000002u),
    grrNotSupported = static_cast<int32_t>(0x80000007u)
};

class CGenTLFunc : public CCameraDeviceFuncObj, public CGenTLDeviceFunctions {
public:
    // Camera parameter values of a setting, compared byte by byte by the
    // camera feature sets: 886 bytes without gaps.
#pragma pack(push, 1)
    struct CSettingParameters {
        CSettingParameters();
        void Reset();
        unsigned char bytes[886];
    };
#pragma pack(pop)
    static_assert(sizeof(CSettingParameters) == 886, "the compared block");

    // The device values of one request's setting.
    class CGenICamDeviceData : public CCameraDeviceData {
    public:
        int32_t rawFormat = 0;
        int32_t bayerParity = -1;
        int32_t offsetX = -1;
        int32_t offsetY = -1;
        int32_t width = 0;
        int32_t height = 0;
        double gain = 0.0;
        uint64_t reserved[2] = {0, 0};
        uint32_t streamIndex = 0;
        uint32_t requestTimeout_ms = 2000;
    };
    class CData : public CGenICamDeviceData {
    public:
        CSettingParameters settingParameters;
        uint32_t lastValues[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        bool customDataValid = true;
        std::vector<unsigned char> customData = std::vector<unsigned char>(4 * 16384, 0);
    };

    static constexpr uint32_t kPostProcessWait_ms = 150;
    // How long a thread or a wait for the device may take before it is
    // abandoned with a log line.
    static constexpr uint32_t kThreadStopTimeout_ms = 10000;
    static constexpr uint32_t kPendingRequestTimeout_ms = 10000;
    // How long requests may wait in a one-frame acquisition whose frame was
    // lost before it is started again.
    static constexpr uint32_t kStalledOneFrameRestart_ms = 1500;

    explicit CGenTLFunc(CDriver* driver);
    ~CGenTLFunc() override;

    // ---- chain element ---------------------------------------------------------------
    int32_t Prepare(CProcHead* request) override;
    int32_t SetupRequestBuffer(CProcHead* request) override;
    void Close() override;
    CFuncObjData* CreateData() override;
    void RequestUnlocked(CProcHead* request) override;
    void RequestDoneWithoutCapture(CProcHead* request) override;
    // dcArrival, dcRemoval, dcAbort: 0; any other code -1 (logged).
    int32_t DeviceControl(int32_t code, const uint64_t* parameters, int32_t count) override;
    // Builds the derived object's lists below `list`, the System entries 7
    // to 12 and the raw format, and follows PixelFormat changes.
    void InitExternalListAccess(uint32_t list) override;
    int32_t AcquisitionStartHandler(const zkPropCallContext* call, zkPropValue* params,
                                    int32_t count) override;
    int32_t AcquisitionStopHandler(const zkPropCallContext* call, zkPropValue* params,
                                   int32_t count) override;

    // ---- what the GenTL driver object asks -------------------------------------------
    void SetUserControlledAcquisition(bool on) override {
        userControlledAcquisition_ = on;
    }
    int32_t UpdateSystemSettings(uint32_t systemList) override;
    void ResetStreamStatistics() override;
    int64_t GetLostBufferCount() const override;

    // ---- device monitoring ---------------------------------------------------------------
    // Starts (when the device's "RegisterErrorEvent" is 1) or stops the
    // error-listener thread; returns whether it ran before.
    bool UpdateErrorListenerThread(bool run);
    bool IsErrorListenerRunning() const {
        return errorThread_.isRunning();
    }
    bool IsEventListenerRunning() const {
        return eventThread_.isRunning();
    }
    // The clock of the heartbeat (milliseconds), for threads started later.
    void SetHeartbeatClock(StandbyHeartbeat::Clock clock);

    // ---- system settings ---------------------------------------------------------------
    // System entries 7 to 12 and their callbacks "TorvaneFeaturePollingParamsChanged@i"
    // and "TorvaneMethodPollingParamsChanged@i". Store failures throw.
    virtual void CreateCustomSystemElements();
    int32_t OnFeaturePollingParamsChanged(uint32_t component = 0);
    int32_t OnMethodPollingParamsChanged(uint32_t component = 0);
    // The handle of "AcquisitionMode" created in `list` at `index`, or -1
    // (as ~0) without a readable AcquisitionMode feature.
    uint32_t RegisterAcquisitionModeProperty(uint32_t& out, uint32_t list, uint16_t index);
    // One translation entry per available entry of the enumeration.
    static void SetTranslationDictFromEnumeration(uint32_t property, GenApi::IEnumeration* enumeration);

    // ---- wrapper code (GenTLFuncCodeGeneration.cpp) ------------------------------------------
    // The list "CodeGeneration" in `system` ("OutputFileName", "GenerateCode@i",
    // "LastResult") and the device-description name.
    void CreateCodeGenerationList(uint32_t system);
    // "<vendor>_<model>_<device version major>" of the remote device's description.
    const std::string& GetDeviceDescriptionName() const {
        return deviceDescriptionName_;
    }
    // The text of the device's "InterfaceLayout".
    std::string GetLayoutNamespace() const;
    // "Halvora::acquire::<layout>::<device-description name>", as identifiers.
    std::string GetQualifiedWrapperTypeName(const std::string& layoutNamespace) const;
    // Writes the header named by the entry 0 of the method's list; 0 or a
    // status, with the text in the entry 2 ("LastResult").
    int32_t OnGenerateCode(uint32_t method);
    void GenerateCodeForDriverLists(CodeGenerator& generator);
    // The derived object's lists.
    virtual void GenerateCodeForLists(CodeGenerator&) {}
    // The list a derived object's information elements stand in (none here).
    virtual uint32_t GetCustomInfoList() const {
        return 0xFFFFFFFFu;
    }
    void GenerateCodeForList(uint32_t list, CodeGenerator& generator, const std::string& locator,
                             const std::string& indexPrefix);
    void EmitMembersFromList(uint32_t first, CodeGenClassRecord& record, CodeGenerator& generator);
    void EmitMembersFromCategory(GenApi::ICategory* category, CodeGenClassRecord& record,
                                 CodeGenerator& generator);
    void EmitMemberFromProperty(uint32_t property, CodeGenClassRecord& record, CodeGenerator& generator);
    void EmitMemberFromNode(GenApi::INode* node, CodeGenClassRecord& record, CodeGenerator& generator);
    static void EmitEnumerationFromNode(GenApi::IEnumeration* enumeration, const std::string& name,
                                        CodeGenerator& generator);
    static void EmitMemberBinding(std::string& memberName, const std::string& featureName,
                                  CodeGenClassRecord& record);
    // False without a node.
    static bool EmitMemberComment(GenApi::INode* node, CodeGenClassRecord& record);
    static void EmitEnumerationHeader(std::string& text, const std::string& name);
    static void EmitEnumerationBodyInt(std::string& text,
                                       const std::vector<CodeGenEnumEntry<int32_t>>& entries,
                                       const std::string& name, const std::string& suffix,
                                       const std::string& qualified, std::set<std::string>& enumerators);
    static void EmitEnumerationBodyDouble(std::string& text,
                                          const std::vector<CodeGenEnumEntry<double>>& entries,
                                          const std::string& name, const std::string& suffix,
                                          const std::string& qualified, std::set<std::string>& enumerators);
    static void EmitEnumerationBodyInt64(std::string& text,
                                         const std::vector<CodeGenEnumEntry<int64_t>>& entries,
                                         const std::string& name, const std::string& suffix,
                                         const std::string& qualified, std::set<std::string>& enumerators);
    static std::string GetMemberTypeForProperty(uint32_t property);
    static std::string GetMemberTypeForNode(GenApi::INode* node);

    // ---- pixel formats and sensor ---------------------------------------------------------
    void AddPixelFormatHashTableEntry(GenApi::IEnumEntry* entry);
    void LogPixelFormatHashTable();
    // Raw format classes: 0 unknown, 1 mono, 2 Bayer, 4 RGB, 5 YUV. The name
    // is turned into lower case.
    static int32_t GetRawFormatFromGenICamPixelFormat(std::string& name, LogMsgWriter* log);
    static int32_t GetRawFormatFromGenICamPixelFormat(uint32_t pfncCode, LogMsgWriter* log);
    int32_t GetRawFormatFromCurrentPixelFormat(bool byName);
    int32_t GetCurrentRawFormatClass() const {
        return currentRawFormat_.load();
    }
    void SetupSensorType();
    void SetSensorTypeFromProductName();

    // ---- defective pixels on the device ----------------------------------------------------
    bool IsDefectivePixelDataSupported() override;
    bool IsDefectivePixelCorrectionActive() override;
    int32_t GetDefectivePixelMaxCount(uint32_t& count) override;
    int32_t ReadDefectivePixelDataFromDevice(std::vector<int32_t>& x, std::vector<int32_t>& y) override;
    int32_t WriteDataDefectivePixelToDevice(const std::vector<int32_t>& x,
                                            const std::vector<int32_t>& y) override;

    // ---- hooks of derived objects ------------------------------------------------------
    virtual void ReleasePendingRequestWaiters() = 0;
    virtual void CheckAcquisitionIdleTime(uint32_t& idleTime_ms) = 0;
    virtual void PrepareRequestDeviceData(CProcHead* request) = 0;
    virtual void OnBufferDelivered(CProcHead*) {}
    virtual void LockTransportLayerParameters(bool lock) = 0;
    virtual bool AreTransportLayerParametersLocked() const {
        return false;
    }
    // The derived object's feature lists below the "Camera" list.
    virtual void CreateFeatureLists(uint32_t) {}
    // Invalidates the nodes of the producer's Device module (arrival).
    virtual void InvalidateDeviceModuleNodes() {}

    // ---- the acquisition engine ---------------------------------------------------------
    void ProcessRequest(CGenICamDeviceData* data, CProcHead* request);
    uint64_t GetBufferSize(uint32_t streamIndex);
    // Payload sizes read while the transport layer parameters are locked hold
    // until the lock changes; this forgets them (engineLock_).
    void ForgetLockedPayloadSizes();
    int32_t StartAcquisition();
    int32_t StopAcquisition(bool endHook, bool flush, bool force);
    int32_t CallAcquisitionCommand(GenApi::ICommand* command);
    void CallDSFlushQueue(GenTL::DS_HANDLE stream, uint32_t index);
    bool IsAcquisitionRunning();
    bool IsAnyStreamGrabbing();
    // 0 once no request is outstanding (or an acquisition runs), -2106 when
    // there is nothing to wait for, -2119 when the wait ran out.
    int32_t WaitForPendingRequests();
    void CreateStreams(bool invalidateNodes);
    void InitAcquisitionEngine();
    void StopAcquisitionEngine();

    size_t GetStreamCount() const {
        return streams_.size();
    }
    StreamChannelData* GetStream(size_t index) const;
    double GetTimestampTicksPerMicrosecond() const {
        return ticksPerMicrosecond_;
    }
    bool IsAcquisitionStarted() const {
        CCriticalSectionLock lock(engineLock_);
        return acquisitionStarted_;
    }
    int64_t GetFramesToAcquire() const {
        CCriticalSectionLock lock(engineLock_);
        return framesToAcquire_;
    }
    bool IsUserControlledAcquisition() const {
        return userControlledAcquisition_;
    }
    uint32_t GetIdleTimeLimit_ms() const {
        return idleTimeLimit_ms_;
    }
    GenICamAdapterRemoteDevice* GetRemoteDeviceAdapter() const {
        return adapter_.get();
    }
    GenTLPortRemoteDevice* GetRemoteDevicePort() const {
        return port_.get();
    }
    GenTLFuncDevice* GetGenTLDevice() const {
        return device_;
    }
    const std::string& GetStatisticsFileName() const {
        return statisticsFileName_;
    }
    StandardFeatureSet& GetStandardFeatures() {
        return features_;
    }
    uint32_t GetPropertyChangedMethod() const {
        return propertyChangedMethod_;
    }
    // The pixel-format table: entry name to {declared value, PFNC code}.
    std::map<std::string, std::pair<int64_t, uint32_t>> GetPixelFormatTable() const {
        std::lock_guard<std::mutex> lock(pixelFormatLock_);
        return pixelFormats_;
    }

    // The statistics file name of a device serial: characters outside
    // [A-Za-z0-9._-] become '_', so no serial can leave the log folder.
    static std::string MakeStatisticsFileName(const std::string& serial);

protected:
    // The raw buffer format of the device's current PixelFormat (1 without
    // a readable one), cached until the format changes.
    uint32_t GetRawFormatFromCurrentPixelFormat();
    // The PFNC code of the device's current PixelFormat (the table refilled
    // once when the entry is unknown); false without a readable PixelFormat.
    bool GetCurrentPixelFormatCode(uint32_t& code);
    // The chunk adapter of a stream; made on first use.
    GenApi::CChunkAdapter* GetChunkAdapter(StreamChannelData* stream);
    // The request list entry 4 child "ChunkData" (entry 10 of the
    // information list) shown or hidden.
    void ShowRequestChunkList(CProcHead* request, bool show);
    // Lets a thread in WaitForPendingRequests go (engine lock held).
    void ReleaseIdleWaiter() {
        if (idleWaiter_)
            idleEvent_.set();
    }

    mutable CCriticalSection engineLock_;
    // Set by the driver object while the post-processing thread runs.
    std::atomic<bool> userControlledAcquisition_{false};
    // Set on the application's thread, read by the post-processing thread.
    std::atomic<uint32_t> idleTimeLimit_ms_{150};

private:
    void OpenDevice();
    void BuildDeviceModel();
    void ReadTimestampFrequency();
    void CloseDevice() noexcept;
    void DestroyEverything() noexcept;
    void AddPixelFormatEntries();
    void DecrementOutstanding();
    // The same for a caller that holds engineLock_.
    void DecrementOutstandingLocked();
    uint64_t GetBufferSizeLocked(uint32_t streamIndex);
    // The post-processing thread's end of a stream marked for removal: the
    // request's buffer revoked, the stream destroyed once nothing is left in
    // it (under the engine lock, so an arrival never reopens it meanwhile).
    void RemoveMarkedStream(ProcHeadTorvaneRemoteDriver* request, StreamChannelData* stream);
    int32_t HandleArrival();
    int32_t HandleRemoval();
    void OnPixelFormatChanged(GenApi::INode* node);
    void DeregisterPixelFormatCallback() noexcept;
    // A System entry of the driver's System list, or ~0.
    uint32_t SystemEntry(uint16_t position) const;
    void BindDefectivePixelFeatures();
    std::string MakeDeviceDescriptionName();
    static std::string ClassText(const CodeGenClassRecord& record, const std::string& layout,
                                 const std::string& device);
    static int32_t GenerateCodeStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                    zkPropValue* result);
    int32_t GenerateCodeHandler(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                zkPropValue* result);

    // The request's capture buffer (the caller holds engineLock_).
    bool PrepareBuffer(ProcHeadTorvaneRemoteDriver* request, CGenICamDeviceData* data);
    void SetupRequestLayout(CProcHead* request, CGenICamDeviceData* data, CImageLayout2D& layout);
    bool IsAnnouncedRequest(const void* request);
    void ForgetRequest(const void* request);
    // Removes one entry of the request from the announced requests; false
    // when it has none. announcedLock_ is held.
    bool EraseAnnounced(const void* request);

    // The device's EVENT_REMOTE_DEVICE registration and the thread that
    // hands its events to the node map's event ports.
    void CreateRemoteDeviceEventListener();
    // False when the thread did not end in time (logged).
    bool StopEventListener() noexcept;
    void StopErrorListener() noexcept;
    static unsigned int EventListenerThreadEntry(void* self);
    void ThreadEventListener();
    static unsigned int ErrorListenerThreadEntry(void* self);
    void ThreadErrorListener();
    // One pass of the error listener while not lost / while lost.
    bool WaitForLoss(GenTLEvent<unsigned char>& event);
    void RegisterErrorEvent(std::unique_ptr<GenTLEvent<unsigned char>>& event);
    bool PollForReturn();
    static unsigned int PostProcessThreadEntry(void* self);
    // A wait of the post-processing thread without a buffer.
    void OnIdleWait(uint32_t& idle_ms);
    void ThreadPostProcessBuffer();
    // One delivered buffer: false when it was dropped (not a request of ours).
    bool HandleDeliveredBuffer(GenTLBufferInfo& info, uint64_t& frameNumber);
    int32_t DetermineResult(const GenTLBufferInfo& info, CProcHead* request, bool chunkFailed,
                            double& missing);
    bool HandleChunkData(CProcHead* request, GenTLBufferInfo& info, CImageLayout2D& layout);
    void HandleImageData(CProcHead* request, GenTLBufferInfo& info, CImageLayout2D& layout);
    void HandleImageDataDescribedByLayoutPointer(CProcHead* request, CImageLayout2D& layout,
                                                 uint32_t partIndex, uint64_t size, uint64_t pfNamespace,
                                                 uint64_t pixelFormat, uint64_t offsetX, uint64_t offsetY,
                                                 uint64_t width, uint64_t height, uint64_t paddingX);
    void HandleBufferParts(CProcHead* request, CImageLayout2D& layout, GenTLBufferInfo& info);
    bool ResizeImageLayout(CProcHead* request, CImageLayout2D& layout, int format, int width, int height);
    void SetBufferBayerAttribute(CProcHead* request, uint64_t pfNamespace, uint64_t pixelFormat);
    // The request as the GenTL request type, or null when it is another.
    static ProcHeadTorvaneRemoteDriver* AsGenTLRequest(CProcHead* request);

    // The post-processing thread's last translation of a delivered GenTL
    // pixel format (its own; consecutive buffers nearly always share one).
    struct DeliveredFormat {
        uint32_t ns = 0;
        uint32_t code = 0;
        int32_t format = 0;     // the image buffer pixel format
        int32_t bayerParity = 0; // for a Bayer format
        bool bayer = false;
        bool valid = false;
    };
    const DeliveredFormat& TranslateDeliveredFormat(uint32_t ns, uint32_t code);
    DeliveredFormat deliveredFormat_;

    GenTLFuncDevice* device_ = nullptr;
    GenTLProducerAdapter* producer_ = nullptr;
    // Raised by the preparing thread without the engine lock; lowered and
    // compared with the idle waiter under it.
    std::atomic<int64_t> outstandingRequests_{0};
    bool idleWaiter_ = false;
    CEvent idleEvent_{false, false};
    // Written by the delivering thread under engineLock_; the statistics read
    // it for every image without that lock.
    std::atomic<uint64_t> lostBufferTotal_{0};
    std::unique_ptr<GenTLPortRemoteDevice> port_;
    std::unique_ptr<GenICamAdapterRemoteDevice> adapter_;
    uint32_t propertyChangedMethod_ = 0xFFFFFFFFu;
    std::string statisticsFileName_;
    StreamChannelOwner streamOwner_;
    std::vector<std::unique_ptr<StreamChannelData>> streams_;
    StandardFeatureSet features_;
    // Filled on any thread that meets an unknown format (pixelFormatLock_).
    mutable std::mutex pixelFormatLock_;
    std::map<std::string, std::pair<int64_t, uint32_t>> pixelFormats_;
    CThread postProcessThread_;
    DeliveredBufferQueue deliveredBuffers_;
    // Per stream: the payload size read under the current lock of the
    // transport layer parameters, with the stream's generation (engineLock_).
    struct LockedPayload {
        bool known = false;
        uint32_t generation = 0;
        uint64_t size = 0;
    };
    std::vector<LockedPayload> lockedPayloads_;
    bool acquisitionStarted_ = false;
    int64_t framesToAcquire_ = 1;
    uint64_t framesAcquired_ = 0;
    // One-frame acquisitions started whose frame has not been handled yet
    // (one per started stream); a stop ends them (engineLock_).
    int64_t oneFrameStartsOwed_ = 0;
    GenApi::CEnumEntryPtr multiFrame_;
    GenApi::CEnumEntryPtr singleFrame_;
    GenApi::CIntegerPtr acquisitionFrameCount_;
    GenApi::CIntegerPtr chunkPixelFormat_;
    GenApi::CIntegerPtr chunkWidth_;
    GenApi::CIntegerPtr chunkHeight_;
    GenApi::CIntegerPtr chunkOffsetX_;
    GenApi::CIntegerPtr chunkOffsetY_;
    double ticksPerMicrosecond_ = 0.0;
    // The requests whose buffers this object has queued and not yet seen
    // come back (guarded by announcedLock_): a user pointer from the
    // producer is used only when it names one of them.
    std::mutex announcedLock_;
    // Requests whose buffers are queued and not back yet (one entry per
    // queueing); a vector that keeps its capacity, so queueing allocates
    // nothing once it has grown.
    std::vector<const void*> announced_;
    // One chunk adapter per stream, so each decodes against its own layout
    // (used by the post-processing thread only).
    std::map<StreamChannelData*, std::unique_ptr<GenApi::CChunkAdapter>> chunkAdapters_;
    uint32_t stalledWait_ms_ = 0; // post-processing thread only
    std::unique_ptr<GenTLEvent<unsigned char>> remoteEvent_;
    std::unique_ptr<GenApi::CEventAdapterGeneric> eventAdapter_;
    CThread eventThread_;
    CThread errorThread_;
    // The error listener's event, while it runs (Kill from the stopping thread).
    std::mutex errorEventLock_;
    GenTLEvent<unsigned char>* errorEvent_ = nullptr;
    std::mutex heartbeatClockLock_;
    StandbyHeartbeat::Clock heartbeatClock_;
    std::atomic<int32_t> currentRawFormat_{0};
    // "StandbyHeartbeatEnable", read by the event listener.
    std::atomic<uint32_t> heartbeatEnableEntry_{0xFFFFFFFFu};
    GenApi::CallbackHandleType pixelFormatCallback_ = 0;
    uint32_t featurePollingMethod_ = 0xFFFFFFFFu;
    uint32_t methodPollingMethod_ = 0xFFFFFFFFu;
    GenApi::CIntegerPtr defectivePixelSelector_;
    GenApi::CIntegerPtr defectivePixelOffsetX_;
    GenApi::CIntegerPtr defectivePixelOffsetY_;
    GenApi::CIntegerPtr defectivePixelCount_;
    GenApi::CBooleanPtr defectivePixelEnable_;
    std::string deviceDescriptionName_;
};

} // namespace zk
