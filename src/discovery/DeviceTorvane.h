// The device object of a device found through a GenTL producer.
//
// It extends the base's device list with the GenTL properties (network
// identity, interface choice, access modes, packet-size negotiation, error
// reporting, the description-file choice) at positions 21 to 51, keeps the
// device's identity from the enumeration, and owns the named device lock that
// serialises open, close and description reads of one device across
// processes.
//
// It opens and closes the GenTL device (falling back from read-only to
// control access where a producer lacks read-only access), tells the driver
// object that uses it about removal and arrival, and publishes, selects,
// caches and downloads the device's GenICam description files.
//
// Thread safety: the enumerator's thread constructs and updates the object;
// OnPropertyChanged runs on the thread that changed a bound property. Open,
// Close, IsInUse, ValidateConnection and the description reads hold the
// named device lock; the driver pointer has a lock of its own, so a driver
// object may leave while the enumerator reports a removal.
#pragma once

#include "discovery/DeviceBase.h"
#include "discovery/EnumeratedDeviceInfo.h"
#include "driver/TorvaneDriverDevice.h"
#include "foundation/ByteBuffer.h"
#include "foundation/SyncObjects.h"
#include "gentl/GenTL.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zk {

class CDriver;
class GenTLProducerAdapter;
class TorvaneEnumerator;
struct GenICamURLRecord;

class DeviceTorvane : public DeviceBase, public TorvaneDriverDevice, public GenTLFuncDevice {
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

    // Positions inside a location sub-list "XMLLocation<i>".
    static constexpr uint16_t kFileLocation = 0;
    static constexpr uint16_t kFileName = 1;
    static constexpr uint16_t kFileAddress = 2;
    static constexpr uint16_t kFileSize = 3;
    static constexpr uint16_t kFileSchemaVersionMajor = 4;
    static constexpr uint16_t kFileSchemaVersionMinor = 5;
    static constexpr uint16_t kFileVersionMajor = 6;
    static constexpr uint16_t kFileVersionMinor = 7;
    static constexpr uint16_t kFileVersionSubMinor = 8;
    static constexpr uint16_t kFileSHA1Hash = 9;
    static constexpr uint16_t kDownload = 10;
    static constexpr uint16_t kDestinationDirectory = 11;
    // Values of "FileLocation" (the URL schemes).
    static constexpr int32_t kLocationDeviceMemory = 0;
    static constexpr int32_t kLocationWeb = 1;
    static constexpr int32_t kLocationLocalDirectory = 2;
    // "DescriptionToUse": 0 the custom file, 100 + i the location of URL i.
    static constexpr int32_t kDescriptionCustomFile = 0;
    static constexpr int32_t kDescriptionLocationBase = 100;
    static constexpr uint32_t kMaxLocations = 128;
    // A description in device memory larger than this is refused before
    // anything is allocated: no real description file comes close.
    static constexpr uint64_t kMaxDescriptionSize = 64ull << 20;
    // How long a removal or arrival waits for the driver's worker.
    static constexpr uint32_t kDriverReplyTimeoutMs = 10000;

    // Holds the device lock and, when it could open the device, keeps it
    // open for the scope; closes it again on every way out.
    class ScopedOpen {
    public:
        ScopedOpen(DeviceTorvane& device, uint32_t access);
        ~ScopedOpen();
        ScopedOpen(const ScopedOpen&) = delete;
        ScopedOpen& operator=(const ScopedOpen&) = delete;
        bool opened() const { return opened_; }

    private:
        DeviceTorvane& device_;
        bool locked_;
        bool opened_ = false;
    };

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

    GenTL::DEV_HANDLE GetDeviceHandle() const override { return m_hDev; }
    GenTL::PORT_HANDLE GetPortHandle() const override { return m_hPort; }
    GenTLProducerAdapter* GetProducerAdapter() const override { return adapter_; }
    uint32_t GetFamilyCode() const override { return familyCode_; }
    const std::string& GetTLType() const { return tlType_; }
    const std::string& GetDeviceIDText() const { return m_deviceID; }
    uint32_t GetTransportKind() const { return transportKind_; }
    bool IsPacketSizeNegotiationSupported() const { return packetSizeNegotiationSupported_; }
    // Interface ID -> network adapter name.
    const std::map<std::string, std::string>& GetInterfaces() const { return interfaces_; }
    // The named lock of the device, shared by every process that knows it.
    CMutex& GetDeviceLock() { return deviceLock_; }
    // The driver object that uses the device now (null: none).
    void SetDriver(CDriver* driver) override;
    CDriver* GetDriver() const;

    int32_t GetDesiredAccess() const override;
    // "GrantedAccess": what the last Open obtained (0 Unknown when closed).
    int32_t GetGrantedAccess() const;
    bool HasControlAccess() const;
    // "FirmwareVersionLatest": the producer's latest firmware for the
    // maker's family 0x50000, else "Unknown".
    std::string GetLatestFirmwareVersion();
    // The handle of the interface selected in "InterfaceID", or null.
    GenTL::IF_HANDLE GetInterfaceHandle();

    // ---- open, close and connection state --------------------------------------------
    // Opens the device with a GenTL access mode (2 read, 3 control, 4
    // exclusive): 0, or the GenTL status. Read-only access that the
    // producer does not implement is retried once with control access.
    // -1004 when the device is open already. A failure leaves it closed.
    int32_t Open(uint32_t access) override;
    // Closes the device if open; "GrantedAccess" is Unknown afterwards.
    void Close() override;
    // 1 when this or another application holds the device, else 0.
    int32_t IsInUse();
    // 1 when the device is present afterwards; 0 when re-opening it or
    // telling the driver object failed.
    int32_t ValidateConnection(const std::string& ipAddress) override;
    // The enumerator's handling of a device that is no longer reported.
    void OnDeviceRemoved();
    // Marks the device Absent; with `notifyDriver`, first posts the removal
    // to the driver object and waits (bounded) until it was handled.
    void Disconnect(bool notifyDriver) override;

    // ---- description files ---------------------------------------------------------------
    // Fills "DescriptionFileLocations" when it is still empty, then "State".
    void UpdateDescriptionURLInfo() override;
    // Refreshes the values of the existing device-memory locations.
    void UpdateXMLDescriptionSublists();
    // The description chosen in "DescriptionToUse": true when data were
    // obtained. A plain (not zipped) file is followed by one NUL byte.
    bool GetSelectedDeviceDescription(std::string& data, bool& zipped) override;
    // The data of the location of URL `index` (device memory or host file).
    bool GetDescriptionData(uint32_t index, ByteBuffer& buffer);
    // Reads the device-memory location of URL `index`; a read whose digest
    // is known and matches refreshes the cached copy.
    bool ReadDescriptionDataFromDevice(uint32_t index, ByteBuffer& buffer);
    // The cache folder of this device's description files.
    std::string GetDeviceCacheDirectory() const;
    // The body of "Download@i": 0, or -2122.
    int32_t DoDownload(uint32_t methodHandle);
    // The sub-list of URL `index` in "DescriptionFileLocations", or ~0.
    uint32_t GetLocationSublist(uint32_t index) const;

    // ---- companions --------------------------------------------------------------------
    // Network byte order for GigE Vision ("GEV") devices, else unchanged.
    uint32_t ConvertToDeviceByteOrder(uint32_t value) const;
    // Clears packet-size negotiation support for firmware and families that
    // lack it.
    void UpdatePacketSizeNegotiationSupport(uint32_t firmwareVersion);
    // Reads the user data kept in the device.
    void UpdatePropsCustom(const EnumeratedDeviceInfo& record);

    // ---- bound to "DesiredAccess", "DescriptionToUse", "InterfaceID",
    //      "InterfaceLayout" and "AutoNegotiatePacketSize" ---------------------------------
    int32_t OnPropertyChanged();

private:
    using Digest = std::array<unsigned char, 20>;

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

    // Open's helpers.
    void SetSwitchoverItems(uint32_t access, GenTL::IF_HANDLE hIface);
    GenTL::GC_ERROR OpenDevice(GenTL::IF_HANDLE hIface, uint32_t& access);
    void SetGrantedAccess(int32_t access);
    int32_t AccessStatusInUse(GenTL::IF_HANDLE hIface);
    // Posts a device control to the driver object and waits for it, bounded.
    // False when there is no driver or it refused the message.
    bool NotifyDriver(int32_t control, const char* function, const char* failureText, int32_t infoState);

    // Description helpers.
    void FillLocationList(uint32_t locations);
    void CreateXMLLocationSublist(uint32_t parent, uint32_t index, const GenICamURLRecord& record,
                                  const std::string& sha1);
    uint32_t CreateFileLocationProperty(uint32_t list);
    std::string ReadURLSHA1(uint32_t index);
    bool ReadURLRecords(std::vector<GenICamURLRecord>& records);
    std::optional<Digest> ExpectedDigest(uint32_t subList, int32_t selection, bool logBadLength) const;
    // Fills the buffer from the cached copy when its digest matches, else
    // leaves it empty.
    void TryToUseLocalDeviceDescription(const std::string& fileName, ByteBuffer& buffer,
                                        const Digest& expected);
    bool ReadLocalDirectoryFile(uint32_t subList, ByteBuffer& buffer);
    static bool CheckSHA1Hash(const unsigned char* data, size_t length, const Digest& expected);
    static int32_t DownloadStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                zkPropValue* result);
    int32_t DownloadCall(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                         zkPropValue* result);

    // Not owned. Changed under driverLock_, which a notification holds, so
    // that a driver object cannot leave while it is being told something.
    std::atomic<CDriver*> driver_{nullptr};
    std::mutex driverLock_;
    // Events of messages the driver did not answer in time: the queued item
    // still points at them, so they live as long as the device.
    std::vector<std::unique_ptr<CEvent>> abandonedEvents_;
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
