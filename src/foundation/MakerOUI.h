// The organisationally unique identifiers (the upper 24 bits of a MAC) of the
// maker's own devices: configuration data, kept here and nowhere else.
//
// The two values are placeholders from the locally administered range,
// which no manufacturer is assigned; replace them with the maker's real
// OUIs. Tests build MAC addresses from these constants.
#pragma once

#include <cstdint>

namespace zk {

struct MakerOUIEntry {
    uint64_t oui;  // the OUI in bits 24 to 47 of a 64-bit MAC value
    uint32_t kind; // 1 or 2; 0 for the empty entry
};

inline constexpr uint64_t kMakerOUIKind1 = 0x02A0C1ull << 24;
inline constexpr uint64_t kMakerOUIKind2 = 0x02A0C2ull << 24;

inline constexpr MakerOUIEntry kMakerOUITable[3] = {
    {kMakerOUIKind1, 1},
    {kMakerOUIKind2, 2},
    {0, 0},
};

} // namespace zk
