// Vector bodies of the 8-bit edge-sensing kernel's interior. Each function
// works on one line from column 2 on in whole vectors while they stay clear
// of the last two columns (the last one ending there, overlapping the one
// before), and returns the first column it left for the scalar code. The
// arithmetic is the scalar kernel's own: every output value is equal.
//
// A line of colour differences (sample minus green) holds the line's colour
// sites only, column firstColour + 2 i at index i: green sites differ by 0.
// firstColour is 0 when the line's red or blue samples sit at even columns,
// 1 when they sit at odd ones; the lines above and below have the other.
#pragma once

#include <cstdint>

namespace zk::edgerows {

// Colour differences of line y, green by the edge-sensing rule, at the
// colour sites from column 2 on; rows holds the raw lines y - 2 .. y + 2.
// Returns the first colour-site column left (the scalar code goes on from
// there in steps of 2).
int Green_8u(const uint8_t* const* rows, int width, int firstColour, int16_t* diff);

// Blue, green and red of line y (raw samples) from the colour differences
// of lines y - 1, y, y + 1, each channel clamped at max. dst addresses
// pixel 0 of the line (blue first); pixelStep 3 or 4 (the fourth byte is
// kept); redLine: the line's colour sites are red. firstColour is line y's.
int Colour_8u(const uint8_t* raw, const int16_t* const* diff, int width, bool redLine, int firstColour,
              uint8_t max, uint8_t* dst, int pixelStep);

} // namespace zk::edgerows
