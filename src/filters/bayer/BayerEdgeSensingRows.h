// Vector bodies of the 8-bit edge-sensing kernel's interior. Each function
// works on one line from column 2 on in whole vectors while they stay clear
// of the last two columns (the last one ending there, overlapping the one
// before), and returns the first column it left for the scalar code (at
// most one; the phase order continues). The
// arithmetic is the scalar kernel's own: every output value is equal.
//
// greenOdd: the green samples of the line sit at odd columns; redLine: the
// line's other samples are red.
#pragma once

#include <cstdint>

namespace zk::edgerows {

// Colour differences (sample minus green) of line y, green by the
// edge-sensing rule; rows holds the raw lines y - 2 .. y + 2. Green sites
// keep their sample: their difference is 0.
int Green_8u(const uint8_t* const* rows, int width, bool greenOdd, int16_t* diff);

// Blue, green and red of line y (raw samples) from the colour differences
// of lines y - 1, y, y + 1, each channel clamped at max. dst addresses
// pixel 0 of the line (blue first); pixelStep 3 or 4 (the fourth byte is
// kept).
int Colour_8u(const uint8_t* raw, const int16_t* const* diff, int width, bool redLine, bool greenOdd,
              uint8_t max, uint8_t* dst, int pixelStep);

} // namespace zk::edgerows
