#include "driver/Torvane.h"

#include "discovery/DeviceBase.h"
#include "driver/CameraFeatureSet.h"
#include "driver/DeviceFuncObj.h"
#include "driver/EDriver.h"
#include "driver/GenTLDeviceFunctions.h"
#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "driver/StoreLock.h"
#include "driver/TorvaneDeviceFuncObjects.h"
#include "driver/TorvaneDriverDevice.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"

#include <algorithm>
#include <limits>

namespace zk {
namespace {

const char kConstructor[] = "zk::CTorvane::CTorvane";

constexpr int32_t kLayoutDeviceSpecific = 1;
constexpr int32_t kLayoutGenICam = 2;
constexpr int32_t kUserStartStop = 1;
constexpr int32_t kExpert = 1;
constexpr uint16_t kDescriptionFileLocations = 38;
constexpr uint32_t kFamilySLine = 0x10002;
constexpr uint32_t kFamiliesXLine[] = {0x10003, 0x10005, 0x10006, 0x10007, 0x10009};
// Positions in "System" and its "ImageProcessingControl" list.
constexpr uint16_t kSystemWorkerPriority = 0;
constexpr uint16_t kSystemRequestCount = 1;
constexpr uint16_t kSystemImageProcessingControl = 3;
constexpr uint16_t kSystemDeviceEntry12 = 12;
constexpr uint16_t kSystemDeviceEntry14 = 14;
constexpr uint16_t kStatisticsLostImagesCount = 7;
constexpr uint16_t kStatisticsRetransmitCount = 10;

uint32_t At(uint32_t first, uint16_t position) {
    return (first & 0xFFFF0000u) | position;
}

bool Exists(uint32_t h) {
    return h != kInvalidHandle && IsComponentValid(h);
}

void AddToInt64(uint32_t property, uint64_t amount) {
    if (amount != 0)
        WriteInt64Property(property, ReadInt64Property(property) + static_cast<int64_t>(amount));
}

} // namespace

CTorvane::CTorvane(DeviceBase* device)
    : CTorvane(device, GetTorvaneDeviceFuncObjects()) {}

CTorvane::CTorvane(DeviceBase* device, const CTorvaneDeviceFuncObjects& functions)
    : CDriver(device)
    , torvaneDevice_(AsTorvaneDriverDevice(device)) {
    // The base part removes its lists and releases the device as the
    // exception leaves this constructor.
    try {
        Open(functions);
    } catch (const Ezk&) {
        Cleanup();
        throw;
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s.\n", kConstructor, __LINE__, e.GetDescription());
        Cleanup();
        throw EInternalError(e.GetDescription());
    } catch (...) {
        Cleanup();
        throw;
    }
}

CTorvane::~CTorvane() {
    Cleanup();
}

void CTorvane::Open(const CTorvaneDeviceFuncObjects& functions) {
    if (torvaneDevice_) {
        torvaneDevice_->SetDriver(this);
        const uint32_t locations = GetDevice()->GetEntry(kDescriptionFileLocations);
        if (!Exists(locations) || GetComponentType(locations) != kComponentTypeList ||
            GetComponentParam12(locations) == 0)
            torvaneDevice_->UpdateDescriptionURLInfo();
    }
    SetupImageProcessing(CreateDeviceFuncObj(functions), 0);
    gentl_ = AsGenTLDeviceFunctions(GetDeviceFuncObj());
    const bool userStartStop = SetUpAcquisitionStartStop();
    CreateRecommendedListsForUIs(recommendedLists_);
    CreateDefRequest(GetSettingTemplate(), GetRequestTemplate());
    CreateDefBaseLists(4, kInvalidHandle);

    uint32_t base = kInvalidHandle;
    // The base setting is made whatever the layout: only further settings
    // depend on a camera feature set.
    CDriver::CreateSettingBasedOn(base, "Base", "");
    SetBaseSetting(base);
    if (CCameraFeatureSet* featureSet = AsCameraFeatureSet(GetDeviceFuncObj()))
        featureSet->OnBaseSettingCreated(base);

    CreateMissingPacketsRecovered();
    InitBaseSettingAccess();
    TriggerListUpdate();
    UpdateRequestArray();
    LoadSystem(ReadStringValue(GetDevice()->GetEntry(DeviceBase::kFamily)));
    StartWorkerThread();
    if (ShouldLoadStoredSettings())
        AutoLoadSettings();
    ForEachFuncObj();
    WriteIntProperty(GetInfoStateProperty(), 1); // "Present"
    BindSystemSettings(userStartStop);
}

CDeviceFuncObj* CTorvane::CreateDeviceFuncObj(const CTorvaneDeviceFuncObjects& functions) {
    const int32_t layout = ReadIntProperty(GetDevice()->GetEntry(DeviceBase::kInterfaceLayout));
    switch (layout) {
    case kLayoutDeviceSpecific: {
        GetLogWriter()->writeInformation(
            "%s: The 'DeviceSpecific' interface layout has been declared deprecated "
            "for GenICam compliant devices. Please use the 'GenICam' layout "
            "instead.\n",
            kConstructor);
        const uint32_t family = torvaneDevice_ ? torvaneDevice_->GetFamilyCode() : 0;
        if (family == kFamilySLine)
            return functions.CreateTorvaneSFunc(this);
        if (std::find(std::begin(kFamiliesXLine), std::end(kFamiliesXLine), family) !=
            std::end(kFamiliesXLine))
            return functions.CreateTorvaneXFunc(this);
        GetLogWriter()->writeError(
            "%s: Unrecognized device type(%d) detected while device specific interface has "
            "been selected. Using GenICam interface\n",
            kConstructor, static_cast<int>(family));
        return functions.CreateGenICamFunc(this);
    }
    case kLayoutGenICam:
        CreateInterfaceLayoutLists();
        return functions.CreateGenICamFunc(this);
    default:
        throw EInternalError("Unsupported interface layout");
    }
}

bool CTorvane::SetUpAcquisitionStartStop() {
    const uint32_t behaviour = GetDevice()->GetEntry(DeviceBase::kAcquisitionStartStopBehaviour);
    if (!Exists(behaviour) || ReadIntProperty(behaviour) != kUserStartStop)
        return false;
    if (CGenTLDeviceFunctions* gentl = AsGenTLDeviceFunctions(GetDeviceFuncObj())) {
        gentl->SetUserControlledAcquisition(true);
        CreateAcquisitionMethods();
        return true;
    }
    GetLogWriter()->writeError(
        "%s: Cannot register acquisitionStart/Stop features as the internal function object "
        "could not be queried. Using default start/stop behaviour instead.\n",
        kConstructor);
    WriteIntProperty(behaviour, 0);
    return false;
}

void CTorvane::CreateMissingPacketsRecovered() {
    CreateProperty(GetStatisticsList(), missingPacketsRecovered_, "MissingPacketsRecovered",
                   ZKPROP_KIND_INT64, 5, 1, "", kStatisticsMissingPacketsRecovered);
    WriteInt64Property(missingPacketsRecovered_, 0);
    SetComponentVisibility(missingPacketsRecovered_, kExpert);
    SetComponentDocString(missingPacketsRecovered_,
                          "The number of missing packets which have been recovered by the driver by sending "
                          "appropriate 'resend' commands to the device.");
}

void CTorvane::InitBaseSettingAccess() {
    // A device function object that publishes no "Camera" list learns so by
    // the invalid handle.
    uint32_t camera = kInvalidHandle;
    if (HasComponentNamed(GetBaseSetting(), "Camera"))
        GetComponentHandleByName(GetBaseSetting(), camera, "Camera");
    GetDeviceFuncObj()->InitExternalListAccess(camera);
}

bool CTorvane::ShouldLoadStoredSettings() const {
    if (!torvaneDevice_ || torvaneDevice_->GetFamilyCode() != kFamilyNoAutoLoadWithEarlyFirmware)
        return true;
    const uint32_t firmware = GetDevice()->GetEntry(DeviceBase::kFirmwareVersion);
    return !Exists(firmware) || ReadStringProperty(firmware).rfind("0.", 0) != 0;
}

void CTorvane::BindSystemSettings(bool userStartStop) {
    const uint32_t first = GetFirstChild(GetSystemList());
    const uint32_t method = GetUpdateSystemSettingsMethod();
    auto bind = [method](uint32_t entry) {
        if (Exists(entry))
            ApplyComponentOperation3(entry, method, 0);
    };
    bind(At(first, kSystemDeviceEntry14));
    const uint32_t entry12 = At(first, kSystemDeviceEntry12);
    if (Exists(entry12)) {
        // The device's entry has no meaning while the application starts
        // and stops the acquisition.
        ChangeComponentFlags(entry12, userStartStop ? 1 : 0, ZKPROP_FLAG_INVISIBLE);
        bind(entry12);
    }
    bind(At(first, kSystemWorkerPriority));
    bind(At(first, kSystemRequestCount));
    const uint32_t control = At(first, kSystemImageProcessingControl);
    if (Exists(control) && GetComponentType(control) == kComponentTypeList) {
        const uint32_t controlFirst = GetFirstChild(control);
        bind(At(controlFirst, 0));
        if (GetDevice()->IsUserControlledImageProcessingEnabled())
            bind(At(controlFirst, 1));
    }
}

void CTorvane::Cleanup() noexcept {
    if (cleanedUp_)
        return;
    cleanedUp_ = true;
    try {
        WaitForWorkerThreadEnd();
        CloseFuncObjects("zk::CTorvane::Cleanup");
    } catch (...) {
        GetLogWriter()->writeError("%s: ERROR!!! %s(%d)\n", "zk::CTorvane::Cleanup",
                                   "The processing chain could not be closed", EInternalError::kCode);
    }
    if (torvaneDevice_) {
        try {
            torvaneDevice_->SetDriver(nullptr);
        } catch (...) {
            // A device that cannot forget us has nothing to hold on to later.
        }
    }
}

// ---- virtual operations -----------------------------------------------------------

uint32_t CTorvane::CreateSettingBasedOn(uint32_t& out, const std::string& name,
                                        const std::string& parentName) {
    if (!AsCameraFeatureSet(GetDeviceFuncObj()))
        throw EFeatureNotAvailable(
            "The current interface layout does not support the creation of multiple settings");
    return CDriver::CreateSettingBasedOn(out, name, parentName);
}

bool CTorvane::SupportsSettingHierarchy() const {
    return AsCameraFeatureSet(GetDeviceFuncObj()) != nullptr;
}

bool CTorvane::IsRequestInfoSupported(uint16_t infoId) const {
    switch (infoId) {
    case 3:
    case 5:
    case 6:
    case 8:
        return true;
    case 7:
        return AsCameraFeatureSet(GetDeviceFuncObj()) != nullptr;
    default:
        return false;
    }
}

CProcHead* CTorvane::CreateProcHead(uint32_t requestList) {
    return new ProcHeadTorvaneRemoteDriver(requestList, this);
}

void CTorvane::RegisterAdditionalRequestInfo(uint32_t requestTemplate, RequestInfoMap& entries) {
    if (CGenTLDeviceFunctions* gentl = AsGenTLDeviceFunctions(GetDeviceFuncObj()))
        gentl->RegisterAdditionalRequestProperties(requestTemplate, entries);
}

void CTorvane::UpdateDeviceSystemSettings() {
    CGenTLDeviceFunctions* gentl = AsGenTLDeviceFunctions(GetDeviceFuncObj());
    if (!gentl)
        return;
    if (const int32_t status = gentl->UpdateSystemSettings(GetSystemList()); status != 0)
        throw EDriver("The device did not accept the system settings", status);
}

void CTorvane::AdjustRecommendedLists(std::vector<std::string>& names) {
    if (!AsCameraFeatureSet(GetDeviceFuncObj()))
        return;
    names.insert(std::find(names.begin(), names.end(), "Info"), "IOSubSystem");
}

void CTorvane::UpdateDeviceStatistics(int32_t, CProcHead* request, bool reset) {
    CGenTLDeviceFunctions* gentl = GetDeviceFuncObj() ? gentl_ : nullptr;
    if (!gentl)
        return;
    if (reset) {
        gentl->ResetStreamStatistics();
        lostImagesWritten_ = -1;
        return;
    }
    const int64_t lost =
        std::clamp<int64_t>(gentl->GetLostBufferCount(), 0, std::numeric_limits<int32_t>::max());
    uint64_t resends = 0, recovered = 0;
    if (request)
        request->GetTransferCounts(resends, recovered);
    // The worker's statistics update calls this with the store's lock held,
    // so the count written last is read under it here too.
    if (static_cast<int32_t>(lost) == lostImagesWritten_ && resends == 0 && recovered == 0)
        return; // nothing to write
    // Read, add and write under the store's lock, which the statistics
    // reset holds while it zeroes the values.
    StoreLock storeLock;
    if (static_cast<int32_t>(lost) != lostImagesWritten_) {
        WriteIntProperty(GetStatisticsProperty(kStatisticsLostImagesCount), static_cast<int32_t>(lost));
        lostImagesWritten_ = static_cast<int32_t>(lost);
    }
    AddToInt64(GetStatisticsProperty(kStatisticsRetransmitCount), resends);
    AddToInt64(missingPacketsRecovered_, recovered);
}

} // namespace zk
