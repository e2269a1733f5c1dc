// The maker's manufacturer set-up methods: identity, sensor data and
// key/value data written into the device's registers, each committed where
// the family needs it. Published only when the features file switches them
// on and the family has the registers.
#include "discovery/DeviceTorvane.h"

#include "discovery/DeviceProperties.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MACUtilities.h"
#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GVCPTimeoutScope.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zk {
namespace {

constexpr uint32_t kSetupTimeoutMs = 5000;
constexpr int32_t kNoObject = -2111;
constexpr int32_t kBadParameter = -2112;
constexpr int32_t kTooFewParameters = -2113;
constexpr int32_t kException = -2124;
constexpr int32_t kFamilyNotServed = -2126;
constexpr int32_t kNoDevice = -2140;
constexpr int32_t kWriteFailed = -2122;
constexpr int32_t kTooLong = -2108;

// Family 0x10002 (S line).
constexpr uint64_t kSManufacturerMode = 0xB6054010;
constexpr uint64_t kSManufacturerName = 0xB0001000;
constexpr uint64_t kSDeviceType = 0xB0001020;
constexpr uint64_t kSSerial = 0xB00010B0;
constexpr uint64_t kSMacHigh = 0xB0001100;
constexpr uint64_t kSMacLow = 0xB0001104;
constexpr uint64_t kSFlashCommand = 0xB0000064;
constexpr uint32_t kSFlashValue = 32;
// The 0x108xxxx layout.
constexpr uint64_t kRegSerial = 0x1080000;
constexpr uint64_t kRegDeviceVersion = 0x1080010;
constexpr uint64_t kRegDeviceType = 0x1080030;
constexpr uint64_t kRegCommit = 0x1080050;
constexpr uint64_t kRegFirmwareStorage = 0x10800DC;
constexpr uint64_t kRegMacOffsetHigh = 0x10802F4;
constexpr uint64_t kRegMacOffsetLow = 0x10802F8;
constexpr uint32_t kRegSerialSize = 16;
constexpr uint32_t kRegTextSize = 32;

// Key/value locations of a family.
struct DataLocations {
    uint64_t intLocation, stringLocation, keyLocation;
    uint32_t maxLength;
    bool timeoutScope;
};
constexpr DataLocations kLine108Data{0x1080064, 0x1080068, 0x10800A8, 64, true};
constexpr DataLocations kPellix3Data{0x108026C, 0x1080270, 0x1080290, 32, false};

// Keys of the data methods.
constexpr uint32_t kKeyDeviceRevision = 35;
constexpr uint32_t kKeyDevicePartNumber = 36;
constexpr uint32_t kKeySensorRevisionMajor = 19;
constexpr uint32_t kKeySensorRevisionMinor = 20;
constexpr uint32_t kKeySensorCode = 21;
constexpr uint32_t kKeyZkSerial = 99;

bool InRange(uint32_t code, uint32_t first, uint32_t last) {
    return code >= first && code <= last;
}

bool IsLine108(uint32_t family) {
    return family == 0x10003 || InRange(family, 0x10005, 0x1000a) || family == 0x50000;
}

const DataLocations* DataLocationsOf(uint32_t family) {
    if (family == 0x10003 || family == 0x10008 || family == 0x1000a)
        return &kLine108Data;
    if (family == 0x20000)
        return &kPellix3Data;
    return nullptr;
}

uint32_t BigEndian(uint32_t value) {
    return HostToNetwork32(value);
}

// The pieces of a text split at every `separator` (an empty text: none).
std::vector<std::string> SplitAll(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

// A decimal number that fills the whole text.
bool ParseDecimal(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 10)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Six ':'-separated groups of one or two hexadecimal digits.
bool IsMACText(const std::string& text) {
    const std::vector<std::string> groups = SplitAll(text, ':');
    if (groups.size() != 6)
        return false;
    for (const std::string& g : groups) {
        if (g.empty() || g.size() > 2)
            return false;
        for (const char c : g)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
    }
    return true;
}

// ---- the entries' argument checks --------------------------------------------------

enum class Arg { Int, Text };

// -2111 / -2113 / -2112 as the store-facing contract gives them; 0 when the
// arguments can be taken. `object` receives the device.
int32_t CheckArguments(const char* entry, const zkPropValue* params, int32_t count,
                       std::initializer_list<Arg> kinds, DeviceTorvane*& object) {
    object = nullptr;
    if (!params || params[0].kind != ZKPROP_KIND_POINTER || !params[0].v.p)
        return kNoObject;
    object = static_cast<DeviceTorvane*>(params[0].v.p);
    const int32_t need = static_cast<int32_t>(kinds.size());
    const int32_t got = count - 1;
    if (got < need) {
        object->GetLogWriter()->writeError("%s: ERROR!!! Too few parameters(got %d, need %d).\n", entry,
                                           got < 0 ? 0 : got, need);
        return kTooFewParameters;
    }
    int32_t i = 1;
    for (const Arg kind : kinds) {
        const zkPropValue& p = params[i++];
        const bool fits =
            kind == Arg::Int ? p.kind == ZKPROP_KIND_INT32 : p.kind == ZKPROP_KIND_TEXT && p.v.s != nullptr;
        if (!fits) {
            object->GetLogWriter()->writeError("%s: ERROR!!! Input parameter invalid.\n", entry);
            return kBadParameter;
        }
    }
    return 0;
}

// Runs a worker and turns what it throws into -2124.
template <class Body>
int32_t RunWorker(const char* entry, DeviceTorvane* object, Body&& body) noexcept {
    try {
        return body();
    } catch (const Ezk& e) {
        try {
            object->GetLogWriter()->writeError("%s: Exception: %s(%d)\n", entry, e.getMessage().c_str(),
                                               e.getErrorCode());
        } catch (...) {
        }
        return kException;
    } catch (...) {
        try {
            object->GetLogWriter()->writeError("%s: Exception: %s(%d)\n", entry, "unknown exception",
                                               kException);
        } catch (...) {
        }
        return kException;
    }
}

std::string DataDocumentation(uint32_t family) {
    struct Key {
        uint32_t key;
        const char* name;
        const char* kind;
    };
    static const Key common[] = {
        {0x11, "SensorType", "int, i.e. short"},
        {0x12, "SensorColor", "int, i.e. short"},
        {0x13, "SensorRevisionMajor", "int, i.e. short"},
        {0x14, "SensorRevisionMinor", "int, i.e. short"},
        {0x15, "SensorCode", "int, i.e. char"},
        {0x16, "SensorReserved", "int, i.e. char"},
        {0x21, "DeviceSerial", "string[8]"},
        {0x22, "DeviceProductName", "string[32]"},
        {0x23, "DeviceRevision", "string[4]"},
        {0x24, "DevicePartNumber", "string[29]"},
    };
    static const Key pellix3[] = {
        {0x61, "DevicePX3Flags", "int, i.e. char"},
        {0x62, "DevicePX3OffsetInProductName", "int, i.e. char"},
        {0x63, "DevicePX3ZkSerial", "string[8]"},
        {0x64, "DevicePX31UserSetDefault", "int, i.e. char"},
    };
    static const Key version = {0x81, "version of the zkGenTLConsumer library communicating with the device",
                                "int, 0xAABBBBCC for major, minor, release"};
    static const Key boards[] = {
        {0x101, "DeviceTVNXMainBoardRevision", "int, i.e. short.short"},
        {0x102, "DeviceTVNXSensorAdapterBoardRevision", "int, i.e. short.short"},
        {0x103, "DeviceTVNXIOBoardRevision", "int, i.e. short.short"},
        {0x104, "DeviceTVNXMainBoardItemNumber", "int"},
        {0x105, "DeviceTVNXSensorAdapterBoardItemNumber", "int"},
        {0x106, "DeviceTVNXIOBoardItemNumber", "int"},
        {0x107, "DeviceTVNXMainBoardSerialNumber", "int"},
        {0x108, "DeviceTVNXSensorAdapterBoardSerialNumber", "int"},
        {0x109, "DeviceTVNXIOBoardSerialNumber", "int"},
        {0x10A, "DeviceTVNXIOBoardType", "int"},
        {0x10B, "DeviceTVNXSensorAdapterBoardType", "int"},
        {0x10C, "DeviceTVNXMainBoardType", "int"},
    };
    std::string text = "SetData( key, value )\n\nwhere key is in\n";
    const auto line = [&](const Key& k) {
        text += FormatString("    0x%X - %u - %s\t\t - (%s)\n", k.key, k.key, k.name, k.kind);
    };
    for (const Key& k : common)
        line(k);
    if (family == 0x20000)
        for (const Key& k : pellix3)
            line(k);
    line(version);
    if (family == 0x1000a)
        for (const Key& k : boards)
            line(k);
    return text;
}

} // namespace

// ---- publishing ----------------------------------------------------------------------

void DeviceTorvane::ReadSetupSettings(uint32_t section) {
    const auto readWord = [&](const char* name) -> std::optional<uint32_t> {
        const uint32_t h = FindMember(section, name, 6);
        if (h == kInvalidHandle)
            return std::nullopt;
        return static_cast<uint32_t>(ReadIntProperty(h));
    };
    setup_.sectionUnlockWord = readWord("ZKCustomDataUnlockWord");
    setup_.sectionLockWord = readWord("ZKCustomDataLockWord");
    setup_.manufacturerModeValue = readWord("ManufacturerModeEnableValue");
    setup_.identityCommitValue = readWord("IdentityCommitValue");
    setup_.sensorCommitValue = readWord("SensorCommitValue");
    if (const uint32_t h = FindMember(section, "ManufacturerCompanyName", 6); h != kInvalidHandle)
        setup_.companyName = ReadStringValue(h);
}

void DeviceTorvane::PublishSetupMethods(uint32_t section) {
    const auto switchedOn = [&](const char* name) {
        const uint32_t h = FindMember(section, name, 6);
        return h != kInvalidHandle && ReadIntProperty(h) != 0;
    };
    const uint32_t f = familyCode_;
    const bool line108 = IsLine108(f);
    const uint32_t list = GetPropertyListHandle();
    zkPropValue self{};
    self.kind = ZKPROP_KIND_POINTER;
    self.v.p = this;
    const auto publish = [&](uint16_t position, const char* name, zkPropMethodFn entry,
                             const std::string& documentation) {
        uint32_t method = kInvalidHandle;
        CreateMethodInList(list, method, name, entry, self, 1, 1, position);
        if (!documentation.empty())
            SetComponentDocString(method, documentation);
    };
    if (switchedOn("RegisterSetSerialAndTypeFunction") && (f == 0x10002 || line108 || f == 0x20000))
        publish(kSetSerialAndType, "SetSerialAndType@iss", &SetSerialAndTypeStub,
                f == 0x20000
                    ? "This function can be used to set serial (first string parameter) and type (second "
                      "string parameter). It is also possible to add a ZK specific serial number if the "
                      "customer wants to have a customized serial number. To do so, append the ZK serial "
                      "number with a '_' to the first string parameter. Example: 'WHATEVER_FF001234'."
                    : "");
    const bool sensorFamilies = line108 || f == 0x20000;
    // The sensor table that names the types belongs to the device functions.
    if (switchedOn("RegisterSetSensorTypeAndColorFunction") && sensorFamilies)
        publish(kSetSensorTypeAndColor, "SetSensorTypeAndColor@iii", &SetSensorTypeAndColorStub, "");
    if (switchedOn("RegisterSetDeviceVersionFunction") && sensorFamilies)
        publish(kSetDeviceVersion, "SetDeviceVersion@is", &SetDeviceVersionAndPartNumberStub,
                "The string parameter holds the device version. It is also possible to add the part number "
                "('Artikelnummer') using a '_' followed by the part number.");
    if (switchedOn("RegisterSetManufacturerAndMACFunction") && (f == 0x10002 || f == 0x10003))
        publish(kSetManufacturerAndMAC, "SetManufacturerAndMACFunction@iss", &SetManufacturerAndMACStub,
                f == 0x10003
                    ? "Setting the Manufacturer currently is not supported(must be 'ZOVE')! The MAC is NOT "
                      "the actual MAC address but an offset. The numerical part of the serial number will "
                      "be added to it!"
                    : "");
    if (switchedOn("RegisterSetFirmwareStorageLocationFunction") &&
        (f == 0x10003 || InRange(f, 0x10005, 0x1000a)))
        publish(kSetFirmwareStorageLocation, "SetFirmwareStorageLocation@ii", &SetFirmwareStorageLocationStub,
                "");
    if (switchedOn("RegisterSetSensorRevisionAndCodeFunction") &&
        (f == 0x10003 || f == 0x10008 || f == 0x1000a || f == 0x20000 || f == 0x50000))
        publish(
            kSetSensorRevisionAndCode, "SetSensorRevisionAndCode@iss", &SetSensorRevisionAndCodeStub,
            "First string parameter holds the device version; must be of 'a.b' format (a=major, "
            "b=minor).\nSecond string parameter holds the additional sensor code; set to '0' if unknown or "
            "irrelevant.");
    if (const uint32_t h = FindMember(section, "UnlockZKCustomData", 6); h != kInvalidHandle)
        WriteIntProperty(AddTranslationEntries(
                             CreateDeviceProperty(list, kUnlockZKCustomData,
                                                  {"UnlockZKCustomData", kKindInt32, kFlagsHiddenReadOnly}),
                             {{"No", 0}, {"Yes", 1}}),
                         ReadIntProperty(h) != 0 ? 1 : 0);
    if (switchedOn("RegisterSetDataFunctions") && (f == 0x10002 || line108 || f == 0x20000)) {
        const std::string documentation = DataDocumentation(f);
        publish(kSetIntData, "SetIntData@iii", &SetIntDataStub, documentation);
        publish(kSetStrData, "SetStrData@iis", &SetStrDataStub, documentation);
    }
}

// ---- helpers -------------------------------------------------------------------------

template <class Body>
int32_t DeviceTorvane::WithOpenDevice(Body&& body) {
    const ScopedOpen scope(*this, kAccessControl);
    if (!m_hDev || !m_hPort)
        return kNoDevice;
    return body();
}

int32_t DeviceTorvane::WriteRegister32(uint64_t address, uint32_t bytesInDeviceOrder) {
    size_t size = sizeof bytesInDeviceOrder;
    return adapter_->pGCWritePort_(m_hPort, address, &bytesInDeviceOrder, &size);
}

bool DeviceTorvane::RequireSetting(const std::optional<uint32_t>& value, const char* name,
                                   const char* function) {
    if (value)
        return true;
    GetLogWriter()->writeError("%s: ERROR: The features file does not configure '%s'.\n", function, name);
    return false;
}

int32_t DeviceTorvane::WriteStringRegister(uint64_t address, uint32_t registerSize, const std::string& text) {
    if (text.size() > registerSize) {
        const std::string message =
            FormatString("The string value you are trying to set is too long! The register size is %u bytes "
                         "while the value "
                         "you are trying to set ('%s') is %u bytes long",
                         registerSize, text.c_str(), static_cast<unsigned>(text.size()));
        GetLogWriter()->writeError("%s(%d): %s.\n", "zk::DeviceTorvane::WriteStringRegister", __LINE__,
                                   message.c_str());
        zkPropLib::SetLastError(kTooLong, message.c_str());
        return kTooLong;
    }
    std::vector<char> buffer(registerSize, 0);
    std::memcpy(buffer.data(), text.data(), text.size());
    size_t size = buffer.size();
    const GenTL::GC_ERROR rc = adapter_->pGCWritePort_(m_hPort, address, buffer.data(), &size);
    if (rc != GenTL::GC_ERR_SUCCESS)
        GetLogWriter()->writeError("%s: ERROR: Failed to write %d bytes to device(%d) at address 0x%x.\n",
                                   "zk::DeviceTorvane::WriteStringRegister", static_cast<int>(registerSize),
                                   rc, static_cast<unsigned>(address));
    return rc;
}

// ---- key/value data ------------------------------------------------------------------

int32_t DeviceTorvane::DoSetIntData(uint32_t key, uint32_t value, uint64_t intLocation,
                                    uint64_t keyLocation) {
    const char* const function = "zk::DeviceTorvane::DoSetIntData";
    GenTL::GC_ERROR rc = WriteRegister32(intLocation, ConvertToDeviceByteOrder(value));
    if (rc != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to int location(%d).\n", function, rc);
        return kWriteFailed;
    }
    rc = WriteRegister32(keyLocation, ConvertToDeviceByteOrder(key));
    if (rc != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to key location(%d).\n", function, rc);
        return kWriteFailed;
    }
    return 0;
}

int32_t DeviceTorvane::DoSetStrData(uint32_t key, const std::string& text, uint64_t stringLocation,
                                    uint64_t keyLocation, uint32_t maxLength) {
    const char* const function = "zk::DeviceTorvane::DoSetStrData";
    if (text.size() > maxLength) {
        GetLogWriter()->writeError("%s: ERROR: Input string too long(%d, allowed is only %d).\n", function,
                                   static_cast<int>(text.size()), static_cast<int>(maxLength));
        return kTooLong;
    }
    // The key stores whatever the data location holds: never after a
    // failed text write.
    if (const int32_t rc = WriteStringRegister(stringLocation, maxLength, text); rc != 0)
        return rc == kTooLong ? kTooLong : kWriteFailed;
    const GenTL::GC_ERROR rc = WriteRegister32(keyLocation, ConvertToDeviceByteOrder(key));
    if (rc != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to key location(%d).\n", function, rc);
        return kWriteFailed;
    }
    return 0;
}

int32_t DeviceTorvane::SetIntData(uint32_t key, uint32_t value) {
    const DataLocations* at = DataLocationsOf(familyCode_);
    if (!at)
        return kFamilyNotServed;
    return WithOpenDevice([&] {
        std::optional<GVCPTimeoutScope> timeout;
        if (at->timeoutScope)
            timeout.emplace(kSetupTimeoutMs, adapter_, m_hDev, GetLogWriter());
        return DoSetIntData(key, value, at->intLocation, at->keyLocation);
    });
}

int32_t DeviceTorvane::SetStrData(uint32_t key, const std::string& text) {
    const DataLocations* at = DataLocationsOf(familyCode_);
    if (!at)
        return kFamilyNotServed;
    if (text.size() > at->maxLength) {
        GetLogWriter()->writeError("%s: ERROR: Input string too long(%d, allowed is only %d).\n",
                                   "zk::DeviceTorvane::DoSetStrData", static_cast<int>(text.size()),
                                   static_cast<int>(at->maxLength));
        return kTooLong;
    }
    return WithOpenDevice([&] {
        std::optional<GVCPTimeoutScope> timeout;
        if (at->timeoutScope)
            timeout.emplace(kSetupTimeoutMs, adapter_, m_hDev, GetLogWriter());
        return DoSetStrData(key, text, at->stringLocation, at->keyLocation, at->maxLength);
    });
}

// ---- sensor data ---------------------------------------------------------------------

int32_t DeviceTorvane::DoSetSensorTypeAndColor(uint32_t type, uint32_t colour, uint64_t typeLocation,
                                               uint64_t colourLocation) {
    const char* const function = "zk::DeviceTorvane::DoSetSensorTypeAndColor";
    GenTL::GC_ERROR rc = WriteRegister32(typeLocation, ConvertToDeviceByteOrder(type));
    if (rc != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to sensor type location(%d).\n",
                                   function, rc);
        return kWriteFailed;
    }
    rc = WriteRegister32(colourLocation, ConvertToDeviceByteOrder(colour));
    if (rc != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError(
            "%s: ERROR: Failed to apply changes to sensor color option location(%d).\n", function, rc);
        return kWriteFailed;
    }
    rc = WriteRegister32(kRegCommit, ConvertToDeviceByteOrder(*setup_.sensorCommitValue));
    if (rc != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to flash(%d).\n", function, rc);
        return kWriteFailed;
    }
    return 0;
}

int32_t DeviceTorvane::SetSensorTypeAndColor(uint32_t type, uint32_t colour) {
    const char* const function = "zk::DeviceTorvane::SetSensorTypeAndColor";
    const bool pellix3 = familyCode_ == 0x20000;
    if (!pellix3 && !IsLine108(familyCode_))
        return kFamilyNotServed;
    if (!RequireSetting(setup_.sensorCommitValue, "SensorCommitValue", function))
        return kWriteFailed;
    return WithOpenDevice([&] {
        if (pellix3)
            return DoSetSensorTypeAndColor(type, colour, 0x1080264, 0x1080268);
        const GVCPTimeoutScope timeout(kSetupTimeoutMs, adapter_, m_hDev, GetLogWriter());
        return DoSetSensorTypeAndColor(type, colour, 0x108005C, 0x1080060);
    });
}

// ---- serial and type -----------------------------------------------------------------

int32_t DeviceTorvane::EnterManufacturerMode(const char* function) {
    const GenTL::GC_ERROR rc = WriteRegister32(kSManufacturerMode, BigEndian(*setup_.manufacturerModeValue));
    if (rc == GenTL::GC_ERR_SUCCESS)
        return 0;
    const std::string text = FormatString("ERROR: Failed to switch to manufacturer mode(%d)", rc);
    WriteIntProperty(GetEntry(kHWUpdateResult), 2);
    GetLogWriter()->writeError("%s: %s.\n", function, text.c_str());
    return kWriteFailed;
}

int32_t DeviceTorvane::SetSerialAndTypeSLine(const std::string& serial, const std::string& type) {
    const char* const function = "zk::DeviceTorvane::DoSetSerialAndType";
    if (const int32_t rc = EnterManufacturerMode(function))
        return rc;
    int32_t result = 0;
    int32_t rc = WriteStringRegister(kSSerial, kRegSerialSize, serial);
    if (rc == 0)
        rc = WriteStringRegister(kSDeviceType, kRegTextSize, type);
    if (rc != 0) {
        // Nothing is stored in flash after a failed text write.
        result = rc == kTooLong ? kTooLong : kWriteFailed;
    } else if (const GenTL::GC_ERROR flash = WriteRegister32(kSFlashCommand, BigEndian(kSFlashValue));
               flash != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to flash(%d).\n", function, flash);
        result = kWriteFailed;
    }
    if (const GenTL::GC_ERROR off = WriteRegister32(kSManufacturerMode, 0); off != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError("%s: ERROR: Failed to switch off manufacturer mode(%d).\n", function, off);
        result = kWriteFailed;
    }
    return result;
}

int32_t DeviceTorvane::SetSerialAndTypeCommonTail(const char* function, int32_t previous,
                                                  const std::string& type) {
    int32_t rc = previous;
    if (rc == 0)
        rc = WriteStringRegister(kRegDeviceType, kRegTextSize, type);
    if (rc != 0) {
        // A failed text write is reported and nothing is committed.
        GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to flash(%d).\n", function, rc);
        return rc == kTooLong ? kTooLong : kWriteFailed;
    }
    const GenTL::GC_ERROR commit =
        WriteRegister32(kRegCommit, ConvertToDeviceByteOrder(*setup_.identityCommitValue));
    if (commit != GenTL::GC_ERR_SUCCESS) {
        GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to flash(%d).\n", function, commit);
        return kWriteFailed;
    }
    return 0;
}

int32_t DeviceTorvane::DoSetSerialAndType(const std::string& serial, const std::string& type) {
    const char* const function = "zk::DeviceTorvane::DoSetSerialAndType";
    if (familyCode_ == 0x10002)
        return SetSerialAndTypeSLine(serial, type);
    if (IsLine108(familyCode_))
        return SetSerialAndTypeCommonTail(function, WriteStringRegister(kRegSerial, kRegSerialSize, serial),
                                          type);
    if (familyCode_ != 0x20000)
        return 0;
    const std::vector<std::string> pieces = SplitAll(serial, '_');
    if (pieces.size() > 2) {
        GetLogWriter()->writeError("%s: ERROR: Too many parameters '%s'!\n", function, serial.c_str());
        return kTooFewParameters;
    }
    std::string own;
    int32_t rc = 0;
    if (pieces.size() == 1) {
        own = pieces[0];
        if (serial.size() > own.size() && serial.back() == '_')
            rc = DoSetStrData(kKeyZkSerial, "", kPellix3Data.stringLocation, kPellix3Data.keyLocation,
                              kPellix3Data.maxLength);
    } else if (pieces.size() == 2) {
        own = pieces[0];
        rc = DoSetStrData(kKeyZkSerial, pieces[1], kPellix3Data.stringLocation, kPellix3Data.keyLocation,
                          kPellix3Data.maxLength);
    }
    if (rc == 0)
        rc = WriteStringRegister(kRegSerial, kRegSerialSize, own);
    return SetSerialAndTypeCommonTail(function, rc, type);
}

int32_t DeviceTorvane::SetSerialAndType(const std::string& serial, const std::string& type) {
    const char* const function = "zk::DeviceTorvane::DoSetSerialAndType";
    const uint32_t f = familyCode_;
    if (f != 0x10002 && f != 0x20000 && !IsLine108(f))
        return kFamilyNotServed;
    if (f == 0x10002 &&
        !RequireSetting(setup_.manufacturerModeValue, "ManufacturerModeEnableValue", function))
        return kWriteFailed;
    if (f != 0x10002 && !RequireSetting(setup_.identityCommitValue, "IdentityCommitValue", function))
        return kWriteFailed;
    if (f == 0x20000 && SplitAll(serial, '_').size() > 2) {
        // Refused before the device is opened: nothing is written.
        GetLogWriter()->writeError("%s: ERROR: Too many parameters '%s'!\n", function, serial.c_str());
        return kTooFewParameters;
    }
    return WithOpenDevice([&] {
        if (f == 0x20000)
            return DoSetSerialAndType(serial, type);
        const GVCPTimeoutScope timeout(kSetupTimeoutMs, adapter_, m_hDev, GetLogWriter());
        return DoSetSerialAndType(serial, type);
    });
}

// ---- device version and part number ------------------------------------------------

int32_t DeviceTorvane::SetDeviceVersionAndPartNumber(const std::string& text) {
    const char* const function = "zk::DeviceTorvane::SetDeviceVersionAndPartNumber";
    if (familyCode_ == 0x20000) {
        const std::vector<std::string> pieces = SplitAll(text, '_');
        if (pieces.size() > 2) {
            GetLogWriter()->writeError("%s: ERROR: Too many parameters '%s'!\n", function, text.c_str());
            return kTooFewParameters;
        }
        return WithOpenDevice([&] {
            const auto set = [&](uint32_t key, const std::string& value) {
                return DoSetStrData(key, value, kPellix3Data.stringLocation, kPellix3Data.keyLocation,
                                    kPellix3Data.maxLength);
            };
            int32_t rc = 0;
            if (pieces.empty()) {
                rc = set(kKeyDeviceRevision, "");
            } else {
                rc = set(kKeyDeviceRevision, pieces[0]);
                if (rc == 0 && pieces.size() == 2)
                    rc = set(kKeyDevicePartNumber, pieces[1]);
                else if (rc == 0 && text.size() > pieces[0].size() && text.back() == '_')
                    rc = set(kKeyDevicePartNumber, "");
            }
            return rc == 0 ? 0 : (rc == kTooLong ? kTooLong : kWriteFailed);
        });
    }
    if (!IsLine108(familyCode_))
        return kFamilyNotServed;
    if (!RequireSetting(setup_.identityCommitValue, "IdentityCommitValue", function))
        return kWriteFailed;
    return WithOpenDevice([&] {
        if (const int32_t rc = WriteStringRegister(kRegDeviceVersion, kRegTextSize, text); rc != 0)
            return rc == kTooLong ? kTooLong : kWriteFailed;
        const GenTL::GC_ERROR commit = WriteRegister32(kRegCommit, BigEndian(*setup_.identityCommitValue));
        if (commit != GenTL::GC_ERR_SUCCESS) {
            GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to flash(%d).\n", function,
                                       commit);
            return kWriteFailed;
        }
        return 0;
    });
}

// ---- manufacturer and MAC ------------------------------------------------------------

int32_t DeviceTorvane::SetManufacturerAndMACSLine(const std::string& manufacturer, uint64_t mac) {
    const char* const function = "zk::DeviceTorvane::SetManufacturerAndMAC";
    if (const int32_t rc = EnterManufacturerMode(function))
        return rc;
    int32_t result = 0;
    const std::string name = manufacturer == "zk" ? *setup_.companyName : manufacturer;
    if (WriteStringRegister(kSManufacturerName, kRegTextSize, name) != 0)
        result = kWriteFailed;
    if (const GenTL::GC_ERROR rc = WriteRegister32(kSMacHigh, BigEndian(static_cast<uint32_t>(mac >> 32)))) {
        GetLogWriter()->writeError("%s: ERROR: Failed to write upper 2 bytes of MAC address(%d).\n", function,
                                   rc);
        result = kWriteFailed;
    }
    if (const GenTL::GC_ERROR rc = WriteRegister32(kSMacLow, BigEndian(static_cast<uint32_t>(mac)))) {
        GetLogWriter()->writeError("%s: ERROR: Failed to write lower 4 bytes of MAC address(%d).\n", function,
                                   rc);
        result = kWriteFailed;
    }
    const GVCPTimeoutScope timeout(kSetupTimeoutMs, adapter_, m_hDev, GetLogWriter());
    if (const GenTL::GC_ERROR rc = WriteRegister32(kSFlashCommand, BigEndian(kSFlashValue))) {
        GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to flash(%d).\n", function, rc);
        result = kWriteFailed;
    }
    if (const GenTL::GC_ERROR rc = WriteRegister32(kSManufacturerMode, 0)) {
        GetLogWriter()->writeError("%s: ERROR: Failed to switch off manufacturer mode(%d).\n", function, rc);
        result = kWriteFailed;
    }
    return result;
}

int32_t DeviceTorvane::SetManufacturerAndMACLine108(const std::string& manufacturer, uint64_t mac) {
    const char* const function = "zk::DeviceTorvane::SetManufacturerAndMAC";
    if (manufacturer != "ZOVE") {
        const std::string text =
            FormatString("I told you currently 'manufacturer' must be 'ZOVE' but you tried to set it to '%s'",
                         manufacturer.c_str());
        GetLogWriter()->writeError("%s(%d): %s.\n", function, 1797, text.c_str());
        zkPropLib::SetLastError(kWriteFailed, text.c_str());
        return kWriteFailed;
    }
    return WithOpenDevice([&] {
        if (const GenTL::GC_ERROR rc =
                WriteRegister32(kRegMacOffsetHigh, BigEndian(static_cast<uint32_t>(mac >> 32)))) {
            GetLogWriter()->writeError(
                "%s: ERROR: Failed to write upper 2 bytes of MAC address offset(%d).\n", function, rc);
            return kWriteFailed;
        }
        if (const GenTL::GC_ERROR rc =
                WriteRegister32(kRegMacOffsetLow, BigEndian(static_cast<uint32_t>(mac)))) {
            GetLogWriter()->writeError(
                "%s: ERROR: Failed to write lower 4 bytes of MAC address offset(%d).\n", function, rc);
            return kWriteFailed;
        }
        const GVCPTimeoutScope timeout(kSetupTimeoutMs, adapter_, m_hDev, GetLogWriter());
        if (const GenTL::GC_ERROR rc =
                WriteRegister32(kRegCommit, ConvertToDeviceByteOrder(*setup_.identityCommitValue))) {
            GetLogWriter()->writeError("%s: ERROR: Failed to apply changes to EEPROM(%d).\n", function, rc);
            return kWriteFailed;
        }
        return 0;
    });
}

int32_t DeviceTorvane::SetManufacturerAndMAC(const std::string& manufacturer, const std::string& macText) {
    const char* const function = "zk::DeviceTorvane::SetManufacturerAndMAC";
    if (familyCode_ != 0x10002 && familyCode_ != 0x10003)
        return kFamilyNotServed;
    const uint64_t mac = MACFromString(macText);
    if (!IsMACText(macText)) {
        GetLogWriter()->writeError("%s: ERROR: Invalid MAC address '%s'.\n", function, macText.c_str());
        return kTooFewParameters;
    }
    if (familyCode_ == 0x10003) {
        if (!RequireSetting(setup_.identityCommitValue, "IdentityCommitValue", function))
            return kWriteFailed;
        return SetManufacturerAndMACLine108(manufacturer, mac);
    }
    if (!RequireSetting(setup_.manufacturerModeValue, "ManufacturerModeEnableValue", function))
        return kWriteFailed;
    if (manufacturer == "zk" && !setup_.companyName) {
        GetLogWriter()->writeError("%s: ERROR: The features file does not configure '%s'.\n", function,
                                   "ManufacturerCompanyName");
        return kWriteFailed;
    }
    return WithOpenDevice([&] { return SetManufacturerAndMACSLine(manufacturer, mac); });
}

// ---- firmware storage and sensor revision --------------------------------------------

int32_t DeviceTorvane::SetFirmwareStorageLocation(uint32_t location) {
    if (familyCode_ != 0x10003 && !InRange(familyCode_, 0x10005, 0x1000a))
        return kFamilyNotServed;
    return WithOpenDevice([&] {
        if (const GenTL::GC_ERROR rc = WriteRegister32(kRegFirmwareStorage, BigEndian(location))) {
            GetLogWriter()->writeError(
                "%s: ERROR: Failed to apply changes to firmware storage location(%d).\n",
                "zk::DeviceTorvane::SetFirmwareStorageLocation", rc);
            return kWriteFailed;
        }
        return 0;
    });
}

int32_t DeviceTorvane::SetSensorRevisionAndCode(const std::string& revision, const std::string& code) {
    const char* const function = "zk::DeviceTorvane::SetSensorRevisionAndCode";
    const uint32_t f = familyCode_;
    if (f != 0x10003 && f != 0x1000a && f != 0x20000 && f != 0x50000)
        return kFamilyNotServed;
    const std::vector<std::string> pieces = SplitAll(revision, '.');
    uint32_t major = 0, minor = 0, sensorCode = 0;
    if (pieces.size() != 2 || !ParseDecimal(pieces[0], major) || !ParseDecimal(pieces[1], minor)) {
        GetLogWriter()->writeError(
            "%s: ERROR: Wrong revision format, must be major.minor e.g. 1.0 but was '%s'!\n", function,
            revision.c_str());
        return kTooFewParameters;
    }
    if (!ParseDecimal(code, sensorCode)) {
        GetLogWriter()->writeError(
            "%s: ERROR: Wrong sensor code format, must be a decimal number but was '%s'!\n", function,
            code.c_str());
        return kTooFewParameters;
    }
    const int32_t a = SetIntData(kKeySensorRevisionMajor, major);
    const int32_t b = SetIntData(kKeySensorRevisionMinor, minor);
    const int32_t c = SetIntData(kKeySensorCode, sensorCode);
    return (a == 0 && b == 0 && c == 0) ? 0 : (a | b | c);
}

// ---- method entries ------------------------------------------------------------------

int32_t DeviceTorvane::SetSerialAndTypeStub(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                            zkPropValue*) {
    const char* const entry = "zk::DeviceTorvane::SetSerialAndTypeStub";
    DeviceTorvane* d = nullptr;
    if (const int32_t rc = CheckArguments(entry, params, count, {Arg::Text, Arg::Text}, d))
        return rc;
    const std::string serial = params[1].v.s, type = params[2].v.s;
    return RunWorker(entry, d, [&] { return d->SetSerialAndType(serial, type); });
}

int32_t DeviceTorvane::SetSensorTypeAndColorStub(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                                 zkPropValue*) {
    const char* const entry = "zk::DeviceTorvane::SetSensorTypeAndColorStub";
    DeviceTorvane* d = nullptr;
    if (const int32_t rc = CheckArguments(entry, params, count, {Arg::Int, Arg::Int}, d))
        return rc;
    const auto type = static_cast<uint32_t>(params[1].v.i32), colour = static_cast<uint32_t>(params[2].v.i32);
    return RunWorker(entry, d, [&] { return d->SetSensorTypeAndColor(type, colour); });
}

int32_t DeviceTorvane::SetDeviceVersionAndPartNumberStub(const zkPropCallContext*, zkPropValue* params,
                                                         int32_t count, zkPropValue*) {
    const char* const entry = "zk::DeviceTorvane::SetDeviceVersionAndPartNumberStub";
    DeviceTorvane* d = nullptr;
    if (const int32_t rc = CheckArguments(entry, params, count, {Arg::Text}, d))
        return rc;
    const std::string text = params[1].v.s;
    return RunWorker(entry, d, [&] { return d->SetDeviceVersionAndPartNumber(text); });
}

int32_t DeviceTorvane::SetManufacturerAndMACStub(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                                 zkPropValue*) {
    const char* const entry = "zk::DeviceTorvane::SetManufacturerAndMACStub";
    DeviceTorvane* d = nullptr;
    if (const int32_t rc = CheckArguments(entry, params, count, {Arg::Text, Arg::Text}, d))
        return rc;
    const std::string manufacturer = params[1].v.s, mac = params[2].v.s;
    return RunWorker(entry, d, [&] { return d->SetManufacturerAndMAC(manufacturer, mac); });
}

int32_t DeviceTorvane::SetFirmwareStorageLocationStub(const zkPropCallContext*, zkPropValue* params,
                                                      int32_t count, zkPropValue*) {
    const char* const entry = "zk::DeviceTorvane::SetFirmwareStorageLocationStub";
    DeviceTorvane* d = nullptr;
    if (const int32_t rc = CheckArguments(entry, params, count, {Arg::Int}, d))
        return rc;
    const auto location = static_cast<uint32_t>(params[1].v.i32);
    return RunWorker(entry, d, [&] { return d->SetFirmwareStorageLocation(location); });
}

int32_t DeviceTorvane::SetSensorRevisionAndCodeStub(const zkPropCallContext*, zkPropValue* params,
                                                    int32_t count, zkPropValue*) {
    const char* const entry = "zk::DeviceTorvane::SetSensorRevisionAndCodeStub";
    DeviceTorvane* d = nullptr;
    if (const int32_t rc = CheckArguments(entry, params, count, {Arg::Text, Arg::Text}, d))
        return rc;
    const std::string revision = params[1].v.s, code = params[2].v.s;
    return RunWorker(entry, d, [&] { return d->SetSensorRevisionAndCode(revision, code); });
}

int32_t DeviceTorvane::SetIntDataStub(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                      zkPropValue*) {
    const char* const entry = "zk::DeviceTorvane::SetIntDataStub";
    DeviceTorvane* d = nullptr;
    if (const int32_t rc = CheckArguments(entry, params, count, {Arg::Int, Arg::Int}, d))
        return rc;
    const auto key = static_cast<uint32_t>(params[1].v.i32), value = static_cast<uint32_t>(params[2].v.i32);
    return RunWorker(entry, d, [&] { return d->SetIntData(key, value); });
}

int32_t DeviceTorvane::SetStrDataStub(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                      zkPropValue*) {
    const char* const entry = "zk::DeviceTorvane::SetStrDataStub";
    DeviceTorvane* d = nullptr;
    if (const int32_t rc = CheckArguments(entry, params, count, {Arg::Int, Arg::Text}, d))
        return rc;
    const auto key = static_cast<uint32_t>(params[1].v.i32);
    const std::string text = params[2].v.s;
    return RunWorker(entry, d, [&] { return d->SetStrData(key, text); });
}

} // namespace zk
