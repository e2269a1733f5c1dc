// Flips images top-down, left-right or both, with one mode for all channels
// or a mode per channel (0 red or Y, 1 green or U, 2 blue or V; plane i of a
// planar format). In place, except YUV411_UYYVYY_Packed, which is written
// into an output buffer. The Bayer parity attribute follows the new pixel
// order.
//
// Channel modes that differ on a packed format go through the owning step's
// scratch layout: each channel is split out, mirrored there and merged back.
#pragma once

#include "filters/FltBase.h"
#include "ipp/ipp.h"

#include <cstdint>

namespace zk {

class CFltMirror : public CFltBase {
public:
    // Bits of a mirror mode.
    static constexpr uint32_t kTopDown = 1;
    static constexpr uint32_t kLeftRight = 2;

    // `scratchLayout` belongs to the owning step; the filter installs
    // temporary buffers into it during DoExecute only.
    explicit CFltMirror(CImageLayout2D* scratchLayout);
    ~CFltMirror() override = default;

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    // Only YUV411_UYYVYY_Packed data are written into a buffer of their own.
    bool NeedsOutputBuffer() const override;

    void SetChannelModes(const uint32_t modes[3]);
    uint32_t GetChannelMode(int channel) const { return channelModes_[channel]; }

    // A horizontal flip maps 0 <-> 1 and 2 <-> 3, then a vertical one 0 <-> 2
    // and 1 <-> 3; a value outside 0 .. 3 becomes -1 when either applies.
    static int GetMirroredBayerParity(int parity, bool flippedVertically, bool flippedHorizontally);

private:
    using Split8u = IppStatus (*)(const Ipp8u*, int, Ipp8u*, int, IppiSize);
    using Mirror8u = IppStatus (*)(Ipp8u*, int, IppiSize, IppiAxis);
    using Split16u = IppStatus (*)(const Ipp16u*, int, Ipp16u*, int, IppiSize);
    using Mirror16u = IppStatus (*)(Ipp16u*, int, IppiSize, IppiAxis);

    bool CanMirrorAllChannelsAtOnce(const CImageLayout2D* layout) const;
    void ApplyFilter(CImageLayout2D* layout, uint32_t mode);
    void ProcessYUV422PackedData(CImageLayout2D* layout, const int orderTable[4], uint32_t mode);
    void ProcessYUV411PackedData(const CImageLayout2D* input, CImageLayout2D* output, uint32_t mode);
    void ProcessPackedDataPerChannel(CImageLayout2D* layout, Ipp8u* scratch, int scratchPitch, Split8u split,
                                     Mirror8u mirror, Split8u merge, const int modeIndex[3]);
    void ProcessPackedDataPerChannel(CImageLayout2D* layout, Ipp16u* scratch, int scratchPitch,
                                     Split16u split, Mirror16u mirror, Split16u merge,
                                     const int modeIndex[3]);
    void ProcessYUV422PackedDataPerChannel(CImageLayout2D* layout, unsigned char* scratch, int scratchPitch,
                                           bool isYUYV);
    void ProcessYUV422PackedDataPerChannel10(CImageLayout2D* layout, unsigned char* scratch, int scratchPitch,
                                             bool isYUYV);
    template <class T, class Split, class Mirror, class Merge>
    static void PackedChannelMirror(T* channel, int channelPitch, T* scratch, int scratchPitch, int width,
                                    int height, uint32_t mode, Split split, Mirror mirror, Merge merge);
    static void ParallelReorderPacked16(Ipp16u* data, int pitch, int groupsPerLine, int height,
                                        const int orderTable[4]);

    CImageLayout2D* scratch_;
    uint32_t channelModes_[3] = {0, 0, 0};
};

// Sample x of every source line to sample x x stride of the destination
// line (8- or 16-bit samples, steps in bytes), roi.width per line. 0, or -8
// for a null pointer, -6 for a ROI below 1 x 1, -16 for a step below 1.
IppStatus CopyChannelToStrided_8u(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                  int stride);
IppStatus CopyChannelToStrided_16u(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi,
                                   int stride);

} // namespace zk
