// Single pixels of the two packed 12-bit mono layouts (two pixels in three
// bytes, one stream across the lines).
#pragma once

#include <cstdint>

namespace zk {

// Mono12Packed_V1: pixel n starts at byte n + n / 2; even n: bits 0-7 in
// that byte, bits 8-11 in the low nibble of the next; odd n: bits 0-3 in
// the high nibble of that byte, bits 4-11 in the next.
inline int ReadMono12Packed_V1Pixel(const unsigned char* data, std::int64_t n) {
    const unsigned char* p = data + n + n / 2;
    if ((n & 1) == 0)
        return p[0] | ((p[1] & 0x0F) << 8);
    return (p[0] >> 4) | (p[1] << 4);
}

// Mono12Packed_V2: pixel n starts at byte 3n / 2; even n: bits 4-11 in that
// byte, bits 0-3 in the low nibble of the next; odd n: bits 0-3 in the high
// nibble of that byte, bits 4-11 in the next.
inline int ReadMono12Packed_V2Pixel(const unsigned char* data, std::int64_t n) {
    const unsigned char* p = data + (3 * n) / 2;
    if ((n & 1) == 0)
        return (p[0] << 4) | (p[1] & 0x0F);
    return (p[0] >> 4) | (p[1] << 4);
}

} // namespace zk
