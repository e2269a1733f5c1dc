// Row kernels of the hot primitives, compiled for every SIMD target the
// build knows and chosen at run time (the scalar tail of each row is part of
// each kernel). One call handles `n` pixels of one row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zkipp::kernels {

// Pixels of 3 or 4 elements to as many planes and back (dst[c], src[c]:
// plane c's row; the source planes may be one and the same). With `far`
// (images much larger than the caches) the deinterleaves ask for the lines
// ahead of them. With `stream` the interleaved bytes go past the caches in
// whole vectors (for outputs much larger than them); those stores are
// ordered before the kernel returns.
void Deinterleave3_8u(const uint8_t* src, uint8_t* const* dst, size_t n, int far);
void Deinterleave4_8u(const uint8_t* src, uint8_t* const* dst, size_t n, int far);
void Deinterleave3_16u(const uint16_t* src, uint16_t* const* dst, size_t n, int far);
void Interleave3_8u(const uint8_t* const* src, uint8_t* dst, size_t n, int stream);
void Interleave4_8u(const uint8_t* const* src, uint8_t* dst, size_t n, int stream);
void Interleave3_16u(const uint16_t* const* src, uint16_t* dst, size_t n);
// dst[c] = src[order[c]]; src may equal dst.
void Swap3_8u(const uint8_t* src, uint8_t* dst, size_t n, const int* order);
void Swap4_8u(const uint8_t* src, uint8_t* dst, size_t n, const int* order);
void Swap3_16u(const uint16_t* src, uint16_t* dst, size_t n, const int* order);
// With `far` (images much larger than the caches) the lines ahead are asked
// for.
void Widen_8u16u(const uint8_t* src, uint16_t* dst, size_t n, int far);
void Narrow_16u8u(const uint16_t* src, uint8_t* dst, size_t n);
// Reverses the order of the n pixels of a row in place.
void Reverse1_8u(uint8_t* row, size_t n);
void Reverse1_16u(uint16_t* row, size_t n);
void Reverse3_8u(uint8_t* row, size_t n);
void Reverse3_16u(uint16_t* row, size_t n);
void Reverse4_8u(uint8_t* row, size_t n);
void Reverse4_16u(uint16_t* row, size_t n);
// Exchanges two rows of `bytes` bytes.
void SwapBytes(uint8_t* a, uint8_t* b, size_t bytes);
// R, G, B to Y, U, V and back, in 16-bit fixed point.
void RGBToYUV_8u(const uint8_t* src, uint8_t* dst, size_t n);
void YUVToRGB_8u(const uint8_t* src, uint8_t* dst, size_t n);
// n elements of an 8-bit row: v op c (op 0 add, 1 subtract, 2 multiply)
// with constants[i % period], times 2^-scale rounded half to even,
// saturated; every fourth element kept when keepFourth. Scale -7 .. 16.
void ArithC_8u(uint8_t* row, size_t n, const uint8_t* constants, int period, int keepFourth, int op,
               int scale);

// One channel of 3- or 4-element pixels (src at the channel's element).
void Extract3_8u(const uint8_t* src, uint8_t* dst, size_t n);
void Extract4_8u(const uint8_t* src, uint8_t* dst, size_t n);
void Extract3_16u(const uint16_t* src, uint16_t* dst, size_t n);
void Extract4_16u(const uint16_t* src, uint16_t* dst, size_t n);
// Logical shift by 0 .. 15.
void Shift_16u(uint16_t* row, size_t n, int left, int count);
// Grey of R, G, B (3- or 4-element pixels), 16 fractional bits.
void Gray3_8u(const uint8_t* src, uint8_t* dst, size_t n);
void Gray4_8u(const uint8_t* src, uint8_t* dst, size_t n);
// The colour twist (3 x 4 floats, row-major) in place; Twist4 keeps the
// fourth element.
void Twist3_8u(uint8_t* row, size_t n, const float* t);
void Twist4_8u(uint8_t* row, size_t n, const float* t);
void Twist3_16u(uint16_t* row, size_t n, const float* t);
// The 8-bit colour twist in 16-bit fixed point: per output k the weights
// of samples 0, 1, 2 in q fractional bits and the offset term, which
// multiplies 128 and includes half a level for rounding.
struct TwistFixed {
    int16_t w[3][4];
    int q;
};
void TwistFixed3_8u(uint8_t* row, size_t n, const TwistFixed& f);
void TwistFixed4_8u(uint8_t* row, size_t n, const TwistFixed& f);
// planes[0..2]: the rows of the three planes.
void TwistFixedP3_8u(uint8_t* const* planes, size_t n, const TwistFixed& f);
// `pairs` packed Y0 U Y1 V pairs to 2 x pairs R, G, B pixels.
void YUV422ToRGB_8u(const uint8_t* src, uint8_t* dst, size_t pairs);
// One pixel with the arithmetic of YUV422ToRGB_8u (an odd row's last).
void YUVPixelToRGB_8u(int y, int u, int v, uint8_t* dst);

// Fused chains, one pass each: RGBToYUV_8u of blue, green, red pixels
// (stored U, Y, V with `uyv`); Gray3_8u of blue, green, red pixels; a right
// shift by `shift` followed by Narrow_16u8u.
void BGRToYUV_8u(const uint8_t* src, uint8_t* dst, size_t n, int uyv);
void GrayBGR_8u(const uint8_t* src, uint8_t* dst, size_t n);
void ShiftNarrow_16u8u(const uint16_t* src, uint8_t* dst, size_t n, int shift);
// YUV422ToRGB_8u stored blue, green, red; with `uyvy` of U, Y0, V, Y1 pairs.
void YUV422ToBGR_8u(const uint8_t* src, uint8_t* dst, size_t pairs, int uyvy);

} // namespace zkipp::kernels
