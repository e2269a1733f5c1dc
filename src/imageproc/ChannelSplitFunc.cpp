/*
 * Turns a multi-channel image into a mono buffer by driving a per-request CFltChannelSplit from
 * four properties. The constructor publishes the properties, and a change handler hides those that
 * have no effect under the current settings. Prepare copies the settings into the request's filter
 * and announces the mono format to the steps behind. SetupRequestBuffer and Execute work from that
 * same filter and read no property themselves, so both depend on Prepare having run for the
 * request.
 */
#include "imageproc/ChannelSplitFunc.h"

#include "driver/Driver.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "imageproc/GeometryStepSupport.h"

#include <string>
#include <vector>

namespace zk {
namespace {

using namespace geometry;

int32_t Handler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&CImageProcFuncChannelSplit::PropertyChanged, c, p, n, r);
}

} // namespace

CImageProcFuncChannelSplit::CImageProcFuncChannelSplit(CDriver* driver)
    : CImageProcFunc(driver, "ChannelSplit", slImageProcessing) {
    const uint32_t list = CreateStepList("ChannelSplit", kPosition,
                                         "Features of this filter will allow to re-arrange pixel data of "
                                         "various multi-channel formats into a single channel buffer");
    auto property = [&](uint16_t index, const char* name, uint32_t flags,
                        std::vector<std::pair<std::string, int32_t>> entries, int32_t representation,
                        const char* doc) {
        PropertyDefinition d;
        d.index = index;
        d.name = name;
        d.flags = flags;
        d.translations = std::move(entries);
        d.representation = representation;
        d.documentation = doc;
        return d;
    };
    const uint32_t enable = CreateStepProperty(
        property(kEnable, "ChannelSplitEnable", 7, {{"On", 1}, {"Off", 0}}, 3, "Enables the filter"));
    const uint32_t mode = CreateStepProperty(property(
        kMode, "ChannelSplitMode", 23, {{"Vertical", 0}, {"Horizontal", 1}, {"ExtractSingle", 2}}, -1,
        "Defines the way the data will be processed. In 'Vertical' mode the channels will be re-arranged one "
        "after the other thus the resulting image will have the same width but 'channel count' times more "
        "lines then the input image. In 'Horizontal' mode, the resulting image will have the same height but "
        "'channel count' times more pixels per line. In 'ExtractSingle' only one selectable channel will be "
        "extracted and forwarded."));
    // Held in a variable so that the range 0 to 3, four channels counted from zero, is in place
    // before the property is created.
    PropertyDefinition index = property(kChannelIndex, "ChannelSplitChannelIndex", 23, {}, -1,
                                        "If 'ChannelSplitMode' is set to 'ExtractSingle' this property will "
                                        "define which channel shall be extracted.");
    index.limited = true;
    index.minimum = 0;
    index.maximum = 3;
    CreateStepProperty(index);
    CreateStepProperty(
        property(kDeinterlace, "ChannelSplitDeinterlaceEnable", 7, {{"On", 1}, {"Off", 0}}, 3,
                 "Enables deinterlacing within this filter. If Active odd and even lines within "
                 "the image will also be split(for Bayer data every 2 lines will be considered "
                 "to belong to one frame)"));
    SetTreeVisibility(list, 1);
    CreateHandlerMethod("ChannelSplitPropertyChangedHandler@ii", &Handler);
    // These two settings alone decide what PropertyChanged hides, so a write to the channel index
    // or the deinterlacing needs no handler.
    AttachHandler(enable);
    AttachHandler(mode);
}

CImageProcFuncChannelSplit::~CImageProcFuncChannelSplit() = default;

CFuncObj::CFuncObjData* CImageProcFuncChannelSplit::CreateData() {
    return new CData(*this);
}

// The filter lives in the request's own data, so the settings Prepare stores for one request do
// not affect another.
CFltChannelSplit& CImageProcFuncChannelSplit::Filter(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    return data->filter;
}

// Derives each flag anew from the stored values, so the order of earlier writes does not matter.
// With the filter on and mode 0 (Vertical), mode and deinterlacing show while the channel index is
// hidden; with the filter off all three are hidden.
int32_t CImageProcFuncChannelSplit::PropertyChanged(uint32_t component) {
    try {
        const uint32_t first = FirstOfOwner(component);
        const bool enabled = ReadIntProperty(At(first, kEnable)) != 0;
        const bool single = ReadIntProperty(At(first, kMode)) == CFltChannelSplit::csmExtractSingle;
        SetHidden(At(first, kMode), !enabled);
        SetHidden(At(first, kChannelIndex), !enabled || !single);
        SetHidden(At(first, kDeinterlace), !enabled);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncChannelSplit::PropertyChanged", e.getMessage().c_str(),
                                   e.getErrorCode());
    }
    return 0;
}

// The order matters: the accepted formats are set before the base class's Prepare, and the
// arriving format is read after it but before this step replaces it with the mono one. A nonzero
// status from the base ends the method before any filter setting changes.
int32_t CImageProcFuncChannelSplit::Prepare(CProcHead* request) {
    CData& data = RequestData<CData>(request);
    CFltChannelSplit& filter = data.filter;
    const bool enabled = KeptSettingInt(request, data.kept, kEnable) == 1;
    if (enabled) {
        std::vector<int32_t> previous;
        SetFormatList(request, {filter.GetSupportedFormats().begin(), filter.GetSupportedFormats().end()},
                      previous);
    }
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    ProcHeadChainData& chain = request->GetChainData();
    // Whether the filter needs a buffer of its own depends on the arriving
    // format, so the filter learns it before it is counted.
    if (enabled)
        filter.inputFormat = chain.currentPixelFormat;
    // Runs for a disabled step too, so that a filter left active by an earlier Prepare is switched
    // off. Only a true result adds to the chain's count.
    if (filter.SetActive(enabled))
        ++chain.outputBufferSteps;
    if (!enabled)
        return 0;
    const int32_t deinterlace = ReadIntProperty(GetRequestProperty(request, kDeinterlace));
    filter.channelIndex = ReadIntProperty(GetRequestProperty(request, kChannelIndex));
    filter.mode = ReadIntProperty(GetRequestProperty(request, kMode));
    filter.deinterlace = deinterlace == 1;
    chain.currentPixelFormat = CFltPixelProcessingBase::GetMonoFormat(chain.currentPixelFormat);
    return 0;
}

int32_t CImageProcFuncChannelSplit::SetupRequestBuffer(CProcHead* request) {
    CFltChannelSplit& filter = Filter(request);
    CImageLayout2D* layout = request->GetImageLayout();
    if (filter.IsActive() && layout) {
        // Size and mono format are both derived from the layout as it arrives, before
        // InstallLayoutBuffer changes it. By the mode's documentation a 640x480 image with three
        // channels becomes 640x1440 in Vertical and 1920x480 in Horizontal mode.
        int width = 0, height = 0;
        filter.GetOutputDimension(layout, &width, &height);
        GetDriver()->InstallLayoutBuffer(layout,
                                         CFltPixelProcessingBase::GetMonoFormat(layout->GetPixelFormat()),
                                         width, height, 0, 0, 0, 0, false);
    }
    return CFuncObj::SetupRequestBuffer(request);
}

// The returned status comes from the rest of the chain, not from the filter.
int32_t CImageProcFuncChannelSplit::Execute(CProcHead* request) {
    ExecuteFilter(this, request, Filter(request));
    return ExecuteNext(request);
}

} // namespace zk
