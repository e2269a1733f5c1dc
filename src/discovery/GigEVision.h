// GigE Vision control protocol (GVCP): the command header, the discovery
// record and the sizes of the bootstrap registers.
//
// Every multi-byte field travels big-endian. A GVCP message, header and
// payload, is at most 548 bytes.
#pragma once

#include "foundation/Ezk.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zk {

class LogMsgWriter;

class EGigEVision : public Ezk {
public:
    using Ezk::Ezk;
};
// Discovery without an adapter address or subnet mask.
class EGigEInvalidInputData : public EGigEVision {
public:
    using EGigEVision::EGigEVision;
};
// A message longer than 548 bytes.
class EGigEPacketTooLarge : public EGigEVision {
public:
    using EGigEVision::EGigEVision;
};

namespace GigEVision {

constexpr uint16_t kGVCPPort = 3956;
constexpr uint32_t kMaxMessageSize = 548;
constexpr uint32_t kHeaderSize = 8;
constexpr uint8_t kCommandKey = 0x42;
// Command flags.
constexpr uint8_t kFlagAcknowledge = 0x01;
constexpr uint8_t kFlagBroadcastAcknowledge = 0x10;
constexpr uint16_t kDiscoveryCommand = 2;
constexpr uint32_t kDiscoveryAnswerSize = 256;
constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFFu;

// Writes the command header into the first 8 of `totalLength` bytes of
// `buffer`, after zeroing all of them. Throws EGigEPacketTooLarge above 548
// bytes; below 8 it logs and returns false. The buffer holds at least
// `totalLength` bytes.
bool PrepareGVCPHeader(uint16_t command, LogMsgWriter* log, uint8_t flags, uint16_t requestId,
                       uint8_t* buffer, uint32_t totalLength);

// The size in bytes of the bootstrap register (or reserved gap) that starts
// at `address`; 4 for every address the table does not name.
uint32_t GetRegisterSize(uint32_t address);

// One device's answer to DISCOVERY: the 256-byte acknowledge with its
// numeric fields in host order and the current IP address filled in.
struct DiscoveryRecord {
    // Byte offsets of the fields.
    static constexpr size_t kStatus = 0, kAnswer = 2, kLength = 4, kAckId = 6, kVersionMajor = 8,
                            kVersionMinor = 10, kDeviceMode = 12, kMACHigh = 18, kMACLow = 20,
                            kSupportedIPConfig = 24, kCurrentIPConfig = 28, kCurrentIP = 44, kSubnetMask = 60,
                            kGateway = 76, kManufacturerName = 80, kModelName = 112, kDeviceVersion = 144,
                            kManufacturerInfo = 176, kSerialNumber = 224, kUserDefinedName = 240;
    // Widths of the text fields.
    static constexpr size_t kNameWidth = 32, kInfoWidth = 48, kSerialWidth = 16, kUserNameWidth = 16;

    std::array<uint8_t, kDiscoveryAnswerSize> bytes{};

    uint16_t u16(size_t offset) const;
    uint32_t u32(size_t offset) const;
    // High 16 bits times 2^32 plus low 32 bits.
    uint64_t mac() const;
    uint32_t currentIP() const { return u32(kCurrentIP); }
    uint32_t subnetMask() const { return u32(kSubnetMask); }
    uint32_t gateway() const { return u32(kGateway); }
    // A text field up to its first NUL, never beyond its width: a device
    // may fill a field completely.
    std::string text(size_t offset, size_t width) const;
    std::string manufacturerName() const { return text(kManufacturerName, kNameWidth); }
    std::string modelName() const { return text(kModelName, kNameWidth); }
    std::string deviceVersion() const { return text(kDeviceVersion, kNameWidth); }
    std::string manufacturerInfo() const { return text(kManufacturerInfo, kInfoWidth); }
    std::string serialNumber() const { return text(kSerialNumber, kSerialWidth); }
    std::string userDefinedName() const { return text(kUserDefinedName, kUserNameWidth); }
};

} // namespace GigEVision
} // namespace zk
