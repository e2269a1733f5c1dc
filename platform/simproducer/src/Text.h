// Address texts as producers report them.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zksim {

// "a.b.c.d" of a host-order IPv4 address.
inline std::string DottedIp(uint32_t ip) {
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    return text;
}

// "aa:bb:cc:dd:ee:ff" of a MAC in the low 48 bits.
inline std::string MacText(uint64_t mac) {
    char text[24];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", unsigned(mac >> 40) & 255,
                  unsigned(mac >> 32) & 255, unsigned(mac >> 24) & 255, unsigned(mac >> 16) & 255,
                  unsigned(mac >> 8) & 255, unsigned(mac) & 255);
    return text;
}

} // namespace zksim
