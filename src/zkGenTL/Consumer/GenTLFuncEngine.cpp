// The request path and the acquisition control of zk::CGenTLFunc.
#include "zkGenTL/Consumer/GenTLFunc.h"

#include "discovery/DeviceBase.h"
#include "discovery/DeviceTorvane.h"
#include "driver/Buffer.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/MemMGR.h"
#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "driver/RQItem.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenTLErrors.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"
#include "zkGenTL/Consumer/GenTLNames.h"
#include "zkGenTL/Consumer/GenTLPort.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <algorithm>
#include <typeinfo>

namespace zk {
namespace {

// Takes a prepared request to a data stream of the device and controls when that device acquires.
// Prepare counts the request, ProcessRequest lays out its buffer, announces and queues it, starts
// the acquisition if needed and takes it off the count again. engineLock_ guards the streams and
// the acquisition state; announcedLock_ guards just the list of announced requests and is taken
// inside the engine lock, not the other way round. The start and stop handlers let pending
// requests drain before they take the engine lock. CreateStreams and InitAcquisitionEngine must
// have run before a request can reach a stream.
constexpr int32_t kModeTrial = 3;
constexpr int32_t kModeUpdateBufferLayout = 4;
// Returned when an acquisition, or a single frame still on its way, stands in the way of a new
// start; ProcessRequest does not treat it as an error.
constexpr int32_t kAcquisitionRunning = -2145;
constexpr int32_t kFeatureNotAvailable = -2127;
// Tells a caller of WaitForPendingRequests that neither a queued buffer nor a pending request
// exists.
constexpr int32_t kNothingToWaitFor = -2106;
constexpr int32_t kWaitTimeout = -2119;
constexpr int32_t kGenApiFailure = -2122;
constexpr int32_t kInvalidInputParameter = -2029;

int32_t RequestMode(CProcHead* request) {
    return request->GetRequestMode();
}

void SetGuardLastError(int32_t code, const std::string& text) {
    detail::SetGuardLastError(code, text);
}

// Double quotes, '>' and '&' become '#' in texts logged as function names.
std::string Hashed(std::string text) {
    for (char& c : text)
        if (c == '"' || c == '>' || c == '&')
            c = '#';
    return text;
}

} // namespace

// ---- chain element ------------------------------------------------------------------------

int32_t CGenTLFunc::Prepare(CProcHead* request) {
    // A request counted here must be taken off the count once: ProcessRequest does it after
    // handing the request on or failing it, RequestDoneWithoutCapture for one that ends without a
    // capture. Requests that just update the buffer layout (mode 4) are not counted.
    PrepareRequestDeviceData(request);
    // Counted before the request is queued; a waiter for pending requests
    // reads the count under the engine lock, which preparing never takes.
    if (RequestMode(request) != kModeUpdateBufferLayout)
        outstandingRequests_.fetch_add(1, std::memory_order_acq_rel);
    // Starts the time spent waiting in the queue; ProcessRequest reads it with its own restart.
    request->GetStopWatch(CProcHead::kProcessingStopWatch).restart();
    return 0;
}

int32_t CGenTLFunc::SetupRequestBuffer(CProcHead* request) {
    auto* data = static_cast<CGenICamDeviceData*>(GetData(request->GetRequestNumber()));
    if (data) {
        // Uses the second layout of the request's data, while captures use the first, so setting
        // up a buffer here leaves the announced capture buffer alone.
        CCriticalSectionLock lock(engineLock_);
        SetupRequestLayout(request, data, data->second);
    }
    // The rest of the chain is called without the engine lock, and also when this element has no
    // data for the request. The last element answers 0.
    return GetNext() ? GetNext()->SetupRequestBuffer(request) : 0;
}

// A request of another type, or one with no stream buffer pending, needs nothing here.
void CGenTLFunc::RequestUnlocked(CProcHead* request) {
    auto* head = AsGenTLRequest(request);
    if (head && head->pending)
        head->ReleaseStreamBuffer();
}

// The counterpart of Prepare for a request that does not go through ProcessRequest; leaving it out
// would keep the count above zero and make later waits run into their timeout.
void CGenTLFunc::RequestDoneWithoutCapture(CProcHead*) {
    DecrementOutstanding();
}

// For callers that do not hold the engine lock; the variant below is for those that do.
void CGenTLFunc::DecrementOutstanding() {
    CCriticalSectionLock lock(engineLock_);
    DecrementOutstandingLocked();
}

// The engine lock must be held. WaitForPendingRequests raises idleWaiter_ under the same lock, so
// a decrement comes either before its look at the count or after the flag is up, and no wake-up is
// lost.
void CGenTLFunc::DecrementOutstandingLocked() {
    outstandingRequests_.fetch_sub(1, std::memory_order_acq_rel);
    if (idleWaiter_)
        idleEvent_.set();
}

int32_t CGenTLFunc::AcquisitionStartHandler(const zkPropCallContext*, zkPropValue*, int32_t) {
    // Must come before the lock: the worker needs the engine lock to finish the requests being
    // waited for. The result is not used, so a timeout does not prevent the start.
    WaitForPendingRequests();
    CCriticalSectionLock lock(engineLock_);
    return StartAcquisition();
}

int32_t CGenTLFunc::AcquisitionStopHandler(const zkPropCallContext*, zkPropValue*, int32_t) {
    WaitForPendingRequests();
    CCriticalSectionLock lock(engineLock_);
    // Unlocks the transport layer parameters, leaves the queued buffers where they are, and sends
    // the stop command even if no acquisition is marked as started, as is the case in one-frame
    // operation.
    return StopAcquisition(true, false, true);
}

// ---- the request path ---------------------------------------------------------------------

void CGenTLFunc::ProcessRequest(CGenICamDeviceData* data, CProcHead* request) {
    // The restart also returns the time since Prepare, which is the time in the queue.
    request->GetTimes().queue = request->GetStopWatch(CProcHead::kProcessingStopWatch).restart();
    // A trial request needs no frame from the device: it gets its layout and goes straight to the
    // next element of the chain.
    if (RequestMode(request) == kModeTrial) {
        if (!GetNext())
            return;
        {
            // The lock covers the layout and not Execute, so that processing further down does not
            // hold up the engine.
            CCriticalSectionLock lock(engineLock_);
            SetupRequestLayout(request, data, data->first);
        }
        GetNext()->Execute(request);
        // Taken off the count after Execute, so a waiter still sees the request as pending while
        // it is processed.
        DecrementOutstanding();
        return;
    }
    int32_t failure = 0;
    {
        // Everything from the stream check to the start of the acquisition happens under one hold
        // of the lock, so the stream cannot be closed by another holder in between. Failures are
        // only noted here and reported after the lock is released.
        CCriticalSectionLock lock(engineLock_);
        auto* head = AsGenTLRequest(request);
        if (streams_.empty()) {
            failure = grrNotSupported;
        } else if (!head || data->streamIndex >= streams_.size()) {
            // A stream index beyond the device's streams is a closed stream.
            failure = grrInternalError;
        } else {
            StreamChannelData* stream = streams_[data->streamIndex].get();
            if (!stream->IsOpen() || stream->IsDestroyPending()) {
                failure = grrInternalError;
            } else {
                PrepareBuffer(head, data);
                {
                    std::lock_guard<std::mutex> guard(announcedLock_);
                    // Entered before queueing, because the producer may fill the buffer as soon as
                    // it has it; IsAnnouncedRequest must know the request by then.
                    announced_.push_back(head);
                }
                if (stream->AnnounceAndQueueBuffer(head, data->requestTimeout_ms) != 0) {
                    // The stream did not take the buffer, so the entry made just above has to go
                    // again.
                    ForgetRequest(head);
                    failure = grrInternalError;
                } else if (!userControlledAcquisition_ && !acquisitionStarted_) {
                    // The buffer is queued first, so the first frame finds a place. With
                    // user-controlled acquisition the start is left to the start handler. A failed
                    // start is logged but does not fail the request, which stays queued.
                    const int32_t rc = StartAcquisition();
                    // A one-frame acquisition still delivering makes the next
                    // start wait for its end: the post-processing thread
                    // starts again when that frame is in.
                    if (rc != 0 && rc != kAcquisitionRunning)
                        GetLogWriter()->writeError("%s: Failed to start acquisition engine: %d.\n",
                                                   "zk::CGenTLFunc::ProcessRequest", rc);
                }
            }
        }
        // A handed-on request stops counting as pending with the same hold
        // of the engine lock.
        if (failure == 0)
            DecrementOutstandingLocked();
    }
    if (failure != 0) {
        // A failed request will not be filled, so the lock on its buffer is given back before the
        // request is reported as done.
        if (CImageLayout2D* layout = request->GetImageLayout())
            if (layout->GetBuffer())
                layout->UnlockBuffer();
        // Called without the engine lock, as this leads back into the driver. The request counts
        // as pending until it has been posted.
        GetDriver()->PostRequestDone(failure, request, true);
        DecrementOutstanding();
    }
}

// Null gives null, and so does a request of an unrelated type; a derived type is still found by
// the dynamic_cast.
ProcHeadTorvaneRemoteDriver* CGenTLFunc::AsGenTLRequest(CProcHead* request) {
    // Requests are nearly always exactly of this type: comparing the type
    // spares the cast's walk through the class hierarchy.
    if (request && typeid(*request) == typeid(ProcHeadTorvaneRemoteDriver))
        return static_cast<ProcHeadTorvaneRemoteDriver*>(request);
    return dynamic_cast<ProcHeadTorvaneRemoteDriver*>(request);
}

// Compares addresses without following the pointer, so it can also be asked about a request that
// no longer exists.
bool CGenTLFunc::IsAnnouncedRequest(const void* request) {
    std::lock_guard<std::mutex> guard(announcedLock_);
    return std::find(announced_.begin(), announced_.end(), request) != announced_.end();
}

// A request that is not in the list is no error; the result of the erase is dropped.
void CGenTLFunc::ForgetRequest(const void* request) {
    std::lock_guard<std::mutex> guard(announcedLock_);
    EraseAnnounced(request);
}

// The caller must hold announcedLock_. Erasing B from A, B, C, D leaves A, D, C. The result tells
// whether the request was in the list.
bool CGenTLFunc::EraseAnnounced(const void* request) {
    // The order does not matter: the last entry takes the place of the one
    // found, so nothing is moved or freed.
    const auto it = std::find(announced_.begin(), announced_.end(), request);
    if (it == announced_.end())
        return false;
    *it = announced_.back();
    announced_.pop_back();
    return true;
}

// Gives the request a buffer that fits the stream's payload and decides whether its existing
// announcement still holds. The stream index must have been checked by the caller.
bool CGenTLFunc::PrepareBuffer(ProcHeadTorvaneRemoteDriver* request, CGenICamDeviceData* data) {
    const char* const function = "zk::CGenTLFunc::PrepareBuffer";
    try {
        CImageLayout2D& layout = data->first;
        StreamChannelData* stream = streams_[data->streamIndex].get();
        // The capacity is compared before and after the installation, in addition to the answer of
        // InstallSizedBuffer, to notice a buffer that no longer matches the announced one.
        const uint64_t before = layout.GetBuffer() ? layout.GetBuffer()->GetCapacity() : 0;
        const uint64_t size = GetBufferSizeLocked(data->streamIndex); // the caller holds engineLock_
        // The capture buffer stays with the request's data while it is
        // announced: releasing it on unlock would make every image allocate
        // and announce a new one.
        const uint8_t release = 0;
        const bool changed =
            GetDriver()->InstallSizedBuffer(&layout, size, release, CMemMGR::kHeapBuffer,
                                            static_cast<uint32_t>(stream->GetBufferAlignment()), 0);
        const uint64_t now = layout.GetBuffer() ? layout.GetBuffer()->GetCapacity() : 0;
        // The announcement stays valid only for the same memory on the same stream in the same
        // generation; a stream that was closed and opened again has a new generation and knows
        // nothing of older handles.
        const bool keep = !changed && before == now && request->stream == stream &&
                          request->streamGeneration == stream->GetGeneration();
        if (!keep && request->bufferHandle) {
            // The handle is revoked on the stream it was announced on, which need not be the one
            // the request goes to now.
            if (request->stream && request->streamGeneration == request->stream->GetGeneration())
                request->stream->RevokeCaptureBuffer(request);
            else {
                // Announced on a stream that has been closed since (the device
                // was lost): that handle is gone with it.
                request->announced = 0;
                request->bufferHandle = nullptr;
            }
            // With the fields cleared, the request no longer looks announced, so it is announced
            // anew when it is queued.
            request->ResetStreamFields();
        }
        request->SetImageLayout(&layout);
        return true;
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR: %s(%d)\n", function, e.getMessage().c_str(), e.getErrorCode());
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", function, __LINE__, e.GetDescription());
    }
    return false;
}

// Fills a layout from the request's data: format and size, memory, then the attributes. The caller
// holds the engine lock.
void CGenTLFunc::SetupRequestLayout(CProcHead* request, CGenICamDeviceData* data, CImageLayout2D& layout) {
    // A format stored with the request wins; otherwise the device's current one is read, which may
    // give 0 for unknown.
    const int format =
        data->rawFormat > 0 ? data->rawFormat : static_cast<int>(GetRawFormatFromCurrentPixelFormat());
    const uint8_t release = GetDriver()->GetImageProcessingOptimization() == 1 ? 1 : 0;
    // Negative sizes mean nothing to the layout and are raised to 0.
    GetDriver()->InstallLayoutBuffer(&layout, format, std::max(data->width, 0), std::max(data->height, 0),
                                     release, CMemMGR::kHeapBuffer, 0, 0, true);
    if (!streams_.empty() && data->streamIndex < streams_.size()) {
        const uint64_t size = GetBufferSize(data->streamIndex);
        // The payload may be larger than the pixels, for instance through padding. If the layout
        // needs 307200 bytes and the stream reports 311296, size and capacity are raised to
        // 311296; a smaller payload does not shrink the layout.
        if (layout.GetDataSize() < size) {
            layout.SetDataSize(size);
            if (layout.GetBuffer())
                layout.GetBuffer()->EnsureCapacity(size);
        }
    }
    request->SetImageLayout(&layout);
    // Attribute 0 holds the Bayer parity. 0 to 3 set it, -1 removes it, and other values leave
    // what the layout had.
    if (data->bayerParity >= 0 && data->bayerParity <= 3)
        layout.SetAttribute(0, data->bayerParity);
    else if (data->bayerParity == -1)
        layout.RemoveAttribute(0);
    // Attributes 1 and 2 hold the X and Y offset, with negative values raised to 0.
    layout.SetAttribute(1, std::max(data->offsetX, 0));
    layout.SetAttribute(2, std::max(data->offsetY, 0));
}

uint64_t CGenTLFunc::GetBufferSize(uint32_t streamIndex) {
    // Also reached from SetupRequestLayout with the lock already held, so engineLock_ has to allow
    // nested locking by one thread.
    CCriticalSectionLock lock(engineLock_);
    return GetBufferSizeLocked(streamIndex);
}

// Asks in turn the size noted for the locked parameters, the stream itself and the PayloadSize
// feature. The caller must hold the engine lock.
uint64_t CGenTLFunc::GetBufferSizeLocked(uint32_t streamIndex) {
    if (streamIndex < streams_.size() && streams_[streamIndex]->IsOpen()) {
        StreamChannelData& stream = *streams_[streamIndex];
        // While the parameters are locked the payload cannot change: the
        // producer is asked once per lock instead of once per request.
        const bool locked = AreTransportLayerParametersLocked();
        if (locked && streamIndex < lockedPayloads_.size()) {
            const LockedPayload& known = lockedPayloads_[streamIndex];
            // A stream opened again has another generation, so a size noted before that is not
            // used for it.
            if (known.known && known.generation == stream.GetGeneration())
                return known.size;
        }
        uint64_t size = 0;
        size_t length = sizeof size;
        // A size of 0 counts as no answer and leads on to the feature.
        if (stream.GetStreamInfo(GenTL::STREAM_INFO_PAYLOAD_SIZE, &size, &length) == 0 && size > 0) {
            if (locked) {
                if (lockedPayloads_.size() < streams_.size())
                    lockedPayloads_.resize(streams_.size());
                // Noted only while the parameters are locked; without the lock the size could
                // change before the next request.
                lockedPayloads_[streamIndex] = {true, stream.GetGeneration(), size};
            }
            return size;
        }
    }
    try {
        if (features_.PayloadSize.IsValid())
            return static_cast<uint64_t>(features_.PayloadSize->GetValue(false, false));
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", "zk::CGenTLFunc::GetBufferSize", __LINE__,
                                   e.GetDescription());
    }
    // With no source left, 1 is returned rather than 0, so that a caller sizing a buffer by it
    // does not ask for an empty one.
    return 1;
}

// Only the marks are cleared, the entries stay allocated; the next request asks the producer
// again.
void CGenTLFunc::ForgetLockedPayloadSizes() {
    CCriticalSectionLock lock(engineLock_);
    for (LockedPayload& known : lockedPayloads_)
        known.known = false;
}

// ---- acquisition control --------------------------------------------------------------

int32_t CGenTLFunc::StartAcquisition() {
    const char* const function = "zk::CGenTLFunc::StartAcquisition";
    CCriticalSectionLock lock(engineLock_);
    // Set for continuous and multi-frame acquisitions. One-frame acquisitions leave it unset, so
    // that each new request can start the next frame.
    if (acquisitionStarted_)
        return kAcquisitionRunning;
    if (!features_.AcquisitionMode.IsValid() || !GenApi::IsReadable(features_.AcquisitionMode) ||
        !features_.AcquisitionStart.IsValid()) {
        const char* text = "This device does not support all the features needed to start an acquisition";
        GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text);
        SetGuardLastError(kFeatureNotAvailable, text);
        return kFeatureNotAvailable;
    }
    try {
        // One frame is the default, which also covers a mode that is none of the three tested
        // below.
        framesToAcquire_ = 1;
        framesAcquired_ = 0;
        const int64_t mode = features_.AcquisitionMode->GetIntValue(false, false);
        if (features_.AcquisitionModeContinuous.IsValid() &&
            mode == features_.AcquisitionModeContinuous->GetValue()) {
            // -1 means no limit. Cast to uint64_t for the stream it becomes 0xFFFFFFFFFFFFFFFF,
            // the GenTL value for an endless acquisition.
            framesToAcquire_ = -1;
        } else if (singleFrame_.IsValid() && mode == singleFrame_->GetValue()) {
            // The frame of the previous start is still on its way; a second start now would
            // disturb it.
            if (IsAnyStreamGrabbing())
                return kAcquisitionRunning;
        } else if (multiFrame_.IsValid() && mode == multiFrame_->GetValue()) {
            if (acquisitionFrameCount_.IsValid() && GenApi::IsReadable(acquisitionFrameCount_))
                framesToAcquire_ = acquisitionFrameCount_->GetValue() * static_cast<int64_t>(streams_.size());
            else
                framesToAcquire_ = -1;
        }
        if (framesToAcquire_ == 0) {
            // Nothing would ever arrive: refuse rather than report a running
            // acquisition that delivers no frame.
            const char* text = "An acquisition of 0 frames has been requested (AcquisitionFrameCount is 0)";
            GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text);
            SetGuardLastError(kInvalidInputParameter, text);
            // Puts the default back, so the refused 0 does not stay behind in the member.
            framesToAcquire_ = 1;
            return kInvalidInputParameter;
        }
        // The parameters are locked before the streams start, so the payload size cannot change
        // under the queued buffers. A single frame with a writable start command goes without the
        // lock, which would otherwise be set and released for every image.
        if (!(framesToAcquire_ == 1 && GenApi::IsWritable(features_.AcquisitionStart)))
            LockTransportLayerParameters(true);
        size_t started = 0;
        for (auto& stream : streams_) {
            if (!stream->IsOpen())
                continue;
            // A stream that fails to start is logged and the others go on; one running stream is
            // enough.
            const GenTL::GC_ERROR rc = stream->StartAcquisition(static_cast<uint64_t>(framesToAcquire_));
            if (rc != GenTL::GC_ERR_SUCCESS)
                GetLogWriter()->writeError("%s: ERROR during call to DSStartAcquisition( %p, "
                                           "ACQ_START_FLAGS_DEFAULT, %lld ) for stream %d: "
                                           "%s.\n",
                                           function, stream->GetStreamHandle(),
                                           static_cast<long long>(framesToAcquire_),
                                           static_cast<int>(stream->GetIndex()), GCErrorToString(rc));
            else
                ++started;
        }
        if (started == 0) {
            // No stream runs: the acquisition has not started, whatever the
            // device does.
            const char* text = "None of the data streams of this device could be started";
            GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text);
            SetGuardLastError(kGenApiFailure, text);
            // The same condition as at the lock above, so that only a lock taken there is
            // released.
            if (!(framesToAcquire_ == 1 && GenApi::IsWritable(features_.AcquisitionStart)))
                LockTransportLayerParameters(false);
            return kGenApiFailure;
        }
        // The device is started after the streams, so that its first frame already finds them
        // running.
        const int32_t rc = CallAcquisitionCommand(features_.AcquisitionStart);
        if (rc != 0) {
            acquisitionStarted_ = true; // so that the stop below unlocks
            // Takes back what was done so far: streams stopped, queues flushed, parameters
            // unlocked. The caller gets the error of the start command, not that of the stop.
            StopAcquisition(true, true, false);
            return rc;
        }
        // A running acquisition is marked as started. For one frame, the number of started streams
        // is added instead, as each of them still owes a frame: two streams add 2.
        if (framesToAcquire_ != 1)
            acquisitionStarted_ = true;
        else
            oneFrameStartsOwed_ += static_cast<int64_t>(started);
        return 0;
    } catch (const Ezk& e) {
        const std::string text = "Failed to start the acquisition (" + e.getMessage() + "(" +
                                 std::to_string(e.getErrorCode()) + "))";
        GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        SetGuardLastError(e.getErrorCode(), text);
        // An Ezk error keeps its own code here, while a GenICam exception is reported as -2122.
        return e.getErrorCode();
    } catch (const GenICam::GenericException& e) {
        const std::string text = Hashed(e.GetDescription());
        GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        SetGuardLastError(kGenApiFailure, text);
        return kGenApiFailure;
    }
}

// endHook releases the parameter lock, flush hands back the queued buffers, and force sends the
// stop command even if nothing is marked as started. The streams are stopped in any case.
int32_t CGenTLFunc::StopAcquisition(bool endHook, bool flush, bool force) {
    const char* const function = "zk::CGenTLFunc::StopAcquisition";
    CCriticalSectionLock lock(engineLock_);
    int32_t result = 0;
    oneFrameStartsOwed_ = 0; // a stopped stream delivers no frame of an earlier start
    try {
        // The device stops before its streams, so it does not send into streams that have ended.
        // Its result is what the method returns; errors of single streams are just logged.
        if (acquisitionStarted_ || force)
            result = CallAcquisitionCommand(features_.AcquisitionStop);
        for (auto& stream : streams_) {
            if (!stream->IsOpen())
                continue;
            // With the maker's extensions, a stream that is not grabbing can be left out; for
            // other producers every open stream is told to stop.
            if (!(producer_->makerExtensionsPresent_ && !stream->IsGrabbing())) {
                const GenTL::GC_ERROR rc =
                    producer_->pDSStopAcquisition_(stream->GetStreamHandle(), GenTL::ACQ_STOP_FLAGS_DEFAULT);
                if (rc != GenTL::GC_ERR_SUCCESS)
                    GetLogWriter()->writeError("%s: ERROR during call to DSStopAcquisition( %p, "
                                               "ACQ_STOP_FLAGS_DEFAULT ) for stream %d: %s.\n",
                                               function, stream->GetStreamHandle(),
                                               static_cast<int>(stream->GetIndex()), GCErrorToString(rc));
            }
            if (flush)
                CallDSFlushQueue(stream->GetStreamHandle(), stream->GetIndex());
        }
        // Nothing was marked as started, so there is no parameter lock of a running acquisition to
        // release.
        if (!acquisitionStarted_)
            return result;
        try {
            if (endHook)
                LockTransportLayerParameters(false);
        } catch (...) {
            // The mark is cleared even if unlocking fails; otherwise each later start would be
            // refused with -2145.
            acquisitionStarted_ = false;
            throw;
        }
        acquisitionStarted_ = false;
        return result;
    } catch (const Ezk& e) {
        const std::string text = "Failed to stop the acquisition(" + e.getMessage() + "(" +
                                 std::to_string(e.getErrorCode()) + "))";
        GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        SetGuardLastError(kGenApiFailure, text);
        return TranslateGenTLError(e.getErrorCode());
    } catch (const GenICam::GenericException& e) {
        const std::string text = Hashed(e.GetDescription());
        GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        SetGuardLastError(kGenApiFailure, text);
        return kGenApiFailure;
    }
}

int32_t CGenTLFunc::CallAcquisitionCommand(GenApi::ICommand* command) {
    const char* const function = "zk::CGenTLFunc::CallAcquisitionCommand";
    if (!command)
        return kGenApiFailure;
    try {
        // A command that is not writable at the moment is passed over and counts as success, so a
        // stop sent to an idle device does no harm to the caller's result.
        if (GenApi::IsWritable(command->GetAccessMode()))
            command->Execute(true);
        return 0;
    } catch (const Ezk& e) {
        // The caller gets the translated code; the log text names both the producer's code and the
        // translated one.
        const int32_t translated = TranslateGenTLError(e.getErrorCode());
        const std::string text = "Failed to call '" + std::string(command->GetNode()->GetName().c_str()) +
                                 "' (" + e.getMessage() + "(" + std::to_string(e.getErrorCode()) +
                                 "), converted error that will be returned: " + std::to_string(translated) +
                                 ")";
        GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        SetGuardLastError(translated, text);
        return translated;
    } catch (const GenICam::GenericException& e) {
        const std::string text = Hashed(e.GetDescription());
        GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        SetGuardLastError(kGenApiFailure, text);
        return kGenApiFailure;
    }
}

// Moves buffers still waiting for a frame to the output queue, where they come back without an
// image. A failure is only logged, so stopping goes on with the next stream.
void CGenTLFunc::CallDSFlushQueue(GenTL::DS_HANDLE stream, uint32_t index) {
    const GenTL::GC_ERROR rc = producer_->pDSFlushQueue_(stream, GenTL::ACQ_QUEUE_INPUT_TO_OUTPUT);
    if (rc != GenTL::GC_ERR_SUCCESS)
        GetLogWriter()->writeError("%s: ERROR during call to DSFlushQueue( %p, %s ) for stream %d: %s.\n",
                                   "zk::CGenTLFunc::CallDSFlushQueue", stream,
                                   GenTLAcqQueueTypeToString(GenTL::ACQ_QUEUE_INPUT_TO_OUTPUT),
                                   static_cast<int>(index), GCErrorToString(rc));
}

// "Running" means here that a stream still has queued buffers, whatever acquisitionStarted_ says.
// The engine lock must be held.
bool CGenTLFunc::IsAcquisitionRunning() {
    for (auto& stream : streams_)
        if (stream->HasQueuedBuffers())
            return true;
    return false;
}

// Asks whether a stream is grabbing, which differs from having buffers queued: a one-frame start
// checks this one.
bool CGenTLFunc::IsAnyStreamGrabbing() {
    for (auto& stream : streams_)
        if (stream->IsGrabbing())
            return true;
    return false;
}

int32_t CGenTLFunc::WaitForPendingRequests() {
    {
        CCriticalSectionLock lock(engineLock_);
        const bool running = IsAcquisitionRunning();
        // Three cases: with nothing queued and nothing pending there is nothing to wait for
        // (-2106); with buffers queued, or nothing pending, it returns 0 at once; with requests
        // pending and no buffer queued yet, it waits.
        if (!running && outstandingRequests_ <= 0)
            return kNothingToWaitFor;
        if (running || outstandingRequests_ <= 0)
            return 0;
        idleWaiter_ = true;
    }
    // The worker hands over or drops every prepared request; a bound keeps
    // a wedged producer call from holding the caller for ever.
    const int signalled = idleEvent_.waitFor(kPendingRequestTimeout_ms);
    CCriticalSectionLock lock(engineLock_);
    // The flag is lowered under the lock on both outcomes, so later decrements no longer set the
    // event.
    idleWaiter_ = false;
    if (signalled != kWaitSignalled) {
        GetLogWriter()->writeError("%s: ERROR: %lld request(s) still pending after %u ms.\n",
                                   "zk::CGenTLFunc::WaitForPendingRequests",
                                   static_cast<long long>(outstandingRequests_), kPendingRequestTimeout_ms);
        return kWaitTimeout;
    }
    return 0;
}

// ---- engine life cycle ---------------------------------------------------------------------

void CGenTLFunc::CreateStreams(bool invalidateNodes) {
    // Can be called again, for example after streams were closed: existing stream objects are
    // kept, closed ones are opened again and missing ones added.
    const char* const function = "zk::CGenTLFunc::CreateStreams";
    CCriticalSectionLock lock(engineLock_);
    uint32_t count = 0;
    const GenTL::GC_ERROR rc = producer_->pDevGetNumDataStreams_(device_->GetDeviceHandle(), &count);
    if (rc != GenTL::GC_ERR_SUCCESS) {
        producer_->LogProducerCallError(function, "pDevGetNumDataStreams_",
                                        "( m_pDeviceTorvane->GetDeviceHandle(), &streamChannelCount )", rc);
        // An unanswered call is treated like a device without streams: none is created or opened.
        count = 0;
    }
    // Reads an integer property of the device, with the fallback for a device that does not have
    // it.
    auto deviceInt = [this](uint16_t position, int32_t fallback) {
        const uint32_t h = GetDriver()->GetDevice()->GetEntry(position);
        return h != 0xFFFFFFFFu && IsComponentValid(h) ? ReadIntProperty(h) : fallback;
    };
    // Negotiating the packet size writes to the device, so it also needs a port opened for reading
    // and writing, not just the property.
    const bool negotiate = deviceInt(DeviceTorvane::kAutoNegotiatePacketSize, 0) != 0 && port_ &&
                           port_->GetAccessMode() == GenApi::RW;
    const uint32_t mode = static_cast<uint32_t>(deviceInt(DeviceTorvane::kAutoNegotiatePacketSizeMode, 0));
    uint64_t alignment = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i >= streams_.size()) {
            // The stream class depends on the producer, so all streams of one device are of the
            // same kind.
            if (producer_->makerExtensionsPresent_)
                streams_.push_back(
                    std::make_unique<StreamChannelDataZK>(producer_, GetLogWriter(), i, &streamOwner_));
            else
                streams_.push_back(
                    std::make_unique<StreamChannelData3rdParty>(producer_, GetLogWriter(), i, &streamOwner_));
        }
        StreamChannelData& stream = *streams_[i];
        if (!stream.IsOpen())
            stream.Create(negotiate, mode, device_->GetDeviceHandle(), count > 1);
        if (invalidateNodes)
            stream.InvalidateNodes();
        // The largest alignment is published, so that one value serves all streams: 1 and 64 give
        // 64.
        alignment = std::max(alignment, stream.GetBufferAlignment());
    }
    if (HasComponentNamed(GetDriver()->GetInfoList(), "CaptureBufferAlignment")) {
        uint32_t alignmentProperty = 0xFFFFFFFFu;
        GetComponentHandleByName(GetDriver()->GetInfoList(), alignmentProperty, "CaptureBufferAlignment");
        // At least 1 is written, also when no stream exists. Drivers without this property are
        // skipped by the check above.
        WriteIntProperty(alignmentProperty, static_cast<int32_t>(std::max<uint64_t>(alignment, 1)));
    }
}

void CGenTLFunc::InitAcquisitionEngine() {
    CreateStreams(false);
    // Without streams no frame can arrive, so the post-processing thread is not started;
    // ProcessRequest then answers grrNotSupported.
    if (streams_.empty())
        return;
    postProcessThread_.setPriority(5);
    postProcessThread_.start(&CGenTLFunc::PostProcessThreadEntry, this);
}

void CGenTLFunc::StopAcquisitionEngine() {
    // The acquisition ends first, with its buffers flushed, while the post-processing thread still
    // runs; then the listeners and finally the thread are stopped. The parameter lock is not
    // released here, as endHook is false.
    StopAcquisition(false, true, false);
    StopErrorListener();
    StopEventListener();
    // The thread may never have been started if the device has no streams. One that does not end
    // in time is logged, and the method goes on.
    if (postProcessThread_.isRunning() && !postProcessThread_.stop(kThreadStopTimeout_ms))
        GetLogWriter()->writeError("%s: ERROR: the post-processing thread did not end within %u ms.\n",
                                   "zk::CGenTLFunc::StopAcquisitionEngine", kThreadStopTimeout_ms);
    DeregisterPixelFormatCallback();
}

unsigned int CGenTLFunc::PostProcessThreadEntry(void* self) {
    // An exception must not leave the thread's entry function, so whatever gets here is logged and
    // the thread ends normally. `self` is the object that started the thread and must outlive it.
    try {
        static_cast<CGenTLFunc*>(self)->ThreadPostProcessBuffer();
    } catch (...) {
        static_cast<CGenTLFunc*>(self)->GetLogWriter()->writeError(
            "%s: ERROR: the post-processing thread ended on an exception.\n",
            "zk::CGenTLFunc::ThreadPostProcessBuffer");
    }
    return 0;
}

} // namespace zk
