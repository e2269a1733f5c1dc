/*
 * Runs one GenTL data stream from opening to closing. Create opens it, the first wait registers
 * the new-buffer event, AnnounceAndQueueBuffer hands request memory to the producer, and filled
 * buffers come back through WaitForNewBuffer, either to a caller of GetNextFilledBuffer or to the
 * delivery thread, which pushes records into the owner's queue. Destroy undoes this in a fixed
 * order: thread, waiters, delivered buffers, event, stream. Two locks share the work: eventLock_
 * guards the event and its waiters, lock_ the handle, counters and bound requests. Where both are
 * needed, eventLock_ is taken first.
 */
#include "zkGenTL/Consumer/StreamChannelData.h"

#include "foundation/PropertyAccess.h"
#include "zkGenTL/Consumer/GenICamAdapter.h"
#include "zkGenTL/Consumer/GenTLModuleFeatures.h"

#include "driver/Buffer.h"
#include "driver/EDriver.h"
#include "driver/ImageLayout.h"
#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "foundation/SyncObjects.h"
#include "foundation/SystemHelpers.h"
#include "zkGenTL/Consumer/DeliveredBufferQueue.h"
#include "zkGenTL/Consumer/GenICamAdapter.h"
#include "zkGenTL/Consumer/GenTLModuleFeatures.h"
#include "zkGenTL/Consumer/GenTLNames.h"
#include "zkGenTL/Consumer/GenTLPort.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"
#include "zkGenTL/Consumer/ProducerText.h"

#include <cstring>
#include <exception>
#include <vector>

namespace zk {
namespace {

constexpr size_t kDeliveryThreadStackSize = 131072;
constexpr int kDeliveryThreadPriority = 6;
// The delivery loop looks at its running flag between waits, so this also bounds how long an idle
// thread takes to notice a stop.
constexpr uint64_t kDeliveryWaitMs = 200;
// More chunks or parts than any buffer can hold are taken as nonsense.
constexpr size_t kMaxChunks = 65536;
constexpr uint32_t kMaxParts = 1024;

// A power of two has a single bit set, which value - 1 clears: 8 & 7 is 0, while 12 & 11 is 8.
// Zero would pass the bit test and is excluded by itself.
bool IsPowerOfTwo(uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

StreamChannelData::StreamChannelData(GenTLProducerAdapter* adapter, LogMsgWriter* log, uint32_t index,
                                     StreamChannelOwner* owner)
    : adapter_(adapter)
    , log_(log)
    , index_(index)
    , owner_(owner) {}

// Requests outlive the stream they were bound to, so each one still in boundRequests_ loses its
// pointer back to this object here.
StreamChannelData::~StreamChannelData() {
    // The subclasses have destroyed the stream already; this covers a
    // subclass that forgot.
    Destroy();
    {
        CCriticalSectionLock guard(lock_);
        for (ProcHeadTorvaneRemoteDriver* request : boundRequests_) {
            request->stream = nullptr; // first: the reset below must not call back
            request->bufferHandle = nullptr;
            request->announced = 0;
            request->ResetStreamFields();
        }
        boundRequests_.clear();
    }
    // What the node map published goes before the node map does.
    RemoveComponentIfValid(featureList_);
    RemoveComponentIfValid(featureMethod_);
    nodeMap_.reset();
}

// Publishes the producer's stream node map as a feature list named after the stream index, such as
// "Stream0". The list and method handles are kept because the destructor has to remove both before
// nodeMap_ goes. Without an owner the method list is passed as 0xFFFFFFFF.
void StreamChannelData::CreateStreamFeatureList(uint32_t& outList, uint32_t parent) {
    CCriticalSectionLock guard(lock_);
    char listName[32];
    std::snprintf(listName, sizeof(listName), "Stream%u", index_);
    const uint32_t methodList = owner_ ? owner_->methodList : 0xFFFFFFFFu;
    CreateFeaturesFromXML(outList, log_, adapter_, hDataStream_.load(std::memory_order_acquire), port_,
                          nodeMap_, methodList, "Stream", listName, 65535, parent, 65535, &featureMethod_);
    featureList_ = outList;
}

void StreamChannelData::InvalidateNodes() {
    CCriticalSectionLock guard(lock_);
    if (nodeMap_)
        nodeMap_->InvalidateNodes();
}

GenTL::DS_HANDLE StreamChannelData::GetStreamHandle() const {
    return hDataStream_.load(std::memory_order_acquire);
}

// ---- opening and closing ------------------------------------------------------------

void StreamChannelData::Create(bool autoNegotiate, uint32_t negotiationMode, GenTL::DEV_HANDLE hDev,
                               bool startThread) {
    ConfigureGEVAutoNegotiation(autoNegotiate, negotiationMode, hDev);
    const std::string id = GetStreamID(hDev);
    // An output that stays null counts as a failure too, even when the call reports success.
    GenTL::DS_HANDLE handle = nullptr;
    const GenTL::GC_ERROR rc = adapter_->pDevOpenDataStream_(hDev, id.c_str(), &handle);
    if (rc != GenTL::GC_ERR_SUCCESS || !handle)
        throw EInternalError(FormatString("Failed to create data stream %d(error code: %d, autoneg: %d)",
                                          static_cast<int>(index_), rc, autoNegotiate ? 1 : 0));
    {
        CCriticalSectionLock guard(lock_);
        hDataStream_.store(handle, std::memory_order_release);
        if (port_)
            port_->SetPortHandle(handle);
        // A new stream starts its own count, so the value of an earlier one is replaced at the
        // first buffer.
        ForgetUnderrunCount();
        lastFrameID_ = 0;
    }
    // When the producer does not answer, definesPayloadSize_ keeps the value it had.
    uint8_t definesPayloadSize = 0;
    if (ReadStreamFlag(GenTL::STREAM_INFO_DEFINES_PAYLOADSIZE, definesPayloadSize))
        definesPayloadSize_ = definesPayloadSize != 0;
    uint64_t alignment = 1;
    bufferAlignment_ = ReadStreamValue(GenTL::STREAM_INFO_BUF_ALIGNMENT, alignment) ? alignment : 1;
    if (bufferAlignment_ == 0)
        bufferAlignment_ = 1; // no alignment asked for
    // The value 1 passes, so a producer that gives no alignment, or gives 0, gets buffers without
    // an alignment demand. A value such as 48 ends here, before the event is requested or the
    // thread started; the stream is closed again first, so the exception leaves no open handle.
    if (!IsPowerOfTwo(bufferAlignment_)) {
        // Buffers aligned to it could not be computed; a stream that cannot
        // take buffers is no stream.
        const uint64_t reported = bufferAlignment_;
        bufferAlignment_ = 1;
        CloseStream();
        throw EInternalError(
            FormatString("Failed to create data stream %d(error code: %d, autoneg: %d): the "
                         "producer reports a buffer alignment of %llu, which is not a power of two",
                         static_cast<int>(index_), GenTL::GC_ERR_INVALID_VALUE, autoNegotiate ? 1 : 0,
                         static_cast<unsigned long long>(reported)));
    }
    // Set before the thread starts, so that its first wait already finds the request and registers
    // the event.
    eventRegistrationPending_.store(true, std::memory_order_release);
    if (startThread) {
        thread_.setPriority(kDeliveryThreadPriority);
        thread_.start(&StreamChannelData::DeliveryThread, kDeliveryThreadStackSize, this);
    }
    // Requests are stamped with this number when they are announced, which tells an announcement
    // on this opening from one on an earlier opening of the same object.
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

// Asks twice, as GenTL texts are read: first with a null buffer for the size, then for the text.
// Every failure gives an empty string instead of an exception; Create acts on the result of the
// open call that follows.
std::string StreamChannelData::GetStreamID(GenTL::DEV_HANDLE hDev) {
    const char* const function = "zk::StreamChannelData::GetStreamID";
    size_t size = 0;
    GenTL::GC_ERROR rc = adapter_->pDevGetDataStreamID_(hDev, index_, nullptr, &size);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        if (log_)
            log_->writeError("%s(%d): ERROR during call to DevGetDataStreamID( %p, %d, 0, %p ): %s.\n",
                             function, __LINE__, hDev, static_cast<int>(index_), static_cast<void*>(&size),
                             GCErrorToString(rc));
        return std::string();
    }
    // The limit keeps a nonsensical size from turning into a huge allocation.
    if (size == 0 || size > kMaxProducerTextSize)
        return std::string();
    std::vector<char> buffer(size, '\0');
    rc = adapter_->pDevGetDataStreamID_(hDev, index_, buffer.data(), &size);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        if (log_)
            log_->writeError("%s(%d): ERROR during call to DevGetDataStreamID( %p, %d, %p, %p ): %s.\n",
                             function, __LINE__, hDev, static_cast<int>(index_),
                             static_cast<void*>(buffer.data()), static_cast<void*>(&size),
                             GCErrorToString(rc));
        return std::string();
    }
    // The second call may have changed size, so the text is cut by the new size as well as by the
    // buffer.
    return ProducerTextUpToNul(buffer, size);
}

// May be called repeatedly: on a closed stream the steps find no event and no handle. The order
// matters. The delivery thread ends first so that it takes no more buffers; then other waiters are
// driven out, so that the drain is the only reader and nobody uses the event when it is released.
void StreamChannelData::Destroy() {
    thread_.stop(kInfinite);
    const unsigned pendingAborts = BlockWaiters();
    DrainDeliveredBuffers(pendingAborts);
    {
        // The event goes while the stream is still open and nobody waits on it.
        std::lock_guard<std::mutex> guard(eventLock_);
        eventRegistrationPending_.store(false, std::memory_order_release);
        eventReleasePending_.store(false, std::memory_order_release);
        // Called with eventLock_ held, so no new wait can pick up the event while it goes.
        ReleaseEvent();
    }
    CloseStream();
    {
        // Buffers still queued in the producer bring no more events after the close, so they would
        // stay counted forever.
        CCriticalSectionLock guard(lock_);
        pendingBufferCount_ = 0;
    }
    destroyPending_.store(false, std::memory_order_release);
    // Last, so that waits are let in again only when the event and the handle are gone; they then
    // find no registered event until Create asks for one.
    UnblockWaiters();
}

// Shared by Destroy and the failure path of Create. A failing DSClose is only logged, and the
// handle is forgotten all the same, so a second call does nothing. The port loses its handle with
// the stream.
void StreamChannelData::CloseStream() {
    CCriticalSectionLock guard(lock_);
    const GenTL::DS_HANDLE handle = hDataStream_.load(std::memory_order_acquire);
    if (!handle)
        return;
    if (adapter_->pDSClose_(handle) != GenTL::GC_ERR_SUCCESS && log_)
        log_->writeError("%s: ERROR: during call to DSClose( %p ).\n", "zk::StreamChannelData::Destroy",
                         handle);
    hDataStream_.store(nullptr, std::memory_order_release);
    if (port_)
        port_->SetPortHandle(nullptr);
}

// Sets the flag that turns new waits away, then kills the event until the waiter count reaches 0.
// Gives the number of kills the producer accepted, as some may still be waiting to surface as
// GC_ERR_ABORT in the drain.
unsigned StreamChannelData::BlockWaiters() {
    std::unique_lock<std::mutex> guard(eventLock_);
    waitsBlocked_ = true;
    unsigned aborts = 0;
    // A waiter inside the producer's wait is woken by EventKill; one that is
    // about to enter it finds its next wait killed. Repeat in case a
    // producer loses a kill.
    while (eventWaiters_ > 0) {
        if (event_ && event_->IsRegistered() && event_->Kill() == GenTL::GC_ERR_SUCCESS)
            ++aborts;
        // The wait gives up eventLock_, which a leaving waiter needs to lower the count; holding
        // it throughout would block both sides. After 100 ms without success the kill is repeated.
        eventIdle_.wait_for(guard, std::chrono::milliseconds(100), [&] { return eventWaiters_ == 0; });
    }
    return aborts;
}

void StreamChannelData::UnblockWaiters() {
    std::lock_guard<std::mutex> guard(eventLock_);
    waitsBlocked_ = false;
}

// Takes the buffers that were filled but not yet fetched, revokes each and unlocks its image
// layout. Must run after BlockWaiters and before the event is released, because it fetches them
// through the same event.
void StreamChannelData::DrainDeliveredBuffers(unsigned pendingAborts) {
    const char* const function = "zk::StreamChannelData::Destroy";
    for (;;) {
        GenTL::BUFFER_HANDLE hBuf = nullptr;
        // A timeout of 0 only collects what is already there, and draining = true passes the block
        // that BlockWaiters has set.
        const GenTL::GC_ERROR rc = WaitForNewBuffer(0, hBuf, true);
        if (rc == GenTL::GC_ERR_ABORT && pendingAborts > 0) {
            --pendingAborts; // a kill meant for another waiter that came too late
            continue;
        }
        // The normal end is a timeout once no event is left; an unregistered event ends the loop
        // as well.
        if (rc != GenTL::GC_ERR_SUCCESS)
            return;
        ProcHeadTorvaneRemoteDriver* request = nullptr;
        {
            CCriticalSectionLock guard(lock_);
            // The event itself counts, even one without a handle, as in GetNextFilledBuffer and
            // DeliveryLoop.
            --pendingBufferCount_;
            if (!hBuf)
                continue;
            // AnnounceAndQueueBuffer gave the request as the buffer's user pointer; this is the
            // way back from a producer handle to the driver's object.
            GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_PTR;
            void* pProcHead = nullptr;
            size_t dataSize = sizeof(pProcHead);
            const GenTL::GC_ERROR info = adapter_->pDSGetBufferInfo_(
                hDataStream_.load(), hBuf, GenTL::BUFFER_INFO_USER_PTR, &dataType, &pProcHead, &dataSize);
            if (info != GenTL::GC_ERR_SUCCESS) {
                adapter_->LogProducerCallError(
                    function, "pDSGetBufferInfo_",
                    "( m_hDataStream, hBuf, GenTL::BUFFER_INFO_USER_PTR, &dataType, "
                    "&pProcHead, &dataSize )",
                    info);
                // Which request it was is unknown; closing the stream takes the buffer back.
                continue;
            }
            request = static_cast<ProcHeadTorvaneRemoteDriver*>(pProcHead);
        }
        if (!request)
            continue;
        // Revoked before the layout is unlocked, so that the producer has given up the memory by
        // then.
        if (RevokeCaptureBuffer(request) != GenTL::GC_ERR_SUCCESS)
            return;
        if (CImageLayout* layout = request->GetImageLayout())
            layout->UnlockBuffer();
    }
}

// ---- the new-buffer event -----------------------------------------------------------

void StreamChannelData::ReleaseEvent() {
    CCriticalSectionLock guard(lock_);
    if (!event_)
        return;
    if (!hDataStream_.load(std::memory_order_acquire))
        event_->ClearSourceHandle(); // no unregistration on a closed stream
    event_.reset();
}

// Carries out the releases and registrations that other code has requested by flag. Called with
// eventLock_ held, and takes lock_ inside it, so code that holds lock_ must not go for eventLock_.
// The exchange makes one caller act on a request, once.
void StreamChannelData::UpdateEventRegistration() {
    // Read before they are cleared: a wait writes neither flag while none is set.
    if (eventReleasePending_.load(std::memory_order_acquire) &&
        eventReleasePending_.exchange(false, std::memory_order_acq_rel))
        ReleaseEvent();
    if (eventRegistrationPending_.load(std::memory_order_acquire) &&
        eventRegistrationPending_.exchange(false, std::memory_order_acq_rel)) {
        // The old event goes before the new one is made, so that two registrations for
        // EVENT_NEW_BUFFER on the stream do not overlap.
        ReleaseEvent();
        CCriticalSectionLock guard(lock_);
        event_ = std::make_unique<GenTLEvent<unsigned char>>(adapter_, hDataStream_.load(),
                                                             GenTL::EVENT_NEW_BUFFER, log_);
    }
}

// The one place that waits for the producer. Gives the producer's result, GC_ERR_ABORT while waits
// are blocked, or GC_ERR_INVALID_HANDLE without a registered event. The buffer may be null on
// success, when the event carried less data than a handle; callers have to test it.
GenTL::GC_ERROR StreamChannelData::WaitForNewBuffer(uint64_t timeoutMs, GenTL::BUFFER_HANDLE& buffer,
                                                    bool draining) {
    buffer = nullptr;
    GenTLEvent<unsigned char>* event = nullptr;
    {
        std::unique_lock<std::mutex> guard(eventLock_);
        if (waitsBlocked_ && !draining) {
            guard.unlock();
            // The stream is being destroyed: come back later, without spinning.
            SleepMilliseconds(static_cast<uint32_t>(std::min<uint64_t>(timeoutMs, 10)));
            return GenTL::GC_ERR_ABORT;
        }
        UpdateEventRegistration();
        if (event_ && event_->IsRegistered()) {
            event = event_.get();
            // Raised under the same lock that BlockWaiters holds when it looks: a wait is either
            // counted in time to be killed or turned away by the flag.
            ++eventWaiters_;
        }
    }
    if (!event) {
        // The timeout is slept off, since a caller such as DeliveryLoop tries again at once after
        // a failure and would otherwise spin.
        SleepMilliseconds(static_cast<uint32_t>(std::min<uint64_t>(timeoutMs, kInfinite)));
        return GenTL::GC_ERR_INVALID_HANDLE;
    }
    // Waits with neither lock held, so buffers can be queued and the event killed meanwhile. The
    // raised waiter count keeps Destroy from releasing the event until this call is back.
    const GenTL::GC_ERROR rc = event->Wait(timeoutMs);
    // EVENT_NEW_BUFFER data starts with the buffer's handle.
    if (rc == GenTL::GC_ERR_SUCCESS && event->GetFilledSize() >= sizeof(GenTL::BUFFER_HANDLE))
        std::memcpy(&buffer, event->GetData(), sizeof(GenTL::BUFFER_HANDLE));
    bool blocked = false;
    {
        std::lock_guard<std::mutex> guard(eventLock_);
        --eventWaiters_;
        blocked = waitsBlocked_;
    }
    // Only a thread that blocks the waits waits for them to end; it sets
    // the flag under eventLock_ before it looks at the count.
    if (blocked)
        eventIdle_.notify_all();
    return rc;
}

// ---- delivered buffers --------------------------------------------------------------

GenTL::GC_ERROR StreamChannelData::GetNextFilledBuffer(uint64_t timeoutMs, GenTLBufferInfo& info) {
    GenTL::BUFFER_HANDLE hBuf = nullptr;
    const GenTL::GC_ERROR rc = WaitForNewBuffer(timeoutMs, hBuf);
    if (rc != GenTL::GC_ERR_SUCCESS)
        return rc;
    CCriticalSectionLock guard(lock_);
    --pendingBufferCount_;
    info.stream = this;
    if (!hBuf) {
        if (log_)
            log_->writeError("%s: ERROR! A new-buffer event of stream %d carried no buffer.\n",
                             "zk::StreamChannelData::GetNextFilledBuffer", static_cast<int>(index_));
        return GenTL::GC_ERR_INVALID_BUFFER;
    }
    ReadBufferInfo(hBuf, info);
    UpdateUnderrunCount(info.block);
    return GenTL::GC_ERR_SUCCESS;
}

// Keeps underrunCount_ current without a producer call for every buffer. Called with lock_ held. A
// producer that fails to answer is left alone until ForgetUnderrunCount demands a new read.
void StreamChannelData::UpdateUnderrunCount(const GenTLBufferInfoBlock& block) {
    // A start or a reset since the last buffer owes a read, also to a
    // producer that failed to answer before (it is not asked for every buffer).
    const bool owed = underrunReadOwed_.load(std::memory_order_relaxed) &&
                      underrunReadOwed_.exchange(false, std::memory_order_acq_rel);
    // Assumed to answer again; the read below corrects this if it does not.
    if (owed)
        underrunAnswered_ = true;
    else if (!underrunAnswered_)
        return;
    // Frame IDs can stand in for the read only where lost frames leave gaps in them, so without
    // that property each buffer causes one. With it, ID 8 after 7 causes none, while 10 after 7
    // does.
    bool read = owed || !frameIDsCountLostFrames_ || block.noNewData;
    if (!block.noNewData) {
        // A frame lost for want of a buffer leaves a gap in the frame IDs of
        // the buffers that come; any other jump (a wrap, a restarted
        // device) reads the count too.
        read = read || block.frameID != lastFrameID_ + 1;
        lastFrameID_ = block.frameID;
    }
    if (!read)
        return;
    uint64_t underruns = 0;
    underrunAnswered_ = ReadStreamValue(GenTL::STREAM_INFO_NUM_UNDERRUN, underruns);
    if (underrunAnswered_)
        underrunCount_.store(underruns, std::memory_order_relaxed);
}

// Only marks the count as stale; the old value stays visible until the next buffer triggers the
// read. An atomic flag is enough, so StartAcquisition can call this without taking lock_.
void StreamChannelData::ForgetUnderrunCount() {
    underrunReadOwed_.store(true, std::memory_order_release);
}

GenTL::GC_ERROR StreamChannelData::StartAcquisition(uint64_t framesToAcquire) {
    const GenTL::DS_HANDLE hDS = hDataStream_.load(std::memory_order_acquire);
    if (!hDS)
        return GenTL::GC_ERR_INVALID_HANDLE;
    // Made without the stream's lock, as a start may take its time. The
    // producer counts its underruns afresh: the next buffer asks, whatever
    // buffers of the earlier acquisition took meanwhile.
    const GenTL::GC_ERROR rc =
        adapter_->pDSStartAcquisition_(hDS, GenTL::ACQ_START_FLAGS_DEFAULT, framesToAcquire);
    ForgetUnderrunCount();
    return rc;
}

// Entry point given to thread_ in Create, with the object as its argument. An exception from
// DeliveryLoop ends the delivery and shows only as exit code 1.
unsigned int StreamChannelData::DeliveryThread(void* self) {
    try {
        static_cast<StreamChannelData*>(self)->DeliveryLoop();
        return 0;
    } catch (...) {
        return 1; // nothing leaves a thread
    }
}

// The push side of delivery: each filled buffer becomes a record in the owner's queue. Any failed
// wait, a timeout included, leads back to the running check. lock_ is held only for the count and
// the read, not for the push.
void StreamChannelData::DeliveryLoop() {
    while (thread_.isRunning()) {
        GenTL::BUFFER_HANDLE hBuf = nullptr;
        if (WaitForNewBuffer(kDeliveryWaitMs, hBuf) != GenTL::GC_ERR_SUCCESS)
            continue;
        {
            CCriticalSectionLock guard(lock_);
            --pendingBufferCount_;
        }
        if (!hBuf)
            continue;
        // A new record for each buffer, because the queue shares ownership and may hold earlier
        // ones while the next is filled.
        auto record = std::make_shared<GenTLBufferInfo>();
        record->stream = this;
        GetBufferInfo(hBuf, *record);
        // A record the queue refuses goes with its last handle here.
        if (owner_ && owner_->deliveredBuffers)
            owner_->deliveredBuffers->Push(record);
    }
}

// The form for callers without the lock; GetNextFilledBuffer already holds lock_ and calls
// ReadBufferInfo directly.
bool StreamChannelData::GetBufferInfo(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info) {
    CCriticalSectionLock guard(lock_);
    return ReadBufferInfo(hBuf, info);
}

// Reads the block first, since payload type and sizes decide what else is asked: chunk list,
// parts, or one part built here for a JPEG. Expects lock_ to be held. False means that the block
// or one of the parts could not be read completely; a failed chunk list does not count.
bool StreamChannelData::ReadBufferInfo(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info) {
    // DoGetBufferInfo leaves no field of the block from an earlier buffer.
    // A reused record must not show the parts of an earlier buffer.
    info.parts.clear();
    bool ok = DoGetBufferInfo(hBuf, info);
    const GenTLBufferInfoBlock& b = info.block;
    // The chunk payload size is preferred where the producer gives one; a buffer with neither size
    // holds nothing to describe.
    const uint64_t size = b.deliveredChunkPayloadSize != 0 ? b.deliveredChunkPayloadSize : b.sizeFilled;
    if (size == 0 || b.noNewData)
        return ok;
    // The list is read again only when the layout may differ. Two buffers with layout ID 5 and
    // 1000 bytes each: the first counts as changed, the second does not, and info.chunks is then
    // left as it came in. ID 0 identifies no layout and counts as changed each time.
    if (b.containsChunkData) {
        info.chunkLayoutChanged =
            b.chunkLayoutID == 0 || b.chunkLayoutID != lastChunkLayoutID_ || size != lastChunkPayloadSize_;
        lastChunkLayoutID_ = b.chunkLayoutID;
        lastChunkPayloadSize_ = size;
    }
    // These payload and information items came with different GenTL versions, so each is believed
    // only from a producer of at least that version.
    const bool chunks =
        (adapter_->IsVersionAtLeast(1, 3) && b.payloadType == GenTL::PAYLOAD_TYPE_CHUNK_DATA) ||
        (adapter_->IsVersionAtLeast(1, 4) && b.containsChunkData);
    if (chunks && info.chunkLayoutChanged)
        ReadChunkList(hBuf, info);
    // ReadParts stands first in the condition, so the parts are read even when the block was
    // incomplete.
    if (adapter_->IsVersionAtLeast(1, 5) && b.payloadType == GenTL::PAYLOAD_TYPE_MULTI_PART)
        return ReadParts(hBuf, info) && ok;
    // A compressed image is described as a single part, so that users of info.parts find it in the
    // same form as a part of a multi-part buffer. Its size is what was filled, not width times
    // height.
    if (b.payloadType == GenTL::PAYLOAD_TYPE_JPEG || b.payloadType == GenTL::PAYLOAD_TYPE_JPEG2000) {
        GenTLBufferPartInfo part{};
        part.base = b.base;
        part.dataSize = b.sizeFilled;
        part.dataType = b.payloadType == GenTL::PAYLOAD_TYPE_JPEG ? GenTL::PART_DATATYPE_ZK_JPEG
                                                                  : GenTL::PART_DATATYPE_ZK_JPEG2000;
        part.dataFormat = b.pixelFormat;
        part.dataFormatNamespace = b.pixelFormatNamespace;
        part.width = b.width;
        part.height = b.height;
        part.xOffset = b.xOffset;
        part.yOffset = b.yOffset;
        part.xPadding = b.xPadding;
        part.deliveredImageHeight = b.height;
        info.parts.assign(1, part);
    }
    return ok;
}

// Asks for the number of chunks, then for the chunks. The list ends up empty after any failure.
// Expects lock_ to be held.
void StreamChannelData::ReadChunkList(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info) {
    const char* const function = "zk::StreamChannelData::GetBufferInfo";
    const GenTL::DS_HANDLE hDS = hDataStream_.load();
    size_t numChunks = 0;
    GenTL::GC_ERROR rc = adapter_->pDSGetBufferChunkData_(hDS, hBuf, nullptr, &numChunks);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        adapter_->LogProducerCallError(function, "pDSGetBufferChunkData_", "( hDS, hBuf, 0, &numChunks )",
                                       rc);
        numChunks = 0;
    } else if (numChunks > kMaxChunks) {
        if (log_)
            log_->writeError(
                "%s: ERROR! The producer reports %zu chunks for one buffer; the chunk list is not read.\n",
                function, numChunks);
        numChunks = 0;
        // Makes the oversized list a failure: the fill call is skipped and the remembered layout
        // is dropped below.
        rc = GenTL::GC_ERR_INVALID_VALUE;
    }
    if (info.chunks.size() != numChunks)
        info.chunks.resize(numChunks);
    if (rc == GenTL::GC_ERR_SUCCESS && numChunks > 0) {
        size_t filled = numChunks;
        rc = adapter_->pDSGetBufferChunkData_(hDS, hBuf, info.chunks.data(), &filled);
        if (rc != GenTL::GC_ERR_SUCCESS) {
            adapter_->LogProducerCallError(function, "pDSGetBufferChunkData_",
                                           "( hDS, hBuf, msg.GetChunkData(), &numChunks )", rc);
            // The producer may have written some entries before it failed; none of them is kept.
            info.chunks.clear();
        } else if (filled < numChunks) {
            // The second call may give fewer chunks than the first announced; the surplus entries
            // were never filled.
            info.chunks.resize(filled);
        }
    }
    // Zero works as "nothing remembered": a buffer with any other layout ID differs from it, and
    // one with ID 0 counts as changed anyway.
    if (rc != GenTL::GC_ERR_SUCCESS) {
        // The next buffer reads the list again.
        lastChunkLayoutID_ = 0;
        lastChunkPayloadSize_ = 0;
    }
}

bool StreamChannelData::ReadParts(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info) {
    uint32_t numParts = 0;
    const GenTL::GC_ERROR rc = adapter_->pDSGetNumBufferParts_(hDataStream_.load(), hBuf, &numParts);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        adapter_->LogProducerCallError("zk::StreamChannelData::GetBufferInfo", "pDSGetNumBufferParts_",
                                       "( hDS, hBuf, &numParts )", rc);
        return false; // no parts are described
    }
    if (numParts > kMaxParts) {
        if (log_)
            log_->writeError("%s: ERROR! The producer reports %u parts for one buffer; they are not read.\n",
                             "zk::StreamChannelData::GetBufferInfo", numParts);
        return false;
    }
    info.parts.resize(numParts);
    bool ok = true;
    // The call stands before && ok, so one unreadable part does not keep the later ones from being
    // read.
    for (uint32_t i = 0; i < numParts; ++i)
        ok = DoGetMultiPartBufferInfo(hBuf, i, info) && ok;
    return ok;
}

// ---- announcing, queueing, revoking --------------------------------------------------

GenTL::GC_ERROR StreamChannelData::AnnounceAndQueueBuffer(ProcHeadTorvaneRemoteDriver* request,
                                                          uint32_t queueParameter) {
    const char* const function = "zk::StreamChannelData::AnnounceAndQueueBuffer";
    if (!request)
        return GenTL::GC_ERR_INVALID_HANDLE;
    CCriticalSectionLock guard(lock_);
    const GenTL::DS_HANDLE hDS = hDataStream_.load();
    if (!request->bufferHandle) {
        // A request belongs to one stream at a time. The former stream must drop it from its list,
        // or its destructor would reset a request that is now in use here.
        if (request->stream != this) {
            if (request->stream)
                request->stream->DetachRequest(request);
            request->stream = this;
            boundRequests_.push_back(request);
        }
        request->streamGeneration = generation_.load();
        CImageLayout2D* layout = request->GetImageLayout();
        CBuffer* buffer = layout ? layout->GetBuffer() : nullptr;
        unsigned char* memory = nullptr;
        size_t size = 0;
        try {
            // align may throw; the request then keeps its null handle, and the next call starts
            // over with the announcement.
            memory = buffer ? align(*buffer) : nullptr;
        } catch (const std::exception& e) {
            if (log_)
                log_->writeError("%s: ERROR! The capture buffer of request %d cannot be aligned: %s.\n",
                                 function, request->GetRequestNumber(), e.what());
            return GenTL::GC_ERR_INVALID_BUFFER;
        }
        if (memory) {
            // Announce only what lies behind the aligned start, so the
            // producer cannot write past the area.
            const uint64_t used = static_cast<uint64_t>(memory - buffer->GetData());
            // With a capacity of 4096 and an aligned start 64 bytes in, 4032 bytes are announced.
            // An offset at or beyond the capacity gives 0 instead of wrapping round.
            size = buffer->GetCapacity() > used ? static_cast<size_t>(buffer->GetCapacity() - used) : 0;
        }
        GenTL::BUFFER_HANDLE handle = nullptr;
        const GenTL::GC_ERROR rc =
            adapter_->pDSAnnounceBuffer_(hDS, memory, size, static_cast<void*>(request), &handle);
        if (rc != GenTL::GC_ERR_SUCCESS) {
            if (log_)
                log_->writeError("%s: ERROR during call to DSAnnounceBuffer( %p, %p, %d, %p, %p ): %s \n",
                                 function, hDS, static_cast<void*>(memory), static_cast<int>(size),
                                 static_cast<void*>(request), static_cast<void*>(&request->bufferHandle),
                                 GCErrorToString(rc));
            return rc;
        }
        // Stored only after success, since a non-null handle is what marks the request as
        // announced for the next call.
        request->bufferHandle = handle;
        request->announced = 1;
        request->announcedSize = size;
        // The address is noted only when the memory belongs to the request's own capture layout,
        // not to some other layout the request uses at the moment.
        if (layout == &request->GetCaptureLayout()) {
            request->announcedData = memory;
            request->announcedFromCaptureLayout = 1;
        }
    }
    GenTL::GC_ERROR rc;
    // The extended call is an extension that a producer may lack. The standard call has no place
    // for queueParameter, which is then dropped.
    if (adapter_->pTLIZK_DSQueueBufferEx_) {
        rc = adapter_->pTLIZK_DSQueueBufferEx_(hDS, request->bufferHandle, queueParameter);
        if (rc != GenTL::GC_ERR_SUCCESS && log_)
            log_->writeError("%s: ERROR during call to TLIZK_DSQueueBufferEx( %p, %p, %d ): %s\n", function,
                             hDS, request->bufferHandle, static_cast<int>(queueParameter),
                             GCErrorToString(rc));
    } else {
        rc = adapter_->pDSQueueBuffer_(hDS, request->bufferHandle);
        if (rc != GenTL::GC_ERR_SUCCESS && log_)
            log_->writeError("%s: ERROR during call to DSQueueBuffer( %p, %p ): %s\n", function, hDS,
                             request->bufferHandle, GCErrorToString(rc));
    }
    // Counted under the same lock_ under which a delivery counts down, so even a buffer filled at
    // once is not subtracted before it was added.
    if (rc == GenTL::GC_ERR_SUCCESS)
        ++pendingBufferCount_;
    return rc;
}

// Takes the buffer back from the producer. The handle is cleared whatever the result, so the next
// AnnounceAndQueueBuffer announces the memory anew. The request stays bound to this stream.
// GC_ERR_INVALID_HANDLE stands for a null request or a closed stream.
GenTL::GC_ERROR StreamChannelData::RevokeCaptureBuffer(ProcHeadTorvaneRemoteDriver* request) {
    if (!request) {
        if (log_)
            log_->writeError("%s: ERROR! Invalid CProcHead pointer.\n",
                             "zk::StreamChannelData::RevokeCaptureBuffer");
        return GenTL::GC_ERR_INVALID_HANDLE;
    }
    CCriticalSectionLock guard(lock_);
    GenTL::GC_ERROR rc = GenTL::GC_ERR_INVALID_HANDLE;
    if (const GenTL::DS_HANDLE hDS = hDataStream_.load()) {
        rc = adapter_->pDSRevokeBuffer_(hDS, request->bufferHandle, nullptr, nullptr);
        if (rc != GenTL::GC_ERR_SUCCESS && log_)
            log_->writeError("%s: ERROR during call to DSRevokeBuffer( %p, %p, 0, 0 ): %s.\n",
                             "zk::StreamChannelData::RevokeCaptureBuffer", hDS, request->bufferHandle,
                             GCErrorToString(rc));
    }
    request->bufferHandle = nullptr;
    return rc;
}

// Called by the stream that takes the request over. Only the list changes here; the new stream
// sets the request's own pointer. A request not in the list is ignored.
void StreamChannelData::DetachRequest(ProcHeadTorvaneRemoteDriver* request) {
    CCriticalSectionLock guard(lock_);
    std::erase(boundRequests_, request);
}

// ---- stream information --------------------------------------------------------------

GenTL::GC_ERROR StreamChannelData::GetStreamInfo(GenTL::STREAM_INFO_CMD item, void* buffer, size_t* size) {
    CCriticalSectionLock guard(lock_);
    const GenTL::DS_HANDLE hDS = hDataStream_.load();
    if (!hDS)
        return GenTL::GC_ERR_INVALID_HANDLE;
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UNKNOWN;
    const GenTL::GC_ERROR rc = adapter_->pDSGetInfo_(hDS, item, &dataType, buffer, size);
    if (rc != GenTL::GC_ERR_SUCCESS && log_)
        log_->writeError("%s: ERROR during call to DSGetInfo( %p, %s, %s, %p, %p ): %s.\n",
                         "zk::StreamChannelData::GetStreamInfo", hDS, GenTLStreamInfoCmdToString(item),
                         GenTLInfoDataTypeToString(dataType), buffer, static_cast<void*>(size),
                         GCErrorToString(rc));
    return rc;
}

// Reads into a local first, so value is unchanged on failure and a default set by the caller
// survives.
bool StreamChannelData::ReadStreamValue(GenTL::STREAM_INFO_CMD item, uint64_t& value) {
    uint64_t read = 0;
    size_t size = sizeof(read);
    if (GetStreamInfo(item, &read, &size) != GenTL::GC_ERR_SUCCESS)
        return false;
    value = read;
    return true;
}

bool StreamChannelData::ReadStreamFlag(GenTL::STREAM_INFO_CMD item, uint8_t& value) {
    uint8_t read = 0;
    size_t size = sizeof(read);
    if (GetStreamInfo(item, &read, &size) != GenTL::GC_ERR_SUCCESS)
        return false;
    value = read;
    return true;
}

// A closed stream and a failed query both count as not grabbing.
bool StreamChannelData::IsGrabbing() {
    uint8_t grabbing = 0;
    return IsOpen() && ReadStreamFlag(GenTL::STREAM_INFO_IS_GRABBING, grabbing) && grabbing != 0;
}

// Buffers queued successfully minus new-buffer events taken; Destroy sets it back to 0.
int64_t StreamChannelData::GetPendingBufferCount() {
    CCriticalSectionLock guard(lock_);
    return pendingBufferCount_;
}

// A momentary view: a wait may begin or end as soon as the lock is released.
bool StreamChannelData::HasWaiters() {
    std::lock_guard<std::mutex> guard(eventLock_);
    return eventWaiters_ > 0;
}

// Has the producer reset the stream's statistics, through an extension call that it may lack;
// nothing happens then, or on a closed stream. The underrun count is among the statistics, so it
// is marked for a new read at the next buffer.
void StreamChannelData::SetCustomStreamFlag() {
    if (!adapter_->pTLIZK_DSSetStreamParam_)
        return;
    CCriticalSectionLock guard(lock_);
    const GenTL::DS_HANDLE hDS = hDataStream_.load();
    if (!hDS)
        return;
    ForgetUnderrunCount();
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_BOOL8;
    const uint8_t value = 1;
    adapter_->pTLIZK_DSSetStreamParam_(hDS, GenTL::STREAM_INFO_DO_RESET_STATISTICS, &dataType, &value,
                                       sizeof(value));
}

} // namespace zk
