// Sharpens Mono8 and RGBx888Packed images with the 3 x 3 sharpening filter
// into a new buffer; the one-pixel frame is copied unsharpened. Colour
// images are sharpened on all colour channels, or (method 1) on the
// luminance of a 4:2:2 intermediate only.
#pragma once

#include "filters/FltBase.h"
#include "ipp/ipp.h"

#include <vector>

namespace zk {

class CFltSharpen : public CFltBase {
public:
    // `intermediate`: the owning step's two scratch layouts (not owned),
    // used by the luminance method.
    explicit CFltSharpen(std::vector<CImageLayout2D*>* intermediate);
    ~CFltSharpen() override;
    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return IsActive(); }

    void Mono8(CImageLayout2D* source, CImageLayout2D* destination);
    void RGBx888Packed(CImageLayout2D* source);
    void RGBx888Packed_YMethod(CImageLayout2D* source, CDriver* driver);
    using CopyFn = IppStatus (*)(const Ipp8u*, int, Ipp8u*, int, IppiSize);
    void CopyBorder(CopyFn copy, CImageLayout2D* source, CImageLayout2D* destination, int lastColumnOffset);

    // 0: all colour channels; 1: luminance (RGBx888Packed only). Written by
    // the owning step.
    unsigned method = 0;

private:
    IppiSize* region_;
    std::vector<CImageLayout2D*>* intermediate_;
};

} // namespace zk
