// The polarisation data filter on a driver object: the sub-image layouts
// of the 4 x 2 example, minimum and limited mean, the angle and degree of
// polarisation by their formulas, the pseudo-colour image through the HLS
// formula, linear interpolation, and the effective window on images smaller
// than the window (no write outside the output, no read outside the input).
#include "AppTestSupport.h"
#include "SimdTargets.h"

#include "driver/ImageBuffer.h"
#include "driver/ProcHead.h"
#include "filters/FltPolarizedDataExtraction.h"
#include "filters/FltPolarizedRows.h"
#include "imageproc/ImageProcFunc.h"

#include <gtest/gtest.h>
#include <hwy/highway.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace drivertest;
using Filter = zk::CFltPolarizedDataExtraction;

// Every test here runs the filter through this fixture: Input builds a mono image in a driver
// buffer, Run executes the filter and Get reads the result. Members are destroyed in reverse order
// of declaration, so the request goes before the driver, the driver before the device, and the log
// last, because the device is created with its writer.
class PolarizedFilter : public ::testing::Test {
protected:
    PolarizedFilter() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }

    // A w x h mono image of the given sample values (line by line).
    std::unique_ptr<zk::CImageLayout2D> Input(int format, int w, int h, const std::vector<int>& values) {
        // The values are taken at index y * w + x, so the vector must hold at least w * h entries.
        // Set writes them one at a time because the line pitch of the installed buffer may be
        // larger than the image width.
        auto layout = std::make_unique<zk::CImageLayout2D>(format);
        layout->Allocate(format, w, h);
        driver_->InstallLayoutBuffer(layout.get(), format, w, h, 1, 0, 0, 0, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Set(*layout, x, y, values[static_cast<size_t>(y * w + x)]);
        return layout;
    }
    static void Set(zk::CImageLayout2D& l, int x, int y, int v) {
        // The pitch is applied to a byte pointer before any cast to 16 bit, so x counts samples
        // while the line offset counts bytes. No plane offset is added, so this writes the first
        // plane only.
        unsigned char* line = l.GetBufferPointer() + static_cast<size_t>(y) * l.GetLinePitch(0);
        if (l.GetPixelFormat() == zk::ibpfMono8)
            line[x] = static_cast<unsigned char>(v);
        else
            reinterpret_cast<uint16_t*>(line)[x] = static_cast<uint16_t>(v);
    }
    static int Get(const zk::CImageLayout2D& l, int x, int y, int plane = 0) {
        // Unlike Set, this can read any plane, which the planar colour image needs. The sample
        // size follows the bit depth of channel 0: Mono10, Mono12 and Mono16 are read as 16-bit
        // words, Mono8 and the planes of RGB888Planar as bytes.
        const unsigned char* line = l.GetBufferPointer() + zk::GetLayoutChannelOffset(l, plane) +
                                    static_cast<size_t>(y) * l.GetLinePitch(plane);
        return zk::CImageLayout2D::GetChannelBitDepth(l.GetPixelFormat(), 0) > 8
                   ? reinterpret_cast<const uint16_t*>(line)[x]
                   : line[x];
    }
    // Flattens plane 0 line by line without the padding, in the same order Input takes its values,
    // so a whole result can be compared with a plain list.
    static std::vector<int> All(const zk::CImageLayout2D& l) {
        std::vector<int> v;
        for (int y = 0; y < l.GetHeight(); ++y)
            for (int x = 0; x < l.GetWidth(); ++x)
                v.push_back(Get(l, x, y));
        return v;
    }

    zk::CImageLayout2D* Run(Filter& filter, zk::CImageLayout2D* input, int32_t& result) {
        // Preset to a value no test expects, so that an Execute that never sets the result fails
        // the check instead of passing on a leftover. The pointer returned is the input itself
        // when the filter fails, otherwise the layout to read the result from.
        result = zk::iprSkipped;
        return filter.Execute(driver_.get(), request_.get(), input, result);
    }

    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
    zk::CImageLayout2D scratch_{zk::ibpfRGB888Packed};
};

TEST_F(PolarizedFilter, WindowModesOnTheExampleImage) {
    // Lines a b c d and e f g h.
    enum { a = 1, b, c, d, e, f, g, hh };
    // The samples are 1 2 3 4 on the first line and 5 6 7 8 on the second, so each one names its
    // own place and a misplaced sample shows at once. A 2 x 2 window splits them into {1, 2, 5, 6}
    // and {3, 4, 7, 8}.
    const std::vector<int> image = {a, b, c, d, e, f, g, hh};
    // The expected samples are listed line by line over the whole output. With a 2 x 2 window each
    // position gives a 2 x 1 sub-image: a c, b d, e g, f hh. Stacked, side by side or in quadrants
    // these read as the same list, so the output size is what tells the three layouts apart. Both
    // limits of the mean are inclusive and the quotient is truncated: 2..6 keeps 2, 5, 6 of the
    // first window, 13 / 3 = 4, and 3, 4 of the second, 7 / 2 = 3.
    struct Case {
        uint32_t mode;
        int windowW, windowH, channelX, channelY;
        uint32_t lower, upper;
        int outW, outH;
        std::vector<int> expect;
        const char* guards;
    } cases[] = {
        {Filter::kVertical,
         2,
         2,
         0,
         0,
         0,
         ~0u,
         2,
         4,
         {a, c, b, d, e, g, f, hh},
         "vertical: positions stacked"},
        {Filter::kHorizontal,
         2,
         2,
         0,
         0,
         0,
         ~0u,
         8,
         1,
         {a, c, b, d, e, g, f, hh},
         "horizontal: side by side"},
        {Filter::k2By2, 2, 2, 0, 0, 0, ~0u, 4, 2, {a, c, b, d, e, g, f, hh}, "2By2: quadrants"},
        {Filter::kExtractSingle, 2, 2, 1, 1, 0, ~0u, 2, 1, {f, hh}, "one position"},
        {Filter::kExtractSingle,
         2,
         2,
         7,
         -3,
         0,
         ~0u,
         2,
         1,
         {b, d},
         "a channel outside the window is clamped"},
        {Filter::kMinimumValue, 2, 2, 0, 0, 0, ~0u, 2, 1, {a, c}, "minimum of each window"},
        {Filter::kMeanValue,
         2,
         2,
         0,
         0,
         2,
         6,
         2,
         1,
         {(2 + 5 + 6) / 3, 3},
         "mean of the samples within the limits"},
        {Filter::kMeanValue, 2, 2, 0, 0, 100, 200, 2, 1, {0, 0}, "no sample within the limits gives 0"},
        {Filter::kExtractSingle,
         4,
         4,
         3,
         3,
         0,
         ~0u,
         1,
         1,
         {hh},
         "a 4x4 window on a 4x2 image: the effective window 4x2, the channel clamped into it"},
        {Filter::kVertical,
         3,
         1,
         0,
         0,
         0,
         ~0u,
         1,
         6,
         {a, e, b, f, c, g},
         "a partial window at the right edge is not used"},
    };
    // The same samples are expected from both formats, so they must pass unscaled whether stored
    // as one byte or as two.
    for (int format : {zk::ibpfMono8, zk::ibpfMono12})
        for (const Case& cs : cases) {
            SCOPED_TRACE(::testing::Message()
                         << cs.guards << " " << zk::CImageLayout2D::GetPixelFormatAsString(format));
            Filter filter(&scratch_);
            filter.SetActive(true);
            // The second value is the interpolation mode; 0 gives one output sample per window and
            // position instead of images of the full input size.
            filter.settings = {cs.mode,     0,           cs.windowW, cs.windowH,
                               cs.channelX, cs.channelY, cs.lower,   cs.upper};
            auto in = Input(format, 4, 2, image);
            int32_t result;
            zk::CImageLayout2D* out = Run(filter, in.get(), result);
            ASSERT_EQ(result, zk::iprApplied);
            EXPECT_EQ(out->GetPixelFormat(), format);
            ASSERT_EQ(out->GetWidth(), cs.outW);
            ASSERT_EQ(out->GetHeight(), cs.outH);
            std::vector<int> got = All(*out);
            if (cs.mode == Filter::kVertical && cs.windowW == 3) // h x ww lines: the rest is 0
                got.resize(cs.expect.size());
            EXPECT_EQ(got, cs.expect);
            // All reading of the output comes before this call. A failed ASSERT above leaves the
            // test body without reaching it.
            out->UnlockBuffer();
        }
}

TEST_F(PolarizedFilter, AngleDegreeAndPseudoColourPerGroup) {
    // The groups cover a flat one, one exactly at full degree (s1 = 200, s0 = 200), all black,
    // zero intensity with a difference left over (p01 = 30), an ordinary one, and one whose ratio
    // exceeds 1 (s1 = s2 = -255, s0 = 255) and must be clamped.
    struct Group {
        int p00, p01, p10, p11;
    } groups[] = {{100, 100, 100, 100}, {0, 100, 100, 200}, {0, 0, 0, 0},
                  {0, 30, 0, 0},        {50, 10, 90, 250},  {255, 0, 255, 0}};
    const double pi = std::acos(-1.0);
    for (int format : {zk::ibpfMono8, zk::ibpfMono10, zk::ibpfMono16}) {
        // Six groups side by side in a 12 x 2 image, plus an odd column and
        // line that belong to no group.
        const int w = 13, h = 3;
        std::vector<int> values(w * h, 7);
        for (int i = 0; i < 6; ++i) {
            values[2 * i] = groups[i].p00;
            values[2 * i + 1] = groups[i].p01;
            values[w + 2 * i] = groups[i].p10;
            values[w + 2 * i + 1] = groups[i].p11;
        }
        // Full scale is 255, 1023 or 65535. The group values stay the same for all formats, so the
        // angle and degree only change their output scale, while the pseudo-colour gets darker as
        // the depth grows.
        const double maxIn = (1 << zk::CImageLayout2D::GetChannelBitDepth(format, 0)) - 1;
        for (uint32_t mode : {Filter::kAngleOfPolarization, Filter::kDegreeOfPolarization,
                              Filter::kPseudoColorRepresentation}) {
            SCOPED_TRACE(::testing::Message()
                         << zk::CImageLayout2D::GetPixelFormatAsString(format) << " mode " << mode);
            Filter filter(&scratch_);
            filter.SetActive(true);
            filter.settings.mode = mode;
            filter.settings.windowWidth = 3; // the group modes always use 2 x 2
            filter.settings.windowHeight = 3;
            auto in = Input(format, w, h, values);
            // Attribute 0 is set on the input so that its absence on the colour image, checked
            // below, proves it was dropped and not merely never there.
            in->SetAttribute(0, 1);
            int32_t result;
            zk::CImageLayout2D* out = Run(filter, in.get(), result);
            ASSERT_EQ(result, zk::iprApplied);
            ASSERT_EQ(out->GetWidth(), 6);
            ASSERT_EQ(out->GetHeight(), 1);
            for (int i = 0; i < 6; ++i) {
                const Group& gr = groups[i];
                // The intensity is the sum of p00 and p11 only; p01 and p10 enter just through
                // their difference. That is why s0 can be 0 while s2 is not.
                const double s1 = gr.p11 - gr.p00, s2 = gr.p01 - gr.p10, s0 = gr.p00 + gr.p11;
                if (mode == Filter::kAngleOfPolarization) {
                    // The angle -pi .. pi is mapped to 0 .. maxIn and truncated. Group 3 has s1 =
                    // 0 and s2 = 30, so the angle is pi / 2, the fraction 0.75, and 8 bit gives
                    // 191.25, stored as 191. A flat group has atan2(0, 0) = 0 and lands in the
                    // middle, at 127.
                    EXPECT_EQ(Get(*out, i, 0), static_cast<int>((std::atan2(s2, s1) + pi) / (2 * pi) * maxIn))
                        << "group " << i;
                } else if (mode == Filter::kDegreeOfPolarization) {
                    // Zero intensity is decided before the division: any difference between p01
                    // and p10 then counts as degree 1, none as 0. Group 4 shows the ordinary case:
                    // sqrt(200^2 + 80^2) / 300 = 0.718, which is 183 in 8 bit.
                    const double dop = s0 == 0 ? (s2 != 0 ? 1 : 0) : std::min(1.0, std::hypot(s1, s2) / s0);
                    EXPECT_EQ(Get(*out, i, 0), static_cast<int>(dop * maxIn)) << "group " << i;
                } else {
                    // The colour image is planar RGB with 8 bits a channel whatever the depth of
                    // the input, so its expected values are scaled by 255 and not by maxIn.
                    EXPECT_EQ(out->GetPixelFormat(), zk::ibpfRGB888Planar);
                    EXPECT_FALSE(out->HasAttribute(0)) << "no Bayer parity on the colour image";
                    // Lightness from the intensity, saturation from the
                    // degree, hue from the angle; then HLS to RGB.
                    const double l = s0 / maxIn / 2,
                                 hue = (std::atan2(s2 / maxIn, s1 / maxIn) + pi) / (2 * pi);
                    // Zero intensity gives saturation 0 here, even where the degree mode reports
                    // 1. The lightness is then 0 as well, so the pixel is black either way.
                    const double sat = s0 == 0 ? 0 : std::min(1.0, std::hypot(s1, s2) / s0);
                    // Lightness, saturation and hue are each rounded to a step of 1/255 before the
                    // conversion, because the expected colour is that of 8-bit HLS values. Left
                    // unrounded, the reference could drift further from the output than the
                    // tolerance allows.
                    const double lb = std::nearbyint(l * 255) / 255, sb = std::nearbyint(sat * 255) / 255;
                    // The hue is stretched to sixths of the circle. A hue of exactly 1 would
                    // become 6 and index past the end of the order table; the fmod wraps it to 0
                    // and keeps the sector within 0 .. 5.
                    const double hb = std::fmod(std::nearbyint(hue * 255) / 255 * 6, 6.0);
                    const double chroma = (1 - std::fabs(2 * lb - 1)) * sb;
                    const double second = chroma * (1 - std::fabs(std::fmod(hb, 2.0) - 1)),
                                 m = lb - chroma / 2;
                    const int sector = static_cast<int>(hb);
                    // Each row tells which of chroma, second and 0 goes to R, G and B. Group 1 in
                    // 8 bit has lightness 100/255, saturation 1 and hue 128/255, so hb is 3.01 and
                    // the sector 3. Row {2, 1, 0} with m = 0 gives R = 0, G = 197.6 and B = 200.
                    const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1},
                                             {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
                    const double parts[3] = {chroma, second, 0};
                    for (int plane = 0; plane < 3; ++plane)
                        EXPECT_NEAR(Get(*out, i, 0, plane), (parts[order[sector][plane]] + m) * 255, 1.01)
                            << "group " << i << " plane " << plane << " (R, G, B)";
                    // Checked exactly, since the tolerance above would also accept a value of 1.
                    if (i == 2) {
                        for (int plane = 0; plane < 3; ++plane)
                            EXPECT_EQ(Get(*out, i, 0, plane), 0) << "a black group is black, not NaN";
                    }
                }
            }
            out->UnlockBuffer();
        }
    }
}

TEST_F(PolarizedFilter, LinearInterpolationOfEachPosition) {
    const int w = 5, h = 4;
    std::vector<int> values(w * h);
    // 37 and the prime 251 share no factor, so the twenty samples are all different, and they fit
    // a byte. Taking a wrong neighbour therefore changes the sum in most cases.
    for (int i = 0; i < w * h; ++i)
        values[i] = (i * 37) % 251;
    auto sample = [&](int x, int y) { return values[y * w + x]; };
    // The reference: the average of the nearest existing samples of the
    // position, truncated.
    auto expect = [&](int px, int py, int x, int y) {
        // On each axis a coordinate with the parity of the position uses its own sample; otherwise
        // the neighbours on both sides are used, or the one that exists at an edge. Position (1,
        // 0) at pixel (2, 1) averages (1, 0), (3, 0), (1, 2) and (3, 2): (37 + 111 + 156 + 230) /
        // 4 = 133. At pixel (0, 0) only x = 1 is left, giving 37.
        std::vector<int> xs, ys;
        if ((x & 1) == px)
            xs = {x};
        else
            for (int i : {x - 1, x + 1})
                if (i >= 0 && i < w)
                    xs.push_back(i);
        if ((y & 1) == py)
            ys = {y};
        else
            for (int j : {y - 1, y + 1})
                if (j >= 0 && j < h)
                    ys.push_back(j);
        int sum = 0;
        for (int j : ys)
            for (int i : xs)
                sum += sample(i, j);
        // Neither list can be empty, as the image is at least two samples wide and high. The cast
        // keeps the division in signed integers.
        return sum / static_cast<int>(xs.size() * ys.size());
    };
    // This is also the order in which the sub-images follow each other in the output: x runs
    // fastest within the 2 x 2 window, then y.
    const int positions[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t mode : {Filter::kVertical, Filter::kHorizontal, Filter::kExtractSingle}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        Filter filter(&scratch_);
        filter.SetActive(true);
        filter.settings.mode = mode;
        filter.settings.interpolationMode = 1;
        // The channel matters to the single extraction only, where it selects position (1, 0); the
        // check below uses the same pair when there is just one image.
        filter.settings.channelX = 1;
        filter.settings.channelY = 0;
        auto in = Input(zk::ibpfMono8, w, h, values);
        int32_t result;
        zk::CImageLayout2D* out = Run(filter, in.get(), result);
        ASSERT_EQ(result, zk::iprApplied);
        const int images = mode == Filter::kExtractSingle ? 1 : 4;
        // Interpolation fills in every pixel, so each position yields an image of the full input
        // size. The four of them take 20 x 4 side by side or 5 x 16 stacked.
        ASSERT_EQ(out->GetWidth(), mode == Filter::kHorizontal ? 4 * w : w);
        ASSERT_EQ(out->GetHeight(), mode == Filter::kVertical ? 4 * h : h);
        for (int k = 0; k < images; ++k) {
            const int px = images == 1 ? 1 : positions[k][0], py = images == 1 ? 0 : positions[k][1];
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Sub-image k starts k * w columns to the right or k * h lines down. For the
                    // single extraction k is 0 and both offsets vanish.
                    const int ox = mode == Filter::kHorizontal ? k * w + x : x;
                    const int oy = mode == Filter::kVertical ? k * h + y : y;
                    ASSERT_EQ(Get(*out, ox, oy), expect(px, py, x, y))
                        << "position (" << px << ", " << py << ") pixel (" << x << ", " << y << ")";
                }
        }
        out->UnlockBuffer();
    }
}

TEST_F(PolarizedFilter, RefusedSettingsFailWithoutABufferLeftInUse) {
    struct Case {
        // Listed as mode, interpolation, window width and height, channel x and y, lower and upper
        // limit. Each case breaks one condition. The last two settings are refused because of the
        // image: 1 x 5 and 4 x 1 hold no complete 2 x 2 group.
        Filter::Settings settings;
        int w, h;
        bool bayer;
        const char* message;
        const char* guards;
    } cases[] = {
        {{9, 0, 2, 2, 0, 0, 0, ~0u}, 4, 2, false, "Unknown polarisation mode 9", "a mode above 8"},
        {{0, 0, 0, 2, 0, 0, 0, ~0u}, 4, 2, false, "Invalid window(width: 0, height: 2)", "an empty window"},
        {{0, 2, 2, 2, 0, 0, 0, ~0u}, 4, 2, false, "Unknown interpolation mode 2", "an unknown interpolation"},
        {{0, 1, 2, 2, 0, 0, 0, ~0u},
         4,
         2,
         true,
         "Linear interpolation for Bayer images is currently not supported by filter PolarizedDataExtraction",
         "interpolation of a Bayer image"},
        {{6, 0, 2, 2, 0, 0, 0, ~0u}, 1, 5, false, "at least 2x2", "a group mode on a single column"},
        {{2, 1, 2, 2, 0, 0, 0, ~0u}, 4, 1, false, "at least 2x2", "interpolation of a single line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        Filter filter(&scratch_);
        filter.SetActive(true);
        filter.settings = c.settings;
        auto in = Input(zk::ibpfMono8, c.w, c.h, std::vector<int>(static_cast<size_t>(c.w * c.h), 3));
        if (c.bayer)
            in->SetAttribute(0, 2);
        log_.Start();
        int32_t result;
        // A refusal must hand back the very layout it was given, with its buffer still attached,
        // and must leave the filter's own output layout without one. Checking both sides shows
        // that no buffer was lost or kept.
        EXPECT_EQ(Run(filter, in.get(), result), in.get());
        EXPECT_EQ(result, zk::iprFailed);
        EXPECT_NE(log_.Text().find(c.message), std::string::npos) << log_.Text();
        EXPECT_NE(in->GetBuffer(), nullptr) << "the input goes on with its buffer";
        EXPECT_EQ(filter.GetOwnOutputLayout().GetBuffer(), nullptr);
    }
    // The need for an output buffer follows the active flag: a new filter is inactive and asks for
    // none.
    Filter filter(&scratch_);
    EXPECT_FALSE(filter.NeedsOutputBuffer());
    filter.SetActive(true);
    EXPECT_TRUE(filter.NeedsOutputBuffer());
}

TEST_F(PolarizedFilter, SmallImagesUnderLargeWindowsStayInside) {
    // Every mode, windows up to 4 x 4, images 1 x 1 to 5 x 5: under the
    // address sanitizer a write past the output or a read past the input
    // shows; the sizes follow the effective window.
    for (uint32_t mode = 0; mode <= 8; ++mode)
        for (int ww = 1; ww <= 4; ww += 3)
            for (int w = 1; w <= 5; w += 2)
                for (int h = 1; h <= 5; h += 2) {
                    SCOPED_TRACE(::testing::Message()
                                 << "mode " << mode << " window " << ww << " image " << w << "x" << h);
                    Filter filter(&scratch_);
                    filter.SetActive(true);
                    filter.settings.mode = mode;
                    filter.settings.windowWidth = ww;
                    filter.settings.windowHeight = ww;
                    filter.settings.channelX = 3;
                    filter.settings.channelY = 3;
                    auto in = Input(zk::ibpfMono16, w, h, std::vector<int>(static_cast<size_t>(w * h), 1000));
                    int32_t result;
                    zk::CImageLayout2D* out = Run(filter, in.get(), result);
                    // This relies on the numbering of the modes: from the angle upwards they work
                    // on 2 x 2 groups and refuse a side of 1. Run then returns the input, so the
                    // loop goes on without unlocking an output.
                    if (mode >= Filter::kAngleOfPolarization && (w < 2 || h < 2)) {
                        EXPECT_EQ(result, zk::iprFailed);
                        continue;
                    }
                    ASSERT_EQ(result, zk::iprApplied);
                    // The window shrinks to the image on each axis. A side of 3 under a window of
                    // 4 gives 3 / 3 = 1 output sample, a side of 5 gives 5 / 4 = 1, and under a
                    // window of 1 every sample is kept.
                    const int ew = std::min(w, ww), eh = std::min(h, ww);
                    if (mode == Filter::kExtractSingle || mode == Filter::kMinimumValue ||
                        mode == Filter::kMeanValue) {
                        EXPECT_EQ(out->GetWidth(), w / ew);
                        EXPECT_EQ(out->GetHeight(), h / eh);
                        EXPECT_EQ(Get(*out, 0, 0), 1000);
                    }
                    out->UnlockBuffer();
                }
}

// The angle and the degree of whole lines: every pair (s1, s2) of 8-bit
// data for the angle, and for the degree every exactly representable ratio
// q / intensity (sqrt of a square: the results that fall on a step) and
// random groups, 8, 12 and 16 bit; each group against the formula in
// double, 511 groups a line (vectors and a tail), an odd column and line
// left over.
TEST_F(PolarizedFilter, AngleAndDegreeOfWholeLinesMatchTheFormula) {
    struct GroupValues {
        int p00, p01, p10, p11;
    };
    const double pi = std::acos(-1.0);
    // Lays the groups out 511 to a line, filters the image and compares each result with the
    // formula. An ASSERT in here returns from the lambda only, so the caller goes on with its next
    // run.
    auto run = [&](int format, uint32_t mode, const std::vector<GroupValues>& groups) {
        // The line count is rounded up: 512 groups need two lines. Group i has its upper left
        // sample at x = 2 * (i % 511), y = 2 * (i / 511), so group 512 starts at (2, 2). Places
        // after the last group keep the fill value and are not compared.
        const int perLine = 511, lines = static_cast<int>((groups.size() + perLine - 1) / perLine);
        const int w = 2 * perLine + 1, h = 2 * lines + 1;
        std::vector<int> values(static_cast<size_t>(w) * h, 3);
        for (size_t i = 0; i < groups.size(); ++i) {
            const size_t x = 2 * (i % perLine), y = 2 * (i / perLine);
            values[y * w + x] = groups[i].p00;
            values[y * w + x + 1] = groups[i].p01;
            values[(y + 1) * w + x] = groups[i].p10;
            values[(y + 1) * w + x + 1] = groups[i].p11;
        }
        Filter filter(&scratch_);
        filter.SetActive(true);
        filter.settings.mode = mode;
        auto in = Input(format, w, h, values);
        int32_t result;
        zk::CImageLayout2D* out = Run(filter, in.get(), result);
        ASSERT_EQ(result, zk::iprApplied);
        ASSERT_EQ(out->GetWidth(), perLine);
        const double maxIn = (1 << zk::CImageLayout2D::GetChannelBitDepth(format, 0)) - 1;
        int wrong = 0;
        // The comparison stops after five mismatches, so a broken formula does not fill the log
        // with hundreds of thousands of lines.
        for (size_t i = 0; i < groups.size() && wrong < 5; ++i) {
            const GroupValues& g = groups[i];
            const double s1 = g.p11 - g.p00, s2 = g.p01 - g.p10, s0 = g.p00 + g.p11;
            double v;
            if (mode == Filter::kAngleOfPolarization)
                v = (std::atan2(s2, s1) + pi) / (2 * pi);
            else
                v = s0 == 0 ? (g.p01 != g.p10 ? 1 : 0) : std::min(1.0, std::sqrt(s1 * s1 + s2 * s2) / s0);
            // For samples of up to 16 bits the squares and their sum are exact in double, so the
            // reference carries only the rounding of the root, the division and the scaling.
            const int expected = static_cast<int>(std::min(maxIn, std::trunc(v * maxIn)));
            const int actual = Get(*out, static_cast<int>(i % perLine), static_cast<int>(i / perLine));
            if (actual != expected) {
                ++wrong;
                ADD_FAILURE() << "group " << i << " (" << g.p00 << ", " << g.p01 << ", " << g.p10 << ", "
                              << g.p11 << "): " << actual << ", expected " << expected;
            }
        }
        out->UnlockBuffer();
    };
    std::vector<GroupValues> pairs;
    // Each difference is made with one of its two samples at 0, which keeps all four within 0 ..
    // 255. For s1 = -10 and s2 = 20 the group is p00 = 10, p01 = 20, p10 = 0, p11 = 0. The 511 x
    // 511 pairs fill 511 output lines exactly.
    for (int s1 = -255; s1 <= 255; ++s1)
        for (int s2 = -255; s2 <= 255; ++s2)
            pairs.push_back(
                {std::max(0, -s1), std::max(0, -s2) + s2, std::max(0, -s2), std::max(0, -s1) + s1});
    run(zk::ibpfMono8, Filter::kAngleOfPolarization, pairs);

    for (int format : {zk::ibpfMono8, zk::ibpfMono12, zk::ibpfMono16}) {
        SCOPED_TRACE(zk::CImageLayout2D::GetPixelFormatAsString(format));
        const int maxIn = (1 << zk::CImageLayout2D::GetChannelBitDepth(format, 0)) - 1;
        // The factor is 1, 16 or 256. Multiplying all samples of a group by it leaves the ratio
        // unchanged, and 255 * 256 = 65280 still fits 16 bits.
        const int scale = (maxIn + 1) / 256;
        std::vector<GroupValues> groups;
        // sqrt(s1^2) / intensity = q / i exactly, for every intensity.
        for (int i = 0; i <= 510; ++i)
            for (int q = i % 2; q <= std::min(i, 255); q += 2) {
                // q has the parity of i, so the halving is exact; p01 equals p10, so s2 is 0 and
                // the degree is q / i. With i = 10 and q = 4 the samples are 3 and 7, and 0.4 *
                // 255 is exactly 102: a result rounded down by the smallest amount would be stored
                // as 101.
                const int p00 = (i - q) / 2, p11 = p00 + q;
                if (p11 <= 255)
                    groups.push_back({p00 * scale, (i & 7) * scale, (i & 7) * scale, p11 * scale});
            }
        // A fixed start value makes each failure repeatable. The shift drops the low bits, which
        // repeat with short periods in such a generator, and leaves a non-negative number of 24
        // bits, enough for the 16-bit range.
        uint32_t state = 12345;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return static_cast<int>(state >> 8);
        };
        for (int i = 0; i < 100000; ++i) {
            // The low three bits choose the kind: one in eight is flat with a value of 0 to 6, one
            // in eight has p00 = p11 = 0 and so takes the zero-intensity branch, the rest are
            // arbitrary. Braced initialisers are evaluated left to right, so the sequence of
            // numbers does not depend on the compiler.
            const int r = next();
            // Flat, dark and arbitrary groups.
            if ((r & 7) == 0)
                groups.push_back({r % 7, r % 7, r % 7, r % 7});
            else if ((r & 7) == 1)
                groups.push_back({0, next() % (maxIn + 1), next() % (maxIn + 1), 0});
            else
                groups.push_back(
                    {next() % (maxIn + 1), next() % (maxIn + 1), next() % (maxIn + 1), next() % (maxIn + 1)});
        }
        // The angle is run for the deeper formats only, because for Mono8 every possible pair has
        // been covered above.
        run(format, Filter::kDegreeOfPolarization, groups);
        if (format != zk::ibpfMono8)
            run(format, Filter::kAngleOfPolarization, groups);
    }
}

using filtertest::Targets;

// The 8-bit angle of every (s1, s2) on every vector target: the computed
// lanes (float with the double formula near a step) and the table lookup
// directly, then the filter on an image of odd width and height with padded
// lines; each result against the formula in double.
TEST_F(PolarizedFilter, EightBitAngleOfEveryPairOnEveryTarget) {
    const double pi = std::acos(-1.0);
    auto formula = [&](int s1, int s2) {
        const double v = (std::atan2(double(s2), double(s1)) + pi) / (2 * pi);
        return static_cast<int>(std::min(255.0, std::trunc(v * 255.0)));
    };
    // Line s1 + 255: the groups of s2 = -255 .. 255 and one more pixel.
    constexpr int kGroups = 511, w = 2 * kGroups + 1, h = 2 * kGroups + 1, pad = 5;
    // Returns p00, p01, p10, p11 for a wanted pair of differences, with the smaller sample of each
    // diagonal at 0 so that all of them fit a byte.
    auto group = [](int s1, int s2) {
        const int p00 = std::max(0, -s1), p10 = std::max(0, -s2);
        return std::array<int, 4>{p00, p10 + s2, p10, p00 + s1};
    };
    for (int64_t target : Targets()) {
        // Restricts Highway's dynamic dispatch to this one target, so the row functions and the
        // filter run its code even where the CPU supports a better one.
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        int wrong = 0;
        // Each output has one byte more than there are groups. It is preset to 0xEE and must still
        // hold that after each call, which catches a vector store running over the end of the
        // line.
        std::vector<uint8_t> a(w), b(w), computed(kGroups + 1, 0xEE), looked(kGroups + 1, 0xEE);
        for (int s1 = -255; s1 <= 255 && wrong < 5; ++s1) {
            for (int s2 = -255; s2 <= 255; ++s2) {
                const auto g = group(s1, s2);
                const size_t x = 2 * static_cast<size_t>(s2 + 255);
                a[x] = static_cast<uint8_t>(g[0]);
                a[x + 1] = static_cast<uint8_t>(g[1]);
                b[x] = static_cast<uint8_t>(g[2]);
                b[x + 1] = static_cast<uint8_t>(g[3]);
            }
            // Both variants get the same two lines, the first with p00 and p01 alternating, the
            // second with p10 and p11, so a difference between them points to the variant that is
            // wrong.
            zk::polarizedrows::AngleComputed_8u(a.data(), b.data(), computed.data(), kGroups);
            zk::polarizedrows::Angle_8u(a.data(), b.data(), looked.data(), kGroups);
            for (int s2 = -255; s2 <= 255 && wrong < 5; ++s2) {
                const int expected = formula(s1, s2), i = s2 + 255;
                if (computed[i] != expected || looked[i] != expected) {
                    ++wrong;
                    ADD_FAILURE() << "(s1, s2) = (" << s1 << ", " << s2 << "): computed " << int(computed[i])
                                  << ", looked up " << int(looked[i]) << ", expected " << expected;
                }
            }
            ASSERT_EQ(computed[kGroups], 0xEE) << "written past the last group";
            ASSERT_EQ(looked[kGroups], 0xEE) << "written past the last group";
        }

        zk::CImageLayout2D in(zk::ibpfMono8);
        // Installed five pixels wider than used and then narrowed, so the pitch stays 1028 while
        // the width is 1023. Code that steps by width instead of pitch would read shifted lines.
        // The image is built anew for each target because the filter passes its input on.
        driver_->InstallLayoutBuffer(&in, zk::ibpfMono8, w + pad, h, 1, 0, 0, 0, true);
        in.SetWidth(w);
        // Padding, odd column and odd line all hold 9, so a result that takes them in differs from
        // the formula instead of passing by luck.
        std::memset(in.GetBufferPointer(), 9, in.GetDataSize());
        ASSERT_EQ(in.GetLinePitch(0), w + pad);
        for (int s1 = -255; s1 <= 255; ++s1)
            for (int s2 = -255; s2 <= 255; ++s2) {
                const auto g = group(s1, s2);
                const int x = 2 * (s2 + 255), y = 2 * (s1 + 255);
                Set(in, x, y, g[0]);
                Set(in, x + 1, y, g[1]);
                Set(in, x, y + 1, g[2]);
                Set(in, x + 1, y + 1, g[3]);
            }
        Filter filter(&scratch_);
        filter.SetActive(true);
        filter.settings.mode = Filter::kAngleOfPolarization;
        int32_t result;
        zk::CImageLayout2D* out = Run(filter, &in, result);
        ASSERT_EQ(result, zk::iprApplied);
        ASSERT_EQ(out->GetWidth(), kGroups);
        ASSERT_EQ(out->GetHeight(), kGroups);
        for (int s1 = -255; s1 <= 255 && wrong < 5; ++s1)
            for (int s2 = -255; s2 <= 255 && wrong < 5; ++s2)
                if (Get(*out, s2 + 255, s1 + 255) != formula(s1, s2)) {
                    ++wrong;
                    ADD_FAILURE() << "filter, (s1, s2) = (" << s1 << ", " << s2
                                  << "): " << Get(*out, s2 + 255, s1 + 255) << ", expected "
                                  << formula(s1, s2);
                }
        out->UnlockBuffer();
    }
    // Zero lifts the restriction, so tests that run later in this process dispatch by the real CPU
    // again.
    hwy::SetSupportedTargetsForTest(0);
}

// The 8-bit degree of every (p00, p11) with every s2 = -255 .. 255 (each
// result depends on s1, s2 and the intensity only, so this is every case)
// on every vector target through the row function with the next pair
// prefetched, then the filter on every target over random, flat and dark
// groups at widths around the vector sizes, odd sizes and padded lines;
// each result against the formula in double.
TEST_F(PolarizedFilter, EightBitDegreeOfEveryGroupOnEveryTarget) {
    auto formula = [](int p00, int p01, int p10, int p11) {
        const double s1 = p11 - p00, s2 = p01 - p10, s0 = p00 + p11;
        const double v = s0 == 0 ? (p01 != p10 ? 1 : 0) : std::min(1.0, std::sqrt(s1 * s1 + s2 * s2) / s0);
        return static_cast<int>(std::min(255.0, std::trunc(v * 255.0)));
    };
    constexpr int kGroups = 511, w = 2 * kGroups;
    // The table takes 65536 * 511 bytes, about 32 MiB, and is filled once so that the double
    // formula is not repeated for each target. The result for p00 = 1, p11 = 2, s2 = 0 is at (1 *
    // 256 + 2) * 511 + 255. The cast to size_t comes first to keep the index arithmetic out of
    // int.
    std::vector<uint8_t> expected(size_t{65536} * kGroups);
    for (int p00 = 0; p00 < 256; ++p00)
        for (int p11 = 0; p11 < 256; ++p11)
            for (int s2 = -255; s2 <= 255; ++s2)
                expected[(size_t(p00) * 256 + p11) * kGroups + size_t(s2 + 255)] =
                    static_cast<uint8_t>(formula(p00, std::max(0, s2), std::max(0, -s2), p11));
    // Two pairs of lines: the row reads the first and prefetches the second.
    std::vector<uint8_t> lines(4 * w, 7), out(kGroups + 1);
    // p01 and p10 depend on the column only, so they are written once here; the loops below change
    // nothing but p00 and p11. Group g always has s2 = g - 255.
    for (int s2 = -255; s2 <= 255; ++s2) {
        lines[2 * (s2 + 255) + 1] = static_cast<uint8_t>(std::max(0, s2));
        lines[w + 2 * (s2 + 255)] = static_cast<uint8_t>(std::max(0, -s2));
    }
    for (int64_t target : Targets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        int wrong = 0;
        for (int p00 = 0; p00 < 256 && wrong < 5; ++p00)
            for (int p11 = 0; p11 < 256 && wrong < 5; ++p11) {
                for (int g = 0; g < kGroups; ++g) {
                    lines[2 * g] = static_cast<uint8_t>(p00);
                    lines[w + 2 * g + 1] = static_cast<uint8_t>(p11);
                }
                // Set again before each call, so that the check afterwards speaks for this call
                // alone.
                out[kGroups] = 0xEE;
                // 255.0 is the full scale of the output, and 2 * w the distance to the next pair
                // of lines. The buffer holds four lines so that the prefetched pair lies inside
                // it.
                zk::polarizedrows::Degree_8u(lines.data(), lines.data() + w, out.data(), kGroups, 255.0,
                                             2 * w);
                ASSERT_EQ(out[kGroups], 0xEE) << "written past the last group";
                const uint8_t* want = &expected[(size_t(p00) * 256 + p11) * kGroups];
                for (int g = 0; g < kGroups && wrong < 5; ++g)
                    if (out[g] != want[g]) {
                        ++wrong;
                        ADD_FAILURE() << "(p00, p01, p10, p11) = (" << p00 << ", " << int(lines[2 * g + 1])
                                      << ", " << int(lines[w + 2 * g]) << ", " << p11 << "): " << int(out[g])
                                      << ", expected " << int(want[g]);
                    }
            }

        // Restarted with the same value for each target, so all of them see the same images and
        // their failures can be compared. The shift by 24 leaves a byte, 0 .. 255.
        uint32_t state = 99;
        auto next = [&] {
            state = state * 1664525u + 1013904223u;
            return static_cast<int>(state >> 24);
        };
        // The counts lie below, at and above 8 and 16 groups, and next to 32 and 64, so whole
        // vectors, tails and lines shorter than a vector all occur. Each image has one odd column
        // and seven lines, which gives three lines of groups and one left over.
        for (int groups : {1, 3, 7, 8, 9, 15, 16, 17, 31, 33, 65}) {
            SCOPED_TRACE(groups);
            const int iw = 2 * groups + 1, ih = 7, pad = 5;
            zk::CImageLayout2D in(zk::ibpfMono8);
            driver_->InstallLayoutBuffer(&in, zk::ibpfMono8, iw + pad, ih, 1, 0, 0, 0, true);
            in.SetWidth(iw);
            std::memset(in.GetBufferPointer(), 9, in.GetDataSize());
            // The filter passes its input on: the test keeps the samples.
            std::vector<int> samples(size_t(iw) * ih);
            for (int y = 0; y < ih; ++y)
                for (int x = 0; x < iw; ++x) {
                    // Line 0 flat, line 2 dark on its diagonal, the rest random.
                    const int v = y < 2 ? 40 : (y / 2 == 1 && x % 2 != y % 2) ? 0 : next();
                    samples[size_t(y) * iw + x] = v;
                    Set(in, x, y, v);
                }
            auto at = [&](int x, int y) { return samples[size_t(y) * iw + x]; };
            Filter filter(&scratch_);
            filter.SetActive(true);
            filter.settings.mode = Filter::kDegreeOfPolarization;
            int32_t result;
            zk::CImageLayout2D* o = Run(filter, &in, result);
            ASSERT_EQ(result, zk::iprApplied);
            ASSERT_EQ(o->GetWidth(), groups);
            ASSERT_EQ(o->GetHeight(), ih / 2);
            for (int y = 0; y < ih / 2 && wrong < 5; ++y)
                for (int x = 0; x < groups && wrong < 5; ++x) {
                    // The expected value comes from the kept copy, with group (x, y) starting at
                    // sample (2x, 2y). The odd column and the seventh line are never addressed.
                    const int want = formula(at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1),
                                             at(2 * x + 1, 2 * y + 1));
                    if (Get(*o, x, y) != want) {
                        ++wrong;
                        ADD_FAILURE() << "filter, group (" << x << ", " << y << "): " << Get(*o, x, y)
                                      << ", expected " << want;
                    }
                }
            o->UnlockBuffer();
        }
    }
    // As in the angle test, the restriction to one target must not outlast this test.
    hwy::SetSupportedTargetsForTest(0);
}

} // namespace
