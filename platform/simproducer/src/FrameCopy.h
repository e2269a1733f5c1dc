// The copy of a frame's image into a consumer's buffer, the largest part of
// a frame's cost in the producer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zksim {

// Whether frames of `frameBytes` written into `buffers` buffers in turn are
// copied past the caches: once the buffers together hold far more than the
// caches do, each frame evicts the previous ones anyway, and stores that
// skip the caches (no read of the destination's lines before writing them)
// take about half the time of a cached copy. Below that a cached copy wins.
bool StreamFrameCopies(size_t frameBytes, size_t buffers);

// Copies `n` bytes of a frame to a consumer's buffer, wherever either lies
// in memory. `streaming` (see StreamFrameCopies) writes the destination's
// whole cache lines past the caches; what the copy wrote is visible to
// other threads once they take a lock the copying thread releases later.
void CopyFrame(uint8_t* to, const uint8_t* from, size_t n, bool streaming);

} // namespace zksim
