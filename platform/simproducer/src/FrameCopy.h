// The copy of a frame's image into a consumer's buffer, the largest part of
// a frame's cost in the producer.
#pragma once

#include <atomic>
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

namespace zksim {

// One frame's image copy, split into pieces that the engine thread and any
// consumer thread waiting for that frame copy together: a consumer that
// would otherwise sleep until the frame is delivered (and be woken, which on
// some machines costs both threads more than the copy of a small frame)
// copies part of it instead. Every piece is copied exactly once.
//
// One instance per stream, reused for every frame. Only the engine calls
// Copy, one frame after the other; Help may be called by any thread at any
// time, also between frames (it then copies nothing).
class SharedFrameCopy {
public:
    static constexpr size_t kPiece = size_t(16) << 10;
    // A shorter copy is the engine's alone: its consumer seldom waits for
    // it, and when it does, what it could take over costs more in cache
    // traffic between the processors than it saves.
    static constexpr size_t kMinPieces = 8;
    // Copies as CopyFrame does and returns when every piece is done, with
    // what helpers wrote visible to the calling thread. A streaming copy and
    // one of fewer than kMinPieces pieces are not shared.
    void Copy(uint8_t* to, const uint8_t* from, size_t n, bool streaming);
    // Copies pieces of the frame in progress, if any; returns how many.
    size_t Help();

private:
    // Claims a piece of the current copy, the first or the last one left;
    // false when none is left.
    bool Claim(bool fromBack, uint64_t& piece);
    void CopyPiece(uint64_t piece);

    // generation (24 bits) | end (20 bits) | next (20 bits): the pieces
    // from next up to end are not claimed yet. A claim names the copy it
    // belongs to, so that a helper late for one copy cannot claim a piece of
    // the next.
    std::atomic<uint64_t> state_{0};
    std::atomic<uint64_t> done_{0}; // pieces finished of the current copy
    // The current copy; written by Copy before it publishes the copy in
    // state_, read by a helper only after its claim succeeded (and the copy
    // cannot end before the claimed piece is done).
    uint8_t* to_ = nullptr;
    const uint8_t* from_ = nullptr;
    size_t bytes_ = 0;
    bool streaming_ = false;
    uint64_t generation_ = 0;
};

} // namespace zksim
