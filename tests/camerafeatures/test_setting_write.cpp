// A setting's "Camera" values on their way to the device through the
// Standard layer, on both maker cameras: each change of the setting "Base"
// against the camera's write log of the next request, and the software
// trigger of the trigger selector lists.
#include "FeatureTestSupport.h"

#include "foundation/PropertyAccess.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace cftest {
namespace {

namespace prop = zk::prop;

// Filter for the write log: a write to a feature missing here never reaches an expectation. An
// expected empty list therefore means no write of these names, not that the device was left
// untouched.
const std::vector<std::string> kDeviceFeatures = {"OffsetX",
                                                  "OffsetY",
                                                  "Width",
                                                  "Height",
                                                  "GainSelector",
                                                  "Gain",
                                                  "GainAuto",
                                                  "ExposureAuto",
                                                  "BlackLevel",
                                                  "ExposureTime",
                                                  "ExposureMode",
                                                  "SharpnessMode",
                                                  "SharpnessRaw",
                                                  "PartialScanMode",
                                                  "zkDeviceClockFrequency",
                                                  "AcquisitionPixelClock",
                                                  "PixelFormat",
                                                  "TriggerSelector",
                                                  "TriggerSource",
                                                  "TriggerActivation",
                                                  "TriggerMode",
                                                  "TriggerDelay",
                                                  "AcquisitionFrameRate",
                                                  "BinningHorizontal",
                                                  "BinningVertical",
                                                  "TestImageSelector",
                                                  "zkExposureAutoSpeed",
                                                  "zkGainAutoSpeed",
                                                  "ALCAdjustRaw"};

// Each test gets its own rig and works on the log entries made since SetUp. Positions passed to
// Camera() are entries of the setting's camera list, such as 6 for the gain or 17 for the trigger
// mode.
class SettingWrites : public ::testing::TestWithParam<CameraModel> {
protected:
    // The first request brings the device into line with the Base setting. Its writes are read and
    // dropped, so that a later Apply sees only what its own change caused. Unlock(0) relies on
    // this being the rig's first request, which gets number 0.
    void SetUp() override {
        rig = std::make_unique<FeatureRig>(GetParam(), 4, std::vector<std::pair<std::string, std::string>>{},
                                           &objects);
        ASSERT_GE(rig->Capture(), 0);
        ASSERT_EQ(rig->app().Unlock(0), 0);
        rig->Writes();
    }
    // One request after `change`; its writes of the setting's features.
    // `line`: the frame waits for a trigger on it.
    std::vector<std::string> Apply(const std::function<void(FeatureRig&)>& change,
                                   const char* line = nullptr) {
        change(*rig);
        // A frame that waits for a hardware line would never finish in a plain Capture, so the
        // pulse has to come from Triggered.
        const int32_t request = line ? Triggered(line) : rig->Capture();
        EXPECT_GE(request, 0);
        // A failed request has no number to unlock. The writes are still returned, so the caller's
        // comparison reports what did reach the device.
        if (request >= 0) {
            EXPECT_EQ(rig->app().Unlock(request), 0);
        }
        return WriteLog::Only(rig->Writes(), kDeviceFeatures);
    }
    // Queues one request and returns its number once the frame is in, or -1 if the request is
    // refused or no frame arrives within 200 rounds.
    int32_t Triggered(const char* line) {
        if (rig->app().Single() < 0)
            return -1;
        for (int i = 0; i < 200; ++i) {
            // The pulse is fired again in every round, because Single only queues the request: no
            // single pulse has to meet the moment at which the camera is ready for it.
            rig->producer.ctl.Call(rig->producer.ctl.FireTrigger, rig->camera.serial, line);
            const int32_t rc = rig->app().WaitFor(50);
            if (rc >= 0)
                return rc;
        }
        return -1;
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // and its later expectations may fail as well.
    void Text(uint16_t position, const std::string& text) {
        ASSERT_TRUE(zk::TryWriteStringProperty(rig->Camera(position), text)) << text;
    }
    // The selector list `name` of the Base setting's "TriggerControls".
    uint32_t Selector(const std::string& name, uint16_t position) {
        // The upper 16 bits of a handle name the list and the lower 16 the position in it. The
        // first child's handle with its lower half replaced thus addresses any entry: 0x00120000
        // and position 2 give 0x00120002.
        for (uint32_t h : prop::Children(rig->Camera(20)))
            if (prop::Name(h) == name)
                return (zk::GetFirstChild(h) & 0xFFFF0000u) | position;
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        // The failure is recorded here and the caller gets an invalid handle.
        ADD_FAILURE() << "no selector list " << name;
        return zk::kInvalidHandle;
    }
    // Declared before the rig, which is built with a pointer to it: members are destroyed in
    // reverse order, so the rig goes first.
    StandardFuncObjects objects;
    std::unique_ptr<FeatureRig> rig;
};

TEST_P(SettingWrites, AnUnchangedSettingWritesNothing) {
    EXPECT_EQ(Apply([](FeatureRig&) {}), std::vector<std::string>{});
    EXPECT_EQ(Apply([](FeatureRig&) {}), std::vector<std::string>{});
}

TEST_P(SettingWrites, AGainGoesToItsSelectorEntry) {
    // The selector has to be written before the value, since Gain addresses whichever entry is
    // selected at that moment.
    EXPECT_EQ(Apply([](FeatureRig& r) { prop::WriteDouble(r.Camera(6), 6.5); }),
              (std::vector<std::string>{"GainSelector=0", "Gain=6.5"}));
}

TEST_P(SettingWrites, AnAOIWiderThanTheSensorLeftOfItsOffsetIsClipped) {
    // Offset 64 and width 1936 together exceed the sensor, so the width becomes 1936 - 64 = 1872.
    // The offset goes to 0 first and to its new value last, which keeps offset plus width within
    // the sensor at every step. Height and OffsetY did not change and are not written.
    EXPECT_EQ(Apply([](FeatureRig& r) {
                  prop::WriteInt(r.CameraChild(0, 0), 64);
                  prop::WriteInt(r.CameraChild(0, 2), 1936);
              }),
              (std::vector<std::string>{"OffsetX=0", "Width=1872", "OffsetX=64"}));
}

// The rows share one rig and build on each other: ExposureMode goes 3, 0, 2, 1. Reordering them,
// or adding one that keeps the previous row's mode, changes which writes are due.
TEST_P(SettingWrites, TheExposureModeFollowsTheTriggerAndExposeModes) {
    struct Row {
        const char* what;
        const char* triggerMode;
        const char* exposeMode;
        std::vector<std::string> writes;
    };
    // The simulated camera numbers ExposureMode Off 0, Timed 1, TriggerWidth 2, zkOverlapped 3.
    const std::vector<Row> rows = {
        {"overlapped exposure", "Continuous", "Overlapped", {"ExposureMode=3"}},
        {"no shutter", "Continuous", "NoShutter", {"ExposureMode=0"}},
        {"the trigger pulse exposes whatever the expose mode", "OnHighExpose", "Standard", {}},
        {"back to timed", "Continuous", "Standard", {"ExposureMode=1"}},
    };
    for (const Row& row : rows) {
        // Only a row with a trigger needs pulses on Line1; the continuous rows expose by
        // themselves and take the plain Capture path.
        const bool triggered = std::string(row.triggerMode) != "Continuous";
        const std::vector<std::string> writes = Apply(
            [&](FeatureRig&) {
                Text(17, row.triggerMode);
                Text(9, row.exposeMode);
            },
            triggered ? "Line1" : nullptr);
        // Switching the trigger mode writes trigger features too, so the log is narrowed to the
        // one feature under test.
        std::vector<std::string> mode = WriteLog::Only(writes, {"ExposureMode"});
        if (std::string(row.triggerMode) == "OnHighExpose")
            EXPECT_EQ(mode, (std::vector<std::string>{"ExposureMode=2"})) << row.what;
        else
            EXPECT_EQ(mode, row.writes) << row.what;
    }
}

TEST_P(SettingWrites, AClassicTriggerReachesTheFrameStartSelectorOnly) {
    const std::vector<std::string> writes = Apply(
        [&](FeatureRig& r) {
            prop::WriteInt(r.Camera(19), 120);
            Text(17, "OnRisingEdge");
            // GP-IN1 comes out as source 3, which is Line2, so the pulses are fired on Line2. On
            // another line the frame would never come and Triggered would end with -1.
            Text(18, "GP-IN1");
        },
        "Line2");
    // FrameStart, selected already: Line2 (3), RisingEdge (0), On, 120 us.
    EXPECT_EQ(WriteLog::Only(writes, {"TriggerSelector", "TriggerSource", "TriggerActivation", "TriggerMode",
                                      "TriggerDelay"}),
              (std::vector<std::string>{"TriggerSource=3", "TriggerActivation=0", "TriggerMode=1",
                                        "TriggerDelay=120"}));
    // Back to continuous: only the mode goes back; the source, activation
    // and delay stay as the device has them.
    EXPECT_EQ(WriteLog::Only(Apply([&](FeatureRig&) { Text(17, "Continuous"); }),
                             {"TriggerSelector", "TriggerSource", "TriggerActivation", "TriggerMode"}),
              (std::vector<std::string>{"TriggerMode=0"}));
}

TEST_P(SettingWrites, ATriggerRecordIsWrittenOnlyWhereItDiffers) {
    // The selector lists are put to use in a request of their own, so that whatever this switch
    // writes does not mix with the writes of the record changed next.
    Apply([&](FeatureRig&) { Text(16, "Advanced"); });
    const std::vector<std::string> writes = Apply(
        [&](FeatureRig&) { ASSERT_TRUE(zk::TryWriteStringProperty(Selector("FrameBurstStart", 0), "On")); });
    const std::vector<std::string> trigger =
        WriteLog::Only(writes, {"TriggerSelector", "TriggerSource", "TriggerActivation", "TriggerMode"});
    // The number in brackets is the selector entry that was active at the write: 2 for
    // FrameBurstStart. The test searches for this entry instead of comparing the whole list,
    // because other trigger writes may stand beside it.
    EXPECT_NE(std::find(trigger.begin(), trigger.end(), "TriggerMode[2]=1"), trigger.end())
        << "the burst selector's mode";
    EXPECT_EQ(std::find(trigger.begin(), trigger.end(), "TriggerSelector=1"), trigger.end())
        << "the unchanged AcquisitionStart record was written";
    // Written again, nothing differs on the device: nothing is written.
    EXPECT_EQ(Apply([](FeatureRig& r) { r.standard().ResetAppliedSetting(); }).size() > 0, true);
    // The request after ResetAppliedSetting had to write features again. This one follows with
    // nothing changed, so neither the selector nor a mode may appear.
    EXPECT_EQ(WriteLog::Only(Apply([](FeatureRig&) {}), {"TriggerSelector", "TriggerMode"}),
              std::vector<std::string>{});
}

TEST_P(SettingWrites, SwitchingTheCamerasAutomaticOffRestoresTheManualGain) {
    // The manual gain is applied in its own request first. The device then already holds 4, and
    // the later Gain=4 can only come from switching the automatic off.
    prop::WriteDouble(rig->Camera(6), 4.0);
    Apply([](FeatureRig&) {});
    const std::vector<std::string> on = Apply([&](FeatureRig& r) {
        Text(2, "DeviceSpecific");
        prop::WriteInt(r.Camera(4), 1);
    });
    // While the camera controls the gain itself, the manual value is held back: neither the
    // selector nor Gain is written.
    EXPECT_EQ(WriteLog::Only(on, {"GainAuto", "Gain", "GainSelector"}),
              (std::vector<std::string>{"GainAuto=2"}))
        << "Continuous";
    const std::vector<std::string> off = Apply([&](FeatureRig& r) { prop::WriteInt(r.Camera(4), 0); });
    // The setting's gain is still 4, as before, yet it is written again, because the automatic may
    // have moved the device's value. GainAuto=0 comes first, so the camera no longer controls the
    // gain when the manual value arrives.
    EXPECT_EQ(WriteLog::Only(off, {"GainAuto", "Gain", "GainSelector"}),
              (std::vector<std::string>{"GainAuto=0", "GainSelector=0", "Gain=4"}));
}

TEST_P(SettingWrites, TheCamerasControllerGetsItsParametersUnderTheMakersNames) {
    const uint32_t acp = zk::GetFirstChild(rig->Camera(5));
    // Addresses an entry of the controller's parameter list below position 5, in the same way as
    // Selector does: the list from the upper half, the position from the lower.
    auto a = [&](uint16_t p) { return (acp & 0xFFFF0000u) | p; };
    const std::vector<std::string> writes = Apply([&](FeatureRig& r) {
        Text(2, "DeviceSpecific");
        prop::WriteInt(r.Camera(3), 1);
        ASSERT_TRUE(zk::TryWriteStringProperty(a(3), "Slow"));
        prop::WriteInt(a(2), 100);
    });
    // The one speed "Slow" goes to two nodes, exposure and gain, as 0 each, and the 100 arrives as
    // ALCAdjustRaw. GainAuto is left out of the filter and is not judged here.
    EXPECT_EQ(
        WriteLog::Only(writes, {"ExposureAuto", "zkExposureAutoSpeed", "zkGainAutoSpeed", "ALCAdjustRaw"}),
        (std::vector<std::string>{"ExposureAuto=2", "ALCAdjustRaw=100", "zkExposureAutoSpeed=0",
                                  "zkGainAutoSpeed=0"}));
    // The software controller (mode Standard) never writes the camera's own parameters.
    const std::vector<std::string> standard = Apply([&](FeatureRig&) {
        // The automatic exposure flag at position 3 stays 1; the mode alone takes the control away
        // from the camera. Hence ExposureAuto=0, while the new value 90 stays off the device.
        Text(2, "Standard");
        prop::WriteInt(a(2), 90);
    });
    EXPECT_EQ(WriteLog::Only(standard, {"ExposureAuto", "zkExposureAutoSpeed", "ALCAdjustRaw"}),
              (std::vector<std::string>{"ExposureAuto=0"}));
}

struct Change {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* what;
    std::function<void(FeatureRig&)> change;
    std::vector<std::string> writes; // "{clock}": the camera's pixel clock node
};

// Holds no rig: each test builds its own, so the changes cannot influence each other and the table
// may be reordered freely.
class SettingChange : public ::testing::TestWithParam<std::tuple<CameraModel, Change>> {};

// The X camera names its clock the maker's way, the S camera the standard way.
std::vector<std::string> ForCamera(const CameraModel& camera, std::vector<std::string> writes) {
    const std::string clock =
        camera.family == kCameraS.family ? "AcquisitionPixelClock" : "zkDeviceClockFrequency";
    // The placeholder is seven characters long, so substr(7) keeps the rest: "{clock}=40000"
    // becomes "zkDeviceClockFrequency=40000" on the X camera. The list is a copy, and the table
    // keeps its placeholder for the other camera.
    for (std::string& w : writes)
        if (w.rfind("{clock}", 0) == 0)
            w = clock + w.substr(7);
    return writes;
}

TEST_P(SettingChange, WritesWhatChangedAndNothingElse) {
    const auto& [camera, k] = GetParam();
    StandardFuncObjects objects;
    FeatureRig rig(camera, 4, {}, &objects);
    ASSERT_GE(rig.Capture(), 0);
    ASSERT_EQ(rig.app().Unlock(0), 0);
    // Drops the writes of the first request, which brought the device to the Base setting; only
    // those caused by the change remain to be compared.
    rig.Writes();
    k.change(rig);
    ASSERT_GE(rig.Capture(), 0);
    EXPECT_EQ(WriteLog::Only(rig.Writes(), kDeviceFeatures), ForCamera(camera, k.writes)) << k.what;
}

// The writes are compared as a whole and in order, so a row has to name every listed feature that
// its change touches, as Sharpness does with its mode before the value. For OffsetHalfWay, 50 % of
// the range 0..255 is 127.5, which arrives rounded up as 128.
const Change kChanges[] = {
    {"Sharpness",
     [](FeatureRig& r) { prop::WriteInt(r.Camera(8), 5); },
     {"SharpnessMode=1", "SharpnessRaw=5"}},
    {"PartialScanOn", [](FeatureRig& r) { prop::WriteInt(r.Camera(10), 1); }, {"PartialScanMode=1"}},
    {"PixelClock", [](FeatureRig& r) { prop::WriteInt(r.Camera(11), 40000); }, {"{clock}=40000"}},
    {"FrameRate",
     [](FeatureRig& r) { prop::WriteDouble(r.Camera(13), 12.5); },
     {"AcquisitionFrameRate=12.5"}},
    {"BinningHV",
     [](FeatureRig& r) { prop::WriteInt(r.Camera(14), 3); },
     {"BinningHorizontal=2", "BinningVertical=2"}},
    {"Binning3H3VBinsByFour",
     [](FeatureRig& r) { prop::WriteInt(r.Camera(14), 48); },
     {"BinningHorizontal=4", "BinningVertical=4"}},
    {"TestImage", [](FeatureRig& r) { prop::WriteInt(r.Camera(15), 2); }, {"TestImageSelector=2"}},
    {"OffsetHalfWay", [](FeatureRig& r) { prop::WriteDouble(r.Camera(7), 50.0); }, {"BlackLevel=128"}},
    // RGB888Packed holds blue first in memory: the device's BGR8.
    {"RGB888Packed", [](FeatureRig& r) { prop::WriteInt(r.Camera(1), 9); }, {"PixelFormat=35127317"}},
    {"Exposure", [](FeatureRig& r) { prop::WriteInt(r.Camera(12), 15000); }, {"ExposureTime=15000"}},
};

std::string PrintChange(const ::testing::TestParamInfo<std::tuple<CameraModel, Change>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).what;
}

INSTANTIATE_TEST_SUITE_P(BothLines, SettingWrites, ::testing::Values(kCameraX, kCameraS), PrintCamera);
// Crosses both cameras with every change: ten rows make twenty tests.
INSTANTIATE_TEST_SUITE_P(BothLines, SettingChange,
                         ::testing::Combine(::testing::Values(kCameraX, kCameraS),
                                            ::testing::ValuesIn(kChanges)),
                         PrintChange);

TEST(CaptureFormat, AnAutoFormatForARawRequestBecomesMono8InTheSetting) {
    StandardFuncObjects objects;
    FeatureRig rig(kCameraX, 4, {}, &objects);
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(1)), -1) << "Auto";
    // Capturing settles the open format: the -1 in the setting is replaced by 1, and the applied
    // setting read below has to carry the same value.
    ASSERT_GE(rig.Capture(), 0);
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(1)), 1) << "the setting now names Mono8";
    const zk::CTorvaneFunc::CAppliedSetting applied = rig.standard().GetAppliedSetting();
    EXPECT_EQ(applied.model.captureFormat, 1);
}

// ---- the software trigger -------------------------------------------------------------------

class SoftwareTrigger : public ::testing::TestWithParam<CameraModel> {
protected:
    // Captures nothing, unlike the SetUp of SettingWrites. The tests rely on this: one needs no
    // request outstanding, another expects its first request to get number 0.
    void SetUp() override {
        rig = std::make_unique<FeatureRig>(GetParam(), 4, std::vector<std::pair<std::string, std::string>>{},
                                           &objects);
    }
    // Entry of the first selector list, FrameStart: position 0 is its mode, 1 the trigger method
    // and 2 its source. at(0) throws if the list is empty, instead of building a handle from
    // nothing.
    uint32_t FrameStart(uint16_t position) {
        return (zk::GetFirstChild(prop::Children(rig->Camera(20)).at(0)) & 0xFFFF0000u) | position;
    }
    StandardFuncObjects objects;
    std::unique_ptr<FeatureRig> rig;
};

TEST_P(SoftwareTrigger, WithNothingOutstandingTheMethodReturnsAtOnceWithoutTouchingTheDevice) {
    // Empties the log, so that any entry found after the call was made by the call itself.
    rig->Writes();
    EXPECT_EQ(prop::CallInt(FrameStart(1)), -2106);
    EXPECT_EQ(rig->Writes(), std::vector<std::string>{});
}

TEST_P(SoftwareTrigger, ADeviceWithoutTheCommandAnswersNotSupported) {
    StandardFuncObjects objects2;
    FeatureRig other(GetParam(), 4, {{"remove", "TriggerSoftware"}}, &objects2);
    // Walks down from the base setting by hand, since FrameStart works on the fixture's rig only:
    // entry 1 of the setting, entry 20 of the list below it, then the first selector list.
    const uint32_t list =
        prop::Children(
            (zk::GetFirstChild((zk::GetFirstChild(other.driver().GetBaseSetting()) & 0xFFFF0000u) | 1) &
             0xFFFF0000u) |
            20)
            .at(0);
    EXPECT_FALSE(zk::HasComponentNamed(list, "TriggerSoftware@i")) << "no method without the command";
    // Without the method there is no property to call, so the handler is called directly; it has
    // to refuse by itself with -2127.
    EXPECT_EQ(other.standard().OnTriggerSoftware(zk::GetFirstChild(list)), -2127);
}

TEST_P(SoftwareTrigger, ATriggeredRequestIsCapturedOnTheSoftwareTrigger) {
    // The trigger is set in the selector list, which takes part in the advanced mode; its mode and
    // source must be in place before the request is queued.
    ASSERT_TRUE(zk::TryWriteStringProperty(rig->Camera(16), "Advanced"));
    ASSERT_TRUE(zk::TryWriteStringProperty(FrameStart(0), "On"));
    ASSERT_TRUE(zk::TryWriteStringProperty(FrameStart(2), "Software"));
    ASSERT_EQ(rig->app().Single(), 0);
    // The method waits until the acquisition runs, then triggers.
    EXPECT_EQ(prop::CallInt(FrameStart(1)), 0);
    // The 0 above says only that the command was accepted and completed. That the frame was really
    // exposed shows in the request coming back.
    EXPECT_GE(rig->app().WaitFor(10000), 0) << "the triggered frame arrived";
}

TEST_P(SoftwareTrigger, ACommandThatNeverCompletesAnswersNotDone) {
    StandardFuncObjects objects2;
    // The command reports itself as pending for a million reads, far more than the method is
    // expected to wait for, so the call has to end with its own answer, -2136, instead of hanging.
    FeatureRig other(GetParam(), 4, {}, &objects2, {{"PendingReads:TriggerSoftware", "1000000"}});
    const uint32_t frameStart =
        prop::Children((zk::GetFirstChild(other.standard().GetCameraList()) & 0xFFFF0000u) | 20).at(0);
    ASSERT_TRUE(zk::TryWriteStringProperty(other.Camera(16), "Advanced"));
    const uint32_t fs = zk::GetFirstChild(prop::Children(other.Camera(20)).at(0));
    ASSERT_TRUE(zk::TryWriteStringProperty((fs & 0xFFFF0000u) | 0, "On"));
    ASSERT_TRUE(zk::TryWriteStringProperty((fs & 0xFFFF0000u) | 2, "Software"));
    ASSERT_EQ(other.app().Single(), 0);
    EXPECT_EQ(prop::CallInt((fs & 0xFFFF0000u) | 1), -2136);
    (void)frameStart;
}

INSTANTIATE_TEST_SUITE_P(BothLines, SoftwareTrigger, ::testing::Values(kCameraX, kCameraS), PrintCamera);

TEST(RawFormat, FollowsTheSettingsCaptureFormat) {
    StandardFuncObjects objects;
    FeatureRig rig(kCameraX, 4, {}, &objects);
    const uint32_t base = rig.driver().GetBaseSetting();
    struct Row {
        int32_t capture;
        uint32_t raw;
    };
    // No request is made: the raw format is worked out from the setting alone. Several capture
    // formats share one, as 9 and 22 both give 4. The last row returns from 5 to 2, which shows
    // that no earlier result sticks.
    for (const Row& row : {Row{1, 2}, Row{9, 4}, Row{22, 4}, Row{4, 5}, Row{17, 5}, Row{2, 2}}) {
        prop::WriteInt(rig.Camera(1), row.capture);
        EXPECT_EQ(rig.standard().GetRawFormat(base), row.raw) << "capture format " << row.capture;
    }
}

TEST(AutoGain, TheCamerasRunningAutomaticShowsInTheSetting) {
    StandardFuncObjects objects;
    FeatureRig rig(kCameraX, 4, {}, &objects);
    const uint32_t base = rig.driver().GetBaseSetting();
    // The setting is not in the DeviceSpecific mode yet, so the camera's state must not be copied
    // into it.
    rig.standard().SyncAutoGainControl(base);
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(4)), 0) << "the software controller's setting is left alone";
    ASSERT_TRUE(zk::TryWriteStringProperty(rig.Camera(2), "DeviceSpecific"));
    // The value is changed in the device, past the node map, which may still hold the old one.
    // Invalidating the nodes forces a fresh read; without it the sync could go by a stale
    // GainAuto.
    rig.PokeInteger("GainAuto", 2); // Continuous
    rig.nodeMap()._InvalidateNodes();
    rig.standard().SyncAutoGainControl(base);
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(4)), 1);
    // Checks the other direction as well: the setting must follow the camera back to 0 and not
    // merely be switched on.
    rig.PokeInteger("GainAuto", 0);
    rig.nodeMap()._InvalidateNodes();
    rig.standard().SyncAutoGainControl(base);
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(4)), 0);
}

// ---- a selector list without its record ---------------------------------------------------------

TEST(TriggerRecords, ASelectorListWithoutItsRecordIsLeftOutNotDereferenced) {
    StandardFuncObjects objects;
    FeatureRig rig(kCameraX, 4, {}, &objects);
    ASSERT_TRUE(zk::TryWriteStringProperty(rig.Camera(16), "Advanced"));
    const std::vector<uint32_t> lists = prop::Children(rig.Camera(20));
    // Guards the fixed indexes below: the lists stand in selector order, 1 being AcquisitionStart
    // and 2 the burst selector.
    ASSERT_EQ(lists.size(), 3u);
    // As a list whose set-up failed half-way is left.
    zk::SetComponentPointerAttribute(lists[1], nullptr);
    // The burst list stands behind the one without a record, so its write shows that the gap is
    // passed over and does not end the walk.
    const uint32_t burst = prop::Children(rig.Camera(20)).at(2);
    ASSERT_TRUE(zk::TryWriteStringProperty((zk::GetFirstChild(burst) & 0xFFFF0000u) | 0, "On"));
    ASSERT_GE(rig.Capture(), 0);
    const std::vector<std::string> writes = WriteLog::Only(rig.Writes(), {"TriggerSelector", "TriggerMode"});
    // The entry must still be 2: leaving out list 1 may not shift the numbers of the lists after
    // it.
    EXPECT_NE(std::find(writes.begin(), writes.end(), "TriggerMode[2]=1"), writes.end());
    EXPECT_EQ(std::find(writes.begin(), writes.end(), "TriggerSelector=1"), writes.end());
}

} // namespace
} // namespace cftest
