// The format conversion filter through Execute on a driver object.
//
// The table of every pair uses grey images: every pixel has one 8-bit
// level, spread over the colour channels (or as luminance with neutral
// chroma). Colour arithmetic leaves grey grey, so the expected bytes of
// every destination follow from its bit layout alone, written below
// independently of the filter; each level stays exact through 8-bit
// intermediates because the source samples carry the level in their top
// bits. Exact colour values come from the second table.
#include "AppTestSupport.h"

#include "driver/Buffer.h"
#include "driver/ProcHead.h"
#include "filters/FltFormatConvert.h"
#include "ipp/ipp.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
using Bytes = std::vector<unsigned char>;

// Both the pair test and the refusal test loop over this list. 27 formats give 27 x 26 = 702
// ordered pairs per geometry. A format added here also needs a case in both switches of Encode
// and, above 8 bits, in DepthOf: without its cases Encode returns an empty image, and Same then
// has no byte to compare and succeeds.
const std::vector<int> kAllFormats = {zk::ibpfMono8,
                                      zk::ibpfMono10,
                                      zk::ibpfMono12,
                                      zk::ibpfMono12Packed_V1,
                                      zk::ibpfMono12Packed_V2,
                                      zk::ibpfMono14,
                                      zk::ibpfMono16,
                                      zk::ibpfBGR888Packed,
                                      zk::ibpfBGR101010Packed_V2,
                                      zk::ibpfRGB888Packed,
                                      zk::ibpfRGBx888Packed,
                                      zk::ibpfRGB888Planar,
                                      zk::ibpfRGBx888Planar,
                                      zk::ibpfYUV411_UYYVYY_Packed,
                                      zk::ibpfYUV422Packed,
                                      zk::ibpfYUV422_UYVYPacked,
                                      zk::ibpfYUV422_10Packed,
                                      zk::ibpfYUV422_UYVY_10Packed,
                                      zk::ibpfYUV422Planar,
                                      zk::ibpfYUV444_UYVPacked,
                                      zk::ibpfYUV444_UYV_10Packed,
                                      zk::ibpfYUV444Packed,
                                      zk::ibpfYUV444_10Packed,
                                      zk::ibpfRGB101010Packed,
                                      zk::ibpfRGB121212Packed,
                                      zk::ibpfRGB141414Packed,
                                      zk::ibpfRGB161616Packed};

// The unpacked mono formats of two bytes per pixel. Mono8 and the two packed 12-bit layouts stay
// outside because InPlace uses this group for pairs that differ by a shift of 16-bit samples
// alone.
bool IsMono2(int f) {
    return f == zk::ibpfMono10 || f == zk::ibpfMono12 || f == zk::ibpfMono14 || f == zk::ibpfMono16;
}
// A range test on the enum values, so it holds only while the 10, 12, 14 and 16-bit RGB formats
// are numbered in a row with no other format between them.
bool IsRGB2(int f) {
    return f >= zk::ibpfRGB101010Packed && f <= zk::ibpfRGB161616Packed;
}
// Bits per sample, not per pixel: the 32-bit word of BGR101010Packed_V2 counts as 10. The result
// feeds shifts such as `d - 8`, so it must not fall below 8.
int DepthOf(int f) {
    switch (f) {
    case zk::ibpfMono10:
    case zk::ibpfRGB101010Packed:
    case zk::ibpfYUV422_10Packed:
    case zk::ibpfYUV422_UYVY_10Packed:
    case zk::ibpfYUV444_UYV_10Packed:
    case zk::ibpfYUV444_10Packed:
    case zk::ibpfBGR101010Packed_V2:
        return 10;
    case zk::ibpfMono12:
    case zk::ibpfRGB121212Packed:
    case zk::ibpfMono12Packed_V1:
    case zk::ibpfMono12Packed_V2:
        return 12;
    case zk::ibpfMono14:
    case zk::ibpfRGB141414Packed:
        return 14;
    case zk::ibpfMono16:
    case zk::ibpfRGB161616Packed:
        return 16;
    // Any format not named above counts as 8-bit, so a deeper format forgotten here would be
    // encoded with unshifted levels.
    default:
        return 8;
    }
}

// The pairs converted in the input's own buffer.
bool InPlace(int s, int d) {
    // True when source and destination are both members of the group, in either direction. It
    // would also hold for s == d, a case the pair test skips before it asks.
    auto both = [&](std::set<int> group) { return group.count(s) && group.count(d); };
    // The first four groups exchange the order of samples of equal size. The two single pairs work
    // one way only, since the destination's planes already lie at the start of the source: the Y
    // plane of 4:2:2 planar serves as Mono8, and the first three planes of RGBx are the RGB
    // planes. The last two groups shift 16-bit samples, for example 0x3FF << 6 = 0xFFC0 from 10 to
    // 16 bits.
    return both({zk::ibpfYUV422Packed, zk::ibpfYUV422_UYVYPacked}) ||
           both({zk::ibpfYUV422_10Packed, zk::ibpfYUV422_UYVY_10Packed}) ||
           both({zk::ibpfYUV444_UYVPacked, zk::ibpfYUV444Packed}) ||
           both({zk::ibpfRGB888Packed, zk::ibpfBGR888Packed}) ||
           (s == zk::ibpfYUV422Planar && d == zk::ibpfMono8) ||
           (s == zk::ibpfRGBx888Planar && d == zk::ibpfRGB888Planar) || (IsMono2(s) && IsMono2(d)) ||
           (IsRGB2(s) && IsRGB2(d));
}

// Pairs whose conversion needs a pixel pair per line.
bool NeedsPair(int s, int d) {
    // The planar 4:2:2 format is left out of this set because it has its own condition below, with
    // other destinations.
    const std::set<int> yuv422 = {zk::ibpfYUV422Packed, zk::ibpfYUV422_UYVYPacked, zk::ibpfYUV422_10Packed,
                                  zk::ibpfYUV422_UYVY_10Packed};
    const std::set<int> yuv444 = {zk::ibpfYUV444Packed, zk::ibpfYUV444_UYVPacked, zk::ibpfYUV444_10Packed,
                                  zk::ibpfYUV444_UYV_10Packed};
    const bool tenBit422 = s == zk::ibpfYUV422_10Packed || s == zk::ibpfYUV422_UYVY_10Packed;
    const bool rgb = IsRGB2(s) || s == zk::ibpfRGB888Packed || s == zk::ibpfBGR888Packed ||
                     s == zk::ibpfRGBx888Packed || s == zk::ibpfRGB888Planar || s == zk::ibpfRGBx888Planar ||
                     s == zk::ibpfBGR101010Packed_V2;
    // In 4:2:2 two neighbouring pixels share one U and one V, so a line one pixel wide holds no
    // complete pair. The rule is narrower than "every 4:2:2 conversion": 8-bit packed 4:2:2 to
    // RGB888Packed is absent, and the one-pass test converts exactly that at width 1. The result
    // matters only for geometries narrower than 2 pixels.
    return (yuv422.count(s) && yuv444.count(d)) ||
           (tenBit422 && (IsRGB2(d) || d == zk::ibpfBGR101010Packed_V2)) ||
           (rgb && d == zk::ibpfYUV422Planar) ||
           (s == zk::ibpfYUV422Planar &&
            (IsRGB2(d) || d == zk::ibpfRGB888Packed || d == zk::ibpfBGR888Packed ||
             d == zk::ibpfRGBx888Packed || d == zk::ibpfRGB888Planar || d == zk::ibpfRGBx888Planar ||
             d == zk::ibpfBGR101010Packed_V2));
}

// A compact image (lines without padding, planes one after the other) and
// which bits of it carry data.
struct Image {
    // Both vectors have the same length. A mask bit of 1 marks a bit that the format defines; Same
    // ignores the others, such as the fourth byte of RGBx888Packed.
    Bytes data, mask;
    // Line bytes and line count of each plane.
    std::vector<std::pair<int, int>> planes;
};

// Low byte first: 0x0ABC is stored as bc 0a. The mask covers all 16 bits, so for a 10-bit sample
// the six unused high bits must be zero in the filter's output too.
void Put16(Image& im, size_t at, unsigned v) {
    im.data[at] = static_cast<unsigned char>(v & 0xFF);
    im.data[at + 1] = static_cast<unsigned char>(v >> 8);
    im.mask[at] = im.mask[at + 1] = 0xFF;
}
void Put8(Image& im, size_t at, unsigned v) {
    im.data[at] = static_cast<unsigned char>(v);
    im.mask[at] = 0xFF;
}

// The 10-bit Y, U, V of a grey 10-bit RGB level by the converter's own
// equations (truncation toward zero).
void GreyRGB10ToYUV(int g, int& y, int& u, int& v) {
    // The weights add up to 1, yet the sum of three rounded products can land just under g, and
    // trunc then yields g - 1. That is why grey through these equations is not simply the level
    // again. The difference g - luma stays far below 1, so both chroma terms truncate to 0 and u
    // and v become 512.
    const double luma = 0.299 * g + 0.587 * g + 0.114 * g;
    y = std::min(static_cast<int>(std::trunc(luma)), 1023);
    u = std::clamp(512 + static_cast<int>(std::trunc(0.492 * (g - luma))), 0, 1023);
    v = std::clamp(512 + static_cast<int>(std::trunc(0.877 * (g - luma))), 0, 1023);
}

// Grey image of format f from 8-bit levels; `ownYUV` gives the 10-bit
// 4:4:4 samples the converter's RGB-to-YUV equations produce.
Image Encode(int f, int w, int h, const std::vector<int>& level, bool ownYUV = false) {
    Image im;
    // Each call adds one plane. The sum of bytes times rows over the planes sizes the image
    // further down, so every format needs its `lines` call before any pixel is written.
    auto lines = [&](int bytes, int rows) { im.planes.push_back({bytes, rows}); };
    const int d = DepthOf(f);
    auto L = [&](int x, int y) { return unsigned(level[size_t(y * w + x)]); };
    // Puts the 8-bit level into the top bits of a d-bit sample: 0x80 becomes 0x200 at 10 bits and
    // 0x800 at 12. The low bits are zero, so shifting between depths, or passing through 8 bits,
    // loses nothing.
    auto S = [&](int x, int y) { return L(x, y) << (d - 8); };
    switch (f) {
    case zk::ibpfMono8:
        lines(w, h);
        break;
    case zk::ibpfMono10:
    case zk::ibpfMono12:
    case zk::ibpfMono14:
    case zk::ibpfMono16:
        lines(2 * w, h);
        break;
    case zk::ibpfRGBx888Packed:
    case zk::ibpfBGR101010Packed_V2:
        lines(4 * w, h);
        break;
    case zk::ibpfRGB888Packed:
    case zk::ibpfBGR888Packed:
    case zk::ibpfYUV444Packed:
    case zk::ibpfYUV444_UYVPacked:
        lines(3 * w, h);
        break;
    case zk::ibpfRGB888Planar:
    case zk::ibpfRGBx888Planar:
        lines(w, h), lines(w, h), lines(w, h);
        break;
    case zk::ibpfYUV422Planar:
        // The chroma width is rounded down: a line of 5 pixels has 2 U and 2 V samples, and the
        // last pixel has no chroma of its own.
        lines(w, h), lines(w / 2, h), lines(w / 2, h);
        break;
    case zk::ibpfYUV422Packed:
    case zk::ibpfYUV422_UYVYPacked:
        lines(2 * w, h);
        break;
    case zk::ibpfYUV422_10Packed:
    case zk::ibpfYUV422_UYVY_10Packed:
        // Two 16-bit samples per pixel, one Y and one chroma, twice the bytes of the 8-bit layout.
        lines(4 * w, h);
        break;
    case zk::ibpfYUV444_10Packed:
    case zk::ibpfYUV444_UYV_10Packed:
    case zk::ibpfRGB101010Packed:
    case zk::ibpfRGB121212Packed:
    case zk::ibpfRGB141414Packed:
    case zk::ibpfRGB161616Packed:
        lines(6 * w, h);
        break;
    case zk::ibpfYUV411_UYYVYY_Packed:
        // Six bytes carry four pixels, so 8 pixels take 12 bytes.
        lines(3 * w / 2, h);
        break;
    case zk::ibpfMono12Packed_V1:
    case zk::ibpfMono12Packed_V2:
        // One stream for the whole image, entered as a single row: pixel pairs run on across line
        // ends. Two pixels take 3 bytes and an odd last pixel takes 2, so 5 x 3 = 15 pixels need
        // (45 + 1) / 2 = 23 bytes.
        lines((3 * w * h + 1) / 2, 1);
        break;
    }
    size_t total = 0;
    for (auto& p : im.planes)
        total += size_t(p.first) * p.second;
    im.data.assign(total, 0);
    // The mask starts at zero, so a bit counts in the comparison only if the loop below writes it.
    // For an odd number of packed 12-bit pixels the upper half of the last byte stays out this
    // way.
    im.mask.assign(total, 0);
    const size_t plane = size_t(w) * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pixel's index over the whole image. Compact lines have no padding, so n times
            // the bytes per pixel is already the byte position in the packed formats.
            const size_t n = size_t(y) * w + x;
            switch (f) {
            case zk::ibpfMono8:
                Put8(im, n, L(x, y));
                break;
            case zk::ibpfMono10:
            case zk::ibpfMono12:
            case zk::ibpfMono14:
            case zk::ibpfMono16:
                Put16(im, 2 * n, S(x, y));
                break;
            case zk::ibpfRGBx888Packed:
                for (int c = 0; c < 3; ++c)
                    Put8(im, 4 * n + c, L(x, y)); // the fourth byte is no colour
                break;
            case zk::ibpfRGB888Packed:
            case zk::ibpfBGR888Packed:
                for (int c = 0; c < 3; ++c)
                    Put8(im, 3 * n + c, L(x, y));
                break;
            case zk::ibpfRGB888Planar:
            case zk::ibpfRGBx888Planar:
                for (int c = 0; c < 3; ++c)
                    Put8(im, c * plane + n, L(x, y));
                break;
            case zk::ibpfYUV422Planar:
                Put8(im, n, L(x, y));
                // Runs once per chroma sample by using x as the chroma column in the first half of
                // the line. In the compact image V follows directly after the (w / 2) * h bytes of
                // U.
                if (x < w / 2)
                    Put8(im, plane + size_t(y) * (w / 2) + x, 128),
                        Put8(im, plane + size_t(w / 2) * h + size_t(y) * (w / 2) + x, 128);
                break;
            case zk::ibpfYUV422Packed:
                // Writes one chroma byte beside each Y. Whether it is U or V makes no difference
                // here, since both are 128 in a grey image. At odd widths the last pixel still
                // gets its chroma byte, so that byte is compared as well.
                Put8(im, 2 * n, L(x, y)), Put8(im, 2 * n + 1, 128);
                break;
            case zk::ibpfYUV422_UYVYPacked:
                Put8(im, 2 * n, 128), Put8(im, 2 * n + 1, L(x, y));
                break;
            case zk::ibpfYUV422_10Packed:
                Put16(im, 4 * n, S(x, y)), Put16(im, 4 * n + 2, 512);
                break;
            case zk::ibpfYUV422_UYVY_10Packed:
                Put16(im, 4 * n, 512), Put16(im, 4 * n + 2, S(x, y));
                break;
            case zk::ibpfYUV444Packed:
                Put8(im, 3 * n, L(x, y)), Put8(im, 3 * n + 1, 128), Put8(im, 3 * n + 2, 128);
                break;
            case zk::ibpfYUV444_UYVPacked:
                Put8(im, 3 * n, 128), Put8(im, 3 * n + 1, L(x, y)), Put8(im, 3 * n + 2, 128);
                break;
            case zk::ibpfYUV444_10Packed:
            case zk::ibpfYUV444_UYV_10Packed: {
                // Neutral chroma at 10 bits is 512, the 128 of 8 bits shifted by 2. The equations
                // replace these values only when the caller says that the source is converted
                // through them.
                int yy = int(S(x, y)), u = 512, v = 512;
                if (ownYUV)
                    GreyRGB10ToYUV(int(S(x, y)), yy, u, v);
                const bool yuv = f == zk::ibpfYUV444_10Packed;
                // Both orders keep V last and exchange the first two samples: Y U V at byte
                // offsets 0, 2, 4, or U Y V.
                Put16(im, 6 * n, yuv ? yy : u), Put16(im, 6 * n + 2, yuv ? u : yy), Put16(im, 6 * n + 4, v);
                break;
            }
            case zk::ibpfRGB101010Packed:
            case zk::ibpfRGB121212Packed:
            case zk::ibpfRGB141414Packed:
            case zk::ibpfRGB161616Packed:
                for (int c = 0; c < 3; ++c)
                    Put16(im, 6 * n + 2 * c, S(x, y));
                break;
            case zk::ibpfBGR101010Packed_V2: {
                const unsigned v = S(x, y);
                // Three 10-bit fields in one word, the top two bits zero. Level 0x80 gives v =
                // 0x200 and the word 0x20080200, stored low byte first as 00 02 08 20. Equal
                // fields hide the colour order; ExactValues checks it.
                const unsigned word = v | v << 10 | v << 20;
                for (int b = 0; b < 4; ++b)
                    Put8(im, 4 * n + b, (word >> (8 * b)) & 0xFF);
                break;
            }
            case zk::ibpfYUV411_UYYVYY_Packed: {
                const size_t line = size_t(y) * (3 * w / 2);
                // A group is stored as U Y0 Y1 V Y2 Y3. With k the pixel's place in its group, the
                // Y offsets are 1, 2, 4 and 5: from k = 2 on, one more byte is skipped for V. The
                // chroma writes repeat for each pixel of a group with the same value. Callers must
                // pass widths divisible by 4, because a short last group would reach past the
                // line.
                const int g = x / 4, k = x % 4;
                Put8(im, line + 6 * g, 128), Put8(im, line + 6 * g + 3, 128);
                Put8(im, line + 6 * g + (k < 2 ? 1 + k : 2 + k), L(x, y));
                break;
            }
            case zk::ibpfMono12Packed_V1:
            case zk::ibpfMono12Packed_V2: {
                const unsigned p = S(x, y);
                const size_t j = 3 * (n / 2);
                if (n % 2 == 1) {
                    // The odd pixel is stored alike in both versions: its low four bits go into
                    // the upper half of the middle byte, the other eight into the third. The lower
                    // half must be kept, as the even pixel was written there before. 0xDEF gives
                    // f. and de.
                    im.data[j + 1] = static_cast<unsigned char>((im.data[j + 1] & 0x0F) | (p & 0x0F) << 4);
                    im.mask[j + 1] |= 0xF0;
                    Put8(im, j + 2, p >> 4);
                } else if (f == zk::ibpfMono12Packed_V1) {
                    // V1 puts the low eight bits first and the top four into the middle byte:
                    // 0xABC becomes bc and .a.
                    Put8(im, j, p & 0xFF);
                    im.data[j + 1] = static_cast<unsigned char>((im.data[j + 1] & 0xF0) | (p >> 8));
                    im.mask[j + 1] |= 0x0F;
                } else {
                    // V2 puts the high eight bits first and the low four into the middle byte:
                    // 0xABC becomes ab and .c.
                    Put8(im, j, p >> 4);
                    im.data[j + 1] = static_cast<unsigned char>((im.data[j + 1] & 0xF0) | (p & 0x0F));
                    im.mask[j + 1] |= 0x0F;
                }
                break;
            }
            }
        }
    return im;
}

// Byte offset of plane c in a layout (planar formats only).
int64_t PlaneOffset(const zk::CImageLayout2D& l, int c) {
    // Uses the layout's own pitch instead of the compact width, so padded lines move the later
    // planes too.
    const int64_t plane = int64_t(l.GetLinePitch(0)) * l.GetHeight();
    // The U plane takes half the size of the Y plane, so V starts at one and a half planes. With a
    // Y pitch of 5 and 3 lines that is 3 * 15 / 2 = 22, while in the compact image V starts at 15
    // + 6 = 21; offsets of the two must not be mixed.
    if (l.GetPixelFormat() == zk::ibpfYUV422Planar)
        return c == 0 ? 0 : (c == 1 ? plane : 3 * plane / 2);
    return c * plane;
}

// Copies between a compact image and a layout with its own pitches.
void Blit(zk::CImageLayout2D& l, Image& im, bool intoLayout) {
    unsigned char* base = l.GetBufferPointer();
    // A fatal assertion leaves only this function, and it requires the void return type. The
    // failure is recorded, but the caller carries on.
    ASSERT_NE(base, nullptr);
    // Runs through the compact image without a gap, across lines and planes, while the layout's
    // position is computed anew for each line from plane offset and pitch.
    size_t at = 0;
    const bool planar = im.planes.size() > 1;
    for (size_t c = 0; c < im.planes.size(); ++c) {
        const auto [bytes, rows] = im.planes[c];
        // An image of one row needs no step from line to line, so the pitch is not asked for. This
        // is what lets the packed 12-bit stream, entered as one long row, be copied whole.
        const int pitch = rows == 1 ? bytes : l.GetLinePitch(planar ? int(c) : 0);
        unsigned char* start = base + (planar ? PlaneOffset(l, int(c)) : 0);
        for (int y = 0; y < rows; ++y, at += size_t(bytes)) {
            if (intoLayout)
                std::memcpy(start + int64_t(y) * pitch, im.data.data() + at, size_t(bytes));
            else
                std::memcpy(im.data.data() + at, start + int64_t(y) * pitch, size_t(bytes));
        }
    }
}

// Neighbouring pixels differ by 37 modulo 256; since 37 is odd, a level repeats only after 256
// pixels. Seed 0 starts with 11, 48, 85. Swapped, shifted or repeated pixels therefore show, and
// the seed gives different pairs different images.
std::vector<int> Levels(int w, int h, int seed) {
    std::vector<int> v(size_t(w) * h);
    for (int i = 0; i < w * h; ++i)
        v[size_t(i)] = (37 * i + 91 * seed + 11) & 0xFF;
    return v;
}

// The driver is built over the device and the request comes from the driver, so the members are
// declared in that order. They are destroyed bottom up: layouts and request go first, then driver
// and device, and last the log the device was given to write to.
class FormatConvert : public ::testing::Test {
protected:
    FormatConvert() {
        DeviceOptions options;
        // Routes the device's log into the capture, where the refusal test reads the filter's
        // error message.
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }

    // An input layout of the format holding `im`; `pad` extra pixels per
    // line widen every pitch.
    void MakeInput(zk::CImageLayout2D& in, int f, int w, int h, Image& im, int pad = 0) {
        // The buffer is laid out for w + pad pixels and the width is reduced afterwards, so the
        // lines stay the wider distance apart while the image is only w pixels wide.
        driver_->InstallLayoutBuffer(&in, f, w + pad, h, 0, 0, 0, 0, false);
        in.SetWidth(w);
        // Padding and other bytes outside the image hold 0xEE, so a conversion that reads them as
        // pixels produces visibly wrong output. The fill has to come before the image is copied
        // in.
        std::memset(in.GetBufferPointer(), 0xEE, in.GetDataSize());
        Blit(in, im, true);
    }

    zk::CImageLayout2D* Run(zk::CFltFormatConvert& filter, zk::CImageLayout2D& in, int d, int32_t& result) {
        // The source format is taken from the input's label, so the two agree at the start of each
        // conversion. An in-place conversion relabels `in` afterwards, which is why tests that
        // need the old format keep it separately.
        filter.SetSourceFormat(in.GetPixelFormat());
        filter.SetOutputFormat(d);
        filter.SetActive(true);
        // Preset to "skipped", so an applied or failed result seen by a test must come from
        // Execute, whatever the variable held before.
        result = zk::iprSkipped;
        return filter.Execute(driver_.get(), request_.get(), &in, result);
    }

    // Compares the data bits of `expected` with the layout's image.
    static ::testing::AssertionResult Same(zk::CImageLayout2D& l, const Image& expected) {
        // The copy supplies the plane sizes and the right length; Blit then overwrites its data
        // bytes with those of the layout.
        Image actual = expected;
        Blit(l, actual, false);
        for (size_t i = 0; i < expected.data.size(); ++i)
            if ((actual.data[i] & expected.mask[i]) != (expected.data[i] & expected.mask[i]))
                return ::testing::AssertionFailure()
                       << "byte " << i << ": " << int(actual.data[i]) << " instead of "
                       << int(expected.data[i]) << " (mask " << int(expected.mask[i]) << ")";
        return ::testing::AssertionSuccess();
    }

    // Declared first so that it is destroyed last, after the device that holds its writer.
    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
    // Two scratch layouts that the filters of a test receive through one shared list. They outlast
    // each filter, so the pair test checks after every conversion that no buffer in them is still
    // in use.
    zk::CImageLayout2D i0_{zk::ibpfMono8}, i1_{zk::ibpfMono8};
    std::vector<zk::CImageLayout2D*> intermediates_{&i0_, &i1_};
};

// The refusal test builds the expected log message from these names, so they have to be the ones
// the filter prints.
std::string Name(int f) {
    return zk::CImageLayout2D::GetPixelFormatAsString(f);
}

// Every source against every destination, at a size of whole 4:1:1 groups
// and at odd sizes, with default and padded pitches.
TEST_F(FormatConvert, EveryPairOfGreyImagesByTheDestinationsBitLayout) {
    struct Geometry {
        int w, h, pad;
        const char* guards;
    };
    // With 5 x 3 the total of 15 pixels is odd, so the packed 12-bit stream ends in a half-filled
    // byte. With 1 x 1, the pairs listed in NeedsPair are expected to fail and the others to
    // convert.
    const Geometry geometries[] = {
        {8, 3, 0, "whole groups: every layout, in-place rules"},
        {8, 2, 4, "padded input pitches are honoured, also after in-place relabelling"},
        {5, 3, 0, "odd width: half pairs at line ends, 12-bit pairs across lines"},
        {1, 1, 0, "one pixel: no pair at all"},
    };
    // Some 2800 small conversions: a team of two keeps them quick on a busy
    // machine; the round trips below use the whole team.
    const int team = omp_get_max_threads();
    // The thread count outlives the test body, so the old value is read first and set again after
    // the loops.
    omp_set_num_threads(2);
    for (const Geometry& g : geometries)
        for (int s : kAllFormats)
            for (int d : kAllFormats) {
                // Equal formats convert nothing and have their own test.
                if (s == d)
                    continue;
                // The width is the only concern here: Encode writes complete 4:1:1 groups, so
                // widths 5 and 1 cannot be encoded.
                const bool narrow411 = g.w % 4 != 0;
                if (narrow411 && (s == zk::ibpfYUV411_UYYVYY_Packed || d == zk::ibpfYUV411_UYYVYY_Packed))
                    continue; // 4:1:1 at other widths: own table
                if (g.pad && (s == zk::ibpfMono12Packed_V1 || s == zk::ibpfMono12Packed_V2))
                    continue; // one stream, no pitch
                SCOPED_TRACE(Name(s) + " -> " + Name(d) + " at " + std::to_string(g.w) + "x" +
                             std::to_string(g.h) + " pad " + std::to_string(g.pad) + ": " + g.guards);
                const std::vector<int> levels = Levels(g.w, g.h, s * 31 + d);
                Image source = Encode(s, g.w, g.h, levels);
                // From RGB of 10 bits and more to 10-bit 4:4:4, Y comes out of the floating-point
                // equations and may be one below the level. The expected image repeats that
                // calculation; for the other pairs the plain level is expected.
                const bool ownYUV = (IsRGB2(s) || s == zk::ibpfBGR101010Packed_V2) &&
                                    (d == zk::ibpfYUV444_10Packed || d == zk::ibpfYUV444_UYV_10Packed);
                const Image expected = Encode(d, g.w, g.h, levels, ownYUV);
                zk::CFltFormatConvert filter(&intermediates_);
                zk::CImageLayout2D in(s);
                MakeInput(in, s, g.w, g.h, source, g.pad);
                int32_t result = 0;
                // Taken after the input is filled and before the run, padding included, so a write
                // anywhere in the input buffer shows.
                const Bytes before(in.GetBufferPointer(), in.GetBufferPointer() + in.GetDataSize());
                zk::CImageLayout2D* out = Run(filter, in, d, result);
                // A refused pair must hand back the input with its old label and bytes, since the
                // caller goes on working with the returned layout.
                if (g.w < 2 && NeedsPair(s, d)) {
                    EXPECT_EQ(result, zk::iprFailed)
                        << "a pixel pair is needed: failed, never an unwritten buffer";
                    EXPECT_EQ(out, &in);
                    EXPECT_EQ(in.GetPixelFormat(), s);
                    EXPECT_EQ(Bytes(in.GetBufferPointer(), in.GetBufferPointer() + in.GetDataSize()), before)
                        << "the input as it arrived";
                    continue;
                }
                ASSERT_EQ(result, zk::iprApplied);
                ASSERT_NE(out, nullptr);
                EXPECT_EQ(out->GetPixelFormat(), d);
                EXPECT_EQ(out->GetWidth(), g.w);
                EXPECT_EQ(out->GetHeight(), g.h);
                // Checked for equality, not just in one direction: an extra buffer for an in-place
                // pair fails just like an in-place result for any other pair.
                EXPECT_EQ(out == &in, InPlace(s, d)) << "in place exactly for the pairs of the nine rules";
                EXPECT_EQ(filter.NeedsOutputBuffer(), !InPlace(s, d));
                // Compares at the output's own pitches. An in-place result from a padded input
                // keeps the wide lines, and Blit follows them.
                EXPECT_TRUE(Same(*out, expected));
                for (zk::CImageLayout2D* l : intermediates_) {
                    if (l->GetBuffer()) {
                        EXPECT_EQ(l->GetBuffer()->GetUsers(), 0) << "no intermediate buffer left in use";
                    }
                }
            }
    omp_set_num_threads(team);
}

// The one-pass routes of colour images (not grey ones, so a channel order
// shows): odd widths, padded pitches and the whole team's line blocks; the
// input stays as it came.
TEST_F(FormatConvert, OnePassRoutesOfColourImages) {
    struct Row {
        int s, d;
        const char* route;
    };
    const Row rows[] = {
        {zk::ibpfRGB888Packed, zk::ibpfYUV444Packed, "blue, green, red to Y, U, V"},
        {zk::ibpfRGB888Packed, zk::ibpfYUV444_UYVPacked, "stored U, Y, V"},
        {zk::ibpfRGB888Packed, zk::ibpfYUV444_10Packed, "then widened by 2 bits"},
        {zk::ibpfRGB888Packed, zk::ibpfYUV444_UYV_10Packed, "U, Y, V widened"},
        {zk::ibpfRGB888Packed, zk::ibpfMono8, "grey of blue, green, red"},
        {zk::ibpfRGB888Packed, zk::ibpfMono12, "grey widened"},
        {zk::ibpfYUV422Packed, zk::ibpfRGB888Packed, "Y0, U, Y1, V decoded to blue, green, red"},
        {zk::ibpfYUV422_UYVYPacked, zk::ibpfRGB888Packed, "U, Y0, V, Y1 decoded without a flip"},
        {zk::ibpfMono16, zk::ibpfMono8, "shift 8 and narrow"},
        {zk::ibpfMono12, zk::ibpfMono8, "shift 4 and narrow"},
        {zk::ibpfMono10, zk::ibpfMono8, "shift 2 and narrow"},
    };
    struct Geometry {
        int w, h, pad;
    };
    // The width of 37 leaves a half pair at each line end, and 29 lines do not divide evenly among
    // most team sizes. Width 1 is allowed because none of these routes is listed in NeedsPair.
    const Geometry geometries[] = {{37, 29, 0}, {37, 29, 3}, {1, 7, 0}, {64, 16, 5}};
    for (const Row& row : rows)
        for (const Geometry& g : geometries) {
            SCOPED_TRACE(Name(row.s) + " -> " + Name(row.d) + " (" + row.route + ") at " +
                         std::to_string(g.w) + "x" + std::to_string(g.h) + " pad " + std::to_string(g.pad));
            zk::CImageLayout2D in(row.s);
            // Set up as in MakeInput, but with every byte of the buffer patterned, padding
            // included, instead of a grey image.
            driver_->InstallLayoutBuffer(&in, row.s, g.w + g.pad, g.h, 0, 0, 0, 0, false);
            in.SetWidth(g.w);
            const int sp = in.GetLinePitch(0);
            const int depth = DepthOf(row.s);
            unsigned char* p = in.GetBufferPointer();
            // The product alone would repeat every 256 bytes; mixing in i >> 7 changes the pattern
            // every 128 bytes, so lines and blocks taken from the wrong place do not match by
            // chance.
            for (uint64_t i = 0; i < in.GetDataSize(); ++i)
                p[i] = static_cast<unsigned char>((i * 151 + 17) ^ (i >> 7));
            // Clears the bits above the sample depth. The filter saturates a 10-bit sample with
            // higher bits set to 255, whereas the formula below only shifts, so the two agree only
            // for samples in range. For Mono16 the mask is 0xFFFF and changes nothing.
            if (depth > 8)
                for (int y = 0; y < g.h; ++y)
                    for (int x = 0; x < g.w; ++x) {
                        auto* v = reinterpret_cast<uint16_t*>(p + int64_t(y) * sp) + x;
                        *v = static_cast<uint16_t>(*v & ((1u << depth) - 1));
                    }
            const Bytes before(p, p + in.GetDataSize());
            // The expected 8-bit image of each line: the YUV bytes by the
            // primitives' own chain on a copy, grey and narrowing by formula.
            const int channels = (row.d == zk::ibpfMono8 || row.d == zk::ibpfMono12) ? 1 : 3;
            std::vector<Bytes> expected(size_t(g.h), Bytes(size_t(g.w) * channels));
            // Each line is calculated alone from the saved input, so the expectation does not
            // depend on how the filter divides the lines among threads.
            for (int y = 0; y < g.h; ++y) {
                const unsigned char* line = before.data() + int64_t(y) * sp;
                Bytes& e = expected[size_t(y)];
                if (depth > 8) {
                    for (int x = 0; x < g.w; ++x) {
                        uint16_t v;
                        std::memcpy(&v, line + 2 * x, 2);
                        // Keeps the top eight bits: 0xABC at 12 bits becomes 0xAB.
                        e[size_t(x)] = static_cast<unsigned char>(v >> (depth - 8));
                    }
                } else if (channels == 1) {
                    // Fixed-point grey with 16 fraction bits. The weights 19595 + 38470 + 7471 add
                    // up to 65536, so white stays 255, and adding 32768 rounds to nearest. Blue is
                    // stored first, so red is at offset 2.
                    for (int x = 0; x < g.w; ++x)
                        e[size_t(x)] =
                            static_cast<unsigned char>((19595u * line[3 * x + 2] + 38470u * line[3 * x + 1] +
                                                        7471u * line[3 * x] + 32768u) >>
                                                       16);
                } else if (row.s != zk::ibpfRGB888Packed) {
                    // 4:2:2 by the primitives' chain: flip U, Y0, V, Y1
                    // pairs, decode, reverse to blue, green, red.
                    Bytes yuv(line, line + 2 * g.w);
                    // The primitive reads Y before chroma, so U Y V Y data needs the two bytes of
                    // every pixel exchanged first; Y U Y V data goes in as it is.
                    if (row.s == zk::ibpfYUV422_UYVYPacked)
                        for (int x = 0; x < g.w; ++x)
                            std::swap(yuv[size_t(2 * x)], yuv[size_t(2 * x + 1)]);
                    // The primitive delivers red first while RGB888Packed stores blue first.
                    // Exchanging channels 0 and 2 converts either order into the other.
                    const int reverse[3] = {2, 1, 0};
                    ASSERT_EQ(ippiYUV422ToRGB_8u_C2C3R(yuv.data(), 2 * g.w, e.data(), 3 * g.w, {g.w, 1}), 0);
                    ASSERT_EQ(ippiSwapChannels_8u_C3IR(e.data(), 3 * g.w, {g.w, 1}, reverse), 0);
                } else {
                    // Works on a copy because the channel swap is in place and `before` is still
                    // needed to check the input.
                    Bytes rgb(line, line + 3 * g.w);
                    // Each entry names the source channel for that place, so {1, 0, 2} turns Y U V
                    // into U Y V. The first swap prepares the input in the red-first order that
                    // the YUV primitive takes.
                    const int reverse[3] = {2, 1, 0}, uyv[3] = {1, 0, 2};
                    ASSERT_EQ(ippiSwapChannels_8u_C3IR(rgb.data(), 3 * g.w, {g.w, 1}, reverse), 0);
                    ASSERT_EQ(ippiRGBToYUV_8u_C3R(rgb.data(), 3 * g.w, e.data(), 3 * g.w, {g.w, 1}), 0);
                    if (row.d == zk::ibpfYUV444_UYVPacked || row.d == zk::ibpfYUV444_UYV_10Packed) {
                        ASSERT_EQ(ippiSwapChannels_8u_C3IR(e.data(), 3 * g.w, {g.w, 1}, uyv), 0);
                    }
                }
            }
            zk::CFltFormatConvert filter(&intermediates_);
            int32_t result = 0;
            zk::CImageLayout2D* out = Run(filter, in, row.d, result);
            ASSERT_EQ(result, zk::iprApplied);
            ASSERT_NE(out, &in);
            // 0 for 8-bit output, 2 for 10-bit and 4 for Mono12. The output must equal the 8-bit
            // value shifted left, 0x81 becoming 0x204 at 10 bits, so these routes calculate in 8
            // bits and widen last.
            const int shift = DepthOf(row.d) - 8;
            for (int y = 0; y < g.h; ++y)
                for (int i = 0; i < g.w * channels; ++i) {
                    const unsigned char* line = out->GetBufferPointer() + int64_t(y) * out->GetLinePitch(0);
                    unsigned got = line[i];
                    // Deep output has two bytes per element, so the single byte read above is
                    // replaced by the 16-bit value at twice the offset.
                    if (shift > 0) {
                        uint16_t v;
                        std::memcpy(&v, line + 2 * i, 2);
                        got = v;
                    }
                    ASSERT_EQ(got, unsigned(expected[size_t(y)][size_t(i)]) << shift)
                        << "line " << y << " element " << i;
                }
            EXPECT_EQ(in.GetPixelFormat(), row.s);
            EXPECT_EQ(Bytes(p, p + in.GetDataSize()), before) << "the input as it came";
            out->UnlockBuffer();
        }
}

TEST_F(FormatConvert, RefusedDestinationsFailWithTheInputAsItArrived) {
    // Every source is tried, including those with an in-place step, as that step would already
    // have altered the input if the destination were checked too late.
    for (int s : kAllFormats)
        for (int d : {zk::ibpfMono32, zk::ibpfYUV444Planar}) {
            SCOPED_TRACE(Name(s) + " -> " + Name(d));
            // A width divisible by 4 is needed because Encode also builds the 4:1:1 source here.
            const int w = 8, h = 2;
            Image source = Encode(s, w, h, Levels(w, h, s));
            zk::CFltFormatConvert filter(&intermediates_);
            zk::CImageLayout2D in(s);
            MakeInput(in, s, w, h, source);
            // Keeps the whole buffer rather than the image alone, so changes to its unused bytes
            // are noticed as well.
            const Bytes before(in.GetBufferPointer(), in.GetBufferPointer() + in.GetDataSize());
            log_.Start();
            int32_t result = 0;
            zk::CImageLayout2D* out = Run(filter, in, d, result);
            EXPECT_EQ(result, zk::iprFailed);
            EXPECT_EQ(out, &in);
            EXPECT_EQ(in.GetPixelFormat(), s) << "the label as it arrived";
            EXPECT_EQ(Bytes(in.GetBufferPointer(), in.GetBufferPointer() + in.GetDataSize()), before)
                << "no flip, swap or shift before the refusal";
            const std::string text = log_.Text();
            // The message is matched in full up to the line number. That number moves with every
            // edit of the filter's source, so the test asks only for at least one digit there and
            // then for the exact ending.
            const std::string head = "zk::CFltFormatConvert::DoExecute: ERROR!!! internal error: -4002('zk::"
                                     "CFltFormatConvert::DoExecute' raised an internal exception (additional "
                                     "information: Cannot convert '" +
                                     Name(s) + "' to '" + Name(d) + "' in line ";
            const size_t at = text.find(head);
            ASSERT_NE(at, std::string::npos) << text;
            // Skips the digits and leaves `end` on the first character after them, where the two
            // closing brackets, the full stop and the line break must follow.
            size_t end = at + head.size();
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            EXPECT_GT(end, at + head.size()) << "a line number";
            EXPECT_EQ(text.substr(end, 4), ")).\n") << text;
            // The filter may be refused before it has allocated an output buffer at all, so null
            // is as good as a buffer without users.
            zk::CBuffer* own = filter.GetOwnOutputLayout().GetBuffer();
            EXPECT_TRUE(own == nullptr || own->GetUsers() == 0) << "no output buffer left in use";
        }
}

TEST_F(FormatConvert, EqualFormatsPassTheInputUntouched) {
    Image source = Encode(zk::ibpfRGB888Packed, 4, 2, Levels(4, 2, 1));
    zk::CImageLayout2D in(zk::ibpfRGB888Packed);
    MakeInput(in, zk::ibpfRGB888Packed, 4, 2, source);
    // Attribute 0 is the Bayer parity, which a real conversion to a colour format drops. Setting
    // it on an RGB input shows that equal formats bypass that step too.
    in.SetAttribute(0, 2);
    zk::CFltFormatConvert filter(&intermediates_);
    int32_t result = 0;
    EXPECT_EQ(Run(filter, in, zk::ibpfRGB888Packed, result), &in);
    EXPECT_EQ(result, zk::iprApplied);
    EXPECT_TRUE(in.HasAttribute(0)) << "nothing else happens, the parity stays";
    // The filter must also report the input as its current output, so later users of that value
    // find the image rather than an unused own layout.
    EXPECT_EQ(filter.GetCurrentOutput(), &in);
}

} // namespace

namespace {

// Reads two-digit hex bytes separated by blanks, in memory order: "bc 0a" is the 16-bit sample
// 0x0ABC. An empty text gives no bytes.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<unsigned char>(std::stoul(byte, nullptr, 16)));
    return out;
}

// Exact values of the bit layouts and equations, one line of pixels each.
TEST_F(FormatConvert, ExactValues) {
    // `in` and `expected` are the bytes of a single line w pixels wide, starting at the beginning
    // of the buffer; for planar formats the planes follow one another.
    struct Row {
        int s, w;
        std::string in;
        int d;
        std::string expected;
        bool inPlace;
        const char* guards;
    };
    using namespace zk;
    // Two rows show how to trace the values. Red 1023 to YUV: Y = trunc(305.877) = 305 = 0x131, U
    // = 512 + trunc(-150.49) = 362 = 0x16a, and V = 512 + 628 is clamped to 1023. Y 100 with V 510
    // to RGB: the 4:2:2 route truncates -2.28 to -2 and gives red 98, the 4:4:4 route truncates
    // the sum 97.72 and gives 97. The two routes round differently, so their rows must not be made
    // equal.
    const Row rows[] = {
        {ibpfMono8, 4, "0a 14 1e 28", ibpfYUV422_UYVYPacked, "80 0a 80 14 80 1e 80 28", false,
         "mono to 4:2:2 flipped into U Y0 V Y1 order with neutral chroma"},
        {ibpfRGB888Packed, 2, "01 02 03 04 05 06", ibpfBGR888Packed, "03 02 01 06 05 04", true,
         "red and blue exchanged in the input itself"},
        {ibpfBGR888Packed, 2, "01 02 03 04 05 06", ibpfRGB888Packed, "03 02 01 06 05 04", true,
         "the swap works both ways"},
        {ibpfMono10, 2, "ff 03 55 01", ibpfMono16, "c0 ff 40 55", true, "Mono10 to Mono16 shifts left by 6"},
        {ibpfMono16, 1, "cd ab", ibpfMono12, "bc 0a", true, "Mono16 to Mono12 shifts right by 4"},
        {ibpfMono12, 2, "bc 0a ef 0d", ibpfMono12Packed_V1, "bc fa de", false, "V1 layout of 0xABC, 0xDEF"},
        {ibpfMono12, 2, "bc 0a ef 0d", ibpfMono12Packed_V2, "ab fc de", false, "V2 layout of 0xABC, 0xDEF"},
        {ibpfMono12Packed_V1, 2, "bc fa de", ibpfMono12, "bc 0a ef 0d", false, "V1 read back"},
        {ibpfMono12Packed_V2, 2, "ab fc de", ibpfMono16, "c0 ab f0 de", false,
         "V2 read back, shifted to 16 bits"},
        {ibpfMono12Packed_V1, 2, "bc fa de", ibpfMono12Packed_V2, "ab fc de", false, "V1 repacked as V2"},
        {ibpfRGB101010Packed, 1, "55 01 00 00 ff 03", ibpfBGR101010Packed_V2, "ff 03 50 15", false,
         "red 0x3FF, green 0, blue 0x155 in one word"},
        {ibpfBGR101010Packed_V2, 1, "ff 03 50 15", ibpfRGB888Packed, "55 00 ff", false,
         "unpacked to 8 bits: the two lowest bits dropped"},
        {ibpfBGR101010Packed_V2, 1, "ff 03 50 15", ibpfRGB161616Packed, "40 55 00 00 c0 ff", false,
         "unpacked to 10 bits, then shifted left by 6"},
        {ibpfMono8, 1, "80", ibpfBGR101010Packed_V2, "00 02 08 20", false, "all three fields 4 x 0x80"},
        {ibpfMono8, 4, "0a 14 1e 28", ibpfYUV411_UYYVYY_Packed, "80 0a 14 80 1e 28", false,
         "Y at the places of the 4:1:1 group"},
        {ibpfYUV411_UYYVYY_Packed, 4, "01 02 03 04 05 06", ibpfYUV422Packed, "02 01 03 04 05 01 06 04", false,
         "every pair of a group takes the group's U and V"},
        {ibpfYUV444Packed, 2, "0a 03 07 14 04 09", ibpfYUV422Packed, "0a 03 14 08", false,
         "the pair's chroma averaged, truncating"},
        {ibpfYUV444_UYVPacked, 2, "03 0a 07 04 14 09", ibpfYUV444Packed, "0a 03 07 14 04 09", true,
         "8-bit 4:4:4 orders exchanged in place"},
        {ibpfMono10, 1, "00 01", ibpfYUV422_10Packed, "00 01 00 02", false, "10-bit neutral chroma 512"},
        {ibpfMono10, 1, "00 01", ibpfYUV444_10Packed, "00 01 00 02 00 02", false,
         "10-bit neutral chroma 512"},
        {ibpfYUV422_10Packed, 2, "58 02 00 02 59 02 00 02", ibpfRGB101010Packed,
         "58 02 58 02 58 02 59 02 59 02 59 02", false, "a grey 10-bit pair stays grey"},
        {ibpfYUV422_10Packed, 2, "64 00 00 02 64 00 fe 01", ibpfRGB101010Packed,
         "64 00 65 00 62 00 64 00 65 00 62 00", false,
         "chroma terms truncated before adding: red 100 + trunc(-2.28) = 98"},
        {ibpfYUV444_10Packed, 1, "64 00 00 02 fe 01", ibpfRGB101010Packed, "64 00 65 00 61 00", false,
         "the pixel function truncates the sum: red trunc(97.72) = 97"},
        {ibpfRGB101010Packed, 1, "00 00 00 00 ff 03", ibpfYUV444_10Packed, "31 01 6a 01 ff 03", false,
         "red 1023: Y 305, U 362, V clamped to 1023"},
        {ibpfRGB101010Packed, 1, "ff 03 ff 03 00 00", ibpfYUV444_UYV_10Packed, "96 02 cd 02 00 00", false,
         "green and blue 1023: V clamped to 0, U Y V order"},
        {ibpfMono10, 1, "ff ff", ibpfMono8, "ff", false, "a sample above 10 bits saturates at 255"},
        {ibpfMono12, 2, "ff ff 00 00", ibpfMono12Packed_V1, "ff 0f 00", false,
         "only the 12 bits of a sample are packed"},
        {ibpfRGBx888Packed, 1, "01 02 03 04", ibpfRGB888Planar, "03 02 01", false,
         "blue, green, red, x into the red, green and blue planes"},
        {ibpfMono8, 1, "07", ibpfRGBx888Packed, "07 07 07 07", false,
         "the mono value in the fourth byte too"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Name(row.s) + " -> " + Name(row.d) + ": " + row.guards);
        zk::CFltFormatConvert filter(&intermediates_);
        zk::CImageLayout2D in(row.s);
        driver_->InstallLayoutBuffer(&in, row.s, row.w, 1, 0, 0, 0, 0, false);
        // Clears what the row's bytes do not cover, so the input is defined even where the layout
        // is larger than the listed data.
        std::memset(in.GetBufferPointer(), 0, in.GetDataSize());
        const Bytes input = Hex(row.in);
        // Must be fatal: a row with more bytes than its layout holds would otherwise be copied
        // past the end of the buffer.
        ASSERT_LE(input.size(), in.GetDataSize());
        std::memcpy(in.GetBufferPointer(), input.data(), input.size());
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, in, row.d, result);
        ASSERT_EQ(result, zk::iprApplied);
        EXPECT_EQ(out == &in, row.inPlace);
        EXPECT_EQ(out->GetPixelFormat(), row.d);
        const Bytes expected = Hex(row.expected);
        // Also fatal, because the comparison reads expected.size() bytes straight from the output.
        // Bytes after those are not checked.
        ASSERT_GE(out->GetDataSize(), expected.size());
        EXPECT_EQ(Bytes(out->GetBufferPointer(), out->GetBufferPointer() + expected.size()), expected);
    }
}

// Mono12 through both packed layouts and back at sizes whose lines end in
// the middle of a pixel pair, with the whole OpenMP team.
TEST_F(FormatConvert, PackedMono12RoundTripsAtOddSizes) {
    // Pixel counts are 3, 6, 7, 35, 33633 and 75857. All but 3 x 2 are odd and end in a
    // half-filled group; 3 x 2 has an even count but its first line ends inside a pair. The two
    // large sizes give the team enough lines to split, with block borders that can fall inside a
    // shared byte.
    const std::pair<int, int> sizes[] = {{3, 1}, {3, 2}, {1, 7}, {5, 7}, {333, 101}, {2447, 31}};
    for (int packed : {zk::ibpfMono12Packed_V1, zk::ibpfMono12Packed_V2})
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(Name(packed) + " " + std::to_string(w) + "x" + std::to_string(h));
            zk::CImageLayout2D in(zk::ibpfMono12);
            driver_->InstallLayoutBuffer(&in, zk::ibpfMono12, w, h, 0, 0, 0, 0, false);
            std::vector<uint16_t> values(size_t(w) * h);
            // The factor is odd, so the low 12 bits do not repeat within 4096 pixels, and
            // exchanged halves or neighbours are noticed.
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = static_cast<uint16_t>((i * 2654435761u) & 0xFFF);
            // Copies all lines at once, which relies on the Mono12 lines following each other
            // without padding.
            std::memcpy(in.GetBufferPointer(), values.data(), values.size() * 2);
            zk::CFltFormatConvert pack(&intermediates_);
            int32_t result = 0;
            zk::CImageLayout2D* out = Run(pack, in, packed, result);
            ASSERT_EQ(result, zk::iprApplied);
            // Every pixel by the bit layout, read here.
            const unsigned char* p = out->GetBufferPointer();
            // From the bytes bc fa de, V1 reads the even pixel as 0xbc | 0xa << 8 = 0xabc and the
            // odd one as 0xf | 0xde << 4 = 0xdef. V2 differs only in the even pixel. An odd last
            // count ends on an even n, so b[2], which would lie beyond the stream, is not read.
            for (size_t n = 0; n < values.size(); ++n) {
                const unsigned char* b = p + 3 * (n / 2);
                const int v = n % 2 ? (b[1] >> 4) | (b[2] << 4)
                                    : (packed == zk::ibpfMono12Packed_V1 ? b[0] | (b[1] & 0x0F) << 8
                                                                         : b[0] << 4 | (b[1] & 0x0F));
                ASSERT_EQ(v, values[n]) << "pixel " << n;
            }
            // A second filter, so that reading the packed image and writing the result do not
            // share one filter's output buffer. `pack` has to stay alive until then, because `out`
            // may belong to it.
            zk::CFltFormatConvert unpack(&intermediates_);
            zk::CImageLayout2D* back = Run(unpack, *out, zk::ibpfMono12, result);
            ASSERT_EQ(result, zk::iprApplied);
            EXPECT_EQ(std::memcmp(back->GetBufferPointer(), values.data(), values.size() * 2), 0);
        }
}

// 4:1:1 lines whose width is no multiple of 4 read and write nothing
// beyond the line: the short last group takes the chroma it has, or the
// group before's.
TEST_F(FormatConvert, YUV411AtWidthsOfIncompleteGroups) {
    // These widths leave 1, 2 and 3 pixels in the last group.
    for (int w : {5, 6, 7}) {
        SCOPED_TRACE(w);
        const int h = 3;
        zk::CImageLayout2D mono(zk::ibpfMono8);
        driver_->InstallLayoutBuffer(&mono, zk::ibpfMono8, w, h, 0, 0, 0, 0, false);
        // The level rises by one per pixel, so a pixel that repeats its left neighbour is exactly
        // one lower than its own value.
        for (int i = 0; i < w * h; ++i)
            mono.GetBufferPointer()[i] = static_cast<unsigned char>(10 + i);
        zk::CFltFormatConvert toYUV(&intermediates_);
        int32_t result = 0;
        zk::CImageLayout2D* yuv = Run(toYUV, mono, zk::ibpfYUV411_UYYVYY_Packed, result);
        ASSERT_EQ(result, zk::iprApplied);
        zk::CFltFormatConvert toYUV422(&intermediates_);
        zk::CImageLayout2D* packed = Run(toYUV422, *yuv, zk::ibpfYUV422Packed, result);
        ASSERT_EQ(result, zk::iprApplied);
        const int bytes = 3 * w / 2; // the line pitch of the 4:1:1 layout
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* line = packed->GetBufferPointer() + y * packed->GetLinePitch(0);
                // x + x / 2 + 1 is the byte position of a pixel's Y in U Y0 Y1 V Y2 Y3. At width 5
                // the line has 7 bytes and pixel 4 would need byte 7, so its Y has no room and the
                // value of pixel 3 is expected when reading back. Width 7 loses pixel 6 in the
                // same way (byte 10 of 10); at width 6 pixel 5 fits at byte 8 of 9.
                const int expected = x + x / 2 + 1 < bytes ? 10 + y * w + x : 10 + y * w + x - 1;
                EXPECT_EQ(line[2 * x], expected) << x << "," << y;
                EXPECT_EQ(line[2 * x + 1], 128) << "neutral chroma";
            }
    }
}

// The chroma planes of mono to 4:2:2 are filled once and refilled after
// their use as scratch.
TEST_F(FormatConvert, ChromaBufferFilledOnceAndAgainAfterScratchUse) {
    // One filter serves all three conversions, since the filled state under test lives in it. A
    // new filter for each run would start unfilled and hide a stale buffer.
    zk::CFltFormatConvert filter(&intermediates_);
    auto run = [&](int s, int d) {
        zk::CImageLayout2D in(s);
        driver_->InstallLayoutBuffer(&in, s, 8, 4, 0, 0, 0, 0, false);
        // Sets the chroma bytes of a 4:2:2 input to 7 as well, a value that cannot be confused
        // with the neutral 128 if it survives into the third conversion.
        std::memset(in.GetBufferPointer(), 7, in.GetDataSize());
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, in, d, result);
        EXPECT_EQ(result, zk::iprApplied);
        // Byte 1 is the first chroma byte of a Y U Y V output. For the Mono8 output it is merely a
        // grey pixel, and that call's result is ignored.
        return out->GetBufferPointer()[1];
    };
    EXPECT_EQ(run(zk::ibpfMono8, zk::ibpfYUV422Packed), 128);
    EXPECT_TRUE(filter.ChromaBufferFilled());
    // Run for its side effect: separating Y from chroma uses the chroma buffer as scratch, so the
    // filter must forget that it was filled.
    run(zk::ibpfYUV422Packed, zk::ibpfMono8);
    EXPECT_FALSE(filter.ChromaBufferFilled()) << "the chroma of the image overwrote it";
    EXPECT_EQ(run(zk::ibpfMono8, zk::ibpfYUV422Packed), 128) << "filled again, not the old chroma 7";
}

// The frame around the conversion: the Bayer parity, the application's
// buffer, one that is too small, data shorter than the geometry.
TEST_F(FormatConvert, OutputBuffersAttributesAndShortData) {
    {
        zk::CFltFormatConvert filter(&intermediates_);
        zk::CImageLayout2D in(zk::ibpfMono8);
        driver_->InstallLayoutBuffer(&in, zk::ibpfMono8, 4, 2, 0, 0, 0, 0, false);
        // Two attributes are set so that the test can tell dropping the parity from dropping all
        // of them.
        in.SetAttribute(0, 1);
        in.SetAttribute(3, 4);
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, in, zk::ibpfRGB888Packed, result);
        ASSERT_EQ(result, zk::iprApplied);
        EXPECT_FALSE(out->HasAttribute(0)) << "colour output without the Bayer parity";
        EXPECT_TRUE(out->HasAttribute(3)) << "the other attributes copied";
        zk::CImageLayout2D in16(zk::ibpfMono8);
        driver_->InstallLayoutBuffer(&in16, zk::ibpfMono8, 4, 2, 0, 0, 0, 0, false);
        in16.SetAttribute(0, 1);
        zk::CFltFormatConvert mono(&intermediates_);
        out = Run(mono, in16, zk::ibpfMono16, result);
        EXPECT_TRUE(out->HasAttribute(0)) << "a mono output keeps the parity";
    }
    {
        // Static because the request keeps referring to this memory after the block ends, until
        // the fixture is destroyed.
        static unsigned char memory[64];
        std::memset(memory, 0, sizeof(memory));
        // The 64 bytes exceed the 24 that a 4 x 2 image of three bytes per pixel needs, so this
        // buffer must be accepted.
        request_->GetCaptureLayout().AttachBuffer(new zk::CUserSuppliedBuffer(memory, sizeof(memory)));
        zk::CFltFormatConvert filter(&intermediates_);
        zk::CImageLayout2D in(zk::ibpfMono8);
        driver_->InstallLayoutBuffer(&in, zk::ibpfMono8, 4, 2, 0, 0, 0, 0, false);
        std::memset(in.GetBufferPointer(), 9, 8);
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, in, zk::ibpfRGB888Packed, result);
        ASSERT_EQ(result, zk::iprApplied);
        EXPECT_EQ(out, &request_->GetCaptureLayout()) << "the last step writes into the application's buffer";
        EXPECT_EQ(memory[0], 9);
        // Index 23 is the last byte of the 24-byte image, so first and last pixel are both known
        // to have arrived.
        EXPECT_EQ(memory[23], 9);
    }
    {
        // A request of its own, because `request_` already carries the larger buffer attached
        // above.
        auto request = driver_->AddRequest(1);
        static unsigned char small[16];
        std::memset(small, 0x5A, sizeof(small));
        // Only 8 of the 16 bytes are announced, while the RGB image needs 24. The rest of the
        // array serves as a guard zone that shows a write past the announced end.
        request->GetCaptureLayout().AttachBuffer(new zk::CUserSuppliedBuffer(small, 8));
        zk::CFltFormatConvert filter(&intermediates_);
        zk::CImageLayout2D in(zk::ibpfMono8);
        driver_->InstallLayoutBuffer(&in, zk::ibpfMono8, 4, 2, 0, 0, 0, 0, false);
        filter.SetSourceFormat(zk::ibpfMono8);
        filter.SetOutputFormat(zk::ibpfRGB888Packed);
        filter.SetActive(true);
        int32_t result = zk::iprSkipped;
        // Execute is called directly because Run passes `request_`, not this request.
        EXPECT_EQ(filter.Execute(driver_.get(), request.get(), &in, result), &in);
        EXPECT_EQ(result, zk::iprFailed) << "an application buffer too small is refused";
        EXPECT_EQ(small[8], 0x5A) << "and not overrun";
    }
    {
        zk::CFltFormatConvert filter(&intermediates_);
        zk::CImageLayout2D in(zk::ibpfRGB888Packed);
        driver_->InstallLayoutBuffer(&in, zk::ibpfRGB888Packed, 4, 2, 0, 0, 0, 0, false);
        // One byte less than the geometry needs. The memory itself is still complete; only the
        // declared size makes the filter refuse.
        in.SetDataSize(in.GetDataSize() - 1);
        int32_t result = 0;
        EXPECT_EQ(Run(filter, in, zk::ibpfMono8, result), &in);
        EXPECT_EQ(result, zk::iprFailed) << "data shorter than its geometry is not read";
        EXPECT_EQ(in.GetPixelFormat(), zk::ibpfRGB888Packed);
    }
}

} // namespace

#if defined(ZK_TEST_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Where OpenCV uses the same equations, the filter's output stays within
// one step of it on a random image of odd width.
TEST_F(FormatConvert, WithinOneStepOfOpenCV) {
    struct Row {
        int s, d, srcType, code;
        const char* what;
    };
    // RGB888Packed stores blue first and so goes with OpenCV's BGR codes, while BGR888Packed
    // stores red first and goes with the RGB code. The YUV layout has three full channels, so no
    // chroma subsampling enters the comparison.
    const Row rows[] = {
        {zk::ibpfRGB888Packed, zk::ibpfYUV444Packed, CV_8UC3, cv::COLOR_BGR2YUV, "BGR2YUV"},
        {zk::ibpfYUV444Packed, zk::ibpfRGB888Packed, CV_8UC3, cv::COLOR_YUV2BGR, "YUV2BGR"},
        {zk::ibpfRGB888Packed, zk::ibpfMono8, CV_8UC3, cv::COLOR_BGR2GRAY, "BGR2GRAY"},
        {zk::ibpfBGR888Packed, zk::ibpfMono8, CV_8UC3, cv::COLOR_RGB2GRAY, "RGB2GRAY"},
    };
    const int w = 37, h = 9;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        cv::Mat src(h, w, row.srcType);
        // A fixed seed, set anew for each row, gives the same image on every run.
        cv::RNG rng(5);
        // The upper bound is exclusive, so the bytes cover 0 to 255.
        rng.fill(src, cv::RNG::UNIFORM, 0, 256);
        cv::Mat expected;
        cv::cvtColor(src, expected, row.code);
        zk::CImageLayout2D in(row.s);
        driver_->InstallLayoutBuffer(&in, row.s, w, h, 0, 0, 0, 0, false);
        // Copied line by line, since the matrix and the layout may each have their own distance
        // between lines.
        for (int y = 0; y < h; ++y)
            std::memcpy(in.GetBufferPointer() + y * in.GetLinePitch(0), src.ptr(y), size_t(w) * 3);
        zk::CFltFormatConvert filter(&intermediates_);
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, in, row.d, result);
        ASSERT_EQ(result, zk::iprApplied);
        // Taken from OpenCV's result, because the grey rows have one channel and the others three.
        const size_t bytes = size_t(w) * expected.channels();
        int worst = 0;
        for (int y = 0; y < h; ++y)
            for (size_t i = 0; i < bytes; ++i)
                worst = std::max(worst, std::abs(int(out->GetBufferPointer()[y * out->GetLinePitch(0) + i]) -
                                                 int(expected.ptr(y)[i])));
        // Only the largest difference counts. One step leaves room for another rounding of the
        // same equation, while exchanged channels or wrong weights on random colours go far beyond
        // it.
        EXPECT_LE(worst, 1);
    }
}

} // namespace
#endif
