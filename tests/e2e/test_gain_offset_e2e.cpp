// The host gain through the exports: the simulated camera's Mono12 pattern,
// placed on the sensor so that part of it saturates at gain 1.5, comes back
// as min(round(v x 24 / 16), 4095) per pixel, rounded half to even.
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/TestPattern.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace {

namespace prop = zk::prop;

constexpr const char* kCamera = "SC000001";
constexpr const char* kList = "ImagingSubsystem/Setting/Base/ImageProcessing/GainOffsetKnee/";
constexpr uint64_t kMono12 = 0x01100005;
constexpr int kWidth = 64;
constexpr int kHeight = 8;
constexpr int kOffsetX = 1792;
// Scaling by 1.5 reaches 4095 exactly at v = 2730, so this window holds pixels on both sides of
// the limit. Moving it could leave only one side covered.
constexpr int kOffsetY = 440; // v from 2672 to 2749: 1.5 v crosses 4095

TEST(GainOffsetThroughTheExports, Mono12GainOneAndAHalfRoundsAndSaturates) {
    // Declared before the host so that the producer path is set when Enumerate runs and is
    // restored only after the device and the host are destroyed.
    zktest::ScopedEnv path{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zkhost::Host host;
    host.Enumerate();
    std::unique_ptr<zkhost::Device> device = host.Open(host.SelectDevice(kCamera));
    device->Set("PixelFormat", "Mono12");
    // The size goes before the offsets because GenICam cameras commonly limit an offset to what
    // the current size leaves free on the sensor.
    device->Set("Width", std::to_string(kWidth));
    device->Set("Height", std::to_string(kHeight));
    device->Set("OffsetX", std::to_string(kOffsetX));
    device->Set("OffsetY", std::to_string(kOffsetY));
    device->Set(std::string(kList) + "GainOffsetKneeEnable", "On");
    device->Set(std::string(kList) + "GainOffsetKneeChannels/Channel-0/Gain", "1.5");
    auto call = [&](const std::string& method, const std::vector<zkhost::MethodArg>& args) {
        return device->Call(method, args).value;
    };
    // The request is queued before the acquisition starts, so a buffer is waiting for the first
    // frame.
    ASSERT_GE(call("ImageRequestSingle@ii", {0}), 0) << prop::LastErrorText();
    ASSERT_EQ(call("Methods/AcquisitionStart@i", {}), 0);
    // A result of 0 or more is the number of the finished request. It selects the entry to read
    // and is handed back to the unlock call below.
    const int32_t n = call("ImageRequestWaitFor@iii", {5000, 0});
    ASSERT_GE(n, 0) << "no image within 5 s";
    const std::string entry = "Requests/Entry " + std::to_string(n) + "/Image/";
    const int32_t pitch = prop::ReadInt(device->Resolve(entry + "LinePitch"));
    const auto* data = static_cast<const uint8_t*>(prop::ReadPointer(device->Resolve(entry + "Data")));
    ASSERT_NE(data, nullptr);
    int wrong = 0, saturated = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = y == 0 ? 4 : 0; x < kWidth; ++x) { // the frame number fills 4 pixels
            // The pattern is evaluated at sensor coordinates, hence the added offsets, while the
            // delivered image is addressed from 0.
            const uint32_t v =
                zksim::PatternComponent(kMono12, uint32_t(x + kOffsetX), uint32_t(y + kOffsetY), 0);
            // The image primitives' scaled multiply rounds half to even.
            uint32_t scaled = v * 24 / 16;
            const uint32_t rest = v * 24 % 16;
            // For v = 2673 the product 64152 gives 4009 rest 8, and the odd 4009 goes up to 4010.
            // For v = 2675 it gives 4012 rest 8, and the even 4012 stays.
            scaled += rest > 8 || (rest == 8 && scaled % 2 == 1);
            const uint32_t expected = std::min<uint32_t>(scaled, 4095);
            saturated += expected == 4095;
            // Lines are stepped by the published pitch, which may exceed the 128 bytes of pixel
            // data, and each sample is two bytes, low byte first.
            const uint8_t* p = data + y * pitch + 2 * x;
            const uint32_t got = uint32_t(p[0] | p[1] << 8);
            // The counter is incremented only on a mismatch, so all wrong pixels are counted but
            // just the first five are printed.
            if (got != expected && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): " << got << " instead of " << expected << " (v "
                              << v << ")";
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(saturated, 0) << "the test must cover the saturation";
    // The unlock comes after the comparison because the loop reads straight from the request's
    // image memory.
    EXPECT_EQ(call("ImageRequestUnlock@ii", {n}), 0);
    EXPECT_EQ(call("Methods/AcquisitionStop@i", {}), 0);
}

} // namespace
