// The store-wide lock and the store under many threads.
#include "StoreTest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace storetest;
using namespace zk::prop;

// Holds are counted for the thread that has the lock: one exclusive lock and two nested ones make
// three, so three unlocks succeed and the fourth is refused. The nested shared request must not
// wait, since the writer it would wait for is the calling thread itself.
TEST(StoreLock, NestsForItsHolderAndRefusesAnUpgrade) {
    ASSERT_EQ(zkPropLib_Lock(1), 0);
    EXPECT_EQ(zkPropLib_Lock(0), 0) << "a reader inside the writer";
    EXPECT_EQ(zkPropLib_Lock(1), 0) << "the writer again";
    EXPECT_EQ(zkPropLib_Unlock(), 0);
    EXPECT_EQ(zkPropLib_Unlock(), 0);
    EXPECT_EQ(zkPropLib_Unlock(), 0);
    EXPECT_EQ(zkPropLib_Unlock(), ZKPROP_E_UNSUPPORTED_OPERATION) << "one unlock too many";

    // The exclusive hold has to be gone by now. Inside it, shared requests would merely nest, and
    // the refused upgrade below could not be shown.
    ASSERT_EQ(zkPropLib_Lock(0), 0);
    EXPECT_EQ(zkPropLib_Lock(0), 0);
    // The refusal adds no hold, so two unlocks still balance the two shared locks.
    EXPECT_EQ(zkPropLib_Lock(1), ZKPROP_E_UNSUPPORTED_OPERATION) << "no upgrade: it could deadlock";
    EXPECT_EQ(zkPropLib_Unlock(), 0);
    EXPECT_EQ(zkPropLib_Unlock(), 0);
    EXPECT_EQ(zkPropLib_Lock(2), ZKPROP_E_INVALID_INPUT);
}

TEST(StoreLock, OthersExcludeReadersOfOtherThreadsAndReadersShare) {
    // Written by the helper threads and read here while the second one still runs, hence atomic: 1
    // means the reader got through, 2 that the writer got the lock.
    std::atomic<int> phase{0};
    ASSERT_EQ(zkPropLib_Lock(0), 0);
    std::thread reader([&] {
        EXPECT_EQ(zkPropLib_Lock(0), 0) << "readers share";
        zkPropLib_Unlock();
        phase = 1;
    });
    // This join is part of the test: the main thread still has its shared hold, so if readers
    // excluded each other the join would not return.
    reader.join();
    EXPECT_EQ(phase.load(), 1);
    std::thread writer([&] {
        EXPECT_EQ(zkPropLib_Lock(1), 0);
        phase = 2;
        zkPropLib_Unlock();
    });
    // Gives the writer time to reach its lock call. On a slow machine the pause may end too early,
    // but then phase is still 1 and the check cannot fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(phase.load(), 1) << "the writer waits while a reader holds the lock";
    // The release must come before the join, or each thread would wait for the other.
    zkPropLib_Unlock();
    writer.join();
    EXPECT_EQ(phase.load(), 2);
}

TEST_F(StoreTest, ATextReadUnderTheLockStaysValidWhileAnotherThreadReplacesIt) {
    const Handle p = CreateProperty(list_, "Text", ZKPROP_KIND_TEXT);
    WriteString(p, std::string(100, 'a'));
    ASSERT_EQ(zkPropLib_Lock(0), 0);
    zkPropSlot slot{};
    zkPropValueBuffer b{ZKPROP_KIND_TEXT, 0, 1, &slot};
    // The lock is taken before the read, so the hold covers the text from the moment its pointer
    // is handed out.
    ASSERT_EQ(zkPropLib_ReadValues(p, &b, 0, 1, nullptr, 0, kDriver), 0);
    // The writer replaces the text and then removes the whole property, so the pointer has to
    // outlast both the value and its component.
    std::thread writer([&] {
        WriteString(p, std::string(100, 'b'));
        Remove(p);
    });
    writer.join(); // store operations do not wait for the public lock
    EXPECT_EQ(std::string(slot.s), std::string(100, 'a')) << "the old text lives until the lock is released";
    zkPropLib_Unlock();
}

// Readers take and release the lock over and over while a writer replaces the
// text they read: each keeps its text intact until its own release, whatever
// the order in which holders come and go.
TEST_F(StoreTest, TextsStayValidForEveryHolderWhileHoldersComeAndGo) {
    const Handle p = CreateProperty(list_, "Text", ZKPROP_KIND_TEXT);
    WriteString(p, std::string(64, 'a'));
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    // With several readers, one can release while another still uses its text, which is when a
    // release that freed too much would show.
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                // Without a hold there may be neither a read nor an unlock, so a failed lock is
                // counted and the pass skipped.
                if (zkPropLib_Lock(0) != 0) {
                    ++failures;
                    continue;
                }
                zkPropSlot slot{};
                zkPropValueBuffer b{ZKPROP_KIND_TEXT, 0, 1, &slot};
                if (zkPropLib_ReadValues(p, &b, 0, 1, nullptr, 0, kDriver) != 0) {
                    ++failures;
                } else {
                    // The copy is compared with a second look through the same pointer; the yield
                    // between them invites the writer to replace the text.
                    const std::string first(slot.s);
                    std::this_thread::yield();
                    // An intact text has 64 characters, did not change between the two looks and
                    // repeats a single letter. Two different letters would mean a half-replaced
                    // text.
                    if (first.size() != 64 || std::string(slot.s) != first ||
                        first.find_first_not_of(first[0]) != std::string::npos)
                        ++failures;
                }
                zkPropLib_Unlock();
            }
        });
    // The letters run from 'b' (n = 0) to 'u' (n = 19) and start over, so each write differs from
    // the one before and really replaces the text.
    for (int n = 0; n < 3000; ++n)
        WriteString(p, std::string(64, char('b' + n % 20)));
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

// Four threads share eight numbers and one text while the main thread saves and reloads their
// list. The interleaving is unknown, so the checks use only what holds for every order of writes.
TEST_F(StoreTest, ManyThreadsReadAndWriteWhileAnotherSavesSettings) {
    const Handle setting = CreateList(list_, "Setting");
    std::vector<Handle> props;
    for (int i = 0; i < 8; ++i) {
        props.push_back(CreateProperty(setting, "P" + std::to_string(i), ZKPROP_KIND_INT32));
        // The maximum lies just above 999, the largest number written below, so the limit is in
        // force without refusing a write.
        WriteInt(props.back(), 1000, ZKPROP_INDEX_MAX, kDriver);
    }
    const Handle text = CreateProperty(setting, "Text", ZKPROP_KIND_TEXT);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; !stop; ++n) {
                // Adding t makes the threads start at different properties, 0 to 3, and then go
                // round all eight.
                const Handle p = props[size_t((n + t) % props.size())];
                // An exception that leaves a thread's function ends the whole program, so it is
                // caught and counted here.
                try {
                    WriteInt(p, n % 1000);
                    const int v = ReadInt(p);
                    // Another thread may have written p in between, so v need not be n % 1000;
                    // only the common range 0 to 999 is certain.
                    if (v < 0 || v >= 1000)
                        ++failures;
                    WriteString(text, "writer " + std::to_string(t));
                    if (ReadString(text).rfind("writer ", 0) != 0)
                        ++failures;
                } catch (const Error&) {
                    ++failures;
                }
            }
        });
    // Were an exception to leave the test here, the running threads would be destroyed unjoined,
    // which terminates the program. It becomes a test failure instead, and the stop and the joins
    // still follow.
    try {
        for (int i = 0; i < 20; ++i) {
            SaveSetting(setting, "Concurrent", ZKPROP_STORAGE_FILE);
            const Handle loaded = LoadSettingAsList(list_, "Concurrent", ZKPROP_STORAGE_FILE);
            // Eight numbers and the text make nine children in each loaded list.
            EXPECT_EQ(Children(loaded).size(), props.size() + 1);
            Remove(loaded);
        }
    } catch (const Error& e) {
        ADD_FAILURE() << e.what();
    }
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

// Threads that add to one list at once: each addition is whole, none is lost
// and no two get one position, also when the threads have to wait for each
// other (more of them than cores, with no pause between additions).
TEST_F(StoreTest, ThreadsAddingToOneListAtOnceLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kEach = 400;
    const Handle target = CreateList(list_, "Target");
    const Handle targetId = ListId(target);
    // One vector per thread, all made before the threads start: each thread appends to its own, so
    // they need no lock.
    std::vector<std::vector<Handle>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                uint32_t h = 0xFFFF;
                // A refused creation is not recorded and shows up later as a count below 400.
                if (zkPropLib_CreateProperty(targetId, "P", ZKPROP_KIND_INT32, 1, 7, "", &h, kDriver) == 0)
                    made[size_t(t)].push_back(h);
                // The answer is ignored; the query only mixes reads of the list with the
                // additions.
                zkPropValue out{};
                zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_NEXT_SIBLING, nullptr, 0, &out, 1, kDriver);
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::vector<Handle> all;
    for (const auto& m : made) {
        EXPECT_EQ(m.size(), size_t(kEach));
        all.insert(all.end(), m.begin(), m.end());
    }
    // Sorting puts equal handles side by side, so one pass over neighbours finds a duplicate among
    // the 3200.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no position given twice";
    // Distinct handles alone do not prove that each property was linked in, so the list itself
    // must also show 8 * 400 = 3200 children.
    EXPECT_EQ(Children(target).size(), size_t(kThreads * kEach));
}

TEST_F(StoreTest, TreesChangeWhileOtherThreadsWalkThem) {
    std::atomic<bool> stop{false};
    // The builder creates and removes 200 short-lived lists and alone decides when the walk ends.
    std::thread builder([&] {
        for (int n = 0; n < 200; ++n) {
            const Handle sub = CreateList(list_, "Sub");
            for (int i = 0; i < 10; ++i)
                CreateProperty(sub, "P", ZKPROP_KIND_INT32);
            Remove(sub);
        }
        stop = true;
    });
    while (!stop) {
        // Handles may vanish between two calls: every call answers cleanly.
        for (Handle h = FirstChild(list_); h != kInvalid;) {
            // The result is ignored on purpose: h may already be gone, and then an error is a
            // proper answer.
            zkPropValue out{};
            zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_COMPONENT_COUNT, nullptr, 0, &out, 1, kDriver);
            zkPropValue next{};
            // If h has vanished there is no way on from it, so the walk breaks off and the outer
            // loop begins again at the first child.
            if (zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_NEXT_SIBLING, nullptr, 0, &next, 1, kDriver) != 0)
                break;
            h = next.v.h;
        }
        // Whether a "P" exists depends on the moment, so the result is not checked.
        Find(list_, "P");
    }
    builder.join();
}

} // namespace
