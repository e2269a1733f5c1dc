/*
 * Grants the store lock to many reading threads, or to one thread that shuts out the others. Lock
 * and Unlock change the counts under mutex_, while each thread keeps its own read depth, so Unlock
 * can tell which kind of hold it ends. Only the outermost Lock and its matching Unlock change
 * holders_, so it counts holding threads, not calls.
 */
#include "PublicLock.h"

#include "LastError.h"
#include "Store.h"
#include "propstore/zkPropHandling.h"

namespace zkprop {
namespace {

// How often the calling thread holds the lock for reading.
thread_local int tReadDepth = 0;

} // namespace

PublicLock::PublicLock(std::function<void()> onReleased)
    : onReleased_(std::move(onReleased)) {}

int32_t PublicLock::Lock(int32_t mode) {
    if (mode != 0 && mode != 1)
        return Failf(ZKPROP_E_INVALID_INPUT, "Invalid lock mode %d (0 readers, 1 others)", mode);
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<StoreMutex> lock(mutex_);
    if (writer_ == self) {
        ++writerDepth_;
        return 0;
    }
    if (mode == 0) {
        // Comes before the wait: a nested reader queued behind a waiting writer would block for
        // good, as that writer waits for this reader to leave.
        if (tReadDepth > 0) {
            ++tReadDepth;
            return 0;
        }
        WaitUntil(lock, [&] { return writer_ == std::thread::id() && waitingWriters_ == 0; });
        ++readers_;
        tReadDepth = 1;
        holders_.fetch_add(1, std::memory_order_seq_cst);
        return 0;
    }
    if (tReadDepth > 0)
        return Fail(ZKPROP_E_UNSUPPORTED_OPERATION,
                    "The store lock is held for reading by this thread and cannot be taken for others");
    ++waitingWriters_;
    WaitUntil(lock, [&] { return writer_ == std::thread::id() && readers_ == 0; });
    --waitingWriters_;
    writer_ = self;
    writerDepth_ = 1;
    holders_.fetch_add(1, std::memory_order_seq_cst);
    return 0;
}

int32_t PublicLock::Unlock() {
    const std::thread::id self = std::this_thread::get_id();
    bool released = false;
    {
        std::lock_guard<StoreMutex> lock(mutex_);
        if (writer_ == self) {
            if (--writerDepth_ == 0) {
                writer_ = std::thread::id();
                released = true;
            }
        } else if (tReadDepth > 0) {
            if (--tReadDepth == 0) {
                --readers_;
                released = true;
            }
        } else {
            return Fail(ZKPROP_E_UNSUPPORTED_OPERATION, "The store lock is not held by this thread");
        }
        // Only threads that wait need waking; most releases find none.
        if (released && waiting_ > 0)
            changed_.notify_all();
    }
    // Runs after mutex_ is released, so the callback does not execute under it. fetch_sub returns
    // the old value, so 1 means this was the last holder.
    if (released && holders_.fetch_sub(1, std::memory_order_seq_cst) == 1 && onReleased_)
        onReleased_();
    return 0;
}

} // namespace zkprop
