// The worker thread of a driver object: it hands queued requests to the
// device function object, turns finished ones into results, and executes
// resets and device controls. It is the only consumer of the request queue
// and the control queue, takes one item per wake-up and never holds a queue
// lock while it calls the device or the chain.
#include "driver/DeviceFuncObj.h"
#include "driver/DriverRequestEngine.h"
#include "driver/StoreLock.h"
#include "driver/StoreWriteList.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <exception>

namespace zk {
namespace {

// "The request couldn't be processed(internal error)".
constexpr int32_t kResultInternalError = static_cast<int32_t>(0x80000000u);
constexpr uint32_t kWorkerSlice_ms = 200;

CProcHead* ItemRequest(const CRQItem& item) {
    return reinterpret_cast<CProcHead*>(static_cast<uintptr_t>(item.first));
}

// Sets an item's completion event when the scope ends, however it ends.
class CompletionScope {
public:
    explicit CompletionScope(CEvent* event)
        : event_(event) {}
    ~CompletionScope() {
        if (event_)
            event_->set();
    }
    // The event is now someone else's to set.
    void Release() { event_ = nullptr; }
    CompletionScope(const CompletionScope&) = delete;
    CompletionScope& operator=(const CompletionScope&) = delete;

private:
    CEvent* event_;
};

} // namespace

// What the worker keeps for the life of the thread.
struct CDriver::ItemContext {
    WorkerCounters counters;
    CStoreWriteList writes;             // a finished request's values, written with one store call
    bool clearing = false;              // a reset waits for requests still in the device
    std::vector<CEvent*> pendingEvents; // completion events of resets waiting for the clearing
};

void CDriver::StartWorkerThread() {
    engine_->controlQueue.SetClosing(false);
    engine_->requestQueue.SetClosing(false);
    if (!engine_->worker.start(&CDriver::WorkerThreadEntry, 0, this)) {
        logWriter_->writeError("%s: ERROR!!! The worker thread could not be started.\n",
                               "zk::CDriver::StartWorkerThread");
        return;
    }
    engine_->worker.setPriority(5);
}

void CDriver::WaitForWorkerThreadEnd() {
    engine_->worker.clearRunningFlag();
    // Wakes the worker at once instead of at the end of its wait slice.
    CRQItem wake;
    wake.code = CRQItem::kRequestUnlocked;
    PostControl(wake);
    engine_->worker.stop(kInfinite);
}

bool CDriver::IsWorkerThreadRunning() const {
    return engine_->worker.isRunning();
}

unsigned int CDriver::WorkerThreadEntry(void* driver) {
    try {
        static_cast<CDriver*>(driver)->WorkerThread();
    } catch (...) {
        // Nothing may leave a thread entry; WorkerThread catches per item.
    }
    return 0;
}

int CDriver::WaitForQueueItem(uint32_t milliseconds, bool includeRequestQueue, CRQQueue*& queue) {
    CQueueEvent<CRQItem>& event = engine_->queueEvent;
    event.Reset();
    engine_->controlQueue.Arm();
    // Armed second, the request queue is the one recorded when both hold items.
    if (includeRequestQueue) {
        engine_->requestQueue.Arm();
        engine_->waitingForRequests.store(true, std::memory_order_release);
    }
    const int result = event.IsSignalled() ? kWaitSignalled : event.Wait(milliseconds);
    engine_->waitingForRequests.store(false, std::memory_order_release);
    queue = event.GetSignalledQueue();
    engine_->controlQueue.Disarm();
    engine_->requestQueue.Disarm();
    return result;
}

void CDriver::WorkerThread() {
    ItemContext context;
    while (engine_->worker.isRunning()) {
        try {
            const bool includeRequests =
                !context.clearing && (!deviceFuncObj_ || deviceFuncObj_->IsReadyForRequests());
            // An item that is already there is taken without arming the
            // queues and resetting the shared event; the request queue comes
            // first, as it would be the one recorded when both hold items.
            CRQItem item;
            if ((includeRequests && engine_->requestQueue.TryPop(item)) ||
                engine_->controlQueue.TryPop(item)) {
                HandleItem(item, context);
                continue;
            }
            CRQQueue* queue = nullptr;
            const int result = WaitForQueueItem(kWorkerSlice_ms, includeRequests, queue);
            if (result == kWaitSignalled) {
                // No queue recorded: a push's late wake-up, already served.
                if (queue && queue->TryPop(item))
                    HandleItem(item, context);
            } else if (context.counters.inProcess == 0) {
                ResetIdleStatistics();
            }
        } catch (const Ezk& e) {
            logWriter_->writeError("%s: ERROR!!! %s(%d)\n", "zk::CDriver::WorkerThread",
                                   e.getMessage().c_str(), e.getErrorCode());
        } catch (const std::exception& e) {
            logWriter_->writeError("%s: ERROR!!! %s\n", "zk::CDriver::WorkerThread", e.what());
        } catch (...) {
            logWriter_->writeError("%s: ERROR!!! Unknown exception\n", "zk::CDriver::WorkerThread");
        }
    }
    LeaveWorkerThread(context);
}

void CDriver::HandleItem(const CRQItem& item, ItemContext& context) {
    switch (item.code) {
    case CRQItem::kRequestQueued:
        if (CProcHead* request = ItemRequest(item))
            HandleRequestQueued(request, context);
        break;
    case CRQItem::kCaptureDone:
        if (ItemRequest(item))
            HandleCaptureDone(item, context);
        break;
    case CRQItem::kRequestReturned:
        if (ItemRequest(item))
            HandleRequestReturned(item, context);
        break;
    case CRQItem::kReset:
        HandleReset(item, context);
        break;
    case CRQItem::kDeviceControl: {
        CompletionScope completion(item.completion);
        const uint64_t parameter = item.second;
        SendDeviceControl(static_cast<int32_t>(static_cast<int64_t>(item.first)), &parameter, 1);
        break;
    }
    default: // kRequestUnlocked only wakes the worker
        break;
    }
}

void CDriver::SendDeviceControl(int32_t code, const uint64_t* parameters, int32_t count) {
    if (!deviceFuncObj_) {
        logWriter_->writeError("%s: ERROR!!! Invalid CDeviceFuncObj pointer.\n",
                               "zk::CDriver::SendDeviceControl");
        return;
    }
    try {
        deviceFuncObj_->DeviceControl(code, parameters, count);
    } catch (const Ezk& e) {
        logWriter_->writeError("%s: ERROR!!! %s failed(%s/%d)\n", "zk::CDriver::SendDeviceControl",
                               DeviceControlToString(code), e.getMessage().c_str(), e.getErrorCode());
    }
}

// ---- requests --------------------------------------------------------------------------

void CDriver::HandleRequestQueued(CProcHead* request, ItemContext& context) {
    request->SetState(rsCapturing, rsWaiting, true);
    ++context.counters.requestsReceived;
    ++context.counters.inProcess;
    if (!deviceFuncObj_) {
        // Without a device the request comes back at once instead of
        // staying in process for ever.
        logWriter_->writeError("%s: ERROR!!! Invalid CDeviceFuncObj pointer.\n", "zk::CDriver::WorkerThread");
        PostRequestDone(kResultInternalError, request, true);
        return;
    }
    const int32_t mode = request->GetRequestMode();
    try {
        if (mode == 3) // Trial
            deviceFuncObj_->ExecuteTrial(request);
        else
            deviceFuncObj_->Execute(request);
    } catch (...) {
        // The device did not take the request; it comes back as failed.
        logWriter_->writeError("%s: ERROR!!! Request %d could not be handed to the device.\n",
                               "zk::CDriver::WorkerThread", request->GetRequestNumber());
        PostRequestDone(kResultInternalError, request, true);
    }
}

// Collects what the capture produced. A store failure is logged: the request
// is still finished, so that it is never lost.
void CDriver::FinishRequestInfo(CProcHead* request, int32_t result, CStoreWriteList& writes) {
    try {
        request->CollectInfo(writes);
        request->IncrementLockCount();
        request->SetResult(result, writes);
        request->UpdateImageBufferProps();
    } catch (const Ezk& e) {
        logWriter_->writeError("%s: ERROR!!! Publishing request %d failed(%s/%d)\n",
                               "zk::CDriver::WorkerThread", request->GetRequestNumber(),
                               e.getMessage().c_str(), e.getErrorCode());
    }
    request->GetTimes().capture = request->GetCaptureStopWatch().elapsed();
}

void CDriver::WriteRequestValues(CProcHead* request, CStoreWriteList& writes) {
    if (writes.Empty())
        return;
    try {
        StoreLock storeLock;
        writes.Flush();
    } catch (const Ezk& e) {
        logWriter_->writeError("%s: ERROR!!! Publishing request %d failed(%s/%d)\n",
                               "zk::CDriver::WorkerThread", request->GetRequestNumber(),
                               e.getMessage().c_str(), e.getErrorCode());
    }
}

void CDriver::PostResult(CProcHead* request) {
    int32_t queue = 0;
    try {
        queue = ReadIntProperty(request->GetRequestControlBinding().resultQueue);
    } catch (const Ezk&) {
        queue = 0;
    }
    if (queue < 0 || queue >= static_cast<int32_t>(engine_->resultQueues.size())) {
        logWriter_->writeError("%s: ERROR!!! Result queue %d of request %d does not exist; using queue 0.\n",
                               "zk::CDriver::WorkerThread", queue, request->GetRequestNumber());
        queue = 0;
    }
    CRQItem item;
    item.code = CRQItem::kResultReady;
    item.first = static_cast<uint64_t>(request->GetRequestNumber());
    engine_->resultQueues[queue]->Push(item);
}

void CDriver::HandleCaptureDone(const CRQItem& item, ItemContext& context) {
    CProcHead* request = ItemRequest(item);
    const int32_t result = static_cast<int32_t>(static_cast<int64_t>(item.second));
    WorkerCounters& c = context.counters;
    FinishRequestInfo(request, result, context.writes);
    if (--c.inProcess == 0) {
        if (deviceFuncObj_) {
            try {
                deviceFuncObj_->OnAllRequestsProcessed();
            } catch (const Ezk& e) {
                logWriter_->writeError("%s: ERROR!!! %s(%d)\n", "zk::CDriver::WorkerThread",
                                       e.getMessage().c_str(), e.getErrorCode());
            }
        }
    } else if (c.inProcess < 0) {
        logWriter_->writeError(
            "%s: Internal error! The counter for requests being processed just became negative: "
            "%d.\n",
            "zk::CDriver::WorkerThread", c.inProcess);
    }
    ++c.resultsProduced;
    const bool deliver = !context.clearing;
    // Everything that reads the request happens before it is handed on: from
    // then on it may already be the application's again.
    try {
        UpdateStatistics(result, request, deliver && item.counted != 0, deliver, context.writes);
    } catch (const Ezk& e) {
        logWriter_->writeError("%s: ERROR!!! Updating the statistics failed(%s/%d)\n",
                               "zk::CDriver::WorkerThread", e.getMessage().c_str(), e.getErrorCode());
    }
    // Whatever the statistics left unwritten (they write it all unless they
    // failed first).
    WriteRequestValues(request, context.writes);
    request->SetState(rsReady, rsCapturing, true);
    if (deliver) {
        PostResult(request);
        return;
    }
    ProcHeadUnlock(request, request->GetRequestNumber());
    ++c.resultsDeleted;
    context.clearing = CheckEndOfClearQueue(context);
}

void CDriver::HandleRequestReturned(const CRQItem& item, ItemContext& context) {
    CProcHead* request = ItemRequest(item);
    FinishRequestInfo(request, static_cast<int32_t>(static_cast<int64_t>(item.second)), context.writes);
    WriteRequestValues(request, context.writes);
    // Only a Ready request can be unlocked again, so the application gets it
    // as one.
    request->SetState(rsReady, rsCapturing, true);
    if (!context.clearing) {
        PostResult(request);
        return;
    }
    ProcHeadUnlock(request, request->GetRequestNumber());
    context.clearing = CheckEndOfClearQueue(context);
}

// ---- reset ---------------------------------------------------------------------------------

void CDriver::HandleReset(const CRQItem& item, ItemContext& context) {
    CompletionScope completion(item.completion);
    const uint64_t parameters[2] = {item.first, item.second};
    SendDeviceControl(dcAbort, parameters, 2);
    ClearQueues(context);
    context.clearing = CheckEndOfClearQueue(context);
    if (context.clearing && item.completion) {
        // Set once the requests still in the device have come back.
        context.pendingEvents.push_back(item.completion);
        completion.Release();
    }
    StoreLock storeLock;
    memoryManager_.UpdateStatistics();
}

void CDriver::ClearQueues(ItemContext& context) {
    WorkerCounters& c = context.counters;
    CRQItem item;
    while (engine_->requestQueue.TryPop(item)) {
        ++c.itemsRemoved;
        CProcHead* request = ItemRequest(item);
        if (item.code != CRQItem::kRequestQueued || !request)
            continue;
        // The device hears of it while the request is still ours; the unlock
        // then releases its layout's buffer once.
        AbandonTakenRequest(request, true);
        ++c.requestsReceived;
        ++c.requestsDeleted;
    }
    for (const auto& queue : engine_->resultQueues) {
        while (queue->TryPop(item)) {
            if (item.code == CRQItem::kResultReady)
                ImageRequestUnlock(static_cast<uint32_t>(item.first));
            ++c.resultsDeleted;
        }
    }
}

bool CDriver::CheckEndOfClearQueue(ItemContext& context) {
    const WorkerCounters& c = context.counters;
    if (c.inProcess > 0)
        return true;
    // Waiters of the result queues learn that their wait was abandoned.
    for (const auto& queue : engine_->resultQueues)
        queue->Abort();
    for (CEvent* event : context.pendingEvents)
        event->set();
    context.pendingEvents.clear();
    logWriter_->writeWarning(
        "%s(%p): %d requests, %d results deleted, %d unfinished requests(%d other requests "
        "deleted)\n",
        "zk::CDriver::CheckEndOfClearQueue", static_cast<void*>(this), c.requestsDeleted, c.resultsDeleted,
        c.requestsReceived - c.resultsProduced - c.requestsDeleted, c.itemsRemoved - c.requestsDeleted);
    return false;
}

// ---- leaving -------------------------------------------------------------------------------

void CDriver::LeaveWorkerThread(ItemContext& context) {
    WorkerCounters& c = context.counters;
    engine_->controlQueue.SetClosing(true);
    engine_->requestQueue.SetClosing(true);
    CRQItem item;
    // Whoever posted a reset or a device control must not wait for ever.
    while (engine_->controlQueue.TryPop(item)) {
        if (item.completion)
            item.completion->set();
    }
    for (CEvent* event : context.pendingEvents)
        event->set();
    context.pendingEvents.clear();
    // Requests that never reached the device go back to the free list.
    while (engine_->requestQueue.TryPop(item)) {
        CProcHead* request = ItemRequest(item);
        if (item.code != CRQItem::kRequestQueued || !request)
            continue;
        try {
            AbandonTakenRequest(request, true);
            ++c.requestsReceived;
            ++c.requestsDeleted;
        } catch (const Ezk& e) {
            logWriter_->writeError("%s: ERROR!!! %s(%d)\n", "zk::CDriver::WorkerThread",
                                   e.getMessage().c_str(), e.getErrorCode());
        }
    }

    int32_t timedOut = 0, aborted = 0, incomplete = 0;
    double missing = 0.0;
    long long retransmits = 0;
    try {
        timedOut = ReadIntProperty(GetStatisticsProperty(5));
        aborted = ReadIntProperty(GetStatisticsProperty(6));
        incomplete = ReadIntProperty(GetStatisticsProperty(8));
        missing = ReadDoubleProperty(GetStatisticsProperty(9));
        retransmits = static_cast<long long>(ReadInt64Property(GetStatisticsProperty(10)));
    } catch (const Ezk&) {
        // The report goes out with what could be read.
    }
    logWriter_->writeLoggerMessage(
        "%s: Leaving thread. %d requests are lost (requests %d(%d deleted, statistics since last call to the "
        "'Reset' function of the statistics module: %d request timed out, %d aborted, %d incomplete(about "
        "%.3f%% "
        "of missing data within these requests), %lld retransmit commands issued), results %d(%d deleted))\n",
        "zk::CDriver::WorkerThread", c.requestsReceived - c.requestsDeleted - c.resultsProduced,
        c.requestsReceived, c.requestsDeleted, timedOut, aborted, incomplete, missing, retransmits,
        c.resultsProduced, c.resultsDeleted);
}

} // namespace zk
