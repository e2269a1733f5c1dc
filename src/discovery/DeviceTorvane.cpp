#include "discovery/DeviceTorvane.h"

#include "discovery/DeviceProperties.h"
#include "discovery/FeaturesFile.h"
#include "discovery/TorvaneEnumerator.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MACUtilities.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "foundation/StringUtilities.h"
#include "zkGenTL/Consumer/GenTLInfoQueries.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <initializer_list>

namespace zk {
namespace {

constexpr const char* kDeviceLockSuffix = "_A93CCA7D-9945-49CF-8CB1-894BDD3FD532";
constexpr int32_t kRepresentationBoolean = 3;
constexpr int32_t kRepresentationIPv4 = 6;
constexpr int32_t kRepresentationMAC = 7;
constexpr int32_t kRepresentationFileName = 8;
constexpr int32_t kVisibilityExpert = 1;
constexpr int32_t kVisibilityGuru = 2;
constexpr int32_t kVisibilityInvisible = 3;
constexpr uint32_t kListFlags = 3;
constexpr int32_t kListMode = 12;
constexpr int32_t kPropertyMode = 6;
constexpr uint32_t kUserDataFirmware = 0x010003C0;

bool IsOneOf(uint32_t code, std::initializer_list<uint32_t> codes) {
    for (const uint32_t c : codes)
        if (c == code)
            return true;
    return false;
}

bool InRange(uint32_t code, uint32_t first, uint32_t last) {
    return code >= first && code <= last;
}

DeviceBase::Identity MakeIdentity(const EnumeratedDeviceInfo& r, uint32_t deviceCounter) {
    DeviceBase::Identity id;
    id.product = r.model;
    id.family = DeviceTorvane::GetFamilyName(r);
    id.serial = r.deviceKey;
    id.driverLibraryName = kDriverModuleName;
    id.deviceVersion = r.version;
    id.firmwareVersion = r.firmwareVersion;
    id.firmwareVersionText = r.firmwareVersionText;
    id.deviceID = deviceCounter;
    id.state = DeviceBase::kStatePresent;
    id.deviceClass = static_cast<int32_t>(r.deviceKind);
    id.logWriterName = r.logWriterName;
    id.defaultRequestCount = r.defaultRequestCount;
    return id;
}

uint32_t CallbacksOf(const TorvaneEnumerator& enumerator) {
    const uint32_t callbacks = enumerator.GetCallbacksListHandle();
    return IsExistingList(callbacks) ? callbacks : kInvalidHandle;
}

} // namespace

DeviceTorvane::DeviceTorvane(TorvaneEnumerator& enumerator, uint32_t driverValue,
                             const EnumeratedDeviceInfo& record, uint32_t deviceCounter)
    : DeviceBase(driverValue, MakeIdentity(record, deviceCounter), CallbacksOf(enumerator))
    , tlType_(record.tlType)
    , m_deviceID(record.deviceID)
    , adapter_(record.adapter)
    , deviceLock_(false, (record.deviceID + kDeviceLockSuffix).c_str())
    , familyCode_(record.familyCode)
    , interfaces_(record.interfaces)
    , makerExtensions_(record.adapter && record.adapter->makerExtensionsPresent_)
    , enumerator_(enumerator) {
    try {
        if (!record.userDefinedName.empty() && IsComponentValid(GetEntry(kDeviceID)))
            AddTranslationEntry(GetEntry(kDeviceID), record.userDefinedName,
                                ReadIntProperty(GetEntry(kDeviceID)));
        CreateProperties(record);
        SetUpTranslationTables();
        // The interfaces and the addresses are filled from the record here, as
        // the user data is read, and again at every later detection.
        UpdateInterfaceProperties();
        WriteNetworkIdentity(record);
        UpdatePropsCustom(record);
        PublishFirmwareMethods();
        if (familyCode_ == 0x50000)
            WriteStringProperty(
                CreateDeviceProperty(GetPropertyListHandle(), kFirmwareVersionLatest,
                                     {"FirmwareVersionLatest", kKindText, kFlagsReadOnly,
                                      "Shows the version number of the firmware in the library "
                                      "currently being used to access the device.",
                                      "", kVisibilityInvisible}),
                GetLatestFirmwareVersion());
        WriteIntProperty(EntryAt(EntryAt(GetPropertyListHandle(), kUserData), 2),
                         static_cast<int32_t>(GetUserDataMemorySize()));
        ApplyFeaturesFile();
        SetFirmwareDocumentation();
        CreateChangedMethod();
        OnPropertyChanged();
    } catch (...) {
        RemoveComponentIfExists(changedMethod_);
        throw;
    }
}

DeviceTorvane::~DeviceTorvane() {
    RemoveComponentIfExists(changedMethod_);
}

// ---- construction ------------------------------------------------------------------------

void DeviceTorvane::CreateProperties(const EnumeratedDeviceInfo& r) {
    const uint32_t list = GetPropertyListHandle();
    CreateDeviceProperty(list, kDeviceIPAddress,
                         {"DeviceIPAddress", kKindInt32, kFlagsReadOnly,
                          "Shows the IP address of the interface used to communicate with the device.",
                          "0x%08x", kVisibilityExpert, kRepresentationIPv4});
    const uint32_t mac =
        CreateDeviceProperty(list, kDeviceMACAddress,
                             {"DeviceMACAddress", kKindInt64, kFlagsReadOnly,
                              "Shows the MAC address of the interface used to communicate with the device.",
                              "0x%llx", kVisibilityExpert, kRepresentationMAC});
    AddTranslationEntry64(mac, MACToString(r.macAddress), static_cast<int64_t>(r.macAddress));
    CreateDeviceProperty(
        list, kInterfaceID,
        {"InterfaceID", kKindInt64, kFlagsWritable,
         "Can be used to select the primary interface to communicate with the device if there is "
         "more than once interface the device can reached through. Once the device has been opened "
         "this feature will become read-only.",
         "0x%llx"});
    CreateDeviceProperty(list, kInterfaceGUID,
                         {"InterfaceGUID", kKindInt32, kFlagsReadOnly,
                          "Shows the GUID of the interface used to communicate with the device.", "",
                          kVisibilityExpert});
    CreateDeviceProperty(list, kInterfaceDisplayName,
                         {"InterfaceDisplayName", kKindText, kFlagsReadOnly,
                          "Shows the display name of the interface used to communicate with the device."});
    WriteStringProperty(
        CreateDeviceProperty(list, kManufacturer,
                             {"Manufacturer", kKindText, kFlagsReadOnly, "The manufacturer of this device."}),
        r.vendor);
    WriteStringProperty(CreateDeviceProperty(list, kManufacturerSpecificInformation,
                                             {"ManufacturerSpecificInformation", kKindText, kFlagsReadOnly,
                                              "Manufacturer specific information of this device."}),
                        r.manufacturerInfo);
    WriteIntProperty(
        AddTranslationEntries(
            CreateDeviceProperty(list, kDesiredAccess,
                                 {"DesiredAccess", kKindInt32, kFlagsWritable,
                                  "Desired access to the device when opening it. Once the device has "
                                  "been opened this feature will become read-only."}),
            {{"Read", kAccessRead}, {"Control", kAccessControl}, {"Exclusive", kAccessExclusive}}),
        kAccessControl);
    if (r.primaryApplicationSwitchoverSupported) {
        WriteIntProperty(
            AddTranslationEntries(
                CreateDeviceProperty(
                    list, kPrimaryApplicationSwitchoverEnable,
                    {"PrimaryApplicationSwitchoverEnable", kKindInt32, kFlagsHiddenWritable,
                     "When this feature is active, other applications can take control over this "
                     "device. Once the device has been opened this feature will become read-only.",
                     "", kVisibilityGuru, kRepresentationBoolean}),
                {{"On", 1}, {"Off", 0}}),
            0);
        const uint32_t key = CreateDeviceProperty(
            list, kPrimaryApplicationSwitchoverKey,
            {"PrimaryApplicationSwitchoverKey", kKindInt64, kFlagsHiddenWritable,
             "When another application has 'PrimaryApplicationSwitchoverEnable' set to 'On', this key must "
             "match the "
             "value specified by the application currently having control access to the device. If not "
             "trying to "
             "establish control access will fail. Once the device has been opened this feature will become "
             "read-only.",
             "", kVisibilityGuru});
        WriteInt64Property(key, 65535, ZKPROP_INDEX_MAX);
        WriteInt64Property(key, 0, ZKPROP_INDEX_MIN);
        WriteInt64Property(key, 0);
    }
    WriteIntProperty(
        AddTranslationEntries(CreateDeviceProperty(list, kGrantedAccess,
                                                   {"GrantedAccess", kKindInt32, kFlagsReadOnly,
                                                    "Shows the granted access to the device after "
                                                    "attempting to open it."}),
                              {{"Unknown", kAccessUnknown},
                               {"None", kAccessNone},
                               {"Read", kAccessRead},
                               {"Control", kAccessControl},
                               {"Exclusive", kAccessExclusive}}),
        kAccessUnknown);
    const uint32_t negotiationFlags = packetSizeNegotiationSupported_ ? kFlagsWritable : kFlagsReadOnly;
    AddTranslationEntries(
        CreateDeviceProperty(
            list, kAutoNegotiatePacketSize,
            {"AutoNegotiatePacketSize", kKindInt32, negotiationFlags,
             "If set to true, the driver will try to determine the max. possible packet size during "
             "init, which if successful will result in optimal performance. If this feature is "
             "disabled even before the device has been opened a firmware update is needed to use it. "
             "Once the device has been opened this feature will become read-only.",
             "", kVisibilityExpert, kRepresentationBoolean}),
        {{"Yes", 1}, {"No", 0}});
    WriteIntProperty(
        AddTranslationEntries(
            CreateDeviceProperty(
                list, kAutoNegotiatePacketSizeMode,
                {"AutoNegotiatePacketSizeMode", kKindInt32, negotiationFlags,
                 "If set to 'HighToLow' the MTU is automatically negotiated starting from the NICs current "
                 "MTU down to "
                 "a value supported by all components belonging to the network path (device, network "
                 "interface "
                 "card, switches, ...), if set to 'LowToHigh' the negotiation starts with a small value and "
                 "then "
                 "tries larger values with each iteration until the optimal value has been found.",
                 "", kVisibilityGuru}),
            {{"HighToLow", 0}, {"LowToHigh", 1}}),
        0);
    AddTranslationEntries(
        CreateDeviceProperty(
            list, kRegisterErrorEvent,
            {"RegisterErrorEvent", kKindInt32, kFlagsWritable,
             "If set to true, the driver will register an error event listening for async. errors "
             "reported by the GenTL producer. This will require an additional thread. Once the "
             "device has been opened this feature will become read-only.",
             "", kVisibilityGuru, kRepresentationBoolean}),
        {{"Yes", 1}, {"No", 0}});
    WriteIntProperty(
        AddTranslationEntries(
            CreateDeviceProperty(
                list, kReportLowLevelErrors,
                {"ReportLowLevelErrors", kKindInt32, kFlagsHiddenWritable,
                 "If set to true, the driver will report low level errors detected on the GenICam "
                 "runtime layer up to the application layer. This can result in additional "
                 "exceptions reaching the application layer! Once the device has been opened this "
                 "feature will become read-only.",
                 "", kVisibilityGuru, kRepresentationBoolean}),
            {{"Yes", 1}, {"No", 0}}),
        0);
    WriteIntProperty(
        AddTranslationEntries(CreateDeviceProperty(list, kDescriptionToUse,
                                                   {"DescriptionToUse", kKindInt32, kFlagsWritable,
                                                    "The GenICam device description file to use when "
                                                    "opening the device. Once the device has been "
                                                    "opened this feature will become read-only.",
                                                    "", kVisibilityExpert}),
                              {{"CustomFile", 0}}),
        0);
    CreateDeviceProperty(list, kCustomDescriptionFileName,
                         {"CustomDescriptionFileName", kKindText, kFlagsHiddenWritable, nullptr, "",
                          kVisibilityExpert, kRepresentationFileName});
    uint32_t locations = kInvalidHandle;
    CreateList(list, locations, "DescriptionFileLocations", 0, kListFlags, kDescriptionFileLocations);
    SetComponentDocString(locations,
                          "The GenICam device description file location to use when opening the device.");
}

void DeviceTorvane::SetUpTranslationTables() {
    const uint32_t behaviour = GetEntry(kAcquisitionStartStopBehaviour);
    const bool keepDefault =
        makerExtensions_ && IsOneOf(familyCode_, {0x30001, 0x30002, 0x30003, 0x40000, 0x50000});
    if (!keepDefault)
        ClearTranslationTable(behaviour);
    AddTranslationEntry(behaviour, "User", 1);
    // The value must stay one of the table's entries.
    if (!keepDefault)
        WriteIntProperty(behaviour, 1);

    const uint32_t layout = GetEntry(kInterfaceLayout);
    ClearTranslationTable(layout);
    AddTranslationEntry(layout, "GenICam", 2);
    if (IsOneOf(familyCode_, {0x10002, 0x10003, 0x10005, 0x10006, 0x10007, 0x10009})) {
        AddTranslationEntry(layout, "DeviceSpecific", 1);
        WriteIntProperty(layout, 1);
    } else {
        WriteIntProperty(layout, 2);
    }
}

void DeviceTorvane::ApplyFeaturesFile() {
    if (!FeaturesFileExists())
        return;
    try {
        ApplyFeaturesFileSection();
    } catch (const Ezk& e) {
        // A damaged settings file must not cost the device its list.
        GetLogWriter()->writeError("%s: Failed to read the features file '%s': %s(%d).\n",
                                   "zk::DeviceTorvane::DeviceTorvane", GetFeaturesFilePath().c_str(),
                                   e.getMessage().c_str(), e.getErrorCode());
    }
}

void DeviceTorvane::ApplyFeaturesFileSection() {
    const LoadedFeaturesFile file(GetPropertyListHandle());
    const uint32_t section = file.DriverSection();
    if (section == kInvalidHandle)
        return;
    const bool served =
        IsOneOf(familyCode_, {0x10002, 0x10003, 0x20000, 0x50000}) || InRange(familyCode_, 0x10005, 0x1000a);
    if (!served)
        return;
    if (const uint32_t h = FindMember(section, "ReportLowLevelErrors", kPropertyMode); h != kInvalidHandle)
        WriteIntProperty(GetEntry(kReportLowLevelErrors), ReadIntProperty(h) != 0 ? 1 : 0);
    // The same section carries the family's set-up values and switches the
    // manufacturer set-up and boot-loader methods on.
    ReadSetupSettings(section);
    PublishSetupMethods(section);
    PublishWriteBootLoaderMethod(section);
}

void DeviceTorvane::SetFirmwareDocumentation() {
    const uint32_t firmware = GetEntry(kFirmwareVersion);
    if (familyCode_ == 0x10002)
        SetComponentDocString(firmware,
                              "The integer representation of the firmware version uses one byte per version "
                              "number, thus 0x01020304 will be firmware version 1.2.3.4");
    else if (IsOneOf(familyCode_, {0x20000, 0x50000, 0x10003}) || InRange(familyCode_, 0x10005, 0x1000a))
        SetComponentDocString(
            firmware, "The integer representation of the firmware version uses one byte per major and minor "
                      "number, 12 bit for the sub-minor number and 4 bits for the release number, thus "
                      "0x01020334 will be firmware version 1.2.51.4");
}

void DeviceTorvane::CreateChangedMethod() {
    const uint32_t target = GetCallbackListHandle(GetPropertyListHandle());
    const std::string name =
        FormatString("%s_0x%016llX_PropChangedStub@ii", ReadStringValue(GetEntry(kSerial)).c_str(),
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    zkPropValue self{};
    self.kind = ZKPROP_KIND_POINTER;
    self.v.p = this;
    CreateMethodInList(target, changedMethod_, name, &PropChangedStub, self, 1, 1, ZKPROP_ANY_POSITION);
    for (const uint16_t position :
         {kDesiredAccess, kDescriptionToUse, kInterfaceID, kInterfaceLayout, kAutoNegotiatePacketSize})
        ApplyComponentOperation3(GetEntry(position), changedMethod_, 0);
}

// ---- identity ---------------------------------------------------------------------------

std::string DeviceTorvane::GetFamilyName(const EnumeratedDeviceInfo& r) {
    const uint32_t code = r.familyCode;
    if (IsOneOf(code, {0x10002, 0x1000a}) || InRange(code, 0x10005, 0x10008))
        return "zkTorvane";
    if (code == 0x10003)
        return GetVendorKind(r.vendor) == 2 ? "Wendrel" : "zkTorvane";
    if (code == 0x10009)
        return "zkScallon";
    if (code == 0x20000)
        return GetVendorKind(r.vendor) == 2 ? "Wendrel" : "zkPellix3";
    if (InRange(code, 0x30001, 0x30003))
        return "zkNimbral";
    if (code == 0x40000)
        return "zkFerrow";
    if (code == 0x50000)
        return "zkDrumlin";
    return r.tlType == "U3V" ? "USB3VisionDevice" : "GigEVisionDevice";
}

int DeviceTorvane::GetVendorKind(const std::string& vendor) {
    const std::string lower = MakeLowerCase(vendor);
    if (lower.find("quorval") != std::string::npos)
        return 1;
    if (lower.find("kestrom") != std::string::npos)
        return 2;
    return 0;
}

bool DeviceTorvane::IsMakerVendor(const std::string& vendor) {
    const int kind = GetVendorKind(vendor);
    return kind == 1 || kind == 2;
}

void DeviceTorvane::UpdateFromRecord(const EnumeratedDeviceInfo& record) {
    for (const auto& [id, adapterName] : record.interfaces)
        interfaces_[id] = adapterName;
    UpdateInterfaceProperties();
    WriteNetworkIdentity(record);
}

void DeviceTorvane::UpdateInterfaceProperties() {
    // "InterfaceID" names each interface by its ID, "InterfaceGUID" by its
    // adapter name; the selection survives a rebuild of the tables.
    const uint32_t id = GetEntry(kInterfaceID);
    const uint32_t guid = GetEntry(kInterfaceGUID);
    std::string selected;
    if (!GetTranslationDictionary(id).empty())
        selected = ReadStringProperty(id);
    ClearTranslationTable(id);
    ClearTranslationTable(guid);
    int32_t index = 0;
    for (const auto& [interfaceID, adapterName] : interfaces_) {
        AddTranslationEntry64(id, interfaceID, index);
        AddTranslationEntry(guid, adapterName, index);
        ++index;
    }
    if (interfaces_.empty())
        return;
    WriteStringProperty(id, interfaces_.count(selected) != 0 ? selected : interfaces_.begin()->first);
}

void DeviceTorvane::WriteNetworkIdentity(const EnumeratedDeviceInfo& record) {
    WriteIPv4Property(GetEntry(kDeviceIPAddress), record.ipAddress);
    const uint32_t mac = GetEntry(kDeviceMACAddress);
    if (record.macAddress != 0) {
        AddTranslationEntry64(mac, MACToString(record.macAddress), static_cast<int64_t>(record.macAddress));
        WriteInt64Property(mac, static_cast<int64_t>(record.macAddress));
    }
}

int32_t DeviceTorvane::GetDesiredAccess() const {
    return ReadIntProperty(GetEntry(kDesiredAccess));
}

int32_t DeviceTorvane::GetGrantedAccess() const {
    return ReadIntProperty(GetEntry(kGrantedAccess));
}

bool DeviceTorvane::HasControlAccess() const {
    const int32_t granted = ReadIntProperty(GetEntry(kGrantedAccess));
    return granted == kAccessControl || granted == kAccessExclusive;
}

std::string DeviceTorvane::GetLatestFirmwareVersion() {
    if (familyCode_ != 0x50000 || !makerExtensions_)
        return "Unknown";
    const std::string version = GetDeviceStringInfo(GetLogWriter(), adapter_, GetInterfaceHandle(),
                                                    m_deviceID, GenTL::DEVICE_INFO_FIRMWARE_VERSION_LATEST);
    return version.empty() ? std::string("Unknown") : version;
}

GenTL::IF_HANDLE DeviceTorvane::GetInterfaceHandle() {
    const uint32_t id = GetEntry(kInterfaceID);
    if (!IsComponentValid(id) || GetTranslationDictionary(id).empty())
        return nullptr;
    return enumerator_.GetInterfaceHandle(adapter_, ReadStringProperty(id));
}

// ---- the base's operations ----------------------------------------------------------------

uint32_t DeviceTorvane::GetCallbackListHandle(uint32_t defaultHandle) const {
    const uint32_t callbacks = CallbacksOf(enumerator_);
    return callbacks != kInvalidHandle ? callbacks : defaultHandle;
}

std::string DeviceTorvane::GetDriverLibraryName() const {
    return kDriverModuleName;
}

uint32_t DeviceTorvane::GetUserDataMemorySize() const {
    if (!IsOneOf(familyCode_, {0x10003, 0x10005, 0x10006, 0x10007, 0x10009, 0x50000}))
        return 0;
    return static_cast<uint32_t>(ReadIntProperty(GetEntry(kFirmwareVersion))) >= kUserDataFirmware ? 512 : 0;
}

void DeviceTorvane::UpdateAccessState(bool deviceOpen) {
    DeviceBase::UpdateAccessState(deviceOpen);
    for (const uint16_t position :
         {kInterfaceID, kCustomDescriptionFileName, kDescriptionToUse, kDesiredAccess,
          kPrimaryApplicationSwitchoverEnable, kPrimaryApplicationSwitchoverKey})
        SetWritable(GetEntry(position), !deviceOpen);
    if (tlType_ != "GEV" && tlType_ != "Ethernet" && familyCode_ != 0x40000) {
        SetHidden(GetEntry(kDeviceIPAddress), true);
        SetHidden(GetEntry(kDeviceMACAddress), true);
    }
    if (tlType_ == "U3V" || tlType_ == "PCI")
        transportKind_ = 4;
    SetWritable(GetEntry(kAutoNegotiatePacketSize), !deviceOpen && packetSizeNegotiationSupported_);
    SetHidden(GetEntry(kAutoNegotiatePacketSize), !packetSizeNegotiationSupported_);
    SetWritable(GetEntry(kAutoNegotiatePacketSizeMode), !deviceOpen && packetSizeNegotiationSupported_);
    SetWritable(GetEntry(kRegisterErrorEvent), !deviceOpen);
    SetWritable(GetEntry(kReportLowLevelErrors), !deviceOpen);
}

// ---- the changed method --------------------------------------------------------------------

int32_t DeviceTorvane::OnPropertyChanged() {
    SetHidden(GetEntry(kCustomDescriptionFileName), ReadIntProperty(GetEntry(kDescriptionToUse)) != 0);
    const uint32_t id = GetEntry(kInterfaceID);
    if (!GetTranslationDictionary(id).empty()) {
        const std::string selected = ReadStringProperty(id);
        if (const auto it = interfaces_.find(selected); it != interfaces_.end()) {
            WriteStringProperty(GetEntry(kInterfaceDisplayName),
                                GetInterfaceStringInfo(GetLogWriter(), adapter_, GetInterfaceHandle(),
                                                       GenTL::INTERFACE_INFO_DISPLAYNAME));
            WriteStringProperty(GetEntry(kInterfaceGUID), it->second);
        }
    }
    SetHidden(GetEntry(kAcquisitionStartStopBehaviour), ReadIntProperty(GetEntry(kInterfaceLayout)) == 1);
    const int32_t desired = GetDesiredAccess();
    SetHidden(GetEntry(kPrimaryApplicationSwitchoverEnable), desired != kAccessControl);
    SetHidden(GetEntry(kPrimaryApplicationSwitchoverKey),
              desired != kAccessControl && desired != kAccessExclusive);
    SetHidden(GetEntry(kAutoNegotiatePacketSizeMode),
              ReadIntProperty(GetEntry(kAutoNegotiatePacketSize)) == 0);
    return 0;
}

int32_t DeviceTorvane::OnPropertyChangedCall(uint32_t) {
    return OnPropertyChanged();
}

int32_t DeviceTorvane::PropChangedStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                       zkPropValue* result) {
    return ObjectHandlerCallEx(&DeviceTorvane::OnPropertyChangedCall, call, params, count, result);
}

} // namespace zk
