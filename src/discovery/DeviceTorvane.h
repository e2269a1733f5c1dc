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
    static constexpr uint16_t kUpdateBootProgrammer = 39;
    static constexpr uint16_t kUpdateFirmware = 40;
    static constexpr uint16_t kFirmwareVersionLatest = 41;
    static constexpr uint16_t kWriteBootLoaderAndBootProgrammer = 42;
    static constexpr uint16_t kSetSerialAndType = 43;
    static constexpr uint16_t kSetSensorTypeAndColor = 44;
    static constexpr uint16_t kSetDeviceVersion = 45;
    static constexpr uint16_t kSetManufacturerAndMAC = 46;
    static constexpr uint16_t kSetFirmwareStorageLocation = 47;
    static constexpr uint16_t kSetSensorRevisionAndCode = 48;
    static constexpr uint16_t kUnlockZKCustomData = 49;
    static constexpr uint16_t kSetIntData = 50;
    static constexpr uint16_t kSetStrData = 51;

    // Where the user-data table and the lock word of its section live.
    static constexpr uint64_t kUserDataAddress = 0x010800F0;
    static constexpr uint64_t kSectionLockAddress = 0x010802F0;
    // The library's version as the devices record it under key 0x81
    // (0xAABBBBCC: major, minor, release), and the firmware from which on
    // an open with control access records it.
    static constexpr uint32_t kLibraryVersionKey = 0x81;
    static constexpr uint32_t kLibraryVersionValue = 0x02002B00;
    static constexpr uint32_t kLibraryVersionFirmware = 0x02269130;

    // The values of the device family that the maker's production set-up
    // needs, read from the "zkGenTLConsumer" section of the features file
    // (none is built into the library): the guard words of the
    // 'zkCustomData' section ("ZKCustomDataUnlockWord",
    // "ZKCustomDataLockWord"), the manufacturer-mode enable value
    // ("ManufacturerModeEnableValue"), the commit values
    // ("IdentityCommitValue", "SensorCommitValue") and the maker's company
    // name written for the manufacturer text "zk" ("ManufacturerCompanyName").
    struct SetupSettings {
        std::optional<uint32_t> sectionUnlockWord;
        std::optional<uint32_t> sectionLockWord;
        std::optional<uint32_t> manufacturerModeValue;
        std::optional<uint32_t> identityCommitValue;
        std::optional<uint32_t> sensorCommitValue;
        std::optional<std::string> companyName;
    };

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
    // Reads the user data kept in the device (families that hold it):
    // under the device lock, opened read-only for the read.
    void UpdatePropsCustom(const EnumeratedDeviceInfo& record);

    // ---- user data in device memory -----------------------------------------------------
    // Writes a user-data table image at 0x10800F0: 0; -2122 for a failed
    // write; -2140 when the device cannot be opened; -2126 for a family
    // without user data.
    int32_t WriteToHardware(const uint8_t* data, size_t size) override;
    // Locks or unlocks the device's 'zkCustomData' section with a guard word
    // when "UnlockZKCustomData" is Yes and the device is open with control
    // access; a failure is logged only.
    void ConfigureCustomDataSection(bool lock, uint32_t guardWord);
    const SetupSettings& GetSetupSettings() const { return setup_; }

    // ---- boot programmer and firmware ---------------------------------------------------
    // Entry points of the maker's USB3 (0x20000) and Drumlin (0x50000)
    // update paths; the firmware update sequence calls them directly,
    // through GenTLFuncDevice (AsGenTLFuncDevice). Each
    // may be called from any thread; those that open the device hold the
    // device lock from the open to the close.
    //
    // True when the maker's producer reports the boot programmer of a
    // family 0x20000 device as outdated (item 1032); false otherwise or when
    // the query fails.
    bool IsPellix3BootProgrammerOutdated() override;
    // Replaces an outdated boot programmer (item 1033): 0 when nothing was
    // outdated or the update was done; -2140 when the device is open
    // already or cannot be opened; the producer's refusal as the driver's
    // status (TranslateGenTLError).
    int32_t UpdateBootProgrammer() override;
    // Writes boot loader and boot programmer (item 1034) without the
    // outdated test; results as UpdateBootProgrammer.
    int32_t WriteBootLoaderAndBootProgrammer() override;
    // Updates a family 0x50000 device to the firmware the producer carries
    // (item 1037, through the interface; the device is not opened): 0, the
    // producer's status translated, or -2126 for another family.
    int32_t UpdateFirmwareDrumlin() override;

    // ---- manufacturer set-up -----------------------------------------------------------
    // Workers of the published set-up methods: 0 or a status (-2126 family
    // not served, -2140 no device, -2122 a register write failed, -2108 a
    // text longer than its register, -2113 a malformed text).
    int32_t SetIntData(uint32_t key, uint32_t value);
    int32_t SetStrData(uint32_t key, const std::string& text);
    int32_t SetSensorTypeAndColor(uint32_t type, uint32_t colour);
    int32_t SetSerialAndType(const std::string& serial, const std::string& type);
    int32_t SetDeviceVersionAndPartNumber(const std::string& text);
    int32_t SetManufacturerAndMAC(const std::string& manufacturer, const std::string& mac);
    int32_t SetFirmwareStorageLocation(uint32_t location);
    int32_t SetSensorRevisionAndCode(const std::string& revision, const std::string& code);
    // Writes a text zero-padded to the register size in one port write: 0,
    // -2108 for a text longer than the register, else the GenTL status.
    int32_t WriteStringRegister(uint64_t address, uint32_t registerSize, const std::string& text);

    // Method entries of the set-up methods (the store calls them with the
    // instance record and the arguments): -2111 without the object, -2113
    // too few arguments, -2112 an argument of the wrong kind, -2124 an
    // exception, else the worker's result.
    static int32_t SetSerialAndTypeStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                        zkPropValue* result);
    static int32_t SetSensorTypeAndColorStub(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result);
    static int32_t SetDeviceVersionAndPartNumberStub(const zkPropCallContext* call, zkPropValue* params,
                                                     int32_t count, zkPropValue* result);
    static int32_t SetManufacturerAndMACStub(const zkPropCallContext* call, zkPropValue* params,
                                             int32_t count, zkPropValue* result);
    static int32_t SetFirmwareStorageLocationStub(const zkPropCallContext* call, zkPropValue* params,
                                                  int32_t count, zkPropValue* result);
    static int32_t SetSensorRevisionAndCodeStub(const zkPropCallContext* call, zkPropValue* params,
                                                int32_t count, zkPropValue* result);
    static int32_t SetIntDataStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                  zkPropValue* result);
    static int32_t SetStrDataStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                  zkPropValue* result);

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
    void ReadSetupSettings(uint32_t section);
    void PublishSetupMethods(uint32_t section);
    void PublishFirmwareMethods();
    void PublishWriteBootLoaderMethod(uint32_t section);

    // Set-up helpers.
    int32_t DoSetIntData(uint32_t key, uint32_t value, uint64_t intLocation, uint64_t keyLocation);
    int32_t DoSetStrData(uint32_t key, const std::string& text, uint64_t stringLocation, uint64_t keyLocation,
                         uint32_t maxLength);
    int32_t DoSetSensorTypeAndColor(uint32_t type, uint32_t colour, uint64_t typeLocation,
                                    uint64_t colourLocation);
    int32_t DoSetSerialAndType(const std::string& serial, const std::string& type);
    int32_t SetSerialAndTypeSLine(const std::string& serial, const std::string& type);
    int32_t SetSerialAndTypeCommonTail(const char* function, int32_t previous, const std::string& type);
    int32_t SetManufacturerAndMACSLine(const std::string& manufacturer, uint64_t mac);
    int32_t SetManufacturerAndMACLine108(const std::string& manufacturer, uint64_t mac);
    int32_t EnterManufacturerMode(const char* function);
    int32_t WriteRegister32(uint64_t address, uint32_t bytesInDeviceOrder);
    bool RequireSetting(const std::optional<uint32_t>& value, const char* name, const char* function);
    // Runs `body` with the device open (opened here with control access
    // when it is not): -2140 when there is no device afterwards.
    template <class Body>
    int32_t WithOpenDevice(Body&& body);
    int32_t BootProgrammerCall(uint32_t item, const char* function, const char* arguments);

    // Member entries of the firmware methods.
    int32_t OnUpdateBootProgrammer(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*);
    int32_t OnWriteBootLoaderAndBootProgrammer(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*);
    int32_t OnUpdateFirmware(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*);
    static int32_t UpdateBootProgrammerStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                            zkPropValue* result);
    static int32_t WriteBootLoaderAndBootProgrammerStub(const zkPropCallContext* call, zkPropValue* params,
                                                        int32_t count, zkPropValue* result);
    static int32_t UpdateFirmwareStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                      zkPropValue* result);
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
    SetupSettings setup_;
    // Set while the in-use test opens the device on trial: such an open
    // writes nothing to the device (no section unlock, no version key).
    bool probeOpen_ = false;
};

} // namespace zk
