// The test pattern the virtual cameras deliver, so that tests can predict
// every pixel.
//
// Coordinates are sensor coordinates: sx = x + OffsetX, sy = y + OffsetY, so
// a region of interest shows the part of the pattern it covers.
//
//   Mono, n bits:    v = (sx + 2*sy) mod 2^n
//   Bayer, n bits:   the colour of the pixel in the mosaic picks a base
//                    (R 0, G 1, B 2 for phase letters), then
//                    v8 = 64*(colour+1) + ((sx + sy) mod 64)  (8 bits),
//                    shifted left by n-8 for more bits, so each colour lies
//                    in its own band and a wrong phase shows at once
//   RGB8 / BGR8:     R = sx mod 256, G = sy mod 256, B = (sx + sy) mod 256,
//                    stored in the order the name gives
//   YUV/YCbCr 4:2:2  Y = (sx + sy) mod 256 per pixel; U (Cb) = sx0 mod 256 and
//   and 4:1:1:       V (Cr) = sy mod 256, where sx0 is the first pixel of the
//                    group sharing them
//
// Packed formats store these values with the layouts of the PFNC "p"
// formats (LSB first) and of the GigE Vision "Packed" formats.
//
// The first 8 bytes of every delivered image hold the frame number (the
// buffer's frame ID) as a little-endian 64-bit value, so frames can be told
// apart and a lost one seen; the rest of the image is the pattern.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zksim {

// Bits per pixel of a PFNC or GigE Vision pixel format code (bits 16 to 23).
inline uint32_t PixelFormatBits(uint64_t pfnc) {
    return uint32_t((pfnc >> 16) & 0xFF);
}

// True for the pixel formats the virtual cameras render.
bool IsPatternFormat(uint64_t pfnc);

// The value of one component at sensor position (sx, sy); component 0 for
// mono and Bayer, 0/1/2 for R/G/B (RGB formats) or Y/U/V (YUV formats).
uint32_t PatternComponent(uint64_t pfnc, uint32_t sx, uint32_t sy, uint32_t component);

// Renders width x height pixels starting at sensor position (offsetX,
// offsetY) into `out` (ImageBytes bytes). Width must be a multiple of 4.
size_t ImageBytes(uint64_t pfnc, uint32_t width, uint32_t height);
void RenderPattern(uint64_t pfnc, uint32_t width, uint32_t height, uint32_t offsetX, uint32_t offsetY,
                   uint8_t* out);

} // namespace zksim
