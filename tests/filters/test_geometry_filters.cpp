// The rotation and scaler filters on a driver object: output sizes and
// pixels against mappings computed here, for mono, packed, planar and
// 4:2:2 formats of 8 and 16 bits, the AOI clamps, the refused inputs
// (which fail, pass the input on and leave no buffer in use), and the
// buffers the scaler keeps across images.
#include "AppTestSupport.h"

#include "driver/Buffer.h"
#include "driver/ImageBuffer.h"
#include "driver/ProcHead.h"
#include "filters/FltRotate.h"
#include "filters/FltSoftScaler.h"
#include "imageproc/ImageProcFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace drivertest;

class GeometryFilters : public ::testing::Test {
protected:
    GeometryFilters() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }

    // An input image with a held buffer and random (non-zero) samples
    // within the format's range.
    std::unique_ptr<zk::CImageLayout2D> Input(int format, int w, int h, uint32_t seed = 1) {
        auto layout = std::make_unique<zk::CImageLayout2D>(format);
        layout->Allocate(format, w, h);
        driver_->InstallLayoutBuffer(layout.get(), format, w, h, 1, 0, 0, 0, true);
        std::mt19937 rng(seed);
        const int depth = zk::CImageLayout2D::GetChannelBitDepth(format, 0);
        unsigned char* p = layout->GetBufferPointer();
        if (depth > 8) {
            auto* q = reinterpret_cast<uint16_t*>(p);
            for (uint64_t i = 0; i < layout->GetDataSize() / 2; ++i)
                q[i] = static_cast<uint16_t>(1 + rng() % ((1u << depth) - 1));
        } else {
            for (uint64_t i = 0; i < layout->GetDataSize(); ++i)
                p[i] = static_cast<unsigned char>(1 + rng() % 255);
        }
        return layout;
    }

    zk::CImageLayout2D* Run(zk::CFltBase& filter, zk::CImageLayout2D* input, int32_t& result) {
        result = zk::iprSkipped;
        return filter.Execute(driver_.get(), request_.get(), input, result);
    }

    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
};

// The planes of a layout (one for packed data) and the bytes of one
// sample group in each.
struct Planes {
    std::vector<const unsigned char*> base;
    std::vector<int> pitch;
    int bytes = 0;
};

Planes PlanesOf(const zk::CImageLayout2D& l) {
    Planes p;
    const int format = l.GetPixelFormat();
    if (format == zk::ibpfRGB888Planar || format == zk::ibpfRGBx888Planar) {
        for (int c = 0; c < 3; ++c) {
            p.base.push_back(l.GetBufferPointer() + zk::GetLayoutChannelOffset(l, c));
            p.pitch.push_back(l.GetLinePitch(c));
        }
        p.bytes = 1;
    } else {
        p.base.push_back(l.GetBufferPointer());
        p.pitch.push_back(l.GetLinePitch(0));
        p.bytes = l.GetLayoutBytesPerPixel();
    }
    return p;
}

const unsigned char* PixelAt(const Planes& p, size_t plane, int x, int y) {
    return p.base[plane] + static_cast<ptrdiff_t>(y) * p.pitch[plane] + static_cast<ptrdiff_t>(x) * p.bytes;
}

// Compares every pixel of `out` with the input pixel `map` names (or with
// zero where it gives x < 0).
::testing::AssertionResult Mapped(const zk::CImageLayout2D& in, const std::vector<unsigned char>& inCopy,
                                  const zk::CImageLayout2D& out,
                                  const std::function<std::pair<int, int>(int, int)>& map) {
    Planes pi = PlanesOf(in), po = PlanesOf(out);
    for (auto& b : pi.base)
        b = inCopy.data() + (b - in.GetBufferPointer());
    for (size_t plane = 0; plane < po.base.size(); ++plane)
        for (int y = 0; y < out.GetHeight(); ++y)
            for (int x = 0; x < out.GetWidth(); ++x) {
                const auto [sx, sy] = map(x, y);
                const unsigned char* o = PixelAt(po, plane, x, y);
                for (int b = 0; b < po.bytes; ++b) {
                    const int expect = sx < 0 ? 0 : PixelAt(pi, plane, sx, sy)[b];
                    if (o[b] != expect)
                        return ::testing::AssertionFailure()
                               << "plane " << plane << " pixel (" << x << ", " << y << ") byte " << b
                               << ": expected " << expect << ", got " << int(o[b]);
                }
            }
    return ::testing::AssertionSuccess();
}

std::vector<unsigned char> Copy(const zk::CImageLayout2D& l) {
    return {l.GetBufferPointer(), l.GetBufferPointer() + l.GetDataSize()};
}

const int kRotateFormats[] = {
    zk::ibpfMono8,           zk::ibpfMono10,          zk::ibpfMono12,           zk::ibpfMono14,
    zk::ibpfMono16,          zk::ibpfBGR888Packed,    zk::ibpfRGB888Packed,     zk::ibpfRGB101010Packed,
    zk::ibpfRGB121212Packed, zk::ibpfRGB141414Packed, zk::ibpfRGB161616Packed,  zk::ibpfRGBx888Packed,
    zk::ibpfRGB888Planar,    zk::ibpfRGBx888Planar,   zk::ibpfYUV444_UYVPacked, zk::ibpfYUV444_UYV_10Packed,
    zk::ibpfYUV444Packed,    zk::ibpfYUV444_10Packed};

// ---- rotation ---------------------------------------------------------------------------------------------

TEST_F(GeometryFilters, RotationByQuarterTurnsMovesEveryPixelOfEveryFormat) {
    struct Case {
        double angle;
        bool swapsSides;
        std::function<std::pair<int, int>(int x, int y, int w, int h)> source;
        const char* guards;
    } cases[] = {
        {0, false,
         [](int x, int y, int, int) {
             return std::pair{x, y};
         },
         "angle 0 is a copy"},
        {180, false,
         [](int x, int y, int w, int h) {
             return std::pair{w - 1 - x, h - 1 - y};
         },
         "a half turn: upside down and mirrored, nothing shifted by the integer centre"},
        {90, true,
         [](int x, int y, int w, int) {
             return std::pair{w - 1 - y, x};
         },
         "counter-clockwise: the right edge comes to the top"},
        {-90, true,
         [](int x, int y, int, int h) {
             return std::pair{y, h - 1 - x};
         },
         "clockwise"},
    };
    for (int format : kRotateFormats)
        for (auto [w, h] : {std::pair{2, 2}, {5, 3}, {4, 7}})
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message() << zk::CImageLayout2D::GetPixelFormatAsString(format) << " "
                                                  << w << "x" << h << ": " << c.guards);
                zk::CFltRotate rotate;
                rotate.SetActive(true);
                rotate.angle = c.angle;
                auto in = Input(format, w, h, static_cast<uint32_t>(format * 7 + w));
                const auto before = Copy(*in);
                int32_t result;
                zk::CImageLayout2D* out = Run(rotate, in.get(), result);
                ASSERT_EQ(result, zk::iprApplied);
                ASSERT_NE(out, in.get());
                EXPECT_EQ(out->GetPixelFormat(), format);
                ASSERT_EQ(out->GetWidth(), c.swapsSides ? h : w);
                ASSERT_EQ(out->GetHeight(), c.swapsSides ? w : h);
                EXPECT_TRUE(Mapped(*in, before, *out, [&](int x, int y) { return c.source(x, y, w, h); }));
                EXPECT_EQ(in->GetBuffer(), nullptr) << "the input is released";
                out->UnlockBuffer();
            }
}

TEST_F(GeometryFilters, RotationBy45DegreesFillsTheBoundingBoxWithZeroCorners) {
    for (int format : {zk::ibpfMono8, zk::ibpfRGBx888Packed, zk::ibpfRGB161616Packed}) {
        SCOPED_TRACE(zk::CImageLayout2D::GetPixelFormatAsString(format));
        zk::CFltRotate rotate;
        rotate.SetActive(true);
        rotate.angle = 45;
        auto in = Input(format, 100, 100);
        const auto before = Copy(*in);
        int w = 0, h = 0;
        rotate.GetOutputDimension(in.get(), &w, &h);
        EXPECT_EQ(w, 141);
        EXPECT_EQ(h, 141);
        int32_t result;
        zk::CImageLayout2D* out = Run(rotate, in.get(), result);
        ASSERT_EQ(result, zk::iprApplied);
        ASSERT_EQ(out->GetWidth(), 141);
        ASSERT_EQ(out->GetHeight(), 141);
        // Inverse rotation about the box centre, in the test's own terms:
        // output (x, y) shows input (c + (x - 70) cos45 - (y - 70) sin45, ...)
        // for a box centred on the image centre (50, 50) less the half-pixel
        // of the even size.
        const Planes po = PlanesOf(*out);
        int covered = 0;
        for (int y = 0; y < 141; ++y)
            for (int x = 0; x < 141; ++x) {
                const unsigned char* p = PixelAt(po, 0, x, y);
                bool zero = true;
                for (int b = 0; b < po.bytes; ++b)
                    zero = zero && p[b] == 0;
                covered += zero ? 0 : 1;
                // The corner triangles: |x - 70| + |y - 70| well beyond 70.
                if (std::abs(x - 70) + std::abs(y - 70) > 72) {
                    ASSERT_TRUE(zero) << "corner pixel (" << x << ", " << y << ") is zero in every byte";
                }
                if (std::abs(x - 70) + std::abs(y - 70) < 68) {
                    ASSERT_FALSE(zero) << "pixel (" << x << ", " << y << ") of the rotated image";
                }
            }
        // The rotated square covers about its own area.
        EXPECT_NEAR(covered, 10000, 300);
        out->UnlockBuffer();
    }
}

TEST_F(GeometryFilters, RotationRefusesImagesBelow2x2AndReportsItsSizes) {
    for (auto [w, h] : {std::pair{1, 5}, {5, 1}, {1, 1}}) {
        zk::CFltRotate rotate;
        rotate.SetActive(true);
        rotate.angle = 30;
        auto in = Input(zk::ibpfMono8, w, h);
        log_.Start();
        int32_t result;
        EXPECT_EQ(Run(rotate, in.get(), result), in.get()) << "the input goes on";
        EXPECT_EQ(result, zk::iprFailed);
        EXPECT_NE(log_.Text().find("Rotation filter requires an input image with at least 2x2 pixels"),
                  std::string::npos)
            << log_.Text();
        EXPECT_NE(in->GetBuffer(), nullptr) << "the input's buffer is still held";
        EXPECT_EQ(rotate.GetOwnOutputLayout().GetBuffer(), nullptr) << "nothing was installed";
    }
    zk::CFltRotate rotate;
    EXPECT_FALSE(rotate.NeedsOutputBuffer()) << "inactive";
    auto in = Input(zk::ibpfMono8, 6, 4);
    int32_t result;
    EXPECT_EQ(Run(rotate, in.get(), result), in.get());
    EXPECT_EQ(result, zk::iprNotActive);
    rotate.SetActive(true);
    EXPECT_TRUE(rotate.NeedsOutputBuffer());
    rotate.angle = 90;
    int width = -1, height = -1;
    rotate.GetOutputDimension(in.get(), nullptr, &height);
    EXPECT_EQ(height, 6);
    rotate.GetOutputDimension(in.get(), &width, nullptr);
    EXPECT_EQ(width, 4);
    rotate.GetOutputDimension(in.get(), nullptr, nullptr); // computes nothing, touches nothing
    rotate.angle = NAN;
    EXPECT_EQ(Run(rotate, in.get(), result), in.get()) << "a NaN angle fails and passes the input on";
    EXPECT_EQ(result, zk::iprFailed);
    EXPECT_EQ(rotate.GetOwnOutputLayout().GetBuffer(), nullptr);
}

// ---- scaler
// -------------------------------------------------------------------------------------------------

TEST_F(GeometryFilters, ScalerAoiClamps) {
    struct Case {
        int w, h;
        int x, y, aw, ah;
        bool enable;
        int x0, y0, sw, sh;
        const char* guards;
    } cases[] = {
        {640, 480, 10, 10, 100, 100, true, 10, 10, 100, 100, "an AOI inside the image"},
        {16, 12, 10, 2, 20, 5, true, 10, 2, 6, 5, "past the right edge: the rest of the line"},
        {16, 12, 14, 9, 20, 20, true, 12, 8, 4, 4, "fewer than 4 left: the last 4 columns and lines"},
        {16, 12, 13, 9, 2, 2, true, 12, 8, 2, 2, "starting in the last 3: moved to w - 4, size kept"},
        {16, 12, 40, 30, 5, 5, true, 12, 8, 4, 4, "wholly outside: the last 4 x 4"},
        {16, 12, -3, -1, 5, 5, true, 0, 0, 5, 5,
         "a negative start is clamped to 0, never read before the image"},
        {16, 12, 3, 3, 5, 5, false, 0, 0, 16, 12, "disabled: the whole image, whatever the AOI"},
        {4, 4, 1, 1, 2, 2, true, 0, 0, 2, 2, "the smallest image an AOI works on: every start moves to 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        zk::CFltSoftScaler scaler;
        scaler.SetOutputFormat(zk::ibpfMono8);
        scaler.SetSourceAoi(c.x, c.y, c.aw, c.ah);
        scaler.SetAoiEnable(c.enable ? 1 : 0);
        scaler.SetInterpolationMode(0);
        scaler.SetOutputSize(c.sw, c.sh);
        scaler.SetActive(true);
        auto in = Input(zk::ibpfMono8, c.w, c.h);
        const auto before = Copy(*in);
        int32_t result;
        zk::CImageLayout2D* out = Run(scaler, in.get(), result);
        ASSERT_EQ(result, zk::iprApplied);
        EXPECT_EQ(scaler.Impl().sourceSize.width, c.sw);
        EXPECT_EQ(scaler.Impl().sourceSize.height, c.sh);
        // Same size, nearest neighbour: the area itself.
        EXPECT_TRUE(Mapped(*in, before, *out, [&](int x, int y) { return std::pair{c.x0 + x, c.y0 + y}; }));
        out->UnlockBuffer();
    }
}

TEST_F(GeometryFilters, ScalerNearestFollowsThePixelCentresInEveryLayout) {
    const int formats[] = {
        zk::ibpfMono8,           zk::ibpfMono12,           zk::ibpfMono16,         zk::ibpfBGR888Packed,
        zk::ibpfRGB101010Packed, zk::ibpfRGB161616Packed,  zk::ibpfRGBx888Packed,  zk::ibpfRGB888Planar,
        zk::ibpfRGBx888Planar,   zk::ibpfYUV444_UYVPacked, zk::ibpfYUV444_10Packed};
    for (int format : formats)
        for (auto [w, h, dw, dh] : {std::array{5, 5, 2, 3}, {1, 1, 3, 2}, {3, 4, 7, 5}, {4, 4, 4, 4}}) {
            SCOPED_TRACE(::testing::Message() << zk::CImageLayout2D::GetPixelFormatAsString(format) << " "
                                              << w << "x" << h << " to " << dw << "x" << dh);
            zk::CFltSoftScaler scaler;
            scaler.SetOutputFormat(format);
            scaler.SetOutputSize(dw, dh);
            scaler.SetActive(true);
            auto in = Input(format, w, h, static_cast<uint32_t>(format + 3 * w));
            const auto before = Copy(*in);
            int32_t result;
            zk::CImageLayout2D* out = Run(scaler, in.get(), result);
            ASSERT_EQ(result, zk::iprApplied);
            ASSERT_EQ(out->GetWidth(), dw);
            ASSERT_EQ(out->GetHeight(), dh);
            auto nearest = [](int d, int src, int dst) {
                return std::min(src - 1, static_cast<int>(std::floor((d + 0.5) * src / dst)));
            };
            EXPECT_TRUE(Mapped(*in, before, *out, [&](int x, int y) {
                return std::pair{nearest(x, w, dw), nearest(y, h, dh)};
            }));
            out->UnlockBuffer();
        }
}

TEST_F(GeometryFilters, ScalerCubicIsClippedBelow16BitsOnly) {
    // A hard edge overshoots with the cubic kernel.
    auto edge = [&](int format, int high) {
        auto in = Input(format, 8, 4);
        auto* p = reinterpret_cast<uint16_t*>(in->GetBufferPointer());
        const int channels = in->GetLayoutBytesPerPixel() / 2;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8 * channels; ++x)
                p[y * in->GetLinePitch(0) / 2 + x] = static_cast<uint16_t>(x / channels < 4 ? 1000 : high);
        return in;
    };
    struct Case {
        int format;
        int high;
        int max;
        bool overshoots;
        const char* guards;
    } cases[] = {
        {zk::ibpfMono12, 4095, 4095, false, "Mono12 never above 4095"},
        {zk::ibpfMono10, 1023, 1023, false, "Mono10 never above 1023"},
        {zk::ibpfRGB121212Packed, 4095, 4095, false, "all three channels clipped"},
        {zk::ibpfMono16, 4095, 65535, true, "Mono16 keeps the overshoot"},
        {zk::ibpfRGB161616Packed, 4095, 65535, true, "RGB161616 keeps the overshoot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        zk::CFltSoftScaler scaler;
        scaler.SetOutputFormat(c.format);
        scaler.SetInterpolationMode(2);
        scaler.SetInterpolationMode(3); // no such mode: cubic stays
        scaler.SetOutputSize(29, 5);
        scaler.SetActive(true);
        auto in = edge(c.format, c.high);
        int32_t result;
        zk::CImageLayout2D* out = Run(scaler, in.get(), result);
        ASSERT_EQ(result, zk::iprApplied);
        int top = 0;
        const auto* q = reinterpret_cast<const uint16_t*>(out->GetBufferPointer());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 29 * out->GetLayoutBytesPerPixel() / 2; ++x)
                top = std::max<int>(top, q[y * out->GetLinePitch(0) / 2 + x]);
        if (c.overshoots)
            EXPECT_GT(top, c.high);
        else
            EXPECT_EQ(top, c.max);
        out->UnlockBuffer();
    }
}

TEST_F(GeometryFilters, ScalerPacked422IsLinearForCubicAndKeepsUyvyOrder) {
    auto run = [&](int format, int mode, std::vector<unsigned char>* inputAfter) {
        zk::CFltSoftScaler scaler;
        scaler.SetOutputFormat(format);
        scaler.SetInterpolationMode(mode);
        scaler.SetOutputSize(10, 3);
        scaler.SetActive(true);
        auto in = Input(format, 6, 4, 9);
        if (format == zk::ibpfYUV422_UYVYPacked) {
            // The same image as the YUYV one, bytes swapped in pairs.
            unsigned char* p = in->GetBufferPointer();
            for (uint64_t i = 0; i + 1 < in->GetDataSize(); i += 2)
                std::swap(p[i], p[i + 1]);
        }
        in->GetBuffer()->Lock(); // a second user keeps the input readable after the filter
        int32_t result;
        zk::CImageLayout2D* out = Run(scaler, in.get(), result);
        EXPECT_EQ(result, zk::iprApplied);
        auto bytes = Copy(*out);
        if (inputAfter)
            *inputAfter = Copy(*in);
        in->UnlockBuffer();
        out->UnlockBuffer();
        return bytes;
    };
    const auto linear = run(zk::ibpfYUV422Packed, 1, nullptr);
    EXPECT_EQ(run(zk::ibpfYUV422Packed, 2, nullptr), linear) << "cubic is resampled linearly";
    EXPECT_NE(run(zk::ibpfYUV422Packed, 0, nullptr), linear);
    std::vector<unsigned char> inputAfter;
    auto uyvy = run(zk::ibpfYUV422_UYVYPacked, 1, &inputAfter);
    for (size_t i = 0; i + 1 < uyvy.size(); i += 2)
        std::swap(uyvy[i], uyvy[i + 1]);
    EXPECT_EQ(uyvy, linear) << "UYVY output is the YUYV result in UYVY order";
    auto original = Input(zk::ibpfYUV422Packed, 6, 4, 9);
    EXPECT_EQ(inputAfter, Copy(*original)) << "the input buffer comes out in YUYV order";
}

TEST_F(GeometryFilters, ScalerRefusesWhatItCannotScaleAndKeepsItsBuffers) {
    zk::CFltSoftScaler scaler;
    scaler.SetOutputFormat(zk::ibpfMono8);
    scaler.SetSourceAoi(0, 0, 2, 2);
    scaler.SetAoiEnable(1);
    scaler.SetOutputSize(4, 4);
    scaler.SetActive(true);
    EXPECT_TRUE(scaler.NeedsOutputBuffer());
    for (auto [w, h] : {std::pair{3, 3}, {2, 5}, {5, 1}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << " with an AOI");
        auto in = Input(zk::ibpfMono8, w, h);
        int32_t result;
        EXPECT_EQ(Run(scaler, in.get(), result), in.get());
        EXPECT_EQ(result, zk::iprFailed);
        EXPECT_NE(in->GetBuffer(), nullptr);
        EXPECT_EQ(scaler.GetOwnOutputLayout().GetBuffer(), nullptr) << "no buffer left in use";
    }
    // Without the AOI a 1 x 1 image scales.
    scaler.SetAoiEnable(0);
    auto tiny = Input(zk::ibpfMono8, 1, 1);
    const unsigned char v = tiny->GetBufferPointer()[0];
    int32_t result;
    zk::CImageLayout2D* out = Run(scaler, tiny.get(), result);
    ASSERT_EQ(result, zk::iprApplied);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out->GetBufferPointer()[i * out->GetLinePitch(0)], v);
    out->UnlockBuffer();

    // A stream of equal images allocates nothing after the first.
    const void* spec = scaler.Impl().spec.data;
    const void* work = scaler.Impl().work.data;
    for (int i = 0; i < 3; ++i) {
        auto in = Input(zk::ibpfMono8, 1, 1);
        out = Run(scaler, in.get(), result);
        ASSERT_EQ(result, zk::iprApplied);
        out->UnlockBuffer();
    }
    EXPECT_EQ(scaler.Impl().spec.data, spec);
    EXPECT_EQ(scaler.Impl().work.data, work);

    // An output size of 0 fails before anything is installed.
    scaler.SetOutputSize(0, 4);
    auto in = Input(zk::ibpfMono8, 6, 6);
    EXPECT_EQ(Run(scaler, in.get(), result), in.get());
    EXPECT_EQ(result, zk::iprFailed);
    EXPECT_EQ(scaler.GetOwnOutputLayout().GetBuffer(), nullptr);
    int w = -1, h = -1;
    scaler.GetOutputSize(&w, nullptr);
    scaler.GetOutputSize(nullptr, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 4);
}

} // namespace
