// The per-line loops of the dark-current and flat-field corrections
// (Highway, dispatched at run time); each handles `n` samples of one line,
// its tail with the same arithmetic in scalar code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk::correctionrows {

// pixel = clamp(pixel - value, 0, max), in 32-bit arithmetic.
void Subtract_8u(uint8_t* pixel, const int32_t* value, size_t n, int32_t max);
void Subtract_16u(uint16_t* pixel, const int32_t* value, size_t n, int32_t max);

// The same with the narrow values of a correction copy.
void Subtract_8u8s(uint8_t* pixel, const int8_t* value, size_t n, int32_t max);
void Subtract_8u16s(uint8_t* pixel, const int16_t* value, size_t n, int32_t max);
void Subtract_16u8s(uint16_t* pixel, const int8_t* value, size_t n, int32_t max);
void Subtract_16u16s(uint16_t* pixel, const int16_t* value, size_t n, int32_t max);

// out = min((in * gain) >> bits, 2^bits - 1), the product in 64 bits; with
// `reverse` the gain line is read from its end (gain[n - 1 - x]). `in` may
// equal `out`. bits 1 .. 16.
void FlatField_8u(const uint8_t* in, const uint32_t* gain, uint8_t* out, size_t n, int bits, bool reverse);
void FlatField_16u(const uint16_t* in, const uint32_t* gain, uint16_t* out, size_t n, int bits, bool reverse);

// The same with 16-bit gains (the product fits 32 bits).
void FlatField16_8u(const uint8_t* in, const uint16_t* gain, uint8_t* out, size_t n, int bits, bool reverse);
void FlatField16_16u(const uint16_t* in, const uint16_t* gain, uint16_t* out, size_t n, int bits,
                     bool reverse);

} // namespace zk::correctionrows
