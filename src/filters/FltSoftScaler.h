// Resizes an image, or an area of interest of it, to a requested size with
// nearest-neighbour, linear or cubic interpolation into a new buffer. The
// resize state and buffers stay allocated across images and grow
// only when the sizes change.
#pragma once

#include "filters/FltBase.h"
#include "ipp/ipp.h"

#include <cstdint>

namespace zk {

// What the scaler keeps between images.
class FltSoftScalerImpl {
public:
    FltSoftScalerImpl() = default;
    ~FltSoftScalerImpl();
    FltSoftScalerImpl(const FltSoftScalerImpl&) = delete;
    FltSoftScalerImpl& operator=(const FltSoftScalerImpl&) = delete;

    using GetSizeFn = IppStatus (*)(IppiSize, IppiSize, IppiInterpolationType, Ipp32u, int*, int*);
    using InitFn = IppStatus (*)(IppiSize, IppiSize, IppiResizeSpec_32f*);
    using CubicInitFn = IppStatus (*)(IppiSize, IppiSize, Ipp32f, Ipp32f, IppiResizeSpec_32f*, Ipp8u*);
    using BufferSizeFn = IppStatus (*)(const IppiResizeSpec_32f*, IppiSize, Ipp32u, int*);

    // Prepares the resize state and the work buffer for the source and
    // destination sizes and the interpolation. Returns false when a block
    // could not be allocated (the state is then not initialised).
    bool allocateExternalResizeBuffer(GetSizeFn pGetSize, InitFn pNearestInit, InitFn pLinearInit,
                                      CubicInitFn pCubicInit, BufferSizeFn pGetBufferSize, Ipp32u channels);
    // The same for packed 4:2:2 data (cubic is resampled linearly).
    bool allocateExternalResizeBufferYUV422();

    IppiSize sourceSize{0, 0};
    IppiSize destinationSize{0, 0};
    Ipp32u interpolation = ippNearest;
    IppiRect aoi{0, 0, 0, 0};
    Ipp32u aoiEnable = 0;
    struct Block {
        Ipp8u* data = nullptr;
        Ipp32u size = 0;
    };
    Block init;
    Block spec;
    Block work;

private:
    // Releases both and allocates them anew when either size changed.
    void ResizeSpecBlocks(int specSize, int initSize);
};

class CFltSoftScaler : public CFltBase {
public:
    CFltSoftScaler();
    ~CFltSoftScaler() override;
    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return IsActive(); }

    // 0 nearest neighbour, 1 linear, 2 cubic; other values change nothing.
    void SetInterpolationMode(int mode);
    void SetOutputSize(int width, int height);
    void GetOutputSize(int* width, int* height) const;
    void SetSourceAoi(int x, int y, int width, int height);
    void SetAoiEnable(Ipp32u enable);
    const FltSoftScalerImpl& Impl() const { return *impl_; }

private:
    FltSoftScalerImpl* impl_;
};

} // namespace zk
