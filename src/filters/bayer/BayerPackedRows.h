// Vector body of the 8-bit packed interpolation (one colour per 2 x 2
// cell, the pixels between cell centres averaged). Converts the pixels of
// output line j from column 2 on in whole vectors while they stay clear of
// the repeated last columns (the last vector ending there, overlapping the
// one before), and returns the first column it left for the scalar code.
#pragma once

#include <cstdint>

namespace zk::packedrows {

// rows: source lines 2j and 2j + 1. cell: (line, column) in the cell of
// blue, red and the two greens. dst addresses pixel 0 of the output line
// (blue first); pixelStep 3 or 4 (the fourth byte is kept).
int Packed_8u(const uint8_t* const* rows, const int (*cell)[2], int width, uint8_t* dst, int pixelStep);

// Linear packed, 8-bit: output line j from source lines c = 2j and
// d = 2j + 1, pixels from column 2 while clear of the last column (the last
// vector ending there). parity: the phase of column 0 on line c.
int LinearPacked_8u(const uint8_t* c, const uint8_t* d, int parity, int width, uint8_t* dst, int pixelStep);

} // namespace zk::packedrows
