/*
 * Draws a cross-hair directly into the samples of the input image and hands that same image on as
 * the output. DoExecute derives the left column and top line of the two bands from the position
 * mode, then translates the pixel format into a sample type, a channel count and a pixel distance
 * for Draw. Draw limits the thickness and changes the samples of the vertical band, then those of
 * the horizontal one. In 4:2:2 formats only the luma samples are touched, so the chroma under the
 * cross stays as it was.
 */
#include "filters/FltWatermark.h"

#include "driver/ImageBuffer.h"

#include <algorithm>

namespace zk {

namespace {

// hi when v > hi, else lo when v < lo, else v (hi wins when lo > hi).
int Clamp(int v, int lo, int hi) {
    // Unlike std::clamp, this is defined for lo > hi, which the range 0 .. w - 1 becomes when w is
    // 0.
    return v > hi ? hi : v < lo ? lo : v;
}

} // namespace

CFltWatermark::CFltWatermark()
    : CFltBase("Watermark", false) {
    // Each of these formats has a case in the switch of DoExecute, which throws for others.
    for (int f : {ibpfMono8,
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
                  ibpfYUV422Packed,
                  ibpfYUV422_10Packed,
                  ibpfYUV422_UYVYPacked,
                  ibpfYUV422_UYVY_10Packed,
                  ibpfYUV444_UYVPacked,
                  ibpfYUV444_UYV_10Packed,
                  ibpfYUV444Packed,
                  ibpfYUV444_10Packed,
                  ibpfYUV422Planar})
        AddSupportedFormat(f);
}

// Further values are ignored, and with fewer than four the remaining colours keep their old
// values. Draw masks them to the bit depth, so -1 becomes 255 in 8 bits.
void CFltWatermark::SetChannelColors(const std::vector<int32_t>& values) {
    for (size_t i = 0; i < std::min<size_t>(values.size(), 4); ++i)
        channelColors[i] = static_cast<uint32_t>(values[i]);
}

// Both pitches count bytes whatever T is, while channels are counted in samples of T.
template <class T>
void CFltWatermark::Draw(T* data, int x0, int y0, int width, int height, int linePitch, int channelCount,
                         int pixelPitch, int bitDepth, int firstColour) const {
    const int typeBits = static_cast<int>(sizeof(T) * 8);
    // For 10 bits in a uint16_t the mask is 1023 and a quarter of the range 256.
    const uint32_t mask = bitDepth >= typeBits ? (1u << typeBits) - 1 : (1u << bitDepth) - 1;
    const uint32_t quarter = bitDepth >= 2 ? 1u << (bitDepth - 2) : 0;
    int t = 1;
    if (thicknessMode == 1) {
        t = thickness;
        if (static_cast<int64_t>(y0) + t > height - 1)
            t = height - y0 - 1;
        // A single line leaves no room for a band of its own: no cross.
        t = height - 1 < 1 ? 0 : Clamp(t, 1, height - 1);
    }
    // The standard mode wraps around: in 8 bits 230 + 64 = 294 becomes 38. The index firstColour +
    // c has to stay below 4.
    auto apply = [&](unsigned char* pixel) {
        for (int c = 0; c < channelCount; ++c) {
            T* s = reinterpret_cast<T*>(pixel) + c;
            const uint32_t v = *s;
            uint32_t r;
            if (colorMode == 1)
                r = ~v & mask;
            else if (colorMode == 2)
                r = channelColors[firstColour + c] & mask;
            else
                r = (v + quarter) & mask;
            *s = static_cast<T>(r);
        }
    };
    auto* base = reinterpret_cast<unsigned char*>(data);
    auto line = [&](int y) { return base + static_cast<std::ptrdiff_t>(y) * linePitch; };
    // The vertical band is cut at the right edge and is empty when t is 0.
    const int lastColumn = std::min(width, x0 + std::max(t, 0));
    for (int y = 0; y < height; ++y)
        for (int x = x0; x < lastColumn; ++x)
            apply(line(y) + static_cast<std::ptrdiff_t>(x) * pixelPitch);
    // Samples where the bands cross pass through apply a second time, so inverting restores them
    // and the standard mode adds its quarter twice.
    for (int y = y0; y < std::min(height, y0 + t); ++y)
        for (int x = 0; x < width; ++x)
            apply(line(y) + static_cast<std::ptrdiff_t>(x) * pixelPitch);
}

// The limit of 4 channels matches the size of channelColors.
void CFltWatermark::DrawCrossHair(uint8_t* data, int x0, int y0, int width, int height, int linePitch,
                                  int channelCount, int pixelPitch, int bitDepth) const {
    Draw(data, x0, y0, width, height, linePitch, std::min(channelCount, 4), pixelPitch, bitDepth, 0);
}

void CFltWatermark::DrawCrossHair(uint16_t* data, int x0, int y0, int width, int height, int linePitch,
                                  int channelCount, int pixelPitch, int bitDepth) const {
    Draw(data, x0, y0, width, height, linePitch, std::min(channelCount, 4), pixelPitch, bitDepth, 0);
}

CImageLayout2D* CFltWatermark::DoExecute(CDriver*, CProcHead*, CImageLayout2D* input) {
    const int w = input->GetWidth(), h = input->GetHeight();
    const int format = input->GetPixelFormat();
    const int pitch = input->GetLinePitch(0);
    const int depth = CImageLayout2D::GetChannelBitDepth(format, 0);
    const int T = thickness;
    int x0 = 0, y0 = 0;
    // Centres the band: width 640 and thickness 5 give x0 = 317, columns 317 .. 321. A user
    // position is likewise the middle of the band, so 100 gives 98.
    if (positionMode == 0) {
        x0 = Clamp((w - T) / 2, 0, w - 1);
        y0 = Clamp((h - T) / 2, 0, h - 1);
    } else if (positionMode == 1) {
        x0 = Clamp(static_cast<int>(static_cast<int64_t>(userX) - T / 2), 0, w - 1);
        y0 = Clamp(static_cast<int>(static_cast<int64_t>(userY) - T / 2), 0, h - 1);
    }
    unsigned char* data = input->GetBufferPointer();
    auto* data16 = reinterpret_cast<uint16_t*>(data);
    if (layout == 0) {
        switch (format) {
        case ibpfMono8:
        case ibpfRGB888Packed:
        case ibpfBGR888Packed:
        case ibpfYUV444_UYVPacked:
        case ibpfYUV444Packed:
            Draw(data, x0, y0, w, h, pitch, CImageLayout2D::GetChannelCount(format),
                 input->GetLayoutBytesPerPixel(), depth, 0);
            break;
        case ibpfRGBx888Packed: // the fourth byte is no channel
            Draw(data, x0, y0, w, h, pitch, 3, 4, depth, 0);
            break;
        case ibpfMono10:
        case ibpfMono12:
        case ibpfMono14:
        case ibpfMono16:
        case ibpfRGB101010Packed:
        case ibpfRGB121212Packed:
        case ibpfRGB141414Packed:
        case ibpfRGB161616Packed:
        case ibpfYUV444_UYV_10Packed:
        case ibpfYUV444_10Packed:
            Draw(data16, x0, y0, w, h, pitch, CImageLayout2D::GetChannelCount(format),
                 input->GetLayoutBytesPerPixel(), depth, 0);
            break;
        // Each plane is drawn as a one-channel image, with its number selecting the channel
        // colour.
        case ibpfRGB888Planar:
        case ibpfRGBx888Planar:
            for (int plane = 0; plane < 3; ++plane)
                Draw(data + GetLayoutChannelOffset(*input, plane), x0, y0, w, h, input->GetLinePitch(plane),
                     1, 1, depth, plane);
            break;
        case ibpfYUV422Planar:
            Draw(data, x0, y0, w, h, pitch, 1, 1, depth, 0);
            break;
        // Luma is every second byte, starting at byte 0 here and at byte 1 for UYVY.
        case ibpfYUV422Packed:
            Draw(data, x0, y0, w, h, pitch, 1, 2, depth, 0);
            break;
        case ibpfYUV422_UYVYPacked:
            Draw(data + 1, x0, y0, w, h, pitch, 1, 2, depth, 0);
            break;
        // Two 16-bit samples per pixel make the distance between luma samples 4 bytes.
        case ibpfYUV422_10Packed:
            Draw(data16, x0, y0, w, h, pitch, 1, 4, depth, 0);
            break;
        case ibpfYUV422_UYVY_10Packed:
            Draw(data16 + 1, x0, y0, w, h, pitch, 1, 4, depth, 0);
            break;
        default:
            throw EInvalidInputFormat(GetName());
        }
    }
    SetCurrentOutput(input);
    return input;
}

} // namespace zk
