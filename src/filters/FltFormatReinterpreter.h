// Lets the data of a mono image be treated as another format without moving
// a pixel: attaches, replaces or removes the Bayer parity (MonoN_To_MonoN),
// or relabels the image as packed RGB of a third of its width. Works on the
// request's own layout.
#pragma once

#include "filters/FltBase.h"

#include <cstdint>

namespace zk {

class CFltFormatReinterpreter : public CFltBase {
public:
    // Mode = input format << 16 | target format.
    static constexpr uint32_t Mono8_To_Mono8 = 0x10001;
    static constexpr uint32_t Mono8_To_RGB888Packed = 0x10009;
    static constexpr uint32_t Mono8_To_BGR888Packed = 0x10016;
    static constexpr uint32_t Mono10_To_Mono10 = 0x60006;
    static constexpr uint32_t Mono10_To_RGB101010Packed = 0x6000D;
    static constexpr uint32_t Mono12_To_Mono12 = 0x70007;
    static constexpr uint32_t Mono12_To_RGB121212Packed = 0x7000E;
    static constexpr uint32_t Mono14_To_Mono14 = 0x80008;
    static constexpr uint32_t Mono14_To_RGB141414Packed = 0x8000F;
    static constexpr uint32_t Mono16_To_Mono16 = 0x20002;
    static constexpr uint32_t Mono16_To_RGB161616Packed = 0x20010;

    CFltFormatReinterpreter();
    ~CFltFormatReinterpreter() override = default;

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return false; }

    // Written by the owning step before each request.
    uint32_t mode = Mono8_To_RGB888Packed;
    // -1 removes the Bayer attribute, 0 .. 3 sets it, anything else keeps it.
    int32_t bayerParity = -1;

private:
    void AttachBayerParity(CImageLayout2D* input) const;
    void ReinterpretAsPackedRGB(CImageLayout2D* input, int targetFormat) const;
    [[noreturn]] void RaiseUnsupportedMode(CImageLayout2D* input) const;
};

} // namespace zk
