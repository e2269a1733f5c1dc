// The driver's own image buffer pixel formats. Every image layout, filter and
// published "PixelFormat" value uses these numbers; their names ("ibpf" +
// short name) are what zk::CImageLayout2D::GetPixelFormatAsString returns.
#pragma once

namespace zk {

enum TImageBufferPixelFormat : int {
    ibpfAuto = -1,
    ibpfRaw = 0,
    ibpfMono8 = 1,
    ibpfMono16 = 2,
    ibpfRGBx888Packed = 3,
    ibpfYUV422Packed = 4,
    ibpfRGBx888Planar = 5,
    ibpfMono10 = 6,
    ibpfMono12 = 7,
    ibpfMono14 = 8,
    ibpfRGB888Packed = 9,
    ibpfYUV444Planar = 10,
    ibpfMono32 = 11,
    ibpfYUV422Planar = 12,
    ibpfRGB101010Packed = 13,
    ibpfRGB121212Packed = 14,
    ibpfRGB141414Packed = 15,
    ibpfRGB161616Packed = 16,
    ibpfYUV422_UYVYPacked = 17,
    ibpfMono12Packed_V2 = 18,
    // 19 is not a format.
    ibpfYUV422_10Packed = 20,
    ibpfYUV422_UYVY_10Packed = 21,
    ibpfBGR888Packed = 22,
    ibpfBGR101010Packed_V2 = 23,
    ibpfYUV444_UYVPacked = 24,
    ibpfYUV444_UYV_10Packed = 25,
    ibpfYUV444Packed = 26,
    ibpfYUV444_10Packed = 27,
    ibpfMono12Packed_V1 = 28,
    ibpfYUV411_UYYVYY_Packed = 29,
    ibpfRGB888Planar = 30,
};

} // namespace zk
