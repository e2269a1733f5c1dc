// The pixel loops of the dark-current and flat-field corrections (Highway,
// dispatched at run time): the subtraction over a block of lines, the
// flat-field products over `n` samples of one line; tails with the same
// arithmetic in scalar code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk::correctionrows {

// pixel = clamp(pixel - value, 0, max), in 32-bit arithmetic, over `height`
// lines of `width` samples: pixel lines `pixelPitch` bytes apart, value
// lines `valuePitch` bytes apart (0: the same value line for every line).
// Lines that follow each other without a gap, in both, are done as one run.
void Subtract(uint8_t* pixel, ptrdiff_t pixelPitch, const int32_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max);
void Subtract(uint16_t* pixel, ptrdiff_t pixelPitch, const int32_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max);

// The same with the narrow values of a correction copy.
void Subtract(uint8_t* pixel, ptrdiff_t pixelPitch, const int8_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max);
void Subtract(uint8_t* pixel, ptrdiff_t pixelPitch, const int16_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max);
void Subtract(uint16_t* pixel, ptrdiff_t pixelPitch, const int8_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max);
void Subtract(uint16_t* pixel, ptrdiff_t pixelPitch, const int16_t* value, ptrdiff_t valuePitch, size_t width,
              size_t height, int32_t max);

// out = min((in * gain) >> bits, 2^bits - 1), the product in 64 bits; with
// `reverse` the gain line is read from its end (gain[n - 1 - x]). `in` may
// equal `out`. bits 1 .. 16. The samples in[0 .. inReach) and
// gain[0 .. gainReach) belong to the caller's block and may be prefetched
// (below n: n).
void FlatField_8u(const uint8_t* in, const uint32_t* gain, uint8_t* out, size_t n, int bits, bool reverse,
                  size_t inReach = 0, size_t gainReach = 0);
void FlatField_16u(const uint16_t* in, const uint32_t* gain, uint16_t* out, size_t n, int bits, bool reverse,
                   size_t inReach = 0, size_t gainReach = 0);

// The same with 16-bit gains (the product fits 32 bits).
void FlatField16_8u(const uint8_t* in, const uint16_t* gain, uint8_t* out, size_t n, int bits, bool reverse,
                    size_t inReach = 0, size_t gainReach = 0);
void FlatField16_16u(const uint16_t* in, const uint16_t* gain, uint16_t* out, size_t n, int bits,
                     bool reverse, size_t inReach = 0, size_t gainReach = 0);

} // namespace zk::correctionrows
