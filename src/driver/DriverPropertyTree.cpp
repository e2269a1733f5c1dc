// The property tree that the driver object's constructor builds: the device
// list with "DriverData", "Info", "Methods" and "Statistics", and the
// invisible list with the templates and the change-callback methods.
#include "discovery/DeviceBase.h"
#include "driver/Driver.h"
#include "driver/DriverMethodEntries.h"
#include "driver/ImageBuffer.h"
#include "foundation/CLibrary.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <algorithm>

namespace zk {
namespace {

constexpr uint16_t kNextFree = 0xFFFF;
// The two top-level lists and DriverData go one after the highest position.
constexpr uint16_t kAppend = 0xFFFE;
constexpr int32_t kExpert = 1;
constexpr int32_t kGuru = 2;
constexpr uint32_t kReadOnly = 5;
constexpr uint32_t kReadWrite = 7;

uint32_t NewProperty(uint32_t list, const char* name, int32_t kind, uint32_t flags, uint16_t index,
                     const char* format = "") {
    uint32_t h = kInvalidHandle;
    return CreateProperty(list, h, name, kind, flags, 1, format, index);
}

uint32_t NewList(uint32_t parent, const char* name, uint32_t flags, uint16_t index) {
    uint32_t h = kInvalidHandle;
    return CreateList(parent, h, name, 0, flags, index);
}

} // namespace

uint32_t CDriver::ReadDeviceInt(uint16_t position, int32_t& value) const {
    const uint32_t entry = device_->GetEntry(position);
    value = ReadIntProperty(entry);
    return entry;
}

std::string CDriver::ReadDeviceText(uint16_t position) const {
    return ReadStringProperty(device_->GetEntry(position));
}

uint32_t CDriver::RegisterMethod(uint32_t list, const char* name, zkPropMethodFn entry, uint16_t index) {
    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    instance.v.p = this;
    uint32_t h = kInvalidHandle;
    return CreateMethodInList(list, h, name, entry, instance, 1, 1, index);
}

void CDriver::BuildTree() {
    CreateTopLevelLists();
    CreateDeviceDataList();
    CreateInfoList();
    imageBufferTemplate_ = CImageBuffer::CreateDescriptionList(invisibleList_);
    CreateCallbacksAndAoi();
    CreateRequestCtrlTemplate();
    CreateSystemTemplate();
    CreateSettingAndRequestTemplates();
    CreateMethods();
    CreateStatistics();
    device_->SetInUse(true);
}

void CDriver::CreateTopLevelLists() {
    const std::string name = GetComponentName(device_->GetPropertyListHandle());
    CreateList(ZKPROP_ROOT_HANDLE, deviceList_, name, 0, 3, kAppend);
    CreateList(deviceList_, driverData_, "DriverData", 0, 3, kAppend);
    CreateList(ZKPROP_ROOT_HANDLE, invisibleList_, name + "Invisible", 0, 131, kAppend);
}

void CDriver::CreateInfoList() {
    CreateList(driverData_, info_, "Info", 0, 129, kInfo);
    SetComponentDocString(info_,
                          "Features in this list will provide various driver and device related information");

    WriteStringProperty(SetComponentDocString(NewProperty(info_, "DriverVersion", ZKPROP_KIND_TEXT, kReadOnly,
                                                          kInfoDriverVersion),
                                              "The device driver version used by this device"),
                        GetModuleVersionString(ReadDeviceText(DeviceBase::kDriverLib)));
    WriteStringProperty(
        SetComponentDocString(NewProperty(info_, "DriverDate", ZKPROP_KIND_TEXT, kReadOnly, kInfoDriverDate),
                              "The date the device driver has been compiled"),
        __DATE__);
    WriteStringProperty(SetComponentDocString(NewProperty(info_, "DeviceDriverVersion", ZKPROP_KIND_TEXT,
                                                          kReadOnly, kInfoDeviceDriverVersion),
                                              "The version number of the device driver"),
                        GetModuleVersionString(device_->GetDriverLibraryName()));

    infoState_ = NewProperty(info_, "State", ZKPROP_KIND_INT32, kReadOnly, kInfoState);
    AddTranslationEntry(infoState_, "Absent", 0);
    AddTranslationEntry(infoState_, "Present", 1);
    AddTranslationEntry(infoState_, "Initializing", 2);
    AddTranslationEntry(infoState_, "Unreachable", 3);
    AddTranslationEntry(infoState_, "PowerDown", 4);
    WriteIntProperty(infoState_, 0);
    SetComponentDocString(infoState_, "The current state of this device");

    const uint32_t loaded =
        NewProperty(info_, "LoadedSettings", ZKPROP_KIND_TEXT, kReadOnly, kInfoLoadedSettings);
    WriteStringProperty(loaded, "");
    SetComponentVisibility(loaded, kExpert);
    SetComponentDocString(loaded, "The name of the setting currently loaded");

    const uint32_t logFile = NewProperty(info_, "LogFile", ZKPROP_KIND_TEXT, kReadOnly, kInfoLogFile);
    WriteStringProperty(logFile, logWriter_->getOutputFileName());
    SetComponentRepresentation(logFile, 8);
    SetComponentDocString(logFile, "The name of the log-file used by this device");

    const uint32_t alignment = NewProperty(info_, "CaptureBufferAlignment", ZKPROP_KIND_INT32, kReadOnly,
                                           kInfoCaptureBufferAlignment);
    WriteIntProperty(alignment, 1);
    SetComponentVisibility(alignment, kExpert);
    SetComponentDocString(alignment, "The capture buffer alignment (in bytes) this device needs");
}

void CDriver::CreateCallbacksAndAoi() {
    CreateList(invisibleList_, callbacks_, "Callbacks", 0, 3, kNextFree);
    SetComponentAttribute25(callbacks_, "Store callback handler here! ");
    SetComponentDocString(callbacks_, "This list is meant as a container for the various callback handlers "
                                      "registered by the driver");

    CreateList(invisibleList_, aoi_, "Aoi", 0, 3, kNextFree);
    SetComponentDocString(aoi_, "This list contains features to describe an Area Of Interest(AOI)");
    const char* const names[] = {"X", "Y", "W", "H"};
    for (uint16_t i = 0; i < 4; ++i)
        WriteIntProperty(NewProperty(aoi_, names[i], ZKPROP_KIND_INT32, kReadWrite, i), 0);
    const uint32_t aoiChanged =
        RegisterMethod(callbacks_, "DriverAOIPropChangedStub@ii", &DriverAOIPropChangedStub, kNextFree);
    ApplyComponentOperation3(aoi_, aoiChanged, 0);
}

void CDriver::CreateRequestCtrlTemplate() {
    const uint32_t modeChanged = RegisterMethod(callbacks_, "DriverRequestControlPropChangedStub@ii",
                                                &DriverRequestControlPropChangedStub, kNextFree);

    CreateList(invisibleList_, requestCtrlTemplate_, "ImageRequestCtrl", 0, 3, kNextFree);
    SetComponentAttribute25(requestCtrlTemplate_, "Request Control");
    SetComponentVisibility(requestCtrlTemplate_, kExpert);
    SetComponentDocString(requestCtrlTemplate_,
                          "This list contains features to control the overall behaviour of "
                          "a request when it is send to the driver");

    const uint32_t mode = NewProperty(requestCtrlTemplate_, "Mode", ZKPROP_KIND_INT32, kReadWrite, kCtrlMode);
    AddTranslationEntry(mode, "Manual", 0);
    AddTranslationEntry(mode, "Live", 1);
    AddTranslationEntry(mode, "Counting", 2);
    AddTranslationEntry(mode, "Trial", 3);
    AddTranslationEntry(mode, "UpdateBufferLayout", 4);
    WriteIntProperty(mode, 0);
    SetComponentVisibility(mode, kExpert);
    SetComponentDocString(mode, "Defines the mode this request control is operated in");

    const uint32_t count =
        NewProperty(requestCtrlTemplate_, "ImageCount", ZKPROP_KIND_INT32, 23, kCtrlImageCount);
    WriteIntProperty(count, 1, ZKPROP_INDEX_MIN);
    WriteIntProperty(count, 1);
    SetComponentVisibility(count, kGuru);
    SetComponentDocString(count, "An integer property defining the number of images to capture with each "
                                 "request(currently unsupported)");

    requestCtrlSetting_ =
        NewProperty(requestCtrlTemplate_, "Setting", ZKPROP_KIND_INT32, kReadWrite, kCtrlSetting);
    SetComponentVisibility(requestCtrlSetting_, kExpert);
    SetComponentDocString(requestCtrlSetting_,
                          "An integer property defining which setting will be used for the acquisition");

    // The number of result queues is fixed when the driver object is made;
    // a device value below 1 still gives one queue.
    int32_t queues = 1;
    ReadDeviceInt(DeviceBase::kResultQueueCount, queues);
    resultQueueCount_ = std::clamp(queues, 1, 32);
    const uint32_t resultQueue =
        NewProperty(requestCtrlTemplate_, "ResultQueue", ZKPROP_KIND_INT32, kReadWrite, kCtrlResultQueue);
    WriteIntProperty(resultQueue, 0, ZKPROP_INDEX_MIN);
    WriteIntProperty(resultQueue, resultQueueCount_ - 1, ZKPROP_INDEX_MAX);
    WriteIntProperty(resultQueue, 0);
    SetComponentVisibility(resultQueue, kGuru);
    SetComponentDocString(resultQueue, "Defines the result queue a request will be sent to once ready");

    const uint32_t requestToUse =
        NewProperty(requestCtrlTemplate_, "RequestToUse", ZKPROP_KIND_INT32, kReadWrite, kCtrlRequestToUse);
    WriteIntProperty(requestToUse, -1);
    SetComponentVisibility(requestToUse, kExpert);
    SetComponentDocString(
        requestToUse,
        "An integer property defining which request object shall be used for the next image request. This is "
        "an "
        "advanced feature that should only be used if needed. A value smaller than 0 will result in an "
        "automatic "
        "mode. This is the default behaviour and the driver will decide which buffer to use next then");

    ApplyComponentOperation3(mode, modeChanged, 0);
}

void CDriver::CreateSystemTemplate() {
    CreateList(invisibleList_, systemTemplate_, "System", 0, 3, kNextFree);
    SetComponentDisplayName(systemTemplate_, "System Settings");
    SetComponentDocString(systemTemplate_, "Settings to control the overall behaviour of the device driver");
    updateSystemSettingsMethod_ = RegisterMethod(callbacks_, "DriverUpdateSystemSettings@i",
                                                 &DriverUpdateSystemSettingsStub, kNextFree);

    const uint32_t priority =
        NewProperty(systemTemplate_, "WorkerPriority", ZKPROP_KIND_INT32, kReadWrite, 0);
    AddTranslationEntry(priority, "Normal", 3);
    AddTranslationEntry(priority, "Above", 4);
    AddTranslationEntry(priority, "High", 5);
    AddTranslationEntry(priority, "TimeCritical", 6);
    WriteIntProperty(priority, 6);
    SetComponentVisibility(priority, kGuru);
    SetComponentDocString(priority, "Defines the priority of the internal worker thread that manages the "
                                    "communication with the user application");

    int32_t defaultCount = 1;
    ReadDeviceInt(DeviceBase::kDefaultRequestCount, defaultCount);
    const uint32_t requestCount =
        NewProperty(systemTemplate_, "RequestCount", ZKPROP_KIND_INT32, kReadWrite, 1);
    WriteIntProperty(requestCount, 1, ZKPROP_INDEX_MIN);
    WriteIntProperty(requestCount, 32767, ZKPROP_INDEX_MAX);
    WriteIntProperty(requestCount, std::clamp(defaultCount, 1, 32767));
    SetComponentRepresentation(requestCount, 2);
    SetComponentVisibility(requestCount, kExpert);
    SetComponentDocString(
        requestCount,
        "Defines the number of request objects available. Can be increased if needed. Setting this property "
        "to a "
        "value at least allowing a driver to capture data for up to 500ms without user interaction (thus 0.5 "
        "times the expected frame rate) is highly recommended. Increasing this value will NOT introduce "
        "additional latency to your application. The only drawback will be additional RAM consumption by the "
        "driver but applications that do not need to copy the request buffers can even benefit from that as "
        "the "
        "overall memory fragmentation is likely to go down then. Values smaller than 3 most likely result in "
        "undesired behaviour and should be avoided unless absolutely needed.");

    CreateMemoryInitList(systemTemplate_);
    CreateImageProcessingControlList(systemTemplate_);
}

void CDriver::CreateMemoryInitList(uint32_t system) {
    const uint32_t list = NewList(system, "MemoryInit", 3, 2);
    SetComponentVisibility(list, kGuru);
    SetComponentDocString(list,
                          "This list contains various features to control the way, buffer memory is "
                          "initialised each time before it is used by the driver. This can be useful for "
                          "debugging purposes");

    const uint32_t enable = NewProperty(list, "MemoryInitEnable", ZKPROP_KIND_INT32, kReadWrite, 0);
    AddTranslationEntry(enable, "On", 1);
    AddTranslationEntry(enable, "Off", 0);
    WriteIntProperty(enable, 0);
    SetComponentRepresentation(enable, 3);
    SetComponentDocString(enable,
                          "Enables the custom initialisation of buffer memory. Switching on this feature "
                          "will have negative impact on the performance and should only be used for "
                          "debugging purposes");

    const uint32_t mode = NewProperty(list, "MemoryInitMode", ZKPROP_KIND_INT32, kReadWrite, 1);
    AddTranslationEntry(mode, "FixedValue", 0);
    AddTranslationEntry(mode, "Ramp", 1);
    AddTranslationEntry(mode, "Pattern", 2);
    WriteIntProperty(mode, 0);
    SetComponentDocString(
        mode,
        "Defines the mode for custom initialisation of buffer memory. When set to 'FixedValue' the value of "
        "'MemoryInitValue' will be written to the buffer, when set to 'Ramp' a ramp from 0 to "
        "'MemoryInitValue' - 1 will continuously be written to the buffer and when set to 'Pattern' a "
        "binary pattern defined by 'MemoryInitPattern' will continuously be written to the buffer");

    const uint32_t value = NewProperty(list, "MemoryInitValue", ZKPROP_KIND_INT32, kReadWrite, 2);
    WriteIntProperty(value, 0, ZKPROP_INDEX_MIN);
    WriteIntProperty(value, 65535, ZKPROP_INDEX_MAX);
    WriteIntProperty(value, 0);
    SetComponentDocString(
        value,
        "Defines a fixed value to set the complete buffers memory to(in 'Fixed' mode) or defines the upper "
        "limit(including the actual value) of a ramp to be written to the complete buffer(in 'Ramp' mode). "
        "When this value is larger than the max. value a single byte can store, each value will consume 2 "
        "bytes of the buffer");

    const uint32_t pattern = NewProperty(list, "MemoryInitPattern", ZKPROP_KIND_TEXT, 2055, 3);
    SetComponentRepresentation(pattern, 8);
    SetComponentDocString(pattern,
                          "Contains an arbitrary binary pattern the initialise the buffer memory with");

    const uint32_t fileName = NewProperty(list, "MemoryInitPatternFileName", ZKPROP_KIND_TEXT, 2055, 4);
    SetComponentDocString(
        fileName, "Contains the file name of a binary pattern to load into the 'MemoryInitPattern' property");

    const uint32_t load = RegisterMethod(list, "MemoryInitPatternLoad@i", &MemoryInitPatternLoadStub, 5);
    SetComponentDocString(load, "Calling this method will load the binary pattern selected by "
                                "'MemoryInitPatternFileName' into the 'MemoryInitPattern' property");

    for (const uint32_t h : {enable, mode, value, pattern, fileName, load})
        SetComponentVisibility(h, kGuru);
    const uint32_t changed =
        RegisterMethod(callbacks_, "MemoryInitFeatureChanged@ii", &MemoryInitFeatureChangedStub, kNextFree);
    for (const uint32_t h : {enable, mode, value, pattern})
        ApplyComponentOperation3(h, changed, 0);
}

void CDriver::CreateImageProcessingControlList(uint32_t system) {
    const uint32_t list = NewList(system, "ImageProcessingControl", 3, 3);
    SetComponentVisibility(list, kGuru);
    SetComponentDocString(list, "This list contains various features to control the way image processing is "
                                "done on the host system");

    const uint32_t optimization =
        NewProperty(list, "ImageProcessingOptimization", ZKPROP_KIND_INT32, kReadWrite, 0);
    AddTranslationEntry(optimization, "MaximizeSpeed", 0);
    AddTranslationEntry(optimization, "MinimizeMemoryUsage", 1);
    WriteIntProperty(optimization, 1);
    SetComponentVisibility(optimization, kGuru);
    SetComponentDocString(
        optimization,
        "Use this property to influence the behaviour of the internal image processing algorithms");

    if (!device_->IsUserControlledImageProcessingEnabled())
        return;
    const uint32_t mode = NewProperty(list, "ImageProcessingMode", ZKPROP_KIND_INT32, kReadWrite, 1);
    AddTranslationEntry(mode, "Default", 0);
    AddTranslationEntry(mode, "ProcessLatestOnly", 1);
    WriteIntProperty(mode, 0);
    SetComponentVisibility(mode, kGuru);
    SetComponentDocString(
        mode,
        "Use this property to influence the behaviour of the internal image processing pipeline. In "
        "'Default' "
        "mode every image will be processed while in 'ProcessLatestOnly' an additional thread will be "
        "created "
        "that will only process the latest buffer and by-pass the processing pipeline for all others. So "
        "assume "
        "processing of one image has been completed while 3 images acquired in the meantime by the "
        "underlying "
        "device driver await processing the driver will then simply forward 2 images without processing and "
        "will work on the last one only (e.g. would perform de-Bayering)");
}

void CDriver::CreateSettingAndRequestTemplates() {
    CreateList(invisibleList_, deviceSpecificDataTemplate_, "DeviceSpecificData", 0, 3, kNextFree);
    SetComponentDisplayName(deviceSpecificDataTemplate_, "Device Specific Data");
    SetComponentVisibility(deviceSpecificDataTemplate_, kExpert);
    SetComponentDocString(deviceSpecificDataTemplate_,
                          "This list contains features to control various device specific properties");

    CreateList(invisibleList_, settingTemplate_, "Setting", 0, 3, kNextFree);
    SetComponentAttribute25(settingTemplate_, "Acquisition Setting");
    SetComponentDocString(settingTemplate_, "This list contains acquisition related features");
    const uint32_t basedOn = NewProperty(settingTemplate_, "BasedOn", ZKPROP_KIND_TEXT, kReadOnly, 0);
    WriteStringProperty(basedOn, "Default");
    SetComponentDocString(basedOn,
                          "Contains the name of the setting this setting has been derived from. If set to "
                          "'Default' this is the base setting");

    CreateDefBufferPart();

    CreateList(invisibleList_, requestTemplate_, "Request", 0, 1, kNextFree);
    SetComponentDocString(requestTemplate_,
                          "This list contains features describing a request buffer which is used "
                          "to capture data from a device");
}

void CDriver::CreateMethods() {
    CreateList(driverData_, methods_, "Methods", 0, 129, kMethods);
    struct Entry {
        const char* name;
        zkPropMethodFn entry;
    };
    // Positions 2 to 17, in this order.
    const Entry entries[] = {
        {"CreateRequestControl@iss", &DriverCreateRequestControlStub},
        {"CreateSetting@iss", &DriverCreateSettingStub},
        {"GetInstance@p", &GetInstanceStub},
        {"ImageRequestConfigure@ii", &ImageRequestConfigureStub},
        {"ImageRequestResultQueueElementCount@ii", &ImageRequestResultQueueElementCountStub},
        {"ImageRequestReset@iii", &ImageRequestResetStub},
        {"ImageRequestSingle@ii", &ImageRequestSingleStub},
        {"ImageRequestUnlock@ii", &ImageRequestUnlockStub},
        {"ImageRequestWaitFor@iii", &ImageRequestWaitForStub},
        {"LoadDocFile@is", &LoadDocFileStub},
        {"LoadSettings@isii", &DriverLoadSettingsStub},
        {"LoadSettingsFromDefault@i", &LoadSettingsFromDefaultStub},
        {"SaveDocFile@is", &SaveDocFileStub},
        {"SaveSettings@isii", &DriverSaveSettingsStub},
        {"SaveSettingsToDefault@i", &SaveSettingsToDefaultStub},
        {"SaveSystemToDefault@i", &SaveSystemToDefaultStub},
    };
    uint16_t position = kMethodCreateRequestControl;
    for (const Entry& e : entries)
        RegisterMethod(methods_, e.name, e.entry, position++);
}

void CDriver::CreateStatistics() {
    CreateList(driverData_, statistics_, "Statistics", 0, 129, kStatistics);
    SetComponentDocString(statistics_, "Features in this list will provide various driver and device related "
                                       "statistical information");
    const uint32_t reset = RegisterMethod(statistics_, "ResetStatistics@i", &ResetStatisticsStub, 0);
    SetComponentVisibility(reset, kExpert);
    SetComponentDocString(reset, "Calling this method will reset all statistical data to its default value");

    struct Entry {
        uint16_t index;
        const char* name;
        int32_t kind;
        uint32_t flags;
        const char* format;
        int32_t visibility; // -1: the store's default
        const char* documentation;
    };
    const Entry entries[] = {
        {1, "FramesPerSecond", ZKPROP_KIND_DOUBLE, 5, "", -1,
         "Frames per second calculated from the timestamps delivered from the device driver"},
        {2, "BandwidthConsumed", ZKPROP_KIND_DOUBLE, 5, "%.3f", -1,
         "The current bandwidth consumed by this device in KB/s based on the average buffer size and the "
         "timestamps delivered from the device driver"},
        {3, "FrameCount", ZKPROP_KIND_INT32, 5, "", -1,
         "The number of image requests processed since this driver instance has been opened. This counter is "
         "incremented regardless of the result this request is returned with thus also e.g. if a request did "
         "time "
         "out, was aborted(e.g. due to a call to 'imageRequestReset' or 'acquisitionStop') or the data was "
         "not "
         "completely captured."},
        {4, "ErrorCount", ZKPROP_KIND_INT32, 5, "", -1,
         "The number of requests that have not been delivered flawless since this device has been "
         "initialised OR "
         "since the last reset of the statistical data"},
        {5, "TimedOutRequestsCount", ZKPROP_KIND_INT32, 5, "", kExpert,
         "The number of requests that timed out since this device has been initialised OR since the last "
         "reset of "
         "the statistical data"},
        {6, "AbortedRequestsCount", ZKPROP_KIND_INT32, 5, "", kExpert,
         "The number of requests aborted since this device has been initialised OR since the last reset of "
         "the "
         "statistical data"},
        {7, "LostImagesCount", ZKPROP_KIND_INT32, 5, "", kExpert,
         "The number of images that have been lost(because of missing buffers or other problems) since this "
         "device has been initialised OR since the last reset of the statistical data"},
        {8, "FramesIncompleteCount", ZKPROP_KIND_INT32, 5, "", kExpert,
         "The number of requests that have not been captured completely since this device has been "
         "initialised "
         "OR since the last reset of the statistical data"},
        {9, "MissingDataAverage_pc", ZKPROP_KIND_DOUBLE, 5, "", kExpert,
         "The average of data missing in incomplete images in percent since this device has been initialised "
         "OR "
         "since the last reset of the statistical data"},
        {10, "RetransmitCount", ZKPROP_KIND_INT64, 5, "", kExpert,
         "The number of retransmit requests issued due to temporary bus bandwidth shortages or other "
         "transmission problems since this device has been initialised OR since the last reset of the "
         "statistical data"},
        {12, "QueueTime_s", ZKPROP_KIND_DOUBLE, 5, "", kGuru,
         "The overall time an image request spent inside the device drivers capture queue waiting to be "
         "filled "
         "with data"},
        {13, "CaptureTime_s", ZKPROP_KIND_DOUBLE, 21, "", kGuru,
         "The overall time an image request spent in the device drivers processing chain. This time is  NOT "
         "the "
         "reciprocal of the frame rate, but usually a much longer period of time as it includes the time "
         "elapsed "
         "from sending the request into the capture queue until the buffer has been placed back into one of "
         "the "
         "result queues again. This time increases with the amount of requests being used."},
        {14, "ImageProcTime_s", ZKPROP_KIND_DOUBLE, 5, "", kExpert,
         "The complete time needed by the host CPU for processing one image NOT including the acquisition "
         "time "
         "but including the format conversion time"},
        {15, "FormatConvertTime_s", ZKPROP_KIND_DOUBLE, 5, "", kExpert,
         "The time needed by the host CPU to generate the user defined destination pixel format from the "
         "pixel "
         "format delivered by the HW"},
    };
    for (const Entry& e : entries) {
        const uint32_t h = NewProperty(statistics_, e.name, e.kind, e.flags, e.index, e.format);
        if (e.kind == ZKPROP_KIND_DOUBLE)
            WriteDoubleProperty(h, 0.0);
        else if (e.kind == ZKPROP_KIND_INT64)
            WriteInt64Property(h, 0);
        else
            WriteIntProperty(h, 0);
        if (e.visibility >= 0)
            SetComponentVisibility(h, e.visibility);
        SetComponentDocString(h, e.documentation);
        statisticsProperties_[e.index] = h;
    }
}

// ---- description texts of DriverData ---------------------------------------------

void CDriver::CreateDeviceDataList() {
    SetDriverDataDescription(
        FormatString("%s data", ReadStringValue(device_->GetEntry(DeviceBase::kFamily)).c_str()));
}

void CDriver::CreateInterfaceLayoutLists() {
    const std::string product = ReadStringValue(device_->GetEntry(DeviceBase::kProduct));
    const std::string layout = ReadStringProperty(device_->GetEntry(DeviceBase::kInterfaceLayout));
    SetDriverDataDescription(FormatString("%s data(interface layout: %s)", product.c_str(), layout.c_str()));
}

void CDriver::SetDriverDataDescription(const std::string& text) {
    SetComponentAttribute25(driverData_, text);
    zkPropValue value{};
    value.kind = ZKPROP_KIND_TEXT;
    value.v.s = text.c_str();
    if (const int32_t status = zkPropLib::SetComponentAttribute(driverData_, ZKPROP_ATTR_TEXT31, &value, 1,
                                                                ZKPROP_ACCESS_DRIVER);
        status != 0)
        ThrowComponentException(driverData_, status);
}

} // namespace zk
