/*
 * Queues occurrences from pushing threads and hands them, oldest first, to threads that call Get.
 * Push stores an item under mutex_ and wakes one sleeper; Get runs Take, which helps, spins or
 * sleeps until there is an item, a kill or a close, then writes the item as a flat block. mutex_
 * guards the ring, the flags and the counters, while pushed_ is atomic so that AwaitPush can watch
 * it unlocked. Callbacks given to OnTaken and WhileWaiting run without the lock, the predicate of
 * RemoveIf runs with it. Close is final; DataInfo needs no object and parses the blocks that
 * Serialise and Take lay out.
 */
#include "EventObject.h"

#include "BriefLock.h"
#include "Error.h"
#include "Info.h"
#include "Variant.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zksim {

EventObject::EventObject(GenTL::EVENT_TYPE type, void* sourceHandle)
    : Module(Type::Event)
    , type_(type)
    , source_(sourceHandle) {}

void EventObject::Push(EventItem item) {
    if (Enqueue(std::move(item)))
        Notify();
}

bool EventObject::Enqueue(EventItem item) {
    const auto lock = BriefLock(mutex_);
    if (closed_)
        return false;
    // At 4096 queued items the oldest goes before the new one enters, so the ring never grows past
    // 4096 slots. fired_ still counts the dropped item.
    if (count_ >= kMaxQueue)
        PopFront(); // a consumer that never looks loses the oldest, as with real queues
    PushBack(std::move(item));
    ++fired_;
    pushed_.store(pushed_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    // waiters_ counts sleepers only; a thread spinning in AwaitPush sees pushed_ change and needs
    // no wake-up.
    return waiters_ > 0;
}

// One occurrence can satisfy one waiter, so one is woken. The state changed under mutex_ in
// Enqueue, hence signalling without the lock loses no wake-up.
void EventObject::Notify() {
    changed_.notify_one();
}

void EventObject::PushBack(EventItem&& item) {
    // Doubling from 16 keeps the size a power of two, which At needs for its mask: with 16 slots
    // and head_ 14, At(3) is slot 17 & 15 = 1. Items are moved in queue order, so the new ring
    // starts at slot 0 and head_ must be reset after the swap.
    if (count_ == ring_.size()) {
        std::vector<EventItem> grown(ring_.empty() ? 16 : 2 * ring_.size());
        for (size_t i = 0; i < count_; ++i)
            grown[i] = std::move(At(i));
        ring_.swap(grown);
        head_ = 0;
    }
    At(count_) = std::move(item);
    ++count_;
}

// Needs a non-empty queue: count_ is unsigned and would wrap.
void EventObject::PopFront() {
    At(0) = EventItem{}; // what the slot still holds goes now
    head_ = (head_ + 1) & (ring_.size() - 1);
    --count_;
}

void EventObject::ClearQueue() {
    for (size_t i = 0; i < count_; ++i)
        At(i) = EventItem{};
    head_ = count_ = 0;
}

// Copies fields in host byte order, without padding between them. Id 0x1F with a 2-byte value
// gives 8 + 4 + 2 + 5 = 19 bytes, the last five being "001F" and its NUL. DataInfo relies on these
// offsets.
std::vector<uint8_t> EventObject::Serialise(const EventItem& item) const {
    std::vector<uint8_t> out;
    auto put = [&out](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    switch (type_) {
    case GenTL::EVENT_NEW_BUFFER: {
        GenTL::EVENT_NEW_BUFFER_DATA d{item.buffer, item.user};
        put(&d, sizeof d);
        break;
    }
    case GenTL::EVENT_ERROR:
        put(&item.code, 4);
        put(item.text.c_str(), item.text.size() + 1);
        break;
    default: {
        const uint32_t n = static_cast<uint32_t>(item.value.size());
        put(&item.numericId, 8);
        put(&n, 4);
        put(item.value.data(), item.value.size());
        char hex[24];
        std::snprintf(hex, sizeof hex, "%04llX", static_cast<unsigned long long>(item.numericId));
        put(hex, std::strlen(hex) + 1);
    }
    }
    return out;
}

// Compacts in place and keeps the order of the survivors. pick runs under mutex_, which is not
// recursive, so it must not call back into this event.
void EventObject::RemoveIf(const std::function<bool(const EventItem&)>& pick) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i) {
        if (pick(At(i)))
            continue;
        if (kept != i)
            At(kept) = std::move(At(i));
        ++kept;
    }
    // The slots behind the survivors are emptied so that they hold on to no text or value.
    for (size_t i = kept; i < count_; ++i)
        At(i) = EventItem{};
    count_ = kept;
}

// The shared callable is built before the lock is taken. A Get that has already copied the old
// pointer may still call the old callback after this returns; an empty callback turns the notice
// off.
void EventObject::OnTaken(std::function<void(const EventItem&)> callback) {
    auto shared = callback
                      ? std::make_shared<const std::function<void(const EventItem&)>>(std::move(callback))
                      : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    onTaken_ = std::move(shared);
}

void EventObject::WhileWaiting(std::function<size_t()> help) {
    auto shared = help ? std::make_shared<const std::function<size_t()>>(std::move(help)) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    help_ = std::move(shared);
}

// How long a waiter that helped waits awake for the occurrence before it
// sleeps: what is left after its help is the source's last piece of work,
// far shorter than this.
constexpr std::chrono::microseconds kAwakeAfterHelp{5};

bool EventObject::AwaitPush(uint64_t pushedBefore, uint64_t timeoutMs) const {
    const auto until =
        std::chrono::steady_clock::now() +
        std::min<std::chrono::microseconds>(kAwakeAfterHelp, std::chrono::milliseconds(timeoutMs));
    for (;;) {
        // Checks the counter 32 times per clock reading, since reading the clock costs more than
        // the load. The acquire pairs with the release store in Enqueue.
        for (int i = 0; i < 32; ++i) {
            if (pushed_.load(std::memory_order_acquire) != pushedBefore)
                return true;
#if defined(__SSE2__)
            _mm_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

void EventObject::Get(void* buffer, size_t* size, uint64_t timeoutMs) {
    RequirePointer(size, "piSize");
    EventItem taken;
    std::shared_ptr<const std::function<void(const EventItem&)>> told;
    {
        // The callback pointer is copied under the same lock as the take, then called after the
        // scope ends. If Take throws, nothing was handed out and nobody is told.
        auto lock = BriefLock(mutex_);
        Take(lock, buffer, size, timeoutMs, taken);
        told = onTaken_;
    }
    if (told)
        (*told)(taken);
}

void EventObject::Take(std::unique_lock<std::mutex>& lock, void* buffer, size_t* size, uint64_t timeoutMs,
                       EventItem& taken) {
    auto ready = [this] { return closed_ || killed_ || count_ > 0; };
    if (!ready() && timeoutMs > 0 && help_) {
        // The copy keeps the callable alive if WhileWaiting replaces it while the lock is
        // released. pushed_ is read before unlocking, so an occurrence that arrives during the
        // help makes AwaitPush return at once.
        const auto help = help_;
        const uint64_t pushed = pushed_.load(std::memory_order_relaxed);
        lock.unlock();
        if ((*help)() > 0)
            AwaitPush(pushed, timeoutMs);
        lock.lock();
    }
    // Tested again after relocking, because another consumer may have taken the occurrence the
    // help or the spin was waiting for.
    if (!ready()) {
        ++waiters_;
        if (timeoutMs >= GENTL_INFINITE / 2)
            changed_.wait(lock, ready);
        else
            changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        --waiters_;
    }
    // The order decides the result: a close beats a kill, and a kill beats a queued item, which
    // stays for the next call. The kill flag is cleared by the one wait it ends.
    if (closed_)
        Fail(GenTL::GC_ERR_ABORT, "the event was unregistered");
    if (killed_) {
        killed_ = false;
        Fail(GenTL::GC_ERR_ABORT, "the wait was ended by EventKill");
    }
    if (count_ == 0)
        Fail(GenTL::GC_ERR_TIMEOUT, "no event within " + std::to_string(timeoutMs) + " ms");
    // A new-buffer event, one per frame, is written without a heap copy.
    GenTL::EVENT_NEW_BUFFER_DATA newBuffer{};
    std::vector<uint8_t> serialised;
    const uint8_t* bytes = nullptr;
    size_t byteCount = 0;
    if (type_ == GenTL::EVENT_NEW_BUFFER) {
        newBuffer = GenTL::EVENT_NEW_BUFFER_DATA{At(0).buffer, At(0).user};
        bytes = reinterpret_cast<const uint8_t*>(&newBuffer);
        byteCount = sizeof newBuffer;
    } else {
        serialised = Serialise(At(0));
        bytes = serialised.data();
        byteCount = serialised.size();
    }
    // Both failures leave the occurrence at the head and report the needed size, so the caller can
    // retry with a larger buffer and get the same one.
    if (!buffer || *size < byteCount) {
        const size_t given = *size;
        *size = byteCount;
        if (!buffer)
            Fail(GenTL::GC_ERR_INVALID_PARAMETER, "pBuffer is NULL");
        Fail(GenTL::GC_ERR_BUFFER_TOO_SMALL,
             "buffer of " + std::to_string(given) + " bytes, the event needs " + std::to_string(byteCount));
    }
    std::memcpy(buffer, bytes, byteCount);
    *size = byteCount;
    taken = std::move(At(0));
    PopFront();
}

void EventObject::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearQueue();
}

// All sleepers wake, the first to get the lock consumes the flag and the rest find ready() false
// and sleep on. With nobody waiting, the flag stays set and ends the next Get.
void EventObject::Kill() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        killed_ = true;
    }
    changed_.notify_all();
}

// closed_ is never reset, so Enqueue refuses later items and each later Get fails with
// GC_ERR_ABORT.
void EventObject::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ClearQueue();
    }
    changed_.notify_all();
}

size_t EventObject::QueuedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

uint64_t EventObject::FiredCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
}

size_t EventObject::MaxDataSize() const {
    switch (type_) {
    case GenTL::EVENT_NEW_BUFFER:
        return sizeof(GenTL::EVENT_NEW_BUFFER_DATA);
    case GenTL::EVENT_ERROR:
        return 4 + 512;
    default:
        // Id, size field, kMaxInfoSize bytes of value and the 24-byte hex buffer of Serialise: 292
        // in all.
        return 8 + 4 + 256 + 24;
    }
}

void EventObject::DataInfo(GenTL::EVENT_TYPE type, const void* data, size_t size,
                           GenTL::EVENT_DATA_INFO_CMD cmd, GenTL::INFO_DATATYPE* piType, void* pBuffer,
                           size_t* piSize) {
    RequirePointer(data, "pInBuffer");
    const auto* p = static_cast<const uint8_t*>(data);
    auto bad = [] { Fail(GenTL::GC_ERR_INVALID_PARAMETER, "the data is not an event's data"); };
    switch (type) {
    case GenTL::EVENT_NEW_BUFFER: {
        if (size < sizeof(GenTL::EVENT_NEW_BUFFER_DATA))
            bad();
        GenTL::EVENT_NEW_BUFFER_DATA d;
        std::memcpy(&d, p, sizeof d);
        if (cmd == GenTL::EVENT_DATA_ID)
            return InfoValue::Pointer(d.BufferHandle).Answer(piType, pBuffer, piSize);
        if (cmd == GenTL::EVENT_DATA_VALUE)
            return InfoValue::Pointer(d.pUserPointer).Answer(piType, pBuffer, piSize);
        break;
    }
    case GenTL::EVENT_ERROR: {
        // Four bytes of code and at least the NUL; the final NUL bounds the text read below.
        if (size < 5 || p[size - 1] != '\0')
            bad();
        int32_t code;
        std::memcpy(&code, p, 4);
        if (cmd == GenTL::EVENT_DATA_ID)
            return InfoValue::Int32(code).Answer(piType, pBuffer, piSize);
        if (cmd == GenTL::EVENT_DATA_VALUE)
            return InfoValue::String(reinterpret_cast<const char*>(p + 4)).Answer(piType, pBuffer, piSize);
        break;
    }
    case GenTL::EVENT_REMOTE_DEVICE:
    case GenTL::EVENT_MODULE: {
        // 13 is the smallest block: 8 for the id, 4 for the size, no value and a lone NUL.
        if (size < 13 || p[size - 1] != '\0')
            bad();
        uint64_t id;
        uint32_t n;
        std::memcpy(&id, p, 8);
        std::memcpy(&n, p + 8, 4);
        // Widened to size_t before adding, so that a huge n cannot wrap in 32 bits. In a 19-byte
        // block, n may be at most 6.
        if (size_t(n) + 13 > size)
            bad();
        if (cmd == GenTL::EVENT_DATA_ID)
            return InfoValue::String(reinterpret_cast<const char*>(p + 12 + n))
                .Answer(piType, pBuffer, piSize);
        if (cmd == GenTL::EVENT_DATA_VALUE)
            return InfoValue::Bytes(p + 12, n).Answer(piType, pBuffer, piSize);
        if (cmd == GenTL::EVENT_DATA_NUMID && AtLeast(1, 3))
            return InfoValue::UInt64(id).Answer(piType, pBuffer, piSize);
        break;
    }
    default:
        break;
    }
    Fail(GenTL::GC_ERR_NOT_IMPLEMENTED, "event data item " + std::to_string(cmd) + " is not available");
}

} // namespace zksim
