/*
 * Converts Bayer images to colour, mono or separate planes as one step of the driver's processing
 * chain, with white balance and optional sharpening. The constructor publishes the settings and a
 * change handler that hides those that do not apply. For a request, Prepare chooses the kind of
 * output, sets up that request's filters and announces the resulting pixel format; Execute later
 * runs the Bayer filter, stores a measured white balance and then sharpens. Filters and kept
 * settings belong to the request, while the engine, the two layouts and the calibration state are
 * shared by the whole step. calibrationPending_ and calibrationHolder_ record that a calibration
 * is under way and which request has it.
 */
#include "imageproc/BayerConversionFunc.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "filters/bayer/BayerMosaicConversion.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <string>

namespace zk {
namespace {

constexpr uint32_t kHidden = 16;
constexpr char kPrepareName[] = "zk::CBayerConversionFunc::Prepare";
constexpr char kExecuteName[] = "zk::CBayerConversionFunc::Execute";
constexpr char kHandlerName[] = "zk::CBayerConversionFunc::PropertyChanged";
// Values 6 to 9 of the white balance setting select one of four writable parameter sets; 0 to 5
// select the fixed gains in kPresets.
constexpr int32_t kUser1 = 6;
constexpr int32_t kUser4 = 9;

// Builds the handle of a sibling: the upper 16 bits name the list and the lower 16 the position in
// it. With 0x00120003 and position 7 the result is 0x00120007, so a handle to one entry is enough
// to reach the others.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

// Asks the store for the list that contains the component. A failed query throws, so callers need
// not check the handle for an error.
uint32_t OwnerList(uint32_t component) {
    zkPropValue owner{};
    const int32_t status = zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &owner,
                                                      1, ZKPROP_ACCESS_DRIVER);
    if (status != 0)
        ThrowComponentException(status, component);
    return owner.v.h;
}

// The component that holds the value this one shows.
uint32_t ValueSource(uint32_t component) {
    // A setting may show a value that is held by another component. Calibration needs the holder,
    // because both the reset of the switch and the measured gains have to go there.
    zkPropValue source{};
    const int32_t status = zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_VALUE_SOURCE, nullptr, 0,
                                                      &source, 1, ZKPROP_ACCESS_DRIVER);
    if (status != 0)
        ThrowComponentException(status, component);
    return source.v.h;
}

// Passing 0 clears the flag and 1 sets it; kHidden limits the change to that flag, so the
// component's other flags stay as they are.
void SetHidden(uint32_t component, bool hidden) {
    ChangeComponentFlags(component, hidden ? 1 : 0, kHidden);
}

struct Preset {
    double red, green, blue;
};
// Indexed directly by the white balance value, so the order has to match the translations 0 to 5
// of the WhiteBalance property. Red is 1.0 throughout, and the other two gains are relative to it.
constexpr Preset kPresets[6] = {
    {1.0, 2.24, 7.5},    // TungstenLamp
    {1.0, 2.0, 6.8},     // HalogenLamp
    {1.0, 1.185, 2.4},   // FluorescentLamp
    {1.0, 1.145, 1.785}, // DayLight
    {1.0, 1.13, 1.65},   // PhotoFlash
    {1.0, 1.1, 1.5},     // BlueSky
};

// Keeps the bit depth of the source: 10, 12, 14 and 16 bit input gives packed RGB of the same
// depth, whatever the destination is. The destination matters just for the remaining formats,
// where RGB888Packed is used if it was asked for and RGBx888Packed otherwise.
int32_t ColourOutput(int32_t current, int32_t destination) {
    switch (current) {
    case ibpfMono16:
        return ibpfRGB161616Packed;
    case ibpfMono10:
        return ibpfRGB101010Packed;
    case ibpfMono12:
    case ibpfMono12Packed_V2:
    case ibpfMono12Packed_V1:
        return ibpfRGB121212Packed;
    case ibpfMono14:
        return ibpfRGB141414Packed;
    default:
        return destination == ibpfRGB888Packed ? ibpfRGB888Packed : ibpfRGBx888Packed;
    }
}

// Also used for the separate planes. Unpacked 10 to 16 bit formats pass through, both packed 12
// bit forms become plain Mono12, and anything else becomes Mono8.
int32_t MonoOutput(int32_t current) {
    switch (current) {
    case ibpfMono16:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
        return current;
    case ibpfMono12Packed_V2:
    case ibpfMono12Packed_V1:
        return ibpfMono12;
    default:
        return ibpfMono8;
    }
}

} // namespace

// ---- per-request data ---------------------------------------------------------------------------

CBayerConversionFunc::CData::CData(CBayerConversionFunc& step)
    : bayer(step.engine_.get(), &step.layouts_)
    , sharpen(&step.layouts_)
    , step_(step) {
    // Both filters report to the step's one statistics object, so the figures are gathered over
    // its requests and not per filter.
    bayer.SetSkippedBufferStatistics(&step.GetSkippedBufferStatistics());
    sharpen.SetSkippedBufferStatistics(&step.GetSkippedBufferStatistics());
}

CBayerConversionFunc::CData::~CData() {
    // A calibration that goes with its request never runs: the others must
    // not wait for it.
    if (holdsCalibration) {
        // The pending flag and the holder are changed together under the lock, so that
        // ReleaseStaleCalibration does not see a holder that is half cleared. The value -2 stands
        // for no holder; a request that takes a calibration has a number of 0 or more.
        std::lock_guard<std::mutex> lock(step_.calibrationLock_);
        step_.calibrationPending_ = false;
        step_.calibrationHolder_ = -2;
    }
}

// ---- construction -------------------------------------------------------------------------------------

CBayerConversionFunc::CBayerConversionFunc(CDriver* driver, int32_t mode)
    : CImageProcFunc(driver, "ColorProcessing", slImageProcessing)
    , engine_(std::make_unique<BayerMosaicConversion>()) {
    // ownedLayouts_ owns the two layouts and layouts_ holds plain pointers to them. The filters of
    // the requests are given the address of layouts_, so both lists have to outlive the request
    // data.
    for (int i = 0; i < 2; ++i) {
        ownedLayouts_.push_back(std::make_unique<CImageLayout2D>(ibpfMono8));
        layouts_.push_back(ownedLayouts_.back().get());
    }
    // The order matters: the template must exist before the four parameter sets are derived from
    // it, and the settings must exist before handlers are attached to them and PropertyChanged
    // reads them.
    CreateMainProperties(mode);
    CreateSaturationList();
    CreateWhiteBalanceTemplate();
    const uint32_t setting = GetDriver()->GetImageProcessingList();
    for (uint16_t i = 0; i < 4; ++i) {
        uint32_t set = kInvalidHandle;
        CreateDerivedList(setting, set, whiteBalanceTemplate_,
                          "WhiteBalanceSettings-" + std::to_string(i + 1),
                          static_cast<uint16_t>(kWhiteBalanceSettings1 + i));
    }
    // Handlers are attached after the defaults have been written, and the closing PropertyChanged
    // call then works out the visibility once for the whole list. The four parameter sets get the
    // handler too, since the visibility of the AOI depends on a value inside them.
    CreateHandlerMethod("BayerConversionPropChangedStub@ii", &PropChangedStub);
    const uint32_t first = GetFirstChild(setting);
    for (uint16_t p : {kColorProcessing, kBayerConversionMode, kWhiteBalance, kWhiteBalanceCalibration})
        AttachHandler(At(first, p));
    for (uint16_t i = 0; i < 4; ++i)
        AttachHandler(At(first, static_cast<uint16_t>(kWhiteBalanceSettings1 + i)));
    // The published visibility follows the defaults and the device at hand.
    PropertyChanged(At(first, kColorProcessing));
}

CBayerConversionFunc::~CBayerConversionFunc() {
    // The per-request filters use the engine, the layouts and the
    // calibration lock: they go first.
    PointerVectorResize(*this, 0);
}

void CBayerConversionFunc::CreateMainProperties(int32_t mode) {
    PropertyDefinition p;
    p.index = kColorProcessing;
    p.name = "ColorProcessing";
    p.translations = {
        {"Auto", 0}, {"Raw", 1}, {"ColorBayer", 2}, {"ColorBayerToMono", 3}, {"RawToPlanes", 4}};
    // The starting mode is chosen by whoever creates the step; the other defaults are fixed here.
    p.defaultValue = mode;
    p.documentation =
        "Defines the Bayer data processing mode of the driver. Whenever the driver encounters a Bayer data "
        "image "
        "it can be converted by this filter if this is desired.\n"
        "Auto: A driver specific default mode\n"
        "Raw: The Bayer data will NOT be converted\n"
        "ColorBayer: The Bayer data will be converted into a color image\n"
        "ColorBayerToMono: The Bayer data will be converted into a 'real' mono image\n"
        "RawToPlanes: The Bayer data will be converted into an image containing the 4 Bayer components as "
        "individual planes";
    CreateStepProperty(p);

    // The definition is cleared before each reuse. Without that, translations, limits or
    // visibility of the previous property would carry over into the next one.
    p = {};
    p.index = kBayerConversionMode;
    p.name = "BayerConversionMode";
    p.translations = {
        {"LinearInterpolation", 0},        {"AdaptiveEdgeSensing", 1}, {"Auto", 2},
        {"PackedInterpolation", 3},        {"LinearPacked", 4},        {"AdaptiveEdgeSensingPlus", 5},
        {"AdaptiveHomogeneityDirected", 6}};
    p.defaultValue = 2;
    p.documentation = "Defines the algorithm to use to convert Bayer data into a color image";
    CreateStepProperty(p);

    p = {};
    p.index = kSharpenThreshold;
    p.name = "AdaptiveEdgeSensingPlusSharpenThreshold";
    p.limited = true;
    p.minimum = 0;
    p.maximum = 65535;
    p.defaultValue = 10;
    p.documentation = "Differences in brightness levels under this threshold will be ignored by the sharpen "
                      "filter (this prevents noise amplification)";
    // The step width is not part of the definition, so it is written separately once the property
    // exists.
    WriteIntProperty(CreateStepProperty(p), 1, ZKPROP_INDEX_STEP);

    p = {};
    p.index = kSharpenGain;
    p.name = "AdaptiveEdgeSensingPlusSharpenGain";
    p.kind = ZKPROP_KIND_DOUBLE;
    p.format = "%.3f";
    p.limited = true;
    p.minimum = 0.0;
    p.maximum = 100.0;
    p.defaultValue = 10.0;
    p.documentation = "Determines the amount of sharpening applied (in percent)";
    WriteDoubleProperty(CreateStepProperty(p), 0.25, ZKPROP_INDEX_STEP);

    p = {};
    p.index = kWhiteBalance;
    p.name = "WhiteBalance";
    p.translations = {{"TungstenLamp", 0}, {"HalogenLamp", 1}, {"FluorescentLamp", 2}, {"DayLight", 3},
                      {"PhotoFlash", 4},   {"BlueSky", 5},     {"User1", 6},           {"User2", 7},
                      {"User3", 8},        {"User4", 9}};
    p.defaultValue = kUser1;
    p.visibility = 1;
    p.documentation = "Defines the gain factors to apply to the image during the Bayer to color conversion";
    CreateStepProperty(p);

    p = {};
    p.index = kWhiteBalanceCalibration;
    p.name = "WhiteBalanceCalibration";
    p.translations = {{"Off", 0}, {"Calibrate Next Frame", 1}};
    p.visibility = 1;
    p.documentation = "Defines the automatic white balance mode";
    CreateStepProperty(p);

    p = {};
    p.index = kFilter;
    p.name = "Filter";
    p.translations = {{"Off", 0}, {"Sharpen", 1}};
    p.visibility = 1;
    p.documentation = "Defines additional filters that can be applied to the image during color conversion";
    CreateStepProperty(p);
}

void CBayerConversionFunc::CreateSaturationList() {
    // The three entries are read again in Prepare, which turns them into the factors for U and V.
    // They also influence the kind of output, because active saturation can route the conversion
    // through YUV422.
    uint32_t list = kInvalidHandle;
    CreateList(GetDriver()->GetImageProcessingList(), list, "Saturation", 0, 19, kSaturation);
    SetComponentVisibility(list, 1);
    SetComponentDocString(list,
                          "Saturation property can be used only with PixelFormat YUV422Packed during Bayer "
                          "conversion(These features have been declared deprecated. Use 'ColorTwist' "
                          "filter instead)");
    uint32_t h = kInvalidHandle;
    CreateProperty(list, h, "Mode", ZKPROP_KIND_INT32, 23, 1, "", kSaturationMode);
    AddTranslationEntry(h, "Off", 0);
    AddTranslationEntry(h, "On", 1);
    WriteIntProperty(h, 0);
    SetComponentDocString(
        h, "Enables the filter(This feature has been declared deprecated. Use 'ColorTwist' filter instead)");
    SetComponentVisibility(h, 1);
    SetComponentRepresentation(h, 3);

    CreateProperty(list, h, "Saturation_pc", ZKPROP_KIND_INT32, 23, 1, "", kSaturationPercent);
    WriteIntProperty(h, 0, ZKPROP_INDEX_MIN);
    WriteIntProperty(h, 400, ZKPROP_INDEX_MAX);
    WriteIntProperty(h, 1, ZKPROP_INDEX_STEP);
    WriteIntProperty(h, 100);
    SetComponentDocString(h,
                          "Defines the saturation in percent(This feature has been declared deprecated. Use "
                          "'ColorTwist' filter instead)");
    SetComponentVisibility(h, 1);

    CreateProperty(list, h, "UVWeighting", ZKPROP_KIND_DOUBLE, 23, 1, "%.3f", kUVWeighting);
    WriteDoubleProperty(h, 0.0, ZKPROP_INDEX_MIN);
    WriteDoubleProperty(h, 2.0, ZKPROP_INDEX_MAX);
    WriteDoubleProperty(h, 0.025, ZKPROP_INDEX_STEP);
    // With the default saturation of 100 percent this weighting makes factorU 1.4 and factorV 1.0
    // as soon as the mode is switched on.
    WriteDoubleProperty(h, 1.4);
    SetComponentDocString(h, "Weighting factor between the color differences U and V(This feature has been "
                             "declared deprecated. Use 'ColorTwist' filter instead)");
    SetComponentVisibility(h, 1);
}

void CBayerConversionFunc::CreateWhiteBalanceTemplate() {
    // Describes one parameter set. The template sits in the driver's invisible list, and the
    // constructor derives the four selectable sets from it, so an entry added here appears in each
    // of them.
    uint32_t& t = whiteBalanceTemplate_;
    CreateList(GetDriver()->GetInvisibleList(), t, "WhiteBalanceParameter", 0, 3, 0xFFFF);
    SetComponentVisibility(t, 1);
    SetComponentDocString(t, "A list containing features to manually control automatic white balance "
                             "correction of Bayer data");
    uint32_t h = kInvalidHandle;
    CreateProperty(t, h, "WBAoiMode", ZKPROP_KIND_INT32, 7, 1, "", kWBAoiMode);
    AddTranslationEntry(h, "Centered", 0);
    AddTranslationEntry(h, "Full", 1);
    AddTranslationEntry(h, "UseAoi", 2);
    WriteIntProperty(h, 0);
    SetComponentDocString(
        h, "Defines the AOI mode to use for white balancing the Bayer to color image conversion");
    SetComponentVisibility(h, 2);

    uint32_t aoi = kInvalidHandle;
    // The rectangle is derived from the driver's AOI template and starts hidden, which agrees with
    // the default mode "Centered". PropertyChanged shows it once the mode of the selected set is
    // UseAoi.
    CreateDerivedList(t, aoi, GetDriver()->GetAoiTemplate(), "WBAoi", kWBAoi);
    SetHidden(aoi, true);
    SetComponentVisibility(aoi, 2);
    // Width and height get a maximum of 100000 here; for the two offsets no maximum is written, so
    // whatever the AOI template provides stays in force.
    struct Entry {
        int32_t def;
        bool withMaximum;
        const char* doc;
    };
    const Entry entries[4] = {
        {295, false, "The X-offset of the AOI used for white balancing"},
        {215, false, "The Y-offset of the AOI used for white balancing"},
        {50, true, "The width of the AOI used for white balancing"},
        {50, true, "The height of the AOI used for white balancing"},
    };
    // The entries are addressed by position, so the table must follow the order of the AOI list:
    // X-offset, Y-offset, width, height. SetupWhiteBalance reads them back in the same order.
    const uint32_t firstAoi = GetFirstChild(aoi);
    for (uint16_t i = 0; i < 4; ++i) {
        const uint32_t e = At(firstAoi, i);
        WriteIntProperty(e, 0, ZKPROP_INDEX_MIN);
        if (entries[i].withMaximum)
            WriteIntProperty(e, 100000, ZKPROP_INDEX_MAX);
        WriteIntProperty(e, entries[i].def);
        SetComponentDocString(e, entries[i].doc);
        SetComponentVisibility(e, 2);
    }

    // The limits of the three colour gains also decide the outcome of a calibration:
    // StoreCalibrationResult tries to write the measured gains to these properties and compares
    // refused ones with the minimum.
    struct Gain {
        uint16_t index;
        const char* name;
        uint32_t flags;
        const char* format;
        double minimum, maximum, step, def;
        const char* doc;
    };
    const Gain gains[5] = {
        {kTotalGain, "TotalGain", 7, "%.3f", 0.1, 4.0, 0.005, 1.0,
         "The overall gain to apply during Bayer to color conversion"},
        {kOffset, "Offset", 23, "%.1f", -100.0, 100.0, 0.1, 0.0,
         "The overall offset to apply during Bayer to color conversion"},
        {kRedGain, "RedGain", 7, "%.3f", 0.1, 10.0, 0.005, 1.0,
         "The red gain to apply during Bayer to color conversion"},
        {kGreenGain, "GreenGain", 7, "%.3f", 0.1, 10.0, 0.005, 1.0,
         "The green gain to apply during Bayer to color conversion"},
        {kBlueGain, "BlueGain", 7, "%.3f", 0.1, 10.0, 0.005, 1.0,
         "The blue gain to apply during Bayer to color conversion"},
    };
    for (const Gain& g : gains) {
        CreateProperty(t, h, g.name, ZKPROP_KIND_DOUBLE, g.flags, 1, g.format, g.index);
        WriteDoubleProperty(h, g.minimum, ZKPROP_INDEX_MIN);
        WriteDoubleProperty(h, g.maximum, ZKPROP_INDEX_MAX);
        WriteDoubleProperty(h, g.step, ZKPROP_INDEX_STEP);
        WriteDoubleProperty(h, g.def);
        SetComponentDocString(h, g.doc);
        SetComponentVisibility(h, 1);
    }

    // Written by the step after a calibration; the translations name the outcomes that
    // StoreCalibrationResult and Execute can report.
    CreateProperty(t, h, "WBResult", ZKPROP_KIND_INT32, 5, 1, "", kWBResult);
    AddTranslationEntry(h, "Unknown", wbrUnknown);
    AddTranslationEntry(h, "OK", wbrOK);
    AddTranslationEntry(h, "Unknown error", wbrUnknownError);
    AddTranslationEntry(h, "Image too dark", wbrTooDark);
    AddTranslationEntry(h, "Image too bright", wbrTooBright);
    SetComponentDocString(h, "The result of the last white balance calibration");
    SetComponentVisibility(h, 1);
}

CFuncObj::CFuncObjData* CBayerConversionFunc::CreateData() {
    return new CData(*this);
}

CBayerConversionFunc::CData& CBayerConversionFunc::Data(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    return *data;
}

// A value outside 0 to 5 falls back to the first entry instead of reading past the table. Preset
// 3, for example, gives 1.0, 1.145 and 1.785.
void CBayerConversionFunc::PresetGains(int32_t preset, double& red, double& green, double& blue) {
    const Preset& p = kPresets[preset >= 0 && preset < 6 ? preset : 0];
    red = p.red;
    green = p.green;
    blue = p.blue;
}

// Raw never converts, and Auto converts just for the device codes 2 and 3. For the other modes the
// device code is ignored, which is why PropertyChanged may pass 0 for it.
bool CBayerConversionFunc::Converts(int32_t mode, int32_t deviceCode) {
    if (mode == cpmRaw)
        return false;
    if (mode == cpmAuto)
        return deviceCode == 2 || deviceCode == 3;
    return true;
}

// ---- handler ------------------------------------------------------------------------------------------

int32_t CBayerConversionFunc::PropChangedStub(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                              zkPropValue*) noexcept {
    // The first parameter carries the step's pointer and the second the handle of the changed
    // component. The kind and the count are checked before the pointer is used, because the cast
    // below cannot check anything.
    if (!params || count < 2 || params[0].kind != ZKPROP_KIND_POINTER || !params[0].v.p)
        return kNoHandlerObject;
    auto* step = static_cast<CBayerConversionFunc*>(params[0].v.p);
    try {
        step->PropertyChanged(params[1].v.h);
    } catch (const Ezk& e) {
        // No exception leaves a store callback: logged and handed back.
        if (LogMsgWriter* log = step->GetLogWriter())
            log->writeError("%s failed (exception: %s(%d))\n", kHandlerName, e.getMessage().c_str(),
                            e.getErrorCode());
        // The error is also left with the store, so its caller can fetch the text as well as the
        // code.
        zkPropLib_SetLastError(e.getErrorCode(), e.getMessage().c_str());
        return e.getErrorCode();
    } catch (...) {
        return -2124;
    }
    return 0;
}

// Recomputes the visibility of the whole list from its current values, whichever component
// changed. It therefore does not depend on the order of changes and can be called directly, as the
// constructor does. For a change inside a parameter set, the component that arrives has to be one
// whose owner is the settings list.
void CBayerConversionFunc::PropertyChanged(uint32_t component) {
    const uint32_t list = OwnerList(component);
    const uint32_t f = GetFirstChild(list);
    const int32_t mode = ReadIntProperty(At(f, kColorProcessing));
    const int32_t algorithm = ReadIntProperty(At(f, kBayerConversionMode));
    const int32_t whiteBalance = ReadIntProperty(At(f, kWhiteBalance));
    // The device is asked only in Auto mode. It is identified through the list that contains this
    // settings list, hence the second step up.
    const bool convert =
        Converts(mode, mode == cpmAuto ? GetDriver()->GetDeviceBayerSetting(OwnerList(list)) : 0);

    SetHidden(At(f, kWhiteBalance), !convert);
    // All four sets are hidden first and the selected one is shown again below, so a change from
    // User1 to User2 leaves no old set visible.
    for (uint16_t i = 0; i < 4; ++i)
        SetHidden(At(f, static_cast<uint16_t>(kWhiteBalanceSettings1 + i)), true);
    if (convert && whiteBalance >= kUser1 && whiteBalance <= kUser4) {
        // User1 (6) leads to position 16 and User4 (9) to position 19. SetupWhiteBalance uses the
        // same sum, so the values of the setting and the positions of the sets must be moved
        // together.
        const uint32_t set = At(f, static_cast<uint16_t>(whiteBalance + 10));
        SetHidden(set, false);
        const uint32_t s = GetFirstChild(set);
        SetHidden(At(s, kWBAoi), ReadIntProperty(At(s, kWBAoiMode)) != CFltBayer::wbamUseAoi);
    }
    // The choice of algorithm is offered for Auto and ColorBayer alone; the mono and plane modes
    // hide it.
    SetHidden(At(f, kBayerConversionMode), !convert || (mode != cpmAuto && mode != cpmColorBayer));
    // A preset has no parameter set that could receive measured gains, so calibration is hidden
    // for the values 0 to 5.
    SetHidden(At(f, kWhiteBalanceCalibration), !convert || (whiteBalance >= 0 && whiteBalance <= 5));
    SetHidden(At(f, kFilter), !convert);
    const bool plus = algorithm == CFltBayer::bcmAdaptiveEdgeSensingPlus;
    SetHidden(At(f, kSharpenThreshold), !plus);
    SetHidden(At(f, kSharpenGain), !plus);
}

// ---- white balance --------------------------------------------------------------------------------------

void CBayerConversionFunc::SetupWhiteBalance(CData& data, CProcHead* request) {
    CFltBayer& bayer = data.bayer;
    // Settings are read through the request, while the calibration switch may have to be followed
    // to the place where its value is really held.
    const int32_t whiteBalance = ReadIntProperty(GetRequestProperty(request, kWhiteBalance));
    const uint32_t calibrationProperty = GetRequestProperty(request, kWhiteBalanceCalibration);
    const int32_t calibration = ReadIntProperty(calibrationProperty);
    if (whiteBalance >= 0 && whiteBalance <= 5) {
        double r = 1.0, g = 1.0, b = 1.0;
        PresetGains(whiteBalance, r, g, b);
        calibrationPending_ = false;
        // No parameter set is in use: a result has nowhere to go.
        data.whiteBalanceSet = 0;
        // Presets carry gains for the colours only, so the offset is neutral at 0.0 and the total
        // gain at 1.0.
        bayer.SetWhiteBalance(static_cast<uint32_t>(calibration), r, g, b, 0.0, 1.0);
        return;
    }
    // When calibrating, the parameter set is taken from the list that holds the switch's value,
    // not from the request's own view of it. Otherwise the measured gains could end up in a
    // different list from the one in which the calibration was asked for.
    const uint32_t source = calibration == 1 ? ValueSource(calibrationProperty) : calibrationProperty;
    const uint32_t set = At(GetFirstChild(OwnerList(source)), static_cast<uint16_t>(whiteBalance + 10));
    const uint32_t s = GetFirstChild(set);
    data.whiteBalanceSet = s;
    // The layout request never captures: it neither takes nor swallows a
    // calibration.
    const bool calibrate = calibration == 1 && request->GetRequestNumber() >= 0;
    // While a calibration is pending, the filter keeps the gains, the offset and the AOI rectangle
    // it was given last, and no second calibration is started. A switch that is still set is then
    // picked up by a later Prepare.
    if (!calibrationPending_.load()) {
        const double total = ReadDoubleProperty(At(s, kTotalGain));
        const double red = ReadDoubleProperty(At(s, kRedGain));
        const double green = ReadDoubleProperty(At(s, kGreenGain));
        const double blue = ReadDoubleProperty(At(s, kBlueGain));
        const double offset = ReadDoubleProperty(At(s, kOffset));
        if (calibrate) {
            std::lock_guard<std::mutex> lock(calibrationLock_);
            // Switching the property off makes the calibration a single shot: requests prepared
            // after this one read "Off". If the write throws, the pending flag and the holder have
            // not been touched yet.
            WriteIntProperty(source, 0);
            calibrationPending_ = true;
            calibrationHolder_ = request->GetRequestNumber();
            data.holdsCalibration = true;
            request->SetCalibrationRequest(true);
        }
        // A copy of what the filter receives, so that EndCalibration can give it the same values
        // again with calibration off if the measurement never runs. The order is red, green, blue,
        // offset, total.
        data.handed[0] = red;
        data.handed[1] = green;
        data.handed[2] = blue;
        data.handed[3] = offset;
        data.handed[4] = total;
        bayer.SetWhiteBalance(calibrate ? 1u : 0u, red, green, blue, offset, total);
        // The rectangle is handed over whatever the mode is; wbAoiMode, set below, tells the
        // filter how to choose its area.
        const uint32_t aoi = GetFirstChild(At(s, kWBAoi));
        bayer.wbAoiX = ReadIntProperty(At(aoi, 0));
        bayer.wbAoiY = ReadIntProperty(At(aoi, 1));
        bayer.wbAoiWidth = ReadIntProperty(At(aoi, 2));
        bayer.wbAoiHeight = ReadIntProperty(At(aoi, 3));
    }
    bayer.wbAoiMode = ReadIntProperty(At(s, kWBAoiMode));
}

void CBayerConversionFunc::ClearPendingIfHolder(int32_t requestNumber) {
    // The comparison keeps a request that finishes late from clearing a calibration which has
    // meanwhile passed to another one.
    std::lock_guard<std::mutex> lock(calibrationLock_);
    if (calibrationHolder_ == requestNumber) {
        calibrationPending_ = false;
        calibrationHolder_ = -2;
    }
}

void CBayerConversionFunc::EndCalibration(CData& data, int32_t requestNumber, bool ran) {
    if (!data.holdsCalibration)
        return;
    // Cleared before anything else, so a second call does nothing and the destructor of the data
    // leaves the shared state alone.
    data.holdsCalibration = false;
    // A filter that did not run still has its calibration mode set and would measure on some later
    // image. Setting the handed values again with mode 0 takes that back without altering the
    // gains.
    if (!ran)
        data.bayer.SetWhiteBalance(0, data.handed[0], data.handed[1], data.handed[2], data.handed[3],
                                   data.handed[4]);
    ClearPendingIfHolder(requestNumber);
}

// Frees a calibration whose holder is no longer on its way to capture an image. Without this, a
// request that took the calibration and was then left idle would keep the others from calibrating
// and from picking up changed gains.
void CBayerConversionFunc::ReleaseStaleCalibration(CProcHead* request) {
    if (!calibrationPending_.load())
        return;
    int32_t holder = -2;
    {
        // Only the number is copied under the lock. The driver is asked for the request and its
        // state afterwards, so the lock is not held during those calls.
        std::lock_guard<std::mutex> lock(calibrationLock_);
        holder = calibrationHolder_;
    }
    // The holder itself runs its calibration with this capture.
    if (holder < 0 || holder == request->GetRequestNumber())
        return;
    CProcHead* held = GetDriver()->GetRequest(holder);
    if (held) {
        const int32_t state = held->GetState();
        // A waiting or capturing request can still deliver the image for its calibration, so it
        // keeps it.
        if (state == rsWaiting || state == rsCapturing)
            return;
    }
    {
        std::lock_guard<std::mutex> lock(calibrationLock_);
        // The lock was released in between, so the calibration may have ended or moved to another
        // request. In that case the state just examined says nothing about the present holder.
        if (calibrationHolder_ != holder)
            return;
        calibrationPending_ = false;
        calibrationHolder_ = -2;
    }
    // Outside the lock: a data object's destructor takes it under the data lock.
    if (held)
        if (auto* data = static_cast<CData*>(GetData(holder)))
            data->withdrawCalibration = true;
}

void CBayerConversionFunc::StoreCalibrationResult(CData& data) {
    CFltBayer& bayer = data.bayer;
    if (!bayer.whiteBalanceResultReady)
        return;
    // Cleared before the store is touched, so a write that throws does not make the same result
    // count again for a later image.
    bayer.whiteBalanceResultReady = false;
    double red = 1.0, green = 1.0, blue = 1.0;
    bayer.GetGains(&red, &green, &blue);
    const uint32_t s = data.whiteBalanceSet;
    // With a preset selected whiteBalanceSet is 0, and the measured gains are dropped.
    if (s == 0 || s == kInvalidHandle)
        return;
    const uint32_t result = At(s, kWBResult);
    try {
        const uint32_t r = At(s, kRedGain), g = At(s, kGreenGain), b = At(s, kBlueGain);
        // Each write is attempted before the outcome is judged, so one refused gain does not keep
        // the others from being tried.
        const bool redTaken = TryWriteDoubleProperty(r, red);
        const bool greenTaken = TryWriteDoubleProperty(g, green);
        const bool blueTaken = TryWriteDoubleProperty(b, blue);
        if (redTaken && greenTaken && blueTaken) {
            WriteDoubleProperty(r, red);
            WriteDoubleProperty(g, green);
            WriteDoubleProperty(b, blue);
            WriteIntProperty(result, wbrOK);
            calibrationPending_ = false;
            return;
        }
        // Tells the two failures apart. If no gain is at or below its minimum, a refused one is
        // taken as too large, which means a dark image; otherwise the image was too bright. With
        // limits of 0.1 and 10.0, a refused blue gain of 12.0 next to ordinary red and green gives
        // "too dark", and one of 0.05 gives "too bright".
        const bool aboveMinimum = red > ReadDoubleProperty(r, ZKPROP_INDEX_MIN) &&
                                  green > ReadDoubleProperty(g, ZKPROP_INDEX_MIN) &&
                                  blue > ReadDoubleProperty(b, ZKPROP_INDEX_MIN);
        WriteIntProperty(result, aboveMinimum ? wbrTooDark : wbrTooBright);
        // After a failure both the stored gains and the filter return to neutral, so no partly
        // written set of measured gains stays in use.
        WriteDoubleProperty(r, 1.0);
        WriteDoubleProperty(g, 1.0);
        WriteDoubleProperty(b, 1.0);
        bayer.SetWhiteBalance(0, 1.0, 1.0, 1.0, 0.0, 1.0);
        calibrationPending_ = false;
    } catch (const Ezk&) {
        // The result property records the failure and the exception goes on to Execute, which logs
        // it and lets the image continue.
        WriteIntProperty(result, wbrUnknownError);
        throw;
    }
}

// ---- the request --------------------------------------------------------------------------------------

int32_t CBayerConversionFunc::Prepare(CProcHead* request) {
    try {
        CData& data = Data(request);
        CFltBayer& bayer = data.bayer;
        CFltSharpen& sharpen = data.sharpen;
        // Read first: the exchange would write the flag's line every time.
        if (data.withdrawCalibration.load() && data.withdrawCalibration.exchange(false))
            EndCalibration(data, request->GetRequestNumber(), false);
        ReleaseStaleCalibration(request);

        ProcHeadChainData& chain = request->GetChainData();
        KeptSettings& kept = data.kept;
        // The mode and the algorithm are kept with the request and read again only when the kept
        // values no longer count as valid for it. The remaining settings are read in each Prepare
        // that converts.
        if (!kept.Valid(request)) {
            const uint32_t base = GetRequestPropertyBase(request);
            kept.values[0] = ReadSettingInt(request, PropertyAt(base, kColorProcessing));
            kept.values[1] = ReadSettingInt(request, PropertyAt(base, kBayerConversionMode));
            kept.Keep(request);
        }
        const int32_t mode = kept.values[0];
        const int32_t code = GetDriver()->GetDeviceBayerSetting(request->GetSettingFirstEntry());
        bool convert = Converts(mode, code);
        // The base handle is fetched only if conversion is possible; the code that uses it is
        // guarded by convert.
        const uint32_t base = convert ? GetRequestPropertyBase(request) : kInvalidHandle;
        // From here on Auto behaves as ColorBayer, since Converts has already decided whether the
        // device's data is to be converted at all.
        const int32_t effective = mode == cpmAuto ? cpmColorBayer : mode;
        const int32_t algorithm = kept.values[1];
        bool sharpenOn = false;
        int32_t kind = kColour;
        if (convert) {
            const uint32_t saturationList = GetFirstChild(PropertyAt(base, kSaturation));
            const bool saturation = ReadIntProperty(At(saturationList, kSaturationMode)) == 1;
            // YUV422 output needs both SIMD support and the format in the request's list. If
            // either is missing, the choices below fall back to a colour kind, even with
            // saturation switched on.
            const bool yuv =
                BayerMosaicConversion::HasSIMDSupport() && IsFormatInList(request, ibpfYUV422Packed);
            const bool packed = code == 3 || algorithm == CFltBayer::bcmPackedInterpolation ||
                                algorithm == CFltBayer::bcmLinearPacked;
            const int32_t destination = chain.destinationPixelFormat;
            // The mode is considered before the destination: mono and planes are produced whatever
            // the destination is. For colour, a Raw or Mono32 destination turns conversion off and
            // Mono8 selects the mono path. A planar RGB destination with saturation off and the
            // LinearPacked algorithm gives kPlanarColour.
            if (effective == cpmColorBayerToMono)
                kind = kMono;
            else if (effective == cpmRawToPlanes)
                kind = kPlanes;
            else if (destination == ibpfRaw || destination == ibpfMono32)
                convert = false;
            else if (destination == ibpfMono8)
                kind = kMono;
            else if (destination == ibpfYUV422Packed)
                kind = yuv ? kYUV422 : packed ? kPlanarColour : kColour;
            else if (destination == ibpfRGBx888Planar || destination == ibpfRGB888Planar)
                kind = saturation && yuv ? kYUV422 : packed ? kPlanarColour : kColour;
            else
                kind = saturation && yuv ? kYUV422 : kColour;
        }
        // Tested again because the destination may have switched conversion off in the block
        // above.
        if (convert) {
            const uint32_t saturationList = GetFirstChild(PropertyAt(base, kSaturation));
            if (ReadIntProperty(At(saturationList, kSaturationMode)) == 1) {
                const double percent = ReadIntProperty(At(saturationList, kSaturationPercent));
                // The percentage scales both colour differences and the weighting applies to U
                // alone. With 150 percent and a weighting of 1.4, factorU becomes 2.1 and factorV
                // 1.5.
                bayer.factorU = ReadDoubleProperty(At(saturationList, kUVWeighting)) * percent / 100.0;
                bayer.factorV = percent / 100.0;
            } else {
                bayer.factorU = 1.0;
                bayer.factorV = 1.0;
            }
            const int32_t threshold = ReadIntProperty(PropertyAt(base, kSharpenThreshold));
            const double gain = ReadDoubleProperty(PropertyAt(base, kSharpenGain));
            // The changed mark is set only when a value really differs, so preparing again with
            // the same threshold and gain does not raise it.
            if (threshold != bayer.sharpeningThreshold) {
                bayer.sharpeningThreshold = threshold;
                bayer.sharpeningChanged = true;
            }
            if (gain != bayer.sharpeningGain) {
                bayer.sharpeningGain = gain;
                bayer.sharpeningChanged = true;
            }
            const int32_t filter = ReadIntProperty(PropertyAt(base, kFilter));
            sharpenOn = filter == 1 || filter == 2;
            sharpen.method = filter == 2 ? 1 : 0;
            // With YUV422 output, sharpening is requested from the Bayer filter through this flag,
            // and the separate sharpen filter stays off so that the image is not sharpened twice.
            bayer.yuv = kind == kYUV422 && sharpenOn;
            if (bayer.yuv)
                sharpenOn = false;
            SetFormatList(request, bayer.GetSupportedFormats(), data.previousFormats);
        }
        if (data.kind != kind)
            data.kind = kind;
        // Both filters are told their state even when it is off, as they are kept from one use of
        // the request to the next. Each active one adds a step to the chain's count of output
        // buffers.
        if (bayer.SetActive(convert))
            ++chain.outputBufferSteps;
        if (sharpen.SetActive(sharpenOn))
            ++chain.outputBufferSteps;
        // Comes before the white balance setup, so a request that fails here has not taken a
        // calibration and has not switched the property off.
        if (const int32_t status = CFuncObj::Prepare(request); status != 0)
            return status;
        const int32_t current = chain.currentPixelFormat;
        if (!convert) {
            // Without conversion the step reports the incoming format as its output and leaves the
            // chain's current format as it is.
            bayer.SetOutputFormat(current);
            return 0;
        }
        SetupWhiteBalance(data, request);
        bayer.rawToPlanes = kind == kPlanes ? 1 : 0;
        // Auto resolves to packed interpolation for device code 3 and to linear interpolation for
        // the other codes. An algorithm chosen explicitly is passed on unchanged.
        bayer.algorithm = algorithm == CFltBayer::bcmAuto ? (code == 3 ? CFltBayer::bcmPackedInterpolation
                                                                       : CFltBayer::bcmLinearInterpolation)
                                                          : algorithm;
        const int32_t destination = chain.destinationPixelFormat;
        int32_t output = ibpfRGBx888Packed;
        switch (kind) {
        case kColour:
            output = ColourOutput(current, destination);
            break;
        case kYUV422:
            output = ibpfYUV422Packed;
            break;
        case kMono:
        case kPlanes:
            output = MonoOutput(current);
            break;
        default:
            // kPlanarColour can also be chosen for a YUV422Packed destination that cannot be
            // produced directly. The output is then RGBx888Packed, because only the two planar RGB
            // destinations are taken over as they are.
            output = destination == ibpfRGBx888Planar || destination == ibpfRGB888Planar ? destination
                                                                                         : ibpfRGBx888Packed;
            break;
        }
        bayer.SetOutputFormat(output);
        // Announces the converted format to whatever reads the chain next; it has to match what
        // the filter was just told to produce.
        chain.currentPixelFormat = output;
        return 0;
    } catch (const Ezk& e) {
        const std::string text = "ERROR!!! " + e.getMessage() + "(" + std::to_string(e.getErrorCode()) + ").";
        GetLogWriter()->writeError("%s(%d): %s.\n", kPrepareName, 1811, text.c_str());
        zkPropLib_SetLastError(kPrepareFailed, text.c_str());
        return kPrepareFailed;
    }
}

// Runs the filters that Prepare has set up. A request without data of this step is handed straight
// to the next one.
int32_t CBayerConversionFunc::Execute(CProcHead* request) {
    auto* data = static_cast<CData*>(GetRequestData(request));
    if (!data)
        return ExecuteNext(request);
    CFltBayer& bayer = data->bayer;
    ExecuteFilter(this, request, bayer);
    bool stored = false;
    if (bayer.IsActive()) {
        // Read before the result is stored, because StoreCalibrationResult clears the flag. The
        // check further down needs to know whether there was a measurement.
        stored = bayer.whiteBalanceResultReady;
        try {
            StoreCalibrationResult(*data);
        } catch (const Ezk& e) {
            // The image goes on: a result that cannot be stored loses no request.
            GetLogWriter()->writeError("%s: ERROR!!! %s(%d)\n", kExecuteName, e.getMessage().c_str(),
                                       e.getErrorCode());
        }
    }
    if (data->holdsCalibration) {
        // Consumed by the filter (with or without a result), or never run on
        // this image (no Bayer data, filter off): either way it has ended.
        const bool ran = bayer.GetCalibrationMode() == 0;
        if (ran && !stored && data->whiteBalanceSet != 0) {
            // Ran without measuring: the result says so rather than keep an old "OK".
            try {
                WriteIntProperty(At(data->whiteBalanceSet, kWBResult), wbrUnknownError);
            } catch (const Ezk& e) {
                GetLogWriter()->writeError("%s: ERROR!!! %s(%d)\n", kExecuteName, e.getMessage().c_str(),
                                           e.getErrorCode());
            }
        }
        // Ends the calibration after the result has been written, whether or not a measurement
        // took place, so other requests can calibrate again.
        EndCalibration(*data, request->GetRequestNumber(), ran);
    }
    int32_t result = iprSkipped;
    // Sharpening comes after the Bayer filter and takes the layout the request has by then. Its
    // output becomes the request's layout before the next step runs.
    CImageLayout2D* output = data->sharpen.Execute(GetDriver(), request, request->GetImageLayout(), result);
    request->SetImageLayout(output);
    return ExecuteNext(request);
}

int32_t CBayerConversionFunc::SetupRequestBuffer(CProcHead* request) {
    CData& data = Data(request);
    CImageLayout2D* layout = request->GetImageLayout();
    // The buffer is described in the converted format but with the width and height of the
    // existing layout, as the conversion keeps the image size. Without a layout or with the filter
    // off, only the base class acts.
    if (data.bayer.IsActive() && layout)
        GetDriver()->InstallLayoutBuffer(layout, data.bayer.GetOutputFormat(), layout->GetWidth(),
                                         layout->GetHeight(), 0, 0, 0, 0, false);
    return CFuncObj::SetupRequestBuffer(request);
}

void CBayerConversionFunc::Close() {
    // Only the buffers are given up. The layout objects stay, since the requests' filters still
    // point to them until the destructor removes those filters.
    for (CImageLayout2D* layout : layouts_)
        layout->UnlockBuffer();
}

} // namespace zk
