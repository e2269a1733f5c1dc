// The store-wide readers/others lock of operations 301 and 302.
//
// Recursive for each holder: a thread that holds it for others may take it
// again in either mode; a reader may take it again for reading. A reader that
// asks for others is refused (no upgrade), so two readers can never deadlock
// waiting for each other. Waiting writers keep new readers out.
#pragma once

#include "StoreMutex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zkprop {

class PublicLock {
public:
    explicit PublicLock(std::function<void()> onReleased);

    int32_t Lock(int32_t mode);
    int32_t Unlock();
    // True while any thread holds the lock in any mode.
    // Sequentially consistent, as the count's changes: the store's release of
    // what it kept for holders relies on it (Store::MarkRetired).
    bool Held() const { return holders_.load(std::memory_order_seq_cst) > 0; }

private:
    // Waits on changed_ until `ready`, counted in waiting_; mutex_ is held.
    template <class Ready>
    void WaitUntil(std::unique_lock<StoreMutex>& lock, Ready ready) {
        while (!ready()) {
            ++waiting_;
            changed_.wait(lock);
            --waiting_;
        }
    }

    // A StoreMutex as the store's own: every 301 and 302 takes it, and only
    // those that wait need the condition variable.
    StoreMutex mutex_;
    std::condition_variable_any changed_;
    std::thread::id writer_;
    int writerDepth_ = 0;
    int readers_ = 0;
    int waitingWriters_ = 0;
    int waiting_ = 0; // threads in WaitUntil
    std::atomic<int> holders_{0};
    std::function<void()> onReleased_;
};

} // namespace zkprop
