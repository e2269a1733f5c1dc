// The Bayer conversion step in a running chain: its published properties,
// lists, translations, limits, visibility and handler as one table; the
// visibility its handler switches (in the base and in a derived setting);
// the filter's output format by mode, device code, destination and
// algorithm; presets; the white-balance calibration and its results; and a
// calibration whose request comes back without running.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/ImageBuffer.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/BayerConversionFunc.h"
#include "imageproc/ImageFormatConvertFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace drivertest;
using imageproctest::ImageSource;
using zk::CBayerConversionFunc;
namespace prop = zk::prop;
using Table = std::vector<std::pair<std::string, int64_t>>;

// Fixture with a running chain whose device element is an ImageSource and whose Bayer step is
// reached through step_. A test sets what the source delivers, writes properties, takes a capture
// and then reads the request's own filter state through Data(n). source_ and step_ point to
// objects handed to or obtained from the driver; the fixture does not delete them, and they must
// not be used once driver_ is gone.
class BayerStep : public ::testing::Test {
protected:
    // The driver is made in the body, not in an initialiser, because its factory writes source_:
    // the member's nullptr default has been applied by then and cannot overwrite the pointer.
    BayerStep() {
        ChainOptions options;
        options.device = [this](zk::CDriver* d) {
            source_ = new ImageSource(d);
            // With code 2 the step converts in Auto mode, while code 1 leaves the data as they
            // are. It is set inside the factory so that the driver gets the element with the code
            // already in place.
            source_->rawFormat = 2;
            return source_;
        };
        driver_ = std::make_unique<ChainDriver>(device_, options);
        app_ = std::make_unique<Application>(*driver_);
        step_ = dynamic_cast<CBayerConversionFunc*>(driver_->GetFuncObjects().at(zk::cpBayer));
        // A 16 by 8 image leaves a 14 by 6 interior inside a one-pixel frame, which the sharpen
        // test needs. Parity 1 is also the one Mosaic() builds, so calibration tests can replace
        // the content without touching the layout.
        source_->width = 16;
        source_->height = 8;
        source_->bayerParity = 1;
    }
    Handle List(Handle setting) { return Child(setting, zk::CDriver::kSettingImageProcessing); }
    // Position in the image processing list of a setting, for example 10 for ColorProcessing or 15
    // for WhiteBalanceCalibration. A setting of 0 stands for the base setting.
    Handle At(uint16_t index, Handle setting = 0) {
        return Child(List(setting ? setting : driver_->GetBaseSetting()), index);
    }
    // Entry of one of the four white-balance sets, counted from 1 as in their names, so set 3 lies
    // at position 18. A set of 0 or 5 would address positions 15 and 20, which are other
    // properties.
    Handle WB(int set, uint16_t index, Handle setting = 0) {
        return Child(At(uint16_t(CBayerConversionFunc::kWhiteBalanceSettings1 + set - 1), setting), index);
    }
    // Takes the translated text, such as "Auto", and leaves the mapping to the property. The
    // numbers behind the names are checked once, in the first test.
    void Set(uint16_t index, const std::string& text, Handle setting = 0) {
        zk::WriteStringProperty(At(index, setting), text);
    }
    // The destination format is the first entry of its own list beside the image processing list,
    // so At() cannot reach it.
    void Destination(const std::string& text) {
        zk::WriteStringProperty(
            Child(Child(driver_->GetBaseSetting(), zk::CDriver::kSettingImageDestination), 0), text);
    }
    // The step's data for request n, as a reference into the step. The cast is unchecked, so n
    // must come from a successful capture. Tests read the filter state after Unlock, which holds
    // as long as the request has not been used for another capture.
    CBayerConversionFunc::CData& Data(int32_t n) {
        return *static_cast<CBayerConversionFunc::CData*>(step_->GetData(n));
    }
    // One capture; its request number (the request is unlocked).
    int32_t Capture() {
        // A negative number names no request to wait for or unlock, so the function returns early
        // and result_ keeps the value of the capture before. EXPECT is used because ASSERT needs a
        // function that returns void.
        const int32_t n = app_->Single();
        EXPECT_GE(n, 0) << prop::LastErrorText();
        if (n < 0)
            return n;
        EXPECT_EQ(app_->WaitFor(5000), n);
        // The image list and the step's result are read while the request is still locked for the
        // application; after Unlock it can be used for another capture.
        format_ = prop::ReadInt(Child(app_->ImageList(n), zk::CImageBuffer::kPixelFormat));
        result_ = app_->ProcessingResult(n, "ColorProcessing");
        EXPECT_EQ(app_->Unlock(n), 0);
        return n;
    }

    // Members are destroyed in reverse order: the application first, then the driver it was built
    // on, then the device. Reordering these three could leave one of them with a reference to an
    // object that is already gone.
    TestDevice device_;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
    ImageSource* source_ = nullptr;
    CBayerConversionFunc* step_ = nullptr;
    int32_t format_ = 0;
    int32_t result_ = -1;
};

TEST_F(BayerStep, PublishesItsPropertiesListsTemplateAndHandler) {
    // step_ is null if the element at cpBayer is of another class. The test stops here because the
    // lines below use it.
    ASSERT_NE(step_, nullptr);
    EXPECT_EQ(step_->GetName(), "ColorProcessing");
    // One expected property or list. A maximum of 0 in an int32 row means that no limits are
    // compared, and an empty doc accepts whatever text the entry has.
    struct Row {
        Handle h;
        const char* name;
        int32_t kind; // 0 for a list
        uint32_t flags;
        Table translations;
        double minimum, maximum, step, value;
        int32_t visibility; // -1: not set (0)
        const char* doc;    // the documentation's beginning
    };
    // The tables are compared as whole vectors, so the order of the names counts as well as their
    // numbers.
    const Table colorProcessing = {
        {"Auto", 0}, {"Raw", 1}, {"ColorBayer", 2}, {"ColorBayerToMono", 3}, {"RawToPlanes", 4}};
    const Table algorithms = {
        {"LinearInterpolation", 0},        {"AdaptiveEdgeSensing", 1}, {"Auto", 2},
        {"PackedInterpolation", 3},        {"LinearPacked", 4},        {"AdaptiveEdgeSensingPlus", 5},
        {"AdaptiveHomogeneityDirected", 6}};
    const Table whiteBalance = {
        {"TungstenLamp", 0}, {"HalogenLamp", 1}, {"FluorescentLamp", 2}, {"DayLight", 3}, {"PhotoFlash", 4},
        {"BlueSky", 5},      {"User1", 6},       {"User2", 7},           {"User3", 8},    {"User4", 9}};
    const Handle saturation = At(CBayerConversionFunc::kSaturation);
    // The white-balance rows are read from the template, not from a set, so they check the
    // defaults that the four sets are derived from.
    const Handle templ = step_->GetWhiteBalanceTemplate();
    const Handle wbAoi = Child(templ, CBayerConversionFunc::kWBAoi);
    const auto T = [](Handle list, uint16_t i) { return Child(list, i); };
    const Row rows[] = {
        {At(10), "ColorProcessing", ZKPROP_KIND_INT32, 7, colorProcessing, 0, 0, 0, 0, -1,
         "Defines the Bayer data processing mode of the driver."},
        {At(11), "BayerConversionMode", ZKPROP_KIND_INT32, 7, algorithms, 0, 0, 0, 2, -1,
         "Defines the algorithm to use to convert Bayer data into a color image"},
        {At(12),
         "AdaptiveEdgeSensingPlusSharpenThreshold",
         ZKPROP_KIND_INT32,
         7,
         {},
         0,
         65535,
         1,
         10,
         -1,
         "Differences in brightness levels under this threshold"},
        {At(13),
         "AdaptiveEdgeSensingPlusSharpenGain",
         ZKPROP_KIND_DOUBLE,
         7,
         {},
         0,
         100,
         0.25,
         10,
         -1,
         "Determines the amount of sharpening applied (in percent)"},
        {At(14), "WhiteBalance", ZKPROP_KIND_INT32, 7, whiteBalance, 0, 0, 0, 6, 1,
         "Defines the gain factors to apply"},
        {At(15),
         "WhiteBalanceCalibration",
         ZKPROP_KIND_INT32,
         7,
         {{"Off", 0}, {"Calibrate Next Frame", 1}},
         0,
         0,
         0,
         0,
         1,
         "Defines the automatic white balance mode"},
        {At(20),
         "Filter",
         ZKPROP_KIND_INT32,
         7,
         {{"Off", 0}, {"Sharpen", 1}},
         0,
         0,
         0,
         0,
         1,
         "Defines additional filters"},
        {saturation, "Saturation", 0, 19, {}, 0, 0, 0, 0, 1, "Saturation property can be used only with"},
        {T(saturation, 0),
         "Mode",
         ZKPROP_KIND_INT32,
         23,
         {{"Off", 0}, {"On", 1}},
         0,
         0,
         0,
         0,
         1,
         "Enables the filter(This feature has been declared deprecated."},
        {T(saturation, 1),
         "Saturation_pc",
         ZKPROP_KIND_INT32,
         23,
         {},
         0,
         400,
         1,
         100,
         1,
         "Defines the saturation in percent"},
        {T(saturation, 2),
         "UVWeighting",
         ZKPROP_KIND_DOUBLE,
         23,
         {},
         0,
         2,
         0.025,
         1.4,
         1,
         "Weighting factor between the color differences U and V"},
        {templ,
         "WhiteBalanceParameter",
         0,
         3,
         {},
         0,
         0,
         0,
         0,
         1,
         "A list containing features to manually control automatic white balance"},
        {T(templ, 0),
         "WBAoiMode",
         ZKPROP_KIND_INT32,
         7,
         {{"Centered", 0}, {"Full", 1}, {"UseAoi", 2}},
         0,
         0,
         0,
         0,
         2,
         "Defines the AOI mode to use for white balancing"},
        {wbAoi, "WBAoi", 0, 19, {}, 0, 0, 0, 0, 2, ""},
        {T(wbAoi, 0),
         "X",
         ZKPROP_KIND_INT32,
         7,
         {},
         0,
         0,
         0,
         295,
         2,
         "The X-offset of the AOI used for white"},
        {T(wbAoi, 1),
         "Y",
         ZKPROP_KIND_INT32,
         7,
         {},
         0,
         0,
         0,
         215,
         2,
         "The Y-offset of the AOI used for white"},
        {T(wbAoi, 2),
         "W",
         ZKPROP_KIND_INT32,
         7,
         {},
         0,
         100000,
         0,
         50,
         2,
         "The width of the AOI used for white"},
        {T(wbAoi, 3),
         "H",
         ZKPROP_KIND_INT32,
         7,
         {},
         0,
         100000,
         0,
         50,
         2,
         "The height of the AOI used for white"},
        {T(templ, 2),
         "TotalGain",
         ZKPROP_KIND_DOUBLE,
         7,
         {},
         0.1,
         4.0,
         0.005,
         1.0,
         1,
         "The overall gain to apply during Bayer to color conversion"},
        {T(templ, 3),
         "Offset",
         ZKPROP_KIND_DOUBLE,
         23,
         {},
         -100,
         100,
         0.1,
         0.0,
         1,
         "The overall offset to apply during Bayer to color conversion"},
        {T(templ, 4), "RedGain", ZKPROP_KIND_DOUBLE, 7, {}, 0.1, 10, 0.005, 1.0, 1, "The red gain to apply"},
        {T(templ, 5),
         "GreenGain",
         ZKPROP_KIND_DOUBLE,
         7,
         {},
         0.1,
         10,
         0.005,
         1.0,
         1,
         "The green gain to apply"},
        {T(templ, 6),
         "BlueGain",
         ZKPROP_KIND_DOUBLE,
         7,
         {},
         0.1,
         10,
         0.005,
         1.0,
         1,
         "The blue gain to apply"},
        {T(templ, 7),
         "WBResult",
         ZKPROP_KIND_INT32,
         5,
         {{"Unknown", 0}, {"OK", 1}, {"Unknown error", 2}, {"Image too dark", 3}, {"Image too bright", 4}},
         0,
         0,
         0,
         0,
         1,
         "The result of the last white balance calibration"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.h, prop::kInvalid);
        EXPECT_EQ(prop::Name(row.h), row.name);
        // The low eight bits are compared, and the bit of value 16 only where the row asks for it.
        // A row with 7 masks that bit out, so both 7 and 23 pass; a row with 23 masks nothing, so
        // 7 fails.
        EXPECT_EQ(FlagsOf(row.h) & 0xFFu & ~(row.flags & 16u ? 0u : 16u), row.flags);
        EXPECT_EQ(prop::Query(row.h, ZKPROP_QUERY_VISIBILITY).v.i32, std::max(row.visibility, 0));
        // rfind with start 0 can match only at the beginning, so this is a prefix test; the rest
        // of the documentation may change without breaking it.
        EXPECT_EQ(Doc(row.h).rfind(row.doc, 0), 0u) << Doc(row.h);
        // A list has neither a value nor translations, so its row ends here.
        if (row.kind == 0) {
            EXPECT_EQ(prop::Type(row.h), ZKPROP_TYPE_LIST);
            continue;
        }
        EXPECT_EQ(prop::Type(row.h), ZKPROP_TYPE_PROPERTY | row.kind);
        EXPECT_EQ(prop::TranslationTable(row.h), row.translations);
        // The double rows all state limits and a step, so these are compared without a condition.
        if (row.kind == ZKPROP_KIND_DOUBLE) {
            EXPECT_DOUBLE_EQ(prop::ReadDouble(row.h), row.value);
            EXPECT_DOUBLE_EQ(prop::ReadDouble(row.h, ZKPROP_INDEX_MIN), row.minimum);
            EXPECT_DOUBLE_EQ(prop::ReadDouble(row.h, ZKPROP_INDEX_MAX), row.maximum);
            EXPECT_DOUBLE_EQ(prop::ReadDouble(row.h, ZKPROP_INDEX_STEP), row.step);
        } else {
            EXPECT_EQ(prop::ReadInt(row.h), int32_t(row.value));
            // X and Y give no maximum, so of their numbers just the values 295 and 215 are
            // compared, while W and H also have the range 0 to 100000 checked.
            if (row.maximum != 0) {
                EXPECT_EQ(prop::ReadInt(row.h, ZKPROP_INDEX_MIN), int32_t(row.minimum));
                EXPECT_EQ(prop::ReadInt(row.h, ZKPROP_INDEX_MAX), int32_t(row.maximum));
            }
        }
    }
    // The calibration result is refused to the application.
    EXPECT_THROW(prop::WriteInt(WB(1, CBayerConversionFunc::kWBResult), 1), prop::Error);
    // The template lives in the hidden "Invisible" list; the four sets are
    // derived from it, each with its own values.
    EXPECT_EQ(Named(driver_->GetInvisibleList(), "WhiteBalanceParameter"), templ);
    // The sets sit at positions 16 to 19, directly behind the calibration at 15, and their entries
    // are found under the same indexes as in the template.
    for (int s = 1; s <= 4; ++s) {
        const Handle set = At(uint16_t(15 + s));
        EXPECT_EQ(prop::Name(set), "WhiteBalanceSettings-" + std::to_string(s));
        EXPECT_EQ(prop::Name(WB(s, CBayerConversionFunc::kRedGain)), "RedGain");
        EXPECT_EQ(prop::Name(WB(s, CBayerConversionFunc::kWBAoi)), "WBAoi");
    }
    // 2.5 differs from the default 1.0, so a value shared between sets or written through to the
    // template would show in the next two reads.
    prop::WriteDouble(WB(2, CBayerConversionFunc::kRedGain), 2.5);
    EXPECT_EQ(prop::ReadDouble(WB(1, CBayerConversionFunc::kRedGain)), 1.0) << "two sets share a value";
    EXPECT_EQ(prop::ReadDouble(Child(templ, CBayerConversionFunc::kRedGain)), 1.0);

    const Handle method = Named(driver_->GetCallbacksList(), "BayerConversionPropChangedStub@ii");
    ASSERT_NE(method, prop::kInvalid);
    // Called without an argument or without the step: refused, nothing is done.
    zkPropValue params[2] = {};
    // The handler is a static function: it gets its step as the first argument and the handle of
    // the changed property, here ColorProcessing, as the second.
    params[0].kind = ZKPROP_KIND_POINTER;
    params[0].v.p = step_;
    params[1].kind = ZKPROP_KIND_INT32;
    params[1].v.h = At(10);
    zkPropValue result{};
    // Both parameters are filled in, so this refusal comes from the count of 1 alone. The next
    // call has no array at all, and the one after it has the right count but a null step.
    EXPECT_EQ(CBayerConversionFunc::PropChangedStub(nullptr, params, 1, &result),
              CBayerConversionFunc::kNoHandlerObject);
    EXPECT_EQ(CBayerConversionFunc::PropChangedStub(nullptr, nullptr, 0, &result),
              CBayerConversionFunc::kNoHandlerObject);
    params[0].v.p = nullptr;
    EXPECT_EQ(CBayerConversionFunc::PropChangedStub(nullptr, params, 2, &result),
              CBayerConversionFunc::kNoHandlerObject);
    // With the step back in place the same call succeeds, which shows that nothing else in the
    // arguments caused the refusals.
    params[0].v.p = step_;
    EXPECT_EQ(CBayerConversionFunc::PropChangedStub(nullptr, params, 2, &result), 0);
}

TEST_F(BayerStep, TheHandlerShowsOnlyWhatTakesEffect) {
    using B = CBayerConversionFunc;
    struct Case {
        // Printed when the case fails. It names the misbehaviour the case would reveal, not the
        // expected result: "ColorBayerToMono shows the algorithm" expects position 11 to be
        // hidden.
        const char* fault;
        uint32_t deviceCode;
        std::vector<std::pair<uint16_t, const char*>> writes;
        std::vector<uint16_t> shown; // of 11 .. 20
        int aoiShownOfSet;           // 0: no "WBAoi" shown
    };
    // The DayLight preset brings its own gains, so calibration and sets disappear and 11, 14 and
    // 20 remain. User1 and User3 show 15 and their own set, at 16 and 18. Positions 12 and 13
    // appear for AdaptiveEdgeSensingPlus alone.
    const Case cases[] = {
        {"Auto on a mono device shows what cannot take effect", 1, {}, {}, 0},
        {"Auto on a Bayer device hides the white balance", 2, {}, {11, 14, 15, 16, 20}, 0},
        {"the packed code is not a colour device", 3, {}, {11, 14, 15, 16, 20}, 0},
        {"Raw shows the conversion", 2, {{10, "Raw"}}, {}, 0},
        {"ColorBayerToMono shows the algorithm", 1, {{10, "ColorBayerToMono"}}, {14, 15, 16, 20}, 0},
        {"a preset shows the calibration or a set",
         1,
         {{10, "ColorBayer"}, {14, "DayLight"}},
         {11, 14, 20},
         0},
        {"User3 shows another set", 1, {{10, "ColorBayer"}, {14, "User3"}}, {11, 14, 15, 18, 20}, 0},
        {"AdaptiveEdgeSensingPlus hides its sharpen values",
         1,
         {{10, "ColorBayer"}, {11, "AdaptiveEdgeSensingPlus"}},
         {11, 12, 13, 14, 15, 16, 20},
         0},
    };
    for (const Case& c : cases) {
        // The device code is a plain member of the source, so no property handler runs when it
        // changes. The mode therefore goes to Raw first and to Auto last: that last write is a
        // real change of value made after the new code is in place. The other writes undo what the
        // case before selected.
        source_->rawFormat = c.deviceCode;
        Set(10, "Raw");
        Set(11, "Auto");
        Set(14, "User1");
        Set(10, "Auto");
        for (const auto& [index, text] : c.writes)
            Set(index, text);
        // Position 10 is left out because it is the mode itself. Positions a case does not list
        // must be hidden, so 17 and 19, the second and fourth set, are expected hidden throughout.
        for (uint16_t p = 11; p <= 20; ++p) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), p) != c.shown.end();
            EXPECT_EQ(IsHidden(At(p)), !shown) << c.fault << ": position " << p;
        }
        // No case writes a WBAoiMode, so the sets keep the default Centered, which needs no AOI
        // from the user.
        for (int s = 1; s <= 4; ++s)
            EXPECT_TRUE(IsHidden(WB(s, B::kWBAoi))) << c.fault << ": WBAoi of set " << s;
        EXPECT_TRUE(IsHidden(At(B::kSaturation))) << c.fault;
    }

    // "UseAoi" in the set shown shows its AOI; in another set it does not.
    source_->rawFormat = 2;
    Set(10, "ColorBayer");
    Set(14, "User3");
    zk::WriteStringProperty(WB(2, B::kWBAoiMode), "UseAoi");
    EXPECT_TRUE(IsHidden(WB(2, B::kWBAoi))) << "a set not shown shows its AOI";
    zk::WriteStringProperty(WB(3, B::kWBAoiMode), "UseAoi");
    EXPECT_FALSE(IsHidden(WB(3, B::kWBAoi))) << "the AOI of the set shown stays hidden in UseAoi";
    // Leaving UseAoi has to hide the AOI again; a handler that can only reveal components would
    // still pass the check before.
    zk::WriteStringProperty(WB(3, B::kWBAoiMode), "Full");
    EXPECT_TRUE(IsHidden(WB(3, B::kWBAoi)));

    // A derived setting switches its own components only.
    uint32_t other = prop::kInvalid;
    // The base setting stands at User3 here. Selecting User1 in the derived setting makes the two
    // disagree, so positions 16 and 18 have opposite visibility in them and a handler working on
    // the wrong setting is noticed.
    driver_->CreateSettingBasedOn(other, "Other", "Base");
    Set(14, "User1", other);
    EXPECT_FALSE(IsHidden(At(16, other)));
    EXPECT_TRUE(IsHidden(At(18, other)));
    EXPECT_FALSE(IsHidden(At(18))) << "the base setting followed the derived one";
    EXPECT_TRUE(IsHidden(At(16)));
}

// What the filter produces, read from the request's own filter after the
// capture (the destination step converts behind it).
TEST_F(BayerStep, TheOutputFormatFollowsModeDeviceDestinationAndAlgorithm) {
    // algorithmUsed has the numbers of the BayerConversionMode table, so 3 is PackedInterpolation
    // and 4 is LinearPacked. It is not compared for inactive rows, which leave it 0.
    struct Row {
        const char* fault;
        const char* mode;
        uint32_t deviceCode;
        const char* destination;
        const char* algorithm;
        int input;
        bool active;
        int output;
        int algorithmUsed;
    };
    using namespace zk;
    // The depth of the filter's output follows the input, not the destination: Mono16 data stay
    // Mono16 in the filter even when Mono8 is asked for, and the destination step does the
    // narrowing. The algorithm "Auto" resolves to 0 for device codes 1 and 2 but to 3 for code 3.
    // Rows that do not convert have their input format as output.
    const Row rows[] = {
        {"Auto on a colour device does not convert", "Auto", 2, "Auto", "Auto", ibpfMono8, true,
         ibpfRGBx888Packed, 0},
        {"Auto converts for another code", "Auto", 1, "Auto", "Auto", ibpfMono8, false, ibpfMono8, 0},
        {"the packed code does not choose packed interpolation", "Auto", 3, "Auto", "Auto", ibpfMono8, true,
         ibpfRGBx888Packed, 3},
        {"RGB888Packed asked for but RGBx888Packed made", "ColorBayer", 1, "RGB888Packed", "Auto", ibpfMono8,
         true, ibpfRGB888Packed, 0},
        {"12-bit data not to RGB121212Packed", "ColorBayer", 1, "Auto", "Auto", ibpfMono12, true,
         ibpfRGB121212Packed, 0},
        {"16-bit data not to RGB161616Packed", "ColorBayer", 1, "Auto", "Auto", ibpfMono16, true,
         ibpfRGB161616Packed, 0},
        {"Mono8 destination not a mono conversion", "ColorBayer", 1, "Mono8", "Auto", ibpfMono8, true,
         ibpfMono8, 0},
        {"Mono8 destination makes 8 bits of 16-bit data", "ColorBayer", 1, "Mono8", "Auto", ibpfMono16, true,
         ibpfMono16, 0},
        {"Raw destination converts", "ColorBayer", 1, "Raw", "Auto", ibpfMono8, false, ibpfMono8, 0},
        {"ColorBayerToMono of 12 bits not Mono12", "ColorBayerToMono", 1, "Auto", "Auto", ibpfMono12, true,
         ibpfMono12, 0},
        {"RawToPlanes not a mono layout", "RawToPlanes", 1, "Auto", "Auto", ibpfMono8, true, ibpfMono8, 0},
        {"planar destination with packed interpolation not planar", "ColorBayer", 1, "RGB888Planar",
         "PackedInterpolation", ibpfMono8, true, ibpfRGB888Planar, 3},
        {"YUV destination with linear packed not packed colour", "ColorBayer", 1, "YUV422Packed",
         "LinearPacked", ibpfMono8, true, ibpfRGBx888Packed, 4},
        {"a planar destination without a packed algorithm not packed colour", "ColorBayer", 1,
         "RGBx888Planar", "LinearInterpolation", ibpfMono8, true, ibpfRGBx888Packed, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // No row relies on the one before: code, input, mode, algorithm and destination are all
        // written again. The code comes before the mode so that it is in place when the write of
        // the mode is handled.
        source_->rawFormat = row.deviceCode;
        source_->format = row.input;
        Set(10, row.mode);
        Set(11, row.algorithm);
        Destination(row.destination);
        const int32_t n = Capture();
        ASSERT_GE(n, 0);
        CBayerConversionFunc::CData& data = Data(n);
        EXPECT_EQ(data.bayer.IsActive(), row.active);
        EXPECT_EQ(data.bayer.GetOutputFormat(), row.output);
        // A filter that did nothing must be reported as not active rather than as applied, so that
        // the application can tell an untouched image from a converted one.
        EXPECT_EQ(result_, row.active ? zk::iprApplied : zk::iprNotActive);
        if (row.active) {
            EXPECT_EQ(data.bayer.algorithm, row.algorithmUsed);
        }
        // The flag must be 0 in the other rows too, also where a mono image comes out for a
        // different reason, as with ColorBayerToMono.
        EXPECT_EQ(data.bayer.rawToPlanes, std::string(row.mode) == "RawToPlanes" ? 1 : 0);
    }
}

TEST_F(BayerStep, APresetPassesItsGainsWithoutOffsetOrTotalGain) {
    Set(10, "ColorBayer");
    // Total gain and offset belong to set 1, which a preset does not use. Their values are not
    // neutral so that a leak shows: with a total gain of 2.0, DayLight's red gain of 1.0 would
    // come out as 2.0.
    prop::WriteDouble(WB(1, CBayerConversionFunc::kTotalGain), 2.0);
    prop::WriteDouble(WB(1, CBayerConversionFunc::kOffset), 7.0);
    Set(14, "DayLight");
    const int32_t n = Capture();
    ASSERT_GE(n, 0);
    const zk::CFltBayer& bayer = Data(n).bayer;
    EXPECT_EQ(bayer.GetWhiteBalanceGain(0), 1.0);
    EXPECT_EQ(bayer.GetWhiteBalanceGain(1), 1.145);
    EXPECT_EQ(bayer.GetWhiteBalanceGain(2), 1.785);
    double r = 0, g = 0, b = 0;
    // GetGains includes the total gain, GetWhiteBalanceGain gives the plain factor. With a preset
    // the two must agree.
    bayer.GetGains(&r, &g, &b);
    EXPECT_EQ(r, 1.0) << "a total gain reached the engine";
    EXPECT_EQ(b, 1.785);
    // The user set's values are used once it is selected again.
    Set(14, "User1");
    const int32_t m = Capture();
    Data(m).bayer.GetGains(&r, &g, &b);
    // User1 reads set 1 again: the default red gain 1.0 times the total gain 2.0 written above.
    EXPECT_EQ(r, 2.0);
}

TEST_F(BayerStep, TheSharpenFilterRunsBehindTheConversion) {
    Set(10, "ColorBayer");
    source_->width = 16;
    source_->height = 8;
    // Follows the steps of Capture but also copies the pixels, which has to happen before Unlock
    // because the buffer belongs to the request. The request number comes back through n since the
    // bytes are the return value.
    const auto image = [&](int32_t& n) {
        n = app_->Single();
        EXPECT_GE(n, 0);
        EXPECT_EQ(app_->WaitFor(5000), n);
        const Handle im = app_->ImageList(n);
        EXPECT_EQ(prop::ReadInt(Child(im, zk::CImageBuffer::kPixelFormat)), zk::ibpfRGBx888Packed);
        const auto* data =
            static_cast<const unsigned char*>(prop::ReadPointer(Child(im, zk::CImageBuffer::kData)));
        const int32_t size = prop::ReadInt(Child(im, zk::CImageBuffer::kSize));
        std::vector<unsigned char> bytes(data, data + size);
        EXPECT_EQ(app_->Unlock(n), 0);
        return bytes;
    };
    int32_t n = -1;
    // The reference image comes first, with the filter off. The source's content is not changed
    // between the two captures, so the images can differ by the filter alone.
    const std::vector<unsigned char> plain = image(n);
    EXPECT_FALSE(Data(n).sharpen.IsActive());
    Set(20, "Sharpen");
    const std::vector<unsigned char> sharp = image(n);
    EXPECT_TRUE(Data(n).sharpen.IsActive());
    EXPECT_EQ(Data(n).sharpen.method, 0u);
    // Stops on different sizes because the loops below use one index for both vectors.
    ASSERT_EQ(sharp.size(), plain.size());
    // The one-pixel frame is copied, the interior sharpened.
    const int w = source_->width, h = source_->height, pitch = 4 * w;
    int changed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Three of the four bytes of a pixel are compared. For the last pixel, x 15 and y
                // 7, the index is 7 * 64 + 60 + c, so at most 510 of the 512 bytes.
                const size_t at = size_t(y * pitch + 4 * x + c);
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                    ASSERT_EQ(sharp[at], plain[at]) << "frame pixel (" << x << ", " << y << ")";
                else
                    changed += sharp[at] != plain[at];
            }
    // One changed byte is enough: sharpening may leave some interior values as they were, so a
    // change in every byte cannot be demanded.
    EXPECT_GT(changed, 0) << "the interior was not sharpened";
}

// A mosaic (parity 1, red top left) whose colours have the given values.
std::vector<unsigned char> Mosaic(int width, int height, unsigned char red, unsigned char green,
                                  unsigned char blue) {
    // Even lines alternate red and green, odd lines green and blue, so half of the pixels are
    // green. With 50, 100 and 200 the top left block is 50, 100 over 100, 200.
    std::vector<unsigned char> v(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v[size_t(y * width + x)] =
                (y % 2 == 0) ? (x % 2 == 0 ? red : green) : (x % 2 == 0 ? green : blue);
    return v;
}

TEST_F(BayerStep, ACalibrationStoresItsGainsOrSaysWhyNot) {
    using B = CBayerConversionFunc;
    Set(10, "ColorBayer");
    // Measuring the full image makes the expected gains depend on the three colour values alone,
    // since the mosaic is uniform in each colour.
    zk::WriteStringProperty(WB(1, B::kWBAoiMode), "Full");
    struct Case {
        const char* fault;
        unsigned char red, green, blue;
        const char* result;
        double gains[3];
    };
    // The gains lift each colour to the brightest one: 200 / 50 is 4.0, 200 / 100 is 2.0 and 200 /
    // 200 is 1.0. In the second case red would need 120 / 10 = 12, above the limit of 10 for
    // RedGain, so the calibration is refused and the gains end at 1.0.
    const Case cases[] = {
        {"a balanced result not stored", 50, 100, 200, "OK", {4.0, 2.0, 1.0}},
        {"a red gain of 12 taken", 10, 120, 120, "Image too dark", {1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        source_->content = Mosaic(source_->width, source_->height, c.red, c.green, c.blue);
        // 1.5 is neither an expected gain nor the neutral 1.0, so both storing new gains and
        // resetting them after a refusal can be seen. It also removes what the case before stored.
        for (uint16_t g : {B::kRedGain, B::kGreenGain, B::kBlueGain})
            prop::WriteDouble(WB(1, g), 1.5);
        // Writing the property only arms the calibration. The next request takes it along, and the
        // property goes back to Off at that moment, so one write calibrates once.
        Set(15, "Calibrate Next Frame");
        EXPECT_EQ(zk::ReadStringProperty(At(15)), "Calibrate Next Frame") << "written back before a request";
        // Single and WaitFor are called directly, not through Capture, because the property has to
        // be checked between the two.
        const int32_t n = app_->Single();
        ASSERT_GE(n, 0);
        EXPECT_EQ(zk::ReadStringProperty(At(15)), "Off") << "not written back once handed over";
        ASSERT_EQ(app_->WaitFor(5000), n);
        EXPECT_EQ(app_->Unlock(n), 0);
        // The result and the gains are stored in set 1 of the setting, not in the request, so they
        // can be read after Unlock.
        EXPECT_EQ(zk::ReadStringProperty(WB(1, B::kWBResult)), c.result);
        EXPECT_NEAR(prop::ReadDouble(WB(1, B::kRedGain)), c.gains[0], 0.05);
        EXPECT_NEAR(prop::ReadDouble(WB(1, B::kGreenGain)), c.gains[1], 0.05);
        EXPECT_NEAR(prop::ReadDouble(WB(1, B::kBlueGain)), c.gains[2], 0.05);
        // A refusal must end the calibration just as a success does; left pending, it would hold
        // back gains written later.
        EXPECT_FALSE(step_->IsCalibrationPending());
        // After a refusal the request's own filter must be neutral and out of calibration mode as
        // well, not just the properties.
        if (std::string(c.result) != "OK") {
            EXPECT_EQ(Data(n).bayer.GetWhiteBalanceGain(0), 1.0) << "the filter kept the refused gains";
            EXPECT_EQ(Data(n).bayer.GetCalibrationMode(), 0u);
        }
    }
}

TEST_F(BayerStep, GainsTypedWhileACalibrationIsPendingWaitForIt) {
    using B = CBayerConversionFunc;
    Set(10, "ColorBayer");
    source_->skipChain = true; // the calibrating request comes back without running
    Set(15, "Calibrate Next Frame");
    const int32_t n = app_->Single();
    ASSERT_GE(n, 0);
    // Checked before waiting: the request is queued and its steps do not run, so nothing can have
    // completed the calibration.
    EXPECT_TRUE(step_->IsCalibrationPending());
    EXPECT_TRUE(driver_->GetRequest(n)->IsCalibrationRequest()) << "the request does not say it calibrates";
    // Prepared while the calibration waits: the typed gain is not taken.
    prop::WriteDouble(WB(1, B::kRedGain), 3.0);
    ASSERT_EQ(app_->WaitFor(5000), n);
    // The request came back unprocessed: the next request does not wait
    // for a calibration that will never run, and takes the typed gain.
    source_->skipChain = false;
    // Request n is still locked, so this capture has to run in another request. The step must
    // therefore drop the lost calibration by itself and not only when n is used again.
    const int32_t m = Capture();
    ASSERT_GE(m, 0);
    EXPECT_FALSE(step_->IsCalibrationPending()) << "a lost calibration blocks the gains for ever";
    double r = 0, g = 0, b = 0;
    Data(m).bayer.GetGains(&r, &g, &b);
    EXPECT_EQ(r, 3.0);
    // Unlocking n only now makes it available for the capture that follows.
    EXPECT_EQ(app_->Unlock(n), 0);
    // The withdrawn calibration does not fire when its request is used again.
    const int32_t again = Capture();
    // A calibration mode left in the request's data would replace the typed 3.0 and change
    // WBResult from its initial "Unknown", so all three are checked.
    EXPECT_EQ(Data(again).bayer.GetCalibrationMode(), 0u);
    EXPECT_EQ(zk::ReadStringProperty(WB(1, B::kWBResult)), "Unknown");
    EXPECT_EQ(prop::ReadDouble(WB(1, B::kRedGain)), 3.0);
}

TEST_F(BayerStep, ACalibrationOnImagesWithoutBayerDataEndsAtOnce) {
    using B = CBayerConversionFunc;
    Set(10, "ColorBayer");
    source_->bayerParity = -1; // mono data: the filter does not run
    Set(15, "Calibrate Next Frame");
    // The request number is not needed here: Capture checks it, and result_ holds what the step
    // reported.
    Capture();
    EXPECT_NE(result_, zk::iprApplied);
    EXPECT_FALSE(step_->IsCalibrationPending()) << "the calibration waits for Bayer data for ever";
    // Typed after the calibration that found no Bayer data. A step still waiting would hold the
    // value back, and the next capture would not show 2.0.
    prop::WriteDouble(WB(1, B::kRedGain), 2.0);
    // Bayer data come again without a new calibration being ordered, so the earlier one must have
    // been dropped, not postponed until suitable data arrive.
    source_->bayerParity = 1;
    const int32_t n = Capture();
    double r = 0, g = 0, b = 0;
    Data(n).bayer.GetGains(&r, &g, &b);
    EXPECT_EQ(r, 2.0);
    EXPECT_EQ(zk::ReadStringProperty(WB(1, B::kWBResult)), "Unknown") << "a calibration ran on mono data";
}

} // namespace
