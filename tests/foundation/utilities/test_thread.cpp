/*
 * Tests the life of a CThread: start, the running flag, stop with and without a timeout, restart,
 * priority and destruction. Two thread functions serve most tests: one polls the running flag and
 * so ends when stop clears it, the other ignores the flag and ends only when its event is set. The
 * second kind lets a test hold the thread alive for as long as it needs. Such a test must set the
 * event before it stops the thread without a timeout, or the stop would not return.
 */
#include "foundation/CThread.h"
#include "foundation/SyncObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Shared between the test and its thread. The thread pointer must be filled in before start,
// because the function uses it at once.
struct LoopContext {
    zk::CThread* thread = nullptr;
    std::atomic<int> rounds{0};
    zk::CEvent started{true, false};
};

unsigned int LoopWhileRunning(void* argument) {
    auto* context = static_cast<LoopContext*>(argument);
    context->started.set();
    while (context->thread->isRunning()) {
        ++context->rounds;
        usleep(100);
    }
    return 0;
}

// Ignores the running flag: runs until its event is set.
unsigned int WaitForEvent(void* argument) {
    static_cast<zk::CEvent*>(argument)->waitFor(zk::kInfinite);
    return 0;
}

// Returns the nice value of a single thread: Linux keeps it for each thread and accepts a thread
// id here.
int NiceOf(uint32_t tid) {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, tid);
}

TEST(CThread, StartsAndStops) {
    zk::CThread thread;
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(thread.stop(0)) << "no thread held";
    LoopContext context;
    context.thread = &thread;
    ASSERT_TRUE(thread.start(LoopWhileRunning, &context));
    EXPECT_TRUE(thread.isRunning());
    // Makes sure the function has really been entered before the thread is stopped again.
    ASSERT_EQ(context.started.waitFor(5000), zk::kWaitSignalled);
    EXPECT_NE(thread.getThreadId(), 0u);
    EXPECT_TRUE(thread.stop(zk::kInfinite));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.getThreadId(), 0u);
}

TEST(CThread, StopTimesOutWhileTheFunctionIgnoresTheFlag) {
    zk::CThread thread;
    zk::CEvent release(true, false);
    ASSERT_TRUE(thread.start(WaitForEvent, 128 * 1024, &release));
    // A stop that times out clears the running flag but keeps the thread, so that a later stop can
    // still wait for its end.
    EXPECT_FALSE(thread.stop(0)) << "still running";
    EXPECT_FALSE(thread.stop(20));
    EXPECT_FALSE(thread.isRunning()) << "the flag is cleared all the same";
    release.set();
    EXPECT_TRUE(thread.stop(zk::kInfinite)) << "a later stop can still succeed";
}

TEST(CThread, ASecondStartWhileTheFirstRunsIsRefused) {
    zk::CThread thread;
    zk::CEvent release(true, false);
    ASSERT_TRUE(thread.start(WaitForEvent, &release));
    EXPECT_FALSE(thread.start(WaitForEvent, &release)) << "the first thread would be orphaned";
    release.set();
    ASSERT_TRUE(thread.stop(zk::kInfinite));
    // The event is still set from before, so the restarted function returns at once.
    EXPECT_TRUE(thread.start(WaitForEvent, &release)) << "restart after a stop";
    EXPECT_TRUE(thread.stop(zk::kInfinite));
}

TEST(CThread, AFinishedThreadCanBeStartedAgainWithoutStop) {
    zk::CThread thread;
    // Starts out signalled, so the first run ends by itself. A new start is refused until that has
    // happened, hence the retries, up to 1000 with 1 ms between them.
    zk::CEvent release(true, true);
    ASSERT_TRUE(thread.start(WaitForEvent, &release));
    for (int i = 0; i < 1000 && !thread.start(WaitForEvent, &release); ++i)
        usleep(1000);
    EXPECT_TRUE(thread.stop(zk::kInfinite));
}

TEST(CThread, LowPriorityLevelsApplyAndHighOnesDoNotStopTheStart) {
    const int base = NiceOf(static_cast<uint32_t>(::getpid()));
    zk::CThread thread;
    zk::CEvent release(true, false);
    thread.setPriority(0);
    ASSERT_TRUE(thread.start(WaitForEvent, &release));
    // Level 0 adds 19 to the nice value, and 19 is the upper limit: a base of 0 gives 19, and a
    // base of 5 gives 19 too, not 24.
    EXPECT_EQ(NiceOf(thread.getThreadId()), std::min(base + 19, 19)) << "idle";
    thread.setPriority(6); // needs privileges to take effect; never fatal
    // getPriority returns the requested level, whether or not the system granted it.
    EXPECT_EQ(thread.getPriority(), 6);
    release.set();
    EXPECT_TRUE(thread.stop(zk::kInfinite));

    zk::CThread critical;
    // The event is still set from the first half; without the reset this thread could end at once.
    release.reset();
    critical.setPriority(6);
    EXPECT_TRUE(critical.start(WaitForEvent, &release)) << "a refused priority is not a failure to start";
    release.set();
    EXPECT_TRUE(critical.stop(zk::kInfinite));
}

TEST(CThread, UnknownLevelsMeanNormalPriority) {
    const int base = NiceOf(static_cast<uint32_t>(::getpid()));
    zk::CThread thread;
    zk::CEvent release(true, false);
    thread.setPriority(9);
    ASSERT_TRUE(thread.start(WaitForEvent, &release));
    EXPECT_EQ(NiceOf(thread.getThreadId()), base);
    release.set();
    EXPECT_TRUE(thread.stop(zk::kInfinite));
}

TEST(CThread, DestructorWaitsForTheThread) {
    // Declared outside the block, so it outlives the thread that writes to it.
    std::atomic<bool> done{false};
    {
        zk::CThread thread;
        ASSERT_TRUE(thread.start(
            [](void* arg) -> unsigned int {
                // The delay makes it very likely that a destructor that does not wait is caught
                // with the flag still false.
                usleep(20000);
                static_cast<std::atomic<bool>*>(arg)->store(true);
                return 0;
            },
            &done));
    }
    EXPECT_TRUE(done.load());
}

} // namespace
