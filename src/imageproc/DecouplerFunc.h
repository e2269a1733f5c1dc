// The decoupler ("Decoupler"): the first element behind the device when the
// device allows user-controlled image processing. Its Execute only queues
// the request; a worker thread of its own runs the rest of the chain for
// each request, one at a time, in queue order. In the driver's
// "ProcessLatestOnly" mode a request that is not the latest one waiting is
// handed straight to the buffer step, unprocessed, unless a calibration uses
// it.
//
// Life cycle:
//
//   constructed --(worker started)--> open --Close/destructor--> closing
//                                                  |
//                            worker drains the queue (full processing), ends
//
// Once closing, Execute refuses a request: "Failed" is recorded for the
// decoupler, the request is posted through the buffer step with an internal
// error (so the application gets it back), and -2124 is returned.
//
// Thread safety: Execute runs on the thread that delivers captured requests
// and never touches a request after it was queued; everything behind the
// decoupler runs on its worker. The queue is guarded by its own critical
// section and wakes the worker through its event.
#pragma once

#include "foundation/CCriticalSection.h"
#include "foundation/CThread.h"
#include "foundation/SyncObjects.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>
#include <deque>
#include <limits>

namespace zk {

class CDecouplerFunc : public CImageProcFunc {
public:
    static constexpr int32_t kRefused = -2124;
    static constexpr uint32_t kPopTimeout_ms = 100;

    // A first-in first-out queue of requests with a wake-up event.
    class CRequestQueue {
    public:
        static constexpr int kPushed = 0;
        static constexpr int kFull = -1;
        static constexpr int kClosing = -2;

        CRequestQueue();
        // kPushed, kFull or kClosing (nothing queued then).
        int Push(CProcHead* request);
        // 1 with the first request taken out, or the wait's result once
        // `timeout_ms` passed with the queue empty.
        int Pop(uint32_t timeout_ms, CProcHead*& request);
        void Close();
        size_t Size() const;

    private:
        std::deque<CProcHead*> items_;
        mutable CCriticalSection lock_;
        uint64_t maximum_ = std::numeric_limits<uint64_t>::max();
        CEvent event_;
        bool closing_ = false;
    };

    // `bypass` receives the requests skipped in "ProcessLatestOnly" (the
    // buffer step; may be null). The worker starts at once.
    CDecouplerFunc(CDriver* driver, CFuncObj* bypass);
    ~CDecouplerFunc() override;

    int32_t Execute(CProcHead* request) override;
    // No per-request data.
    CFuncObjData* CreateData() override { return nullptr; }
    // Cleanup: stops the worker, which drains the queue first.
    void Close() override;

    // For tests: whether the worker's running flag is still set, and the
    // number of requests waiting.
    bool IsWorkerRunning() const { return thread_.isRunning(); }
    size_t GetWaitingCount() const { return queue_.Size(); }

private:
    static unsigned int WorkerEntry(void* self);
    void Work();
    void Stop();

    CThread thread_;
    CRequestQueue queue_;
    CFuncObj* bypass_;
};

} // namespace zk
