// The sharpen filter on a driver object: the interior against the 3 x 3
// kernel over lines 1 .. h - 2 with their own edge replicated, the copied
// frame, the fourth bytes, the luminance method, and the refused inputs
// (which leave the input as it came and no buffer in use).
#include "AppTestSupport.h"

#include "driver/Buffer.h"
#include "driver/ProcHead.h"
#include "filters/FltSharpen.h"
#include "imageproc/ImageProcFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace drivertest;

// Fixture with a fresh device, driver and request per test. The members are destroyed in reverse
// order of declaration, so the request goes before the driver, the driver before the device, and
// the log that the device writes to goes last. Keep that order when adding members.
class SharpenFilter : public ::testing::Test {
protected:
    SharpenFilter() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }

    // Builds a layout with an installed buffer and fills all of its bytes with noise. The seed
    // fixes the noise, so a failing comparison repeats with the same values. The caller owns the
    // layout and gives back the extra buffer user with UnlockBuffer() when it has finished
    // reading.
    std::unique_ptr<zk::CImageLayout2D> Input(int format, int w, int h, uint32_t seed) {
        auto layout = std::make_unique<zk::CImageLayout2D>(format);
        layout->Allocate(format, w, h);
        driver_->InstallLayoutBuffer(layout.get(), format, w, h, 1, 0, 0, 0, true);
        std::mt19937 rng(seed);
        for (uint64_t i = 0; i < layout->GetDataSize(); ++i)
            layout->GetBufferPointer()[i] = static_cast<unsigned char>(rng());
        // One more user, so that the test can read the input afterwards.
        layout->GetBuffer()->Lock();
        return layout;
    }

    // The result starts as iprSkipped, a value no test here expects, so an Execute() that never
    // sets it fails the checks for iprApplied or iprFailed.
    zk::CImageLayout2D* Run(zk::CFltBase& filter, zk::CImageLayout2D* input, int32_t& result) {
        result = zk::iprSkipped;
        return filter.Execute(driver_.get(), request_.get(), input, result);
    }

    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
    // The filters receive the address of intermediate_, which in turn points at these two layouts.
    // They must therefore be declared before it and outlive every filter, which holds because the
    // filters are locals of the test bodies.
    zk::CImageLayout2D scratch0_{zk::ibpfRGBx888Packed}, scratch1_{zk::ibpfYUV444Planar};
    std::vector<zk::CImageLayout2D*> intermediate_{&scratch0_, &scratch1_};
};

// Takes a copy rather than a view, so a snapshot made before a run still holds the old bytes
// afterwards.
std::vector<unsigned char> Bytes(const zk::CImageLayout2D& l) {
    return {l.GetBufferPointer(), l.GetBufferPointer() + l.GetDataSize()};
}

// The expected sample: the frame as it is, the interior sharpened.
int Expected(const std::vector<unsigned char>& in, int pitch, int bpp, int w, int h, int x, int y, int c) {
    // With w or h of 1 or 2 every pixel belongs to the frame, so such images are expected back as
    // pure copies. Passing this test also guarantees h >= 3, which std::clamp below needs for its
    // range 1 .. h - 2.
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
        return in[static_cast<size_t>(y) * pitch + x * bpp + c];
    auto at = [&](int xi, int yi) {
        xi = std::clamp(xi, 0, w - 1);
        yi = std::clamp(yi, 1, h - 2); // the region's own lines
        return int(in[static_cast<size_t>(yi) * pitch + xi * bpp + c]);
    };
    // The centre is left out of the sum; it enters the formula below with weight 16 against -1 for
    // each of the eight neighbours.
    int neighbours = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            if (i || j)
                neighbours += at(x + i, y + j);
    // The weights add up to 8, so dividing by 8 keeps flat areas as they are. Halves round to the
    // even value in the default rounding mode: a centre of 100 with a neighbour sum of 700 gives
    // (1600 - 700) / 8 = 112.5, hence 112. Clamping comes last, as a bright pixel among dark ones
    // can exceed 255 and the reverse can fall below 0.
    return static_cast<int>(std::clamp(std::nearbyint((16.0 * at(x, y) - neighbours) / 8.0), 0.0, 255.0));
}

// The sizes cover one interior pixel (3 x 3), no interior at all (1 x 5 and 2 x 3, which must
// still report iprApplied) and larger interiors with odd and even sides.
TEST_F(SharpenFilter, InteriorSharpenedFrameCopied) {
    for (int format : {zk::ibpfMono8, zk::ibpfRGBx888Packed})
        for (auto [w, h] : {std::pair{3, 3}, {1, 5}, {2, 3}, {5, 5}, {4, 7}, {9, 4}}) {
            SCOPED_TRACE(::testing::Message()
                         << zk::CImageLayout2D::GetPixelFormatAsString(format) << " " << w << "x" << h);
            zk::CFltSharpen sharpen(&intermediate_);
            sharpen.SetActive(true);
            auto in = Input(format, w, h, static_cast<uint32_t>(w * 10 + h));
            const auto before = Bytes(*in);
            int32_t result;
            zk::CImageLayout2D* out = Run(sharpen, in.get(), result);
            ASSERT_EQ(result, zk::iprApplied);
            // The neighbours of a pixel must still hold their old values when it is computed, so
            // the result has to arrive in another layout than the input.
            ASSERT_NE(out, in.get());
            EXPECT_EQ(Bytes(*in), before) << "the input is not written";
            const int bpp = format == zk::ibpfMono8 ? 1 : 4;
            // Input and output are indexed with their own pitch, since the two layouts need not
            // have the same line length.
            const int pitch = in->GetLinePitch(0), opitch = out->GetLinePitch(0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < bpp; ++c) {
                        const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                        // In the frame whole pixels are copied, so there the fourth byte is
                        // compared as well.
                        if (c == 3 && !frame)
                            continue; // not written inside
                        ASSERT_EQ(out->GetBufferPointer()[static_cast<size_t>(y) * opitch + x * bpp + c],
                                  Expected(before, pitch, bpp, w, h, x, y, c))
                            << "(" << x << ", " << y << ") byte " << c;
                    }
            // Releases the output's buffer and then the extra user that Input() put on the input's
            // buffer.
            out->UnlockBuffer();
            in->UnlockBuffer();
        }
}

// For a flat image the kernel gives (16 * 120 - 8 * 120) / 8 = 120, so any other value points to
// wrong weights, a wrong neighbour or a read outside the image.
TEST_F(SharpenFilter, AUniformImageComesOutUnchanged) {
    for (unsigned method : {0u, 1u})
        for (int format : {zk::ibpfMono8, zk::ibpfRGBx888Packed}) {
            SCOPED_TRACE(::testing::Message()
                         << "method " << method << " " << zk::CImageLayout2D::GetPixelFormatAsString(format));
            zk::CFltSharpen sharpen(&intermediate_);
            sharpen.SetActive(true);
            sharpen.method = method;
            auto in = Input(format, 7, 5, 1);
            std::fill_n(in->GetBufferPointer(), in->GetDataSize(), static_cast<unsigned char>(120));
            int32_t result;
            zk::CImageLayout2D* out = Run(sharpen, in.get(), result);
            ASSERT_EQ(result, zk::iprApplied);
            const int bpp = format == zk::ibpfMono8 ? 1 : 4;
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    for (int c = 0; c < (bpp == 4 ? 3 : 1); ++c)
                        // Grey survives the colour round trip within one step.
                        EXPECT_NEAR(out->GetBufferPointer()[y * out->GetLinePitch(0) + x * bpp + c], 120,
                                    method == 1 ? 1 : 0);
            out->UnlockBuffer();
            in->UnlockBuffer();
        }
}

// Uses one filter object throughout, so the failing runs at the end also show that nothing is left
// over from the successful one.
TEST_F(SharpenFilter, LuminanceMethodSharpensEdgesAndLeavesAFailedInputAlone) {
    // A vertical edge between dark and bright grey: the luminance method
    // steepens it like the per-channel method.
    zk::CFltSharpen sharpen(&intermediate_);
    sharpen.SetActive(true);
    sharpen.method = 1;
    auto in = Input(zk::ibpfRGBx888Packed, 8, 5, 2);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                in->GetBufferPointer()[y * in->GetLinePitch(0) + x * 4 + c] = x < 4 ? 100 : 140;
    int32_t result;
    zk::CImageLayout2D* out = Run(sharpen, in.get(), result);
    ASSERT_EQ(result, zk::iprApplied);
    const unsigned char* o = out->GetBufferPointer() + 2 * out->GetLinePitch(0);
    // For comparison, the plain kernel gives (1600 - 5 * 100 - 3 * 140) / 8 = 85 at column 3 and
    // (2240 - 3 * 100 - 5 * 140) / 8 = 155 at column 4. Only the direction is checked here.
    EXPECT_LT(o[3 * 4 + 1], 100) << "the dark side of the edge gets darker";
    EXPECT_GT(o[4 * 4 + 1], 140) << "the bright side gets brighter";
    EXPECT_NEAR(o[1 * 4 + 1], 100, 1) << "away from the edge nothing changes";
    out->UnlockBuffer();
    in->UnlockBuffer();

    // Two lines leave no region to sharpen: every method fails, the input
    // (whose buffer the luminance method would write) is unchanged and no
    // buffer stays in use.
    for (unsigned method : {0u, 1u})
        for (int format : {zk::ibpfMono8, zk::ibpfRGBx888Packed}) {
            SCOPED_TRACE(::testing::Message()
                         << "method " << method << " " << zk::CImageLayout2D::GetPixelFormatAsString(format));
            sharpen.method = method;
            auto small = Input(format, 6, 2, 3);
            const auto before = Bytes(*small);
            // On failure Execute() hands back the input layout itself, so a caller can carry on
            // with the unsharpened image.
            EXPECT_EQ(Run(sharpen, small.get(), result), small.get());
            EXPECT_EQ(result, zk::iprFailed);
            EXPECT_EQ(Bytes(*small), before);
            EXPECT_EQ(sharpen.GetOwnOutputLayout().GetBuffer(), nullptr);
            for (zk::CImageLayout2D* scratch : intermediate_) {
                // A scratch layout may have no buffer at all, depending on the method and format
                // that ran, so the user count is read only where one exists.
                if (scratch->GetBuffer()) {
                    EXPECT_EQ(scratch->GetBuffer()->GetUsers(), 0) << "the intermediate buffers are released";
                }
            }
            small->UnlockBuffer();
        }
}

TEST_F(SharpenFilter, OtherFormatsAreRefusedWithTheirName) {
    zk::CFltSharpen sharpen(&intermediate_);
    // Only an active filter asks for an output buffer.
    EXPECT_FALSE(sharpen.NeedsOutputBuffer());
    sharpen.SetActive(true);
    EXPECT_TRUE(sharpen.NeedsOutputBuffer());
    auto in = Input(zk::ibpfMono16, 4, 4, 4);
    try {
        // DoExecute() is called directly to see the exception and its text. Through Execute(), as
        // at the end of this test, the same refusal shows up as iprFailed with the input returned.
        sharpen.DoExecute(driver_.get(), request_.get(), in.get());
        ADD_FAILURE() << "no exception";
    } catch (const zk::EInvalidOutputFormat& e) {
        EXPECT_EQ(e.getMessage(), "Invalid output format(ibpfMono16) reached filter Sharpen");
    }
    EXPECT_EQ(sharpen.GetOwnOutputLayout().GetBuffer(), nullptr);
    int32_t result;
    EXPECT_EQ(Run(sharpen, in.get(), result), in.get());
    EXPECT_EQ(result, zk::iprFailed);
}

} // namespace
