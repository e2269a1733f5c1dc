// The calibration-based corrections through Execute on a driver object:
// calibration sums and averages, the dark-current and flat-field correction
// images and their application, the stored correction blocks (round trips
// and hostile entries) and the checks of the image against the correction
// image. Expected pixels are computed in the tests from the rules.
#include "CorrectionTestSupport.h"
#include "SimdTargets.h"

#include "filters/DriverDataBlock.h"
#include "filters/FltDarkCurrent.h"
#include "filters/FltFlatField.h"

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace correctiontest;
using State = zk::CFltPixelCorrectionBase::State;

// Shared fixture of the correction tests. Calibrate drives a filter through the calibration states
// as a camera stream would, and Entry reads back what the calibration stored in the driver. The
// driver, the log capture and the image helpers come from CorrectionFixture.
class Corrections : public CorrectionFixture {
protected:
    // Runs one calibration of `images` (first, middle, last) and finishes it.
    void Calibrate(zk::CFltPixelCorrectionBase& filter, const std::vector<zk::CImageLayout2D*>& images) {
        filter.SetActive(true);
        for (size_t i = 0; i < images.size(); ++i) {
            // A single image counts as the first one, since that test comes before the test for
            // the last. One image therefore clears the old sums and is finished by the call after
            // the loop.
            filter.SetState(i == 0 ? State::stCalibrateFirst
                                   : (i + 1 == images.size() ? State::stCalibrateLast : State::stCalibrate));
            const std::vector<int> before = Samples(*images[i]);
            // A failing ASSERT leaves this helper but not the test that called it, so the caller
            // goes on and may report further failures that follow from the first.
            ASSERT_EQ(Run(filter, images[i]), zk::iprApplied);
            ASSERT_EQ(Samples(*images[i]), before) << "a calibration image passes unchanged";
        }
        // Finishing turns the sums into the final correction image and stores it in the driver's
        // binary data. The count passed here is the divisor of the average, so it must equal the
        // number of images summed in the loop.
        filter.FinishCalibration(driver_.get(), images.back(), static_cast<uint32_t>(images.size()));
    }

    // Returns the entry as it is stored, or an empty vector when it holds nothing; LoadBinaryData
    // is not called in that case.
    std::vector<unsigned char> Entry(uint16_t entry) {
        std::vector<unsigned char> bytes(driver_->GetBinaryDataSize(entry));
        if (!bytes.empty())
            driver_->LoadBinaryData(entry, bytes.data(), bytes.size());
        return bytes;
    }
};

TEST_F(Corrections, CalibrationAveragesTruncatingAndCalibrateFirstClears) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    auto a = Image(zk::ibpfMono8, 2, 1, {10, 200});
    auto b = Image(zk::ibpfMono8, 2, 1, {11, 201});
    auto c = Image(zk::ibpfMono8, 2, 1, {13, 203});
    // Leftover sums of an earlier run must not survive CalibrateFirst.
    dark.SumCorrectionData(a.get(), driver_.get(), true);
    dark.SumCorrectionData(a.get(), driver_.get(), false);
    // The flag true restarts the sums, so what the two calls above added is gone. From here the
    // sums are 10 + 11 + 13 = 34 and 200 + 201 + 203 = 604.
    dark.SumCorrectionData(a.get(), driver_.get(), true);
    dark.SumCorrectionData(b.get(), driver_.get(), false);
    dark.SumCorrectionData(c.get(), driver_.get(), false);
    EXPECT_EQ(Correction(correction, false), (std::vector<int64_t>{34, 604}));
    dark.AverageCorrectionLayout(driver_->GetLogWriter(), 3);
    EXPECT_EQ(Correction(correction, false), (std::vector<int64_t>{11, 201})) << "34 / 3 truncates to 11";

    log_.Start();
    // An end count of 0 would be a division by zero. The call must report it in the log and leave
    // the averaged values alone.
    dark.AverageCorrectionLayout(driver_->GetLogWriter(), 0);
    EXPECT_NE(log_.Text().find("Invalid parameter: Calibration end count 0."), std::string::npos);
    EXPECT_EQ(Correction(correction, false), (std::vector<int64_t>{11, 201})) << "count 0 leaves the values";

    // A first image in state Calibrate adds to what is there.
    dark.SetActive(true);
    // stCalibrate, unlike stCalibrateFirst, does not clear, so the image is added to the averages
    // left above: 11 + 10 = 21 and 201 + 200 = 401.
    dark.SetState(State::stCalibrate);
    ASSERT_EQ(Run(dark, a.get()), zk::iprApplied);
    EXPECT_EQ(Correction(correction, false), (std::vector<int64_t>{21, 401}));
}

// Dark current: averaged values, the image corrected, the expected result.
struct DarkCase {
    // Says what the row protects. The generated test names are plain indices, because gtest allows
    // no spaces or punctuation in them.
    const char* guards;
    int format;
    std::vector<int> dark; // one calibration image, 4 x 1
    // Expected dark value of each pixel after calibration: its average minus the mean of the
    // image. It is signed, and a negative one brightens the pixel.
    std::vector<int64_t> correction;
    std::vector<int> image;
    std::vector<int> expected;
};

class DarkCurrentTable : public Corrections, public ::testing::WithParamInterface<DarkCase> {};

// Runs the whole path for one row: calibrate with a single image, compare the correction image,
// then switch to stOn and correct a second image. The average of one image is the image itself, so
// the row's numbers follow from the mean alone.
TEST_P(DarkCurrentTable, CorrectionIsAverageMinusMeanAndTheImageIsClamped) {
    const DarkCase& c = GetParam();
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    auto calibration = Image(c.format, 4, 1, c.dark);
    Calibrate(dark, {calibration.get()});
    // The flag true reads the samples as signed, which dark values need; the flat-field tests pass
    // false because gains are unsigned.
    EXPECT_EQ(Correction(correction, true), c.correction);
    dark.SetState(State::stOn);
    auto image = Image(c.format, 4, 1, c.image);
    ASSERT_EQ(Run(dark, image.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*image), c.expected);
}

// In the second row the mean is 24 / 4 = 6, so 252 + 6 is clamped to 255 and 3 - 6 to 0. In the
// last row 2000 enters the mean as 1023, the largest 10-bit value: (1023 + 0 + 0 + 1) / 4 = 256.
// The pixel's own correction still uses the real value, 2000 - 256 = 1744, which takes 1023 down
// to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DarkCurrentTable,
    ::testing::Values(DarkCase{"mean 6 of 4, 6, 6, 8",
                               zk::ibpfMono8,
                               {4, 6, 6, 8},
                               {-2, 0, 0, 2},
                               {10, 10, 10, 10},
                               {12, 10, 10, 8}},
                      DarkCase{"negative results clamp at 0, large at max",
                               zk::ibpfMono8,
                               {0, 6, 6, 12},
                               {-6, 0, 0, 6},
                               {252, 1, 9, 3},
                               {255, 1, 9, 0}},
                      DarkCase{"16-bit data keeps its range",
                               zk::ibpfMono16,
                               {1000, 3000, 3000, 5000},
                               {-2000, 0, 0, 2000},
                               {65000, 100, 7, 2500},
                               {65535, 100, 7, 500}},
                      // A 10-bit camera that sends bits above its depth: the last bin, never past it.
                      DarkCase{"values above the depth count into the last histogram bin",
                               zk::ibpfMono10,
                               {2000, 0, 0, 1},
                               {2000 - 256, -256, -256, 1 - 256},
                               {1023, 1023, 0, 0},
                               {0, 1023, 256, 255}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Corrections, DarkCurrentClampsAtBothEndsOfThe8BitRange) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    // The values are set directly, without a calibration, so the result depends on the subtraction
    // only: 1 - 3 = -2 becomes 0 and 254 + 5 = 259 becomes 255.
    SetCorrection(correction, 2, 1, {3, -5});
    dark.SetActive(true);
    dark.SetState(State::stOn);
    auto image = Image(zk::ibpfMono8, 2, 1, {1, 254});
    ASSERT_EQ(Run(dark, image.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*image), (std::vector<int>{0, 255}));
}

TEST_F(Corrections, DarkCurrentBayerSubtractsTheMeanOfEachColourByParity) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    // 4 x 2, parity 1 (red first): R G R G / G B G B.
    const std::vector<int> values = {10, 20, 14, 24, 30, 40, 32, 46};
    auto calibration = Image(zk::ibpfMono8, 4, 2, values, {{zk::kAttributeBayerParity, 1}});
    Calibrate(dark, {calibration.get()});
    // The means truncate: red is 12, green 106 / 4 = 26 and blue 43. Both kinds of green site, on
    // red lines and on blue lines, share one mean. With a single mean for the whole image the
    // colour cast would end up in the correction values.
    const int red = (10 + 14) / 2, green = (20 + 24 + 30 + 32) / 4, blue = (40 + 46) / 2;
    EXPECT_EQ(Correction(correction, true),
              (std::vector<int64_t>{10 - red, 20 - green, 14 - red, 24 - green, 30 - green, 40 - blue,
                                    32 - green, 46 - blue}));
}

TEST_F(Corrections, DarkCurrentMono8MeansComeFromTheMono8CountsAlone) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    // The 16-bit calibration runs first on the same filter to leave its counts behind. The 8-bit
    // one must give the mean (4 + 8) / 2 = 6 and so -2 and 2; a leftover 60000 would move the mean
    // far away.
    auto wide = Image(zk::ibpfMono16, 2, 1, {100, 60000});
    Calibrate(dark, {wide.get()});
    auto narrow = Image(zk::ibpfMono8, 2, 1, {4, 8});
    Calibrate(dark, {narrow.get()});
    EXPECT_EQ(Correction(correction, true), (std::vector<int64_t>{-2, 2}));
}

TEST_F(Corrections, LineScanAndAreaDataDoNotMix) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    // The second and third lines hold 9 so that they would change the result if they were summed
    // or averaged into the one line that is kept.
    auto lineScan =
        Image(zk::ibpfMono8, 4, 3, {1, 2, 3, 4, 9, 9, 9, 9, 9, 9, 9, 9}, {{zk::kAttributeLineScan, 1}});
    Calibrate(dark, {lineScan.get()});
    EXPECT_EQ(correction.GetHeight(), 1) << "a line-scan image is calibrated with its first line";
    dark.SetState(State::stOn);
    // Width and height match the correction image here. The image is refused because it lacks the
    // line-scan attribute that the correction image carries, and its pixels must stay as they
    // were.
    auto area = Image(zk::ibpfMono8, 4, 1, {5, 5, 5, 5});
    EXPECT_EQ(Run(dark, area.get()), zk::iprFailed);
    EXPECT_EQ(Samples(*area), (std::vector<int>{5, 5, 5, 5}));
    // One correction line serves both image lines. The mean of the calibration line truncates, 10
    // / 4 = 2, so the first pixel gets 5 - (-1) = 6 and the last 5 - 2 = 3.
    auto lines = Image(zk::ibpfMono8, 4, 2, {5, 5, 5, 5, 6, 6, 6, 6}, {{zk::kAttributeLineScan, 1}});
    ASSERT_EQ(Run(dark, lines.get()), zk::iprApplied);
    // Mean of 1..4 is 2: corrections -1, 0, 1, 2 for every line.
    EXPECT_EQ(Samples(*lines), (std::vector<int>{6, 5, 4, 3, 7, 6, 5, 4}));
}

TEST_F(Corrections, LineScanBayerNeedsTwoCorrectionLines) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    // One correction line is enough for grey line-scan data, but a Bayer image alternates between
    // two lines with different colours, so each needs its own correction line.
    SetCorrection(correction, 2, 1, {1, 1});
    correction.SetAttribute(zk::kAttributeLineScan, 1);
    dark.SetActive(true);
    dark.SetState(State::stOn);
    auto bayer = Image(zk::ibpfMono8, 2, 2, {9, 9, 9, 9},
                       {{zk::kAttributeLineScan, 1}, {zk::kAttributeBayerParity, 0}});
    EXPECT_EQ(Run(dark, bayer.get()), zk::iprFailed) << "line 1 would be read from a 1-line correction image";
    EXPECT_EQ(Samples(*bayer), (std::vector<int>{9, 9, 9, 9}));
    // With two lines the first image line uses 1, 2 and the second 3, 4: 9 - 1 = 8 down to 9 - 4 =
    // 5.
    SetCorrection(correction, 2, 2, {1, 2, 3, 4});
    ASSERT_EQ(Run(dark, bayer.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*bayer), (std::vector<int>{8, 7, 6, 5}));
}

TEST_F(Corrections, LineScanBayerCalibrationKeepsTwoLinesAndRefusesOne) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    const std::map<int, int> bayerLines{{zk::kAttributeLineScan, 1}, {zk::kAttributeBayerParity, 1}};
    // Calibration has the same need as correction: the two colour lines of the mosaic must both be
    // present in the image.
    auto one = Image(zk::ibpfMono8, 2, 1, {4, 8}, bayerLines);
    dark.SetActive(true);
    dark.SetState(State::stCalibrateFirst);
    EXPECT_EQ(Run(dark, one.get()), zk::iprFailed) << "line 1 of a 1-line image would be read";
    // The third line holds 99 and must not enter the result. Calibrate starts with
    // stCalibrateFirst again, so the refused attempt above leaves no trace in the sums.
    auto lines = Image(zk::ibpfMono8, 2, 3, {4, 8, 12, 16, 99, 99}, bayerLines);
    Calibrate(dark, {lines.get()});
    EXPECT_EQ(correction.GetHeight(), 2);
    // Starting from -1, which is no parity used here, the comparison also fails when the attribute
    // was not copied.
    int parity = -1;
    EXPECT_TRUE(correction.GetAttribute(zk::kAttributeBayerParity, parity));
    EXPECT_EQ(parity, 1);
    // Red 4, green 8 and 12, blue 16: each colour is its own mean.
    EXPECT_EQ(Correction(correction, true), (std::vector<int64_t>{0, -2, 2, 0}));
}

// The image against the correction image's position on the sensor.
struct IntersectionCase {
    const char* guards;
    // Offset of the image on the sensor and its size in pixels, in the same coordinates as the
    // offset of the correction image.
    int x, y, width, height;
    bool lineScan;
    // True when the correction image covers the whole image; a partial overlap is not enough.
    bool fits;
};

class Intersection : public Corrections, public ::testing::WithParamInterface<IntersectionCase> {};

TEST_P(Intersection, ImagesOutsideTheCorrectionImageAreRefused) {
    const IntersectionCase& c = GetParam();
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    const int lines = c.lineScan ? 1 : 4;
    // The dark values are 0, so the rows test the decision and not the arithmetic.
    SetCorrection(correction, 8, lines, std::vector<int64_t>(8 * lines, 0));
    correction.SetAttribute(zk::kAttributeOffsetX, 10);
    correction.SetAttribute(zk::kAttributeOffsetY, 20);
    if (c.lineScan)
        correction.SetAttribute(zk::kAttributeLineScan, 1);
    std::map<int, int> attributes{{zk::kAttributeOffsetX, c.x}, {zk::kAttributeOffsetY, c.y}};
    if (c.lineScan)
        attributes[zk::kAttributeLineScan] = 1;
    auto image = Image(zk::ibpfMono8, c.width, c.height, std::vector<int>(c.width * c.height, 7), attributes);
    dark.SetActive(true);
    dark.SetState(State::stOn);
    log_.Start();
    EXPECT_EQ(Run(dark, image.get()), c.fits ? zk::iprApplied : zk::iprFailed);
    // The message must appear exactly when the image is refused, so a refusal for some other
    // reason fails the test as well.
    EXPECT_EQ(log_.Text().find("does not intersect with the ROI of the correction image") !=
                  std::string::npos,
              !c.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Intersection,
    ::testing::Values(IntersectionCase{"exactly the correction image", 10, 20, 8, 4, false, true},
                      IntersectionCase{"inside", 12, 21, 4, 2, false, true},
                      IntersectionCase{"X offset below the correction's", 9, 20, 4, 2, false, false},
                      IntersectionCase{"past the right edge", 15, 20, 4, 2, false, false},
                      IntersectionCase{"past the bottom edge", 10, 23, 4, 2, false, false},
                      IntersectionCase{"line scan ignores Y", 11, 500, 4, 9, true, true},
                      IntersectionCase{"line scan past the right edge", 16, 0, 4, 2, true, false}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Corrections, TransmitWritesTheLowBitsOfTheCorrectionImage) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    // The raw 32-bit values are written to the image, not subtracted from it. -3 is 0xFFFFFFFD in
    // two's complement, of which a 16-bit pixel keeps 0xFFFD.
    SetCorrection(correction, 2, 1, {-3, 7});
    dark.SetActive(true);
    dark.SetState(State::stTransmitCorrectionData);
    auto image = Image(zk::ibpfMono16, 2, 1, {0, 0});
    ASSERT_EQ(Run(dark, image.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*image), (std::vector<int>{0xFFFD, 7}));
}

// Calibrate, store, reload into a fresh layout, apply: the same pixels.
TEST_F(Corrections, StoredCorrectionsReloadToTheSamePixels) {
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat field" : "dark current");
        zk::CImageLayout2D correction(zk::ibpfMono32);
        std::unique_ptr<zk::CFltPixelCorrectionBase> filter;
        uint32_t minimum = 0;
        if (flat) {
            // The member minimumGain exists only on the flat-field class, so it is set through the
            // concrete pointer before the base-class unique_ptr takes ownership.
            auto* f = new zk::CFltFlatField(&correction);
            f->minimumGain = &minimum;
            filter.reset(f);
        } else {
            filter = std::make_unique<zk::CFltDarkCurrent>(&correction);
        }
        // The offsets are not zero, so the images corrected later match only if the offsets
        // survive storage along with the samples.
        auto calibration = Image(zk::ibpfMono8, 3, 2, {100, 120, 90, 80, 110, 130},
                                 {{zk::kAttributeOffsetX, 4}, {zk::kAttributeOffsetY, 6}});
        Calibrate(*filter, {calibration.get()});
        const std::vector<int> pixels = {100, 101, 102, 103, 104, 105};
        filter->SetState(State::stOn);
        // The result with the correction image still in memory is the reference for the reloaded
        // one.
        auto direct =
            Image(zk::ibpfMono8, 3, 2, pixels, {{zk::kAttributeOffsetX, 4}, {zk::kAttributeOffsetY, 6}});
        ASSERT_EQ(Run(*filter, direct.get()), zk::iprApplied);

        const uint16_t entry = flat ? zk::kFlatFieldEntry : zk::kDarkCurrentEntry;
        const auto stored = Entry(entry);
        // The block is an 8-byte prefix, a 272-byte correction header and one 16-bit value for
        // each of the 3 x 2 samples, 292 bytes in total.
        ASSERT_EQ(stored.size(), 8u + 272u + 2u * 6u);
        EXPECT_EQ(std::string(stored.begin(), stored.begin() + 4), "DAED");

        zk::CImageLayout2D reloaded(zk::ibpfMono32);
        zk::CDriverDataBlock block(driver_.get());
        // The last argument says whether the stored 16-bit samples are signed: true for dark
        // values, which must be sign-extended to 32 bits, false for gains.
        ASSERT_TRUE(block.LoadCorrectionImage(entry, reloaded, !flat));
        EXPECT_EQ(reloaded.GetWidth(), 3);
        EXPECT_EQ(reloaded.GetHeight(), 2);
        EXPECT_EQ(Correction(reloaded, !flat), Correction(correction, !flat));
        std::unique_ptr<zk::CFltPixelCorrectionBase> again;
        if (flat)
            again = std::make_unique<zk::CFltFlatField>(&reloaded);
        else
            again = std::make_unique<zk::CFltDarkCurrent>(&reloaded);
        again->SetActive(true);
        again->SetState(State::stOn);
        auto later =
            Image(zk::ibpfMono8, 3, 2, pixels, {{zk::kAttributeOffsetX, 4}, {zk::kAttributeOffsetY, 6}});
        ASSERT_EQ(Run(*again, later.get()), zk::iprApplied);
        // Equal pixels are the aim, so the two results are compared with each other and not with
        // fixed numbers.
        EXPECT_EQ(Samples(*later), Samples(*direct));
    }
}

TEST_F(Corrections, SixteenBitFlatFieldGainsSurviveStorageSaturated) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltFlatField flat(&correction);
    uint32_t minimum = 0;
    flat.minimumGain = &minimum;
    auto calibration = Image(zk::ibpfMono16, 2, 1, {30000, 30000});
    Calibrate(flat, {calibration.get()});
    // For 16-bit data a gain of 1.0 is 65536, one more than a stored 16-bit sample can hold. A
    // plain cast would store 0 and turn the corrected image black.
    EXPECT_EQ(Correction(correction, false), (std::vector<int64_t>{65536, 65536})) << "1.0 in memory";
    zk::CImageLayout2D reloaded(zk::ibpfMono32);
    zk::CDriverDataBlock block(driver_.get());
    ASSERT_TRUE(block.LoadCorrectionImage(zk::kFlatFieldEntry, reloaded, false));
    EXPECT_EQ(Correction(reloaded, false), (std::vector<int64_t>{65535, 65535}))
        << "saturated, not wrapped to 0";
    zk::CFltFlatField again(&reloaded);
    again.SetActive(true);
    again.SetState(State::stOn);
    auto image = Image(zk::ibpfMono16, 2, 1, {40000, 1000});
    ASSERT_EQ(Run(again, image.get()), zk::iprApplied);
    // 40000 * 65535 / 65536 is 39999.4 and truncates to 39999. The loss is at most one step here,
    // the price of the saturated gain.
    EXPECT_EQ(Samples(*image), (std::vector<int>{39999, 999})) << "gain just below 1.0";
}

TEST_F(Corrections, DarkValuesOutsideInt16AreSaturatedWhenStored) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    auto calibration = Image(zk::ibpfMono16, 2, 1, {0, 65534});
    Calibrate(dark, {calibration.get()});
    // The mean is 65534 / 2 = 32767. These values still fit a signed 16-bit sample, so they are
    // the reference for a case without saturation.
    EXPECT_EQ(Correction(correction, true), (std::vector<int64_t>{-32767, 32767}));
    auto wide = Image(zk::ibpfMono16, 4, 1, {0, 0, 0, 65535});
    Calibrate(dark, {wide.get()});
    // The mean is 65535 / 4 = 16383, which leaves 49152 for the last pixel. The image in memory
    // keeps that value, as the correction itself works on 32 bits.
    EXPECT_EQ(Correction(correction, true), (std::vector<int64_t>{-16383, -16383, -16383, 65535 - 16383}));
    zk::CImageLayout2D reloaded(zk::ibpfMono32);
    zk::CDriverDataBlock block(driver_.get());
    ASSERT_TRUE(block.LoadCorrectionImage(zk::kDarkCurrentEntry, reloaded, true));
    // 49152 is past the largest signed 16-bit value and comes back as 32767. Wrapping would give
    // -16384 and brighten the pixel instead of darkening it.
    EXPECT_EQ(Correction(reloaded, true), (std::vector<int64_t>{-16383, -16383, -16383, 32767}));
}

TEST_F(Corrections, TooManyAttributesComputeButStoreNothing) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltDarkCurrent dark(&correction);
    // Sets 33 attributes, one more than the stored header has room for. The log message counts 35,
    // the number present when the block is to be written.
    for (int key = 100; key < 133; ++key)
        correction.SetAttribute(key, key);
    auto calibration = Image(zk::ibpfMono8, 2, 1, {4, 8});
    log_.Start();
    Calibrate(dark, {calibration.get()});
    EXPECT_NE(log_.Text().find(
                  "DarkCurrent: Too many attributes(35) detected while there is only storage space for 32"),
              std::string::npos);
    // The correction in memory stays usable although nothing was stored: the mean of 4 and 8 is 6.
    // The entry below is still empty, so no partial block was written.
    EXPECT_EQ(Correction(correction, true), (std::vector<int64_t>{-2, 2}));
    EXPECT_EQ(driver_->GetBinaryDataSize(zk::kDarkCurrentEntry), 0u);
}

// ---- stored blocks -----------------------------------------------------------------

void Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t v) {
    // Grows the block with zero bytes when the field lies past its end, so a block can be built
    // from an empty vector; an existing block keeps its size and the field is overwritten.
    if (bytes.size() < at + 4)
        bytes.resize(at + 4);
    // Writes the lowest byte first, the order of the stored format, whatever the byte order of the
    // machine.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A "DAED" block of W x H samples 1, 2, 3, ... with the header fields given.
std::vector<unsigned char> DaedBlock(uint32_t w, uint32_t h, uint32_t format = 11, uint32_t attributes = 1,
                                     uint32_t samples = 0xFFFFFFFF) {
    // The default means as many samples as the header promises. A row passes another number to
    // make header and payload disagree.
    if (samples == 0xFFFFFFFF)
        samples = w * h;
    // The 272 header bytes are four 32-bit fields (width, height, format, attribute count) and
    // room for 32 attributes of 8 bytes each: 16 + 256. The samples start behind that room even
    // when fewer attributes are used.
    std::vector<unsigned char> bytes(8 + 272 + 2 * samples, 0);
    Put32(bytes, 0, zk::kCorrectionTagDAED);
    Put32(bytes, 4, 8);
    Put32(bytes, 8, w);
    Put32(bytes, 12, h);
    Put32(bytes, 16, format);
    Put32(bytes, 20, attributes);
    // The first attribute slot: the key at offset 24, its value at 28. It gives the X offset 3,
    // which the load test looks for.
    Put32(bytes, 24, zk::kAttributeOffsetX);
    Put32(bytes, 28, 3);
    for (uint32_t i = 0; i < samples; ++i) {
        bytes[8 + 272 + 2 * i] = static_cast<unsigned char>(i + 1);
        bytes[8 + 272 + 2 * i + 1] = 0;
    }
    return bytes;
}

TEST_F(Corrections, AllThreeTagsLoad) {
    zk::CDriverDataBlock block(driver_.get());
    // 0x12345678 with header length 0 and 0x00FF00FF with 8: payload at offset 8.
    for (uint32_t tag : {zk::kCorrectionTagOffset, zk::kCorrectionTagPlain}) {
        std::vector<unsigned char> bytes;
        Put32(bytes, 0, tag);
        Put32(bytes, 4, tag == zk::kCorrectionTagOffset ? 0 : 8);
        // 0xFFFE is -2 when read as signed, so the sample shows whether loading extends the sign.
        for (uint16_t s : {uint16_t(5), uint16_t(0xFFFE), uint16_t(7), uint16_t(9)}) {
            bytes.push_back(static_cast<unsigned char>(s));
            bytes.push_back(static_cast<unsigned char>(s >> 8));
        }
        driver_->SaveBinaryData(zk::kDarkCurrentEntry, bytes.data(), bytes.size());
        uint64_t size = 0;
        uint32_t readTag = 0;
        // Read returns a pointer to the payload behind the prefix and reports the size of the
        // payload alone: four samples of 2 bytes, without the 8 prefix bytes.
        const unsigned char* payload = block.Read(zk::kDarkCurrentEntry, size, readTag);
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(size, 8u);
        EXPECT_EQ(readTag, tag);
        EXPECT_EQ(payload[0], 5);

        zk::CImageLayout2D correction(zk::ibpfMono32);
        ASSERT_TRUE(block.LoadCorrectionImage(zk::kDarkCurrentEntry, correction, true));
        zk::CFltDarkCurrent dark(&correction);
        dark.SetActive(true);
        dark.SetState(State::stOn);
        // These two tags carry samples but no width or height, so the loaded values have no shape
        // yet. This 2 x 2 image has as many pixels as there are samples and provides it.
        auto image = Image(zk::ibpfMono8, 2, 2, {10, 10, 10, 10});
        ASSERT_EQ(Run(dark, image.get()), zk::iprApplied) << "the first image gives the geometry";
        EXPECT_EQ(correction.GetWidth(), 2);
        // 10 - 5 = 5, 10 + 2 = 12, 10 - 7 = 3 and 10 - 9 = 1, so the samples are laid out line by
        // line in their stored order.
        EXPECT_EQ(Samples(*image), (std::vector<int>{5, 12, 3, 1}));
    }
    // The DAED block brings its own geometry and attributes, so width and offset are known
    // directly after loading, before an image is seen.
    const auto daed = DaedBlock(2, 1);
    driver_->SaveBinaryData(zk::kFlatFieldEntry, daed.data(), daed.size());
    zk::CImageLayout2D correction(zk::ibpfMono32);
    ASSERT_TRUE(block.LoadCorrectionImage(zk::kFlatFieldEntry, correction, false));
    EXPECT_EQ(correction.GetWidth(), 2);
    int x = 0;
    EXPECT_TRUE(correction.GetAttribute(zk::kAttributeOffsetX, x));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(Correction(correction, false), (std::vector<int64_t>{1, 2}));
}

struct HostileBlock {
    const char* guards;
    std::vector<unsigned char> bytes;
};

// Takes the block by value and returns the changed copy, so calls can be nested to alter several
// fields of one block.
std::vector<unsigned char> With(std::vector<unsigned char> bytes, size_t at, uint32_t v) {
    Put32(bytes, at, v);
    return bytes;
}
std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

class HostileBlocks : public Corrections, public ::testing::WithParamInterface<HostileBlock> {};

// Stores a malformed block and loads it over a correction image that already has content. Both
// Read and LoadCorrectionImage must refuse, and geometry, samples and attributes must stay as set,
// so a bad entry cannot leave a half-written correction image.
TEST_P(HostileBlocks, AreRefusedAndChangeNothing) {
    const auto& bytes = GetParam().bytes;
    driver_->SaveBinaryData(zk::kDarkCurrentEntry, bytes.data(), bytes.size());
    zk::CImageLayout2D correction(zk::ibpfMono32);
    SetCorrection(correction, 2, 2, {1, -2, 3, -4});
    // A single attribute, so the count at the end shows both a lost one and one taken over from
    // the refused block.
    correction.SetAttribute(zk::kAttributeOffsetY, 9);
    zk::CDriverDataBlock block(driver_.get());
    uint64_t size = 0;
    uint32_t tag = 0;
    log_.Start();
    // The tests on the header length and on the correction header are part of Read itself, so it
    // returns null even for blocks whose 8-byte prefix is well formed.
    EXPECT_EQ(block.Read(zk::kDarkCurrentEntry, size, tag), nullptr);
    EXPECT_FALSE(block.LoadCorrectionImage(zk::kDarkCurrentEntry, correction, true));
    EXPECT_NE(log_.Text().find("zk::CDriverDataBlock::Read: Binary data entry 2"), std::string::npos);
    EXPECT_EQ(correction.GetWidth(), 2);
    EXPECT_EQ(correction.GetHeight(), 2);
    EXPECT_EQ(Correction(correction, true), (std::vector<int64_t>{1, -2, 3, -4}));
    EXPECT_EQ(correction.GetAttributes().size(), 1u);
}

// DaedBlock(2, 2) has 288 bytes, far less than a header length of 100000. For the offset tag the
// header length is added to 8, and 8 + 0xFFFFFFF8 wraps to 0 in 32 bits. The last two rows aim at
// the sample count: 0xFFFFFFFF squared wraps to 1 and 0x10000 squared to 0, and either would seem
// to fit the payload unless the product is formed in 64 bits or the factors are bounded first.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileBlocks,
    ::testing::Values(HostileBlock{"shorter than the prefix", {'D', 'A', 'E', 'D', 8}},
                      HostileBlock{"unknown tag", With(DaedBlock(2, 2), 0, 0x11223344)},
                      HostileBlock{"header length past the end", With(DaedBlock(2, 2), 4, 100000)},
                      HostileBlock{"header length inside the prefix", With(DaedBlock(2, 2), 4, 3)},
                      HostileBlock{"offset tag with huge header length",
                                   With(With(DaedBlock(2, 2), 0, zk::kCorrectionTagOffset), 4, 0xFFFFFFF8)},
                      HostileBlock{"payload shorter than the correction header",
                                   Cut(DaedBlock(2, 2), 8 + 271)},
                      HostileBlock{"33 attributes", With(DaedBlock(2, 2), 20, 33)},
                      HostileBlock{"huge attribute count", With(DaedBlock(2, 2), 20, 0xFFFFFFFF)},
                      HostileBlock{"format other than Mono32", With(DaedBlock(2, 2), 16, 2)},
                      HostileBlock{"more samples than the payload", DaedBlock(4, 4, 11, 1, 15)},
                      HostileBlock{"width x height overflowing",
                                   With(With(DaedBlock(2, 2), 8, 0xFFFFFFFF), 12, 0xFFFFFFFF)},
                      HostileBlock{"samples of a 32-bit wrapped size",
                                   With(With(DaedBlock(2, 2), 8, 0x10000), 12, 0x10000)}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- flat field ----------------------------------------------------------------------

struct FlatCase {
    const char* guards;
    std::vector<int> calibration; // 4 x 1, Mono8
    // Expected gains with 256 as 1.0: the mean of the calibration image times 256, divided by the
    // pixel's average and truncated.
    std::vector<int64_t> gains;
    uint32_t mode;
    uint32_t minimumGain; // set after the calibration when not 1
    bool reverseX;
    std::vector<int> image;
    std::vector<int> expected;
};

class FlatFieldTable : public Corrections, public ::testing::WithParamInterface<FlatCase> {};

// Calibrates with one grey image, compares the gains, then corrects a second image with the row's
// mode and mirroring. These settings are made after the calibration, so the gains do not depend on
// them.
TEST_P(FlatFieldTable, GainsAndCorrection) {
    const FlatCase& c = GetParam();
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltFlatField flat(&correction);
    uint32_t minimum = 0;
    // The filter keeps a pointer to this variable. Calibration writes the smallest gain through it
    // and mode 1 reads it, so the test can replace the value in between.
    flat.minimumGain = &minimum;
    auto calibration = Image(zk::ibpfMono8, 4, 1, c.calibration);
    Calibrate(flat, {calibration.get()});
    EXPECT_EQ(Correction(correction, false), c.gains);
    if (c.minimumGain != 1)
        minimum = c.minimumGain;
    flat.correctionMode = c.mode;
    flat.reverseX = c.reverseX;
    flat.SetState(State::stOn);
    auto image = Image(zk::ibpfMono8, 4, 1, c.image);
    ASSERT_EQ(Run(flat, image.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*image), c.expected);
}

// The mean 150 gives 150 * 256 / 100 = 384 and 150 * 256 / 200 = 192. With mode 1 the expected
// pixels follow 100 * 384 / 256 = 150, then 150 * 255 / 192 = 199, truncated after each step; 230
// gives 172 and then 228. In the mirrored row the mean is 550 / 4 = 137 and the gains 350 and 140;
// the first pixel takes the last column's gain, 100 * 140 / 256 = 54.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlatFieldTable,
    ::testing::Values(FlatCase{"mean 150: gains 384 and 192",
                               {100, 200, 100, 200},
                               {384, 192, 384, 192},
                               0,
                               1,
                               false,
                               {100, 200, 255, 0},
                               {150, 150, 255, 0}},
                      FlatCase{"an averaged 0 divides by 1",
                               {0, 100, 100, 200},
                               {100 * 256, 256, 256, 128},
                               0,
                               1,
                               false,
                               {1, 50, 50, 50},
                               {100, 50, 50, 25}},
                      FlatCase{"mode 1 normalises to the minimum gain",
                               {100, 200, 100, 200},
                               {384, 192, 384, 192},
                               1,
                               192,
                               false,
                               {100, 230, 200, 200},
                               {199, 228, 255, 199}},
                      FlatCase{"mode 1 with the start value 0 corrects in mode 0",
                               {100, 200, 100, 200},
                               {384, 192, 384, 192},
                               1,
                               0,
                               false,
                               {100, 200, 255, 0},
                               {150, 150, 255, 0}},
                      FlatCase{"mode 1 with no grey calibration (all ones) corrects in mode 0",
                               {100, 200, 100, 200},
                               {384, 192, 384, 192},
                               1,
                               0xFFFFFFFF,
                               false,
                               {100, 200, 255, 0},
                               {150, 150, 255, 0}},
                      FlatCase{"reverse X reads the gain of the mirrored column",
                               {100, 100, 100, 250},
                               {350, 350, 350, 140},
                               0,
                               1,
                               true,
                               {100, 100, 100, 100},
                               {54, 136, 136, 136}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Corrections, FlatFieldMinimumGainIsTheSmallestGrey) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltFlatField flat(&correction);
    uint32_t minimum = 0;
    flat.minimumGain = &minimum;
    auto calibration = Image(zk::ibpfMono8, 4, 1, {100, 200, 100, 200});
    Calibrate(flat, {calibration.get()});
    // The brightest pixels get the smallest gain: 150 * 256 / 200 = 192.
    EXPECT_EQ(minimum, 192u);
    // With Bayer data each colour has its own mean. Here one colour is 100 and the other 200
    // throughout, so the gains are 256, and writing their minimum would change the 192 from above.
    auto bayer = Image(zk::ibpfMono8, 4, 1, {100, 200, 100, 200}, {{zk::kAttributeBayerParity, 0}});
    Calibrate(flat, {bayer.get()});
    EXPECT_EQ(minimum, 192u) << "a Bayer calibration leaves the cell";
}

TEST_F(Corrections, FlatFieldBayerAoiAtAnOddOffsetUsesMosaicColours) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    zk::CFltFlatField flat(&correction);
    flat.calibrationAoiMode = zk::CFltFlatField::amUseAoi;
    flat.calibrationAoi = {1, 1, 2, 1};
    // Parity 1: line 1 is G B G B; the AOI holds B (x 1) and G (x 2).
    auto calibration =
        Image(zk::ibpfMono8, 4, 2, {10, 20, 30, 40, 50, 60, 70, 80}, {{zk::kAttributeBayerParity, 1}});
    Calibrate(flat, {calibration.get()});
    // Red has no sample in the AOI: mean 1. Green mean 70, blue mean 60.
    const std::vector<int64_t> expected = {1 * 256 / 10,  70 * 256 / 20, 1 * 256 / 30,  70 * 256 / 40,
                                           70 * 256 / 50, 60 * 256 / 60, 70 * 256 / 70, 60 * 256 / 80};
    EXPECT_EQ(Correction(correction, false), expected);
}

// Correction AOI against a 4 x 2 image at sensor offset (2, 1); gains of 2.0.
struct AoiCase {
    const char* guards;
    // Given in sensor coordinates, like the offsets of the image and of the correction image.
    zk::CorrectionAoi aoi;
    std::vector<int> expected;
};

class FlatFieldAoi : public Corrections, public ::testing::WithParamInterface<AoiCase> {};

TEST_P(FlatFieldAoi, OnlyTheOverlapChanges) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    // The correction image is larger than the image and starts elsewhere, at (1, 0). The gains are
    // the same at each position, so a changed pixel shows where the correction was applied, not
    // which gain was read.
    SetCorrection(correction, 6, 3, std::vector<int64_t>(18, 512));
    correction.SetAttribute(zk::kAttributeOffsetX, 1);
    correction.SetAttribute(zk::kAttributeOffsetY, 0);
    zk::CFltFlatField flat(&correction);
    flat.SetActive(true);
    flat.SetState(State::stOn);
    flat.correctionAoiMode = zk::CFltFlatField::amUseAoi;
    flat.correctionAoi = GetParam().aoi;
    auto image = Image(zk::ibpfMono8, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8},
                       {{zk::kAttributeOffsetX, 2}, {zk::kAttributeOffsetY, 1}});
    // An AOI that misses the image, or is empty, still counts as applied; the pixels just stay as
    // they are.
    ASSERT_EQ(Run(flat, image.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*image), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlatFieldAoi,
    ::testing::Values(AoiCase{"whole image", {2, 1, 4, 2}, {2, 4, 6, 8, 10, 12, 14, 16}},
                      AoiCase{"partly outside, top left", {0, 0, 4, 2}, {2, 4, 3, 4, 5, 6, 7, 8}},
                      AoiCase{"partly outside, bottom right", {5, 2, 9, 9}, {1, 2, 3, 4, 5, 6, 7, 16}},
                      AoiCase{"wholly outside", {7, 0, 3, 3}, {1, 2, 3, 4, 5, 6, 7, 8}},
                      AoiCase{"empty", {3, 1, 0, 2}, {1, 2, 3, 4, 5, 6, 7, 8}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Corrections, FlatFieldReverseYAndLineScan) {
    zk::CImageLayout2D correction(zk::ibpfMono32);
    // The gains are 1.0, 2.0, 3.0 and 4.0, all different, so each output pixel tells which gain it
    // used.
    SetCorrection(correction, 2, 2, {256, 512, 768, 1024});
    zk::CFltFlatField flat(&correction);
    flat.SetActive(true);
    flat.SetState(State::stOn);
    flat.reverseY = true;
    auto image = Image(zk::ibpfMono8, 2, 2, {10, 10, 10, 10});
    ASSERT_EQ(Run(flat, image.get()), zk::iprApplied);
    // Mirrored in Y, the first image line uses the second gain line: 30, 40 and then 10, 20. With
    // X mirrored too the order is fully reversed.
    EXPECT_EQ(Samples(*image), (std::vector<int>{30, 40, 10, 20}));
    flat.reverseX = true;
    image = Image(zk::ibpfMono8, 2, 2, {10, 10, 10, 10});
    ASSERT_EQ(Run(flat, image.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*image), (std::vector<int>{40, 30, 20, 10}));

    // Line scan: one gain line, reverse Y not applied, mode 1 ignored.
    SetCorrection(correction, 2, 1, {256, 512});
    correction.SetAttribute(zk::kAttributeLineScan, 1);
    // A minimum other than 0 matters here: with 0 the filter would fall back to mode 0 anyway, and
    // the row would not show that line scan ignores mode 1. reverseY is still true from above for
    // the same purpose.
    uint32_t minimum = 100;
    flat.minimumGain = &minimum;
    flat.correctionMode = 1;
    flat.reverseX = false;
    image = Image(zk::ibpfMono8, 2, 3, {10, 10, 20, 20, 30, 30}, {{zk::kAttributeLineScan, 1}});
    ASSERT_EQ(Run(flat, image.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*image), (std::vector<int>{10, 20, 20, 40, 30, 60}));
}

TEST(FlatFieldIntersectAoi, OverlapOrEmpty) {
    using A = zk::CorrectionAoi;
    const A r = zk::CFltFlatField::IntersectAoi(A{0, 0, 10, 10}, A{5, 2, 10, 3});
    EXPECT_EQ(r.x, 5u);
    EXPECT_EQ(r.y, 2u);
    EXPECT_EQ(r.width, 5u);
    EXPECT_EQ(r.height, 3u);
    // Rectangles that only touch share no pixel: the first ends before column 4, where the second
    // begins.
    EXPECT_EQ(zk::CFltFlatField::IntersectAoi(A{0, 0, 4, 4}, A{4, 0, 4, 4}).width, 0u);
    // The right edge is 0xFFFFFFF0 + 0xFFFFFFF0 = 0x1FFFFFFE0, which needs 33 bits.
    EXPECT_EQ(zk::CFltFlatField::IntersectAoi(A{0xFFFFFFF0u, 0, 0xFFFFFFF0u, 1}, A{0, 0, 8, 1}).width, 0u)
        << "no 32-bit wrap of x + width";
}

// ---- whole lines: the vector loops and their tails ------------------------------------

// Widths around the vector lengths (tails of every size, 1-wide lines), 8
// and 16 bit, corrections across the whole range: every pixel against the
// rule computed here in 64 bits.
using filtertest::Targets;

struct LineCase {
    const char* guards;
    int format;
    bool reverseX;
};

// Compares whole lines with results computed pixel by pixel. The values come from a small
// generator seeded from the width, so a failing width gives the same data on the next run.
class CorrectionLines : public Corrections, public ::testing::WithParamInterface<LineCase> {
protected:
    // A deterministic mix of ordinary and extreme values.
    static uint32_t Next(uint32_t& state) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after a short period, so they are dropped; 24
        // bits remain.
        return state >> 8;
    }
};

// No correction copy is attached, so the 32-bit values are used, including dark values that exceed
// the range of the pixels.
TEST_P(CorrectionLines, DarkCurrentSubtractsAndClampsEveryPixel) {
    const LineCase& c = GetParam();
    const int max = (1 << zk::CImageLayout2D::GetChannelBitDepth(c.format, 0)) - 1;
    for (int width : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 63, 65, 100}) {
        const int height = 3;
        uint32_t state = static_cast<uint32_t>(width);
        std::vector<int64_t> dark;
        std::vector<int> pixels, expected;
        for (int i = 0; i < width * height; ++i) {
            const uint32_t r = Next(state);
            // Values just past the pixel range and far outside it. They drive the result to 0 or
            // to the maximum, and a difference formed in too narrow a type would wrap instead.
            const int64_t extreme[4] = {-int64_t(max) - 7, int64_t(max) + 9, -1000000, 1000000};
            // One value in eight is an extreme one, chosen by the next two bits; the others are
            // spread over -max to max.
            const int64_t d = (r & 7) == 0 ? extreme[(r >> 3) & 3] : int64_t(r % (2 * max + 1)) - max;
            const int p = static_cast<int>((r >> 5) % (max + 1));
            dark.push_back(d);
            pixels.push_back(p);
            // The rule, in 64 bits: subtract first, then clamp to the depth of the format, which
            // for 10 or 12 bits is less than the 16-bit sample could hold.
            expected.push_back(static_cast<int>(std::clamp<int64_t>(p - d, 0, max)));
        }
        zk::CImageLayout2D correction(zk::ibpfMono32);
        SetCorrection(correction, width, height, dark);
        zk::CFltDarkCurrent filter(&correction);
        filter.SetActive(true);
        filter.SetState(State::stOn);
        auto image = Image(c.format, width, height, pixels);
        ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
        EXPECT_EQ(Samples(*image), expected) << "width " << width;
    }
}

// On every vector target; at width 2501 the rows prefetch ahead into the
// following lines of their block.
TEST_P(CorrectionLines, FlatFieldMultipliesEveryPixelIn64Bits) {
    const LineCase& c = GetParam();
    const int bits = zk::CImageLayout2D::GetChannelBitDepth(c.format, 0);
    const uint64_t max = (uint64_t(1) << bits) - 1;
    for (int64_t target : Targets())
        for (int width : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 63, 65, 100, 2501}) {
            // Restricts Highway's dispatch to one target, so each version of the loop that this
            // machine can run is tested in turn.
            hwy::SetSupportedTargetsForTest(target);
            SCOPED_TRACE(hwy::TargetName(target));
            const int height = width > 1000 ? 40 : 3; // 40: blocks of several lines
            uint32_t state = static_cast<uint32_t>(width) * 7u;
            std::vector<int64_t> gains;
            std::vector<int> pixels;
            for (int i = 0; i < width * height; ++i) {
                const uint32_t r = Next(state);
                // Mostly gains near 1.0; some at 2^16 and above (the 64-bit
                // products), at 2^(2 bits) and the largest value.
                const uint64_t one = uint64_t(1) << bits;
                const uint64_t extreme[4] = {65536 + r % 1000,
                                             std::min<uint64_t>(one * one - 1 + (r & 1), 0xFFFFFFFFu),
                                             0xFFFFFFFFu, r % 3};
                // Mostly 0.5 to just under 1.5 as a gain, so results fall on both sides of the
                // clamp; one in sixteen is extreme. 0xFFFFFFFF times a 16-bit pixel needs 48 bits.
                gains.push_back(int64_t((r & 15) == 0 ? extreme[(r >> 4) & 3] : one / 2 + r % one));
                pixels.push_back(static_cast<int>((r >> 3) % (max + 1)));
            }
            zk::CImageLayout2D correction(zk::ibpfMono32);
            SetCorrection(correction, width, height, gains);
            std::vector<int> expected;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Mirroring in X picks the gain from the other end of the same line; the pixel
                    // itself stays in its column.
                    const uint64_t g = uint64_t(gains[size_t(y * width + (c.reverseX ? width - 1 - x : x))]);
                    // The multiplication binds tighter than the shift, so the full product is
                    // shifted. Shifting the gain first would lose its fraction.
                    const uint64_t p = uint64_t(pixels[size_t(y * width + x)]) * g >> bits;
                    expected.push_back(static_cast<int>(std::min(p, max)));
                }
            zk::CFltFlatField filter(&correction);
            filter.SetActive(true);
            filter.SetState(State::stOn);
            filter.reverseX = c.reverseX;
            auto image = Image(c.format, width, height, pixels);
            ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
            EXPECT_EQ(Samples(*image), expected) << "width " << width;
        }
    // Passing 0 lifts the restriction, so tests that run later choose their target freely again.
    hwy::SetSupportedTargetsForTest(0);
}

// The bit depth sets what counts as 1.0: 256 for 8-bit, 4096 for 12-bit and 65536 for 16-bit
// samples. The rows therefore differ in shift and clamp, not just in the sample type.
INSTANTIATE_TEST_SUITE_P(Formats, CorrectionLines,
                         ::testing::Values(LineCase{"8-bit samples", zk::ibpfMono8, false},
                                           LineCase{"8-bit, gain line mirrored", zk::ibpfMono8, true},
                                           LineCase{"12-bit in 16-bit samples", zk::ibpfMono12, false},
                                           LineCase{"16-bit, gain line mirrored", zk::ibpfMono16, true},
                                           LineCase{"10-bit samples", zk::ibpfMono10, true}),
                         [](const auto& info) { return std::to_string(info.index); });

// ---- dark-current rows: one run, line by line, line scan ----------------------------------

struct RowsCase {
    const char* guards;
    int format;
    int copyBytes; // 0: the 32-bit image, else the narrow copy's sample size
    int pad;       // bytes of padding at the end of each image line
    int dx, dy;    // the image's offset in a larger correction image
    int lineScan;  // 0 area, 1 one line for all, 2 Bayer: two alternating lines
};

// gtest finds this overload through the struct's namespace and prints the description for a
// failing case in place of the raw bytes of the struct.
void PrintTo(const RowsCase& c, std::ostream* os) {
    *os << c.guards;
}

// Covers how image lines and value lines lie in memory: one run without gaps, lines with padding,
// an offset into a larger correction image, and line scan with one or two value lines.
class DarkCurrentRows : public Corrections, public ::testing::WithParamInterface<RowsCase> {
protected:
    static uint32_t Next(uint32_t& state) {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Images of odd width tall enough for several line blocks (some starting on
// odd lines) on every vector target: every pixel against the rule computed
// here, the padding of the image lines untouched. At width 1501 the blocks
// hold runs and lines long enough for the 8-bit loop that prefetches ahead
// (and its end, where it stops prefetching).
TEST_P(DarkCurrentRows, EveryPixelOnEveryTargetAndNothingBeyondTheLines) {
    const RowsCase& c = GetParam();
    const int max = (1 << zk::CImageLayout2D::GetChannelBitDepth(c.format, 0)) - 1;
    const int bytes = max > 255 ? 2 : 1, containerMax = bytes == 2 ? 65535 : 255;
    // The range of the dark values decides which copy the filter builds: what fits int8 gives
    // 1-byte samples, what fits int16 gives 2-byte ones. For the 32-bit case the range of a
    // million either way fits neither.
    const int64_t low = c.copyBytes == 1 ? -128 : c.copyBytes == 2 ? -32768 : -1000000;
    const int64_t high = c.copyBytes == 1 ? 127 : c.copyBytes == 2 ? 32767 : 1000000;
    for (int64_t target : Targets()) {
        hwy::SetSupportedTargetsForTest(target);
        for (int width : {1, 33, 101, 1501}) {
            // Keeps the number of pixels near 70000 for each width: 1 gives 70003 lines, 33 gives
            // 2124 and 1501 gives 49.
            const int height = 70000 / width + 3;
            SCOPED_TRACE(testing::Message() << hwy::TargetName(target) << ", " << width << "x" << height);
            // With an offset the correction image is also wider on the right, by two columns, so
            // its lines do not follow each other without a gap and values must be fetched line by
            // line.
            const int cw = width + c.dx + (c.dx ? 2 : 0);
            // Line scan needs one value line, or two for Bayer; an area image needs its own
            // height, plus the offset and a spare line when it is shifted.
            const int ch = c.lineScan == 1 ? 1 : c.lineScan == 2 ? 2 : height + c.dy + (c.dy ? 1 : 0);
            uint32_t state = static_cast<uint32_t>(width * 7 + c.copyBytes);
            std::vector<int64_t> dark(static_cast<size_t>(cw) * ch);
            for (int64_t& d : dark) {
                const uint32_t r = Next(state);
                d = (r & 7) == 0 ? ((r >> 3) & 1 ? low : high) : low + int64_t(r % uint32_t(high - low + 1));
            }
            dark[0] = low; // the copy is exactly as wide as the case says
            zk::CImageLayout2D correction(zk::ibpfMono32);
            SetCorrection(correction, cw, ch, dark);
            if (c.lineScan)
                correction.SetAttribute(zk::kAttributeLineScan, 1);

            zk::CImageLayout2D image(c.format);
            // The buffer is installed for a wider image and the width is reduced afterwards. The
            // line pitch stays, so the extra columns become the padding of each line; pad counts
            // bytes and is divided by the sample size.
            driver_->InstallLayoutBuffer(&image, c.format, width + c.pad / bytes, height, 0, 0, 0, 0, false);
            image.SetWidth(width);
            ASSERT_EQ(image.GetLinePitch(0), (width + c.pad / bytes) * bytes);
            // Fills the buffer, padding included, with a known byte before the pixels are set.
            std::memset(image.GetBufferPointer(), 0xA5, image.GetDataSize());
            std::vector<int> pixels, expected;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint32_t r = Next(state);
                    // One pixel in 32 has the largest value the sample can hold, which for 10-bit
                    // data is 65535 and not 1023. The result must still be clamped to 1023.
                    const int p = (r & 31) == 1 ? containerMax : static_cast<int>(r % uint32_t(max + 1));
                    // The value line for this image line: the single one, the one of equal parity
                    // for Bayer, or the line at the vertical offset.
                    const int line = c.lineScan == 1 ? 0 : c.lineScan == 2 ? (y & 1) : c.dy + y;
                    const int64_t d = dark[static_cast<size_t>(line) * cw + c.dx + x];
                    pixels.push_back(p);
                    expected.push_back(static_cast<int>(std::clamp<int64_t>(p - d, 0, max) & containerMax));
                }
            SetSamples(image, pixels);
            image.SetAttribute(zk::kAttributeOffsetX, c.dx);
            image.SetAttribute(zk::kAttributeOffsetY, c.dy);
            if (c.lineScan)
                image.SetAttribute(zk::kAttributeLineScan, 1);
            // The parity attribute is what makes the filter treat line-scan data as two
            // alternating lines.
            if (c.lineScan == 2)
                image.SetAttribute(zk::kAttributeBayerParity, 1);
            // A snapshot of the whole buffer, taken after the pixels and before the filter runs,
            // to compare the padding with.
            const std::vector<unsigned char> before(image.GetBufferPointer(),
                                                    image.GetBufferPointer() + image.GetDataSize());

            zk::CFltDarkCurrent filter(&correction);
            zk::CCorrectionCopy copy;
            if (c.copyBytes)
                filter.AttachCorrectionCopy(&copy);
            filter.SetActive(true);
            filter.SetState(State::stOn);
            ASSERT_EQ(Run(filter, &image), zk::iprApplied);
            if (c.copyBytes) {
                // Shows that the intended path ran: equal pixels alone would not tell a narrow
                // copy from the 32-bit image.
                EXPECT_EQ(copy.sampleBytes, c.copyBytes);
            }
            EXPECT_EQ(Samples(image), expected);
            int touched = 0;
            // Visits only the bytes behind the last pixel of each line, up to the pitch. A vector
            // loop that stores a full vector for a partial tail would be counted here.
            for (int y = 0; y < height; ++y)
                for (int i = width * bytes; i < image.GetLinePitch(0); ++i) {
                    const size_t at = static_cast<size_t>(y) * image.GetLinePitch(0) + i;
                    touched += image.GetBufferPointer()[at] != before[at];
                }
            EXPECT_EQ(touched, 0) << "padding bytes written";
        }
    }
    hwy::SetSupportedTargetsForTest(0);
}

// The rows pair each sample size with copies of 1 and 2 bytes and with the 32-bit values, and
// change the layout around them. Padded or shifted rows break the single run, so line ends have to
// be handled for each line and not just once at the end of the image.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DarkCurrentRows,
    ::testing::Values(
        RowsCase{"8-bit, int8 copy, lines without a gap: one run, its tail at the very end", zk::ibpfMono8, 1,
                 0, 0, 0, 0},
        RowsCase{"8-bit, int8 copy, padded image lines: line by line, padding kept", zk::ibpfMono8, 1, 7, 0,
                 0, 0},
        RowsCase{"8-bit, int8 copy, wider correction image: value lines from the offset", zk::ibpfMono8, 1, 0,
                 3, 2, 0},
        RowsCase{"8-bit, int16 copy, one run", zk::ibpfMono8, 2, 0, 0, 0, 0},
        RowsCase{"8-bit, 32-bit values, one run", zk::ibpfMono8, 0, 0, 0, 0, 0},
        RowsCase{"8-bit, 32-bit values, offset in a wider correction image", zk::ibpfMono8, 0, 0, 1, 3, 0},
        RowsCase{"10-bit, int8 copy: clamped at 1023, one run", zk::ibpfMono10, 1, 0, 0, 0, 0},
        RowsCase{"12-bit, int16 copy, padded lines", zk::ibpfMono12, 2, 6, 0, 0, 0},
        RowsCase{"16-bit, int8 copy, offset", zk::ibpfMono16, 1, 0, 2, 1, 0},
        RowsCase{"16-bit, 32-bit values, padded lines", zk::ibpfMono16, 0, 4, 0, 0, 0},
        RowsCase{"8-bit line scan: the one value line for every line", zk::ibpfMono8, 1, 0, 0, 0, 1},
        RowsCase{"8-bit Bayer line scan: even and odd lines from their own value line, blocks from odd lines",
                 zk::ibpfMono8, 1, 0, 0, 0, 2},
        RowsCase{"16-bit Bayer line scan, padded, 32-bit values", zk::ibpfMono16, 0, 2, 0, 0, 2}),
    [](const auto& info) { return std::to_string(info.index); });

// ---- the narrow copy of the correction image ---------------------------------------------

namespace narrow {

uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

struct NarrowCase {
    const char* guards;
    int format;
    bool reverseX;
    bool reverseY;
};

// Runs both filters with an attached copy on short and long lines. The dark test ignores the
// mirroring flags; the flat-field test uses them.
class NarrowCopyLines : public Corrections, public ::testing::WithParamInterface<NarrowCase> {};

// Dark values spanning the whole int8 or int16 range and pixels up to the
// container's largest value: every pixel against the rule computed here.
TEST_P(NarrowCopyLines, DarkCurrentThroughTheInt8AndInt16Copies) {
    const NarrowCase& c = GetParam();
    const int max = (1 << zk::CImageLayout2D::GetChannelBitDepth(c.format, 0)) - 1;
    const int containerMax = max > 255 ? 65535 : 255;
    for (int bytes : {1, 2}) {
        // Range of the values for this copy size. Both ends are drawn on purpose, as -128 and
        // -32768 have no positive counterpart in their own type and fail where a value is negated
        // before it is widened.
        const int64_t low = bytes == 1 ? -128 : -32768, high = bytes == 1 ? 127 : 32767;
        for (int width : {1, 7, 16, 17, 31, 33, 64, 65, 100}) {
            const int height = 3;
            uint32_t state = static_cast<uint32_t>(width * 3 + bytes);
            std::vector<int64_t> dark;
            std::vector<int> pixels, expected;
            for (int i = 0; i < width * height; ++i) {
                const uint32_t r = Next(state);
                const int64_t extreme[4] = {low, high, 0, -1};
                const int64_t d =
                    (r & 7) == 0 ? extreme[(r >> 3) & 3] : low + int64_t(r % uint32_t(high - low + 1));
                const int p = (r & 31) == 1 ? containerMax : static_cast<int>((r >> 5) % uint32_t(max + 1));
                dark.push_back(d);
                pixels.push_back(p);
                // The result is clamped to the depth first, so a pixel above the depth, such as
                // 65535 in a 10-bit image, comes out as 1023 at most.
                expected.push_back(static_cast<int>(
                    static_cast<uint16_t>(std::clamp<int64_t>(p - d, 0, max)) & containerMax));
            }
            dark[0] = low; // the range is reached, so the copy is exactly this wide
            pixels[0] = 0;
            // The first expected value must be computed again, as dark value and pixel were
            // replaced: 0 - (-128) gives 128, and 0 - (-32768) is clamped to the maximum except
            // where 16 bits hold it.
            expected[0] = static_cast<int>(std::clamp<int64_t>(-low, 0, max));
            zk::CImageLayout2D correction(zk::ibpfMono32);
            SetCorrection(correction, width, height, dark);
            zk::CFltDarkCurrent filter(&correction);
            zk::CCorrectionCopy copy;
            // The copy belongs to the caller and the filter refers to it. It is filled when the
            // filter first corrects an image, so its sample size is known after Run.
            filter.AttachCorrectionCopy(&copy);
            filter.SetActive(true);
            filter.SetState(State::stOn);
            auto image = Image(c.format, width, height, pixels);
            ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
            // A copy of the wrong size, or none at all, could still give correct pixels, so the
            // size is checked on its own.
            EXPECT_EQ(copy.sampleBytes, bytes) << "width " << width;
            EXPECT_EQ(Samples(*image), expected) << "width " << width << ", " << bytes << "-byte copy";
        }
    }
}

// Gains up to 65535 (0, 1.0, the largest, 2^(2 bits) - 1 where it fits),
// mirrored either way, pixels up to the container's largest value, on every
// vector target; at width 2501 the rows prefetch ahead into the following
// lines of their block.
TEST_P(NarrowCopyLines, FlatFieldThroughThe16BitCopy) {
    const NarrowCase& c = GetParam();
    const int bits = zk::CImageLayout2D::GetChannelBitDepth(c.format, 0);
    const uint64_t max = (uint64_t(1) << bits) - 1;
    const int containerMax = bits > 8 ? 65535 : 255;
    const uint64_t one = uint64_t(1) << bits;
    for (int64_t target : Targets())
        for (int width : {1, 7, 16, 17, 31, 33, 64, 65, 100, 2501}) {
            hwy::SetSupportedTargetsForTest(target);
            SCOPED_TRACE(hwy::TargetName(target));
            const int height = width > 1000 ? 40 : 3; // 40: blocks of several lines
            uint32_t state = static_cast<uint32_t>(width) * 11u;
            std::vector<int64_t> gains;
            std::vector<int> pixels;
            for (int i = 0; i < width * height; ++i) {
                const uint32_t r = Next(state);
                const uint64_t extreme[4] = {0, 65535, std::min<uint64_t>(one * one - 1, 65535),
                                             std::min<uint64_t>(one, 65535)};
                // Gains are capped at 65535 because one larger value would rule out the 16-bit
                // copy. For 16-bit pixels 1.0 is 65536 and does not fit, so the nearest value
                // stands in for it.
                gains.push_back(int64_t((r & 7) == 0 ? extreme[(r >> 3) & 3]
                                                     : std::min<uint64_t>(one / 2 + r % one, 65535)));
                pixels.push_back((r & 31) == 1 ? containerMax : static_cast<int>((r >> 5) % (max + 1)));
            }
            // Puts the largest 16-bit gain into each run, whatever the generator delivers. Treated
            // as signed it would be -1, so it also checks that the copy is read as unsigned.
            gains[0] = 65535;
            zk::CImageLayout2D correction(zk::ibpfMono32);
            SetCorrection(correction, width, height, gains);
            std::vector<int> expected;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Both directions can be mirrored: the gain then comes from the opposite line,
                    // the opposite column or both, while the result is listed in image order.
                    const int gy = c.reverseY ? height - 1 - y : y, gx = c.reverseX ? width - 1 - x : x;
                    const uint64_t g = uint64_t(gains[size_t(gy * width + gx)]);
                    const uint64_t p = uint64_t(pixels[size_t(y * width + x)]) * g >> bits;
                    expected.push_back(static_cast<int>(std::min(p, max)));
                }
            zk::CFltFlatField filter(&correction);
            zk::CCorrectionCopy copy;
            filter.AttachCorrectionCopy(&copy);
            filter.SetActive(true);
            filter.SetState(State::stOn);
            filter.reverseX = c.reverseX;
            filter.reverseY = c.reverseY;
            auto image = Image(c.format, width, height, pixels);
            ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
            // Gains have one narrow form, 2 bytes; even a line of a single pixel goes through it.
            EXPECT_EQ(copy.sampleBytes, 2) << "width " << width;
            EXPECT_EQ(Samples(*image), expected) << "width " << width;
        }
    hwy::SetSupportedTargetsForTest(0);
}

// Deeper formats leave less room for gains in 16 bits: the largest gain 65535 is almost 256 for
// 8-bit data, almost 16 for 12-bit and just under 1.0 for 16-bit.
INSTANTIATE_TEST_SUITE_P(Formats, NarrowCopyLines,
                         ::testing::Values(NarrowCase{"8-bit samples", zk::ibpfMono8, false, false},
                                           NarrowCase{"8-bit, mirrored both ways", zk::ibpfMono8, true, true},
                                           NarrowCase{"10-bit, mirrored in Y", zk::ibpfMono10, false, true},
                                           NarrowCase{"12-bit samples", zk::ibpfMono12, false, false},
                                           NarrowCase{"14-bit, mirrored in X", zk::ibpfMono14, true, false},
                                           NarrowCase{"16-bit, mirrored in X", zk::ibpfMono16, true, false}),
                         [](const auto& info) { return std::to_string(info.index); });

} // namespace narrow

// Every way the correction image changes between two corrections: the
// second correction must use the new values (a stale narrow copy applies the
// old ones), computed here from the 32-bit image as it is then.
TEST_F(Corrections, EveryWriterOfTheCorrectionImageRenewsTheNarrowCopy) {
    constexpr int w = 8, h = 2;
    // A repeating pattern of five values around base: ramp(4, 7) gives -10, -3, 4, 11, 18, which
    // fits int8.
    auto ramp = [](int base, int step) {
        std::vector<int64_t> v;
        for (int i = 0; i < w * h; ++i)
            v.push_back(base + step * (i % 5) - 2 * step);
        return v;
    };
    // Pixels from 60 to 199. With the first ramp neither clamp is reached, 60 - 18 = 42 and 199 +
    // 10 = 209, so a wrong dark value shows in the result.
    auto pixelsOf = [](int seed) {
        std::vector<int> p;
        for (int i = 0; i < w * h; ++i)
            p.push_back(60 + (i * 37 + seed * 11) % 140);
        return p;
    };
    struct Row {
        const char* guards;
        // Changes the correction image of `filter` (owner's layout `correction`, shared `copy`).
        std::function<void(zk::CFltDarkCurrent& filter, zk::CImageLayout2D& correction,
                           zk::CCorrectionCopy& copy)>
            write;
        int copyBytes; // of the copy after the change
    };
    const std::vector<Row> rows = {
        {"a write through GetCorrectionLayout()",
         [&](zk::CFltDarkCurrent& filter, zk::CImageLayout2D&, zk::CCorrectionCopy&) {
             // Asking the filter for its layout is enough to have the copy renewed; the row makes
             // no call to Changed().
             auto* values = reinterpret_cast<int32_t*>(filter.GetCorrectionLayout()->GetBufferPointer());
             for (int i = 0; i < w * h; ++i)
                 values[i] = -values[i] + 3;
         },
         1},
        {"the owner writing its layout and calling Changed()",
         [&](zk::CFltDarkCurrent&, zk::CImageLayout2D& correction, zk::CCorrectionCopy& copy) {
             // Here the owner writes to its own layout, which the filter cannot notice, so
             // Changed() has to follow the write.
             reinterpret_cast<int32_t*>(correction.GetBufferPointer())[5] = 100;
             copy.Changed();
         },
         1},
        {"values past int8: a 16-bit copy",
         [&](zk::CFltDarkCurrent& filter, zk::CImageLayout2D&, zk::CCorrectionCopy&) {
             // One value outside -128 to 127 is enough to widen the samples of the whole copy.
             reinterpret_cast<int32_t*>(filter.GetCorrectionLayout()->GetBufferPointer())[3] = -300;
         },
         2},
        {"values past int16: the 32-bit image again",
         [&](zk::CFltDarkCurrent& filter, zk::CImageLayout2D&, zk::CCorrectionCopy&) {
             // 40000 is past the int16 range, so no narrow copy can hold the image; its sample
             // size becomes 0 and the 32-bit values are used.
             reinterpret_cast<int32_t*>(filter.GetCorrectionLayout()->GetBufferPointer())[9] = 40000;
         },
         0},
        {"the filter calibrating",
         [&](zk::CFltDarkCurrent& filter, zk::CImageLayout2D&, zk::CCorrectionCopy&) {
             auto a = Image(zk::ibpfMono8, w, h, pixelsOf(1)), b = Image(zk::ibpfMono8, w, h, pixelsOf(2));
             Calibrate(filter, {a.get(), b.get()});
             // Calibration leaves the filter in a calibration state; corrections need stOn.
             filter.SetState(State::stOn);
         },
         1},
        {"another filter sharing the image and the copy calibrating",
         [&](zk::CFltDarkCurrent&, zk::CImageLayout2D& correction, zk::CCorrectionCopy& copy) {
             // A second filter on the same image and the same copy. What it calibrates must reach
             // the first filter through the shared copy, although the first one takes no part in
             // it.
             zk::CFltDarkCurrent other(&correction);
             other.AttachCorrectionCopy(&copy);
             auto a = Image(zk::ibpfMono8, w, h, pixelsOf(3));
             Calibrate(other, {a.get()});
         },
         1},
        {"AverageCorrectionLayout called alone",
         [&](zk::CFltDarkCurrent& filter, zk::CImageLayout2D&, zk::CCorrectionCopy&) {
             // The division is unsigned: -10 is read as 4294967286 and becomes 1431655762, far
             // past int16, which is why no narrow copy is expected afterwards.
             filter.AverageCorrectionLayout(driver_->GetLogWriter(), 3);
         },
         // The averaged image holds sums: negative values become large ones.
         0},
        {"CalculateCorrectionImageGrey called alone",
         [&](zk::CFltDarkCurrent& filter, zk::CImageLayout2D&, zk::CCorrectionCopy&) {
             filter.CalculateCorrectionImageGrey({}, driver_->GetLogWriter(), 256);
         },
         1},
        {"the owner reinstalling a wider buffer without Changed()",
         [&](zk::CFltDarkCurrent&, zk::CImageLayout2D& correction, zk::CCorrectionCopy&) {
             // Two blocks of 16 values fill the image of 16 x 2. A corrected image 8 pixels wide
             // uses the first half of each line, so its second line starts at value 16, not at 8.
             std::vector<int64_t> values = ramp(-20, 9), more = ramp(30, -3);
             values.insert(values.end(), more.begin(), more.end());
             // The geometry has changed, so the filter must notice without being told that the
             // copy no longer matches the image.
             SetCorrection(correction, 2 * w, h, values);
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.guards);
        zk::CImageLayout2D correction(zk::ibpfMono32);
        SetCorrection(correction, w, h, ramp(4, 7));
        zk::CFltDarkCurrent filter(&correction);
        zk::CCorrectionCopy copy;
        filter.AttachCorrectionCopy(&copy);
        // Corrects one image and compares it with values read from the correction image at that
        // moment. The line length comes from the correction image, since one row makes it wider
        // than the corrected image.
        auto expect = [&](int seed) {
            filter.SetActive(true);
            filter.SetState(State::stOn);
            const std::vector<int64_t> values = Correction(correction, true);
            const std::vector<int> pixels = pixelsOf(seed);
            std::vector<int> expected;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    expected.push_back(static_cast<int>(std::clamp<int64_t>(
                        pixels[size_t(y * w + x)] - values[size_t(y * correction.GetWidth() + x)], 0, 255)));
            auto image = Image(zk::ibpfMono8, w, h, pixels);
            ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
            EXPECT_EQ(Samples(*image), expected);
        };
        // This first correction builds the copy; without it there would be nothing that could go
        // stale.
        expect(5);
        EXPECT_EQ(copy.sampleBytes, 1) << "the first correction built an 8-bit copy";
        const std::vector<int64_t> before = Correction(correction, true);
        row.write(filter, correction, copy);
        // A row that left the values unchanged would pass even with a stale copy.
        ASSERT_NE(Correction(correction, true), before) << "the row changes the image";
        // A different seed gives different pixels, so the second result cannot be a repeat of the
        // first.
        expect(6);
        EXPECT_EQ(copy.sampleBytes, row.copyBytes);
    }
}

// The same for the 16-bit gains of the flat field.
TEST_F(Corrections, EveryWriterOfTheGainImageRenewsTheNarrowCopy) {
    constexpr int w = 8, h = 2, bits = 12;
    // Gains in steps of 97, where 4096 is 1.0 for 12-bit data: gainsOf(4000) runs from 4000 to
    // 4582, about 0.98 to 1.12.
    auto gainsOf = [](int base) {
        std::vector<int64_t> v;
        for (int i = 0; i < w * h; ++i)
            v.push_back(base + 97 * (i % 7));
        return v;
    };
    // Pixels from 1000 to 2999. With the first gains the largest result is about 3354, below the
    // clamp at 4095, so a stale gain is not hidden by it.
    auto pixelsOf = [](int seed) {
        std::vector<int> p;
        for (int i = 0; i < w * h; ++i)
            p.push_back(1000 + (i * 173 + seed * 31) % 2000);
        return p;
    };
    struct Row {
        const char* guards;
        std::function<void(zk::CFltFlatField& filter, zk::CImageLayout2D& correction,
                           zk::CCorrectionCopy& copy)>
            write;
        int copyBytes;
    };
    const std::vector<Row> rows = {
        {"a write through GetCorrectionLayout()",
         [&](zk::CFltFlatField& filter, zk::CImageLayout2D&, zk::CCorrectionCopy&) {
             // Nearly doubles the gain of one pixel, from 4194 to 8000, which still fits 16 bits.
             reinterpret_cast<uint32_t*>(filter.GetCorrectionLayout()->GetBufferPointer())[2] = 8000;
         },
         2},
        {"the owner writing its layout and calling Changed()",
         [&](zk::CFltFlatField&, zk::CImageLayout2D& correction, zk::CCorrectionCopy& copy) {
             // A gain of 1 is 1 / 4096, so this pixel becomes 0.
             reinterpret_cast<uint32_t*>(correction.GetBufferPointer())[7] = 1;
             copy.Changed();
         },
         2},
        {"gains past 16 bits: the 32-bit image again",
         [&](zk::CFltFlatField& filter, zk::CImageLayout2D&, zk::CCorrectionCopy&) {
             // 70000 exceeds 65535, so the copy cannot hold the gain and the filter goes back to
             // the 32-bit image. A truncated copy would apply 4464 instead.
             reinterpret_cast<uint32_t*>(filter.GetCorrectionLayout()->GetBufferPointer())[4] = 70000;
         },
         0},
        {"a grey calibration",
         [&](zk::CFltFlatField& filter, zk::CImageLayout2D&, zk::CCorrectionCopy&) {
             auto a = Image(zk::ibpfMono12, w, h, pixelsOf(1));
             // The gains stay well inside 16 bits: with pixels from 1000 to 2999 a mean of at most
             // 2999 gives no more than 2999 * 4096 / 1000 = 12283.
             Calibrate(filter, {a.get()});
         },
         2},
        {"the owner reinstalling a wider buffer without Changed()",
         [&](zk::CFltFlatField&, zk::CImageLayout2D& correction, zk::CCorrectionCopy&) {
             // The second block starts at 5000 and forms the second line of the wider image, so
             // reading with the old line length would pick gains of the first block.
             std::vector<int64_t> gains = gainsOf(3000), more = gainsOf(5000);
             gains.insert(gains.end(), more.begin(), more.end());
             SetCorrection(correction, 2 * w, h, gains);
         },
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.guards);
        zk::CImageLayout2D correction(zk::ibpfMono32);
        SetCorrection(correction, w, h, gainsOf(4000));
        zk::CFltFlatField filter(&correction);
        zk::CCorrectionCopy copy;
        filter.AttachCorrectionCopy(&copy);
        auto expect = [&](int seed) {
            filter.SetActive(true);
            filter.SetState(State::stOn);
            const std::vector<int64_t> gains = Correction(correction, false);
            const std::vector<int> pixels = pixelsOf(seed);
            std::vector<int> expected;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The gain is looked up with the line length of the correction image, the
                    // pixel with that of the image; the two differ after the buffer was replaced
                    // by a wider one.
                    const uint64_t p = uint64_t(pixels[size_t(y * w + x)]) *
                                           uint64_t(gains[size_t(y * correction.GetWidth() + x)]) >>
                                       bits;
                    expected.push_back(static_cast<int>(std::min<uint64_t>(p, 4095)));
                }
            auto image = Image(zk::ibpfMono12, w, h, pixels);
            ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
            EXPECT_EQ(Samples(*image), expected);
        };
        expect(5);
        EXPECT_EQ(copy.sampleBytes, 2);
        const std::vector<int64_t> before = Correction(correction, false);
        row.write(filter, correction, copy);
        // As for the dark values, the second correction proves something only if the gains really
        // differ from those the copy was built from.
        ASSERT_NE(Correction(correction, false), before) << "the row changes the image";
        expect(6);
        EXPECT_EQ(copy.sampleBytes, row.copyBytes);
    }
}

} // namespace
