// Vector bodies of the 8-bit edge-sensing kernel's interior. Each function
// works on one line from column 2 on in whole vectors while they stay clear
// of the last two columns, and returns the first column it left for the
// scalar code (always even, so the line's phase order continues). The
// arithmetic is the scalar kernel's own: every output value is equal.
//
// greenOdd: the green samples of the line sit at odd columns; redLine: the
// line's other samples are red.
#pragma once

#include <cstdint>

namespace zk::edgerows {

// Green of line y by the edge-sensing rule; rows holds the raw lines y - 2
// .. y + 2. Green sites keep their sample.
int Green_8u(const uint8_t* const* rows, int width, bool greenOdd, uint8_t* green);

// Blue, green and red of line y from the colour differences (sample minus
// green) of the neighbours, each channel clamped at max; raw and green hold
// lines y - 1, y, y + 1. dst addresses pixel 0 of the line (blue first);
// pixelStep 3 or 4 (the fourth byte is kept).
int Colour_8u(const uint8_t* const* raw, const uint8_t* const* green, int width, bool redLine, bool greenOdd,
              uint8_t max, uint8_t* dst, int pixelStep);

} // namespace zk::edgerows
