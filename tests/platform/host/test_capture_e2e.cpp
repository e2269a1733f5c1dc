// zkacquire capture through the real driver and the maker's simulated
// producer: the saved files hold the simulated camera's test pattern in
// every format a PNG keeps. The command runs in this process, so the camera
// can be set up through the producer's control interface first.
#include "Commands.h"
#include "PngReader.h"

#include "TestSupport.h"
#include "simproducer/SimControlClient.h"
#include "simproducer/TestPattern.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <ostream>

namespace {

using testing::HasSubstr;

constexpr const char* kCamera = "SC000001"; // the maker producer's standard camera, 640 x 480 at start
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr uint32_t kFrameIdBytes = 8; // the camera writes the frame ID over the first 8 bytes

struct CommandRun {
    int exitCode;
    std::string out;
    std::string err;
};

CommandRun Zkacquire(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = zkacquire::Main(args, out, err);
    return {code, out.str(), err.str()};
}

class CaptureThroughTheDriver : public testing::Test {
protected:
    void SetUp() override {
        sim_.Call(sim_.Reset);
        // The device opens with its camera feature tree.
        const CommandRun info = Zkacquire({"info", kCamera, "Camera"});
        ASSERT_EQ(info.exitCode, 0) << info.err;
    }

    void SetPixelFormat(uint32_t pfnc) {
        uint64_t address = 0;
        sim_.Call(sim_.GetFeatureAddress, kCamera, "PixelFormat", &address);
        const uint8_t bytes[4] = {uint8_t(pfnc), uint8_t(pfnc >> 8), uint8_t(pfnc >> 16),
                                  uint8_t(pfnc >> 24)};
        sim_.Call(sim_.WriteRegister, kCamera, address, bytes, sizeof bytes);
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
};

struct FormatCase {
    const char* name;
    uint32_t pfnc;
    int bitDepth;
    uint32_t channels;   // in the file
    uint32_t byteStride; // bytes per pixel in the camera's image
};

// Shown by its name when a case fails, not as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureFormatsThroughTheDriver : public CaptureThroughTheDriver,
                                       public testing::WithParamInterface<FormatCase> {};

TEST_P(CaptureFormatsThroughTheDriver, SavedPixelsAreTheCamerasPattern) {
    const FormatCase& c = GetParam();
    SetPixelFormat(c.pfnc);
    const std::string dir = zktest::MakeTempDirectory("e2e") + "/images";
    const CommandRun r = Zkacquire({"capture", kCamera, "-n", "3", "--save", dir, "--timeout", "10000"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("statistics: frames "));
    uint64_t lastFrame = 0;
    for (int i = 0; i < 3; ++i) {
        const hosttest::PngFile file = hosttest::ReadPng(dir + "/image-000" + std::to_string(i) + ".png");
        ASSERT_EQ(file.error, "");
        ASSERT_EQ(file.width, kWidth);
        ASSERT_EQ(file.height, kHeight);
        ASSERT_EQ(file.bitDepth, c.bitDepth);
        ASSERT_EQ(file.channels, c.channels);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = y == 0 ? (kFrameIdBytes + c.byteStride - 1) / c.byteStride : 0; x < kWidth; ++x)
                for (uint32_t ch = 0; ch < c.channels; ++ch)
                    ASSERT_EQ(file.At(x, y, ch), zksim::PatternComponent(c.pfnc, x, y, ch))
                        << "image " << i << " x " << x << " y " << y << " channel " << ch;
        // Each file is another frame: the frame ID in the first bytes grows.
        const uint32_t bytesPerSample = uint32_t(c.bitDepth) / 8;
        uint64_t frame = 0;
        for (uint32_t b = 0; b < kFrameIdBytes; ++b) {
            const uint16_t v = file.samples[b / bytesPerSample];
            const uint8_t byte =
                uint8_t(bytesPerSample == 2 ? v >> (8 * (b % 2)) : v); // Mono16 is little endian
            frame |= uint64_t(byte) << (8 * b);
        }
        if (i > 0) {
            EXPECT_GT(frame, lastFrame) << "image " << i;
        }
        lastFrame = frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CaptureFormatsThroughTheDriver,
                         testing::Values(FormatCase{"Mono8", 0x01080001, 8, 1, 1},
                                         FormatCase{"Mono16", 0x01100007, 16, 1, 2},
                                         FormatCase{"RGB8", 0x02180014, 8, 3, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureThroughTheDriver, ACameraWhoseFramesAreLostFailsTheCaptureWithoutAnImage) {
    sim_.Call(sim_.InjectFrameFault, kCamera, "drop", 1000u, 0u); // the next thousand frames are lost
    const std::string dir = zktest::MakeTempDirectory("e2e");
    const CommandRun r = Zkacquire({"capture", kCamera, "--timeout", "300", "--save", dir});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // The driver reports the lost frame in the request's result or not at all.
    EXPECT_THAT(r.err, testing::AnyOf(HasSubstr("no image arrived within 300 ms"),
                                      HasSubstr("1 of 1 images failed")));
    EXPECT_FALSE(std::filesystem::exists(dir + "/image-0000.png"));
}

} // namespace
