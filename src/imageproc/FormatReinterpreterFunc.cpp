/*
 * Lets a request's buffer be described as a different pixel format, or with a different Bayer
 * parity, by a filter that belongs to the request. The constructor publishes the switch, the mode
 * and the parity. Prepare copies them into the filter, and Execute later runs that filter without
 * reading the store, so a request has to be prepared before it is executed. PropertyChanged works
 * apart from requests and only changes which of the properties are hidden. The mode value itself
 * carries the rule for the parity: its two 16-bit halves are equal in the entries that keep the
 * format.
 */
#include "imageproc/FormatReinterpreterFunc.h"

#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "imageproc/GeometryStepSupport.h"

namespace zk {
namespace {

using namespace geometry;

int32_t Handler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&CFormatReinterpreterFunc::PropertyChanged, c, p, n, r);
}

} // namespace

const std::vector<std::pair<std::string, int32_t>>& CFormatReinterpreterFunc::ModeEntries() {
    // The upper 16 bits are the same for entries with the same source format, and the lower 16
    // bits vary with the target. PropertyChanged relies on this split, so a new entry that keeps
    // its format needs equal halves, as in 0x60006.
    static const std::vector<std::pair<std::string, int32_t>> entries = {
        {"Mono8_To_Mono8", 0x10001},
        {"Mono8_To_RGB888Packed", 0x10009},
        {"Mono8_To_BGR888Packed", 0x10016},
        {"Mono10_To_Mono10", 0x60006},
        {"Mono10_To_RGB101010Packed", 0x6000D},
        {"Mono12_To_Mono12", 0x70007},
        {"Mono12_To_RGB121212Packed", 0x7000E},
        {"Mono14_To_Mono14", 0x80008},
        {"Mono14_To_RGB141414Packed", 0x8000F},
        {"Mono16_To_Mono16", 0x20002},
        {"Mono16_To_RGB161616Packed", 0x20010},
    };
    return entries;
}

CFormatReinterpreterFunc::CFormatReinterpreterFunc(CDriver* driver)
    : CImageProcFunc(driver, "FormatReinterpreter", slImageProcessing) {
    CreateHandlerMethod("FormatReinterpreterPropertyChangedHandler@ii", &Handler);
    CreateStepList(
        "FormatReinterpreter", kPosition,
        "This filter will allow pixel data to be treated as a different format. This will NOT modify "
        "the actual pixel data, but will only adjust the buffers describing structure. E.g. when "
        "treating Mono8 data as RGB888Packed, the channel count will change from 1 to 3 and the line "
        "pitch will be modified by 3 while the width will be devided by 3.");
    PropertyDefinition enable;
    enable.index = kEnable;
    enable.name = "FormatReinterpreterEnable";
    enable.translations = {{"Off", 0}, {"On", 1}};
    enable.representation = 3;
    enable.documentation =
        "When this feature is enabled the buffer format will be treated as a format described by "
        "'FormatReinterpreterMode'";
    const uint32_t enableProperty = CreateStepProperty(enable);
    PropertyDefinition mode;
    mode.index = kMode;
    mode.name = "FormatReinterpreterMode";
    mode.format = "0x%08x";
    mode.translations = ModeEntries();
    mode.defaultValue = CFltFormatReinterpreter::Mono8_To_RGB888Packed;
    mode.documentation =
        "Defines the way the pixel data shall be reinterpreted. If the input format does not "
        "match the one selected here this filter does nothing";
    const uint32_t modeProperty = CreateStepProperty(mode);
    PropertyDefinition parity;
    parity.index = kBayerParity;
    parity.name = "FormatReinterpreterBayerMosaicParity";
    parity.flags = 23;
    parity.translations = {
        {"Undefined", -1}, {"Green-red", 0}, {"Red-green", 1}, {"Blue-green", 2}, {"Green-blue", 3}};
    parity.documentation = "Defines the new Bayer parity to attach to the buffer. 'Undefined' will unset the "
                           "buffers Bayer attribute thus will result in a grey(mono) buffer being returned";
    CreateStepProperty(parity);
    // The switch and the mode decide what is visible, so only these two get the handler. Changing
    // the parity affects no other property.
    AttachHandler(enableProperty);
    AttachHandler(modeProperty);
}

CFormatReinterpreterFunc::~CFormatReinterpreterFunc() = default;

CFuncObj::CFuncObjData* CFormatReinterpreterFunc::CreateData() {
    return new CData(*this);
}

CFltFormatReinterpreter& CFormatReinterpreterFunc::Filter(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    return data->filter;
}

int32_t CFormatReinterpreterFunc::PropertyChanged(uint32_t component) {
    try {
        // The handles are derived from the component that changed, so one handler serves the list
        // of whichever setting was written.
        const uint32_t first = FirstOfOwner(component);
        const bool enabled = ReadIntProperty(At(first, kEnable)) != 0;
        const uint32_t mode = static_cast<uint32_t>(ReadIntProperty(At(first, kMode)));
        SetHidden(At(first, kMode), !enabled);
        // The parity is shown only when the step is on and the mode keeps the format. With 0x10001
        // both halves are 1 and it is shown; with 0x10009 the halves are 1 and 9 and it stays
        // hidden.
        SetHidden(At(first, kBayerParity), !enabled || (mode >> 16) != (mode & 0xFFFFu));
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n",
                                   "zk::CFormatReinterpreterFunc::PropertyChanged", e.getMessage().c_str(),
                                   e.getErrorCode());
    }
    return 0;
}

int32_t CFormatReinterpreterFunc::Prepare(CProcHead* request) {
    CData& data = RequestData<CData>(request);
    CFltFormatReinterpreter& filter = data.filter;
    const bool enabled = KeptSettingInt(request, data.kept, kEnable) != 0;
    if (enabled) {
        std::vector<int32_t> previous;
        // The acceptable formats have to be narrowed before CFuncObj::Prepare, because the current
        // pixel format is read only after that call. The former list is dropped when this block
        // ends.
        SetFormatList(request, {filter.GetSupportedFormats().begin(), filter.GetSupportedFormats().end()},
                      previous);
    }
    if (filter.SetActive(enabled))
        ++request->GetChainData().outputBufferSteps;
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    // The step leaves currentPixelFormat as it found it and hands it to the filter even while
    // switched off.
    filter.SetOutputFormat(request->GetChainData().currentPixelFormat);
    if (enabled) {
        // Mode and parity are read from the store at each Prepare with the step on, unlike the
        // switch, which goes through the kept settings. While the step is off, the filter holds
        // its earlier values.
        filter.mode = static_cast<uint32_t>(ReadIntProperty(GetRequestProperty(request, kMode)));
        filter.bayerParity = ReadIntProperty(GetRequestProperty(request, kBayerParity));
    }
    return 0;
}

int32_t CFormatReinterpreterFunc::Execute(CProcHead* request) {
    ExecuteFilter(this, request, Filter(request));
    return ExecuteNext(request);
}

} // namespace zk
