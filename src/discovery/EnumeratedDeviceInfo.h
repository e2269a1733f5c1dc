// The identity of one detected device, as one enumeration read it from its
// producer. The device object keeps a copy.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zk {

class GenTLProducerAdapter;

struct EnumeratedDeviceInfo {
    GenTLProducerAdapter* adapter = nullptr; // not owned
    std::string tlType;                      // DEVICE_INFO_TLTYPE
    std::string deviceID;                    // IFGetDeviceID
    // The serial number (the device ID on producers before GenTL 1.4), with
    // "(<producer file>)" appended for producers other than the maker's: it
    // names the device's list and keys the enumerator's device table.
    std::string deviceKey;
    // 1; 4 for family 0x10009; 2 for 0x30001 to 0x30003 and 0x40000.
    uint32_t deviceKind = 1;
    std::string model;            // DEVICE_INFO_MODEL
    std::string vendor;           // DEVICE_INFO_VENDOR
    std::string manufacturerInfo; // the maker's producer only
    std::string userDefinedName;  // the maker's producer only
    std::string version = "Unavailable";
    std::string ipAddress = "Unavailable";
    uint64_t macAddress = 0;
    // Interface ID -> network adapter name (the interface ID when the
    // producer names no adapter), one entry per interface that reaches the
    // device.
    std::map<std::string, std::string> interfaces;
    uint32_t firmwareVersion = 0;
    std::string firmwareVersionText = "Unknown";
    uint32_t familyCode = 0; // 0 for devices outside the maker's families
    std::string logWriterName;
    bool primaryApplicationSwitchoverSupported = false;
    // 10; 25 for 0x1000a, 6 for 0x30001 to 0x30003 and 0x40000, 32 for 0x50000.
    uint16_t defaultRequestCount = 10;
};

} // namespace zk
