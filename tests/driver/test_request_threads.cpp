// The request engine under several application threads at once: every
// request is accounted for at the end, results reach the queue their
// request control names, and resets and request-count changes in the middle
// of an acquisition lose nothing.
#include "EngineDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace drivertest;
namespace prop = zk::prop;

// Statuses that the tests below retry on or accept as normal outcomes. The engine calls return a
// request number when it is not negative and a status like these when it is.
constexpr int32_t kNoFreeRequest = -2118;
constexpr int32_t kTimeout = -2119;
constexpr int32_t kAbandoned = -2135;

DeviceOptions Requests(int32_t count, int32_t resultQueues = 1) {
    DeviceOptions options;
    options.defaultRequestCount = count;
    options.resultQueueCount = resultQueues;
    return options;
}

// Queues a request, retrying while none is free; the request's number or
// the first other status.
int32_t QueueOne(Engine& engine, int32_t control = 0) {
    for (;;) {
        // There is no limit on the retries: the loop depends on other threads to free requests and
        // would spin for good if none ever came back.
        const int32_t n = engine.Single(control);
        if (n != kNoFreeRequest)
            return n;
        std::this_thread::yield();
    }
}

// Completes held requests from a thread of its own until stopped, so that
// finished requests reach the worker from another thread than its own.
class Completer {
public:
    Completer(EngineDevice& device, int32_t result)
        : device_(device) {
        // Set before the thread starts, so that requests are already being held when the first
        // call to CompleteHeld comes.
        device_.hold = true;
        thread_ = std::thread([this, result] {
            while (!stop_) {
                if (device_.CompleteHeld(result) == 0)
                    std::this_thread::yield();
            }
        });
    }
    ~Completer() {
        // The thread uses stop_ and device_, so it must be joined before the members go.
        // Destroying a std::thread that is still joinable would also terminate the program.
        stop_ = true;
        thread_.join();
        // Holding ends before the last CompleteHeld, which then picks up what was held after the
        // thread's final pass. In the opposite order, a request held between the two steps would
        // stay unfinished.
        device_.hold = false;
        device_.CompleteHeld(0);
    }

private:
    EngineDevice& device_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(RequestThreads, ManyThreadsRequestAndUnlockAndEveryRequestIsAccountedFor) {
    constexpr int kThreads = 8;
    constexpr int kCycles = 150;
    for (const bool completer : {false, true}) {
        // Eight threads share six requests, so some regularly find none free and go through the
        // retry in QueueOne.
        Engine engine(Requests(6));
        std::unique_ptr<Completer> other;
        if (completer)
            other = std::make_unique<Completer>(engine.Device(), 0);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kCycles; ++i) {
                    if (QueueOne(engine) < 0) {
                        ++failures;
                        // This thread queued nothing, so waiting now would take a result that
                        // another thread is counting on.
                        continue;
                    }
                    // Any thread's result will do: the queue is shared.
                    const int32_t n = engine.WaitFor(10000);
                    // A negative n is a status, not a request, and the short-circuit keeps it away
                    // from Unlock.
                    if (n < 0 || engine.Unlock(n) != 0)
                        ++failures;
                }
            });
        for (std::thread& t : threads)
            t.join();
        // Stops the completing thread before the final state is examined.
        other.reset();
        EXPECT_EQ(failures, 0) << (completer ? "with a completing thread" : "completed by the worker");
        EXPECT_TRUE(engine.AllRequestsFree());
        // Each cycle delivers one frame: 8 threads times 150 cycles makes 1200.
        EXPECT_EQ(prop::ReadInt(engine.Statistic("FrameCount")), kThreads * kCycles);
    }
}

TEST(RequestThreads, EachThreadGetsTheResultsOfItsOwnQueue) {
    constexpr int kThreads = 4;
    constexpr int kCycles = 150;
    Engine engine(Requests(4, kThreads));
    // Filled before any thread starts and only read afterwards, so it needs no lock. Thread t
    // queues through controls[t], whose results go to queue t.
    std::vector<int32_t> controls;
    for (int t = 0; t < kThreads; ++t)
        controls.push_back(engine.AddRequestControl("Queue" + std::to_string(t), t));
    // Declared after the engine and so destroyed before it, because it keeps a reference to the
    // engine's device.
    Completer completer(engine.Device(), 0);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCycles; ++i) {
                const int32_t queued = QueueOne(engine, controls[t]);
                const int32_t n = engine.WaitFor(10000, t);
                // Each thread has one request outstanding at a time, so the next result in its
                // queue must carry exactly the number it just queued.
                if (queued < 0 || n != queued)
                    ++wrong; // another thread's request, or none
                // Even a wrong result is unlocked, otherwise the pool would shrink and the other
                // threads could spin in QueueOne.
                if (n >= 0)
                    engine.Unlock(n);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0) << "a result reached the wrong result queue";
    EXPECT_TRUE(engine.AllRequestsFree());
}

TEST(RequestThreads, ResetsInTheMiddleOfAnAcquisitionLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kCycles = 100;
    for (const bool answersAbort : {false, true}) {
        Engine engine(Requests(5));
        engine.Device().abortCompletesHeld = answersAbort;
        auto completer = std::make_unique<Completer>(engine.Device(), 0);
        std::atomic<bool> done{false};
        std::atomic<int> badUnlocks{0};
        std::atomic<int> badResets{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kCycles; ++i) {
                    if (QueueOne(engine) < 0)
                        continue;
                    // The wait is short because a reset may take away the request this thread
                    // queued, and then a timeout is a normal outcome, not a failure.
                    const int32_t n = engine.WaitFor(200);
                    // Once a request is handed out, a reset must leave it alone, so Unlock has to
                    // succeed. When no request came, only a timeout or an abandoned wait is
                    // accepted.
                    if (n >= 0 && engine.Unlock(n) != 0)
                        ++badUnlocks; // a request handed out was taken back
                    else if (n < 0 && n != kTimeout && n != kAbandoned)
                        ++badUnlocks;
                }
            });
        std::thread resetter([&] {
            while (!done) {
                if (engine.Reset() != 0)
                    ++badResets;
                std::this_thread::yield();
            }
        });
        for (std::thread& t : threads)
            t.join();
        // Set only after the acquiring threads have ended, so that resets overlap the whole
        // acquisition. The completer is stopped last and goes on finishing held requests for as
        // long as resets may run.
        done = true;
        resetter.join();
        completer.reset();
        EXPECT_EQ(badUnlocks, 0);
        EXPECT_EQ(badResets, 0);
        // Results nobody waited for are deleted by a last reset.
        EXPECT_EQ(engine.Reset(), 0);
        EXPECT_TRUE(engine.AllRequestsFree())
            << (answersAbort ? "device answers aborts" : "device ignores aborts");
    }
}

TEST(RequestThreads, RequestCountChangesWhileAcquiring) {
    constexpr int kThreads = 4;
    constexpr int kCycles = 100;
    Engine engine(Requests(3));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCycles; ++i) {
                if (QueueOne(engine) < 0) {
                    ++failures;
                    continue;
                }
                const int32_t n = engine.WaitFor(10000);
                if (n < 0 || engine.Unlock(n) != 0)
                    ++failures;
            }
        });
    std::thread changer([&] {
        // The engine starts with 3 requests, so the first write is an increase to 6.
        int32_t count = 6;
        while (!done) {
            try {
                prop::WriteInt(engine.RequestCountProperty(), count);
                // Reached only if the write did not throw. A refused reduction to 3 leaves count
                // at 3, and the next pass tries it again.
                count = count == 6 ? 3 : 6;
            } catch (const prop::Error& e) {
                if (e.code() == -2137)
                    ++refused; // a reduction while requests are in use
                else
                    ++failures;
            }
            std::this_thread::yield();
        }
    });
    for (std::thread& t : threads)
        t.join();
    done = true;
    changer.join();
    EXPECT_EQ(failures, 0);
    TestDriver& driver = engine.Driver();
    // The run may end with either 3 or 6 requests, depending on timing. The test therefore checks
    // that the property, the driver and the request list agree, not that they have a fixed number.
    EXPECT_EQ(prop::ReadInt(engine.RequestCountProperty()), driver.GetRequestCount());
    EXPECT_EQ(static_cast<int32_t>(prop::Children(driver.GetRequestsList()).size()),
              driver.GetRequestCount());
    EXPECT_TRUE(engine.AllRequestsFree());
}

TEST(RequestThreads, AResetRacingTheWorkersEndNeverHangs) {
    // Which side comes first varies with scheduling, so the race is run ten times, each with a new
    // engine.
    for (int round = 0; round < 10; ++round) {
        Engine engine(Requests(2));
        // std::launch::async gives the reset a thread of its own. A deferred call would run only
        // in get(), after the worker had ended, and there would be no race.
        auto reset = std::async(std::launch::async, [&] { return engine.Reset(); });
        engine.Driver().WaitForWorkerThreadEnd();
        // Blocks until Reset returns, so a reset that waited forever for the ended worker would
        // stop the test here.
        const int32_t status = reset.get();
        // Both outcomes are valid, depending on whether the reset or the end of the worker wins.
        EXPECT_TRUE(status == 0 || status == -2122) << status;
    }
}

} // namespace
