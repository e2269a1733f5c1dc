// A registered event (GCRegisterEvent): a queue of occurrences that
// EventGetData takes one at a time, waiting up to a time-out. EventKill ends
// one wait with GC_ERR_ABORT; unregistering ends every wait so.
//
// The data EventGetData delivers, by event type:
//   EVENT_NEW_BUFFER: EVENT_NEW_BUFFER_DATA (buffer handle, user pointer);
//   EVENT_ERROR: int32 GenTL code, then the text with its NUL;
//   EVENT_REMOTE_DEVICE, EVENT_MODULE: uint64 numeric event id, uint32 size
//   of the event data, the data, then the event id as hexadecimal text with
//   its NUL (the EventID of the description file's event port).
// EventGetDataInfo reads these blocks back.
#pragma once

#include "Module.h"

#include "gentl/GenTL.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zksim {

struct EventItem {
    void* buffer = nullptr; // EVENT_NEW_BUFFER
    void* user = nullptr;
    int32_t code = 0; // EVENT_ERROR
    std::string text;
    uint64_t numericId = 0; // EVENT_REMOTE_DEVICE, EVENT_MODULE
    std::vector<uint8_t> value;
};

class EventObject : public Module {
public:
    EventObject(GenTL::EVENT_TYPE type, void* sourceHandle);

    GenTL::EVENT_TYPE eventType() const { return type_; }
    void* sourceHandle() const { return source_; }

    void Push(EventItem item);
    // Push in two steps, so that a caller holding its own lock wakes the
    // waiter after releasing it: Enqueue returns whether a waiter is to be
    // woken, Notify (called without any lock) wakes one.
    bool Enqueue(EventItem item);
    void Notify();
    // Removes queued occurrences the predicate picks.
    void RemoveIf(const std::function<bool(const EventItem&)>& pick);
    // Told, after EventGetData handed an occurrence out, which one it was
    // (called without the event's lock).
    void OnTaken(std::function<void(const EventItem&)> callback);
    // Called by a waiter that would sleep, without the event's lock: work
    // that brings the next occurrence nearer (a consumer copies part of the
    // frame being filled). When it did some, the occurrence is moments away
    // and the waiter waits for it awake.
    void WhileWaiting(std::function<size_t()> help);
    // EventGetData; throws zksim::Error (GC_ERR_TIMEOUT, GC_ERR_ABORT,
    // GC_ERR_BUFFER_TOO_SMALL, ...).
    void Get(void* buffer, size_t* size, uint64_t timeoutMs);
    void Flush();
    void Kill();
    // Ends every wait; later waits fail at once.
    void Close();

    size_t QueuedCount() const;
    uint64_t FiredCount() const;
    size_t MaxDataSize() const;
    static constexpr size_t kMaxInfoSize = 256;

    // EventGetDataInfo on a block this event delivered.
    static void DataInfo(GenTL::EVENT_TYPE type, const void* data, size_t size,
                         GenTL::EVENT_DATA_INFO_CMD cmd, GenTL::INFO_DATATYPE* piType, void* pBuffer,
                         size_t* piSize);

private:
    std::vector<uint8_t> Serialise(const EventItem& item) const;
    void Take(std::unique_lock<std::mutex>& lock, void* buffer, size_t* size, uint64_t timeoutMs,
              EventItem& taken);
    // The queue, a ring whose slots are reused: an occurrence allocates
    // nothing once the ring has grown to the queue's usual depth.
    EventItem& At(size_t i) { return ring_[(head_ + i) & (ring_.size() - 1)]; }
    // Unlocked: true when an occurrence was pushed after `pushedBefore`
    // within a moment (or `timeoutMs`).
    bool AwaitPush(uint64_t pushedBefore, uint64_t timeoutMs) const;
    void PushBack(EventItem&& item);
    void PopFront();
    void ClearQueue();

    const GenTL::EVENT_TYPE type_;
    void* const source_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EventItem> ring_; // a power of two slots, or none
    size_t head_ = 0, count_ = 0;
    int waiters_ = 0;     // threads waiting in Get
    bool killed_ = false; // one EventKill ends one wait; repeated kills do not pile up
    bool closed_ = false;
    uint64_t fired_ = 0;
    // Shared, so that a wait takes it without copying the callable (which
    // would allocate for every event).
    std::shared_ptr<const std::function<void(const EventItem&)>> onTaken_;
    std::shared_ptr<const std::function<size_t()>> help_;
    std::atomic<uint64_t> pushed_{0}; // occurrences pushed; read by a waiter without the lock
    static constexpr size_t kMaxQueue = 4096;
};

} // namespace zksim
