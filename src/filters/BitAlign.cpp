/*
 * Packs fixed-width values into 32-bit words and reads them back, keeping the bit position in
 * members that both directions share and reset at their start.
 */
#include "filters/BitAlign.h"

namespace zk {

namespace {

uint32_t Mask(uint32_t bits) {
    // A full word needs its own case, because shifting a 32-bit value by 32 is undefined.
    return bits >= 32 ? 0xFFFFFFFFu : ((uint32_t(1) << bits) - 1u);
}

} // namespace

void CBitAlign::Pack(const std::vector<uint32_t>& values, uint32_t bits, std::vector<uint32_t>& words) {
    if (bits < 1 || bits >= wordBits_)
        return;
    wordBitsLeft_ = wordBits_;
    uint32_t accumulator = 0;
    for (uint32_t raw : values) {
        const uint32_t v = raw & Mask(bits);
        valueBitsLeft_ = bits;
        // Places the low bits at the first free bit. With 12-bit values the third starts at bit
        // 24: 8 bits fill the word, the other 4 open the next one and leave 28 free.
        accumulator |= (v & Mask(wordBitsLeft_)) << (wordBits_ - wordBitsLeft_);
        if (bits < wordBitsLeft_) {
            wordBitsLeft_ -= bits;
        } else {
            words.push_back(accumulator);
            const uint32_t rest = bits - wordBitsLeft_;
            // A shift by 32 is undefined; with rest 0 nothing is carried.
            accumulator = rest == 0 ? 0 : (v >> wordBitsLeft_) & Mask(rest);
            wordBitsLeft_ = wordBits_ - rest;
        }
    }
    // Needed even when empty: Unpack steps to the following word before it delivers a value that
    // ends on a word boundary.
    words.push_back(accumulator);
    valueBitsLeft_ = 0;
}

void CBitAlign::Unpack(const std::vector<uint32_t>& words, std::vector<uint32_t>& values, uint32_t bits,
                       uint32_t count) {
    if (count == 0 || bits < 1 || bits >= wordBits_)
        return;
    wordBitsLeft_ = wordBits_;
    size_t i = 0;
    uint32_t produced = 0;
    while (i < words.size()) {
        const uint32_t low = words[i] >> (wordBits_ - wordBitsLeft_);
        uint32_t value;
        valueBitsLeft_ = bits;
        if (bits < wordBitsLeft_) {
            value = low & Mask(bits);
            wordBitsLeft_ -= bits;
        } else {
            const uint32_t rest = bits - wordBitsLeft_;
            if (++i >= words.size())
                break;
            value = low | (rest == 0 ? 0u : (words[i] & Mask(rest)) << wordBitsLeft_);
            wordBitsLeft_ = wordBits_ - rest;
        }
        values.push_back(value);
        if (++produced == count)
            break;
    }
    valueBitsLeft_ = 0;
}

} // namespace zk
