// The colour twist step in a running chain: its list and properties, the
// visibility its handler switches, the resulting matrix of input correction,
// twist and output correction (products formed here), and RGB8 pixels
// through the chain against that matrix applied here.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/ImageBuffer.h"
#include "driver/ImageBufferPixelFormat.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/ColorTwistFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
using imageproctest::ImageSource;
using zk::CColorTwistFunc;
namespace prop = zk::prop;
using M3 = std::array<std::array<double, 3>, 3>;

// Expected wherever no factor takes part: with the three switches off, and for input codes that
// have no stored matrix.
const M3 kId = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Expected input matrix for the code 0x20010001. Its rows sum to 0.96411, 1.00001 and 0.82516, so
// a result scaled by its smallest row sum would differ clearly from this one; the case with the
// input alone relies on that.
const M3 kMT9V034 = {
    {{0.61441, 0.25853, 0.09117}, {0.14369, 0.96211, -0.10579}, {-0.11412, -0.34463, 1.28391}}};
// Expected matrix for the output mode XYZTosRGB_D50, written out so that the numbers the step
// holds are checked against a second copy.
const M3 kSRGBD50 = {{{3.228027, -1.6654528, -0.5053573},
                      {-1.0081799, 1.9737207, 0.0344593},
                      {0.0741072, -0.2358725, 1.4474696}}};

// Returns a times b, row by column. The order counts: on a column vector b acts first, so
// Mul(Mul(out, twist), in) applies the input correction, then the twist, then the output
// correction.
M3 Mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    return r;
}

// Drives the step through its published properties in a chain whose device is an ImageSource, so a
// write takes the same path as one from an application and the results are read back from the same
// list.
class ColorTwistStep : public ::testing::Test {
protected:
    ColorTwistStep() {
        ChainOptions options;
        // The factory keeps a pointer to the source while handing it to the chain. It captures
        // this, so the fixture has to outlive the driver's use of it.
        options.device = [this](zk::CDriver* d) {
            source_ = new ImageSource(d);
            return source_;
        };
        driver_ = std::make_unique<ChainDriver>(device_, options);
        app_ = std::make_unique<Application>(*driver_);
        // A step of another type gives a null pointer here. A constructor cannot use ASSERT, so
        // the first test checks the pointer.
        step_ = dynamic_cast<CColorTwistFunc*>(driver_->GetFuncObjects().at(zk::cpColorTwist));
    }
    Handle List(Handle setting) {
        return Child(Child(setting, zk::CDriver::kSettingImageProcessing), CColorTwistFunc::kPosition);
    }
    // The handle is looked up again from the setting "Base" on each call, so the tests hold no
    // handle across writes.
    Handle At(uint16_t index) { return Child(List(driver_->GetBaseSetting()), index); }
    void Set(uint16_t index, const std::string& text) { zk::WriteStringProperty(At(index), text); }
    // The value index is the column. Correction rows take three values; a twist row takes a
    // fourth, its offset, which this leaves untouched if three values are passed.
    void SetRow(uint16_t index, std::vector<double> values) {
        for (size_t c = 0; c < values.size(); ++c)
            prop::WriteDouble(At(index), values[c], int32_t(c));
    }
    // Relies on a matrix's rows lying at consecutive positions. It writes three columns, so the
    // tests fill the twist rows, which also have an offset, through SetRow.
    void SetRows(uint16_t first, const M3& m) {
        for (uint16_t r = 0; r < 3; ++r)
            SetRow(uint16_t(first + r), {m[r][0], m[r][1], m[r][2]});
    }
    // Compares the three resulting rows with a matrix and its offsets, column 3 being the offset.
    // The tolerance of 1e-9 absorbs rounding differences between the step's arithmetic and Mul;
    // what names the case in a failure message.
    void ExpectResult(const M3& m, const std::array<double, 3>& offsets, const std::string& what) {
        for (uint16_t r = 0; r < 3; ++r) {
            const Handle row = At(uint16_t(CColorTwistFunc::kResultingRow0 + r));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(prop::ReadDouble(row, c), m[r][c], 1e-9) << what << " row " << r << " col " << c;
            EXPECT_NEAR(prop::ReadDouble(row, 3), offsets[r], 1e-9) << what << " offset " << r;
        }
    }

    // The declaration order matters: the driver is built on the device and the application on the
    // driver, and destruction runs the other way round.
    TestDevice device_;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
    // Not deleted by the fixture. The tests use it to set the image format and size, and the
    // colour correction code that the device reports.
    ImageSource* source_ = nullptr;
    CColorTwistFunc* step_ = nullptr;
};

TEST_F(ColorTwistStep, TheListAndItsPropertiesArePublishedWithTheirLimitsAndHandler) {
    ASSERT_NE(step_, nullptr);
    EXPECT_EQ(prop::Name(List(driver_->GetBaseSetting())), "ColorTwist");
    EXPECT_EQ(Doc(List(driver_->GetBaseSetting())),
              "Features in this list will allow to apply various color transformation matrices.");
    struct Row {
        uint16_t index;
        const char* name;
        uint32_t flags; // without the hidden flag
        int64_t count;
        // Compared for the matrix rows alone; the zeros given for properties with a count of 1 are
        // not checked.
        double minimum, maximum;
        std::vector<double> defaults; // a number's value, or a row's values
        bool hidden;                  // at the defaults
    };
    // The table runs in list order. The default 0x12000 of position 1 is the code of
    // "DeviceSpecific", and the default 2 of position 10 is that of "XYZTosRGB_D50", as the
    // translation tables below show.
    const Row rows[] = {
        {0, "ColorTwistInputCorrectionMatrixEnable", 7, 1, 0, 0, {0}, false},
        {1, "ColorTwistInputCorrectionMatrixMode", 7, 1, 0, 0, {0x12000}, true},
        {2, "ColorTwistInputCorrectionMatrixRow0", 71, 3, -100, 100, {1, 0, 0}, true},
        {3, "ColorTwistInputCorrectionMatrixRow1", 71, 3, -100, 100, {0, 1, 0}, true},
        {4, "ColorTwistInputCorrectionMatrixRow2", 71, 3, -100, 100, {0, 0, 1}, true},
        {5, "ColorTwistEnable", 7, 1, 0, 0, {0}, false},
        {6, "ColorTwistRow0", 71, 4, -100, 100, {1, 0, 0, 0}, true},
        {7, "ColorTwistRow1", 71, 4, -100, 100, {0, 1, 0, 0}, true},
        {8, "ColorTwistRow2", 71, 4, -100, 100, {0, 0, 1, 0}, true},
        {9, "ColorTwistOutputCorrectionMatrixEnable", 7, 1, 0, 0, {0}, false},
        {10, "ColorTwistOutputCorrectionMatrixMode", 7, 1, 0, 0, {2}, true},
        {11, "ColorTwistOutputCorrectionMatrixRow0", 71, 3, -100, 100, {1, 0, 0}, true},
        {12, "ColorTwistOutputCorrectionMatrixRow1", 71, 3, -100, 100, {0, 1, 0}, true},
        {13, "ColorTwistOutputCorrectionMatrixRow2", 71, 3, -100, 100, {0, 0, 1}, true},
        {14, "ColorTwistResultingMatrixRow0", 69, 4, -10000, 10000, {1, 0, 0, 0}, false},
        {15, "ColorTwistResultingMatrixRow1", 69, 4, -10000, 10000, {0, 1, 0, 0}, false},
        {16, "ColorTwistResultingMatrixRow2", 69, 4, -10000, 10000, {0, 0, 1, 0}, false},
    };
    for (const Row& row : rows) {
        const Handle h = At(row.index);
        EXPECT_EQ(prop::Name(h), row.name);
        // Clears the hidden flag, which IsHidden checks by itself, and keeps the low byte: a
        // hidden matrix row with 87 is compared as 71.
        EXPECT_EQ(FlagsOf(h) & ~16u & 0xFFu, row.flags) << row.name;
        // A fresh fixture has the three switches off, so what is visible is the switches and the
        // resulting rows.
        EXPECT_EQ(IsHidden(h), row.hidden) << row.name;
        EXPECT_EQ(prop::ValueCount(h), row.count) << row.name;
        EXPECT_EQ(prop::Query(h, ZKPROP_QUERY_VISIBILITY).v.i32, 2) << row.name;
        // Switches and modes are integers; matrix rows are doubles with one value per column and
        // limits shared by the row.
        if (row.count == 1) {
            EXPECT_EQ(prop::ReadInt(h), int32_t(row.defaults[0])) << row.name;
        } else {
            EXPECT_EQ(prop::ReadDouble(h, ZKPROP_INDEX_MIN), row.minimum) << row.name;
            EXPECT_EQ(prop::ReadDouble(h, ZKPROP_INDEX_MAX), row.maximum) << row.name;
            // Compared exactly, so the published step has to be the same double as this literal,
            // not merely a close one.
            EXPECT_EQ(prop::ReadDouble(h, ZKPROP_INDEX_STEP), 0.00001) << row.name;
            for (int c = 0; c < int(row.count); ++c)
                EXPECT_EQ(prop::ReadDouble(h, c), row.defaults[size_t(c)]) << row.name << " " << c;
        }
    }
    // Vector equality also checks the order, so "Off" has to come before "On" in these tables.
    for (uint16_t e : {0, 5, 9})
        EXPECT_EQ(prop::TranslationTable(At(e)),
                  (std::vector<std::pair<std::string, int64_t>>{{"Off", 0}, {"On", 1}}));
    EXPECT_EQ(prop::TranslationTable(At(10)),
              (std::vector<std::pair<std::string, int64_t>>{{"User", 0},
                                                            {"XYZToAdobeRGB_D50", 1},
                                                            {"XYZTosRGB_D50", 2},
                                                            {"XYZToWideGamutRGB_D50", 3},
                                                            {"XYZToAdobeRGB_D65", 4},
                                                            {"XYZTosRGB_D65", 5}}));
    const auto input = prop::TranslationTable(At(1));
    // Stops the test on a wrong count, because the checks below index up to entry 32. The 33
    // entries are two general ones and 31 sensors.
    ASSERT_EQ(input.size(), 33u) << "User, DeviceSpecific and the bare sensors";
    EXPECT_EQ(input[0], (std::pair<std::string, int64_t>{"User", 0x11000}));
    EXPECT_EQ(input[1], (std::pair<std::string, int64_t>{"DeviceSpecific", 0x12000}));
    EXPECT_EQ(input[2], (std::pair<std::string, int64_t>{"Aptina_AR0331_CIECAM16", 0x20010015}));
    EXPECT_EQ(input[9], (std::pair<std::string, int64_t>{"Aptina_MT9V034_CIECAM16", 0x20010001}));
    EXPECT_EQ(input[32], (std::pair<std::string, int64_t>{"Sony_IMX540_CIECAM16", 0x20010029}));
    EXPECT_NE(Named(driver_->GetCallbacksList(), "ColorTwistFeatureChangedHandler@ii"), prop::kInvalid);

    // Writing a resulting row is refused; the row keeps its value.
    EXPECT_THROW(prop::WriteDouble(At(14), 5.0, 0), prop::Error);
    EXPECT_EQ(prop::ReadDouble(At(14), 0), 1.0);
}

// Checks which positions are hidden after a sequence of writes. A row of numbers counts as taking
// effect when its switch is on and, for the two corrections, its mode is "User".
TEST_F(ColorTwistStep, TheHandlerShowsOnlyTheRowsThatTakeEffect) {
    struct Case {
        const char* fault;
        // Applied in this order. The third case needs it: "User" first shows the input rows, and
        // "DeviceSpecific" then has to hide them again.
        std::vector<std::pair<uint16_t, const char*>> writes;
        std::vector<uint16_t> shown; // of positions 1 .. 13
    };
    // The first string of a case names the defect a failure would point to, while the last list
    // holds the expected positions.
    const Case cases[] = {
        {"input mode shown with the input off", {{0, "On"}}, {1}},
        {"user input rows hidden in User mode", {{0, "On"}, {1, "User"}}, {1, 2, 3, 4}},
        {"input rows shown outside User mode", {{0, "On"}, {1, "User"}, {1, "DeviceSpecific"}}, {1}},
        {"twist rows hidden with the twist on", {{5, "On"}}, {6, 7, 8}},
        {"output rows shown for a stored conversion", {{9, "On"}}, {10}},
        {"output rows hidden in User mode", {{9, "On"}, {10, "User"}}, {10, 11, 12, 13}},
        {"a switch-off leaves rows shown", {{9, "On"}, {10, "User"}, {9, "Off"}}, {}},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so each begins from the default switches and modes. Without
        // this the case that turns on the twist would still see the input switch left on by the
        // case before it.
        for (uint16_t e : {0, 5, 9})
            Set(e, "Off");
        Set(1, "DeviceSpecific");
        Set(10, "XYZTosRGB_D50");
        for (const auto& [index, text] : c.writes)
            Set(index, text);
        for (uint16_t p = 1; p <= 13; ++p) {
            // Positions 5 and 9 are switches, which stay visible and are covered by the table of
            // the first test.
            if (p == 5 || p == 9)
                continue;
            const bool shown = std::find(c.shown.begin(), c.shown.end(), p) != c.shown.end();
            EXPECT_EQ(IsHidden(At(p)), !shown) << c.fault << ": position " << p;
        }
    }
}

// Checks the product for combinations of switches and modes. The matrices do not commute, so a
// swapped order gives different numbers, and the offsets are expected as they were written, even
// with an output correction on.
TEST_F(ColorTwistStep, TheResultingMatrixIsOutTimesTwistTimesIn) {
    const M3 twist = {{{0.9, 0.2, -0.1}, {0.05, 1.1, 0.0}, {-0.2, 0.1, 1.3}}};
    const M3 userIn = {{{1.2, -0.1, 0.0}, {0.0, 0.8, 0.1}, {0.3, 0.0, 0.9}}};
    const M3 userOut = {{{0.5, 0.5, 0.0}, {0.0, 1.0, 0.0}, {0.1, 0.2, 0.7}}};
    const std::array<double, 3> twistOffsets = {10, -5, 2};
    const std::array<double, 3> none = {0, 0, 0};
    // Divides a matrix by its smallest row sum if that lies between 0 and 1, which brings the
    // smallest sum up to 1. For twist times the MT9V034 matrix the sums are about 0.98519, 1.14822
    // and 0.97989, so its entries are divided by 0.97989.
    auto scaled = [](M3 m) {
        double smallest = 1e9;
        for (auto& r : m)
            smallest = std::min(smallest, r[0] + r[1] + r[2]);
        // A smallest sum of 1 or more needs no scaling, and one of 0 or less cannot serve as a
        // divisor.
        if (smallest < 1.0 && smallest > 0.0)
            for (auto& r : m)
                for (double& v : r)
                    v /= smallest;
        return m;
    };
    struct Case {
        const char* fault;
        bool in, tw, out;
        const char* inMode;
        const char* outMode;
        M3 expected;
        // Set in the cases that have the twist on, since the offsets belong to the twist and drop
        // out with it.
        bool offsets;
    };
    // Scaling is expected where a sensor mode meets the twist. The user matrices and a sensor
    // matrix alone come out as they are, even though userIn has a row sum of 0.9.
    const Case cases[] = {
        {"all off is not the identity", false, false, false, "User", "User", kId, false},
        {"twist alone loses rows or offsets", false, true, false, "User", "User", twist, true},
        {"stored output conversion wrong", false, true, true, "User", "XYZTosRGB_D50", Mul(kSRGBD50, twist),
         true},
        {"user output rows ignored", false, false, true, "User", "User", userOut, false},
        {"product order reversed", true, true, true, "User", "User", Mul(Mul(userOut, twist), userIn), true},
        {"input alone scaled or wrong", true, false, false, "Aptina_MT9V034_CIECAM16", "User", kMT9V034,
         false},
        {"sensor matrix with twist not scaled by the smallest row sum", true, true, false,
         "Aptina_MT9V034_CIECAM16", "User", scaled(Mul(twist, kMT9V034)), true},
        {"a sensor without a stored matrix is not the identity", true, true, false, "Sony_IMX540_CIECAM16",
         "User", scaled(twist), true},
        {"the device's default code does not take the user rows", true, false, false, "DeviceSpecific",
         "User", userIn, false},
    };
    // The matrices are written once, while their switches are still off and their rows hidden; the
    // values have to survive the later changes of mode and switch.
    SetRows(CColorTwistFunc::kInputRow0, userIn);
    SetRows(CColorTwistFunc::kOutputRow0, userOut);
    for (uint16_t r = 0; r < 3; ++r)
        SetRow(uint16_t(CColorTwistFunc::kTwistRow0 + r),
               {twist[r][0], twist[r][1], twist[r][2], twistOffsets[r]});
    // Each case writes both modes and the three switches, so nothing from the previous case is
    // left in force.
    for (const Case& c : cases) {
        Set(1, c.inMode);
        Set(10, c.outMode);
        Set(0, c.in ? "On" : "Off");
        Set(5, c.tw ? "On" : "Off");
        Set(9, c.out ? "On" : "Off");
        ExpectResult(c.expected, c.offsets ? twistOffsets : none, c.fault);
    }
}

// In the mode "DeviceSpecific" the device's reported code chooses the matrix: a sensor code takes
// that sensor's, the user code takes the rows written here, and a code that leads to no matrix
// gives the identity.
TEST_F(ColorTwistStep, DeviceSpecificTakesTheCodeTheDeviceReports) {
    const M3 userIn = {{{1.1, 0.0, 0.0}, {0.0, 0.9, 0.0}, {0.0, 0.0, 1.2}}};
    struct Case {
        const char* fault;
        uint32_t reported;
        M3 expected;
    };
    // The codes are those of the mode's translation table: 0x20010001 is
    // "Aptina_MT9V034_CIECAM16", 0x11000 is "User" and 0x20010029 is "Sony_IMX540_CIECAM16".
    const Case cases[] = {
        {"the reported sensor's matrix not taken", 0x20010001, kMT9V034},
        {"the user rows not taken for the user code", 0x11000, userIn},
        {"the device's own DeviceSpecific code not the identity", 0x12000, kId},
        {"a code without a stored matrix not the identity", 0x20010029, kId},
    };
    SetRows(CColorTwistFunc::kInputRow0, userIn);
    Set(1, "DeviceSpecific");
    for (const Case& c : cases) {
        source_->SetColorCorrectionCode(c.reported);
        // The code is changed on the source and not through a property, so the switch goes off and
        // on to give the step a change to react to. Writing "On" alone would change nothing after
        // the first case.
        Set(0, "Off");
        Set(0, "On");
        ExpectResult(c.expected, {0, 0, 0}, c.fault);
    }
}

TEST_F(ColorTwistStep, ARowSumOfZeroOrBelowLeavesTheMatrixUnscaled) {
    // A sensor matrix times a twist whose rows sum to 0 or below: dividing
    // would give infinite or sign-flipped factors.
    struct Case {
        const char* fault;
        M3 twist;
    };
    // In the second case the first row of the product sums to -2 * 0.96411 = -1.92822; dividing by
    // that would turn the sign of the whole matrix.
    const Case cases[] = {
        {"divided by a zero row sum", {{{1, -1, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"sign flipped by a negative row sum", {{{-2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    };
    Set(1, "Aptina_MT9V034_CIECAM16");
    Set(0, "On");
    Set(5, "On");
    for (const Case& c : cases) {
        for (uint16_t r = 0; r < 3; ++r)
            SetRow(uint16_t(CColorTwistFunc::kTwistRow0 + r),
                   {c.twist[r][0], c.twist[r][1], c.twist[r][2], 0});
        const M3 product = Mul(c.twist, kMT9V034);
        double smallest = 1e9;
        for (auto& r : product)
            smallest = std::min(smallest, r[0] + r[1] + r[2]);
        // Guards the case itself: if the smallest sum were positive, the comparison below would no
        // longer test the unscaled path.
        ASSERT_LE(smallest, 1e-9) << c.fault;
        ExpectResult(product, {0, 0, 0}, c.fault);
    }
}

TEST_F(ColorTwistStep, RGB8PixelsThroughTheChainFollowTheResultingMatrix) {
    source_->format = zk::ibpfRGB888Packed;
    source_->width = 32;
    source_->height = 4;
    const M3 twist = {{{0.5, 0.3, 0.1}, {0.0, 1.2, -0.1}, {0.2, 0.2, 0.4}}};
    const double offsets[3] = {7, -3, 20};
    for (uint16_t r = 0; r < 3; ++r)
        SetRow(uint16_t(CColorTwistFunc::kTwistRow0 + r),
               {twist[r][0], twist[r][1], twist[r][2], offsets[r]});
    // Output correction and twist are on while the input correction stays off, so the expected
    // matrix has two factors.
    Set(9, "On");
    Set(10, "XYZToWideGamutRGB_D50");
    Set(5, "On");
    const M3 wide = {{{1.4728701, -0.1853286, -0.2762481},
                      {-0.525383, 1.4571944, 0.0681886},
                      {0.0351745, -0.0975596, 1.2972735}}};
    // The first row sums to about 0.9007, yet the product is used unscaled, because no sensor
    // matrix takes part.
    const M3 m = Mul(wide, twist);

    // Single returns the request's number or a negative error; WaitFor has to give back the same
    // number before the image is read.
    const int32_t n = app_->Single();
    ASSERT_GE(n, 0) << prop::LastErrorText();
    ASSERT_EQ(app_->WaitFor(5000), n);
    const Handle image = app_->ImageList(n);
    const auto* data =
        static_cast<const unsigned char*>(prop::ReadPointer(Child(image, zk::CImageBuffer::kData)));
    const int32_t size = prop::ReadInt(Child(image, zk::CImageBuffer::kSize));
    EXPECT_EQ(app_->ProcessingResult(n, "ColorTwist"), 1) << "applied";
    const std::vector<unsigned char> in = source_->image;
    // The sizes must match, as the loop below uses one index for both buffers: 32 * 4 pixels of 3
    // bytes make 384 bytes.
    ASSERT_EQ(size_t(size), in.size());
    ASSERT_NE(data, nullptr);
    // RGB888Packed holds blue, green, red in memory.
    for (size_t p = 0; p + 2 < in.size(); p += 3) {
        const double rgb[3] = {double(in[p + 2]), double(in[p + 1]), double(in[p])};
        for (int r = 0; r < 3; ++r) {
            const double v = m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2] + offsets[r];
            // Rounds first and clamps after. A black pixel leaves just the offsets 7, -3 and 20,
            // so 7, 0 and 20 are expected.
            const int expected = int(std::clamp(std::lround(v), 0L, 255L));
            // Channel 0 is red, at p + 2, and channel 2 is blue, at p, matching the order of rgb
            // above.
            const int got = data[p + 2 - size_t(r)];
            // A difference of 1 is accepted, so the chain's rounding need not agree with lround.
            EXPECT_LE(std::abs(got - expected), 1) << "pixel " << p / 3 << " channel " << r;
        }
    }
    // Comes after the comparisons, because data points into the image of this request.
    EXPECT_EQ(app_->Unlock(n), 0);
}

} // namespace
