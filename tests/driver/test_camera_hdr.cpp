// The HDR features of a camera device element: the list it builds, the
// visibility its change handler keeps, and a registration that fails.
#include "AppTestSupport.h"
#include "CaseNames.h"
#include "DriverTestSupport.h"
#include "TestCamera.h"

#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;
using drivertest::CameraRig;
using drivertest::Child;
using drivertest::IsHidden;
using drivertest::TestCamera;
using prop::Handle;

constexpr uint16_t kEnable = 0;
constexpr uint16_t kMode = 1;
constexpr uint16_t kCount = 2;
constexpr uint16_t kKnees = 3;

class Hdr : public ::testing::Test {
protected:
    Handle HdrList() { return rig_.Camera().Entry(TestCamera::kHDRControl); }
    Handle Element(uint16_t i) { return Child(HdrList(), i); }
    std::vector<Handle> Knees() { return prop::Children(Element(kKnees)); }

    CameraRig rig_;
};

TEST_F(Hdr, BuildsTheListWithPresetsUserAndKneePointsAllGuru) {
    rig_.Camera().RegisterHDRFeatures(TestCamera::kHDRControl, 4, 3, 1);
    ASSERT_TRUE(prop::Exists(HdrList()));
    EXPECT_EQ(rig_.Camera().GetHDRControlList(), HdrList());
    EXPECT_EQ(rig_.Camera().hdrRegistered, HdrList()) << "the camera class completes the list";
    EXPECT_EQ(prop::Name(HdrList()), "HDRControl");
    EXPECT_EQ(prop::Name(Element(kEnable)), "HDREnable");
    EXPECT_EQ(prop::ReadText(Element(kEnable)), "Off");
    EXPECT_EQ(prop::Query(Element(kEnable), ZKPROP_QUERY_REPRESENTATION).v.i32, 3);
    const std::vector<std::pair<std::string, int64_t>> modes = {
        {"Fixed0", 0}, {"Fixed1", 1}, {"Fixed2", 2}, {"User", 100}};
    EXPECT_EQ(prop::TranslationTable(Element(kMode)), modes);
    EXPECT_EQ(prop::ReadInt(Element(kCount)), 1);
    EXPECT_EQ(prop::ReadInt(Element(kCount), ZKPROP_INDEX_MIN), 1);
    EXPECT_EQ(prop::ReadInt(Element(kCount), ZKPROP_INDEX_MAX), 4);
    EXPECT_EQ(prop::Flags(Element(kCount)) & 7u, 7u);
    const std::vector<Handle> knees = Knees();
    ASSERT_EQ(knees.size(), 4u);
    for (size_t i = 0; i < knees.size(); ++i) {
        EXPECT_EQ(prop::Name(knees[i]), "HDRKneePoint-" + std::to_string(i));
        EXPECT_EQ(prop::Name(Child(knees[i], 0)), "HDRExposure_ppm");
        EXPECT_EQ(prop::Name(Child(knees[i], 1)), "HDRControlVoltage_mV");
    }
    int elements = 0;
    std::vector<Handle> pending = {HdrList()};
    while (!pending.empty()) {
        const Handle h = pending.back();
        pending.pop_back();
        ++elements;
        EXPECT_EQ(prop::Query(h, ZKPROP_QUERY_VISIBILITY).v.i32, 2) << prop::Name(h) << " is guru";
        if (prop::IsList(h))
            for (Handle c : prop::Children(h))
                pending.push_back(c);
    }
    EXPECT_EQ(elements, 1 + 4 + 4 * 3);
}

TEST_F(Hdr, WithoutKneePointsTheCountIsAReadOnlyZero) {
    for (int32_t maximum : {0, -3}) {
        CameraRig rig;
        rig.Camera().RegisterHDRFeatures(TestCamera::kHDRControl, maximum, 2, 0);
        const Handle list = rig.Camera().Entry(TestCamera::kHDRControl);
        ASSERT_TRUE(prop::Exists(list)) << maximum;
        const Handle count = Child(list, kCount);
        EXPECT_EQ(prop::ReadInt(count), 0) << maximum;
        EXPECT_EQ(prop::ReadInt(count, ZKPROP_INDEX_MAX), 0) << maximum;
        EXPECT_EQ(prop::Flags(count) & 2u, 0u) << maximum << ": read-only";
        EXPECT_EQ(prop::Children(list).size(), 3u) << maximum << ": no knee-point lists";
        const std::vector<std::pair<std::string, int64_t>> modes = {{"Fixed0", 0}, {"Fixed1", 1}};
        EXPECT_EQ(prop::TranslationTable(Child(list, kMode)), modes) << "no User without flag bit 0";
        prop::WriteString(Child(list, kEnable), "On");
        EXPECT_FALSE(IsHidden(Child(list, kMode))) << "the handler copes without knee points";
    }
}

struct HdrVisibilityCase {
    const char* fault;
    const char* enable;
    const char* mode;
    int count;
    bool modeShown;
    bool countShown;
    bool kneesShown;
    bool kneeShown[4];
};

void PrintTo(const HdrVisibilityCase& c, std::ostream* os) {
    *os << c.fault;
}

class HdrVisibility : public Hdr, public ::testing::WithParamInterface<HdrVisibilityCase> {};

TEST_P(HdrVisibility, ElementsFollowEnableModeAndCount) {
    const HdrVisibilityCase& c = GetParam();
    rig_.Camera().RegisterHDRFeatures(TestCamera::kHDRControl, 4, 2, 1);
    // Written through the store: its change call reaches the handler.
    prop::WriteInt(Element(kCount), c.count);
    prop::WriteString(Element(kMode), c.mode);
    prop::WriteString(Element(kEnable), c.enable);
    EXPECT_EQ(!IsHidden(Element(kMode)), c.modeShown) << c.fault;
    EXPECT_EQ(!IsHidden(Element(kCount)), c.countShown) << c.fault;
    EXPECT_EQ(!IsHidden(Element(kKnees)), c.kneesShown) << c.fault;
    const std::vector<Handle> knees = Knees();
    ASSERT_EQ(knees.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(!IsHidden(knees[i]), c.kneeShown[i]) << c.fault << ": knee point " << i;
        EXPECT_EQ(!IsHidden(Child(knees[i], 0)), c.kneeShown[i]) << c.fault << ": exposure of " << i;
        EXPECT_EQ(!IsHidden(Child(knees[i], 1)), c.kneeShown[i]) << c.fault << ": voltage of " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HdrVisibility,
    ::testing::Values(
        HdrVisibilityCase{
            "off hides everything", "Off", "User", 2, false, false, false, {false, false, false, false}},
        HdrVisibilityCase{"user mode shows the first count knee points",
                          "On",
                          "User",
                          2,
                          true,
                          true,
                          true,
                          {true, true, false, false}},
        HdrVisibilityCase{
            "user mode with all knee points", "On", "User", 4, true, true, true, {true, true, true, true}},
        HdrVisibilityCase{"a fixed mode hides the count and all knee points",
                          "On",
                          "Fixed1",
                          3,
                          true,
                          false,
                          false,
                          {false, false, false, false}}),
    drivertest::FaultName());

TEST(HdrRegistration, AFailureIsLoggedAndLeavesNoHdrList) {
    drivertest::LogCapture log;
    CameraRig rig(2000, log.writer());
    // The position is taken by the gain: the list cannot be made there.
    log.Start();
    rig.Camera().RegisterHDRFeatures(TestCamera::kGain, 2, 1, 1);
    EXPECT_NE(log.Text().find("zk::CCameraDeviceFuncObj::RegisterHDRFeatures: Failed to setup HDR related "
                              "features. Exception handled: "),
              std::string::npos);
    EXPECT_EQ(rig.Camera().GetHDRControlList(), prop::kInvalid);
    for (Handle h : prop::Children(rig.Camera().Camera()))
        EXPECT_NE(prop::Name(h), "HDRControl");
    EXPECT_EQ(prop::Name(rig.Camera().Gain()), "Gain_dB") << "what was there stays";
    EXPECT_EQ(rig.Camera().hdrRegistered, 0u);

    // The camera class fails to complete the list: what was built goes.
    rig.Camera().failHDRCompletion = true;
    rig.Camera().RegisterHDRFeatures(TestCamera::kHDRControl, 2, 1, 1);
    EXPECT_NE(rig.Camera().hdrRegistered, 0u) << "the list was built";
    EXPECT_FALSE(prop::Exists(rig.Camera().Entry(TestCamera::kHDRControl)));
    EXPECT_EQ(rig.Camera().GetHDRControlList(), prop::kInvalid);
}

} // namespace
