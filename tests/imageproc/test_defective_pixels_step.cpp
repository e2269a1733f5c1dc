// The defective-pixel step in a running chain, with a device element that
// also plays the device's defective-pixel interface: replacement of listed
// pixels (values computed here from their neighbours), a one-image
// calibration, reset, truncation by the maximum, the device methods (unequal
// lists, a larger device list, hidden without device support) and the merge
// of stored, setting and device lists on a settings load.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/ImageBuffer.h"
#include "driver/ProcHead.h"
#include "filters/DriverDataBlock.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/DefectivePixelsFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
namespace prop = zk::prop;
using zk::CDefectivePixelsFunc;

// Small enough that the expected value of each pixel can be computed in the test, yet large enough
// to hold listed pixels that are isolated from one another, so no listed pixel is a neighbour of
// another one.
constexpr int kW = 12;
constexpr int kH = 6;

// The largest possible sum is 40 + 77 + 65 + 12 = 194, so the cast never wraps. The modulo term
// makes the image uneven: at (3, 2) the value is 90 while the left and right neighbours are 92 and
// 103, whose average of 97 shows that a replacement took place.
uint8_t Pattern(int x, int y) {
    return uint8_t(40 + 7 * x + 13 * y + ((x * y) % 5) * 3);
}

// A Mono8 camera with the device's defective-pixel interface.
class PixelDevice : public imageproctest::ImageSource {
public:
    PixelDevice(zk::CDriver* driver, bool supported)
        : ImageSource(driver)
        , supported_(supported) {}
    // Plays the camera: fills a fresh Mono8 buffer from `pixel`, marks the request as successfully
    // captured and hands it to the next step. The result and the layout have to be set before
    // that, because the later steps work on them.
    int32_t Execute(zk::CProcHead* request) override {
        zk::CImageLayout2D* layout = &request->GetChainLayout();
        GetDriver()->InstallLayoutBuffer(layout, zk::ibpfMono8, kW, kH, 0, 0, 0, 0, true);
        // Rows are addressed through the line pitch, which may be larger than kW.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                layout->GetBufferPointer()[y * layout->GetLinePitch(0) + x] = pixel(x, y);
        request->SetImageLayout(layout);
        request->SetResult(0);
        request->SetReturnedWithoutCapture(false);
        request->GetStopWatch(zk::CProcHead::kProcessingStopWatch).restart();
        return GetNext() ? GetNext()->Execute(request) : 0;
    }
    // The one answer that differs between the two runs of each test; it decides whether the step
    // uses the device lists at all.
    bool IsDefectivePixelDataSupported() override { return supported_; }
    bool IsDefectivePixelCorrectionActive() override { return false; }
    // Above the 2258 pixels that the longest list in these tests reaches, so the device limit
    // never interferes.
    int32_t GetDefectivePixelMaxCount(uint32_t& count) override {
        count = 4096;
        return 0;
    }
    // Hands out both lists as the test set them, also when their lengths differ, so that the step
    // has to detect the mismatch itself.
    int32_t ReadDefectivePixelDataFromDevice(std::vector<int32_t>& x, std::vector<int32_t>& y) override {
        x = deviceX;
        y = deviceY;
        return 0;
    }
    int32_t WriteDataDefectivePixelToDevice(const std::vector<int32_t>& x,
                                            const std::vector<int32_t>& y) override {
        writtenX = x;
        writtenY = y;
        return 0;
    }

    // Called for every pixel of every capture, so a test can swap the image between requests.
    std::function<uint8_t(int, int)> pixel = Pattern;
    std::vector<int32_t> deviceX, deviceY, writtenX, writtenY;

private:
    bool supported_;
};

// The parameter tells whether the device supports defective-pixel data.
class DefectivePixelsStep : public ::testing::TestWithParam<bool> {
protected:
    void Open(bool supported) {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        ChainOptions chain;
        chain.device = [this, supported](zk::CDriver* d) {
            source_ = new PixelDevice(d, supported);
            return source_;
        };
        driver_ = std::make_unique<ChainDriver>(*device_, chain);
        app_ = std::make_unique<Application>(*driver_);
        // A chain without this step makes at() throw; a step of another type gives null and fails
        // the assertion below.
        step_ = dynamic_cast<CDefectivePixelsFunc*>(driver_->GetFuncObjects().at(zk::cpDefectivePixels));
        ASSERT_NE(step_, nullptr);
    }
    // The indices used here: 0 is the mode, 3 the maximum, 4 the number of pixels found, 5 and 6
    // the X and Y lists, 7 and 8 the methods that read from and write to the device.
    Handle At(uint16_t index) {
        return Child(Child(Child(driver_->GetBaseSetting(), zk::CDriver::kSettingImageProcessing),
                           CDefectivePixelsFunc::kPosition),
                     index);
    }
    // X and Y are separate properties paired by index. Each count is set before its values, so the
    // property holds exactly as many entries as the vector.
    void SetList(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys) {
        zk::CPropertyAccess::SetValueCount(At(5), int64_t(xs.size()));
        zk::CPropertyAccess::WriteIntVector(At(5), xs);
        zk::CPropertyAccess::SetValueCount(At(6), int64_t(ys.size()));
        zk::CPropertyAccess::WriteIntVector(At(6), ys);
    }
    std::vector<int32_t> Values(uint16_t index) {
        std::vector<int32_t> v;
        zk::CPropertyAccess::ReadIntVector(At(index), v);
        return v;
    }
    // Runs one request through the chain and returns its image as kW * kH bytes without row
    // padding. The pixels are copied before Unlock gives the request back; without image data the
    // result is empty.
    std::vector<uint8_t> Capture(bool* calibration = nullptr) {
        const int32_t n = app_->Single();
        EXPECT_GE(n, 0) << prop::LastErrorText();
        if (calibration)
            *calibration = driver_->GetRequest(n)->IsCalibrationRequest();
        EXPECT_EQ(app_->WaitFor(5000), n);
        const Handle image = app_->ImageList(n);
        const auto* data =
            static_cast<const uint8_t*>(prop::ReadPointer(Child(image, zk::CImageBuffer::kData)));
        const int32_t pitch = prop::ReadInt(Child(image, zk::CImageBuffer::kLinePitch));
        std::vector<uint8_t> pixels;
        for (int y = 0; data && y < kH; ++y)
            pixels.insert(pixels.end(), data + y * pitch, data + y * pitch + kW);
        EXPECT_EQ(app_->Unlock(n), 0);
        return pixels;
    }
    int32_t CallMethod(uint16_t index) { return prop::CallInt(At(index)); }

    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
    PixelDevice* source_ = nullptr;
    CDefectivePixelsFunc* step_ = nullptr;
};

TEST_P(DefectivePixelsStep, ListedPixelsAreReplacedFromTheirNeighbours) {
    Open(GetParam());
    // Isolated pixels inside the image, one on the left border and one
    // outside the image, which must be ignored.
    const std::vector<int32_t> xs = {3, 7, 0, 40};
    const std::vector<int32_t> ys = {2, 4, 1, 3};
    SetList(xs, ys);
    // The pixel outside the image counts too: the list is kept as written, and (40, 3) just has no
    // effect on the image.
    EXPECT_EQ(prop::ReadInt(At(4)), 4) << "DefectivePixelsFound follows the list";
    struct Row {
        const char* mode;
        std::function<int(int, int)> expected;
    };
    // Takes only neighbours inside the image and leaves out the pixel itself. Inside there are
    // eight, so the two middle values are averaged; at (0, 1) there are five, 40, 47, 63, 66 and
    // 79, which gives 63.
    auto median = [](int x, int y) {
        std::vector<int> v;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx || dy) && x + dx >= 0 && x + dx < kW && y + dy >= 0 && y + dy < kH)
                    v.push_back(Pattern(x + dx, y + dy));
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) >> 1;
    };
    // On the left border the average has only the right neighbour to go by, so (0, 1) becomes
    // Pattern(1, 1) = 63.
    const Row rows[] = {
        {"Replace 3x1 average",
         [](int x, int y) { return x == 0 ? Pattern(1, y) : (Pattern(x - 1, y) + Pattern(x + 1, y)) >> 1; }},
        {"Replace 3x3 median", median},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        zk::WriteStringProperty(At(0), row.mode);
        const auto pixels = Capture();
        ASSERT_EQ(pixels.size(), size_t(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool listed = false;
                for (size_t i = 0; i < xs.size(); ++i)
                    listed |= xs[i] == x && ys[i] == y;
                // Unlisted pixels are compared as well, so a correction that touches anything else
                // fails.
                EXPECT_EQ(int(pixels[size_t(y * kW + x)]), listed ? row.expected(x, y) : Pattern(x, y))
                    << "(" << x << ", " << y << ")";
            }
    }
}

TEST_P(DefectivePixelsStep, ACalibrationTakesOneImageThenResetEmptiesTheList) {
    Open(GetParam());
    // One bright pixel on a flat image, so exactly one entry is expected.
    source_->pixel = [](int x, int y) { return uint8_t(x == 5 && y == 3 ? 250 : 60); };
    zk::WriteStringProperty(At(0), "Calibrate Hot Pixel");
    bool calibration = false;
    Capture(&calibration);
    EXPECT_TRUE(calibration) << "the calibration request carries the calibration flag";
    // The step leaves the calibration mode by itself after the single image and goes on to correct
    // with the result.
    EXPECT_EQ(zk::ReadStringProperty(At(0)), "Replace 3x3 median");
    EXPECT_EQ(prop::ReadInt(At(4)), 1);
    EXPECT_EQ(Values(5), std::vector<int32_t>{5});
    EXPECT_EQ(Values(6), std::vector<int32_t>{3});
    // The source still delivers 250 at (5, 3), so a value of 60 can only come from the correction.
    const auto corrected = Capture(&calibration);
    EXPECT_FALSE(calibration);
    EXPECT_EQ(corrected.at(3 * kW + 5), 60) << "the hot pixel is replaced by the median";

    zk::WriteStringProperty(At(0), "Reset Calibration Data");
    EXPECT_EQ(zk::ReadStringProperty(At(0)), "Off");
    EXPECT_EQ(prop::ReadInt(At(4)), 0);
    std::vector<int32_t> x, y;
    // Checks the step's own list in addition to the properties.
    step_->GetPixelList(x, y);
    EXPECT_TRUE(x.empty() && y.empty());
}

TEST_P(DefectivePixelsStep, TheMaximumTruncatesAndTheDeviceListsMerge) {
    Open(GetParam());
    std::vector<int32_t> xs, ys;
    // 300 distinct pixels: x runs from 0 to 49 in each of the rows 0 to 5.
    for (int i = 0; i < 300; ++i) {
        xs.push_back(i % 50);
        ys.push_back(i / 50);
    }
    SetList(xs, ys);
    zk::WriteStringProperty(At(0), "Replace 3x3 median");
    Capture(); // the step takes the setting's list
    // Lowering the maximum shortens the list at once, without another capture, and the properties
    // follow.
    prop::WriteInt(At(3), 256);
    std::vector<int32_t> x, y;
    step_->GetPixelList(x, y);
    EXPECT_EQ(x.size(), 256u);
    EXPECT_EQ(y.size(), 256u);
    EXPECT_EQ(prop::ValueCount(At(5)), 256);
    EXPECT_EQ(prop::ValueCount(At(6)), 256);
    EXPECT_EQ(prop::ReadInt(At(4)), 256);
    if (!GetParam()) {
        // Without device support the methods exist but are hidden.
        EXPECT_TRUE(IsHidden(At(7)));
        EXPECT_TRUE(IsHidden(At(8)));
        EXPECT_EQ(CDefectivePixelsFunc::kDefaultMaximum, 1024u);
        return;
    }
    EXPECT_FALSE(IsHidden(At(7)));

    struct Row {
        // Names the mistake the row would uncover; printed as the trace when a check fails.
        const char* fault;
        std::vector<int32_t> x, y;
        int32_t status;
        size_t length; // of the list afterwards
    };
    // The rows build on each other. Unequal lists are refused and leave the 256 pixels alone. Then
    // (0, 0) is already listed and (-1, 7) is dropped, so only (100, 100) and (101, 100) are
    // added: 258.
    const Row rows[] = {
        {"5 X and 4 Y coordinates accepted", {1, 2, 3, 4, 5}, {1, 2, 3, 4}, -2122, 256},
        {"listed pixels added twice, a negative coordinate taken",
         {0, 100, 101, -1},
         {0, 100, 100, 7},
         0,
         258},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        source_->deviceX = row.x;
        source_->deviceY = row.y;
        log_.Start();
        EXPECT_EQ(CallMethod(7), row.status);
        const std::string text = log_.Text();
        if (row.status == -2122) {
            EXPECT_NE(
                text.find("zk::CDefectivePixelsFunc::ReadFromDevice: ERROR while reading pixel correction "
                          "data from device. There are 5 X-coordinates and 4 Y-coordinates"),
                std::string::npos)
                << text;
        }
        step_->GetPixelList(x, y);
        EXPECT_EQ(x.size(), row.length);
        EXPECT_EQ(prop::ReadInt(At(4)), int32_t(row.length));
    }

    // A device list longer than the maximum raises it.
    source_->deviceX.assign(2000, 0);
    source_->deviceY.assign(2000, 0);
    // Coordinates from (200, 200) to (299, 219), all distinct and none listed yet, so the merge
    // gives 258 + 2000 = 2258.
    for (int i = 0; i < 2000; ++i) {
        source_->deviceX[size_t(i)] = 200 + i % 100;
        source_->deviceY[size_t(i)] = 200 + i / 100;
    }
    log_.Start();
    EXPECT_EQ(CallMethod(7), 0);
    const std::string text = log_.Text();
    EXPECT_NE(
        text.find("Will automatically increase the value of 'DefectivePixelsMaxDetectionCount' from 258 to "
                  "2258 as the device did come with a larger list of defective pixels."),
        std::string::npos)
        << text;
    EXPECT_EQ(step_->GetMaximumCount(), 2258u) << "the merged list must fit the maximum";
    EXPECT_EQ(prop::ReadInt(At(3)), 2258);

    // The whole merged list goes to the device, not just the pixels that came from it.
    EXPECT_EQ(CallMethod(8), 0);
    EXPECT_EQ(source_->writtenX.size(), 2258u);
    EXPECT_EQ(source_->writtenY.size(), 2258u);
}

TEST_P(DefectivePixelsStep, ASettingsLoadMergesTheSettingsListAndTheDevicesList) {
    Open(GetParam());
    SetList({2, 4}, {1, 1});
    // (4, 1) is in both lists and must appear once; (9, 5) is known to the device only.
    source_->deviceX = {4, 9};
    source_->deviceY = {1, 5};
    step_->OnSettingsLoaded();
    std::vector<int32_t> x, y;
    step_->GetPixelList(x, y);
    if (GetParam()) {
        // The setting's pixels keep their order and the new device pixels follow them.
        EXPECT_EQ(x, (std::vector<int32_t>{2, 4, 9}));
        EXPECT_EQ(y, (std::vector<int32_t>{1, 1, 5}));
        EXPECT_EQ(zk::ReadStringProperty(At(0)), "Replace 3x3 median")
            << "pixels the device does not correct switch the replacement on";
    } else {
        // Without support the device lists are ignored, although the source has them filled.
        EXPECT_EQ(x, (std::vector<int32_t>{2, 4}));
        EXPECT_EQ(zk::ReadStringProperty(At(0)), "Off");
    }
    // With or without support, the properties show the same list as the step.
    EXPECT_EQ(Values(5), x);
    EXPECT_EQ(Values(6), y);
}

// Runs every test twice, without and with device support; the function below turns the flag into a
// readable test name suffix.
INSTANTIATE_TEST_SUITE_P(DeviceSupport, DefectivePixelsStep, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithDeviceData" : "WithoutDeviceData";
                         });

} // namespace
