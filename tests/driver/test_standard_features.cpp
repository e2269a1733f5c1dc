// The standard features a GenTL device function object binds from the
// remote device's node map: what is bound, what is missing and what cannot
// be read.
#include "GenApiTestSupport.h"

#include "driver/StandardFeatureSet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zkgenapitest::TestMap;

std::string Features(const std::string& widthExtra = "", bool payload = true, bool continuous = true) {
    std::string nodes = "<Integer Name=\"Width\">" + widthExtra +
                        "<Value>640</Value></Integer>"
                        "<Integer Name=\"Height\"><Value>480</Value></Integer>"
                        "<Enumeration Name=\"PixelFormat\"><EnumEntry Name=\"Mono8\"><Value>17301505</Value>"
                        "</EnumEntry><Value>17301505</Value></Enumeration>";
    if (payload)
        nodes += "<Integer Name=\"PayloadSize\"><Value>307200</Value></Integer>";
    nodes += "<Enumeration Name=\"AcquisitionMode\">";
    if (continuous)
        nodes += "<EnumEntry Name=\"Continuous\"><Value>0</Value></EnumEntry>";
    nodes += "<EnumEntry Name=\"SingleFrame\"><Value>1</Value></EnumEntry><Value>1</Value></Enumeration>"
             "<Command Name=\"AcquisitionStart\"><Value>0</Value><CommandValue>1</CommandValue></Command>"
             "<Command Name=\"AcquisitionStop\"><Value>0</Value><CommandValue>1</CommandValue></Command>";
    return nodes;
}

TEST(StandardFeatureSet, ACompleteNodeMapBindsEverything) {
    auto map = TestMap::FromNodes(Features());
    zk::StandardFeatureSet set;
    EXPECT_FALSE(set.Width.IsValid()) << "unbound at construction";
    set.Bind(map->ref._Ptr);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_EQ(set.nodeMap, map->ref._Ptr);
    EXPECT_EQ(set.Width->GetValue(), 640);
    EXPECT_EQ(set.Height->GetValue(), 480);
    EXPECT_TRUE(set.PixelFormat.IsValid());
    EXPECT_EQ(set.PayloadSize->GetValue(), 307200);
    EXPECT_TRUE(set.AcquisitionModeContinuous.IsValid());
    EXPECT_TRUE(set.AcquisitionStart.IsValid());
    EXPECT_TRUE(set.AcquisitionStop.IsValid());
}

TEST(StandardFeatureSet, MissingAndUnreadableFeaturesAreRecorded) {
    auto withoutPayload = TestMap::FromNodes(Features("", false));
    zk::StandardFeatureSet set;
    set.Bind(withoutPayload->ref._Ptr);
    EXPECT_FALSE(set.PayloadSize.IsValid());
    ASSERT_EQ(set.missing.size(), 1u);
    EXPECT_EQ(set.missing.at("PayloadSize"), "Feature 'PayloadSize' is not available");
    EXPECT_FALSE(set.IsEmpty());

    auto withoutContinuous = TestMap::FromNodes(Features("", true, false));
    set.Bind(withoutContinuous->ref._Ptr);
    EXPECT_TRUE(set.PayloadSize.IsValid()) << "a rebind forgets what the last map lacked";
    ASSERT_EQ(set.missing.size(), 1u);
    EXPECT_EQ(set.missing.at("AcquisitionMode_Continuous"), "AcquisitionMode 'Continuous' is not available");

    auto writeOnly = TestMap::FromNodes(Features("<ImposedAccessMode>WO</ImposedAccessMode>"));
    set.Bind(writeOnly->ref._Ptr);
    EXPECT_TRUE(set.missing.empty());
    ASSERT_EQ(set.unreadable.count("Width"), 1u);
    EXPECT_FALSE(set.unreadable.at("Width").empty()) << "the reason is the GenICam exception's description";
    EXPECT_TRUE(set.Width.IsValid()) << "an unreadable feature stays bound";

    set.Bind(nullptr);
    EXPECT_EQ(set.missing.size(), 7u) << "without a node map every feature is missing";
    EXPECT_TRUE(set.unreadable.empty());
    EXPECT_FALSE(set.Width.IsValid());
}

} // namespace
