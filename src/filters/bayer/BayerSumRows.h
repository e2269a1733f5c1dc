// Channel sums of one line of 8-bit colour pixels (Highway, dispatched at
// run time): sums[c] += the samples of channel c (0, 1, 2) of n pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk::bayerrows {

void SumChannels3_8u(const uint8_t* pixels, size_t n, uint64_t sums[3]);
void SumChannels4_8u(const uint8_t* pixels, size_t n, uint64_t sums[3]);

} // namespace zk::bayerrows
