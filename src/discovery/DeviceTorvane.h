// The device object of a device found through a GenTL producer.
//
// It extends the base's device list with the GenTL properties (network
// identity, interface choice, access modes, packet-size negotiation, error
// reporting, the description-file choice) at positions 21 to 51, keeps the
// device's identity from the enumeration, and owns the named device lock that
// serialises open, close and description reads of one device across
// processes.
//
// Connection state (the parts that need opening the device, reporting
// removal and arrival to a driver object, and reading description files)
// grows with the open/close support; until then a device without a driver
// object is marked Absent when it disappears and Present when it returns.
//
// Thread safety: the enumerator's thread constructs and updates the object;
// OnPropertyChanged runs on the thread that changed a bound property.
#pragma once

#include "discovery/DeviceBase.h"
#include "discovery/EnumeratedDeviceInfo.h"
#include "foundation/SyncObjects.h"
#include "gentl/GenTL.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zk {

class CTorvane;
class GenTLProducerAdapter;
class TorvaneEnumerator;

class DeviceTorvane : public DeviceBase {
public:
    // Positions of the entries this class adds to the device list.
    static constexpr uint16_t kManufacturer = 21;
    static constexpr uint16_t kManufacturerSpecificInformation = 22;
    static constexpr uint16_t kDeviceIPAddress = 23;
    static constexpr uint16_t kDeviceMACAddress = 24;
    static constexpr uint16_t kDesiredAccess = 25;
    static constexpr uint16_t kPrimaryApplicationSwitchoverEnable = 26;
    static constexpr uint16_t kPrimaryApplicationSwitchoverKey = 27;
    static constexpr uint16_t kGrantedAccess = 28;
    static constexpr uint16_t kAutoNegotiatePacketSize = 29;
    static constexpr uint16_t kAutoNegotiatePacketSizeMode = 30;
    static constexpr uint16_t kRegisterErrorEvent = 31;
    static constexpr uint16_t kReportLowLevelErrors = 32;
    static constexpr uint16_t kInterfaceID = 33;
    static constexpr uint16_t kInterfaceGUID = 34;
    static constexpr uint16_t kInterfaceDisplayName = 35;
    static constexpr uint16_t kDescriptionToUse = 36;
    static constexpr uint16_t kCustomDescriptionFileName = 37;
    static constexpr uint16_t kDescriptionFileLocations = 38;
    static constexpr uint16_t kFirmwareVersionLatest = 41;

    // GenTL access modes ("DesiredAccess", "GrantedAccess").
    static constexpr int32_t kAccessUnknown = 0;
    static constexpr int32_t kAccessNone = 1;
    static constexpr int32_t kAccessRead = 2;
    static constexpr int32_t kAccessControl = 3;
    static constexpr int32_t kAccessExclusive = 4;

    // Publishes the device below the list `driverValue` names, with the
    // enumerator's "Callbacks" list for its changed method. Store failures
    // throw their zk::Ezk; nothing is left behind then.
    DeviceTorvane(TorvaneEnumerator& enumerator, uint32_t driverValue, const EnumeratedDeviceInfo& record,
                  uint32_t deviceCounter);
    // Removes the changed method; does not close the device (its driver
    // object does that before it lets the device go).
    ~DeviceTorvane() override;

    // ---- the base's operations ----------------------------------------------------
    uint32_t GetCallbackListHandle(uint32_t defaultHandle) const override;
    std::string GetDriverLibraryName() const override;
    uint32_t GetUserDataMemorySize() const override;
    void UpdateAccessState(bool deviceOpen) override;

    // ---- identity -----------------------------------------------------------------------
    static std::string GetFamilyName(const EnumeratedDeviceInfo& record);
    // 1 for "quorval", 2 for "kestrom" in the lower-cased vendor text, else 0.
    static int GetVendorKind(const std::string& vendor);
    static bool IsMakerVendor(const std::string& vendor);
    // Refreshes what a later enumeration may report differently: the IP and
    // MAC addresses and the interfaces that reach the device.
    void UpdateFromRecord(const EnumeratedDeviceInfo& record);

    GenTL::DEV_HANDLE GetDeviceHandle() const { return m_hDev; }
    GenTL::PORT_HANDLE GetPortHandle() const { return m_hPort; }
    GenTLProducerAdapter* GetProducerAdapter() const { return adapter_; }
    uint32_t GetFamilyCode() const { return familyCode_; }
    const std::string& GetTLType() const { return tlType_; }
    const std::string& GetDeviceIDText() const { return m_deviceID; }
    uint32_t GetTransportKind() const { return transportKind_; }
    bool IsPacketSizeNegotiationSupported() const { return packetSizeNegotiationSupported_; }
    // Interface ID -> network adapter name.
    const std::map<std::string, std::string>& GetInterfaces() const { return interfaces_; }
    // The named lock of the device, shared by every process that knows it.
    CMutex& GetDeviceLock() { return deviceLock_; }
    void SetDriver(CTorvane* driver) { driver_ = driver; }
    CTorvane* GetDriver() const { return driver_; }

    int32_t GetDesiredAccess() const;
    bool HasControlAccess() const;
    // "FirmwareVersionLatest": the producer's latest firmware for the
    // maker's family 0x50000, else "Unknown".
    std::string GetLatestFirmwareVersion();
    // The handle of the interface selected in "InterfaceID", or null.
    GenTL::IF_HANDLE GetInterfaceHandle();

    // ---- connection state ----------------------------------------------------------------
    // 1 when the device is present afterwards.
    int32_t ValidateConnection(const std::string& ipAddress);
    // The enumerator's handling of a device that is no longer reported.
    void OnDeviceRemoved();
    void Disconnect(bool notifyDriver);
    // Refreshes the description-file locations and "State".
    void UpdateDescriptionURLInfo();
    // Reads the user data kept in the device.
    void UpdatePropsCustom(const EnumeratedDeviceInfo& record);

    // ---- bound to "DesiredAccess", "DescriptionToUse", "InterfaceID",
    //      "InterfaceLayout" and "AutoNegotiatePacketSize" ---------------------------------
    int32_t OnPropertyChanged();

private:
    static int32_t PropChangedStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                   zkPropValue* result);
    int32_t OnPropertyChangedCall(uint32_t component);

    void CreateProperties(const EnumeratedDeviceInfo& record);
    void SetUpTranslationTables();
    void ApplyFeaturesFile();
    void ApplyFeaturesFileSection();
    void SetFirmwareDocumentation();
    void CreateChangedMethod();
    void UpdateInterfaceProperties();
    void WriteNetworkIdentity(const EnumeratedDeviceInfo& record);

    CTorvane* driver_ = nullptr; // not owned
    GenTL::DEV_HANDLE m_hDev = nullptr;
    uint32_t changedMethod_ = 0xFFFFFFFFu;
    std::string tlType_;
    uint32_t transportKind_ = 1;
    std::string m_deviceID;
    // Used by the description-file selection.
    int32_t descriptionIndex_ = -1;
    uint8_t descriptionFlags_[9] = {};
    GenTLProducerAdapter* adapter_; // not owned
    CMutex deviceLock_;
    GenTL::PORT_HANDLE m_hPort = nullptr;
    uint32_t familyCode_;
    std::map<std::string, std::string> interfaces_;
    bool packetSizeNegotiationSupported_ = true;
    bool makerExtensions_;
    TorvaneEnumerator& enumerator_;
};

} // namespace zk
