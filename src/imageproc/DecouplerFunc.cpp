/*
 * Requests pass from the capture thread to a worker through a locked queue, and the worker then
 * runs the later steps. A refused request takes a shorter route: it is marked failed and goes to
 * the bypass element on the caller's thread. Stopping ends the worker loop first, and only then is
 * the queue closed and emptied.
 */
#include "imageproc/DecouplerFunc.h"

#include "driver/Driver.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "imageproc/BufferFunc.h"

#include <mutex>

namespace zk {

// ---- queue ------------------------------------------------------------------------------

CDecouplerFunc::CRequestQueue::CRequestQueue()
    : event_(true, false) {}

int CDecouplerFunc::CRequestQueue::Push(CProcHead* request) {
    CCriticalSectionLock guard(lock_);
    if (items_.size() >= maximum_)
        return kFull;
    if (closing_)
        return kClosing;
    items_.push_back(request);
    event_.set();
    return kPushed;
}

int CDecouplerFunc::CRequestQueue::Pop(uint32_t timeout_ms, CProcHead*& request) {
    std::unique_lock<CCriticalSection> guard(lock_);
    while (items_.empty()) {
        // The reset happens under the lock that Push holds while setting the event, so a push
        // arriving after the unlock ends the wait at once.
        event_.reset();
        guard.unlock();
        const int waited = event_.waitFor(timeout_ms);
        // A failed wait becomes 0, which leaves 1 as the only result that means a request was
        // taken out.
        if (waited != kWaitSignalled)
            return waited == kWaitFailed ? 0 : waited;
        guard.lock();
    }
    request = items_.front();
    items_.pop_front();
    return 1;
}

void CDecouplerFunc::CRequestQueue::Close() {
    CCriticalSectionLock guard(lock_);
    closing_ = true;
}

size_t CDecouplerFunc::CRequestQueue::Size() const {
    CCriticalSectionLock guard(lock_);
    return items_.size();
}

// ---- step ---------------------------------------------------------------------------------

CDecouplerFunc::CDecouplerFunc(CDriver* driver, CFuncObj* bypass)
    : CImageProcFunc(driver, "Decoupler", slImageProcessing)
    , bypass_(bypass) {
    if (!thread_.start(&CDecouplerFunc::WorkerEntry, 0, this))
        GetLogWriter()->writeError("%s: ERROR! The processing thread could not be started.\n",
                                   "zk::CDecouplerFunc::CDecouplerFunc");
}

CDecouplerFunc::~CDecouplerFunc() {
    Stop();
}

void CDecouplerFunc::Close() {
    Stop();
}

void CDecouplerFunc::Stop() {
    thread_.stop(kInfinite);
    // Without a worker (it could not start, or it ended) nothing may be
    // queued any more.
    queue_.Close();
}

unsigned int CDecouplerFunc::WorkerEntry(void* self) {
    static_cast<CDecouplerFunc*>(self)->Work();
    return 0;
}

int32_t CDecouplerFunc::Execute(CProcHead* request) {
    if (queue_.Push(request) == CRequestQueue::kPushed)
        return 0; // the request belongs to the worker from here on
    {
        CCriticalSectionLock guard(request->GetLock());
        request->SetImageProcessingResult(GetChainIndex(), iprFailed);
    }
    // Refused after stop: the request still goes back to the application,
    // as a failed one, through the buffer step.
    if (request->GetResult() == 0)
        request->SetResult(CBufferFunc::kResultInternalError);
    if (bypass_)
        bypass_->Execute(request);
    return kRefused;
}

void CDecouplerFunc::Work() {
    // Pop gives up after 100 ms on an empty queue, so the running flag is looked at again even
    // when no request arrives.
    while (thread_.isRunning()) {
        CProcHead* request = nullptr;
        if (queue_.Pop(kPopTimeout_ms, request) != 1 || !request)
            continue;
        {
            CCriticalSectionLock guard(request->GetLock());
            request->SetImageProcessingResult(GetChainIndex(), iprApplied);
        }
        // A calibration must see its image, whatever waits behind it.
        if (!request->IsCalibrationRequest() && GetDriver()->GetImageProcessingMode() == 1 && bypass_ &&
            queue_.Size() > 0) {
            // Size no longer counts the request just popped. With three waiting, the first two are
            // by-passed and the third is processed.
            bypass_->Execute(request);
            continue;
        }
        ExecuteNext(request);
    }
    // Closing comes before draining: Push refuses from here on, so the loop below meets a queue
    // that can only shrink.
    queue_.Close();
    CProcHead* request = nullptr;
    while (queue_.Pop(0, request) == 1) {
        ExecuteNext(request);
        request = nullptr;
    }
}

} // namespace zk
