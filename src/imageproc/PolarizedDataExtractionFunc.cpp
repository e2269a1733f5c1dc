/*
 * Publishes the settings of a step that re-arranges or reduces pixel windows, and carries them
 * into the filter held by each request. The constructor builds the property list and binds two
 * handlers: one shows or hides properties by enable and mode, the other ties the channel index to
 * the window size. Prepare must run before Execute, because it alone switches the filter on or
 * off, fills its settings and changes the chain's pixel format. Execute then runs that filter and
 * hands the request on. The filters share one work layout, whose buffer Close gives up.
 */
#include "imageproc/PolarizedDataExtractionFunc.h"

#include "driver/Driver.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "filters/FltPixelProcessingBase.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "imageproc/GeometryStepSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zk {
namespace {

using namespace geometry;
using Step = CImageProcFuncPolarizedDataExtraction;

// Plain function in the shape the store calls, forwarding to the member function. It is noexcept,
// so an exception leaving it would end the process; PropertyChanged therefore catches store
// failures itself.
int32_t PropertyHandler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&Step::PropertyChanged, c, p, n, r);
}

int32_t WindowHandler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&Step::WindowChanged, c, p, n, r);
}

const char kModeDoc[] =
    "Defines the way the data will be processed. In 'Vertical' mode the channels will be re-arranged one "
    "after "
    "the other thus the resulting image will have a reduced width but 'window width' times more lines then "
    "the "
    "input image. In 'Horizontal' mode, the resulting image will have a reduced height but 'window height' "
    "times more pixels per line. In 'ExtractSingle' only one selectable pixel from a user defined window "
    "will "
    "be extracted and forwarded. In 'MinimumValue' the pixel with the minimum value from a user defined "
    "window "
    "will be extracted an forwarded. In 'MeanValue' mode the mean value of all pixels within certain limits "
    "will be calculated and forwarded from a user defined window. In '2By2' mode the resulting image will "
    "have "
    "the same dimensions as the input image but the pixels of a 2 by 2 region will be rearranged into 2 by 2 "
    "macro blocks. In 'DegreeOfPolarization' mode the degree of the polarization in the image is visualized. "
    "In 'AngleOfPolarization' mode the angle of the polarization in the image is visualized. In "
    "'PseudoColorRepresentation' mode the degree and the angle of the polarization in the image are used to "
    "generate a pseudo-color image to visualize the degree and angle of the polarization in the image. ";

} // namespace

// The list has to exist before its properties, and the properties before the handlers are attached
// to their handles. As created, the step is off, in mode Vertical, with a 2 by 2 window, channel
// index 0 and limits 0 to 255.
Step::CImageProcFuncPolarizedDataExtraction(CDriver* driver)
    : CImageProcFunc(driver, "PolarizedDataExtraction", slImageProcessing)
    , workLayout_(ibpfMono8) {
    const uint32_t list = CreateStepList(
        "PolarizedDataExtraction", kPosition,
        "Features of this filter will allow to extract or re-arrange pixel data of various "
        "multi-channel formats as well as from image sensors fitted with polarization filters into "
        "a single channel buffer");
    // Only fills in a definition; nothing reaches the store until CreateStepProperty is called
    // with it. That leaves room to add a range or a representation first.
    auto property = [&](uint16_t index, const char* name, uint32_t flags, double value,
                        std::vector<std::pair<std::string, int32_t>> entries, const char* doc) {
        PropertyDefinition d;
        d.index = index;
        d.name = name;
        d.flags = flags;
        d.defaultValue = value;
        d.translations = std::move(entries);
        d.documentation = doc;
        return d;
    };
    // Takes the definition by value and returns the changed copy, so it can wrap a call to
    // property directly.
    auto limited = [&](PropertyDefinition d, double minimum, double maximum) {
        d.limited = true;
        d.minimum = minimum;
        d.maximum = maximum;
        return d;
    };
    PropertyDefinition enable = property(kEnable, "PolarizedDataExtractionEnable", 7, 0,
                                         {{"On", 1}, {"Off", 0}}, "Enables the filter");
    enable.representation = 3;
    const uint32_t enableProperty = CreateStepProperty(enable);
    // The numbers matter, not the order of the entries: 7 stands before 6 here. Prepare passes the
    // number unchanged to the filter, and PropertyChanged compares it with 2, 3 and 4, so
    // renumbering an entry means changing those places too.
    const uint32_t mode = CreateStepProperty(property(kMode, "PolarizedDataExtractionMode", 23, 0,
                                                      {{"Vertical", 0},
                                                       {"Horizontal", 1},
                                                       {"ExtractSingle", 2},
                                                       {"MinimumValue", 3},
                                                       {"MeanValue", 4},
                                                       {"2By2", 5},
                                                       {"DegreeOfPolarization", 7},
                                                       {"AngleOfPolarization", 6},
                                                       {"PseudoColorRepresentation", 8}},
                                                      kModeDoc));
    const uint32_t width = CreateStepProperty(limited(
        property(kWindowWidth, "PolarizedDataExtractionWindowWidth", 23, 2, {},
                 "Defines the width of the window to be considered as a single region. For modes working "
                 "with a fixed window width this property will be invisible."),
        1, 4));
    const uint32_t height = CreateStepProperty(
        limited(property(kWindowHeight, "PolarizedDataExtractionWindowHeight", 23, 2, {},
                         "Defines the height of the window to be considered as a single region. For modes "
                         "working with a fixed window height this property will be invisible."),
                1, 4));
    // The range 0 to 3 fits the default window of 2 by 2 pixels. WindowChanged moves the maximum
    // when the window changes, up to 15 for the largest window of 4 by 4.
    const uint32_t index = CreateStepProperty(limited(
        property(kChannelIndex, "PolarizedDataExtractionChannelIndex", 279, 0, {},
                 "If 'PolarizedDataExtractionMode' is set to 'ExtractSingle' this property will define "
                 "which pixel from a given window(default: 2 by 2) shall be extracted."),
        0, 3));
    WriteIntProperty(index, 0, ZKPROP_INDEX_DEFAULT);
    const uint32_t interpolation = CreateStepProperty(property(
        kInterpolationMode, "PolarizedDataExtractionInterpolationMode", 23, 0, {{"Off", 0}, {"Linear", 1}},
        "Defines the interpolation mode for the data extraction. Everything different from 'Off' will "
        "result in a larger output image. Interpolation will be applied to a "
        "'PolarizedDataExtractionWindow' of 2 by 2 only."));
    CreateStepProperty(
        limited(property(kLowerLimit, "PolarizedDataExtractionLowerLimit", 23, 0, {},
                         "If 'PolarizedDataExtractionMode' is set to 'MeanValue' this property will "
                         "define the minimum value for a pixel to be taken into account for the "
                         "mean calculation."),
                0, 65535));
    // The default of 255 is the largest 8-bit value, while the range reaches 65535 for 16-bit
    // data. With deeper formats the default therefore lies well below the brightest possible
    // pixel.
    CreateStepProperty(
        limited(property(kUpperLimit, "PolarizedDataExtractionUpperLimit", 23, 255, {},
                         "If 'PolarizedDataExtractionMode' is set to 'MeanValue' this property will "
                         "define the maximum value for a pixel to be taken into account for the "
                         "mean calculation."),
                0, 65535));
    SetTreeVisibility(list, 1);
    CreateHandlerMethod("PolarizedDataExtractionPropertyChangedHandler@ii", &PropertyHandler);
    for (const uint32_t h : {enableProperty, mode, interpolation})
        AttachHandler(h);
    // The window handler is a second method with its own handle, kept in windowHandler_. It is
    // bound to the raw address of this step, so the step must stay at that address while the
    // method can be called.
    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    instance.v.p = this;
    CreateMethodInList(GetDriver()->GetCallbacksList(), windowHandler_,
                       "PolarizedDataExtractionWindowChangedHandler@ii", &WindowHandler, instance, 1, 1,
                       0xFFFF);
    // Width and height share one handler because the index limit depends on their product.
    ApplyComponentOperation3(width, windowHandler_, 0);
    ApplyComponentOperation3(height, windowHandler_, 0);
}

Step::~CImageProcFuncPolarizedDataExtraction() = default;

// Each call makes a new filter object, but all of them receive the address of the same work
// layout. The step must therefore outlive any use of that layout by a request's filter.
CFuncObj::CFuncObjData* Step::CreateData() {
    return new CData(*this, &workLayout_);
}

CFltPolarizedDataExtraction& Step::Filter(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    return data->filter;
}

// Starts from the component that changed and finds its neighbours through the first entry of the
// same list, so it acts on the list that was written to. For example, enable 1 with mode 4 shows
// the mode and both limits and hides the interpolation and the channel index. The enable switch
// itself is never hidden here.
int32_t Step::PropertyChanged(uint32_t component) {
    try {
        const uint32_t first = FirstOfOwner(component);
        const bool enabled = ReadIntProperty(At(first, kEnable)) != 0;
        const int32_t mode = ReadIntProperty(At(first, kMode));
        SetHidden(At(first, kMode), !enabled);
        // Modes below 3 are Vertical, Horizontal and ExtractSingle.
        SetHidden(At(first, kInterpolationMode), !(enabled && mode < 3));
        SetHidden(At(first, kChannelIndex), !(enabled && mode == 2));
        SetHidden(At(first, kLowerLimit), !(enabled && mode == 4));
        SetHidden(At(first, kUpperLimit), !(enabled && mode == 4));
    } catch (const Ezk& e) {
        // A failure part way leaves the properties not yet reached with their former visibility.
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncPolarizedDataExtraction::PropertyChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

int32_t Step::WindowChanged(uint32_t component) {
    try {
        const uint32_t first = FirstOfOwner(component);
        const int32_t w = ReadIntProperty(At(first, kWindowWidth));
        const int32_t h = ReadIntProperty(At(first, kWindowHeight));
        const uint32_t index = At(first, kChannelIndex);
        // The index counts from 0, so a 3 by 2 window gives 5. The lower bound of 0 keeps the
        // maximum from turning negative if a side were 0.
        const int32_t maximum = std::max(w * h - 1, 0);
        // Compared first so that a limit that is already right is not written again; windows of 1
        // by 4 and 2 by 2, for instance, both give 3.
        if (ReadIntProperty(index, ZKPROP_INDEX_MAX) != maximum)
            WriteIntProperty(index, maximum, ZKPROP_INDEX_MAX);
        // A smaller window must not leave the index pointing outside it.
        if (ReadIntProperty(index) > maximum)
            WriteIntProperty(index, maximum);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncPolarizedDataExtraction::WindowChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

// Works in a fixed order: narrow the formats, run the base Prepare, switch the filter, fill its
// settings, then change the chain's format. A failing base Prepare returns before the filter or
// the step count is touched.
int32_t Step::Prepare(CProcHead* request) {
    CData& data = RequestData<CData>(request);
    CFltPolarizedDataExtraction& filter = data.filter;
    const bool enabled = KeptSettingInt(request, data.kept, kEnable) == 1;
    if (enabled) {
        // The call needs a place for the list it replaces; this step has no further use for it, so
        // a local is enough.
        std::vector<int32_t> previous;
        SetFormatList(request, {filter.GetSupportedFormats().begin(), filter.GetSupportedFormats().end()},
                      previous);
    }
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    ProcHeadChainData& chain = request->GetChainData();
    // Called with false as well, since the filter stays in the request's data and could still be
    // active from an earlier use. The count goes up only when SetActive returns true.
    if (filter.SetActive(enabled))
        ++chain.outputBufferSteps;
    // A disabled step stops here: the filter keeps its old settings and the chain keeps its pixel
    // format.
    if (!enabled)
        return 0;
    CFltPolarizedDataExtraction::Settings& s = filter.settings;
    s.mode = static_cast<uint32_t>(ReadIntProperty(GetRequestProperty(request, kMode)));
    // Both sides are raised to at least 1. Otherwise the remainder and division by w below could
    // divide by zero, and the upper bound given to std::clamp could fall below its lower bound,
    // which is undefined.
    const int32_t w = std::max(ReadIntProperty(GetRequestProperty(request, kWindowWidth)), 1);
    const int32_t h = std::max(ReadIntProperty(GetRequestProperty(request, kWindowHeight)), 1);
    // The index counts the window's pixels line by line; one outside the
    // window is taken as its last pixel.
    const int32_t c = std::clamp(ReadIntProperty(GetRequestProperty(request, kChannelIndex)), 0, w * h - 1);
    s.interpolationMode =
        static_cast<uint32_t>(ReadIntProperty(GetRequestProperty(request, kInterpolationMode)));
    s.windowWidth = w;
    s.windowHeight = h;
    // Splits the index into column and row. In a 3 by 2 window index 4 gives column 1, row 1; an
    // index of 9 was clamped to 5 and gives column 2, row 1.
    s.channelX = c % w;
    s.channelY = c / w;
    s.lowerLimit = static_cast<uint32_t>(ReadIntProperty(GetRequestProperty(request, kLowerLimit)));
    s.upperLimit = static_cast<uint32_t>(ReadIntProperty(GetRequestProperty(request, kUpperLimit)));
    // Comes after the base Prepare, so that call still works with the format that enters this
    // step.
    chain.currentPixelFormat = CFltPixelProcessingBase::GetMonoFormat(chain.currentPixelFormat);
    return 0;
}

// The enable switch is not tested here; Prepare has already handed it to the filter through
// SetActive. The status returned is that of the rest of the chain.
int32_t Step::Execute(CProcHead* request) {
    ExecuteFilter(this, request, Filter(request));
    return ExecuteNext(request);
}

// Gives up only the buffer. The layout object stays, because the requests' filters hold its
// address.
void Step::Close() {
    workLayout_.UnlockBuffer();
}

} // namespace zk
