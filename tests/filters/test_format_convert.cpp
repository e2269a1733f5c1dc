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

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
using Bytes = std::vector<unsigned char>;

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

bool IsMono2(int f) {
    return f == zk::ibpfMono10 || f == zk::ibpfMono12 || f == zk::ibpfMono14 || f == zk::ibpfMono16;
}
bool IsRGB2(int f) {
    return f >= zk::ibpfRGB101010Packed && f <= zk::ibpfRGB161616Packed;
}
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
    default:
        return 8;
    }
}

// The pairs converted in the input's own buffer.
bool InPlace(int s, int d) {
    auto both = [&](std::set<int> group) { return group.count(s) && group.count(d); };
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
    const std::set<int> yuv422 = {zk::ibpfYUV422Packed, zk::ibpfYUV422_UYVYPacked, zk::ibpfYUV422_10Packed,
                                  zk::ibpfYUV422_UYVY_10Packed};
    const std::set<int> yuv444 = {zk::ibpfYUV444Packed, zk::ibpfYUV444_UYVPacked, zk::ibpfYUV444_10Packed,
                                  zk::ibpfYUV444_UYV_10Packed};
    const bool tenBit422 = s == zk::ibpfYUV422_10Packed || s == zk::ibpfYUV422_UYVY_10Packed;
    const bool rgb = IsRGB2(s) || s == zk::ibpfRGB888Packed || s == zk::ibpfBGR888Packed ||
                     s == zk::ibpfRGBx888Packed || s == zk::ibpfRGB888Planar || s == zk::ibpfRGBx888Planar ||
                     s == zk::ibpfBGR101010Packed_V2;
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
    Bytes data, mask;
    // Line bytes and line count of each plane.
    std::vector<std::pair<int, int>> planes;
};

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
    const double luma = 0.299 * g + 0.587 * g + 0.114 * g;
    y = std::min(static_cast<int>(std::trunc(luma)), 1023);
    u = std::clamp(512 + static_cast<int>(std::trunc(0.492 * (g - luma))), 0, 1023);
    v = std::clamp(512 + static_cast<int>(std::trunc(0.877 * (g - luma))), 0, 1023);
}

// Grey image of format f from 8-bit levels; `ownYUV` gives the 10-bit
// 4:4:4 samples the converter's RGB-to-YUV equations produce.
Image Encode(int f, int w, int h, const std::vector<int>& level, bool ownYUV = false) {
    Image im;
    auto lines = [&](int bytes, int rows) { im.planes.push_back({bytes, rows}); };
    const int d = DepthOf(f);
    auto L = [&](int x, int y) { return unsigned(level[size_t(y * w + x)]); };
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
        lines(w, h), lines(w / 2, h), lines(w / 2, h);
        break;
    case zk::ibpfYUV422Packed:
    case zk::ibpfYUV422_UYVYPacked:
        lines(2 * w, h);
        break;
    case zk::ibpfYUV422_10Packed:
    case zk::ibpfYUV422_UYVY_10Packed:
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
        lines(3 * w / 2, h);
        break;
    case zk::ibpfMono12Packed_V1:
    case zk::ibpfMono12Packed_V2:
        lines((3 * w * h + 1) / 2, 1);
        break;
    }
    size_t total = 0;
    for (auto& p : im.planes)
        total += size_t(p.first) * p.second;
    im.data.assign(total, 0);
    im.mask.assign(total, 0);
    const size_t plane = size_t(w) * h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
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
                if (x < w / 2)
                    Put8(im, plane + size_t(y) * (w / 2) + x, 128),
                        Put8(im, plane + size_t(w / 2) * h + size_t(y) * (w / 2) + x, 128);
                break;
            case zk::ibpfYUV422Packed:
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
                int yy = int(S(x, y)), u = 512, v = 512;
                if (ownYUV)
                    GreyRGB10ToYUV(int(S(x, y)), yy, u, v);
                const bool yuv = f == zk::ibpfYUV444_10Packed;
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
                const unsigned word = v | v << 10 | v << 20;
                for (int b = 0; b < 4; ++b)
                    Put8(im, 4 * n + b, (word >> (8 * b)) & 0xFF);
                break;
            }
            case zk::ibpfYUV411_UYYVYY_Packed: {
                const size_t line = size_t(y) * (3 * w / 2);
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
                    im.data[j + 1] = static_cast<unsigned char>((im.data[j + 1] & 0x0F) | (p & 0x0F) << 4);
                    im.mask[j + 1] |= 0xF0;
                    Put8(im, j + 2, p >> 4);
                } else if (f == zk::ibpfMono12Packed_V1) {
                    Put8(im, j, p & 0xFF);
                    im.data[j + 1] = static_cast<unsigned char>((im.data[j + 1] & 0xF0) | (p >> 8));
                    im.mask[j + 1] |= 0x0F;
                } else {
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
    const int64_t plane = int64_t(l.GetLinePitch(0)) * l.GetHeight();
    if (l.GetPixelFormat() == zk::ibpfYUV422Planar)
        return c == 0 ? 0 : (c == 1 ? plane : 3 * plane / 2);
    return c * plane;
}

// Copies between a compact image and a layout with its own pitches.
void Blit(zk::CImageLayout2D& l, Image& im, bool intoLayout) {
    unsigned char* base = l.GetBufferPointer();
    ASSERT_NE(base, nullptr);
    size_t at = 0;
    const bool planar = im.planes.size() > 1;
    for (size_t c = 0; c < im.planes.size(); ++c) {
        const auto [bytes, rows] = im.planes[c];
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

std::vector<int> Levels(int w, int h, int seed) {
    std::vector<int> v(size_t(w) * h);
    for (int i = 0; i < w * h; ++i)
        v[size_t(i)] = (37 * i + 91 * seed + 11) & 0xFF;
    return v;
}

class FormatConvert : public ::testing::Test {
protected:
    FormatConvert() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }

    // An input layout of the format holding `im`; `pad` extra pixels per
    // line widen every pitch.
    void MakeInput(zk::CImageLayout2D& in, int f, int w, int h, Image& im, int pad = 0) {
        driver_->InstallLayoutBuffer(&in, f, w + pad, h, 0, 0, 0, 0, false);
        in.SetWidth(w);
        std::memset(in.GetBufferPointer(), 0xEE, in.GetDataSize());
        Blit(in, im, true);
    }

    zk::CImageLayout2D* Run(zk::CFltFormatConvert& filter, zk::CImageLayout2D& in, int d, int32_t& result) {
        filter.SetSourceFormat(in.GetPixelFormat());
        filter.SetOutputFormat(d);
        filter.SetActive(true);
        result = zk::iprSkipped;
        return filter.Execute(driver_.get(), request_.get(), &in, result);
    }

    // Compares the data bits of `expected` with the layout's image.
    static ::testing::AssertionResult Same(zk::CImageLayout2D& l, const Image& expected) {
        Image actual = expected;
        Blit(l, actual, false);
        for (size_t i = 0; i < expected.data.size(); ++i)
            if ((actual.data[i] & expected.mask[i]) != (expected.data[i] & expected.mask[i]))
                return ::testing::AssertionFailure()
                       << "byte " << i << ": " << int(actual.data[i]) << " instead of "
                       << int(expected.data[i]) << " (mask " << int(expected.mask[i]) << ")";
        return ::testing::AssertionSuccess();
    }

    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
    zk::CImageLayout2D i0_{zk::ibpfMono8}, i1_{zk::ibpfMono8};
    std::vector<zk::CImageLayout2D*> intermediates_{&i0_, &i1_};
};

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
    const Geometry geometries[] = {
        {8, 3, 0, "whole groups: every layout, in-place rules"},
        {8, 2, 4, "padded input pitches are honoured, also after in-place relabelling"},
        {5, 3, 0, "odd width: half pairs at line ends, 12-bit pairs across lines"},
        {1, 1, 0, "one pixel: no pair at all"},
    };
    // Some 2800 small conversions: a team of two keeps them quick on a busy
    // machine; the round trips below use the whole team.
    const int team = omp_get_max_threads();
    omp_set_num_threads(2);
    for (const Geometry& g : geometries)
        for (int s : kAllFormats)
            for (int d : kAllFormats) {
                if (s == d)
                    continue;
                const bool narrow411 = g.w % 4 != 0;
                if (narrow411 && (s == zk::ibpfYUV411_UYYVYY_Packed || d == zk::ibpfYUV411_UYYVYY_Packed))
                    continue; // 4:1:1 at other widths: own table
                if (g.pad && (s == zk::ibpfMono12Packed_V1 || s == zk::ibpfMono12Packed_V2))
                    continue; // one stream, no pitch
                SCOPED_TRACE(Name(s) + " -> " + Name(d) + " at " + std::to_string(g.w) + "x" +
                             std::to_string(g.h) + " pad " + std::to_string(g.pad) + ": " + g.guards);
                const std::vector<int> levels = Levels(g.w, g.h, s * 31 + d);
                Image source = Encode(s, g.w, g.h, levels);
                const bool ownYUV = (IsRGB2(s) || s == zk::ibpfBGR101010Packed_V2) &&
                                    (d == zk::ibpfYUV444_10Packed || d == zk::ibpfYUV444_UYV_10Packed);
                const Image expected = Encode(d, g.w, g.h, levels, ownYUV);
                zk::CFltFormatConvert filter(&intermediates_);
                zk::CImageLayout2D in(s);
                MakeInput(in, s, g.w, g.h, source, g.pad);
                int32_t result = 0;
                const Bytes before(in.GetBufferPointer(), in.GetBufferPointer() + in.GetDataSize());
                zk::CImageLayout2D* out = Run(filter, in, d, result);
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
                EXPECT_EQ(out == &in, InPlace(s, d)) << "in place exactly for the pairs of the nine rules";
                EXPECT_EQ(filter.NeedsOutputBuffer(), !InPlace(s, d));
                EXPECT_TRUE(Same(*out, expected));
                for (zk::CImageLayout2D* l : intermediates_) {
                    if (l->GetBuffer()) {
                        EXPECT_EQ(l->GetBuffer()->GetUsers(), 0) << "no intermediate buffer left in use";
                    }
                }
            }
    omp_set_num_threads(team);
}

TEST_F(FormatConvert, RefusedDestinationsFailWithTheInputAsItArrived) {
    for (int s : kAllFormats)
        for (int d : {zk::ibpfMono32, zk::ibpfYUV444Planar}) {
            SCOPED_TRACE(Name(s) + " -> " + Name(d));
            const int w = 8, h = 2;
            Image source = Encode(s, w, h, Levels(w, h, s));
            zk::CFltFormatConvert filter(&intermediates_);
            zk::CImageLayout2D in(s);
            MakeInput(in, s, w, h, source);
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
            EXPECT_TRUE(std::regex_search(
                text, std::regex("zk::CFltFormatConvert::DoExecute: ERROR!!! internal error: -4002\\('zk::"
                                 "CFltFormatConvert::DoExecute' raised an internal exception \\(additional "
                                 "information: Cannot convert '" +
                                 Name(s) + "' to '" + Name(d) + "' in line [0-9]+\\)\\)\\.\n")))
                << text;
            zk::CBuffer* own = filter.GetOwnOutputLayout().GetBuffer();
            EXPECT_TRUE(own == nullptr || own->GetUsers() == 0) << "no output buffer left in use";
        }
}

TEST_F(FormatConvert, EqualFormatsPassTheInputUntouched) {
    Image source = Encode(zk::ibpfRGB888Packed, 4, 2, Levels(4, 2, 1));
    zk::CImageLayout2D in(zk::ibpfRGB888Packed);
    MakeInput(in, zk::ibpfRGB888Packed, 4, 2, source);
    in.SetAttribute(0, 2);
    zk::CFltFormatConvert filter(&intermediates_);
    int32_t result = 0;
    EXPECT_EQ(Run(filter, in, zk::ibpfRGB888Packed, result), &in);
    EXPECT_EQ(result, zk::iprApplied);
    EXPECT_TRUE(in.HasAttribute(0)) << "nothing else happens, the parity stays";
    EXPECT_EQ(filter.GetCurrentOutput(), &in);
}

} // namespace
