#include "discovery/GigEVision.h"

#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"

#include <cstring>

namespace zk::GigEVision {
namespace {

struct RegisterSize {
    uint32_t address;
    uint32_t size;
};

// The bootstrap registers and reserved gaps that are not 4 bytes wide.
constexpr RegisterSize kRegisterSizes[] = {
    {0x9808, 8},   {0x0018, 12},   {0x0028, 12},   {0x0038, 12},  {0x0650, 12},  {0x0660, 12},  {0x0674, 12},
    {0x0690, 12},  {0x06A0, 12},   {0x06B0, 12},   {0x06C0, 12},  {0x06D0, 12},  {0x06E0, 12},  {0x06F4, 12},
    {0x0710, 12},  {0x0720, 12},   {0x0730, 12},   {0x0740, 12},  {0x0750, 12},  {0x0760, 12},  {0x0774, 12},
    {0x0790, 12},  {0x07A0, 12},   {0x07B0, 12},   {0x07C0, 12},  {0x07D0, 12},  {0x07E0, 12},  {0x0A08, 12},
    {0x0B04, 12},  {0x0D0C, 12},   {0x0D4C, 12},   {0x8CCC, 12},  {0x00D8, 16},  {0x00E8, 16},  {0x0D30, 16},
    {0x0D70, 16},  {0x0914, 24},   {0x0048, 32},   {0x0068, 32},  {0x0088, 32},  {0x00A8, 48},  {0x0604, 72},
    {0x0980, 124}, {0x0A18, 232},  {0x00F8, 264},  {0x07F4, 268}, {0x0B20, 480}, {0x0200, 512}, {0x0400, 512},
    {0x8CF0, 784}, {0x9200, 1536}, {0x9818, 2008},
};

} // namespace

bool PrepareGVCPHeader(uint16_t command, LogMsgWriter* log, uint8_t flags, uint16_t requestId,
                       uint8_t* buffer, uint32_t totalLength) {
    if (totalLength > kMaxMessageSize)
        throw EGigEPacketTooLarge(FormatString("Too much data. Allowed: %d, given: %d",
                                               static_cast<int>(kMaxMessageSize),
                                               static_cast<int>(totalLength)),
                                  -1);
    if (totalLength < kHeaderSize) {
        if (log)
            log->writeError("%s: ERROR: Not enough data. Given: %u, need at least(for header %d)\n",
                            "zk::GigEVision::PrepareGVCPHeader", totalLength, static_cast<int>(kHeaderSize));
        return false;
    }
    std::memset(buffer, 0, totalLength);
    const uint32_t payloadLength = totalLength - kHeaderSize;
    buffer[0] = kCommandKey;
    buffer[1] = flags;
    buffer[2] = static_cast<uint8_t>(command >> 8);
    buffer[3] = static_cast<uint8_t>(command);
    buffer[4] = static_cast<uint8_t>(payloadLength >> 8);
    buffer[5] = static_cast<uint8_t>(payloadLength);
    buffer[6] = static_cast<uint8_t>(requestId >> 8);
    buffer[7] = static_cast<uint8_t>(requestId);
    return true;
}

uint32_t GetRegisterSize(uint32_t address) {
    for (const RegisterSize& entry : kRegisterSizes)
        if (entry.address == address)
            return entry.size;
    return 4;
}

uint16_t DiscoveryRecord::u16(size_t offset) const {
    uint16_t value = 0;
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

uint32_t DiscoveryRecord::u32(size_t offset) const {
    uint32_t value = 0;
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

uint64_t DiscoveryRecord::mac() const {
    return (static_cast<uint64_t>(u16(kMACHigh)) << 32) | u32(kMACLow);
}

std::string DiscoveryRecord::text(size_t offset, size_t width) const {
    if (offset >= bytes.size())
        return std::string();
    if (width > bytes.size() - offset)
        width = bytes.size() - offset;
    const auto* begin = reinterpret_cast<const char*>(bytes.data() + offset);
    const void* nul = std::memchr(begin, 0, width);
    return std::string(begin, nul ? static_cast<const char*>(nul) - begin : static_cast<ptrdiff_t>(width));
}

} // namespace zk::GigEVision
