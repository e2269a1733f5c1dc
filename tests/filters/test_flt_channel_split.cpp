// The channel split: every mode on Bayer, mono, packed, planar and YUV
// data, with the expected parts built here sample by sample from the input;
// the packed 12-bit planes on one and on several threads; the clamped index;
// deinterlacing; and cv::split / extractChannel where OpenCV is present.
#include "ColourFilterFixture.h"

#include "driver/Mono12Packed.h"
#include "filters/FltChannelSplit.h"

#include <functional>
#include <string>

#ifdef ZK_TEST_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using namespace colourtest;
using S = zk::CFltChannelSplit;

// A part of the output: width x height samples, sample(x, y).
struct Part {
    int width, height;
    // Returning int lets one signature serve 8- and 16-bit samples. The functions built in the
    // tests refer to locals of the loop body, so a Part must not be used after the case it was
    // made for.
    std::function<int(int, int)> sample;
};

// The output image a mode makes of the parts: Vertical stacks them (parts
// marked `beside` sit right of the previous one), Horizontal puts them side
// by side; 1- or 2-byte samples.
std::vector<uint8_t> Compose(const std::vector<Part>& parts, int mode, int outWidth, int outHeight, int bytes,
                             const std::vector<bool>& beside = {}) {
    // Zero filling matters, because the parts need not cover the output. A 7 x 5 Bayer image split
    // horizontally gives 14 columns, but four planes of 3 fill only 12; columns 12 and 13 are
    // expected to be zero.
    std::vector<uint8_t> out(size_t(outWidth) * outHeight * bytes, 0);
    int x0 = 0, y0 = 0, lastHeight = 0, lastX = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        if (mode == S::csmVertical) {
            if (i < beside.size() && beside[i]) {
                x0 = lastX;
                y0 -= lastHeight;
            } else {
                x0 = 0;
            }
        }
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const size_t at = (size_t(y0 + y) * outWidth + x0 + x) * bytes;
                const int v = p.sample(x, y);
                // The low byte goes first, matching how the tests take 16-bit samples apart.
                out[at] = uint8_t(v & 0xFF);
                if (bytes == 2)
                    out[at + 1] = uint8_t(v >> 8);
            }
        if (mode == S::csmVertical) {
            lastX = x0 + p.width;
            y0 += p.height;
            lastHeight = p.height;
        } else {
            x0 += p.width;
        }
    }
    return out;
}

class ChannelSplit : public FilterFixture {
protected:
    zk::CImageLayout2D* Split(zk::CImageLayout2D* input, int mode, int index, bool deinterlace,
                              int32_t& result) {
        // Each call replaces the filter of the previous one, and an output may live in that
        // filter. Callers therefore finish with the old output and unlock it before calling again.
        // The filter stays a member so that the output remains usable after the return and a test
        // can look at the filter's own layout.
        filter_ = std::make_unique<S>();
        filter_->mode = mode;
        filter_->channelIndex = index;
        filter_->deinterlace = deinterlace;
        // The input format is set before the filter is made active, as the relabelling test also
        // does with its probe, because preparing may depend on the format and the mode.
        filter_->inputFormat = input->GetPixelFormat();
        filter_->SetActive(true);
        return Run(*filter_, input, result);
    }
    std::unique_ptr<S> filter_;
};

// One row of the table: the input, the request and the output it must give. With bayer set, the
// image gets a parity attribute, and the same mono format is then split into four planes instead
// of being copied. The index matters only for ExtractSingle.
struct SplitCase {
    const char* guards;
    int format, width, height;
    bool bayer;
    int mode, index;
    int outFormat, outWidth, outHeight;
};

TEST_F(ChannelSplit, PartsOfEveryKindOfInput) {
    // Output sizes follow from the parts. A 6 x 4 Bayer image has four planes of 3 x 2, so
    // Vertical gives 3 x 8 and Horizontal 12 x 2. For odd sizes the output is twice the input in
    // one direction, 7 to 14 columns or 5 to 10 lines, although the planes round down to 3 x 2.
    const SplitCase cases[] = {
        {"Bayer Mono8 Vertical: planes 0..3 stacked", zk::ibpfMono8, 6, 4, true, S::csmVertical, 0,
         zk::ibpfMono8, 3, 8},
        {"Bayer Mono8 Horizontal", zk::ibpfMono8, 6, 4, true, S::csmHorizontal, 0, zk::ibpfMono8, 12, 2},
        {"Bayer Mono8 ExtractSingle 2: the bottom-left samples", zk::ibpfMono8, 6, 4, true,
         S::csmExtractSingle, 2, zk::ibpfMono8, 3, 2},
        {"Bayer Mono16 of odd size: planes on whole lines", zk::ibpfMono16, 7, 5, true, S::csmVertical, 0,
         zk::ibpfMono16, 3, 10},
        {"Bayer Mono12 of odd width Horizontal: planes on whole samples", zk::ibpfMono12, 7, 5, true,
         S::csmHorizontal, 0, zk::ibpfMono12, 14, 2},
        {"Bayer index 4 acts as 3", zk::ibpfMono10, 4, 4, true, S::csmExtractSingle, 4, zk::ibpfMono10, 2, 2},
        {"Mono12 without a parity is copied", zk::ibpfMono12, 5, 3, false, S::csmVertical, 0, zk::ibpfMono12,
         5, 3},
        {"RGB888Packed Horizontal: red left, blue right", zk::ibpfRGB888Packed, 3, 2, false, S::csmHorizontal,
         0, zk::ibpfMono8, 9, 2},
        {"BGR888Packed Vertical", zk::ibpfBGR888Packed, 3, 3, false, S::csmVertical, 0, zk::ibpfMono8, 3, 9},
        {"YUV444_UYVPacked Vertical: Y U V", zk::ibpfYUV444_UYVPacked, 2, 2, false, S::csmVertical, 0,
         zk::ibpfMono8, 2, 6},
        {"RGB121212Packed Horizontal", zk::ibpfRGB121212Packed, 3, 2, false, S::csmHorizontal, 0,
         zk::ibpfMono12, 9, 2},
        {"YUV444_10Packed extract 1 (U)", zk::ibpfYUV444_10Packed, 3, 2, false, S::csmExtractSingle, 1,
         zk::ibpfMono10, 3, 2},
        {"RGBx888Packed Vertical: the fourth byte at the bottom", zk::ibpfRGBx888Packed, 3, 2, false,
         S::csmVertical, 0, zk::ibpfMono8, 3, 8},
        {"RGBx888Packed extract 3", zk::ibpfRGBx888Packed, 3, 2, false, S::csmExtractSingle, 3, zk::ibpfMono8,
         3, 2},
        {"index 7 on RGB888Packed acts as 2", zk::ibpfRGB888Packed, 3, 2, false, S::csmExtractSingle, 7,
         zk::ibpfMono8, 3, 2},
        {"a negative index acts as 0", zk::ibpfRGB888Packed, 3, 2, false, S::csmExtractSingle, -5,
         zk::ibpfMono8, 3, 2},
        {"RGB888Planar Horizontal: blue, green, red", zk::ibpfRGB888Planar, 3, 2, false, S::csmHorizontal, 0,
         zk::ibpfMono8, 9, 2},
        {"RGBx888Planar extract 1", zk::ibpfRGBx888Planar, 3, 2, false, S::csmExtractSingle, 1, zk::ibpfMono8,
         3, 2},
        {"YUV422Packed Vertical: Y, then U and V side by side", zk::ibpfYUV422Packed, 4, 2, false,
         S::csmVertical, 0, zk::ibpfMono8, 4, 4},
        {"YUV422Packed Horizontal", zk::ibpfYUV422Packed, 4, 2, false, S::csmHorizontal, 0, zk::ibpfMono8, 8,
         2},
        {"YUV422_UYVYPacked extract 0 is U", zk::ibpfYUV422_UYVYPacked, 4, 2, false, S::csmExtractSingle, 0,
         zk::ibpfMono8, 2, 2},
        {"YUV422_UYVYPacked extract 1 is Y", zk::ibpfYUV422_UYVYPacked, 4, 2, false, S::csmExtractSingle, 1,
         zk::ibpfMono8, 4, 2},
        {"YUV422_10Packed Horizontal", zk::ibpfYUV422_10Packed, 4, 2, false, S::csmHorizontal, 0,
         zk::ibpfMono10, 8, 2},
        {"YUV422_UYVY_10Packed Vertical", zk::ibpfYUV422_UYVY_10Packed, 4, 3, false, S::csmVertical, 0,
         zk::ibpfMono10, 4, 6},
        {"YUV422Planar Vertical", zk::ibpfYUV422Planar, 4, 2, false, S::csmVertical, 0, zk::ibpfMono8, 4, 4},
        {"YUV422Planar odd width, extract 2: only the plane's own bytes", zk::ibpfYUV422Planar, 5, 3, false,
         S::csmExtractSingle, 2, zk::ibpfMono8, 2, 3},
        {"YUV411 Horizontal: Y, U, V", zk::ibpfYUV411_UYYVYY_Packed, 8, 2, false, S::csmHorizontal, 0,
         zk::ibpfMono8, 12, 2},
        {"YUV411 extract 0: the luma", zk::ibpfYUV411_UYYVYY_Packed, 8, 2, false, S::csmExtractSingle, 0,
         zk::ibpfMono8, 8, 2},
        {"YUV411 extract 2: V", zk::ibpfYUV411_UYYVYY_Packed, 8, 2, false, S::csmExtractSingle, 2,
         zk::ibpfMono8, 2, 2},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.guards);
        auto image = Image(c.format, c.width, c.height);
        const int bits = zk::CImageLayout2D::GetChannelBitDepth(c.format);
        const bool wide = bits > 8;
        const size_t size = c.format == zk::ibpfRGBx888Planar ? image->GetDataSize() : image->GetDataSize();
        // This copy of the input stays with the test, and the expected parts are read from it, so
        // the expectation would not follow if the filter altered the image.
        std::vector<uint8_t> bytes = wide ? AsBytes(Pattern16(size / 2, bits)) : Pattern8(size);
        std::memcpy(image->GetBufferPointer(), bytes.data(), size);
        // Only the presence of a parity matters for the expected planes: they are numbered by
        // position in the 2 x 2 cell, not by colour.
        if (c.bayer)
            image->SetAttribute(0, 1);
        const int w = c.width, h = c.height;
        const int pitch = image->GetLinePitch(0);
        // One helper counts in bytes, the other in 16-bit samples with the low byte first. The
        // offsets computed below therefore have to be in samples of the format at hand.
        auto s8 = [&](size_t at) { return int(bytes[at]); };
        auto s16 = [&](size_t at) { return int(bytes[2 * at] | (bytes[2 * at + 1] << 8)); };
        // The input's samples by memory position k of pixel (x, y).
        auto packed = [&](int elements, int k) {
            // The element count and k are captured by value because they are parameters that are
            // gone once the outer lambda returns. The rest is captured by reference and lives as
            // long as the loop body.
            return [&, elements, k](int x, int y) {
                // The pitch is in bytes and is halved for wide formats, so that the whole index
                // counts samples.
                const size_t i = size_t(y) * (pitch / (wide ? 2 : 1)) + size_t(x) * elements + k;
                return wide ? s16(i) : s8(i);
            };
        };
        std::vector<Part> parts;
        std::vector<bool> beside;
        // The index is limited in two steps: here from below, so -5 becomes 0, and further down to
        // the last part once their number is known, so 7 on RGB888Packed becomes 2.
        int index = std::max(0, c.index);
        const int f = c.format;
        if (c.bayer) {
            index = std::min(index, 3);
            for (int k = 0; k < 4; ++k)
                parts.push_back({w / 2, h / 2, [&, k](int x, int y) {
                                     const size_t i = size_t(2 * y + k / 2) * w + 2 * x + k % 2;
                                     return wide ? s16(i) : s8(i);
                                 }});
        } else if (zk::CImageLayout2D::GetChannelCount(f) == 1) {
            parts.push_back({w, h, packed(1, 0)});
        } else if (f == zk::ibpfRGB888Packed || f == zk::ibpfRGB121212Packed) {
            // Red is the third sample in memory, so reading positions 2, 1, 0 puts red first.
            // Formats in the next branch are already in the wanted order.
            for (int k : {2, 1, 0})
                parts.push_back({w, h, packed(3, k)});
        } else if (f == zk::ibpfBGR888Packed || f == zk::ibpfYUV444_10Packed) {
            for (int k : {0, 1, 2})
                parts.push_back({w, h, packed(3, k)});
        } else if (f == zk::ibpfYUV444_UYVPacked) {
            // In memory this format runs U, Y, V, yet the parts come out as Y, U, V, hence
            // position 1 first.
            for (int k : {1, 0, 2})
                parts.push_back({w, h, packed(3, k)});
        } else if (f == zk::ibpfRGBx888Packed) {
            // The colour order is the same as for three samples, and the fourth byte is added as a
            // part of its own, so RGBx888Packed has a valid index 3.
            for (int k : {2, 1, 0, 3})
                parts.push_back({w, h, packed(4, k)});
        } else if (f == zk::ibpfRGB888Planar || f == zk::ibpfRGBx888Planar) {
            // Side by side, the planes come in the reverse of their memory order and without a
            // fourth one; the other modes use memory order. The four-entry list suits
            // RGBx888Planar, and the table uses RGB888Planar with Horizontal only.
            const std::vector<int> order =
                c.mode == S::csmHorizontal ? std::vector<int>{2, 1, 0} : std::vector<int>{0, 1, 2, 3};
            for (int k : order)
                parts.push_back(
                    {w, h, [&, k](int x, int y) { return s8(size_t(k) * w * h + size_t(y) * w + x); }});
        } else if (f == zk::ibpfYUV422Planar) {
            // The chroma width rounds down, so a 5 pixel line has 2 chroma samples, and the part
            // must not contain more than those.
            const int cw = w / 2;
            parts.push_back({w, h, [&](int x, int y) { return s8(size_t(y) * w + x); }});
            parts.push_back(
                {cw, h, [&, cw](int x, int y) { return s8(size_t(w) * h + size_t(y) * cw + x); }});
            // The V plane starts at one and a half times the luma size, not directly behind the U
            // samples. For 5 x 3, U fills bytes 15 to 20 and V starts at 45 / 2 = 22, so byte 21
            // belongs to neither part.
            parts.push_back(
                {cw, h, [&, cw](int x, int y) { return s8(size_t(w) * h * 3 / 2 + size_t(y) * cw + x); }});
            beside = {false, false, true};
        } else if (f == zk::ibpfYUV411_UYYVYY_Packed) {
            // Four pixels take 6 bytes in the order U, Y, Y, V, Y, Y, so a line of 8 pixels has 12
            // bytes. Pixel 5 is the second of group 1 and reads byte 6 + 2 = 8. U and V give one
            // sample for each group, at bytes 0 and 3.
            const int lb = 3 * w / 2;
            parts.push_back({w, h, [&, lb](int x, int y) {
                                 static const int kY[4] = {1, 2, 4, 5};
                                 return s8(size_t(y) * lb + 6 * (x / 4) + kY[x % 4]);
                             }});
            parts.push_back({w / 4, h, [&, lb](int x, int y) { return s8(size_t(y) * lb + 6 * x); }});
            parts.push_back({w / 4, h, [&, lb](int x, int y) { return s8(size_t(y) * lb + 6 * x + 3); }});
        } else { // packed 4:2:2: Y, U, V by role
            const bool yuyv = f == zk::ibpfYUV422Packed || f == zk::ibpfYUV422_10Packed;
            // The four samples of a pixel pair are Y, U, Y, V in one layout and U, Y, V, Y in the
            // other. Luma repeats after 2 samples, chroma after 4: in the first layout V of pair 1
            // is sample 4 + 3 = 7.
            const int yAt = yuyv ? 0 : 1, uAt = yuyv ? 1 : 0, vAt = yuyv ? 3 : 2;
            const int perLine = pitch / (wide ? 2 : 1);
            auto at = [&, perLine](size_t i) { return wide ? s16(i) : s8(i); };
            Part y{w, h, [=](int x, int yy) { return at(size_t(yy) * perLine + 2 * x + yAt); }};
            Part u{w / 2, h, [=](int x, int yy) { return at(size_t(yy) * perLine + 4 * x + uAt); }};
            Part v{w / 2, h, [=](int x, int yy) { return at(size_t(yy) * perLine + 4 * x + vAt); }};
            // ExtractSingle numbers the parts by their order in memory, so index 0 is U for the
            // UYVY formats. The other two modes put Y first for both layouts, which the
            // reassignment below restores.
            parts = yuyv ? std::vector<Part>{y, u, v} : std::vector<Part>{u, y, v};
            if (c.mode != S::csmExtractSingle)
                parts = {y, u, v};
            // V goes to the right of U, so both half-width parts fill the full width: a 4 x 3
            // image becomes 4 x 6. Horizontal mode ignores the list.
            beside = {false, false, true};
        }
        std::vector<uint8_t> expected;
        if (c.mode == S::csmExtractSingle) {
            // A single part is composed in Horizontal mode only because some mode is needed; one
            // part lands at the origin either way.
            index = std::min<int>(index, int(parts.size()) - 1);
            expected = Compose({parts[index]}, S::csmHorizontal, c.outWidth, c.outHeight, wide ? 2 : 1);
        } else {
            expected = Compose(parts, c.mode, c.outWidth, c.outHeight, wide ? 2 : 1, beside);
        }
        int32_t result = 0;
        zk::CImageLayout2D* out = Split(image.get(), c.mode, c.index, false, result);
        EXPECT_EQ(result, zk::iprApplied);
        // An assertion that stops the test is needed here, because the code after it unlocks the
        // output, which must not be the caller's input. It also holds for the mono image that is
        // merely copied.
        ASSERT_NE(out, image.get()) << "written into the filter's buffer";
        EXPECT_EQ(out->GetPixelFormat(), c.outFormat);
        EXPECT_EQ(out->GetWidth(), c.outWidth);
        EXPECT_EQ(out->GetHeight(), c.outHeight);
        EXPECT_FALSE(out->HasAttribute(0)) << "no attribute reaches the output";
        EXPECT_EQ(Bytes(*out), expected);
        out->UnlockBuffer();
    }
}

// The three planes of a 5 x 3 image already lie one below the other, 45 bytes in all, which is
// exactly a 5 x 9 Mono8 image. Nothing has to be copied: format and height change, and the input
// goes on as the output. There is hence no buffer to unlock at the end.
TEST_F(ChannelSplit, PlanarVerticalIsRelabelledInPlace) {
    auto image = Image(zk::ibpfRGB888Planar, 5, 3, Pattern8(45));
    image->SetAttribute(1, 9);
    // The probe keeps the default mode and is used only for what SetActive returns; the run below
    // has its own filter from Split.
    S probe;
    probe.inputFormat = zk::ibpfRGB888Planar;
    EXPECT_FALSE(probe.SetActive(true)) << "no buffer is counted at prepare";
    int32_t result = 0;
    zk::CImageLayout2D* out = Split(image.get(), S::csmVertical, 0, false, result);
    EXPECT_EQ(result, zk::iprApplied);
    EXPECT_EQ(out, image.get());
    EXPECT_EQ(out->GetPixelFormat(), zk::ibpfMono8);
    EXPECT_EQ(out->GetWidth(), 5);
    EXPECT_EQ(out->GetHeight(), 9);
    EXPECT_EQ(Bytes(*out), Pattern8(45));
    EXPECT_TRUE(out->HasAttribute(1)) << "the passed-on input keeps its attributes";
}

TEST_F(ChannelSplit, BGR101010PackedV2Planes) {
    // Bits 0-9 and 20-29 set, 10-19 clear; then a pixel with only green.
    const uint32_t words[2] = {0x3FF003FFu, 0x000FFC00u};
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), words, 8);
    auto image = Image(zk::ibpfBGR101010Packed_V2, 2, 1, bytes);
    int32_t result = 0;
    zk::CImageLayout2D* out = Split(image.get(), S::csmHorizontal, 0, false, result);
    EXPECT_EQ(result, zk::iprApplied);
    EXPECT_EQ(out->GetPixelFormat(), zk::ibpfMono10);
    // Three parts of 2 x 1 stand side by side, so the six samples read as the pairs {1023, 0}, {0,
    // 1023} and {1023, 0}. The outer fields are equal in both words, so this test does not tell
    // those two parts apart.
    EXPECT_EQ(Samples16(*out), (std::vector<uint16_t>{1023, 0, 0, 1023, 1023, 0}));
    out->UnlockBuffer();
    auto again = Image(zk::ibpfBGR101010Packed_V2, 2, 1, bytes);
    out = Split(again.get(), S::csmExtractSingle, 1, false, result);
    EXPECT_EQ(Samples16(*out), (std::vector<uint16_t>{0, 1023}));
    out->UnlockBuffer();
}

TEST_F(ChannelSplit, BayerMono12PackedStaysPackedOnOneOrSeveralThreads) {
    struct PackedCase {
        const char* guards;
        int format, width, height, mode;
    } cases[] = {
        {"V2 Vertical, plane width 3: lines share bytes", zk::ibpfMono12Packed_V2, 6, 4, S::csmVertical},
        {"V1 Horizontal, plane width 3", zk::ibpfMono12Packed_V1, 6, 6, S::csmHorizontal},
        {"V2 Vertical, plane width 64 on several threads", zk::ibpfMono12Packed_V2, 128, 260, S::csmVertical},
        {"V1 extract", zk::ibpfMono12Packed_V1, 10, 6, S::csmExtractSingle},
        {"V1 odd height: the last line has no pair", zk::ibpfMono12Packed_V1, 6, 5, S::csmVertical},
    };
    for (const PackedCase& c : cases) {
        SCOPED_TRACE(c.guards);
        auto image = Image(c.format, c.width, c.height);
        std::memcpy(image->GetBufferPointer(), Pattern8(image->GetDataSize()).data(), image->GetDataSize());
        image->SetAttribute(0, 0);
        const bool v1 = c.format == zk::ibpfMono12Packed_V1;
        // The sample number counts from the start of the image, with no pitch involved, because
        // the packed lines follow each other without padding. The two packings differ only in the
        // reader that is chosen.
        auto read = [&](const uint8_t* p, int64_t n) {
            return v1 ? zk::ReadMono12Packed_V1Pixel(p, n) : zk::ReadMono12Packed_V2Pixel(p, n);
        };
        const int w = c.width, h = c.height, half = w / 2, lines = h / 2;
        // The input is decoded before the filter runs, so the comparison later needs no bytes from
        // it.
        std::vector<int> in(size_t(w) * h);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = read(image->GetBufferPointer(), int64_t(i));
        int32_t result = 0;
        // Index 3 selects the plane in the extract case, and the loop below skips the other three
        // planes for it.
        zk::CImageLayout2D* out = Split(image.get(), c.mode, 3, false, result);
        ASSERT_EQ(result, zk::iprApplied);
        EXPECT_EQ(out->GetPixelFormat(), c.format);
        const int outWidth = out->GetWidth();
        for (int k = 0; k < 4; ++k) {
            if (c.mode == S::csmExtractSingle && k != 3)
                continue;
            for (int j = 0; j < lines; ++j)
                for (int x = 0; x < half; ++x) {
                    int64_t d;
                    if (c.mode == S::csmHorizontal)
                        d = int64_t(j) * outWidth + int64_t(k) * half + x;
                    else if (c.mode == S::csmVertical)
                        d = (int64_t(k) * lines + j) * half + x;
                    else
                        d = int64_t(j) * half + x;
                    const int expected = in[size_t(2 * j + k / 2) * w + 2 * x + k % 2];
                    ASSERT_EQ(read(out->GetBufferPointer(), d), expected)
                        << "plane " << k << " line " << j << " x " << x;
                }
        }
        out->UnlockBuffer();
    }
}

TEST_F(ChannelSplit, DeinterlaceAndRefusedInputs) {
    // Two input lines form one output line of 200 pixels. Of 51 lines the last has no partner and
    // is dropped, leaving 25 lines and 5000 of the 5100 bytes. The format has no parity and a
    // single channel, so deinterlacing is the only change.
    auto image = Image(zk::ibpfMono8, 100, 51, Pattern8(5100));
    int32_t result = 0;
    zk::CImageLayout2D* out = Split(image.get(), S::csmVertical, 0, true, result);
    EXPECT_EQ(result, zk::iprApplied);
    EXPECT_EQ(out->GetWidth(), 200);
    EXPECT_EQ(out->GetHeight(), 25);
    // The image is compared as one run of bytes, since joining consecutive lines does not move
    // them. The temporary pattern lives until the end of the full expression, which covers the
    // comparison.
    EXPECT_TRUE(std::equal(out->GetBufferPointer(), out->GetBufferPointer() + 5000, Pattern8(5100).begin()))
        << "the lines keep their bytes";
    out->UnlockBuffer();

    // The sizes are chosen so that half the width rounds down to 0 and the requested part has no
    // pixels. For the 1 x 3 YUV422 image this concerns index 1, the U part; its luma would still
    // be one pixel wide.
    struct Tiny {
        int format, width, height;
        bool bayer;
        std::vector<int> modes;
    } tiny[] = {{zk::ibpfMono8, 1, 1, true, {S::csmVertical, S::csmExtractSingle}},
                {zk::ibpfMono16, 1, 5, true, {S::csmVertical, S::csmExtractSingle}},
                {zk::ibpfYUV422Packed, 1, 3, false, {S::csmExtractSingle}}};
    for (const Tiny& t : tiny) {
        SCOPED_TRACE(t.format);
        auto small = Image(t.format, t.width, t.height);
        if (t.bayer)
            small->SetAttribute(0, 2);
        const std::vector<uint8_t> before = Bytes(*small);
        // The same image serves for all modes of a row. That works because a failed run must leave
        // its bytes as they were, which is checked each time.
        for (int mode : t.modes) {
            out = Split(small.get(), mode, 1, false, result);
            EXPECT_EQ(out, small.get());
            EXPECT_EQ(result, zk::iprFailed) << "no part of a pixel or more: a clear failure";
            EXPECT_EQ(Bytes(*small), before);
            EXPECT_EQ(filter_->GetOwnOutputLayout().GetBuffer(), nullptr) << "no buffer stays installed";
        }
    }
    auto rgb = Image(zk::ibpfRGB888Packed, 3, 3, Pattern8(27));
    // The image itself is valid and large enough, so the mode number 5 is the only reason to
    // refuse it.
    out = Split(rgb.get(), 5, 0, false, result);
    EXPECT_EQ(result, zk::iprFailed) << "an unknown mode";
    EXPECT_EQ(filter_->GetOwnOutputLayout().GetBuffer(), nullptr);
}

// A mono format maps to itself, even when packed. A colour format maps to the plain mono format of
// the same depth: the packed 10-bit BGR words become Mono10, and YUV422 with 8 bits becomes Mono8.
TEST(PixelProcessingBase, MonoFormats) {
    struct {
        int in, out;
    } cases[] = {{zk::ibpfMono12Packed_V1, zk::ibpfMono12Packed_V1},
                 {zk::ibpfMono8, zk::ibpfMono8},
                 {zk::ibpfRGB101010Packed, zk::ibpfMono10},
                 {zk::ibpfBGR101010Packed_V2, zk::ibpfMono10},
                 {zk::ibpfRGB121212Packed, zk::ibpfMono12},
                 {zk::ibpfRGB141414Packed, zk::ibpfMono14},
                 {zk::ibpfRGB161616Packed, zk::ibpfMono16},
                 {zk::ibpfYUV422Packed, zk::ibpfMono8},
                 {zk::ibpfRGBx888Planar, zk::ibpfMono8}};
    for (const auto& c : cases)
        EXPECT_EQ(zk::CFltPixelProcessingBase::GetMonoFormat(c.in), c.out) << c.in;
}

TEST(StridedCopies, StatusesAndSamples) {
    const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t dst[4] = {};
    // A step of 2 takes every second byte: 1 and 3 from the first line, 5 and 7 from the second,
    // which starts 4 bytes on. The copy has lines of 2 bytes without gaps.
    EXPECT_EQ(zk::CopyChannelStrided_8u(src, 4, dst, 2, {2, 2}, 2), 0);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{1, 3, 5, 7}));
    // Each call below has a single bad argument, so each status belongs to one cause: -8 to the
    // null source, -6 to the zero width and -16 to the zero source pitch.
    EXPECT_EQ(zk::CopyChannelStrided_8u(nullptr, 4, dst, 2, {2, 2}, 2), -8);
    EXPECT_EQ(zk::CopyChannelStrided_8u(src, 4, dst, 2, {0, 2}, 2), -6);
    EXPECT_EQ(zk::CopyChannelStrided_16u(reinterpret_cast<const uint16_t*>(src), 0,
                                         reinterpret_cast<uint16_t*>(dst), 2, {1, 1}, 2),
              -16);
}

#ifdef ZK_TEST_OPENCV
TEST_F(ChannelSplit, AgreesWithCvSplitAndExtractChannel) {
    const int w = 29, h = 13;
    auto image = Image(zk::ibpfRGB888Packed, w, h, Pattern8(size_t(w) * h * 3));
    // The matrix wraps the image buffer without copying it, so the reference planes are made
    // before the filter runs. OpenCV returns planes in memory order, and stacking 2, 1, 0 gives
    // the order the filter uses for this format.
    cv::Mat src(h, w, CV_8UC3, image->GetBufferPointer(), image->GetLinePitch(0));
    std::vector<cv::Mat> planes;
    cv::split(src, planes);
    cv::Mat stacked;
    cv::vconcat(std::vector<cv::Mat>{planes[2], planes[1], planes[0]}, stacked);
    cv::Mat green;
    cv::extractChannel(src, green, 1);
    int32_t result = 0;
    zk::CImageLayout2D* out = Split(image.get(), S::csmVertical, 0, false, result);
    cv::Mat got(3 * h, w, CV_8UC1, out->GetBufferPointer(), out->GetLinePitch(0));
    // A maximum difference of zero means that no sample differs. The result matrix only refers to
    // the output buffer, so the comparison has to come before the unlock.
    EXPECT_EQ(cv::norm(got, stacked, cv::NORM_INF), 0.0);
    out->UnlockBuffer();
    auto again = Image(zk::ibpfRGB888Packed, w, h, Pattern8(size_t(w) * h * 3));
    // Index 1 is the middle sample of the pixel in either order, so extractChannel with 1 gives
    // the same plane without any renumbering.
    out = Split(again.get(), S::csmExtractSingle, 1, false, result);
    cv::Mat single(h, w, CV_8UC1, out->GetBufferPointer(), out->GetLinePitch(0));
    EXPECT_EQ(cv::norm(single, green, cv::NORM_INF), 0.0);
    out->UnlockBuffer();
}
#endif

} // namespace
