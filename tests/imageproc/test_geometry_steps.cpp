// The geometry and reformatting steps in a running chain, where the exports
// cannot look: the pixel format the steps behind them are prepared for (a
// probe at the watermark's key records it), the request's scaler fields, and
// the mirror's choice of channel modes when the store says the global mode
// no longer holds its creation value.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/ChannelSplitFunc.h"
#include "imageproc/FormatReinterpreterFunc.h"
#include "imageproc/ImageProcessingSteps.h"
#include "imageproc/MirrorFunc.h"
#include "imageproc/PolarizedDataExtractionFunc.h"
#include "imageproc/SoftScalerFunc.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

using namespace drivertest;
using imageproctest::ImageSource;
namespace prop = zk::prop;

// Records what the steps in front of it prepared and what reaches it.
class Probe : public zk::CFuncObj {
public:
    class CData : public CFuncObjData {};
    explicit Probe(zk::CDriver* driver)
        : CFuncObj(driver, "Probe") {}
    // Asks the steps in front to prepare through the base call, then records the format and scaler
    // fields they left in the request.
    int32_t Prepare(zk::CProcHead* request) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Stored before the possible failure, so a test can tell which request a failed
            // preparation was using.
            preparedRequest = request->GetRequestNumber();
            // Fails before the steps in front are prepared.
            if (failFirst != 0)
                return failFirst;
        }
        if (const int32_t status = CFuncObj::Prepare(request); status != 0)
            return status;
        // The lock is taken a second time because it is released during the base call, in which
        // the steps in front are prepared.
        std::lock_guard<std::mutex> guard(lock);
        prepared = request->GetChainData().currentPixelFormat;
        scaler = request->GetChainData().scaler;
        return 0;
    }
    int32_t Execute(zk::CProcHead* request) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            // -100 stands for a request that arrives without an image layout, so a missing image
            // cannot pass for a format.
            executed = request->GetImageLayout() ? request->GetImageLayout()->GetPixelFormat() : -100;
        }
        return GetNext() ? GetNext()->Execute(request) : 0;
    }
    CFuncObjData* CreateData() override { return new CData(); }

    std::mutex lock;
    int32_t prepared = -100;
    int32_t executed = -100;
    int32_t preparedRequest = -100;
    int32_t failFirst = 0;
    zk::ProcHeadChainData::Scaler scaler;
};

// Runs the real geometry steps with Probe at the watermark's key behind them. Tests switch steps
// on through the base setting and then compare what Probe or the mirror's filter recorded.
class GeometrySteps : public ::testing::Test {
protected:
    GeometrySteps() {
        ChainOptions options;
        options.device = [this](zk::CDriver* d) {
            source_ = new ImageSource(d);
            return source_;
        };
        options.step = [this](zk::CDriver* d, int32_t key, zk::CFuncObj* buffer) -> zk::CFuncObj* {
            if (key == zk::cpWatermark)
                return probe_ = new Probe(d);
            return zk::CreateImageProcessingStep(key, d, 0, buffer);
        };
        driver_ = std::make_unique<ChainDriver>(device_, options);
        app_ = std::make_unique<Application>(*driver_);
        // source_ can be used here because constructing the driver above has already run the
        // device callback.
        source_->width = 48;
        source_->height = 8;
    }
    Handle ImageProcessing() {
        return Child(driver_->GetBaseSetting(), zk::CDriver::kSettingImageProcessing);
    }
    Handle Destination() { return Child(driver_->GetBaseSetting(), zk::CDriver::kSettingImageDestination); }
    // Goes down two levels: the list's position within the image processing settings, then the
    // property's index within that list.
    Handle InList(uint16_t list, uint16_t index) { return Child(Child(ImageProcessing(), list), index); }
    int32_t Capture() {
        const int32_t n = app_->Single();
        EXPECT_GE(n, 0) << prop::LastErrorText();
        EXPECT_EQ(app_->WaitFor(5000), n);
        return n;
    }

    // The order matters for destruction: the application is destroyed first, then the driver, then
    // the device the driver was built on.
    TestDevice device_;
    ImageSource* source_ = nullptr;
    Probe* probe_ = nullptr;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
};

TEST_F(GeometrySteps, TheStepsBehindSeeTheFormatTheStepsInFrontDeliver) {
    using S = zk::CImageProcFuncChannelSplit;
    using P = zk::CImageProcFuncPolarizedDataExtraction;
    using F = zk::CFormatReinterpreterFunc;
    struct Row {
        const char* fault;
        int camera;
        const char* step; // "split", "polarised", "reinterpreter" or none
        // What Probe saw during preparation. It is kept apart from the executed format because the
        // reinterpreter changes only the latter: Mono8 is prepared, RGB888Packed arrives.
        int32_t prepared;
        int32_t executed;
    };
    // Splitting keeps the bits per channel, so RGB121212Packed has to become Mono12 and not Mono8
    // or Mono16. A mono image has nothing to split and keeps its format.
    const Row rows[] = {
        {"the split RGB888Packed image is not Mono8", zk::ibpfRGB888Packed, "split", zk::ibpfMono8,
         zk::ibpfMono8},
        {"the split RGB121212Packed image is not Mono12", zk::ibpfRGB121212Packed, "split", zk::ibpfMono12,
         zk::ibpfMono12},
        {"the split RGB161616Packed image is not Mono16", zk::ibpfRGB161616Packed, "split", zk::ibpfMono16,
         zk::ibpfMono16},
        {"a split mono image changed its format", zk::ibpfMono12, "split", zk::ibpfMono12, zk::ibpfMono12},
        {"a step that is off changed the format", zk::ibpfRGB888Packed, "", zk::ibpfRGB888Packed,
         zk::ibpfRGB888Packed},
        {"the polarised Mono12 image is not Mono12", zk::ibpfMono12, "polarised", zk::ibpfMono12,
         zk::ibpfMono12},
        {"the reinterpreter changed the prepared format, or did not relabel the buffer", zk::ibpfMono8,
         "reinterpreter", zk::ibpfMono8, zk::ibpfRGB888Packed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // As a std::string the name is compared by its text; comparing the row's character
        // pointers would compare addresses.
        const std::string step = row.step;
        // All three switches are written for each row, so a step turned on by one row does not
        // stay on for the next.
        zk::WriteStringProperty(InList(S::kPosition, S::kEnable), step == "split" ? "On" : "Off");
        zk::WriteStringProperty(InList(P::kPosition, P::kEnable), step == "polarised" ? "On" : "Off");
        zk::WriteStringProperty(InList(P::kPosition, P::kMode), "ExtractSingle");
        zk::WriteStringProperty(InList(F::kPosition, F::kEnable), step == "reinterpreter" ? "On" : "Off");
        source_->format = row.camera;
        const int32_t n = Capture();
        // Probe writes these fields under the same lock, so it is held while they are read.
        std::lock_guard<std::mutex> guard(probe_->lock);
        EXPECT_EQ(probe_->prepared, row.prepared) << "prepared";
        EXPECT_EQ(probe_->executed, row.executed) << "executed";
        EXPECT_EQ(app_->Unlock(n), 0);
    }
}

TEST_F(GeometrySteps, TheScalerWritesItsRequestFields) {
    using T = zk::CSoftScalerFunc;
    struct Row {
        const char* mode;
        const char* aoi;
        int32_t width, height;
        // The fields are listed as mode, AOI switch, width, height: "On", "Off", 320, 240 becomes
        // 1, 0, 320, 240.
        zk::ProcHeadChainData::Scaler expected;
    };
    const Row rows[] = {
        {"On", "Off", 320, 240, {1, 0, 320, 240}},
        {"On", "On", 64, 48, {1, 1, 64, 48}},
        // Off, the wanted size is not read (so not checked here).
        {"Off", "On", 100, 100, {0, 1, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + row.aoi);
        zk::WriteStringProperty(Child(Destination(), T::kImageWidth), std::to_string(row.width));
        zk::WriteStringProperty(Child(Destination(), T::kImageHeight), std::to_string(row.height));
        // The AOI switch is expected in the request even when the scaler is off: the last row has
        // mode 0 together with aoiEnable 1.
        zk::WriteStringProperty(Child(Destination(), T::kAoiEnable), row.aoi);
        zk::WriteStringProperty(Child(Destination(), T::kScalerMode), row.mode);
        const int32_t n = Capture();
        std::lock_guard<std::mutex> guard(probe_->lock);
        EXPECT_EQ(probe_->scaler.mode, row.expected.mode);
        EXPECT_EQ(probe_->scaler.aoiEnable, row.expected.aoiEnable);
        // With the scaler off the size is not compared, so the zeros in the last row are only
        // fillers and do not claim that 100 x 100 was reset.
        if (row.expected.mode != 0) {
            EXPECT_EQ(probe_->scaler.width, row.expected.width);
            EXPECT_EQ(probe_->scaler.height, row.expected.height);
        }
        EXPECT_EQ(app_->Unlock(n), 0);
    }
}

TEST_F(GeometrySteps, TheDeprecatedMirrorModeDecidesOnlyWhileTheGlobalModeHoldsItsCreationValue) {
    using M = zk::CImageProcFuncMirror;
    auto* mirror = dynamic_cast<M*>(driver_->GetFuncObjects().at(zk::cpMirror));
    ASSERT_NE(mirror, nullptr);
    const Handle global = InList(M::kPosition, M::kModeGlobal);
    zk::WriteStringProperty(Child(ImageProcessing(), M::kDeprecatedModePosition), "TopDown");
    // Puts the filter's state for one request into a short text: the active flag, a colon, then
    // the modes of channels 0, 1 and 2. "1:111" is an active filter with mode 1 on all three.
    auto modes = [&](int32_t n) {
        const auto& filter = static_cast<M::CData*>(mirror->GetData(n))->filter;
        return std::to_string(filter.IsActive()) + ":" + std::to_string(filter.GetChannelMode(0)) +
               std::to_string(filter.GetChannelMode(1)) + std::to_string(filter.GetChannelMode(2));
    };
    int32_t n = Capture();
    // Only the deprecated property was set to "TopDown" so far, and mode 1 on each channel shows
    // that it was taken over.
    EXPECT_EQ(modes(n), "1:111") << "the deprecated mode did not decide";
    EXPECT_EQ(app_->Unlock(n), 0);
    // The same value 0, but no longer the one it was created with.
    zk::WriteIntProperty(global, 2, ZKPROP_INDEX_DEFAULT);
    n = Capture();
    // The deprecated property still says "TopDown", so the inactive filter shows that the state of
    // the global mode, not that of the deprecated one, decides which of them counts.
    EXPECT_EQ(modes(n), "0:000") << "the deprecated mode decided for a global mode that was changed";
    EXPECT_EQ(app_->Unlock(n), 0);
    zk::WriteStringProperty(global, "LeftRight");
    n = Capture();
    // Now the two properties disagree: the global "LeftRight" gives mode 2 on each channel, where
    // the deprecated "TopDown" would give 1.
    EXPECT_EQ(modes(n), "1:222");
    EXPECT_EQ(app_->Unlock(n), 0);
}

// A request keeps what the steps read of its setting while the setting is
// unchanged. A change made while a step behind the mirror fails the
// preparation before the mirror is reached must still reach the mirror
// when the same request is prepared next, with no further change.
TEST_F(GeometrySteps, AChangeMadeWhileAStepBehindFailedReachesTheStepsInFrontNextTime) {
    using M = zk::CImageProcFuncMirror;
    auto* mirror = dynamic_cast<M*>(driver_->GetFuncObjects().at(zk::cpMirror));
    ASSERT_NE(mirror, nullptr);
    const Handle global = InList(M::kPosition, M::kModeGlobal);
    // Reads the filter data of exactly the request passed in. The test depends on this, because
    // settings are kept per request.
    auto modes = [&](int32_t n) {
        const auto& filter = static_cast<M::CData*>(mirror->GetData(n))->filter;
        return std::to_string(filter.IsActive()) + ":" + std::to_string(filter.GetChannelMode(0)) +
               std::to_string(filter.GetChannelMode(1)) + std::to_string(filter.GetChannelMode(2));
    };
    // Twice with the same setting: the second image uses what the request kept.
    const int32_t first = Capture();
    EXPECT_EQ(modes(first), "0:000");
    EXPECT_EQ(app_->Unlock(first), 0);
    // Every image from now on goes through that request.
    zk::WriteIntProperty(Child(driver_->GetBaseRequestCtrl(), zk::CDriver::kCtrlRequestToUse), first);
    int32_t n = Capture();
    // Stops the test if another request was used, since a fresh request would hold no earlier
    // settings and the later checks would prove nothing.
    ASSERT_EQ(n, first) << "the test needs the same request again";
    EXPECT_EQ(modes(n), "0:000");
    EXPECT_EQ(app_->Unlock(n), 0);

    // The mirror's mode changes after the request has been prepared with the old one, and this is
    // the only change until the end of the test.
    zk::WriteStringProperty(global, "TopDown");
    {
        std::lock_guard<std::mutex> guard(probe_->lock);
        // Probe is behind the mirror and now returns before its base call, so the failing
        // preparation ends without the mirror seeing the new mode.
        probe_->failFirst = -2122;
    }
    EXPECT_LT(app_->Single(), 0) << "the preparation did not fail";
    {
        std::lock_guard<std::mutex> guard(probe_->lock);
        // Confirms that the failed attempt really went through the pinned request. Single returned
        // only an error, so the number comes from Probe.
        ASSERT_EQ(probe_->preparedRequest, first) << "the test needs the same request again";
        // Lets the next preparation run through. No property is written here, as a new change
        // could itself make the mirror read its setting again and hide the case under test.
        probe_->failFirst = 0;
    }
    n = Capture();
    ASSERT_EQ(n, first) << "the test needs the same request again";
    // The failed attempt must not count as having read the change: the same request has to move
    // from "0:000" to "1:111" now.
    EXPECT_EQ(modes(n), "1:111") << "the mirror kept the mode it read before the change";
    EXPECT_EQ(app_->Unlock(n), 0);
}

} // namespace
