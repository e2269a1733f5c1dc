// The LUT step through the exports: the simulated camera captures its Mono8
// or Mono16 test pattern, the setting's "LUTOperations" maps it through a
// gamma curve, a direct inversion or an interpolated inversion, and every
// delivered pixel equals the table's formula applied here to the pattern
// (within 1 where pow() may differ in its last bit).
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/TestPattern.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr const char* kCamera = "SC000001";
constexpr const char* kLUT = "ImagingSubsystem/Setting/Base/ImageProcessing/LUTOperations/";
constexpr int kWidth = 64;
constexpr int kHeight = 8;
constexpr int kFirstComparedLine = 1; // the frame number covers the start of line 0
constexpr int kOffsetX = 1024;        // 16-bit values beyond the first few hundred

// The camera's format name and pfnc must describe the same format: the first configures the
// camera, the second computes the expected pattern. The mapping must fit that bit depth too.
struct Row {
    const char* fault;
    const char* camera;
    uint64_t pfnc;
    const char* mapping;
    const char* mode;
    double gamma; // Gamma mode: the exponent is 1 / gamma (the inverter is on)
};

class LUTThroughTheExports : public testing::Test {
protected:
    // A fatal gtest assertion cannot be used in a constructor, so a camera that is not found
    // leaves device_ null and the test asserts on it first.
    LUTThroughTheExports() {
        host_.Enumerate();
        for (const zkhost::DeviceInfo& info : host_.Devices())
            if (info.serial == kCamera)
                device_ = host_.Open(info);
    }
    int32_t Call(const std::string& method, const std::vector<zkhost::MethodArg>& args) {
        return zkhost::CallMethod(device_->Resolve(method), args).value;
    }
    zkhost::Handle L(const std::string& name) { return device_->Resolve(std::string(kLUT) + name); }
    // Widens each value into a slot of its own and writes the whole array in one call, so a table
    // of 65536 entries is not sent value by value.
    void WriteInts(const std::string& name, const std::vector<int32_t>& values) {
        std::vector<zkPropSlot> slots(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            slots[i].i64 = values[i];
        prop::WriteSlots(L(name), ZKPROP_KIND_INT32, slots.data(), int64_t(slots.size()), 0,
                         prop::kApplication);
    }

    // The member order matters: the path must be set before the host is constructed and
    // enumerates. Destruction runs in reverse, so the device goes before the host and the host
    // before the path is restored.
    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zkhost::Host host_;
    std::unique_ptr<zkhost::Device> device_;
};

TEST_F(LUTThroughTheExports, Mono8AndMono16FollowGammaDirectAndInterpolatedTables) {
    ASSERT_TRUE(device_) << "no device " << kCamera;
    device_->Set("Width", std::to_string(kWidth));
    device_->Set("Height", std::to_string(kHeight));
    device_->Set("OffsetX", std::to_string(kOffsetX));
    const Row rows[] = {
        {"the 8-bit gamma curve", "Mono8", 0x01080001, "8To8", "Gamma", 2.2},
        {"the 8-bit direct inversion", "Mono8", 0x01080001, "8To8", "Direct", 0},
        {"the 8-bit interpolated inversion", "Mono8", 0x01080001, "8To8", "Interpolated", 0},
        {"the 16-bit gamma curve", "Mono16", 0x01100007, "16To16", "Gamma", 2.2},
        {"the 16-bit direct inversion", "Mono16", 0x01100007, "16To16", "Direct", 0},
        {"the 16-bit interpolated inversion", "Mono16", 0x01100007, "16To16", "Interpolated", 0},
    };
    device_->Set(std::string(kLUT) + "LUTEnable", "On");
    // The rows share one device, so each sets format, mapping and mode again and ends with the
    // request unlocked and the acquisition stopped before the next one changes the format.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        const bool wide = std::string(row.camera) == "Mono16";
        const int max = wide ? 65535 : 255;
        device_->Set("PixelFormat", row.camera);
        device_->Set(std::string(kLUT) + "LUTMappingSoftware", row.mapping);
        device_->Set(std::string(kLUT) + "LUTMode", row.mode);
        const std::string mode = row.mode;
        if (mode == "Gamma")
            prop::WriteDouble(L("LUTs/LUT-0/Gamma"), row.gamma);
        if (mode == "Direct") {
            // One entry per possible input, 256 or 65536, hence max + 1. In the 8-bit table, input
            // 10 maps to 245.
            std::vector<int32_t> inverted(size_t(max) + 1);
            for (int x = 0; x <= max; ++x)
                inverted[size_t(x)] = max - x;
            WriteInts("LUTs/LUT-0/DirectValues", inverted);
        }
        if (mode == "Interpolated") {
            // Two points, (0, max) and (max, 0), describe the falling line max - x, so
            // interpolation must give the same result as the direct table.
            WriteInts("LUTs/LUT-0/InputValues", {0, max});
            WriteInts("LUTs/LUT-0/OutputValues", {max, 0});
        }

        EXPECT_GE(Call("ImageRequestSingle@ii", {0}), 0);
        EXPECT_EQ(Call("Methods/AcquisitionStart@i", {}), 0);
        const int32_t n = Call("ImageRequestWaitFor@iii", {5000, 0});
        ASSERT_GE(n, 0) << "no image within 5 s";
        const std::string entry = "Requests/Entry " + std::to_string(n) + "/Image/";
        const int32_t pitch = prop::ReadInt(device_->Resolve(entry + "LinePitch"));
        const auto* data = static_cast<const uint8_t*>(prop::ReadPointer(device_->Resolve(entry + "Data")));
        ASSERT_NE(data, nullptr);
        // The table keeps the bit depth: Mono8 must arrive as 1 and Mono16 as 2. The pixel
        // addressing below relies on this.
        EXPECT_EQ(prop::ReadInt(device_->Resolve(entry + "PixelFormat")), wide ? 2 : 1);
        int wrong = 0;
        for (int y = kFirstComparedLine; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Only x is shifted, because the test sets no vertical offset.
                const int in = int(zksim::PatternComponent(row.pfnc, uint32_t(x + kOffsetX), uint32_t(y), 0));
                const uint8_t* p = data + y * pitch + (wide ? 2 * x : x);
                const int got = wide ? p[0] | p[1] << 8 : p[0];
                // Holds for both inversions; the gamma rows replace it below.
                int expected = max - in;
                int tolerance = 0;
                if (mode == "Gamma") {
                    // For an 8-bit value of 128 and gamma 2.2 this is (128 / 255)^(1 / 2.2) x 255,
                    // about 186.4, truncated to 186.
                    expected = int(std::trunc(std::pow(double(in) / max, 1.0 / row.gamma) * max));
                    tolerance = 1;
                }
                // All mismatches are counted, but only the first three of a row are printed.
                if (std::abs(got - expected) > tolerance && ++wrong <= 3)
                    ADD_FAILURE() << "(" << x << ", " << y << ") of value " << in << ": " << got
                                  << " instead of " << expected;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(Call("ImageRequestUnlock@ii", {n}), 0);
        EXPECT_EQ(Call("Methods/AcquisitionStop@i", {}), 0);
    }
}

} // namespace
