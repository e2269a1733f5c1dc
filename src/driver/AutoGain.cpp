#include "driver/AutoGain.h"

#include "driver/ImageBufferPixelFormat.h"
#include "driver/ImageLayout.h"

#include <algorithm>
#include <cstring>

// The byte sums are built for the baseline and, on x86-64, also for AVX2;
// the first call picks the form the machine runs. (A loader-resolved
// function would run before a sanitizer's run time is ready.)
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define ZK_AVX2_FORM 1
#define ZK_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define ZK_AVX2_FORM 0
#define ZK_ALWAYS_INLINE inline
#endif

namespace zk {
namespace {

// Samples summed in 32 bits before the sum moves to 64 bits: no overflow for
// any sample value of the type.
constexpr int64_t kChunk8 = 1 << 24; // 2^24 x 255 < 2^32

// The sum of n bytes; with `words` the n bytes are n / 2 little-endian
// 16-bit samples, summed as the low bytes plus 256 times the high bytes.
// 16-bit lanes hold 257 sums of bytes; fixed-length blocks let the compiler
// turn the inner loop into widening vector adds.
template <bool words>
ZK_ALWAYS_INLINE uint64_t SumBytes(const unsigned char* p, int64_t n) {
    uint64_t low = 0;
    uint64_t high = 0;
    int64_t i = 0;
    constexpr int64_t kLanes = 32; // even: lane parity is byte parity
    constexpr int64_t kRounds = 256;
    while (n - i >= kLanes) {
        uint16_t lanes[kLanes] = {};
        const int64_t rounds = std::min<int64_t>(kRounds, (n - i) / kLanes);
        for (int64_t r = 0; r < rounds; ++r, i += kLanes)
            for (int64_t k = 0; k < kLanes; ++k)
                lanes[k] = static_cast<uint16_t>(lanes[k] + p[i + k]);
        for (int64_t k = 0; k < kLanes; ++k)
            (words && (k & 1) ? high : low) += lanes[k];
    }
    for (; i < n; ++i)
        (words && (i & 1) ? high : low) += p[i];
    return low + 256 * high;
}

#if ZK_AVX2_FORM
__attribute__((target("avx2"))) uint64_t SumBytesAvx2(const unsigned char* p, int64_t n) {
    return SumBytes<false>(p, n);
}
__attribute__((target("avx2"))) uint64_t SumWordsAvx2(const unsigned char* p, int64_t n) {
    return SumBytes<true>(p, n);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

uint64_t SumLine8(const unsigned char* p, int64_t n) {
#if ZK_AVX2_FORM
    if (HasAvx2())
        return SumBytesAvx2(p, n);
#endif
    return SumBytes<false>(p, n);
}

// n 16-bit samples.
uint64_t SumLine16(const unsigned char* bytes, int64_t n) {
#if ZK_AVX2_FORM
    if (HasAvx2())
        return SumWordsAvx2(bytes, 2 * n);
#endif
    return SumBytes<true>(bytes, 2 * n);
}

// One packed 12-bit pixel at `p` (its first byte); `hasSecond` tells whether
// the byte after it belongs to the line.
uint32_t PackedPixel(const unsigned char* p, bool odd, bool hasSecond, bool v2) {
    const uint32_t b0 = p[0];
    const uint32_t b1 = hasSecond ? p[1] : 0u;
    if (!v2)
        return odd ? (b0 >> 4) | (b1 << 4) : b0 | ((b1 & 15u) << 8);
    return odd ? (b1 << 4) | (b0 >> 4) : (b0 << 4) | (b1 & 15u);
}

// Pixels [x, x + w) of one packed line of `lineBytes` bytes.
uint64_t SumPackedLine(const unsigned char* line, int64_t lineBytes, int64_t x, int64_t w, bool v2) {
    uint64_t total = 0;
    int64_t i = x;
    const int64_t end = x + w;
    auto single = [&](int64_t pixel) {
        const int64_t offset = pixel + pixel / 2;
        if (offset >= lineBytes)
            return;
        total += PackedPixel(line + offset, (pixel & 1) != 0, offset + 1 < lineBytes, v2);
    };
    if (i < end && (i & 1) != 0)
        single(i++);
    // Whole pairs: 3 bytes, both pixels inside the line.
    int64_t pairs = (end - i) / 2;
    const int64_t firstByte = i + i / 2;
    pairs = std::max<int64_t>(0, std::min(pairs, (lineBytes - firstByte) / 3));
    const unsigned char* p = line + firstByte;
    // Per pair: V1 b0 + (b1 & 15) * 256 + (b1 >> 4) + b2 * 16,
    //           V2 b0 * 16 + (b1 & 15) + (b1 >> 4) + b2 * 16.
    // The byte sums stay below 2^32 for any line up to 2^24 pairs.
    uint64_t s0 = 0, sLow = 0, sHigh = 0, s2 = 0;
    for (int64_t start = 0; start < pairs; start += kChunk8) {
        const int64_t stop = std::min(pairs, start + kChunk8);
        uint32_t a0 = 0, aLow = 0, aHigh = 0, a2 = 0;
        for (int64_t k = start; k < stop; ++k) {
            const uint32_t b0 = p[3 * k], b1 = p[3 * k + 1], b2 = p[3 * k + 2];
            a0 += b0;
            aLow += b1 & 15u;
            aHigh += b1 >> 4;
            a2 += b2;
        }
        s0 += a0;
        sLow += aLow;
        sHigh += aHigh;
        s2 += a2;
    }
    total += v2 ? s0 * 16 + sLow + sHigh + s2 * 16 : s0 + sLow * 256 + sHigh + s2 * 16;
    i += 2 * pairs;
    for (; i < end; ++i)
        single(i);
    return total;
}

} // namespace

double MeanOfRegion8u(const unsigned char* data, int64_t pitch, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return 0.0;
    uint64_t total = 0;
    for (int32_t y = 0; y < h; ++y)
        total += SumLine8(data + y * pitch, w);
    return static_cast<double>(total) / (static_cast<double>(w) * h);
}

double MeanOfRegion16u(const unsigned char* data, int64_t pitch, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0)
        return 0.0;
    uint64_t total = 0;
    for (int32_t y = 0; y < h; ++y)
        total += SumLine16(data + y * pitch, w);
    return static_cast<double>(total) / (static_cast<double>(w) * h);
}

double MeanOfRegionMono12Packed(const unsigned char* data, int64_t pitch, int64_t lineBytes, int32_t x,
                                int32_t w, int32_t h, bool v2) {
    if (w <= 0 || h <= 0)
        return 0.0;
    uint64_t total = 0;
    for (int32_t y = 0; y < h; ++y)
        total += SumPackedLine(data + y * pitch, lineBytes, x, w, v2);
    return static_cast<double>(total) / (static_cast<double>(w) * h);
}

CAutoGain::CAutoGain() {
    UpdateCoefficients();
    SetSampleTime(0.05);
}

void CAutoGain::SetProportionalGain(double kp) {
    if (kp == kp_)
        return;
    kp_ = kp;
    UpdateCoefficients();
}

void CAutoGain::SetIntegralTime(double ti) {
    if (ti == ti_ || ti == 0.0)
        return;
    ti_ = ti;
    UpdateCoefficients();
}

void CAutoGain::SetDerivativeTime(double td) {
    if (td == td_)
        return;
    td_ = td;
    UpdateCoefficients();
}

void CAutoGain::SetSampleTime(double t) {
    if (t == t_ || t <= 0.0)
        return;
    t_ = t;
    UpdateCoefficients();
}

void CAutoGain::SetAOI(int32_t x, int32_t y, int32_t width, int32_t height) {
    aoiX_ = x;
    aoiY_ = y;
    aoiWidth_ = width;
    aoiHeight_ = height;
}

void CAutoGain::UpdateCoefficients() {
    q0_ = t_ / (2.0 * ti_) + kp_ + td_ / t_;
    q1_ = t_ / (2.0 * ti_) - kp_ - 2.0 * td_ / t_;
    q2_ = td_ / t_;
    e0_ = e1_ = e2_ = 0.0;
    output_ = previousOutput_ = 0.0;
}

namespace {

// Clips one axis of the AOI to an image extent.
void ClipAxis(int32_t& offset, int32_t& size, int32_t extent) {
    extent = std::max(extent, 0);
    offset = std::max(offset, 0);
    size = std::max(size, 0);
    if (size > extent) {
        offset = 0;
        size = extent;
    }
    if (int64_t(offset) + size > extent)
        offset = extent - size;
}

} // namespace

double CAutoGain::Calculate(const CImageLayout2D& layout) {
    ClipAxis(aoiX_, aoiWidth_, layout.GetWidth());
    ClipAxis(aoiY_, aoiHeight_, layout.GetHeight());
    // Nothing to measure: no correction (a mean of nothing would be NaN and
    // drive the exposure to a limit).
    if (aoiWidth_ == 0 || aoiHeight_ == 0)
        return 1.0;
    const unsigned char* data = layout.GetBufferPointer();
    if (!data)
        return 1.0;
    const int format = layout.GetPixelFormat();
    const int64_t pitch = layout.GetLinePitch(0);
    const uint64_t size = layout.GetDataSize();
    const int64_t lastLine = int64_t(aoiY_ + aoiHeight_ - 1) * pitch;
    double mean = 0.0;
    if (format == ibpfMono12Packed_V1 || format == ibpfMono12Packed_V2) {
        // A line owns its pitch; the last line only what the image holds of
        // it. A half pixel beyond that reads as 0.
        if (pitch <= 0 || uint64_t(lastLine) >= size)
            return 1.0;
        const bool v2 = format == ibpfMono12Packed_V2;
        const int64_t lastOwn = std::min<int64_t>(pitch, int64_t(size) - lastLine);
        double total = 0.0;
        if (aoiHeight_ > 1)
            total += MeanOfRegionMono12Packed(data + int64_t(aoiY_) * pitch, pitch, pitch, aoiX_, aoiWidth_,
                                              aoiHeight_ - 1, v2) *
                     (double(aoiWidth_) * (aoiHeight_ - 1));
        total += MeanOfRegionMono12Packed(data + lastLine, pitch, lastOwn, aoiX_, aoiWidth_, 1, v2) *
                 double(aoiWidth_);
        mean = total / (double(aoiWidth_) * aoiHeight_);
    } else {
        const int bpp = layout.GetLayoutBytesPerPixel();
        if (bpp != 1 && bpp != 2)
            return 1.0;
        const int64_t end = lastLine + int64_t(aoiX_ + aoiWidth_) * bpp;
        if (pitch <= 0 || uint64_t(end) > size)
            return 1.0;
        const unsigned char* start = data + int64_t(aoiX_) * bpp + int64_t(aoiY_) * pitch;
        mean = bpp == 1 ? MeanOfRegion8u(start, pitch, aoiWidth_, aoiHeight_)
                        : MeanOfRegion16u(start, pitch, aoiWidth_, aoiHeight_);
    }
    lastMean_ = static_cast<int32_t>(mean);

    e2_ = e1_;
    e1_ = e0_;
    e0_ = setPoint_ - mean;
    output_ = previousOutput_ + q0_ * e0_ + q1_ * e1_ + q2_ * e2_;
    if (output_ >= setPoint_)
        output_ = setPoint_ - 0.01;
    previousOutput_ = output_;
    return setPoint_ / (setPoint_ - output_);
}

} // namespace zk
