// The GenICam device function object's settings on the maker's simulated
// camera: stored bag texts that are bad in one way each (the rest still
// loads, each failure is named in the log, a text of which nothing loads is
// an error), the single-bag fallback of a bagger setting, the legacy form
// with one property per feature and value, the old entry point, the user-set
// copy before a firmware update, and no temporary copy left in "Invisible"
// on any path.
#include "AcquisitionTestSupport.h"
#include "AppTestSupport.h"

#include "foundation/PropertyAccess.h"
#include "genapi/GenApi.h"
#include "propstore/PropClient.h"
#include "propstore/zkPropHandling.h"
#include "zkGenTL/Consumer/GenICamFunc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using acqtest::Rig;
using acqtest::RigOptions;

// Default flags of Save and Load as well as the flags of the direct store calls, so all of them
// address the same stored setting.
constexpr int32_t kFile = 0;
constexpr int32_t kCantSerialize = -2034;
const acqtest::CameraSpec kMakerCamera{"zkGenTLProducer.cti", "GEV0", "TX000001"};

RigOptions WithLog(zk::LogMsgWriter* log) {
    RigOptions options;
    options.log = log;
    return options;
}

// The first component named `name` below `root` (depth first), or ~0.
uint32_t FindBelow(uint32_t root, const std::string& name) {
    uint32_t found = zk::kInvalidHandle;
    // The callback cannot stop the walk, so the test for a still unset `found` is what keeps a
    // later component of the same name from replacing the first.
    zk::ForEachComponentInTreeFn(root, [&](uint32_t* h) {
        if (found == zk::kInvalidHandle && *h != root && zk::GetComponentName(*h) == name)
            found = *h;
    });
    return found;
}

// Members are built in declaration order, whatever the initializer list says: the log first,
// because rig takes its writer, then the data directory variable, then rig. Destruction runs the
// other way, so the writer outlives the rig that logs to it.
class FeatureBagSettings : public testing::Test {
protected:
    FeatureBagSettings()
        : rig(kMakerCamera, WithLog(log.writer())) {}

    zk::CDriver& driver() { return rig.driver(); }
    int32_t Save(const std::string& name, int32_t flags = kFile) {
        return driver().SaveSettings(name, flags, 1);
    }
    int32_t Load(const std::string& name, int32_t flags = kFile) {
        return driver().LoadSettings(name, flags, 1, true);
    }
    // Only compared with a count taken earlier in the same test, never with a fixed number.
    int32_t InvisibleCount() { return zk::GetComponentParam12(driver().GetInvisibleList()); }

    // Replaces the bag text of a stored setting, through the store.
    void ReplaceBagText(const std::string& name, const std::string& text) {
        uint32_t stored = zk::kInvalidHandle;
        zk::ListCall116ByName(driver().GetInvisibleList(), stored, name, kFile, 1, 0xFFFF);
        const uint32_t bag = FindBelow(stored, zk::CGenICamFunc::kFeatureBagProperty);
        // A fatal assertion needs a function returning void, and it ends this helper only, not the
        // test that called it.
        ASSERT_NE(bag, zk::kInvalidHandle);
        zk::WriteStringProperty(bag, text);
        zk::ListCall106ByName(stored, name, kFile, 1);
        // The tests compare the count of the invisible list, so this working copy has to be gone
        // before they read it.
        zk::RemoveComponentIfExists(stored);
    }

    // Gain holds one value per selector entry, so the selector is written first. It stays on this
    // entry afterwards.
    void SetGain(const char* selector, double value) {
        rig.SetEnum("GainSelector", selector);
        GenApi::CFloatPtr(rig.nodeMap()._GetNode("Gain"))->SetValue(value);
    }
    // The camera's Gain for a selector entry, read from the device.
    double Gain(const char* selector) {
        rig.SetEnum("GainSelector", selector);
        // The second argument tells GenApi to ignore its cache. Without it the node map could
        // answer with the value SetGain wrote last.
        return GenApi::CFloatPtr(rig.nodeMap()._GetNode("Gain"))->GetValue(false, true);
    }

    drivertest::LogCapture log; // writes its flags file before the data folder changes
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("featurebag")};
    Rig rig;
};

TEST_F(FeatureBagSettings, ABadBagLoadsWhatItCanAndNamesEachFailure) {
    struct Row {
        const char* fixture;
        const char* fault;
        int32_t status;
        const char* named; // the failure the log must name
        bool gainRestored;
    };
    // Only the row in which no write succeeds expects an error and an unchanged gain. The others
    // expect status 0 and the stored gain of 7.5.
    const Row rows[] = {
        {"unknown-feature.bag", "a feature the camera lacks stopped the load", 0, "NoSuchFeature", true},
        {"value-not-parsing.bag", "a value that does not parse stopped the load", 0, "ExposureTime", true},
        {"value-out-of-range.bag", "a value outside the range stopped the load", 0, "ExposureTime", true},
        {"value-refused-by-camera.bag", "a value the camera refused went unnoticed", 0,
         "zkNoiseReductionLevel: the device refused the value 5", true},
        {"unknown-selector-value.bag", "a selector value the camera lacks stopped the load", 0, "NoSuchGain",
         true},
        {"every-write-refused.bag", "a load that restored nothing reported success", kCantSerialize,
         "zkNoiseReductionLevel: the device refused the value 7", false},
        {"truncated.bag", "a truncated text loaded nothing of what was stored in full", 0, "(truncated)",
         true},
    };
    ASSERT_EQ(Save("Bad"), 0) << zk::prop::LastErrorText();
    // Taken once for all rows, so a copy left behind by one row also fails the rows after it.
    const int32_t invisible = InvisibleCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        ReplaceBagText("Bad", zktest::ReadFile(zktest::FixturesDirectory() + "/featurebag/" + row.fixture));
        // Starting values that no successful restore could produce: the gain goes from 1.0 to 7.5
        // if the bag loads, and the level of 2 differs from the refused 5 and 7, so a 2 afterwards
        // shows that the refused write changed nothing.
        SetGain("DigitalAll", 1.0);
        rig.SetInt("zkNoiseReductionLevel", 2);
        log.Start();
        EXPECT_EQ(Load("Bad"), row.status) << row.fault;
        const std::string text = log.Text();
        EXPECT_NE(text.find(row.named), std::string::npos) << row.fault << "\n" << text;
        EXPECT_DOUBLE_EQ(Gain("DigitalAll"), row.gainRestored ? 7.5 : 1.0) << row.fault;
        EXPECT_EQ(rig.GetInt("zkNoiseReductionLevel"), 2) << "the camera's own value stays";
        // A number cut short can still parse as a smaller valid number, so a parse error alone
        // would not reveal the truncation.
        EXPECT_NE(GenApi::CFloatPtr(rig.nodeMap()._GetNode("ExposureTime"))->GetValue(false, true), 25.0)
            << "the line cut short is not loaded";
        EXPECT_EQ(InvisibleCount(), invisible) << "a temporary copy was left behind";
    }
}

TEST_F(FeatureBagSettings, ABaggerSettingHoldingOneBagStillLoads) {
    // Three different gains tell the outcomes apart: 4.0 would mean the bag from Save was loaded,
    // 1.0 that nothing was, and 7.5 that the replaced text was.
    SetGain("DigitalAll", 4.0);
    ASSERT_EQ(Save("Sets", 0x80000), 0) << zk::prop::LastErrorText();
    ReplaceBagText("Sets", zktest::ReadFile(zktest::FixturesDirectory() + "/featurebag/unknown-feature.bag"));
    SetGain("DigitalAll", 1.0);
    log.Start();
    EXPECT_EQ(Load("Sets", 0x80000), 0) << zk::prop::LastErrorText();
    // The gain alone would not show which path loaded the bag. The number in parentheses is part
    // of the match, so changing that message breaks this check.
    EXPECT_NE(log.Text().find("zk::CGenICamFunc::LoadSettings(852)"), std::string::npos) << log.Text();
    EXPECT_DOUBLE_EQ(Gain("DigitalAll"), 7.5);
}

TEST_F(FeatureBagSettings, ALegacySettingRestoresTheValuesPerSelectorValue) {
    // A setting with one property per feature, the selected ones per
    // selector value, as older versions stored it.
    uint32_t copy = zk::kInvalidHandle;
    rig.device().CreateUnrolledSettingCopy(driver().GetDriverHandle(), copy);
    const uint32_t selector = FindBelow(copy, "GainSelector");
    ASSERT_NE(selector, zk::kInvalidHandle);
    ASSERT_EQ(zk::GetComponentType(selector), zk::kComponentTypeList) << "unrolled: one list per selector";
    // Gain exists once under each selector value, so the search first narrows to the value's own
    // list. Starting at the selector would return the first Gain for both.
    zk::WriteStringProperty(FindBelow(FindBelow(selector, "DigitalAll"), "Gain"), "6.5");
    zk::WriteStringProperty(FindBelow(FindBelow(selector, "AnalogAll"), "Gain"), "2.5");
    // Marks the stored copy with a text the driver does not have, so the last check can tell
    // whether loading left it on the driver.
    zk::SetComponentAttribute25(copy, "Older data");
    zk::ListCall106ByName(copy, "Legacy", kFile, 1);
    zk::RemoveComponentIfExists(copy);

    // Both entries start at 1.0 and expect different results, 6.5 and 2.5, so a value written
    // under the wrong selector entry shows up.
    SetGain("DigitalAll", 1.0);
    SetGain("AnalogAll", 1.0);
    const int32_t invisible = InvisibleCount();
    log.Start();
    ASSERT_EQ(Load("Legacy"), 0) << zk::prop::LastErrorText();
    const std::string text = log.Text();
    EXPECT_NE(text.find("No FeatureBag content detected. Will attempt 'legacy' loading."), std::string::npos)
        << text;
    EXPECT_DOUBLE_EQ(Gain("DigitalAll"), 6.5);
    EXPECT_DOUBLE_EQ(Gain("AnalogAll"), 2.5);
    EXPECT_EQ(InvisibleCount(), invisible);
    EXPECT_NE(zk::GetComponentAttribute25(driver().GetDriverHandle()).find("interface layout"),
              std::string::npos)
        << "the driver's description is set back";
}

TEST_F(FeatureBagSettings, TheOldEntryPointIsRefusedWithoutALogLine) {
    ASSERT_EQ(Save("Old"), 0);
    // Changed after saving, so a load that went through would bring the saved gain back.
    SetGain("DigitalAll", 3.0);
    log.Start();
    // Calls the device object directly, not through the driver as Load does. The refusal must
    // reach the caller by status and last error text while the log stays silent.
    EXPECT_EQ(rig.device().LoadSettings(driver().GetSettingList(), "Old", 0x8000, 1), -2127);
    EXPECT_NE(zk::prop::LastErrorText().find("Check for old way of storing settings detected"),
              std::string::npos);
    EXPECT_EQ(log.Text().find("zk::CGenICamFunc"), std::string::npos) << log.Text();
    EXPECT_DOUBLE_EQ(Gain("DigitalAll"), 3.0);
}

TEST_F(FeatureBagSettings, UserSetsAreSavedUnderTheSerialAndACounterWithTheFallbackFlags) {
    uint64_t selectorAddress = 0;
    // The address limits the injected error to writes of this one register, so other port writes
    // still succeed.
    ASSERT_EQ(rig.producer.ctl.GetFeatureAddress("TX000001", "UserSetSelector", &selectorAddress), 0);
    struct Row {
        const char* what;
        int32_t refusals; // writes of UserSetSelector refused (-1: all)
        int32_t status;
        // Whether the log must show that attempt's flags. An attempt that succeeds leaves no such
        // text, so the first row expects neither, and the second row, whose retry succeeds,
        // expects only the first.
        bool firstTried, secondTried;
    };
    const Row rows[] = {
        {"both flag sets accepted", 0, 0, false, false},
        {"the first refused: once more without the sequencer sets", 1, 0, true, false},
        {"both refused", -1, -2136, true, true},
    };
    const int32_t invisible = InvisibleCount();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.refusals != 0)
            rig.producer.ctl.Call(rig.producer.ctl.InjectErrorWhen, "GCWritePort", 1, selectorAddress, -1005,
                                  row.refusals);
        std::string name;
        log.Start();
        EXPECT_EQ(rig.device().SaveUserSets(name), row.status);
        const std::string text = log.Text();
        // A count of -1 never runs out, so the injection is cleared before the next row.
        rig.producer.ctl.Call(rig.producer.ctl.ClearInjections);
        EXPECT_EQ(name.rfind("TX000001_", 0), 0u) << name;
        EXPECT_EQ(name.find("0x"), std::string::npos) << "no address in " << name;
        // The two masks differ in one bit: 0x000c4000 without 0x00040000 gives 0x00084000, the
        // retry.
        EXPECT_EQ(text.find("(0x000c4000/0x00000001)") != std::string::npos, row.firstTried) << text;
        EXPECT_EQ(text.find("(0x00084000/0x00000001)") != std::string::npos, row.secondTried) << text;
        // SettingExists returns 0 for a setting that is there, so a failed save must also leave
        // nothing stored under the name.
        EXPECT_EQ(zkPropLib::SettingExists(name.c_str(), 0x4000, 1, 1) == 0, row.status == 0);
        EXPECT_EQ(InvisibleCount(), invisible);
    }
}

} // namespace
