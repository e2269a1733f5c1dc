// The acquisition statistics of a driver object: frame rate and bandwidth
// from the frame-period estimator, the counters by result and the times a
// request spent in the driver, published in "Statistics" for every request
// the worker finishes.
#include "driver/DriverRequestEngine.h"
#include "driver/StoreLock.h"
#include "driver/StoreWriteList.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

namespace zk {
namespace {

// Positions of the values in "Statistics".
enum StatisticsEntry : size_t {
    // These are positions in the list, not free numbers. LeaveWorkerThread reads 5, 6, 8 and 9 as
    // plain numbers, so a change here has to be made there too.
    kFramesPerSecond = 1,
    kBandwidthConsumed = 2,
    kFrameCount = 3,
    kErrorCount = 4,
    kTimedOutRequestsCount = 5,
    kAbortedRequestsCount = 6,
    kFramesIncompleteCount = 8,
    kMissingDataAverage_pc = 9,
    kQueueTime_s = 12,
    kCaptureTime_s = 13,
    kImageProcTime_s = 14,
    kFormatConvertTime_s = 15
};

// Results of a request (the "Result" property).
constexpr int32_t kResultOK = 0;
constexpr int32_t kResultTimeout = 1;
constexpr int32_t kResultAborted = 3;
constexpr int32_t kResultIncomplete = 4;

// The caller holds the statistics lock, as this helper takes none. An average size of 2000000 and
// a period of 0.02 give 2000000 * 50 / 1000 = 100000. A period of 0 means no rate is known yet and
// gives 0 instead of a division by zero.
double Bandwidth(const StatisticsState& s) {
    const double period = s.estimator.GetPeriod();
    return period != 0.0 ? static_cast<double>(s.averageBufferSize) * (1.0 / period) / 1000.0 : 0.0;
}

double FramesPerSecond(const StatisticsState& s) {
    const double period = s.estimator.GetPeriod();
    return period != 0.0 ? 1.0 / period : 0.0;
}

} // namespace

// Gathers the new values in the write list under the statistics lock and sends them to the store
// once that lock is released.
void CDriver::UpdateStatistics(int32_t result, CProcHead* request, bool counted, bool delivered,
                               CStoreWriteList& writes) {
    // Taken before the statistics lock, as in ResetIdleStatistics. Two threads that took the pair
    // in opposite orders could block each other for ever.
    StoreLock storeLock;
    {
        std::lock_guard<std::mutex> lock(engine_->statisticsLock);
        StatisticsState& s = engine_->statistics;
        // Aborted and failed requests, and those dropped during a reset, would distort the frame
        // rate and the average size.
        if (delivered && result != kResultAborted && result >= 0) {
            // A time stamp below 1 is none: the request's default is -1.
            const int64_t stamp = request->GetTimeStamp_us();
            s.estimator.Update(stamp > 0 ? static_cast<uint64_t>(stamp) : 0,
                               static_cast<uint64_t>(request->GetFrameID()));
            const uint64_t size = request->GetDataSize();
            // A moving average in which the newest size weighs one fifth: an average of 1000 and a
            // size of 1500 give (1500 + 4000) / 5 = 1100. An average of 0 means none yet, so the
            // first size is taken whole.
            s.averageBufferSize = s.averageBufferSize == 0 ? size : (size + 4 * s.averageBufferSize) / 5;
        }
        writes.Double(GetStatisticsProperty(kFramesPerSecond), FramesPerSecond(s));
        writes.Double(GetStatisticsProperty(kBandwidthConsumed), Bandwidth(s));
        writes.Int(GetStatisticsProperty(kFrameCount), static_cast<int32_t>(++s.frames));
        const RequestTimes& times = request->GetTimes();
        writes.Double(GetStatisticsProperty(kQueueTime_s), times.queue);
        writes.Double(GetStatisticsProperty(kCaptureTime_s), times.capture);
        writes.Double(GetStatisticsProperty(kImageProcTime_s), times.imageProc);
        writes.Double(GetStatisticsProperty(kFormatConvertTime_s), times.formatConvert);
        // A timeout or an incomplete frame raises this counter as well as its own below.
        if (counted && result != kResultOK)
            writes.Int(GetStatisticsProperty(kErrorCount), static_cast<int32_t>(++s.errors));
        if (result == kResultTimeout) {
            writes.Int(GetStatisticsProperty(kTimedOutRequestsCount), static_cast<int32_t>(++s.timeouts));
        } else if (result == kResultAborted) {
            writes.Int(GetStatisticsProperty(kAbortedRequestsCount), static_cast<int32_t>(++s.aborts));
        } else if (result == kResultIncomplete) {
            const double missing = request->GetMissingData_pc();
            if (missing >= 0.0) {
                // The mean needs the number of earlier incomplete frames, so the counter is raised
                // afterwards. Two frames averaging 10 and a new value of 40 give (10 * 2 + 40) / 3
                // = 20. A negative value leaves the mean alone, but the frame is still counted.
                const double n = static_cast<double>(s.incomplete);
                s.missingDataAverage = (s.missingDataAverage * n + missing) / (n + 1.0);
                writes.Double(GetStatisticsProperty(kMissingDataAverage_pc), s.missingDataAverage);
            }
            writes.Int(GetStatisticsProperty(kFramesIncompleteCount), static_cast<int32_t>(++s.incomplete));
        }
    }
    // The request's own values and the statistics in one store call, outside
    // the statistics lock (a changed method may ask for the statistics).
    writes.Flush();
    // Outside the statistics lock: the hook may ask for the statistics.
    UpdateDeviceStatistics(result, request, false);
    memoryManager_.UpdateStatistics();
}

void CDriver::ResetIdleStatistics() {
    {
        // A first look without the store lock, because the worker comes here after each idle wait
        // and mostly has nothing to do.
        std::lock_guard<std::mutex> lock(engine_->statisticsLock);
        if (!engine_->statistics.estimator.IsIdle())
            return;
    }
    StoreLock storeLock;
    std::lock_guard<std::mutex> lock(engine_->statisticsLock);
    StatisticsState& s = engine_->statistics;
    // Asked again, since the state may have changed between the two locks.
    if (!s.estimator.IsIdle())
        return;
    // Just the rate is forgotten; the counters and the average size stay.
    s.estimator.Clear();
    WriteDoubleProperty(GetStatisticsProperty(kFramesPerSecond), 0.0);
    WriteDoubleProperty(GetStatisticsProperty(kBandwidthConsumed), Bandwidth(s));
}

// Clears the values in memory and leaves the published properties to the caller. The lock is free
// again on return, before ResetStatistics calls the device hook.
void CDriver::ResetStatisticsValues() {
    std::lock_guard<std::mutex> lock(engine_->statisticsLock);
    StatisticsState& s = engine_->statistics;
    s.estimator.Clear();
    s.frames = s.errors = s.timeouts = s.aborts = s.incomplete = 0;
    s.averageBufferSize = 0;
    s.missingDataAverage = 0.0;
}

int32_t CDriver::ResetStatistics(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    try {
        StoreLock storeLock;
        ResetStatisticsValues();
        UpdateDeviceStatistics(0, nullptr, true);
        // Every value of the list reads 0 afterwards, also those that other
        // parts of the driver add.
        for (uint32_t h = GetFirstChild(statistics_); h != kInvalidHandle && IsComponentValid(h);
             h = GetNextSibling(h)) {
            // The type includes the kind of value, which selects the matching write. Entries of
            // other types, such as texts, keep their content.
            switch (GetComponentType(h)) {
            case ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT32:
                WriteIntProperty(h, 0);
                break;
            case ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_DOUBLE:
                WriteDoubleProperty(h, 0.0);
                break;
            case ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT64:
                WriteInt64Property(h, 0);
                break;
            default:
                break;
            }
        }
        return 0;
    } catch (const Ezk& e) {
        const std::string text =
            FormatString("Failed reset statistical data(%s/%d)", e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::ResetStatistics", 3488, text.c_str());
        zkPropLib::SetLastError(e.getErrorCode(), text.c_str());
        return e.getErrorCode();
    }
}

// Computed from the current state, not read back from the published property.
double CDriver::GetBandwidthConsumed() const {
    std::lock_guard<std::mutex> lock(engine_->statisticsLock);
    return Bandwidth(engine_->statistics);
}

double CDriver::GetFramePeriod() const {
    std::lock_guard<std::mutex> lock(engine_->statisticsLock);
    return engine_->statistics.estimator.GetPeriod();
}

} // namespace zk
