// Locks on a frame's path, which every holder keeps for a few hundred
// nanoseconds at most: a thread that finds one taken tries again for a
// moment before it sleeps, since falling asleep and being woken again costs
// it microseconds, more than the holder needs.
#pragma once

#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zksim {

template <typename Mutex>
void LockBriefly(Mutex& m) {
    constexpr int kTries = 100;
    for (int i = 0; i < kTries; ++i) {
        if (m.try_lock())
            return;
#if defined(__SSE2__)
        _mm_pause();
#endif
    }
    m.lock();
}

// A std::unique_lock (usable with a condition variable) taken so; also for
// the producer's recursive lock.
template <typename Mutex>
std::unique_lock<Mutex> BriefLock(Mutex& m) {
    LockBriefly(m);
    return std::unique_lock<Mutex>(m, std::adopt_lock);
}

} // namespace zksim
