// The device node sets on the simulated maker cameras, with features
// renamed, removed, locked or of another interface.
#include "FeatureTestSupport.h"

#include "camerafeatures/DeviceNodeSets.h"
#include "foundation/MACUtilities.h"

#include <functional>

#include <gtest/gtest.h>

namespace cftest {
namespace {

using Edits = std::vector<std::pair<std::string, std::string>>;

// A null node gives an empty string, so a missing feature shows up as a failed comparison with the
// expected name.
std::string NameOf(GenApi::INode* node) {
    return node ? std::string(node->GetName().c_str()) : std::string();
}
// The typed pointers point at a value interface, not at the node, so the dynamic_cast crosses over
// to INode on the same object. IsValid is asked first so that an empty pointer is not
// dereferenced, and a failed cast ends as an empty name in the overload above.
template <class P>
std::string NameOf(const P& pointer) {
    return pointer.IsValid() ? NameOf(dynamic_cast<GenApi::INode*>(&*pointer)) : std::string();
}

class NodeSets : public ::testing::TestWithParam<CameraModel> {};

TEST_P(NodeSets, FallbackNamesFlagsAndMissingFeatures) {
    struct Row {
        // Names the defect that a failing row reveals, so the checks in the row demand the
        // opposite of this text.
        const char* fault;
        // Pairs of an operation and its argument: {"rename", "Gain GainAbs"} leaves the node
        // reachable as GainAbs only. A vector rather than a map, because one row may use the same
        // operation twice.
        Edits edits;
        std::function<void(const zk::CSensorNodeSet&, const zk::CDigitalIONodeSet&)> check;
    };
    const std::vector<Row> rows = {
        {"the name with Abs appended is not tried",
         {{"rename", "Gain GainAbs"}, {"rename", "ExposureTime ExposureTimeAbs"}},
         [](const zk::CSensorNodeSet& s, const zk::CDigitalIONodeSet&) {
             EXPECT_EQ(NameOf(s.gain), "GainAbs");
             EXPECT_EQ(NameOf(s.exposureTime), "ExposureTimeAbs");
         }},
        {"the standard name wins over the zk name",
         {{"add", "kind=Integer;name=GainAutoDelayImages;min=0;max=10"},
          {"add", "kind=Float;name=GainAutoUpperLimit;min=0;max=24"}},
         [](const zk::CSensorNodeSet& s, const zk::CDigitalIONodeSet&) {
             // The edits add the standard names beside the zk ones, so both can be found here and
             // the result shows which is preferred.
             EXPECT_EQ(NameOf(s.gainAutoDelayImages), "zkGainAutoDelayImages");
             EXPECT_EQ(NameOf(s.gainAutoUpperLimit), "zkGainAutoUpperLimit");
         }},
        {"the standard and Abs names are not tried after the zk one",
         {{"rename", "zkGainAutoSpeed GainAutoSpeed"},
          {"rename", "zkExposureAutoLowerLimit ExposureAutoLowerLimitAbs"}},
         [](const zk::CSensorNodeSet& s, const zk::CDigitalIONodeSet&) {
             // Now the zk names are gone and the lookup has to go on to the standard name, then to
             // the one with Abs. The completeness flag must count nodes found under such a
             // fallback name.
             EXPECT_EQ(NameOf(s.gainAutoSpeed), "GainAutoSpeed");
             EXPECT_EQ(NameOf(s.exposureAutoLowerLimit), "ExposureAutoLowerLimitAbs");
             EXPECT_TRUE(s.autoLimitsComplete);
         }},
        {"trigger nodes count as complete without TriggerActivation",
         {{"remove", "TriggerActivation"}},
         [](const zk::CSensorNodeSet& s, const zk::CDigitalIONodeSet&) {
             // One missing node clears the flag but not the rest of the set: triggerMode stays
             // usable, so the flag and the single pointers have to be tested separately.
             EXPECT_FALSE(s.triggerNodesComplete);
             EXPECT_TRUE(s.triggerMode.IsValid());
         }},
        {"the lower gain limit is made part of the limits test",
         {{"remove", "zkGainAutoLowerLimit"}},
         [](const zk::CSensorNodeSet& s, const zk::CDigitalIONodeSet&) {
             // The lower gain limit is optional for the flag. Code that sees autoLimitsComplete
             // set must still test gainAutoLowerLimit before using it.
             EXPECT_TRUE(s.autoLimitsComplete);
             EXPECT_FALSE(s.gainAutoLowerLimit.IsValid());
         }},
        {"limits count as complete without the upper gain limit",
         {{"remove", "zkGainAutoUpperLimit"}},
         [](const zk::CSensorNodeSet& s, const zk::CDigitalIONodeSet&) {
             // Unlike the lower gain limit in the row before, the upper one is required.
             EXPECT_FALSE(s.autoLimitsComplete);
         }},
        {"a node of another interface is taken",
         {{"rename", "BlackLevel BlackLevelRaw"},
          {"add", "kind=Float;name=HRTCVersionX;category=DeviceControl"}},
         [](const zk::CSensorNodeSet& s, const zk::CDigitalIONodeSet&) {
             // The renamed node keeps its float interface, so asking for it as an integer must
             // give an empty pointer. The second check shows that BlackLevelRaw is no fallback
             // name for blackLevel either.
             EXPECT_FALSE(s.blackLevelRaw.IsValid()) << "a float node taken as the integer one";
             EXPECT_FALSE(s.blackLevel.IsValid());
         }},
        {"a missing LineSelector leaves line names behind",
         {{"remove", "LineSelector"}},
         [](const zk::CSensorNodeSet&, const zk::CDigitalIONodeSet& io) {
             // The list of names depends on the selector, so without it the list has to be empty.
             EXPECT_TRUE(io.lineNames.empty());
             EXPECT_FALSE(io.lineSelector.IsValid());
         }},
        {"the maker nodes are not found",
         {},
         [](const zk::CSensorNodeSet& s, const zk::CDigitalIONodeSet& io) {
             // With no edits this row is the baseline: the simulated cameras offer these nodes as
             // they stand, and the missing ones in other rows come from the edits.
             EXPECT_TRUE(s.alcAdjustMode.IsValid());
             EXPECT_TRUE(s.alcAdjustRaw.IsValid());
             EXPECT_TRUE(io.lineUpdate.IsValid());
             EXPECT_TRUE(io.lineThreshold.IsValid());
             EXPECT_TRUE(io.hrtcProgram.IsValid());
             EXPECT_TRUE(io.hrtcVersion.IsValid());
             EXPECT_TRUE(s.triggerNodesComplete);
             EXPECT_EQ(s.triggerSelectorCount, 3u);
             EXPECT_EQ(s.modelColorCode, 2); // "...C"
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A new rig for each row keeps the edits of one row out of the next.
        FeatureRig rig(GetParam(), 2, row.edits);
        row.check(rig.func().GetSensorNodes(), rig.func().GetDigitalIONodes());
    }
}

TEST_P(NodeSets, SetFeatureIfWritableLeavesReadOnlyNodesAlone) {
    // Gain stays present but is read-only, which separates "not writable" from "not there".
    FeatureRig rig(GetParam(), 2, {{"access", "Gain RO"}});
    const zk::CSensorNodeSet& s = rig.func().GetSensorNodes();
    ASSERT_TRUE(s.gain.IsValid());
    zk::SetFeatureIfWritable(s.gain, 3.0);
    // An empty pointer must be passed over quietly, as happens with a feature the camera lacks.
    zk::SetFeatureIfWritable(GenApi::CFloatPtr(), 3.0);
    zk::SetFeatureIfWritable(s.exposureTime, 1234.0);
    zk::SetFeatureIfWritable(s.sharpnessRaw, int64_t(7));
    zk::SetFeatureIfWritable(rig.func().GetDigitalIONodes().lineInverter, true);
    // Gain is in the filter although no write to it is expected: a write that slipped through
    // would make a fourth entry and fail the count.
    const auto writes =
        WriteLog::Only(rig.Writes(), {"Gain", "ExposureTime", "SharpnessRaw", "LineInverter"});
    // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
    // log.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], "ExposureTime=1234");
    EXPECT_EQ(writes[1], "SharpnessRaw=7");
    // The entry carries the selected line between name and value, so only the 12 characters of the
    // name and the final value are compared.
    EXPECT_EQ(writes[2].substr(0, 12), "LineInverter"); // at the selected line
    EXPECT_EQ(writes[2].back(), '1');
}

TEST_P(NodeSets, OpeningSwitchesWhiteBalanceOffAndKeepsTapsOfAMovableAOI) {
    // Nothing is called on the rig after its construction, so openWrites holds what opening alone
    // wrote. SensorTaps is in the filter to prove its absence.
    FeatureRig rig(GetParam(), 2);
    const auto writes = WriteLog::Only(rig.openWrites, {"BalanceWhiteAuto", "SensorTaps"});
    EXPECT_EQ(writes, std::vector<std::string>{"BalanceWhiteAuto=0"});
}

TEST_P(NodeSets, AFixedOffsetYChoosesOneTap) {
    // The read-only OffsetY is the only difference from the test before, and it alone brings about
    // the write to SensorTaps.
    FeatureRig rig(GetParam(), 2, {{"access", "OffsetY RO"}});
    const auto writes = WriteLog::Only(rig.openWrites, {"SensorTaps"});
    EXPECT_EQ(writes, std::vector<std::string>{"SensorTaps=0"});
}

// With OffsetY fixed the taps are set to what the camera's SensorTaps offers.
TEST_P(NodeSets, AFixedOffsetYWritesTheTapsTheCameraOffers) {
    struct Row {
        const char* fault;
        Edits edits;
        // The whole expected log for SensorTaps; empty means that no write may happen at all.
        std::vector<std::string> writes;
    };
    // The log shows entry values, not names: with "Two:1" alone the write is 1. With "Two:1,One:0"
    // it is 0 although Two is listed first, so One is chosen by name and not by position.
    const std::vector<Row> rows = {
        {"a camera with two taps only is left at its own setting or sent One",
         {{"access", "OffsetY RO"}, {"entries", "SensorTaps Two:1"}},
         {"SensorTaps=1"}},
        {"one tap is not preferred when both are offered",
         {{"access", "OffsetY RO"}, {"entries", "SensorTaps Two:1,One:0"}},
         {"SensorTaps=0"}},
        {"taps without One or Two are written anyway",
         {{"access", "OffsetY RO"}, {"entries", "SensorTaps Three:2,Four:3"}},
         {}},
        {"read-only taps are written", {{"access", "OffsetY RO"}, {"access", "SensorTaps RO"}}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        FeatureRig rig(GetParam(), 2, row.edits);
        EXPECT_EQ(WriteLog::Only(rig.openWrites, {"SensorTaps"}), row.writes);
    }
}

TEST(NodeSetsS, TheSLineHasItsThreeLines) {
    FeatureRig rig(kCameraS, 2);
    EXPECT_EQ(rig.func().GetDigitalIONodes().lineNames,
              (std::vector<std::string>{"Line1", "Line2", "Line3"}));
    // Read from the node map directly, so these checks concern the simulated camera itself and not
    // the node sets built from it.
    GenApi::CEnumerationPtr source = rig.nodeMap()._GetNode("LineSource");
    ASSERT_TRUE(source.IsValid());
    EXPECT_EQ(source->GetEntryByName("zkInternalVD")->GetValue(), 3);
    EXPECT_EQ(source->GetEntryByName("Off")->GetValue(), 0);
    EXPECT_TRUE(source->GetEntryByName("ExposureActive") != nullptr);
    GenApi::CStringPtr firmware = rig.nodeMap()._GetNode("DeviceFirmwareVersion");
    EXPECT_EQ(std::string(firmware->GetValue().c_str()), "10002");
}

TEST(NodeSetsS, TheEnumeratorTellsTheSLineByItsMAC) {
    FeatureRig rig(kCameraS, 2);
    GenApi::CStringPtr model = rig.nodeMap()._GetNode("DeviceModelName");
    GenApi::CIntegerPtr mac = rig.nodeMap()._GetNode("GevMACAddress");
    ASSERT_TRUE(model.IsValid() && mac.IsValid());
    // Model name and MAC come from the camera's own nodes, which ties the simulated identity to
    // the type code. The node's value is signed, hence the cast.
    EXPECT_EQ(zk::GetDeviceTypeFromMAC(model->GetValue().c_str(), "Torvane S line",
                                       static_cast<uint64_t>(mac->GetValue())),
              0x10002u);
}

// A model added here runs through every TEST_P above, so fixed expectations such as three trigger
// selectors must hold for it too. The NodeSetsS tests stay with kCameraS.
INSTANTIATE_TEST_SUITE_P(Cameras, NodeSets, ::testing::Values(kCameraX, kCameraS), PrintCamera);

} // namespace
} // namespace cftest
