// The angle and the degree of polarisation of one line of 2 x 2 groups
// (Highway, dispatched at run time); every result equals the double
// formula's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk::polarizedrows {

// Group x takes a[2x], a[2x + 1] (p00, p01) and b[2x], b[2x + 1] (p10,
// p11): out[x] = min(max, trunc(max * v)) with v = min(1, sqrt(s1^2 +
// s2^2) / (p00 + p11)), s1 = p11 - p00, s2 = p01 - p10; a group of
// intensity 0 gives v = 1 when p01 != p10, else 0.
// The angle of 8-bit groups: out[x] = min(255, trunc(255 (atan2(s2, s1) +
// pi) / 2 pi)). AngleComputed_8u: a float approximation (error below 1e-4
// of an output step) decides every result that lies clear of a step; the
// others are computed with the double formula. Angle_8u looks the result
// up in a table of all 511 x 511 (s1, s2), built by AngleComputed_8u on
// first use (thread-safe).
// `ahead`: bytes from each line to the same place in the next pair of lines,
// which is prefetched while this one is computed (0: none; never read).
void Angle_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t groups, ptrdiff_t ahead = 0);
void AngleComputed_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t groups);
void Degree_8u(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t groups, double max,
               ptrdiff_t ahead = 0);
void Degree_16u(const uint16_t* a, const uint16_t* b, uint16_t* out, size_t groups, double max,
                ptrdiff_t ahead = 0);

} // namespace zk::polarizedrows
