/*
 * Exercises events, mutexes, semaphores, critical sections and the brief locks within one thread,
 * between threads and between processes. A wait answers kWaitSignalled, kWaitFailed for a timeout
 * or an invalid object, or kWaitAbandoned when the owning thread ended without a release. Objects
 * of one name share one state, so the tests use different names to stay independent. The tests
 * with a child process alternate signals and waits, so that a check runs while the other side
 * stands at a known point. Several tests show a lost wake-up only by hanging.
 */
#include "foundation/BriefLock.h"
#include "foundation/CCriticalSection.h"
#include "foundation/LockFile.h"
#include "foundation/SyncObjects.h"

#include "ForkHelper.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// The largest int32_t. The usage-count semaphores take it as both initial and maximum count, so
// they start full and the units missing from it are the users.
constexpr int32_t kMax = 2147483647;

// Lists the entries of a folder, subfolders included, but skips names that start with a dot. A
// folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// ---- events ---------------------------------------------------------------

TEST(CEvent, WaitOnAnUnsignalledEventTimesOutAtOnce) {
    // The first argument selects manual reset, the second the initial state: this event resets
    // itself and starts unsignalled.
    zk::CEvent event(false, false);
    EXPECT_EQ(event.waitFor(0), zk::kWaitFailed);
    EXPECT_EQ(event.waitFor(10), zk::kWaitFailed);
}

TEST(CEvent, AutoResetWakesOneWaitThenResets) {
    zk::CEvent event(false, true);
    EXPECT_EQ(event.waitFor(0), zk::kWaitSignalled);
    EXPECT_EQ(event.waitFor(0), zk::kWaitFailed) << "an auto-reset event resets after one wait";
}

TEST(CEvent, ManualResetStaysSignalledUntilReset) {
    zk::CEvent event(true, false);
    EXPECT_TRUE(event.set());
    EXPECT_EQ(event.waitFor(0), zk::kWaitSignalled);
    EXPECT_EQ(event.waitFor(0), zk::kWaitSignalled);
    EXPECT_TRUE(event.reset());
    EXPECT_EQ(event.waitFor(0), zk::kWaitFailed);
}

TEST(CEvent, SetFromAnotherThreadWakesAnEndlessWait) {
    zk::CEvent event(false, false);
    // The set may come before or after the wait begins. Both orders must pass, because an
    // auto-reset event stays signalled until a wait consumes it.
    std::thread setter([&event] { event.set(); });
    EXPECT_EQ(event.waitFor(zk::kInfinite), zk::kWaitSignalled);
    setter.join();
}

TEST(CEvent, ManualResetReleasesEveryWaiter) {
    zk::CEvent event(true, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (event.waitFor(zk::kInfinite) == zk::kWaitSignalled)
                ++woken;
        });
    // Some waiters may not have reached their wait yet. They still get through, since a
    // manual-reset event stays signalled; with an auto-reset event three of the four would hang.
    event.set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 4);
}

TEST(CEvent, AutoResetLetsOneSleeperThroughPerSet) {
    zk::CEvent event(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (event.waitFor(zk::kInfinite) == zk::kWaitSignalled)
                ++woken;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let both sleep
    event.set();
    // Polls for up to about ten seconds (1000 times 10 ms), so a slow machine does not fail the
    // test, and leaves as soon as one waiter has counted itself.
    for (int i = 0; i < 1000 && woken.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Gives a second waiter that was woken by mistake the time to count itself; without this pause
    // the check for exactly 1 could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(woken.load(), 1) << "one set of an auto-reset event releases one waiter";
    EXPECT_EQ(event.waitFor(0), zk::kWaitFailed) << "and the event is reset by that waiter";
    // Frees the waiter that is still asleep; without this second set the joins below would not
    // return.
    event.set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 2);
}

// Two threads hand a turn back and forth through two auto-reset events: a
// set that a waiter misses on its way to sleep hangs the exchange.
TEST(CEvent, NoSetIsLostBetweenTwoThreadsHandingTurns) {
    // Only one turn is under way at a time: ping is not set again until pong has answered. Two
    // sets therefore never merge into one, and a lost set is not covered up by a later one.
    zk::CEvent ping(false, false), pong(false, false);
    constexpr int kRounds = 20000;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_EQ(ping.waitFor(zk::kInfinite), zk::kWaitSignalled);
            pong.set();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ping.set();
        ASSERT_EQ(pong.waitFor(zk::kInfinite), zk::kWaitSignalled);
    }
    other.join();
}

// A waiter may destroy the event as soon as its wait returns (a completion
// event on the waiter's stack): set() must not touch it afterwards.
TEST(CEvent, AWaiterMayDestroyTheEventAtOnce) {
    for (int i = 0; i < 500; ++i) {
        // The event lives on the heap so that the waiter can delete it while set() may still be
        // returning on this thread. The overlap depends on timing, hence the 500 rounds.
        auto* event = new zk::CEvent(false, false);
        std::thread waiter([event] {
            EXPECT_EQ(event->waitFor(zk::kInfinite), zk::kWaitSignalled);
            delete event;
        });
        event->set();
        waiter.join();
    }
}

TEST(CEvent, EventsOfOneNameShareTheirState) {
    // Two separate objects are opened under one name; a set through the first has to be seen by a
    // wait through the second.
    zk::CEvent a(true, false, "zkTestEvent");
    zk::CEvent b(true, false, "zkTestEvent");
    a.set();
    EXPECT_EQ(b.waitFor(0), zk::kWaitSignalled);
}

// ---- mutexes --------------------------------------------------------------

TEST(CMutex, IsRecursiveForItsOwnerAndExcludesOthers) {
    // The argument says whether the creating thread owns the mutex from the start. Two waits by
    // the owner need two releases: after the first the count is 1 and others are still kept out,
    // after the second it is free, and a third release fails.
    zk::CMutex mutex(false);
    ASSERT_EQ(mutex.waitFor(0), zk::kWaitSignalled);
    ASSERT_EQ(mutex.waitFor(0), zk::kWaitSignalled);
    int other = -1;
    // The attempt has to come from another thread, as the owner would simply get one level deeper.
    // Joining before the result is read makes a plain int sufficient.
    std::thread t([&] { other = mutex.waitFor(20); });
    t.join();
    EXPECT_EQ(other, zk::kWaitFailed);
    EXPECT_TRUE(mutex.release());
    std::thread t2([&] { other = mutex.waitFor(20); });
    t2.join();
    EXPECT_EQ(other, zk::kWaitFailed) << "still owned once";
    EXPECT_TRUE(mutex.release());
    EXPECT_FALSE(mutex.release()) << "not owned any more";
}

TEST(CMutex, ReleaseByANonOwnerFails) {
    // Created as owned by this thread, so the release from the other thread must fail and must
    // leave the ownership intact for the release at the end.
    zk::CMutex mutex(true);
    bool released = true;
    std::thread t([&] { released = mutex.release(); });
    t.join();
    EXPECT_FALSE(released);
    EXPECT_TRUE(mutex.release());
}

TEST(CMutex, OwnerThreadEndingLeavesItAbandoned) {
    // Runs the same steps for an unnamed and a named mutex. The cast gives both list elements the
    // type const char*; a bare nullptr would leave the list without a common type.
    for (const char* name : {static_cast<const char*>(nullptr), "zkTestAbandoned"}) {
        SCOPED_TRACE(name ? name : "unnamed");
        zk::CMutex mutex(false, name);
        // The thread ends while it owns the mutex, and the join makes sure it has ended before the
        // next wait.
        std::thread owner([&] { ASSERT_EQ(mutex.waitFor(0), zk::kWaitSignalled); });
        owner.join();
        // An abandoned result still hands over ownership, so it must be paired with a release like
        // a normal one.
        EXPECT_EQ(mutex.waitFor(100), zk::kWaitAbandoned) << "the caller now owns it";
        EXPECT_TRUE(mutex.release());
        EXPECT_EQ(mutex.waitFor(0), zk::kWaitSignalled) << "abandonment is reported once";
        mutex.release();
    }
}

TEST(CMutex, ExistsOnlyWhileAnObjectOfTheNameLives) {
    EXPECT_FALSE(zk::CMutex::exists("zkTestNobody"));
    EXPECT_FALSE(zk::CMutex::exists("zkTestNobody")) << "asking does not create it";
    {
        zk::CMutex mutex(false, "zkTestSomebody");
        EXPECT_TRUE(zk::CMutex::exists("zkTestSomebody")) << "held, though not owned";
    }
    EXPECT_FALSE(zk::CMutex::exists("zkTestSomebody"));
}

TEST(CMutex, TwoObjectsOfOneNameAreOneMutex) {
    zk::CMutex a(false, "zkTestShared");
    zk::CMutex b(false, "zkTestShared");
    // Both waits count on the same mutex: one through a, one through b, giving two levels. The
    // releases below go through either object and bring it back to zero.
    ASSERT_EQ(a.waitFor(0), zk::kWaitSignalled);
    EXPECT_EQ(b.waitFor(0), zk::kWaitSignalled) << "recursive for the owner through any object";
    int other = -1;
    std::thread t([&] { other = b.waitFor(20); });
    t.join();
    EXPECT_EQ(other, zk::kWaitFailed);
    EXPECT_TRUE(b.release());
    EXPECT_TRUE(a.release());
}

TEST(CMutex, InitiallyOwnedOnlyWhenCreated) {
    zk::CMutex first(true, "zkTestInitial");
    int other = -1;
    // Uses another thread because this one owns the mutex and would pass any wait. If the second
    // constructor had granted ownership, the wait inside would succeed as a recursive one.
    std::thread t([&] {
        zk::CMutex second(true, "zkTestInitial"); // exists already: opened, not owned
        other = second.waitFor(20);
    });
    t.join();
    EXPECT_EQ(other, zk::kWaitFailed);
    EXPECT_TRUE(first.release());
}

TEST(CMutex, NamedMutexExcludesAnotherProcess) {
    // Opened before the child starts and kept throughout, so the parent's waits go to an object
    // that existed before the child took ownership.
    zk::CMutex mutex(false, "zkTestCrossProcess");
    zktest::ChildProcess child([](zktest::ChildProcess& self) {
        zk::CMutex inChild(false, "zkTestCrossProcess");
        // An exit code of 1 tells the parent that the child never got the mutex; the success path
        // returns 0.
        if (inChild.waitFor(5000) != zk::kWaitSignalled)
            return 1;
        self.signalParent();
        self.waitForParent();
        inChild.release();
        self.signalParent();
        self.waitForParent();
        return 0; // ends while holding the object, not owning it
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForChild());
    EXPECT_EQ(mutex.waitFor(50), zk::kWaitFailed) << "the child owns it";
    EXPECT_TRUE(zk::CMutex::exists("zkTestCrossProcess"));
    // Lets the child release. The parent waits for the next signal before it tries again, so the
    // release has already happened by then.
    child.signalChild();
    ASSERT_TRUE(child.waitForChild());
    EXPECT_EQ(mutex.waitFor(5000), zk::kWaitSignalled);
    mutex.release();
    // Only now may the child end; until here it has kept its object open without owning it.
    child.signalChild();
    EXPECT_EQ(child.wait(), 0);
}

TEST(CMutex, ADeadProcessReleasesItsMutex) {
    zktest::ChildProcess child([](zktest::ChildProcess& self) {
        zk::CMutex inChild(false, "zkTestDies");
        inChild.waitFor(0);
        self.signalParent();
        self.waitForParent();
        ::_exit(3); // dies owning the mutex, no destructor runs
        return 3;
    });
    ASSERT_TRUE(child.waitForChild());
    // Opened only after the child has reported, so this object joins a mutex that is already owned
    // and the wait of 0 has to fail.
    zk::CMutex mutex(false, "zkTestDies");
    EXPECT_EQ(mutex.waitFor(0), zk::kWaitFailed);
    child.signalChild();
    // The exit code 3 confirms that the child has ended, so the wait that follows meets a dead
    // owner.
    EXPECT_EQ(child.wait(), 3);
    // The death of a process shows up as kWaitSignalled, unlike the end of a thread within this
    // process, which gives kWaitAbandoned.
    EXPECT_EQ(mutex.waitFor(5000), zk::kWaitSignalled);
    mutex.release();
}

TEST(CMutex, NamesNeverLeaveTheLockFolder) {
    const std::string runtime = zktest::ProcessDirectory() + "/run";
    // The name tries to climb out of the folder and has 316 characters (16 plus 300), more than
    // the 255 that a file name may have on common Linux file systems.
    const std::string hostile = "../../zkEscaped/" + std::string(300, 'n');
    {
        zk::CMutex mutex(false, hostile.c_str());
        ASSERT_TRUE(mutex.isValid());
        EXPECT_TRUE(zk::CMutex::exists(hostile.c_str()));
        const std::string dir = zk::LockDirectory(false);
        // rfind with position 0 can only match at the start, so this tests that the lock folder
        // lies below the runtime folder.
        ASSERT_EQ(dir.rfind(runtime + "/", 0), 0u) << dir;
        const auto files = FilesIn(dir);
        EXPECT_FALSE(files.empty());
        for (const std::string& f : files)
            EXPECT_LE(f.size(), 255u) << "a long name is shortened";
    }
    EXPECT_EQ(FilesIn(runtime).size(), 1u) << "only the lock folder below the runtime folder";
    // FilesIn also returns an empty list for a folder that does not exist, which is the expected
    // case here.
    EXPECT_TRUE(FilesIn(zktest::ProcessDirectory() + "/zkEscaped").empty());
    EXPECT_FALSE(zk::CMutex::exists("../../zkEscaped"));
}

TEST(CMutex, ALockFolderOfAnotherKindIsRefused) {
    const std::string runtime = zktest::MakeTempDirectory("runtime");
    zktest::ScopedEnv env("XDG_RUNTIME_DIR", runtime);
    // Puts a regular file at the path where the lock folder belongs, which is built from the
    // effective user id. The constructor then cannot get its folder, and the failure is reported
    // through isValid().
    zktest::WriteFile(runtime + "/zklocks-" + std::to_string(::geteuid()), "not a folder");
    zk::CMutex mutex(false, "zkTestNoFolder");
    EXPECT_FALSE(mutex.isValid());
    EXPECT_EQ(mutex.waitFor(0), zk::kWaitFailed) << "a mutex without handle fails its waits";
    EXPECT_FALSE(mutex.release());
}

// ---- semaphores -----------------------------------------------------------

TEST(CSemaphore, CountsUnitsUpToItsMaximum) {
    // Initial count 1, maximum 2. The wait takes it to 0, the release of 2 fills it to 2 and
    // reports the earlier 0, and one more unit would make 3, which is refused.
    zk::CSemaphore semaphore(1, 2);
    EXPECT_EQ(semaphore.waitFor(0), zk::kWaitSignalled);
    EXPECT_EQ(semaphore.waitFor(0), zk::kWaitFailed);
    int32_t previous = -1;
    EXPECT_TRUE(semaphore.release(2, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(semaphore.release(1, &previous)) << "beyond the maximum";
    EXPECT_TRUE(semaphore.isValid());
    // An initial count above the maximum gives an invalid object, whose waits fail instead of
    // blocking.
    zk::CSemaphore invalid(3, 2);
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(invalid.waitFor(0), zk::kWaitFailed);
}

TEST(CSemaphore, ReleaseWakesAWaiter) {
    zk::CSemaphore semaphore(0, 1);
    std::thread releaser([&] { semaphore.release(); });
    EXPECT_EQ(semaphore.waitFor(zk::kInfinite), zk::kWaitSignalled);
    releaser.join();
}

// The users of a file each hold one unit of its semaphore; a user is alone
// when the count before giving back a unit is the maximum less one.
bool TakeUnitAndAskAlone(zk::CSemaphore& s) {
    // For a single user the count goes from kMax to kMax - 1, the release reports kMax - 1, and
    // the second wait takes the unit again. With one other user the release reports kMax - 2. The
    // caller is left holding one unit, which it has to give back later.
    int32_t previous = 0;
    s.waitFor(0);
    s.release(1, &previous);
    s.waitFor(0);
    return previous == kMax - 1;
}

TEST(CSemaphore, UsageCountWithinTheProcess) {
    zk::CSemaphore first(kMax, kMax, "zkTestUsage");
    EXPECT_TRUE(TakeUnitAndAskAlone(first));
    zk::CSemaphore second(kMax, kMax, "zkTestUsage");
    EXPECT_FALSE(TakeUnitAndAskAlone(second));
    int32_t previous = 0;
    // Two units are out, so the count before this release is kMax - 2; the next release then finds
    // kMax - 1, the mark of the last user.
    EXPECT_TRUE(second.release(1, &previous));
    EXPECT_EQ(previous, kMax - 2);
    EXPECT_TRUE(first.release(1, &previous));
    EXPECT_EQ(previous, kMax - 1) << "the last user";
}

TEST(CSemaphore, UsageCountAcrossProcesses) {
    zk::CSemaphore mine(kMax, kMax, "zkTestUsageProcesses");
    // The parent takes its unit before the child starts, so the child must find that it is not
    // alone.
    ASSERT_TRUE(TakeUnitAndAskAlone(mine));
    zktest::ChildProcess child([](zktest::ChildProcess& self) {
        zk::CSemaphore theirs(kMax, kMax, "zkTestUsageProcesses");
        const bool alone = TakeUnitAndAskAlone(theirs);
        self.signalParent();
        self.waitForParent();
        int32_t previous = 0;
        theirs.release(1, &previous);
        return (!alone && previous == kMax - 1) ? 0 : 1; // the parent left first
    });
    ASSERT_TRUE(child.waitForChild());
    // Starts at 0 so that a release that fails to fill it in cannot look like the last user's kMax
    // - 1.
    int32_t previous = 0;
    EXPECT_TRUE(mine.release(1, &previous));
    EXPECT_NE(previous, kMax - 1) << "the child still uses it";
    child.signalChild();
    EXPECT_EQ(child.wait(), 0);
}

TEST(CSemaphore, ADeadProcessHoldsNoUnits) {
    zktest::ChildProcess child([](zktest::ChildProcess& self) {
        zk::CSemaphore theirs(kMax, kMax, "zkTestUsageDies");
        TakeUnitAndAskAlone(theirs);
        self.signalParent();
        self.waitForParent();
        ::_exit(0);
        return 0;
    });
    ASSERT_TRUE(child.waitForChild());
    zk::CSemaphore mine(kMax, kMax, "zkTestUsageDies");
    EXPECT_FALSE(TakeUnitAndAskAlone(mine));
    // Gives back the unit that the call above kept; otherwise the last call would find this
    // process's own unit missing and not report it as alone.
    mine.release();
    child.signalChild();
    // The child must be gone before the count is asked again, as its unit is only returned by its
    // death.
    child.wait();
    EXPECT_TRUE(TakeUnitAndAskAlone(mine)) << "the dead child's unit is gone";
}

// ---- critical sections ----------------------------------------------------

TEST(CCriticalSection, IsRecursiveAndExcludesOtherThreads) {
    zk::CCriticalSection section;
    {
        zk::CCriticalSectionLock outer(section);
        { zk::CCriticalSectionLock inner(section); }
        ASSERT_TRUE(section.try_lock()); // a third level, by try_lock
        bool taken = true;
        // try_lock has to be called from another thread, because for the owner it would succeed
        // and add a level.
        std::thread t([&] { taken = section.try_lock(); });
        t.join();
        EXPECT_FALSE(taken) << "held at three levels";
        section.unlock();
        std::thread u([&] { taken = section.try_lock(); });
        u.join();
        EXPECT_FALSE(taken) << "still held at one level";
    }
    // Free once every level is given back: another thread takes and gives
    // it back, and then this thread again.
    bool taken = false;
    // The thread that takes the section also gives it back, since ownership belongs to the thread
    // and not to the object that holds the reference.
    std::thread t([&] {
        taken = section.try_lock();
        if (taken)
            section.unlock();
    });
    t.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(section.try_lock());
    section.unlock();
    // Repeated calls have to return the same object, or callers would lock different sections and
    // exclude nobody.
    EXPECT_EQ(&zk::GlobalCriticalSection(), &zk::GlobalCriticalSection());
}

// Threads that add to one counter under the critical section, with some of
// them taking it twice: a lost exclusion loses additions, a lost wake-up of a
// thread that fell asleep on it hangs the test.
template <typename Lock>
void CountUnder(Lock& lock, bool nested) {
    constexpr int kThreads = 8, kRounds = 20000;
    // Deliberately not atomic: the lock alone protects it, so two threads inside at once can lose
    // an addition. The expected total is 8 times 20000, that is 160000.
    uint64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<Lock> outer(lock);
                // Adding t shifts the nested rounds from thread to thread, so nested and plain
                // locking meet each other.
                if (nested && (i + t) % 3 == 0) {
                    // Decided at compile time: the second lock is only compiled for the recursive
                    // critical section, as a lock that is not recursive would block on itself.
                    if constexpr (std::is_same_v<Lock, zk::CCriticalSection>) {
                        std::lock_guard<Lock> inner(lock);
                        ++counter;
                        // This round has already been counted; without the jump it would be
                        // counted twice.
                        continue;
                    }
                }
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, uint64_t(kThreads) * kRounds);
}

TEST(BriefLocks, ExcludeEveryOtherThread) {
    zk::CCriticalSection section;
    CountUnder(section, true);
}

TEST(BriefLocks, AConditionWaitEndsAtItsDeadline) {
    zk::CBriefMutex mutex;
    zk::CBriefCondition condition;
    std::unique_lock<zk::CBriefMutex> lock(mutex);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(30);
    // wait_until returns false once the deadline has passed. Nobody notifies here, so the loop
    // only has to absorb wake-ups that come early.
    bool inTime = true;
    while (inTime)
        inTime = condition.wait_until(lock, deadline);
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
    // The wait gives up the mutex while it sleeps and has to own it again on return, also when it
    // ends by timeout.
    EXPECT_TRUE(lock.owns_lock());
}

// Turns handed back and forth under one mutex, notified both ways (under
// the mutex, and split with the wake-up after it): a notification that a
// waiter misses on its way to sleep hangs the exchange.
TEST(BriefLocks, NoNotificationIsLostBetweenTwoThreads) {
    zk::CBriefMutex mutex;
    zk::CBriefCondition condition;
    constexpr int kRounds = 20000;
    int turn = 0; // even: this thread's, odd: the other's
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::unique_lock<zk::CBriefMutex> lock(mutex);
            // The turn is checked again after each wake-up, under the mutex, so an early wake-up
            // does no harm. std::nullopt means a wait without deadline.
            while (turn % 2 == 0)
                condition.wait_until(lock, std::nullopt);
            ++turn;
            condition.notify_one();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        // Declared outside the inner block because it has to outlive the lock: Advance records the
        // notification under the mutex, and Wake wakes the sleeper after the mutex is free.
        zk::CBriefCondition::Pending wake;
        {
            std::unique_lock<zk::CBriefMutex> lock(mutex);
            while (turn % 2 == 1)
                condition.wait_until(lock, std::nullopt);
            ++turn;
            wake = condition.Advance(1);
        }
        zk::CBriefCondition::Wake(wake);
    }
    other.join();
    // Both threads add one in each of their rounds, so 2 times 20000 turns must have been taken.
    EXPECT_EQ(turn, 2 * kRounds);
}

} // namespace
