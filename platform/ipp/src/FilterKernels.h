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

} // namespace zkipp::kernels
