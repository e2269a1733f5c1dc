// Memory pools: one area cut into blocks for pool buffers (CMemBlockBuffer).
//
// CMemBlockPool hands out equally sized blocks, oldest free block first.
// CRingPool hands out blocks of any size one after the other through its area
// and reuses space in the order it was handed out; a block given back out of
// order is reclaimed as soon as every older block is back.
//
// The pools do not own their area; the memory manager does. Every operation
// may be called from any thread (each pool has its own lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zk {

class CMemPool {
public:
    virtual ~CMemPool();
    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    // Hands out a block of at least size bytes: its id, capacity and start.
    // Throws EMaxBufferSizeExceeded for a size the pool can never serve,
    // ENoBufferAvailable when it cannot serve it now; the pool is then as it
    // was before the call.
    virtual void Allocate(std::uint64_t& blockId, std::uint64_t size, std::uint64_t& capacity,
                          unsigned char*& data) = 0;
    // Takes a block back; an id that is not out (any more) changes nothing.
    virtual void Free(std::uint64_t blockId) = 0;
    virtual bool IsRingPool() const = 0;
    virtual bool IsTooLarge(std::uint64_t size) const = 0;
    virtual bool HasFreeSpace() const = 0;

    unsigned char* GetBaseAddress() const;
    std::uint64_t GetSize() const;
    // Bytes and blocks handed out and not yet given back.
    std::uint64_t GetBytesInUse() const;
    std::int32_t GetBlocksInUse() const;
    // Both at one moment.
    void GetUsage(std::uint64_t& bytesInUse, std::int32_t& blocksInUse) const;

protected:
    CMemPool() = default;

    mutable std::mutex lock_;
    unsigned char* base_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t bytesInUse_ = 0;
    std::int32_t blocksInUse_ = 0;
};

class CMemBlockPool : public CMemPool {
public:
    CMemBlockPool() = default;

    // Lays blockCount blocks of blockSize bytes over the area at base (which
    // must hold blockSize * blockCount bytes). Throws EInternalMemBlock while
    // blocks are out, EMaxBufferSizeExceeded when the area size overflows.
    void Init(unsigned char* base, std::uint64_t blockSize, std::uint64_t blockCount);

    void Allocate(std::uint64_t& blockId, std::uint64_t size, std::uint64_t& capacity,
                  unsigned char*& data) override;
    // Throws std::out_of_range("invalid vector<bool> subscript") for an id
    // beyond the block count.
    void Free(std::uint64_t blockId) override;
    bool IsRingPool() const override { return false; }
    bool IsTooLarge(std::uint64_t size) const override;
    bool HasFreeSpace() const override;

    std::uint64_t GetBlockSize() const;
    std::uint64_t GetBlockCount() const;
    std::uint64_t GetFreeBlockCount() const;

private:
    // Free block indices, oldest first, as a ring over a fixed array: no
    // allocation on the hot path.
    std::vector<std::uint64_t> freeQueue_;
    std::uint64_t freeHead_ = 0;
    std::uint64_t freeCount_ = 0;
    std::vector<bool> freeBits_; // set = free
    std::uint64_t blockSize_ = 0;
};

class CRingPool : public CMemPool {
public:
    CRingPool() = default;

    // Uses size bytes at base. Throws EInternalMemBlock while blocks are out.
    void Init(unsigned char* base, std::uint64_t size);

    void Allocate(std::uint64_t& blockId, std::uint64_t size, std::uint64_t& capacity,
                  unsigned char*& data) override;
    void Free(std::uint64_t blockId) override;
    bool IsRingPool() const override { return true; }
    bool IsTooLarge(std::uint64_t size) const override;
    // Whether another block of the size last handed out would fit now.
    bool HasFreeSpace() const override;

private:
    struct Record {
        std::uint64_t id;
        std::uint64_t offset;
        std::uint64_t size;
        bool returned; // given back, waiting for the older blocks
        bool wrapped;  // the first block placed at the area's start after a wrap
    };
    struct Placement {
        std::uint64_t offset;
        bool wraps;
    };

    // Where a block of size bytes would go now; false when it does not fit.
    bool Place(std::uint64_t size, Placement& placement) const;
    // Drops returned blocks from the front and moves the read position.
    void Reclaim();

    // Records in the order handed out (ids are consecutive), as a ring over
    // an array that only grows: taking and returning allocate nothing.
    class RecordQueue {
    public:
        bool empty() const { return count_ == 0; }
        std::size_t size() const { return count_; }
        Record& front() { return slots_[head_]; }
        Record& operator[](std::size_t i) { return slots_[(head_ + i) & mask_]; }
        // A new slot at the back; the caller fills it in place.
        Record& emplace_back() {
            if (count_ == slots_.size())
                Grow();
            return (*this)[count_++];
        }
        void pop_front() {
            head_ = (head_ + 1) & mask_;
            --count_;
        }

    private:
        void Grow();

        std::vector<Record> slots_; // size 0 or a power of two
        std::size_t mask_ = 0;      // slots_.size() - 1
        std::size_t head_ = 0;
        std::size_t count_ = 0;
    };

    std::uint64_t write_ = 0;     // end of the newest block
    std::uint64_t read_ = 0;      // start of the oldest block
    std::uint32_t wrapCount_ = 0; // 1 while the newest blocks lie before the oldest
    std::uint64_t nextId_ = 0;
    std::uint64_t lastSize_ = 0;
    RecordQueue records_;
};

} // namespace zk
