// The bounded queue of request items and the event that queues share.
#include "driver/Queue.h"
#include "driver/RQItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using zk::CRQItem;
using Queue = zk::CQueue<CRQItem>;
using SharedEvent = zk::CQueueEvent<CRQItem>;

CRQItem Item(uint64_t first) {
    CRQItem item;
    item.code = CRQItem::kRequestQueued;
    item.first = first;
    return item;
}

TEST(Queue, PushReportsFullBeforeClosing) {
    struct Row {
        uint64_t bound;
        int preloaded;
        bool closing;
        int expected;
        const char* fault;
    };
    const Row rows[] = {
        {0, 0, false, Queue::kFull, "a queue of bound 0 accepted an item"},
        {2, 2, false, Queue::kFull, "a full queue grew past its bound"},
        {2, 2, true, Queue::kFull, "a full queue that is closing reported closing"},
        {2, 1, true, Queue::kClosing, "a closing queue accepted an item"},
        {2, 1, false, Queue::kPushed, "a queue with room refused an item"},
        {Queue::kUnlimited, 100, false, Queue::kPushed, "an unbounded queue refused an item"},
    };
    for (const Row& row : rows) {
        Queue queue(row.bound);
        for (int i = 0; i < row.preloaded; ++i)
            ASSERT_EQ(queue.Push(Item(i)), Queue::kPushed);
        queue.SetClosing(row.closing);
        EXPECT_EQ(queue.Push(Item(99)), row.expected) << row.fault;
    }
}

TEST(Queue, ItemsLeaveInOrderAcrossRingGrowthAndWrapAround) {
    Queue queue;
    uint64_t next = 0;
    uint64_t expected = 0;
    CRQItem item;
    // Interleaved pushes and takes make the ring wrap before it grows.
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 7 + round * 5; ++i)
            ASSERT_EQ(queue.Push(Item(next++)), Queue::kPushed);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(queue.TryPop(item));
            EXPECT_EQ(item.first, expected++) << "items left out of order";
        }
    }
    EXPECT_EQ(queue.GetCount(), next - expected);
    while (queue.TryPop(item))
        EXPECT_EQ(item.first, expected++);
    EXPECT_EQ(expected, next);
    EXPECT_FALSE(queue.TryPop(item));
}

TEST(Queue, APollingConsumerTakesEveryItemOfAnotherThreadInOrder) {
    // TryPop looks at an empty queue without the lock; items pushed by
    // another thread must still all arrive, once each and in order.
    Queue queue;
    constexpr uint64_t kItems = 20000;
    std::thread producer([&queue] {
        for (uint64_t i = 0; i < kItems; ++i)
            ASSERT_EQ(queue.Push(Item(i)), Queue::kPushed);
    });
    uint64_t expected = 0;
    CRQItem item;
    while (expected < kItems) {
        if (queue.TryPop(item)) {
            ASSERT_EQ(item.first, expected) << "an item was lost, doubled or reordered";
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_FALSE(queue.TryPop(item));
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(Queue, AWaitWithoutItemBufferStillTakesTheOldest) {
    Queue queue;
    queue.Push(Item(1));
    queue.Push(Item(2));
    EXPECT_EQ(queue.WaitForData(0, nullptr), Queue::kTaken);
    CRQItem item;
    EXPECT_EQ(queue.WaitForData(0, &item), Queue::kTaken);
    EXPECT_EQ(item.first, 2u);
}

TEST(Queue, AnEmptyQueueTimesOut) {
    Queue queue;
    CRQItem item;
    EXPECT_EQ(queue.WaitForData(0, &item), zk::kWaitFailed);
    EXPECT_EQ(queue.WaitForData(20, &item), zk::kWaitFailed);
}

TEST(Queue, AnItemPushedDuringTheWaitIsTakenByThatWait) {
    Queue queue;
    std::atomic<bool> waiting{false};
    CRQItem item;
    int result = -1;
    std::thread consumer([&] {
        waiting = true;
        result = queue.WaitForData(zk::kInfinite, &item);
    });
    while (!waiting)
        std::this_thread::yield();
    queue.Push(Item(7));
    consumer.join();
    EXPECT_EQ(result, Queue::kTaken);
    EXPECT_EQ(item.first, 7u);
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(Queue, EveryItemPushedWhileSeveralWaitReachesOneOfThem) {
    // Each push wakes a waiter; none of them may sleep on while an item is
    // left (a hang here is a lost wake-up).
    Queue queue;
    constexpr int kWaiters = 4;
    constexpr int kRounds = 200;
    std::atomic<uint64_t> sum{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                CRQItem item;
                ASSERT_EQ(queue.WaitForData(zk::kInfinite, &item), Queue::kTaken);
                sum += item.first;
                ++taken;
            }
        });
    uint64_t expected = 0;
    for (uint64_t i = 1; i <= kWaiters * kRounds; ++i) {
        queue.Push(Item(i));
        expected += i;
        if (i % 3 == 0)
            std::this_thread::yield();
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(taken, kWaiters * kRounds);
    EXPECT_EQ(sum, expected) << "an item was taken twice or not at all";
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST(Queue, AbortsEndWaitsInProgressButNotLaterOnes) {
    Queue queue;
    constexpr int kWaiters = 4;
    std::atomic<int> abandoned{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            if (queue.WaitForData(zk::kInfinite, nullptr) == Queue::kAbandoned)
                ++abandoned;
        });
    // Abort until every waiter has left: a waiter that had not begun its
    // wait yet ignores the abort before it, so it gets the next one.
    while (abandoned < kWaiters) {
        queue.Abort();
        std::this_thread::yield();
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(abandoned, kWaiters) << "an abort left a waiter waiting";
    // An abort raised while nobody waits does not end the next wait.
    queue.Abort();
    EXPECT_EQ(queue.WaitForData(10, nullptr), zk::kWaitFailed);
    // Items still come out after aborts.
    queue.Push(Item(3));
    EXPECT_EQ(queue.WaitForData(0, nullptr), Queue::kTaken);
}

TEST(Queue, AQueueThatKeepsAbortsEndsTheNextWait) {
    Queue queue(Queue::kUnlimited, nullptr, true);
    queue.Abort();
    EXPECT_EQ(queue.WaitForData(zk::kInfinite, nullptr), Queue::kAbandoned);
    EXPECT_EQ(queue.WaitForData(0, nullptr), zk::kWaitFailed) << "one abort ended two waits";
}

TEST(Queue, OnlyArmedQueuesSignalTheSharedEvent) {
    SharedEvent event;
    Queue first(10, &event);
    Queue second(10, &event);

    event.Reset();
    first.Push(Item(1));
    EXPECT_FALSE(event.IsSignalled()) << "a queue that is not armed signalled";

    // Arming a queue that holds an item signals at once and records it.
    first.Arm();
    EXPECT_TRUE(event.IsSignalled());
    EXPECT_EQ(event.GetSignalledQueue(), &first);
    EXPECT_EQ(event.Wait(0), zk::kWaitSignalled);

    event.Reset();
    second.Arm();
    EXPECT_FALSE(event.IsSignalled()) << "an empty queue signalled when armed";
    second.Push(Item(2));
    EXPECT_EQ(event.GetSignalledQueue(), &second) << "the last queue to signal is recorded";
    second.Disarm();
    first.Disarm();

    event.Reset();
    second.Push(Item(3));
    EXPECT_FALSE(event.IsSignalled()) << "a disarmed queue signalled";
    EXPECT_EQ(event.Wait(0), zk::kWaitFailed);
}

TEST(Queue, APushWakesTheConsumerOfTheSharedEvent) {
    SharedEvent event;
    Queue queue(10, &event);
    event.Reset();
    queue.Arm();
    std::thread producer([&] { queue.Push(Item(5)); });
    EXPECT_EQ(event.Wait(zk::kInfinite), zk::kWaitSignalled);
    producer.join();
    EXPECT_EQ(event.GetSignalledQueue(), &queue);
    queue.Disarm();
}

// A push sets the queue's event only while a consumer waits; one that comes
// between the consumer's look at the empty queue and its wait must still
// wake it. Items handed over one by one, many times, with two consumers:
// a lost wake-up ends a wait without an item.
TEST(Queue, NoPushIsMissedByAWaitingConsumer) {
    constexpr uint64_t kItems = 20000;
    Queue queue;
    std::atomic<uint64_t> taken{0}, failed{0};
    auto consume = [&] {
        CRQItem item;
        while (taken.load() < kItems) {
            const int result = queue.WaitForData(5000, &item);
            if (result == Queue::kTaken)
                ++taken;
            else if (taken.load() < kItems)
                ++failed;
        }
    };
    std::thread a(consume), b(consume);
    for (uint64_t i = 0; i < kItems; ++i) {
        queue.Push(Item(i));
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    while (taken.load() < kItems && failed.load() == 0)
        std::this_thread::yield();
    // Whichever consumer still waits gets one more item to end its wait.
    queue.Push(Item(kItems));
    queue.Push(Item(kItems + 1));
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0u) << "a wait ended without the item pushed meanwhile";
    EXPECT_GE(taken.load(), kItems);
}

// The consumer of a result queue may destroy it as soon as its wait has
// returned (a driver closing after the last image): the push that woke it
// must not touch the queue any more (AddressSanitizer sees it if it does).
TEST(Queue, AWaiterMayDestroyTheQueueAtOnce) {
    for (int i = 0; i < 300; ++i) {
        auto* queue = new Queue;
        std::atomic<bool> waiting{false};
        std::thread waiter([&] {
            waiting = true;
            CRQItem item;
            EXPECT_EQ(queue->WaitForData(zk::kInfinite, &item), Queue::kTaken);
            delete queue;
        });
        while (!waiting)
            std::this_thread::yield();
        queue->Push(Item(uint64_t(i)));
        waiter.join();
    }
}

// A push sets the shared event after its queue's lock; when the consumer
// has meanwhile taken that item and reset the event for its next wait, the
// late set wakes it with no queue recorded, never with a stale one.
TEST(Queue, ALateSetOfTheSharedEventNamesNoQueue) {
    SharedEvent event;
    Queue queue(10, &event);
    event.Reset();
    queue.Arm();
    event.Record(&queue); // a push recorded itself under the queue's lock...
    event.Reset();        // ...the consumer took the item and starts again...
    event.Set();          // ...then the push's set arrives
    EXPECT_EQ(event.Wait(0), zk::kWaitSignalled);
    EXPECT_EQ(event.GetSignalledQueue(), nullptr);
    EXPECT_FALSE(event.IsSignalled());
    queue.Disarm();
}

TEST(DeviceControls, NamesOfTheCodes) {
    const std::pair<int32_t, const char*> rows[] = {
        {zk::dcUNDEFINED, "dcUNDEFINED"},
        {zk::dcArrival, "dcArrival"},
        {zk::dcRemoval, "dcRemoval"},
        {zk::dcUpdateSystemSetting, "dcUpdateSystemSetting"},
        {zk::dcAbort, "dcAbort"},
        {99, "UNKNOWN DEVICE CONTROL(0x0063)"},
        {0x12345, "UNKNOWN DEVICE CONTROL(0x12345)"},
    };
    for (const auto& [code, name] : rows)
        EXPECT_EQ(std::string(zk::DeviceControlToString(code)), name);
}

TEST(DeviceControls, UnknownCodesOfTwoThreadsDoNotShareOneText) {
    const char* mine = zk::DeviceControlToString(100);
    std::string theirs;
    std::thread other([&] { theirs = zk::DeviceControlToString(200); });
    other.join();
    EXPECT_EQ(std::string(mine), "UNKNOWN DEVICE CONTROL(0x0064)") << "another thread overwrote the text";
    EXPECT_EQ(theirs, "UNKNOWN DEVICE CONTROL(0x00c8)");
}

} // namespace
