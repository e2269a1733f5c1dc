/*
 * Provides the frame in which image filters run. ExecuteActive decides whether a filter handles an
 * input, calls its DoExecute and turns a zk::Ezk into a logged failure that hands the input back.
 * For the filter's own use there are format lists ordered by preference, an output buffer that is
 * released unless committed, and RunLineBlocks, which spreads an image over threads in blocks of
 * lines. A failure inside a block is held until all blocks are done and then raised as
 * EImageProcessing, which ExecuteActive catches if it was raised within DoExecute.
 */
#include "filters/FltBase.h"

#include "driver/Driver.h"
#include "driver/ProcHead.h"
#include "driver/TreeUtilities.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>

namespace zk {
namespace {

// Images with fewer pixels than this stay in one block; 256 x 128 is the smallest of its width
// that may be split.
constexpr std::int64_t kPixelsPerBlock = 32768;
// Also the size of the per-block arrays in RunLineBlocks, so the block count must not exceed it.
constexpr int kMaxBlocks = 32;
#if defined(ZK_SANITIZER_THREAD)
// ThreadSanitizer does not see the synchronisation inside libgomp and would
// report its hand-over of the block results; the sanitizer build runs the
// blocks on the calling thread.
constexpr bool kParallelBlocks = false;
#else
constexpr bool kParallelBlocks = true;
#endif

// The depth of channel 0 stands for the whole format.
int Depth(int format) {
    return CImageLayout2D::GetChannelBitDepth(format, 0);
}

enum class FormatClass { None, Mono8, Mono16, Planar, Colour8, Colour16 };

// The order of the tests matters: one channel makes a format mono before planarity is asked, and
// planar formats form one class whatever their depth. Depths from 9 bits up count as 16-bit, so a
// 10-bit mono format is Mono16.
FormatClass ClassOf(int format) {
    if (format == ibpfRaw)
        return FormatClass::None;
    try {
        if (CImageLayout2D::GetChannelCount(format) == 1)
            return Depth(format) < 9 ? FormatClass::Mono8 : FormatClass::Mono16;
        if (CImageLayout2D::IsPlanarFormat(format))
            return FormatClass::Planar;
        return Depth(format) < 9 ? FormatClass::Colour8 : FormatClass::Colour16;
    } catch (const Ezk&) {
        // Auto or a value that is no format: no preference.
        return FormatClass::None;
    }
}

} // namespace

// Creates the count once: the release store pairs with the acquire load, so a thread that sees the
// pointer also sees the number behind it. The integer is never freed. If its allocation fails the
// result is null and the next call tries again; callers must handle null.
int* GetProcessorCount() {
    static std::atomic<int*> count{nullptr};
    static std::mutex creation;
    if (int* p = count.load(std::memory_order_acquire))
        return p;
    std::lock_guard<std::mutex> guard(creation);
    if (!count.load(std::memory_order_relaxed))
        count.store(new (std::nothrow) int(omp_get_num_procs()), std::memory_order_release);
    return count.load(std::memory_order_acquire);
}

// Falls back to the number for an unknown format, because ExecuteActive builds a log line with it
// outside its try block.
std::string PixelFormatName(int pixelFormat) {
    try {
        return CImageLayout2D::GetPixelFormatAsString(pixelFormat);
    } catch (const Ezk&) {
        return FormatString("%d", pixelFormat);
    }
}

CFltBase::CFltBase(const std::string& name, bool active)
    : ownOutput_(ibpfMono8)
    , name_(name)
    , active_(active) {}

CFltBase::~CFltBase() = default;

// A filter that registered no formats accepts everything, even a null layout. CheckInputFormat
// differs: with an empty set it refuses every format.
bool CFltBase::IsInputFormatSupported(const CImageLayout2D* layout) const {
    if (supported_.empty())
        return true;
    if (!layout)
        return false;
    return supported_.count(layout->GetPixelFormat()) != 0;
}

CImageLayout2D* CFltBase::ExecuteActive(CDriver* driver, CProcHead* request, CImageLayout2D* input,
                                        int32_t& result) {
    if (!IsActive()) {
        result = iprNotActive;
        return input;
    }
    // Failure is the preset. A null input, an unsupported format, an empty image and an exception
    // all leave it in place; iprApplied is set only after DoExecute has returned.
    result = iprFailed;
    LogMsgWriter* log = driver ? driver->GetLogWriter() : nullptr;
    if (!input) {
        if (log)
            log->writeError("%s: ERROR! Invalid(NULL) image layout pointer passed into %s.\n",
                            "zk::CFltBase::Execute", name_.c_str());
        return nullptr;
    }
    // With part index -1 and at least one buffer part, the input passes through untouched as not
    // applicable; without parts the filter treats it like any other image.
    if (request && static_cast<int32_t>(request->GetImageBufferPartIndex()) == -1) {
        // The request knows its part count once it has made its parts; the
        // store is asked only before that.
        const uint32_t parts = request->GetBufferPartsList();
        const int32_t known = request->GetKnownBufferPartCount();
        const bool hasParts = known >= 0 ? known > 0 : parts != 0xFFFFFFFFu && GetListEntryCount(parts) > 0;
        if (hasParts) {
            result = iprNotApplicable;
            return input;
        }
    }
    const bool supported = IsInputFormatSupported(input);
    // Counts unsupported formats too. With a statistics object the log line below is left out, so
    // the statistics are then the only record of the skipped buffer.
    if (statistics_)
        statistics_->Update(input->GetPixelFormat(), supported);
    if (!supported) {
        if (!statistics_ && log)
            log->writeError(
                "%s: Pixel format '%s' is not supported by filter '%s'. Processing of buffers using this "
                "format will be skipped by this particular filter and will be forwarded to the next "
                "filter in line!\n",
                "zk::CFltBase::Execute", PixelFormatName(input->GetPixelFormat()).c_str(), name_.c_str());
        return input;
    }
    if (input->GetWidth() == 0 || input->GetHeight() == 0) {
        if (log)
            log->writeError("Invalid input buffer(width: %d, height: %d) fed into filter %s.\n",
                            input->GetWidth(), input->GetHeight(), name_.c_str());
        return input;
    }
    try {
        // Drops the mark that ResetOwnOutput left, since the run may give the own output another
        // format or size.
        ownOutputSetTo_ = kNoFormatSet;
        CImageLayout2D* output = DoExecute(driver, request, input);
        result = iprApplied;
        return output;
    } catch (const Ezk& e) {
        // Only zk::Ezk is caught here; any other exception from DoExecute reaches the caller with
        // the result still at iprFailed.
        if (log)
            log->writeError(
                "%s: ERROR! An exception was raised while applying filter %s(%s/%d). Image content may no "
                "longer be consistent.\n",
                "zk::CFltBase::Execute", name_.c_str(), e.getMessage().c_str(), e.getErrorCode());
        return input;
    }
}

// For Raw the two records differ on purpose of later use: outputFormat_ becomes Mono8, while the
// layout and ownOutputSetTo_ keep Raw.
void CFltBase::ResetOwnOutput(int format) {
    outputFormat_ = format == ibpfRaw ? ibpfMono8 : format;
    try {
        ownOutput_.Allocate(format, 0, 0);
    } catch (const EImageLayout&) {
        // Raw (or Auto): the layout names it, without geometry; a filter
        // allocates a real format before it writes.
        ownOutput_.SetPixelFormat(format);
        ownOutput_.SetWidth(0);
        ownOutput_.SetHeight(0);
        ownOutput_.SetDataSize(0);
    }
    // Undoes any redirection, so the next OutputBuffer installs into the filter's own layout
    // again.
    currentOutput_ = &ownOutput_;
    ownOutputSetTo_ = format;
}

void CFltBase::CheckInputFormat(CImageLayout2D* layout) const {
    if (!layout)
        throw EInvalidInputFormat(name_);
    if (supported_.count(layout->GetPixelFormat()) == 0) {
        // The layout's buffer is unlocked before the throw, so the caller must not count on its
        // lock after this exception.
        layout->UnlockBuffer();
        throw EInvalidInputFormat(name_);
    }
}

// Registration order is kept within a class and decides the order in the preference lists.
// Register each format once, and before the first GetFormatPreferenceList: the class lists do not
// drop duplicates, and a cached preference list is not rebuilt here.
void CFltBase::AddSupportedFormat(int format) {
    supported_.insert(format);
    switch (ClassOf(format)) {
    case FormatClass::Mono8:
        mono8_.push_back(format);
        break;
    case FormatClass::Mono16:
        mono16_.push_back(format);
        break;
    case FormatClass::Planar:
        planar_.push_back(format);
        break;
    case FormatClass::Colour8:
        colour8_.push_back(format);
        break;
    case FormatClass::Colour16:
        colour16_.push_back(format);
        break;
    case FormatClass::None:
        break;
    }
}

// The reference points to the cached list, so a call with another wanted format changes what an
// earlier caller still holds. An empty list is never taken as cached and is built again.
const std::vector<int>& CFltBase::GetFormatPreferenceList(int wanted) {
    if (!preference_.empty() && wanted == cachedWantedFormat_)
        return preference_;
    preference_.clear();
    auto append = [this](const std::vector<int>& list) {
        preference_.insert(preference_.end(), list.begin(), list.end());
    };
    // Appends the list and moves its entry closest in bit depth to the
    // wanted format to the front of its part.
    auto appendClosest = [this, wanted](const std::vector<int>& list) {
        const size_t start = preference_.size();
        preference_.insert(preference_.end(), list.begin(), list.end());
        // The search returns an index within the appended list, so both positions are offset by
        // the part's start; the swap stays inside this part.
        if (!list.empty())
            std::swap(preference_[start], preference_[start + FindClosestBitDepthFormat(list, wanted)]);
    };
    // The wanted format's own class comes first and the others follow as fallbacks. The 16-bit
    // classes also pull the entry picked by depth to the front of the other 16-bit group, mono for
    // colour and colour for mono.
    switch (ClassOf(wanted)) {
    case FormatClass::None:
    case FormatClass::Mono8:
        append(mono8_), append(mono16_), append(planar_), append(colour8_), append(colour16_);
        break;
    case FormatClass::Mono16:
        append(mono16_), append(mono8_), append(planar_), appendClosest(colour16_), append(colour8_);
        break;
    case FormatClass::Planar:
        append(planar_), append(colour8_), append(colour16_), append(mono8_), append(mono16_);
        break;
    case FormatClass::Colour16:
        append(colour16_), append(colour8_), append(planar_), appendClosest(mono16_), append(mono8_);
        break;
    case FormatClass::Colour8:
        append(colour8_), append(colour16_), append(planar_), append(mono8_), append(mono16_);
        break;
    }
    if (wanted != ibpfRaw) {
        const auto it = std::find(preference_.begin(), preference_.end(), wanted);
        // A supported wanted format trades places with the first entry instead of shifting the
        // rest: {A, B, C} with C wanted becomes {C, B, A}.
        if (it != preference_.end())
            std::iter_swap(preference_.begin(), it);
    }
    cachedWantedFormat_ = wanted;
    return preference_;
}

// An entry becomes the candidate when the wanted depth minus its depth is
// below the candidate's depth itself (not the candidate's distance): on the
// lists this is used with, the first exact match or else the last entry.
size_t CFltBase::FindClosestBitDepthFormat(const std::vector<int>& list, int format) {
    if (list.empty())
        return 0;
    const int target = Depth(format);
    size_t candidate = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const int depth = Depth(list[i]);
        if (depth == target)
            return i;
        // With depths {10, 12, 16} and a target of 14 the tests are 4 < 10, 2 < 12 and -2 < 16, so
        // the last entry wins. A target of 12 returns index 1 at once.
        if (target - depth < Depth(list[candidate]))
            candidate = i;
    }
    return candidate;
}

void CFltBase::CalculateThreadCount(int processorCount, ThreadBlockInfo& blocks, int width, int height) {
    const std::int64_t pixels = std::int64_t{width} * std::int64_t{height};
    if (processorCount == 1 || pixels < kPixelsPerBlock) {
        blocks = {1, height, height};
        return;
    }
    // The size of the default team a parallel region gets, without opening
    // one only to ask.
    const int team = omp_get_max_threads();
    CalculateThreadBlocks(team, blocks, width, height);
}

// Splits the lines into equal blocks plus a last one that takes the remainder. For 1920 x 1080 and
// a team of 8, 2073600 pixels give 64 blocks, cut to 32; 34 lines each cover 31 * 34 = 1054 lines,
// and the last block gets 26.
void CFltBase::CalculateThreadBlocks(int teamSize, ThreadBlockInfo& blocks, int width, int height) {
    const std::int64_t pixels = std::int64_t{width} * std::int64_t{height};
    if (pixels < kPixelsPerBlock || teamSize < 1 || height < 1) {
        blocks = {1, height, height};
        return;
    }
    const std::int64_t team = teamSize;
    const std::int64_t n = (pixels + kPixelsPerBlock - 1) / kPixelsPerBlock;
    // Rounds up to a multiple of the team so that threads get equal numbers of blocks: 10 blocks
    // for a team of 4 become 12. The limit of 32 may break the multiple.
    std::int64_t count = (n + team - 1) / team * team;
    count = std::clamp<std::int64_t>(count, 1, kMaxBlocks);
    std::int64_t lines = (height + count - 1) / count;
    // Rounding up can let the blocks before the last overrun the image. For 40 lines in 32 blocks,
    // 2 lines each would need 62, so it drops to 1 and the last block takes 9.
    while ((count - 1) * lines > height)
        --lines;
    // Reached by wide, very low images: 10 lines cannot fill 31 blocks even with one line each, so
    // they stay in one block.
    if (lines < 1) {
        blocks = {1, height, height};
        return;
    }
    const std::int64_t rest = height - (count - 1) * lines;
    // A rest of 0 means the earlier blocks already cover the image: 62 lines in 32 blocks give 31
    // blocks of 2, and the empty last one is dropped.
    if (rest > 0)
        blocks = {static_cast<int>(count), static_cast<int>(lines), static_cast<int>(rest)};
    else
        blocks = {static_cast<int>(count - 1), static_cast<int>(lines), static_cast<int>(lines)};
}

// Calls fn with the context, a first line and a line count, possibly on several threads at once,
// so whatever the context shares between blocks must tolerate that.
void CFltBase::RunLineBlocks(const char* function, int width, int height, BlockFn fn, void* context) {
    ThreadBlockInfo blocks;
    const int* processors = GetProcessorCount();
    CalculateThreadCount(processors ? *processors : 1, blocks, width, height);
    // One slot per block (at most 32): the first failing block in line
    // order is the one reported, whichever thread saw its failure first.
    LineBlockStatus status[kMaxBlocks];
    std::string message[kMaxBlocks];
    bool thrown[kMaxBlocks] = {};
    const int count = blocks.blockCount;
    // An exception must not leave an OpenMP region, so each block stores its own failure in its
    // own slot, which needs no lock.
    auto run = [&](int b) {
        const int lines = b == count - 1 ? blocks.linesInLastBlock : blocks.linesPerBlock;
        try {
            status[b] = fn(context, b * blocks.linesPerBlock, lines);
        } catch (const Ezk& e) {
            thrown[b] = true;
            message[b] = e.getMessage();
        } catch (const std::exception& e) {
            thrown[b] = true;
            message[b] = e.what();
        } catch (...) {
            thrown[b] = true;
            message[b] = "unknown exception";
        }
    };
    if (!kParallelBlocks || count == 1 || omp_get_max_threads() == 1) {
        // Opening a region for a team of one costs microseconds, a few
        // percent of a fast primitive on a small image.
        for (int b = 0; b < count; ++b)
            run(b);
    } else {
#pragma omp parallel for schedule(static)
        for (int b = 0; b < count; ++b)
            run(b);
    }
    // Runs after every block has finished, so the output may be partly written when this throws.
    for (int b = 0; b < count; ++b) {
        if (thrown[b])
            RaiseInternalException(function, message[b]);
        if (status[b].status != 0)
            RaiseInternalExceptionWithCode(function, status[b].status,
                                           std::string("(") + (status[b].call ? status[b].call : "") + ")");
    }
}

void CFltBase::RaiseInternalException(const std::string& function, const std::string& info) {
    ThrowImageProcessingException(
        FormatString("'%s' raised an internal exception (additional information: %s)", function.c_str(),
                     info.empty() ? "none" : info.c_str()));
}

// Used for a block that reports a non-zero status; a block that threw has no code and goes through
// RaiseInternalException.
void CFltBase::RaiseInternalExceptionWithCode(const std::string& function, int code,
                                              const std::string& info) {
    ThrowImageProcessingException(
        FormatString("'%s' raised an internal exception (errorCode: %d, additional information: %s)",
                     function.c_str(), code, info.empty() ? "none" : info.c_str()));
}

void CFltBase::ThrowImageProcessingException(const std::string& message) {
    throw EImageProcessing(message);
}

// Call after any ResetOwnOutput, whose mark it clears. If InstallBuffer throws, the object was
// never completed and its destructor does not run, so nothing is unlocked.
CFltBase::OutputBuffer::OutputBuffer(CFltBase& filter, CDriver* driver, CProcHead* request, int pixelFormat,
                                     int width, int height, int bufferKind) {
    filter.ownOutputSetTo_ = kNoFormatSet;
    if (!filter.currentOutput_)
        filter.currentOutput_ = &filter.ownOutput_;
    // The driver's release setting is 1: a pool buffer goes back when its
    // last user lets it go.
    driver->InstallBuffer(request, filter.currentOutput_, pixelFormat, width, height, 1, bufferKind, 0, 0);
    layout_ = filter.currentOutput_;
}

// Covers a filter that leaves early, by return or exception: without a commit the buffer is
// unlocked here.
CFltBase::OutputBuffer::~OutputBuffer() {
    if (!committed_ && layout_)
        layout_->UnlockBuffer();
}

} // namespace zk
