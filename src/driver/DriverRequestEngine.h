// The state of a driver object's request engine: the request array and the
// free list, the layout request, the request, control and result queues
// with their shared event, the worker thread and the statistics. Only the
// driver object's own sources include this header.
//
// Locks, in the order they are taken:
//   freeListLock  guards requests, freeList and the requests' list handles;
//                 taken across GetFreeRequest, ImageRequestConfigure,
//                 ImageRequestUnlock and UpdateRequestArray (recursive);
//   a request's own lock (CProcHead::SetState);
//   a queue's lock.
// layoutLock guards the layout request and is independent of them. The
// store's library-wide lock comes before statisticsLock and before any
// request lock.
#pragma once

#include "driver/Driver.h"
#include "driver/FramePeriodEstimator.h"
#include "driver/ProcHead.h"
#include "driver/Queue.h"
#include "driver/RQItem.h"
#include "foundation/CCriticalSection.h"
#include "foundation/CThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zk {

using CRQQueue = CQueue<CRQItem>;

// What the worker counts for the life of the thread.
struct WorkerCounters {
    int32_t requestsReceived = 0; // items 7 handled plus queued requests deleted by a reset
    int32_t requestsDeleted = 0;  // queued requests deleted by a reset
    int32_t resultsProduced = 0;  // items 5 handled
    int32_t resultsDeleted = 0;   // results unlocked by a reset instead of being delivered
    int32_t itemsRemoved = 0;     // items a reset took from the request queue
    int32_t inProcess = 0;        // items 7 handled minus items 5 handled
};

// The statistics the worker keeps beside the estimator.
struct StatisticsState {
    CFramePeriodEstimator estimator;
    uint64_t averageBufferSize = 0;
    uint32_t frames = 0;
    uint32_t errors = 0;
    uint32_t timeouts = 0;
    uint32_t aborts = 0;
    uint32_t incomplete = 0;
    double missingDataAverage = 0.0;
};

class CDriver::RequestEngine {
public:
    RequestEngine()
        : requestQueue(CDriver::kQueueBound, &queueEvent)
        , controlQueue(CDriver::kQueueBound, &queueEvent) {}

    CQueueEvent<CRQItem> queueEvent;
    CRQQueue requestQueue;
    CRQQueue controlQueue;
    // True while the worker waits with the request queue armed: it takes the
    // next queued request without being woken by an unlock, so unlocking
    // posts no request-unlocked item then.
    std::atomic<bool> waitingForRequests{false};
    std::vector<std::unique_ptr<CRQQueue>> resultQueues;

    mutable CCriticalSection freeListLock;
    std::vector<std::unique_ptr<CProcHead>> requests; // by request number
    std::vector<CProcHead*> freeList;                 // oldest first
    std::vector<uint32_t> requestLists;               // "Entry n" of each request

    CCriticalSection layoutLock;
    std::unique_ptr<CProcHead> layoutRequest;
    uint32_t layoutRequestList = 0xFFFFFFFFu;

    // The list id of "ImageRequestCtrl", looked up on first use.
    std::atomic<uint32_t> requestCtrlListId{0xFFFFFFFFu};

    CThread worker;
    std::atomic<uint32_t> sequence{0};

    // Written by the worker and by ResetStatistics, under the store's lock.
    std::mutex statisticsLock;
    StatisticsState statistics;

    std::atomic<int32_t> imageProcessingOptimization{1};
    std::atomic<int32_t> imageProcessingMode{0};
};

} // namespace zk
