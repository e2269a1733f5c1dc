// MAC and IPv4 address texts, byte order, and the maker's device families.
//
// A MAC travels as a 64-bit value with its six bytes in the low 48 bits,
// first byte most significant. IPv4 addresses are dotted texts or 32-bit
// values in host order unless a name says network order.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

// "aa:bb:cc:dd:ee:ff", lower-case.
std::string MACToString(uint64_t mac);
// Six ':'-separated hexadecimal parts of one or two digits; anything else
// (another number of parts, a part that is not such a number) gives 0.
uint64_t MACFromString(const std::string& text);
uint64_t MakeUInt64(uint32_t high, uint32_t low);
// "%s_%s".
std::string JoinWithUnderscore(const std::string& first, const std::string& second);

// The address of a dotted IPv4 text; 0 for a text that is not one.
uint32_t IPStringToNetworkOrder(const std::string& text);
uint32_t IPStringToHostOrder(const std::string& text);
// The dotted text of a host-order address.
std::string IPv4ToString(uint32_t hostOrderAddress);

uint32_t HostToNetwork32(uint32_t value);
uint16_t HostToNetwork16(uint16_t value);
uint32_t NetworkToHost32(uint32_t value);
uint16_t NetworkToHost16(uint16_t value);

// True when the MAC's OUI is one of the maker's (MakerOUI.h).
bool IsMakerMAC(uint64_t mac);

// The device type code of one of the maker's devices from its model name,
// manufacturer text and MAC; 0 when it is none of them.
uint32_t GetDeviceTypeFromMAC(const std::string& modelName, const std::string& manufacturerInfo,
                              uint64_t mac);

} // namespace zk
