// The fill behind the driver's memory initialisation: a fixed value, a ramp
// or a repeated binary pattern over the bytes of a buffer. Values above 255
// are written as 16-bit words in the machine's byte order (little-endian).
//
// Thread safety: a pure function of its arguments.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk {

enum TMemoryInitMode : int32_t {
    mimFixedValue = 0,
    mimRamp = 1,
    mimPattern = 2,
};

// Fills `size` bytes at `data`:
// - ramp: byte i becomes i mod (value + 1); above 255 the size / 2 words
//   become i mod (value + 1), so an odd last byte stays untouched;
// - pattern: the pattern repeated from `data` on, the last copy cut; an empty
//   pattern writes nothing;
// - any other mode: every byte `value`, above 255 every whole word `value`.
void FillBufferMemory(unsigned char* data, std::uint64_t size, int32_t mode, int32_t value,
                      const unsigned char* pattern, std::size_t patternSize);

} // namespace zk
