/*
 * Tabulates the remainder of every byte value once, so that calculate needs one lookup per input
 * byte instead of eight shifts.
 */
#include "foundation/CCrc32.h"

namespace zk {

CCrc32::CCrc32()
    : table_(new uint32_t[256]) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table_[n] = c;
    }
}

int CCrc32::calculate(const void* data, uint32_t length, uint32_t& crc) const {
    crc = 0xFFFFFFFFu;
    if (!data)
        return 1;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; i < length; ++i)
        crc = table_[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    // With length 0 the start value is inverted, giving 0.
    crc = ~crc;
    return 0;
}

} // namespace zk
