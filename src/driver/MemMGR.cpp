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

CMemMGR::~CMemMGR() = default;

CBuffer* CMemMGR::CreateBuffer(int kind) {
    switch (kind) {
    case kHeapBuffer:
        return new CPoolBuffer(GetHeapBufferAlignment());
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
