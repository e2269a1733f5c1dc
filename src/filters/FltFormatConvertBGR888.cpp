// The routines of 8-bit packed RGB data in red, green, blue byte order:
// one image-primitive call each over the whole region.
#include "filters/FltFormatConvertCommon.h"

namespace zk {

using namespace fcv;

// Splits each three-byte pixel over the three planes, first byte to plane 0. The primitive takes a
// single destination pitch, channel 0's, so all three planes must share it.
void CFltFormatConvert::BGR888PackedToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d) {
    Ipp8u* planes[3] = {Plane(d, 0), Plane(d, 1), Plane(d, 2)};
    CheckIpp("zk::CFltFormatConvert::BGR888PackedToRGBx888Planar",
             ippiCopy_8u_C3P3R(Data(s), Pitch(s), planes, Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiCopy_8u_C3P3R");
}

// The 4:2:2 result stores two bytes a pixel: each horizontal pair shares one U and one V.
void CFltFormatConvert::BGR888PackedToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d) {
    CheckIpp(
        "zk::CFltFormatConvert::BGR888PackedToYUV422Packed",
        ippiRGBToYUV422_8u_C3C2R(Data(s), Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
        "ippiRGBToYUV422_8u_C3C2R");
}

void CFltFormatConvert::BGR888PackedToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d) {
    Ipp8u* planes[3] = {Plane(d, 0), Plane(d, 1), Plane(d, 2)};
    // The primitive takes a pitch per plane, because in 4:2:2 the U and V lines carry half as many
    // samples as the Y line.
    int pitches[3] = {Pitch(d, 0), Pitch(d, 1), Pitch(d, 2)};
    CheckIpp(
        "zk::CFltFormatConvert::BGR888PackedToYUV422Planar",
        ippiRGBToYUV422_8u_C3P3R(Data(s), Pitch(s), planes, pitches, Size(RegionWidth(), RegionHeight())),
        "ippiRGBToYUV422_8u_C3P3R");
}

// No chroma is shared here: each pixel keeps its own U and V, so source and destination both use
// three bytes a pixel.
void CFltFormatConvert::BGR888PackedToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d) {
    CheckIpp("zk::CFltFormatConvert::BGR888PackedToYUV444Packed",
             ippiRGBToYUV_8u_C3R(Data(s), Pitch(s), Data(d), Pitch(d), Size(RegionWidth(), RegionHeight())),
             "ippiRGBToYUV_8u_C3R");
}

} // namespace zk
