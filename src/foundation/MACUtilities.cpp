#include "foundation/MACUtilities.h"

#include "foundation/MakerOUI.h"
#include "foundation/StringUtilities.h"

#include <arpa/inet.h>
#include <cstdio>
#include <vector>

namespace zk {
namespace {

constexpr uint64_t kOUIMask = 0xFFFFFFull << 24;

// The kind (1 or 2) of the first maker entry whose OUI the MAC carries; 0.
uint32_t MakerKind(uint64_t mac) {
    for (const MakerOUIEntry& e : kMakerOUITable)
        if ((e.kind == 1 || e.kind == 2) && (mac & kOUIMask) == e.oui)
            return e.kind;
    return 0;
}

struct ProductCode {
    const char* code;
    bool prefix;
    uint32_t type;
};

// Product codes at the end of the manufacturer text.
const ProductCode kProductCodes[] = {
    {"RT7", false, 0x10003}, {"JV", true, 0x10003},   {"HP7", false, 0x10003}, {"KE3", false, 0x20000},
    {"KE4", false, 0x20000}, {"UY3", false, 0x20000}, {"OF5", false, 0x10008}, {"OF6", false, 0x10008},
    {"ZB", true, 0x40000},   {"EZ", true, 0x1000a},   {"NK", true, 0x1000a},
};

uint32_t TypeFromProductCode(const std::string& code) {
    for (const ProductCode& p : kProductCodes) {
        const std::string c(p.code);
        if (p.prefix ? code.compare(0, c.size(), c) == 0 : code == c)
            return p.type;
    }
    if (code.compare(0, 2, "XR") == 0 && code[2] >= '0' && code[2] <= '9')
        return 0x50000;
    return 0;
}

// Rule 2: the last ';'-token of the manufacturer text, when it is no
// key=value pair and has at least three characters, starts with a code.
uint32_t TypeFromManufacturerInfo(const std::string& info) {
    std::vector<std::string> tokens;
    if (Tokenize(info, ";", tokens) == 0)
        return 0;
    const std::string last = tokens.back();
    std::vector<std::string> parts;
    if (Tokenize(last, "=", parts) != 1 || last.size() < 3)
        return 0;
    return TypeFromProductCode(last.substr(0, 3));
}

uint32_t TypeFromModelName(const std::string& model) {
    const std::string lower = MakeLowerCase(model);
    if (lower.find("zktorvane-x") != std::string::npos)
        return 0x10003;
    if (lower.find("zkferrow") != std::string::npos)
        return 0x40000;
    if (lower.find("zkdrumlin") != std::string::npos)
        return 0x50000;
    return 0;
}

struct SerialBlock {
    uint32_t from, to, type;
};

// Serial blocks (the MAC's low 24 bits) of the kind-1 OUI, tested in order.
const SerialBlock kKind1Blocks[] = {
    {0x500000, 0x507FFF, 0x10002}, {0x508000, 0x59A7BF, 0x10003}, {0x600000, 0x617FFF, 0x10003},
    {0x621000, 0x627FFF, 0x10003}, {0x630000, 0x637FFF, 0x10003}, {0x708000, 0x70BFFF, 0x10003},
    {0x620000, 0x620FFF, 0x10008}, {0x638000, 0x6FFFFF, 0x1000a}, {0x700000, 0x707FFF, 0x10005},
    {0x70C000, 0x70CFFF, 0x10006}, {0x710000, 0x717FFF, 0x10007}, {0x000C00, 0x000DFF, 0x40000},
    {0x810000, 0x817FFF, 0x40000}, {0x820000, 0x827FFF, 0x40000}, {0x830000, 0x847FFF, 0x40000},
    {0x850000, 0x857FFF, 0x40000}, {0x900000, 0x907FFF, 0x30002}, {0x910000, 0x917FFF, 0x30001},
    {0x920000, 0x927FFF, 0x30003},
};

const SerialBlock kKind2Blocks[] = {
    {0x211200, 0x2211FF, 0x10003},
    {0x204000, 0x205FFF, 0x40000},
};

template <size_t N>
uint32_t TypeFromBlocks(const SerialBlock (&blocks)[N], uint32_t serial) {
    for (const SerialBlock& b : blocks)
        if (serial >= b.from && serial <= b.to)
            return b.type;
    return 0;
}

} // namespace

std::string MACToString(uint64_t mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", unsigned(mac >> 40) & 0xFF,
                  unsigned(mac >> 32) & 0xFF, unsigned(mac >> 24) & 0xFF, unsigned(mac >> 16) & 0xFF,
                  unsigned(mac >> 8) & 0xFF, unsigned(mac) & 0xFF);
    return text;
}

uint64_t MACFromString(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() != 6)
        return 0;
    uint64_t mac = 0;
    for (size_t k = 0; k < 6; ++k) {
        const std::string& p = parts[k];
        if (p.empty() || p.size() > 2)
            return 0;
        unsigned value = 0;
        for (char c : p) {
            const int d = HexDigitValue(c);
            if (d < 0)
                return 0;
            value = value * 16 + static_cast<unsigned>(d);
        }
        mac |= uint64_t(value) << ((5 - k) * 8);
    }
    return mac;
}

uint64_t MakeUInt64(uint32_t high, uint32_t low) {
    return (uint64_t(high) << 32) | low;
}

std::string JoinWithUnderscore(const std::string& first, const std::string& second) {
    return first + "_" + second;
}

uint32_t IPStringToNetworkOrder(const std::string& text) {
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1 ? address.s_addr : 0;
}

uint32_t IPStringToHostOrder(const std::string& text) {
    return ntohl(IPStringToNetworkOrder(text));
}

std::string IPv4ToString(uint32_t hostOrderAddress) {
    in_addr address{};
    address.s_addr = htonl(hostOrderAddress);
    char text[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &address, text, sizeof text) ? std::string(text) : std::string();
}

uint32_t HostToNetwork32(uint32_t value) {
    return htonl(value);
}
uint16_t HostToNetwork16(uint16_t value) {
    return htons(value);
}
uint32_t NetworkToHost32(uint32_t value) {
    return ntohl(value);
}
uint16_t NetworkToHost16(uint16_t value) {
    return ntohs(value);
}

bool IsMakerMAC(uint64_t mac) {
    return MakerKind(mac) != 0;
}

uint32_t GetDeviceTypeFromMAC(const std::string& modelName, const std::string& manufacturerInfo,
                              uint64_t mac) {
    const uint32_t kind = MakerKind(mac);
    if (kind != 0 && modelName.find("zkScallon") != std::string::npos)
        return 0x10009;
    if (const uint32_t type = TypeFromManufacturerInfo(manufacturerInfo))
        return type;
    if (const uint32_t type = TypeFromModelName(modelName))
        return type;
    const uint32_t serial = static_cast<uint32_t>(mac & 0xFFFFFF);
    if (kind == 2)
        return TypeFromBlocks(kKind2Blocks, serial);
    if (kind == 1)
        return TypeFromBlocks(kKind1Blocks, serial);
    return 0;
}

} // namespace zk
