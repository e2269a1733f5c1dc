// The LUT filter: which LUT serves which memory channel of each format, the
// three modes and three interpolations with expected samples from the
// interpolation formulas written out here, the table-length limits, and
// unknown settings failing with the image untouched.
#include "ColourFilterFixture.h"

#include "filters/FltLUT.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#ifdef ZK_TEST_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using namespace colourtest;

// levels[k] is the input at which interval k starts and values[k] the output there. When the
// lengths differ, the shorter table sets how many points count. Tables for the direct modes leave
// levels empty.
struct Lut {
    std::vector<int32_t> values, levels;
};

// A direct table of `entries` values f(i).
Lut Direct(int entries, const std::function<int(int)>& f) {
    // levels stays empty because Map swaps in identity levels for direct tables. Mapping inputs 0
    // to m takes m + 2 entries, as the last one only closes the interval of m: 257 for 8-bit data.
    Lut l;
    for (int i = 0; i < entries; ++i)
        l.values.push_back(f(i));
    return l;
}

// What one sample becomes, from the level points (identity levels for the
// direct modes) and the interpolation: 0 nearest, 1 linear, 2 cubic.
int Map(const Lut& lut, bool direct, int interpolation, int v, int max) {
    // Built on the first call and kept, since Map runs once per mapped sample. The last entry,
    // 65536, closes the interval of input 65535.
    static const std::vector<int32_t> identity = [] {
        std::vector<int32_t> v(65537);
        for (int i = 0; i < 65537; ++i)
            v[i] = i;
        return v;
    }();
    const std::vector<int32_t>& levels = direct ? identity : lut.levels;
    // On identity levels every input in range sits exactly on a level, so t is 0 and all three
    // interpolations would give values[k]. A direct case may therefore carry any interpolation
    // number.
    if (direct)
        interpolation = 0;
    // n is the number of usable points and must be at least 1, because levels[n - 1] is read next.
    // Five values with two levels give n = 2; 70000 direct values give n = 65537.
    const size_t n = std::min({lut.values.size(), levels.size(), size_t(65537)});
    // Inputs outside the levels pass unchanged, and the last level itself already counts as
    // outside. A direct table of 256 entries ends at level 255, so 254 is mapped and 255 stays
    // 255.
    if (v < levels[0] || v >= levels[n - 1])
        return v;
    // The range check above makes sure a matching interval exists before n. Intervals include
    // their start and exclude their end: with levels 0, 128, 256 input 127 gives k = 0 and 128
    // gives k = 1. An interval of length zero cannot match, so the division below has no zero
    // divisor.
    size_t k = 0;
    while (!(levels[k] <= v && v < levels[k + 1]))
        ++k;
    double y;
    // The position within the interval, from 0 up to but excluding 1. Linear example with values
    // 0, 64, 255 at levels 0, 128, 256: input 192 has k = 1 and t = 0.5, the step 95.5 rounds to
    // 96, and the result is 160.
    const double t = double(v - levels[k]) / (levels[k + 1] - levels[k]);
    if (interpolation == 0) {
        // Nearest means the start of the interval even when its end is closer: with levels 0, 128
        // and values 0, 64, input 127 gives 0.
        y = lut.values[k];
    } else if (interpolation == 1) {
        // The step from the interval's start is rounded, half away from
        // zero (falling curves round their step down).
        y = lut.values[k] + std::round((lut.values[k + 1] - lut.values[k]) * t);
    } else {
        // The cubic needs one point on either side of the interval; past the ends of the table the
        // end value is repeated. The index is signed because k - 1 is -1 in the first interval.
        auto at = [&](long i) { return double(lut.values[std::clamp<long>(i, 0, long(n) - 1)]); };
        const double p0 = at(long(k) - 1), p1 = at(long(k)), p2 = at(long(k) + 1), p3 = at(long(k) + 2);
        // The Catmull-Rom form, which passes through p1 at t = 0 and reaches p2 at t = 1. For the
        // bent curve below, input 32 has t = 0.5 and points 10, 10, 200, 40: half of 20 + 95 +
        // 182.5 - 67.5 is 115.
        y = 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                   (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
        y = std::round(y);
    }
    // Table entries and cubic swings may leave the sample's range, so the result is limited here:
    // with i + 9, input 250 gives 259 and is stored as 255.
    return static_cast<int>(std::clamp(y, 0.0, double(max)));
}

// One row of the table test. luts is indexed like the request's LUTs, and LUTs that the format
// does not use are left empty.
struct LutCase {
    const char* guards;
    int format, width, height;
    uint32_t mode, interpolation;
    Lut luts[4];
    int tolerance; // cubic curves may round differently by one
};

// The LUT index of memory channel k, per format; -1: not mapped.
int LutOf(int format, int k) {
    // LUT 0 serves the mono formats alone; colour formats use 1 to 3, for red, green, blue or for
    // Y, U, V.
    switch (format) {
    case zk::ibpfMono8:
    case zk::ibpfMono10:
    case zk::ibpfMono12:
    case zk::ibpfMono14:
    case zk::ibpfMono16:
        return 0;
    case zk::ibpfRGBx888Packed:
        // Without the test for the fourth byte, 3 - k would give 0 and send it through the mono
        // LUT.
        return k == 3 ? -1 : 3 - k;
    case zk::ibpfBGR888Packed:
    case zk::ibpfYUV444Packed:
    case zk::ibpfYUV444_10Packed:
        return 1 + k;
    case zk::ibpfYUV444_UYVPacked:
    case zk::ibpfYUV444_UYV_10Packed:
        return k == 0 ? 2 : k == 1 ? 1 : 3;
    // Any format not named above lands here without a failure, so one with another channel order
    // needs a label of its own.
    default: // RGB888Packed and the 2-byte RGB formats
        return 3 - k;
    }
}

class LUT : public FilterFixture {
protected:
    void Load(const Lut luts[4]) {
        // All four LUTs are overwritten, with empty tables too, so nothing of the previous case in
        // the loop remains in request_.
        for (int i = 0; i < 4; ++i) {
            request_->GetLUT(i).values = luts[i].values;
            request_->GetLUT(i).levels = luts[i].levels;
        }
    }
};

TEST_F(LUT, ChannelsModesAndInterpolations) {
    // Entry 256 is -1 here, but it only closes the last interval: a direct lookup reads values[k]
    // with k at most 255.
    const auto inv8 = Direct(257, [](int i) { return 255 - i; });
    const auto half8 = Direct(257, [](int i) { return i / 2; });
    const auto plus8 = Direct(257, [](int i) { return i + 9; }); // saturates at 255
    const auto inv12 = Direct(4097, [](int i) { return 4095 - i; });
    // The product needs 64 bits, as 65536 squared does not fit an int. Input 65535 becomes 65534.
    const auto sq16 = Direct(65537, [](int i) { return int((int64_t(i) * i) >> 16); });
    const auto inv10 = Direct(1025, [](int i) { return 1023 - i; });
    const Lut knee = {{0, 64, 255}, {0, 128, 256}};
    // Between inner points the cubic follows the straight line, so input 96 gives 48. In the first
    // interval the repeated end point bends it: input 32 gives 14, where the line has 16.
    const Lut line = {{0, 32, 64, 96, 128}, {0, 64, 128, 192, 256}};
    const Lut bent = {{10, 200, 40, 250, 90}, {0, 64, 128, 192, 256}};
    // Two levels leave one interval, from 0 to 256, with values 0 and 255, so input 128 gives
    // 127.5 rounded to 128. The sevens must not show up in the result.
    const Lut shortLevels = {{0, 255, 7, 7, 7}, {0, 256}};
    std::vector<int32_t> longValues(70000);
    for (size_t i = 0; i < longValues.size(); ++i)
        longValues[i] = int32_t(65535 - std::min<size_t>(i, 65535));
    const Lut longTable = {longValues, {}};
    using Z = zk::CFltLUT;
    const LutCase cases[] = {
        {"Direct inversion of Mono8 with 257 entries",
         zk::ibpfMono8,
         7,
         5,
         Z::lmDirect,
         0,
         {inv8, {}, {}, {}},
         0},
        {"a direct table of 256 entries leaves 255 as it is",
         zk::ibpfMono8,
         16,
         16,
         Z::lmDirect,
         0,
         {Direct(256, [](int i) { return 255 - i; }), {}, {}, {}},
         0},
        {"RGB888Packed: red (memory 2) takes LUT 1, blue (memory 0) LUT 3",
         zk::ibpfRGB888Packed,
         5,
         3,
         Z::lmDirect,
         0,
         {{}, half8, plus8, inv8},
         0},
        {"BGR888Packed: memory 0 takes LUT 1",
         zk::ibpfBGR888Packed,
         5,
         3,
         Z::lmGamma,
         0,
         {{}, half8, plus8, inv8},
         0},
        {"YUV444Packed: Y U V take LUTs 1 2 3",
         zk::ibpfYUV444Packed,
         3,
         3,
         Z::lmDirect,
         0,
         {{}, inv8, half8, plus8},
         0},
        {"YUV444_UYVPacked: memory U Y V take LUTs 2 1 3",
         zk::ibpfYUV444_UYVPacked,
         3,
         5,
         Z::lmDirect,
         0,
         {{}, inv8, half8, plus8},
         0},
        {"RGBx888Packed keeps its fourth byte",
         zk::ibpfRGBx888Packed,
         5,
         3,
         Z::lmDirect,
         0,
         {{}, half8, plus8, inv8},
         0},
        {"Mono12 inversion through 4097 entries",
         zk::ibpfMono12,
         9,
         3,
         Z::lmDirect,
         0,
         {inv12, {}, {}, {}},
         0},
        {"Mono16 in mode Gamma uses the whole identity table",
         zk::ibpfMono16,
         11,
         7,
         Z::lmGamma,
         0,
         {sq16, {}, {}, {}},
         0},
        {"RGB101010Packed: red takes LUT 1",
         zk::ibpfRGB101010Packed,
         3,
         3,
         Z::lmDirect,
         0,
         {{}, inv10, Direct(1025, [](int i) { return i / 3; }), Direct(1025, [](int i) { return i * 64; })},
         0},
        {"YUV444_UYV_10Packed: U Y V take LUTs 2 1 3",
         zk::ibpfYUV444_UYV_10Packed,
         3,
         3,
         Z::lmDirect,
         0,
         {{}, inv10, Direct(1025, [](int i) { return i / 3; }), Direct(1025, [](int i) { return i * 2; })},
         0},
        {"YUV444_10Packed: Y U V take LUTs 1 2 3",
         zk::ibpfYUV444_10Packed,
         5,
         1,
         Z::lmDirect,
         0,
         {{}, inv10, Direct(1025, [](int i) { return i / 3; }), Direct(1025, [](int i) { return i * 2; })},
         0},
        {"RGB161616Packed", zk::ibpfRGB161616Packed, 3, 3, Z::lmGamma, 0, {{}, sq16, sq16, sq16}, 0},
        {"Interpolated nearest takes the value of the interval's start",
         zk::ibpfMono8,
         16,
         16,
         Z::lmInterpolated,
         Z::liThreshold,
         {knee, {}, {}, {}},
         0},
        {"Interpolated linear between the points",
         zk::ibpfMono8,
         16,
         16,
         Z::lmInterpolated,
         Z::liLinear,
         {knee, {}, {}, {}},
         0},
        {"Interpolated cubic through collinear points is the line",
         zk::ibpfMono8,
         16,
         16,
         Z::lmInterpolated,
         Z::liCubic,
         {line, {}, {}, {}},
         0},
        {"Interpolated cubic through a bent curve",
         zk::ibpfMono8,
         16,
         16,
         Z::lmInterpolated,
         Z::liCubic,
         {bent, {}, {}, {}},
         1},
        {"Interpolated linear on three 8-bit channels",
         zk::ibpfRGB888Packed,
         9,
         9,
         Z::lmInterpolated,
         Z::liLinear,
         {{}, knee, line, {{0, 256}, {0, 256}}},
         0},
        {"a level table shorter than the values limits the level count",
         zk::ibpfMono8,
         16,
         16,
         Z::lmInterpolated,
         Z::liLinear,
         {shortLevels, {}, {}, {}},
         0},
        {"a value table longer than the identity table is cut at 65537",
         zk::ibpfMono16,
         13,
         11,
         Z::lmDirect,
         0,
         {longTable, {}, {}, {}},
         0},
        {"the line blocks cover a large image",
         zk::ibpfRGB888Packed,
         301,
         211,
         Z::lmDirect,
         0,
         {{}, half8, plus8, inv8},
         0},
        {"the line blocks cover a large 16-bit image",
         zk::ibpfMono12,
         263,
         199,
         Z::lmInterpolated,
         Z::liLinear,
         {{{0, 4000, 100}, {0, 2048, 4096}}, {}, {}, {}},
         0},
    };
    for (const LutCase& c : cases) {
        SCOPED_TRACE(c.guards);
        auto image = Image(c.format, c.width, c.height);
        const int bits = zk::CImageLayout2D::GetChannelBitDepth(c.format);
        const bool wide = bits > 8;
        // Samples per pixel in memory, the unused fourth byte of RGBx included: 4 / 1 = 4 there,
        // and 6 / 2 = 3 for the 2-byte RGB formats.
        const int elements = zk::CImageLayout2D::GetBytesPerPixel(c.format) / (wide ? 2 : 1);
        // The buffer is treated as one run of samples, so the channel found by i % elements is
        // right only when lines follow each other without padding.
        const size_t samples = size_t(c.width) * c.height * elements;
        // The inputs are kept apart because the filter overwrites the image it reads.
        std::vector<int> in(samples);
        {
            const auto p16 = Pattern16(samples, bits);
            const auto p8 = Pattern8(samples);
            for (size_t i = 0; i < samples; ++i)
                in[i] = wide ? p16[i] : p8[i];
            // The 16 x 16 Mono8 cases have just the 256 samples needed, so both sides of each
            // level are tried. The 9 x 9 RGB case has 243 samples and keeps the pattern.
            if (samples >= 256 && !wide)
                for (int v = 0; v < 256; ++v)
                    in[v] = v; // every 8-bit value once
        }
        for (size_t i = 0; i < samples; ++i) {
            if (wide)
                reinterpret_cast<uint16_t*>(image->GetBufferPointer())[i] = static_cast<uint16_t>(in[i]);
            else
                image->GetBufferPointer()[i] = static_cast<uint8_t>(in[i]);
        }
        // The tables sit in request_ and the modes in the filter, so both must be set before Run.
        Load(c.luts);
        zk::CFltLUT filter;
        filter.SetActive(true);
        filter.SetMode(c.mode);
        filter.SetInterpolationMode(c.interpolation);
        int32_t result = 0;
        EXPECT_EQ(Run(filter, image.get(), result), image.get());
        EXPECT_EQ(result, zk::iprApplied);
        EXPECT_EQ(filter.GetOutputFormat(), c.format);
        // The limit is that of the storage type, not of the bit depth: the 10-bit table i * 64 is
        // expected to turn 1023 into 65472.
        const int typeMax = wide ? 65535 : 255;
        // Only the largest deviation is kept, so a wrong LUT on the 301 x 211 image gives one
        // message instead of one for each bad sample.
        int worst = 0;
        size_t where = 0;
        for (size_t i = 0; i < samples; ++i) {
            const int lut = LutOf(c.format, int(i % elements));
            const int expected =
                lut < 0 ? in[i]
                        : Map(c.luts[lut], c.mode != Z::lmInterpolated, int(c.interpolation), in[i], typeMax);
            const int got = wide ? reinterpret_cast<uint16_t*>(image->GetBufferPointer())[i]
                                 : image->GetBufferPointer()[i];
            if (std::abs(got - expected) > worst) {
                worst = std::abs(got - expected);
                where = i;
            }
        }
        EXPECT_LE(worst, c.tolerance) << "sample " << where << " (input " << in[where] << ")";
    }
}

TEST_F(LUT, UnknownSettingsAndUnusableTablesFailWithTheImageUntouched) {
    struct BadCase {
        const char* guards;
        uint32_t mode, interpolation;
        Lut lut;
        const char* logged; // null: no line of the filter's own
    } cases[] = {
        {"interpolation mode 5 in mode Interpolated",
         zk::CFltLUT::lmInterpolated,
         5,
         {{0, 255}, {0, 256}},
         "zk::CFltLUT::DoExecute("},
        {"mode 3", 3, 1, Direct(257, [](int i) { return 255 - i; }), "Unsupported LUT mode(3).\n"},
        {"an empty value table", zk::CFltLUT::lmDirect, 0, {}, nullptr},
        {"one level only", zk::CFltLUT::lmInterpolated, zk::CFltLUT::liLinear, {{0, 255}, {0}}, nullptr},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.guards);
        auto image = Image(zk::ibpfMono8, 9, 7, Pattern8(63));
        request_->GetLUT(0).values = c.lut.values;
        request_->GetLUT(0).levels = c.lut.levels;
        zk::CFltLUT filter;
        filter.SetActive(true);
        filter.SetMode(c.mode);
        filter.SetInterpolationMode(c.interpolation);
        int32_t result = 0;
        log_.Start();
        EXPECT_EQ(Run(filter, image.get(), result), image.get());
        // A failed run still returns the input image, so only the result tells failure from
        // success.
        EXPECT_EQ(result, zk::iprFailed) << "not Applied";
        EXPECT_EQ(Bytes(*image), Pattern8(63));
        // A null entry asks for no particular text; it does not check that the log is empty.
        if (c.logged) {
            EXPECT_NE(log_.Text().find(c.logged), std::string::npos) << log_.Text();
        }
    }
    // The interpolation line names the value, once.
    auto image = Image(zk::ibpfRGB888Packed, 3, 3, Pattern8(27));
    zk::CFltLUT filter;
    filter.SetActive(true);
    filter.SetMode(zk::CFltLUT::lmInterpolated);
    filter.SetInterpolationMode(5);
    int32_t result = 0;
    log_.Start();
    Run(filter, image.get(), result);
    const std::string text = log_.Text();
    const std::string line = "zk::CFltLUT::Process_8u_C3_Data(";
    // This has to stop the test: were the line missing, find and rfind would both return npos and
    // the last comparison would hold.
    ASSERT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find("): Unsupported LUT interpolation mode(5).\n"), std::string::npos);
    // First and last occurrence coincide, so the line is logged once although the image has three
    // channels.
    EXPECT_EQ(text.find(line), text.rfind(line));
}

TEST(LUTIdentity, MadeOnceWith65537Entries) {
    const auto& a = zk::CFltLUT::IdentityLevels();
    ASSERT_EQ(a.size(), 65537u);
    EXPECT_EQ(a.front(), 0);
    EXPECT_EQ(a.back(), 65536);
    // Equal addresses show that both calls hand out the same vector, not copies.
    EXPECT_EQ(&a, &zk::CFltLUT::IdentityLevels());
    zk::CFltLUT filter;
    EXPECT_EQ(filter.GetName(), "LUT");
    EXPECT_FALSE(filter.IsActive());
    EXPECT_FALSE(filter.SetActive(true)) << "in place";
    EXPECT_EQ(filter.GetSupportedFormats().size(), 16u);
}

#ifdef ZK_TEST_OPENCV
TEST_F(LUT, AgreesWithCvLUT) {
    const int w = 41, h = 23;
    auto image = Image(zk::ibpfRGB888Packed, w, h, Pattern8(size_t(w) * h * 3));
    // src wraps the image's buffer without copying it, so after Run it shows the filter's output.
    // The expected image must therefore be computed before Run.
    cv::Mat src(h, w, CV_8UC3, image->GetBufferPointer(), image->GetLinePitch(0));
    const Lut luts[4] = {{},
                         Direct(257, [](int i) { return (i * i) >> 8; }),
                         Direct(257, [](int i) { return 255 - i; }),
                         Direct(257, [](int i) { return std::min(255, i + 40); })};
    Load(luts);
    // OpenCV's table per memory channel: blue takes LUT 3, red LUT 1.
    cv::Mat table(1, 256, CV_8UC3);
    // OpenCV takes exactly 256 entries for 8-bit data, so the closing entry 256 of the filter's
    // tables is left out.
    for (int i = 0; i < 256; ++i)
        table.at<cv::Vec3b>(0, i) =
            cv::Vec3b(uint8_t(luts[3].values[i]), uint8_t(luts[2].values[i]), uint8_t(luts[1].values[i]));
    cv::Mat expected;
    cv::LUT(src.clone(), table, expected);
    zk::CFltLUT filter;
    filter.SetActive(true);
    filter.SetMode(zk::CFltLUT::lmDirect);
    int32_t result = 0;
    Run(filter, image.get(), result);
    EXPECT_EQ(cv::norm(src, expected, cv::NORM_INF), 0.0);
}
#endif

} // namespace
