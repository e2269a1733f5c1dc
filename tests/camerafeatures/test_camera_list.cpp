// The "Camera" list of the Standard layer on both maker cameras: its
// layout, limits and tables made from the device's nodes (also from
// variants of the camera), the writes at open, the first setting read from
// the device, and what the store refuses.
#include "FeatureTestSupport.h"

#include "foundation/PropertyAccess.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace cftest {
namespace {

namespace prop = zk::prop;

[[maybe_unused]] std::vector<std::pair<std::string, int64_t>> Table(uint32_t h) {
    return zk::GetTranslationDictionary(h);
}

// Gives "-" for a missing entry, so a gap in the list shows as a readable mismatch and no name is
// asked of an invalid handle.
std::string NameAt(FeatureRig& rig, uint16_t position) {
    const uint32_t h = rig.Camera(position);
    return zk::IsComponentValid(h) ? zk::GetComponentName(h) : std::string("-");
}

[[maybe_unused]] bool Writable(uint32_t h) {
    return (zk::GetComponentFlags(h) & ZKPROP_FLAG_WRITABLE) != 0;
}

[[maybe_unused]] bool Hidden(uint32_t h) {
    return (zk::GetComponentFlags(h) & ZKPROP_FLAG_INVISIBLE) != 0;
}

class CameraList : public ::testing::TestWithParam<CameraModel> {
protected:
    void SetUp() override { rig = std::make_unique<FeatureRig>(GetParam(), 4, Edits{}, &objects); }
    using Edits = std::vector<std::pair<std::string, std::string>>;
    // Declared before rig and therefore destroyed after it: the driver object in the rig was
    // created with a reference to this factory.
    StandardFuncObjects objects;
    std::unique_ptr<FeatureRig> rig;
};

// Positions matter because the rig and these tests compute handles from them. An entry that moved
// would make the other tests read its neighbour. Position 22 is left out of the table and is not
// checked.
TEST_P(CameraList, EveryEntryStandsAtItsFixedPosition) {
    const std::vector<std::pair<uint16_t, std::string>> layout = {
        {0, "Aoi"},
        {1, "PixelFormat"},
        {2, "AutoControlMode"},
        {3, "AutoExposeControl"},
        {4, "AutoGainControl"},
        {5, "AutoControlParameters"},
        {6, "Gain_dB"},
        {7, "Offset_pc"},
        {8, "Sharpness"},
        {9, "ExposeMode"},
        {10, "PartialScanMode"},
        {11, "PixelClock_KHz"},
        {12, "Expose_us"},
        {13, "FrameRate_Hz"},
        {14, "BinningMode"},
        {15, "TestMode"},
        {16, "TriggerInterface"},
        {17, "TriggerMode"},
        {18, "TriggerSource"},
        {19, "FrameDelay_us"},
        {20, "TriggerControls"},
        {21, "AcquisitionBurstFrameCount"},
        {23, "ImageRequestTimeout_ms"},
    };
    for (const auto& [position, name] : layout)
        EXPECT_EQ(NameAt(*rig, position), name) << "position " << position;
    const uint32_t method = rig->standard().GetCameraPropChangedMethod();
    ASSERT_TRUE(zk::IsComponentValid(method));
    EXPECT_EQ(zk::GetComponentName(method), "TorvaneCameraPropChangedStub@ii");
}

// The template's entry at `position` (where the device's values were not
// copied in).
uint32_t TemplateEntry(FeatureRig& rig, uint16_t position) {
    // Leads to the template's list, whereas FeatureRig::Camera() leads to the one in "Base". The
    // two can differ: after an exposure of 12345.7 was found at open, "Base" holds 12345 and the
    // template still 20000.
    return (zk::GetFirstChild(rig.standard().GetCameraList()) & 0xFFFF0000u) | position;
}

using Dict = std::vector<std::pair<std::string, int64_t>>;

// Checks the template and not "Base", so that the start values are seen before device values
// replace them. Tables are compared as ordered lists, so an entry in the wrong place fails just
// like a wrong number.
TEST_P(CameraList, TablesAndLimitsComeFromTheDevicesNodes) {
    auto t = [&](uint16_t p) { return TemplateEntry(*rig, p); };
    // The numbers combine: 1 is horizontal and 2 vertical, which makes 3 for both, and 16 and 32
    // make 48 in the same way.
    EXPECT_EQ(Table(t(14)), (Dict{{"Off", 0},
                                  {"BinningH", 1},
                                  {"BinningV", 2},
                                  {"BinningHV", 3},
                                  {"Binning3H", 16},
                                  {"Binning3V", 32},
                                  {"Binning3H3V", 48}}))
        << "binning nodes reach 4";
    EXPECT_EQ(Table(t(9)), (Dict{{"NoShutter", 2}, {"Standard", 0}, {"Overlapped", 1}}))
        << "ExposureMode Off, Timed, TriggerWidth, zkOverlapped in the node's order";
    EXPECT_EQ(zk::ReadIntProperty(t(9)), 0);
    EXPECT_EQ(Table(t(15)), (Dict{{"Off", 0}, {"TestImage1", 1}, {"TestImage2", 2}}));
    EXPECT_EQ(Table(t(10)), (Dict{{"Off", 0}, {"On", 1}}));
    EXPECT_EQ(Table(t(16)), (Dict{{"Standard", 0}, {"Advanced", 1}}));
    EXPECT_EQ(Table(t(17)), (Dict{{"Continuous", 0},
                                  {"OnRisingEdge", 5},
                                  {"OnFallingEdge", 4},
                                  {"OnAnyEdge", 8},
                                  {"OnHighLevel", 3},
                                  {"OnLowLevel", 2},
                                  {"OnHighExpose", 6}}))
        << "FrameStart's activations in their order, and TriggerWidth";
    EXPECT_EQ(Table(t(18)), (Dict{{"GP-IN0", 0}, {"GP-IN1", 1}}));

    EXPECT_EQ(zk::ReadIntProperty(t(12)), 20000) << "the start exposure lies within 10 us .. 10 s";
    EXPECT_EQ(zk::ReadIntProperty(t(12), ZKPROP_INDEX_MIN), 10);
    EXPECT_EQ(zk::ReadIntProperty(t(12), ZKPROP_INDEX_MAX), 10000000);
    EXPECT_TRUE(Writable(t(12))) << "opened with control access";
    EXPECT_EQ(zk::GetComponentParam7(t(6)), 0);
    EXPECT_DOUBLE_EQ(zk::ReadDoubleProperty(t(6), ZKPROP_INDEX_MAX), 24.0);
    EXPECT_DOUBLE_EQ(zk::ReadDoubleProperty(t(6), ZKPROP_INDEX_STEP), 0.1) << "Gain's fixed increment";
    EXPECT_EQ(rig->standard().GetGainSelectorEntries(), (std::vector<int64_t>{0})) << "AnalogAll alone";
    EXPECT_DOUBLE_EQ(zk::ReadDoubleProperty(t(7), ZKPROP_INDEX_MIN), 0.0);
    EXPECT_DOUBLE_EQ(zk::ReadDoubleProperty(t(7), ZKPROP_INDEX_MAX), 100.0);

    const uint32_t aoi = zk::GetFirstChild(t(0));
    auto a = [&](uint16_t p) { return (aoi & 0xFFFF0000u) | p; };
    EXPECT_EQ(zk::ReadIntProperty(a(2)), 1936);
    EXPECT_EQ(zk::ReadIntProperty(a(2), ZKPROP_INDEX_MIN), 16);
    EXPECT_EQ(zk::ReadIntProperty(a(2), ZKPROP_INDEX_STEP), 16);
    // This is 1920: at that offset the minimum width of 16 still fits into the 1936 columns.
    EXPECT_EQ(zk::ReadIntProperty(a(0), ZKPROP_INDEX_MAX), 1936 - 16) << "WidthMax minus OffsetX's increment";
    EXPECT_EQ(zk::ReadIntProperty(a(3)), 1216);

    // The entries of "Connector" are walked as siblings: the channel first, then the sensor head,
    // then the table with "Auto" and "Digital". A new entry between them would shift the checks
    // below.
    const uint32_t connector = prop::Find(rig->driver().GetSettingTemplate(), "Connector", 1);
    ASSERT_TRUE(prop::Exists(connector));
    const uint32_t k = zk::GetFirstChild(connector);
    EXPECT_EQ(zk::GetComponentName(k), "VideoChannel");
    EXPECT_EQ(zk::ReadIntProperty(k, ZKPROP_INDEX_MAX), 0) << "one video channel";
    EXPECT_EQ(zk::ReadStringValue(zk::GetNextSibling(k)), "SensorHead0");
    EXPECT_EQ(Table(zk::GetNextSibling(zk::GetNextSibling(k))), (Dict{{"Auto", 0}, {"Digital", 3}}));
    EXPECT_EQ(rig->standard().GetPinDescriptions(), (std::vector<std::string>{"SensorHead0"}));

    std::vector<std::string> selectors;
    for (uint32_t h : prop::Children(t(20)))
        selectors.push_back(prop::Name(h));
    // The order counts, since the lines below take FrameStart as child 0 and AcquisitionStart as
    // child 1.
    EXPECT_EQ(selectors, (std::vector<std::string>{"FrameStart", "AcquisitionStart", "FrameBurstStart"}));
    const uint32_t frameStart = zk::GetFirstChild(prop::Children(t(20)).at(0));
    auto f = [&](uint16_t p) { return (frameStart & 0xFFFF0000u) | p; };
    EXPECT_EQ(zk::GetComponentName(f(0)), "TriggerMode");
    EXPECT_EQ(zk::GetComponentName(f(1)), "TriggerSoftware@i");
    EXPECT_EQ(zk::ReadStringProperty(f(2)), "Line1") << "the classic interface's GP-IN0 is copied in";
    EXPECT_EQ(zk::ReadStringProperty(f(3)), "FallingEdge");
    const uint32_t acquisitionStart = zk::GetFirstChild(prop::Children(t(20)).at(1));
    EXPECT_EQ(zk::ReadStringProperty((acquisitionStart & 0xFFFF0000u) | 2), "Software");
    // The number behind "Software" comes from the device's own table, so it is looked up by its
    // text and then compared with the stored default.
    int64_t software = -1;
    for (const auto& [text, value] : Table((acquisitionStart & 0xFFFF0000u) | 2))
        if (text == "Software")
            software = value;
    EXPECT_EQ(zk::ReadInt64Property((acquisitionStart & 0xFFFF0000u) | 2, ZKPROP_INDEX_DEFAULT), software)
        << "the default as well";
    EXPECT_EQ(zk::GetComponentName(f(4)), "TriggerDelay");
}

TEST_P(CameraList, TheWritesAtOpenComeInTheirOrder) {
    // For each selector the driver object first writes TriggerSelector and then that selector's
    // TriggerSource. Selector 0 uses the base address and so has no index, while the next two show
    // as [1] and [2]. BalanceWhiteAuto and both binnings come before the triggers, the frame rate
    // and the last two after them. Writes to features not named here are filtered out and may
    // stand in between.
    EXPECT_EQ(
        WriteLog::Only(rig->openWrites,
                       {"BalanceWhiteAuto", "BinningHorizontal", "BinningVertical", "TriggerSelector",
                        "TriggerSource", "AcquisitionFrameRate", "ALCAdjustMode", "TapCalibrationMode"}),
        (std::vector<std::string>{"BalanceWhiteAuto=0", "BinningHorizontal=1", "BinningVertical=1",
                                  "TriggerSelector=0", "TriggerSource=1", "TriggerSelector=1",
                                  "TriggerSource[1]=1", "TriggerSelector=2", "TriggerSource[2]=1",
                                  "AcquisitionFrameRate=30", "ALCAdjustMode=1", "TapCalibrationMode=0"}))
        << "each selector listens on its first line; the frame rate clamped and written back";
}

// One long sequence in which each step starts from the state the previous one left. It follows the
// classic entries 17 to 19 and the advanced ones below 20, which are not shown together.
TEST_P(CameraList, TheTriggerInterfaceShowsOneWayOfTriggering) {
    auto c = [&](uint16_t p) { return TemplateEntry(*rig, p); };
    const std::vector<uint32_t> children = prop::Children(c(20));
    // Positions in FrameStart's list: 0 is the mode, 2 the source, 3 the activation and 4 the
    // delay.
    auto frameStart = [&](uint16_t p) { return (zk::GetFirstChild(children.at(0)) & 0xFFFF0000u) | p; };
    // Standard, Continuous: the classic mode only.
    EXPECT_FALSE(Hidden(c(17)));
    EXPECT_TRUE(Hidden(c(18)));
    EXPECT_TRUE(Hidden(c(19)));
    EXPECT_TRUE(Hidden(c(20)));
    EXPECT_TRUE(Hidden(c(21)));
    for (uint32_t h : children)
        EXPECT_TRUE(Hidden(h));

    // Written while the entry is still hidden. The value is kept, and it arrives as FrameStart's
    // TriggerDelay of 250.0 once a triggered mode is chosen.
    prop::WriteInt(c(19), 250);
    ASSERT_TRUE(zk::TryWriteStringProperty(c(17), "OnRisingEdge"));
    EXPECT_FALSE(Hidden(c(18))) << "a triggered classic mode shows its source";
    EXPECT_FALSE(Hidden(c(19)));
    EXPECT_EQ(zk::ReadInt64Property(frameStart(0)), 1) << "FrameStart's TriggerMode On";
    EXPECT_EQ(zk::ReadStringProperty(frameStart(2)), "Line1") << "GP-IN0's line";
    EXPECT_EQ(zk::ReadStringProperty(frameStart(3)), "RisingEdge");
    EXPECT_DOUBLE_EQ(zk::ReadDoubleProperty(frameStart(4)), 250.0);
    // The name is turned into a line through the source's record, so FrameStart's source changes
    // to "Line2" without being written by the test.
    ASSERT_TRUE(zk::TryWriteStringProperty(c(18), "GP-IN1"));
    EXPECT_EQ(zk::ReadStringProperty(frameStart(2)), "Line2");
    ASSERT_TRUE(zk::TryWriteStringProperty(c(17), "OnHighExpose"));
    EXPECT_EQ(zk::ReadStringProperty(frameStart(3)), "LevelHigh");
    EXPECT_TRUE(Hidden(c(12))) << "the trigger pulse exposes";
    EXPECT_TRUE(Hidden(c(9)));

    // Going back to Continuous also undoes what OnHighExpose hid: the exposure time is visible
    // again and FrameStart's mode is 0.
    ASSERT_TRUE(zk::TryWriteStringProperty(c(17), "Continuous"));
    EXPECT_EQ(zk::ReadInt64Property(frameStart(0)), 0);
    EXPECT_TRUE(Hidden(c(18)));
    EXPECT_FALSE(Hidden(c(12)));
    ASSERT_TRUE(zk::TryWriteStringProperty(c(9), "NoShutter"));
    EXPECT_TRUE(Hidden(c(12))) << "no shutter: the exposure is not the setting's";
    ASSERT_TRUE(zk::TryWriteStringProperty(c(9), "Standard"));

    // The other interface hides the classic mode and source, and shows the selectors with the
    // burst count instead.
    ASSERT_TRUE(zk::TryWriteStringProperty(c(16), "Advanced"));
    EXPECT_TRUE(Hidden(c(17)));
    EXPECT_TRUE(Hidden(c(18)));
    EXPECT_FALSE(Hidden(c(20)));
    EXPECT_FALSE(Hidden(c(21)));
    for (uint32_t h : children)
        EXPECT_FALSE(Hidden(h));
}

// Switches the automatic functions one by one and checks which entries trade places: a value under
// automatic control disappears, and the list of control parameters appears. With exposure control
// off again, the exposure returns.
TEST_P(CameraList, AutoExposeHidesTheExposureAndShowsItsParameters) {
    auto c = [&](uint16_t p) { return TemplateEntry(*rig, p); };
    const uint32_t acp = zk::GetFirstChild(c(5));
    auto a = [&](uint16_t p) { return (acp & 0xFFFF0000u) | p; };
    EXPECT_TRUE(Hidden(c(5)));
    prop::WriteInt(c(3), 1);
    EXPECT_TRUE(Hidden(c(12)));
    EXPECT_FALSE(Hidden(c(5)));
    prop::WriteInt(c(3), 0);
    EXPECT_FALSE(Hidden(c(12)));
    // The camera's own controller: the maker's node names count.
    ASSERT_TRUE(zk::TryWriteStringProperty(c(2), "DeviceSpecific"));
    // Now the gain is automatic and the exposure is not, so parameters that belong to the exposure
    // have to stay hidden although the list itself is shown.
    prop::WriteInt(c(4), 1);
    EXPECT_TRUE(Hidden(c(6)));
    EXPECT_FALSE(Hidden(c(5)));
    EXPECT_FALSE(Hidden(a(3))) << "zkGainAutoSpeed and zkExposureAutoSpeed are the speed nodes";
    EXPECT_FALSE(Hidden(a(4)));
    EXPECT_TRUE(Hidden(a(5)));
    EXPECT_FALSE(Hidden(a(6))) << "the auto limits are complete and the gain is automatic";
    EXPECT_TRUE(Hidden(a(8))) << "the exposure is not";
    EXPECT_TRUE(Hidden(a(0)));
    for (const auto& [text, value] : Table(a(3)))
        EXPECT_NE(text, "User") << "the camera's controller has no user speed";
}

TEST_P(CameraList, TheStoreRefusesValuesOutsideTheLimitsAndNothingIsWritten) {
    rig->standard();
    // The first picture brings the camera up to date, and the writes it caused are then thrown
    // away. What the log shows after the second picture can therefore come from the refused values
    // or from the engine's start.
    ASSERT_GE(rig->Capture(), 0);
    rig->Writes();
    struct Case {
        const char* what;
        uint16_t position;
        // Tells whether the store took the value; each row expects false.
        std::function<bool(uint32_t)> write;
    };
    const std::vector<Case> cases = {
        {"exposure below the minimum", 12, [](uint32_t h) { return zk::TryWriteInt64Property(h, 5); }},
        {"gain above the maximum", 6, [](uint32_t h) { return zk::TryWriteDoubleProperty(h, 100.0); }},
        {"binning not in the table", 14, [](uint32_t h) { return zk::TryWriteInt64Property(h, 7); }},
        {"trigger mode not in the table", 17,
         [](uint32_t h) { return zk::TryWriteStringProperty(h, "Bogus"); }},
        {"test mode not in the table", 15, [](uint32_t h) { return zk::TryWriteInt64Property(h, 9); }},
    };
    for (const Case& k : cases) {
        const uint32_t h = rig->Camera(k.position);
        // Read as text, so one comparison serves integer, floating-point and table entries alike.
        const std::string before = zk::ReadStringProperty(h);
        EXPECT_FALSE(k.write(h)) << k.what;
        EXPECT_EQ(zk::ReadStringProperty(h), before) << k.what;
    }
    // The sensor has 1936 columns, so 4000 breaks the upper limit.
    EXPECT_FALSE(zk::TryWriteInt64Property(rig->CameraChild(0, 2), 4000)) << "wider than the sensor";
    ASSERT_EQ(rig->app().Unlock(0), 0);
    ASSERT_GE(rig->Capture(), 0);
    // Only the engine's own start (after it stopped while idle) may reach the camera.
    std::vector<std::string> writes;
    // Compares the start of the text: rfind() with position 0 can match there and nowhere else.
    for (const std::string& w : rig->Writes())
        if (w.rfind("AcquisitionStart=", 0) != 0 && w.rfind("AcquisitionStop=", 0) != 0)
            writes.push_back(w);
    EXPECT_EQ(writes, std::vector<std::string>{}) << "the refused values reached the device";
}

// An AOI value off the device's increment would be refused by the camera in
// the middle of the request thread's write sequence, and nothing after it in
// the setting (nor in any later request) would reach the camera: the store
// refuses it, says why, and the rest of the setting still gets through.
TEST_P(CameraList, AnAOIValueOffTheDevicesIncrementIsRefusedAndTheRestStillReachesTheCamera) {
    rig->standard();
    ASSERT_EQ(rig->app().Unlock(rig->Capture()), 0);
    rig->Writes();
    const char* const names[] = {"X", "Y", "W", "H"};
    // Width and height must have a real increment, or the loop below would skip their rows and the
    // test would pass without checking them. The offsets are not required to have one.
    for (uint16_t p : {2, 3})
        ASSERT_GT(zk::ReadInt64Property(rig->CameraChild(0, p), ZKPROP_INDEX_STEP), 1)
            << names[p] << ": the camera's increment";
    // The width is written in five forms, because the store accepts integers, doubles and text for
    // it; the increment has to hold whichever form the value arrives in.
    struct Case {
        const char* what;
        uint16_t position;
        std::function<void(uint32_t, int64_t)> write;
    };
    const std::vector<Case> cases = {
        {"an integer width", 2, [](uint32_t h, int64_t v) { prop::WriteInt64(h, v); }},
        {"a width as int32", 2, [](uint32_t h, int64_t v) { prop::WriteInt(h, static_cast<int32_t>(v)); }},
        {"a width as an integral double", 2,
         [](uint32_t h, int64_t v) { prop::WriteDouble(h, static_cast<double>(v)); }},
        {"a width as text", 2, [](uint32_t h, int64_t v) { prop::WriteString(h, std::to_string(v)); }},
        {"a width as hexadecimal text", 2,
         [](uint32_t h, int64_t v) {
             char text[32];
             std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
             prop::WriteString(h, text);
         }},
        {"a height", 3, [](uint32_t h, int64_t v) { prop::WriteInt64(h, v); }},
        {"an x-offset", 0, [](uint32_t h, int64_t v) { prop::WriteInt64(h, v); }},
        {"a y-offset", 1, [](uint32_t h, int64_t v) { prop::WriteInt64(h, v); }},
    };
    for (const Case& k : cases) {
        const uint32_t h = rig->CameraChild(0, k.position);
        const int64_t step = zk::ReadInt64Property(h, ZKPROP_INDEX_STEP);
        const int64_t min = zk::ReadInt64Property(h, ZKPROP_INDEX_MIN);
        if (step <= 1 || !Writable(h))
            continue; // every value is on the step, or nothing can be written
        // Half a step beyond the first valid value above the minimum. With a minimum and a step of
        // 16 this is 40, between the valid 32 and 48, and the message must then contain "Aoi/W
        // must be 16 + k x 16".
        const int64_t off = min + step + step / 2;
        // The value must lie within the limits, or the refusal could come from the maximum and
        // would say nothing about the increment.
        ASSERT_LE(off, zk::ReadInt64Property(h, ZKPROP_INDEX_MAX)) << k.what;
        const int64_t before = zk::ReadInt64Property(h);
        try {
            k.write(h, off);
            ADD_FAILURE() << k.what << ": " << off << " was accepted";
        } catch (const prop::Error& e) {
            EXPECT_EQ(e.code(), ZKPROP_E_VALIDATION_FAILED) << k.what;
            const std::string expected = std::string("Aoi/") + names[k.position] + " must be " +
                                         std::to_string(min) + " + k x " + std::to_string(step);
            // Searches for the rule inside the message, so other text around it does not matter.
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << k.what << ": " << e.what();
        }
        EXPECT_EQ(zk::ReadInt64Property(h), before) << k.what << ": the refused value was kept";
    }

    // Beside a refused width, a height and a gain change reach their
    // registers, request after request.
    const uint32_t w = rig->CameraChild(0, 2), hh = rig->CameraChild(0, 3);
    const int64_t wStep = zk::ReadInt64Property(w, ZKPROP_INDEX_STEP);
    const int64_t hStep = zk::ReadInt64Property(hh, ZKPROP_INDEX_STEP);
    // One step lower than now: a valid value that differs from the current one, so that it has to
    // be written.
    const int64_t height = zk::ReadInt64Property(hh) - hStep;
    // One step and one more down. With a step of 16 that is 17 less, which misses the increment by
    // one.
    EXPECT_THROW(prop::WriteInt64(w, zk::ReadInt64Property(w) - wStep - 1), prop::Error);
    prop::WriteInt64(hh, height);
    prop::WriteDouble(rig->Camera(6), 6.0);
    ASSERT_EQ(rig->app().Unlock(rig->Capture()), 0);
    // Width is among the features asked for but not among the expected writes, which shows that
    // the refused value did not reach the camera while the two valid changes did.
    EXPECT_EQ(WriteLog::Only(rig->Writes(), {"Width", "Height", "Gain"}),
              (std::vector<std::string>{"Height=" + std::to_string(height), "Gain=6"}));
    EXPECT_THROW(prop::WriteInt64(w, zk::ReadInt64Property(w) + 1), prop::Error);
    // A second request with a refused width beside it, to show that the first refusal left nothing
    // behind. Height has not changed since, so the gain is the one expected write.
    prop::WriteDouble(rig->Camera(6), 7.0);
    ASSERT_EQ(rig->app().Unlock(rig->Capture()), 0);
    EXPECT_EQ(WriteLog::Only(rig->Writes(), {"Width", "Height", "Gain"}), std::vector<std::string>{"Gain=7"});
    // An on-step width is taken as before.
    const int64_t width = zk::ReadInt64Property(w) - wStep;
    prop::WriteInt64(w, width);
    ASSERT_EQ(rig->app().Unlock(rig->Capture()), 0);
    EXPECT_EQ(WriteLog::Only(rig->Writes(), {"Width", "Height", "Gain"}),
              std::vector<std::string>{"Width=" + std::to_string(width)});
}

// Runs each test above on both cameras, so the literal limits and tables in them have to hold for
// both.
INSTANTIATE_TEST_SUITE_P(BothLines, CameraList, ::testing::Values(kCameraX, kCameraS), PrintCamera);

// ---- variants of the camera ---------------------------------------------------------------

struct Variant {
    const char* name; // the fault the row guards against
    // Pairs of operation and text, passed to the rig and applied to the camera before it is
    // opened.
    std::vector<std::pair<std::string, std::string>> edits;
    // Left empty in a row, this means the defaults: the activation table is on and the offset
    // follows the black level.
    StandardOptions options;
    std::vector<std::pair<std::string, std::string>> cameraOptions;
    // Runs on the open rig; the text holds what was logged up to the end of the open.
    std::function<void(FeatureRig&, const std::string& log)> check;
};

std::string PrintVariant(const ::testing::TestParamInfo<Variant>& info) {
    return info.param.name;
}

// The camera's black level in raw units over the range.
std::vector<std::pair<std::string, std::string>> BlackLevelRange(int lo, int hi) {
    // Replaces the black level feature with an integer one whose value starts at 0, so the range
    // given has to include 0.
    return {{"remove", "BlackLevel"},
            {"add", "kind=Integer;name=BlackLevelRaw;category=AnalogControl;min=" + std::to_string(lo) +
                        ";max=" + std::to_string(hi) + ";value=0"}};
}

// Checks both limits of "Offset_pc" and that the conversion to raw units starts at the same
// minimum. If that base differed from the stored limit, the lowest offset would not map to the
// lowest raw value.
void ExpectOffsetRange(FeatureRig& rig, double lo, double hi) {
    const uint32_t h = TemplateEntry(rig, 7);
    EXPECT_NEAR(zk::ReadDoubleProperty(h, ZKPROP_INDEX_MIN), lo, 1e-9);
    EXPECT_NEAR(zk::ReadDoubleProperty(h, ZKPROP_INDEX_MAX), hi, 1e-9);
    EXPECT_NEAR(rig.standard().GetOffsetBase(), lo, 1e-9) << "the mapping starts at the stored minimum";
}

class CameraVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(CameraVariant, BuildsTheListFromWhatTheDeviceOffers) {
    const Variant& v = GetParam();
    StandardFuncObjects objects(v.options);
    // Both the log and the factory are declared before the rig and so outlive it. Capturing starts
    // before the rig is built, because the messages the rows look for are written during the open.
    drivertest::LogCapture log;
    log.Start();
    FeatureRig rig(kCameraX, 4, v.edits, &objects, v.cameraOptions, log.writer());
    v.check(rig, log.Text());
}

const Variant kVariants[] = {
    {"BlackLevelMinus64To192GivesAThirdBelowZero",
     BlackLevelRange(-64, 192),
     {},
     {},
     [](FeatureRig& rig, const std::string&) {
         // The side further from zero becomes 100 percent and the other keeps the ratio: 192 maps
         // to 100, and -64 to -100 / 192 x 64, about -33.3. In the next row -200 is the larger
         // side, which gives -100 to 50.
         ExpectOffsetRange(rig, -100.0 / 192.0 * 64.0, 100.0);
         // The range from -64 to 192 has 257 raw values. Spread over about 133.3 percent, that
         // makes roughly 1.93 raw units per percent.
         EXPECT_NEAR(rig.standard().GetOffsetScale(), 257.0 / (100.0 + 100.0 / 192.0 * 64.0), 1e-9);
     }},
    {"BlackLevelMinus200To100KeepsTheRatio",
     BlackLevelRange(-200, 100),
     {},
     {},
     [](FeatureRig& rig, const std::string&) { ExpectOffsetRange(rig, -100.0, 50.0); }},
    {"BlackLevel0To255IsZeroToHundred",
     BlackLevelRange(0, 255),
     {},
     {},
     [](FeatureRig& rig, const std::string&) { ExpectOffsetRange(rig, 0.0, 100.0); }},
    {"TheSLineRangeIgnoresTheDevice",
     BlackLevelRange(-64, 192),
     StandardOptions{false, false, -100.0},
     {},
     [](FeatureRig& rig, const std::string&) {
         // The edit is that of the first row, but the options switch off the black level range and
         // set the lower limit to -100, so the device's -64 has no influence.
         ExpectOffsetRange(rig, -100.0, 100.0);
         EXPECT_EQ(Table(TemplateEntry(rig, 17)), (Dict{{"Continuous", 0}})) << "no activation table";
     }},
    {"AnExposureMaximumBelowTheStartValueIsTheStart",
     {{"remove", "ExposureTime"},
      {"add", "kind=Float;name=ExposureTimeAbs;category=AcquisitionControl;min=10;max=10000;value=500"}},
     {},
     {},
     [](FeatureRig& rig, const std::string&) {
         // The usual start value of 20000 lies above the new maximum of 10000 and is pulled down
         // to it. The node's own value of 500 does not show in the template.
         EXPECT_EQ(zk::ReadIntProperty(TemplateEntry(rig, 12)), 10000);
     }},
    {"AnExposureMinimumAboveTheStartValueIsTheStart",
     {{"remove", "ExposureTime"},
      {"add",
       "kind=Float;name=ExposureTimeAbs;category=AcquisitionControl;min=30000;max=900000;value=40000"}},
     {},
     {},
     [](FeatureRig& rig, const std::string&) {
         // The mirror case: 20000 lies below the minimum of 30000 and is raised to it, although
         // the node's value is 40000.
         EXPECT_EQ(zk::ReadIntProperty(TemplateEntry(rig, 12)), 30000);
     }},
    {"ThreeGainChannelsAreOrderedRedGreenBlue",
     {{"entries", "GainSelector GainBlue:0,GainRed:1,GainGreen:2"}},
     {},
     {},
     [](FeatureRig& rig, const std::string&) {
         // The device lists blue as 0, red as 1 and green as 2. Sorted into red, green, blue,
         // their numbers read 1, 2, 0.
         EXPECT_EQ(rig.standard().GetGainSelectorEntries(), (std::vector<int64_t>{1, 2, 0}));
         uint32_t count = 0;
         zkPropValue out{};
         ASSERT_EQ(zkPropLib_GetComponentInfo(TemplateEntry(rig, 6), ZKPROP_QUERY_VALUE_COUNT, nullptr, 0,
                                              &out, 1, ZKPROP_ACCESS_DRIVER),
                   0);
         // The count can arrive as a 32-bit or a 64-bit integer, and the kind says which member
         // holds it. Three gain channels make "Gain_dB" an entry with three values.
         count = static_cast<uint32_t>(out.kind == ZKPROP_KIND_INT64 ? out.v.i64 : out.v.i32);
         EXPECT_EQ(count, 3u);
     }},
    {"WithoutOffsetXTheXOffsetIsFixedAtZero",
     {{"remove", "OffsetX"}},
     {},
     {},
     [](FeatureRig& rig, const std::string& log) {
         const uint32_t x = (zk::GetFirstChild(TemplateEntry(rig, 0)) & 0xFFFF0000u) | 0;
         // The entry is kept as a read-only 0 instead of being left out, so height and width stay
         // at their positions.
         EXPECT_FALSE(Writable(x));
         EXPECT_EQ(zk::ReadIntProperty(x), 0);
         EXPECT_NE(log.find("zk::CTorvaneFunc::RegisterAOIList: WARNING: The x-offset feature currently is "
                            "unsupported by this device."),
                   std::string::npos);
         const uint32_t w = (zk::GetFirstChild(TemplateEntry(rig, 0)) & 0xFFFF0000u) | 2;
         EXPECT_EQ(zk::ReadIntProperty(w), 1936);
     }},
    {"WithoutTriggerActivationOnlyTheClassicInterface",
     {{"remove", "TriggerActivation"}},
     {},
     {},
     [](FeatureRig& rig, const std::string&) {
         EXPECT_EQ(Table(TemplateEntry(rig, 16)), (Dict{{"Standard", 0}}));
         // The table is completely empty here. When the options switch the activation table off,
         // "Continuous" remains.
         EXPECT_EQ(Table(TemplateEntry(rig, 17)), (Dict{}));
         for (uint16_t p : {18, 19, 20})
             EXPECT_FALSE(zk::IsComponentValid(TemplateEntry(rig, p))) << p;
     }},
    {"AReadOnlyTriggerSelectorHasNoAdvancedInterface",
     {{"access", "TriggerSelector RO"}},
     {},
     {},
     [](FeatureRig& rig, const std::string&) {
         // Without a writable selector the advanced interface is not offered and its list at 20 is
         // missing, while the classic trigger source at 18 is still built.
         EXPECT_EQ(Table(TemplateEntry(rig, 16)), (Dict{{"Standard", 0}}));
         EXPECT_FALSE(zk::IsComponentValid(TemplateEntry(rig, 20)));
         EXPECT_TRUE(zk::IsComponentValid(TemplateEntry(rig, 18)));
     }},
    {"MoreThanFifteenTriggerSelectorsKeepTheFirstFifteen",
     {{"entries",
       "TriggerSelector FrameStart:0,AcquisitionStart:1,FrameBurstStart:2,S3:3,S4:4,S5:5,S6:6,S7:7,"
       "S8:8,S9:9,S10:10,S11:11,S12:12,S13:13,S14:14,S15:15,S16:16"}},
     {},
     {},
     [](FeatureRig& rig, const std::string& log) {
         // The edit lists 17 selectors numbered 0 to 16, so the last two, S15 and S16, get no
         // entry.
         EXPECT_EQ(prop::Children(TemplateEntry(rig, 20)).size(), 15u);
         EXPECT_NE(log.find("The device offers 17 trigger selectors; only the first 15 are published"),
                   std::string::npos);
     }},
    {"AFormatTheDriverCannotHandleIsLoggedAndLeftOut",
     {{"entries", "PixelFormat Mono8:17301505,Coord3D_ABC32f:39846080,BayerRG8:17301513"}},
     {},
     {},
     [](FeatureRig& rig, const std::string& log) {
         EXPECT_NE(
             log.find("This device supports pixel format Coord3D_ABC32f which we cannot handle currently."),
             std::string::npos);
         // The edit gives the formats as decimal numbers: 39846080 is 0x026000C0, the format left
         // out, and 17301513 is 0x01080009, which stays.
         EXPECT_EQ(rig.standard().GetDevicePixelFormats().count(0x026000C0u), 0u);
         EXPECT_EQ(rig.standard().GetDevicePixelFormats().count(0x01080009u), 1u) << "BayerRG8";
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, CameraVariant, ::testing::ValuesIn(kVariants), PrintVariant);

TEST(BinningMode, Factor3EntriesNeedANodeMaximumOfFour) {
    StandardFuncObjects objects;
    FeatureRig rig(kCameraX, 4, {}, &objects);
    // A list of its own, so that rebuilding the entry does not disturb the camera's binning entry.
    const uint32_t list = prop::CreateList(rig.driver().GetInvisibleList(), "BinningTest");
    uint32_t h = zk::kInvalidHandle;
    // The last two arguments are the horizontal and the vertical maximum. With 3 and 4, factor 2
    // is possible both ways but factor 3 only vertically, so "Binning3H" and "Binning3H3V" are
    // missing.
    zk::CTorvaneFunc::RegisterBinningModeProperty(h, list, 2, 0, 3, 4);
    EXPECT_EQ(Table(h),
              (Dict{{"Off", 0}, {"BinningH", 1}, {"BinningV", 2}, {"BinningHV", 3}, {"Binning3V", 32}}))
        << "a horizontal maximum of 3 bins by four for none of its entries";
    EXPECT_TRUE(Writable(h));
    ASSERT_TRUE(zk::TryWriteInt64Property(h, 3));
    // The handle from the first call is passed in again, so the existing entry gets a new table.
    // With both maxima at 1 only "Off" is left, and the stored 3 is no longer in the table.
    zk::CTorvaneFunc::RegisterBinningModeProperty(h, list, 2, 0, 1, 1);
    EXPECT_EQ(Table(h), (Dict{{"Off", 0}}));
    EXPECT_EQ(zk::ReadIntProperty(h), 3) << "a value the new table does not hold stays as it was";
    // The full table has seven entries and contains 3 again, so the value that outlasted the short
    // table is valid once more.
    zk::CTorvaneFunc::RegisterBinningModeProperty(h, list, 2, 0, 4, 4);
    EXPECT_EQ(Table(h).size(), 7u);
    EXPECT_EQ(zk::ReadIntProperty(h), 3) << "a still valid value is kept";
}

TEST(CameraListFailure, ADeviceWithoutWidthIsRefusedWithAnInternalError) {
    StandardFuncObjects objects;
    try {
        // The error has to come out of the rig's constructor, since the driver object opens the
        // camera there. The line after it is reached only if the open succeeded.
        FeatureRig rig(kCameraX, 4, {{"remove", "Width"}}, &objects);
        ADD_FAILURE() << "the camera opened without Width";
    } catch (const zk::Ezk& e) {
        EXPECT_EQ(e.getErrorCode(), -2124);
    }
}

// ---- the first setting ----------------------------------------------------------------------

struct FirstSettingCase {
    const char* name;
    // Written straight into the camera's register, past the store's limits, which is how a row can
    // start from 4000.
    uint64_t width;
    int32_t expectedWidth;
};

class FirstSetting : public ::testing::TestWithParam<FirstSettingCase> {};

TEST_P(FirstSetting, StartsFromTheDevicesValues) {
    const FirstSettingCase& k = GetParam();
    StandardFuncObjects objects;
    // The values are placed in the camera before the driver object exists, so it finds them at
    // open as if they had been left there earlier.
    FeatureRig rig(kCameraX, 4, {}, &objects, {}, nullptr, [&](FeatureRig& r) {
        r.PokeInteger("Width", k.width);
        r.PokeFloat("Gain", 3.5);
        r.PokeFloat("ExposureTime", 12345.7);
        r.PokeInteger("TestImageSelector", 2);
    });
    EXPECT_EQ(zk::ReadIntProperty(rig.CameraChild(0, 2)), k.expectedWidth);
    EXPECT_EQ(zk::ReadIntProperty(rig.CameraChild(0, 3)), 1216) << "the height as it was";
    EXPECT_DOUBLE_EQ(zk::ReadDoubleProperty(rig.Camera(6)), 3.5);
    // The entry holds whole microseconds, and 12345.7 loses its fraction instead of being rounded
    // up to 12346.
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(12)), 12345) << "truncated";
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(15)), 2);
    EXPECT_EQ(zk::ReadIntProperty(TemplateEntry(rig, 12)), 20000) << "the template keeps its start values";
    // The applied setting must match what the camera already holds, because the next request
    // compares against it and writes the differences.
    const zk::CTorvaneFunc::CAppliedSetting applied = rig.standard().GetAppliedSetting();
    EXPECT_DOUBLE_EQ(applied.camera.gain_dB[0], 3.5);
    EXPECT_EQ(applied.exposureTime_us, 12345);
    EXPECT_EQ(applied.Get<int32_t>(zk::CTorvaneFunc::ParameterLayout::kTestMode), 2);
    EXPECT_EQ(applied.model.pixelClock_kHz, 66000);
    // The first request writes nothing of what the device already has.
    ASSERT_GE(rig.Capture(), 0);
    // Width is not in this list: in the clamped row the setting says 1936 while the register was
    // given 4000, so the two do not agree from the start.
    EXPECT_EQ(WriteLog::Only(rig.Writes(), {"Gain", "GainAuto", "ExposureAuto", "ExposureTime",
                                            "TestImageSelector", "zkDeviceClockFrequency"}),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, FirstSetting,
                         ::testing::Values(FirstSettingCase{"ANarrowerWidthIsTaken", 640, 640},
                                           FirstSettingCase{"AWidthAboveTheMaximumIsClamped", 4000, 1936}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace cftest
