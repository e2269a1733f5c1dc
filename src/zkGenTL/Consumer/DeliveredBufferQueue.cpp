/*
 * Passes records from pushing to waiting threads, oldest first. All state sits behind one mutex;
 * SetClosing turns pushes away and releases waiters but leaves stored records in place. Waiters
 * and the shared event are signalled after the mutex is released, so a woken thread need not block
 * on it.
 */
#include "zkGenTL/Consumer/DeliveredBufferQueue.h"

#include "foundation/SyncObjects.h"

#include <chrono>

namespace zk {

DeliveredBufferQueue::DeliveredBufferQueue(uint64_t maxCount)
    : maxCount_(maxCount) {}

int DeliveredBufferQueue::Push(const GenTLBufferInfoPtr& record) {
    CEvent* shared = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Tested before the count, so a full queue that is closing answers kClosing.
        if (closing_)
            return kClosing;
        if (records_.size() >= maxCount_)
            return kFull;
        records_.push_back(record);
        shared = sharedEvent_;
        // Stored before the event is set, so a thread woken by it finds the source named.
        if (shared && sharedSource_)
            sharedSource_->store(this, std::memory_order_release);
    }
    signal_.notify_one();
    if (shared)
        shared->set();
    return kQueued;
}

int DeliveredBufferQueue::WaitForData(uint32_t timeoutMs, GenTLBufferInfoPtr& record) {
    std::unique_lock<std::mutex> guard(lock_);
    const bool ready = signal_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                        [&] { return !records_.empty() || closing_; });
    // Records win over the closing flag: a closing queue is drained before kAbandoned is returned.
    if (!records_.empty()) {
        record = std::move(records_.front());
        records_.pop_front();
        return kTaken;
    }
    return ready ? kAbandoned : kTimeout;
}

void DeliveredBufferQueue::SetClosing(bool closing) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = closing;
    }
    signal_.notify_all();
}

bool DeliveredBufferQueue::IsClosing() const {
    std::lock_guard<std::mutex> guard(lock_);
    return closing_;
}

uint64_t DeliveredBufferQueue::GetCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return records_.size();
}

void DeliveredBufferQueue::LinkSharedEvent(CEvent* event, std::atomic<const DeliveredBufferQueue*>* source) {
    std::lock_guard<std::mutex> guard(lock_);
    sharedEvent_ = event;
    sharedSource_ = source;
}

} // namespace zk
