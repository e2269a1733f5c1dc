// Locks for the sections on an image's path that every holder leaves within
// a few hundred nanoseconds (queues, a request's state, a stream's buffer
// lists), taken by the application's, the worker's and the post-processing
// threads for every image.
//
// CBriefMutex: one atomic word; a thread that finds it taken spins for a
// moment before it sleeps on the word (os/BriefMutex.h). Meets the
// standard's Lockable requirements (std::lock_guard, std::unique_lock).
//
// CBriefCondition: the condition of a CBriefMutex. A waiter sleeps on a
// sequence word that every notification advances, so a wake-up is one system
// call and the woken thread does not find the mutex marked as contended (as
// it does after a wait on a standard condition variable, whose mutex then
// costs a second system call to release). A notification advances the word
// under the mutex; the wake-up may follow after the mutex is released.
//
// Outside Linux the condition is the standard library's general condition.
#pragma once

#include "os/BriefMutex.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#if !defined(__linux__)
#include <condition_variable>
#endif

namespace zk {

// The brief mutex of the OS layer (shared with the property store).
using CBriefMutex = zkos::BriefMutex;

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
