// Image buffers: where the image data starts, how a buffer grows, who frees
// what, and the user count under several threads.
#include "driver/Buffer.h"
#include "driver/EBuffer.h"
#include "driver/MemPool.h"

#include "EzkMatchers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using zk::align;
using zk::CPoolBuffer;
using zk::CUserSuppliedBuffer;
using zk::CVirtualBuffer;
using zk::isAligned;

// A user buffer whose area starts at a chosen address: align only computes
// with the address, it never touches the memory.
unsigned char* FakeAddress(std::uintptr_t address) {
    return reinterpret_cast<unsigned char*>(address);
}

std::uintptr_t Address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

TEST(Align, RoundsDataPlusOffsetUpToTheAlignment) {
    // The area starts at 1 and the offset is 64, so the unaligned image start is 65. That value is
    // no multiple of 64, which makes the rounding visible.
    CUserSuppliedBuffer buffer(FakeAddress(1), 1000);
    buffer.SetDataOffset(64);
    buffer.EnsureCapacity(10);
    ASSERT_EQ(Address(buffer.GetData()), 1u);

    buffer.SetAlignment(64);
    EXPECT_EQ(Address(align(buffer)), 128u) << "65 rounds up to the next multiple of 64";
    buffer.SetAlignment(0);
    EXPECT_EQ(Address(align(buffer)), 65u) << "alignment 0 means none";
    buffer.SetAlignment(48);
    EXPECT_THROW(align(buffer), std::invalid_argument) << "48 is no power of two";
    // EXPECT_THROW cannot look at the text, so the call is repeated to compare it. That an
    // exception comes at all is settled by the check above; this block would pass without one.
    try {
        align(buffer);
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "align: Invalid alignment");
    }
}

TEST(Align, AnAlreadyAlignedStartStays) {
    CUserSuppliedBuffer buffer(FakeAddress(4096), 100);
    buffer.EnsureCapacity(1);
    // 4096 is a multiple of itself, so rounding up must add nothing, not a whole further step.
    buffer.SetAlignment(4096);
    EXPECT_EQ(Address(align(buffer)), 4096u);
}

TEST(Align, IsRelativeToTheAlignmentOrigin) {
    // Origin 8, alignment 16: the valid starts are 8, 24, 40, ...
    zk::CMemBlockPool pool;
    std::vector<unsigned char> area(256);
    pool.Init(area.data(), 128, 2);
    // Declared after the pool and its memory, so it is destroyed before them: its destructor still
    // has a block to give back.
    zk::CMemBlockBuffer buffer(&pool, 16, 8, false);
    buffer.EnsureCapacity(32);
    const std::uintptr_t start = Address(align(buffer));
    EXPECT_EQ((start - 8) % 16, 0u);
    EXPECT_GE(start, Address(buffer.GetData()));
    // Together with the two checks above this leaves one possible address: the first valid start
    // at or above the data lies less than one alignment step, 16 bytes, away.
    EXPECT_LT(start, Address(buffer.GetData()) + 16);
}

TEST(Align, ABufferWithoutAreaHasNoImageStart) {
    CPoolBuffer buffer(64);
    buffer.SetDataOffset(16);
    EXPECT_EQ(align(buffer), nullptr) << "no address may be made up from a null area and an offset";
}

TEST(IsAligned, TestsMultiplesOfPowersOfTwo) {
    EXPECT_TRUE(isAligned(0, 1));
    EXPECT_TRUE(isAligned(128, 64));
    EXPECT_FALSE(isAligned(65, 64));
    EXPECT_TRUE(isAligned(65, 1));
    // 0 is listed because the common power-of-two test `a & (a - 1)` gives 0 for it as well. Here
    // it is refused, whereas align takes a buffer's alignment of 0 to mean none.
    for (std::uint64_t bad : {0ull, 3ull, 48ull, 100ull}) {
        try {
            isAligned(64, bad);
            // Reached only if the call returned, so a missing exception is recorded as a failure
            // and the loop goes on to the next value.
            ADD_FAILURE() << "alignment " << bad << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "isAligned: Invalid alignment");
        }
    }
}

TEST(EnsureCapacity, AddsOffsetAndAlignmentSlack) {
    CPoolBuffer buffer(64);
    buffer.SetDataOffset(16);
    EXPECT_TRUE(buffer.EnsureCapacity(1000));
    EXPECT_EQ(buffer.GetCapacity(), 1079u) << "16 + 1000 + 63";
    EXPECT_FALSE(buffer.EnsureCapacity(1000)) << "a capacity of 1079 is enough";
    EXPECT_FALSE(buffer.EnsureCapacity(10)) << "a buffer never shrinks";
    // 1001 bytes need 16 + 1001 + 63 = 1080, one more than there is. The buffer grows to exactly
    // that, with no reserve on top.
    EXPECT_TRUE(buffer.EnsureCapacity(1001));
    EXPECT_EQ(buffer.GetCapacity(), 1080u);
}

TEST(EnsureCapacity, TheImageAlwaysFitsBehindTheAlignedStart) {
    // Guards the slack arithmetic: for every alignment and offset the aligned
    // image of the requested size must lie inside the area.
    for (std::uint32_t alignment : {0u, 1u, 2u, 8u, 64u, 4096u}) {
        // The offsets lie on and around multiples of the smaller alignments. An offset of 1 behind
        // an aligned area is the hard case: with alignment 64 the image moves up by 63 more bytes,
        // which uses up the whole slack.
        for (std::uint32_t offset : {0u, 1u, 15u, 16u, 17u, 63u}) {
            for (std::uint64_t size : {1ull, 999ull, 4097ull}) {
                CPoolBuffer buffer(alignment);
                buffer.SetDataOffset(offset);
                buffer.EnsureCapacity(size);
                const std::uintptr_t start = Address(align(buffer));
                const std::uintptr_t data = Address(buffer.GetData());
                EXPECT_GE(start, data + offset);
                EXPECT_LE(start + size, data + buffer.GetCapacity())
                    << "alignment " << alignment << " offset " << offset << " size " << size;
                // isAligned refuses 0, which a buffer may have, and for 1 the answer is true for
                // any address.
                if (alignment > 1) {
                    EXPECT_TRUE(isAligned(start, alignment));
                }
            }
        }
    }
}

TEST(EnsureCapacity, AHeapThatFailsIsReportedNotHiddenBehindANullArea) {
    // Alignment 0 and no offset add nothing to the size, so exactly 100 bytes are counted. The
    // snapshot is taken after this allocation and includes them.
    CPoolBuffer buffer(0);
    buffer.EnsureCapacity(100);
    const auto before = zk::GetBufferCounters();
    // More than any address space holds: malloc answers null.
    zktest::ExpectEzk<zk::ENoBufferAvailable>([&] { buffer.EnsureCapacity(std::uint64_t(1) << 62); }, -4050,
                                              "No Buffer Available");
    // A growth that fails costs the old area too, so pointers fetched earlier must not be used
    // after the exception.
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    EXPECT_EQ(zk::GetBufferCounters().allocatedBytes, before.allocatedBytes - 100)
        << "the old area is given back and uncounted";
    EXPECT_TRUE(buffer.EnsureCapacity(10)) << "the buffer stays usable";
}

TEST(EnsureCapacity, ASizeThatOverflowsIsRefused) {
    CPoolBuffer buffer(64);
    buffer.SetDataOffset(16);
    // UINT64_MAX - 10 + 16 + 63 wraps to 68. A capacity of 68 bytes would then pass for enough, so
    // the sum has to be checked before anything is allocated.
    EXPECT_THROW(buffer.EnsureCapacity(UINT64_MAX - 10), zk::EMaxBufferSizeExceeded)
        << "offset + size + slack would wrap to a small number";
    EXPECT_EQ(buffer.GetCapacity(), 0u);
}

TEST(EnsureCapacity, CountsGrowthsAndBytes) {
    // The counters cover the whole process and other tests add to them, so only differences from
    // this snapshot are compared.
    const auto before = zk::GetBufferCounters();
    {
        CPoolBuffer buffer(0);
        buffer.EnsureCapacity(100);
        buffer.EnsureCapacity(50);
        buffer.EnsureCapacity(300);
        const auto during = zk::GetBufferCounters();
        EXPECT_EQ(during.capacityGrowths - before.capacityGrowths, 2);
        // 300 and not 400: growing replaces the first area, whose 100 bytes are taken off again.
        // The request for 50 fits in 100 and counts as no growth.
        EXPECT_EQ(during.allocatedBytes - before.allocatedBytes, 300u);
        EXPECT_EQ(during.liveBuffers - before.liveBuffers, 1);
        EXPECT_EQ(during.createdBuffers - before.createdBuffers, 1);
    }
    const auto after = zk::GetBufferCounters();
    EXPECT_EQ(after.allocatedBytes, before.allocatedBytes);
    EXPECT_EQ(after.liveBuffers, before.liveBuffers);
    // The number of created buffers is a running total and stays up when the buffer is gone,
    // unlike the live count.
    EXPECT_EQ(after.createdBuffers - before.createdBuffers, 1);
}

TEST(UserSuppliedBuffer, ServesTheUsersMemoryUpToItsSize) {
    std::vector<unsigned char> memory(1000);
    auto* buffer = new CUserSuppliedBuffer(memory.data(), memory.size());
    EXPECT_FALSE(buffer->OwnsMemory());
    // The first call returns true as a growth does, although no memory is allocated: the capacity
    // goes from nothing to the user's area.
    EXPECT_TRUE(buffer->EnsureCapacity(1000));
    EXPECT_EQ(buffer->GetData(), memory.data());
    EXPECT_EQ(align(*buffer), memory.data());
    zktest::ExpectEzk<zk::EMaxBufferSizeExceeded>([&] { buffer->EnsureCapacity(1001); }, -4052,
                                                  "Too much memory requested. Wanted: 1001, have: 1000");
    // The release flag is not the driver's to set on memory it does not own.
    buffer->SetReleaseWhenUnlocked(1);
    buffer->Lock();
    // Lock and Unlock take the last user away, and with the release flag in force the buffer would
    // delete itself here. It must not, because the test still deletes it below.
    EXPECT_FALSE(buffer->Unlock());
    delete buffer; // must not free the user's memory (the sanitizer would object)
    memory[0] = 1;
}

TEST(VirtualBuffer, DescribesACapacityWithoutMemory) {
    CVirtualBuffer buffer(64);
    EXPECT_FALSE(buffer.OwnsMemory());
    EXPECT_TRUE(buffer.EnsureCapacity(500));
    // The capacity is reckoned as for real memory, 500 + 63, so the same request fits the second
    // time and returns false.
    EXPECT_EQ(buffer.GetCapacity(), 563u);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(align(buffer), nullptr);
    EXPECT_FALSE(buffer.EnsureCapacity(500));
}

TEST(MemBlockBuffer, TakesAndReturnsAPoolBlock) {
    zk::CMemBlockPool pool;
    std::vector<unsigned char> area(4 * 256);
    pool.Init(area.data(), 256, 4);
    {
        zk::CMemBlockBuffer buffer(&pool, 0, 0, false);
        EXPECT_TRUE(buffer.OwnsMemory());
        EXPECT_FALSE(buffer.IsFromRingPool());
        EXPECT_TRUE(buffer.EnsureCapacity(200));
        EXPECT_TRUE(buffer.HoldsBlock());
        EXPECT_EQ(buffer.GetCapacity(), 256u) << "a block's capacity is the block size";
        EXPECT_EQ(pool.GetBlocksInUse(), 1);
        // A block is taken whole, so a request may rise from 200 to 256 without a new block; 257
        // is the first size that no block of this pool can serve.
        EXPECT_FALSE(buffer.EnsureCapacity(256));

        EXPECT_THROW(buffer.EnsureCapacity(257), zk::EMaxBufferSizeExceeded);
        EXPECT_FALSE(buffer.HoldsBlock());
        EXPECT_EQ(pool.GetBlocksInUse(), 0) << "the old block went back before the refused request";
        // Takes a block again after the refusal, so the destructor at the end of the scope has one
        // to return.
        EXPECT_TRUE(buffer.EnsureCapacity(100));
    }
    EXPECT_EQ(pool.GetBlocksInUse(), 0) << "the destructor returns the block";
    EXPECT_EQ(pool.GetFreeBlockCount(), 4u);
}

TEST(MemBlockBuffer, AnExhaustedPoolLeavesTheBufferEmpty) {
    zk::CMemBlockPool pool;
    std::vector<unsigned char> area(256);
    pool.Init(area.data(), 256, 1);
    zk::CMemBlockBuffer first(&pool, 0, 0, false);
    zk::CMemBlockBuffer second(&pool, 0, 0, false);
    // Takes the only block, so the second buffer's request fails although its size would fit.
    first.EnsureCapacity(10);
    EXPECT_THROW(second.EnsureCapacity(10), zk::ENoBufferAvailable);
    EXPECT_EQ(second.GetData(), nullptr);
    EXPECT_EQ(second.GetCapacity(), 0u);
    EXPECT_FALSE(second.HoldsBlock()) << "its destructor must not give back a block it never had";
}

TEST(Unlock, DeletesAReleasableBufferWithItsLastUser) {
    const auto before = zk::GetBufferCounters();
    auto* buffer = new CPoolBuffer(0);
    buffer->SetReleaseWhenUnlocked(1);
    EXPECT_EQ(buffer->Lock(), 1);
    EXPECT_EQ(buffer->Lock(), 2);
    EXPECT_FALSE(buffer->Unlock());
    EXPECT_EQ(buffer->GetUsers(), 1);
    // True means that the buffer has deleted itself and the pointer is dead. The deletion is
    // therefore confirmed through the live count and not through the object.
    EXPECT_TRUE(buffer->Unlock());
    EXPECT_EQ(zk::GetBufferCounters().liveBuffers, before.liveBuffers);
}

TEST(Unlock, KeepsABufferWithoutTheReleaseFlag) {
    // This buffer is a local variable, so an Unlock that deleted it without the flag would free
    // memory that never came from new.
    CPoolBuffer buffer(0);
    buffer.Lock();
    EXPECT_FALSE(buffer.Unlock());
    EXPECT_FALSE(buffer.Unlock()) << "no user left: nothing to remove";
    EXPECT_EQ(buffer.GetUsers(), 0) << "the count never goes below 0";
}

TEST(Unlock, ConcurrentUsersDeleteTheBufferExactlyOnce) {
    // Many threads lock and unlock one releasable buffer; the unlock that
    // takes the last user (and only that one) deletes it. A lost update or a
    // second delete shows up as a wrong count or a sanitizer report.
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    const auto before = zk::GetBufferCounters();
    auto* buffer = new CPoolBuffer(0);
    buffer->SetReleaseWhenUnlocked(1);
    // Without this extra user the count could drop to 0 within a round, and that Unlock would
    // delete the buffer while other threads go on using it.
    buffer->Lock(); // held by the test until the threads are done

    std::atomic<int> deletions{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                buffer->Lock();
                // In this loop the result has to be false each time, as the test's own user is
                // still there.
                if (buffer->Unlock())
                    deletions.fetch_add(1);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(deletions.load(), 0);
    // The threads' 8 x 2000 = 16000 locks and as many unlocks must cancel out; a single lost
    // update would leave another number than 1.
    EXPECT_EQ(buffer->GetUsers(), 1);
    EXPECT_TRUE(buffer->Unlock());
    EXPECT_EQ(zk::GetBufferCounters().liveBuffers, before.liveBuffers);
}

TEST(BufferCounters, StayExactUnderConcurrentBuffers) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    const auto before = zk::GetBufferCounters();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kRounds; ++i) {
                CPoolBuffer buffer(16);
                // The sizes run from 64 to 70 bytes, so threads add and subtract different
                // amounts. Each buffer is new and grows once, which makes 8 x 500 = 4000 growths.
                buffer.EnsureCapacity(64 + i % 7);
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Read after the joins, when no thread has a live buffer left to count.
    const auto after = zk::GetBufferCounters();
    EXPECT_EQ(after.liveBuffers, before.liveBuffers);
    EXPECT_EQ(after.createdBuffers - before.createdBuffers, kThreads * kRounds);
    EXPECT_EQ(after.allocatedBytes, before.allocatedBytes);
    EXPECT_EQ(after.capacityGrowths - before.capacityGrowths, kThreads * kRounds);
}

} // namespace
