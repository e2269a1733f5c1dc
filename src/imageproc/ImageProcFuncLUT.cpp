/*
 * Publishes the "LUTOperations" settings with one sub-list per LUT, and turns a request's settings
 * into the tables that the LUT filter or the hardware path uses. The constructor creates all
 * components, attaches the change handlers and runs PropertyChanged once to bring limits and
 * visibility in line. The handlers adjust dependent components and raise counters in marks_;
 * GammaTable compares these counters with its cached tables to decide whether to calculate again.
 * Prepare fills the request's LUT objects and configures the filter, which Execute then runs
 * before passing the request on. File import is a separate path that ends in ImportLUTFile.
 */
#include "imageproc/ImageProcFuncLUT.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/LUTCalculation.h"

#include <algorithm>
#include <string>

namespace zk {
namespace {

// Start value of a handle variable until the create call fills it in.
constexpr uint32_t kInvalid = 0xFFFFFFFFu;
// The component flag that SetHidden sets or clears.
constexpr uint32_t kHidden = 16;
// A mapping holds one bit depth in each 16-bit half, as the entry "10To10" = 0xA000A shows;
// LUTInputBits and LUTOutputBits take it apart.
constexpr uint32_t k8To8 = 0x80008;

// Works from any member of a list, not just the first, because siblings differ only in the lower
// 16 bits. The handlers rely on this when they go from the changed component straight to a
// neighbour.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

// A failed query throws instead of returning an invalid handle, so chained calls such as those in
// TopList stop at the first level that cannot be found.
uint32_t Owner(uint32_t component) {
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &out, 1,
                                   ZKPROP_ACCESS_DRIVER) != 0)
        throw EInternalError("The list of a LUT property cannot be found");
    return out.v.h;
}

void SetHidden(uint32_t component, bool hidden) {
    ChangeComponentFlags(component, hidden ? 1 : 0, kHidden);
}

// Indexed by LUT number; each text completes the sentence "This LUT will be applied to the ..." in
// the constructor. The parentheses in the third entry mark its two adjacent literals as one
// string, so the array keeps one entry per LUT.
const char* const kLUTDocs[CImageProcFuncLUT::kLUTCount] = {
    "GREY channel for MONO images or the GREEN channel of the RED-GREEN lines for Bayer images",
    "RED channel for RGB or Bayer images or the Y channel for YUV images",
    ("GREEN channel for RGB images, the U channel for YUV images or the GREEN channel of the BLUE-GREEN "
     "lines for Bayer images"),
    "BLUE channel for RGB or Bayer images or the V channel for YUV images",
};

const char kGammaFormula[] = "The following formula is used for the gamma LUT calculation: (1 + "
                             "GammaAlpha)*inputValue^(1/Gamma) - GammaAlpha";

// Whether a LUT component is hidden in a mode: Interpolated, Gamma, Direct,
// by position (the threshold's Gamma entry depends on "GammaMode").
constexpr bool kHiddenByMode[3][11] = {
    {true, true, true, true, true, false, false, false, true, false, false},
    {false, false, false, true, false, true, true, true, true, true, true},
    {true, true, true, true, true, true, true, true, false, false, false},
};

// The store calls a plain function pointer, which cannot carry a member pointer; making the member
// a template argument gives each handler an entry function of its own. As the function is
// noexcept, an exception that got this far would end the process.
template <int32_t (CImageProcFuncLUT::*Member)(uint32_t)>
int32_t Handler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(Member, c, p, n, r);
}

// Hands over call->method, the handle of the invoked "Import" method, because FileImport finds the
// LUT it belongs to from that handle. The count is checked before params is used.
int32_t ImportEntry(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                    zkPropValue*) noexcept {
    if (!call || count < 1)
        return kGuardNoObject;
    auto* step = detail::InstanceOf<CImageProcFuncLUT>(params);
    if (!step)
        return kGuardNoObject;
    return detail::Guarded(step, kGuardLineForm2,
                           [&]() -> int32_t { return step->FileImport(call->method); });
}

} // namespace

CImageProcFuncLUT::CData::CData(CImageProcFuncLUT& step) {
    filter.SetSkippedBufferStatistics(&step.GetSkippedBufferStatistics());
}

CImageProcFuncLUT::CImageProcFuncLUT(CDriver* driver)
    : CImageProcFunc(driver, "LUTOperations", slImageProcessing) {
    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    instance.v.p = this;
    const uint32_t callbacks = driver->GetCallbacksList();
    // Creates one handler method with this step as its instance. The same method serves all LUTs,
    // since a handler works out the LUT from the handle of the changed component.
    auto method = [&](const char* name, zkPropMethodFn fn) {
        uint32_t h = kInvalid;
        CreateMethodInList(callbacks, h, name, fn, instance, 1, 1, 0xFFFF);
        return h;
    };
    const uint32_t gammaValue =
        method("LUTGammaValueHandler@ii", &Handler<&CImageProcFuncLUT::GammaValueChanged>);
    const uint32_t gammaMode =
        method("LUTGammaModeHandler@ii", &Handler<&CImageProcFuncLUT::GammaModeChanged>);
    const uint32_t interpolationMode =
        method("LUTInterpolationModeHandler@ii", &Handler<&CImageProcFuncLUT::InterpolationModeChanged>);
    const uint32_t values =
        method("LUTInterpolationValuesHandler@ii", &Handler<&CImageProcFuncLUT::InterpolationValuesChanged>);
    const uint32_t valueCount = method("LUTInterpolationValueCountHandler@ii",
                                       &Handler<&CImageProcFuncLUT::InterpolationValueCountChanged>);
    const uint32_t operations =
        method("LUTOperationsPropHandler@ii", &Handler<&CImageProcFuncLUT::PropertyChanged>);
    handlers_ = {gammaValue, gammaMode, interpolationMode, values, valueCount, operations};

    const uint32_t list =
        CreateStepList("LUTOperations", kPosition,
                       "Features of this filter will allow to apply various LUT operations to an image");
    SetComponentVisibility(list, 1);
    // Creates an integer property of the step's own list; kind, count and flags keep the defaults
    // of PropertyDefinition, and a representation of -1 leaves that attribute unset.
    auto top = [&](uint16_t index, const char* name, const char* doc, double value,
                   std::vector<std::pair<std::string, int32_t>> entries, int32_t visibility,
                   int32_t representation = -1) {
        PropertyDefinition d;
        d.index = index;
        d.name = name;
        d.documentation = doc;
        d.defaultValue = value;
        d.translations = std::move(entries);
        d.visibility = visibility;
        d.representation = representation;
        return CreateStepProperty(d);
    };
    const uint32_t enable =
        top(kLUTEnable, "LUTEnable", "Enables the filter", 0, {{"On", 1}, {"Off", 0}}, 1, 3);
    const uint32_t mode = top(kLUTMode, "LUTMode", "Selects the mode the LUT filter is operated in", 1,
                              {{"Interpolated", 0}, {"Gamma", 1}, {"Direct", 2}}, 1);
    const uint32_t interpolation =
        top(kLUTInterpolationMode, "LUTInterpolationMode",
            "When 'LUTMode' is set to 'Interpolated' this will allow the selection of an interpolation mode",
            1, {{"Threshold", 0}, {"Linear", 1}, {"Cubic", 2}}, 2);
    const uint32_t implementation = top(
        kLUTImplementation, "LUTImplementation",
        "Defines where the LUT operation shall take place. When set to 'Hardware' the LUT operation will NOT "
        "introduce additional CPU load",
        1, {{"Software", 1}}, 2);
    // Created directly rather than through top(), which would also write a default value; this
    // property gets neither a default nor translations here.
    uint32_t hardware = kInvalid;
    CreateProperty(list, hardware, "LUTMappingHardware", ZKPROP_KIND_INT32, 7, 1, "", kLUTMappingHardware);
    SetComponentDocString(hardware, "Selects the LUT mapping for hardware based implementations");
    SetComponentVisibility(hardware, 2);
    const uint32_t software = top(kLUTMappingSoftware, "LUTMappingSoftware",
                                  "Selects the LUT mapping for software based implementations", k8To8,
                                  {{"8To8", 0x80008},
                                   {"10To10", 0xA000A},
                                   {"12To12", 0xC000C},
                                   {"14To14", 0xE000E},
                                   {"16To16", 0x100010}},
                                  2);
    uint32_t luts = kInvalid;
    CreateList(list, luts, "LUTs", 0, 3, kLUTs);
    SetComponentDocString(luts, "Contains features that can be configured per LUT");
    SetComponentVisibility(luts, 1);

    for (int n = 0; n < kLUTCount; ++n) {
        uint32_t lut = kInvalid;
        // The LUT number is also the position in "LUTs". LUTNumber, PropertyChanged and Prepare
        // depend on that, so the two must stay equal.
        CreateList(luts, lut, "LUT-" + std::to_string(n), 0, 3, static_cast<uint16_t>(n));
        const std::string doc = std::string("This LUT will be applied to the ") + kLUTDocs[n];
        SetComponentDocString(lut, doc);
        SetComponentAttribute25(lut, doc);
        SetComponentVisibility(lut, 1);
        auto prop = [&](uint16_t index, const char* name, int32_t kind, uint32_t flags, int64_t count,
                        const char* docText, int32_t visibility) {
            uint32_t h = kInvalid;
            CreateProperty(lut, h, name, kind, flags, count, "", index);
            SetComponentDocString(h, docText);
            SetComponentVisibility(h, visibility);
            return h;
        };
        const uint32_t gamma = prop(kGamma, "Gamma", ZKPROP_KIND_DOUBLE, 7, 1, kGammaFormula, 1);
        // The lower limit keeps Gamma above zero, as the formula divides by it in 1/Gamma.
        WriteDoubleProperty(gamma, 0.01, ZKPROP_INDEX_MIN);
        WriteDoubleProperty(gamma, 10.0, ZKPROP_INDEX_MAX);
        WriteDoubleProperty(gamma, 0.01, ZKPROP_INDEX_STEP);
        WriteDoubleProperty(gamma, 1.0);
        // With the default alpha of 0 the formula is just inputValue^(1/Gamma). For any alpha an
        // input of 1 still gives 1, as (1 + alpha)*1 - alpha = 1.
        const uint32_t alpha = prop(kGammaAlpha, "GammaAlpha", ZKPROP_KIND_DOUBLE, 7, 1, kGammaFormula, 2);
        WriteDoubleProperty(alpha, 0.0, ZKPROP_INDEX_MIN);
        WriteDoubleProperty(alpha, 1.0, ZKPROP_INDEX_MAX);
        WriteDoubleProperty(alpha, 0.001, ZKPROP_INDEX_STEP);
        WriteDoubleProperty(alpha, 0.0);
        const uint32_t gammaModeProp =
            prop(kGammaMode, "GammaMode", ZKPROP_KIND_INT32, 7, 1,
                 "When 'LUTMode' is set to 'Gamma' this allows the selection of the gamma mode", 2);
        AddTranslationEntry(gammaModeProp, "Standard", 0);
        AddTranslationEntry(gammaModeProp, "LinearStart", 1);
        WriteIntProperty(gammaModeProp, 0);
        const uint32_t threshold = prop(
            kGammaStartThreshold, "GammaStartThreshold", ZKPROP_KIND_INT32, 0x107, 1,
            "This property defines the first input value, that shall be transformed to the corresponding "
            "output using gamma correction in GammaMode = LinearStart. Values below that threshold will be "
            "transformed using linear interpolation.",
            2);
        WriteIntProperty(threshold, 1, ZKPROP_INDEX_MIN);
        // The upper limits of 255 and 256 written in this loop fit the default 8To8 mapping;
        // PropertyChanged replaces them whenever the mapping changes.
        WriteIntProperty(threshold, 255, ZKPROP_INDEX_MAX);
        WriteIntProperty(threshold, 12);
        const uint32_t inverter = prop(
            kGammaInverter, "GammaInverter", ZKPROP_KIND_INT32, 7, 1,
            "Inverts the gamma response function. The default is 'On' since this is the original behaviour "
            "of the filter while 'Off' would result in the same response as implemented in GenICam "
            "compliant devices",
            1);
        AddTranslationEntry(inverter, "On", 1);
        AddTranslationEntry(inverter, "Off", 0);
        WriteIntProperty(inverter, 1);
        SetComponentRepresentation(inverter, 3);
        const uint32_t count =
            prop(kValueCount, "ValueCount", ZKPROP_KIND_INT32, 0x103, 1,
                 "This property defines the number of input to output value pairs used for "
                 "interpolated LUT modes.",
                 1);
        // At least two pairs are needed to have something to interpolate between. The start value
        // of 2 matches the two elements that InputValues and OutputValues are created with.
        WriteIntProperty(count, 2, ZKPROP_INDEX_MIN);
        WriteIntProperty(count, 256, ZKPROP_INDEX_MAX);
        WriteIntProperty(count, 2);
        WriteIntProperty(count, 2, ZKPROP_INDEX_DEFAULT);
        const uint32_t in = prop(
            kInputValues, "InputValues", ZKPROP_KIND_INT32, 0x147, 2,
            "This property contains the input values that shall be transformed to the corresponding output "
            "values specified in the OutputValues property. Values between two value pairs will be "
            "interpolated with the selected interpolation method.",
            1);
        WriteIntProperty(in, 0, ZKPROP_INDEX_MIN);
        WriteIntProperty(in, 255, ZKPROP_INDEX_MAX);
        CPropertyAccess::WriteIntVector(in, {0, 255});
        const uint32_t out = prop(
            kOutputValues, "OutputValues", ZKPROP_KIND_INT32, 0x147, 2,
            "This property contains the output values for the corresponding input values specified in the "
            "InputValues property. Values between two value pairs will be interpolated with the selected "
            "interpolation method.",
            1);
        WriteIntProperty(out, 0, ZKPROP_INDEX_MIN);
        WriteIntProperty(out, 255, ZKPROP_INDEX_MAX);
        // Together with the inputs {0, 255} this describes a falling line, so the default points
        // invert the image: with linear interpolation an input of 55 gives 200.
        CPropertyAccess::WriteIntVector(out, {255, 0});
        // Created with a single element; the PropertyChanged call at the end of the constructor
        // enlarges it to one element per input value, 256 for 8 input bits, and sets its maximum.
        const uint32_t direct =
            prop(kDirectValues, "DirectValues", ZKPROP_KIND_INT32, 0x147, 1,
                 "When 'LUTMode' is set to 'Direct' this allows a 1:1 access to the LUT values", 1);
        WriteIntProperty(direct, 0, ZKPROP_INDEX_MIN);
        const uint32_t file = prop(kFileName, "FileName", ZKPROP_KIND_TEXT, 7, 1,
                                   "Selects the file name for import/export operations", 1);
        WriteStringProperty(file, "");
        SetComponentRepresentation(file, 8);
        uint32_t import = kInvalid;
        // Placed inside the LUT's own list, so that FileImport can reach the file name and the
        // value properties as siblings of the method.
        CreateMethodInList(lut, import, "Import@i", &ImportEntry, instance, 1, 1, kImport);
        SetComponentDocString(
            import, "Currently this operation will support *.csv-files with ',' or ';' as separators only. "
                    "For 'LUTMode = Direct' use one output value per line, for 'LUTMode = Interpolated' use "
                    "one pair of <inputValue><',' or ';'><outputValue>(e.g. 2;3) per line");
        SetComponentVisibility(import, 1);
        // Handlers are attached only after all properties of this LUT exist and have their start
        // values. Attached earlier, they would run for the writes above and look for siblings not
        // created yet. DirectValues needs no handler, as Prepare reads it anew each time.
        for (uint32_t h : {gamma, alpha, threshold, inverter})
            ApplyComponentOperation3(h, gammaValue, 0);
        ApplyComponentOperation3(gammaModeProp, gammaMode, 0);
        ApplyComponentOperation3(count, valueCount, 0);
        ApplyComponentOperation3(in, values, 0);
        ApplyComponentOperation3(out, values, 0);
    }
    // These five decide visibility and limits for the whole list, so they share PropertyChanged.
    // The interpolation mode affects neither and gets a handler of its own.
    for (uint32_t h : {enable, mode, implementation, hardware, software})
        ApplyComponentOperation3(h, operations, 0);
    ApplyComponentOperation3(interpolation, interpolationMode, 0);
    // The limits and the visibility of the mapping at construction.
    PropertyChanged(enable);
}

CImageProcFuncLUT::~CImageProcFuncLUT() = default;

CFuncObj::CFuncObjData* CImageProcFuncLUT::CreateData() {
    return new CData(*this);
}

// The owner of a LUT property is its "LUT-n" list, which stands at position n, so the lower 16
// bits of the list's handle are the number: 0x00450002 gives 2.
int CImageProcFuncLUT::LUTNumber(uint32_t component) {
    return static_cast<int>(Owner(component) & 0xFFFFu);
}

// Climbs three levels: from the component to "LUT-n", then to "LUTs", then to the "LUTOperations"
// list that holds the switches.
uint32_t CImageProcFuncLUT::TopList(uint32_t lutComponent) const {
    return Owner(Owner(Owner(lutComponent)));
}

// Raises a counter instead of setting a flag, so that any number of cached tables can each notice
// the change by comparison, with nobody having to reset it. The counter belongs to a LUT number,
// not to a setting: a change in one setting also makes the same LUT of other settings calculate
// again.
void CImageProcFuncLUT::Mark(uint32_t component) {
    const int n = LUTNumber(component);
    if (n >= 0 && n < kLUTCount)
        marks_[static_cast<size_t>(n)].fetch_add(1);
}

// Brings the list that contains the changed component in line with its switches. It reads
// everything it needs from the siblings, so it does not matter which of the top-level properties
// triggered it, and the constructor can call it directly.
int32_t CImageProcFuncLUT::PropertyChanged(uint32_t component) {
    try {
        const uint32_t first = GetFirstChild(Owner(component));
        const bool hidden = ReadIntProperty(At(first, kLUTEnable)) == 0;
        const bool hardware = ReadIntProperty(At(first, kLUTImplementation)) == 0;
        const int32_t mode = ReadIntProperty(At(first, kLUTMode));
        // The limits follow the mapping of the selected implementation; the other mapping property
        // is hidden and has no influence.
        const uint32_t mapping = static_cast<uint32_t>(
            ReadIntProperty(At(first, hardware ? kLUTMappingHardware : kLUTMappingSoftware)));
        const int i = LUTInputBits(mapping), o = LUTOutputBits(mapping);
        SetHidden(At(first, kLUTMode), hidden);
        SetHidden(At(first, kLUTImplementation), hidden);
        SetHidden(At(first, kLUTs), hidden);
        SetHidden(At(first, kLUTInterpolationMode), hidden || mode != 0);
        SetHidden(At(first, kLUTMappingHardware), hidden || !hardware);
        SetHidden(At(first, kLUTMappingSoftware), hidden || hardware);
        const uint32_t luts = At(first, kLUTs);
        for (int n = 0; n < kLUTCount; ++n) {
            const uint32_t lut = At(GetFirstChild(luts), static_cast<uint16_t>(n));
            // Stops at the first position without a valid list, so the store is not asked for
            // properties of a LUT that does not exist.
            if (!IsComponentValid(lut))
                break;
            SetHidden(lut, hidden);
            const uint32_t l = GetFirstChild(lut);
            // Values are limited by bit depth and element counts by the number of inputs. With 10
            // input and 10 output bits, DirectValues gets 1024 elements, ValueCount may go up to
            // 1024, and inputs, outputs and the threshold up to 1023.
            WriteIntProperty(At(l, kGammaStartThreshold), (1 << o) - 1, ZKPROP_INDEX_MAX);
            CPropertyAccess::SetValueCount(At(l, kDirectValues), int64_t{1} << i);
            WriteIntProperty(At(l, kDirectValues), (1 << o) - 1, ZKPROP_INDEX_MAX);
            WriteIntProperty(At(l, kValueCount), 1 << i, ZKPROP_INDEX_MAX);
            WriteIntProperty(At(l, kOutputValues), (1 << o) - 1, ZKPROP_INDEX_MAX);
            WriteIntProperty(At(l, kInputValues), (1 << i) - 1, ZKPROP_INDEX_MAX);
            // The mode is an index into kHiddenByMode, so a value outside its three rows must not
            // get past this check.
            if (mode >= 0 && mode <= 2) {
                const bool linearStart = ReadIntProperty(At(l, kGammaMode)) == 1;
                // Relies on kImport being the last position in a LUT's list and on the table
                // having one column per position; a property added to the list needs a column as
                // well.
                for (uint16_t p = 0; p <= kImport; ++p) {
                    bool h = kHiddenByMode[mode][p];
                    if (mode == 1 && p == kGammaStartThreshold)
                        h = !linearStart;
                    SetHidden(At(l, p), h);
                }
                // Direct mode has no calculated table that could be out of date, so its counters
                // stay as they are.
                if (mode <= 1)
                    marks_[static_cast<size_t>(n)].fetch_add(1);
            }
        }
    } catch (const Ezk& e) {
        // The error is only logged and the handler still returns 0, so whoever wrote the property
        // sees no failure. Flags and limits changed before the exception stay changed.
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncLUT::PropertyChanged", e.getMessage().c_str(),
                                   e.getErrorCode());
    }
    return 0;
}

// Marks all LUTs, because the interpolation mode stands above them and applies to each. The
// software path does not depend on the mark: Prepare passes the mode to the filter for every
// request with the step enabled.
int32_t CImageProcFuncLUT::InterpolationModeChanged(uint32_t component) {
    try {
        const uint32_t first = GetFirstChild(Owner(component));
        if (ReadIntProperty(At(first, kLUTEnable)) == 1 && ReadIntProperty(At(first, kLUTMode)) == 0 &&
            ReadIntProperty(At(first, kLUTImplementation)) == 0)
            for (auto& mark : marks_)
                mark.fetch_add(1);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncLUT::InterpolationModeChanged", e.getMessage().c_str(),
                                   e.getErrorCode());
    }
    return 0;
}

// Serves Gamma, GammaAlpha, GammaStartThreshold and GammaInverter; none of them affects other
// components, so marking the LUT is enough.
int32_t CImageProcFuncLUT::GammaValueChanged(uint32_t component) {
    try {
        Mark(component);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncLUT::GammaValueChanged", e.getMessage().c_str(),
                                   e.getErrorCode());
    }
    return 0;
}

// Attached to both InputValues and OutputValues, as a change on either side alters the curve.
int32_t CImageProcFuncLUT::InterpolationValuesChanged(uint32_t component) {
    try {
        Mark(component);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncLUT::InterpolationValuesChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

int32_t CImageProcFuncLUT::GammaModeChanged(uint32_t component) {
    try {
        // The threshold matters only for "LinearStart" (1); with "Standard" (0) it is hidden.
        const bool linearStart = ReadIntProperty(component) == 1;
        SetHidden(At(component, kGammaStartThreshold), !linearStart);
        Mark(component);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncLUT::GammaModeChanged", e.getMessage().c_str(),
                                   e.getErrorCode());
    }
    return 0;
}

int32_t CImageProcFuncLUT::InterpolationValueCountChanged(uint32_t component) {
    try {
        const int32_t n = ReadIntProperty(component);
        // Both arrays are set to the same length so that element k of one always has its partner
        // in the other. Raising ValueCount from 2 to 5 gives five inputs and five outputs.
        CPropertyAccess::SetValueCount(At(component, kOutputValues), n);
        CPropertyAccess::SetValueCount(At(component, kInputValues), n);
        Mark(component);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncLUT::InterpolationValueCountChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

// Collects what the import needs before any file is touched. Unlike the change handlers it returns
// the error code, so the caller of "Import" learns about a failure.
int32_t CImageProcFuncLUT::FileImport(uint32_t method) {
    LUTFileImport t;
    try {
        const uint32_t top = GetFirstChild(TopList(method));
        t.mode = ReadIntProperty(At(top, kLUTMode));
        t.modeText = ReadStringProperty(At(top, kLUTMode));
        t.fileName = ReadStringValue(At(method, kFileName));
        // These four are handles, not values: the import gets the properties themselves, while
        // mode and file name are read here.
        t.valueCount = At(method, kValueCount);
        t.inputValues = At(method, kInputValues);
        t.outputValues = At(method, kOutputValues);
        t.directValues = At(method, kDirectValues);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR while importing LUT file(exception: %s(%d))\n",
                                   "zk::CImageProcFuncLUT::FileImport", e.getMessage().c_str(),
                                   e.getErrorCode());
        return e.getErrorCode();
    }
    return ImportLUTFile(GetLogWriter(), t);
}

// Puts the gamma table of one LUT into the request, calculating it only if something it depends on
// has changed. Tables are cached per LUT list, so requests that use the same setting share one
// calculation.
void CImageProcFuncLUT::GammaTable(uint32_t lutList, int n, uint32_t mapping, CProcHead* request,
                                   CData::HeldTable& held) {
    const uint32_t l = GetFirstChild(lutList);
    // Read before the values, so a change made meanwhile computes again.
    const uint64_t mark = marks_[static_cast<size_t>(n)].load();
    const uint32_t changes = GetComponentParam15(lutList);
    // Held through calculation and copy: a second request waits for the finished table instead of
    // calculating it too, and no table changes while it is being copied.
    std::lock_guard<std::mutex> lock(tablesLock_);
    Table& table = tables_[{lutList, n}];
    // All three have to match. The mapping is compared separately because it is passed in by the
    // caller and is not a property of the LUT's list.
    if (table.mark != mark || table.changes != changes || table.mapping != mapping) {
        LUTGammaSettings s;
        s.gamma = ReadDoubleProperty(At(l, kGamma));
        s.alpha = ReadDoubleProperty(At(l, kGammaAlpha));
        s.mode = ReadIntProperty(At(l, kGammaMode));
        s.threshold = ReadIntProperty(At(l, kGammaStartThreshold));
        s.inverter = ReadIntProperty(At(l, kGammaInverter)) != 0;
        CalculateGammaLUT(table.values, mapping, s);
        // Stores the mark read at the start, not the current one. If the counter goes from 7 to 8
        // during the calculation, the table is filed under 7 and the next call calculates again.
        table.mark = mark;
        table.changes = changes;
        table.mapping = mapping;
        // One counter numbers the tables of all lists, so a version stands for exactly one
        // calculated content and comparing it is enough to recognise a table.
        table.version = ++versions_;
        calculations_.fetch_add(1);
    }
    // A 16-bit table is 256 KiB: copied only when the request holds
    // another one (or its LUT is not the one it was copied into).
    std::vector<int32_t>& target = request->GetLUT(n).values;
    if (held.version == table.version && held.request == request && held.values == target.data() &&
        target.size() == table.values.size())
        return;
    target = table.values;
    // Taken after the assignment, since that may move the vector's storage to a new address.
    held = {table.version, request, target.data()};
}

// Reads the settings into the request's LUTs, switches the filter on or off, runs the base class's
// Prepare and finally sets the filter's modes. With the step disabled only the two kept switches
// are looked at and no LUT is read.
int32_t CImageProcFuncLUT::Prepare(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    CFltLUT& filter = data->filter;
    KeptSettings& kept = data->kept;
    if (!kept.Valid(request)) {
        const uint32_t base = GetRequestPropertyBase(request);
        // The comparisons store 1 or 0, so an implementation value other than 1 counts as
        // hardware.
        kept.values[0] = ReadSettingInt(request, PropertyAt(base, kLUTEnable)) == 1;
        kept.values[1] = ReadSettingInt(request, PropertyAt(base, kLUTImplementation)) == 1;
        kept.Keep(request);
    }
    const bool enabled = kept.values[0] != 0;
    const bool software = kept.values[1] != 0;
    // Stays invalid while the step is disabled; the code below uses it only under enabled.
    const uint32_t base = enabled ? GetRequestPropertyBase(request) : kInvalidHandle;
    bool active = false;
    int32_t mode = 0;
    if (enabled) {
        const uint32_t mapping = static_cast<uint32_t>(
            ReadSettingInt(request, PropertyAt(base, software ? kLUTMappingSoftware : kLUTMappingHardware)));
        const int o = LUTOutputBits(mapping);
        mode = ReadSettingInt(request, PropertyAt(base, kLUTMode));
        const uint32_t luts = PropertyAt(base, kLUTs);
        for (int n = 0; n < kLUTCount; ++n) {
            const uint32_t lut = At(GetFirstChild(luts), static_cast<uint16_t>(n));
            const uint32_t l = GetFirstChild(lut);
            ProcHeadLUT& target = request->GetLUT(n);
            CData::HeldTable& held = data->held[static_cast<size_t>(n)];
            if (mode != 1)
                held = {}; // the values below are no gamma table
            // The software filter gets the input levels in every mode; the interpolated mode then
            // trims and extends them below.
            if (software)
                CPropertyAccess::ReadIntVector(At(l, kInputValues), target.levels);
            if (mode == 0 && software) {
                CPropertyAccess::ReadIntVector(At(l, kOutputValues), target.values);
                // The filter maps the points up to, not including, its last
                // level: one more point behind the last pair maps that pair's
                // input to its output too.
                const size_t pairs = std::min(target.values.size(), target.levels.size());
                // Cuts both arrays to the shorter length, so that no level is left without a
                // value.
                target.values.resize(pairs);
                target.levels.resize(pairs);
                // Calling back() on an empty vector is undefined, so without pairs nothing is
                // appended.
                if (pairs > 0) {
                    // The default points {0, 255} and {255, 0} become the levels {0, 255, 256} and
                    // the values {255, 0, 0}.
                    target.levels.push_back(target.levels.back() + 1);
                    target.values.push_back(target.values.back());
                }
            } else if (mode == 0) {
                // Without the software filter the pairs are expanded into a full table here. Only
                // gamma tables are cached, so this calculation is repeated for every request.
                std::vector<int32_t> in, out;
                CPropertyAccess::ReadIntVector(At(l, kInputValues), in);
                CPropertyAccess::ReadIntVector(At(l, kOutputValues), out);
                CalculateInterpolatedLUT(target.values, mapping,
                                         ReadIntProperty(PropertyAt(base, kLUTInterpolationMode)),
                                         ReadIntProperty(At(l, kValueCount)), in, out);
            } else if (mode == 1) {
                GammaTable(lut, n, mapping, request, held);
            } else if (mode == 2) {
                CPropertyAccess::ReadIntVector(At(l, kDirectValues), target.values);
                // One entry of 1 << o follows the values read: with 8 input and 8 output bits that
                // makes 256 values and then 256, the first number above the output range.
                target.values.push_back(1 << o);
            }
        }
        // Only the software path activates the filter; with hardware the tables are left in the
        // request and the filter stays inactive.
        if (software) {
            SetFormatList(request, filter.GetSupportedFormats(), data->previousFormats);
            active = true;
        }
    }
    // The step is counted among those needing an output buffer only if SetActive returns true, and
    // this happens before the base class's Prepare runs.
    if (filter.SetActive(active))
        ++request->GetChainData().outputBufferSteps;
    // A non-zero status ends the preparation here, before the filter's modes are updated.
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    if (enabled) {
        filter.SetMode(static_cast<uint32_t>(mode));
        filter.SetInterpolationMode(
            static_cast<uint32_t>(ReadIntProperty(PropertyAt(base, kLUTInterpolationMode))));
    }
    return 0;
}

// Fetches the data without RequestData, which would throw: a request for which this step has no
// data skips the filter and still goes on to the next element.
int32_t CImageProcFuncLUT::Execute(CProcHead* request) {
    auto* data = static_cast<CData*>(GetRequestData(request));
    if (data)
        ExecuteFilter(this, request, data->filter);
    return ExecuteNext(request);
}

} // namespace zk
