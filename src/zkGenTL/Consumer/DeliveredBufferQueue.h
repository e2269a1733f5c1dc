// The queue through which the delivery threads of a device's data streams
// hand delivered buffers to the device function object's post-processing
// thread: shared records, a maximum count and a closing flag. A push is
// refused when the queue is full or closing (the caller then frees its
// record), otherwise it wakes a waiter and, when linked, signals a shared
// event naming this queue as its source.
//
// Thread safety: every operation may be called from any thread; the queue's
// lock is never held while a caller's code runs.
#pragma once

#include "zkGenTL/Consumer/GenTLBufferInfo.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace zk {

class CEvent;

class DeliveredBufferQueue {
public:
    static constexpr int kQueued = 0, kFull = -1, kClosing = -2;
    static constexpr int kAbandoned = 0, kTaken = 1, kTimeout = 2;

    explicit DeliveredBufferQueue(uint64_t maxCount = UINT64_MAX);
    DeliveredBufferQueue(const DeliveredBufferQueue&) = delete;
    DeliveredBufferQueue& operator=(const DeliveredBufferQueue&) = delete;

    // kQueued, kFull or kClosing.
    int Push(const GenTLBufferInfoPtr& record);
    // Waits up to `timeoutMs` for a record: kTaken with the oldest one,
    // kAbandoned when the queue closes while waiting, else kTimeout.
    int WaitForData(uint32_t timeoutMs, GenTLBufferInfoPtr& record);

    void SetClosing(bool closing);
    bool IsClosing() const;
    uint64_t GetCount() const;
    uint64_t GetMaxCount() const { return maxCount_; }

    // After each push `event` is signalled and `*source` names this queue.
    void LinkSharedEvent(CEvent* event, std::atomic<const DeliveredBufferQueue*>* source);

private:
    mutable std::mutex lock_;
    std::condition_variable signal_;
    std::deque<GenTLBufferInfoPtr> records_;
    const uint64_t maxCount_;
    bool closing_ = false;
    CEvent* sharedEvent_ = nullptr;
    std::atomic<const DeliveredBufferQueue*>* sharedSource_ = nullptr;
};

} // namespace zk
