// Packs values of a fixed bit width (1..31) into a dense stream of 32-bit
// words, least significant bit first, and unpacks such a stream again. Used
// for the stored defective-pixel list (12 bits per coordinate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zk {

class CBitAlign {
public:
    CBitAlign() = default;
    virtual ~CBitAlign() = default;

    // Appends the packed stream of `values` to `words`, always followed by
    // the word being filled (n values of b bits give n * b / 32 + 1 words).
    // Bits of a value above `bits` are dropped; `bits` outside 1..31 packs
    // nothing.
    void Pack(const std::vector<uint32_t>& values, uint32_t bits, std::vector<uint32_t>& words);
    // Appends up to `count` values read from `words`; stops early when the
    // words run out (a value ending exactly at the end of the last word is
    // not produced).
    void Unpack(const std::vector<uint32_t>& words, std::vector<uint32_t>& values, uint32_t bits,
                uint32_t count);

private:
    uint32_t wordBits_ = 32;
    uint32_t valueBitsLeft_ = 0;
    uint32_t wordBitsLeft_ = 0;
};

} // namespace zk
