// The LUT step in a running chain: its list, properties and handlers, the
// limits and visibility that follow the mapping and the mode, and the pixels
// of Mono8 and Mono16 images through Gamma, Direct and Interpolated tables,
// computed here from the formulas; two settings with different gamma
// values alternate without sharing a table; "Import@i" through the store.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/ImageBuffer.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/ImageProcFuncLUT.h"
#include "imageproc/ImageProcessingSteps.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
using imageproctest::ImageSource;
using zk::CImageProcFuncLUT;
namespace prop = zk::prop;

// A fixture object is built for each test, so every test starts from a new driver with default
// settings, and writes in one test cannot leak into the next.
class LUTStep : public ::testing::Test {
protected:
    LUTStep() {
        ChainOptions options;
        // source_ is set when the driver runs this callback, which has to happen while ChainDriver
        // is being built, because the constructor dereferences source_ further down. The fixture
        // keeps a plain pointer and does not delete it.
        options.device = [this](zk::CDriver* d) {
            source_ = new ImageSource(d);
            return source_;
        };
        driver_ = std::make_unique<ChainDriver>(device_, options);
        app_ = std::make_unique<Application>(*driver_);
        // The cast gives null if the object registered under cpLUT has another type; the first
        // test asserts on that before anything else.
        step_ = dynamic_cast<CImageProcFuncLUT*>(driver_->GetFuncObjects().at(zk::cpLUT));
        // 64 x 4 makes 256 pixels, as many as there are 8-bit values.
        source_->width = 64;
        source_->height = 4;
    }

    // Walks from a setting through its image processing list to the LUT step's list, then takes
    // the property at the given index.
    Handle Top(Handle setting, uint16_t index) {
        return Child(
            Child(Child(setting, zk::CDriver::kSettingImageProcessing), CImageProcFuncLUT::kPosition), index);
    }
    // Goes two levels below Top: into the LUTs list, to LUT n, and then to one property of that
    // LUT.
    Handle Lut(Handle setting, int n, uint16_t index) {
        return Child(Child(Top(setting, CImageProcFuncLUT::kLUTs), uint16_t(n)), index);
    }
    Handle Base() { return driver_->GetBaseSetting(); }
    // Writes the same text to LUT 0 to 3. The calculation count checked in
    // TwoSettingsWithDifferentGammaNeverShareATable depends on all four being set.
    void SetAllLuts(Handle setting, uint16_t index, const std::string& text) {
        for (int n = 0; n < 4; ++n)
            zk::WriteStringProperty(Lut(setting, n, index), text);
    }
    // One capture's delivered bytes.
    std::vector<unsigned char> Capture() {
        // A negative number means the request failed. The checks here are EXPECT because gtest's
        // ASSERT macros return without a value and do not compile in a function that returns one.
        const int32_t n = app_->Single();
        EXPECT_GE(n, 0) << prop::LastErrorText();
        EXPECT_EQ(app_->WaitFor(5000), n);
        std::vector<unsigned char> bytes;
        // Callers compare the size of the result with the source image, so the empty vector stops
        // them there. result_ keeps the value of the previous capture in this case.
        if (n < 0)
            return bytes;
        const Handle image = app_->ImageList(n);
        const auto* data =
            static_cast<const unsigned char*>(prop::ReadPointer(Child(image, zk::CImageBuffer::kData)));
        const int32_t size = prop::ReadInt(Child(image, zk::CImageBuffer::kSize));
        // The bytes are copied out before Unlock below, since the request's buffer may be reused
        // once it is unlocked. The processing result is read before it for the same reason.
        if (data && size > 0)
            bytes.assign(data, data + size);
        result_ = app_->ProcessingResult(n, "LUTOperations");
        EXPECT_EQ(app_->Unlock(n), 0);
        return bytes;
    }

    // Members are destroyed in reverse order: app_ goes before the driver it refers to, and
    // driver_ before the device it was built on. Keep this order.
    TestDevice device_;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
    ImageSource* source_ = nullptr;
    CImageProcFuncLUT* step_ = nullptr;
    int32_t result_ = -1;
};

// Scales x to 0..1, applies the exponent, scales to the output range and cuts off the fraction.
// With x = 128, both maxima 255 and e = 0.5: 128 / 255 is 0.502, its root 0.7085, times 255 is
// 180.66, so 180.
double Gamma(double x, double maxIn, double maxOut, double e) {
    return std::trunc(std::pow(x / maxIn, e) * maxOut);
}

TEST_F(LUTStep, TheListAndItsPropertiesStandAtTheirPositionsWithTheirHandlers) {
    ASSERT_NE(step_, nullptr);
    const Handle list =
        Child(Child(Base(), zk::CDriver::kSettingImageProcessing), CImageProcFuncLUT::kPosition);
    EXPECT_EQ(prop::Name(list), "LUTOperations");
    EXPECT_EQ(Doc(list), "Features of this filter will allow to apply various LUT operations to an image");
    struct Row {
        uint16_t index;
        const char* name;
        std::string value;
        std::vector<std::pair<std::string, int64_t>> entries;
    };
    // Indices 4 and 6 are left out because only their names are checked, after the loop. The
    // mapping entries carry the same bit count in both 16-bit halves: 0xA000A is 10 * 65536 + 10
    // for "10To10".
    const Row rows[] = {
        {0, "LUTEnable", "Off", {{"On", 1}, {"Off", 0}}},
        {1, "LUTMode", "Gamma", {{"Interpolated", 0}, {"Gamma", 1}, {"Direct", 2}}},
        {2, "LUTInterpolationMode", "Linear", {{"Threshold", 0}, {"Linear", 1}, {"Cubic", 2}}},
        {3, "LUTImplementation", "Software", {{"Software", 1}}},
        {5,
         "LUTMappingSoftware",
         "8To8",
         {{"8To8", 0x80008},
          {"10To10", 0xA000A},
          {"12To12", 0xC000C},
          {"14To14", 0xE000E},
          {"16To16", 0x100010}}},
    };
    for (const Row& row : rows) {
        const Handle h = Top(Base(), row.index);
        EXPECT_EQ(prop::Name(h), row.name);
        EXPECT_EQ(zk::ReadStringProperty(h), row.value) << row.name;
        EXPECT_EQ(prop::TranslationTable(h), row.entries) << row.name;
    }
    EXPECT_EQ(prop::Name(Top(Base(), 4)), "LUTMappingHardware");
    EXPECT_EQ(prop::Name(Top(Base(), 6)), "LUTs");
    const char* names[] = {"Gamma",         "GammaAlpha", "GammaMode",   "GammaStartThreshold",
                           "GammaInverter", "ValueCount", "InputValues", "OutputValues",
                           "DirectValues",  "FileName",   "Import@i"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(prop::Name(Child(Top(Base(), 6), uint16_t(n))), "LUT-" + std::to_string(n));
        for (uint16_t p = 0; p < 11; ++p)
            EXPECT_EQ(prop::Name(Lut(Base(), n, p)), names[p]);
    }
    // The bare indices from here on follow the order of names above: 0 is Gamma, 3
    // GammaStartThreshold, 4 GammaInverter, 6 and 7 the input and output values, 8 the direct
    // values. The LUT number varies so that the defaults are sampled across the list.
    EXPECT_EQ(prop::ReadDouble(Lut(Base(), 2, 0)), 1.0);
    EXPECT_EQ(prop::ReadInt(Lut(Base(), 1, 3)), 12);
    EXPECT_EQ(zk::ReadStringProperty(Lut(Base(), 1, 4)), "On");
    std::vector<int32_t> v;
    zk::CPropertyAccess::ReadIntVector(Lut(Base(), 3, 6), v);
    // Together with the output pair 255, 0 below, this default describes a falling line, 255 - x:
    // an input of 64 becomes 191. The Interpolated row of the pixel test relies on it.
    EXPECT_EQ(v, (std::vector<int32_t>{0, 255}));
    zk::CPropertyAccess::ReadIntVector(Lut(Base(), 3, 7), v);
    EXPECT_EQ(v, (std::vector<int32_t>{255, 0}));
    zk::CPropertyAccess::ReadIntVector(Lut(Base(), 0, 8), v);
    // One direct value per 8-bit input, matching the default "8To8" mapping.
    EXPECT_EQ(v.size(), 256u);
    for (const char* handler : {"LUTGammaValueHandler@ii", "LUTGammaModeHandler@ii",
                                "LUTInterpolationModeHandler@ii", "LUTInterpolationValuesHandler@ii",
                                "LUTInterpolationValueCountHandler@ii", "LUTOperationsPropHandler@ii"})
        EXPECT_NE(Named(driver_->GetCallbacksList(), handler), prop::kInvalid) << handler;
}

TEST_F(LUTStep, TheMappingAndTheModesSetLimitsCountsAndVisibility) {
    // Twelve bits give 4096 input values, 0 to 4095. So the highest input value is 4095, while the
    // limit of the value count and the length of the direct table are 4096.
    zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTMappingSoftware), "12To12");
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(prop::ReadInt(Lut(Base(), n, CImageProcFuncLUT::kInputValues), ZKPROP_INDEX_MAX), 4095);
        EXPECT_EQ(prop::ReadInt(Lut(Base(), n, CImageProcFuncLUT::kValueCount), ZKPROP_INDEX_MAX), 4096);
        EXPECT_EQ(prop::ValueCount(Lut(Base(), n, CImageProcFuncLUT::kDirectValues)), 4096);
    }
    // Inputs and outputs are read as pairs, so a new count has to resize both lists together.
    zk::WriteIntProperty(Lut(Base(), 1, CImageProcFuncLUT::kValueCount), 5);
    EXPECT_EQ(prop::ValueCount(Lut(Base(), 1, CImageProcFuncLUT::kInputValues)), 5);
    EXPECT_EQ(prop::ValueCount(Lut(Base(), 1, CImageProcFuncLUT::kOutputValues)), 5);

    zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTEnable), "On");
    zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTMode), "Gamma");
    const Handle threshold = Lut(Base(), 0, CImageProcFuncLUT::kGammaStartThreshold);
    zk::WriteStringProperty(Lut(Base(), 0, CImageProcFuncLUT::kGammaMode), "Standard");
    // The messages name the fault seen when a check fails. Bit 16 set means hidden: the threshold
    // is hidden in Standard mode and visible in LinearStart mode.
    EXPECT_NE(FlagsOf(threshold) & 16u, 0u) << "the threshold shows in Standard mode";
    zk::WriteStringProperty(Lut(Base(), 0, CImageProcFuncLUT::kGammaMode), "LinearStart");
    EXPECT_EQ(FlagsOf(threshold) & 16u, 0u) << "the threshold hidden in LinearStart mode";
    EXPECT_NE(FlagsOf(Lut(Base(), 0, CImageProcFuncLUT::kDirectValues)) & 16u, 0u);
    // Switching the mode swaps the two groups: the direct values lose the hidden bit and Gamma
    // gains it.
    zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTMode), "Direct");
    EXPECT_EQ(FlagsOf(Lut(Base(), 0, CImageProcFuncLUT::kDirectValues)) & 16u, 0u);
    EXPECT_NE(FlagsOf(Lut(Base(), 0, CImageProcFuncLUT::kGamma)) & 16u, 0u);
}

TEST_F(LUTStep, Mono8AndMono16PixelsFollowTheTables) {
    zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTEnable), "On");
    struct Row {
        int format;
        const char* mapping;
        const char* mode;
        double gamma;
        const char* fault;
    };
    // The rows run on one driver, so values written by a row stay for the next ones. A gamma of 0
    // means that no gamma is written and that the exact inversion 255 - x is expected.
    const Row rows[] = {
        {zk::ibpfMono8, "8To8", "Gamma", 2.2, "the 8-bit gamma curve"},
        {zk::ibpfMono8, "8To8", "Direct", 0, "the 8-bit direct inversion"},
        {zk::ibpfMono8, "8To8", "Interpolated", 0, "the default pairs do not invert"},
        {zk::ibpfMono16, "16To16", "Gamma", 0.45, "the 16-bit gamma curve"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        source_->format = row.format;
        zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTMappingSoftware), row.mapping);
        zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTMode), row.mode);
        const bool wide = row.format == zk::ibpfMono16;
        const double max = wide ? 65535 : 255;
        if (row.gamma > 0)
            SetAllLuts(Base(), CImageProcFuncLUT::kGamma, std::to_string(row.gamma));
        // Only LUT 0 gets the inverted table, so this row passes only if Mono8 pixels go through
        // LUT 0.
        if (std::string(row.mode) == "Direct") {
            std::vector<int32_t> inverted(256);
            for (int x = 0; x < 256; ++x)
                inverted[size_t(x)] = 255 - x;
            zk::CPropertyAccess::WriteIntVector(Lut(Base(), 0, CImageProcFuncLUT::kDirectValues), inverted);
        }
        const std::vector<unsigned char> image = Capture();
        EXPECT_EQ(result_, zk::iprApplied);
        // Guards the indexing below, also against the empty vector of a failed capture.
        ASSERT_EQ(image.size(), source_->image.size());
        const size_t samples = wide ? image.size() / 2 : image.size();
        for (size_t i = 0; i < samples; ++i) {
            // Mono16 samples are stored low byte first, and the shift binds tighter than the |:
            // bytes 0x34, 0x12 give 0x1234.
            const int in = wide ? source_->image[2 * i] | source_->image[2 * i + 1] << 8 : source_->image[i];
            const int out = wide ? image[2 * i] | image[2 * i + 1] << 8 : image[i];
            int expected = 255 - in;
            int tolerance = 0;
            if (row.gamma > 0) {
                // The inverter is on by default: the exponent is 1 / gamma.
                expected = int(Gamma(in, max, max, 1.0 / row.gamma));
                // Allows one level for a different rounding of the last step. For an input of 128
                // and gamma 2.2 the formula gives 186.4, so 185 to 187 pass.
                tolerance = 1;
            }
            ASSERT_LE(std::abs(out - expected), tolerance) << "sample " << i << " of value " << in;
        }
    }
}

TEST_F(LUTStep, TwoSettingsWithDifferentGammaNeverShareATable) {
    zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTEnable), "On");
    SetAllLuts(Base(), CImageProcFuncLUT::kGamma, "2.0");
    uint32_t other = prop::kInvalid;
    // LUTEnable was written to Base alone; "Other" takes it from there and differs in its gamma.
    driver_->CreateSettingBasedOn(other, "Other", "Base");
    SetAllLuts(other, CImageProcFuncLUT::kGamma, "0.5");
    const Handle setting = Child(driver_->GetBaseRequestCtrl(), zk::CDriver::kCtrlSetting);
    // Base and "Other" take turns twice. Rounds 2 and 3 return to tables already computed, where a
    // mixed-up or recomputed table would show.
    for (int round = 0; round < 4; ++round) {
        const bool useOther = round % 2 == 1;
        SCOPED_TRACE(useOther ? "Other" : "Base");
        prop::WriteInt(setting, int32_t(useOther ? other : Base()));
        const std::vector<unsigned char> image = Capture();
        ASSERT_EQ(image.size(), source_->image.size());
        // The exponents are far enough apart to expose a wrong table: an input of 64 becomes 127
        // with 0.5 and 16 with 2.0.
        const double e = useOther ? 2.0 : 0.5; // the inverted exponents
        for (size_t i = 0; i < image.size(); ++i)
            ASSERT_LE(std::abs(image[i] - int(Gamma(source_->image[i], 255, 255, e))), 1) << "sample " << i;
    }
    // Each setting's tables were computed once, not at every switch.
    EXPECT_EQ(step_->GetCalculationCount(), 8u);
}

// A request keeps the gamma tables it was given while they stay the same;
// every change of table, and every other mode in between, reaches it.
TEST_F(LUTStep, ARequestFollowsEveryTableChangeAcrossCaptures) {
    zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTEnable), "On");
    std::vector<int32_t> inverted(256);
    for (int x = 0; x < 256; ++x)
        inverted[size_t(x)] = 255 - x;
    // Written once before the loop, so that the Direct row below needs nothing but the change of
    // mode.
    zk::CPropertyAccess::WriteIntVector(Lut(Base(), 0, CImageProcFuncLUT::kDirectValues), inverted);
    struct Row {
        const char* mode;
        const char* gamma; // nullptr: as before
        double exponent;   // 0: the direct inversion
        const char* fault;
    };
    // The order matters, because each row starts from the tables and the mode that the row before
    // it left.
    const Row rows[] = {
        {"Gamma", "2.0", 0.5, "the first table"},
        {"Gamma", nullptr, 0.5, "the unchanged table kept"},
        {"Direct", nullptr, 0, "the direct values replace the kept table"},
        {"Gamma", nullptr, 0.5, "the unchanged table given again after another mode"},
        {"Gamma", "0.5", 2.0, "a new gamma replaces the kept table"},
        {"Gamma", nullptr, 2.0, "the new table kept"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTMode), row.mode);
        if (row.gamma)
            SetAllLuts(Base(), CImageProcFuncLUT::kGamma, row.gamma);
        const std::vector<unsigned char> image = Capture();
        EXPECT_EQ(result_, zk::iprApplied);
        ASSERT_EQ(image.size(), source_->image.size());
        for (size_t i = 0; i < image.size(); ++i) {
            const int in = source_->image[i];
            const int expected = row.exponent > 0 ? int(Gamma(in, 255, 255, row.exponent)) : 255 - in;
            ASSERT_LE(std::abs(image[i] - expected), row.exponent > 0 ? 1 : 0) << "sample " << i;
        }
    }
}

TEST_F(LUTStep, ImportFillsTheLUTOfItsList) {
    const std::string dir = zktest::MakeTempDirectory("lutstep");
    std::string text;
    // Counts down, so the entry at position i is 255 - i and the imported table inverts.
    for (int v = 255; v >= 0; --v)
        text += std::to_string(v) + "\n";
    zktest::WriteFile(dir + "/inverse.csv", text);
    zk::WriteStringProperty(Lut(Base(), 2, CImageProcFuncLUT::kFileName), dir + "/inverse.csv");
    const Handle import = Lut(Base(), 2, CImageProcFuncLUT::kImport);
    // Gamma is the default mode, and an import there has to fail with this code. The same call
    // succeeds once the mode is Direct.
    EXPECT_EQ(prop::CallInt(import), -2136) << "an import in Gamma mode";
    zk::WriteStringProperty(Top(Base(), CImageProcFuncLUT::kLUTMode), "Direct");
    EXPECT_EQ(prop::CallInt(import), 0);
    std::vector<int32_t> v;
    zk::CPropertyAccess::ReadIntVector(Lut(Base(), 2, CImageProcFuncLUT::kDirectValues), v);
    ASSERT_EQ(v.size(), 256u);
    EXPECT_EQ(v[0], 255);
    EXPECT_EQ(v[255], 0);
    zk::CPropertyAccess::ReadIntVector(Lut(Base(), 1, CImageProcFuncLUT::kDirectValues), v);
    // 255 is the first value in the file, so finding it here would mean the import had reached LUT
    // 1 as well as LUT 2.
    EXPECT_NE(v[0], 255) << "another LUT imported the file";
}

} // namespace
