// Node callbacks: for every node whose value may have changed, inside the lock
// or after its release, registered and deregistered by handle.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "GenApiTestSupport.h"

namespace {

using namespace GenApi;
using zkgenapitest::TestMap;

struct Counter {
    int calls = 0;
    INode* last = nullptr;
    void OnChange(INode* node) {
        ++calls;
        last = node;
    }
};

class Callbacks : public ::testing::Test {
protected:
    void SetUp() override { map = TestMap::FromFixture("caching.xml"); }
    CallbackHandleType Watch(const char* name, Counter& counter, ECallbackType type = cbPostOutsideLock) {
        return Register(map->Node(name), counter, &Counter::OnChange, type);
    }
    std::unique_ptr<TestMap> map;
};

TEST_F(Callbacks, FireForTheWrittenNodeAndEveryNodeDependingOnIt) {
    Counter uncached, over, status, lineStatus, inverter, through;
    Watch("Uncached", uncached);
    Watch("OverUncached", over);
    Watch("Status", status);
    Watch("LineStatus", lineStatus);
    Watch("LineInverter", inverter);
    Watch("Through", through);

    map->Integer("Uncached")->SetValue(1);
    EXPECT_EQ(uncached.calls, 1);
    EXPECT_EQ(over.calls, 1); // reads Uncached
    EXPECT_EQ(uncached.last, map->Node("Uncached"));
    EXPECT_EQ(status.calls, 0);

    map->Integer("Trigger")->SetValue(1);
    EXPECT_EQ(status.calls, 1); // pInvalidator

    map->Enumeration("LineSelector")->FromString("Line2");
    EXPECT_EQ(lineStatus.calls, 1); // pIndex and pSelected
    EXPECT_EQ(inverter.calls, 1);   // through the address formula
    EXPECT_EQ(through.calls, 0);

    map->ref._InvalidateNodes();
    EXPECT_EQ(through.calls, 1);
}

TEST_F(Callbacks, FireForPolledNodesAndWhatReadsThem) {
    Counter temperature, view;
    Watch("Temperature", temperature);
    Watch("TemperatureView", view);
    map->ref._Poll(999);
    EXPECT_EQ(view.calls, 0);
    map->ref._Poll(1);
    EXPECT_EQ(temperature.calls, 1);
    EXPECT_EQ(view.calls, 1);
}

TEST_F(Callbacks, OutsideLockCallbacksRunAfterTheLockIsReleased) {
    GenICam::CLock& lock = map->ref._Ptr->GetLock();
    auto otherThreadCanLock = [&] {
        bool locked = false;
        std::thread probe([&] {
            locked = lock.TryLock();
            if (locked)
                lock.Unlock();
        });
        probe.join();
        return locked;
    };
    std::atomic<int> outside{-1}, inside{-1};
    INode* node = map->Node("Through");
    Register(
        node, [&](INode*) { outside = otherThreadCanLock(); }, cbPostOutsideLock);
    Register(
        node, [&](INode*) { inside = otherThreadCanLock(); }, cbPostInsideLock);
    map->Integer("Through")->SetValue(3);
    EXPECT_EQ(outside.load(), 1);
    EXPECT_EQ(inside.load(), 0);
}

TEST_F(Callbacks, WaitForTheOutermostHolderOfTheLock) {
    Counter through;
    Watch("Through", through);
    {
        GenICam::AutoLock hold(map->ref._Ptr->GetLock());
        map->Integer("Through")->SetValue(3);
        map->Integer("Through")->SetValue(4);
        EXPECT_EQ(through.calls, 0);
    }
    EXPECT_EQ(through.calls, 1); // one call for the changes made while held
}

TEST_F(Callbacks, MayCallBackIntoTheNodeMap) {
    int64_t seen = -1;
    CIntegerPtr through = map->Node("Through");
    Register(
        map->Node("Through"), [&](INode*) { seen = through->GetValue(); }, cbPostOutsideLock);
    int64_t seenInside = -1;
    Register(
        map->Node("Through"), [&](INode*) { seenInside = through->GetValue(); }, cbPostInsideLock);
    through->SetValue(12);
    EXPECT_EQ(seen, 12);
    EXPECT_EQ(seenInside, 12);
}

TEST_F(Callbacks, DeregisteredByHandle) {
    Counter through;
    CallbackHandleType handle = Watch("Through", through);
    EXPECT_NE(handle, 0);
    INode* node = map->Node("Through");
    EXPECT_TRUE(node->DeregisterCallback(handle));
    EXPECT_FALSE(node->DeregisterCallback(handle));
    map->Integer("Through")->SetValue(5);
    EXPECT_EQ(through.calls, 0);
}

TEST_F(Callbacks, ACallbackMayDeregisterItself) {
    INode* node = map->Node("Through");
    int calls = 0;
    CallbackHandleType handle = 0;
    handle = Register(
        node,
        [&](INode* n) {
            ++calls;
            EXPECT_TRUE(n->DeregisterCallback(handle));
        },
        cbPostOutsideLock);
    map->Integer("Through")->SetValue(1);
    map->Integer("Through")->SetValue(2);
    EXPECT_EQ(calls, 1);
}

TEST_F(Callbacks, AThrowingCallbackDoesNotUndoTheWrite) {
    Counter after;
    Register(
        map->Node("Through"), [](INode*) { throw std::runtime_error("callback failed"); }, cbPostOutsideLock);
    Watch("Through", after);
    EXPECT_NO_THROW(map->Integer("Through")->SetValue(6));
    EXPECT_EQ(map->port.PeekUnsigned(0x100, 4, false), 6u);
    EXPECT_EQ(after.calls, 1);
}

} // namespace
