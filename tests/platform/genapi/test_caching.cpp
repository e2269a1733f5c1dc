// Caching modes, invalidation (pInvalidator, selectors, shared registers,
// InvalidateNodes) and polling. Device reads are counted at the memory port.
#include <gtest/gtest.h>

#include "GenApiTestSupport.h"

namespace {

using namespace GenApi;
using zkgenapitest::TestMap;

class Caching : public ::testing::Test {
protected:
    void SetUp() override { map = TestMap::FromFixture("caching.xml"); }
    uint64_t Reads() const { return map->port.ReadCount(); }
    std::unique_ptr<TestMap> map;
};

TEST_F(Caching, WriteThroughServesReadsAndItsOwnWritesFromTheCache) {
    CIntegerPtr through = map->Node("Through");
    map->port.PokeUnsigned(0x100, 7, 4, false);
    EXPECT_FALSE(through->IsValueCacheValid());
    EXPECT_EQ(through->GetValue(), 7);
    EXPECT_TRUE(through->IsValueCacheValid());
    uint64_t reads = Reads();
    EXPECT_EQ(through->GetValue(), 7);
    EXPECT_EQ(Reads(), reads);
    through->SetValue(9);
    EXPECT_EQ(through->GetValue(), 9);
    EXPECT_EQ(Reads(), reads);                   // the write filled the cache
    map->port.PokeUnsigned(0x100, 11, 4, false); // the device changes it on its own
    EXPECT_EQ(through->GetValue(), 9);
    EXPECT_EQ(through->GetValue(false, true), 11); // IgnoreCache reads the device
    EXPECT_EQ(through->GetValue(), 11);
}

TEST_F(Caching, WriteAroundReadsAgainAfterAWrite) {
    CIntegerPtr around = map->Node("Around");
    around->GetValue();
    uint64_t reads = Reads();
    around->GetValue();
    EXPECT_EQ(Reads(), reads);
    around->SetValue(5);
    EXPECT_FALSE(around->IsValueCacheValid());
    EXPECT_EQ(around->GetValue(), 5);
    EXPECT_EQ(Reads(), reads + 1);
}

TEST_F(Caching, NoCacheReachesTheDeviceEveryTimeAlsoThroughANodeAbove) {
    CIntegerPtr uncached = map->Node("Uncached");
    CIntegerPtr over = map->Node("OverUncached");
    EXPECT_EQ(map->Node("OverUncached")->GetCachingMode(), NoCache);
    EXPECT_FALSE(map->Node("OverUncached")->IsCachable());
    EXPECT_EQ(map->Node("Through")->GetCachingMode(), WriteThrough);
    uncached->GetValue();
    uint64_t reads = Reads();
    map->port.PokeUnsigned(0x108, 3, 4, false);
    EXPECT_EQ(uncached->GetValue(), 3);
    EXPECT_EQ(over->GetValue(), 3);
    EXPECT_EQ(Reads(), reads + 2);
    EXPECT_FALSE(over->IsValueCacheValid());
}

TEST_F(Caching, VerifyReadsTheDevice) {
    CIntegerPtr through = map->Node("Through");
    through->GetValue();
    map->port.PokeUnsigned(0x100, 4, 4, false);
    EXPECT_EQ(through->GetValue(true), 4);
}

TEST_F(Caching, AnInvalidatorDropsTheCacheOfWhatItInvalidates) {
    CIntegerPtr status = map->Node("Status");
    EXPECT_EQ(status->GetValue(), 0);
    map->port.PokeUnsigned(0x204, 1, 4, false);
    EXPECT_EQ(status->GetValue(), 0); // cached
    map->Integer("Trigger")->SetValue(1);
    EXPECT_EQ(status->GetValue(), 1);
}

TEST_F(Caching, ASelectorChangeRereadsTheRegistersItAddresses) {
    map->port.PokeUnsigned(0x300, 5, 4, false);
    map->port.PokeUnsigned(0x310, 6, 4, false);
    map->port.PokeUnsigned(0x320, 7, 4, false);
    map->port.PokeUnsigned(0x404, 1, 4, false);
    CIntegerPtr status = map->Node("LineStatus");
    CIntegerPtr inverter = map->Node("LineInverter");
    CEnumerationPtr selector = map->Node("LineSelector");
    EXPECT_EQ(status->GetValue(), 5);
    EXPECT_EQ(inverter->GetValue(), 0);
    selector->FromString("Line1");
    EXPECT_EQ(status->GetValue(), 6);   // pIndex with Offset
    EXPECT_EQ(inverter->GetValue(), 1); // pAddress through a formula of the selector
    inverter->SetValue(0);
    EXPECT_EQ(map->port.PeekUnsigned(0x404, 4, false), 0u);
    selector->SetIntValue(2);
    EXPECT_EQ(status->GetValue(), 7);
}

TEST_F(Caching, PollingRereadsWhenItsTimeHasElapsed) {
    CIntegerPtr temperature = map->Node("Temperature");
    CIntegerPtr view = map->Node("TemperatureView");
    EXPECT_EQ(map->Node("Temperature")->GetPollingTime(), 1000);
    EXPECT_EQ(view->GetValue(), 0);
    map->port.PokeUnsigned(0x500, 40, 4, false);
    map->ref._Poll(500);
    EXPECT_EQ(view->GetValue(), 0);
    map->ref._Poll(500);
    EXPECT_EQ(temperature->GetValue(), 40);
    EXPECT_EQ(view->GetValue(), 40); // a node above the polled one follows
}

TEST_F(Caching, BlockPollingHoldsPollingBack) {
    CIntegerPtr frozen = map->Node("Frozen");
    EXPECT_EQ(frozen->GetValue(), 0);
    map->port.PokeUnsigned(0x504, 8, 4, false);
    map->ref._Poll(200);
    EXPECT_EQ(frozen->GetValue(), 0);
    map->Integer("Blocked")->SetValue(0);
    map->ref._Poll(100);
    EXPECT_EQ(frozen->GetValue(), 8);
}

TEST_F(Caching, FieldsOfOneRegisterDoNotWriteBackEachOthersStaleBits) {
    map->port.PokeUnsigned(0x600, 0x2211, 4, false);
    CIntegerPtr a = map->Node("FieldA");
    CIntegerPtr b = map->Node("FieldB");
    EXPECT_EQ(a->GetValue(), 0x11);
    EXPECT_EQ(b->GetValue(), 0x22);
    a->SetValue(0x44);
    b->SetValue(0x55);
    EXPECT_EQ(map->port.PeekUnsigned(0x600, 4, false), 0x5544u); // FieldA's write survives
    EXPECT_EQ(a->GetValue(), 0x44);
}

TEST_F(Caching, InvalidatingOneNodeOrAllRereadsThem) {
    CIntegerPtr through = map->Node("Through");
    through->GetValue();
    map->port.PokeUnsigned(0x100, 21, 4, false);
    map->Node("Through")->InvalidateNode();
    EXPECT_EQ(through->GetValue(), 21);
    map->port.PokeUnsigned(0x100, 22, 4, false);
    map->ref._InvalidateNodes();
    EXPECT_EQ(through->GetValue(), 22);
}

TEST_F(Caching, APortWriteDropsTheCachesItOverwrites) {
    CIntegerPtr through = map->Node("Through");
    through->GetValue();
    CPortPtr device = map->Node("Device");
    const uint8_t bytes[4] = {0x30, 0, 0, 0};
    device->Write(bytes, 0x100, 4);
    EXPECT_EQ(through->GetValue(), 0x30);
}

} // namespace
