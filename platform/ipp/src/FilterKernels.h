// Row kernels of the neighbourhood, resampling and colour-model primitives,
// compiled for every SIMD target the build knows and chosen at run time
// (each kernel finishes its row with the same arithmetic in scalar code).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zkipp::kernels {

// Bytes [begin, end) of one row of the 3 x 3 sharpening: (16 x centre - the
// eight neighbours, `ps` bytes and one row apart) / 8, rounded half to even,
// saturated. With keepFourth the bytes whose index is 3 modulo 4 keep their
// value in `out` (begin then a multiple of 4).
void Sharpen3x3_8u(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, size_t begin,
                   size_t end, size_t ps, int keepFourth);

// The vertical pass of a resize: line[e] = sum over k < taps of
// weight[k] * rows[k][e], accumulated from 0 in k order (float, no fused
// multiply-add), for n elements.
void ResizeVertical_8u(const uint8_t* const* rows, const float* weight, int taps, float* line, size_t n);
void ResizeVertical_16u(const uint16_t* const* rows, const float* weight, int taps, float* line, size_t n);
// The horizontal pass of one-channel data: out[x] = the sum over k < taps
// of weight[k * stride + x] * line[index[k * stride + x]] in k order,
// rounded half to even and saturated. The indices of a tap do not decrease
// with x and lie below `length`, the line's size.
void ResizeHorizontal_8u(const float* line, size_t length, const int32_t* index, const float* weight,
                         size_t stride, int taps, uint8_t* out, size_t n);
void ResizeHorizontal_16u(const float* line, size_t length, const int32_t* index, const float* weight,
                          size_t stride, int taps, uint16_t* out, size_t n);

// The horizontal pass of a one-channel doubling whose taps repeat with
// each pair of outputs: out[2m] = the sum over k < taps of even[k] *
// ext[m + k], out[2m + 1] = that of odd[k] * ext[m + 1 + k], in k order,
// rounded half to even and saturated, for m < sources; ext holds sources +
// taps values (the line with its edge samples repeated).
void ResizeDoubleRow_8u(const float* ext, const float* even, const float* odd, int taps, uint8_t* out,
                        size_t sources);
void ResizeDoubleRow_16u(const float* ext, const float* even, const float* odd, int taps, uint16_t* out,
                         size_t sources);

// Linear halving of one-channel bytes: out[x] = (r0[2x] + r0[2x + 1] +
// r1[2x] + r1[2x + 1]) / 4, rounded half to even, for n outputs.
void ResizeHalf_8u(const uint8_t* r0, const uint8_t* r1, uint8_t* out, size_t n);
// Linear doubling of one-channel bytes, one output row from n source
// columns: v = w0 r0 + w1 r1 (w0 + w1 = 4) per column, edges replicated,
// then out[2m] = (v[m - 1] + 3 v[m]) / 16 and out[2m + 1] = (3 v[m] +
// v[m + 1]) / 16, rounded half to even. `ext` holds n + 2 values.
void ResizeDouble_8u(const uint8_t* r0, const uint8_t* r1, int w0, int w1, uint16_t* ext, uint8_t* out,
                     size_t n);

// Nearest halving of a row of pixels of `pixelBytes` bytes (in and out
// aligned for the pixels' sample type): out pixel x =
// in pixel 2x, for n outputs; nothing past in pixel 2n - 2 is read.
void NearestPickEven(const uint8_t* in, uint8_t* out, size_t n, size_t pixelBytes);
// Nearest doubling: out pixel x = in pixel x / 2 (rounded down), for n
// outputs; nothing past in pixel (n - 1) / 2 is read.
void NearestDouble(const uint8_t* in, uint8_t* out, size_t n, size_t pixelBytes);

// Nearest halving and doubling of packed 4:2:2 rows (Y0 U Y1 V), `pairs`
// output pixel pairs. Halving: out pair k takes the luma of source pixels
// 4k + 1 and 4k + 3 and the chroma of source pair 2k + 1, reading 8 pairs
// bytes. Doubling: out pairs 2j and 2j + 1 take the luma of source pixel
// 2j twice, then 2j + 1 twice, and both the chroma of source pair j,
// reading 2 pairs bytes.
void Nearest422Halve(const uint8_t* in, uint8_t* out, size_t pairs);
void Nearest422Double(const uint8_t* in, uint8_t* out, size_t pairs);

// Bytes picked from 32-byte windows: out byte 16j + i is window j's byte
// picks[32j + i] if that is below 16, else its byte 16 + picks[32j + 16 +
// i]; window j starts at in + base[j]. Each pick of one half is 0x80 where
// the other half holds the byte.
void GatherBytes(const uint8_t* in, const int32_t* base, const uint8_t* picks, uint8_t* out, size_t blocks);

// n packed H, L, S pixels (each 0 .. 255 for 0 .. 1) to B, G and R planes,
// in float with the operations of the scalar formula, rounded half to even.
void HLSToBGR_8u(const uint8_t* src, uint8_t* b, uint8_t* g, uint8_t* r, size_t n);

// The nearest-neighbour warp's source byte offsets of n destination pixels
// (dx0 + i, dy): (sx, sy) = m x (dx, dy, 1) in double, summed in the order
// m[.][0] dx + m[.][1] dy + m[.][2]; inside when -0.5 <= sx < w - 0.5 and
// -0.5 <= sy < h - 0.5, then trunc(sy + 0.5) * step + trunc(sx + 0.5) *
// pixelBytes, else -1. The caller keeps h * step below 2^31.
void WarpOffsets(const double* m, int dx0, int dy, size_t n, int w, int h, int step, int pixelBytes,
                 int32_t* offsets);

} // namespace zkipp::kernels
