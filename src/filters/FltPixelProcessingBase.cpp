/*
 * Maps a pixel format to a one-channel format by channel count first and bit depth second, so
 * 8-bit three-channel data reaches the default case and gives Mono8.
 */
#include "filters/FltPixelProcessingBase.h"

#include "driver/ImageBufferPixelFormat.h"

namespace zk {

int CFltPixelProcessingBase::GetMonoFormat(int pixelFormat) {
    if (CImageLayout2D::GetChannelCount(pixelFormat) == 1)
        return pixelFormat;
    switch (CImageLayout2D::GetChannelBitDepth(pixelFormat)) {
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

} // namespace zk
