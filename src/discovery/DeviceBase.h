// The base of every device object the enumerator publishes.
//
// A device object owns the device's property list (named after its key, below
// the list the host gave to the enumeration), the properties that can be read
// without opening the device at fixed positions, the user-data lists, the
// hardware-update result and the device's own log writer. The driver core
// reads the list by position only (the constants below).
//
// Life cycle: created by the enumerator at the first detection of a device
// key and deleted with the enumerator; the destructor removes the list, so
// nothing the host can still reach calls into a deleted object.
//
// Thread safety: the readers may be called from any thread; construction,
// UpdateAccessState and SetInUse from the thread that enumerates, opens or
// closes the device.
#pragma once

#include "discovery/UserDataFormat.h"
#include "propstore/zkPropHandling.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zk {

class LogMsgWriter;

class DeviceBase {
public:
    // Positions of the device list entries.
    static constexpr uint16_t kDeviceClass = 0;
    static constexpr uint16_t kFamily = 1;
    static constexpr uint16_t kProduct = 2;
    static constexpr uint16_t kCapabilities = 3;
    static constexpr uint16_t kSerial = 4;
    static constexpr uint16_t kState = 5;
    static constexpr uint16_t kDeviceID = 6;
    static constexpr uint16_t kDeviceVersion = 7;
    static constexpr uint16_t kFirmwareVersion = 8;
    static constexpr uint16_t kLoadSettings = 9;
    static constexpr uint16_t kAutoLoadSettingOrder = 10;
    static constexpr uint16_t kInterfaceLayout = 11;
    static constexpr uint16_t kCustomDataDirectory = 12;
    static constexpr uint16_t kDriverLib = 13;
    static constexpr uint16_t kDefaultRequestCount = 14;
    static constexpr uint16_t kResultQueueCount = 15;
    static constexpr uint16_t kAllowUnrecommendedFeatures = 16;
    static constexpr uint16_t kAcquisitionStartStopBehaviour = 17;
    static constexpr uint16_t kUserControlledImageProcessingEnable = 18;
    static constexpr uint16_t kUserData = 19;
    static constexpr uint16_t kHWUpdateResult = 20;

    // Values of "State".
    static constexpr int32_t kStateAbsent = 0;
    static constexpr int32_t kStatePresent = 1;
    static constexpr int32_t kStateInitializing = 2;
    static constexpr int32_t kStateUnreachable = 3;
    static constexpr int32_t kStatePowerDown = 4;

    // The most request objects a device may ask for ("DefaultRequestCount").
    static constexpr int32_t kMaxRequestCount = 32767;

    // What the base publishes of a device.
    struct Identity {
        std::string product;
        std::string family;
        std::string serial; // the device key: names the list
        std::string driverLibraryName;
        std::string deviceVersion;
        uint32_t firmwareVersion = 0;
        std::string firmwareVersionText; // empty: the number alone
        uint32_t deviceID = 0;
        int32_t state = kStatePresent;
        int32_t deviceClass = 1;
        std::string logWriterName; // empty: made from the family and the device ID
        int32_t defaultRequestCount = 10;
    };

    virtual ~DeviceBase();
    DeviceBase(const DeviceBase&) = delete;
    DeviceBase& operator=(const DeviceBase&) = delete;

    // The device's own property list.
    uint32_t GetPropertyListHandle() const { return propertyList_; }
    // The handle of the entry at `position` of the device list (invalid when
    // the slot is empty).
    uint32_t GetEntry(uint16_t position) const;
    // The device's log writer; every driver object of the device logs
    // through it. Never null.
    LogMsgWriter* GetLogWriter() const;
    // True when "UserControlledImageProcessingEnable" (entry 18) is Yes (1).
    bool IsUserControlledImageProcessingEnabled() const;

    // The list that holds the device's internal callback methods:
    // `defaultHandle` unless a derived class knows a better one.
    virtual uint32_t GetCallbackListHandle(uint32_t defaultHandle) const { return defaultHandle; }
    // Writes a user-data table image to the device; -2127 (not available)
    // unless the device keeps user data.
    virtual int32_t WriteToHardware(const uint8_t* data, size_t size);
    // The name of the module whose version is published as the device
    // driver's version.
    virtual std::string GetDriverLibraryName() const = 0;
    // The size in bytes of the device's user-data memory (0: none).
    virtual uint32_t GetUserDataMemorySize() const { return 0; }
    // Makes the settings that must not change while the device is open
    // read-only (`deviceOpen`) or writable again. Entries missing from the
    // list are skipped.
    virtual void UpdateAccessState(bool deviceOpen);
    // True when a driver object opens the device, false when it releases
    // it: the access state follows.
    virtual void SetInUse(bool inUse) { UpdateAccessState(inUse); }

protected:
    // Creates the device list, named after the serial (the device key),
    // below the list `devicesList` names, and publishes the base's properties; `callbackList`
    // receives the internal callback methods (~0: the device list). Throws
    // EInvalidListID when either list is invalid, the zk::Ezk of any other
    // failing store call.
    DeviceBase(uint32_t devicesList, const Identity& identity, uint32_t callbackList);
    // A device whose list its derived class makes itself (test stand-ins):
    // `logWriter` null means the library's writer.
    DeviceBase(uint32_t propertyList, LogMsgWriter* logWriter);
    void SetPropertyListHandle(uint32_t propertyList) { propertyList_ = propertyList; }

public:
    // Positions inside an entry sub-list "Entry" of "UserData/Entries".
    static constexpr uint16_t kEntryName = 0;
    static constexpr uint16_t kEntryData = 1;
    static constexpr uint16_t kEntryAccess = 2;
    static constexpr uint16_t kEntryPassword = 3;
    static constexpr uint16_t kEntryValidated = 4;
    // Positions inside "UserData".
    static constexpr uint16_t kUserDataEntries = 0;
    static constexpr uint16_t kMemoryAvailable = 2;
    static constexpr uint16_t kMemoryConsumed = 3;

    // ---- user data (the table in the device's non-volatile memory) ---------------
    // Replaces the entries by those stored in the raw table image (none for
    // an unknown magic, a bad checksum or a damaged table), publishes them
    // below "UserData/Entries" and refreshes the memory counters. `entries`
    // receives what was found.
    void InterpretUserData(const uint8_t* data, size_t size, std::vector<UserDataEntry>& entries);
    // Writes "MemoryConsumed_bytes": 10 plus every entry's record size.
    void RefreshUserDataLists();
    // Re-derives which entry properties may be written (after any change of
    // an entry property) and refreshes the counters; reveals the data of a
    // read-protected entry once its password was given.
    int32_t UpdateUserData();
    // The validation handler of the entry texts: -2038 for a value that is
    // no text, a null text or a text beginning with '!'.
    int32_t ValidateUserData(uint32_t property, const zkPropValue* values, int32_t count);
    // Adds an empty, unvalidated entry: 0, or -2127 without user-data memory.
    int32_t CreateUserDataEntry();
    // Removes the entry at `index` (0: the first sub-list of "Entries");
    // throws zk::Ezk for a bad index, a corrupt table or a wrong password.
    int32_t DeleteUserDataEntry(int32_t index);
    // Packs the entries into a table image of exactly the memory size and
    // writes it to the device. 0 on success ("HWUpdateResult" 11); -2127
    // without user-data memory; -2108 when the entries do not fit (9);
    // -2122 for a corrupt table or a device that is not present (10); the
    // device write's status when it failed (10). Entries become validated
    // only when the device write succeeded.
    int32_t WriteUserDataToHardware();
    // The entry sub-lists of "Entries", first to last.
    std::vector<uint32_t> GetUserDataEntryLists() const;

protected:
    // What the device object keeps of an entry beside its published
    // properties: the password stored with it (never published) and, for a
    // read-protected entry, its data until the password was given.
    struct StoredEntry {
        std::string password;
        std::string data;
        bool revealed = true;
    };

private:
    // One entry as it would be stored.
    struct EntryRecord {
        std::string name, data, password;
        uint32_t access = 0;
        bool corrupt = false; // no stored entry for the sub-list
    };
    EntryRecord ReadEntryRecord(uint32_t subList) const;
    uint32_t AddEntrySublist(const UserDataEntry& entry, bool validated);
    void RemoveEntrySublists();
    void SetHWUpdateResult(int32_t value);
    static int32_t ValidateUserDataEntry(uint32_t component, const zkPropValue* context, int32_t contextCount,
                                         const zkPropValue* values, int32_t valueCount);

    // Method entries of the user-data methods (C boundary: nothing is thrown).
    static int32_t CreateUserDataEntryEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                            zkPropValue* result);
    static int32_t DeleteUserDataEntryEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                            zkPropValue* result);
    static int32_t WriteUserDataToHardwareEntry(const zkPropCallContext* call, zkPropValue* params,
                                                int32_t count, zkPropValue* result);
    static int32_t UpdateUserDataEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                       zkPropValue* result);
    int32_t OnCreateUserDataEntry(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*);
    int32_t OnDeleteUserDataEntry(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*);
    int32_t OnWriteUserDataToHardware(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*);
    int32_t OnUpdateUserData(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*);

    void CreateDeviceList(uint32_t devicesList, const std::string& name);
    void CreateProperties(const Identity& identity);
    void CreateUserDataLists(uint32_t callbackList);
    void CreateLogWriter(const Identity& identity);

    uint32_t propertyList_;
    bool ownsList_ = false;
    uint32_t memoryConsumed_ = 0xFFFFFFFFu;
    uint32_t state_ = 0xFFFFFFFFu;
    uint32_t hwUpdateResult_ = 0xFFFFFFFFu;
    uint32_t updateUserDataMethod_ = 0xFFFFFFFFu;
    uint32_t entriesList_ = 0xFFFFFFFFu;
    uint32_t validationCallback_ = 0xFFFFFFFFu;
    // Entry sub-list handle -> what is kept of the entry.
    std::map<uint32_t, StoredEntry> storedEntries_;
    bool updatingUserData_ = false;
    std::unique_ptr<LogMsgWriter> ownLogWriter_;
    LogMsgWriter* logWriter_;
};

} // namespace zk
