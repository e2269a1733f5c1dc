// What one processing step reports about buffers its filters skipped for an
// unsupported pixel format: an error line per change of format, and one
// summary line when a supported buffer follows or the step goes away.
//
// Shared by the filters of all settings of one step; used from the thread
// that processes the requests, without a lock.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

class LogMsgWriter;

class CFltSkippedBufferStatistics {
public:
    CFltSkippedBufferStatistics(LogMsgWriter* logWriter, const std::string& stepName);
    ~CFltSkippedBufferStatistics();
    CFltSkippedBufferStatistics(const CFltSkippedBufferStatistics&) = delete;
    CFltSkippedBufferStatistics& operator=(const CFltSkippedBufferStatistics&) = delete;

    void Update(int pixelFormat, bool supported);
    // Logs the summary of the buffers skipped since the last report.
    void ReportSkipped();

    int GetLastSkippedFormat() const { return lastSkippedFormat_; }
    std::int64_t GetSkippedCount() const { return skippedCount_; }
    const std::string& GetStepName() const { return stepName_; }

private:
    LogMsgWriter* logWriter_;
    std::string stepName_;
    int lastSkippedFormat_ = 0;
    std::int64_t skippedCount_ = 0;
};

} // namespace zk
