// The memory manager of one driver object: creates heap and pool buffers,
// owns the areas of its two pools and keeps the handles of the memory
// statistics.
//
// Heap buffers it creates come back to it when their last user releases
// them: it keeps a few of them, area included, for the next install of the
// same capacity, so that a steady stream of equal frames allocates nothing.
// What it keeps is bounded (kKeptBuffers, kKeptBytes), dropped when not
// asked for within kKeptInstalls installs, and freed with the manager.
//
// Thread safety: CreateBuffer, TakeHeapBuffer, Recycle, the alignment and
// pool selection, and the usage query may be called from any thread. The
// manager must outlive every buffer it created.
#pragma once

#include "driver/Buffer.h"
#include "driver/MemPool.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zk {

class CBuffer;
class LogMsgWriter;

// What the memory statistics publish of the active pool.
struct MemPoolUsage {
    std::uint64_t bytesInUse;
    std::int32_t blocksInUse;
};

class CMemMGR : public CBufferRecycler {
public:
    // Buffer kinds of CreateBuffer.
    static constexpr int kHeapBuffer = 0;
    static constexpr int kMemBlockBuffer = 1;
    // Entries of the statistics handles: the list and, within it, the
    // components that receive the active pool's bytes and blocks in use.
    static constexpr std::size_t kStatisticsHandleCount = 5;
    static constexpr std::size_t kStatisticsList = 0;
    static constexpr std::uint16_t kBytesInUseComponent = 3;
    static constexpr std::uint16_t kBlocksInUseComponent = 4;
    // Bounds of the released heap buffers kept for reuse.
    static constexpr std::size_t kKeptBuffers = 4;
    static constexpr std::uint64_t kKeptBytes = 64ull << 20;
    static constexpr std::uint64_t kKeptInstalls = 16;

    enum class TPool { None, MemBlock, Ring };

    explicit CMemMGR(LogMsgWriter* logWriter);
    virtual ~CMemMGR();
    CMemMGR(const CMemMGR&) = delete;
    CMemMGR& operator=(const CMemMGR&) = delete;

    // A new buffer of the kind (owned by the caller), or null: kind 1 without
    // an active pool, or an unknown kind. Its area comes with EnsureCapacity.
    CBuffer* CreateBuffer(int kind);
    // A heap buffer (owned by the caller) for an area of `capacity` bytes as
    // CBuffer::RequiredCapacity computes it: a kept one of exactly that
    // capacity (returned with its area, contents undefined), else a new one
    // without an area. Never null.
    CBuffer* TakeHeapBuffer(std::uint64_t capacity);
    // Takes back a released heap buffer of ours (any other is deleted).
    void Recycle(CBuffer* buffer) noexcept override;
    // Frees every kept buffer.
    void ReleaseKeptBuffers() noexcept;
    // How many buffers and bytes are kept now.
    std::size_t GetKeptBufferCount() const;
    std::uint64_t GetKeptBytes() const;

    // Gives a pool a new area owned by the manager. Throws EInternalMemBlock
    // while the pool has blocks out, ENoBufferAvailable when the area cannot
    // be allocated, EMaxBufferSizeExceeded when its size overflows; the pool
    // keeps its old area then.
    void ConfigureMemBlockPool(std::uint64_t blockSize, std::uint64_t blockCount);
    void ConfigureRingPool(std::uint64_t size);
    // Chooses the pool that kind 1 buffers come from.
    void SetActivePool(TPool pool);
    CMemPool* GetActivePool() const { return activePool_.load(std::memory_order_acquire); }
    CMemBlockPool& GetMemBlockPool() { return memBlockPool_; }
    CRingPool& GetRingPool() { return ringPool_; }

    void SetPoolBufferAlignment(std::uint32_t alignment, std::uint32_t alignmentOrigin);
    void SetHeapBufferAlignment(std::uint32_t alignment);
    std::uint32_t GetPoolBufferAlignment() const { return poolAlignment_.load(std::memory_order_relaxed); }
    std::uint32_t GetPoolBufferAlignmentOrigin() const {
        return poolAlignmentOrigin_.load(std::memory_order_relaxed);
    }
    std::uint32_t GetHeapBufferAlignment() const { return heapAlignment_.load(std::memory_order_relaxed); }

    // The property handles of the memory statistics (0 until the driver
    // creates them); the publication reads them with GetActivePoolUsage.
    void SetStatisticsHandle(std::size_t index, std::uint32_t handle);
    std::uint32_t GetStatisticsHandle(std::size_t index) const;
    // The active pool's usage; false when no pool is active.
    bool GetActivePoolUsage(MemPoolUsage& usage) const;
    // Publishes the active pool's bytes and blocks in use in components 3
    // and 4 of the statistics list, when that list exists and a pool is
    // active. The driver's worker calls it under the store's library-wide
    // lock. A store failure is logged and reported as false; nothing throws.
    bool UpdateStatistics();

    LogMsgWriter* GetLogWriter() const { return logWriter_; }

private:
    struct AreaDeleter {
        void operator()(unsigned char* area) const;
    };
    using Area = std::unique_ptr<unsigned char[], AreaDeleter>;
    static Area AllocateArea(std::uint64_t size);

    struct Kept {
        CBuffer* buffer;
        std::uint64_t install; // installCount_ when it came back
    };
    // Drops the kept buffers not asked for within kKeptInstalls installs;
    // called with keptLock_ held. Returns them for deletion outside it.
    std::size_t TakeStale(CBuffer** stale);

    mutable std::mutex keptLock_;
    Kept kept_[kKeptBuffers] = {};
    std::size_t keptCount_ = 0;
    std::uint64_t keptBytes_ = 0;
    std::uint64_t installCount_ = 0;

    CMemBlockPool memBlockPool_;
    CRingPool ringPool_;
    Area memBlockArea_;
    Area ringArea_;
    std::atomic<CMemPool*> activePool_{nullptr};
    LogMsgWriter* logWriter_;
    std::uint32_t statisticsHandles_[kStatisticsHandleCount] = {};
    std::atomic<std::uint32_t> poolAlignmentOrigin_{0};
    std::atomic<std::uint32_t> poolAlignment_{0};
    std::atomic<std::uint32_t> heapAlignment_{0};
};

} // namespace zk
