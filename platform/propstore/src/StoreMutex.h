// The store's internal mutex. Every store operation takes it once or more for
// a short look-up or copy, on the application's, the driver's and the
// producer's threads, so its free path is what every operation pays: one
// compare-and-swap to take it and one exchange to give it back, inline. A
// thread that finds it taken spins briefly (the holder is usually done within
// a few hundred cycles), then sleeps on a futex; only a release that may have
// a sleeper wakes one.
#pragma once

#include <atomic>

namespace zkprop {

class StoreMutex {
public:
    StoreMutex() = default;
    StoreMutex(const StoreMutex&) = delete;
    StoreMutex& operator=(const StoreMutex&) = delete;

    void lock() {
        int expected = kFree;
        if (__builtin_expect(
                state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                               std::memory_order_relaxed),
                1))
            return;
        LockContended();
    }
    bool try_lock() {
        int expected = kFree;
        return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void unlock() {
        if (__builtin_expect(state_.exchange(kFree, std::memory_order_release) == kSleepers, 0))
            WakeOne();
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kSleepers = 2; // held, and a thread may sleep on it

    void LockContended();
    void WakeOne();

    std::atomic<int> state_{kFree};
};

} // namespace zkprop
