#include "driver/MemMGR.h"

#include "driver/Buffer.h"
#include "driver/EBuffer.h"

#include <limits>
#include <new>

namespace zk {
namespace {

// Pool areas start on a page, so blocks whose size is a multiple of the page
// size are page-aligned too.
constexpr std::size_t kAreaAlignment = 4096;

} // namespace

void CMemMGR::AreaDeleter::operator()(unsigned char* area) const {
    ::operator delete[](area, std::align_val_t(kAreaAlignment));
}

CMemMGR::Area CMemMGR::AllocateArea(std::uint64_t size) {
    if (size > std::numeric_limits<std::size_t>::max())
        throw ENoBufferAvailable();
    void* area =
        ::operator new[](static_cast<std::size_t>(size), std::align_val_t(kAreaAlignment), std::nothrow);
    if (!area)
        throw ENoBufferAvailable();
    return Area(static_cast<unsigned char*>(area));
}

CMemMGR::CMemMGR(LogMsgWriter* logWriter)
    : logWriter_(logWriter) {}

CMemMGR::~CMemMGR() {
    ReleaseKeptBuffers();
}

CBuffer* CMemMGR::CreateBuffer(int kind) {
    switch (kind) {
    case kHeapBuffer: {
        auto* buffer = new CPoolBuffer(GetHeapBufferAlignment());
        buffer->SetRecycler(this);
        return buffer;
    }
    case kMemBlockBuffer: {
        CMemPool* pool = GetActivePool();
        if (!pool)
            return nullptr;
        // The active pool is one of our own two, so its kind is known here.
        return new CMemBlockBuffer(pool, GetPoolBufferAlignment(), GetPoolBufferAlignmentOrigin(),
                                   pool == &ringPool_);
    }
    default:
        return nullptr;
    }
}

CBuffer* CMemMGR::TakeHeapBuffer(std::uint64_t capacity) {
    CBuffer* found = nullptr;
    CBuffer* stale[kKeptBuffers];
    std::size_t staleCount = 0;
    {
        std::lock_guard<std::mutex> guard(keptLock_);
        ++installCount_;
        // The most recently released first: its area is the likeliest to
        // be in the caches still.
        for (std::size_t i = keptCount_; i-- > 0;) {
            if (kept_[i].buffer->GetCapacity() != capacity)
                continue;
            found = kept_[i].buffer;
            keptBytes_ -= capacity;
            for (std::size_t j = i + 1; j < keptCount_; ++j)
                kept_[j - 1] = kept_[j];
            kept_[--keptCount_] = {};
            break;
        }
        staleCount = TakeStale(stale);
    }
    for (std::size_t i = 0; i < staleCount; ++i)
        delete stale[i];
    if (!found)
        return CreateBuffer(kHeapBuffer);
    found->ResetForReuse(GetHeapBufferAlignment());
    return found;
}

void CMemMGR::Recycle(CBuffer* buffer) noexcept {
    if (!buffer)
        return;
    const std::uint64_t capacity = buffer->GetCapacity();
    if (!dynamic_cast<CPoolBuffer*>(buffer) || buffer->GetRecycler() != this || capacity == 0 ||
        capacity > kKeptBytes) {
        delete buffer;
        return;
    }
    CBuffer* evicted[kKeptBuffers];
    std::size_t evictedCount = 0;
    {
        std::lock_guard<std::mutex> guard(keptLock_);
        // The oldest make room.
        while (keptCount_ > 0 && (keptCount_ == kKeptBuffers || keptBytes_ + capacity > kKeptBytes)) {
            evicted[evictedCount++] = kept_[0].buffer;
            keptBytes_ -= kept_[0].buffer->GetCapacity();
            for (std::size_t j = 1; j < keptCount_; ++j)
                kept_[j - 1] = kept_[j];
            kept_[--keptCount_] = {};
        }
        kept_[keptCount_++] = {buffer, installCount_};
        keptBytes_ += capacity;
    }
    for (std::size_t i = 0; i < evictedCount; ++i)
        delete evicted[i];
}

std::size_t CMemMGR::TakeStale(CBuffer** stale) {
    std::size_t count = 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keptCount_; ++i) {
        if (installCount_ - kept_[i].install > kKeptInstalls) {
            stale[count++] = kept_[i].buffer;
            keptBytes_ -= kept_[i].buffer->GetCapacity();
        } else {
            kept_[kept++] = kept_[i];
        }
    }
    for (std::size_t i = kept; i < keptCount_; ++i)
        kept_[i] = {};
    keptCount_ = kept;
    return count;
}

void CMemMGR::ReleaseKeptBuffers() noexcept {
    CBuffer* kept[kKeptBuffers];
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> guard(keptLock_);
        for (std::size_t i = 0; i < keptCount_; ++i) {
            kept[count++] = kept_[i].buffer;
            kept_[i] = {};
        }
        keptCount_ = 0;
        keptBytes_ = 0;
    }
    for (std::size_t i = 0; i < count; ++i)
        delete kept[i];
}

std::size_t CMemMGR::GetKeptBufferCount() const {
    std::lock_guard<std::mutex> guard(keptLock_);
    return keptCount_;
}

std::uint64_t CMemMGR::GetKeptBytes() const {
    std::lock_guard<std::mutex> guard(keptLock_);
    return keptBytes_;
}

void CMemMGR::ConfigureMemBlockPool(std::uint64_t blockSize, std::uint64_t blockCount) {
    if (blockCount != 0 && blockSize > std::numeric_limits<std::uint64_t>::max() / blockCount)
        throw EMaxBufferSizeExceeded(blockSize, std::numeric_limits<std::uint64_t>::max() / blockCount);
    Area area = AllocateArea(blockSize * blockCount);
    try {
        memBlockPool_.Init(area.get(), blockSize, blockCount);
    } catch (const std::bad_alloc&) {
        throw ENoBufferAvailable();
    }
    // The pool refuses a new area while blocks are out, so nothing points
    // into the old one any more.
    memBlockArea_ = std::move(area);
}

void CMemMGR::ConfigureRingPool(std::uint64_t size) {
    Area area = AllocateArea(size);
    ringPool_.Init(area.get(), size);
    ringArea_ = std::move(area);
}

void CMemMGR::SetActivePool(TPool pool) {
    CMemPool* active = nullptr;
    if (pool == TPool::MemBlock)
        active = &memBlockPool_;
    else if (pool == TPool::Ring)
        active = &ringPool_;
    activePool_.store(active, std::memory_order_release);
}

void CMemMGR::SetPoolBufferAlignment(std::uint32_t alignment, std::uint32_t alignmentOrigin) {
    poolAlignment_.store(alignment, std::memory_order_relaxed);
    poolAlignmentOrigin_.store(alignmentOrigin, std::memory_order_relaxed);
}

void CMemMGR::SetHeapBufferAlignment(std::uint32_t alignment) {
    heapAlignment_.store(alignment, std::memory_order_relaxed);
}

void CMemMGR::SetStatisticsHandle(std::size_t index, std::uint32_t handle) {
    if (index < kStatisticsHandleCount)
        statisticsHandles_[index] = handle;
}

std::uint32_t CMemMGR::GetStatisticsHandle(std::size_t index) const {
    return index < kStatisticsHandleCount ? statisticsHandles_[index] : 0;
}

bool CMemMGR::GetActivePoolUsage(MemPoolUsage& usage) const {
    const CMemPool* pool = GetActivePool();
    if (!pool)
        return false;
    pool->GetUsage(usage.bytesInUse, usage.blocksInUse);
    return true;
}

} // namespace zk
