/*
 * Drives the Bayer demosaicing kernels for whole images and keeps the settings they need: parity,
 * gains and offsets per channel, bit depth and the sharpening table. The setters store values and
 * rebuild the lookup tables at once, so a conversion only reads state and picks a kernel. Each
 * conversion limits the area to the size both images share; unit gains select a plain kernel where
 * one exists, and other gains go in as tables, floats or fixed-point numbers, depending on the
 * kernel. Channel means and white balance gains are computed from a colour image without changing
 * the engine, so the caller has to hand the gains back through the setter. No lock guards the
 * state, so setters must not overlap with conversions on another thread.
 */
#include "filters/bayer/BayerMosaicConversion.h"

#include "driver/ImageLayout.h"
#include "filters/bayer/BayerKernels.h"
#include "filters/bayer/BayerSumRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zk {

// ---- CImage -------------------------------------------------------------------

CImage::CImage(const CImageLayout2D& layout) {
    // Negative sizes and pitches from the layout become 0 here, because the fields are unsigned
    // and a negative value would otherwise turn into a huge one.
    const int format = layout.GetPixelFormat();
    width = static_cast<uint32_t>(std::max(0, layout.GetWidth()));
    height = static_cast<uint32_t>(std::max(0, layout.GetHeight()));
    pixelPitch = static_cast<uint16_t>(CImageLayout2D::GetPixelPitch(format, 0));
    bitsPerPixel = static_cast<uint16_t>(layout.GetLayoutChannelBitDepth() * layout.GetLayoutChannelCount());
    channelCount = static_cast<uint16_t>(layout.GetLayoutChannelCount());
    linePitch = static_cast<uint32_t>(std::max(0, layout.GetLinePitch(0)));
    // With a buffer in the layout the image is only a view: ownsData_ stays unset, and the
    // layout's memory has to outlive this object.
    data = layout.GetBufferPointer();
    if (!data) {
        // The pitch must be set before Allocate, which sizes the buffer from it. Lines are packed
        // without padding: 640 pixels of 3 bytes give 1920.
        linePitch = static_cast<uint32_t>(pixelPitch) * width;
        Allocate();
    }
}

// Frees only a buffer that came from Allocate; borrowed layout memory is left to its owner.
CImage::~CImage() {
    if (ownsData_)
        delete[] data;
}

// Replaces the pixel buffer by a zeroed one of linePitch * height bytes, so both fields must be
// final before the call. A buffer owned earlier is freed and its contents are lost; a borrowed one
// is merely dropped.
void CImage::Allocate() {
    if (ownsData_)
        delete[] data;
    // The product is formed in size_t so that large images do not wrap at 32 bits. An empty image
    // still gets one byte, so data points to real storage.
    const size_t size = std::max<size_t>(1, static_cast<size_t>(linePitch) * height);
    data = new uint8_t[size]();
    ownsData_ = true;
}

// ---- the engine -----------------------------------------------------------------

struct BayerMosaicConversion::Impl {
    // Each table holds 2^bits entries and is filled from construction on, so size() - 1 is a valid
    // highest index for the kernels.
    std::vector<uint16_t> lut[3]; // red, green, blue
    // Empty until SetSharpenParameters is called for the first time.
    std::vector<int32_t> sharpen;
    double sharpenGain = 0.0;
    int32_t sharpenThreshold = 0;
    // Kept as the caller gave it; the limit of 1 to 16 is applied only while the tables are built.
    int bitDepth = 8;
    double gain[3] = {1.0, 1.0, 1.0};
    double offset[3] = {0.0, 0.0, 0.0};
    double factorU = 1.0, factorV = 1.0;
    uint32_t parity = 0;

    // Fills the three tables with trunc(i * gain + offset), limited to 0 .. 2^bits - 1. With 8
    // bits, gain 1.5 and offset 10, sample 100 becomes 160, while sample 200 gives 310 and is
    // stored as 255. It must run after every change of gain, offset or depth, since the table
    // kernels see nothing but the entries.
    void BuildTables() {
        const int bits = std::clamp(bitDepth, 1, 16);
        const size_t n = size_t(1) << bits;
        const int64_t max = static_cast<uint16_t>(n - 1);
        for (int c = 0; c < 3; ++c) {
            if (lut[c].size() != n)
                lut[c].assign(n, 0);
            for (size_t i = 0; i < n; ++i) {
                // The value is held as a signed 64-bit integer until it has been limited;
                // narrowing to 16 bits first would wrap 65536 round to 0.
                const int64_t v = static_cast<int64_t>(static_cast<double>(i) * gain[c] + offset[c]);
                lut[c][i] = static_cast<uint16_t>(v < 0 ? 0 : (v > max ? max : v));
            }
        }
    }
    // Exact comparison is intended to catch the default 1.0; a gain of 1.001 already takes the
    // gain path.
    bool UnitGains() const { return gain[0] == 1.0 && gain[1] == 1.0 && gain[2] == 1.0; }
};

// Building the tables here gives a fresh engine 256 identity entries per channel, so the table
// getters and conversions work before any setter is called.
BayerMosaicConversion::BayerMosaicConversion()
    : impl_(std::make_unique<Impl>()) {
    impl_->BuildTables();
}

// Defined here, where Impl is a complete type, because destroying a unique_ptr to it needs the
// full definition.
BayerMosaicConversion::~BayerMosaicConversion() = default;

void BayerMosaicConversion::SetBitDepth(int bits) {
    impl_->bitDepth = bits;
    impl_->BuildTables();
}

// All gains and offsets are stored before SetBitDepth, which rebuilds the tables once from the
// complete set.
void BayerMosaicConversion::SetGainOffset(double gainRed, double offsetRed, double gainGreen,
                                          double offsetGreen, double gainBlue, double offsetBlue, int bits) {
    impl_->gain[0] = gainRed;
    impl_->gain[1] = gainGreen;
    impl_->gain[2] = gainBlue;
    impl_->offset[0] = offsetRed;
    impl_->offset[1] = offsetGreen;
    impl_->offset[2] = offsetBlue;
    SetBitDepth(bits);
}

// Any pointer may be null to skip that value. The bit depth comes back as it was set, not as
// limited for the tables.
void BayerMosaicConversion::GetGainOffset(double* gainRed, double* offsetRed, double* gainGreen,
                                          double* offsetGreen, double* gainBlue, double* offsetBlue,
                                          int* bits) const {
    if (gainRed)
        *gainRed = impl_->gain[0];
    if (offsetRed)
        *offsetRed = impl_->offset[0];
    if (gainGreen)
        *gainGreen = impl_->gain[1];
    if (offsetGreen)
        *offsetGreen = impl_->offset[1];
    if (gainBlue)
        *gainBlue = impl_->gain[2];
    if (offsetBlue)
        *offsetBlue = impl_->offset[2];
    if (bits)
        *bits = impl_->bitDepth;
}

// Stored without a check; the kernels expect the numbering 0 to 3. The tables do not depend on it,
// so nothing is rebuilt.
void BayerMosaicConversion::SetBayerParity(uint32_t parity) {
    impl_->parity = parity;
}
uint32_t BayerMosaicConversion::GetBayerParity() const {
    return impl_->parity;
}

// Builds the table of sharpening terms, indexed by a signed difference shifted up by m. For 8 bits
// there are 512 entries with m = 255, covering differences -255 to 256. Differences from
// -threshold to threshold give 0, and the gain is in percent: with threshold 10 and gain 50, a
// difference of 20 is entry 275 and holds 20 * 50 / 100 = 10, while a difference of 10 holds 0.
// The bits given here must match the source's depth in EdgeSensingPlusRGB.
void BayerMosaicConversion::SetSharpenParameters(int32_t threshold, double gain, int bits) {
    impl_->sharpenThreshold = threshold;
    impl_->sharpenGain = gain;
    const int b = std::clamp(bits, 1, 16);
    const int64_t m = (int64_t(1) << b) - 1;
    const size_t n = size_t(2) << b;
    if (impl_->sharpen.size() != n)
        impl_->sharpen.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const int64_t d = static_cast<int64_t>(i) - m;
        int32_t t = 0;
        if (d > threshold || d < -static_cast<int64_t>(threshold))
            t = static_cast<int32_t>(static_cast<double>(d) * gain);
        // Both the conversion above and this division cut toward zero, so equal differences of
        // opposite sign get terms of equal size: 7 at gain 50 gives 350 / 100 = 3, and -7 gives
        // -3.
        impl_->sharpen[i] = t / 100;
    }
}

void BayerMosaicConversion::GetSharpenParameters(int32_t* threshold, double* gain) const {
    if (threshold)
        *threshold = impl_->sharpenThreshold;
    if (gain)
        *gain = impl_->sharpenGain;
}

void BayerMosaicConversion::SetYUVParameters(double factorU, double factorV) {
    impl_->factorU = factorU;
    impl_->factorV = factorV;
}

// A channel outside 0 (red) to 2 (blue) is moved to the nearest one. The pointer refers to the
// engine's own table: a setter call at the same depth rewrites it in place, and a change of depth
// may move it.
const uint16_t* BayerMosaicConversion::GetGainTable(int channel, uint64_t* entries) const {
    const auto& t = impl_->lut[std::clamp(channel, 0, 2)];
    if (entries)
        *entries = t.size();
    return t.data();
}

// Before the first SetSharpenParameters call the count is 0 and the pointer must not be read.
const int32_t* BayerMosaicConversion::GetSharpenTable(uint64_t* entries) const {
    if (entries)
        *entries = impl_->sharpen.size();
    return impl_->sharpen.data();
}

namespace {

// The smaller size keeps a kernel inside both images when they differ.
int CommonWidth(const TIMAGE& a, const TIMAGE& b) {
    return static_cast<int>(std::min(a.width, b.width));
}
int CommonHeight(const TIMAGE& a, const TIMAGE& b) {
    return static_cast<int>(std::min(a.height, b.height));
}

// Adds up each channel over a rectangle, one line per loop step, so that threads can share the
// lines and the reduction joins their totals. step counts samples of type T, not bytes. The
// rectangle is not clipped here and has to lie inside the image.
template <class T>
void SumLines(const TIMAGE& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height, int step,
              uint64_t sums[3]) {
    uint64_t b = 0, g = 0, r = 0;
#pragma omp parallel for schedule(static) reduction(+ : b, g, r) if (kBayerParallel)
    for (int64_t line = y; line < static_cast<int64_t>(y) + height; ++line) {
        const T* p =
            reinterpret_cast<const T*>(image.data + line * image.linePitch) + static_cast<size_t>(x) * step;
        // 8-bit lines go to the row functions for 3 or 4 samples per pixel; wider samples use the
        // scalar loop below.
        if constexpr (sizeof(T) == 1) {
            uint64_t line3[3] = {0, 0, 0};
            if (step == 4)
                bayerrows::SumChannels4_8u(p, width, line3);
            else
                bayerrows::SumChannels3_8u(p, width, line3);
            b += line3[0];
            g += line3[1];
            r += line3[2];
            continue;
        }
        uint64_t lb = 0, lg = 0, lr = 0;
        for (uint32_t i = 0; i < width; ++i, p += step) {
            lb += p[0];
            lg += p[1];
            lr += p[2];
        }
        b += lb;
        g += lg;
        r += lr;
    }
    // Pixels are stored blue, green, red, but the result is handed out red first, as the gains are
    // ordered.
    sums[0] = r;
    sums[1] = g;
    sums[2] = b;
}

} // namespace

// Means are whole numbers, rounded down. Three-channel images of 30, 36, 42 or 48 bits are read as
// one 16-bit word per sample. Any other format, or an image without data, leaves the sums at 0 and
// so yields means of 0, with true returned all the same.
bool BayerMosaicConversion::CalculateChannelMeans(const TIMAGE& image, uint32_t x, uint32_t y, uint32_t width,
                                                  uint32_t height, uint32_t* meanRed, uint32_t* meanGreen,
                                                  uint32_t* meanBlue) {
    uint64_t sums[3] = {0, 0, 0};
    const uint64_t count = static_cast<uint64_t>(width) * height;
    if (count != 0 && image.data) {
        if (image.channelCount == 4 && image.bitsPerPixel == 32)
            SumLines<uint8_t>(image, x, y, width, height, 4, sums);
        else if (image.channelCount == 3 && image.bitsPerPixel == 24)
            SumLines<uint8_t>(image, x, y, width, height, 3, sums);
        else if (image.channelCount == 3 && (image.bitsPerPixel == 30 || image.bitsPerPixel == 36 ||
                                             image.bitsPerPixel == 42 || image.bitsPerPixel == 48))
            SumLines<uint16_t>(image, x, y, width, height, 3, sums);
    }
    // No pixels have no mean: 0, which the gains count as 1.
    const auto mean = [&](uint64_t s) { return count ? static_cast<uint32_t>(s / count) : 0u; };
    if (meanRed)
        *meanRed = mean(sums[0]);
    if (meanGreen)
        *meanGreen = mean(sums[1]);
    if (meanBlue)
        *meanBlue = mean(sums[2]);
    return true;
}

// Scales each channel up to the brightest mean, so no gain falls below 1: means of 100, 200 and 50
// give gains of 2, 1 and 4.
void BayerMosaicConversion::CalculateWhiteBalanceGains(const TIMAGE& image, uint32_t x, uint32_t y,
                                                       uint32_t width, uint32_t height, double* gainRed,
                                                       double* gainGreen, double* gainBlue) {
    uint32_t m[3] = {0, 0, 0};
    CalculateChannelMeans(image, x, y, width, height, &m[0], &m[1], &m[2]);
    // A mean of 0 would divide by zero below, so it is raised to 1.
    for (auto& v : m)
        v = v ? v : 1;
    const double top = std::max({m[0], m[1], m[2]});
    if (gainRed)
        *gainRed = top / m[0];
    if (gainGreen)
        *gainGreen = top / m[1];
    if (gainBlue)
        *gainBlue = top / m[2];
}

// The last table index goes along as maxSample, because the tables follow the engine's bit depth
// and not the source's: at a depth of 6 they have 64 entries, and samples above 63 are read as 63.
void BayerMosaicConversion::LinearRGB888_8u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    if (impl_->UnitGains())
        BayerLinear_8u(impl_->parity, w, h, src.data, src.linePitch, dst.data, dst.linePitch, 3);
    else
        BayerLinearLUT_8u(impl_->parity, impl_->lut[0].data(), impl_->lut[1].data(), impl_->lut[2].data(), w,
                          h, src.data, src.linePitch, dst.data, dst.linePitch, 3,
                          static_cast<uint32_t>(impl_->lut[0].size() - 1));
}

void BayerMosaicConversion::LinearRGBx888_8u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    if (impl_->UnitGains())
        BayerLinear_8u(impl_->parity, w, h, src.data, src.linePitch, dst.data, dst.linePitch, 4);
    else
        BayerLinearLUT_8u(impl_->parity, impl_->lut[0].data(), impl_->lut[1].data(), impl_->lut[2].data(), w,
                          h, src.data, src.linePitch, dst.data, dst.linePitch, 4,
                          static_cast<uint32_t>(impl_->lut[0].size() - 1));
}

// The pixel step of 3 counts 16-bit words here, whereas the pitches stay in bytes.
void BayerMosaicConversion::LinearRGB_16u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    const auto* s = reinterpret_cast<const uint16_t*>(src.data);
    auto* d = reinterpret_cast<uint16_t*>(dst.data);
    if (impl_->UnitGains())
        BayerLinear_16u(impl_->parity, w, h, s, src.linePitch, d, dst.linePitch, 3);
    else
        BayerLinearLUT_16u(impl_->parity, impl_->lut[0].data(), impl_->lut[1].data(), impl_->lut[2].data(), w,
                           h, s, src.linePitch, d, dst.linePitch, 3,
                           static_cast<uint32_t>(impl_->lut[0].size() - 1));
}

// Gains enter through the kernel's integer weights, not the tables. The weights are cut to 1/32
// steps: at unit gains they are 9, 18 and 3, which add up to 30, so a white of 255 comes out as
// 255 * 30 >> 5 = 239.
void BayerMosaicConversion::LinearMono_8u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    BayerLinearToMono_8u(impl_->parity, static_cast<float>(impl_->gain[0]),
                         static_cast<float>(impl_->gain[1]), static_cast<float>(impl_->gain[2]),
                         CommonWidth(src, dst), CommonHeight(src, dst), src.data, src.bitsPerPixel,
                         src.linePitch, dst.data, dst.linePitch);
}

void BayerMosaicConversion::LinearMono_16u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    BayerLinearToMono_16u(impl_->parity, static_cast<float>(impl_->gain[0]),
                          static_cast<float>(impl_->gain[1]), static_cast<float>(impl_->gain[2]),
                          CommonWidth(src, dst), CommonHeight(src, dst),
                          reinterpret_cast<const uint16_t*>(src.data), src.bitsPerPixel, src.linePitch,
                          reinterpret_cast<uint16_t*>(dst.data), dst.linePitch);
}

namespace {
int32_t G32(double gain) {
    return static_cast<int32_t>(static_cast<float>(gain) * 32.0f);
}
// Bits per channel, such as 48 / 3 = 16; an image with no channels counts as 8 bits, which avoids
// a division by zero.
int SampleBits(const TIMAGE& image) {
    return image.channelCount ? image.bitsPerPixel / image.channelCount : 8;
}
// Highest value of the given depth, 4095 for 12 bits. The case from 32 bits on is split off
// because the result would not fit the return type and a shift by 64 or more is undefined.
uint32_t Ceiling(int bits) {
    return bits >= 32 ? 0xFFFFFFFFu : static_cast<uint32_t>((uint64_t(1) << bits) - 1);
}
} // namespace

void BayerMosaicConversion::PackedInterpolationRGB_8u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    const double* g = impl_->gain;
    if (impl_->UnitGains())
        BayerPacked_8u(impl_->parity, w, 0, h, src.data, src.linePitch, dst.data, dst.linePitch,
                       dst.pixelPitch);
    else
        BayerPackedGain_8u(impl_->parity, w, 0, h, G32(g[0]), G32(g[1]), G32(g[2]), src.data, src.linePitch,
                           dst.data, dst.linePitch, 255, dst.pixelPitch);
}

// Unlike LinearRGB_16u, the pixel step is in bytes, so the destination's pixelPitch fits as it is.
// The clamp follows the source's sample depth: 12-bit data stops at 4095 although it sits in
// 16-bit words.
void BayerMosaicConversion::PackedInterpolationRGB_16u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    const double* g = impl_->gain;
    const auto* s = reinterpret_cast<const uint16_t*>(src.data);
    auto* d = reinterpret_cast<uint16_t*>(dst.data);
    if (impl_->UnitGains())
        BayerPacked_16u(impl_->parity, w, 0, h, s, src.linePitch, d, dst.linePitch, dst.pixelPitch);
    else
        BayerPackedGain_16u(impl_->parity, w, 0, h, G32(g[0]), G32(g[1]), G32(g[2]), s, src.linePitch, d,
                            dst.linePitch, Ceiling(SampleBits(src)), dst.pixelPitch);
}

void BayerMosaicConversion::PackedInterpolationPlanar_8u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    const double* g = impl_->gain;
    // The kernel writes h / 2 lines per plane, so a plane takes half the destination's lines. A
    // pitch of 640 and a height of 480 give 153600 bytes, with the planes starting at 0, 153600
    // and 307200; the destination must hold all three. The product is formed in 64 bits before it
    // is halved.
    const int planeSize = static_cast<int>((static_cast<int64_t>(dst.linePitch) * dst.height) / 2);
    BayerPackedGainPlanar_8u(impl_->parity, w, 0, h, G32(g[0]), G32(g[1]), G32(g[2]), src.data, src.linePitch,
                             dst.data, dst.linePitch, 255, planeSize);
}

void BayerMosaicConversion::LinearPackedRGB_8u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    const double* g = impl_->gain;
    if (impl_->UnitGains())
        BayerLinearPacked_8u(impl_->parity, w, h, src.data, src.linePitch, dst.data, dst.linePitch,
                             dst.pixelPitch);
    else
        BayerLinearPackedGain_8u(impl_->parity, static_cast<float>(g[0]), static_cast<float>(g[1]),
                                 static_cast<float>(g[2]), w, h, src.data, src.linePitch, dst.data,
                                 dst.linePitch, 8, dst.pixelPitch);
}

// This kernel takes float gains and a bit count, where the packed one above takes fixed-point
// gains and a ceiling.
void BayerMosaicConversion::LinearPackedRGB_16u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    const double* g = impl_->gain;
    const auto* s = reinterpret_cast<const uint16_t*>(src.data);
    auto* d = reinterpret_cast<uint16_t*>(dst.data);
    if (impl_->UnitGains())
        BayerLinearPacked_16u(impl_->parity, w, h, s, src.linePitch, d, dst.linePitch, dst.pixelPitch);
    else
        BayerLinearPackedGain_16u(impl_->parity, static_cast<float>(g[0]), static_cast<float>(g[1]),
                                  static_cast<float>(g[2]), w, h, s, src.linePitch, d, dst.linePitch,
                                  SampleBits(src), dst.pixelPitch);
}

void BayerMosaicConversion::LinearPackedPlanar_8u(const TIMAGE& src, TIMAGE& dst, uint64_t) {
    const int w = CommonWidth(src, dst), h = CommonHeight(src, dst);
    const double* g = impl_->gain;
    BayerLinearPackedGainPlanar_8u(impl_->parity, static_cast<float>(g[0]), static_cast<float>(g[1]),
                                   static_cast<float>(g[2]), w, h, src.data, src.linePitch, dst.data,
                                   dst.linePitch, 8);
}

// The channel pointers step by the source's sample size, since the kernel writes samples as wide
// as those it reads: for 16-bit data blue starts at byte 0, green at 2 and red at 4. This relies
// on a source with one sample per pixel, which also makes bitsPerPixel the sample depth. Gains and
// tables take no part.
void BayerMosaicConversion::EdgeSensingRGB(const TIMAGE& src, TIMAGE& dst, uint64_t reserved) {
    const int s = src.pixelPitch;
    BayerEdgeSensing(src.data, static_cast<int>(src.linePitch), src.bitsPerPixel,
                     static_cast<int>(impl_->parity), dst.data + 2 * s, dst.data + s, dst.data,
                     static_cast<int>(dst.linePitch), dst.pixelPitch, CommonWidth(src, dst),
                     CommonHeight(src, dst), reserved, 16);
}

// Sharpening is on only with a gain other than 0, and SetSharpenParameters sets that gain and
// fills the table together, so the null table is passed only while sharpening is off.
void BayerMosaicConversion::EdgeSensingPlusRGB(const TIMAGE& src, TIMAGE& dst, uint64_t reserved) {
    const int s = src.pixelPitch;
    BayerEdgeSensingPlus(src.data, static_cast<int>(src.linePitch), src.bitsPerPixel,
                         static_cast<int>(impl_->parity), dst.data + 2 * s, dst.data + s, dst.data,
                         static_cast<int>(dst.linePitch), dst.pixelPitch,
                         impl_->sharpen.empty() ? nullptr : impl_->sharpen.data(), impl_->sharpenGain != 0.0,
                         CommonWidth(src, dst), CommonHeight(src, dst), reserved, 16);
}

// Moves raw samples without interpolation or gains; only the parity decides which quadrant a
// sample goes to.
void BayerMosaicConversion::SplitPlanes_8u(const TIMAGE& src, TIMAGE& dst) {
    BayerSplitPlanes_8u(impl_->parity, CommonWidth(src, dst), CommonHeight(src, dst), src.data, src.linePitch,
                        dst.data, dst.linePitch);
}

void BayerMosaicConversion::SplitPlanes_16u(const TIMAGE& src, TIMAGE& dst) {
    BayerSplitPlanes_16u(impl_->parity, CommonWidth(src, dst), CommonHeight(src, dst),
                         reinterpret_cast<const uint16_t*>(src.data), src.linePitch,
                         reinterpret_cast<uint16_t*>(dst.data), dst.linePitch);
}

void BayerMosaicConversion::ConvertToYUV422(const TIMAGE&, TIMAGE&, bool) {}

} // namespace zk
