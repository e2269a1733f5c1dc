// The driver object of one open device.
//
// It owns the device's branch of the property tree (the device list with
// "DriverData", and the invisible list with the templates), the processing
// chain, the memory manager and the method entries through which the
// application reaches it. A concrete driver object derives from CDriver and
// completes the opening: it creates the device function object and the
// chain, the default request and the base lists, loads the settings and
// starts the worker.
//
// Life cycle:
//
//   constructing --(tree built, device marked in use)--> constructed
//        |                                                   |
//        +-- zk::Ezk: lists deleted, device released, -----+ |
//            exception passed on                             v
//                                    destroyed <-- open (until DriverClose)
//
// One process holds at most one driver object per device; a second one is
// refused with EAccessDenied before it touches the store. Every live driver
// object is registered, so a caller holding only an address can check it
// (IsLiveDriver) before it destroys anything.
//
// Requests move between the application, the worker thread and the device
// function object (DriverRequests.cpp, DriverWorker.cpp):
//
//   Idle --ImageRequestSingle--> Waiting --worker--> Capturing --capture done--> Ready
//     ^  \--ImageRequestConfigure--> BeingConfigured                           |
//     |                                   |  (buffer check passed)               |
//     +------------- ImageRequestUnlock --+-------------------------------------+
//
// Every request is always in exactly one place: the free list (Idle), the
// request queue (Waiting), the device and the chain (Capturing), a result
// queue or the application (Ready), or the application (BeingConfigured).
// Only ImageRequestSingle and ImageRequestConfigure take a request out of
// the free list; unlocking puts it back, and so do a prepare that fails, a
// request queue that refuses the request, a reset and the worker's end for
// the requests they leave behind.
//
// Thread safety: construction and destruction run on the host thread that
// opens and closes the device. The method entries and change handlers run on
// the threads that call them through the store. The request methods may be
// called from any number of application threads at once; the lock order is
// in DriverRequestEngine.h. The worker thread runs from StartWorkerThread to
// WaitForWorkerThreadEnd; a derived driver object stops it before its own
// members go.
#pragma once

#include "driver/MemMGR.h"
#include "driver/ProcessingChain.h"
#include "driver/RQItem.h"
#include "driver/RequestInfo.h"
#include "propstore/zkPropHandling.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zk {

class CDeviceFuncObj;
class CEvent;
class CFuncObj;
class CImageLayout;
class CImageLayout2D;
class CProcHead;
class CStoreWriteList;
template <typename Item>
class CQueue;
class DeviceBase;
class LogMsgWriter;

// Where a raw image's time goes on its way back, summed over the requests
// the application received since the driver was opened (steady clock, ns):
// from the buffer's arrival on the post-processing thread to the start of the
// processing chain, through the chain, and from the chain's end to the
// application's wait returning. Read by the benchmarks through the driver
// object; written with relaxed atomics, so reading costs the path nothing.
struct StageTotals {
    std::atomic<int64_t> toChain_ns{0};
    std::atomic<int64_t> chain_ns{0};
    std::atomic<int64_t> toApplication_ns{0};
    std::atomic<uint64_t> requests{0};
};

class CDriver {
public:
    // Fixed positions inside "DriverData".
    static constexpr uint16_t kImagingSubsystem = 0;
    static constexpr uint16_t kIOSubSystem = 1;
    static constexpr uint16_t kMethods = 3;
    static constexpr uint16_t kStatistics = 4;
    static constexpr uint16_t kSystem = 5;
    static constexpr uint16_t kInfo = 6;
    // Fixed positions of "Methods" ("GetInstance@p" is reached by position).
    static constexpr uint16_t kMethodCreateRequestControl = 2;
    static constexpr uint16_t kMethodGetInstance = 4;
    // Positions of "Info".
    static constexpr uint16_t kInfoDriverVersion = 0;
    static constexpr uint16_t kInfoDriverDate = 1;
    static constexpr uint16_t kInfoDeviceDriverVersion = 2;
    static constexpr uint16_t kInfoState = 3;
    static constexpr uint16_t kInfoLoadedSettings = 4;
    static constexpr uint16_t kInfoCaptureBufferAlignment = 6;
    static constexpr uint16_t kInfoLogFile = 9;
    static constexpr uint16_t kInfoRecommendedLists = 10;
    // Positions of "ImagingSubsystem".
    static constexpr uint16_t kImagingSetting = 0;
    static constexpr uint16_t kImagingRequestCtrl = 1;
    static constexpr uint16_t kImagingRequests = 2;
    // Positions in the setting template (and so in every setting).
    static constexpr uint16_t kSettingBasedOn = 0;
    static constexpr uint16_t kSettingImageProcessing = 3;
    static constexpr uint16_t kSettingImageDestination = 4;
    static constexpr uint16_t kSettingRequestInfo = 5;
    // Positions of a request control.
    static constexpr uint16_t kCtrlMode = 0;
    static constexpr uint16_t kCtrlImageCount = 1;
    static constexpr uint16_t kCtrlSetting = 2;
    static constexpr uint16_t kCtrlResultQueue = 3;
    static constexpr uint16_t kCtrlRequestToUse = 4;
    // The largest memory-init pattern file that is loaded.
    static constexpr uint64_t kMaxMemoryInitPatternSize = 64ull << 20;
    // Statistics value positions 1 to 15 (11 stays free).
    static constexpr size_t kStatisticsCount = 16;

    // Builds the device's branch of the tree and marks the device in use.
    // The device must outlive the driver object. On failure everything built
    // so far is removed, the device is released and the zk::Ezk passes on.
    explicit CDriver(DeviceBase* device);
    virtual ~CDriver();
    CDriver(const CDriver&) = delete;
    CDriver& operator=(const CDriver&) = delete;

    // ---- virtual operations ---------------------------------------------------
    // Change handler of every list derived from the "Aoi" template: keeps
    // "X:%d Y:%d W:%d H:%d" in the list's attribute 25.
    virtual int32_t DriverAOIPropChanged(uint32_t aoiList);
    // A setting derived from the named setting of "Setting" (from the
    // template without a parent name).
    virtual uint32_t CreateSettingBasedOn(uint32_t& out, const std::string& name,
                                          const std::string& parentName);
    // Whether the request information of that id is published visible.
    virtual bool IsRequestInfoSupported(uint16_t infoId) const;
    // The processing head of one request list.
    virtual CProcHead* CreateProcHead(uint32_t requestList);
    // Lets a driver add request information switches (and their Info
    // entries in the request template) before the switches are created.
    virtual void RegisterAdditionalRequestInfo(uint32_t requestTemplate, RequestInfoMap& entries);
    // "System", "ImagingSubsystem" with "Setting", "ImageRequestCtrl" ("Base")
    // and "Requests", and "DeviceSpecificData" (in `parent` at `index`, in
    // ImagingSubsystem when `parent` is invalid or does not exist).
    virtual void CreateDefBaseLists(uint16_t deviceSpecificDataIndex, uint32_t parent);
    // Called when the System list changed.
    virtual void UpdateDeviceSystemSettings() {}
    // May edit the names "RecommendedListsForUIs" publishes.
    virtual void AdjustRecommendedLists(std::vector<std::string>&) {}
    // Per finished request (reset false) and by ResetStatistics (reset true).
    virtual void UpdateDeviceStatistics(int32_t, CProcHead*, bool) {}

    // ---- request templates and base lists --------------------------------------
    void CreateDefBufferPart();
    // Fills the request template and builds the "RequestInfo" switches in the
    // setting template.
    void CreateDefRequest(uint32_t settingTemplate, uint32_t requestTemplate);
    uint32_t CreateDefRequestInfo(uint32_t requestTemplate);
    void CreateDefImageProcessingResults(uint32_t infoList);
    // Makes `name` (a setting's handle as value) a choice of "Setting" in the
    // request-control template and every request control, and of
    // "SettingUsed" in the request template and every request.
    void AddSettingChoice(const std::string& name, int32_t value);
    // Removes `name` from those choices again.
    void RemoveSettingChoice(const std::string& name);
    // A copy of the request control `source` of "ImageRequestCtrl" (of the
    // template when `source` is empty) under `name`.
    uint32_t CreateRequestControlFrom(uint32_t& out, const std::string& name, const std::string& source);

    // ---- change handlers and methods --------------------------------------------
    // Shows or hides the entries of a request control by its Mode.
    int32_t DriverRequestControlPropChanged(uint32_t handle);
    // Keeps the driver's copy of the memory-init settings and the visibility
    // of the MemoryInit entries up to date.
    int32_t MemoryInitFeatureChanged(uint32_t handle);
    // Method handlers (entry arguments as the store passes them).
    int32_t GetInstance(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                        zkPropValue* result);
    int32_t DriverCreateRequestControl(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                       zkPropValue* result);
    int32_t DriverCreateSetting(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                zkPropValue* result);
    // Handlers of the request engine (the request numbers and indexes are
    // 32-bit values as the store passes them; negative numbers arrive as
    // their bit pattern).
    // Takes a free request (below 0: any) for the application to configure.
    int32_t ImageRequestConfigure(uint32_t requestNumber);
    // The number of results waiting in a result queue, or -2144.
    int32_t ImageRequestResultQueueElementCount(uint32_t queue);
    // Queues a request with the request control of that number; returns the
    // request's number or a negative status.
    int32_t ImageRequestSingle(uint32_t requestControl);
    // Returns a Ready request (or a configured one) to the free list.
    int32_t ImageRequestUnlock(uint32_t requestNumber);
    // Arguments: the two values passed on with dcAbort. Returns once the
    // queues are cleared; 0 or -2122.
    int32_t ImageRequestReset(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                              zkPropValue* result);
    // Arguments: time-out in ms (negative: no limit), result-queue index.
    // Returns the number of the next finished request or a negative status.
    int32_t ImageRequestWaitFor(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                zkPropValue* result);
    int32_t UpdateSystemSettings(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                 zkPropValue* result);
    // "AcquisitionStart@i" and "AcquisitionStop@i": the device function
    // object's acquisition start and stop (-2127 without one).
    int32_t AcquisitionStart(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                             zkPropValue* result);
    int32_t AcquisitionStop(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                            zkPropValue* result);
    // Reads the file named by entry 4 of the method's list into entry 3 (the
    // pattern). -2143 naming the file when it cannot be opened or read, is
    // empty, a folder or larger than kMaxMemoryInitPatternSize; the pattern
    // then stays as it was.
    int32_t MemoryInitPatternLoad(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                  zkPropValue* result);
    int32_t ResetStatistics(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                            zkPropValue* result);
    int32_t LoadDocFile(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                        zkPropValue* result);
    int32_t SaveDocFile(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                        zkPropValue* result);
    int32_t DriverLoadSettings(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                               zkPropValue* result);
    int32_t DriverSaveSettings(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                               zkPropValue* result);
    int32_t LoadSettingsFromDefault(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                    zkPropValue* result);
    int32_t SaveSettingsToDefault(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                  zkPropValue* result);
    int32_t SaveSystemToDefault(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                zkPropValue* result);

    // ---- request engine -----------------------------------------------------------
    // The bound of the request queue and of the control queue.
    static constexpr uint64_t kQueueBound = 2147483647;

    // Takes a request from the free list and changes it to `newState`: the
    // first one for a number below 0, else the one with that number. -2118
    // (and the store's last error) when the list is empty; throws ERequest
    // -2116 for a number beyond the array, -2137 for a request in use, and
    // -2124 when the request found was not Idle (`request` is then set: the
    // caller returns it).
    int32_t GetFreeRequest(int32_t requestNumber, CProcHead*& request, int32_t newState);
    // The end of a request's capture and processing (item 5), and of a
    // request that came back without capture (item 13). Called by the device
    // function object and the buffer step on their threads; dropped when the
    // control queue is closing.
    void PostRequestDone(int32_t result, CProcHead* request, bool counted);
    const StageTotals& GetStageTotals() const { return stageTotals_; }
    // Adds the stage times of a request the application just received.
    void CountStages(int32_t requestNumber);
    void PostRequestReturned(int32_t result, CProcHead* request, bool counted);
    // Posts a device control (TDeviceControl) for the worker; `completion`
    // (may be null) is set once the worker has executed it or has left.
    // False when the control queue refused it.
    bool PostDeviceControl(int32_t code, uint64_t parameter, CEvent* completion);

    // Starts the worker thread (priority level 5 until the system settings
    // give it theirs). Call after the chain is built.
    void StartWorkerThread();
    // Stops the worker thread and waits for it without a time-out.
    void WaitForWorkerThreadEnd();
    bool IsWorkerThreadRunning() const;
    // Close of every chain element, in the order of their position keys; an
    // element's zk::Ezk is logged (under the function name given) and the
    // others are still closed.
    void CloseFuncObjects(const char* function = "zk::CDriver::CloseFuncObjects");
    // Registers "AcquisitionStart@i" and "AcquisitionStop@i" in "Methods".
    void CreateAcquisitionMethods();

    // Applies the "System" list: the request array, the worker's priority,
    // the image-processing settings, then UpdateDeviceSystemSettings. 0 or
    // the status of the first step that failed (the others still run).
    int32_t UpdateSystemSettings();
    // Makes the request array agree with "RequestCount". A reduction while a
    // request is in use is refused: -2137, logged, and "RequestCount" is set
    // back to the number of requests.
    int32_t UpdateRequestArray();
    // Logs the new count and resizes every chain element's per-request data.
    void OnRequestCountChanged(uint32_t count);

    int32_t GetRequestCount() const;
    int32_t GetFreeRequestCount() const;
    // The request with that number (null outside the array). The pointer
    // stays valid until the array is reduced.
    CProcHead* GetRequest(int32_t requestNumber) const;
    // The request of request controls in mode "UpdateBufferLayout", and its
    // list "CurrentRequestLayout" (null and invalid until UpdateRequestArray
    // first ran).
    CProcHead* GetLayoutRequest() const;
    uint32_t GetCurrentRequestLayoutList() const;

    // Average buffer size / period / 1000 (KB/s); 0 while the period is unknown.
    double GetBandwidthConsumed() const;
    // The estimated frame period in seconds (0: unknown).
    double GetFramePeriod() const;
    // The values the last system-settings update read.
    int32_t GetImageProcessingOptimization() const;
    int32_t GetImageProcessingMode() const;

    // ---- processing chain ---------------------------------------------------------
    // Creates "ImageProcessing" and "ImageDestination" in the setting
    // template and builds the chain: `device` (taken over at once, also
    // when something later fails) at key 0, every step this build contains
    // at its key (ProcessingChain.h), the decoupler only with user-controlled
    // image processing, then the records of GetCustomFuncObjects; the
    // elements are numbered from the one behind the device. Called once,
    // while the device is opened; store and step errors pass on.
    void SetupImageProcessing(CDeviceFuncObj* device, int32_t bayerOption);
    // Links the record's object directly behind the element of its after
    // key and enters it under its key. Refused (logged, false) for a null
    // object, an object already in the chain, an after key that is not in
    // the map and a key in use; a refused object is deleted. Never throws.
    bool InsertCustomFuncObject(const CustomFuncObjRecord& record);
    // Gives the elements behind the device their chain indexes 0, 1, ... in
    // the order a request passes them.
    void NumberFuncObjects();
    // OnSettingsLoaded of every element in the order of their keys; an
    // element's zk::Ezk is logged and the others still run.
    void ForEachFuncObj();
    uint32_t GetImageProcessingList() const { return imageProcessing_; }
    uint32_t GetImageDestinationList() const { return imageDestination_; }

    // ---- driver lists -----------------------------------------------------------------
    // "RecommendedListsForUIs" in "Info": the paths of the lists a generic
    // user interface offers, as AdjustRecommendedLists leaves them.
    uint32_t CreateRecommendedListsForUIs(uint32_t& out);
    // "IOSubSystem" ("Digital I/O") at position 1 of `parent`; nothing is
    // left behind when it fails.
    uint32_t CreateDigitalIOList(uint32_t& out, uint32_t parent);
    // A change pulse on entry 10 of "ImageProcessing" in the setting
    // template: 0 when sent, the store's status otherwise; nothing happens
    // (0) when the entry does not exist.
    int32_t TriggerListUpdate();
    // One information line per request of the array.
    void DumpRequestsToLogFile();

    // ---- description texts of DriverData -----------------------------------------
    // "<Family> data".
    void CreateDeviceDataList();
    // "<Product> data(interface layout: <InterfaceLayout>)".
    void CreateInterfaceLayoutLists();
    void SetDriverDataDescription(const std::string& text);

    // ---- settings (DriverSettings.cpp) ------------------------------------------------
    // Storage flags: bit 0 the registry, 0x4000 the store's named data block,
    // otherwise the settings file; scope 1 the user's, 0 the system's. Every
    // operation reports failures by status and the store's last error; none
    // throws.
    //
    // Restores the device's stored setting at opening: by its Serial, its
    // Product, its Family, then "Default" (user scope before system scope,
    // registry only), unless the device says "NoLoad"; LoadedSettings names
    // what was restored, or "none".
    void AutoLoadSettings();
    bool AutoLoadSettingsStage(const std::string& name, const std::string& stage);
    // Loads a stored setting into DriverData. A stored hierarchy of several
    // settings re-creates the derived settings first, once the stored
    // setting and its hierarchy have been read and found sound, so a setting
    // that cannot be loaded leaves every list as it was. -2025 from the
    // hierarchy (stored without one) loads through the "Setting" list.
    int32_t LoadSettings(const std::string& name, int32_t flags, int32_t scope, bool notify);
    // Stores DriverData under the name, and the hierarchy of the settings
    // beside it when there are several.
    int32_t SaveSettings(const std::string& name, int32_t flags, int32_t scope);
    // The "System" list as the setting "<baseName>_SYS" (registry, user scope).
    int32_t LoadSystem(const std::string& baseName);
    int32_t SaveSystem(const std::string& baseName);
    // The invisible list with the templates as a documentation file.
    int32_t LoadDocFile(const std::string& fileName);
    int32_t SaveDocFile(const std::string& fileName);
    // Creates, depth first in the order of the map's keys, a setting for
    // every map entry below `parent`. Refuses (EInvalidFileContent) a map
    // that nests deeper than the hierarchy bound or holds a cycle.
    void CreateSettingHierarchy(const std::map<std::string, std::string>& map, const std::string& parent);
    // Whether this driver object can hold settings derived from "Base"; a
    // stored hierarchy is re-created only then.
    virtual bool SupportsSettingHierarchy() const { return true; }

    // ---- pass-throughs to the device function object ------------------------------
    int32_t GetDefectivePixelMaxCount(uint32_t& count);
    int32_t ReadDefectivePixelData(std::vector<int32_t>& x, std::vector<int32_t>& y);
    int32_t WriteDefectivePixelData(const std::vector<int32_t>& x, const std::vector<int32_t>& y);
    bool IsDefectivePixelDataSupported();
    bool IsDefectivePixelCorrectionActive();
    // The device's colour code for requests of the setting (the raw format
    // class its device function object reports: 2 Bayer, 3 packed Bayer, ...),
    // 0 without a device.
    int32_t GetDeviceBayerSetting(uint32_t setting) const;
    // The device's colour-correction code, 0x11000 without a device.
    uint32_t GetDeviceColorCorrectionMode() const;
    // The largest buffer size announced on data stream 0 to 3 (others are
    // ignored, and read as 0).
    void SetStreamBufferSize(uint32_t stream, uint32_t size);
    uint32_t GetStreamBufferSize(uint32_t stream) const;

    // ---- buffer installation ------------------------------------------------------
    // Gives the layout a buffer of the kind (0 heap, 1 pool block) for the
    // format and geometry: a new one when it has none, otherwise its own,
    // grown. Returns whether an area was (re)allocated; false and a log line
    // for a null layout. A buffer made here is deleted again when a step
    // throws.
    bool InstallLayoutBuffer(CImageLayout2D* layout, int pixelFormat, int width, int height,
                             uint8_t releaseFlag, int bufferKind, uint32_t alignment, uint64_t dataOffset,
                             bool countUser);
    // The same for `size` bytes without a pixel format; always adds a user.
    bool InstallSizedBuffer(CImageLayout2D* layout, uint64_t size, uint8_t releaseFlag, int bufferKind,
                            uint32_t alignment, uint64_t dataOffset);
    // The output buffer of a step of `request`: the application's buffer
    // when the request has one and no further writing step follows (the
    // layout is then replaced by the request's capture layout), else a
    // driver buffer. The application's buffer is installed at most once per
    // acquisition.
    bool InstallBuffer(CProcHead* request, CImageLayout2D*& layout, int pixelFormat, int width, int height,
                       uint8_t releaseFlag, int bufferKind, uint32_t alignment, uint64_t dataOffset);

    // ---- binary data ---------------------------------------------------------------------
    // The binary values of "DeviceSpecificData": entry 0 the defective-pixel
    // list, 1 the flat-field and 2 the dark-current correction image. Store
    // errors throw (an entry that does not exist, a destination smaller than
    // the value).
    uint64_t GetBinaryDataSize(uint16_t entry) const;
    void LoadBinaryData(uint16_t entry, void* destination, uint64_t size) const;
    // Replaces the entry's value by a copy of `size` bytes; returns 0.
    int32_t SaveBinaryData(uint16_t entry, const void* data, uint64_t size);

    // ---- firmware update progress (DriverFirmwareUpdate.cpp) -----------------------
    // The list "FirmwareUpdate" (entry 4 of "System"), or ~0.
    uint32_t GetFirmwareUpdateList() const;
    // Writes "UpdateStatusMessage" (nothing without the list).
    void SetFirmwareUpdateStatus(const std::string& text) const;
    // Tells the listener (FirmwareUpdateProgress.h), when the application
    // installed one, of a step: 0 to go on; any other answer is its request
    // to stop, which is written into "UpdateStatusMessage" and the store's
    // last error.
    static int32_t FirmwareUpdateInfoCallback(CDriver* driver, int32_t value, double elapsed_s);
    static int32_t DoFirmwareUpdateInfoCallback(CDriver* driver, int32_t step, int32_t percent,
                                                double elapsed_s);

    // ---- accessors -------------------------------------------------------------------
    LogMsgWriter* GetLogWriter() const { return logWriter_; }
    DeviceBase* GetDevice() const { return device_; }
    CMemMGR& GetMemoryManager() { return memoryManager_; }
    CDeviceFuncObj* GetDeviceFuncObj() const { return deviceFuncObj_; }
    CFuncObj* GetLastFuncObj() const { return lastFuncObj_; }
    const std::map<int32_t, CFuncObj*>& GetFuncObjects() const { return funcObjects_; }

    uint32_t GetDeviceList() const { return deviceList_; }
    uint32_t GetDriverHandle() const { return driverData_; }
    uint32_t GetInvisibleList() const { return invisibleList_; }
    uint32_t GetCallbacksList() const { return callbacks_; }
    uint32_t GetMethodsList() const { return methods_; }
    uint32_t GetStatisticsList() const { return statistics_; }
    uint32_t GetStatisticsProperty(size_t index) const { return statisticsProperties_.at(index); }
    uint32_t GetInfoList() const { return info_; }
    uint32_t GetInfoStateProperty() const { return infoState_; }
    uint32_t GetAoiTemplate() const { return aoi_; }
    uint32_t GetImageBufferTemplate() const { return imageBufferTemplate_; }
    uint32_t GetRequestCtrlTemplate() const { return requestCtrlTemplate_; }
    uint32_t GetRequestCtrlSettingProperty() const { return requestCtrlSetting_; }
    uint32_t GetSystemTemplate() const { return systemTemplate_; }
    uint32_t GetDeviceSpecificDataTemplate() const { return deviceSpecificDataTemplate_; }
    uint32_t GetSettingTemplate() const { return settingTemplate_; }
    uint32_t GetBufferPartTemplate() const { return bufferPartTemplate_; }
    uint32_t GetRequestTemplate() const { return requestTemplate_; }
    uint32_t GetUpdateSystemSettingsMethod() const { return updateSystemSettingsMethod_; }
    uint32_t GetSystemList() const { return system_; }
    uint32_t GetImagingSubsystem() const { return imagingSubsystem_; }
    uint32_t GetRequestsList() const { return requests_; }
    uint32_t GetRequestCtrlList() const { return requestCtrlList_; }
    uint32_t GetBaseRequestCtrl() const { return baseRequestCtrl_; }
    uint32_t GetSettingList() const { return settingList_; }
    uint32_t GetDeviceSpecificData() const { return deviceSpecificData_; }
    uint32_t GetBaseSetting() const { return baseSetting_; }
    void SetBaseSetting(uint32_t setting) { baseSetting_ = setting; }
    // The number of result queues the device asked for (1 to 32).
    int32_t GetResultQueueCount() const { return resultQueueCount_; }

    // The switchable lists: component 0 of each is the list's switch,
    // component 1 is shown while the switch is 1.
    const std::vector<uint32_t>& GetSwitchableLists() const { return switchableLists_; }
    void AddSwitchableList(uint32_t list) { switchableLists_.push_back(list); }

    // The driver's copy of the memory-init settings.
    bool IsMemoryInitEnabled() const;
    int32_t GetMemoryInitMode() const;
    int32_t GetMemoryInitValue() const;
    // A copy of the pattern, taken under the lock that its change handler holds.
    std::vector<unsigned char> GetMemoryInitPattern() const;
    // Fills the layout's buffer (from its aligned data start, the layout's
    // data size, never past the buffer's area) with the memory-init settings
    // as they are now; nothing for a layout without a buffer or area. Any
    // thread.
    void InitBufferMemory(CImageLayout* layout) const;

    // Whether `address` is a driver object that is alive now.
    static bool IsLiveDriver(const void* address);

protected:
    // Stops the worker when it still runs, deletes the chain, the requests,
    // the driver's lists and the result queues, and releases the device;
    // safe to run more than once.
    void CDriverCleanup();
    // The worker thread's loop (returns when its running flag is cleared).
    void WorkerThread();
    static unsigned int WorkerThreadEntry(void* driver);
    // Enters an element in the position map, which owns it from then on; key
    // 0 is the device function object, which also becomes the chain's tail
    // until the chain assembly links the other elements. False (the caller
    // keeps the element) for a null element or a key in use.
    bool AddFuncObj(int32_t key, CFuncObj* element);
    void SetLastFuncObj(CFuncObj* element) { lastFuncObj_ = element; }
    // The step of a built-in key (ProcessingChain.h), made for this driver
    // object; null for a step this build does not contain. The decoupler
    // gets the buffer step, the Bayer step the Bayer option.
    virtual CFuncObj* CreateChainStep(int32_t key, int32_t bayerOption, CFuncObj* bufferStep);
    // Further steps of a derived driver object, inserted after the built-in
    // ones in the order returned; the base has none.
    virtual std::vector<CustomFuncObjRecord> GetCustomFuncObjects() { return {}; }

private:
    StageTotals stageTotals_;
    class Registration;
    class RequestEngine;
    struct ItemContext;

    // ---- request engine internals (DriverRequests.cpp, DriverWorker.cpp,
    // DriverStatistics.cpp, DriverRequestArray.cpp) ----
    int32_t ProcHeadUnlock(CProcHead* request, int32_t requestNumber);
    int32_t UnlockConfiguredRequest(CProcHead* request);
    void ReturnToFreeList(CProcHead* request);
    void AbandonTakenRequest(CProcHead* request, bool toldDevice);
    // `first`: the request control's first entry.
    void AttachRequestControl(CProcHead* request, uint32_t first);
    // The request control with that number, and its first entry.
    uint32_t FindRequestControl(uint32_t number, uint32_t& first) const;
    int32_t PrepareRequest(CProcHead* request);
    int32_t UpdateLayoutRequest(uint32_t requestControl);
    int32_t QueueRequest(CProcHead* request);
    bool PostControl(const CRQItem& item);
    void SendDeviceControl(int32_t code, const uint64_t* parameters, int32_t count);
    int WaitForQueueItem(uint32_t milliseconds, bool includeRequestQueue, CQueue<CRQItem>*& queue);
    void HandleItem(const CRQItem& item, ItemContext& context);
    void HandleRequestQueued(CProcHead* request, ItemContext& context);
    void HandleCaptureDone(const CRQItem& item, ItemContext& context);
    void HandleRequestReturned(const CRQItem& item, ItemContext& context);
    void HandleReset(const CRQItem& item, ItemContext& context);
    // Adds what the capture produced to `writes`, which the caller writes.
    void FinishRequestInfo(CProcHead* request, int32_t result, CStoreWriteList& writes);
    // Writes `writes` under the store's lock; a failure is logged.
    void WriteRequestValues(CProcHead* request, CStoreWriteList& writes);
    void PostResult(CProcHead* request);
    void ClearQueues(ItemContext& context);
    bool CheckEndOfClearQueue(ItemContext& context);
    void LeaveWorkerThread(ItemContext& context);
    // Adds the statistics' new values to `writes` and writes them (with
    // whatever `writes` holds already) under the store's lock.
    void UpdateStatistics(int32_t result, CProcHead* request, bool counted, bool delivered,
                          CStoreWriteList& writes);
    void ResetIdleStatistics();
    void ResetStatisticsValues();
    void CreateLayoutRequest();
    void GrowRequestArray(int32_t wanted);
    int32_t ShrinkRequestArray(int32_t wanted);
    void ApplyWorkerPriority();
    void ReadImageProcessingSettings();

    void CreateImageProcessingLists();
    void LinkBuiltInSteps(int32_t bayerOption);
    bool IsChainConsistent() const;
    void DumpFuncObjects(const char* function) const;

    void BuildTree();
    void CreateTopLevelLists();
    void CreateInfoList();
    void CreateCallbacksAndAoi();
    void CreateRequestCtrlTemplate();
    void CreateSystemTemplate();
    void CreateMemoryInitList(uint32_t system);
    void CreateImageProcessingControlList(uint32_t system);
    void CreateSettingAndRequestTemplates();
    void CreateMethods();
    void CreateStatistics();
    uint32_t RegisterMethod(uint32_t list, const char* name, zkPropMethodFn entry, uint16_t index);
    uint32_t ReadDeviceInt(uint16_t position, int32_t& value) const;
    std::string ReadDeviceText(uint16_t position) const;
    void ReleaseDevice() noexcept;
    // Settings management internals (DriverSettings.cpp).
    int32_t LoadSettingsWithoutHierarchy(const std::string& name, int32_t flags, int32_t scope, bool notify);
    void CheckStoredSetting(const std::string& name, int32_t flags, int32_t scope);
    void RebuildSettings(const std::map<std::string, std::string>& map);
    void CreateSettingLevel(const std::map<std::string, std::string>& map, const std::string& parent,
                            size_t depth);
    int32_t SettingCount() const;
    // The "Setting" properties of the request-control template and of every
    // request control.
    std::vector<uint32_t> SettingChoiceProperties() const;

    DeviceBase* device_;
    LogMsgWriter* logWriter_;
    std::unique_ptr<Registration> registration_;
    bool deviceReleased_ = false;

    uint32_t deviceList_ = 0xFFFFFFFFu;
    uint32_t driverData_ = 0xFFFFFFFFu;
    uint32_t invisibleList_ = 0xFFFFFFFFu;
    uint32_t settingTemplate_ = 0xFFFFFFFFu;
    uint32_t requestTemplate_ = 0xFFFFFFFFu;
    uint32_t bufferPartTemplate_ = 0xFFFFFFFFu;
    uint32_t imageBufferTemplate_ = 0xFFFFFFFFu;
    uint32_t systemTemplate_ = 0xFFFFFFFFu;
    uint32_t deviceSpecificDataTemplate_ = 0xFFFFFFFFu;
    uint32_t requestCtrlTemplate_ = 0xFFFFFFFFu;
    uint32_t aoi_ = 0xFFFFFFFFu;
    uint32_t callbacks_ = 0xFFFFFFFFu;
    uint32_t methods_ = 0xFFFFFFFFu;
    uint32_t statistics_ = 0xFFFFFFFFu;
    std::array<uint32_t, kStatisticsCount> statisticsProperties_;
    uint32_t info_ = 0xFFFFFFFFu;
    uint32_t infoState_ = 0xFFFFFFFFu;
    uint32_t updateSystemSettingsMethod_ = 0xFFFFFFFFu;
    uint32_t requestCtrlSetting_ = 0xFFFFFFFFu;
    uint32_t imagingSubsystem_ = 0xFFFFFFFFu;
    uint32_t requests_ = 0xFFFFFFFFu;
    uint32_t system_ = 0xFFFFFFFFu;
    uint32_t deviceSpecificData_ = 0xFFFFFFFFu;
    uint32_t requestCtrlList_ = 0xFFFFFFFFu;
    uint32_t baseRequestCtrl_ = 0xFFFFFFFFu;
    uint32_t settingList_ = 0xFFFFFFFFu;
    uint32_t baseSetting_ = 0xFFFFFFFFu;
    uint32_t imageProcessing_ = 0xFFFFFFFFu;
    uint32_t imageDestination_ = 0xFFFFFFFFu;
    int32_t resultQueueCount_ = 1;
    std::unique_ptr<RequestEngine> engine_;
    std::array<std::atomic<uint32_t>, 4> streamBufferSizes_{};

    CMemMGR memoryManager_;
    std::map<int32_t, CFuncObj*> funcObjects_;
    CDeviceFuncObj* deviceFuncObj_ = nullptr;
    CFuncObj* lastFuncObj_ = nullptr;
    std::vector<uint32_t> switchableLists_;

    mutable std::mutex memoryInitLock_;
    std::atomic<bool> memoryInitEnabled_{false}; // read for every buffer without the lock
    int32_t memoryInitMode_ = 0;
    int32_t memoryInitValue_ = 0;
    // Replaced whole, never changed in place: a fill keeps its snapshot alive
    // while the change handler installs a new pattern.
    std::shared_ptr<const std::vector<unsigned char>> memoryInitPattern_;
};

} // namespace zk
