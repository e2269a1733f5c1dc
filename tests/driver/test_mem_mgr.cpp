// The memory manager: which buffer each kind gives, with which alignment,
// from which pool, and what the statistics see.
#include "driver/Buffer.h"
#include "driver/EBuffer.h"
#include "driver/MemMGR.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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

} // namespace
