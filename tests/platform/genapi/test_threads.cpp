// Many threads on one node map: reads, writes, selector sequences under the
// map's lock, polling, invalidation and callbacks that call back in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "GenApiTestSupport.h"
#include "genapi/ChunkAdapter.h"
#include "genapi/EventAdapter.h"

namespace {

using namespace GenApi;
using zkgenapitest::TestMap;

// Three threads write values, three run selector sequences and one polls and invalidates. The
// checks after the joins show whether a write was lost or a sequence was split by another thread.
TEST(GenApiThreads, ConcurrentReadersWritersPollingAndCallbacks) {
    auto map = TestMap::FromFixture("caching.xml");
    CIntegerPtr through = map->Node("Through");
    CIntegerPtr around = map->Node("Around");
    CIntegerPtr inverter = map->Node("LineInverter");
    CEnumerationPtr selector = map->Node("LineSelector");
    CIntegerPtr fieldA = map->Node("FieldA");
    CIntegerPtr fieldB = map->Node("FieldB");
    GenICam::CLock& lock = map->ref._Ptr->GetLock();

    std::atomic<int> callbacks{0};
    // With cbPostOutsideLock the callback runs once the change has released the map's lock, so its
    // read has to take that lock anew while other threads compete for it.
    Register(
        map->Node("Through"),
        [&](INode*) {
            through->GetValue(); // calls back in from whichever thread changed the node
            ++callbacks;
        },
        cbPostOutsideLock);

    constexpr int kRounds = 300;
    std::atomic<bool> inconsistent{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // The ranges do not overlap (0 to 299, 1000 to 1299, 2000 to 2299), so two writers
                // never store the same number.
                through->SetValue(t * 1000 + i);
                around->SetValue(i);
                // The two fields share a register: neither write may lose the other.
                if (t == 0)
                    fieldA->SetValue(i & 0xFF);
                else if (t == 1)
                    fieldB->SetValue(0x5A);
            }
        });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Select a line and use it as one step, as a driver would.
                GenICam::AutoLock hold(lock);
                int64_t line = (i + t) % 3;
                selector->SetIntValue(line);
                inverter->SetValue(line);
                if (inverter->GetValue() != line || selector->GetIntValue() != line)
                    inconsistent = true;
            }
        });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            map->ref._Poll(50);
            // True at rounds 0, 50 and so on to 250, so cached values are dropped six times in the
            // middle of the other threads' work.
            if (i % 50 == 0)
                map->ref._InvalidateNodes();
            through->GetValue();
            StringList_t symbolics;
            selector->GetSymbolics(symbolics);
        }
    });
    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE(inconsistent.load());
    // Three writers times 300 rounds make 900 writes to Through. This is a lower bound, as other
    // causes may fire the callback too.
    EXPECT_GE(callbacks.load(), 3 * kRounds);
    // Thread 1 alone writes FieldB and thread 0 alone writes FieldA, whose last value is 299 &
    // 0xFF = 43, so both results are known whatever the interleaving.
    EXPECT_EQ(fieldB->GetValue(), 0x5A);
    EXPECT_EQ(fieldA->GetValue(), (kRounds - 1) & 0xFF);
    for (int line = 0; line < 3; ++line)
        EXPECT_EQ(map->port.PeekUnsigned(0x400 + line * 4, 4, false), uint64_t(line));
}

TEST(GenApiThreads, CallbacksDeregisteredWhileOtherThreadsWrite) {
    auto map = TestMap::FromFixture("caching.xml");
    CIntegerPtr through = map->Node("Through");
    INode* node = map->Node("Through");
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i)
            through->SetValue(i % 1000);
    });
    for (int i = 0; i < 200; ++i) {
        // The counter lives for one round. The callback must not run after DeregisterCallback has
        // returned, or it would write to a dead variable.
        std::atomic<int> calls{0};
        CallbackHandleType handle = Register(
            node, [&calls](INode*) { ++calls; }, cbPostOutsideLock);
        std::this_thread::yield();
        EXPECT_TRUE(node->DeregisterCallback(handle));
    }
    stop = true;
    writer.join();
}

// Two readers run against an event thread and the main thread's attaching and detaching. A read
// must give a complete value or throw AccessException.
TEST(GenApiThreads, ChunksAndEventsArriveWhileOtherThreadsRead) {
    auto map = TestMap::FromFixture("chunks.xml");
    CIntegerPtr width = map->Node("ChunkWidth");
    CIntegerPtr frame = map->Node("EventExposureEndFrameID");
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                try {
                    int64_t w = width->GetValue();
                    EXPECT_GE(w, 100);
                    EXPECT_LT(w, 100 + 200);
                } catch (const GenICam::AccessException&) {
                    // between two buffers
                }
                try {
                    frame->GetValue();
                } catch (const GenICam::AccessException&) {
                }
            }
        });
    std::thread events([&] {
        CEventAdapterGeneric adapter(map->ref._Ptr);
        for (int i = 0; i < 200; ++i) {
            uint8_t data[16] = {0, 0, 0x90, 0x01, 0, 0, 0, static_cast<uint8_t>(i)};
            adapter.DeliverMessage(data, sizeof data, "9001");
        }
    });
    {
        CChunkAdapterGeneric adapter(map->ref._Ptr);
        for (int i = 0; i < 200; ++i) {
            // Each buffer is the caller's until the next one is attached.
            std::vector<uint8_t> buffer(12, 0);
            // For i = 199 the width 299 is 0x012B: the cast keeps 0x2B here and the next line
            // stores 0x01.
            buffer[0] = static_cast<uint8_t>(100 + i); // ChunkWidth, little-endian
            buffer[1] = static_cast<uint8_t>((100 + i) >> 8);
            SingleChunkData_t chunk{0xA0000001, 0, 12};
            adapter.AttachBuffer(buffer.data(), int64_t(buffer.size()), &chunk, 1);
            std::this_thread::yield();
            // Has to come before the round ends, when the vector frees the memory the adapter was
            // given.
            adapter.DetachBuffer();
        }
    }
    events.join();
    stop = true;
    for (auto& reader : readers)
        reader.join();
}

} // namespace
