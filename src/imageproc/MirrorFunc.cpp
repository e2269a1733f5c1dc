/*
 * Builds the mirror step's properties, works out which mirror mode each of the three channels gets
 * for a request, and hands these modes to the request's filter. The constructor creates the
 * property tree and the other methods find its entries by position, so both sides must change
 * together. Prepare takes the modes from ChooseChannelModes, keeps them with the request while
 * they stay valid, and configures the filter; Execute then runs that filter and passes the request
 * on. The property handler changes what is shown and has no part in choosing the modes.
 */
#include "imageproc/MirrorFunc.h"

#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "imageproc/GeometryStepSupport.h"

#include <string>
#include <vector>

namespace zk {
namespace {

using namespace geometry;

constexpr uint32_t kModeFlags = 39;

int32_t Handler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&CImageProcFuncMirror::MirrorOperationModeChanged, c, p, n, r);
}

// ChooseChannelModes passes the numbers behind these texts on as channel modes without converting
// them, so they must agree with what the filter expects and with the entries added by hand for
// each channel in the constructor.
CImageProcFunc::PropertyDefinition ModeProperty(uint16_t index, const char* name, const char* documentation) {
    CImageProcFunc::PropertyDefinition d;
    d.index = index;
    d.name = name;
    d.documentation = documentation;
    d.flags = kModeFlags;
    d.translations = {{"Off", 0}, {"TopDown", 1}, {"LeftRight", 2}};
    return d;
}

// Row c belongs to the list "Channel-c". The two halves are joined as they are, so the second one
// brings its own leading space.
const char* const kChannelTexts[3][2] = {
    {"GREY channel for MONO images, the RED channel for RGB", " images or the Y channel for YUV images"},
    {"GREEN channel for RGB images", " or the U channel for YUV images"},
    {"BLUE channel for RGB", " images or the V channel for YUV images"},
};

} // namespace

CImageProcFuncMirror::CImageProcFuncMirror(CDriver* driver)
    : CImageProcFunc(driver, "Mirror", slImageProcessing)
    , workLayout_(ibpfMono8) {
    // No list of its own yet: the deprecated property goes directly into
    // "ImageProcessing".
    const uint32_t deprecated = CreateStepProperty(
        ModeProperty(kDeprecatedModePosition, "MirrorMode",
                     "This feature has been declared deprecated. Use the features grouped under the list "
                     "'Mirror' instead"));
    // Hidden, yet still read: ChooseChannelModes falls back to it.
    SetHidden(deprecated, true);
    CreateHandlerMethod("MirrorOperationModeHandler@ii", &Handler);
    const uint32_t list =
        CreateStepList("Mirror", kPosition,
                       "Features of this filter will allow to flip channels of an image vertically and/or "
                       "horizontally");
    PropertyDefinition operation;
    operation.index = kOperationMode;
    operation.name = "MirrorOperationMode";
    operation.translations = {{"Global", 0}, {"ChannelBased", 1}};
    operation.documentation =
        "When set to global, 'MirrorModeGlobal' will be applied to ALL channels of the image, when set to "
        "'ChannelBased' each channel of the image get have a different mirror mode.";
    const uint32_t operationMode = CreateStepProperty(operation);
    CreateStepProperty(
        ModeProperty(kModeGlobal, "MirrorModeGlobal",
                     "Defines the global mirror mode to be applied to all channels of the image"));
    uint32_t channels = kInvalidHandle;
    CreateList(list, channels, "MirrorChannels", 0, 3, kChannels);
    SetComponentDocString(channels,
                          "Contains features that can be configured per channel of the input image");
    // ChooseChannelModes walks these lists as siblings and reads the first child of each, so the
    // mode must stay the first entry of its channel list.
    for (uint16_t c = 0; c < 3; ++c) {
        uint32_t channel = kInvalidHandle;
        CreateList(channels, channel, "Channel-" + std::to_string(c), 0, 3, c);
        const std::string text = std::string("Parameters in this list will be applied to the ") +
                                 kChannelTexts[c][0] + kChannelTexts[c][1];
        SetComponentDocString(channel, text);
        SetComponentAttribute25(channel, text);
        uint32_t mode = kInvalidHandle;
        CreateProperty(channel, mode, "MirrorMode", ZKPROP_KIND_INT32, kModeFlags, 1, "", 0);
        AddTranslationEntry(mode, "Off", 0);
        AddTranslationEntry(mode, "TopDown", 1);
        AddTranslationEntry(mode, "LeftRight", 2);
        WriteIntProperty(mode, 0);
        SetComponentDocString(mode, "Defines the mirror mode to be applied to this channel of the image");
    }
    // Attached after the global mode and the channel list exist, because the handler addresses
    // both by position.
    AttachHandler(operationMode);
}

CImageProcFuncMirror::~CImageProcFuncMirror() = default;

// Each filter gets a pointer to the same work layout, so this object must outlive the request data
// it creates.
CFuncObj::CFuncObjData* CImageProcFuncMirror::CreateData() {
    return new CData(*this, &workLayout_);
}

// Finds the siblings of the changed property through the first entry of its list. A value other
// than 0 or 1 leaves the visibility as it was.
int32_t CImageProcFuncMirror::MirrorOperationModeChanged(uint32_t component) {
    try {
        const uint32_t first = FirstOfOwner(component);
        const int32_t mode = ReadIntProperty(At(first, kOperationMode));
        if (mode == 0 || mode == 1) {
            SetPropertiesHidden(At(first, kChannels), mode == 0);
            SetHidden(At(first, kModeGlobal), mode == 1);
        }
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CImageProcFuncMirror::MirrorOperationModeChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

// Global with LeftRight gives {2, 2, 2} and true; ChannelBased with only Channel-1 on TopDown
// gives {0, 1, 0} and true. Three channels on Off lead straight to the deprecated property. The
// array is filled on every path, so the caller can store it even when the result is false.
bool CImageProcFuncMirror::ChooseChannelModes(CProcHead* request, uint32_t modes[3]) const {
    modes[0] = modes[1] = modes[2] = 0;
    const int32_t operation = ReadSettingInt(request, GetRequestProperty(request, kOperationMode));
    if (operation == 1) {
        uint32_t channel = GetFirstChild(GetRequestProperty(request, kChannels));
        bool any = false;
        for (int c = 0; c < 3; ++c) {
            modes[c] = static_cast<uint32_t>(ReadIntProperty(GetFirstChild(channel)));
            any = any || modes[c] != 0;
            // There is no fourth channel list, so the walk stops at the third.
            if (c < 2)
                channel = GetNextSibling(channel);
        }
        if (any)
            return true;
    } else if (operation == 0) {
        const uint32_t global = GetRequestProperty(request, kModeGlobal);
        const int32_t value = ReadSettingInt(request, global);
        if (value != 0) {
            modes[0] = modes[1] = modes[2] = static_cast<uint32_t>(value);
            return true;
        }
        // An Off that replaced another value is final. An Off still untouched since creation
        // leaves the choice to the deprecated property, so settings that know only that one keep
        // mirroring.
        if (!HoldsCreationValue(global))
            return false;
    }
    // The deprecated property decides.
    const int32_t deprecated =
        ReadIntProperty(At(request->GetSettingImageProcessingFirstEntry(), kDeprecatedModePosition));
    modes[0] = modes[1] = modes[2] = static_cast<uint32_t>(deprecated);
    return deprecated != 0;
}

int32_t CImageProcFuncMirror::Prepare(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    CFltMirror& filter = data->filter;
    KeptSettings& kept = data->kept;
    // The store is searched again only when the kept values no longer hold for this request. Slot
    // 0 keeps whether the step is active, slots 1 to 3 the channel modes.
    if (!kept.Valid(request)) {
        uint32_t chosen[3];
        kept.values[0] = ChooseChannelModes(request, chosen) ? 1 : 0;
        for (int c = 0; c < 3; ++c)
            kept.values[1 + c] = static_cast<int32_t>(chosen[c]);
        kept.Keep(request);
    }
    const bool active = kept.values[0] != 0;
    uint32_t modes[3] = {static_cast<uint32_t>(kept.values[1]), static_cast<uint32_t>(kept.values[2]),
                         static_cast<uint32_t>(kept.values[3])};
    if (active) {
        std::vector<int32_t> previous;
        SetFormatList(request, {filter.GetSupportedFormats().begin(), filter.GetSupportedFormats().end()},
                      previous);
    }
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    if (active) {
        // Read after the base Prepare has succeeded, so the filter gets the format the chain has
        // at that point.
        filter.SetOutputFormat(request->GetChainData().currentPixelFormat);
        filter.SetChannelModes(modes);
    }
    // Called for an inactive step too, so a filter left active by an earlier Prepare on the same
    // data is switched off.
    if (filter.SetActive(active))
        ++request->GetChainData().outputBufferSteps;
    return 0;
}

int32_t CImageProcFuncMirror::Execute(CProcHead* request) {
    // A request without data for this step skips the filter but still goes on to the next step.
    auto* data = static_cast<CData*>(GetRequestData(request));
    if (data)
        ExecuteFilter(this, request, data->filter);
    return ExecuteNext(request);
}

void CImageProcFuncMirror::Close() {
    workLayout_.UnlockBuffer();
}

} // namespace zk
