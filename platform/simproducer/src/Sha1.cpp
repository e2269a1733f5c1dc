/*
 * Computes the SHA-1 digest of a buffer held in memory. The whole 64-byte blocks are hashed
 * straight from the input, then one or two padded blocks built in a local buffer. Each Block call
 * adds to the five words in h, so blocks must be passed in order.
 */
#include "Sha1.h"

#include <cstring>
#include <vector>

namespace zksim {
namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined.
uint32_t Rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

void Block(uint32_t h[5], const uint8_t* p) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
               p[4 * i + 3];
    // Each later word mixes four earlier ones, so the array must be filled in rising order.
    for (int i = 16; i < 80; ++i)
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

std::array<uint8_t, 20> Sha1(const void* data, size_t size) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* p = static_cast<const uint8_t*>(data);
    size_t full = size / 64;
    for (size_t i = 0; i < full; ++i)
        Block(h, p + 64 * i);
    // Padding: 0x80, zeros, the bit length as a 64-bit big-endian number.
    uint8_t tail[128] = {};
    const size_t rest = size - full * 64;
    // Skipping an empty rest also keeps a null pointer with size 0 away from memcpy.
    if (rest)
        std::memcpy(tail, p + full * 64, rest);
    tail[rest] = 0x80;
    // The marker and length need 9 bytes: a rest of 55 just fits one block, while 56 needs a
    // second.
    const size_t tailBlocks = rest + 9 > 64 ? 2 : 1;
    const uint64_t bits = uint64_t(size) * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailBlocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    for (size_t i = 0; i < tailBlocks; ++i)
        Block(h, tail + 64 * i);
    std::array<uint8_t, 20> out{};
    // Digest bytes are written most significant first, whatever the machine's own byte order.
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = uint8_t(h[i] >> 24);
        out[4 * i + 1] = uint8_t(h[i] >> 16);
        out[4 * i + 2] = uint8_t(h[i] >> 8);
        out[4 * i + 3] = uint8_t(h[i]);
    }
    return out;
}

} // namespace zksim
