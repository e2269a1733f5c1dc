// The Bayer step through the exports: the simulated camera captures its
// Bayer test pattern in each of the four 8-bit phases and in BayerRG12, the
// setting's "ColorProcessing" converts it, and the delivered pixels equal the
// engine's bilinear interpolation computed here from the pattern; then the
// edge cases a user meets: the device's colour code behind "Auto", "Raw",
// a mono destination, the presets, a calibration with its "WBResult" and
// "Calibrate Next Frame" reading "Off" again at once.
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/TestPattern.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr const char* kCamera = "SC000001";
constexpr const char* kProcessing = "ImagingSubsystem/Setting/Base/ImageProcessing/";
constexpr const char* kDestination = "ImagingSubsystem/Setting/Base/ImageDestination/PixelFormat";
constexpr int kWidth = 32;
constexpr int kHeight = 8;
// The frame number over the first 8 bytes reaches the first two output lines.
constexpr int kFirstComparedLine = 2;

// Buffer pixel formats as the application reads them.
enum : int32_t { Mono8 = 1, RGBx888Packed = 3, Mono12 = 7, RGB888Packed = 9, RGB121212Packed = 14 };

struct BayerFormat {
    const char* name;
    uint64_t pfnc;
    int parity; // the colour of the top-left sample: 0 green (red line), 1 red, 2 blue, 3 green (blue line)
};
const BayerFormat kGR8{"BayerGR8", 0x01080008, 0};
const BayerFormat kRG8{"BayerRG8", 0x01080009, 1};
const BayerFormat kGB8{"BayerGB8", 0x0108000A, 3};
const BayerFormat kBG8{"BayerBG8", 0x0108000B, 2};
const BayerFormat kRG12{"BayerRG12", 0x01100011, 1};

// ---- the engine's bilinear interpolation, computed here ---------------------------------------------

struct Rgb {
    int r, g, b;
};

// With `framed`, the first 8 bytes hold the frame number of the first
// image after opening (0).
bool g_framed = false;

int Sample(const BayerFormat& f, int x, int y) {
    // Neighbours beyond the border mirror through the border pixel.
    x = x < 0 ? 1 : x >= kWidth ? kWidth - 2 : x;
    y = y < 0 ? 1 : y >= kHeight ? kHeight - 2 : y;
    if (g_framed && y == 0 && x < 8)
        return 0;
    return int(zksim::PatternComponent(f.pfnc, uint32_t(x), uint32_t(y), 0));
}

// Red and blue samples take the mean of their cross (green) and diagonal
// (other colour) neighbours; a green sample takes the means of its
// horizontal and vertical neighbours for red and blue and, as green, the
// mean of itself and its diagonal mean. Every mean is truncated.
Rgb Bilinear(const BayerFormat& f, int x, int y) {
    const int phase = f.parity ^ (y % 2 ? 2 : 0) ^ (x % 2 ? 1 : 0);
    const int c = Sample(f, x, y);
    const int diag = (Sample(f, x - 1, y - 1) + Sample(f, x + 1, y - 1) + Sample(f, x - 1, y + 1) +
                      Sample(f, x + 1, y + 1)) >>
                     2;
    const int cross =
        (Sample(f, x, y - 1) + Sample(f, x, y + 1) + Sample(f, x - 1, y) + Sample(f, x + 1, y)) >> 2;
    const int vert = (Sample(f, x, y - 1) + Sample(f, x, y + 1)) >> 1;
    const int horiz = (Sample(f, x - 1, y) + Sample(f, x + 1, y)) >> 1;
    switch (phase) {
    case 0:
        return {horiz, (diag + c) >> 1, vert};
    case 3:
        return {vert, (diag + c) >> 1, horiz};
    case 1:
        return {c, cross, diag};
    default:
        return {diag, cross, c};
    }
}

// A channel through the engine's gain table: the value times the gain,
// truncated and clamped.
int Gained(int v, double gain, int max) {
    return std::clamp(int(double(v) * gain), 0, max);
}

// ---- the exports ----------------------------------------------------------------------------------------

struct Image {
    int32_t format = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t linePitch = 0;
    std::vector<uint8_t> bytes;
    int Byte(int64_t at) const { return bytes.at(size_t(at)); }
    int Word(int64_t at) const { return bytes.at(size_t(at)) | bytes.at(size_t(at) + 1) << 8; }
};

class BayerStepThroughTheExports : public testing::Test {
protected:
    BayerStepThroughTheExports() {
        host_.Enumerate();
        for (const zkhost::DeviceInfo& info : host_.Devices())
            if (info.serial == kCamera)
                device_ = host_.Open(info);
    }
    void SetUp() override {
        ASSERT_TRUE(device_) << "no device " << kCamera;
        device_->Set("Width", std::to_string(kWidth));
        device_->Set("Height", std::to_string(kHeight));
    }
    int32_t Call(const std::string& method, const std::vector<zkhost::MethodArg>& args) {
        return zkhost::CallMethod(device_->Resolve(method), args).value;
    }
    zkhost::Handle P(const std::string& name) { return device_->Resolve(std::string(kProcessing) + name); }
    void Set(const std::string& name, const std::string& value) {
        device_->Set(std::string(kProcessing) + name, value);
    }
    std::string Get(const std::string& name) { return prop::ReadText(P(name)); }
    bool Hidden(const std::string& name) {
        return (prop::Query(P(name), ZKPROP_QUERY_FLAGS).v.i32 & 16) != 0;
    }

    Image Capture() {
        Image image;
        EXPECT_GE(Call("ImageRequestSingle@ii", {0}), 0);
        EXPECT_EQ(Call("Methods/AcquisitionStart@i", {}), 0);
        const int32_t n = Call("ImageRequestWaitFor@iii", {5000, 0});
        EXPECT_GE(n, 0) << "no image within 5 s";
        if (n >= 0) {
            const std::string entry = "Requests/Entry " + std::to_string(n) + "/Image/";
            image.format = prop::ReadInt(device_->Resolve(entry + "PixelFormat"));
            image.width = prop::ReadInt(device_->Resolve(entry + "Width"));
            image.height = prop::ReadInt(device_->Resolve(entry + "Height"));
            image.linePitch = prop::ReadInt(device_->Resolve(entry + "LinePitch"));
            const auto* data =
                static_cast<const uint8_t*>(prop::ReadPointer(device_->Resolve(entry + "Data")));
            const int32_t size = prop::ReadInt(device_->Resolve(entry + "Size"));
            if (data && size > 0)
                image.bytes.assign(data, data + size);
            EXPECT_EQ(Call("ImageRequestUnlock@ii", {n}), 0);
        }
        EXPECT_EQ(Call("Methods/AcquisitionStop@i", {}), 0);
        return image;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zkhost::Host host_;
    std::unique_ptr<zkhost::Device> device_;
};

// Compares every pixel from the first compared line on with `expected`
// (red, green, blue of the pixel) in the layout of the delivered format;
// stops at the first wrong one.
template <class Expected>
void CheckColour(const Image& im, int32_t format, Expected expected, const std::string& what) {
    ASSERT_EQ(im.format, format) << what;
    ASSERT_EQ(im.width, kWidth) << what;
    ASSERT_EQ(im.height, kHeight) << what;
    const int step = format == RGBx888Packed ? 4 : 3;
    const bool wide = format == RGB121212Packed;
    ASSERT_GE(int64_t(im.bytes.size()), int64_t(im.linePitch) * kHeight) << what;
    for (int y = kFirstComparedLine; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb e = expected(x, y);
            // Blue, green, red in memory.
            const int64_t at = int64_t(y) * im.linePitch + int64_t(x) * step * (wide ? 2 : 1);
            const int got[3] = {wide ? im.Word(at + 4) : im.Byte(at + 2),
                                wide ? im.Word(at + 2) : im.Byte(at + 1), wide ? im.Word(at) : im.Byte(at)};
            const int want[3] = {e.r, e.g, e.b};
            for (int c = 0; c < 3; ++c)
                if (got[c] != want[c]) {
                    ADD_FAILURE() << what << ": channel "
                                  << "RGB"[c] << " at (" << x << ", " << y << ") is " << got[c]
                                  << " instead of " << want[c];
                    return;
                }
        }
}

TEST_F(BayerStepThroughTheExports, EveryPhaseAndTwelveBitsGiveTheBilinearColours) {
    struct Row {
        const char* fault;
        BayerFormat camera;
        const char* destination;
        int32_t delivered;
    };
    const Row rows[] = {
        {"green-red phase mixed up", kGR8, "Auto", RGBx888Packed},
        {"red-green phase mixed up", kRG8, "Auto", RGBx888Packed},
        {"green-blue phase mixed up", kGB8, "Auto", RGBx888Packed},
        {"blue-green phase mixed up", kBG8, "Auto", RGBx888Packed},
        {"12-bit data cut to 8 bits or not to RGB121212Packed", kRG12, "Auto", RGB121212Packed},
        {"RGB888Packed wanted but another layout made", kRG8, "RGB888Packed", RGB888Packed},
    };
    Set("ColorProcessing", "ColorBayer");
    for (const Row& row : rows) {
        device_->Set("PixelFormat", row.camera.name);
        device_->Set(kDestination, row.destination);
        const Image im = Capture();
        CheckColour(
            im, row.delivered, [&](int x, int y) { return Bilinear(row.camera, x, y); },
            std::string(row.camera.name) + ": " + row.fault);
    }
}

TEST_F(BayerStepThroughTheExports, AutoConvertsForTheDevicesColourCodeOnly) {
    // A Bayer format: the device reports its colour code, Auto converts and
    // shows the white balance.
    device_->Set("PixelFormat", kRG8.name);
    EXPECT_EQ(Get("ColorProcessing"), "Auto");
    Set("ColorProcessing", "Raw");
    Set("ColorProcessing", "Auto");
    for (const char* name : {"WhiteBalance", "Filter", "BayerConversionMode", "WhiteBalanceCalibration"})
        EXPECT_FALSE(Hidden(name)) << name << " hidden for a Bayer device";
    CheckColour(
        Capture(), RGBx888Packed, [](int x, int y) { return Bilinear(kRG8, x, y); }, "Auto on BayerRG8");

    // A mono format: nothing converts, nothing of the white balance is shown
    // once the setting's mode is chosen again.
    device_->Set("PixelFormat", "Mono8");
    Set("ColorProcessing", "Raw");
    Set("ColorProcessing", "Auto");
    for (const char* name : {"WhiteBalance", "Filter", "BayerConversionMode", "WhiteBalanceCalibration",
                             "WhiteBalanceSettings-1"})
        EXPECT_TRUE(Hidden(name)) << name << " shown for a mono device";
    const Image mono = Capture();
    EXPECT_EQ(mono.format, Mono8);
    EXPECT_EQ(mono.Byte(int64_t(3) * mono.linePitch + 5), int(zksim::PatternComponent(0x01080001, 5, 3, 0)));
}

TEST_F(BayerStepThroughTheExports, RawAndARawDestinationLeaveTheMosaic) {
    device_->Set("PixelFormat", kRG8.name);
    struct Row {
        const char* fault;
        const char* mode;
        const char* destination;
    };
    const Row rows[] = {
        {"Raw converted", "Raw", "Auto"},
        {"a Raw destination converted", "ColorBayer", "Raw"},
    };
    for (const Row& row : rows) {
        Set("ColorProcessing", row.mode);
        device_->Set(kDestination, row.destination);
        const Image im = Capture();
        EXPECT_EQ(im.format, Mono8) << row.fault;
        for (int y = kFirstComparedLine; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(im.Byte(int64_t(y) * im.linePitch + x), Sample(kRG8, x, y))
                    << row.fault << " at (" << x << ", " << y << ")";
    }
}

TEST_F(BayerStepThroughTheExports, AMonoDestinationGivesTheLuminance) {
    device_->Set("PixelFormat", kBG8.name);
    Set("ColorProcessing", "ColorBayer");
    device_->Set(kDestination, "Mono8");
    const Image im = Capture();
    ASSERT_EQ(im.format, Mono8);
    // (wR R + wG G + wB B) / 32 with the weights 0.299, 0.587 and 0.114 in
    // 1/32 steps, truncated.
    const int wR = int(0.299 * 32), wG = int(0.587 * 32), wB = int(0.114 * 32);
    for (int y = kFirstComparedLine; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = Bilinear(kBG8, x, y);
            ASSERT_EQ(im.Byte(int64_t(y) * im.linePitch + x),
                      std::min(255, (wR * c.r + wG * c.g + wB * c.b) >> 5))
                << "at (" << x << ", " << y << ")";
        }
}

TEST_F(BayerStepThroughTheExports, APresetAppliesItsGainsAndHidesTheUserSets) {
    device_->Set("PixelFormat", kRG8.name);
    Set("ColorProcessing", "ColorBayer");
    // A user set's total gain must not reach a preset.
    prop::WriteDouble(P("WhiteBalanceSettings-1/TotalGain"), 2.0);
    Set("WhiteBalance", "FluorescentLamp");
    EXPECT_TRUE(Hidden("WhiteBalanceSettings-1"));
    EXPECT_TRUE(Hidden("WhiteBalanceCalibration"));
    CheckColour(
        Capture(), RGBx888Packed,
        [](int x, int y) {
            const Rgb c = Bilinear(kRG8, x, y);
            return Rgb{Gained(c.r, 1.0, 255), Gained(c.g, 1.185, 255), Gained(c.b, 2.4, 255)};
        },
        "FluorescentLamp");
}

TEST_F(BayerStepThroughTheExports, ACalibrationBalancesTheNextImages) {
    device_->Set("PixelFormat", kRG8.name);
    Set("ColorProcessing", "ColorBayer");
    Set("WhiteBalance", "User2");
    EXPECT_FALSE(Hidden("WhiteBalanceSettings-2"));
    EXPECT_TRUE(Hidden("WhiteBalanceSettings-2/WBAoi"));
    Set("WhiteBalanceSettings-2/WBAoiMode", "Full");
    EXPECT_EQ(Get("WhiteBalanceSettings-2/WBResult"), "Unknown");
    Set("WhiteBalanceCalibration", "Calibrate Next Frame");
    EXPECT_GE(Call("ImageRequestSingle@ii", {0}), 0);
    EXPECT_EQ(Get("WhiteBalanceCalibration"), "Off") << "the trigger stays on once handed over";
    EXPECT_EQ(Call("Methods/AcquisitionStart@i", {}), 0);
    const int32_t n = Call("ImageRequestWaitFor@iii", {5000, 0});
    ASSERT_GE(n, 0);
    EXPECT_EQ(Call("ImageRequestUnlock@ii", {n}), 0);
    EXPECT_EQ(Call("Methods/AcquisitionStop@i", {}), 0);
    EXPECT_EQ(Get("WhiteBalanceSettings-2/WBResult"), "OK");

    // The gains bring every channel's mean over the image (truncated) up to
    // the brightest (blue in this pattern).
    double sum[3] = {0, 0, 0};
    g_framed = true;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = Bilinear(kRG8, x, y);
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
        }
    g_framed = false;
    for (double& s : sum)
        s = std::trunc(s / (kWidth * kHeight));
    const double brightest = std::max({sum[0], sum[1], sum[2]});
    const double red = prop::ReadDouble(P("WhiteBalanceSettings-2/RedGain"));
    const double green = prop::ReadDouble(P("WhiteBalanceSettings-2/GreenGain"));
    const double blue = prop::ReadDouble(P("WhiteBalanceSettings-2/BlueGain"));
    EXPECT_NEAR(red, brightest / sum[0], 0.005);
    EXPECT_NEAR(green, brightest / sum[1], 0.005);
    EXPECT_NEAR(blue, 1.0, 0.01);
    EXPECT_EQ(prop::ReadDouble(P("WhiteBalanceSettings-1/RedGain")), 1.0) << "another set took the result";

    // The next image is balanced with the stored gains.
    CheckColour(
        Capture(), RGBx888Packed,
        [&](int x, int y) {
            const Rgb c = Bilinear(kRG8, x, y);
            return Rgb{Gained(c.r, red, 255), Gained(c.g, green, 255), Gained(c.b, blue, 255)};
        },
        "after the calibration");
}

} // namespace
