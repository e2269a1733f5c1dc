// The dark-current and flat-field steps in a running chain: the calibration
// state machine over consecutive requests, what a finished calibration
// stores and applies (values computed here from the images that were
// delivered), the faults it must not have (a mode change mixing runs, a
// request that delivered nothing counted, sums applied as a correction, a
// one-image calibration that never ends), the stored-block forms, the
// visibility the handlers switch and a reload racing the corrections.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/ImageBuffer.h"
#include "driver/ProcHead.h"
#include "filters/DriverDataBlock.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/PixelCorrectionFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace drivertest;
namespace prop = zk::prop;
using zk::CFltPixelCorrectionBase;

// Small enough to compare pixel by pixel: 64 pixels, so a stored block carries 64 samples.
constexpr int kW = 16;
constexpr int kH = 4;

// A Mono8 camera whose every capture is computed by `fill` from the pixel
// position and the number of the capture.
class FrameSource : public imageproctest::ImageSource {
public:
    explicit FrameSource(zk::CDriver* driver)
        : ImageSource(driver) {
        width = kW;
        height = kH;
    }
    // Stands in for a capture: fills an image if the memory mode allows one, marks the request
    // accordingly and passes it to the next function of the chain.
    int32_t Execute(zk::CProcHead* request) override {
        // Clears the layout first, so a request without memory goes on with no image instead of
        // one from earlier use.
        request->SetImageLayout(nullptr);
        if (memory != Memory::None) {
            zk::CImageLayout2D* layout = &request->GetChainLayout();
            GetDriver()->InstallLayoutBuffer(layout, format, width, height, 0, 0, 0, 0, true);
            // Rows are addressed through the line pitch, which may be larger than the width. One
            // byte is written per pixel.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    layout->GetBufferPointer()[y * layout->GetLinePitch(0) + x] = fill(x, y, frame);
            request->SetImageLayout(layout);
        }
        // Counts requests, including those that deliver no image. A test that needs the number of
        // the next capture therefore reads frame before it queues the request.
        ++frame;
        request->SetResult(0);
        // Tells the rest of the chain that no image was captured; the calibration tests use this
        // to produce a request that must not count.
        request->SetReturnedWithoutCapture(memory == Memory::None);
        request->GetStopWatch(zk::CProcHead::kProcessingStopWatch).restart();
        return GetNext() ? GetNext()->Execute(request) : 0;
    }
    // The default pattern runs from 10 to 10 + 15 + 9 = 34 and ignores the capture number, so
    // repeated captures are identical.
    std::function<uint8_t(int, int, int)> fill = [](int x, int y, int) { return uint8_t(10 + x + 3 * y); };
    int frame = 0;
};

using Fill = std::function<uint8_t(int, int, int)>;

// The members are public because the lambdas in the case tables reach them through a
// CorrectionSteps reference, which protected access from the derived test class would not allow.
class CorrectionSteps : public ::testing::Test {
public:
    CorrectionSteps() {
        DeviceOptions options;
        // The log writer has to be in the options before the device is made, so that the device is
        // built with it.
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        ChainOptions chain;
        chain.device = [this](zk::CDriver* d) {
            source_ = new FrameSource(d);
            return source_;
        };
        driver_ = std::make_unique<ChainDriver>(*device_, chain);
        app_ = std::make_unique<Application>(*driver_);
        dark_ = dynamic_cast<zk::CDarkCurrentFunc*>(driver_->GetFuncObjects().at(zk::cpDarkCurrent));
        flat_ = dynamic_cast<zk::CFlatFieldFunc*>(driver_->GetFuncObjects().at(zk::cpFlatField));
    }
    // Without an argument the list of the setting "Base" is returned; kInvalid serves as the mark
    // for that, since a default argument cannot call driver_.
    Handle List(uint16_t position, Handle setting = prop::kInvalid) {
        if (setting == prop::kInvalid)
            setting = driver_->GetBaseSetting();
        return Child(Child(setting, zk::CDriver::kSettingImageProcessing), position);
    }
    Handle Dark(uint16_t index) { return Child(List(zk::CDarkCurrentFunc::kPosition), index); }
    Handle Flat(uint16_t index) { return Child(List(zk::CFlatFieldFunc::kPosition), index); }
    Handle Entry(uint16_t entry) { return Child(driver_->GetDeviceSpecificData(), entry); }

    // Queues one request; `state` receives the operation its Prepare gave
    // the dark-current filter. Returns the captured pixels.
    std::vector<uint8_t> Capture(uint32_t* state = nullptr, int32_t* status = nullptr) {
        const int32_t n = app_->Single();
        // Stored before the early return, so a caller also learns the error code of a refused
        // request, for which the returned pixels are empty.
        if (status)
            *status = n;
        if (n < 0)
            return {};
        // The filter's operation is read between queuing and waiting, while the data still belongs
        // to this request. The value shows what the state machine chose for it.
        const uint32_t operation =
            static_cast<zk::CDarkCurrentFunc::CData*>(dark_->GetData(n))->filter.GetState();
        if (state)
            *state = operation;
        EXPECT_EQ(driver_->GetRequest(n)->IsCalibrationRequest(), IsCalibrating(operation))
            << "a calibration request carries the calibration flag";
        EXPECT_EQ(app_->WaitFor(5000), n);
        std::vector<uint8_t> pixels;
        const Handle image = app_->ImageList(n);
        const auto* data =
            static_cast<const uint8_t*>(prop::ReadPointer(Child(image, zk::CImageBuffer::kData)));
        const int32_t pitch = prop::ReadInt(Child(image, zk::CImageBuffer::kLinePitch));
        // Copies kW bytes per row and skips the padding that the line pitch may add. A request
        // without image data gives an empty vector.
        for (int y = 0; data && y < kH; ++y)
            pixels.insert(pixels.end(), data + y * pitch, data + y * pitch + kW);
        lastResult_ = app_->ProcessingResult(n, "DarkCurrentFilter");
        // The pixels are copied before this, so the returned vector stays valid after the request
        // is given back.
        EXPECT_EQ(app_->Unlock(n), 0);
        return pixels;
    }
    // A run of five images passes through 5 for the first, 2 for those between and 4 for the last;
    // these are the operations that count as calibrating.
    static bool IsCalibrating(uint32_t state) { return state == 2 || state == 4 || state == 5; }

    // The dark correction of the given calibration images, as the stored
    // block's samples: average minus the average's mean.
    static std::vector<int16_t> DarkCorrection(const std::vector<std::vector<uint8_t>>& images) {
        std::vector<uint32_t> average(size_t(kW) * kH);
        for (size_t i = 0; i < average.size(); ++i) {
            uint32_t sum = 0;
            for (const auto& image : images)
                sum += image[i];
            // Integer division drops the fraction: samples 20 and 21 average to 20. The step has
            // to truncate in the same way for the stored block to match.
            average[i] = sum / uint32_t(images.size());
        }
        uint64_t total = 0;
        for (uint32_t a : average)
            total += a;
        // The mean is taken over the truncated averages and is truncated again. Averages of 20, 21
        // and 24 give 65 / 3 = 21 and the corrections -1, 0 and 3.
        const int32_t mean = int32_t(total / average.size());
        std::vector<int16_t> correction;
        for (uint32_t a : average)
            correction.push_back(int16_t(int32_t(a) - mean));
        return correction;
    }
    // Reads the samples back from the stored block: 8 bytes of tag and length, 272 further header
    // bytes, then signed 16-bit values. A block that is empty or too short gives an empty vector,
    // which fails the comparison with a real correction.
    std::vector<int16_t> StoredDarkSamples() {
        const std::string block = prop::ReadString(Entry(zk::kDarkCurrentEntry));
        std::vector<int16_t> samples;
        if (block.size() < 8 + 272)
            return samples;
        EXPECT_EQ(block.substr(0, 4), "DAED");
        for (size_t i = 8 + 272; i + 1 < block.size(); i += 2)
            samples.push_back(int16_t(uint8_t(block[i]) | uint8_t(block[i + 1]) << 8));
        return samples;
    }
    // Runs a whole calibration of count images. The count is written before the mode, so it is in
    // place when the calibration starts; the mode is not reset here, as the step returns it to
    // "Off" by itself.
    void Calibrate(int count, const Fill& fill, std::vector<std::vector<uint8_t>>* images = nullptr) {
        source_->fill = fill;
        prop::WriteInt(Dark(6), count);
        zk::WriteStringProperty(Dark(0), "Calibrate");
        for (int i = 0; i < count; ++i) {
            auto pixels = Capture();
            if (images)
                images->push_back(pixels);
        }
    }

    // Declared first and so destroyed last: the device holds a writer to this log until it is
    // gone.
    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
    FrameSource* source_ = nullptr;
    zk::CDarkCurrentFunc* dark_ = nullptr;
    zk::CFlatFieldFunc* flat_ = nullptr;
    // Result that the last successful Capture reported for the dark-current step; -1 until there
    // has been one.
    int32_t lastResult_ = -1;
};

// Varies with frame % 3, so the images of a run differ and an average that missed or repeated one
// can show. The values stay between 20 and 67.
const Fill kRamp = [](int x, int y, int frame) { return uint8_t(20 + 2 * x + 5 * y + (frame % 3)); };
// Runs from 100 to 139, well apart from kRamp, so an image from the wrong run would shift the
// stored averages.
const Fill kOther = [](int x, int y, int) { return uint8_t(100 + ((x * 7 + y * 11) % 40)); };

// Follows one run of five requests. The operation is taken when a request is prepared, while the
// mode is read after it has been processed, so the mode turns to "Off" with the fifth image.
TEST_F(CorrectionSteps, FiveImagesTakeOperations52224ThenModeReadsOffAndTheBlockIsStored) {
    ASSERT_NE(dark_, nullptr);
    source_->fill = kRamp;
    prop::WriteInt(Dark(6), 5);
    zk::WriteStringProperty(Dark(0), "Calibrate");
    std::vector<std::vector<uint8_t>> images;
    std::vector<uint32_t> states;
    for (int i = 0; i < 5; ++i) {
        uint32_t state = 0;
        images.push_back(Capture(&state));
        states.push_back(state);
        EXPECT_EQ(zk::ReadStringProperty(Dark(0)), i < 4 ? "Calibrate" : "Off") << "after image " << i;
    }
    EXPECT_EQ(states, (std::vector<uint32_t>{5, 2, 2, 2, 4}));
    // -1 means that no calibration is running; the correction image then holds the finished
    // correction and no longer the sums.
    EXPECT_EQ(dark_->GetRemainingImages(), -1);
    EXPECT_FALSE(dark_->IsHoldingSums());
    EXPECT_EQ(StoredDarkSamples(), DarkCorrection(images));
    // The correction in use is the stored one.
    const zk::CImageLayout2D& correction = dark_->GetCorrectionImage();
    ASSERT_EQ(correction.GetWidth(), kW);
    const auto expected = DarkCorrection(images);
    // The correction in use is held as 32-bit integers, although the stored block has 16-bit
    // samples.
    const auto* values = reinterpret_cast<const int32_t*>(correction.GetBufferPointer());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(values[i], expected[i]) << i;

    // "On" subtracts it, clamped to the pixel range.
    zk::WriteStringProperty(Dark(0), "On");
    source_->fill = kRamp;
    // Taken before the capture, because kRamp depends on the number and the source raises it while
    // it runs.
    const int frame = source_->frame;
    const auto corrected = Capture();
    for (size_t i = 0; i < corrected.size(); ++i) {
        const int x = int(i) % kW, y = int(i) / kW;
        const int want = std::clamp(int(kRamp(x, y, frame)) - expected[i], 0, 255);
        ASSERT_EQ(int(corrected[i]), want) << "(" << x << ", " << y << ")";
    }
}

TEST_F(CorrectionSteps, CalibrationFaultsThatLoseOrMixImages) {
    struct Row {
        const char* fault;
        // Performs the calibration and returns the images that have to make up the result, leaving
        // out those that must not count.
        std::function<std::vector<std::vector<uint8_t>>(CorrectionSteps&)> run; // the images that count
    };
    const Row rows[] = {
        {"a count of 1 never finishes",
         [](CorrectionSteps& t) {
             std::vector<std::vector<uint8_t>> images;
             t.Calibrate(1, kRamp, &images);
             return images;
         }},
        {"a mode change mid-calibration mixes two runs",
         [](CorrectionSteps& t) {
             prop::WriteInt(t.Dark(6), 3);
             zk::WriteStringProperty(t.Dark(0), "Calibrate");
             t.source_->fill = kOther;
             t.Capture();
             t.Capture();
             zk::WriteStringProperty(t.Dark(0), "Off");
             std::vector<std::vector<uint8_t>> images;
             t.Calibrate(2, kRamp, &images);
             return images;
         }},
        {"a request that delivered no image is counted",
         [](CorrectionSteps& t) {
             t.source_->fill = kOther;
             prop::WriteInt(t.Dark(6), 3);
             zk::WriteStringProperty(t.Dark(0), "Calibrate");
             std::vector<std::vector<uint8_t>> images;
             images.push_back(t.Capture());
             t.source_->memory = imageproctest::ImageSource::Memory::None;
             t.Capture();
             t.source_->memory = imageproctest::ImageSource::Memory::Heap;
             images.push_back(t.Capture());
             return images;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // Empties the entry, so a row cannot pass on the block that the previous row stored.
        prop::WriteString(Entry(zk::kDarkCurrentEntry), std::string());
        std::vector<std::vector<uint8_t>> images = row.run(*this);
        EXPECT_EQ(zk::ReadStringProperty(Dark(0)), "Off");
        EXPECT_EQ(StoredDarkSamples(), DarkCorrection(images));
    }
}

// While a calibration runs, the correction image holds sums. Leaving the run early has to bring
// back the stored correction, or pass images unchanged if there is none.
TEST_F(CorrectionSteps, SumsAreNeverAppliedAsACorrection) {
    // A stored correction, then a calibration abandoned after one image.
    std::vector<std::vector<uint8_t>> images;
    Calibrate(2, kRamp, &images);
    const auto stored = DarkCorrection(images);
    const std::string block = prop::ReadString(Entry(zk::kDarkCurrentEntry));
    // A count of 4 with a single capture leaves the run unfinished. The stored block is still the
    // one from the earlier run of two.
    prop::WriteInt(Dark(6), 4);
    zk::WriteStringProperty(Dark(0), "Calibrate");
    source_->fill = kOther;
    Capture();
    EXPECT_TRUE(dark_->IsHoldingSums());
    zk::WriteStringProperty(Dark(0), "On");
    EXPECT_EQ(prop::ReadString(Entry(zk::kDarkCurrentEntry)), block)
        << "an abandoned calibration stores nothing";
    const int frame = source_->frame;
    const auto corrected = Capture();
    ASSERT_EQ(corrected.size(), stored.size());
    for (size_t i = 0; i < corrected.size(); ++i) {
        const int x = int(i) % kW, y = int(i) / kW;
        // kOther lies far above the kRamp values, so subtracting its sums would give a clearly
        // different image.
        ASSERT_EQ(int(corrected[i]), std::clamp(int(kOther(x, y, frame)) - stored[i], 0, 255))
            << "the stored correction comes back, not the sums";
    }
    EXPECT_FALSE(dark_->IsHoldingSums());

    // Without stored data the image passes unchanged.
    prop::WriteString(Entry(zk::kDarkCurrentEntry), std::string());
    zk::WriteStringProperty(Dark(0), "Calibrate");
    Capture();
    zk::WriteStringProperty(Dark(0), "On");
    const int next = source_->frame;
    const auto unchanged = Capture();
    for (size_t i = 0; i < unchanged.size(); ++i)
        ASSERT_EQ(unchanged[i], kOther(int(i) % kW, int(i) / kW, next));
    // The step reports that it skipped the image, besides leaving the pixels alone.
    EXPECT_EQ(lastResult_, zk::iprSkipped);
}

// The run is over by its count of requests, so the mode goes back to "Off", but with no image in
// the last request there is no result to store and the sums remain.
TEST_F(CorrectionSteps, ALastCalibrationRequestWithoutAnImageFinishesNothing) {
    prop::WriteInt(Dark(6), 2);
    zk::WriteStringProperty(Dark(0), "Calibrate");
    Capture();
    source_->memory = imageproctest::ImageSource::Memory::None;
    Capture();
    source_->memory = imageproctest::ImageSource::Memory::Heap;
    EXPECT_EQ(zk::ReadStringProperty(Dark(0)), "Off");
    // The entry was empty from the start of this test, so any text here would come from the
    // broken-off run.
    EXPECT_TRUE(prop::ReadString(Entry(zk::kDarkCurrentEntry)).empty()) << "nothing was stored";
    EXPECT_TRUE(dark_->IsHoldingSums());
    // The sums are not applied.
    zk::WriteStringProperty(Dark(0), "On");
    const int frame = source_->frame;
    const auto image = Capture();
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(image[i], source_->fill(int(i) % kW, int(i) / kW, frame));
}

// The format is checked when the request is prepared: queuing fails with -2108, and neither the
// remaining count nor the mode may change through it.
TEST_F(CorrectionSteps, AnUnsupportedFormatInCalibrationIsRefusedWith2108) {
    source_->format = zk::ibpfRGB888Packed;
    zk::WriteStringProperty(Dark(0), "Calibrate");
    // Capturing of the log begins after the setup, so the text searched below comes from this
    // request.
    log_.Start();
    int32_t status = 0;
    Capture(nullptr, &status);
    EXPECT_EQ(status, -2108);
    const std::string text = log_.Text();
    EXPECT_NE(text.find("zk::CPixelCorrectionFunc#class zk::CFltDarkCurrent,short,int#::Prepare(428): "
                        "Pixel format 'ibpfRGB888Packed' is not supported by filter 'DarkCurrent'. "
                        "Processing of this buffer has been skipped by this particular filter and will "
                        "be forwarded to the next filter in line!."),
              std::string::npos)
        << text;
    int32_t code = 0;
    uint64_t size = 0;
    // With a null text buffer the call is used for the error code and the size alone.
    zkPropLib_GetLastError(&code, nullptr, &size);
    EXPECT_EQ(code, -2108);
    EXPECT_EQ(dark_->GetRemainingImages(), -1) << "the state machine did not step";
    EXPECT_EQ(zk::ReadStringProperty(Dark(0)), "Calibrate");
}

TEST_F(CorrectionSteps, StoredBlocksOfEveryTagLoadWithTheStepsSignedness) {
    // Tag, header length, `padding` bytes, then the samples.
    auto block = [](uint32_t tag, uint32_t headerLength, size_t padding,
                    const std::vector<uint16_t>& samples) {
        // The first 8 bytes hold the tag and the header length, both low byte first; the padding
        // is zero and sits between them and the samples.
        std::string b(8 + padding, '\0');
        for (int i = 0; i < 4; ++i) {
            b[size_t(i)] = char(tag >> (8 * i));
            b[size_t(4 + i)] = char(headerLength >> (8 * i));
        }
        for (uint16_t s : samples)
            b += std::string{char(s & 0xFF), char(s >> 8)};
        return b;
    };
    struct Row {
        const char* fault;
        uint32_t tag;
        uint32_t headerLength;
        size_t padding;
        uint16_t entry;
        // The same sample 0xFFFF reads as -1 when signed, giving 0xFFFFFFFF in 32 bits, and as
        // 65535 when unsigned, giving 0x0000FFFF.
        uint32_t expected; // of the sample 0xFFFF
    };
    // Dark data is signed and flat data is not. With the plain tag the samples begin at byte 8;
    // with the offset tag, 4 bytes of padding move them to byte 12.
    const Row rows[] = {
        {"dark data not sign-extended (0x00FF00FF)", zk::kCorrectionTagPlain, 8, 0, zk::kDarkCurrentEntry,
         0xFFFFFFFFu},
        {"flat data sign-extended (0x00FF00FF)", zk::kCorrectionTagPlain, 8, 0, zk::kFlatFieldEntry, 0xFFFFu},
        {"the offset tag's payload misplaced (0x12345678)", zk::kCorrectionTagOffset, 4, 4,
         zk::kFlatFieldEntry, 0xFFFFu},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        prop::WriteString(Entry(row.entry),
                          block(row.tag, row.headerLength, row.padding, {0xFFFF, 0x0001, 0xFFFF, 0x0002}));
        // The cast gives both branches a common type, so either step can be loaded through the
        // base class.
        zk::CFuncObj* step = row.entry == zk::kDarkCurrentEntry ? static_cast<zk::CFuncObj*>(dark_) : flat_;
        // The write puts the block into the entry; this call makes the step read it into its
        // correction image.
        step->OnSettingsLoaded();
        const zk::CImageLayout2D& image =
            row.entry == zk::kDarkCurrentEntry ? dark_->GetCorrectionImage() : flat_->GetCorrectionImage();
        // Four samples of 32 bits take 16 bytes, which the reads below need.
        ASSERT_GE(image.GetDataSize(), 16u);
        const auto* v = reinterpret_cast<const uint32_t*>(image.GetBufferPointer());
        EXPECT_EQ(v[0], row.expected);
        EXPECT_EQ(v[1], 1u);
        EXPECT_EQ(v[3], 2u);
        EXPECT_EQ(image.GetPixelFormat(), zk::ibpfMono32);
    }
}

// Checks the visibility for mode and AOI combinations. Correction settings belong to "On",
// calibration settings to "Calibrate", and an AOI list is shown in addition if its own mode is
// "UseAoi".
TEST_F(CorrectionSteps, TheHandlersShowWhatTheModeUses) {
    struct Row {
        const char* fault;
        const char* mode;
        const char* correctionAoiMode;
        const char* calibrationAoiMode;
        // Position 3 is the correction AOI and position 8 the calibration AOI; the other positions
        // are plain settings.
        std::vector<uint16_t> shown; // flat-field positions 1 .. 8 that are visible
        bool darkCountShown;
    };
    const Row rows[] = {
        {"calibration settings shown while off", "Off", "Full", "Full", {}, false},
        {"correction settings hidden while on", "On", "Full", "Full", {1, 2, 4, 5}, false},
        {"correction AOI hidden in UseAoi", "On", "UseAoi", "Full", {1, 2, 3, 4, 5}, false},
        {"calibration settings hidden while calibrating", "Calibrate", "Full", "Full", {6, 7}, true},
        {"calibration AOI hidden in UseAoi", "Calibrate", "Full", "UseAoi", {6, 7, 8}, true},
        {"transmit shows calibration settings", "TransmitCorrectionData", "UseAoi", "UseAoi", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // The AOI modes are written before the step's mode, so in the last row a mode that uses
        // neither group has to hide AOI lists that were selected.
        zk::WriteStringProperty(Flat(2), row.correctionAoiMode);
        zk::WriteStringProperty(Flat(7), row.calibrationAoiMode);
        zk::WriteStringProperty(Flat(0), row.mode);
        zk::WriteStringProperty(Dark(0), row.mode);
        for (uint16_t p = 1; p <= 8; ++p)
            EXPECT_EQ(IsHidden(Flat(p)), std::find(row.shown.begin(), row.shown.end(), p) == row.shown.end())
                << "flat-field position " << p;
        EXPECT_EQ(IsHidden(Dark(6)), !row.darkCountShown);
    }
    zk::WriteStringProperty(Dark(0), "Off");
    zk::WriteStringProperty(Flat(0), "Off");
}

// Each way the step changes its correction image between two corrections
// (a new calibration, a reload of a changed block, a close and a reload)
// reaches the next correction: the filters' narrow copy is never stale.
TEST_F(CorrectionSteps, EveryChangeOfTheCorrectionImageReachesTheNextCorrection) {
    // Turns the step on, captures one image and checks that exactly these samples were subtracted.
    // An ASSERT in here leaves the lambda and not the test.
    auto corrects = [&](const std::vector<int16_t>& samples) {
        zk::WriteStringProperty(Dark(0), "On");
        source_->fill = kOther;
        const int frame = source_->frame;
        const auto corrected = Capture();
        ASSERT_EQ(corrected.size(), samples.size());
        for (size_t i = 0; i < corrected.size(); ++i) {
            const int x = int(i) % kW, y = int(i) / kW;
            ASSERT_EQ(int(corrected[i]), std::clamp(int(kOther(x, y, frame)) - samples[i], 0, 255)) << i;
        }
    };
    // Replaces the samples of the stored block and reloads it.
    auto store = [&](const std::vector<int16_t>& samples) {
        std::string block = prop::ReadString(Entry(zk::kDarkCurrentEntry));
        // The block must already hold as many samples as are replaced, because the bytes are
        // overwritten in place and the header is kept.
        ASSERT_EQ(block.size(), 8 + 272 + 2 * samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            // Low byte first, the order in which StoredDarkSamples reads them back.
            block[8 + 272 + 2 * i] = char(uint16_t(samples[i]) & 0xFF);
            block[8 + 272 + 2 * i + 1] = char(uint16_t(samples[i]) >> 8);
        }
        prop::WriteString(Entry(zk::kDarkCurrentEntry), block);
    };
    std::vector<std::vector<uint8_t>> first, second;
    Calibrate(2, kRamp, &first);
    corrects(DarkCorrection(first));
    // The second pass uses an unchanged correction, so it covers the case in which the filter can
    // go on with what it prepared before.
    corrects(DarkCorrection(first));

    // Ranges from 18 to 166, steeper than kRamp and falling in y, so its correction differs from
    // the first one.
    const Fill steep = [](int x, int y, int frame) { return uint8_t(30 + 9 * x - 4 * y + frame % 2); };
    Calibrate(3, steep, &second);
    // Without a difference between the two corrections, a stale copy would pass unnoticed.
    ASSERT_NE(DarkCorrection(second), DarkCorrection(first));
    corrects(DarkCorrection(second));

    // wide holds values from -150 up to 149 at most, beyond a signed byte, and small stays within
    // -10 and 10, so the two reloads change the size of the samples as well as their values.
    std::vector<int16_t> wide, small;
    for (int i = 0; i < kW * kH; ++i) {
        wide.push_back(int16_t((i * 37) % 300 - 150));
        small.push_back(int16_t((i * 5) % 21 - 10));
    }
    store(wide);
    dark_->OnSettingsLoaded();
    // At i = 0 the sample is -150 and the pixel 100, giving 250; at i = 8 it is 146 against 116,
    // giving -30 and so 0 after clamping.
    corrects(wide);

    store(small);
    // Closing before the reload checks that a new image is noticed even when the old one was
    // released in between.
    dark_->Close();
    dark_->OnSettingsLoaded();
    corrects(small);
}

// Reloads the correction without pause on a second thread while 30 images pass through the step.
// The stored block does not change, so what is under test is the exchange of the image and not its
// content.
TEST_F(CorrectionSteps, AReloadNeverFreesTheImageUnderACorrection) {
    Calibrate(2, kRamp);
    zk::WriteStringProperty(Dark(0), "On");
    // Atomic because the loader reads it while the main thread writes it.
    std::atomic<bool> done{false};
    std::thread loader([&] {
        while (!done.load())
            dark_->OnSettingsLoaded();
    });
    // EXPECT lets the test go on to the join; an ASSERT would return with the thread still
    // joinable, and destroying that would end the program.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(Capture().size(), size_t(kW) * kH);
    // Has to come before join, since the loader runs until it sees the flag.
    done.store(true);
    loader.join();
}

// A flat-field request prepared with the step off reads none of its
// parameters; the settings changed meanwhile reach the next request that
// runs the step. Each row changes one parameter while the step is off.
TEST_F(CorrectionSteps, FlatFieldSettingsChangedWhileOffReachTheNextRequestThatRunsIt) {
    using Step = zk::CFlatFieldFunc;
    struct Row {
        const char* fault;
        uint16_t index;
        int32_t aoiEntry; // -1: the property itself
        int32_t value;
        // Picks out of the filter the parameter that this row changes, converted to uint32_t so
        // that flags, modes and coordinates fit one signature.
        std::function<uint32_t(const zk::CFltFlatField&)> read;
    };
    // The values differ from the defaults, which the loop asserts. Entry 2 of an AOI is its width
    // and entry 0 its x position.
    const Row rows[] = {
        {"reverse X left stale", Step::kReverseX, -1, 1, [](auto& f) { return uint32_t(f.reverseX); }},
        {"reverse Y left stale", Step::kReverseY, -1, 1, [](auto& f) { return uint32_t(f.reverseY); }},
        {"correction AOI mode left stale", Step::kCorrectionAoiMode, -1, 2,
         [](auto& f) { return f.correctionAoiMode; }},
        {"correction AOI width left stale", Step::kCorrectionAoi, 2, 7,
         [](auto& f) { return f.correctionAoi.width; }},
        {"calibration AOI mode left stale", Step::kCalibrationAoiMode, -1, 2,
         [](auto& f) { return f.calibrationAoiMode; }},
        {"calibration AOI x left stale", Step::kCalibrationAoi, 0, 3,
         [](auto& f) { return f.calibrationAoi.x; }},
    };
    // Queues one request; returns the parameter its flat-field filter was
    // given and whether that filter runs.
    auto prepared = [&](const Row& row, bool* active) {
        // The lambda returns a value, so it has to use EXPECT; ASSERT works in functions returning
        // void.
        const int32_t n = app_->Single();
        EXPECT_GE(n, 0);
        // Read before the request is waited for and unlocked, while its data is still its own.
        const auto& filter = static_cast<Step::CData*>(flat_->GetData(n))->filter;
        const uint32_t value = row.read(filter);
        *active = filter.IsActive();
        EXPECT_EQ(app_->WaitFor(5000), n);
        EXPECT_EQ(app_->Unlock(n), 0);
        return value;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        const Handle h = row.aoiEntry < 0 ? Flat(row.index) : Child(Flat(row.index), uint16_t(row.aoiEntry));
        const int32_t before = prop::ReadInt(h);
        // If the new value equalled the old one, a stale parameter could not be told from a fresh
        // one.
        ASSERT_NE(before, row.value);
        bool active = false;
        // A first request with the step on gives the filter the old value, so there is something
        // that could go stale.
        zk::WriteStringProperty(Flat(Step::kMode), "On");
        EXPECT_EQ(prepared(row, &active), uint32_t(before));
        EXPECT_TRUE(active);
        zk::WriteStringProperty(Flat(Step::kMode), "Off");
        prop::WriteInt(h, row.value);
        // The returned parameter is ignored on purpose: a request with the step off makes no
        // promise about it, and just its inactive state is checked.
        prepared(row, &active);
        EXPECT_FALSE(active);
        zk::WriteStringProperty(Flat(Step::kMode), "On");
        // The switch back to "On" is the last write, so the changed value must be picked up
        // although it was set during the off phase.
        EXPECT_EQ(prepared(row, &active), uint32_t(row.value));
        EXPECT_TRUE(active);
        zk::WriteStringProperty(Flat(Step::kMode), "Off");
        // Puts the old value back with the step off, so the next row starts from the same
        // settings.
        prop::WriteInt(h, before);
    }
}

} // namespace
