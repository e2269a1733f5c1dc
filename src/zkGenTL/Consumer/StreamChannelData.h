// One data stream of an opened GenTL device.
//
// A stream opens the producer's data stream, announces and queues the
// capture buffers of requests (zk::ProcHeadTorvaneRemoteDriver), waits for
// delivered buffers (EVENT_NEW_BUFFER), reads each delivered buffer's
// information into a zk::GenTLBufferInfo (with its chunk list and the parts
// of a multi-part buffer), revokes buffers and closes the stream again.
// zk::StreamChannelDataZK talks to the maker's producer (one call per
// buffer's information, GigE Vision packet-size negotiation);
// zk::StreamChannelData3rdParty to any other, item by item.
//
// Life cycle:
//
//     closed --Create--> open --first wait--> delivering --Destroy--> closed
//
// Create may follow Destroy on the same object; each Create raises the
// generation that requests announced afterwards carry. The new-buffer event
// is registered by the first wait after Create, always on the waiting
// thread. Destroy stops the stream's delivery thread, ends the wait of any
// other thread and keeps new waits out, takes back the delivered buffers,
// unregisters the event and closes the stream; no thread waits on the event
// when it goes.
//
// Threads: announce and queue run on a request's host thread; waits on the
// device's post-processing thread (GetNextFilledBuffer) or, on a device with
// several streams, on the stream's own delivery thread, which feeds the
// owner's delivered-buffer queue; Destroy on the device's control path. Every
// producer call on the stream and every change of the counts is made under
// the stream's lock; a wait is not, so a queue call is never blocked by a
// waiting thread. Only Create throws.
#pragma once

#include "foundation/CCriticalSection.h"
#include "foundation/CThread.h"
#include "gentl/GenTL.h"
#include "zkGenTL/Consumer/GenTLBufferInfo.h"
#include "zkGenTL/Consumer/GenTLEvent.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zk {

class DeliveredBufferQueue;
class GenTLPort;
class GenTLProducerAdapter;
class LogMsgWriter;
class ProcHeadTorvaneRemoteDriver;

// What a stream needs of the device function object that owns it.
struct StreamChannelOwner {
    // Fed by the streams' own delivery threads; may be null when no stream has one.
    DeliveredBufferQueue* deliveredBuffers = nullptr;
    // The list that holds the changed methods of the streams' feature lists.
    uint32_t methodList = 0xFFFFFFFFu;
};

class GenICamAdapterTLI;

class StreamChannelData {
public:
    StreamChannelData(const StreamChannelData&) = delete;
    StreamChannelData& operator=(const StreamChannelData&) = delete;
    virtual ~StreamChannelData();

    // Opens the stream. Throws zk::EInternalError (-2124) "Failed to create
    // data stream %d(error code: %d, autoneg: %d)" when the producer refuses,
    // and when it reports a buffer alignment that is not a power of two (the
    // stream is then closed again).
    void Create(bool autoNegotiate, uint32_t negotiationMode, GenTL::DEV_HANDLE hDev, bool startThread);
    // Stops the delivery thread, takes back delivered buffers, closes the stream.
    void Destroy();

    // The stream's ID text on the device; empty on failure.
    std::string GetStreamID(GenTL::DEV_HANDLE hDev);

    // Publishes the stream module's own features as the list "Stream<index>"
    // below `parent`, bound to a changed method in the owner's method list.
    // `outList` gets the list, or ~0 when the module has no usable
    // description (logged). The stream removes the list and the method when
    // it is destroyed, before its node map goes.
    void CreateStreamFeatureList(uint32_t& outList, uint32_t parent);
    // Invalidates the stream module's node map, when there is one.
    void InvalidateNodes();

    // Announces the request's capture buffer when it has no buffer handle
    // yet, then queues it (TLIZK_DSQueueBufferEx with `queueParameter` where
    // the producer offers it). Returns the producer's status.
    GenTL::GC_ERROR AnnounceAndQueueBuffer(ProcHeadTorvaneRemoteDriver* request, uint32_t queueParameter);
    // Waits up to `timeoutMs` for the next delivered buffer and fills `info`;
    // 0 when a buffer was taken, else the wait's status.
    GenTL::GC_ERROR GetNextFilledBuffer(uint64_t timeoutMs, GenTLBufferInfo& info);
    // Reads a delivered buffer's information; true when every item was read.
    bool GetBufferInfo(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info);
    // Revokes the request's buffer; its buffer handle is null afterwards in
    // every case. GC_ERR_INVALID_HANDLE for a null request or a closed stream.
    GenTL::GC_ERROR RevokeCaptureBuffer(ProcHeadTorvaneRemoteDriver* request);
    // Forgets `request`, whose stream field no longer names this stream.
    void DetachRequest(ProcHeadTorvaneRemoteDriver* request);

    // DSGetInfo under the stream's lock; GC_ERR_INVALID_HANDLE while closed.
    GenTL::GC_ERROR GetStreamInfo(GenTL::STREAM_INFO_CMD item, void* buffer, size_t* size);
    bool IsGrabbing();
    virtual bool HasQueuedBuffers() = 0;
    int64_t GetPendingBufferCount();
    // Whether some thread waits for a new buffer right now.
    bool HasWaiters();
    // Asks the maker's producer to reset the stream's statistics.
    void SetCustomStreamFlag();

    // Starts the producer's acquisition on the stream (DSStartAcquisition);
    // the producer counts its underruns afresh from here.
    GenTL::GC_ERROR StartAcquisition(uint64_t framesToAcquire);

    GenTL::DS_HANDLE GetStreamHandle() const;
    bool IsOpen() const { return GetStreamHandle() != nullptr; }
    uint32_t GetIndex() const { return index_; }
    uint32_t GetGeneration() const { return generation_.load(std::memory_order_acquire); }
    bool DefinesPayloadSize() const { return definesPayloadSize_; }
    uint64_t GetBufferAlignment() const { return bufferAlignment_; }
    // STREAM_INFO_NUM_UNDERRUN as last read; any thread, no lock.
    uint64_t GetUnderrunCount() const { return underrunCount_.load(std::memory_order_relaxed); }
    // The owner marks a stream that must go while requests are outstanding.
    void SetDestroyPending(bool pending) { destroyPending_.store(pending, std::memory_order_release); }
    bool IsDestroyPending() const { return destroyPending_.load(std::memory_order_acquire); }

protected:
    StreamChannelData(GenTLProducerAdapter* adapter, LogMsgWriter* log, uint32_t index,
                      StreamChannelOwner* owner);

    virtual void ConfigureGEVAutoNegotiation(bool autoNegotiate, uint32_t mode, GenTL::DEV_HANDLE hDev) = 0;
    // Fill the record's block for one buffer (under the stream's lock):
    // every field, 0 where the producer tells nothing.
    virtual bool DoGetBufferInfo(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info) = 0;
    virtual bool DoGetMultiPartBufferInfo(GenTL::BUFFER_HANDLE hBuf, uint32_t partIndex,
                                          GenTLBufferInfo& info) = 0;

    // Set by a subclass whose producer numbers every frame the device makes,
    // delivered or lost: a buffer that follows its predecessor's frame ID
    // without a gap then lost no frame on the way, and the underrun count
    // need not be asked for again.
    void SetFrameIDsCountLostFrames(bool counted) { frameIDsCountLostFrames_ = counted; }

    // Reads an 8-byte or 1-byte stream item; false on failure (logged).
    bool ReadStreamValue(GenTL::STREAM_INFO_CMD item, uint64_t& value);
    bool ReadStreamFlag(GenTL::STREAM_INFO_CMD item, uint8_t& value);

    GenTLProducerAdapter* adapter_;
    LogMsgWriter* log_;
    CCriticalSection lock_;

private:
    static unsigned int DeliveryThread(void* self);
    void DeliveryLoop();
    // Waits for EVENT_NEW_BUFFER outside the stream's lock; on 0 `buffer` is
    // the delivered buffer's handle (null when the event carried none).
    GenTL::GC_ERROR WaitForNewBuffer(uint64_t timeoutMs, GenTL::BUFFER_HANDLE& buffer, bool draining = false);
    void UpdateEventRegistration();
    void ReleaseEvent();
    // Ends other threads' waits and keeps new ones out; returns how many
    // aborts were requested from the producer.
    unsigned BlockWaiters();
    void UnblockWaiters();
    void DrainDeliveredBuffers(unsigned pendingAborts);
    // GetBufferInfo for a caller that holds lock_.
    bool ReadBufferInfo(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info);
    void ReadChunkList(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info);
    // After a delivered buffer (under lock_): reads STREAM_INFO_NUM_UNDERRUN
    // unless it cannot have changed since the last read.
    void UpdateUnderrunCount(const GenTLBufferInfoBlock& block);
    // The next delivered buffer reads the underrun count again (any thread).
    void ForgetUnderrunCount();
    bool ReadParts(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info);
    void CloseStream();

    const uint32_t index_;
    std::atomic<uint32_t> generation_{0};
    CThread thread_;
    bool definesPayloadSize_ = false;
    uint64_t bufferAlignment_ = 1;
    std::atomic<bool> destroyPending_{false};
    std::atomic<GenTL::DS_HANDLE> hDataStream_{nullptr};
    std::unique_ptr<GenTLPort> port_;
    // The stream module's node map and what it published (guarded by lock_).
    std::unique_ptr<GenICamAdapterTLI> nodeMap_;
    uint32_t featureList_ = 0xFFFFFFFFu;
    uint32_t featureMethod_ = 0xFFFFFFFFu;
    StreamChannelOwner* owner_;
    // The requests whose stream field names this stream (guarded by lock_):
    // the destructor detaches them, so none is left pointing at a freed stream.
    std::vector<ProcHeadTorvaneRemoteDriver*> boundRequests_;
    int64_t pendingBufferCount_ = 0;
    // Written under lock_, read without it by the owner's statistics.
    std::atomic<uint64_t> underrunCount_{0};
    // What the last read of the underrun count depends on (guarded by lock_):
    // whether a read is owed, whether the producer answered the last one,
    // and the frame ID of the last buffer delivered since.
    std::atomic<bool> underrunReadOwed_{true}; // set by any thread
    bool underrunAnswered_ = true;
    uint64_t lastFrameID_ = 0;
    bool frameIDsCountLostFrames_ = false;
    std::atomic<bool> eventRegistrationPending_{false};
    std::atomic<bool> eventReleasePending_{false};
    std::unique_ptr<GenTLEvent<unsigned char>> event_;
    uint64_t lastChunkLayoutID_ = 0;
    uint64_t lastChunkPayloadSize_ = 0;

    // Who waits on the event: guarded by eventLock_ (taken before lock_).
    std::mutex eventLock_;
    std::condition_variable eventIdle_;
    int eventWaiters_ = 0;
    bool waitsBlocked_ = false;
};

// The maker's own producer: a buffer's information in one call, GigE Vision
// packet-size negotiation.
class StreamChannelDataZK : public StreamChannelData {
public:
    StreamChannelDataZK(GenTLProducerAdapter* adapter, LogMsgWriter* log, uint32_t index,
                        StreamChannelOwner* owner);
    ~StreamChannelDataZK() override;
    bool HasQueuedBuffers() override;

protected:
    void ConfigureGEVAutoNegotiation(bool autoNegotiate, uint32_t mode, GenTL::DEV_HANDLE hDev) override;
    bool DoGetBufferInfo(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info) override;
    bool DoGetMultiPartBufferInfo(GenTL::BUFFER_HANDLE hBuf, uint32_t partIndex,
                                  GenTLBufferInfo& info) override;
};

// Any other producer: item by item.
class StreamChannelData3rdParty : public StreamChannelData {
public:
    StreamChannelData3rdParty(GenTLProducerAdapter* adapter, LogMsgWriter* log, uint32_t index,
                              StreamChannelOwner* owner);
    ~StreamChannelData3rdParty() override;
    bool HasQueuedBuffers() override;

protected:
    void ConfigureGEVAutoNegotiation(bool autoNegotiate, uint32_t mode, GenTL::DEV_HANDLE hDev) override;
    bool DoGetBufferInfo(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info) override;
    bool DoGetMultiPartBufferInfo(GenTL::BUFFER_HANDLE hBuf, uint32_t partIndex,
                                  GenTLBufferInfo& info) override;
};

} // namespace zk
