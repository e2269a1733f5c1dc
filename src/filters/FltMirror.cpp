/*
 * Mirrors images top-down, left-right or both, with a mode per colour channel, and works in place
 * except for packed 4:1:1 data, which goes to an output buffer. DoExecute picks the route: plane
 * by plane for planar formats, ApplyFilter when the three channel modes agree, and otherwise one
 * channel at a time through a scratch layout. On that last route PackedChannelMirror splits a
 * channel out, mirrors it and merges it back. Modes pass through Mask before they become an IPP
 * axis, because Axis has no value for "no flip". ApplyFilter also keeps the Bayer parity attribute
 * in step with the moved pixels.
 */
#include "filters/FltMirror.h"

#include "driver/BufferInstallationScope.h"
#include "driver/ImageBufferPixelFormat.h"
#include "filters/FltChannelLoops.h"
#include "filters/FltChannelSplit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace zk {

namespace {

// Attribute key of the Bayer parity, read and written back at the end of ApplyFilter.
constexpr int kBayerParity = 0;

// A flip along a dimension of fewer than two elements is dropped.
uint32_t Mask(uint32_t mode, int width, int height) {
    if (width < 2)
        mode &= ~CFltMirror::kLeftRight;
    if (height < 2)
        mode &= ~CFltMirror::kTopDown;
    // Unknown bits are stripped too, so Axis sees just the two flip bits.
    return mode & (CFltMirror::kTopDown | CFltMirror::kLeftRight);
}

// IPP names the axis that the image is turned about: swapping top and bottom is a mirror about the
// horizontal axis. Mode 0 would fall into the default and flip both ways, so callers must test for
// it first.
IppiAxis Axis(uint32_t mode) {
    switch (mode) {
    case CFltMirror::kTopDown:
        return ippAxsHorizontal;
    case CFltMirror::kLeftRight:
        return ippAxsVertical;
    default:
        return ippAxsBoth;
    }
}

// Moves a typed pointer by bytes, since pitches count bytes. Adding a pitch of 200 straight to an
// Ipp16u pointer would move it 400 bytes.
template <class T>
T* Offset(T* p, std::ptrdiff_t bytes) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + bytes);
}

void Check(IppStatus status, const char* function, const char* call) {
    // IPP warnings are positive codes, and they raise here just as errors do.
    if (status != ippStsNoErr)
        CFltBase::RaiseInternalExceptionWithCode(function, status, std::string("(") + call + ")");
}

// The scratch layout holds one channel, so a mono format with the same sample depth is chosen;
// depths not listed fall back to 8 bits.
int ScratchFormat(int bits) {
    switch (bits) {
    case 10:
        return ibpfMono10;
    case 12:
        return ibpfMono12;
    case 14:
        return ibpfMono14;
    case 16:
        return ibpfMono16;
    default:
        return ibpfMono8;
    }
}

// Spreads a dense channel over every stride-th sample of the destination and leaves the samples
// between them untouched. Arguments are checked and reported as IPP status codes, so the function
// can stand in for an IPP copy as a merge step.
template <class T>
IppStatus ToStrided(const T* src, int srcStep, T* dst, int dstStep, IppiSize roi, int stride) {
    if (!src || !dst)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    if (srcStep < 1 || dstStep < 1)
        return ippStsStepErr;
    ForEachLine(roi.height, [&](int y) {
        const T* s = Offset(src, static_cast<std::ptrdiff_t>(y) * srcStep);
        // Steps are in bytes but the stride is in samples: with stride 2, source sample 3 lands on
        // destination sample 6 of the same line.
        T* d = Offset(dst, static_cast<std::ptrdiff_t>(y) * dstStep);
        for (int x = 0; x < roi.width; ++x)
            d[static_cast<std::ptrdiff_t>(x) * stride] = s[x];
    });
    return ippStsNoErr;
}

} // namespace

IppStatus CopyChannelToStrided_8u(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                  int stride) {
    return ToStrided(pSrc, srcStep, pDst, dstStep, roi, stride);
}

IppStatus CopyChannelToStrided_16u(const Ipp16u* pSrc, int srcStep, Ipp16u* pDst, int dstStep, IppiSize roi,
                                   int stride) {
    return ToStrided(pSrc, srcStep, pDst, dstStep, roi, stride);
}

// A null scratch layout is accepted at this point. DoExecute raises for it only when a packed
// format has to be mirrored channel by channel.
CFltMirror::CFltMirror(CImageLayout2D* scratchLayout)
    : CFltBase("Mirror", false)
    , scratch_(scratchLayout) {
    for (int format : {ibpfMono8,
                       ibpfMono10,
                       ibpfMono12,
                       ibpfMono14,
                       ibpfMono16,
                       ibpfBGR888Packed,
                       ibpfRGB888Packed,
                       ibpfRGB101010Packed,
                       ibpfRGB121212Packed,
                       ibpfRGB141414Packed,
                       ibpfRGB161616Packed,
                       ibpfRGBx888Packed,
                       ibpfRGB888Planar,
                       ibpfRGBx888Planar,
                       ibpfYUV411_UYYVYY_Packed,
                       ibpfYUV422Packed,
                       ibpfYUV422_10Packed,
                       ibpfYUV422_UYVYPacked,
                       ibpfYUV422_UYVY_10Packed,
                       ibpfYUV444_UYVPacked,
                       ibpfYUV444_UYV_10Packed,
                       ibpfYUV444Packed,
                       ibpfYUV444_10Packed,
                       ibpfYUV422Planar})
        AddSupportedFormat(format);
}

// Must agree with DoExecute, which creates an OutputBuffer for this same format and no other.
bool CFltMirror::NeedsOutputBuffer() const {
    return IsActive() && GetOutputFormat() == ibpfYUV411_UYYVYY_Packed;
}

// Reads three entries. For RGB data they are the modes of red, green and blue, for YUV data those
// of Y, U and V.
void CFltMirror::SetChannelModes(const uint32_t modes[3]) {
    for (int i = 0; i < 3; ++i)
        channelModes_[i] = modes[i];
}

int CFltMirror::GetMirroredBayerParity(int parity, bool flippedVertically, bool flippedHorizontally) {
    // Without a flip the parity is returned unchecked, even if it is out of range; the range test
    // below applies only when something is flipped.
    if (!flippedVertically && !flippedHorizontally)
        return parity;
    if (parity < 0 || parity > 3)
        return -1;
    // Bit 0 is the column phase and bit 1 the line phase, so each flip toggles one bit: parity 1
    // flipped both ways gives 1 ^ 1 ^ 2 = 2.
    if (flippedHorizontally)
        parity ^= 1;
    if (flippedVertically)
        parity ^= 2;
    return parity;
}

bool CFltMirror::CanMirrorAllChannelsAtOnce(const CImageLayout2D* layout) const {
    // The driver counts mono formats as planar too; only the multi-plane
    // formats mirror their planes one by one.
    const int format = layout->GetPixelFormat();
    // The modes are compared as they were set, before Mask, so modes that differ only in a flip
    // the image is too small for still count as different.
    return (CImageLayout2D::IsPlanarFormat(format) && CImageLayout2D::GetChannelCount(format) > 1) ||
           (channelModes_[0] == channelModes_[1] && channelModes_[1] == channelModes_[2]);
}

// The order of the branches matters: single pixels first, then planar formats with their own modes
// per plane, then equal modes, and last the split into channels, which can rely on packed data
// with unequal modes.
CImageLayout2D* CFltMirror::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    static const char* const kFunction = "zk::CFltMirror::DoExecute";
    const int format = input->GetPixelFormat();
    const int w = input->GetWidth();
    const int h = input->GetHeight();
    SetOutputFormat(format);
    // Filled only for 4:1:1 data. It is declared at this level because it has to last until the
    // Commit at the end.
    std::optional<OutputBuffer> out;
    if (format == ibpfYUV411_UYYVYY_Packed) {
        out.emplace(*this, driver, request, format, w, h);
        if (out->Layout() != input)
            out->Layout()->CopyAttributes(*input);
    }
    unsigned char* data = input->GetBufferPointer();

    // No flip can change a single pixel, but a separate output buffer still has to be filled, so
    // 4:1:1 data is copied with mode 0.
    if (w <= 1 && h <= 1) {
        if (out)
            ProcessYUV411PackedData(input, out->Layout(), 0);
    } else if (format == ibpfRGB888Planar || format == ibpfRGBx888Planar || format == ibpfYUV422Planar) {
        const int pitch0 = input->GetLinePitch(0);
        const int channels = input->GetLayoutChannelCount();
        for (int i = 0; i < 3; ++i) {
            // Masked with the luma width; for a 4:2:2 image 641 samples wide the chroma width
            // computed below is 320 + 1 = 321.
            const uint32_t mode = Mask(channelModes_[i], w, h);
            const int pitch = input->GetLinePitch(i);
            // The chroma planes of 4:2:2 data hold (w + 1) / 2 samples, but
            // never more than their line pitch: lines must not overlap.
            const int width = format == ibpfYUV422Planar && i > 0 ? std::min(w / 2 + w % 2, pitch) : w;
            // Axis must not be called with mode 0, and IPP rejects a region without width.
            if (!mode || width < 1)
                continue;
            Ipp8u* plane = data + CImageLayout2D::GetChannelOffset(format, pitch0, h, channels, i);
            Check(ippiMirror_8u_C1IR(plane, pitch, {width, h}, Axis(mode)), kFunction, "ippiMirror_8u_C1IR");
        }
    } else if (CanMirrorAllChannelsAtOnce(input)) {
        // The planar formats are already dealt with, so the three modes are equal here and the
        // first speaks for all of them.
        ApplyFilter(input, channelModes_[0]);
    } else {
        // Mono data has no separate channels that differing modes could apply to, so it is refused
        // before a scratch buffer is requested.
        switch (format) {
        case ibpfMono8:
        case ibpfMono10:
        case ibpfMono12:
        case ibpfMono14:
        case ibpfMono16:
            throw EInvalidInputFormat(GetName());
        default:
            break;
        }
        if (format == ibpfYUV411_UYYVYY_Packed) {
            ProcessYUV411PackedData(input, out->Layout(), 0);
        } else {
            if (!scratch_)
                RaiseInternalException(kFunction, "no scratch layout for a per-channel mirror");
            const int scratchFormat = ScratchFormat(CImageLayout2D::GetChannelBitDepth(format));
            // Sets up the scratch layout at full image size with one channel, enough for the
            // widest channel, luma. Its pointer and pitch are read only afterwards, because they
            // belong to this installation, and `scope` has to stay alive while they are in use.
            BufferInstallationScope scope(*driver, *scratch_, scratchFormat, w, h, 1);
            unsigned char* scratch = scratch_->GetBufferPointer();
            const int scratchPitch = scratch_->GetLinePitch(0);
            // Entry c is the index into channelModes_ for the c-th sample of a pixel: with kRGB
            // the first sample in memory follows mode 2, with kUYV the leading U follows mode 1.
            static const int kRGB[3] = {2, 1, 0};
            static const int kBGR[3] = {0, 1, 2};
            static const int kUYV[3] = {1, 0, 2};
            switch (format) {
            case ibpfRGBx888Packed:
                ProcessPackedDataPerChannel(input, scratch, scratchPitch, &ippiCopy_8u_C4C1R,
                                            &ippiMirror_8u_C1IR, &ippiCopy_8u_C1C4R, kRGB);
                break;
            case ibpfRGB888Packed:
            case ibpfBGR888Packed:
            case ibpfYUV444_UYVPacked:
            case ibpfYUV444Packed:
                ProcessPackedDataPerChannel(input, scratch, scratchPitch, &ippiCopy_8u_C3C1R,
                                            &ippiMirror_8u_C1IR, &ippiCopy_8u_C1C3R,
                                            format == ibpfRGB888Packed       ? kRGB
                                            : format == ibpfYUV444_UYVPacked ? kUYV
                                                                             : kBGR);
                break;
            case ibpfRGB101010Packed:
            case ibpfRGB121212Packed:
            case ibpfRGB141414Packed:
            case ibpfRGB161616Packed:
            case ibpfYUV444_UYV_10Packed:
            case ibpfYUV444_10Packed:
                ProcessPackedDataPerChannel(input, reinterpret_cast<Ipp16u*>(scratch), scratchPitch,
                                            &ippiCopy_16u_C3C1R, &ippiMirror_16u_C1IR, &ippiCopy_16u_C1C3R,
                                            format == ibpfYUV444_UYV_10Packed ? kUYV
                                            : format == ibpfYUV444_10Packed   ? kBGR
                                                                              : kRGB);
                break;
            case ibpfYUV422Packed:
            case ibpfYUV422_UYVYPacked:
                ProcessYUV422PackedDataPerChannel(input, scratch, scratchPitch, format == ibpfYUV422Packed);
                break;
            case ibpfYUV422_10Packed:
            case ibpfYUV422_UYVY_10Packed:
                ProcessYUV422PackedDataPerChannel10(input, scratch, scratchPitch,
                                                    format == ibpfYUV422_10Packed);
                break;
            default:
                throw EInvalidInputFormat(GetName());
            }
        }
    }

    // The input is unlocked only after the commit, when all reading from it is over.
    if (out) {
        CImageLayout2D* output = out->Commit();
        input->UnlockBuffer();
        return output;
    }
    SetCurrentOutput(input);
    return input;
}

// Applies one mode to all channels of a layout. The steps run in place except for 4:1:1 data,
// which is written to the current output.
void CFltMirror::ApplyFilter(CImageLayout2D* layout, uint32_t mode) {
    static const char* const kFunction = "zk::CFltMirror::ApplyFilter";
    const int w = layout->GetWidth();
    const int h = layout->GetHeight();
    mode = Mask(mode, w, h);
    const int format = layout->GetPixelFormat();
    unsigned char* data = layout->GetBufferPointer();
    const int pitch = layout->GetLinePitch(0);
    const IppiSize roi{w, h};
    // Computed even for mode 0, where it would mean a flip both ways; the mode tests in the cases
    // below keep it from being used then.
    const IppiAxis axis = Axis(mode);
    // Entry k is the position inside a four-sample group from which sample k is taken. {2, 1, 0,
    // 3} turns Y0 U Y1 V into Y1 U Y0 V, and {0, 3, 2, 1} turns U Y0 V Y1 into U Y1 V Y0.
    static const int kYUYV[4] = {2, 1, 0, 3};
    static const int kUYVY[4] = {0, 3, 2, 1};
    switch (format) {
    case ibpfMono8:
        if (mode)
            Check(ippiMirror_8u_C1IR(data, pitch, roi, axis), kFunction, "ippiMirror_8u_C1IR");
        break;
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16:
        if (mode)
            Check(ippiMirror_16u_C1IR(reinterpret_cast<Ipp16u*>(data), pitch, roi, axis), kFunction,
                  "ippiMirror_16u_C1IR");
        break;
    case ibpfRGBx888Packed:
        // The AC4 variant moves three samples per pixel and leaves the fourth byte where it is.
        if (mode)
            Check(ippiMirror_8u_AC4IR(data, pitch, roi, axis), kFunction, "ippiMirror_8u_AC4IR");
        break;
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        if (mode)
            Check(ippiMirror_8u_C3IR(data, pitch, roi, axis), kFunction, "ippiMirror_8u_C3IR");
        break;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        if (mode)
            Check(ippiMirror_16u_C3IR(reinterpret_cast<Ipp16u*>(data), pitch, roi, axis), kFunction,
                  "ippiMirror_16u_C3IR");
        break;
    case ibpfYUV422Packed:
    case ibpfYUV422_10Packed:
        // Called without a test of the mode, because the routine checks each flip bit itself.
        ProcessYUV422PackedData(layout, kYUYV, mode);
        break;
    case ibpfYUV422_UYVYPacked:
    case ibpfYUV422_UYVY_10Packed:
        ProcessYUV422PackedData(layout, kUYVY, mode);
        break;
    case ibpfYUV411_UYYVYY_Packed:
        // The destination comes from GetCurrentOutput, so the output buffer must be in place
        // before ApplyFilter is called for this format.
        ProcessYUV411PackedData(layout, GetCurrentOutput(), mode);
        break;
    default:
        throw EInvalidInputFormat(GetName());
    }
    int parity = 0;
    if (layout->GetAttribute(kBayerParity, parity)) {
        // Only an even number of lines changes the phase: 0 1 0 1 reversed is 1 0 1 0, while 0 1 0
        // 1 0 reads the same backwards. The same holds for columns, so odd sizes keep their parity
        // bit.
        const bool vertically = (mode & kTopDown) && h >= 2 && h % 2 == 0;
        const bool horizontally = (mode & kLeftRight) && w >= 2 && w % 2 == 0;
        layout->SetAttribute(kBayerParity, GetMirroredBayerParity(parity, vertically, horizontally));
    }
}

void CFltMirror::ProcessYUV422PackedData(CImageLayout2D* layout, const int orderTable[4], uint32_t mode) {
    static const char* const kFunction = "zk::CFltMirror::ProcessYUV422PackedData";
    const int w = layout->GetWidth();
    const int h = layout->GetHeight();
    // A group is two pixels in four samples. For an odd width the shift drops the last pixel,
    // which keeps its place in a left-right flip.
    const int groups = w >> 1;
    const int pitch = layout->GetLinePitch(0);
    unsigned char* data = layout->GetBufferPointer();
    const int bits = layout->GetLayoutChannelBitDepth();
    // Left-right moves whole macro-pixels and puts their two luma samples
    // back in order; top-down moves whole lines, so the lone last pixel of
    // an odd width goes with its line.
    const bool leftRight = (mode & kLeftRight) && groups >= 2;
    const bool topDown = (mode & kTopDown) && h >= 2;
    if (bits == 8) {
        if (leftRight) {
            // Two steps for a width of 4 in YUYV order: Y0 U0 Y1 V0 Y2 U1 Y3 V1 first becomes Y2
            // U1 Y3 V1 Y0 U0 Y1 V0, then the swap inside each group gives Y3 U1 Y2 V1 Y1 U0 Y0 V0.
            // Without the second step neighbouring luma samples would stand in the wrong order.
            Check(ippiMirror_8u_C4IR(data, pitch, {groups, h}, ippAxsVertical), kFunction,
                  "ippiMirror_8u_C4IR");
            Check(ippiSwapChannels_8u_C4IR(data, pitch, {groups, h}, orderTable), kFunction,
                  "ippiSwapChannels_8u_C4IR");
        }
        // Lines move unchanged, so the data is treated as one channel of 2 * w samples, two for
        // each pixel.
        if (topDown)
            Check(ippiMirror_8u_C1IR(data, pitch, {2 * w, h}, ippAxsHorizontal), kFunction,
                  "ippiMirror_8u_C1IR");
    } else if (bits >= 10 && bits <= 16) {
        auto* samples = reinterpret_cast<Ipp16u*>(data);
        if (leftRight) {
            Check(ippiMirror_16u_C4IR(samples, pitch, {groups, h}, ippAxsVertical), kFunction,
                  "ippiMirror_16u_C4IR");
            // Does for 16-bit samples what ippiSwapChannels does in the 8-bit branch, with the
            // same order table.
            ParallelReorderPacked16(samples, pitch, groups, h, orderTable);
        }
        if (topDown)
            Check(ippiMirror_16u_C1IR(samples, pitch, {2 * w, h}, ippAxsHorizontal), kFunction,
                  "ippiMirror_16u_C1IR");
    }
}

void CFltMirror::ParallelReorderPacked16(Ipp16u* data, int pitch, int groupsPerLine, int height,
                                         const int orderTable[4]) {
    ForEachLine(height, [&](int y) {
        Ipp16u* line = Offset(data, static_cast<std::ptrdiff_t>(y) * pitch);
        for (int g = 0; g < groupsPerLine; ++g) {
            Ipp16u* p = line + 4 * g;
            // The group is copied first because the reordering happens in place: writing p[0]
            // would otherwise destroy a sample that a later position still needs.
            const Ipp16u v[4] = {p[0], p[1], p[2], p[3]};
            for (int k = 0; k < 4; ++k)
                p[k] = v[orderTable[k]];
        }
    });
}

// Copies from one layout to another while mirroring. The two must not share memory: with a
// top-down flip, line i is written to line h - 1 - i, which may not have been read yet.
void CFltMirror::ProcessYUV411PackedData(const CImageLayout2D* input, CImageLayout2D* output, uint32_t mode) {
    const int w = input->GetWidth();
    const int h = input->GetHeight();
    mode = Mask(mode, w, h);
    // Four pixels take six bytes, so a width of 10 gives 15 bytes per line: two whole groups and
    // three bytes left over.
    const int lineBytes = (3 * w) / 2;
    const int groups = lineBytes / 6;
    const int inPitch = input->GetLinePitch(0);
    const int outPitch = output->GetLinePitch(0);
    const unsigned char* in = input->GetBufferPointer();
    unsigned char* out = output->GetBufferPointer();
    if (!in || !out)
        RaiseInternalException("zk::CFltMirror::ProcessYUV411PackedData",
                               "Either source or destination pointer is null");
    ForEachLine(h, [&](int i) {
        const unsigned char* src = in + static_cast<std::ptrdiff_t>(i) * inPitch;
        // Each source line has a target line of its own, so the lines can be handled in any order.
        const int target = (mode & kTopDown) ? h - 1 - i : i;
        unsigned char* dst = out + static_cast<std::ptrdiff_t>(target) * outPitch;
        if (!(mode & kLeftRight)) {
            std::memcpy(dst, src, lineBytes);
            return;
        }
        // U Y0 Y1 V Y2 Y3 per group: the groups in reverse order, the chroma
        // in place and the four luma samples reversed. The bytes of a last,
        // incomplete group stay at the end of the line.
        for (int g = 0; g < groups; ++g) {
            // For a width of 8, U0 Y0 Y1 V0 Y2 Y3 U1 Y4 Y5 V1 Y6 Y7 becomes U1 Y7 Y6 V1 Y5 Y4 U0
            // Y3 Y2 V0 Y1 Y0.
            const unsigned char* s = src + 6 * (groups - 1 - g);
            unsigned char* d = dst + 6 * g;
            d[0] = s[0];
            d[1] = s[5];
            d[2] = s[4];
            d[3] = s[3];
            d[4] = s[2];
            d[5] = s[1];
        }
        // The output is a separate buffer, so the leftover bytes have to be copied too; the count
        // is 0 when lineBytes is a multiple of 6.
        std::memcpy(dst + 6 * groups, src + 6 * groups, lineBytes - 6 * groups);
    });
}

// Mirrors one channel of interleaved data: split gathers it densely in scratch, mirror flips it
// there, and merge writes it back over the same positions, leaving the other channels alone.
// `channel` points at the channel's first sample, and width counts the samples of this channel,
// not pixels.
template <class T, class Split, class Mirror, class Merge>
void CFltMirror::PackedChannelMirror(T* channel, int channelPitch, T* scratch, int scratchPitch, int width,
                                     int height, uint32_t mode, Split split, Mirror mirror, Merge merge) {
    static const char* const kFunction = "zk::CFltMirror::PackedChannelMirror";
    // Masked with the channel's own size: a 4:2:2 image 3 pixels wide has one chroma sample per
    // line, so the left-right flip is dropped for chroma but kept for luma.
    mode = Mask(mode, width, height);
    if (!mode || width < 1 || height < 1)
        return;
    const IppiSize roi{width, height};
    // The scratch must be completely filled before the flip and flipped before the merge. Each
    // channel reuses the same scratch, so channels have to be processed one after another.
    Check(split(channel, channelPitch, scratch, scratchPitch, roi), kFunction, "pSplitFn");
    Check(mirror(scratch, scratchPitch, roi, Axis(mode)), kFunction, "pMirrorFn");
    Check(merge(scratch, scratchPitch, channel, channelPitch, roi), kFunction, "pMergeFn");
}

// Runs the three channels in memory order, with modeIndex translating the position in the pixel
// into the mode to use. A fourth byte per pixel is never selected and stays as it is.
void CFltMirror::ProcessPackedDataPerChannel(CImageLayout2D* layout, Ipp8u* scratch, int scratchPitch,
                                             Split8u split, Mirror8u mirror, Split8u merge,
                                             const int modeIndex[3]) {
    for (int c = 0; c < 3; ++c)
        PackedChannelMirror(layout->GetBufferPointer() + c, layout->GetLinePitch(c), scratch, scratchPitch,
                            layout->GetWidth(), layout->GetHeight(), channelModes_[modeIndex[c]], split,
                            mirror, merge);
}

void CFltMirror::ProcessPackedDataPerChannel(CImageLayout2D* layout, Ipp16u* scratch, int scratchPitch,
                                             Split16u split, Mirror16u mirror, Split16u merge,
                                             const int modeIndex[3]) {
    for (int c = 0; c < 3; ++c)
        PackedChannelMirror(reinterpret_cast<Ipp16u*>(layout->GetBufferPointer()) + c,
                            layout->GetLinePitch(c), scratch, scratchPitch, layout->GetWidth(),
                            layout->GetHeight(), channelModes_[modeIndex[c]], split, mirror, merge);
}

// Luma is every second sample and has w samples per line; each chroma channel is every fourth
// sample and has w >> 1. A width of 5 gives 5 luma and 2 chroma samples, and a chroma sample
// beyond the last whole group keeps its place.
void CFltMirror::ProcessYUV422PackedDataPerChannel(CImageLayout2D* layout, unsigned char* scratch,
                                                   int scratchPitch, bool isYUYV) {
    const int w = layout->GetWidth();
    const int h = layout->GetHeight();
    const int pitch = layout->GetLinePitch(0);
    unsigned char* data = layout->GetBufferPointer();
    // The lambdas fix the stride at 2, which gives the strided copies the five-argument form that
    // PackedChannelMirror calls.
    auto split2 = [](const Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize roi) {
        return CopyChannelStrided_8u(s, ss, d, ds, roi, 2);
    };
    auto merge2 = [](const Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize roi) {
        return CopyChannelToStrided_8u(s, ss, d, ds, roi, 2);
    };
    // The start offsets follow the byte order: in YUYV luma starts at 0, U at 1 and V at 3; in
    // UYVY luma starts at 1, U at 0 and V at 2.
    PackedChannelMirror(data + (isYUYV ? 0 : 1), pitch, scratch, scratchPitch, w, h, channelModes_[0], split2,
                        &ippiMirror_8u_C1IR, merge2);
    // The four-channel copy starts at the chroma sample itself and takes the first of every four
    // bytes, so the start offset alone selects U or V.
    PackedChannelMirror(data + (isYUYV ? 1 : 0), pitch, scratch, scratchPitch, w >> 1, h, channelModes_[1],
                        &ippiCopy_8u_C4C1R, &ippiMirror_8u_C1IR, &ippiCopy_8u_C1C4R);
    PackedChannelMirror(data + (isYUYV ? 3 : 2), pitch, scratch, scratchPitch, w >> 1, h, channelModes_[2],
                        &ippiCopy_8u_C4C1R, &ippiMirror_8u_C1IR, &ippiCopy_8u_C1C4R);
}

// Same scheme as the 8-bit routine on 16-bit words: the start offsets count samples, while both
// pitches remain in bytes.
void CFltMirror::ProcessYUV422PackedDataPerChannel10(CImageLayout2D* layout, unsigned char* scratch,
                                                     int scratchPitch, bool isYUYV) {
    const int w = layout->GetWidth();
    const int h = layout->GetHeight();
    const int pitch = layout->GetLinePitch(0);
    auto* data = reinterpret_cast<Ipp16u*>(layout->GetBufferPointer());
    auto* s16 = reinterpret_cast<Ipp16u*>(scratch);
    auto split2 = [](const Ipp16u* s, int ss, Ipp16u* d, int ds, IppiSize roi) {
        return CopyChannelStrided_16u(s, ss, d, ds, roi, 2);
    };
    auto merge2 = [](const Ipp16u* s, int ss, Ipp16u* d, int ds, IppiSize roi) {
        return CopyChannelToStrided_16u(s, ss, d, ds, roi, 2);
    };
    PackedChannelMirror(data + (isYUYV ? 0 : 1), pitch, s16, scratchPitch, w, h, channelModes_[0], split2,
                        &ippiMirror_16u_C1IR, merge2);
    PackedChannelMirror(data + (isYUYV ? 1 : 0), pitch, s16, scratchPitch, w >> 1, h, channelModes_[1],
                        &ippiCopy_16u_C4C1R, &ippiMirror_16u_C1IR, &ippiCopy_16u_C1C4R);
    // V is handled last, with its own mode, and reuses the scratch that luma and U have finished
    // with.
    PackedChannelMirror(data + (isYUYV ? 3 : 2), pitch, s16, scratchPitch, w >> 1, h, channelModes_[2],
                        &ippiCopy_16u_C4C1R, &ippiMirror_16u_C1IR, &ippiCopy_16u_C1C4R);
}

} // namespace zk
