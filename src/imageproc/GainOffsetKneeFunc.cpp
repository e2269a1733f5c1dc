/*
 * Applies a gain and an offset per channel, plus one master offset, to the images of a request.
 * The settings form a tree: the step's list holds the switch, the master offset and a list of four
 * channel lists. Prepare walks this tree by handle arithmetic, so the positions given at creation
 * must match the ones used for reading. It stores the values in the request's own filter, which
 * Execute then runs before passing the request on. The handler of the switch hides or shows the
 * rest of the tree and does not touch any filter.
 */
#include "imageproc/GainOffsetKneeFunc.h"

#include "driver/EDriver.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

#include <string>
#include <vector>

namespace zk {
namespace {

constexpr uint32_t kHidden = 16;

// Builds a sibling's handle by replacing the low 16 bits, which hold the position in the list. For
// example, 0x00120005 with position 2 gives 0x00120002. The result is a handle even if nothing
// stands at that position.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

int32_t Handler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&CImageProcFuncGainOffsetKnee::PropertyChanged, c, p, n, r);
}

const char* const kChannelTexts[4] = {
    "GREY channel for MONO images, the RED channel for RGB or Bayer images or the Y channel for YUV images",
    "GREEN channel for RGB images, the GREEN channel of the RED-GREEN lines for Bayer images or the U "
    "channel "
    "for YUV images",
    "BLUE channel for RGB or Bayer images or the V channel for YUV images",
    "GREEN channel of the BLUE-GREEN lines for Bayer images",
};

// Creates a floating-point property at a fixed position of the list and returns its handle. The
// range and the step are written before the value.
uint32_t NewDouble(uint32_t list, const char* name, uint16_t index, const char* format, double minimum,
                   double maximum, double step, double value) {
    uint32_t h = kInvalidHandle;
    CreateProperty(list, h, name, ZKPROP_KIND_DOUBLE, 7, 1, format, index);
    WriteDoubleProperty(h, minimum, ZKPROP_INDEX_MIN);
    WriteDoubleProperty(h, maximum, ZKPROP_INDEX_MAX);
    WriteDoubleProperty(h, step, ZKPROP_INDEX_STEP);
    WriteDoubleProperty(h, value);
    SetComponentVisibility(h, 1);
    return h;
}

// Sets or clears the hidden flag of `first` and every sibling after it,
// and of everything inside the lists among them.
void SetTreeHidden(uint32_t first, bool hidden) {
    // The walk begins at the given component, not at the start of its list, so siblings in front
    // of it keep their flag. Lists are flagged themselves and then entered by recursion; an
    // invalid first handle ends the loop at once.
    for (uint32_t h = first; h != kInvalidHandle && IsComponentValid(h); h = GetNextSibling(h)) {
        ChangeComponentFlags(h, hidden ? 1 : 0, kHidden);
        if ((GetComponentType(h) & ZKPROP_TYPE_LIST) != 0)
            SetTreeHidden(GetFirstChild(h), hidden);
    }
}

} // namespace

CImageProcFuncGainOffsetKnee::CData::CData(CImageProcFuncGainOffsetKnee& step)
    : filter(new CFltGainOffsetKnee()) {
    // The filters of all requests report to the one statistics object of the step, which therefore
    // has to outlive their use.
    filter->SetSkippedBufferStatistics(&step.GetSkippedBufferStatistics());
}

CImageProcFuncGainOffsetKnee::CData::~CData() {
    // The data object owns the filter that its constructor allocated.
    delete filter;
}

CImageProcFuncGainOffsetKnee::CImageProcFuncGainOffsetKnee(CDriver* driver)
    : CImageProcFunc(driver, "GainOffsetKnee", slImageProcessing) {
    CreateHandlerMethod("GainOffsetKneePropHandler@ii", &Handler);
    const uint32_t list = CreateStepList("GainOffsetKnee", kPosition,
                                         "Features of this filter will allow to apply different gains, "
                                         "offsets and knee points to all channels "
                                         "of an image");
    SetComponentVisibility(list, 1);
    PropertyDefinition enable;
    enable.index = kEnable;
    enable.name = "GainOffsetKneeEnable";
    enable.documentation = "Enables the filter";
    enable.translations = {{"On", 1}, {"Off", 0}};
    enable.visibility = 1;
    enable.representation = 3;
    const uint32_t enableHandle = CreateStepProperty(enable);
    const uint32_t master =
        NewDouble(list, "GainOffsetKneeMasterOffset_pc", kMasterOffset, "%.2f %%", -100.0, 100.0, 0.05, 0.0);
    SetComponentDocString(master, "Defines the master offset(in percent) of this filter");
    uint32_t channels = kInvalidHandle;
    CreateList(list, channels, "GainOffsetKneeChannels", 0, 3, kChannels);
    SetComponentVisibility(channels, 1);
    SetComponentDocString(channels,
                          "Defines the channel to which the different gains, offsets and knee points "
                          "should be applied to");
    // The loop counter serves as both the name suffix and the position in the channel list.
    // Prepare depends on this when it reaches a channel by its number.
    for (uint16_t c = 0; c < kChannelCount; ++c) {
        uint32_t channel = kInvalidHandle;
        CreateList(channels, channel, "Channel-" + std::to_string(c), 0, 3, c);
        SetComponentVisibility(channel, 1);
        const std::string text =
            std::string("Parameters in this list will be applied to the ") + kChannelTexts[c];
        SetComponentDocString(channel, text);
        SetComponentAttribute25(channel, text);
        NewDouble(channel, "Gain", kGain, "%.4f", 0.0, 10.0, 0.0625, 1.0);
        NewDouble(channel, "Offset_pc", kOffset, "%.2f %%", -100.0, 100.0, 0.05, 0.0);
    }
    // Attached last, when the components that the handler hides or shows exist.
    AttachHandler(enableHandle);
}

CImageProcFuncGainOffsetKnee::~CImageProcFuncGainOffsetKnee() = default;

CFuncObj::CFuncObjData* CImageProcFuncGainOffsetKnee::CreateData() {
    return new CData(*this);
}

int32_t CImageProcFuncGainOffsetKnee::Prepare(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    CFltGainOffsetKnee& filter = *data->filter;
    KeptSettings& kept = data->kept;
    const bool enabled = KeptSettingInt(request, kept, kEnable) == 1;
    // Narrowing happens before CFuncObj::Prepare, while the output format is taken from the chain
    // after it.
    if (enabled)
        SetFormatList(request, filter.GetSupportedFormats(), data->previousFormats);
    if (filter.SetActive(enabled))
        ++request->GetChainData().outputBufferSteps;
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    // With the step off, the channel lists are not read and the filter keeps the gains and offsets
    // of an earlier Prepare.
    if (!enabled)
        return 0;
    const uint32_t base = GetRequestPropertyBase(request);
    double gains[kChannelCount] = {};
    double offsets[kChannelCount] = {};
    // "Channel-n" stands at index n of the channel list.
    const uint32_t firstChannel = GetFirstChild(PropertyAt(base, kChannels));
    for (uint16_t c = 0; c < kChannelCount; ++c) {
        // The handle of Channel-0 becomes that of channel c, whose first child is Gain at position
        // 0. Offset_pc is then reached at position 1 of the same list.
        const uint32_t first = GetFirstChild(At(firstChannel, c));
        gains[c] = ReadDoubleProperty(At(first, kGain));
        offsets[c] = ReadDoubleProperty(At(first, kOffset));
    }
    filter.SetGains(gains[0], gains[1], gains[2], gains[3]);
    // The master offset goes in as a separate first argument and is not added to the channel
    // offsets here. All five values are percentages as stored, within -100 to 100.
    filter.SetOffsets(ReadDoubleProperty(PropertyAt(base, kMasterOffset)), offsets[0], offsets[1], offsets[2],
                      offsets[3]);
    filter.SetOutputFormat(request->GetChainData().currentPixelFormat);
    return 0;
}

int32_t CImageProcFuncGainOffsetKnee::Execute(CProcHead* request) {
    // A request without data for this step is not an error here: the filter is skipped and the
    // request still goes on to the next step.
    auto* data = static_cast<CData*>(GetRequestData(request));
    if (data)
        ExecuteFilter(this, request, *data->filter);
    return ExecuteNext(request);
}

int32_t CImageProcFuncGainOffsetKnee::PropertyChanged(uint32_t component) {
    try {
        zkPropValue owner{};
        if (zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &owner, 1,
                                       ZKPROP_ACCESS_DRIVER) != 0)
            throw EInternalError("The list of the gain/offset switch cannot be found");
        const uint32_t first = GetFirstChild(owner.v.h);
        const bool hidden = ReadIntProperty(At(first, kEnable)) == 0;
        // Starting at the master offset leaves the switch in front of it visible, so the step can
        // be turned on again. Switching off hides 14 components: the master offset, the channel
        // list, four channels and their eight values.
        SetTreeHidden(At(first, kMasterOffset), hidden);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncGainOffsetKnee::PropertyChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

} // namespace zk
