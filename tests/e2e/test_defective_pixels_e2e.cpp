// Defective pixels through the exports: coordinates written into
// "DefectivePixelOffsetX/Y" of the simulated camera's setting, replaced in
// Mono8 images by "Replace 3x1 average" and "Replace 3x3 median". The
// camera's pattern is placed so that the listed pixels sit where it wraps
// from 255 to 0, so a replacement differs from the pixel it replaces; the
// expected values are computed here from the pattern around each pixel.
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/TestPattern.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr const char* kCamera = "SC000001";
constexpr const char* kList = "ImagingSubsystem/Setting/Base/ImageProcessing/DefectivePixelsFilter/";
constexpr uint64_t kMono8 = 0x01080001;
constexpr int kWidth = 64;
constexpr int kHeight = 8;
constexpr int kOffsetX = 240;

int Raw(int x, int y) {
    return int(zksim::PatternComponent(kMono8, uint32_t(x + kOffsetX), uint32_t(y), 0));
}

int Average3x1(int x, int y) {
    return (Raw(x - 1, y) + Raw(x + 1, y)) >> 1;
}

int Median3x3(int x, int y) {
    std::vector<int> v;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy)
                v.push_back(Raw(x + dx, y + dy));
    std::sort(v.begin(), v.end());
    return (v[3] + v[4]) >> 1;
}

TEST(DefectivePixelsThroughTheExports, ListedPixelsAreReplacedFromTheirNeighbours) {
    zktest::ScopedEnv path{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zkhost::Host host;
    host.Enumerate();
    std::unique_ptr<zkhost::Device> device = host.Open(host.SelectDevice(kCamera));
    device->Set("PixelFormat", "Mono8");
    device->Set("Width", std::to_string(kWidth));
    device->Set("Height", std::to_string(kHeight));
    device->Set("OffsetX", std::to_string(kOffsetX));
    // Two pixels where the pattern wraps, one where it does not; the list
    // holds sensor coordinates.
    const std::vector<int32_t> xs = {14, 10, 30};
    const std::vector<int32_t> ys = {1, 3, 3};
    const zkhost::Handle offsetX = device->Resolve(std::string(kList) + "DefectivePixelOffsetX");
    const zkhost::Handle offsetY = device->Resolve(std::string(kList) + "DefectivePixelOffsetY");
    for (size_t i = 0; i < xs.size(); ++i) {
        prop::WriteInt(offsetX, xs[i] + kOffsetX, int32_t(i));
        prop::WriteInt(offsetY, ys[i], int32_t(i));
    }
    EXPECT_EQ(std::stoi(device->Get(std::string(kList) + "DefectivePixelsFound")), 3);
    auto call = [&](const std::string& method, const std::vector<zkhost::MethodArg>& args) {
        return device->Call(method, args).value;
    };
    struct Row {
        const char* mode;
        std::function<int(int, int)> expected;
    };
    const Row rows[] = {{"Replace 3x1 average", Average3x1}, {"Replace 3x3 median", Median3x3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        device->Set(std::string(kList) + "Mode", row.mode);
        ASSERT_GE(call("ImageRequestSingle@ii", {0}), 0) << prop::LastErrorText();
        ASSERT_EQ(call("Methods/AcquisitionStart@i", {}), 0);
        const int32_t n = call("ImageRequestWaitFor@iii", {5000, 0});
        ASSERT_GE(n, 0) << "no image within 5 s";
        const std::string entry = "Requests/Entry " + std::to_string(n) + "/Image/";
        const int32_t pitch = prop::ReadInt(device->Resolve(entry + "LinePitch"));
        const auto* data = static_cast<const uint8_t*>(prop::ReadPointer(device->Resolve(entry + "Data")));
        ASSERT_NE(data, nullptr);
        for (int y = 1; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                bool listed = false;
                for (size_t i = 0; i < xs.size(); ++i)
                    listed |= xs[i] == x && ys[i] == y;
                const int expected = listed ? row.expected(x, y) : Raw(x, y);
                EXPECT_EQ(int(data[y * pitch + x]), expected) << "(" << x << ", " << y << ")";
            }
        EXPECT_NE(row.expected(14, 1), Raw(14, 1)) << "the case must tell a replaced pixel from the raw one";
        EXPECT_EQ(call("ImageRequestUnlock@ii", {n}), 0);
        EXPECT_EQ(call("Methods/AcquisitionStop@i", {}), 0);
    }
}

} // namespace
