// A critical section: a lock within the process that the holding thread may
// take again (recursive). It meets the standard's Lockable requirements, so
// std::lock_guard<zk::CCriticalSection> is its scope object.
//
// Built on a brief mutex (BriefLock.h): the sections it guards are short, so
// a thread that finds it taken spins for a moment before it sleeps.
#pragma once

#include "foundation/BriefLock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace zk {

class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void lock() {
        const std::thread::id me = std::this_thread::get_id();
        // Only this thread ever stores its own id here, so reading it back
        // means this thread holds the section already.
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        mutex_.lock();
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }
    bool try_lock() {
        const std::thread::id me = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return true;
        }
        if (!mutex_.try_lock())
            return false;
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
        return true;
    }
    void unlock() {
        if (--depth_ > 0)
            return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    CBriefMutex mutex_;
    std::atomic<std::thread::id> owner_{};
    unsigned depth_ = 0; // written by the holder only
};

using CCriticalSectionLock = std::lock_guard<CCriticalSection>;

// The driver-wide critical section of the colour-processing filters.
CCriticalSection& GlobalCriticalSection();

} // namespace zk
