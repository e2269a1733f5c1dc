// The application's side of the request engine: taking, configuring,
// queueing, waiting for and unlocking requests, and the posts through which
// the device side hands finished requests to the worker.
#include "driver/Buffer.h"
#include "driver/DeviceFuncObj.h"
#include "driver/DriverRequestEngine.h"
#include "driver/EDriver.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <algorithm>

namespace zk {
namespace {

// All codes are negative, so ImageRequestSingle and ImageRequestWaitFor can return either a
// request number, 0 or above, or an error in the same int32.
constexpr int32_t kAlreadyUnlocked = -2115;
constexpr int32_t kRequestInvalid = -2116;
constexpr int32_t kNoFreeRequest = -2118;
constexpr int32_t kWaitTimeout = -2119;
constexpr int32_t kNotDone = -2122;
constexpr int32_t kInternal = -2124;
constexpr int32_t kAbandonedStatus = -2135;
constexpr int32_t kRequestInUse = -2137;
constexpr int32_t kQueueIndexInvalid = -2144;
constexpr int32_t kMissingArgument = -2112;

// A handle carries the list in its upper 16 bits and the entry's position in the lower 16. The
// position in first is dropped: At(0x00120005, 3) gives 0x00120003.
uint32_t At(uint32_t first, uint16_t position) {
    return (first & 0xFFFF0000u) | position;
}

void SetLastErrorNoThrow(int32_t code, const std::string& text) noexcept {
    zkPropLib::SetLastError(code, text.c_str());
}

// Logs "%s(%d): %s.\n" at error level and makes the text the last error.
int32_t Fail(LogMsgWriter* log, const char* function, int line, int32_t code, const std::string& text) {
    // The text goes in as an argument, never as the format, so a percent sign inside an exception
    // message is printed as it is. The code comes back unchanged, which lets callers write "return
    // Fail(...)".
    log->writeError("%s(%d): %s.\n", function, line, text.c_str());
    SetLastErrorNoThrow(code, text);
    return code;
}

// An "i" argument of a method call: int32 kinds and int64 within range.
int32_t ArgInt(const zkPropValue& value) {
    return value.kind == ZKPROP_KIND_INT64 ? static_cast<int32_t>(value.v.i64) : value.v.i32;
}

uint64_t ItemPointer(const CProcHead* request) {
    // The detour through uintptr_t widens the pointer without sign extension, so an address with
    // its top bit set survives the trip through the 64-bit item field.
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(request));
}

} // namespace

// ---- free list ---------------------------------------------------------------------

int32_t CDriver::GetFreeRequest(int32_t requestNumber, CProcHead*& request, int32_t newState) {
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    // Callers tell the outcomes apart by this pointer. It stays null when nothing was taken, and
    // it is set even before the last throw below, so that a catch block knows whether it has a
    // request to give back.
    request = nullptr;
    std::vector<CProcHead*>& freeList = engine_->freeList;
    // Checked before the number, so with an empty list even an impossible request number yields
    // -2118 and no exception.
    if (freeList.empty()) {
        SetLastErrorNoThrow(kNoFreeRequest, "There is currently no free request available");
        return kNoFreeRequest;
    }
    // A negative number means "any": the front entry, which has been free the longest, is taken.
    auto it = freeList.begin();
    if (requestNumber >= 0) {
        it = std::find_if(freeList.begin(), freeList.end(), [requestNumber](const CProcHead* r) {
            return r->GetRequestNumber() == requestNumber;
        });
        if (it == freeList.end()) {
            // With 4 requests, number 9 gives -2116 because it does not exist, while number 2
            // missing from the free list gives -2137 because somebody holds it.
            if (requestNumber >= static_cast<int32_t>(engine_->requests.size()))
                throw ERequest(FormatString("Request number %d is invalid", requestNumber), kRequestInvalid);
            throw ERequest(FormatString("Request %d is already in use", requestNumber), kRequestInUse);
        }
    }
    CProcHead* taken = *it;
    freeList.erase(it);
    int32_t previous = 0;
    try {
        previous = taken->SetState(newState, rsIdle, true);
    } catch (...) {
        // A state the store cannot write leaves the request where it was.
        freeList.insert(freeList.begin(), taken);
        // The output pointer is still null here, so the caller's catch block does not put the
        // request into the free list a second time.
        throw;
    }
    // Handed out before the check of the previous state: if that check throws, the request is
    // already off the free list and only the caller can return it.
    request = taken;
    if (previous != 0)
        throw ERequest(FormatString("Unexpected error while trying to modify the request state of request %d",
                                    taken->GetRequestNumber()),
                       kInternal);
    return 0;
}

// The short way back for a request that holds no image: unlike ProcHeadUnlock it releases no
// buffer and does not wake the worker. Appending at the end keeps the list ordered from oldest to
// newest.
void CDriver::ReturnToFreeList(CProcHead* request) {
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    request->SetState(rsIdle, rsIdle, true);
    engine_->freeList.push_back(request);
}

// A request taken by ImageRequestSingle that will not reach the device: the
// device hears of it first (while the request is still ours), then the
// request goes back through the unlock path, which releases its layout's
// buffer once.
void CDriver::AbandonTakenRequest(CProcHead* request, bool tellDevice) {
    // The device is called without the free list lock, which is taken only afterwards. An Ezk
    // thrown by the device is logged and goes no further, because the request must still get back
    // to the free list.
    if (tellDevice && deviceFuncObj_) {
        try {
            deviceFuncObj_->RequestDoneWithoutCapture(request);
        } catch (const Ezk& e) {
            logWriter_->writeError("%s: ERROR!!! %s(%d)\n", "zk::CDriver::AbandonTakenRequest",
                                   e.getMessage().c_str(), e.getErrorCode());
        }
    }
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    // ProcHeadUnlock accepts only a Ready or BeingConfigured request, so the waiting one is first
    // made Ready. The lock spans both steps; otherwise an ImageRequestUnlock from another thread
    // could slip in between and unlock the request first.
    request->SetState(rsReady, rsWaiting, true);
    ProcHeadUnlock(request, request->GetRequestNumber());
}

// ---- unlocking -----------------------------------------------------------------------

int32_t CDriver::ProcHeadUnlock(CProcHead* request, int32_t requestNumber) {
    // Callers such as ImageRequestUnlock and AbandonTakenRequest already hold this lock, so it has
    // to be recursive. Nobody can take the request from the free list until all the steps below
    // are finished.
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    // One read of the state decides both: a request being configured is
    // left as it is by the Ready-to-Idle transition.
    int32_t previous = 0;
    // This transition keeps a request from entering the free list twice. The first unlock moves
    // Ready to Idle; a second one finds Idle, changes nothing and returns -2115.
    if (request->SetState(rsIdle, rsReady, false, &previous) != 0) {
        if (previous == rsBeingConfigured)
            return UnlockConfiguredRequest(request);
        return Fail(logWriter_, "zk::CDriver::ProcHeadUnlock", __LINE__, kAlreadyUnlocked,
                    FormatString("requestNr %d was already unlocked or is in use", requestNumber));
    }
    request->SetLocked(false);
    // The buffer is released before the request becomes available again, so the next user does not
    // start with the lock of the previous image. A request may have no image layout at all.
    if (CImageLayout2D* layout = request->GetImageLayout())
        layout->UnlockBuffer();
    engine_->freeList.push_back(request);
    // Wakes the worker so that it looks at the request queue again; a full
    // or closing queue drops it, which costs nothing. A worker that waits
    // with the request queue armed needs no wake-up: the item would have no
    // effect but a thread switch per image.
    if (!engine_->waitingForRequests.load(std::memory_order_acquire)) {
        CRQItem item;
        item.code = CRQItem::kRequestUnlocked;
        engine_->controlQueue.Push(item);
    }
    return 0;
}

int32_t CDriver::UnlockConfiguredRequest(CProcHead* request) {
    CImageLayout2D& capture = request->GetCaptureLayout();
    // Only a buffer supplied by the user is detached here. The device is told first, while the
    // capture layout still holds that buffer, and the layout lets go of it afterwards.
    if (dynamic_cast<CUserSuppliedBuffer*>(capture.GetBuffer())) {
        if (deviceFuncObj_)
            deviceFuncObj_->RequestUnlocked(request);
        capture.UnlockBuffer();
    }
    // On failure the request stays in BeingConfigured and off the free list. The application can
    // correct its settings and unlock it again, which leads back into this method.
    if (const int32_t status = request->ValidateAndConfigureUserBuffer(); status != 0)
        return status; // still being configured
    // The transition names the state it expects, so the request is added to the free list only if
    // it was still being configured.
    if (request->SetState(rsIdle, rsBeingConfigured, false) != 0)
        return Fail(logWriter_, "zk::CDriver::ProcHeadUnlock", __LINE__, kInternal,
                    FormatString("Request %d left the state 'BeingConfigured' while it was being configured",
                                 request->GetRequestNumber()));
    engine_->freeList.push_back(request);
    return 0;
}

int32_t CDriver::ImageRequestUnlock(uint32_t value) {
    // Values above 0x7FFFFFFF turn negative, so 0xFFFFFFFF becomes -1 and the range check below
    // rejects it before it is used as an index.
    const int32_t requestNumber = static_cast<int32_t>(value);
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    if (requestNumber < 0 || requestNumber >= static_cast<int32_t>(engine_->requests.size()))
        return Fail(logWriter_, "zk::CDriver::ImageRequestUnlock", __LINE__, kRequestInvalid,
                    FormatString("Request number %d is invalid", requestNumber));
    try {
        return ProcHeadUnlock(engine_->requests[requestNumber].get(), requestNumber);
    } catch (const Ezk& e) {
        // The caller gets -2124 whatever was thrown; the exception's own code survives only in the
        // text. ImageRequestConfigure differs and returns the exception's code itself.
        return Fail(logWriter_, "zk::CDriver::ImageRequestUnlock", __LINE__, kInternal,
                    FormatString("Exception caught while processing request number %d: %s(%d)", requestNumber,
                                 e.getMessage().c_str(), e.getErrorCode()));
    }
}

// ---- configuring ---------------------------------------------------------------------

int32_t CDriver::ImageRequestConfigure(uint32_t value) {
    // There is no range check here. GetFreeRequest does it, and reads a negative number as a wish
    // for the oldest free request.
    const int32_t requestNumber = static_cast<int32_t>(value);
    // Held across taking and giving back, so no other thread sees the free list while the request
    // is missing from it because of a failed attempt.
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    CProcHead* request = nullptr;
    try {
        return GetFreeRequest(requestNumber, request, rsBeingConfigured);
    } catch (const Ezk& e) {
        // A request taken in a state it should not have had goes back to the
        // free list instead of staying out of every list.
        if (request)
            ReturnToFreeList(request);
        const std::string text = FormatString("Exception caught while processing request number %d: %s(%d)",
                                              requestNumber, e.getMessage().c_str(), e.getErrorCode());
        return Fail(logWriter_, "zk::CDriver::ImageRequestConfigure", __LINE__, e.getErrorCode(), text);
    }
}

// ---- queueing ------------------------------------------------------------------------

uint32_t CDriver::FindRequestControl(uint32_t number, uint32_t& first) const {
    // The list id is looked up once and then shared. Threads arriving together before the first
    // store may each do the lookup.
    uint32_t listId = engine_->requestCtrlListId.load(std::memory_order_acquire);
    if (listId == kInvalidHandle) {
        listId = GetListID(requestCtrlList_);
        engine_->requestCtrlListId.store(listId, std::memory_order_release);
    }
    // List id 0x00250000 and number 3 give 0x00250003. The mask would also turn number 0x10003
    // into entry 3, which is why the full number is checked below before the handle is used.
    const uint32_t control = (listId & 0xFFFF0000u) | (number & 0xFFFFu);
    // One query tells that the control exists, that it is a list, and its
    // first entry.
    if (number > 0xFFFEu || !TryGetFirstChild(control, first))
        throw EInvalidInputParameter(FormatString("There is no request control with the number %u", number));
    return control;
}

void CDriver::AttachRequestControl(CProcHead* request, uint32_t first) {
    // The first entry identifies the request control, so a request that is used again with the
    // same one keeps its binding.
    if (request->GetRequestControlBinding().control == first)
        return;
    // The binding holds handles, not values: a setting changed later is seen through the same
    // binding without attaching again.
    RequestControlBinding binding;
    binding.control = first;
    binding.mode = At(first, kCtrlMode);
    binding.setting = At(first, kCtrlSetting);
    binding.resultQueue = At(first, kCtrlResultQueue);
    // A request control whose setting was never chosen (0) acquires with the
    // setting "Base", and says so from then on.
    if (baseSetting_ != kInvalidHandle && ReadIntProperty(binding.setting) == 0)
        WriteIntProperty(binding.setting, static_cast<int32_t>(baseSetting_));
    request->SetRequestControlBinding(binding);
    request->SetRequestControlSettingHandles(binding.setting, kInvalidHandle);
}

int32_t CDriver::PrepareRequest(CProcHead* request) {
    // Each element first lets its predecessor prepare, so the call on the
    // tail prepares the whole chain from the device on. ApplySetting came
    // first, so the setting values the request kept are current.
    struct Keeping {
        // The destructor switches the keeping off on every way out, including an exception from
        // Prepare, so kept values do not outlive this preparation.
        CProcHead* request;
        ~Keeping() { request->KeepSettingValues(false); }
    } keeping{request};
    request->KeepSettingValues(true);
    // Without a function chain there is nothing to prepare, and that counts as success.
    return lastFuncObj_ ? lastFuncObj_->Prepare(request) : 0;
}

int32_t CDriver::UpdateLayoutRequest(uint32_t requestControl) {
    // Held for the whole update, so concurrent calls cannot mix their settings in the one layout
    // request. GetLayoutRequest and GetCurrentRequestLayoutList wait meanwhile.
    std::lock_guard<CCriticalSection> lock(engine_->layoutLock);
    CProcHead* request = engine_->layoutRequest.get();
    if (!request)
        throw EInternalError("The request array has not been set up yet, so there is no layout request");
    AttachRequestControl(request, GetFirstChild(requestControl));
    request->SetQueuedMode(4); // UpdateBufferLayout
    request->ApplySetting();
    int32_t status = PrepareRequest(request);
    // A failed preparation leaves before anything is published, so the layout published last stays
    // in place.
    if (status != 0)
        return status;
    // Unlike a failed preparation, a failure here does not end the method: the layout is still
    // published and its buffer unlocked, and the status is returned at the end.
    status = deviceFuncObj_ ? deviceFuncObj_->SetupRequestBuffer(request) : 0;
    request->PublishImageBuffer(request->GetImageLayout());
    request->UpdateImageBufferProps();
    // This request is never queued and is not in the request array, so no ImageRequestUnlock will
    // come for it; its buffer has to be released here.
    if (CImageLayout2D* layout = request->GetImageLayout())
        layout->UnlockBuffer();
    return status;
}

int32_t CDriver::QueueRequest(CProcHead* request) {
    // Read before the push: once queued, the request may be taken by the worker at any moment, and
    // this method no longer touches it.
    const int32_t number = request->GetRequestNumber();
    // Ids are given out in the order of the calls, starting at 0. A request whose push fails has
    // used up its id, so the sequence can have gaps.
    request->SetSequenceId(engine_->sequence.fetch_add(1, std::memory_order_relaxed));
    request->GetCaptureStopWatch().restart();
    CRQItem item;
    item.code = CRQItem::kRequestQueued;
    item.first = ItemPointer(request);
    const int pushed = engine_->requestQueue.Push(item);
    if (pushed == CRQQueue::kPushed)
        return number;
    // Not queued: the request goes back, and the caller learns why.
    AbandonTakenRequest(request, true);
    const std::string text =
        pushed == CRQQueue::kFull
            ? FormatString("The request queue is full; request %d has not been queued", number)
            : FormatString(
                  "The request queue is closing(the driver is shutting down); request %d has not been "
                  "queued",
                  number);
    return Fail(logWriter_, "zk::CDriver::ImageRequestSingle", __LINE__, kNotDone, text);
}

int32_t CDriver::ImageRequestSingle(uint32_t requestControl) {
    CProcHead* request = nullptr;
    bool prepared = false;
    try {
        uint32_t first = kInvalidHandle;
        // The lookup and both reads come before a request is taken, so an exception here leaves
        // nothing to give back.
        const uint32_t control = FindRequestControl(requestControl, first);
        const int32_t requestToUse = ReadIntProperty(At(first, kCtrlRequestToUse));
        const int32_t mode = ReadIntProperty(At(first, kCtrlMode));
        // This mode works on the layout request alone. It takes nothing from the free list, queues
        // nothing, and returns a status, with 0 for success, instead of a request number.
        if (mode == 4) // UpdateBufferLayout
            return UpdateLayoutRequest(control);

        const int32_t status = GetFreeRequest(requestToUse, request, rsWaiting);
        // Only an empty free list ends here, with -2118; an unusable request number arrives as an
        // exception.
        if (!request)
            return status;
        // Requests are reused, so the marks of the previous round are cleared first.
        request->SetReturnedWithoutCapture(false);
        request->SetCalibrationRequest(false);
        AttachRequestControl(request, first);
        request->SetQueuedMode(mode);
        // The binding must be in place before the setting is applied, and the setting before the
        // chain prepares, because each step works with what the one before left in the request.
        request->ApplySetting();
        if (const int32_t prepare = PrepareRequest(request); prepare != 0) {
            AbandonTakenRequest(request, true);
            return prepare;
        }
        prepared = true;
        CProcHead* queued = request;
        // If QueueRequest throws, the catch block finds null and does not abandon a request that
        // may already be queued or back on the free list.
        request = nullptr; // from here on QueueRequest owns the outcome
        return QueueRequest(queued);
    } catch (const Ezk& e) {
        if (request) {
            try {
                // A request that is still set failed before its preparation was complete, so the
                // device is not told about it.
                AbandonTakenRequest(request, prepared);
            } catch (const Ezk& inner) {
                // A second exception is only logged; the caller still receives the first one,
                // which is the cause.
                logWriter_->writeError("%s: ERROR!!! %s(%d)\n", "zk::CDriver::ImageRequestSingle",
                                       inner.getMessage().c_str(), inner.getErrorCode());
            }
        }
        return Fail(logWriter_, "zk::CDriver::ImageRequestSingle", __LINE__, e.getErrorCode(),
                    FormatString("RequestControl %d. An exception occurred: %s(%d)",
                                 static_cast<int32_t>(requestControl), e.getMessage().c_str(),
                                 e.getErrorCode()));
    }
}

// ---- result queues -------------------------------------------------------------------

int32_t CDriver::ImageRequestResultQueueElementCount(uint32_t value) {
    const int32_t index = static_cast<int32_t>(value);
    const int32_t queues = static_cast<int32_t>(engine_->resultQueues.size());
    if (index < 0 || index >= queues)
        return Fail(
            logWriter_, "zk::CDriver::ImageRequestResultQueueElementCount", __LINE__, kQueueIndexInvalid,
            FormatString("Queue index %d is invalid. There are %d queues available for this operation", index,
                         queues));
    return static_cast<int32_t>(engine_->resultQueues[index]->GetCount());
}

int32_t CDriver::ImageRequestWaitFor(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                     zkPropValue*) {
    static const char* const kFunction = "zk::CDriver::ImageRequestWaitFor";
    // The time-out and the queue index are read from params[1] and params[2], so three entries are
    // needed.
    if (count < 3)
        return Fail(logWriter_, kFunction, __LINE__, kMissingArgument,
                    "A time-out and a result queue index must be given");
    const int32_t timeout = ArgInt(params[1]);
    const int32_t index = ArgInt(params[2]);
    const int32_t queues = static_cast<int32_t>(engine_->resultQueues.size());
    if (index < 0 || index >= queues)
        return Fail(
            logWriter_, kFunction, __LINE__, kQueueIndexInvalid,
            FormatString("Queue index %d is invalid. There are %d queues available for this operation", index,
                         queues));
    CRQItem item;
    // Any negative time-out waits without limit: -1 becomes kInfinite, while 250 stays 250 ms.
    const uint32_t milliseconds = timeout < 0 ? kInfinite : static_cast<uint32_t>(timeout);
    const int result = engine_->resultQueues[index]->WaitForData(milliseconds, &item);
    switch (result) {
    case CRQQueue::kTaken:
        if (item.code == CRQItem::kResultReady) {
            // The stages are counted before the number is returned, because from then on the
            // application may unlock the request and have it used again.
            CountStages(static_cast<int32_t>(item.first));
            return static_cast<int32_t>(item.first);
        }
        return Fail(logWriter_, kFunction, __LINE__, kWaitTimeout,
                    FormatString("Invalid item.Function == %d", static_cast<int>(item.code)));
    // Returned without a log entry or a last error, unlike the unexpected results below that share
    // the code -2119.
    case kWaitFailed:
        return kWaitTimeout;
    case CRQQueue::kAbandoned:
        SetLastErrorNoThrow(kAbandonedStatus, "Wait operation has been abandoned");
        return kAbandonedStatus;
    default:
        return Fail(logWriter_, kFunction, __LINE__, kWaitTimeout,
                    FormatString("Unexpected result while waiting %d ms for result queue %d: %d", timeout,
                                 index, result));
    }
}

// A request that came through the post-processing thread and the chain adds
// its stage times; its stamps are cleared, so that a request coming back
// another way later adds nothing stale. The application owns the request
// now: nobody else touches its stamps.
void CDriver::CountStages(int32_t requestNumber) {
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock); // the request array
    if (requestNumber < 0 || requestNumber >= static_cast<int32_t>(engine_->requests.size()))
        return;
    RequestStages& s = engine_->requests[requestNumber]->GetStages();
    const int64_t now = SteadyClock_ns();
    // Only a complete and ordered set of stamps counts. With arrival at 100, chain start at 130,
    // chain end at 180 and now at 200, the totals grow by 30, 50 and 20. An arrival of 0 means the
    // request did not come this way.
    if (s.arrived_ns != 0 && s.arrived_ns <= s.chainStart_ns && s.chainStart_ns <= s.chainEnd_ns &&
        s.chainEnd_ns <= now) {
        stageTotals_.toChain_ns.fetch_add(s.chainStart_ns - s.arrived_ns, std::memory_order_relaxed);
        stageTotals_.chain_ns.fetch_add(s.chainEnd_ns - s.chainStart_ns, std::memory_order_relaxed);
        stageTotals_.toApplication_ns.fetch_add(now - s.chainEnd_ns, std::memory_order_relaxed);
        stageTotals_.requests.fetch_add(1, std::memory_order_relaxed);
    }
    s = RequestStages{};
}

// ---- reset -------------------------------------------------------------------------------

int32_t CDriver::ImageRequestReset(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                   zkPropValue*) {
    static const char* const kFunction = "zk::CDriver::ImageRequestReset";
    // Without the worker nobody would take the reset item, and the unlimited wait at the end would
    // never return.
    if (!engine_->worker.isRunning()) {
        const char* const text =
            "The driver main worker thread is not running thus waiting for work to get done "
            "here does not make sense";
        logWriter_->writeWarning("%s(%d): %s.\n", kFunction, __LINE__, text);
        SetLastErrorNoThrow(kNotDone, text);
        return kNotDone;
    }
    CEvent done(false, false);
    CRQItem item;
    item.code = CRQItem::kReset;
    // Widened through int64 so that the sign survives: -1 is stored as all ones and reads back as
    // -1. An argument that was not given counts as 0.
    item.first = static_cast<uint64_t>(static_cast<int64_t>(count > 1 ? ArgInt(params[1]) : 0));
    item.second = static_cast<uint64_t>(static_cast<int64_t>(count > 2 ? ArgInt(params[2]) : 0));
    // The item points to an event on this stack frame, so once the item is queued the method must
    // not return before the event is signalled.
    item.completion = &done;
    if (!PostControl(item)) {
        // Nothing was reset, so the caller must not hear otherwise.
        logWriter_->writeError(
            "%s: Failed to push image request reset message into queue. Driver might be shutting "
            "down.\n",
            kFunction);
        SetLastErrorNoThrow(kNotDone,
                            "The request reset could not be queued; the driver might be shutting down");
        return kNotDone;
    }
    // The 10 seconds only decide when the delay is logged. Giving up then would leave the worker
    // with a pointer to a dead event, so the wait goes on without limit.
    if (done.waitFor(10000) != kWaitSignalled) {
        logWriter_->writeError(
            "%s(%p): Timeout while waiting for request and result queue clearing (scheduler "
            "thread). Now waiting with infinite timeout\n",
            kFunction, static_cast<void*>(this));
        done.waitFor(kInfinite);
    }
    return 0;
}

// ---- posts from the device side ----------------------------------------------------------

bool CDriver::PostControl(const CRQItem& item) {
    // A full and a closing queue both give false; callers that need the item to arrive have to
    // check this.
    return engine_->controlQueue.Push(item) == CRQQueue::kPushed;
}

void CDriver::PostRequestDone(int32_t result, CProcHead* request, bool counted) {
    // Stamped before the push, because the worker may pass the request on at once and CountStages
    // needs the chain's end time. A request may be null, and then the item carries only the
    // result.
    if (request)
        request->GetStages().chainEnd_ns = SteadyClock_ns();
    CRQItem item;
    item.code = CRQItem::kCaptureDone;
    item.first = ItemPointer(request);
    item.second = static_cast<uint64_t>(static_cast<int64_t>(result));
    item.counted = counted ? 1 : 0;
    PostControl(item);
}

void CDriver::PostRequestReturned(int32_t result, CProcHead* request, bool counted) {
    if (request)
        request->GetStages().chainEnd_ns = SteadyClock_ns();
    CRQItem item;
    // This code is the only difference from PostRequestDone; it tells the worker by which way the
    // request came back.
    item.code = CRQItem::kRequestReturned;
    item.first = ItemPointer(request);
    item.second = static_cast<uint64_t>(static_cast<int64_t>(result));
    item.counted = counted ? 1 : 0;
    PostControl(item);
}

bool CDriver::PostDeviceControl(int32_t code, uint64_t parameter, CEvent* completion) {
    CRQItem item;
    item.code = CRQItem::kDeviceControl;
    item.first = static_cast<uint64_t>(static_cast<int64_t>(code));
    item.second = parameter;
    // After a successful post the event must outlive the item. When false is returned the item was
    // not queued, so the caller must not wait for the event.
    item.completion = completion;
    return PostControl(item);
}

// ---- queries -----------------------------------------------------------------------------

int32_t CDriver::GetRequestCount() const {
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    return static_cast<int32_t>(engine_->requests.size());
}

int32_t CDriver::GetFreeRequestCount() const {
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    // A snapshot: other threads can take or return requests as soon as the lock is released.
    return static_cast<int32_t>(engine_->freeList.size());
}

CProcHead* CDriver::GetRequest(int32_t requestNumber) const {
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    if (requestNumber < 0 || requestNumber >= static_cast<int32_t>(engine_->requests.size()))
        return nullptr;
    // The engine keeps ownership. The lock covers only the lookup, so the pointer is good as long
    // as the request array keeps this entry.
    return engine_->requests[requestNumber].get();
}

CProcHead* CDriver::GetLayoutRequest() const {
    std::lock_guard<CCriticalSection> lock(engine_->layoutLock);
    return engine_->layoutRequest.get();
}

uint32_t CDriver::GetCurrentRequestLayoutList() const {
    std::lock_guard<CCriticalSection> lock(engine_->layoutLock);
    // Reads 0xFFFFFFFF as long as no list has been set for the layout request.
    return engine_->layoutRequestList;
}

} // namespace zk
