// Memory pools: the block pool's order and bookkeeping, the ring pool's
// placement, wrapping and reclaiming, and both under several threads.
#include "driver/EBuffer.h"
#include "driver/MemPool.h"

#include "EzkMatchers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using zk::CMemBlockPool;
using zk::CRingPool;

struct Block {
    std::uint64_t id = 0;
    std::uint64_t capacity = 0;
    unsigned char* data = nullptr;
};

Block Take(zk::CMemPool& pool, std::uint64_t size) {
    Block block;
    pool.Allocate(block.id, size, block.capacity, block.data);
    return block;
}

// --- block pool ------------------------------------------------------------

class BlockPool : public ::testing::Test {
protected:
    static constexpr std::uint64_t kBlockSize = 64;
    static constexpr std::uint64_t kBlocks = 4;
    void SetUp() override { pool.Init(area.data(), kBlockSize, kBlocks); }
    std::vector<unsigned char> area = std::vector<unsigned char>(kBlockSize * kBlocks);
    CMemBlockPool pool;
};

TEST_F(BlockPool, HandsOutEveryBlockOnceThenRefuses) {
    std::vector<Block> blocks;
    for (std::uint64_t i = 0; i < kBlocks; ++i) {
        blocks.push_back(Take(pool, 10));
        EXPECT_EQ(blocks.back().id, i);
        EXPECT_EQ(blocks.back().data, area.data() + i * kBlockSize);
        EXPECT_EQ(blocks.back().capacity, kBlockSize);
    }
    EXPECT_FALSE(pool.HasFreeSpace());
    EXPECT_EQ(pool.GetBytesInUse(), kBlocks * kBlockSize);
    EXPECT_EQ(pool.GetBlocksInUse(), 4);
    zktest::ExpectEzk<zk::ENoBufferAvailable>([&] { Take(pool, 10); }, -4050, "No Buffer Available");
    EXPECT_EQ(pool.GetBlocksInUse(), 4) << "a refused request changes nothing";
}

TEST_F(BlockPool, ReusesTheOldestFreedBlockFirst) {
    for (std::uint64_t i = 0; i < kBlocks; ++i)
        Take(pool, 1);
    pool.Free(2);
    pool.Free(0);
    EXPECT_EQ(Take(pool, 1).id, 2u);
    EXPECT_EQ(Take(pool, 1).id, 0u);
}

TEST_F(BlockPool, GivingABlockBackTwiceCountsOnce) {
    Take(pool, 1);
    Take(pool, 1);
    pool.Free(1);
    pool.Free(1);
    EXPECT_EQ(pool.GetBlocksInUse(), 1);
    EXPECT_EQ(pool.GetFreeBlockCount(), 3u);
    EXPECT_EQ(Take(pool, 1).id, 2u);
    EXPECT_EQ(Take(pool, 1).id, 3u);
    EXPECT_EQ(Take(pool, 1).id, 1u) << "block 1 is queued once, not twice";
    EXPECT_THROW(Take(pool, 1), zk::ENoBufferAvailable);
}

TEST_F(BlockPool, RefusesIdsBeyondTheBlockCount) {
    try {
        pool.Free(kBlocks);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector<bool> subscript");
    }
}

TEST_F(BlockPool, RefusesRequestsAboveTheBlockSize) {
    EXPECT_TRUE(pool.IsTooLarge(65));
    EXPECT_FALSE(pool.IsTooLarge(64));
    zktest::ExpectEzk<zk::EMaxBufferSizeExceeded>([&] { Take(pool, 65); }, -4052,
                                                  "Too much memory requested. Wanted: 65, have: 64");
    EXPECT_EQ(pool.GetFreeBlockCount(), kBlocks);
}

TEST_F(BlockPool, CannotBeReconfiguredWhileBlocksAreOut) {
    Take(pool, 1);
    std::vector<unsigned char> other(1024);
    EXPECT_THROW(pool.Init(other.data(), 128, 8), zk::EInternalMemBlock);
    EXPECT_EQ(pool.GetBaseAddress(), area.data());
    pool.Free(0);
    pool.Init(other.data(), 128, 8);
    EXPECT_EQ(pool.GetBlockCount(), 8u);
    EXPECT_EQ(Take(pool, 128).data, other.data());
}

TEST(BlockPoolThreads, BlocksAreNeverSharedAndAllComeBack) {
    constexpr std::uint64_t kBlockSize = 256;
    constexpr std::uint64_t kBlocks = 16;
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    std::vector<unsigned char> area(kBlockSize * kBlocks);
    CMemBlockPool pool;
    pool.Init(area.data(), kBlockSize, kBlocks);

    std::vector<std::thread> threads;
    std::atomic<int> errors{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                Block block;
                try {
                    block = Take(pool, kBlockSize);
                } catch (const zk::ENoBufferAvailable&) {
                    continue;
                }
                std::memset(block.data, t + 1, kBlockSize);
                for (std::uint64_t b = 0; b < kBlockSize; ++b)
                    if (block.data[b] != t + 1) {
                        errors.fetch_add(1);
                        break;
                    }
                pool.Free(block.id);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(errors.load(), 0) << "two threads wrote into one block";
    EXPECT_EQ(pool.GetBlocksInUse(), 0);
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
    EXPECT_EQ(pool.GetFreeBlockCount(), kBlocks);
}

// --- ring pool -------------------------------------------------------------

class RingPool : public ::testing::Test {
protected:
    void SetUp() override { pool.Init(area.data(), area.size()); }
    unsigned char* At(std::uint64_t offset) { return area.data() + offset; }
    std::vector<unsigned char> area = std::vector<unsigned char>(100);
    CRingPool pool;
};

TEST_F(RingPool, PlacesBlocksOneAfterTheOther) {
    const Block a = Take(pool, 40);
    const Block b = Take(pool, 40);
    EXPECT_EQ(a.data, At(0));
    EXPECT_EQ(b.data, At(40));
    EXPECT_EQ(a.capacity, 40u);
    EXPECT_EQ(b.id, a.id + 1);
    EXPECT_EQ(pool.GetBytesInUse(), 80u);
    EXPECT_EQ(pool.GetBlocksInUse(), 2);
}

TEST_F(RingPool, AThirdBlockWrapsAndWaitsForTheFirst) {
    const Block a = Take(pool, 40);
    Take(pool, 40);
    zktest::ExpectEzk<zk::ENoBufferAvailable>([&] { Take(pool, 40); }, -4050, "No Buffer Available");
    EXPECT_FALSE(pool.HasFreeSpace());
    pool.Free(a.id);
    EXPECT_TRUE(pool.HasFreeSpace());
    const Block c = Take(pool, 40);
    EXPECT_EQ(c.data, At(0)) << "placed at the start, in front of the second block";
    EXPECT_THROW(Take(pool, 1), zk::ENoBufferAvailable)
        << "wrapped: only the gap up to the oldest block is free";
}

TEST_F(RingPool, ARefusedRequestLeavesThePoolAsItWas) {
    // A request that fails must neither move the write position to the start
    // nor use up a block id; afterwards the pool serves exactly what it could
    // serve before.
    const Block a = Take(pool, 30);
    const Block b = Take(pool, 30);
    EXPECT_THROW(Take(pool, 50), zk::ENoBufferAvailable);
    EXPECT_THROW(Take(pool, 50), zk::ENoBufferAvailable);
    const Block c = Take(pool, 40);
    EXPECT_EQ(c.data, At(60)) << "still behind the second block, no wrap left over";
    EXPECT_EQ(c.id, b.id + 1) << "no block id was spent on the refusals";
    pool.Free(a.id);
    pool.Free(b.id);
    pool.Free(c.id);
    EXPECT_EQ(Take(pool, 100).data, At(0));
}

TEST_F(RingPool, ABlockMayEndExactlyAtTheAreasEnd) {
    Take(pool, 50);
    const Block b = Take(pool, 50);
    EXPECT_EQ(b.data, At(50)) << "two halves fill the pool without wrapping";
    EXPECT_EQ(pool.GetBytesInUse(), 100u);
}

TEST_F(RingPool, OutOfOrderReturnsAreReclaimedWithTheOlderBlocks) {
    const Block a = Take(pool, 40);
    const Block b = Take(pool, 40);
    pool.Free(b.id); // out of order: a is still out
    EXPECT_EQ(pool.GetBlocksInUse(), 1);
    EXPECT_EQ(pool.GetBytesInUse(), 40u);
    EXPECT_THROW(Take(pool, 40), zk::ENoBufferAvailable) << "b's space lies behind a, not reusable yet";
    pool.Free(a.id);
    // Both are reclaimed: the whole area is free again, not just a's part.
    const Block whole = Take(pool, 100);
    EXPECT_EQ(whole.data, At(0));
}

TEST_F(RingPool, OutOfOrderReturnsAcrossAWrap) {
    const Block a = Take(pool, 30); // 0..30
    const Block b = Take(pool, 30); // 30..60
    const Block c = Take(pool, 30); // 60..90
    pool.Free(a.id);
    const Block d = Take(pool, 25); // wraps: 0..25
    EXPECT_EQ(d.data, At(0));
    pool.Free(c.id);                // out of order
    pool.Free(b.id);                // b and c reclaimed; the pool is contiguous again from d
    const Block e = Take(pool, 70); // 25..95
    EXPECT_EQ(e.data, At(25));
    pool.Free(e.id); // out of order again
    pool.Free(d.id);
    EXPECT_EQ(pool.GetBlocksInUse(), 0);
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
    EXPECT_EQ(Take(pool, 100).data, At(0));
}

TEST_F(RingPool, TheWrappedBlockReclaimedWithOlderOnesEndsTheWrap) {
    // The block that wrapped goes back out of order and is dropped together
    // with the blocks before the wrap; the pool must know it is contiguous
    // again, or it would place blocks past the area's end.
    const Block a = Take(pool, 30); // 0..30
    const Block b = Take(pool, 30); // 30..60
    const Block c = Take(pool, 35); // 60..95
    pool.Free(a.id);
    const Block d = Take(pool, 10); // does not fit behind c: wraps to 0..10
    const Block e = Take(pool, 10); // 10..20
    EXPECT_EQ(d.data, At(0));
    EXPECT_EQ(e.data, At(10));
    pool.Free(d.id);
    pool.Free(b.id);
    pool.Free(c.id); // b, c and d are dropped; e is the oldest
    EXPECT_THROW(Take(pool, 85), zk::ENoBufferAvailable) << "only 20..100 and 0..10 are free";
    EXPECT_EQ(Take(pool, 80).data, At(20));
    pool.Free(e.id);
}

TEST_F(RingPool, FreeingAnUnknownOrReturnedIdChangesNothing) {
    const Block a = Take(pool, 40);
    pool.Free(a.id + 7);
    pool.Free(a.id);
    pool.Free(a.id);
    EXPECT_EQ(pool.GetBlocksInUse(), 0);
    const Block b = Take(pool, 40);
    pool.Free(a.id); // an id from before: b stays out
    EXPECT_EQ(pool.GetBlocksInUse(), 1);
    pool.Free(b.id);
}

TEST_F(RingPool, RefusesBlocksLargerThanTheArea) {
    EXPECT_TRUE(pool.IsTooLarge(101));
    EXPECT_FALSE(pool.IsTooLarge(100));
    zktest::ExpectEzk<zk::EMaxBufferSizeExceeded>([&] { Take(pool, 101); }, -4052,
                                                  "Too much memory requested. Wanted: 101, have: 100");
    EXPECT_EQ(pool.GetBlocksInUse(), 0);
}

TEST_F(RingPool, CannotBeReconfiguredWhileBlocksAreOut) {
    const Block a = Take(pool, 10);
    std::vector<unsigned char> other(200);
    EXPECT_THROW(pool.Init(other.data(), other.size()), zk::EInternalMemBlock);
    pool.Free(a.id);
    pool.Init(other.data(), other.size());
    EXPECT_EQ(Take(pool, 200).data, other.data());
}

// A long random sequence of takes and out-of-order returns: every block lies
// inside the area and overlaps no block still out, and an empty pool serves
// its whole area.
TEST(RingPoolModel, BlocksStayInsideTheAreaAndNeverOverlap) {
    constexpr std::uint64_t kArea = 1000;
    std::vector<unsigned char> area(kArea);
    CRingPool pool;
    pool.Init(area.data(), kArea);
    std::mt19937 random(42);
    struct Live {
        Block block;
        std::uint64_t size;
    };
    std::vector<Live> live;
    int served = 0;
    for (int step = 0; step < 50000; ++step) {
        if (live.empty() || random() % 2 == 0) {
            const std::uint64_t size = 1 + random() % 300;
            Block block;
            try {
                block = Take(pool, size);
            } catch (const zk::ENoBufferAvailable&) {
                ASSERT_FALSE(live.empty()) << "an empty pool refused " << size << " bytes";
                continue;
            }
            ++served;
            const std::uint64_t offset = static_cast<std::uint64_t>(block.data - area.data());
            ASSERT_LE(offset + size, kArea) << "step " << step;
            for (const Live& other : live) {
                const std::uint64_t otherOffset = static_cast<std::uint64_t>(other.block.data - area.data());
                ASSERT_TRUE(offset + size <= otherOffset || otherOffset + other.size <= offset)
                    << "step " << step << ": [" << offset << ", " << offset + size << ") overlaps ["
                    << otherOffset << ", " << otherOffset + other.size << ")";
            }
            live.push_back({block, size});
        } else {
            const std::size_t index = random() % live.size();
            pool.Free(live[index].block.id);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
        }
        std::uint64_t bytes = 0;
        for (const Live& l : live)
            bytes += l.size;
        ASSERT_EQ(pool.GetBytesInUse(), bytes);
        ASSERT_EQ(pool.GetBlocksInUse(), static_cast<std::int32_t>(live.size()));
    }
    EXPECT_GT(served, 10000);
    for (const Live& l : live)
        pool.Free(l.block.id);
    EXPECT_EQ(Take(pool, kArea).data, area.data());
}

// Several threads take blocks of random sizes and give them back in random
// order. Every block is filled with its owner's mark and checked before it
// goes back, so overlapping blocks are found; at the end the pool must be
// whole again (out-of-order returns must never exhaust it for good).
TEST(RingPoolThreads, OutOfOrderReturnsFromSeveralThreads) {
    constexpr std::uint64_t kArea = 64 * 1024;
    constexpr int kThreads = 4;
    constexpr int kRounds = 4000;
    constexpr std::size_t kHeld = 3;
    std::vector<unsigned char> area(kArea);
    CRingPool pool;
    pool.Init(area.data(), kArea);

    std::atomic<int> overlaps{0};
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(1234u + t);
            std::vector<std::pair<Block, std::uint64_t>> held;
            auto giveBack = [&](std::size_t index) {
                auto [block, size] = held[index];
                const unsigned char mark = static_cast<unsigned char>(t + 1);
                for (std::uint64_t i = 0; i < size; ++i)
                    if (block.data[i] != mark) {
                        overlaps.fetch_add(1);
                        break;
                    }
                pool.Free(block.id);
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
            };
            for (int round = 0; round < kRounds; ++round) {
                const std::uint64_t size = 1 + random() % 4096;
                try {
                    Block block = Take(pool, size);
                    std::memset(block.data, t + 1, size);
                    held.emplace_back(block, size);
                    served.fetch_add(1);
                } catch (const zk::ENoBufferAvailable&) {
                    if (held.empty())
                        std::this_thread::yield();
                }
                if (held.size() >= kHeld || (!held.empty() && random() % 3 == 0))
                    giveBack(random() % held.size()); // any of them, not the oldest
            }
            while (!held.empty())
                giveBack(held.size() - 1);
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(overlaps.load(), 0) << "two blocks shared memory";
    EXPECT_GT(served.load(), kThreads * kRounds / 4);
    EXPECT_EQ(pool.GetBlocksInUse(), 0);
    EXPECT_EQ(pool.GetBytesInUse(), 0u);
    EXPECT_EQ(Take(pool, kArea).data, area.data()) << "the whole area is free again";
}

} // namespace
