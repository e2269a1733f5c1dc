// The colour twist through the exports: the simulated camera captures its
// RGB8 test pattern, the setting's "ColorTwist" list enables a twist and an
// output correction, and the delivered pixels equal the resulting matrix
// (formed here from the two matrices) applied to the pattern, within 1.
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
constexpr const char* kList = "ImagingSubsystem/Setting/Base/ImageProcessing/ColorTwist/";
// The pattern generator is asked by GenICam pixel format code, while the library reports the
// delivered layout under a number of its own, so the test needs both constants for the same
// pixels.
constexpr uint64_t kRGB8 = 0x02180014;
constexpr int32_t kBGR888Packed = 22; // red, green, blue bytes
constexpr int kWidth = 32;
constexpr int kHeight = 6;

class ColorTwistThroughTheExports : public testing::Test {
protected:
    ColorTwistThroughTheExports() { host_.Enumerate(); }
    static int32_t Call(zkhost::Device& device, const std::string& method,
                        const std::vector<zkhost::MethodArg>& args) {
        return zkhost::CallMethod(device.Resolve(method), args).value;
    }
    // Members are built in the order they are declared, so the variable is set before host_ exists
    // and before the constructor body enumerates. Destruction runs the other way, so it stays set
    // until the host is gone.
    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zkhost::Host host_;
};

TEST_F(ColorTwistThroughTheExports, RGB8PixelsFollowOutputTimesTwist) {
    // A local, so the device is destroyed before the fixture's host_ that opened it.
    std::unique_ptr<zkhost::Device> device;
    for (const zkhost::DeviceInfo& info : host_.Devices())
        if (info.serial == kCamera)
            device = host_.Open(info);
    ASSERT_TRUE(device) << "no device " << kCamera;
    device->Set("PixelFormat", "RGB8");
    device->Set("Width", std::to_string(kWidth));
    device->Set("Height", std::to_string(kHeight));

    // The first three columns are factors for red, green and blue; the fourth is an offset added
    // to the channel.
    const double twist[3][4] = {{0.6, 0.3, 0.0, 12}, {0.1, 0.8, 0.1, -4}, {0.0, 0.4, 0.9, 30}};
    const double adobeD65[3][3] = {{2.2421113, -0.6205016, -0.3785906},
                                   {-1.0645808, 2.0604922, 0.0456425},
                                   {0.0147698, -0.1300318, 1.115262}};
    for (int r = 0; r < 3; ++r) {
        const zkhost::Handle row = device->Resolve(std::string(kList) + "ColorTwistRow" + std::to_string(r));
        for (int c = 0; c < 4; ++c)
            prop::WriteDouble(row, twist[r][c], c);
    }
    device->Set(std::string(kList) + "ColorTwistOutputCorrectionMatrixMode", "XYZToAdobeRGB_D65");
    device->Set(std::string(kList) + "ColorTwistOutputCorrectionMatrixEnable", "On");
    device->Set(std::string(kList) + "ColorTwistEnable", "On");
    // The correction stands on the left because it acts on the twist's output; swapping the
    // factors gives another matrix. For example m[1][0] = -1.0645808 * 0.6 + 2.0604922 * 0.1 +
    // 0.0456425 * 0.0, about -0.4327.
    double m[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += adobeD65[i][k] * twist[k][j];
    const zkhost::Handle resulting = device->Resolve(std::string(kList) + "ColorTwistResultingMatrixRow1");
    EXPECT_NEAR(prop::ReadDouble(resulting, 0), m[1][0], 1e-9);
    // The offset column is not multiplied by the correction: row 1 keeps the twist's -4, where a
    // full product would give about -19.65.
    EXPECT_NEAR(prop::ReadDouble(resulting, 3), twist[1][3], 1e-9);

    EXPECT_GE(Call(*device, "ImageRequestSingle@ii", {0}), 0);
    EXPECT_EQ(Call(*device, "Methods/AcquisitionStart@i", {}), 0);
    // The returned request number selects the "Requests/Entry n" node read below; a negative value
    // means no image.
    const int32_t n = Call(*device, "ImageRequestWaitFor@iii", {5000, 0});
    ASSERT_GE(n, 0) << "no image within 5 s";
    const std::string entry = "Requests/Entry " + std::to_string(n) + "/Image/";
    EXPECT_EQ(prop::ReadInt(device->Resolve(entry + "PixelFormat")), kBGR888Packed);
    const int32_t pitch = prop::ReadInt(device->Resolve(entry + "LinePitch"));
    const auto* data = static_cast<const uint8_t*>(prop::ReadPointer(device->Resolve(entry + "Data")));
    const int32_t size = prop::ReadInt(device->Resolve(entry + "Size"));
    ASSERT_NE(data, nullptr);
    // These two checks bound the raw reads below. The last byte read is at 5 * pitch + 95, inside
    // 6 * pitch because pitch is at least 96.
    ASSERT_GE(size, pitch * kHeight);
    ASSERT_GE(pitch, 3 * kWidth);
    int wrong = 0;
    // The first line carries the frame number.
    for (int y = 1; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = double(zksim::PatternComponent(kRGB8, uint32_t(x), uint32_t(y), uint32_t(c)));
            for (int r = 0; r < 3; ++r) {
                const double v = m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2] + twist[r][3];
                // Rounded to nearest, then limited to a byte. A black pixel gives 12, -4 and 30,
                // so its green is expected as 0.
                const long expected = std::clamp(std::lround(v), 0L, 255L);
                // Red comes first in the delivered bytes, so matrix row r is also the byte's place
                // within the pixel.
                const int got = data[y * pitch + 3 * x + r];
                // The count rises for each channel value off by more than 1, but only the first
                // five are printed; the check after the loops catches the rest.
                if (std::abs(got - expected) > 1 && ++wrong <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") channel " << r << ": " << got
                                  << " instead of " << expected;
            }
        }
    EXPECT_EQ(wrong, 0);
    // Unlocked only after the last read through data, which points at this request's image.
    EXPECT_EQ(Call(*device, "ImageRequestUnlock@ii", {n}), 0);
    EXPECT_EQ(Call(*device, "Methods/AcquisitionStop@i", {}), 0);
}

} // namespace
