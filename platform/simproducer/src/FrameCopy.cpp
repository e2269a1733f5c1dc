#include "FrameCopy.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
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

namespace zksim {
namespace {

constexpr unsigned kNextBits = 20, kEndBits = 20;
constexpr uint64_t kFieldMask = (uint64_t(1) << kNextBits) - 1;
constexpr uint64_t kOneEnd = uint64_t(1) << kNextBits;

// The pieces not claimed yet: from Next up to (not including) End.
uint64_t End(uint64_t state) {
    return (state >> kNextBits) & kFieldMask;
}

uint64_t Next(uint64_t state) {
    return state & kFieldMask;
}

void Relax() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

} // namespace

// The engine takes pieces from the front, helpers from the back: each
// thread keeps writing about the same part of a buffer frame after frame,
// so the cache lines of a buffer seldom move from one processor's cache to
// the other's.
bool SharedFrameCopy::Claim(bool fromBack, uint64_t& piece) {
    uint64_t s = state_.load(std::memory_order_acquire);
    while (Next(s) < End(s)) {
        const uint64_t claimed = fromBack ? s - kOneEnd : s + 1;
        if (state_.compare_exchange_weak(s, claimed, std::memory_order_acquire, std::memory_order_acquire)) {
            piece = fromBack ? End(s) - 1 : Next(s);
            return true;
        }
    }
    return false;
}

void SharedFrameCopy::CopyPiece(uint64_t piece) {
    const size_t at = size_t(piece) * kPiece;
    const size_t n = std::min(kPiece, bytes_ - at);
    CopyFrame(to_ + at, from_ + at, n, streaming_); // ends with a store fence when streaming
    done_.fetch_add(1, std::memory_order_release);
}

size_t SharedFrameCopy::Help() {
    size_t copied = 0;
    uint64_t piece = 0;
    while (Claim(true, piece)) {
        CopyPiece(piece);
        ++copied;
    }
    return copied;
}

void SharedFrameCopy::Copy(uint8_t* to, const uint8_t* from, size_t n, bool streaming) {
    const uint64_t pieces = (n + kPiece - 1) / kPiece;
    // A copy past the caches is bound by the memory's bandwidth, which a
    // second thread does not add to: it is not shared.
    if (streaming || pieces < kMinPieces || pieces > kFieldMask) {
        CopyFrame(to, from, n, streaming);
        return;
    }
    // No helper holds a claim now: the previous copy ended when all its
    // pieces were done, and every claim since has failed.
    to_ = to;
    from_ = from;
    bytes_ = n;
    streaming_ = streaming;
    done_.store(0, std::memory_order_relaxed);
    generation_ = (generation_ + 1) & ((uint64_t(1) << (64 - kNextBits - kEndBits)) - 1);
    state_.store((generation_ << (kNextBits + kEndBits)) | (pieces << kNextBits), std::memory_order_release);
    uint64_t piece = 0;
    while (Claim(false, piece))
        CopyPiece(piece);
    // A helper's last piece is at most one piece's copy away, unless the
    // helper lost its processor meanwhile: then the engine sleeps.
    int spins = 0;
    while (done_.load(std::memory_order_acquire) != pieces) {
        if (++spins < 1024)
            Relax();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

} // namespace zksim
