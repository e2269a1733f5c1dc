// The bounded first-in, first-out queue between producer threads and the
// threads that wait for its items, and the wake-up event several queues can
// share so that one consumer waits on all of them at once.
//
// A queue refuses items once it holds its maximum count (-1) and while it is
// closing (-2); the full test comes first. A push wakes a thread that waits
// in WaitForData (on a condition of the queue's own brief lock, so that a
// wake-up is one system call) and, while the queue is armed, records the
// queue in the shared event and sets that too. Both wake-ups follow the
// release of the queue's lock, so that the woken thread finds it free. A
// consumer waits with WaitForData; an Abort ends every wait that began
// before it (a wait that begins after an abort does not see it, unless the
// queue was made to keep aborts pending).
//
// Items live in a ring that grows by doubling and never shrinks, so a queue
// that has once held n items queues and takes items without allocating.
//
// Thread safety: every operation may be called from any thread; all state
// changes happen under the queue's lock (the shared event's record of the
// signalling queue included); a waiter sleeps on the queue's condition,
// which gives the lock up while it sleeps. Producers never block beyond the
// lock.
#pragma once

#include "foundation/BriefLock.h"
#include "foundation/SyncObjects.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace zk {

template <typename Item>
class CQueue;

// The event that queues of one consumer share: which queue signalled last,
// and whether one did since the consumer's last Reset.
template <typename Item>
class CQueueEvent {
public:
    CQueueEvent()
        : event_(true, false) {}
    CQueueEvent(const CQueueEvent&) = delete;
    CQueueEvent& operator=(const CQueueEvent&) = delete;

    // Consumer: forgets earlier signals before it arms its queues.
    void Reset() {
        signalled_.store(false, std::memory_order_relaxed);
        queue_.store(nullptr, std::memory_order_relaxed);
        event_.reset();
    }
    // A queue records itself under its own lock, then sets the event (after
    // its lock, so that the woken consumer finds the lock free). A set that
    // comes after the consumer's next Reset only wakes it with no queue
    // recorded.
    void Record(CQueue<Item>* queue) {
        queue_.store(queue, std::memory_order_release);
        signalled_.store(true, std::memory_order_release);
    }
    void Set() { event_.set(); }
    void Signal(CQueue<Item>* queue) {
        Record(queue);
        Set();
    }
    bool IsSignalled() const { return signalled_.load(std::memory_order_acquire); }
    // The queue that signalled last (null when none did).
    CQueue<Item>* GetSignalledQueue() const { return queue_.load(std::memory_order_acquire); }
    // kWaitSignalled, or kWaitFailed on time-out.
    int Wait(uint32_t milliseconds) { return event_.waitFor(milliseconds); }

private:
    CEvent event_;
    std::atomic<CQueue<Item>*> queue_{nullptr};
    std::atomic<bool> signalled_{false};
};

template <typename Item>
class CQueue {
public:
    static constexpr uint64_t kUnlimited = ~uint64_t(0);
    // Results of Push.
    static constexpr int kPushed = 0;
    static constexpr int kFull = -1;
    static constexpr int kClosing = -2;
    // Results of WaitForData (besides the event's kWaitFailed on time-out).
    static constexpr int kTaken = 1;
    static constexpr int kAbandoned = 0;

    // `keepEarlierAbort` false (the default): an abort ends only the waits
    // that began before it. True: an abort raised while nobody waits stays
    // pending and ends the next wait.
    explicit CQueue(uint64_t maxCount = kUnlimited, CQueueEvent<Item>* shared = nullptr,
                    bool keepEarlierAbort = false)
        : maxCount_(maxCount)
        , shared_(shared)
        , keepEarlierAbort_(keepEarlierAbort) {}
    CQueue(const CQueue&) = delete;
    CQueue& operator=(const CQueue&) = delete;

    // kPushed, kFull or kClosing.
    int Push(const Item& item) {
        CBriefCondition::Pending wake;
        CQueueEvent<Item>* signal = nullptr;
        {
            std::lock_guard<CBriefMutex> lock(lock_);
            if (count_ >= maxCount_)
                return kFull;
            if (closing_)
                return kClosing;
            if (count_ == ring_.size())
                Grow();
            ring_[(head_ + count_) & (ring_.size() - 1)] = item;
            ++count_;
            available_.store(count_, std::memory_order_relaxed);
            // Only a thread that waits is woken.
            wake = WakeWaiters();
            if (armed_ && shared_) {
                shared_->Record(this);
                signal = shared_;
            }
        }
        // Woken after the lock is released, so that the woken thread finds it
        // free; nothing of the queue is touched from here on, as a woken
        // waiter may destroy it at once.
        CBriefCondition::Wake(wake);
        if (signal)
            signal->Set();
        return kPushed;
    }

    // Waits up to `milliseconds` (kInfinite: no limit) for an item and takes
    // the oldest, copying it to `item` when given. kTaken, kAbandoned when an
    // abort ended the wait, kWaitFailed on time-out.
    int WaitForData(uint32_t milliseconds, Item* item) {
        using Clock = std::chrono::steady_clock;
        const bool limited = milliseconds != kInfinite && milliseconds != 0;
        const std::optional<Clock::time_point> deadline =
            limited ? std::optional<Clock::time_point>(Clock::now() + std::chrono::milliseconds(milliseconds))
                    : std::nullopt;
        std::unique_lock<CBriefMutex> lock(lock_);
        const uint64_t generation = abortGeneration_;
        for (bool timedOut = false;;) {
            if (count_ > 0) {
                PopFront(item);
                return kTaken;
            }
            if (abortGeneration_ != generation || (keepEarlierAbort_ && abortPending_)) {
                abortPending_ = false;
                return kAbandoned;
            }
            abortPending_ = false;
            if (milliseconds == 0 || timedOut)
                return kWaitFailed;
            // Counted under the lock that the wait gives up: a push in
            // between sees the waiter and wakes it, so the wait cannot miss it.
            ++waiters_;
            timedOut = !wakeUp_.wait_until(lock, deadline);
            --waiters_;
        }
    }

    // Takes the oldest item without waiting; false when the queue is empty.
    // An empty queue is seen without taking the lock: a caller that must see
    // an item pushed by another thread has synchronised with that push (a
    // lock both took), and one that polls tries again through a wait.
    bool TryPop(Item& item) {
        if (available_.load(std::memory_order_relaxed) == 0)
            return false;
        std::lock_guard<CBriefMutex> lock(lock_);
        if (count_ == 0)
            return false;
        PopFront(&item);
        return true;
    }

    size_t GetCount() const {
        std::lock_guard<CBriefMutex> lock(lock_);
        return static_cast<size_t>(count_);
    }

    void SetClosing(bool closing) {
        std::lock_guard<CBriefMutex> lock(lock_);
        closing_ = closing;
    }
    bool IsClosing() const {
        std::lock_guard<CBriefMutex> lock(lock_);
        return closing_;
    }

    // Ends the waits in progress with kAbandoned.
    void Abort() {
        CBriefCondition::Pending wake;
        {
            std::lock_guard<CBriefMutex> lock(lock_);
            ++abortGeneration_;
            abortPending_ = true;
            if (waiters_ > 0)
                wake = wakeUp_.Advance(-1);
        }
        CBriefCondition::Wake(wake);
    }

    // Consumer of the shared event: while armed, pushes signal the shared
    // event. Arming a queue that holds items signals at once.
    void Arm() {
        std::lock_guard<CBriefMutex> lock(lock_);
        armed_ = true;
        if (count_ > 0 && shared_)
            shared_->Signal(this);
    }
    void Disarm() {
        std::lock_guard<CBriefMutex> lock(lock_);
        armed_ = false;
    }

private:
    // Called under the lock: one item needs one waiter, but with several a
    // woken one may time out instead of taking it, so all of them look.
    CBriefCondition::Pending WakeWaiters() {
        if (waiters_ == 0)
            return {};
        return wakeUp_.Advance(waiters_ == 1 ? 1 : -1);
    }
    void Grow() {
        const size_t capacity = ring_.empty() ? 16 : ring_.size() * 2;
        std::vector<Item> grown(capacity);
        for (uint64_t i = 0; i < count_; ++i)
            grown[i] = ring_[(head_ + i) & (ring_.size() - 1)];
        ring_.swap(grown);
        head_ = 0;
    }
    void PopFront(Item* item) {
        if (item)
            *item = ring_[head_];
        --count_;
        available_.store(count_, std::memory_order_relaxed);
        // An emptied queue starts again at the front of its ring.
        head_ = count_ == 0 ? 0 : ((head_ + 1) & (ring_.size() - 1));
    }

    mutable CBriefMutex lock_;
    std::vector<Item> ring_; // capacity a power of two
    size_t head_ = 0;
    uint64_t count_ = 0;
    // count_ as last changed under the lock, for TryPop's look without it.
    std::atomic<uint64_t> available_{0};
    const uint64_t maxCount_;
    CBriefCondition wakeUp_; // waits in WaitForData, under lock_
    CQueueEvent<Item>* const shared_;
    const bool keepEarlierAbort_;
    bool armed_ = false;
    bool closing_ = false;
    bool abortPending_ = false;
    uint64_t abortGeneration_ = 0;
    uint32_t waiters_ = 0; // threads in WaitForData's wait
};

} // namespace zk
