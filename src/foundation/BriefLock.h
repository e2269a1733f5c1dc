// Locks for the sections on an image's path that every holder leaves within
// a few hundred nanoseconds (queues, a request's state, a stream's buffer
// lists), taken by the application's, the worker's and the post-processing
// threads for every image.
//
// CBriefMutex: one atomic word. Taking a free mutex is one compare-and-swap
// and giving it back one exchange. A thread that finds it taken spins for a
// moment before it sleeps on the word, since falling asleep and being woken
// again costs both threads microseconds, far more than the holder needs; a
// release wakes a sleeper only when one may sleep. Meets the standard's
// Lockable requirements (std::lock_guard, std::unique_lock).
//
// CBriefCondition: the condition of a CBriefMutex. A waiter sleeps on a
// sequence word that every notification advances, so a wake-up is one system
// call and the woken thread does not find the mutex marked as contended (as
// it does after a wait on a standard condition variable, whose mutex then
// costs a second system call to release). A notification advances the word
// under the mutex; the wake-up may follow after the mutex is released.
//
// Outside Linux the mutex sleeps through the standard library's address
// wait and the condition is the standard library's general condition.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#if !defined(__linux__)
#include <condition_variable>
#endif

namespace zk {

class CBriefMutex {
public:
    CBriefMutex() = default;
    CBriefMutex(const CBriefMutex&) = delete;
    CBriefMutex& operator=(const CBriefMutex&) = delete;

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
        // Nothing of the mutex is read after the exchange: the next holder
        // may destroy it at once (a wake-up on a word that is gone is harmless).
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

class CBriefCondition {
public:
    using Clock = std::chrono::steady_clock;

    CBriefCondition() = default;
    CBriefCondition(const CBriefCondition&) = delete;
    CBriefCondition& operator=(const CBriefCondition&) = delete;

    // Called with `lock` (a std::unique_lock of the mutex the notifier
    // holds) held; gives it up while asleep and holds it again on return.
    // Returns after a notification, at the deadline (none: no limit), or
    // spuriously, so the caller tests its predicate again. False when the
    // deadline has passed.
    template <typename Lock>
    bool wait_until(Lock& lock, const std::optional<Clock::time_point>& deadline) {
#if defined(__linux__)
        const uint32_t seen = sequence_.load(std::memory_order_relaxed);
        lock.unlock();
        Sleep(seen, deadline);
        lock.lock();
        return !deadline || Clock::now() < *deadline;
#else
        if (!deadline) {
            condition_.wait(lock);
            return true;
        }
        return condition_.wait_until(lock, *deadline) == std::cv_status::no_timeout;
#endif
    }
    void notify_one() { Wake(Advance(1)); }
    void notify_all() { Wake(Advance(-1)); }

    // A notification split in two, so that the waiters are woken after the
    // mutex is released (a woken thread then finds it free instead of
    // spinning and sleeping on it while the notifier is still in its system
    // call): Advance under the mutex, Wake after it. Wake touches nothing of
    // the condition but the sleepers' word, so a woken waiter may destroy
    // the condition in between (a wake-up on a word that is gone is
    // harmless). `count` -1 wakes every waiter.
    struct Pending {
        std::atomic<uint32_t>* word = nullptr;
        int count = 0;
    };
    Pending Advance(int count);
    static void Wake(const Pending& pending);

private:
#if defined(__linux__)
    void Sleep(uint32_t seen, const std::optional<Clock::time_point>& deadline);
    std::atomic<uint32_t> sequence_{0};
#else
    std::condition_variable_any condition_;
#endif
};

} // namespace zk
