// Row kernels with Highway's run-time dispatch. Each kernel runs whole
// vectors while they fit in the row and finishes the row with the same
// arithmetic in scalar code.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Kernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "Common.h"
#include "Kernels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// Small loops over channels, fully unrolled so that their vectors stay in
// registers.
#ifndef ZK_UNROLL
#define ZK_UNROLL _Pragma("GCC unroll 4")
#endif

HWY_BEFORE_NAMESPACE();
namespace zkipp::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Whether p is a multiple of the vector size of D.
template <class D>
HWY_INLINE bool VectorAligned(D d, const void* p) {
    return reinterpret_cast<uintptr_t>(p) % (hn::Lanes(d) * sizeof(hn::TFromD<D>)) == 0;
}

// Where the second vector of a row starts when the stores at out + k * i
// should be vector-aligned from then on: the first i in 1 .. N - 1 that
// aligns them (the first vector, at 0, overlaps it), else N. A row of
// fewer than N pixels has no vector at all.
template <class D, class T>
HWY_INLINE size_t SecondVector(D d, const T* out, size_t k) {
    const size_t N = hn::Lanes(d);
    for (size_t i = 1; i < N; ++i)
        if (VectorAligned(d, out + k * i))
            return i;
    return N;
}

// Runs vec(i, aligned) over a row of n pixels in whole vectors: the first
// at 0, the next ones from SecondVector on, the last ending where the row
// ends, so that a line starting anywhere stores vector-aligned but for its
// first and last vector. `aligned`: whether that vector's stores are
// aligned. Vectors may overlap, so the output must not overlap the input.
// A row shorter than a vector goes through one(i) pixel by pixel.
template <class D, class T, class Vec, class One>
HWY_INLINE void ForVectors(D d, const T* out, size_t k, size_t n, Vec vec, One one) {
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    if (n >= N) {
        vec(0, VectorAligned(d, out));
        i = SecondVector(d, out, k);
        const bool aligned = VectorAligned(d, out + k * i);
        for (; i + N <= n; i += N)
            vec(i, aligned);
        // The last vector ends where the row does (it may overlap the one
        // before), so no pixel is left for the scalar path.
        if (i < n) {
            vec(n - N, false);
            i = n;
        }
    }
    for (; i < n; ++i)
        one(i);
}

// Orders the streaming stores before everything that follows (they bypass
// the ordinary store order).
HWY_INLINE void EndStreams() {
#if HWY_ARCH_X86
    _mm_sfence();
#endif
}

// How far ahead of a far loop (one over an image much larger than the
// caches) the source and destination lines are asked for: the hardware
// prefetchers stop at every 4 KiB page, and a copy from one stream into
// three or four keeps crossing pages. The deinterleaves read three or four
// times as fast as they write each plane and look further ahead there
// (each measured best of 1, 2, 3 and 4 KiB).
constexpr size_t kReadAhead = 2048, kSplitReadAhead = 4096, kWriteAhead = 1024, kWidenWriteAhead = 2048;

// The vector of pixels at i to the C planes; kFar asks for the lines
// kSplitReadAhead / kWriteAhead bytes ahead first.
template <int C, bool kFar, class D, class T>
HWY_INLINE void SplitVector(D t, const T* HWY_RESTRICT src, T* const* HWY_RESTRICT d, size_t i) {
    if constexpr (kFar) {
        const char* ahead = reinterpret_cast<const char*>(src + C * i) + kSplitReadAhead;
        const size_t lines = (C * hn::Lanes(t) * sizeof(T) + 63) / 64;
        for (size_t k = 0; k < lines; ++k)
            __builtin_prefetch(ahead + 64 * k, 0, 3);
        for (int c = 0; c < C; ++c)
            __builtin_prefetch(reinterpret_cast<const char*>(d[c] + i) + kWriteAhead, 1, 3);
    }
    hn::Vec<D> v[4];
    if constexpr (C == 3)
        hn::LoadInterleaved3(t, src + C * i, v[0], v[1], v[2]);
    else
        hn::LoadInterleaved4(t, src + C * i, v[0], v[1], v[2], v[3]);
    for (int c = 0; c < C; ++c)
        hn::StoreU(v[c], t, d[c] + i);
}

// Pixels of C elements to C planes, the planes' stores aligned from the
// second vector on (where the planes share their offset to the vector).
// The loops are written out (no per-vector lambda) so that the shuffle
// constants stay in registers. Streaming stores make this slower (three or
// four output streams against one input); asking for the lines ahead
// (`far`) makes it faster once the image leaves the caches.
template <class T, int C>
void DeinterleaveRow(const T* HWY_RESTRICT src, T* const* HWY_RESTRICT dst, size_t n, bool far) {
    const hn::ScalableTag<T> t;
    const size_t N = hn::Lanes(t);
    T* const d[4] = {dst[0], dst[1], dst[2], C == 4 ? dst[3] : nullptr};
    size_t i = 0;
    if (n >= N) {
        SplitVector<C, false>(t, src, d, 0);
        if (far)
            for (i = SecondVector(t, d[0], 1); i + N <= n; i += N)
                SplitVector<C, true>(t, src, d, i);
        else
            for (i = SecondVector(t, d[0], 1); i + N <= n; i += N)
                SplitVector<C, false>(t, src, d, i);
        // The last vector ends where the row does (it may overlap the one
        // before), so no pixel is left for the scalar path.
        if (i < n) {
            SplitVector<C, false>(t, src, d, n - N);
            i = n;
        }
    }
    for (; i < n; ++i)
        for (int c = 0; c < C; ++c)
            d[c][i] = src[C * i + c];
}

// C planes to pixels of C elements, the generic way (16-bit samples and
// the scalar target). The planes may be one and the same (mono to colour),
// so no restrict on them.
template <class T, int C>
void InterleaveRow(const T* const* s, T* HWY_RESTRICT dst, size_t n) {
    const hn::ScalableTag<T> t;
    const T* s0 = s[0];
    const T* s1 = s[1];
    const T* s2 = s[2];
    const T* s3 = C == 4 ? s[3] : nullptr;
    ForVectors(
        t, dst, C, n,
        [&](size_t i, bool) HWY_ATTR {
            if constexpr (C == 3)
                hn::StoreInterleaved3(hn::LoadU(t, s0 + i), hn::LoadU(t, s1 + i), hn::LoadU(t, s2 + i), t,
                                      dst + C * i);
            else
                hn::StoreInterleaved4(hn::LoadU(t, s0 + i), hn::LoadU(t, s1 + i), hn::LoadU(t, s2 + i),
                                      hn::LoadU(t, s3 + i), t, dst + C * i);
        },
        [&](size_t i) {
            dst[C * i] = s0[i];
            dst[C * i + 1] = s1[i];
            dst[C * i + 2] = s2[i];
            if constexpr (C == 4)
                dst[C * i + 3] = s3[i];
        });
}

#if HWY_TARGET != HWY_SCALAR
// The byte interleaves work on vectors of at most 256 bits: every 128-bit
// block on its own, and two blocks exchange halves at the end.
using D8x32 = hn::CappedTag<uint8_t, 32>;
constexpr bool kTwoBlocks = hn::MaxLanes(D8x32()) == 32;

// Vectors to out, out + N, ...: past the caches when `stream` and the
// stores are aligned, else as ordinary stores.
template <size_t kCount, class D, class V>
HWY_INLINE void PutVectors(D d, const V (&v)[kCount], uint8_t* HWY_RESTRICT out, bool stream) {
    const size_t N = hn::Lanes(d);
    if (stream) {
        for (size_t k = 0; k < kCount; ++k)
            hn::Stream(v[k], d, out + k * N);
    } else {
        for (size_t k = 0; k < kCount; ++k)
            hn::StoreU(v[k], d, out + k * N);
    }
}

// Three planes' bytes to pixels of three: one byte shuffle per plane moves
// each byte to the place its output block wants it (output block k of 16
// bytes, position p, holds plane (k + p) % 3), two blends per output block
// pick the plane. With `stream` the aligned vectors go past the caches.
void Interleave3Bytes(const uint8_t* const* s, uint8_t* HWY_RESTRICT dst, size_t n, bool stream) {
    const D8x32 d;
    alignas(16) static constexpr uint8_t kShuffle[3][16] = {
        {0, 11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10, 5},
        {5, 0, 11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15, 10},
        {10, 5, 0, 11, 6, 1, 12, 7, 2, 13, 8, 3, 14, 9, 4, 15}};
    alignas(16) static constexpr uint8_t kPlane[3][16] = {{0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
                                                          {1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1},
                                                          {2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2}};
    const auto sh0 = hn::LoadDup128(d, kShuffle[0]);
    const auto sh1 = hn::LoadDup128(d, kShuffle[1]);
    const auto sh2 = hn::LoadDup128(d, kShuffle[2]);
    const auto one = hn::Set(d, uint8_t{1}), two = hn::Set(d, uint8_t{2});
    const auto b0 = hn::Eq(hn::LoadDup128(d, kPlane[0]), one), c0 = hn::Eq(hn::LoadDup128(d, kPlane[0]), two);
    const auto b1 = hn::Eq(hn::LoadDup128(d, kPlane[1]), one), c1 = hn::Eq(hn::LoadDup128(d, kPlane[1]), two);
    const auto b2 = hn::Eq(hn::LoadDup128(d, kPlane[2]), one), c2 = hn::Eq(hn::LoadDup128(d, kPlane[2]), two);
    const uint8_t* s0 = s[0];
    const uint8_t* s1 = s[1];
    const uint8_t* s2 = s[2];
    ForVectors(
        d, dst, 3, n,
        [&](size_t i, bool aligned) HWY_ATTR {
            const auto a = hn::TableLookupBytes(hn::LoadU(d, s0 + i), sh0);
            const auto b = hn::TableLookupBytes(hn::LoadU(d, s1 + i), sh1);
            const auto c = hn::TableLookupBytes(hn::LoadU(d, s2 + i), sh2);
            const auto p0 = hn::IfThenElse(c0, c, hn::IfThenElse(b0, b, a));
            const auto p1 = hn::IfThenElse(c1, c, hn::IfThenElse(b1, b, a));
            const auto p2 = hn::IfThenElse(c2, c, hn::IfThenElse(b2, b, a));
            if constexpr (kTwoBlocks) {
                // p0 holds output blocks 0 and 3, p1 1 and 4, p2 2 and 5.
                const hn::Vec<D8x32> v[3] = {hn::ConcatLowerLower(d, p1, p0), hn::ConcatUpperLower(d, p0, p2),
                                             hn::ConcatUpperUpper(d, p2, p1)};
                PutVectors(d, v, dst + 3 * i, stream && aligned);
            } else {
                const hn::Vec<D8x32> v[3] = {p0, p1, p2};
                PutVectors(d, v, dst + 3 * i, stream && aligned);
            }
        },
        [&](size_t i) {
            dst[3 * i] = s0[i];
            dst[3 * i + 1] = s1[i];
            dst[3 * i + 2] = s2[i];
        });
    if (stream)
        EndStreams();
}

// Four planes' bytes to pixels of four: byte pairs, then pairs of pairs.
void Interleave4Bytes(const uint8_t* const* s, uint8_t* HWY_RESTRICT dst, size_t n, bool stream) {
    const D8x32 d;
    const hn::RepartitionToWide<decltype(d)> d16;
    const hn::RepartitionToWide<decltype(d16)> d32;
    const uint8_t* s0 = s[0];
    const uint8_t* s1 = s[1];
    const uint8_t* s2 = s[2];
    const uint8_t* s3 = s[3];
    ForVectors(
        d, dst, 4, n,
        [&](size_t i, bool aligned) HWY_ATTR {
            const auto a = hn::LoadU(d, s0 + i), b = hn::LoadU(d, s1 + i);
            const auto c = hn::LoadU(d, s2 + i), e = hn::LoadU(d, s3 + i);
            const auto ba0 = hn::ZipLower(d16, a, b), ba8 = hn::ZipUpper(d16, a, b);
            const auto ec0 = hn::ZipLower(d16, c, e), ec8 = hn::ZipUpper(d16, c, e);
            // Pixels 0-3, 4-7, 8-11 and 12-15 of each block.
            const auto q0 = hn::BitCast(d, hn::ZipLower(d32, ba0, ec0));
            const auto q1 = hn::BitCast(d, hn::ZipUpper(d32, ba0, ec0));
            const auto q2 = hn::BitCast(d, hn::ZipLower(d32, ba8, ec8));
            const auto q3 = hn::BitCast(d, hn::ZipUpper(d32, ba8, ec8));
            if constexpr (kTwoBlocks) {
                const hn::Vec<D8x32> v[4] = {hn::ConcatLowerLower(d, q1, q0), hn::ConcatLowerLower(d, q3, q2),
                                             hn::ConcatUpperUpper(d, q1, q0),
                                             hn::ConcatUpperUpper(d, q3, q2)};
                PutVectors(d, v, dst + 4 * i, stream && aligned);
            } else {
                const hn::Vec<D8x32> v[4] = {q0, q1, q2, q3};
                PutVectors(d, v, dst + 4 * i, stream && aligned);
            }
        },
        [&](size_t i) {
            dst[4 * i] = s0[i];
            dst[4 * i + 1] = s1[i];
            dst[4 * i + 2] = s2[i];
            dst[4 * i + 3] = s3[i];
        });
    if (stream)
        EndStreams();
}
#endif

void Deinterleave3_8u(const uint8_t* src, uint8_t* const* dst, size_t n, int far) {
    DeinterleaveRow<uint8_t, 3>(src, dst, n, far != 0);
}
void Deinterleave4_8u(const uint8_t* src, uint8_t* const* dst, size_t n, int far) {
    DeinterleaveRow<uint8_t, 4>(src, dst, n, far != 0);
}
void Deinterleave3_16u(const uint16_t* src, uint16_t* const* dst, size_t n, int far) {
    DeinterleaveRow<uint16_t, 3>(src, dst, n, far != 0);
}
void Interleave3_8u(const uint8_t* const* src, uint8_t* dst, size_t n, int stream) {
#if HWY_TARGET == HWY_SCALAR
    (void)stream;
    InterleaveRow<uint8_t, 3>(src, dst, n);
#else
    Interleave3Bytes(src, dst, n, stream != 0);
#endif
}
void Interleave4_8u(const uint8_t* const* src, uint8_t* dst, size_t n, int stream) {
#if HWY_TARGET == HWY_SCALAR
    (void)stream;
    InterleaveRow<uint8_t, 4>(src, dst, n);
#else
    Interleave4Bytes(src, dst, n, stream != 0);
#endif
}
void Interleave3_16u(const uint16_t* const* src, uint16_t* dst, size_t n) {
    InterleaveRow<uint16_t, 3>(src, dst, n);
}

template <class V>
V Pick(int k, V a, V b, V c) {
    return k == 0 ? a : (k == 1 ? b : c);
}

template <class T>
void Swap3(const T* src, T* dst, size_t n, const int* order) {
    const hn::ScalableTag<T> d;
    const size_t N = hn::Lanes(d);
    const int o0 = order[0], o1 = order[1], o2 = order[2];
    size_t i = 0;
    for (; i + N <= n; i += N) {
        hn::Vec<decltype(d)> a, b, c;
        hn::LoadInterleaved3(d, src + 3 * i, a, b, c);
        hn::StoreInterleaved3(Pick(o0, a, b, c), Pick(o1, a, b, c), Pick(o2, a, b, c), d, dst + 3 * i);
    }
    for (; i < n; ++i) {
        const T p[3] = {src[3 * i], src[3 * i + 1], src[3 * i + 2]};
        dst[3 * i] = p[o0];
        dst[3 * i + 1] = p[o1];
        dst[3 * i + 2] = p[o2];
    }
}

#if HWY_TARGET != HWY_SCALAR
// Each output byte comes from its own pixel, order[c] - c bytes away (-2 ..
// 2), so every output vector is the vector loaded that far away for each of
// the three channels, blended by the channel each byte belongs to: three
// loads and two blends a vector, no shuffle. Three vectors make a group of
// whole pixels, so the three vectors' channel masks stay fixed. The first
// and last vectors of the row, whose shifted loads would leave it, and the
// gap before the first aligned group go through the interleaved loads.
// The output must not overlap the input (a shifted load would read bytes
// already replaced).
void SwapShifted(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n, const int* order) {
    const D8x32 d;
    const size_t N = hn::Lanes(d), G = 3 * N;
    alignas(32) static constexpr uint8_t kChannel[96] = {
        0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1,
        2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0,
        1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
    const auto one = hn::Set(d, uint8_t{1}), two = hn::Set(d, uint8_t{2});
    // Vector v of a group starts at byte v * N, that is at channel (v * N) % 3.
    hn::Mask<D8x32> m1[3], m2[3];
    for (size_t v = 0; v < 3; ++v) {
        const auto ch = hn::LoadU(d, kChannel + (v * N) % 3);
        m1[v] = hn::Eq(ch, one);
        m2[v] = hn::Eq(ch, two);
    }
    const ptrdiff_t d0 = order[0], d1 = order[1] - 1, d2 = order[2] - 2;
    const size_t bytes = 3 * n;
    // The groups start at a pixel whose output is vector-aligned (within
    // the first N pixels) and end where their last load (2 bytes past the
    // group) stays in the row.
    size_t i = 1;
    while (i < N && !VectorAligned(d, dst + 3 * i))
        ++i;
    size_t q = 3 * i;
    if (n < 2 * N || q + G + 2 > bytes) {
        Swap3<uint8_t>(src, dst, n, order);
        return;
    }
    Swap3<uint8_t>(src, dst, N, order);
    auto vec = [&](size_t at, size_t v) HWY_ATTR {
        const uint8_t* s = src + at;
        const auto c0 = hn::LoadU(d, s + d0), c1 = hn::LoadU(d, s + d1), c2 = hn::LoadU(d, s + d2);
        hn::Store(hn::IfThenElse(m2[v], c2, hn::IfThenElse(m1[v], c1, c0)), d, dst + at);
    };
    for (; q + G + 2 <= bytes; q += G) {
        vec(q, 0);
        vec(q + N, 1);
        vec(q + 2 * N, 2);
    }
    // The pixels left (fewer than a group and 2 bytes) end with one
    // interleaved vector that ends where the row does; q is a whole pixel.
    const size_t done = q / 3;
    if (done < n) {
        if (n - done > N)
            Swap3<uint8_t>(src + q, dst + q, n - done - N, order);
        Swap3<uint8_t>(src + 3 * (n - N), dst + 3 * (n - N), N, order);
    }
}
#endif

void Swap3_8u(const uint8_t* src, uint8_t* dst, size_t n, const int* order) {
#if HWY_TARGET != HWY_SCALAR
    if (src + 3 * n <= dst || dst + 3 * n <= src)
        return SwapShifted(src, dst, n, order);
#endif
    Swap3<uint8_t>(src, dst, n, order);
}
void Swap3_16u(const uint16_t* src, uint16_t* dst, size_t n, const int* order) {
    Swap3<uint16_t>(src, dst, n, order);
}

void Swap4_8u(const uint8_t* src, uint8_t* dst, size_t n, const int* order) {
    const hn::ScalableTag<uint8_t> d;
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    for (; i + N <= n; i += N) {
        hn::Vec<decltype(d)> v[4];
        hn::LoadInterleaved4(d, src + 4 * i, v[0], v[1], v[2], v[3]);
        hn::StoreInterleaved4(v[order[0]], v[order[1]], v[order[2]], v[order[3]], d, dst + 4 * i);
    }
    for (; i < n; ++i) {
        const uint8_t p[4] = {src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3]};
        for (int c = 0; c < 4; ++c)
            dst[4 * i + c] = p[order[c]];
    }
}

// Depth conversions a whole byte vector per step (two of 16-bit samples).
// The widening loads half vectors, which the promotion takes straight from
// memory. (Streaming stores make it slower.) With `far` the loop asks for
// the lines ahead of it (kReadAhead, kWidenWriteAhead: it writes twice as
// many bytes as it reads).
template <bool kFar, class D16, class D8>
HWY_INLINE void WidenVectors(D16 d16, D8 d8, const uint8_t* HWY_RESTRICT src, uint16_t* HWY_RESTRICT dst) {
    const size_t H = hn::Lanes(d16);
    if constexpr (kFar) {
        // Four vectors a step: one request per source line, one per
        // destination line.
        for (size_t k = 0; k < (4 * H + 63) / 64; ++k)
            __builtin_prefetch(src + kReadAhead + 64 * k, 0, 3);
        for (size_t k = 0; k < (8 * H + 63) / 64; ++k)
            __builtin_prefetch(reinterpret_cast<const char*>(dst) + kWidenWriteAhead + 64 * k, 1, 3);
        hn::StoreU(hn::PromoteTo(d16, hn::LoadU(d8, src)), d16, dst);
        hn::StoreU(hn::PromoteTo(d16, hn::LoadU(d8, src + H)), d16, dst + H);
        hn::StoreU(hn::PromoteTo(d16, hn::LoadU(d8, src + 2 * H)), d16, dst + 2 * H);
        hn::StoreU(hn::PromoteTo(d16, hn::LoadU(d8, src + 3 * H)), d16, dst + 3 * H);
    } else {
        hn::StoreU(hn::PromoteTo(d16, hn::LoadU(d8, src)), d16, dst);
        hn::StoreU(hn::PromoteTo(d16, hn::LoadU(d8, src + H)), d16, dst + H);
    }
}

void Widen_8u16u(const uint8_t* HWY_RESTRICT src, uint16_t* HWY_RESTRICT dst, size_t n, int far) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t H = hn::Lanes(d16);
    if (far)
        for (; i + 4 * H <= n; i += 4 * H)
            WidenVectors<true>(d16, d8, src + i, dst + i);
    for (; i + 2 * H <= n; i += 2 * H)
        WidenVectors<false>(d16, d8, src + i, dst + i);
#else
    (void)far;
#endif
    for (; i < n; ++i)
        dst[i] = src[i];
}

// With `kShift`, each sample is first shifted right by `shift` (0 .. 15).
// Clamped to 255, the samples' low bytes are the results: one even-byte
// gather of two vectors makes a vector of bytes.
template <bool kShift>
void NarrowRow(const uint16_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n, int shift) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::RepartitionToWide<decltype(d8)> d16;
    const size_t N = hn::Lanes(d8), H = hn::Lanes(d16);
    const auto max8 = hn::Set(d16, uint16_t{255});
    auto narrow = [&](const uint16_t* p) HWY_ATTR {
        auto lo = hn::LoadU(d16, p), hi = hn::LoadU(d16, p + H);
        if constexpr (kShift) {
            lo = hn::ShiftRightSame(lo, shift);
            hi = hn::ShiftRightSame(hi, shift);
        }
        return hn::ConcatEven(d8, hn::BitCast(d8, hn::Min(hi, max8)), hn::BitCast(d8, hn::Min(lo, max8)));
    };
    for (; i + 2 * N <= n; i += 2 * N) {
        hn::StoreU(narrow(src + i), d8, dst + i);
        hn::StoreU(narrow(src + i + N), d8, dst + i + N);
    }
    for (; i + N <= n; i += N)
        hn::StoreU(narrow(src + i), d8, dst + i);
#endif
    if constexpr (!kShift)
        shift = 0;
    for (; i < n; ++i)
        dst[i] = static_cast<uint8_t>(std::min<unsigned>(unsigned(src[i]) >> shift, 255u));
}

void Narrow_16u8u(const uint16_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n) {
    NarrowRow<false>(src, dst, n, 0);
}

// Highway of this version reverses lanes of 16 bits and more; bytes are
// reversed as 16-bit lanes whose two bytes are exchanged.
template <class D8>
hn::Vec<D8> ReverseBytes(D8 d8, hn::Vec<D8> v) {
    if constexpr (hn::MaxLanes(D8()) == 1) {
        return v;
    } else {
        const hn::Repartition<uint16_t, D8> d16;
        const auto r = hn::Reverse(d16, hn::BitCast(d16, v));
        return hn::BitCast(d8, hn::Or(hn::ShiftLeft<8>(r), hn::ShiftRight<8>(r)));
    }
}

template <class T>
hn::Vec<hn::ScalableTag<T>> ReverseLanes(hn::ScalableTag<T> d, hn::Vec<hn::ScalableTag<T>> v) {
    if constexpr (sizeof(T) == 1)
        return ReverseBytes(d, v);
    else
        return hn::Reverse(d, v);
}

// One-element pixels (T of the pixel's whole size).
template <class T>
void Reverse1(T* row, size_t n) {
    const hn::ScalableTag<T> d;
    const size_t N = hn::Lanes(d);
    size_t lo = 0, hi = n; // [lo, hi) still to reverse
    while (hi - lo >= 2 * N) {
        const auto a = hn::LoadU(d, row + lo);
        const auto b = hn::LoadU(d, row + hi - N);
        hn::StoreU(ReverseLanes<T>(d, b), d, row + lo);
        hn::StoreU(ReverseLanes<T>(d, a), d, row + hi - N);
        lo += N;
        hi -= N;
    }
    while (hi - lo >= 2) {
        // Rows need not be aligned to T.
        T a, b;
        std::memcpy(&a, row + lo, sizeof(T));
        std::memcpy(&b, row + hi - 1, sizeof(T));
        std::memcpy(row + lo, &b, sizeof(T));
        std::memcpy(row + hi - 1, &a, sizeof(T));
        ++lo;
        --hi;
    }
}

void Reverse1_8u(uint8_t* row, size_t n) {
    Reverse1<uint8_t>(row, n);
}
void Reverse1_16u(uint16_t* row, size_t n) {
    Reverse1<uint16_t>(row, n);
}
void Reverse4_8u(uint8_t* row, size_t n) {
    Reverse1<uint32_t>(reinterpret_cast<uint32_t*>(row), n);
}
void Reverse4_16u(uint16_t* row, size_t n) {
    Reverse1<uint64_t>(reinterpret_cast<uint64_t*>(row), n);
}

template <class T>
void Reverse3(T* row, size_t n) {
    const hn::ScalableTag<T> d;
    const size_t N = hn::Lanes(d);
    size_t lo = 0, hi = n;
    while (hi - lo >= 2 * N) {
        hn::Vec<decltype(d)> a0, a1, a2, b0, b1, b2;
        hn::LoadInterleaved3(d, row + 3 * lo, a0, a1, a2);
        hn::LoadInterleaved3(d, row + 3 * (hi - N), b0, b1, b2);
        hn::StoreInterleaved3(ReverseLanes<T>(d, b0), ReverseLanes<T>(d, b1), ReverseLanes<T>(d, b2), d,
                              row + 3 * lo);
        hn::StoreInterleaved3(ReverseLanes<T>(d, a0), ReverseLanes<T>(d, a1), ReverseLanes<T>(d, a2), d,
                              row + 3 * (hi - N));
        lo += N;
        hi -= N;
    }
    while (hi - lo >= 2) {
        for (int c = 0; c < 3; ++c)
            std::swap(row[3 * lo + c], row[3 * (hi - 1) + c]);
        ++lo;
        --hi;
    }
}

void Reverse3_8u(uint8_t* row, size_t n) {
    Reverse3<uint8_t>(row, n);
}
void Reverse3_16u(uint16_t* row, size_t n) {
    Reverse3<uint16_t>(row, n);
}

void SwapBytes(uint8_t* HWY_RESTRICT a, uint8_t* HWY_RESTRICT b, size_t bytes) {
    const hn::ScalableTag<uint8_t> d;
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    for (; i + N <= bytes; i += N) {
        const auto va = hn::LoadU(d, a + i);
        const auto vb = hn::LoadU(d, b + i);
        hn::StoreU(vb, d, a + i);
        hn::StoreU(va, d, b + i);
    }
    for (; i < bytes; ++i)
        std::swap(a[i], b[i]);
}

// 8-bit RGB <-> YUV in 16-bit fixed point. MulFixedPoint15(a, b) is
// a * b / 2^15 rounded; with samples scaled by 2^7 (0 .. 255) and
// coefficients by 2^14, or chroma - 128 scaled by 2^8 and coefficients by
// 2^13, each product carries 6 fractional bits. The coefficients are the
// formulas' (U = .492 (B - Y), V = .877 (R - Y) expanded to R, G, B) rounded,
// with one of each row taken so that the row sums exactly to 1 (Y) or 0 (U,
// V): greys keep their value and get chroma 128. All errors together stay
// below 0.05 of a level, so results are within one of the exact value.
namespace fx {
constexpr int16_t Q(double v, double scale) {
    return static_cast<int16_t>(v < 0 ? -static_cast<int>(-v * scale + 0.5)
                                      : static_cast<int>(v * scale + 0.5));
}
constexpr double kF = 16384, kI = 8192;
constexpr int16_t kYR = Q(0.299, kF), kYB = Q(0.114, kF), kYG = static_cast<int16_t>(16384 - kYR - kYB);
constexpr int16_t kUR = Q(-0.492 * 0.299, kF), kUG = Q(-0.492 * 0.587, kF),
                  kUB = static_cast<int16_t>(-kUR - kUG);
constexpr int16_t kVG = Q(-0.877 * 0.587, kF), kVB = Q(-0.877 * 0.114, kF),
                  kVR = static_cast<int16_t>(-kVG - kVB);
constexpr int16_t kRV = Q(1.140, kI), kGU = Q(0.394, kI), kGV = Q(0.581, kI), kBU = Q(2.032, kI);
// Rounding half of the 6 fractional bits, and 128 in them for the chroma.
constexpr int16_t kHalf = 32, kChroma = (128 << 6) + 32;

inline int Mul15(int a, int b) {
    return (a * b + 16384) >> 15;
}
inline uint8_t Byte6(int v) {
    return static_cast<uint8_t>(std::clamp(v >> 6, 0, 255));
}
inline void FromRgb(int r, int g, int b, uint8_t* out) {
    r <<= 7;
    g <<= 7;
    b <<= 7;
    out[0] = Byte6(Mul15(r, kYR) + Mul15(g, kYG) + Mul15(b, kYB) + kHalf);
    out[1] = Byte6(Mul15(r, kUR) + Mul15(g, kUG) + Mul15(b, kUB) + kChroma);
    out[2] = Byte6(Mul15(r, kVR) + Mul15(g, kVG) + Mul15(b, kVB) + kChroma);
}
// u, v: chroma - 128.
inline void ToRgb(int y, int u, int v, uint8_t* out) {
    y = (y << 6) + kHalf;
    u <<= 8;
    v <<= 8;
    out[0] = Byte6(y + Mul15(v, kRV));
    out[1] = Byte6(y - Mul15(u, kGU) - Mul15(v, kGV));
    // The vector form saturates this sum to 16 bits (above 511 either way).
    out[2] = Byte6(std::min(y + Mul15(u, kBU), 32767));
}
} // namespace fx

#if HWY_TARGET != HWY_SCALAR
// Y, U, V (16-bit lanes) of R, G, B already scaled by 2^7.
template <class D16>
void FromRgbLanes(D16 d16, hn::Vec<D16> r, hn::Vec<D16> g, hn::Vec<D16> b, hn::Vec<D16>* out) {
    auto row = [&](int16_t cr, int16_t cg, int16_t cb, int16_t bias) {
        const auto s = hn::Add(
            hn::Add(hn::MulFixedPoint15(r, hn::Set(d16, cr)), hn::MulFixedPoint15(g, hn::Set(d16, cg))),
            hn::MulFixedPoint15(b, hn::Set(d16, cb)));
        return hn::ShiftRight<6>(hn::Add(s, hn::Set(d16, bias)));
    };
    out[0] = row(fx::kYR, fx::kYG, fx::kYB, fx::kHalf);
    out[1] = row(fx::kUR, fx::kUG, fx::kUB, fx::kChroma);
    out[2] = row(fx::kVR, fx::kVG, fx::kVB, fx::kChroma);
}

// R, G, B (16-bit lanes, before saturation to bytes) of y6 = (Y << 6) + 32
// and u, v = (chroma - 128) << 8.
template <class D16>
void ToRgbLanes(D16 d16, hn::Vec<D16> y6, hn::Vec<D16> u, hn::Vec<D16> v, hn::Vec<D16>* out) {
    out[0] = hn::ShiftRight<6>(hn::Add(y6, hn::MulFixedPoint15(v, hn::Set(d16, fx::kRV))));
    out[1] = hn::ShiftRight<6>(hn::Sub(hn::Sub(y6, hn::MulFixedPoint15(u, hn::Set(d16, fx::kGU))),
                                       hn::MulFixedPoint15(v, hn::Set(d16, fx::kGV))));
    out[2] = hn::ShiftRight<6>(hn::SaturatedAdd(y6, hn::MulFixedPoint15(u, hn::Set(d16, fx::kBU))));
}

// Two vectors of 16-bit lanes (0 .. 255 after saturation) as one of bytes.
template <class D8, class V16>
hn::Vec<D8> Bytes(D8 d8, V16 lo, V16 hi) {
    const hn::Half<D8> dh;
    return hn::Combine(d8, hn::DemoteTo(dh, hi), hn::DemoteTo(dh, lo));
}
#endif

// RGB to YUV of a row. `kBgr`: the source pixels are stored blue, green,
// red; `kUyv`: the result is stored U, Y, V.
template <bool kBgr, bool kUyv>
void FromRgbRow(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::Half<decltype(d8)> dh;
    const hn::Rebind<int16_t, decltype(dh)> d16;
    const size_t N = hn::Lanes(d8);
    auto widen = [&](hn::Vec<decltype(dh)> v) HWY_ATTR { return hn::ShiftLeft<7>(hn::PromoteTo(d16, v)); };
    for (; i + N <= n; i += N) {
        hn::Vec<decltype(d8)> r, g, b;
        if constexpr (kBgr)
            hn::LoadInterleaved3(d8, src + 3 * i, b, g, r);
        else
            hn::LoadInterleaved3(d8, src + 3 * i, r, g, b);
        hn::Vec<decltype(d16)> lo[3], hi[3];
        FromRgbLanes(d16, widen(hn::LowerHalf(dh, r)), widen(hn::LowerHalf(dh, g)),
                     widen(hn::LowerHalf(dh, b)), lo);
        FromRgbLanes(d16, widen(hn::UpperHalf(dh, r)), widen(hn::UpperHalf(dh, g)),
                     widen(hn::UpperHalf(dh, b)), hi);
        const auto y = Bytes(d8, lo[0], hi[0]), u = Bytes(d8, lo[1], hi[1]), v = Bytes(d8, lo[2], hi[2]);
        if constexpr (kUyv)
            hn::StoreInterleaved3(u, y, v, d8, dst + 3 * i);
        else
            hn::StoreInterleaved3(y, u, v, d8, dst + 3 * i);
    }
#endif
    constexpr int r = kBgr ? 2 : 0, b = kBgr ? 0 : 2;
    for (; i < n; ++i) {
        uint8_t yuv[3];
        fx::FromRgb(src[3 * i + r], src[3 * i + 1], src[3 * i + b], yuv);
        dst[3 * i] = yuv[kUyv ? 1 : 0];
        dst[3 * i + 1] = yuv[kUyv ? 0 : 1];
        dst[3 * i + 2] = yuv[2];
    }
}

void RGBToYUV_8u(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n) {
    FromRgbRow<false, false>(src, dst, n);
}

void YUVToRGB_8u(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::Half<decltype(d8)> dh;
    const hn::Rebind<int16_t, decltype(dh)> d16;
    const size_t N = hn::Lanes(d8);
    const auto half = hn::Set(d16, fx::kHalf), c128 = hn::Set(d16, 128);
    auto luma = [&](hn::Vec<decltype(dh)> v)
                    HWY_ATTR { return hn::Add(hn::ShiftLeft<6>(hn::PromoteTo(d16, v)), half); };
    auto chroma = [&](hn::Vec<decltype(dh)> v)
                      HWY_ATTR { return hn::ShiftLeft<8>(hn::Sub(hn::PromoteTo(d16, v), c128)); };
    for (; i + N <= n; i += N) {
        hn::Vec<decltype(d8)> y, u, v;
        hn::LoadInterleaved3(d8, src + 3 * i, y, u, v);
        hn::Vec<decltype(d16)> lo[3], hi[3];
        ToRgbLanes(d16, luma(hn::LowerHalf(dh, y)), chroma(hn::LowerHalf(dh, u)),
                   chroma(hn::LowerHalf(dh, v)), lo);
        ToRgbLanes(d16, luma(hn::UpperHalf(dh, y)), chroma(hn::UpperHalf(dh, u)),
                   chroma(hn::UpperHalf(dh, v)), hi);
        hn::StoreInterleaved3(Bytes(d8, lo[0], hi[0]), Bytes(d8, lo[1], hi[1]), Bytes(d8, lo[2], hi[2]), d8,
                              dst + 3 * i);
    }
#endif
    for (; i < n; ++i)
        fx::ToRgb(src[3 * i], src[3 * i + 1] - 128, src[3 * i + 2] - 128, dst + 3 * i);
}

// Integer-scaled arithmetic with per-element constants on 8-bit rows, in
// lanes of TL wide enough for every intermediate: x = v op c, then
// x * 2^-scale rounded half to even (for a positive scale:
// (x + 2^(s-1) - 1 + ((x >> s) & 1)) >> s, exact for negative x too),
// clamped to 0..255. `period` constants repeat along the row; with
// keepFourth every fourth element stays.
template <class TL, int op, bool keepFourth>
size_t ArithLanesOf(uint8_t* row, size_t n, const uint8_t* constants, int period, int scale) {
    const hn::ScalableTag<TL> d;
    const hn::Rebind<uint8_t, decltype(d)> d8;
    const hn::RebindToSigned<decltype(d)> ds;
    const size_t N = hn::Lanes(d);
    const size_t chunk = N * static_cast<size_t>(period);
    // One vector of constants (and of kept elements) per vector of a chunk.
    HWY_ALIGN TL pattern[4 * HWY_MAX_BYTES / sizeof(TL)];
    HWY_ALIGN TL keep[4 * HWY_MAX_BYTES / sizeof(TL)];
    for (size_t t = 0; t < chunk; ++t) {
        pattern[t] = constants[t % period];
        keep[t] = static_cast<TL>(keepFourth && t % 4 == 3 ? 1 : 0);
    }
    const auto zero = hn::Zero(d);
    const auto max = hn::Set(d, TL{255});
    const auto bias = hn::Set(d, static_cast<TL>(scale > 0 ? (1 << (scale - 1)) - 1 : 0));
    const auto one = hn::Set(d, TL{1});
    size_t i = 0;
    for (; i + chunk <= n; i += chunk) {
        for (int k = 0; k < period; ++k) {
            uint8_t* p = row + i + k * N;
            const auto v = hn::PromoteTo(d, hn::LoadU(d8, p));
            const auto c = hn::Load(d, pattern + k * N);
            hn::Vec<decltype(d)> x;
            if constexpr (op == 0)
                x = hn::Add(v, c);
            else if constexpr (op == 1)
                x = hn::Sub(v, c);
            else
                x = hn::Mul(v, c);
            if (scale > 0) {
                const auto odd = hn::And(hn::ShiftRightSame(x, scale), one);
                x = hn::ShiftRightSame(hn::Add(hn::Add(x, bias), odd), scale);
            } else if (scale < 0) {
                x = hn::ShiftLeftSame(x, -scale);
            }
            x = hn::Min(x, max);
            if constexpr (hwy::IsSigned<TL>())
                x = hn::Max(x, zero);
            if constexpr (keepFourth)
                x = hn::IfThenElse(hn::Ne(hn::Load(d, keep + k * N), zero), v, x);
            // Within 0 .. 255 now, so the signed demotion keeps every value.
            hn::StoreU(hn::DemoteTo(d8, hn::BitCast(ds, x)), d8, p);
        }
    }
    return i;
}

// The operation and the kept fourth elements fixed at compile time, so the
// loop has no branches on them.
template <class TL>
size_t ArithLanes(uint8_t* row, size_t n, const uint8_t* constants, int period, int keepFourth, int op,
                  int scale) {
    auto run = [&](auto opc) {
        constexpr int o = decltype(opc)::value;
        return keepFourth ? ArithLanesOf<TL, o, true>(row, n, constants, period, scale)
                          : ArithLanesOf<TL, o, false>(row, n, constants, period, scale);
    };
    if (op == 0)
        return run(std::integral_constant<int, 0>());
    if (op == 1)
        return run(std::integral_constant<int, 1>());
    return run(std::integral_constant<int, 2>());
}

// Sums and differences without scaling: saturating byte arithmetic, with
// constant 0 for the kept fourth elements.
size_t SaturatedLanes(uint8_t* row, size_t n, const uint8_t* constants, int period, int keepFourth, int op) {
    const hn::ScalableTag<uint8_t> d;
    const size_t N = hn::Lanes(d);
    const size_t chunk = N * static_cast<size_t>(period);
    HWY_ALIGN uint8_t pattern[4 * HWY_MAX_BYTES];
    for (size_t t = 0; t < chunk; ++t)
        pattern[t] = keepFourth && t % 4 == 3 ? 0 : constants[t % period];
    size_t i = 0;
    if (period == 1) {
        const auto c = hn::Set(d, constants[0]);
        for (; i + 2 * N <= n; i += 2 * N) {
            const auto a = hn::LoadU(d, row + i), b = hn::LoadU(d, row + i + N);
            hn::StoreU(op == 0 ? hn::SaturatedAdd(a, c) : hn::SaturatedSub(a, c), d, row + i);
            hn::StoreU(op == 0 ? hn::SaturatedAdd(b, c) : hn::SaturatedSub(b, c), d, row + i + N);
        }
        return i;
    }
    for (; i + chunk <= n; i += chunk) {
        for (int k = 0; k < period; ++k) {
            uint8_t* p = row + i + k * N;
            const auto v = hn::LoadU(d, p), c = hn::Load(d, pattern + k * N);
            hn::StoreU(op == 0 ? hn::SaturatedAdd(v, c) : hn::SaturatedSub(v, c), d, p);
        }
    }
    return i;
}

void ArithC_8u(uint8_t* row, size_t n, const uint8_t* constants, int period, int keepFourth, int op,
               int scale) {
    size_t i = 0;
    // The narrowest lanes in which nothing overflows: sums and products of
    // two bytes fit 16 unsigned bits (with the rounding bias up to a scale
    // of 9, or shifted left by up to 7 for sums); differences fit 16 signed
    // bits up to a scale of 14; everything else goes to 32 bits. Unscaled
    // sums and differences stay in bytes.
    if (scale == 0 && op != 2)
        i = SaturatedLanes(row, n, constants, period, keepFourth, op);
    else if ((op == 0 && scale >= -7 && scale <= 9) || (op == 2 && scale >= 0 && scale <= 9))
        i = ArithLanes<uint16_t>(row, n, constants, period, keepFourth, op, scale);
    else if (op == 1 && scale >= -7 && scale <= 14)
        i = ArithLanes<int16_t>(row, n, constants, period, keepFourth, op, scale);
    else
        i = ArithLanes<int32_t>(row, n, constants, period, keepFourth, op, scale);
    for (; i < n; ++i) {
        if (keepFourth && i % 4 == 3)
            continue;
        const int64_t v = row[i], c = constants[i % period];
        const int64_t x = op == 0 ? v + c : op == 1 ? v - c : v * c;
        row[i] = zkipp::ScaleSaturate<uint8_t>(x, scale);
    }
}

// One channel of 3- or 4-element pixels; `src` points at the channel's
// element. Vectors stop one pixel early, so no load reaches past the row.
template <class T, int C>
void Extract(const T* HWY_RESTRICT src, T* HWY_RESTRICT dst, size_t n) {
    const hn::ScalableTag<T> d;
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    for (; i + N < n; i += N) {
        hn::Vec<decltype(d)> a, b, c, e;
        if constexpr (C == 3)
            hn::LoadInterleaved3(d, src + C * i, a, b, c);
        else
            hn::LoadInterleaved4(d, src + C * i, a, b, c, e);
        hn::StoreU(a, d, dst + i);
    }
    for (; i < n; ++i)
        dst[i] = src[C * i];
}
void Extract3_8u(const uint8_t* src, uint8_t* dst, size_t n) {
    Extract<uint8_t, 3>(src, dst, n);
}
void Extract4_8u(const uint8_t* src, uint8_t* dst, size_t n) {
    Extract<uint8_t, 4>(src, dst, n);
}
void Extract3_16u(const uint16_t* src, uint16_t* dst, size_t n) {
    Extract<uint16_t, 3>(src, dst, n);
}
void Extract4_16u(const uint16_t* src, uint16_t* dst, size_t n) {
    Extract<uint16_t, 4>(src, dst, n);
}

// Logical shifts of 16-bit samples by 0 .. 15.
void Shift_16u(uint16_t* row, size_t n, int left, int count) {
    const hn::ScalableTag<uint16_t> d;
    const size_t N = hn::Lanes(d);
    size_t i = 0;
    for (; i + N <= n; i += N) {
        const auto v = hn::LoadU(d, row + i);
        hn::StoreU(left ? hn::ShiftLeftSame(v, count) : hn::ShiftRightSame(v, count), d, row + i);
    }
    for (; i < n; ++i)
        row[i] = static_cast<uint16_t>(left ? (row[i] << count) : (row[i] >> count));
}

// Grey from R, G, B (elements 0 .. 2 of `C`-element pixels) in 16
// fractional bits: (19595 R + 38470 G + 7471 B + 32768) >> 16, exactly, in
// 16-bit lanes: with each weight split as 256 w1 + w0 (76, 139; 150, 70;
// 29, 47), A = 76 R + 150 G + 29 B and L = 139 R + 70 G + 47 B both fit 16
// bits, and the result is (A + (L >> 8) + 128) >> 8.
// `w` holds the six partial weights 76, 150, 29, 139, 70, 47; they come
// from the caller so that the compiler keeps the multiplications instead of
// expanding them into longer chains of shifts and additions.
// `kBgr`: the pixels are stored blue, green, red (the vector part gets the
// weights in that order from the caller; the scalar tail picks the bytes).
template <int C, bool kBgr = false>
void Gray(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n, const uint16_t* w) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::Half<decltype(d8)> dh;
    const hn::Rebind<uint16_t, decltype(dh)> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const size_t N = hn::Lanes(d8);
    const auto r1 = hn::Set(d16, w[0]), g1 = hn::Set(d16, w[1]), b1 = hn::Set(d16, w[2]);
    const auto r0 = hn::Set(d16, w[3]), g0 = hn::Set(d16, w[4]), b0 = hn::Set(d16, w[5]);
    const auto c128 = hn::Set(d16, uint16_t{128});
    auto grey = [&](hn::Vec<decltype(dh)> r8, hn::Vec<decltype(dh)> g8, hn::Vec<decltype(dh)> b8) HWY_ATTR {
        const auto r = hn::PromoteTo(d16, r8), g = hn::PromoteTo(d16, g8), b = hn::PromoteTo(d16, b8);
        const auto a = hn::Add(hn::Add(hn::Mul(r, r1), hn::Mul(g, g1)), hn::Mul(b, b1));
        const auto l = hn::Add(hn::Add(hn::Mul(r, r0), hn::Mul(g, g0)), hn::Mul(b, b0));
        const auto y = hn::ShiftRight<8>(hn::Add(hn::Add(a, hn::ShiftRight<8>(l)), c128));
        return hn::DemoteTo(dh, hn::BitCast(di16, y));
    };
    for (; i + N <= n; i += N) {
        hn::Vec<decltype(d8)> r, g, b, x;
        if constexpr (C == 3)
            hn::LoadInterleaved3(d8, src + 3 * i, r, g, b);
        else
            hn::LoadInterleaved4(d8, src + 4 * i, r, g, b, x);
        const auto lo = grey(hn::LowerHalf(dh, r), hn::LowerHalf(dh, g), hn::LowerHalf(dh, b));
        const auto hi = grey(hn::UpperHalf(dh, r), hn::UpperHalf(dh, g), hn::UpperHalf(dh, b));
        hn::StoreU(hn::Combine(d8, hi, lo), d8, dst + i);
    }
#else
    (void)w;
#endif
    constexpr int r = kBgr ? 2 : 0, b = kBgr ? 0 : 2;
    for (; i < n; ++i)
        dst[i] = static_cast<uint8_t>(
            (19595u * src[C * i + r] + 38470u * src[C * i + 1] + 7471u * src[C * i + b] + 32768u) >> 16);
}
void Gray3_8u(const uint8_t* src, uint8_t* dst, size_t n, const uint16_t* w) {
    Gray<3>(src, dst, n, w);
}
void Gray4_8u(const uint8_t* src, uint8_t* dst, size_t n, const uint16_t* w) {
    Gray<4>(src, dst, n, w);
}

// The colour twist in place on 3-element pixels (or 4 with the fourth
// kept), in float, rounded to nearest even and saturated. A whole vector of
// samples per channel is deinterleaved at once and seen as 32-bit lanes:
// part q holds sample q of every lane (a shift and a mask), so the parts
// are converted to float and back without reordering, and the results are
// shifted back into their lanes and or-ed together.
template <class T, int C>
void Twist(T* row, size_t n, const float* t) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    constexpr int kParts = sizeof(uint32_t) / sizeof(T);
    constexpr int kBits = 8 * sizeof(T);
    const hn::ScalableTag<T> dt;
    const hn::Repartition<uint32_t, decltype(dt)> du;
    const hn::RebindToSigned<decltype(du)> di;
    const hn::RebindToFloat<decltype(du)> df;
    const size_t N = hn::Lanes(dt);
    const auto mask = hn::Set(du, static_cast<uint32_t>(static_cast<T>(~T{0})));
    const auto hi = hn::Set(df, static_cast<float>(static_cast<T>(~T{0})));
    const auto zero = hn::Zero(df);
    // Adding 2^23 to a float of 0 .. hi leaves it rounded to the nearest
    // integer (ties to even) in the low mantissa bits: no conversion to
    // integers, and shifting the part into its place drops the exponent
    // bits. Max returns its second operand for NaN, so NaN gives 0, as in
    // SaturateRound.
    const auto magic = hn::Set(df, 8388608.0f);
    hn::Vec<decltype(df)> m[3][4];
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 4; ++j)
            m[k][j] = hn::Set(df, t[4 * k + j]);
    // Twists part q of the three channels into o.
    auto part = [&](auto qc, const hn::Vec<decltype(du)>* w, hn::Vec<decltype(du)>* o) HWY_ATTR {
        constexpr int q = decltype(qc)::value;
        hn::Vec<decltype(df)> s[3];
        ZK_UNROLL for (int c = 0; c < 3; ++c) {
            auto x = hn::ShiftRight<q * kBits>(w[c]);
            if constexpr (q + 1 < kParts)
                x = hn::And(x, mask);
            s[c] = hn::ConvertTo(df, hn::BitCast(di, x));
        }
        ZK_UNROLL for (int k = 0; k < 3; ++k) {
            // The outer channels' products are added first, so a matrix
            // mirrored for the other byte order (BGR against RGB) gives
            // exactly the same result; then the offset and the middle
            // channel as one (possibly fused) multiply-add.
            const auto outer = hn::Add(hn::Mul(m[k][0], s[0]), hn::Mul(m[k][2], s[2]));
            const auto r = hn::MulAdd(m[k][1], s[1], hn::Add(outer, m[k][3]));
            const auto bits = hn::BitCast(du, hn::Add(hn::Min(hn::Max(r, zero), hi), magic));
            if constexpr (q == 0)
                o[k] = hn::And(bits, mask);
            else
                o[k] = hn::Or(o[k], hn::ShiftLeft<q * kBits>(bits));
        }
    };
    for (; i + N <= n; i += N) {
        hn::Vec<decltype(dt)> v[4];
        if constexpr (C == 3)
            hn::LoadInterleaved3(dt, row + 3 * i, v[0], v[1], v[2]);
        else
            hn::LoadInterleaved4(dt, row + 4 * i, v[0], v[1], v[2], v[3]);
        const hn::Vec<decltype(du)> w[3] = {hn::BitCast(du, v[0]), hn::BitCast(du, v[1]),
                                            hn::BitCast(du, v[2])};
        hn::Vec<decltype(du)> o[3];
        part(std::integral_constant<int, 0>(), w, o);
        part(std::integral_constant<int, 1>(), w, o);
        if constexpr (kParts == 4) {
            part(std::integral_constant<int, 2>(), w, o);
            part(std::integral_constant<int, 3>(), w, o);
        }
        if constexpr (C == 3)
            hn::StoreInterleaved3(hn::BitCast(dt, o[0]), hn::BitCast(dt, o[1]), hn::BitCast(dt, o[2]), dt,
                                  row + 3 * i);
        else
            hn::StoreInterleaved4(hn::BitCast(dt, o[0]), hn::BitCast(dt, o[1]), hn::BitCast(dt, o[2]), v[3],
                                  dt, row + 4 * i);
    }
#endif
    for (; i < n; ++i) {
        T* p = row + C * i;
        const float s0 = p[0], s1 = p[1], s2 = p[2];
        float r[3];
        for (int k = 0; k < 3; ++k) {
            const float* m = t + 4 * k;
            // As in the vector body (this file is built without contraction).
            r[k] = ((m[0] * s0 + m[2] * s2) + m[3]) + m[1] * s1;
        }
        for (int k = 0; k < 3; ++k)
            p[k] = zkipp::SaturateRound<T>(r[k]);
    }
}
void Twist3_8u(uint8_t* row, size_t n, const float* t) {
    Twist<uint8_t, 3>(row, n, t);
}
void Twist4_8u(uint8_t* row, size_t n, const float* t) {
    Twist<uint8_t, 4>(row, n, t);
}
void Twist3_16u(uint16_t* row, size_t n, const float* t) {
    Twist<uint16_t, 3>(row, n, t);
}

// The colour twist of 8-bit data in 16-bit fixed point (see TwistFixed):
// each output sums w[k][0..2] times the three samples and w[k][3] times
// 128 in 32 bits, exactly, then drops q bits and saturates. The result is
// the same on every target, and a matrix mirrored for the other byte
// order gives the mirrored result.
HWY_INLINE uint8_t TwistFixedOne(const int16_t* w, int q, int s0, int s1, int s2) {
    const int32_t sum = w[0] * s0 + w[1] * s1 + w[2] * s2 + w[3] * 128;
    return static_cast<uint8_t>(std::clamp(sum >> q, 0, 255));
}

// Set again for each target this file is compiled for.
#undef ZK_TWIST_FIXED_VECTORS
#if HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX2 ||                         \
    HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
#define ZK_TWIST_FIXED_VECTORS 1
// Signed 16-bit lanes to bytes with saturation, in each 128-bit block the
// eight of a, then the eight of b: the inverse of the two rounds of
// interleaving in TwistFixedVectors (which stay within blocks as well).
template <class D8, class V16>
HWY_INLINE hn::Vec<D8> PackBlocksU8(D8, V16 a, V16 b) {
#if HWY_TARGET == HWY_AVX2
    return hn::Vec<D8>{_mm256_packus_epi16(a.raw, b.raw)};
#elif HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
    return hn::Vec<D8>{_mm_packus_epi16(a.raw, b.raw)};
#else
    return hn::Vec<D8>{_mm512_packus_epi16(a.raw, b.raw)};
#endif
}

// The weights of TwistFixed as 16-bit pairs per 32-bit lane: (w0, w1)
// multiplies the pairs (sample 0, sample 1), (w2, w3) the pairs
// (sample 2, 128).
template <class D8>
struct TwistFixedWeights {
    hn::Vec<hn::Repartition<int16_t, D8>> w01[3], w23[3];
    TwistFixedWeights(D8, const TwistFixed& f) {
        const hn::Repartition<int16_t, D8> d16;
        const hn::Repartition<uint32_t, D8> d32;
        auto pair = [&](int16_t lo, int16_t hi) HWY_ATTR {
            const uint32_t bits =
                static_cast<uint16_t>(lo) | (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16);
            return hn::BitCast(d16, hn::Set(d32, bits));
        };
        for (int k = 0; k < 3; ++k) {
            w01[k] = pair(f.w[k][0], f.w[k][1]);
            w23[k] = pair(f.w[k][2], f.w[k][3]);
        }
    }
};

// Twists one vector of samples per channel in place. Two rounds of
// interleaving with zeros widen the bytes to the 16-bit pairs the
// multiply-adds take; the lanes come out in a different order, which the
// packing reverses, so each pixel's three samples stay together.
template <class D8>
HWY_INLINE void TwistFixedVectors(D8 d8, const TwistFixedWeights<D8>& m, int q, hn::Vec<D8>& a,
                                  hn::Vec<D8>& b, hn::Vec<D8>& c) {
    const hn::Repartition<int16_t, D8> d16;
    const hn::Repartition<int32_t, D8> d32;
    using V = hn::Vec<D8>;
    const V zero = hn::Zero(d8);
    const V k128 = hn::Set(d8, uint8_t{128});
    const V ab[2] = {hn::InterleaveLower(a, b), hn::InterleaveUpper(d8, a, b)};
    const V ck[2] = {hn::InterleaveLower(c, k128), hn::InterleaveUpper(d8, c, k128)};
    hn::Vec<decltype(d16)> p[4], r[4];
    ZK_UNROLL for (int h = 0; h < 2; ++h) {
        p[2 * h] = hn::BitCast(d16, hn::InterleaveLower(ab[h], zero));
        p[2 * h + 1] = hn::BitCast(d16, hn::InterleaveUpper(d8, ab[h], zero));
        r[2 * h] = hn::BitCast(d16, hn::InterleaveLower(ck[h], zero));
        r[2 * h + 1] = hn::BitCast(d16, hn::InterleaveUpper(d8, ck[h], zero));
    }
    V out[3];
    ZK_UNROLL for (int k = 0; k < 3; ++k) {
        hn::Vec<decltype(d32)> s[4];
        ZK_UNROLL for (int j = 0; j < 4; ++j) {
            auto odd = hn::Zero(d32);
            auto even = hn::ReorderWidenMulAccumulate(d32, p[j], m.w01[k], hn::Zero(d32), odd);
            even = hn::ReorderWidenMulAccumulate(d32, r[j], m.w23[k], even, odd);
            s[j] = hn::ShiftRightSame(hn::RearrangeToOddPlusEven(even, odd), q);
        }
        out[k] =
            PackBlocksU8(d8, hn::ReorderDemote2To(d16, s[0], s[1]), hn::ReorderDemote2To(d16, s[2], s[3]));
    }
    a = out[0];
    b = out[1];
    c = out[2];
}
#endif

// TwistFixed on 3-element pixels (or 4 with the fourth kept) in place.
template <int C>
void TwistFixedPixels(uint8_t* row, size_t n, const TwistFixed& f) {
    size_t i = 0;
#ifdef ZK_TWIST_FIXED_VECTORS
    const hn::ScalableTag<uint8_t> d8;
    const size_t N = hn::Lanes(d8);
    const TwistFixedWeights<hn::ScalableTag<uint8_t>> m(d8, f);
    for (; i + N <= n; i += N) {
        hn::Vec<decltype(d8)> a, b, c, x;
        if constexpr (C == 3)
            hn::LoadInterleaved3(d8, row + 3 * i, a, b, c);
        else
            hn::LoadInterleaved4(d8, row + 4 * i, a, b, c, x);
        TwistFixedVectors(d8, m, f.q, a, b, c);
        if constexpr (C == 3)
            hn::StoreInterleaved3(a, b, c, d8, row + 3 * i);
        else
            hn::StoreInterleaved4(a, b, c, x, d8, row + 4 * i);
    }
#endif
    for (; i < n; ++i) {
        uint8_t* p = row + C * i;
        const int s0 = p[0], s1 = p[1], s2 = p[2];
        for (int k = 0; k < 3; ++k)
            p[k] = TwistFixedOne(f.w[k], f.q, s0, s1, s2);
    }
}
void TwistFixed3_8u(uint8_t* row, size_t n, const TwistFixed& f) {
    TwistFixedPixels<3>(row, n, f);
}
void TwistFixed4_8u(uint8_t* row, size_t n, const TwistFixed& f) {
    TwistFixedPixels<4>(row, n, f);
}
void TwistFixedP3_8u(uint8_t* const* planes, size_t n, const TwistFixed& f) {
    uint8_t* p0 = planes[0];
    uint8_t* p1 = planes[1];
    uint8_t* p2 = planes[2];
    size_t i = 0;
#ifdef ZK_TWIST_FIXED_VECTORS
    const hn::ScalableTag<uint8_t> d8;
    const size_t N = hn::Lanes(d8);
    const TwistFixedWeights<hn::ScalableTag<uint8_t>> m(d8, f);
    for (; i + N <= n; i += N) {
        auto a = hn::LoadU(d8, p0 + i), b = hn::LoadU(d8, p1 + i), c = hn::LoadU(d8, p2 + i);
        TwistFixedVectors(d8, m, f.q, a, b, c);
        hn::StoreU(a, d8, p0 + i);
        hn::StoreU(b, d8, p1 + i);
        hn::StoreU(c, d8, p2 + i);
    }
#endif
    for (; i < n; ++i) {
        const int s0 = p0[i], s1 = p1[i], s2 = p2[i];
        p0[i] = TwistFixedOne(f.w[0], f.q, s0, s1, s2);
        p1[i] = TwistFixedOne(f.w[1], f.q, s0, s1, s2);
        p2[i] = TwistFixedOne(f.w[2], f.q, s0, s1, s2);
    }
}

// Packed Y0 U Y1 V pairs to R, G, B pixels; each pair's two pixels share
// its chroma. Read as 16-bit lanes, one per pixel in pixel order: Y is the
// low byte, and the pair's U and V (bytes 1 and 3 of its 32-bit lane) are
// copied into the high bytes of both its lanes, where, with the top bit
// flipped, they read as (chroma - 128) << 8. The fixed-point arithmetic of
// YUVToRGB_8u follows.
// `kUyvy`: the pairs are stored U, Y0, V, Y1 (each byte pair the other way
// round); `kBgr`: the result is stored blue, green, red.
template <bool kUyvy, bool kBgr>
void YUV422Row(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t pairs) {
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const hn::Half<decltype(d8)> dh;
    const hn::Rebind<int16_t, decltype(dh)> d16;
    const hn::RebindToUnsigned<decltype(d16)> du16;
    const hn::Repartition<uint32_t, decltype(d16)> du32;
    const size_t N = hn::Lanes(d8); // pixels per step
    const auto lowByte = hn::Set(du16, uint16_t{0x00FF});
    const auto byte1 = hn::Set(du32, 0x0000FF00u), byte3 = hn::Set(du32, 0xFF000000u);
    const auto flip = hn::Set(du32, 0x80008000u);
    const auto half = hn::Set(d16, fx::kHalf);
    auto decode = [&](const uint8_t* p, hn::Vec<decltype(d16)>* rgb) HWY_ATTR {
        auto w16 = hn::LoadU(du16, reinterpret_cast<const uint16_t*>(p));
        if constexpr (kUyvy)
            w16 = hn::Or(hn::ShiftLeft<8>(w16), hn::ShiftRight<8>(w16));
        const auto w = hn::BitCast(du32, w16);
        const auto y6 = hn::Add(hn::ShiftLeft<6>(hn::BitCast(d16, hn::And(w16, lowByte))), half);
        const auto u1 = hn::And(w, byte1), v3 = hn::And(w, byte3);
        const auto u = hn::BitCast(d16, hn::Xor(hn::Or(u1, hn::ShiftLeft<16>(u1)), flip));
        const auto v = hn::BitCast(d16, hn::Xor(hn::Or(v3, hn::ShiftRight<16>(v3)), flip));
        ToRgbLanes(d16, y6, u, v, rgb);
    };
    constexpr int first = kBgr ? 2 : 0, last = kBgr ? 0 : 2;
    for (; 2 * i + N <= 2 * pairs; i += N / 2) {
        hn::Vec<decltype(d16)> lo[3], hi[3];
        decode(src + 4 * i, lo);
        decode(src + 4 * i + N, hi);
        hn::StoreInterleaved3(Bytes(d8, lo[first], hi[first]), Bytes(d8, lo[1], hi[1]),
                              Bytes(d8, lo[last], hi[last]), d8, dst + 6 * i);
    }
#endif
    constexpr int y0 = kUyvy ? 1 : 0, u = kUyvy ? 0 : 1, y1 = kUyvy ? 3 : 2, v = kUyvy ? 2 : 3;
    constexpr int r = kBgr ? 2 : 0, b = kBgr ? 0 : 2;
    for (; i < pairs; ++i) {
        const uint8_t* q = src + 4 * i;
        uint8_t rgb[6];
        fx::ToRgb(q[y0], q[u] - 128, q[v] - 128, rgb);
        fx::ToRgb(q[y1], q[u] - 128, q[v] - 128, rgb + 3);
        uint8_t* o = dst + 6 * i;
        o[r] = rgb[0], o[1] = rgb[1], o[b] = rgb[2], o[3 + r] = rgb[3], o[4] = rgb[4], o[3 + b] = rgb[5];
    }
}

void YUV422ToRGB_8u(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t pairs) {
    YUV422Row<false, false>(src, dst, pairs);
}

// The unpaired last pixel of an odd-width 4:2:2 row, as YUV422ToRGB_8u.
void YUVPixelToRGB_8u(int y, int u, int v, uint8_t* dst) {
    fx::ToRgb(y, u - 128, v - 128, dst);
}

// ---- Fused chains: two primitives' arithmetic in one pass over the row. ----

// RGBToYUV_8u of pixels stored blue, green, red; with `uyv` the result is
// stored U, Y, V.
void BGRToYUV_8u(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n, int uyv) {
    if (uyv)
        FromRgbRow<true, true>(src, dst, n);
    else
        FromRgbRow<true, false>(src, dst, n);
}

// Gray3_8u of pixels stored blue, green, red: `w` holds the partial weights
// in that order (29, 150, 76, 47, 70, 139), which gives the same sums.
void GrayBGR_8u(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n, const uint16_t* w) {
    Gray<3, true>(src, dst, n, w);
}

// YUV422ToRGB_8u stored blue, green, red; with `uyvy` of pairs stored
// U, Y0, V, Y1.
void YUV422ToBGR_8u(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t pairs, int uyvy) {
    if (uyvy)
        YUV422Row<true, true>(src, dst, pairs);
    else
        YUV422Row<false, true>(src, dst, pairs);
}

// Shift right by `shift` (0 .. 15), then Narrow_16u8u.
void ShiftNarrow_16u8u(const uint16_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT dst, size_t n, int shift) {
    NarrowRow<true>(src, dst, n, shift);
}

} // namespace HWY_NAMESPACE
} // namespace zkipp::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zkipp::kernels {

HWY_EXPORT(Deinterleave3_8u);
HWY_EXPORT(Deinterleave4_8u);
HWY_EXPORT(Deinterleave3_16u);
HWY_EXPORT(Interleave3_8u);
HWY_EXPORT(Interleave4_8u);
HWY_EXPORT(Interleave3_16u);
HWY_EXPORT(Swap3_8u);
HWY_EXPORT(Swap4_8u);
HWY_EXPORT(Swap3_16u);
HWY_EXPORT(Widen_8u16u);
HWY_EXPORT(Narrow_16u8u);
HWY_EXPORT(Reverse1_8u);
HWY_EXPORT(Reverse1_16u);
HWY_EXPORT(Reverse3_8u);
HWY_EXPORT(Reverse3_16u);
HWY_EXPORT(Reverse4_8u);
HWY_EXPORT(Reverse4_16u);
HWY_EXPORT(SwapBytes);
HWY_EXPORT(RGBToYUV_8u);
HWY_EXPORT(YUVToRGB_8u);
HWY_EXPORT(ArithC_8u);
HWY_EXPORT(Extract3_8u);
HWY_EXPORT(Extract4_8u);
HWY_EXPORT(Extract3_16u);
HWY_EXPORT(Extract4_16u);
HWY_EXPORT(Shift_16u);
HWY_EXPORT(Gray3_8u);
HWY_EXPORT(Gray4_8u);
HWY_EXPORT(Twist3_8u);
HWY_EXPORT(Twist4_8u);
HWY_EXPORT(Twist3_16u);
HWY_EXPORT(TwistFixed3_8u);
HWY_EXPORT(TwistFixed4_8u);
HWY_EXPORT(TwistFixedP3_8u);
HWY_EXPORT(YUV422ToRGB_8u);
HWY_EXPORT(YUVPixelToRGB_8u);

void Deinterleave3_8u(const uint8_t* src, uint8_t* const* dst, size_t n, int far) {
    HWY_DYNAMIC_DISPATCH(Deinterleave3_8u)(src, dst, n, far);
}
void Deinterleave4_8u(const uint8_t* src, uint8_t* const* dst, size_t n, int far) {
    HWY_DYNAMIC_DISPATCH(Deinterleave4_8u)(src, dst, n, far);
}
void Deinterleave3_16u(const uint16_t* src, uint16_t* const* dst, size_t n, int far) {
    HWY_DYNAMIC_DISPATCH(Deinterleave3_16u)(src, dst, n, far);
}
void Interleave3_8u(const uint8_t* const* src, uint8_t* dst, size_t n, int stream) {
    HWY_DYNAMIC_DISPATCH(Interleave3_8u)(src, dst, n, stream);
}
void Interleave4_8u(const uint8_t* const* src, uint8_t* dst, size_t n, int stream) {
    HWY_DYNAMIC_DISPATCH(Interleave4_8u)(src, dst, n, stream);
}
void Interleave3_16u(const uint16_t* const* src, uint16_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(Interleave3_16u)(src, dst, n);
}
void Swap3_8u(const uint8_t* src, uint8_t* dst, size_t n, const int* order) {
    HWY_DYNAMIC_DISPATCH(Swap3_8u)(src, dst, n, order);
}
void Swap4_8u(const uint8_t* src, uint8_t* dst, size_t n, const int* order) {
    HWY_DYNAMIC_DISPATCH(Swap4_8u)(src, dst, n, order);
}
void Swap3_16u(const uint16_t* src, uint16_t* dst, size_t n, const int* order) {
    HWY_DYNAMIC_DISPATCH(Swap3_16u)(src, dst, n, order);
}
void Widen_8u16u(const uint8_t* src, uint16_t* dst, size_t n, int far) {
    HWY_DYNAMIC_DISPATCH(Widen_8u16u)(src, dst, n, far);
}
void Narrow_16u8u(const uint16_t* src, uint8_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(Narrow_16u8u)(src, dst, n);
}
void Reverse1_8u(uint8_t* row, size_t n) {
    HWY_DYNAMIC_DISPATCH(Reverse1_8u)(row, n);
}
void Reverse1_16u(uint16_t* row, size_t n) {
    HWY_DYNAMIC_DISPATCH(Reverse1_16u)(row, n);
}
void Reverse3_8u(uint8_t* row, size_t n) {
    HWY_DYNAMIC_DISPATCH(Reverse3_8u)(row, n);
}
void Reverse3_16u(uint16_t* row, size_t n) {
    HWY_DYNAMIC_DISPATCH(Reverse3_16u)(row, n);
}
void Reverse4_8u(uint8_t* row, size_t n) {
    HWY_DYNAMIC_DISPATCH(Reverse4_8u)(row, n);
}
void Reverse4_16u(uint16_t* row, size_t n) {
    HWY_DYNAMIC_DISPATCH(Reverse4_16u)(row, n);
}
void SwapBytes(uint8_t* a, uint8_t* b, size_t bytes) {
    HWY_DYNAMIC_DISPATCH(SwapBytes)(a, b, bytes);
}
void RGBToYUV_8u(const uint8_t* src, uint8_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(RGBToYUV_8u)(src, dst, n);
}
void YUVToRGB_8u(const uint8_t* src, uint8_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(YUVToRGB_8u)(src, dst, n);
}
void ArithC_8u(uint8_t* row, size_t n, const uint8_t* constants, int period, int keepFourth, int op,
               int scale) {
    HWY_DYNAMIC_DISPATCH(ArithC_8u)(row, n, constants, period, keepFourth, op, scale);
}

void Extract3_8u(const uint8_t* src, uint8_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(Extract3_8u)(src, dst, n);
}
void Extract4_8u(const uint8_t* src, uint8_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(Extract4_8u)(src, dst, n);
}
void Extract3_16u(const uint16_t* src, uint16_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(Extract3_16u)(src, dst, n);
}
void Extract4_16u(const uint16_t* src, uint16_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(Extract4_16u)(src, dst, n);
}
void Shift_16u(uint16_t* row, size_t n, int left, int count) {
    HWY_DYNAMIC_DISPATCH(Shift_16u)(row, n, left, count);
}
// The grey weights split in bytes: 19595, 38470, 7471 = 256 x (76, 150, 29)
// + (139, 70, 47).
constexpr uint16_t kGreyWeights[6] = {76, 150, 29, 139, 70, 47};
void Gray3_8u(const uint8_t* src, uint8_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(Gray3_8u)(src, dst, n, kGreyWeights);
}
void Gray4_8u(const uint8_t* src, uint8_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(Gray4_8u)(src, dst, n, kGreyWeights);
}
void Twist3_8u(uint8_t* row, size_t n, const float* t) {
    HWY_DYNAMIC_DISPATCH(Twist3_8u)(row, n, t);
}
void Twist4_8u(uint8_t* row, size_t n, const float* t) {
    HWY_DYNAMIC_DISPATCH(Twist4_8u)(row, n, t);
}
void Twist3_16u(uint16_t* row, size_t n, const float* t) {
    HWY_DYNAMIC_DISPATCH(Twist3_16u)(row, n, t);
}
void TwistFixed3_8u(uint8_t* row, size_t n, const TwistFixed& f) {
    HWY_DYNAMIC_DISPATCH(TwistFixed3_8u)(row, n, f);
}
void TwistFixed4_8u(uint8_t* row, size_t n, const TwistFixed& f) {
    HWY_DYNAMIC_DISPATCH(TwistFixed4_8u)(row, n, f);
}
void TwistFixedP3_8u(uint8_t* const* planes, size_t n, const TwistFixed& f) {
    HWY_DYNAMIC_DISPATCH(TwistFixedP3_8u)(planes, n, f);
}
void YUV422ToRGB_8u(const uint8_t* src, uint8_t* dst, size_t pairs) {
    HWY_DYNAMIC_DISPATCH(YUV422ToRGB_8u)(src, dst, pairs);
}
void YUVPixelToRGB_8u(int y, int u, int v, uint8_t* dst) {
    HWY_DYNAMIC_DISPATCH(YUVPixelToRGB_8u)(y, u, v, dst);
}

HWY_EXPORT(BGRToYUV_8u);
HWY_EXPORT(GrayBGR_8u);
HWY_EXPORT(ShiftNarrow_16u8u);
HWY_EXPORT(YUV422ToBGR_8u);
constexpr uint16_t kGreyWeightsBGR[6] = {29, 150, 76, 47, 70, 139};
void BGRToYUV_8u(const uint8_t* src, uint8_t* dst, size_t n, int uyv) {
    HWY_DYNAMIC_DISPATCH(BGRToYUV_8u)(src, dst, n, uyv);
}
void GrayBGR_8u(const uint8_t* src, uint8_t* dst, size_t n) {
    HWY_DYNAMIC_DISPATCH(GrayBGR_8u)(src, dst, n, kGreyWeightsBGR);
}
void ShiftNarrow_16u8u(const uint16_t* src, uint8_t* dst, size_t n, int shift) {
    HWY_DYNAMIC_DISPATCH(ShiftNarrow_16u8u)(src, dst, n, shift);
}
void YUV422ToBGR_8u(const uint8_t* src, uint8_t* dst, size_t pairs, int uyvy) {
    HWY_DYNAMIC_DISPATCH(YUV422ToBGR_8u)(src, dst, pairs, uyvy);
}

} // namespace zkipp::kernels
#endif
