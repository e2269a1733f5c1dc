#include "filters/FltFormatReinterpreter.h"

#include "driver/ImageBufferPixelFormat.h"
#include "foundation/FormatString.h"

namespace zk {

namespace {

constexpr int kBayerParity = 0;
constexpr int kReportedWidth = 3;

// The short name of a format, or its number for a value that is none (a
// mode may hold anything).
std::string StrippedName(int format) {
    try {
        return CImageLayout2D::GetPixelFormatAsString_Stripped(format);
    } catch (const Ezk&) {
        return FormatString("%d", format);
    }
}

} // namespace

CFltFormatReinterpreter::CFltFormatReinterpreter()
    : CFltBase("FormatReinterpreter", false) {
    for (int format : {ibpfMono8, ibpfMono10, ibpfMono12, ibpfMono14, ibpfMono16})
        AddSupportedFormat(format);
}

CImageLayout2D* CFltFormatReinterpreter::DoExecute(CDriver*, CProcHead*, CImageLayout2D* input) {
    const int format = input->GetPixelFormat();
    switch (format) {
    case ibpfMono8:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16:
        break;
    default:
        throw EInvalidInputFormat(GetName());
    }
    // Only the modes of the layout's own format apply; the layout is
    // touched only once the mode is known to fit.
    struct Entry {
        uint32_t mode;
        int target; // 0: the Bayer parity is attached
    };
    static const Entry kModes[] = {
        {Mono8_To_Mono8, 0},
        {Mono8_To_RGB888Packed, ibpfRGB888Packed},
        {Mono8_To_BGR888Packed, ibpfBGR888Packed},
        {Mono10_To_Mono10, 0},
        {Mono10_To_RGB101010Packed, ibpfRGB101010Packed},
        {Mono12_To_Mono12, 0},
        {Mono12_To_RGB121212Packed, ibpfRGB121212Packed},
        {Mono14_To_Mono14, 0},
        {Mono14_To_RGB141414Packed, ibpfRGB141414Packed},
        {Mono16_To_Mono16, 0},
        {Mono16_To_RGB161616Packed, ibpfRGB161616Packed},
    };
    const Entry* found = nullptr;
    for (const Entry& e : kModes)
        if (e.mode == mode && static_cast<int>(mode >> 16) == format)
            found = &e;
    if (!found)
        RaiseUnsupportedMode(input);
    if (found->target == 0)
        AttachBayerParity(input);
    else
        ReinterpretAsPackedRGB(input, found->target);
    // Nothing is installed here, so a failure above leaves no buffer to
    // release: the unchanged input goes on.
    SetCurrentOutput(input);
    return input;
}

void CFltFormatReinterpreter::AttachBayerParity(CImageLayout2D* input) const {
    if (bayerParity == -1)
        input->RemoveAttribute(kBayerParity);
    else if (bayerParity >= 0 && bayerParity <= 3)
        input->SetAttribute(kBayerParity, bayerParity);
}

void CFltFormatReinterpreter::ReinterpretAsPackedRGB(CImageLayout2D* input, int targetFormat) const {
    const int width = input->GetWidth();
    const int height = input->GetHeight();
    const int pitch = input->GetLinePitch(0);
    if (width < 3)
        RaiseInternalException("zk::CFltFormatReinterpreter::ReinterpretAsPackedRGB",
                               FormatString("an image of width %d holds no RGB pixel", width));
    // The new image is never larger than the old one, so the buffer and its
    // bytes stay where they are.
    input->Allocate(targetFormat, width / 3, height);
    for (int c = 0; c < CImageLayout2D::GetChannelCount(targetFormat); ++c)
        input->SetLinePitch(pitch, c);
    input->RemoveAttribute(kBayerParity);
    int reported = 0;
    if (input->GetAttribute(kReportedWidth, reported))
        input->SetAttribute(kReportedWidth, reported / 3);
}

void CFltFormatReinterpreter::RaiseUnsupportedMode(CImageLayout2D* input) const {
    ThrowImageProcessingException(
        FormatString("Unsupported mode(%s to %s) for filter '%s' while dealing with format '%s'",
                     StrippedName(static_cast<int>(mode >> 16)).c_str(),
                     StrippedName(static_cast<int>(mode & 0xFFFF)).c_str(), GetName().c_str(),
                     PixelFormatName(input->GetPixelFormat()).c_str()));
}

} // namespace zk
