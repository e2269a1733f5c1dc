// Row kernels of the hot primitives, compiled for every SIMD target the
// build knows and chosen at run time (the scalar tail of each row is part of
// each kernel). One call handles `n` pixels of one row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zkipp::kernels {

void Deinterleave3_8u(const uint8_t* src, uint8_t* d0, uint8_t* d1, uint8_t* d2, size_t n);
void Deinterleave4_8u(const uint8_t* src, uint8_t* d0, uint8_t* d1, uint8_t* d2, uint8_t* d3, size_t n);
void Deinterleave3_16u(const uint16_t* src, uint16_t* d0, uint16_t* d1, uint16_t* d2, size_t n);
void Interleave3_8u(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* dst, size_t n);
void Interleave4_8u(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* s3, uint8_t* dst,
                    size_t n);
void Interleave3_16u(const uint16_t* s0, const uint16_t* s1, const uint16_t* s2, uint16_t* dst, size_t n);
// dst[c] = src[order[c]]; src may equal dst.
void Swap3_8u(const uint8_t* src, uint8_t* dst, size_t n, const int* order);
void Swap4_8u(const uint8_t* src, uint8_t* dst, size_t n, const int* order);
void Swap3_16u(const uint16_t* src, uint16_t* dst, size_t n, const int* order);
void Widen_8u16u(const uint8_t* src, uint16_t* dst, size_t n);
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
// R, G, B to Y, U, V and back, in float, rounded to nearest even.
void RGBToYUV_8u(const uint8_t* src, uint8_t* dst, size_t n);
void YUVToRGB_8u(const uint8_t* src, uint8_t* dst, size_t n);

} // namespace zkipp::kernels
