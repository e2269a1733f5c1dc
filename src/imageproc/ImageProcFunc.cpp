/*
 * Creates an image-processing step's components in the property store and finds the matching ones
 * in a request's setting. The creation methods fill handlerMethod_, stepList_ and stepPosition_;
 * the request methods use the list and position to reach the same component under another
 * setting's handles. Values and base handles found on the way are kept in the request, so repeated
 * calls avoid the store. CreateHandlerMethod has to run before AttachHandler, and CreateStepList
 * before the first CreateStepProperty, otherwise the properties land directly in the setting list.
 */
#include "imageproc/ImageProcFunc.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "foundation/PropertyAccess.h"

namespace zk {
namespace {

// Handles in one list share the upper 16 bits and carry the position in the lower 16: first
// 0x00120003 with position 5 gives 0x00120005.
uint32_t At(uint32_t first, uint16_t position) {
    return (first & 0xFFFF0000u) | position;
}

// Limits and defaults arrive as double whatever the property's kind; the casts to integer drop a
// fraction, so 2.9 is written as 2.
void WriteValue(uint32_t h, int32_t kind, double value, int32_t index) {
    switch (kind) {
    case ZKPROP_KIND_DOUBLE:
        WriteDoubleProperty(h, value, index);
        break;
    case ZKPROP_KIND_INT64:
        WriteInt64Property(h, static_cast<int64_t>(value), index);
        break;
    default:
        WriteIntProperty(h, static_cast<int32_t>(value), index);
        break;
    }
}

} // namespace

CImageProcFunc::CImageProcFunc(CDriver* driver, const std::string& name, TSettingList where)
    : CFuncObj(driver, name)
    , where_(where)
    , skippedBufferStatistics_(driver ? driver->GetLogWriter() : nullptr, name) {}

CImageProcFunc::~CImageProcFunc() = default;

uint32_t CImageProcFunc::SettingList() const {
    CDriver* driver = GetDriver();
    const uint32_t list =
        where_ == slImageProcessing ? driver->GetImageProcessingList() : driver->GetImageDestinationList();
    if (list == kInvalidHandle)
        throw EInternalError("The setting lists of the processing steps have not been created yet");
    return list;
}

uint32_t CImageProcFunc::CreateHandlerMethod(const std::string& name, zkPropMethodFn entry) {
    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    // The raw pointer becomes the instance of each call, so the step has to live as long as the
    // method can be called.
    instance.v.p = this;
    return CreateMethodInList(GetDriver()->GetCallbacksList(), handlerMethod_, name, entry, instance, 1, 1,
                              0xFFFF);
}

uint32_t CImageProcFunc::CreateStepList(const std::string& name, uint16_t position,
                                        const std::string& documentation) {
    CreateList(SettingList(), stepList_, name, 0, 3, position);
    // Recorded because GetRequestPropertyBase needs the position to find this list again in a
    // request's setting.
    stepPosition_ = position;
    SetComponentDocString(stepList_, documentation);
    return stepList_;
}

uint32_t CImageProcFunc::CreateStepProperty(const PropertyDefinition& d) {
    const uint32_t list = stepList_ != kInvalidHandle ? stepList_ : SettingList();
    uint32_t h = kInvalidHandle;
    CreateProperty(list, h, d.name, d.kind, d.flags, d.count, d.format, d.index);
    for (const auto& [text, value] : d.translations)
        AddTranslationEntry(h, text, value);
    if (d.limited) {
        WriteValue(h, d.kind, d.minimum, ZKPROP_INDEX_MIN);
        WriteValue(h, d.kind, d.maximum, ZKPROP_INDEX_MAX);
    }
    // A text property takes defaultText and ignores defaultValue.
    if (d.kind == ZKPROP_KIND_TEXT)
        WriteStringProperty(h, d.defaultText);
    else
        WriteValue(h, d.kind, d.defaultValue, 0);
    SetComponentDocString(h, d.documentation);
    if (d.visibility >= 0)
        SetComponentVisibility(h, d.visibility);
    if (d.representation >= 0)
        SetComponentRepresentation(h, d.representation);
    return h;
}

void CImageProcFunc::AttachHandler(uint32_t component) {
    ApplyComponentOperation3(component, handlerMethod_, 0);
}

uint32_t CImageProcFunc::GetRequestProperty(CProcHead* request, uint16_t index) const {
    return PropertyAt(GetRequestPropertyBase(request), index);
}

int32_t CImageProcFunc::ReadSettingInt(CProcHead* request, uint32_t handle) {
    int32_t value = 0;
    if (request->FindKeptSettingValue(handle, value))
        return value;
    value = ReadIntProperty(handle);
    request->KeepSettingValue(handle, value);
    return value;
}

// Only values[0] is used, whatever the index, so one KeptSettings has to serve one index: asking
// for a second index would return the first one's value.
int32_t CImageProcFunc::KeptSettingInt(CProcHead* request, KeptSettings& kept, uint16_t index) const {
    if (!kept.Valid(request)) {
        kept.values[0] = ReadSettingInt(request, GetRequestProperty(request, index));
        kept.Keep(request);
    }
    return kept.values[0];
}

uint32_t CImageProcFunc::GetRequestPropertyBase(CProcHead* request) const {
    // Each step asks several times per request; the answer only changes
    // with the setting, so the request keeps it.
    const bool processing = where_ == slImageProcessing;
    const uint32_t slot = CProcHead::StepBaseSlot(processing, stepList_ != kInvalidHandle, stepPosition_);
    if (const uint32_t kept = request->GetStepBase(slot); kept != kInvalidHandle)
        return kept;
    const uint32_t first = processing ? request->GetSettingImageProcessingFirstEntry()
                                      : GetFirstChild(request->GetSettingImageDestination());
    if (first == kInvalidHandle)
        throw EInternalError("The request's setting has no list of processing settings");
    const uint32_t base = stepList_ == kInvalidHandle ? first : GetFirstChild(At(first, stepPosition_));
    // An invalid base is not kept, so a list without children is looked up again at the next call.
    if (base != kInvalidHandle)
        request->SetStepBase(slot, base);
    return base;
}

} // namespace zk
