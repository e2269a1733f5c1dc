// The base of every host-side image filter.
//
// A filter turns the request's current layout into the layout that goes on
// down the chain: in place, or into an output buffer it installs for the
// request (OutputBuffer below). Execute is the one entry point of the chain:
// it checks the input, runs DoExecute and turns every outcome into one of
// the results of TImageProcessingResult; a zk::Ezk never leaves it.
//
// Pixel routines split their region into line blocks (CalculateThreadCount)
// and run them with ForEachLineBlock, which keeps every failure inside the
// OpenMP region and raises the first one as EImageProcessing afterwards.
//
// Thread safety: a filter belongs to one request at a time; Execute and
// DoExecute run on the thread that processes it. The line blocks of one
// call run on the OpenMP team and write disjoint lines.
#pragma once

#include "driver/ImageLayout.h"
#include "driver/ProcHead.h"
#include "filters/EFilter.h"
#include "filters/FltSkippedBufferStatistics.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zk {

class CDriver;
class CProcHead;

struct ThreadBlockInfo {
    int blockCount = 1;
    int linesPerBlock = 0;
    int linesInLastBlock = 0;
};

// The number of processors, asked of the OpenMP run time once per process
// (safe when several threads ask first at once); null only when it could
// not be allocated, and then asked again on the next call.
int* GetProcessorCount();

// "ibpf..." for a format value; the number for a value that is no format.
std::string PixelFormatName(int pixelFormat);

// The outcome of one line block: 0, or the failing primitive's status and
// name.
struct LineBlockStatus {
    int status = 0;
    const char* call = nullptr;
};

// Checks a primitive's status: LineBlockStatus{} on success.
inline LineBlockStatus Ipp(int status, const char* call) {
    return status == 0 ? LineBlockStatus{} : LineBlockStatus{status, call};
}

class CFltBase {
public:
    CFltBase(const std::string& name, bool active);
    CFltBase(const CFltBase&) = delete;
    CFltBase& operator=(const CFltBase&) = delete;

    // ---- virtual slots ---------------------------------------------------------
    // The pixel work; returns the layout that goes on down the chain.
    virtual CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) = 0;
    // True for any format when none is registered; false for a null layout.
    virtual bool IsInputFormatSupported(const CImageLayout2D* layout) const;
    virtual ~CFltBase();
    // Whether DoExecute writes into a buffer of its own.
    virtual bool NeedsOutputBuffer() const = 0;
    // An override may only narrow it: never true for an inactive filter.
    virtual bool IsActive() const { return active_; }

    // Runs the filter on `input`; `result` receives the outcome (the caller
    // presets Skipped). Returns the layout for the next step. An inactive
    // filter is answered here, without a call.
    CImageLayout2D* Execute(CDriver* driver, CProcHead* request, CImageLayout2D* input, int32_t& result) {
        if (!active_) {
            result = iprNotActive;
            return input;
        }
        return ExecuteActive(driver, request, input, result);
    }

    const std::string& GetName() const { return name_; }
    int GetOutputFormat() const { return outputFormat_; }
    // 0 is stored as Mono8; the own output layout takes `format` as given,
    // 0 x 0, and becomes the current output. Asked again for the format it
    // already holds, with the own layout as the last call left it, nothing
    // would change: the filter's fields stay untouched for the thread that
    // runs it.
    void SetOutputFormat(int format) {
        if (ownOutputSetTo_ != format || currentOutput_ != &ownOutput_)
            ResetOwnOutput(format);
    }
    // Returns NeedsOutputBuffer: the request needs one more buffer then.
    // Writes the field only when it changes: a request's Prepare sets it
    // every time, and another thread reads it when it runs the filter.
    bool SetActive(bool active) {
        if (active_ != active)
            active_ = active;
        return NeedsOutputBuffer();
    }

    // Throws EInvalidInputFormat (the filter's name) for a null layout and,
    // after releasing the layout's buffer, for a format that is not
    // registered (with none registered, every format).
    void CheckInputFormat(CImageLayout2D* layout) const;
    void AddSupportedFormat(int format);
    // The registered formats, best first for `wanted`; kept until another
    // wanted format is asked for.
    const std::vector<int>& GetFormatPreferenceList(int wanted);
    // The first entry of `list` with the channel bit depth of `format`, else
    // the candidate of the comparison described in the implementation.
    static size_t FindClosestBitDepthFormat(const std::vector<int>& list, int format);

    void SetSkippedBufferStatistics(CFltSkippedBufferStatistics* statistics) { statistics_ = statistics; }
    CFltSkippedBufferStatistics* GetSkippedBufferStatistics() const { return statistics_; }
    CImageLayout2D& GetOwnOutputLayout() {
        ownOutputSetTo_ = kNoFormatSet;
        return ownOutput_;
    }
    CImageLayout2D* GetCurrentOutput() const {
        ownOutputSetTo_ = kNoFormatSet;
        return currentOutput_;
    }
    void SetCurrentOutput(CImageLayout2D* layout) { currentOutput_ = layout; }
    const std::set<int>& GetSupportedFormats() const { return supported_; }

    // ---- line blocks ---------------------------------------------------------------
    // The line blocks for a region: one block on one processor or below
    // 32768 pixels, otherwise a multiple of the OpenMP team, at most 32.
    static void CalculateThreadCount(int processorCount, ThreadBlockInfo& blocks, int width, int height);
    // The same for a given team size (what CalculateThreadCount does after
    // asking the team).
    static void CalculateThreadBlocks(int teamSize, ThreadBlockInfo& blocks, int width, int height);
    // Runs body(firstLine, lineCount) for each line block of the region on
    // the OpenMP team. A failing status or an exception of a block ends
    // nothing early but is raised after the region as EImageProcessing
    // under `function` (the first failing block's).
    template <class Body>
    static void ForEachLineBlock(const char* function, int width, int height, Body body) {
        RunLineBlocks(function, width, height, &CallBody<Body>, &body);
    }

    // ---- errors ------------------------------------------------------------------------
    [[noreturn]] static void RaiseInternalException(const std::string& function, const std::string& info);
    [[noreturn]] static void RaiseInternalExceptionWithCode(const std::string& function, int code,
                                                            const std::string& info);
    [[noreturn]] static void ThrowImageProcessingException(const std::string& message);

protected:
    // The output buffer of one DoExecute: installed in the current output
    // (which the driver may redirect to the request's own buffer) with one
    // user counted; released again when the guard goes away without
    // Commit, whatever exception left DoExecute.
    class OutputBuffer {
    public:
        // `bufferKind` 0 takes heap memory, 1 a block of the driver's pool.
        OutputBuffer(CFltBase& filter, CDriver* driver, CProcHead* request, int pixelFormat, int width,
                     int height, int bufferKind = 0);
        ~OutputBuffer();
        OutputBuffer(const OutputBuffer&) = delete;
        OutputBuffer& operator=(const OutputBuffer&) = delete;
        CImageLayout2D* Layout() const { return layout_; }
        // The output goes on down the chain.
        CImageLayout2D* Commit() {
            committed_ = true;
            return layout_;
        }

    private:
        CImageLayout2D* layout_ = nullptr;
        bool committed_ = false;
    };

private:
    using BlockFn = LineBlockStatus (*)(void* context, int firstLine, int lineCount);
    template <class Body>
    static LineBlockStatus CallBody(void* context, int firstLine, int lineCount) {
        return (*static_cast<Body*>(context))(firstLine, lineCount);
    }
    static void RunLineBlocks(const char* function, int width, int height, BlockFn fn, void* context);
    void ResetOwnOutput(int format);
    CImageLayout2D* ExecuteActive(CDriver* driver, CProcHead* request, CImageLayout2D* input,
                                  int32_t& result);

    static constexpr int kNoFormatSet = -0x7FFFFFFF;

    CImageLayout2D ownOutput_;
    // The format of the last SetOutputFormat while nothing has reached the
    // own layout since (no DoExecute, no access to the layout); another
    // call with that format then changes nothing.
    mutable int ownOutputSetTo_ = kNoFormatSet;
    std::string name_;
    int outputFormat_ = 0;
    int cachedWantedFormat_ = 0;
    std::set<int> supported_;
    std::vector<int> mono8_, mono16_, colour8_, colour16_, planar_;
    std::vector<int> preference_;
    bool active_;
    CFltSkippedBufferStatistics* statistics_ = nullptr;
    CImageLayout2D* currentOutput_ = nullptr;
};

} // namespace zk
