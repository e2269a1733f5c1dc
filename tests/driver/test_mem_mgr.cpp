// The memory manager: which buffer each kind gives, with which alignment,
// from which pool, and what the statistics see.
#include "driver/Buffer.h"
#include "driver/EBuffer.h"
#include "driver/MemMGR.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using zk::CMemMGR;

TEST(MemMGR, HeapBuffersCarryTheHeapAlignment) {
    CMemMGR manager(nullptr);
    manager.SetHeapBufferAlignment(256);
    std::unique_ptr<zk::CBuffer> buffer(manager.CreateBuffer(CMemMGR::kHeapBuffer));
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(dynamic_cast<zk::CPoolBuffer*>(buffer.get()), nullptr);
    EXPECT_EQ(buffer->GetAlignment(), 256u);
    EXPECT_EQ(buffer->GetAlignmentOrigin(), 0u);
    EXPECT_TRUE(buffer->OwnsMemory());
}

TEST(MemMGR, PoolBuffersNeedAnActivePool) {
    CMemMGR manager(nullptr);
    manager.ConfigureMemBlockPool(1024, 2);
    EXPECT_EQ(manager.CreateBuffer(CMemMGR::kMemBlockBuffer), nullptr) << "configured is not chosen";
    EXPECT_EQ(manager.CreateBuffer(2), nullptr) << "unknown kind";
    EXPECT_EQ(manager.CreateBuffer(-1), nullptr);
    zk::MemPoolUsage usage{};
    EXPECT_FALSE(manager.GetActivePoolUsage(usage));
}

TEST(MemMGR, PoolBuffersComeFromTheActivePool) {
    CMemMGR manager(nullptr);
    manager.ConfigureMemBlockPool(4096, 2);
    manager.ConfigureRingPool(8192);
    manager.SetPoolBufferAlignment(64, 32);

    manager.SetActivePool(CMemMGR::TPool::MemBlock);
    std::unique_ptr<zk::CBuffer> block(manager.CreateBuffer(CMemMGR::kMemBlockBuffer));
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->IsFromRingPool());
    EXPECT_EQ(block->GetAlignment(), 64u);
    EXPECT_EQ(block->GetAlignmentOrigin(), 32u);
    block->EnsureCapacity(1000);
    const unsigned char* base = manager.GetMemBlockPool().GetBaseAddress();
    EXPECT_GE(block->GetData(), base);
    EXPECT_LT(block->GetData(), base + 2 * 4096);
    std::memset(zk::align(*block), 0xAB, 1000);

    manager.SetActivePool(CMemMGR::TPool::Ring);
    std::unique_ptr<zk::CBuffer> ring(manager.CreateBuffer(CMemMGR::kMemBlockBuffer));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->IsFromRingPool());
    ring->EnsureCapacity(3000);
    zk::MemPoolUsage usage{};
    ASSERT_TRUE(manager.GetActivePoolUsage(usage));
    EXPECT_EQ(usage.bytesInUse, 3000u + 63u);
    EXPECT_EQ(usage.blocksInUse, 1);

    manager.SetActivePool(CMemMGR::TPool::MemBlock);
    ASSERT_TRUE(manager.GetActivePoolUsage(usage));
    EXPECT_EQ(usage.bytesInUse, 4096u);
    EXPECT_EQ(usage.blocksInUse, 1);
}

TEST(MemMGR, APoolWithBlocksOutKeepsItsArea) {
    // Replacing the area under a held block would leave the buffer pointing
    // into freed memory.
    CMemMGR manager(nullptr);
    manager.ConfigureMemBlockPool(512, 1);
    manager.SetActivePool(CMemMGR::TPool::MemBlock);
    std::unique_ptr<zk::CBuffer> buffer(manager.CreateBuffer(CMemMGR::kMemBlockBuffer));
    buffer->EnsureCapacity(512);
    EXPECT_THROW(manager.ConfigureMemBlockPool(1024, 4), zk::EInternalMemBlock);
    std::memset(buffer->GetData(), 1, 512); // still valid memory
    buffer.reset();
    manager.ConfigureMemBlockPool(1024, 4);
    EXPECT_EQ(manager.GetMemBlockPool().GetBlockCount(), 4u);
}

TEST(MemMGR, AnAreaSizeThatOverflowsIsRefused) {
    CMemMGR manager(nullptr);
    EXPECT_THROW(manager.ConfigureMemBlockPool(UINT64_MAX / 2, 3), zk::EMaxBufferSizeExceeded);
    EXPECT_THROW(manager.ConfigureRingPool(std::uint64_t(1) << 62), zk::ENoBufferAvailable);
    EXPECT_EQ(manager.GetRingPool().GetSize(), 0u);
}

TEST(MemMGR, KeepsTheStatisticsHandles) {
    CMemMGR manager(nullptr);
    EXPECT_EQ(manager.GetStatisticsHandle(CMemMGR::kStatisticsList), 0u);
    manager.SetStatisticsHandle(CMemMGR::kStatisticsList, 0x00050000u);
    manager.SetStatisticsHandle(4, 0x00050004u);
    manager.SetStatisticsHandle(CMemMGR::kStatisticsHandleCount, 7u); // ignored
    EXPECT_EQ(manager.GetStatisticsHandle(CMemMGR::kStatisticsList), 0x00050000u);
    EXPECT_EQ(manager.GetStatisticsHandle(4), 0x00050004u);
    EXPECT_EQ(manager.GetStatisticsHandle(CMemMGR::kStatisticsHandleCount), 0u);
}

// Releases a heap buffer of the manager the way the driver does: one user,
// the release flag, the last unlock.
zk::CBuffer* HeldHeapBuffer(CMemMGR& manager, std::uint64_t size) {
    zk::CBuffer* buffer =
        manager.TakeHeapBuffer(zk::CBuffer::RequiredCapacity(size, manager.GetHeapBufferAlignment(), 0));
    buffer->Lock();
    buffer->EnsureCapacity(size);
    buffer->SetReleaseWhenUnlocked(1);
    return buffer;
}

TEST(MemMGR, KeptHeapBuffersAreBoundedAndGoWithTheManager) {
    const auto before = zk::GetBufferCounters();
    {
        CMemMGR manager(nullptr);
        manager.SetHeapBufferAlignment(64);
        const std::uint64_t capacity = 1000 + 63; // room for the alignment
        zk::CBuffer* buffers[CMemMGR::kKeptBuffers + 2];
        for (zk::CBuffer*& buffer : buffers)
            buffer = HeldHeapBuffer(manager, 1000);
        buffers[CMemMGR::kKeptBuffers + 1]->SetAlignment(4096);
        buffers[CMemMGR::kKeptBuffers + 1]->SetDataOffset(12);
        EXPECT_TRUE(buffers[0]->Unlock()) << "released: the caller must forget it";
        EXPECT_EQ(manager.GetKeptBufferCount(), 1u);
        EXPECT_EQ(zk::GetBufferCounters().liveBuffers - before.liveBuffers, CMemMGR::kKeptBuffers + 2)
            << "kept, not freed";
        for (std::size_t i = 1; i < CMemMGR::kKeptBuffers + 2; ++i)
            buffers[i]->Unlock();
        EXPECT_EQ(manager.GetKeptBufferCount(), CMemMGR::kKeptBuffers) << "the oldest make room";
        EXPECT_EQ(manager.GetKeptBytes(), CMemMGR::kKeptBuffers * capacity);
        EXPECT_EQ(zk::GetBufferCounters().liveBuffers - before.liveBuffers, CMemMGR::kKeptBuffers);

        // Handed out again as a new one would be, area included.
        zk::CBuffer* again = manager.TakeHeapBuffer(capacity);
        EXPECT_EQ(again, buffers[CMemMGR::kKeptBuffers + 1]) << "the most recently released";
        EXPECT_EQ(again->GetUsers(), 0);
        EXPECT_FALSE(again->IsReleasedWhenUnlocked());
        EXPECT_EQ(again->GetAlignment(), 64u);
        EXPECT_EQ(again->GetDataOffset(), 0u);
        EXPECT_EQ(again->GetCapacity(), capacity);
        EXPECT_FALSE(again->EnsureCapacity(1000)) << "nothing to allocate";
        delete again;

        // Another capacity: a new buffer without an area.
        std::unique_ptr<zk::CBuffer> other(manager.TakeHeapBuffer(capacity - 1));
        EXPECT_EQ(other->GetCapacity(), 0u);
        other.reset();

        // A buffer without the release flag, or of no manager, is not kept.
        zk::CBuffer* unflagged = HeldHeapBuffer(manager, 1000);
        unflagged->SetReleaseWhenUnlocked(0);
        EXPECT_FALSE(unflagged->Unlock());
        delete unflagged;
        EXPECT_EQ(manager.GetKeptBufferCount(), CMemMGR::kKeptBuffers - 2) << "taken twice, kept none back";
    }
    const auto after = zk::GetBufferCounters();
    EXPECT_EQ(after.liveBuffers, before.liveBuffers) << "everything kept goes with the manager";
    EXPECT_EQ(after.allocatedBytes, before.allocatedBytes);
}

// Buffers released on one thread are taken on another; each is out to one
// user at a time (the pattern a holder wrote stays until it lets go).
TEST(MemMGR, KeptBuffersMoveBetweenThreadsWithOneHolderAtATime) {
    CMemMGR manager(nullptr);
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    constexpr std::uint64_t kSize = 256;
    std::vector<std::thread> threads;
    std::vector<int> faults(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                zk::CBuffer* buffer = HeldHeapBuffer(manager, kSize);
                unsigned char* data = zk::align(*buffer);
                std::memset(data, t + 1, kSize);
                std::this_thread::yield();
                for (std::uint64_t i = 0; i < kSize; ++i)
                    faults[t] += data[i] != t + 1 ? 1 : 0;
                buffer->Unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(faults[t], 0) << "thread " << t;
    EXPECT_LE(manager.GetKeptBufferCount(), CMemMGR::kKeptBuffers);
}

} // namespace
