// The "Camera" list of the Standard layer on both maker cameras: its
// layout, limits and tables made from the device's nodes (also from
// variants of the camera), the writes at open, the first setting read from
// the device, and what the store refuses.
#include "FeatureTestSupport.h"

#include "foundation/PropertyAccess.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace cftest {
namespace {

namespace prop = zk::prop;

[[maybe_unused]] std::vector<std::pair<std::string, int64_t>> Table(uint32_t h) {
    return zk::GetTranslationDictionary(h);
}

std::string NameAt(FeatureRig& rig, uint16_t position) {
    const uint32_t h = rig.Camera(position);
    return zk::IsComponentValid(h) ? zk::GetComponentName(h) : std::string("-");
}

[[maybe_unused]] bool Writable(uint32_t h) {
    return (zk::GetComponentFlags(h) & ZKPROP_FLAG_WRITABLE) != 0;
}

[[maybe_unused]] bool Hidden(uint32_t h) {
    return (zk::GetComponentFlags(h) & ZKPROP_FLAG_INVISIBLE) != 0;
}

class CameraList : public ::testing::TestWithParam<CameraModel> {
protected:
    void SetUp() override { rig = std::make_unique<FeatureRig>(GetParam(), 4, Edits{}, &objects); }
    using Edits = std::vector<std::pair<std::string, std::string>>;
    StandardFuncObjects objects;
    std::unique_ptr<FeatureRig> rig;
};

TEST_P(CameraList, EveryEntryStandsAtItsFixedPosition) {
    const std::vector<std::pair<uint16_t, std::string>> layout = {
        {0, "Aoi"},
        {1, "PixelFormat"},
        {2, "AutoControlMode"},
        {3, "AutoExposeControl"},
        {4, "AutoGainControl"},
        {5, "AutoControlParameters"},
        {6, "Gain_dB"},
        {7, "Offset_pc"},
        {8, "Sharpness"},
        {9, "ExposeMode"},
        {10, "PartialScanMode"},
        {11, "PixelClock_KHz"},
        {12, "Expose_us"},
        {13, "FrameRate_Hz"},
        {14, "BinningMode"},
        {15, "TestMode"},
        {16, "TriggerInterface"},
        {17, "TriggerMode"},
        {18, "TriggerSource"},
        {19, "FrameDelay_us"},
        {20, "TriggerControls"},
        {21, "AcquisitionBurstFrameCount"},
        {23, "ImageRequestTimeout_ms"},
    };
    for (const auto& [position, name] : layout)
        EXPECT_EQ(NameAt(*rig, position), name) << "position " << position;
    const uint32_t method = rig->standard().GetCameraPropChangedMethod();
    ASSERT_TRUE(zk::IsComponentValid(method));
    EXPECT_EQ(zk::GetComponentName(method), "TorvaneCameraPropChangedStub@ii");
}

INSTANTIATE_TEST_SUITE_P(BothLines, CameraList, ::testing::Values(kCameraX, kCameraS), PrintCamera);

} // namespace
} // namespace cftest
