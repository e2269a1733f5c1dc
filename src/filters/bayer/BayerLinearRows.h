// Vector bodies of the bilinear kernels' interior columns. Each function
// converts the pixels of one line from column 1 on in whole vectors while
// they stay clear of the last column, and returns the first column it left
// for the scalar code (always odd, so the line's phase order continues).
// The arithmetic is the scalar kernels' own: every output value is equal.
//
// redLine: the line holds red and green samples; greenOdd: the green
// samples of the line sit at odd columns.
#pragma once

#include <cstdint>

namespace zk::bayerrows {

int Colour_8u(const uint8_t* up, const uint8_t* cur, const uint8_t* dn, int width, bool redLine,
              bool greenOdd, uint8_t* dst, int pixelStep);
int Colour_16u(const uint16_t* up, const uint16_t* cur, const uint16_t* dn, int width, bool redLine,
               bool greenOdd, uint16_t* dst);
// Luminance (wR*R + wG*G + wB*B) >> 5, then min(max), stored as the sample
// type (truncated as the scalar store does). Returns 1 (nothing done) when
// the weights could overflow the vector lanes.
int Mono_8u(const uint8_t* up, const uint8_t* cur, const uint8_t* dn, int width, bool redLine, bool greenOdd,
            uint64_t wR, uint64_t wG, uint64_t wB, uint64_t max, uint8_t* dst);
int Mono_16u(const uint16_t* up, const uint16_t* cur, const uint16_t* dn, int width, bool redLine,
             bool greenOdd, uint64_t wR, uint64_t wG, uint64_t wB, uint64_t max, uint16_t* dst);

} // namespace zk::bayerrows
