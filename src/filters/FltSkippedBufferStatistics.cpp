/*
 * Keeps the log short when a filter passes buffers on unprocessed: Update logs an error when the
 * skipped format changes and otherwise only counts, and ReportSkipped logs the total once a
 * supported buffer arrives or the object is destroyed.
 */
#include "filters/FltSkippedBufferStatistics.h"

#include "filters/FltBase.h"
#include "foundation/LogMsgWriter.h"

namespace zk {

CFltSkippedBufferStatistics::CFltSkippedBufferStatistics(LogMsgWriter* logWriter, const std::string& stepName)
    : logWriter_(logWriter)
    , stepName_(stepName) {}

// Reports a run that is still open, so a non-null log writer must outlive this object.
CFltSkippedBufferStatistics::~CFltSkippedBufferStatistics() {
    ReportSkipped();
}

void CFltSkippedBufferStatistics::Update(int pixelFormat, bool supported) {
    if (supported) {
        ReportSkipped();
        return;
    }
    if (pixelFormat != lastSkippedFormat_) {
        if (logWriter_)
            logWriter_->writeError(
                "Pixel format '%s' is not supported by filter '%s'. Processing of buffers using "
                "this format will be skipped by this particular filter and will be forwarded to "
                "the next filter in line!\n",
                PixelFormatName(pixelFormat).c_str(), stepName_.c_str());
        lastSkippedFormat_ = pixelFormat;
    }
    ++skippedCount_;
}

void CFltSkippedBufferStatistics::ReportSkipped() {
    if (skippedCount_ <= 0)
        return;
    if (logWriter_)
        logWriter_->writeInformation(
            "%lld buffer%s with pixel format '%s' have been skipped by filter '%s'!\n",
            static_cast<long long>(skippedCount_), skippedCount_ > 1 ? "s" : "",
            PixelFormatName(lastSkippedFormat_).c_str(), stepName_.c_str());
    // Clearing the format as well as the count makes the next skipped buffer log its error again,
    // even for the same format.
    skippedCount_ = 0;
    lastSkippedFormat_ = 0;
}

} // namespace zk
