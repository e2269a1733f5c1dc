#include "driver/MemPool.h"

#include "driver/EBuffer.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace zk {

// --- CMemPool --------------------------------------------------------------

CMemPool::~CMemPool() = default;

unsigned char* CMemPool::GetBaseAddress() const {
    std::lock_guard guard(lock_);
    return base_;
}

std::uint64_t CMemPool::GetSize() const {
    std::lock_guard guard(lock_);
    return size_;
}

std::uint64_t CMemPool::GetBytesInUse() const {
    std::lock_guard guard(lock_);
    return bytesInUse_;
}

std::int32_t CMemPool::GetBlocksInUse() const {
    std::lock_guard guard(lock_);
    return blocksInUse_;
}

void CMemPool::GetUsage(std::uint64_t& bytesInUse, std::int32_t& blocksInUse) const {
    std::lock_guard guard(lock_);
    bytesInUse = bytesInUse_;
    blocksInUse = blocksInUse_;
}

// --- CMemBlockPool ---------------------------------------------------------

void CMemBlockPool::Init(unsigned char* base, std::uint64_t blockSize, std::uint64_t blockCount) {
    if (blockCount != 0 && blockSize > std::numeric_limits<std::uint64_t>::max() / blockCount)
        throw EMaxBufferSizeExceeded(blockSize, std::numeric_limits<std::uint64_t>::max() / blockCount);
    std::lock_guard guard(lock_);
    if (blocksInUse_ != 0)
        throw EInternalMemBlock("Memory pool reconfigured while " + std::to_string(blocksInUse_) +
                                " blocks are in use");
    freeQueue_.resize(blockCount);
    for (std::uint64_t i = 0; i < blockCount; ++i)
        freeQueue_[i] = i;
    freeHead_ = 0;
    freeCount_ = blockCount;
    freeBits_.assign(blockCount, true);
    blockSize_ = blockSize;
    base_ = base;
    size_ = blockSize * blockCount;
    bytesInUse_ = 0;
}

void CMemBlockPool::Allocate(std::uint64_t& blockId, std::uint64_t size, std::uint64_t& capacity,
                             unsigned char*& data) {
    std::lock_guard guard(lock_);
    if (size > blockSize_)
        throw EMaxBufferSizeExceeded(size, blockSize_);
    // Tested under the lock: another thread may take the last block between
    // an unlocked test and the take.
    if (freeCount_ == 0)
        throw ENoBufferAvailable();
    const std::uint64_t index = freeQueue_[freeHead_];
    if (++freeHead_ == freeQueue_.size())
        freeHead_ = 0;
    --freeCount_;
    if (!freeBits_[index])
        throw EInternalMemBlock("Internal buffer queue error. Current buffer " + std::to_string(index) +
                                " is marked as 'in use'");
    freeBits_[index] = false;
    capacity = blockSize_;
    data = base_ + index * blockSize_;
    blockId = index;
    bytesInUse_ += blockSize_;
    ++blocksInUse_;
}

void CMemBlockPool::Free(std::uint64_t blockId) {
    std::lock_guard guard(lock_);
    if (blockId >= freeBits_.size())
        throw std::out_of_range("invalid vector<bool> subscript");
    if (freeBits_[blockId])
        return; // given back twice: the first return counted
    std::uint64_t tail = freeHead_ + freeCount_;
    if (tail >= freeQueue_.size())
        tail -= freeQueue_.size();
    freeQueue_[tail] = blockId;
    ++freeCount_;
    freeBits_[blockId] = true;
    bytesInUse_ -= blockSize_;
    --blocksInUse_;
}

bool CMemBlockPool::IsTooLarge(std::uint64_t size) const {
    std::lock_guard guard(lock_);
    return size > blockSize_;
}

bool CMemBlockPool::HasFreeSpace() const {
    std::lock_guard guard(lock_);
    return freeCount_ > 0;
}

std::uint64_t CMemBlockPool::GetBlockSize() const {
    std::lock_guard guard(lock_);
    return blockSize_;
}

std::uint64_t CMemBlockPool::GetBlockCount() const {
    std::lock_guard guard(lock_);
    return freeBits_.size();
}

std::uint64_t CMemBlockPool::GetFreeBlockCount() const {
    std::lock_guard guard(lock_);
    return freeCount_;
}

// --- CRingPool -------------------------------------------------------------
//
// Blocks are placed one after the other from the write position. A block
// that does not fit before the area's end goes to the area's start
// ("wraps"), which is possible only in front of the oldest block still out
// (the read position) and only once until the pool has caught up:
//
//   not wrapped:  [ free | oldest ... newest | free ]      read <= write
//   wrapped:      [ newer | free | oldest ... | unused ]    write <= read
//
// A block given back out of order stays in the record list, marked, and is
// dropped together with the older blocks once they are back.

void CRingPool::RecordQueue::Grow() {
    std::vector<Record> grown(slots_.empty() ? 16 : 2 * slots_.size());
    for (std::size_t i = 0; i < count_; ++i)
        grown[i] = (*this)[i];
    slots_.swap(grown);
    mask_ = slots_.size() - 1;
    head_ = 0;
}

void CRingPool::Init(unsigned char* base, std::uint64_t size) {
    std::lock_guard guard(lock_);
    if (!records_.empty())
        throw EInternalMemBlock("Memory pool reconfigured while " + std::to_string(records_.size()) +
                                " blocks are in use");
    base_ = base;
    size_ = size;
    write_ = 0;
    read_ = 0;
    wrapCount_ = 0;
    lastSize_ = 0;
    bytesInUse_ = 0;
    blocksInUse_ = 0;
}

inline bool CRingPool::Place(std::uint64_t size, Placement& placement) const {
    if (size > size_)
        return false;
    if (records_.empty()) {
        placement = {0, false};
        return true;
    }
    if (wrapCount_ == 0) {
        if (size <= size_ - write_) {
            placement = {write_, false};
            return true;
        }
        if (size <= read_) {
            placement = {0, true};
            return true;
        }
        return false;
    }
    if (size <= read_ - write_) {
        placement = {write_, false};
        return true;
    }
    return false;
}

void CRingPool::Allocate(std::uint64_t& blockId, std::uint64_t size, std::uint64_t& capacity,
                         unsigned char*& data) {
    std::lock_guard guard(lock_);
    if (size > size_)
        throw EMaxBufferSizeExceeded(size, size_);
    // Everything is decided before anything changes, so a refused request
    // leaves positions, wrap state and block ids as they were.
    Placement placement;
    if (!Place(size, placement))
        throw ENoBufferAvailable();
    if (bytesInUse_ + size > size_)
        throw EInternalMemBlock(
            "Internal buffer queue error. Current amount of memory used: " + std::to_string(bytesInUse_) +
            ", requested block size: " + std::to_string(size) +
            ", total memory pool size: " + std::to_string(size_));
    if (records_.empty())
        read_ = 0;
    if (placement.wraps)
        wrapCount_ = 1;
    blockId = nextId_++;
    Record& record = records_.emplace_back();
    record.id = blockId;
    record.offset = placement.offset;
    record.size = size;
    record.returned = false;
    record.wrapped = placement.wraps;
    write_ = placement.offset + size;
    bytesInUse_ += size;
    ++blocksInUse_;
    lastSize_ = size;
    capacity = size;
    data = base_ + placement.offset;
}

inline void CRingPool::Reclaim() {
    // Once the block that wrapped is the oldest (or gone), every block before
    // the wrap is back and the blocks out are contiguous again.
    while (!records_.empty() && records_.front().returned) {
        if (records_.front().wrapped)
            wrapCount_ = 0;
        records_.pop_front();
    }
    if (records_.empty()) {
        read_ = 0;
        write_ = 0;
        wrapCount_ = 0;
        return;
    }
    Record& oldest = records_.front();
    if (oldest.wrapped) {
        oldest.wrapped = false;
        wrapCount_ = 0;
    }
    read_ = oldest.offset;
}

void CRingPool::Free(std::uint64_t blockId) {
    std::lock_guard guard(lock_);
    if (records_.empty())
        return;
    // Ids are consecutive from the oldest record; an id below it wraps to a
    // huge index and is ignored like one beyond the newest.
    const std::uint64_t index = blockId - records_.front().id;
    if (index >= records_.size())
        return;
    Record& record = records_[index];
    if (record.returned)
        return;
    record.returned = true;
    bytesInUse_ -= record.size;
    --blocksInUse_;
    if (index == 0) // only the oldest block can free space
        Reclaim();
}

bool CRingPool::IsTooLarge(std::uint64_t size) const {
    std::lock_guard guard(lock_);
    return size > size_;
}

bool CRingPool::HasFreeSpace() const {
    std::lock_guard guard(lock_);
    Placement placement;
    return Place(lastSize_, placement);
}

} // namespace zk
