/*
 * Computes SHA-1 over a message that may arrive in pieces of any size. update counts the bits and
 * gathers bytes in a 64-byte buffer, and transform folds each full block into the five state
 * words. final pads through update itself, writes the digest and wipes the working data, so reset
 * must come before the next message.
 */
#include "foundation/CSHA1.h"

#include <cstring>

namespace zk {
namespace {

// n must be 1 to 31, as a shift by 32 is undefined.
inline uint32_t Rotl(uint32_t v, unsigned n) {
    return (v << n) | (v >> (32 - n));
}

} // namespace

void CSHA1::reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
    countLow_ = countHigh_ = 0;
    std::memset(buffer_, 0, sizeof buffer_);
}

void CSHA1::transform(const unsigned char* block) {
    uint32_t* w = schedule_;
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) |
               (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    // The 80-word schedule is kept as a ring of 16 words.
    for (int t = 0; t < 80; ++t) {
        // Slot t & 15 still holds word t - 16 until it is overwritten here; t = 16 reads slots 13,
        // 8, 2 and 0.
        if (t >= 16)
            w[t & 15] = Rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = Rotl(a, 5) + f + e + k + w[t & 15];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
}

void CSHA1::update(const void* data, uint32_t length) {
    const unsigned char* in = static_cast<const unsigned char*>(data);
    if (!in || length == 0)
        return;
    // The bit count also gives the fill of the buffer: bytes so far, modulo 64.
    uint32_t used = (countLow_ >> 3) & 63;
    const uint32_t bitsLow = length << 3;
    countLow_ += bitsLow;
    // A sum smaller than its addend means the low half wrapped.
    if (countLow_ < bitsLow)
        ++countHigh_;
    // Adds the three bits that the shift by 3 pushed out of the low half.
    countHigh_ += length >> 29;

    uint32_t i = 0;
    // With 60 bytes buffered and 100 new ones, 4 complete the buffer, 64 are hashed straight from
    // the input and 32 are left to buffer.
    if (used + length >= 64) {
        i = 64 - used;
        std::memcpy(buffer_ + used, in, i);
        transform(buffer_);
        for (; i + 63 < length; i += 64)
            transform(in + i);
        used = 0;
    }
    std::memcpy(buffer_ + used, in + i, length - i);
}

void CSHA1::final() {
    // The length is saved first because the padding passes through update and advances the
    // counters.
    unsigned char length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = static_cast<unsigned char>(countHigh_ >> (24 - 8 * i));
        length[4 + i] = static_cast<unsigned char>(countLow_ >> (24 - 8 * i));
    }
    static const unsigned char kPad[64] = {0x80};
    const uint32_t used = (countLow_ >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving room for the length: 3 buffered bytes take 53, while 60
    // take 60 and spill into another block.
    update(kPad, used < 56 ? 56 - used : 120 - used);
    update(length, 8);
    for (int i = 0; i < 20; ++i)
        digest_[i] = static_cast<unsigned char>(state_[i >> 2] >> (24 - 8 * (i & 3)));
    std::memset(state_, 0, sizeof state_);
    std::memset(buffer_, 0, sizeof buffer_);
    std::memset(schedule_, 0, sizeof schedule_);
    countLow_ = countHigh_ = 0;
}

bool CSHA1::getDigest(unsigned char* target) const {
    if (!target)
        return false;
    // Before the first final the digest is all zeros, and reset leaves the previous one in place.
    std::memcpy(target, digest_, kDigestSize);
    return true;
}

std::string CSHA1::getDigestHex() const {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * kDigestSize);
    for (unsigned char b : digest_) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

} // namespace zk
