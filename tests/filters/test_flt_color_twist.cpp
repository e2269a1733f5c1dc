// The colour twist on every format it accepts: a table of matrices and
// images whose expected pixels come from the matrix formula written out per
// memory order here, and cv::transform as a second opinion where OpenCV is
// present.
#include "ColourFilterFixture.h"

#include "filters/FltColorTwist.h"

#include <algorithm>
#include <cmath>
#include <string>

#ifdef ZK_TEST_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using namespace colourtest;

using Matrix = std::vector<std::vector<double>>; // 3 rows of 4: B, G, R

// Row i yields output colour i and column j < 3 weights input colour j, so the ones on the
// diagonal pass blue, green and red through. Column 3 is an offset added in sample steps; tests
// start from this matrix and change a single entry.
Matrix Identity() {
    return {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
}

// One row of the table: the image to build, the matrix to apply, and the text that SCOPED_TRACE
// prints on a failure. There is no expected image here, because Expected() derives it from the
// input pattern.
struct TwistCase {
    const char* guards; // the fault the row would catch
    int format;
    int width, height;
    // Rows and columns count colours as blue, green, red whatever the memory order of the format
    // is, so the same matrix can be used for RGB888Packed and BGR888Packed.
    Matrix m;
};

// Colour index (blue 0, green 1, red 2) of memory channel k of a packed
// format, or of plane k of a planar one.
int ColourOf(int format, int k) {
    // RGB888Packed falls to the default and holds blue in byte 0, while BGR888Packed holds red
    // there: k = 0 gives 2 - 0 = 2. The mapping is its own inverse, so Expected() uses it both to
    // read colours from memory and to write them back.
    switch (format) {
    case zk::ibpfBGR888Packed:
    case zk::ibpfRGB888Planar:
    case zk::ibpfRGBx888Planar:
        return 2 - k;
    default:
        return k;
    }
}

// Largest sample value of a format. Callers also take a result above 255 as the sign of two-byte
// samples, so a new wide format needs its own case here or its data would be read as single bytes.
int MaxOf(int format) {
    switch (format) {
    case zk::ibpfRGB101010Packed:
        return 1023;
    case zk::ibpfRGB121212Packed:
        return 4095;
    case zk::ibpfRGB141414Packed:
        return 16383;
    case zk::ibpfRGB161616Packed:
        return 65535;
    default:
        return 255;
    }
}

// Applies one matrix row to a pixel given as blue, green, red: offset plus three weighted inputs.
// For a black pixel and the row {-0.2, 1.13, 0.07, -5.1} the sum is -5.1, which the clamp turns
// into 0.
int Twisted(const Matrix& m, int colour, const int in[3], int max) {
    double v = m[colour][3];
    for (int j = 0; j < 3; ++j)
        v += m[colour][j] * in[j];
    // The sum is limited twice, first to the range of the storage type and then to that of the
    // format. Red 600 times two in 10-bit data is 1200, which passes the 65535 clamp and is cut to
    // 1023 by the last min. Clamping before the cast also keeps the conversion to int in range.
    const double typeMax = max > 255 ? 65535.0 : 255.0;
    v = std::nearbyint(std::clamp(v, 0.0, typeMax));
    return static_cast<int>(std::min(v, static_cast<double>(max)));
}

// The image after the twist: memory channel values per pixel, built from
// the input bytes with the format's memory order.
std::vector<uint8_t> Expected(const TwistCase& c, const std::vector<uint8_t>& in) {
    // Starting from a copy of the input means that samples the loops skip, such as the fourth byte
    // of RGBx888Packed, are expected to come out unchanged.
    std::vector<uint8_t> out = in;
    const int w = c.width, h = c.height, max = MaxOf(c.format);
    const bool planar = c.format == zk::ibpfRGB888Planar || c.format == zk::ibpfRGBx888Planar;
    const bool wide = max > 255;
    const int elements = c.format == zk::ibpfRGBx888Packed ? 4 : 3;
    // The pixel index runs straight through w * h, so lines are taken to follow each other without
    // padding. An image with a longer line pitch would need the pitch in the offset below.
    for (int i = 0; i < w * h; ++i) {
        int colours[3];
        // Gives a sample index, not a byte offset; wide formats double it on access. In a 5 x 3
        // image, pixel 4 of channel 1 is sample 15 + 4 = 19 when planar and 4 * 4 + 1 = 17 in
        // RGBx888Packed.
        auto at = [&](int k) -> size_t { return planar ? size_t(k) * w * h + i : size_t(i) * elements + k; };
        // All three colours are collected before one is computed, as each output depends on the
        // whole pixel. Two-byte samples are put together low byte first.
        for (int k = 0; k < 3; ++k) {
            const size_t e = at(k);
            colours[ColourOf(c.format, k)] = wide ? in[2 * e] | (in[2 * e + 1] << 8) : in[e];
        }
        // The channel's colour selects the matrix row. In BGR888Packed, channel 0 therefore gets
        // row 2, the red one, and the result goes back to the place the red input came from.
        for (int k = 0; k < 3; ++k) {
            const int v = Twisted(c.m, ColourOf(c.format, k), colours, max);
            const size_t e = at(k);
            if (wide) {
                out[2 * e] = static_cast<uint8_t>(v & 0xFF);
                out[2 * e + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                out[e] = static_cast<uint8_t>(v);
            }
        }
    }
    return out;
}

// Float arithmetic may land a value that is a hair from .5 on either side:
// one step of difference is allowed, and nothing beyond.
// Integer matrices compute exactly and must match exactly.
void ExpectNear(const zk::CImageLayout2D& image, const std::vector<uint8_t>& expected, bool wide,
                const Matrix& m) {
    // A single fractional entry, negative ones included, allows one step for the whole image. The
    // blue offset of 50 and the red factor of 2 are whole numbers and leave the limit at 0.
    int allowed = 0;
    for (const auto& row : m)
        for (double v : row)
            if (v != std::floor(v))
                allowed = 1;
    const uint8_t* p = image.GetBufferPointer();
    // The sizes must agree before the loop indexes both buffers with one counter. A fatal
    // assertion here leaves only this helper; the calling test goes on.
    ASSERT_EQ(image.GetDataSize(), expected.size());
    int worst = 0;
    size_t where = 0;
    const size_t step = wide ? 2 : 1;
    for (size_t i = 0; i < expected.size(); i += step) {
        const int a = wide ? p[i] | (p[i + 1] << 8) : p[i];
        const int b = wide ? expected[i] | (expected[i + 1] << 8) : expected[i];
        // The strict comparison keeps the first sample with the largest error, so one message is
        // printed per image rather than one per sample.
        if (std::abs(a - b) > worst) {
            worst = std::abs(a - b);
            where = i / step;
        }
    }
    // The index counts samples, not bytes. In a 7-pixel-wide RGB888Packed image, sample 23 is
    // pixel 7, channel 2, which is the first pixel of the second line.
    EXPECT_LE(worst, allowed) << "sample " << where;
}

class ColorTwist : public FilterFixture {};

// Each row fills an image with a pattern, runs a new filter on it and compares the buffer with the
// formula in Expected(). The small odd sizes exercise line ends, and the two large ones exercise
// the splitting into line blocks.
TEST_F(ColorTwist, MatricesOnEveryFormat) {
    // Weights and offsets of both signs, with no two rows alike, so a swapped row, a swapped
    // column or a dropped offset changes the result. Some sums fall below 0 and reach the lower
    // clamp.
    const Matrix general = {{0.31, 0.22, 0.41, 3.7}, {-0.2, 1.13, 0.07, -5.1}, {0.61, -0.33, 0.87, 11.3}};
    Matrix blueOffset = Identity();
    blueOffset[0][3] = 50;
    Matrix redTimesTwo = Identity();
    redTimesTwo[2][2] = 2;
    const Matrix zero = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const TwistCase cases[] = {
        {"a zero matrix turns the image black", zk::ibpfRGB888Packed, 5, 3, zero},
        {"identity leaves 8-bit data unchanged", zk::ibpfRGB888Packed, 7, 5, Identity()},
        {"identity on BGR is not a channel swap", zk::ibpfBGR888Packed, 7, 5, Identity()},
        {"the blue offset raises byte 0 of RGB888Packed", zk::ibpfRGB888Packed, 3, 3, blueOffset},
        {"the blue offset raises byte 2 of BGR888Packed (mirrored matrix)", zk::ibpfBGR888Packed, 3, 3,
         blueOffset},
        {"a general matrix on BGR888Packed uses the mirrored weights", zk::ibpfBGR888Packed, 9, 7, general},
        {"a general matrix on RGB888Packed", zk::ibpfRGB888Packed, 9, 7, general},
        {"RGBx888Packed keeps its fourth byte", zk::ibpfRGBx888Packed, 5, 5, general},
        {"RGB888Planar takes its planes red first", zk::ibpfRGB888Planar, 5, 3, general},
        {"RGBx888Planar keeps its fourth plane", zk::ibpfRGBx888Planar, 5, 3, blueOffset},
        {"10-bit red times two is limited to 1023", zk::ibpfRGB101010Packed, 5, 3, redTimesTwo},
        {"12-bit data are limited to 4095", zk::ibpfRGB121212Packed, 3, 5, general},
        {"14-bit data are limited to 16383", zk::ibpfRGB141414Packed, 1, 1, redTimesTwo},
        {"16-bit red times two saturates at 65535 only", zk::ibpfRGB161616Packed, 5, 3, redTimesTwo},
        {"the line blocks cover a large image", zk::ibpfRGB888Packed, 257, 203, general},
        {"the line blocks of 16-bit data cover a large image", zk::ibpfRGB121212Packed, 211, 173, general},
    };
    for (const TwistCase& c : cases) {
        SCOPED_TRACE(c.guards);
        auto image = Image(c.format, c.width, c.height);
        const size_t size = image->GetDataSize();
        std::vector<uint8_t> in;
        // Wide images get 16-bit samples with a limited number of bits. The count comes from the
        // maximum: 1023 takes ten shifts to reach 0, so bits is 10.
        if (MaxOf(c.format) > 255) {
            int bits = 0;
            for (int m = MaxOf(c.format); m; m >>= 1)
                ++bits;
            in = AsBytes(Pattern16(size / 2, bits));
        } else {
            in = Pattern8(size);
        }
        if (c.format == zk::ibpfRGBx888Planar)
            in.resize(size); // the fourth plane lies beyond the image's data size
        std::memcpy(image->GetBufferPointer(), in.data(), size);
        // A copy of the fourth plane from before the run. ExpectNear compares only the image's
        // data size, which ends before this plane, so the plane needs a check of its own.
        std::vector<uint8_t> fourth;
        if (c.format == zk::ibpfRGBx888Planar) {
            const uint8_t* p = image->GetBufferPointer() + 3 * c.width * c.height;
            for (int i = 0; i < c.width * c.height; ++i)
                fourth.push_back(p[i]);
        }
        zk::CFltColorTwist filter;
        filter.SetActive(true);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                filter.matrix[i][j] = c.m[i][j];
        int32_t result = 0;
        // The filter hands back the image it was given and overwrites its pixels. The vector in
        // still holds the input, and Expected() must work from that rather than from the buffer.
        EXPECT_EQ(Run(filter, image.get(), result), image.get()) << "in place";
        EXPECT_EQ(result, zk::iprApplied);
        ExpectNear(*image, Expected(c, in), MaxOf(c.format) > 255, c.m);
        if (!fourth.empty()) {
            const uint8_t* p = image->GetBufferPointer() + 3 * c.width * c.height;
            EXPECT_TRUE(std::equal(fourth.begin(), fourth.end(), p)) << "the fourth plane is not touched";
        }
    }
}

// Two images with the same colours but opposite byte order go through one filter. Even with
// fractional weights the results must match exactly, because the two runs are compared with each
// other and not with the formula.
TEST_F(ColorTwist, TheSameColoursInBothByteOrders) {
    const Matrix m = {{0.9, 0.1, 0.2, 50}, {0.1, 0.7, 0.1, -3}, {0.3, 0.2, 0.4, 7}};
    auto rgb = Image(zk::ibpfRGB888Packed, 6, 4, Pattern8(72));
    std::vector<uint8_t> bgrBytes = Pattern8(72);
    // Exchanging bytes 0 and 2 of each pixel turns the RGB888Packed pattern into the same picture
    // in BGR888Packed. The same swap after the run brings both results back to one order.
    for (size_t i = 0; i < bgrBytes.size(); i += 3)
        std::swap(bgrBytes[i], bgrBytes[i + 2]);
    auto bgr = Image(zk::ibpfBGR888Packed, 6, 4, bgrBytes);
    zk::CFltColorTwist filter;
    filter.SetActive(true);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            filter.matrix[i][j] = m[i][j];
    int32_t result = 0;
    Run(filter, rgb.get(), result);
    // The second run reuses the filter object, so weights prepared for the first byte order and
    // wrongly kept would show up as a difference here.
    Run(filter, bgr.get(), result);
    std::vector<uint8_t> a = Bytes(*rgb), b = Bytes(*bgr);
    for (size_t i = 0; i < b.size(); i += 3)
        std::swap(b[i], b[i + 2]);
    EXPECT_EQ(a, b);
}

TEST_F(ColorTwist, MonoPassesUnchangedAndOtherFormatsAreNotTaken) {
    zk::CFltColorTwist filter;
    filter.SetActive(true);
    // An offset large enough to be visible: if the twist were applied to a mono image, its bytes
    // would no longer equal the pattern.
    filter.matrix[0][3] = 99;
    struct MonoCase {
        int format, width, height;
    } cases[] = {{zk::ibpfMono8, 3, 3},          {zk::ibpfMono10, 5, 1}, {zk::ibpfMono12, 1, 5},
                 {zk::ibpfMono14, 2, 2},         {zk::ibpfMono16, 3, 2}, {zk::ibpfMono12Packed_V1, 3, 3},
                 {zk::ibpfMono12Packed_V2, 5, 3}};
    for (const MonoCase& c : cases) {
        SCOPED_TRACE(c.format);
        auto image = Image(c.format, c.width, c.height);
        const std::vector<uint8_t> in = Pattern8(image->GetDataSize());
        std::memcpy(image->GetBufferPointer(), in.data(), in.size());
        int32_t result = 0;
        EXPECT_EQ(Run(filter, image.get(), result), image.get());
        // Mono data count as handled, so the result is iprApplied although no byte changes. The
        // YUV image below is also left unchanged but must report iprFailed.
        EXPECT_EQ(result, zk::iprApplied);
        EXPECT_EQ(Bytes(*image), in);
    }
    auto yuv = Image(zk::ibpfYUV422Packed, 4, 2, Pattern8(16));
    int32_t result = 0;
    Run(filter, yuv.get(), result);
    EXPECT_EQ(result, zk::iprFailed) << "an unregistered format is refused before any pixel is touched";
    EXPECT_EQ(Bytes(*yuv), Pattern8(16));
}

TEST(AllocateMatrix, RowsOverOneContiguousBlock) {
    double** m = zk::AllocateMatrix(3, 4);
    ASSERT_NE(m, nullptr);
    // Row r must start 4 * r elements into the block, which allows the matrix to be used both as
    // m[r][c] and as a flat array. The loop below writes 0 to 11 flat, so m[2][3] reads 2 * 4 + 3
    // = 11.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(m[r], m[0] + 4 * r);
    for (int i = 0; i < 12; ++i)
        m[0][i] = i; // the whole block is writable (asan checks the bounds)
    EXPECT_EQ(m[2][3], 11.0);
    // Two allocations belong to the caller: the block, reached through row 0, and the table of row
    // pointers. The block has to go first, because the table holds the pointer to it.
    delete[] m[0];
    delete[] m;
    EXPECT_EQ(zk::AllocateMatrix(0, 4), nullptr);
    // Zero columns still give a row table, with null rows, so only the table is freed. Zero rows
    // give null instead, and there is nothing to release.
    double** empty = zk::AllocateMatrix(2, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], nullptr);
    EXPECT_EQ(empty[1], nullptr);
    delete[] empty;
}

#ifdef ZK_TEST_OPENCV
TEST_F(ColorTwist, AgreesWithCvTransform) {
    const int w = 33, h = 17;
    const Matrix m = {{0.31, 0.22, 0.41, 3.7}, {-0.2, 1.13, 0.07, -5.1}, {0.61, -0.33, 0.87, 11.3}};
    auto image = Image(zk::ibpfRGB888Packed, w, h, Pattern8(size_t(w) * h * 3));
    // This header shares the image's memory and copies nothing. After the filter has run in place,
    // src therefore shows the filter's output.
    cv::Mat src(h, w, CV_8UC3, image->GetBufferPointer(), image->GetLinePitch(0));
    cv::Mat expected;
    cv::Mat cvm(3, 4, CV_64F);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            cvm.at<double>(i, j) = m[i][j];
    // The reference must be computed before the filter overwrites the shared pixels. With three
    // input channels and four matrix columns, cv::transform adds the last column as the offset, as
    // the filter does.
    cv::transform(src.clone(), expected, cvm);
    zk::CFltColorTwist filter;
    filter.SetActive(true);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            filter.matrix[i][j] = m[i][j];
    int32_t result = 0;
    Run(filter, image.get(), result);
    cv::Mat diff;
    cv::absdiff(src, expected, diff);
    double worst = 0;
    // minMaxLoc takes single-channel data only, so the three-channel difference is viewed as one
    // channel. The maximum then covers all colours.
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, 1.0) << "within one step of OpenCV's rounding";
}
#endif

} // namespace
