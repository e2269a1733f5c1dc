// The Bayer filter through the filter frame on a driver object: output
// formats per input, the size rules and their fallbacks, the white-balance
// AOI and calibration, the failures that pass the input on without keeping
// a buffer, and two filters sharing one engine.
#include "AppTestSupport.h"

#include "driver/Buffer.h"
#include "driver/ProcHead.h"
#include "filters/FltBayer.h"
#include "filters/bayer/BayerKernels.h"
#include "filters/bayer/BayerMosaicConversion.h"
#include "ipp/ipp_demosaic.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace drivertest;

// The lambda runs during static initialisation, before gtest starts a test, so the thread count of
// 4 is already set when the filters first run. The bool itself is not read; it only gives the call
// a place at namespace scope.
const bool kSmallTeam = [] {
    omp_set_num_threads(4);
    return true;
}();

// Members are destroyed in reverse order of declaration: the request goes before the driver it
// came from, the driver before its device, and the device before the log whose writer it was
// given. Reordering them changes that chain. gtest builds a fresh fixture for each test, so the
// engine carries state between filters of one test but not from one test to the next.
class BayerFilter : public ::testing::Test {
protected:
    // Each step needs the one before it: the log writer goes into the options before the device is
    // built from them, the driver is built on the device, and the request is taken from the
    // finished driver.
    BayerFilter() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }

    // A Bayer input of random samples below 2^bits (or `fill` when set).
    std::unique_ptr<zk::CImageLayout2D> Input(int format, int w, int h, int parity, uint32_t seed = 1,
                                              int fill = -1) {
        auto layout = std::make_unique<zk::CImageLayout2D>(format);
        EXPECT_TRUE(driver_->InstallLayoutBuffer(layout.get(), format, w, h, 0, 0, 0, 0, false));
        // A negative parity leaves attribute 0 unset, which is how a test gets an input without a
        // Bayer pattern. A value outside 0 to 3, such as 7, is stored as it stands so that the
        // filter has to reject it.
        if (parity >= 0)
            layout->SetAttribute(0, parity);
        const int bits = zk::CImageLayout2D::GetChannelBitDepth(format);
        // The seed fixes the sample sequence, so two calls with the same format, size and seed
        // give identical images. The shared-engine test relies on this when it compares a run with
        // a reference made earlier from another buffer.
        std::mt19937 rng(seed);
        for (int y = 0; y < h; ++y) {
            // The pitch counts bytes, so the line offset is added to the byte pointer first and
            // the cast to 16-bit words comes afterwards. Padding at the end of a line is not
            // written.
            uint8_t* line = layout->GetBufferPointer() + static_cast<size_t>(y) * layout->GetLinePitch(0);
            for (int x = 0; x < w; ++x) {
                // Random samples are masked to the depth: 12 bits give the mask 0xFFF, so at most
                // 4095. A fill value is not masked, which lets a test put 0xFFFF into a 12-bit
                // image; for 8-bit formats the cast below keeps its low byte.
                const uint32_t v = fill >= 0 ? static_cast<uint32_t>(fill) : rng() & ((1u << bits) - 1);
                if (bits == 8)
                    line[x] = static_cast<uint8_t>(v);
                else
                    reinterpret_cast<uint16_t*>(line)[x] = static_cast<uint16_t>(v);
            }
        }
        return layout;
    }

    // The result starts as iprSkipped, so an iprApplied or iprFailed seen by a test was set by
    // Execute. The returned layout is either the input itself or another one holding a buffer; in
    // the second case the caller has to unlock that buffer when done with it.
    zk::CImageLayout2D* Run(zk::CFltBayer& filter, zk::CImageLayout2D* layout, int32_t& result) {
        result = zk::iprSkipped;
        return filter.Execute(driver_.get(), request_.get(), layout, result);
    }

    // The bytes of w x h pixels of `layout`, line by line.
    static std::vector<uint8_t> Pixels(const zk::CImageLayout2D& layout) {
        std::vector<uint8_t> out;
        // Only the pixels of a line are taken, not its padding, so two images with different
        // pitches compare equal when their samples do. A 9 pixel line of RGB888Packed gives 27
        // bytes. Only plane 0 is asked for its pixel pitch, so this suits mono and packed formats.
        const int bytes = layout.GetWidth() * zk::CImageLayout2D::GetPixelPitch(layout.GetPixelFormat(), 0);
        for (int y = 0; y < layout.GetHeight(); ++y) {
            const uint8_t* p = layout.GetBufferPointer() + static_cast<size_t>(y) * layout.GetLinePitch(0);
            out.insert(out.end(), p, p + bytes);
        }
        return out;
    }

    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
    // Filters hold this by address and several may share it, so it has to outlive them. It does,
    // because the filters are locals of the test bodies and the fixture is destroyed after those
    // return.
    zk::BayerMosaicConversion engine_;
    std::vector<zk::CImageLayout2D*> scratch_;
};

TEST_F(BayerFilter, OutputFormatFollowsTheInputDepth) {
    struct Row {
        int input, wanted, produced;
        const char* fault;
    };
    // Each row asks for a format and names the one that must come out, with the mistake it guards
    // against as text. The input depth wins over the wish: Mono12 with RGBx888Packed wanted gives
    // RGB121212Packed, while the choice between mono and colour is kept.
    const Row rows[] = {
        {zk::ibpfMono8, zk::ibpfMono12, zk::ibpfMono8, "8-bit data in a 12-bit mono image"},
        {zk::ibpfMono8, zk::ibpfRGB121212Packed, zk::ibpfRGBx888Packed, "8-bit data in 16-bit words"},
        {zk::ibpfMono8, zk::ibpfRGB888Packed, zk::ibpfRGB888Packed, "a fitting format changed"},
        {zk::ibpfMono12, zk::ibpfRGBx888Packed, zk::ibpfRGB121212Packed, "12-bit data cut to 8"},
        {zk::ibpfMono12, zk::ibpfMono8, zk::ibpfMono12, "12-bit luminance cut to 8"},
        {zk::ibpfMono10, zk::ibpfRGB888Planar, zk::ibpfRGB101010Packed, "10-bit planar"},
        {zk::ibpfMono14, zk::ibpfMono16, zk::ibpfMono14, "14-bit data labelled 16"},
        {zk::ibpfMono16, zk::ibpfRGB101010Packed, zk::ibpfRGB161616Packed, "16-bit data labelled 10"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A new filter for each row keeps the output format chosen for one row from influencing
        // the next.
        zk::CFltBayer filter(&engine_, &scratch_);
        filter.SetOutputFormat(row.wanted);
        auto in = Input(row.input, 8, 6, 1);
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, in.get(), result);
        EXPECT_EQ(result, zk::iprApplied);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetPixelFormat(), row.produced);
        EXPECT_FALSE(out->HasAttribute(0)) << "the parity does not go on with colour data";
        // When the filter hands the input back there is no separate output buffer to release, and
        // the input still belongs to the unique_ptr.
        if (out != in.get())
            out->UnlockBuffer();
    }
}

// The reference comes from calling the kernel directly with the same parity and samples, so a
// difference points at the filter's own work: wrong parity, wrong pitch or gains other than 1. The
// odd size 9 x 7 brings in a last column and line without a partner.
TEST_F(BayerFilter, PixelsAreTheEnginesBilinearOfTheInput) {
    for (int parity = 0; parity < 4; ++parity)
        for (int format : {zk::ibpfMono8, zk::ibpfMono12}) {
            SCOPED_TRACE(testing::Message() << "parity " << parity << " format " << format);
            zk::CFltBayer filter(&engine_, &scratch_);
            auto in = Input(format, 9, 7, parity, 3u + parity);
            // What the kernel makes of the same samples, with unit gains.
            std::vector<uint8_t> want(9 * 7 * 6);
            // The buffer is sized for the wide case, 9 * 7 pixels of three 16-bit samples, 378
            // bytes with lines of 54. The 8-bit case uses lines of 27 and is cut to 189 bytes
            // afterwards, because the vector comparison also compares lengths. For Mono12 the
            // filter keeps its default output format.
            if (format == zk::ibpfMono8) {
                filter.SetOutputFormat(zk::ibpfRGB888Packed);
                zk::BayerLinear_8u(parity, 9, 7, in->GetBufferPointer(), in->GetLinePitch(0), want.data(), 27,
                                   3);
                want.resize(9 * 7 * 3);
            } else {
                zk::BayerLinear_16u(parity, 9, 7, reinterpret_cast<const uint16_t*>(in->GetBufferPointer()),
                                    in->GetLinePitch(0), reinterpret_cast<uint16_t*>(want.data()), 54, 3);
            }
            int32_t result = 0;
            zk::CImageLayout2D* out = Run(filter, in.get(), result);
            ASSERT_EQ(result, zk::iprApplied);
            EXPECT_EQ(Pixels(*out), want);
            out->UnlockBuffer();
        }
}

TEST_F(BayerFilter, SizeRulesAndFallbacks) {
    struct Row {
        const char* fault;
        int algorithm, rawToPlanes, outputFormat, w, h;
        int outWidth, outHeight, algorithmAfter;
    };
    // Halving rounds down, so 481 lines give 240, whereas raw to planes rounds the width up, 641
    // to 642. The last column tells two kinds of fallback apart: AHD on a 4 pixel wide image
    // rewrites the algorithm field to 0, while packed mode on 3 columns converts linearly at full
    // height but leaves the field at 3.
    const Row rows[] = {
        {"packed modes halve the height, an odd line dropped", 3, 0, zk::ibpfRGBx888Packed, 640, 481, 640,
         240, 3},
        {"linear packed likewise", 4, 0, zk::ibpfRGB888Packed, 640, 481, 640, 240, 4},
        {"planar packed output halves as well", 3, 0, zk::ibpfRGB888Planar, 640, 481, 640, 240, 3},
        {"planar linear packed", 4, 0, zk::ibpfRGBx888Planar, 640, 481, 640, 240, 4},
        {"raw to planes rounds an odd width up", 0, 1, zk::ibpfMono8, 641, 480, 642, 480, 0},
        {"AHD below 5 x 6 turns linear for good", 6, 0, zk::ibpfRGBx888Packed, 4, 100, 4, 100, 0},
        {"edge sensing on 3 x 3 reads nothing outside", 1, 0, zk::ibpfRGBx888Packed, 3, 3, 3, 3, 1},
        {"edge sensing plus on 4 x 4", 5, 0, zk::ibpfRGB888Packed, 4, 4, 4, 4, 5},
        {"packed on 3 columns falls back to linear", 3, 0, zk::ibpfRGB888Packed, 3, 8, 3, 8, 3},
        {"2 x 2 is converted", 0, 0, zk::ibpfRGBx888Packed, 2, 2, 2, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        zk::CFltBayer filter(&engine_, &scratch_);
        filter.SetOutputFormat(row.outputFormat);
        filter.algorithm = row.algorithm;
        filter.rawToPlanes = row.rawToPlanes;
        auto in = Input(zk::ibpfMono8, row.w, row.h, 2);
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, in.get(), result);
        ASSERT_EQ(result, zk::iprApplied);
        EXPECT_EQ(out->GetWidth(), row.outWidth);
        EXPECT_EQ(out->GetHeight(), row.outHeight);
        // The field is read back after Execute because the filter may change it during the run,
        // and such a change would then hold for later images too.
        EXPECT_EQ(filter.algorithm, row.algorithmAfter);
        out->UnlockBuffer();
    }
}

TEST_F(BayerFilter, FailuresPassTheInputOnAndKeepNoBuffer) {
    struct Row {
        const char* fault;
        int w, h, parity, outputFormat, algorithm;
        const char* logged;
    };
    // The logged text is searched for as a substring, so a row may give a whole message or just
    // its telling part. The rows cover a size, two parity, a mode and a format failure; the size
    // row has enough lines and fails on the width of 1 alone.
    const Row rows[] = {
        {"a 1 x 480 image was reported Applied", 1, 480, 0, zk::ibpfRGBx888Packed, 0,
         "zk::CFltBayer::DoExecute: ERROR!!! In oder to convert a Bayer image it should at least have a "
         "width "
         "and height of 2. Here we got: 1x480.\n"},
        {"no parity attribute", 8, 8, -1, zk::ibpfRGBx888Packed, 0,
         "is not supported by filter 'BayerConversion'"},
        {"a parity outside 0 to 3", 8, 8, 7, zk::ibpfRGBx888Packed, 0, "is not supported by filter"},
        {"planar output with edge sensing", 8, 8, 0, zk::ibpfRGB888Planar, 1,
         "Invalid Bayer conversion mode selected (1)"},
        {"an output the filter cannot make", 8, 8, 0, zk::ibpfYUV444Planar, 0,
         "Invalid output format(ibpfYUV444Planar) reached filter BayerConversion"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        zk::CFltBayer filter(&engine_, &scratch_);
        filter.SetOutputFormat(row.outputFormat);
        filter.algorithm = row.algorithm;
        auto in = Input(zk::ibpfMono8, row.w, row.h, row.parity);
        // The log is started after the input is built, right before Run, since the text is wanted
        // for the filter's messages.
        log_.Start();
        int32_t result = 0;
        EXPECT_EQ(Run(filter, in.get(), result), in.get());
        EXPECT_EQ(result, zk::iprFailed);
        EXPECT_NE(log_.Text().find(row.logged), std::string::npos) << log_.Text();
        // Passing the input on is not enough: a buffer already installed for the output has to be
        // given back on the failure path. That is also why this loop has no UnlockBuffer call.
        EXPECT_EQ(filter.GetOwnOutputLayout().GetBuffer(), nullptr);
    }
}

TEST_F(BayerFilter, WhiteBalanceAoiModes) {
    zk::CFltBayer filter(&engine_, &scratch_);
    // UpdateWhiteBalanceAoi is called directly here, without Execute, so the test must supply the
    // current output itself. Its 640 x 480 size is what the three modes below are measured
    // against.
    filter.GetOwnOutputLayout().Allocate(zk::ibpfRGBx888Packed, 640, 480);
    filter.SetCurrentOutput(&filter.GetOwnOutputLayout());
    // The centred window is half the image in each direction and starts at a quarter: 640 / 4 =
    // 160 and 480 / 4 = 120, with 320 x 240 pixels.
    filter.wbAoiMode = zk::CFltBayer::wbamCentered;
    filter.UpdateWhiteBalanceAoi();
    EXPECT_EQ(filter.wbAoiX, 160);
    EXPECT_EQ(filter.wbAoiY, 120);
    EXPECT_EQ(filter.wbAoiWidth, 320);
    EXPECT_EQ(filter.wbAoiHeight, 240);
    filter.wbAoiMode = zk::CFltBayer::wbamUseAoi;
    // The start is limited first and the width then to what is left: 700 becomes 639, the last
    // column, and 640 - 639 leaves a width of 1 out of 50. The vertical range 10 to 29 fits and
    // must stay untouched.
    filter.wbAoiX = 700;
    filter.wbAoiWidth = 50;
    filter.wbAoiY = 10;
    filter.wbAoiHeight = 20;
    filter.UpdateWhiteBalanceAoi();
    EXPECT_EQ(filter.wbAoiX, 639);
    EXPECT_EQ(filter.wbAoiWidth, 1);
    EXPECT_EQ(filter.wbAoiY, 10);
    EXPECT_EQ(filter.wbAoiHeight, 20);
    // The fields still hold the narrow window of the previous step, so the full mode has to
    // overwrite them rather than limit them.
    filter.wbAoiMode = zk::CFltBayer::wbamFull;
    filter.UpdateWhiteBalanceAoi();
    EXPECT_EQ(filter.wbAoiWidth, 640);
    EXPECT_EQ(filter.wbAoiHeight, 480);
}

// Parity 1 mosaic with red r, greens g, blue b.
void FillRgb(zk::CImageLayout2D& in, uint32_t r, uint32_t g, uint32_t b) {
    for (int y = 0; y < in.GetHeight(); ++y)
        for (int x = 0; x < in.GetWidth(); ++x) {
            // Even lines run red, green and odd lines green, blue, so the top-left sample is red.
            // The layout must carry parity 1 for the filter to read it that way, and any format
            // other than Mono8 is written as 16-bit words.
            const uint32_t v = (y & 1) == 0 ? ((x & 1) == 0 ? r : g) : ((x & 1) == 0 ? g : b);
            uint8_t* line = in.GetBufferPointer() + static_cast<size_t>(y) * in.GetLinePitch(0);
            if (in.GetPixelFormat() == zk::ibpfMono8)
                line[x] = static_cast<uint8_t>(v);
            else
                reinterpret_cast<uint16_t*>(line)[x] = static_cast<uint16_t>(v);
        }
}

TEST_F(BayerFilter, CalibrationMeasuresOnceAndConvertsWithTheNewGains) {
    zk::CFltBayer filter(&engine_, &scratch_);
    filter.wbAoiMode = zk::CFltBayer::wbamFull;
    // The first argument requests a calibration, and the request must be gone after one image. The
    // gains passed here are 1, so the values read back further down can only come from the
    // measurement.
    filter.SetWhiteBalance(1, 1.0, 1.0, 1.0, 0.0, 1.0);
    auto in = Input(zk::ibpfMono14, 16, 12, 1);
    // This replaces the random samples from Input. The brightest channel is green, and the gains
    // raise the others to it: 4000 / 1000 = 4 for red and 4000 / 2000 = 2 for blue. These ratios
    // are exact in a double, so the test can compare with EXPECT_EQ.
    FillRgb(*in, 1000, 4000, 2000);
    int32_t result = 0;
    zk::CImageLayout2D* out = Run(filter, in.get(), result);
    ASSERT_EQ(result, zk::iprApplied);
    EXPECT_EQ(out->GetPixelFormat(), zk::ibpfRGB141414Packed);
    EXPECT_EQ(filter.GetCalibrationMode(), 0u) << "one shot";
    EXPECT_TRUE(filter.whiteBalanceResultReady);
    double r = 0, g = 0, b = 0;
    filter.GetGains(&r, &g, &b);
    EXPECT_EQ(r, 4.0);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(b, 2.0);
    // The same image converted with the measured gains: all channels 4000.
    const auto* p =
        reinterpret_cast<const uint16_t*>(out->GetBufferPointer() + 5 * out->GetLinePitch(0)) + 3 * 5;
    EXPECT_EQ(p[0], 4000);
    EXPECT_EQ(p[1], 4000);
    EXPECT_EQ(p[2], 4000);
    out->UnlockBuffer();
}

TEST_F(BayerFilter, AnEmptyWhiteBalanceAoiKeepsTheGains) {
    zk::CFltBayer filter(&engine_, &scratch_);
    filter.wbAoiMode = zk::CFltBayer::wbamUseAoi;
    filter.wbAoiX = 2;
    filter.wbAoiY = 2;
    // The window starts inside the image and has a height, so the zero width alone makes it empty.
    // The filter must keep it empty, not widen it to one pixel.
    filter.wbAoiWidth = 0;
    filter.wbAoiHeight = 4;
    filter.SetWhiteBalance(1, 1.5, 1.0, 1.25, 0.0, 1.0);
    auto in = Input(zk::ibpfMono8, 16, 12, 1);
    log_.Start();
    int32_t result = 0;
    zk::CImageLayout2D* out = Run(filter, in.get(), result);
    // A measurement without pixels does not fail the image: the conversion still runs with the old
    // gains, and the ready flag stays false so that nobody takes 1.5 and 1.25 for fresh results.
    EXPECT_EQ(result, zk::iprApplied);
    EXPECT_NE(log_.Text().find("holds no pixels"), std::string::npos);
    EXPECT_FALSE(filter.whiteBalanceResultReady);
    double r = 0, b = 0;
    filter.GetGains(&r, nullptr, &b);
    EXPECT_EQ(r, 1.5);
    EXPECT_EQ(b, 1.25);
    out->UnlockBuffer();
}

TEST_F(BayerFilter, TwoFiltersSharingOneEngineNeverMixTheirSettings) {
    // Each filter run alone on its own engine gives the reference.
    auto alone = [&](int format, double gain, int parity) {
        // The engine is declared before the filter and so destroyed after it. The pixels are
        // copied out before the buffer is unlocked, because the returned vector has to outlive the
        // filter, its engine and the input.
        zk::BayerMosaicConversion engine;
        zk::CFltBayer filter(&engine, &scratch_);
        // Packed RGB: every output byte is written (RGBx leaves byte 3).
        filter.SetOutputFormat(zk::ibpfRGB888Packed);
        filter.SetWhiteBalance(0, gain, 1.0, 1.0 / gain, 3.0, 1.0);
        auto in = Input(format, 12, 10, parity, 5);
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, in.get(), result);
        auto pixels = Pixels(*out);
        out->UnlockBuffer();
        return pixels;
    };
    const auto want8 = alone(zk::ibpfMono8, 1.5, 0);
    const auto want12 = alone(zk::ibpfMono12, 2.0, 3);
    zk::CFltBayer eight(&engine_, &scratch_), twelve(&engine_, &scratch_);
    eight.SetOutputFormat(zk::ibpfRGB888Packed);
    twelve.SetOutputFormat(zk::ibpfRGB888Packed);
    // The blue gain is written as the same expression that the reference uses, 1.0 / 1.5, so both
    // runs get the identical double. For the other filter 1.0 / 2.0 is exactly 0.5.
    eight.SetWhiteBalance(0, 1.5, 1.0, 1.0 / 1.5, 3.0, 1.0);
    twelve.SetWhiteBalance(0, 2.0, 1.0, 0.5, 3.0, 1.0);
    // The two filters take turns, so from the second run on the engine was last used with another
    // depth, parity and set of gains. Three rounds also show that a filter returns to its own
    // settings after the other has run.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Both tuples must have the same type for the braced list to be deduced, hence the int
        // casts around the formats. The tuples hold pointers, so the filters and references are
        // not copied.
        for (auto [filter, format, parity, want] : {std::tuple{&eight, int(zk::ibpfMono8), 0, &want8},
                                                    std::tuple{&twelve, int(zk::ibpfMono12), 3, &want12}}) {
            auto in = Input(format, 12, 10, parity, 5);
            int32_t result = 0;
            zk::CImageLayout2D* out = Run(*filter, in.get(), result);
            ASSERT_EQ(result, zk::iprApplied);
            EXPECT_EQ(Pixels(*out), *want) << "format " << format;
            out->UnlockBuffer();
        }
    }
}

TEST_F(BayerFilter, AdaptiveModesApplyTheGainsToTheMosaic) {
    // A flat mosaic v with red gain 2 and blue gain 3: every pixel is
    // B 3v, G v, R 2v whatever the algorithm, red at the third sample of a
    // pixel for 8- and 16-bit outputs alike.
    struct Case {
        int input, output, v;
    };
    // The values keep the largest product in range, 3 * 60 = 180 for 8 bits and 3 * 600 = 1800 for
    // 12, so clamping cannot hide a wrong gain.
    for (int algorithm : {1, 5, 6})
        for (Case c :
             {Case{zk::ibpfMono8, zk::ibpfRGBx888Packed, 60}, Case{zk::ibpfMono8, zk::ibpfRGB888Packed, 60},
              Case{zk::ibpfMono12, zk::ibpfRGB121212Packed, 600}}) {
            SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << " format " << c.output);
            zk::CFltBayer filter(&engine_, &scratch_);
            filter.SetOutputFormat(c.output);
            filter.algorithm = algorithm;
            filter.sharpeningGain = 0.0;
            filter.SetWhiteBalance(0, 2.0, 1.0, 3.0, 0.0, 1.0);
            auto in = Input(c.input, 12, 10, 3, 1, c.v);
            int32_t result = 0;
            zk::CImageLayout2D* out = Run(filter, in.get(), result);
            ASSERT_EQ(result, zk::iprApplied);
            const bool wide = c.input != zk::ibpfMono8;
            const int step = c.output == zk::ibpfRGBx888Packed ? 4 : 3;
            // The loops cover the whole image including its borders, where these algorithms lack
            // neighbours. For RGBx the step is 4 bytes and the fourth is not checked.
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 12; ++x) {
                    const uint8_t* line = out->GetBufferPointer() + y * out->GetLinePitch(0);
                    uint32_t p[3];
                    for (int k = 0; k < 3; ++k)
                        p[k] = wide ? reinterpret_cast<const uint16_t*>(line)[x * 3 + k] : line[x * step + k];
                    ASSERT_EQ(p[0], 3u * c.v) << x << "," << y;
                    ASSERT_EQ(p[1], 1u * c.v);
                    ASSERT_EQ(p[2], 2u * c.v);
                }
            out->UnlockBuffer();
        }
}

TEST_F(BayerFilter, AhdOutputIsThePrimitivesInBlueGreenRedOrder) {
    for (int format : {zk::ibpfMono8, zk::ibpfMono12}) {
        SCOPED_TRACE(format);
        zk::CFltBayer filter(&engine_, &scratch_);
        filter.algorithm = 6;
        filter.SetOutputFormat(format == zk::ibpfMono8 ? zk::ibpfRGB888Packed : zk::ibpfRGB121212Packed);
        auto in = Input(format, 10, 8, 0, 9);
        const bool wide = format != zk::ibpfMono8;
        const int bytes = wide ? 2 : 1;
        // The output lines are 10 * 3 samples, 30 or 60 bytes, and the work buffer has 30 lines of
        // 16 samples, 16 or 32 bytes each. In the swap below a 16-bit pixel takes 6 bytes, and
        // bytes 0 and 1 change places with 4 and 5, so each sample keeps its byte order.
        std::vector<uint8_t> want(10 * 8 * 3 * bytes), work(16 * 30 * bytes);
        if (wide)
            ASSERT_EQ(ippiDemosaicAHD_16u_C1C3R(reinterpret_cast<const Ipp16u*>(in->GetBufferPointer()),
                                                IppiRect{0, 0, 10, 8}, IppiSize{10, 8}, in->GetLinePitch(0),
                                                reinterpret_cast<Ipp16u*>(want.data()), 60, ippiBayerGRBG,
                                                reinterpret_cast<Ipp16u*>(work.data()), 32),
                      0);
        else
            ASSERT_EQ(ippiDemosaicAHD_8u_C1C3R(in->GetBufferPointer(), IppiRect{0, 0, 10, 8}, IppiSize{10, 8},
                                               in->GetLinePitch(0), want.data(), 30, ippiBayerGRBG,
                                               work.data(), 16),
                      0);
        // R,G,B from the primitive, B,G,R in the output.
        for (size_t i = 0; i < want.size(); i += 3 * bytes)
            for (int b = 0; b < bytes; ++b)
                std::swap(want[i + b], want[i + 2 * bytes + b]);
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, in.get(), result);
        ASSERT_EQ(result, zk::iprApplied);
        EXPECT_EQ(Pixels(*out), want);
        out->UnlockBuffer();
    }
}

TEST_F(BayerFilter, TwelveBitSamplesAboveTheDepthAreClamped) {
    zk::CFltBayer filter(&engine_, &scratch_);
    filter.SetWhiteBalance(0, 2.0, 1.0, 1.0, 0.0, 1.0);
    // Input stores the fill value unmasked, so the 12-bit image holds 65535 in each word. Blue has
    // gain 1 and must still come out as 4095, which shows that the limit does not depend on a gain
    // being applied; red has gain 2.
    auto in = Input(zk::ibpfMono12, 6, 6, 0, 1, 0xFFFF);
    int32_t result = 0;
    zk::CImageLayout2D* out = Run(filter, in.get(), result);
    ASSERT_EQ(result, zk::iprApplied);
    const auto* p = reinterpret_cast<const uint16_t*>(out->GetBufferPointer());
    EXPECT_EQ(p[0], 4095);
    EXPECT_EQ(p[2], 4095);
    out->UnlockBuffer();
}

} // namespace
