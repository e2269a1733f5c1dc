/*
 * Publishes the watermark settings as properties and carries them into a filter that draws on the
 * image. The constructor builds the property list and then attaches one handler, which shows or
 * hides dependent properties when the enable switch or a mode is written. Prepare copies the
 * stored values into the filter kept in the request's data, and Execute runs that same filter
 * before passing the request on. Prepare has to come first, because Execute reads no setting
 * itself.
 */
#include "imageproc/WatermarkFunc.h"

#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "imageproc/GeometryStepSupport.h"

#include <string>
#include <vector>

namespace zk {
namespace {

using namespace geometry;

// Forwards a property callback to PropertyChanged. The constructor registers it by name before
// AttachHandler ties any property to it.
int32_t Handler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&CImageProcFuncWatermark::PropertyChanged, c, p, n, r);
}

} // namespace

CImageProcFuncWatermark::CImageProcFuncWatermark(CDriver* driver)
    : CImageProcFunc(driver, "WatermarkGenerator", slImageProcessing) {
    CreateHandlerMethod("WatermarkPropHandler@ii", &Handler);
    const uint32_t list = CreateStepList("WatermarkGenerator", kPosition,
                                         "Features of this filter will allow to add a watermark to an image");
    // Fields not set here keep the defaults of PropertyDefinition, so a caller can still add
    // limits, a count or a format before CreateStepProperty gets the definition.
    auto property = [&](uint16_t index, const char* name, double value,
                        std::vector<std::pair<std::string, int32_t>> entries, const char* doc) {
        PropertyDefinition d;
        d.index = index;
        d.name = name;
        d.defaultValue = value;
        d.translations = std::move(entries);
        d.documentation = doc;
        return d;
    };
    // Takes the definition by value and returns the changed copy, so it can wrap a call of
    // 'property' directly.
    auto limited = [&](PropertyDefinition d, double minimum, double maximum) {
        d.limited = true;
        d.minimum = minimum;
        d.maximum = maximum;
        return d;
    };
    PropertyDefinition enable =
        property(kEnable, "WatermarkEnable", 0, {{"On", 1}, {"Off", 0}}, "Enables the filter");
    enable.representation = 3;
    const uint32_t enableProperty = CreateStepProperty(enable);
    CreateStepProperty(
        property(kLayout, "WatermarkLayout", 0, {{"Cross-hair", 0}},
                 "Allows the selection of the layout for the watermark to be added to the image"));
    const uint32_t positionMode = CreateStepProperty(
        property(kPositionMode, "WatermarkPositionMode", 0, {{"Centered", 0}, {"User", 1}},
                 "Allows the selection of the position for the watermark to be added to the image"));
    CreateStepProperty(
        limited(property(kPositionUserX, "WatermarkPositionUserX", 0, {},
                         "When 'WatermarkPositionMode' is set to 'User' this property defines the "
                         "X-position of the watermark"),
                0, 2147483647.0));
    CreateStepProperty(
        limited(property(kPositionUserY, "WatermarkPositionUserY", 0, {},
                         "When 'WatermarkPositionMode' is set to 'User' this property defines the "
                         "Y-position of the watermark"),
                0, 2147483647.0));
    const uint32_t colorMode = CreateStepProperty(property(
        kColorMode, "WatermarkColorMode", 0, {{"Standard", 0}, {"Inverted", 1}, {"User", 2}},
        "This property defines how the watermark is generated. 'Standard' will add 25% of the current pixel "
        "formats value range to each pixel belonging to the watermark(this can result in clipping effects), "
        "'Inverted' will invert all pixels in the image belonging to the watermark and 'User' will replace "
        "all "
        "pixels by a user defined value"));
    PropertyDefinition colors =
        limited(property(kColorUser, "WatermarkColorUser", 0, {},
                         "This property defines a custom intensity per channel for the "
                         "watermark. Values larger than the max. value of the "
                         "corresponding channel will get truncated"),
                0, 65535);
    colors.count = 4;
    colors.flags = 71;
    // Four hex digits cover the whole range up to 65535 (0xffff); 255 is written as 0x00ff.
    colors.format = "0x%04x";
    const uint32_t colorProperty = CreateStepProperty(colors);
    // One intensity per channel, 0 until set.
    for (int32_t c = 1; c < 4; ++c)
        WriteIntProperty(colorProperty, 0, c);
    const uint32_t thicknessMode = CreateStepProperty(
        property(kThicknessMode, "WatermarkThicknessMode", 0, {{"Standard", 0}, {"User", 1}},
                 "Allows the selection of the thickness for the watermark to be added to the image"));
    CreateStepProperty(
        limited(property(kThicknessUser, "WatermarkThicknessUser", 1, {},
                         "When 'WatermarkThicknessMode' is set to 'User' this property defines the "
                         "thickness of the watermark"),
                1, 500));
    SetTreeVisibility(list, 1);
    // Only the properties that decide the visibility of others get the handler. This comes last
    // because PropertyChanged reads and hides their siblings, which must all exist by then.
    for (const uint32_t h : {enableProperty, positionMode, colorMode, thicknessMode})
        AttachHandler(h);
}

CImageProcFuncWatermark::~CImageProcFuncWatermark() = default;

CFuncObj::CFuncObjData* CImageProcFuncWatermark::CreateData() {
    // The filter is a member of this data object, so its settings belong to one request's data and
    // not to the step object.
    return new CData(*this);
}

CFltWatermark& CImageProcFuncWatermark::Filter(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    return data->filter;
}

int32_t CImageProcFuncWatermark::PropertyChanged(uint32_t component) {
    try {
        // The handler may be called for any of the attached properties. From the first entry of
        // the list, At reaches each sibling by its index.
        const uint32_t first = FirstOfOwner(component);
        const bool hidden = ReadIntProperty(At(first, kEnable)) == 0;
        // WatermarkEnable itself is never hidden here, otherwise a disabled filter could not be
        // switched on again.
        for (const uint16_t p : {kLayout, kPositionMode, kColorMode, kThicknessMode})
            SetHidden(At(first, p), hidden);
        // A user value is visible only while the filter is on and its mode selects it. With enable
        // 1, position mode 1 and colour mode 0, both positions show and WatermarkColorUser is
        // hidden.
        const bool userPosition = ReadIntProperty(At(first, kPositionMode)) == 1;
        SetHidden(At(first, kPositionUserX), hidden || !userPosition);
        SetHidden(At(first, kPositionUserY), hidden || !userPosition);
        SetHidden(At(first, kColorUser), hidden || ReadIntProperty(At(first, kColorMode)) != 2);
        SetHidden(At(first, kThicknessUser), hidden || ReadIntProperty(At(first, kThicknessMode)) != 1);
    } catch (const Ezk& e) {
        // An Ezk ends the update midway: visibility already changed stays changed, and the caller
        // still gets 0.
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncWatermark::PropertyChanged", e.getMessage().c_str(),
                                   e.getErrorCode());
    }
    return 0;
}

int32_t CImageProcFuncWatermark::Prepare(CProcHead* request) {
    CData& data = RequestData<CData>(request);
    CFltWatermark& filter = data.filter;
    const bool enabled = KeptSettingInt(request, data.kept, kEnable) == 1;
    if (enabled) {
        // Only an enabled step sets a format list; a disabled one leaves the request's formats
        // alone.
        std::vector<int32_t> previous;
        SetFormatList(request, {filter.GetSupportedFormats().begin(), filter.GetSupportedFormats().end()},
                      previous);
    }
    if (filter.SetActive(enabled))
        ++request->GetChainData().outputBufferSteps;
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    // A disabled step still goes through the base Prepare above, but the filter's drawing values
    // stay as they were.
    if (!enabled)
        return 0;
    // Read after the base Prepare, so the filter gets the format the chain data holds then, not
    // the one from before that call.
    filter.SetOutputFormat(request->GetChainData().currentPixelFormat);
    filter.layout = ReadIntProperty(GetRequestProperty(request, kLayout));
    filter.positionMode = ReadIntProperty(GetRequestProperty(request, kPositionMode));
    filter.userX = ReadIntProperty(GetRequestProperty(request, kPositionUserX));
    filter.userY = ReadIntProperty(GetRequestProperty(request, kPositionUserY));
    filter.colorMode = ReadIntProperty(GetRequestProperty(request, kColorMode));
    if (filter.colorMode == 2) {
        const uint32_t colors = GetRequestProperty(request, kColorUser);
        // A setting may hold fewer values; the missing channels keep theirs.
        std::vector<int32_t> values;
        CPropertyAccess::ReadIntVector(colors, values, 0, -1);
        // Anything beyond four values is cut off, in line with the property's count of 4.
        if (values.size() > 4)
            values.resize(4);
        filter.SetChannelColors(values);
    }
    filter.thicknessMode = ReadIntProperty(GetRequestProperty(request, kThicknessMode));
    // Standard mode means a thickness of 1 whatever the user property holds; a stored 20 counts
    // only when the mode is 1.
    filter.thickness =
        filter.thicknessMode == 1 ? ReadIntProperty(GetRequestProperty(request, kThicknessUser)) : 1;
    return 0;
}

int32_t CImageProcFuncWatermark::Execute(CProcHead* request) {
    // There is no test of the enable setting here, since Prepare has already passed it on through
    // SetActive.
    ExecuteFilter(this, request, Filter(request));
    return ExecuteNext(request);
}

} // namespace zk
