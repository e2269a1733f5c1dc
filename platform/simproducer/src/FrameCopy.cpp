#include "FrameCopy.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zksim {
namespace {

constexpr size_t kLine = 64;
constexpr uintptr_t kPage = 4096;
// Measured on the development machines (32 MiB last-level cache, 8 and 16
// buffers): a copy past the caches wins from about 2 MiB frames x 8
// buffers on, and loses at 1 MiB x 8 and below.
constexpr size_t kStreamMinFrame = size_t(1) << 20;
constexpr size_t kStreamMinTotal = size_t(16) << 20;

#if defined(__SSE2__)
// Whole 64-byte lines from `at` on with plain vector loads (no string
// copy) and ordinary or, with kStream, non-temporal stores (`to + at` then
// on a line boundary); returns where the whole lines end.
template <bool kStream>
size_t CopyLines(uint8_t* to, const uint8_t* from, size_t at, size_t n) {
    for (; at + kLine <= n; at += kLine) {
        const auto* s = reinterpret_cast<const __m128i*>(from + at);
        auto* d = reinterpret_cast<__m128i*>(to + at);
        const __m128i v[4] = {_mm_loadu_si128(s), _mm_loadu_si128(s + 1), _mm_loadu_si128(s + 2),
                              _mm_loadu_si128(s + 3)};
        for (int k = 0; k < 4; ++k) {
            if constexpr (kStream)
                _mm_stream_si128(d + k, v[k]);
            else
                _mm_storeu_si128(d + k, v[k]);
        }
    }
    return at;
}

// 64 bytes at a time with plain vector loads and stores.
void VectorCopy(uint8_t* to, const uint8_t* from, size_t n) {
    const size_t at = CopyLines<false>(to, from, 0, n);
    std::memcpy(to + at, from + at, n - at);
}

// Whole destination lines with non-temporal stores: the bytes before the
// first line boundary of the destination and after the last are copied
// normally, every line between is written in one piece without being read.
void StreamingCopy(uint8_t* to, const uint8_t* from, size_t n) {
    size_t head = (kLine - (reinterpret_cast<uintptr_t>(to) & (kLine - 1))) & (kLine - 1);
    if (head > n)
        head = n;
    std::memcpy(to, from, head);
    const size_t at = CopyLines<true>(to, from, head, n);
    _mm_sfence(); // the streamed lines are ordered before the stores that follow (the hand-over)
    std::memcpy(to + at, from + at, n - at);
}
#endif

} // namespace

bool StreamFrameCopies(size_t frameBytes, size_t buffers) {
    return frameBytes >= kStreamMinFrame && buffers > 0 && frameBytes * buffers >= kStreamMinTotal;
}

// memcpy moves a block this large with the processor's string copy, which
// on some processors runs about ten times slower when the destination lies
// a few bytes past the source within a page (one buffer of a consumer's
// ring often does); such a pair is copied with plain vector loads and
// stores instead.
void CopyFrame(uint8_t* to, const uint8_t* from, size_t n, bool streaming) {
#if defined(__SSE2__)
    if (streaming) {
        StreamingCopy(to, from, n);
        return;
    }
    constexpr uintptr_t kNear = 64;
    const uintptr_t gap = (reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from)) & (kPage - 1);
    if (gap != 0 && gap < kNear && n >= kPage) {
        VectorCopy(to, from, n);
        return;
    }
#else
    (void)streaming;
#endif
    std::memcpy(to, from, n);
}

} // namespace zksim
