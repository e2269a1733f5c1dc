// The watermark filter on a driver object: band positions and thickness
// clamps, the three colour operations with their wrap-around and masks,
// which samples of each layout are drawn, and in-place operation.
#include "AppTestSupport.h"

#include "driver/ImageBuffer.h"
#include "driver/ProcHead.h"
#include "filters/FltWatermark.h"
#include "imageproc/ImageProcFunc.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

using namespace drivertest;

// Fixture for a filter that draws into its input: there are no scratch layouts, and the tests read
// the result from the layout they passed in. Declaration order matters, because the request,
// driver and device must be destroyed before the log.
class WatermarkFilter : public ::testing::Test {
protected:
    WatermarkFilter() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }

    // Fills the image with the same noise in every run, limited to values that the format's
    // samples can hold.
    std::unique_ptr<zk::CImageLayout2D> Input(int format, int w, int h) {
        auto layout = std::make_unique<zk::CImageLayout2D>(format);
        layout->Allocate(format, w, h);
        driver_->InstallLayoutBuffer(layout.get(), format, w, h, 1, 0, 0, 0, true);
        std::mt19937 rng(5);
        const int depth = zk::CImageLayout2D::GetChannelBitDepth(format, 0);
        unsigned char* p = layout->GetBufferPointer();
        // Deeper formats store each sample in 16 bits, so half as many values as bytes are
        // written, each cut to the channel depth: 12 bits give 0 .. 4095. Plain random bytes would
        // set bits above the depth, which the masked expectations do not describe.
        if (depth > 8)
            for (uint64_t i = 0; i < layout->GetDataSize() / 2; ++i)
                reinterpret_cast<uint16_t*>(p)[i] = static_cast<uint16_t>(rng() % (1u << depth));
        else
            for (uint64_t i = 0; i < layout->GetDataSize(); ++i)
                p[i] = static_cast<unsigned char>(rng());
        return layout;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Every run must
    // report iprApplied, even one that draws nothing.
    zk::CImageLayout2D* Run(zk::CFltBase& filter, zk::CImageLayout2D* input) {
        int32_t result = zk::iprSkipped;
        zk::CImageLayout2D* out = filter.Execute(driver_.get(), request_.get(), input, result);
        EXPECT_EQ(result, zk::iprApplied);
        return out;
    }

    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
};

TEST_F(WatermarkFilter, BandPositionsAndThickness) {
    struct Case {
        int w, h;
        int positionMode, userX, userY, thicknessMode, thickness;
        // Half-open ranges: x0 == x1 or y0 == y1 means that the band is missing, as in the 4 x 1
        // case.
        int x0, x1, y0, y1; // drawn columns [x0, x1), lines [y0, y1)
        const char* guards;
    } cases[] = {
        {640, 480, 0, 0, 0, 0, 1, 319, 320, 239, 240, "centred, one pixel"},
        {640, 480, 0, 0, 0, 1, 10, 315, 325, 235, 245, "centred, thickness 10"},
        {640, 480, 1, 0, 100, 1, 10, 0, 10, 95, 105, "user x 0: the band starts at 0"},
        {640, 480, 1, 639, 100, 1, 10, 634, 640, 95, 105,
         "user x w - 1: columns beyond the line are not drawn"},
        {640, 480, 1, 50, 479, 1, 10, 45, 50, 474, 479, "user y at the bottom: 5 lines, and 5 columns too"},
        {5, 5, 1, -20, 40, 0, 1, 0, 1, 4, 5, "positions outside are clamped into the image"},
        {7, 5, 2, 3, 3, 0, 1, 0, 1, 0, 1, "an unknown position mode draws at (0, 0)"},
        {5, 5, 1, 2, 2, 1, -3, 3, 4, 3, 4, "a negative thickness becomes 1"},
        {4, 1, 0, 0, 0, 1, 3, 0, 0, 0, 0, "a single line in user thickness: no cross"},
        {1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, "1 x 1"},
    };
    // Each case builds its own filter and image, so no setting or drawn band carries over to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        zk::CFltWatermark watermark;
        watermark.SetActive(true);
        watermark.positionMode = c.positionMode;
        watermark.userX = c.userX;
        watermark.userY = c.userY;
        watermark.thicknessMode = c.thicknessMode;
        watermark.thickness = c.thickness;
        auto in = Input(zk::ibpfMono8, c.w, c.h);
        // The snapshot is needed because the run overwrites the very buffer it is compared with.
        const std::vector<unsigned char> before(in->GetBufferPointer(),
                                                in->GetBufferPointer() + in->GetDataSize());
        ASSERT_EQ(Run(watermark, in.get()), in.get()) << "in place";
        EXPECT_FALSE(watermark.NeedsOutputBuffer());
        const int pitch = in->GetLinePitch(0);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // The two bands are drawn one after the other, so a pixel where they cross is
                // changed twice: 0 outside, 1 in one band, 2 at the crossing.
                const int times = (x >= c.x0 && x < c.x1 ? 1 : 0) + (y >= c.y0 && y < c.y1 ? 1 : 0);
                // The default colour operation adds a quarter of the 8-bit range and wraps: 200
                // becomes 264 & 255 = 8 in one band and 328 & 255 = 72 at the crossing.
                ASSERT_EQ(in->GetBufferPointer()[y * pitch + x], (before[y * pitch + x] + 64 * times) & 255)
                    << "(" << x << ", " << y << ")";
            }
    }
}

TEST_F(WatermarkFilter, ColourOperationsPerLayout) {
    struct Case {
        int format;
        int colorMode;
        std::vector<int32_t> colours;
        // Which byte offsets of a pixel's samples are drawn, their width in
        // bytes and the operation's expected result for a sample v of
        // channel c.
        int sampleBytes;
        // Samples that are not listed must keep their value, which is how the chroma samples and
        // the fourth byte are checked.
        std::set<int> drawnSamples; // sample indexes within a pixel (or plane index for planar)
        // Maps the value before one band to the value after it; the channel c counts from 0 at the
        // first drawn sample.
        std::function<int(int v, int c)> op;
        const char* guards;
    } cases[] = {
        {zk::ibpfMono8, 0, {}, 1, {0}, [](int v, int) { return (v + 64) & 255; }, "200 wraps to 8"},
        {zk::ibpfMono12, 0, {}, 2, {0}, [](int v, int) { return (v + 1024) & 4095; }, "12 bits: Q = 1024"},
        {zk::ibpfMono16, 1, {}, 2, {0}, [](int v, int) { return 65535 - v; }, "inverted"},
        {zk::ibpfMono8,
         2,
         {300, 20, 40},
         1,
         {0},
         [](int, int) { return 300 & 255; },
         "user colour cut to 44"},
        {zk::ibpfRGB888Packed, 1, {}, 1, {0, 1, 2}, [](int v, int) { return 255 - v; }, "every channel"},
        {zk::ibpfRGBx888Packed,
         2,
         {1, 2, 3, 4},
         1,
         {0, 1, 2},
         [](int, int c) { return c + 1; },
         "the fourth byte stays"},
        {zk::ibpfRGB101010Packed,
         2,
         {5000, 7, 1023},
         2,
         {0, 1, 2},
         [](int, int c) {
             // 5000 does not fit into 10 bits: 5000 & 1023 = 904. The other two colours pass the
             // mask unchanged.
             return std::vector<int>{5000 & 1023, 7, 1023}[c];
         },
         "10-bit mask on each channel"},
        {zk::ibpfYUV422Packed, 1, {}, 1, {0}, [](int v, int) { return 255 - v; }, "Y only: byte 0 of 2"},
        {zk::ibpfYUV422_UYVYPacked, 1, {}, 1, {1}, [](int v, int) { return 255 - v; }, "Y only: byte 1 of 2"},
        {zk::ibpfYUV422_10Packed,
         0,
         {},
         2,
         {0},
         [](int v, int) { return (v + 256) & 1023; },
         "Y only: sample 0 of 2"},
        {zk::ibpfYUV422_UYVY_10Packed,
         0,
         {},
         2,
         {1},
         [](int v, int) { return (v + 256) & 1023; },
         "Y only: sample 1 of 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        zk::CFltWatermark watermark;
        watermark.SetActive(true);
        watermark.colorMode = c.colorMode;
        // The list is empty for the modes that add or invert, as those need no user colours.
        watermark.SetChannelColors(c.colours);
        auto in = Input(c.format, 6, 5); // centred, one pixel: column 2, line 2
        if (c.format == zk::ibpfMono8)
            in->GetBufferPointer()[2 * in->GetLinePitch(0) + 0] = 200;
        const std::vector<unsigned char> before(in->GetBufferPointer(),
                                                in->GetBufferPointer() + in->GetDataSize());
        Run(watermark, in.get());
        const int bpp = in->GetLayoutBytesPerPixel(), pitch = in->GetLinePitch(0);
        // Samples per pixel, drawn or not: a four-byte RGBx pixel has 4, a two-byte packed YUV
        // 4:2:2 pixel has 2, one luminance and one chroma.
        const int samples = bpp / c.sampleBytes;
        // Takes the base pointer as an argument so that the same addressing serves both the
        // snapshot and the live buffer.
        auto sample = [&](const unsigned char* base, int x, int y, int s) {
            const unsigned char* p = base + y * pitch + x * bpp + s * c.sampleBytes;
            return c.sampleBytes == 2 ? int(*reinterpret_cast<const uint16_t*>(p)) : int(*p);
        };
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                for (int s = 0; s < samples; ++s) {
                    int expect = sample(before.data(), x, y, s);
                    if (c.drawnSamples.count(s)) {
                        // Turns a sample index into a colour index. In the UYVY layouts the drawn
                        // sample is number 1, but it is channel 0 of the operation.
                        const int channel = s - *c.drawnSamples.begin();
                        for (int band = 0; band < (x == 2) + (y == 2); ++band)
                            expect = c.op(expect, channel);
                    }
                    ASSERT_EQ(sample(in->GetBufferPointer(), x, y, s), expect)
                        << "(" << x << ", " << y << ") sample " << s;
                }
        // States the wrap-around as a literal number, independent of the lambda that the loop
        // above relied on.
        if (c.format == zk::ibpfMono8 && c.colorMode == 0) {
            EXPECT_EQ(in->GetBufferPointer()[2 * in->GetLinePitch(0)], 8);
        }
    }
}

// Covers the formats whose channels lie in separate planes, then a filter setting that draws
// nothing.
TEST_F(WatermarkFilter, PlanarPlanesTakeTheirOwnColourAndOtherLayoutsDrawNothing) {
    for (int format : {zk::ibpfRGB888Planar, zk::ibpfRGBx888Planar, zk::ibpfYUV422Planar}) {
        SCOPED_TRACE(zk::CImageLayout2D::GetPixelFormatAsString(format));
        zk::CFltWatermark watermark;
        watermark.SetActive(true);
        watermark.colorMode = 2;
        // Multiples of 11 let the expected value be computed from the plane index as 11 * (p + 1).
        // The 44 must never show up: the fourth plane of RGBx is not drawn.
        watermark.SetChannelColors({11, 22, 33, 44});
        auto in = Input(format, 6, 4);
        const std::vector<unsigned char> before(in->GetBufferPointer(),
                                                in->GetBufferPointer() + in->GetDataSize());
        Run(watermark, in.get());
        const int planes = zk::CImageLayout2D::GetChannelCount(format);
        // Of YUV 4:2:2 only the first plane is drawn, of the RGB formats the first three; any
        // further plane must keep its bytes.
        const int drawn = format == zk::ibpfYUV422Planar ? 1 : 3;
        for (int p = 0; p < planes; ++p) {
            // Offset and pitch are looked up per plane, since the planes share one buffer but need
            // not have equal line lengths.
            const int64_t offset = zk::GetLayoutChannelOffset(*in, p);
            const int pitch = in->GetLinePitch(p);
            // Limits the comparison to the plane's own line width, so that planes with shorter
            // lines are not read past their end.
            const int pw = zk::CImageLayout2D::GetDefaultLinePitch(format, 6, p);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < pw; ++x) {
                    const size_t i = static_cast<size_t>(offset + y * pitch + x);
                    const bool band = x == 2 || y == 1;
                    ASSERT_EQ(in->GetBufferPointer()[i], p < drawn && band ? 11 * (p + 1) : before[i])
                        << "plane " << p << " (" << x << ", " << y << ")";
                }
        }
    }
    zk::CFltWatermark watermark;
    watermark.SetActive(true);
    // Run() still expects iprApplied: an unsupported choice is not an error, it just leaves every
    // byte alone.
    watermark.layout = 1;
    auto in = Input(zk::ibpfMono8, 5, 5);
    const std::vector<unsigned char> before(in->GetBufferPointer(),
                                            in->GetBufferPointer() + in->GetDataSize());
    Run(watermark, in.get());
    EXPECT_EQ(std::vector<unsigned char>(in->GetBufferPointer(), in->GetBufferPointer() + in->GetDataSize()),
              before)
        << "a layout other than 0 leaves the image unchanged";
}

} // namespace
