// Channel split: the parts of a multi-channel image (colour or YUV
// components, or the four planes of Bayer data) one under the other
// (Vertical), side by side (Horizontal) or one part alone (ExtractSingle),
// always as a mono image of the input's bit depth; optionally deinterlaced
// (every pair of lines joined into one).
//
// Bayer data: mono input with a Bayer parity attribute; plane 0 is the
// top-left sample of each 2x2 cell, 1 top-right, 2 bottom-left, 3
// bottom-right. The output carries none of the input's attributes.
#pragma once

#include "filters/FltPixelProcessingBase.h"
#include "ipp/ipp.h"

#include <cstdint>

namespace zk {

// Samples 0, s, 2s, ... of every source line into consecutive destination
// samples, roi.width per line (s = stride in samples). 0, or -8 for a null
// pointer, -6 for a ROI below 1 x 1, -16 for a step below 1.
IppStatus CopyChannelStrided_8u(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                int stride);
IppStatus CopyChannelStrided_16u(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi,
                                 int stride);

class CFltChannelSplit : public CFltPixelProcessingBase {
public:
    enum TMode : int32_t { csmVertical = 0, csmHorizontal = 1, csmExtractSingle = 2 };

    CFltChannelSplit();
    ~CFltChannelSplit() override = default;

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    // False when inactive; planar RGB in Vertical mode is only relabelled.
    bool NeedsOutputBuffer() const override;
    // The size DoExecute gives an image of the layout's format, size and
    // Bayer attribute at the current settings, deinterlacing included,
    // through the pointers that are not null.
    void GetOutputDimension(const CImageLayout2D* layout, int* width, int* height) const;

    // Written by the step before each request.
    int32_t mode = csmVertical;
    int32_t channelIndex = 0;
    bool deinterlace = false;

private:
    struct Geometry {
        int width = 0;
        int height = 0;
    };
    bool NeedsBufferFor(int format) const;
    Geometry OutputGeometry(const CImageLayout2D& input, bool bayer, int channel) const;

    bool DoExecuteChannelSplit(CImageLayout2D* input, CImageLayout2D* output, bool bayer);
    bool DoExecuteExtractSingle(CImageLayout2D* input, CImageLayout2D* output, bool bayer, int channel);
    template <class T, class Copy>
    static void CopyChannel(const T* src, int width, int height, int srcStep, T* dst, int dstStep, Copy copy);
    void Process_Mono_Data(const CImageLayout2D* input, CImageLayout2D* output);
    void Process_Bayer_Data(const CImageLayout2D* input, CImageLayout2D* output);
    void Process_Bayer_DataChannel(const CImageLayout2D* input, CImageLayout2D* output, int plane,
                                   std::int64_t byteOffset);
    void Process_Bayer_DataChannel_Mono12Packed(const CImageLayout2D* input, CImageLayout2D* output,
                                                int plane);
    template <class T, class Copy>
    void Process_xu_C3_Data(const T* src, int width, int height, int srcStep, T* dst, int dstPitch,
                            const int order[3], Copy copy);
    void Process_BGR101010Packed_V2_Data(const CImageLayout2D* input, CImageLayout2D* output);
    void Process_BGR101010Packed_V2_Channel(const CImageLayout2D* input, CImageLayout2D* output, int channel);
    void Process_YUV411_Split(const CImageLayout2D* input, CImageLayout2D* output);
    void Process_YUV411_Channel(const CImageLayout2D* input, CImageLayout2D* output, int channel);
};

} // namespace zk
