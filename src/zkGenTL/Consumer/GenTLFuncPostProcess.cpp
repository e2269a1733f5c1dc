// The post-processing thread of zk::CGenTLFunc and what it makes of a
// delivered buffer: chunk data, image data, buffer parts, the request's
// information and result.
#include "zkGenTL/Consumer/GenTLFunc.h"

#include "driver/Buffer.h"
#include "driver/Driver.h"
#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "genapi/ChunkAdapter.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"
#include "zkGenTL/Consumer/PixelFormatNames.h"

#include <algorithm>

namespace zk {
namespace {

// Prefix of the log lines written by the thread loop and by HandleDeliveredBuffer, which runs on
// the same thread.
const char kThread[] = "zk::CGenTLFunc::ThreadPostProcessBuffer";

// These values are compared with block.payloadType. A type that is not listed here still completes
// its request, but gets zero buffer parts and just the Bayer attribute.
constexpr uint64_t kPayloadImage = 1;
constexpr uint64_t kPayloadChunkData = 4;
constexpr uint64_t kPayloadJPEG = 5;
constexpr uint64_t kPayloadJPEG2000 = 6;
constexpr uint64_t kPayloadChunkOnly = 8;
constexpr uint64_t kPayloadMultiPart = 10;
constexpr uint16_t kInfoChunkList = 10;

// Builds a sibling's handle from the first child's: the upper 16 bits are kept and the lower 16
// replaced by the position. With first = 0x00120003 and position = 10 the result is 0x0012000A.
uint32_t At(uint32_t first, uint16_t position) {
    return (first & 0xFFFF0000u) | position;
}

uint32_t Namespace(uint64_t pfNamespace) {
    // 0 (unknown) is read as PFNC.
    return pfNamespace == 0 ? 4u : static_cast<uint32_t>(pfNamespace);
}

// A node that is missing or not readable at the moment yields the fallback instead of an
// exception. The second false lets GenApi answer from its cache, so the read need not reach the
// device.
int64_t ReadIfReadable(const GenApi::CIntegerPtr& node, int64_t fallback) {
    return node.IsValid() && GenApi::IsReadable(node) ? node->GetValue(false, false) : fallback;
}

} // namespace

// With several streams the loop takes finished records from deliveredBuffers_; with one stream it
// asks that stream directly and needs no queue. The choice is made once, before the loop, and with
// no stream at all the loop is never entered. Both waits are bounded by kPostProcessWait_ms, so a
// cleared running flag is noticed after at most about one wait.
void CGenTLFunc::ThreadPostProcessBuffer() {
    // In the single-stream case this one record is filled again for each buffer, so nothing may
    // keep a reference to it past HandleDeliveredBuffer. In the other case it is replaced by the
    // record taken from the queue.
    GenTLBufferInfoPtr record = std::make_shared<GenTLBufferInfo>();
    StreamChannelData* first = streams_.empty() ? nullptr : streams_.front().get();
    const bool several = streams_.size() > 1;
    uint32_t idle_ms = 0;
    // Starts at 0 with each run of the thread and is advanced by HandleDeliveredBuffer.
    uint64_t frameNumber = 0;
    while (postProcessThread_.isRunning() && first) {
        if (several) {
            GenTLBufferInfoPtr taken;
            const int rc = deliveredBuffers_.WaitForData(kPostProcessWait_ms, taken);
            if (rc == DeliveredBufferQueue::kTimeout) {
                OnIdleWait(idle_ms);
                continue;
            }
            // Any other outcome without a record goes round again and leaves both idle counters as
            // they are: it is neither a timeout nor a delivery.
            if (rc != DeliveredBufferQueue::kTaken || !taken)
                continue;
            record = taken;
            record->arrived_ns = SteadyClock_ns();
        } else {
            const GenTL::GC_ERROR rc = first->GetNextFilledBuffer(kPostProcessWait_ms, *record);
            // "No data" is treated like a timeout, so both count as idle time.
            if (rc == GenTL::GC_ERR_TIMEOUT || rc == GenTL::GC_ERR_NO_DATA) {
                OnIdleWait(idle_ms);
                continue;
            }
            if (rc != GenTL::GC_ERR_SUCCESS)
                continue;
            record->arrived_ns = SteadyClock_ns();
        }
        // Both counters are cleared before the check, so CheckAcquisitionIdleTime is told 0 and
        // learns that frames arrive again.
        idle_ms = 0;
        stalledWait_ms_ = 0;
        CheckAcquisitionIdleTime(idle_ms);
        // Exceptions are caught for each buffer separately: a buffer that cannot be handled costs
        // one log line and the loop goes on with the next one.
        try {
            HandleDeliveredBuffer(*record, frameNumber);
        } catch (const Ezk& e) {
            GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", kThread, e.getMessage().c_str(),
                                       e.getErrorCode());
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", kThread, __LINE__, e.GetDescription());
        }
    }
    // The next run of the thread builds its adapters anew in GetChunkAdapter.
    std::lock_guard<std::mutex> guard(announcedLock_);
    chunkAdapters_.clear();
}

// Two counters advance here by the same step. idle_ms runs on until a buffer arrives, while
// stalledWait_ms_ also starts again when it reaches kStalledOneFrameRestart_ms, so the restart
// below is considered at most once per such period.
void CGenTLFunc::OnIdleWait(uint32_t& idle_ms) {
    idle_ms += kPostProcessWait_ms;
    CheckAcquisitionIdleTime(idle_ms);
    stalledWait_ms_ += kPostProcessWait_ms;
    if (stalledWait_ms_ < kStalledOneFrameRestart_ms)
        return;
    stalledWait_ms_ = 0;
    // A one-frame acquisition whose frame never came (lost on the way)
    // would leave the queued requests waiting for ever: it starts again.
    CCriticalSectionLock lock(engineLock_);
    // These conditions are tested with engineLock_ held, and the lock stays held over the stop and
    // the start, so another thread that takes the lock cannot change the state in between.
    // Continuous and multi-frame acquisitions, and those the user controls, are left alone.
    if (userControlledAcquisition_ || acquisitionStarted_ || framesToAcquire_ != 1 || !IsAcquisitionRunning())
        return;
    StopAcquisition(false, false, false);
    StartAcquisition();
}

// The order matters: the acquisition is accounted for first, then unknown geometry is filled in,
// the request is identified, its content described, and the result decided last. Returns false if
// no usable request or layout was found, and true once the request has been handed on, even with a
// failing result.
bool CGenTLFunc::HandleDeliveredBuffer(GenTLBufferInfo& info, uint64_t& frameNumber) {
    GenTLBufferInfoBlock& block = info.block;
    {
        // The lock covers the acquisition state and is released at the end of this block, before
        // the request is touched or the chain runs.
        CCriticalSectionLock lock(engineLock_);
        // The streams' lost-buffer total with the same hold of the engine
        // lock as the frame count: one hold per frame, not two.
        uint64_t lost = 0;
        for (auto& stream : streams_)
            lost += stream->GetUnderrunCount();
        // Written only when it changed: the statistics thread reads the line.
        if (lostBufferTotal_.load(std::memory_order_relaxed) != lost)
            lostBufferTotal_.store(lost, std::memory_order_relaxed);
        // Counted before the comparison below, so the last frame is the one that makes both
        // numbers equal: with framesToAcquire_ = 5 the fifth delivery matches. A buffer whose
        // request turns out to be invalid has been counted as well.
        ++framesAcquired_;
        try {
            // A frame count of 0 or below takes neither branch, so such an acquisition is not
            // ended here.
            if (framesToAcquire_ > 1 && static_cast<uint64_t>(framesToAcquire_) == framesAcquired_ &&
                acquisitionStarted_) {
                // When the producer has the maker extensions no stop is issued here, but the state
                // is reset and the transport layer parameters are unlocked all the same.
                if (!producer_->makerExtensionsPresent_)
                    StopAcquisition(false, false, false);
                acquisitionStarted_ = false;
                LockTransportLayerParameters(false);
                // Requests queued beyond the frame count start the next
                // acquisition rather than wait for a later request.
                if (!userControlledAcquisition_ && IsAcquisitionRunning())
                    StartAcquisition();
            } else if (framesToAcquire_ == 1) {
                // Each delivered frame settles one owed start. With two owed, this frame leaves
                // one and no start follows; the next frame leaves zero and may start again for
                // requests still queued. The test keeps the counter from going below zero.
                if (oneFrameStartsOwed_ > 0)
                    --oneFrameStartsOwed_;
                if (!producer_->makerExtensionsPresent_)
                    StopAcquisition(false, false, false);
                if (AreTransportLayerParametersLocked())
                    LockTransportLayerParameters(false);
                // Requests queued while this frame was on its way start the
                // next one-frame acquisition now, instead of waiting for a
                // later request. A queued buffer that got its own start
                // already (its request was handed on once the stream had
                // run empty, before this frame was handled) needs none: a
                // second start makes a frame that no request asked for,
                // lost or taken by a later request ahead of its own start.
                if (!userControlledAcquisition_ && oneFrameStartsOwed_ == 0 && IsAcquisitionRunning())
                    StartAcquisition();
            }
        } catch (const Ezk& e) {
            // A failure to stop, unlock or restart is logged and goes no further, because the
            // frame itself has arrived and its request must still be completed.
            GetLogWriter()->writeError("%s: Failed to modify 'TLParamsLocked'(%s(%d)).\n", kThread,
                                       e.getMessage().c_str(), e.getErrorCode());
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", kThread, __LINE__, e.GetDescription());
        }
    }
    // If the feature cannot be read either, the -1 becomes the largest uint64_t. Later steps
    // recognise it: HandleImageDataDescribedByLayoutPointer refuses sizes above 0x7FFFFFFF, and
    // HandleChunkData turns it back into -1 and skips the resize.
    if (block.height == GenTLBufferInfo::kUnknown)
        block.height = static_cast<uint64_t>(ReadIfReadable(features_.Height, -1));
    // Unlike width and height, the format keeps the kUnknown mark when the feature is not
    // readable.
    if (block.pixelFormat == GenTLBufferInfo::kUnknown && features_.PixelFormat.IsValid() &&
        GenApi::IsReadable(features_.PixelFormat))
        block.pixelFormat = static_cast<uint64_t>(features_.PixelFormat->GetIntValue(false, false));
    if (block.width == GenTLBufferInfo::kUnknown)
        block.width = static_cast<uint64_t>(ReadIfReadable(features_.Width, -1));

    // The user pointer comes from the producer: it is used only when it names
    // a request whose buffer this object queued and has not seen back.
    void* user = info.GetUserPointer();
    {
        // Looking up and erasing happen under one hold of the lock, so a pointer is accepted once
        // per queueing. A second delivery of the same pointer finds no entry and is rejected.
        std::lock_guard<std::mutex> guard(announcedLock_);
        if (!user || !EraseAnnounced(user)) {
            GetLogWriter()->writeError("%s: Driver BUG!!! Invalid procHead detected!.\n", kThread);
            user = nullptr;
        }
    }
    // Without a request there is nothing to complete, so no result is posted.
    if (!user) {
        GetDriver()->DumpRequestsToLogFile();
        return false;
    }
    // The cast relies on the look-up above: the pointer was found among the announced requests. It
    // must not be moved ahead of that check.
    auto* request = static_cast<ProcHeadTorvaneRemoteDriver*>(user);
    request->GetStages().arrived_ns = info.arrived_ns;
    CImageLayout2D* layout = request->GetImageLayout();
    // Checked from the outside in, since each pointer is reached through the one before it. The
    // log then tells a missing layout from missing data.
    if (!layout || !layout->GetBuffer() || !layout->GetBuffer()->GetData()) {
        if (!layout)
            GetLogWriter()->writeError(
                "%s: Driver BUG!!! Invalid image layout pointer detected at procHead %p!.\n", kThread,
                static_cast<void*>(request));
        else
            GetLogWriter()->writeError(
                "%s: Driver BUG!!! Invalid data pointer detected at image layout pointer %p "
                "attached to procHead %p!.\n",
                kThread, static_cast<void*>(layout), static_cast<void*>(request));
        GetDriver()->DumpRequestsToLogFile();
        // The request is ours: it comes back failed rather than never.
        if (layout && layout->GetBuffer())
            layout->UnlockBuffer();
        // Posted directly and not through the chain, whose members would need the image layout.
        GetDriver()->PostRequestDone(grrInternalError, request, true);
        return false;
    }

    bool chunkFailed = false;
    // From version 1.4 on the producer's own flag is enough, so an image or multi-part payload can
    // carry chunks too. For older producers the payload type alone decides.
    const bool chunks = block.payloadType == kPayloadChunkData || block.payloadType == kPayloadChunkOnly ||
                        (producer_->IsVersionAtLeast(1, 4) && block.containsChunkData);
    // Chunks come before the image, because HandleChunkData may replace block.pixelFormat, which
    // the image and Bayer steps below then read.
    if (chunks)
        chunkFailed = HandleChunkData(request, info, *layout);
    else
        ShowRequestChunkList(request, false);
    // HandleImageData clears the part list itself, and HandleBufferParts sets the Bayer attribute
    // for the part it picks as the image, which is why the three branches differ in their calls.
    if (block.payloadType == kPayloadImage) {
        HandleImageData(request, info, *layout);
        SetBufferBayerAttribute(request, block.pixelFormatNamespace, block.pixelFormat);
    } else if (block.payloadType == kPayloadJPEG || block.payloadType == kPayloadJPEG2000 ||
               block.payloadType == kPayloadMultiPart) {
        HandleBufferParts(request, *layout, info);
    } else {
        request->CreateBufferParts(0);
        SetBufferBayerAttribute(request, block.pixelFormatNamespace, block.pixelFormat);
    }
    // The first buffer that gets this far has number 0. Buffers rejected above use up no number,
    // so this sequence has no gaps for them; the number given by the producer goes into the frame
    // ID.
    request->SetFrameNr(static_cast<int64_t>(frameNumber++));
    request->SetFrameID(static_cast<int64_t>(block.frameID));
    // Both ways give microseconds. 2500000 ns divided by 1000 is 2500; with 125 ticks per
    // microsecond, 250000 ticks are 2000. The fraction is cut off when the value is stored.
    const double timestamp = !producer_->makerExtensionsPresent_ && info.timestampInNanoseconds
                                 ? static_cast<double>(block.timestamp) / 1000.0
                                 : static_cast<double>(block.timestamp) / ticksPerMicrosecond_;
    request->SetTimeStamp_us(static_cast<int64_t>(timestamp));
    request->recoveredPackets = block.numPacketsRecovered;
    request->resendCount = block.numResendRequests;
    request->deliveredDataSize = block.sizeFilled;

    double missing = 0.0;
    // Decided after all content steps, since a chunk failure is one of its inputs.
    const int32_t result = DetermineResult(info, request, chunkFailed, missing);
    request->SetResult(result);
    request->SetMissingData_pc(missing);
    // A stream marked for removal goes with its last buffer; its buffers are
    // revoked before the request leaves this thread.
    if (info.stream && info.stream->IsDestroyPending())
        RemoveMarkedStream(request, info.stream);
    // Incomplete frames and frames with bad chunks still run through the chain, because their
    // image data may be of use.
    if (result == grrOK || result == grrFrameIncomplete || result == grrInconsistentBufferContent) {
        OnBufferDelivered(request);
        request->GetStages().chainStart_ns = SteadyClock_ns();
        if (GetNext())
            GetNext()->Execute(request);
        else
            GetDriver()->PostRequestDone(result, request, true);
    } else {
        // The chain is skipped for these results, so the buffer is unlocked here before the
        // request is posted. grrAborted is the one result posted with false as the last argument.
        layout->UnlockBuffer();
        GetDriver()->PostRequestDone(result, request, result != grrAborted);
    }
    return true;
}

// The first matching condition wins, so the order of the tests is the ranking of the errors. A
// frame that is both corrupt and incomplete is reported as corrupt, and missing stays 0, because a
// share is computed for incomplete frames alone.
int32_t CGenTLFunc::DetermineResult(const GenTLBufferInfo& info, CProcHead* request, bool chunkFailed,
                                    double& missing) {
    const GenTLBufferInfoBlock& block = info.block;
    missing = 0.0;
    // Just the low byte counts: 0x0100 does not make the frame corrupt, 0x0001 does.
    if ((block.frameCorrupt & 0xFF) != 0)
        return grrFrameCorrupt;
    if (block.bufferTooSmall)
        return grrNotEnoughMemory;
    if (block.timedOut)
        return grrTimeout;
    if (block.noNewData)
        return grrAborted;
    // The share is missing packets times packet payload over layout size: 10 packets of 1000 bytes
    // in 100000 bytes give 10 percent. A frame flagged incomplete with no missing packets reported
    // gives 0, and a product larger than the layout is limited to 100.
    if (block.isIncomplete || block.numPacketsMissing > 0) {
        const CImageLayout2D* layout = request->GetImageLayout();
        const uint64_t size = layout ? layout->GetDataSize() : 0;
        // Without a size the share is unknown; it is never NaN.
        missing = size == 0
                      ? 100.0
                      : Clamp(100.0 * static_cast<double>(block.numPacketsMissing) *
                                  static_cast<double>(block.packetPayloadSize) / static_cast<double>(size),
                              0.0, 100.0);
        return grrFrameIncomplete;
    }
    // Ranked below incompleteness: lost packets can also spoil the chunks, and then the loss is
    // what gets reported.
    if (chunkFailed)
        return grrInconsistentBufferContent;
    return grrOK;
}

// ---- chunk data ------------------------------------------------------------------------------

GenApi::CChunkAdapter* CGenTLFunc::GetChunkAdapter(StreamChannelData* stream) {
    // One adapter per stream, made on first use and kept, because UpdateBuffer in HandleChunkData
    // builds on the chunk layout attached for an earlier buffer of the same stream. Without
    // adapter_ the slot stays empty and the result is null, which the caller treats as a chunk
    // failure.
    auto& adapter = chunkAdapters_[stream];
    if (!adapter && adapter_) {
        GenApi::INodeMap* map = adapter_->GetNodeMap()._Ptr;
        // HandleChunkData picks its static_cast by this same version test. The two tests must stay
        // alike, or an adapter would be cast to the wrong class.
        if (producer_->IsVersionAtLeast(1, 3))
            adapter = std::make_unique<GenApi::CChunkAdapterGeneric>(map, -1);
        else
            adapter = std::make_unique<GenApi::CChunkAdapterGEV>(map, -1);
    }
    return adapter.get();
}

// chunkListShown has three states: unknown, hidden (0) and shown (1). Unknown leads to a look-up
// in the property store, whose outcome is remembered in the request. A request that is not a GenTL
// request has nowhere to remember it and is looked up on each call.
void CGenTLFunc::ShowRequestChunkList(CProcHead* request, bool show) {
    // The request keeps the list's handle and visibility as this thread last
    // set them: after the first look-up a list that is already as wanted
    // costs no store call, until the setting's switches change the Info
    // entries' flags (a new generation).
    auto* head = AsGenTLRequest(request);
    if (head && head->chunkListGeneration != request->GetInfoFlagsGeneration())
        head->chunkListShown = ProcHeadTorvaneRemoteDriver::kChunkListUnknown;
    // An earlier look-up found no chunk list in this request, so there is nothing to show or hide.
    if (head && head->chunkListShown != ProcHeadTorvaneRemoteDriver::kChunkListUnknown &&
        head->chunkList == kInvalidHandle)
        return;
    // Returns early for hiding alone. A list that is already visible goes on, because its feature
    // tree must still be updated for the new buffer.
    if (head && head->chunkListShown == (show ? 1 : 0) && !show)
        return;
    uint32_t chunkList = head ? head->chunkList : kInvalidHandle;
    // The list is reached in two steps, from the request list to its Info entry and from there to
    // the chunk list. Validity and type are checked at each step before the handle is used
    // further.
    if (!head || head->chunkListShown == ProcHeadTorvaneRemoteDriver::kChunkListUnknown) {
        chunkList = kInvalidHandle;
        const uint32_t requestFirst = GetFirstChild(request->GetRequestList());
        const uint32_t info = At(requestFirst, CProcHead::kInfo);
        if (IsComponentValid(info) && GetComponentType(info) == 0x20000) {
            const uint32_t list = At(GetFirstChild(info), kInfoChunkList);
            if (IsComponentValid(list) && GetComponentType(list) == 0x20000)
                chunkList = list;
        }
        // Stored before the return below, so a failed look-up is remembered too: state 0 together
        // with an invalid handle ends the next call early.
        if (head) {
            head->chunkList = chunkList;
            head->chunkListShown = 0;
            head->chunkListGeneration = request->GetInfoFlagsGeneration();
        }
        if (chunkList == kInvalidHandle)
            return;
        if (head)
            head->chunkListShown = (GetComponentFlags(chunkList) & ZKPROP_FLAG_INVISIBLE) != 0 ? 0 : 1;
    }
    const bool hidden =
        head ? head->chunkListShown == 0 : (GetComponentFlags(chunkList) & ZKPROP_FLAG_INVISIBLE) != 0;
    // The second argument selects the direction: 0 clears the invisible flag, 1 sets it. A list
    // already in the wanted state causes no change.
    if (show && hidden)
        ChangeComponentFlags(chunkList, 0, ZKPROP_FLAG_INVISIBLE);
    else if (!show && !hidden)
        ChangeComponentFlags(chunkList, 1, ZKPROP_FLAG_INVISIBLE);
    if (head)
        head->chunkListShown = show ? 1 : 0;
    // Runs for each buffer shown, not just when the visibility changes. The adapter must already
    // be attached to the buffer, which is why HandleChunkData calls this method after attaching.
    if (show && adapter_)
        adapter_->UpdateUnrolledFeatureTree(chunkList);
}

// The result tells of failure: true makes DetermineResult report grrInconsistentBufferContent
// unless a more serious condition applies. Besides decoding the chunks, it may correct
// block.pixelFormat and the layout from the chunk values.
bool CGenTLFunc::HandleChunkData(CProcHead* request, GenTLBufferInfo& info, CImageLayout2D& layout) {
    const char* const function = "zk::CGenTLFunc::HandleChunkData";
    GenTLBufferInfoBlock& block = info.block;
    const bool carriesImage = block.payloadType == kPayloadImage || block.payloadType == kPayloadChunkData ||
                              block.payloadType == kPayloadChunkOnly;
    // A producer that reports no chunk payload size leaves it 0; the filled size then stands in.
    const uint64_t chunkPayload =
        block.deliveredChunkPayloadSize != 0 ? block.deliveredChunkPayloadSize : block.sizeFilled;
    const uint64_t capacity = layout.GetBuffer() ? layout.GetBuffer()->GetCapacity() : 0;
    // The smallest of the three bounds what the adapter may read. With a layout of 1000 bytes, a
    // payload of 1200 and a capacity of 1100, used is 1000.
    const uint64_t used = std::min({layout.GetDataSize(), chunkPayload, capacity});
    if (used == 0 || block.noNewData) {
        if (!block.isIncomplete && !(block.frameCorrupt & 0xFF) && !block.timedOut && !block.noNewData &&
            block.numPacketsMissing == 0) {
            // A buffer that arrived without any error but holds nothing gets an empty layout, so
            // the image size of an earlier frame does not remain. If an error was reported, the
            // layout is left as it is.
            layout.Allocate(ibpfMono8, 0, 0);
        }
        return false;
    }
    uint8_t* data = layout.GetBufferPointer();
    bool failed = false;
    try {
        GenApi::CChunkAdapter* adapter = GetChunkAdapter(info.stream);
        if (!adapter)
            return true;
        // Same chunk layout as before: the adapter just moves to the new buffer's address, which
        // spares parsing it again.
        if (!info.chunkLayoutChanged) {
            adapter->UpdateBuffer(data);
        } else if (producer_->IsVersionAtLeast(1, 3)) {
            auto* generic = static_cast<GenApi::CChunkAdapterGeneric*>(adapter);
            if (info.GetChunkCount() > 0) {
                // The descriptors come from the producer: the adapter checks
                // each against the bytes actually used.
                static_assert(sizeof(GenApi::SingleChunkData_t) == sizeof(GenTL::SINGLE_CHUNK_DATA),
                              "one chunk descriptor layout");
                generic->AttachBuffer(data, static_cast<int64_t>(used),
                                      reinterpret_cast<GenApi::SingleChunkData_t*>(info.GetChunkData()),
                                      static_cast<int64_t>(info.GetChunkCount()));
            } else {
                // The layout is said to have changed, yet no descriptors came with it. The failure
                // is noted, but the method goes on, so that the image attributes are still set.
                GetLogWriter()->writeError(
                    "%s: Failed to decode chunk data(bufferSize: %zu, layout Size: %zu, bufferSizeFilled: "
                    "%zu, "
                    "deliveredChunkPayloadSize_: %zu, pChunkData: %p, reported chunk count: %zu).\n",
                    function, static_cast<size_t>(used), static_cast<size_t>(layout.GetDataSize()),
                    static_cast<size_t>(block.sizeFilled),
                    static_cast<size_t>(block.deliveredChunkPayloadSize),
                    static_cast<void*>(info.GetChunkData()), info.GetChunkCount());
                failed = true;
            }
        } else {
            // Here no descriptors are used: in the GEV layout each chunk's ID and length follow
            // its data, and the adapter walks from the end towards the start. The length passed
            // must therefore be the true end of the payload.
            static_cast<GenApi::CChunkAdapterGEV*>(adapter)->AttachBuffer(data, static_cast<int64_t>(used));
        }
        ShowRequestChunkList(request, true);
        // For other payload types, such as multi-part, the image geometry is left to
        // HandleBufferParts.
        if (!carriesImage)
            return failed;
        // The chunk's pixel format is preferred, as it belongs to this very frame; the device
        // feature is the second choice. The value is written into the block, so the caller's later
        // steps see it as well.
        if (!block.imagePresent) {
            if (chunkPixelFormat_.IsValid() && GenApi::IsReadable(chunkPixelFormat_))
                block.pixelFormat = static_cast<uint64_t>(chunkPixelFormat_->GetValue(false, false));
            else if (features_.PixelFormat.IsValid() && GenApi::IsReadable(features_.PixelFormat))
                block.pixelFormat = static_cast<uint64_t>(features_.PixelFormat->GetIntValue(false, false));
        }
        const int format = GenTLPixelFormatToImageBufferPixelFormat(Namespace(block.pixelFormatNamespace),
                                                                    static_cast<uint32_t>(block.pixelFormat));
        // Chunk values take precedence and the block's values are the fallback, so a size that
        // changes from frame to frame is followed.
        const int width = static_cast<int>(ReadIfReadable(chunkWidth_, static_cast<int64_t>(block.width)));
        const int height = static_cast<int>(ReadIfReadable(chunkHeight_, static_cast<int64_t>(block.height)));
        layout.SetAttribute(
            1, static_cast<int>(ReadIfReadable(chunkOffsetX_, static_cast<int64_t>(block.xOffset))));
        layout.SetAttribute(
            2, static_cast<int>(ReadIfReadable(chunkOffsetY_, static_cast<int64_t>(block.yOffset))));
        // Resizes when the image fits into the bytes actually filled and something differs from
        // the present layout. A Mono8 image of 640x480 needs 307200 bytes, so with 300000 bytes
        // filled the layout stays as it is.
        if (width >= 0 && height >= 0 &&
            CImageLayout2D::GetBufferSizeForFormat(format, width, height) <= block.sizeFilled &&
            (format != layout.GetPixelFormat() || width != layout.GetWidth() || height != layout.GetHeight()))
            ResizeImageLayout(request, layout, format, width, height);
        return failed;
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: %s(%d) while decoding chunk data(bufferSize: %zu, layout Size: %zu, "
                                   "bufferSizeFilled: %zu, deliveredChunkPayloadSize_: %zu).\n",
                                   function, e.getMessage().c_str(), e.getErrorCode(),
                                   static_cast<size_t>(used), static_cast<size_t>(layout.GetDataSize()),
                                   static_cast<size_t>(block.sizeFilled),
                                   static_cast<size_t>(block.deliveredChunkPayloadSize));
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", function, __LINE__, e.GetDescription());
        GetLogWriter()->writeError(
            "%s: Used buffer sizes: bufferSize: %zu, layout Size: %zu, bufferSizeFilled: %zu, "
            "deliveredChunkPayloadSize_: %zu).\n",
            function, static_cast<size_t>(used), static_cast<size_t>(layout.GetDataSize()),
            static_cast<size_t>(block.sizeFilled), static_cast<size_t>(block.deliveredChunkPayloadSize));
    }
    // Reached after either exception has been logged; the caller gets it as a chunk failure.
    return true;
}

// ---- image data and buffer parts ---------------------------------------------------------------

void CGenTLFunc::HandleImageData(CProcHead* request, GenTLBufferInfo& info, CImageLayout2D& layout) {
    // A plain image has no parts; this also drops those a reused request may have from an earlier
    // frame.
    request->CreateBufferParts(0);
    const GenTLBufferInfoBlock& b = info.block;
    if (b.noNewData)
        return;
    // Index 0xFFFFFFFF is passed because no buffer part stands behind the image; HandleBufferParts
    // passes the real index.
    HandleImageDataDescribedByLayoutPointer(request, layout, 0xFFFFFFFFu, b.sizeFilled,
                                            b.pixelFormatNamespace, b.pixelFormat, b.xOffset, b.yOffset,
                                            b.width, b.height, b.xPadding);
}

// Fits the layout to the reported image, for a plain image and for a buffer part alike. If the
// reported size exceeds the buffer, geometry and pitch stay untouched, while offsets and part
// index are set in either case.
void CGenTLFunc::HandleImageDataDescribedByLayoutPointer(CProcHead* request, CImageLayout2D& layout,
                                                         uint32_t partIndex, uint64_t size,
                                                         uint64_t pfNamespace, uint64_t pixelFormat,
                                                         uint64_t offsetX, uint64_t offsetY, uint64_t width,
                                                         uint64_t height, uint64_t paddingX) {
    const uint64_t capacity = layout.GetBuffer() ? layout.GetBuffer()->GetCapacity() : 0;
    if (size > capacity) {
        GetLogWriter()->writeError(
            "%s(%d): Reported captured buffer(%p) of procHead %d size(%zu) exceeds allocated "
            "buffer size(%zu).\n",
            "zk::CGenTLFunc::HandleImageDataDescribedByLayoutPointer", __LINE__,
            static_cast<void*>(layout.GetBufferPointer()), request->GetRequestNumber(),
            static_cast<size_t>(size), static_cast<size_t>(layout.GetDataSize()));
    } else if (width <= 0x7FFFFFFF && height <= 0x7FFFFFFF) {
        // Both sizes have been checked to fit an int, so the casts below keep their values. An
        // unknown size, carried as a huge number, does not get here.
        const int format =
            TranslateDeliveredFormat(Namespace(pfNamespace), static_cast<uint32_t>(pixelFormat)).format;
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        // A width or height of 0 counts as matching the present one. When everything matches,
        // which is the usual case in a steady stream, no new allocation is made.
        const bool keep = (w == 0 || w == layout.GetWidth()) && (h == 0 || h == layout.GetHeight()) &&
                          format == layout.GetPixelFormat();
        if (!keep)
            ResizeImageLayout(request, layout, format, w, h);
        // Padding is added to the default pitch of each channel: a default of 640 bytes and a
        // padding of 8 give 648. This must follow the resize, since it works from the layout's
        // final format and width. A padding of 65536 or more is ignored.
        if (paddingX != 0 && paddingX < 0x10000) {
            for (int channel = 0; channel < layout.GetLayoutChannelCount(); ++channel) {
                const int pitch =
                    CImageLayout2D::GetDefaultLinePitch(layout.GetPixelFormat(), layout.GetWidth(), channel) +
                    static_cast<int>(paddingX);
                if (layout.GetLinePitch(channel) != pitch)
                    layout.SetLinePitch(pitch, channel);
            }
        }
    }
    layout.SetAttribute(1, static_cast<int>(offsetX));
    layout.SetAttribute(2, static_cast<int>(offsetY));
    request->SetImageBufferPartIndex(partIndex);
}

// Changes the layout when the image fits into the memory it already has. Otherwise it logs the
// sizes, returns false and leaves the layout as it was.
bool CGenTLFunc::ResizeImageLayout(CProcHead* request, CImageLayout2D& layout, int format, int width,
                                   int height) {
    // A negative size is turned into the largest possible need, so the test below rejects it
    // without calling the size calculation.
    const uint64_t needed =
        width < 0 || height < 0 ? UINT64_MAX : CImageLayout2D::GetBufferSizeForFormat(format, width, height);
    // Read before Allocate, which may change the data size; the value is put back afterwards. A
    // 1000000 byte buffer that takes a 307200 byte image is still listed with 1000000 bytes, and a
    // later, larger frame passes the test above.
    const uint64_t allocated = layout.GetDataSize();
    if (needed > allocated) {
        GetLogWriter()->writeError(
            "%s: Invalid buffer parameters(%s(%dx%d)). These parameters would need a larger "
            "buffer(%zu bytes) than currently allocated(%zu bytes)(pass %u).\n",
            "zk::CGenTLFunc::ResizeImageLayout", CImageLayout2D::GetPixelFormatAsString(format).c_str(),
            width, height, static_cast<size_t>(needed), static_cast<size_t>(allocated), 1u);
        return false;
    }
    (void)request;
    layout.Allocate(format, width, height);
    // The capture buffer keeps its size: the next frame may need all of it.
    layout.SetDataSize(allocated);
    return true;
}

// Describes each part to the request and makes at most one of them the request's image. The parts
// point into the capture buffer and copy no pixels, so their addresses hold as long as that buffer
// does.
void CGenTLFunc::HandleBufferParts(CProcHead* request, CImageLayout2D& layout, GenTLBufferInfo& info) {
    const uint32_t count = static_cast<uint32_t>(info.GetPartCount());
    request->CreateBufferParts(count);
    if (count == 0)
        return;
    const unsigned char* start = layout.GetBufferPointer();
    const uint64_t capacity = layout.GetBuffer() ? layout.GetBuffer()->GetCapacity() : 0;
    bool imageDone = false;
    for (uint32_t i = 0; i < count; ++i) {
        const GenTLBufferPartInfo& p = info.parts[i];
        BufferPartDescription part;
        // A part must lie inside the announced buffer; one that does not is
        // described empty, so nobody reads beyond the buffer.
        const uint64_t offset = p.base - reinterpret_cast<uintptr_t>(start);
        // If base lies before start, the subtraction above wraps round, so that comparison comes
        // first. The size is compared with the remaining room rather than added to the offset,
        // which could overflow: with a capacity of 1000 and an offset of 900, a part of 200 bytes
        // exceeds the 100 left.
        const bool inside = p.base >= reinterpret_cast<uintptr_t>(start) && offset <= capacity &&
                            p.dataSize <= capacity - offset;
        // Types other than 1 to 9, 1000 and 1001 are passed on as 0.
        part.dataType = (p.dataType >= 1 && p.dataType <= 9) || p.dataType == 1000 || p.dataType == 1001
                            ? static_cast<uint32_t>(p.dataType)
                            : 0;
        if (!inside) {
            GetLogWriter()->writeError("%s: part %u of procHead %d lies outside the capture buffer.\n",
                                       "zk::CGenTLFunc::HandleBufferParts", i, request->GetRequestNumber());
            // Just the data type is filled in at this point; address and size keep their defaults.
            request->UpdateBufferParts(i, part, false);
            continue;
        }
        part.address = reinterpret_cast<void*>(static_cast<uintptr_t>(p.base));
        part.dataSize = p.dataSize;
        part.width = static_cast<int64_t>(p.width);
        part.height = static_cast<int64_t>(p.height);
        part.offsetX = static_cast<int64_t>(p.xOffset);
        part.offsetY = static_cast<int64_t>(p.yOffset);
        part.paddingX = static_cast<int64_t>(p.xPadding);
        part.sourceId = static_cast<int64_t>(p.sourceID);
        const uint32_t ns = Namespace(p.dataFormatNamespace);
        const bool image = p.dataType >= 1 && p.dataType <= 4;
        // Types 1000 and 1001 get the same pixel description as images, but the test further down
        // uses types 1 to 4 alone for the request's image.
        if (image || p.dataType == 1000 || p.dataType == 1001) {
            const int format =
                GenTLPixelFormatToImageBufferPixelFormat(ns, static_cast<uint32_t>(p.dataFormat));
            part.pixelFormat = format;
            part.bayerMosaicParity = GenTLPixelFormatBayerParity(ns, static_cast<uint32_t>(p.dataFormat));
            part.bytesPerPixel = CImageLayout2D::GetBytesPerPixel(format);
            part.channelCount = CImageLayout2D::GetChannelCount(format);
            // Limited before the cast, so that a huge reported width cannot become a negative int.
            const int width = static_cast<int>(std::min<uint64_t>(p.width, 0x7FFFFFFF));
            const int height = static_cast<int>(std::min<uint64_t>(p.height, 0x7FFFFFFF));
            for (int c = 0; c < part.channelCount; ++c) {
                // The padding is added for each channel, and the padded pitch also enters the
                // channel offsets, so the planes are placed by the lines as they lie in memory.
                const int pitch =
                    CImageLayout2D::GetDefaultLinePitch(format, width, c) + static_cast<int>(p.xPadding);
                part.linePitches.push_back(pitch);
                part.channelOffsets.push_back(CImageLayout2D::GetChannelOffset(
                    format, pitch, height, static_cast<int>(part.channelCount), c));
                part.channelDescriptions.push_back(CImageLayout2D::GetChannelDesc(format, c));
                part.channelBitDepths.push_back(CImageLayout2D::GetChannelBitDepth(format, c));
                part.pixelPitches.push_back(CImageLayout2D::GetPixelPitch(format, c));
            }
            // The layout begins at the start of the buffer, so it can describe just a part with
            // offset 0. The first such image part is taken, and imageDone keeps a later one from
            // replacing it.
            if (image && !imageDone && !info.block.noNewData && offset == 0) {
                imageDone = true;
                HandleImageDataDescribedByLayoutPointer(request, layout, i, p.dataSize, ns, p.dataFormat,
                                                        p.xOffset, p.yOffset, p.width, p.height, p.xPadding);
                SetBufferBayerAttribute(request, ns, p.dataFormat);
            }
        }
        request->UpdateBufferParts(i, part, false);
    }
}

// Attribute 0 of the layout carries the Bayer parity.
void CGenTLFunc::SetBufferBayerAttribute(CProcHead* request, uint64_t pfNamespace, uint64_t pixelFormat) {
    CImageLayout2D* layout = request->GetImageLayout();
    if (!layout) {
        GetLogWriter()->writeError("%s: ERROR! Invalid image layout pointer.\n",
                                   "zk::CGenTLFunc::SetBufferBayerAttribute");
        return;
    }
    const DeliveredFormat& translated =
        TranslateDeliveredFormat(Namespace(pfNamespace), static_cast<uint32_t>(pixelFormat));
    // Layouts are reused, so the attribute is removed for other formats; otherwise the parity of
    // an earlier Bayer frame would stay on a mono or colour image.
    if (!translated.bayer) {
        layout->RemoveAttribute(0);
        return;
    }
    const int32_t parity = translated.bayerParity;
    // Parities from 0 to 3 are stored; any other value is logged and not stored.
    if (parity < 0 || parity > 3) {
        GetLogWriter()->writeError("%s: ERROR! Unhandled Bayer parity(%d).\n",
                                   "zk::CGenTLFunc::SetBufferBayerAttribute", parity);
        return;
    }
    layout->SetAttribute(0, parity);
}

// Remembers the last translation, since successive frames mostly share one format and the
// conversion can then be skipped. The result refers to the member itself and changes with the next
// call for another format, so callers should use it at once or copy it. No lock is taken here.
const CGenTLFunc::DeliveredFormat& CGenTLFunc::TranslateDeliveredFormat(uint32_t ns, uint32_t code) {
    DeliveredFormat& memo = deliveredFormat_;
    // valid is tested first because the other fields mean nothing until the first translation has
    // been stored. Namespace and code must both match, as the same code can mean different formats
    // in two namespaces.
    if (memo.valid && memo.ns == ns && memo.code == code)
        return memo;
    memo.ns = ns;
    memo.code = code;
    memo.format = GenTLPixelFormatToImageBufferPixelFormat(ns, code);
    memo.bayer = GenTLPixelFormatIsBayer(ns, code);
    // The parity is asked for Bayer formats alone; others get 0, which has no meaning unless bayer
    // is set.
    memo.bayerParity = memo.bayer ? GenTLPixelFormatBayerParity(ns, code) : 0;
    memo.valid = true;
    return memo;
}

} // namespace zk
