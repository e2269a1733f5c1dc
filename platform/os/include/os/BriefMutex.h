// A mutex for sections that every holder leaves within a few hundred
// nanoseconds, taken by several threads for every image (the property
// store's internal lock, the driver's queues and request locks).
//
// One atomic word. Taking a free mutex is one compare-and-swap and giving it
// back one exchange, inline. A thread that finds it taken spins for a moment
// (about a microsecond) before it sleeps on the word, since falling asleep
// and being woken again costs both threads microseconds, far more than the
// holder needs; a release wakes a sleeper only when one may sleep. Nothing
// of the mutex is read after the release's exchange, so the next holder may
// destroy it at once. Meets the standard's Lockable requirements.
//
// Linux: a futex. Elsewhere: the standard library's address wait
// (WaitOnAddress on Windows).
#pragma once

#include <atomic>
#include <cstdint>

namespace zkos {

class BriefMutex {
public:
    BriefMutex() = default;
    BriefMutex(const BriefMutex&) = delete;
    BriefMutex& operator=(const BriefMutex&) = delete;

    void lock() {
        uint32_t expected = kFree;
        if (__builtin_expect(state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                                            std::memory_order_relaxed),
                             1))
            return;
        LockContended();
    }
    bool try_lock() {
        uint32_t expected = kFree;
        return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() {
        if (__builtin_expect(state_.exchange(kFree, std::memory_order_release) == kSleepers, 0))
            WakeOne(state_);
    }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kHeld = 1;
    static constexpr uint32_t kSleepers = 2; // held, and a thread may sleep on it

    void LockContended();
    static void WakeOne(std::atomic<uint32_t>& word);

    std::atomic<uint32_t> state_{kFree};
};

} // namespace zkos
