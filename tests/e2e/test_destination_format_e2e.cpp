// The delivered pixel format through the exports: the simulated camera
// captures its test pattern in one of its formats, the setting's
// "ImageDestination/PixelFormat" asks for a format, and the image the
// application receives has that format, the camera's size and the pixels of
// the pattern converted by the rules computed here (exact for layout moves,
// bit shifts and unpacking; within 1 of the colour equations where rounding
// of the library's fixed-point colour routines may differ).
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/TestPattern.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr const char* kCamera = "SC000001"; // the maker producer's standard camera
constexpr const char* kDestination = "ImagingSubsystem/Setting/Base/ImageDestination/PixelFormat";
constexpr int kWidth = 64;
constexpr int kHeight = 8;
constexpr int kOffsetX = 1024; // Mono12 values reach above 8 bits
// The camera writes the frame number over the first 8 bytes of an image, so
// the first line is not compared pixel by pixel.
constexpr int kFirstComparedLine = 1;

// Buffer pixel formats as the application reads them.
enum : int32_t {
    // The enumeration is unscoped over int32_t, so these names compare directly with what ReadInt
    // returns and work as case labels in CheckPixels.
    Mono8 = 1,
    Mono16 = 2,
    RGBx888Packed = 3,
    YUV422Packed = 4,
    Mono12 = 7,
    RGB888Packed = 9, // blue, green, red bytes
    YUV422_UYVYPacked = 17,
    Mono12Packed_V2 = 18,
    BGR888Packed = 22, // red, green, blue bytes
    Mono12Packed_V1 = 28,
    YUV411_UYYVYY_Packed = 29,
    RGB888Planar = 30,
};

enum class Family { Mono, Rgb, Yuv };

struct CameraFormat {
    const char* name;
    uint64_t pfnc;
    // When a destination resolves to this format, the test compares the camera's bytes unchanged
    // instead of converting the pattern.
    int32_t delivered; // the buffer pixel format the camera's data arrives in
    Family family;
    // Significant bits per component. Subtracting 8 gives the shift down to a byte, and
    // subtracting from 16 the shift up to Mono16.
    int bits;
};

const CameraFormat kCameraFormats[] = {
    {"Mono8", 0x01080001, Mono8, Family::Mono, 8},
    {"Mono12", 0x01100005, Mono12, Family::Mono, 12},
    {"Mono12Packed", 0x010C0006, Mono12Packed_V2, Family::Mono, 12},
    {"Mono12p", 0x010C0047, Mono12Packed_V1, Family::Mono, 12},
    {"RGB8", 0x02180014, BGR888Packed, Family::Rgb, 8},
    {"BGR8", 0x02180015, RGB888Packed, Family::Rgb, 8},
    {"YUV422_8", 0x02100032, YUV422Packed, Family::Yuv, 8},
    {"YUV422_8_UYVY", 0x0210001F, YUV422_UYVYPacked, Family::Yuv, 8},
    {"YUV411_8_UYYVYY", 0x020C001E, YUV411_UYYVYY_Packed, Family::Yuv, 8},
};

struct Destination {
    const char* entry;
    int32_t format; // buffer pixel format delivered, 0 for the camera's own
};

const Destination kDestinations[] = {
    {"Auto", 0},
    {"Raw", 0},
    {"Mono8", Mono8},
    {"Mono16", Mono16},
    {"RGBx888Packed", RGBx888Packed},
    {"RGB888Packed", RGB888Packed},
    {"BGR888Packed", BGR888Packed},
    {"YUV422Packed", YUV422Packed},
    {"RGB888Planar", RGB888Planar},
};

// ---- the pattern and its conversions, computed here -------------------------------------------

struct Rgb {
    double r, g, b;
};

int Clamp8(double v) {
    return static_cast<int>(std::clamp(std::trunc(v), 0.0, 255.0));
}

// The component of the pattern at image position (x, y).
int Component(const CameraFormat& f, int x, int y, int c) {
    // The pattern is defined over sensor columns, so image column 0 is pattern column 1024.
    // Leaving out the offset would shift each expected value.
    return static_cast<int>(
        zksim::PatternComponent(f.pfnc, uint32_t(x + kOffsetX), uint32_t(y), uint32_t(c)));
}

// Chroma is centred on 128, so u = v = 128 gives the grey y, y, y. For y = 100, u = 128, v = 228
// the result is 214, 41.9, 100. Values may leave the byte range here; Channel clamps them.
Rgb YuvToRgb(int y, int u, int v) {
    const double up = u - 128.0, vp = v - 128.0;
    return {y + 1.14 * vp, y - 0.394 * up - 0.581 * vp, y + 2.032 * up};
}

// The pixel's colour (8-bit channels, unrounded for YUV sources).
Rgb Colour(const CameraFormat& f, int x, int y) {
    switch (f.family) {
    case Family::Mono: {
        // Keeps the top 8 bits, so the 12-bit value 0xABC becomes 0xAB.
        const double g = Component(f, x, y, 0) >> (f.bits - 8);
        return {g, g, g};
    }
    case Family::Rgb:
        return {double(Component(f, x, y, 0)), double(Component(f, x, y, 1)), double(Component(f, x, y, 2))};
    case Family::Yuv:
        return YuvToRgb(Component(f, x, y, 0), Component(f, x, y, 1), Component(f, x, y, 2));
    }
    return {0, 0, 0};
}

// The weights add up to 1, so a grey pixel keeps its value. The result stays unrounded because
// Pair also needs it for the chroma differences.
double Luma(const Rgb& c) {
    return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
}

// The 8-bit grey value of the pixel and how far the library may be off.
struct Expected {
    int value;
    int tolerance;
};

// Mono sources are shifted and YUV sources hand over their Y as it is, so both must match exactly.
// Only RGB is computed: (10, 200, 30) has luma 123.81, expected as 124 and accepted from 123 to
// 125.
Expected Grey8(const CameraFormat& f, int x, int y) {
    switch (f.family) {
    case Family::Mono:
        return {Component(f, x, y, 0) >> (f.bits - 8), 0};
    case Family::Rgb:
        return {Clamp8(Luma(Colour(f, x, y)) + 0.5), 1};
    case Family::Yuv:
        return {Component(f, x, y, 0), 0};
    }
    return {0, 0};
}

// Channel c (0 red, 1 green, 2 blue) of the converted pixel.
Expected Channel(const CameraFormat& f, int x, int y, int c) {
    const Rgb colour = Colour(f, x, y);
    const double v = c == 0 ? colour.r : c == 1 ? colour.g : colour.b;
    // Nothing is added before the cut, so a YUV green of 41.9 is expected as 41 and accepted from
    // 40 to 42. Mono and RGB sources are already whole numbers and must match exactly.
    return {Clamp8(v), f.family == Family::Yuv ? 1 : 0};
}

// Y, U, V of a 4:2:2 pair starting at the even x.
struct YuvPair {
    Expected y0, u, y1, v;
};

// The caller passes only even x, and the width of 64 is even, so x + 1 is still a pixel of the
// same line.
YuvPair Pair(const CameraFormat& f, int x, int y) {
    switch (f.family) {
    case Family::Mono: {
        // A grey source has no colour, so both chroma bytes must be exactly the neutral 128.
        const int shift = f.bits - 8;
        return {
            {Component(f, x, y, 0) >> shift, 0}, {128, 0}, {Component(f, x + 1, y, 0) >> shift, 0}, {128, 0}};
    }
    case Family::Yuv:
        // 4:1:1 chroma serves both pairs of its group.
        return {{Component(f, x, y, 0), 0},
                {Component(f, x, y, 1), 0},
                {Component(f, x + 1, y, 0), 0},
                {Component(f, x, y, 2), 0}};
    case Family::Rgb: {
        // The chroma of a pair lies between that of its two pixels.
        const Rgb a = Colour(f, x, y), b = Colour(f, x + 1, y);
        const double ya = Luma(a), yb = Luma(b);
        const double u = (0.492 * (a.b - ya) + 0.492 * (b.b - yb)) / 2 + 128.0;
        const double v = (0.877 * (a.r - ya) + 0.877 * (b.r - yb)) / 2 + 128.0;
        // The allowed error is half the distance between the two pixels' chroma, rounded up, plus
        // 1, so the library may average them or take either one. With chroma 10 and 20 above the
        // centre, u is 143 and du is 6, which accepts 137 to 149.
        const int du = int(std::ceil(std::abs(0.492 * ((a.b - ya) - (b.b - yb))) / 2)) + 1;
        const int dv = int(std::ceil(std::abs(0.877 * ((a.r - ya) - (b.r - yb))) / 2)) + 1;
        return {{Clamp8(ya + 0.5), 1}, {Clamp8(u + 0.5), du}, {Clamp8(yb + 0.5), 1}, {Clamp8(v + 0.5), dv}};
    }
    }
    return {};
}

// The image as delivered.
struct Image {
    // The -1 remains if no image arrives, so the test's check for a result of 0 stops it before
    // the empty image is examined.
    int32_t result = -1;
    int32_t format = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t linePitch = 0;
    std::vector<int32_t> channelOffsets;
    std::vector<uint8_t> bytes;

    // at() throws beyond the copied bytes, and GoogleTest reports that as a failure, so a buffer
    // that is too short cannot be read past its end.
    int Byte(int64_t at) const { return bytes.at(size_t(at)); }
    int Word(int64_t at) const { return bytes.at(size_t(at)) | bytes.at(size_t(at) + 1) << 8; }
};

class DestinationFormatThroughTheExports : public testing::TestWithParam<CameraFormat> {
protected:
    DestinationFormatThroughTheExports() { host_.Enumerate(); }

    // Returns null after recording the failure; the caller must check the pointer before using the
    // device.
    std::unique_ptr<zkhost::Device> Open() {
        for (const zkhost::DeviceInfo& info : host_.Devices())
            if (info.serial == kCamera)
                return host_.Open(info);
        ADD_FAILURE() << "no device " << kCamera;
        return nullptr;
    }
    static int32_t Call(zkhost::Device& device, const std::string& method,
                        const std::vector<zkhost::MethodArg>& args) {
        return zkhost::CallMethod(device.Resolve(method), args).value;
    }

    // Takes one image from request to unlock and returns a copy that stays valid afterwards. The
    // checks are non-fatal because GoogleTest's fatal ones need a void function; this also lets a
    // timed-out capture go on to stop the acquisition before the next one.
    Image Capture(zkhost::Device& device) {
        Image image;
        EXPECT_GE(Call(device, "ImageRequestSingle@ii", {0}), 0);
        EXPECT_EQ(Call(device, "Methods/AcquisitionStart@i", {}), 0);
        const int32_t n = Call(device, "ImageRequestWaitFor@iii", {5000, 0});
        EXPECT_GE(n, 0) << "no image within 5 s";
        if (n >= 0) {
            const std::string request = "Requests/Entry " + std::to_string(n) + "/";
            const std::string entry = request + "Image/";
            // The result belongs to the request itself, one level above the image's own
            // properties.
            image.result = prop::ReadInt(device.Resolve(request + "Result"));
            image.format = prop::ReadInt(device.Resolve(entry + "PixelFormat"));
            image.width = prop::ReadInt(device.Resolve(entry + "Width"));
            image.height = prop::ReadInt(device.Resolve(entry + "Height"));
            image.linePitch = prop::ReadInt(device.Resolve(entry + "LinePitch"));
            const zkhost::Handle offsets = device.Resolve(entry + "ChannelOffset");
            // Takes as many offsets as the property holds; the test requires three only for the
            // planar format.
            for (int64_t c = 0; c < prop::ValueCount(offsets); ++c)
                image.channelOffsets.push_back(prop::ReadInt(offsets, int32_t(c)));
            const auto* data = static_cast<const uint8_t*>(prop::ReadPointer(device.Resolve(entry + "Data")));
            const int32_t size = prop::ReadInt(device.Resolve(entry + "Size"));
            // A null pointer or a size of 0 leaves bytes empty, which the size checks in the test
            // then report.
            if (data && size > 0)
                image.bytes.assign(data, data + size);
            EXPECT_EQ(Call(device, "ImageRequestUnlock@ii", {n}), 0);
        }
        EXPECT_EQ(Call(device, "Methods/AcquisitionStop@i", {}), 0);
        return image;
    }

    // Declared before host_ so that the producer path is set when the host is built and stays set
    // until it is destroyed.
    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zkhost::Host host_;
};

// A macro and not a function because its return must leave CheckPixels at the first wrong pixel
// and its message uses the x and y of the surrounding loops. Each argument value is computed once,
// and the do-while makes it a single statement that can follow a for without braces.
#define EXPECT_NEAR_PIXEL(actual, expected, what)                                                            \
    do {                                                                                                     \
        const Expected e_ = (expected);                                                                      \
        const int a_ = (actual);                                                                             \
        if (std::abs(a_ - e_.value) > e_.tolerance) {                                                        \
            ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << a_ << " instead of " << e_.value; \
            return;                                                                                          \
        }                                                                                                    \
    } while (0)

// Checks every pixel from the first compared line on; stops at the first
// wrong one.
void CheckPixels(const CameraFormat& f, const Destination& d, const Image& im) {
    const int64_t pitch = im.linePitch;
    for (int y = kFirstComparedLine; y < kHeight; ++y) {
        // Lines start at multiples of the delivered pitch, which may exceed the pixels' own bytes,
        // so the offset must not be computed from the width.
        const int64_t line = y * pitch;
        for (int x = 0; x < kWidth; ++x) {
            switch (d.format) {
            case Mono8:
                EXPECT_NEAR_PIXEL(im.Byte(line + x), Grey8(f, x, y), "grey");
                break;
            case Mono16: {
                const int word = im.Word(line + 2 * x);
                // Mono values are aligned to the top of the 16 bits: the 12-bit 0xABC becomes
                // 0xABC0, with low byte 0xC0 and high byte 0xAB. An 8-bit source is shifted by 8
                // and, like the colour sources, leaves the low byte 0.
                EXPECT_NEAR_PIXEL(word & 0xFF,
                                  (f.family == Family::Mono
                                       ? Expected{(Component(f, x, y, 0) << (16 - f.bits)) & 0xFF, 0}
                                       : Expected{0, 0}),
                                  "low byte of the 16-bit grey");
                EXPECT_NEAR_PIXEL(word >> 8, Grey8(f, x, y), "16-bit grey");
                break;
            }
            case RGBx888Packed:
            case RGB888Packed:
            case BGR888Packed: {
                const int size = d.format == RGBx888Packed ? 4 : 3;
                // Channel c counts from red. With red first it sits at byte c, otherwise at 2 - c,
                // so blue is byte 0 and red byte 2. The fourth byte of RGBx888Packed is not
                // compared.
                const bool redFirst = d.format == BGR888Packed;
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR_PIXEL(im.Byte(line + size * x + (redFirst ? c : 2 - c)), Channel(f, x, y, c),
                                      "channel " << c);
                break;
            }
            case RGB888Planar:
                // Each plane begins at its own channel offset, in the order red, green, blue, and
                // all three use the same line pitch with one byte per pixel.
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR_PIXEL(im.Byte(im.channelOffsets.at(size_t(c)) + line + x),
                                      Channel(f, x, y, c), "plane " << c);
                break;
            case YUV422Packed:
                // Four bytes describe two pixels, so the check runs at even x and covers the odd
                // neighbour as well: x = 6 reads bytes 12 to 15 of the line.
                if (x % 2 == 0) {
                    const YuvPair p = Pair(f, x, y);
                    EXPECT_NEAR_PIXEL(im.Byte(line + 2 * x), p.y0, "Y0");
                    EXPECT_NEAR_PIXEL(im.Byte(line + 2 * x + 1), p.u, "U");
                    EXPECT_NEAR_PIXEL(im.Byte(line + 2 * x + 2), p.y1, "Y1");
                    EXPECT_NEAR_PIXEL(im.Byte(line + 2 * x + 3), p.v, "V");
                }
                break;
            // A destination added to the table without a rule here fails instead of passing
            // unchecked.
            default:
                ADD_FAILURE() << "no rule for format " << d.format;
                return;
            }
        }
    }
}

TEST_P(DestinationFormatThroughTheExports, EveryDestinationDeliversTheConvertedPattern) {
    const CameraFormat& f = GetParam();
    const std::unique_ptr<zkhost::Device> device = Open();
    ASSERT_TRUE(device);
    device->Set("PixelFormat", f.name);
    device->Set("Width", std::to_string(kWidth));
    device->Set("Height", std::to_string(kHeight));
    device->Set("OffsetX", std::to_string(kOffsetX));
    // The expected pattern depends on this offset, so a camera that did not accept 1024 exactly is
    // caught here and not as a mismatch in the pixels.
    ASSERT_EQ(device->Get("OffsetX"), std::to_string(kOffsetX));
    const zkhost::Handle destination = device->Resolve(kDestination);

    // Rendered once per camera format, since the camera settings stay the same while the
    // destinations change.
    std::vector<uint8_t> raw(zksim::ImageBytes(f.pfnc, kWidth, kHeight));
    zksim::RenderPattern(f.pfnc, kWidth, kHeight, kOffsetX, 0, raw.data());

    for (const Destination& d : kDestinations) {
        SCOPED_TRACE(std::string(f.name) + " delivered as " + d.entry);
        device->Set(kDestination, d.entry);
        // Reads the entry back, so that a destination that was not taken over is reported before
        // an image is captured.
        ASSERT_EQ(prop::ReadText(destination), d.entry);
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        // "Auto" and "Raw" carry 0 and must deliver the camera's own format.
        const int32_t wanted = d.format == 0 ? f.delivered : d.format;
        EXPECT_EQ(image.format, wanted) << "the delivered format";
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        // Also true when the destination names the format the camera already delivers, such as
        // BGR888Packed for RGB8. The sizes must then match exactly, so added line padding would
        // fail.
        if (d.format == 0 || d.format == f.delivered) {
            // The camera's bytes as they came, the frame number aside.
            ASSERT_EQ(image.bytes.size(), raw.size());
            EXPECT_TRUE(std::equal(raw.begin() + 8, raw.end(), image.bytes.begin() + 8))
                << "the data changed";
            continue;
        }
        // A lower bound that holds for each destination. Formats with more bytes per pixel rely on
        // the range check in Byte and Word.
        ASSERT_GE(image.linePitch, kWidth);
        ASSERT_GE(image.bytes.size(), size_t(image.linePitch) * kHeight);
        if (d.format == RGB888Planar) {
            ASSERT_EQ(image.channelOffsets.size(), 3u);
        }
        CheckPixels(f, d, image);
    }
}

// Runs the test once per row of the camera table, and each run goes through all nine destinations
// on one opened device. The row's name becomes part of the test name, so it may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cameras, DestinationFormatThroughTheExports, testing::ValuesIn(kCameraFormats),
                         [](const testing::TestParamInfo<CameraFormat>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
