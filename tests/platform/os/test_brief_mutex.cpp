// The brief mutex: exclusion between many threads, try_lock, and a thread
// that fell asleep on it woken by the release.
#include "os/BriefMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Threads that add to one counter under the mutex: a lost exclusion loses
// additions, a lost wake-up of a thread asleep on it hangs the test.
TEST(BriefMutex, ExcludesEveryOtherThread) {
    zkos::BriefMutex mutex;
    constexpr int kThreads = 8, kRounds = 20000;
    uint64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<zkos::BriefMutex> lock(mutex);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, uint64_t(kThreads) * kRounds);
}

TEST(BriefMutex, TryLockFailsWhileAnotherThreadHoldsTheMutex) {
    zkos::BriefMutex mutex;
    mutex.lock();
    bool taken = true;
    std::thread t([&] { taken = mutex.try_lock(); });
    t.join();
    EXPECT_FALSE(taken);
    mutex.unlock();
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

// A holder that keeps the mutex far longer than the spin: the other thread
// falls asleep on it and must be woken by the release.
TEST(BriefMutex, ASleeperOnTheMutexIsWokenByTheRelease) {
    zkos::BriefMutex mutex;
    std::atomic<bool> held{false};
    std::atomic<bool> got{false};
    mutex.lock();
    std::thread t([&] {
        held = true;
        std::lock_guard<zkos::BriefMutex> lock(mutex);
        got = true;
    });
    while (!held)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got);
    mutex.unlock();
    t.join();
    EXPECT_TRUE(got);
}

} // namespace
