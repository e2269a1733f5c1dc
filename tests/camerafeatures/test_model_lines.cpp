// The maker's S and X model lines over the Standard layer, made by the
// driver's own makers: what each adds to "Camera", their digital inputs and
// outputs against the camera's write log, and a capture.
#include "FeatureTestSupport.h"

#include "foundation/PropertyAccess.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

namespace cftest {
namespace {

namespace prop = zk::prop;
using Dict = std::vector<std::pair<std::string, int64_t>>;
using Edits = std::vector<std::pair<std::string, std::string>>;

uint32_t Entry(uint32_t list, const std::string& name) {
    for (uint32_t h : prop::Children(list))
        if (prop::Name(h) == name)
            return h;
    return zk::kInvalidHandle;
}

uint32_t DigitalList(FeatureRig& rig, const std::string& name) {
    return Entry(Entry(rig.driver().GetDriverHandle(), "IOSubSystem"), name);
}

std::vector<std::string> Names(uint32_t list) {
    std::vector<std::string> names;
    for (uint32_t h : prop::Children(list))
        names.push_back(prop::Name(h));
    return names;
}

bool Hidden(uint32_t h) {
    return (zk::GetComponentFlags(h) & ZKPROP_FLAG_INVISIBLE) != 0;
}

TEST(SLine, AddsItsPixelClockTriggerEntriesAndConnector) {
    drivertest::LogCapture log;
    FeatureRig rig(kCameraS, 4, {}, &zk::GetTorvaneDeviceFuncObjects(), {}, log.writer());
    ASSERT_NE(dynamic_cast<zk::CTorvaneSFunc*>(rig.driver().GetDeviceFuncObj()), nullptr);
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(2)), 1) << "the camera's own automatic by default";
    EXPECT_EQ(zk::GetTranslationDictionary(rig.Camera(11)), (Dict{{"66000", 66000}}))
        << "the current clock alone";
    const Dict mode = zk::GetTranslationDictionary(rig.Camera(17));
    EXPECT_EQ(mode, (Dict{{"Continuous", 0},
                          {"OnRisingEdge", 5},
                          {"OnFallingEdge", 4},
                          {"OnHighExpose", 6},
                          {"OnLowExpose", 7}}));
    EXPECT_DOUBLE_EQ(zk::ReadDoubleProperty(rig.Camera(7), ZKPROP_INDEX_MIN), -100.0);
    EXPECT_DOUBLE_EQ(zk::ReadDoubleProperty(rig.Camera(7), ZKPROP_INDEX_MAX), 100.0);
    EXPECT_EQ(Names(DigitalList(rig, "DigitalInputs")), (std::vector<std::string>{"GP-IN0", "GP-IN1"}));
    const uint32_t outputs = DigitalList(rig, "DigitalOutputs");
    EXPECT_EQ(Names(outputs), (std::vector<std::string>{"TorvaneSDigitalOutputsChangedStub@i", "GP-OUT0"}));
    const uint32_t pin = Entry(outputs, "GP-OUT0");
    EXPECT_EQ(Names(pin), (std::vector<std::string>{"Mode", "State", "Inverter"}));
    const uint32_t first = zk::GetFirstChild(pin);
    auto p = [&](uint16_t i) { return (first & 0xFFFF0000u) | i; };
    EXPECT_EQ(zk::GetTranslationDictionary(p(0)),
              (Dict{{"Manual", 0}, {"ExposureActive", 3}, {"InternalVD", 6}}));

    rig.Writes();
    ASSERT_TRUE(zk::TryWriteStringProperty(p(0), "ExposureActive"));
    EXPECT_EQ(WriteLog::Only(rig.Writes(), {"LineSelector", "LineSource", "LineInverter"}),
              (std::vector<std::string>{"LineSelector=2", "LineSource[2]=1", "LineInverter[2]=0"}))
        << "Line2's own ExposureActive value";
    EXPECT_TRUE(Hidden(p(1)));
    EXPECT_FALSE(Hidden(p(2)));
    ASSERT_TRUE(zk::TryWriteStringProperty(p(0), "InternalVD"));
    EXPECT_EQ(WriteLog::Only(rig.Writes(), {"LineSource"}), (std::vector<std::string>{"LineSource[2]=3"}));
    ASSERT_TRUE(zk::TryWriteStringProperty(p(0), "Manual"));
    EXPECT_FALSE(Hidden(p(1)));
    EXPECT_TRUE(Hidden(p(2)));
    EXPECT_GE(rig.Capture(), 0);
}

TEST(XLine, PublishesTheDevicesLinesAndHidesTheFrameRateWhileTriggered) {
    drivertest::LogCapture log;
    log.Start();
    FeatureRig rig(kCameraX, 4, {}, &zk::GetTorvaneDeviceFuncObjects(), {}, log.writer());
    ASSERT_NE(dynamic_cast<zk::CTorvaneXFunc*>(rig.driver().GetDeviceFuncObj()), nullptr);
    EXPECT_NE(
        log.Text().find("zk::CTorvaneXFunc::CTorvaneXFunc: Firmware has been loaded from ProgramSection."),
        std::string::npos);
    EXPECT_NE(std::find(rig.openWrites.begin(), rig.openWrites.end(), "zkAcquisitionFrameRateEnable=1"),
              rig.openWrites.end());
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(2)), 1) << "the exposure-auto upper limit exists";
    EXPECT_EQ(Names(DigitalList(rig, "DigitalInputs")),
              (std::vector<std::string>{"GP-IN0", "GP-IN1", "GP-IN2", "GP-IN3"}))
        << "every line of the camera is an input at power-up";
    // Reading an input asks the device for its line's state.
    rig.Writes();
    const uint32_t in0 = Entry(DigitalList(rig, "DigitalInputs"), "GP-IN0");
    EXPECT_EQ(prop::ReadInt(in0), 0) << "as the application reads it";
    EXPECT_EQ(WriteLog::Only(rig.Writes(), {"LineSelector", "LineUpdate"}),
              (std::vector<std::string>{"LineUpdate=1", "LineSelector=0"}))
        << "the selector was left at the last line";
    EXPECT_FALSE(Hidden(rig.Camera(13)));
    ASSERT_TRUE(zk::TryWriteStringProperty(rig.Camera(17), "OnRisingEdge"));
    EXPECT_TRUE(Hidden(rig.Camera(13)));
    ASSERT_TRUE(zk::TryWriteStringProperty(rig.Camera(17), "Continuous"));
    EXPECT_FALSE(Hidden(rig.Camera(13)));
    EXPECT_GE(rig.Capture(), 0);
}

} // namespace
} // namespace cftest

namespace cftest {
namespace {

struct PatternCase {
    const char* name;
    const char* formats; // the camera's PixelFormat entries
    int64_t pattern;
};

class SensorColorPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(SensorColorPattern, FollowsTheFirstBayerFormatOfTheCamera) {
    const PatternCase& k = GetParam();
    FeatureRig rig(kCameraX, 4, {{"entries", std::string("PixelFormat ") + k.formats}},
                   &zk::GetTorvaneDeviceFuncObjects());
    const uint32_t info = Entry(rig.driver().GetInfoList(), "Camera");
    ASSERT_TRUE(prop::Exists(info));
    EXPECT_NE(Entry(info, "DeviceModelName"), zk::kInvalidHandle) << "the mirror of DeviceControl";
    EXPECT_EQ(zk::ReadIntProperty(Entry(info, "SensorXRes")), 1936);
    EXPECT_EQ(zk::ReadIntProperty(Entry(info, "SensorYRes")), 1216);
    EXPECT_EQ(zk::ReadStringProperty(Entry(info, "SensorColorMode")), "BayerMosaic");
    EXPECT_EQ(zk::ReadIntProperty(Entry(info, "ClientConnectionState")), 1);
    EXPECT_EQ(zk::ReadIntProperty(Entry(info, "SensorColorPattern")), k.pattern);
    auto* standard = dynamic_cast<zk::CTorvaneStandardFunc*>(rig.driver().GetDeviceFuncObj());
    EXPECT_EQ(standard->GetSensorColorCode(), k.pattern == 4 ? -1 : k.pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SensorColorPattern,
    ::testing::Values(PatternCase{"GreenRedFirst", "Mono8:17301505,BayerGR8:17301512,BayerRG8:17301513", 0},
                      PatternCase{"RedGreen", "Mono8:17301505,BayerRG8:17301513", 1},
                      PatternCase{"GreenBlue", "BayerGB8:17301514,Mono8:17301505", 3},
                      PatternCase{"BlueGreen", "BayerBG8:17301515", 2},
                      PatternCase{"NoBayerFormatIsUnknown", "Mono8:17301505,Mono16:17825799", 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace cftest

namespace cftest {
namespace {

TEST(SystemLists, TransportLayerSettingsAreReadOnlyWhileStreaming) {
    FeatureRig rig(kCameraX, 4, {}, &zk::GetTorvaneDeviceFuncObjects());
    const uint32_t system = rig.driver().GetSystemList();
    auto at = [&](uint16_t p) { return (zk::GetFirstChild(system) & 0xFFFF0000u) | p; };
    const std::vector<std::pair<uint16_t, std::string>> layout = {{5, "TransportLayer"},
                                                                  {6, "GenTL"},
                                                                  {14, "AcquisitionMode"},
                                                                  {15, "FileExchange"},
                                                                  {16, "DeviceSpecificParameters"},
                                                                  {17, "AdvancedSettings"}};
    for (const auto& [position, name] : layout) {
        ASSERT_TRUE(prop::Exists(at(position))) << name;
        EXPECT_EQ(prop::Name(at(position)), name);
    }
    const uint32_t packetSize = Entry(at(5), "GevSCPSPacketSize");
    ASSERT_TRUE(prop::Exists(packetSize));
    auto writable = [&] { return (zk::GetComponentFlags(packetSize) & ZKPROP_FLAG_WRITABLE) != 0; };
    EXPECT_TRUE(writable());
    auto& standard = dynamic_cast<zk::CTorvaneStandardFunc&>(*rig.driver().GetDeviceFuncObj());
    standard.OnAcquisitionRunningChanged(true);
    EXPECT_FALSE(writable()) << "locked while the acquisition runs";
    EXPECT_ANY_THROW(prop::WriteInt64(packetSize, 1400)) << "the application's write is refused";
    standard.OnAcquisitionRunningChanged(false);
    EXPECT_TRUE(writable());
}

} // namespace
} // namespace cftest

namespace cftest {
namespace {

TEST(XLine, AnOutputLineGetsTheModesItOffersAndEachWritesTheDevicesOwnSource) {
    FeatureRig rig(kCameraX, 4, {}, &zk::GetTorvaneDeviceFuncObjects(), {}, nullptr,
                   [](FeatureRig& r) { r.PokeInteger("LineMode", 1); }); // Line0 drives an output
    EXPECT_EQ(Names(DigitalList(rig, "DigitalInputs")),
              (std::vector<std::string>{"GP-IN0", "GP-IN1", "GP-IN2"}))
        << "numbered among the inputs only";
    const uint32_t pin = Entry(DigitalList(rig, "DigitalOutputs"), "GP-OUT0");
    ASSERT_TRUE(prop::Exists(pin));
    const uint32_t mode = zk::GetFirstChild(pin);
    EXPECT_EQ(zk::GetTranslationDictionary(mode), (Dict{{"Manual", 0},
                                                        {"ExposureActive", 3},
                                                        {"ExposureAndAcquisitionActive", 8},
                                                        {"TemperatureOutOfRange", 9}}));
    struct Row {
        const char* mode;
        std::vector<std::string> writes;
    };
    // The camera numbers its line sources ExposureActive 1,
    // zkExposureAndAcquisitionActive 2, UserOutput0 4, zkTemperatureOutOfRange 6.
    const std::vector<Row> rows = {{"ExposureActive", {"LineSource=1"}},
                                   {"ExposureAndAcquisitionActive", {"LineSource=2"}},
                                   {"TemperatureOutOfRange", {"LineSource=6"}},
                                   {"Manual", {"LineSource=4", "UserOutputValue=0"}}};
    rig.Writes();
    for (const Row& row : rows) {
        ASSERT_TRUE(zk::TryWriteStringProperty(mode, row.mode)) << row.mode;
        EXPECT_EQ(WriteLog::Only(rig.Writes(), {"LineSource", "UserOutputValue"}), row.writes) << row.mode;
    }
    EXPECT_FALSE(zk::TryWriteStringProperty(mode, "InternalVD")) << "a mode the line does not offer";
}

TEST(XLine, ACameraWithoutSomeFeaturesOpensWithTheirWarnings) {
    drivertest::LogCapture log;
    log.Start();
    FeatureRig rig(kCameraX, 4,
                   {{"remove", "zkDeviceClockFrequency"}, {"remove", "OffsetY"}, {"remove", "TriggerDelay"}},
                   &zk::GetTorvaneDeviceFuncObjects(), {}, log.writer());
    const std::string text = log.Text();
    for (const char* warning :
         {"zk::CTorvaneXFunc::CreateBaseCustom: WARNING: The PixelClock_KHz feature is currently unsupported",
          "zk::CTorvaneFunc::RegisterAOIList: WARNING: The y-offset feature currently is unsupported",
          "zk::CTorvaneFunc::RegisterFrameDelay_usProperty: WARNING: The FrameDelay_us feature is currently "
          "unsupported"})
        EXPECT_NE(text.find(warning), std::string::npos) << warning;
    EXPECT_FALSE(zk::IsComponentValid(rig.Camera(11)));
    EXPECT_FALSE(zk::IsComponentValid(rig.Camera(19)));
    EXPECT_GE(rig.Capture(), 0);
}

} // namespace
} // namespace cftest

namespace cftest {
namespace {

// The S line's pixel clock: the camera's current clock as the one entry,
// writable as the node is, left out with one warning when the camera lacks it.
struct ClockCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    bool exists;
    bool writable;
};

class SLinePixelClock : public ::testing::TestWithParam<ClockCase> {};

TEST_P(SLinePixelClock, OffersTheCamerasCurrentClock) {
    const ClockCase& k = GetParam();
    drivertest::LogCapture log;
    log.Start();
    FeatureRig rig(kCameraS, 4, k.edits, &zk::GetTorvaneDeviceFuncObjects(), {}, log.writer());
    const std::string warning = "zk::CTorvaneSFunc::CreateBaseCustom: WARNING: The PixelClock_KHz feature is "
                                "currently unsupported by this device. A firmware update will fix this.";
    size_t warnings = 0;
    const std::string text = log.Text();
    for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, k.exists ? 0u : 1u);
    EXPECT_EQ(zk::IsComponentValid(rig.Camera(11)), k.exists);
    EXPECT_TRUE(zk::IsComponentValid(rig.Camera(13))) << "the list goes on after the clock";
    EXPECT_TRUE(zk::IsComponentValid(rig.Camera(17)));
    if (!k.exists)
        return;
    EXPECT_EQ(prop::Name(rig.Camera(11)), "PixelClock_KHz");
    EXPECT_EQ(zk::GetTranslationDictionary(rig.Camera(11)), (Dict{{"66000", 66000}}));
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(11)), 66000);
    EXPECT_EQ((zk::GetComponentFlags(rig.Camera(11)) & ZKPROP_FLAG_WRITABLE) != 0, k.writable);
    EXPECT_FALSE(zk::TryWriteIntProperty(rig.Camera(11), 40000)) << "a clock the camera does not run";
    EXPECT_GE(rig.Capture(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SLinePixelClock,
    ::testing::Values(
        ClockCase{"ReadWriteNodeGivesAWritableProperty", {}, true, true},
        ClockCase{
            "ReadOnlyNodeGivesAReadOnlyProperty", {{"access", "AcquisitionPixelClock RO"}}, true, false},
        ClockCase{"MissingNodeIsLeftOutWithOneWarning", {{"remove", "AcquisitionPixelClock"}}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The property follows the device: a clock the camera takes later shows
// on the next read, with the camera's entries.
TEST(SLine, ThePixelClockFollowsANewClockOfTheCamera) {
    FeatureRig rig(kCameraS, 4, {}, &zk::GetTorvaneDeviceFuncObjects());
    GenApi::CEnumerationPtr clock = rig.nodeMap()._GetNode("AcquisitionPixelClock");
    ASSERT_TRUE(clock.IsValid());
    clock->SetIntValue(40000);
    EXPECT_EQ(zk::ReadIntProperty(rig.Camera(11)), 40000) << "a value read before anything else";
    EXPECT_EQ(zk::GetTranslationDictionary(rig.Camera(11)),
              (Dict{{"kHz_40000", 40000}, {"kHz_66000", 66000}}));
}

// The classic "TriggerSource" names an input pin; "FrameStart" takes the
// camera's own name of that pin's line (the camera numbers its trigger
// sources apart from its lines: Line1 is trigger source 2, Line3 is 4).
TEST(SLine, TheClassicTriggerSourceReachesFrameStartAsThePinsLine) {
    FeatureRig rig(kCameraS, 4, {}, &zk::GetTorvaneDeviceFuncObjects());
    const uint32_t controls = rig.Camera(20);
    const uint32_t frameStart = Entry(controls, "FrameStart");
    ASSERT_TRUE(prop::Exists(frameStart));
    const uint32_t source = (zk::GetFirstChild(frameStart) & 0xFFFF0000u) | 2;
    struct Row {
        const char* pin;
        const char* line;
        int64_t value;
    };
    ASSERT_TRUE(zk::TryWriteStringProperty(rig.Camera(17), "OnRisingEdge"));
    for (const Row& row : {Row{"GP-IN1", "Line3", 4}, Row{"GP-IN0", "Line1", 2}}) {
        ASSERT_TRUE(zk::TryWriteStringProperty(rig.Camera(18), row.pin)) << row.pin;
        EXPECT_EQ(zk::ReadStringProperty(source), row.line) << row.pin;
        EXPECT_EQ(zk::ReadInt64Property(source), row.value) << row.pin;
    }
    auto* s = dynamic_cast<zk::CTorvaneSFunc*>(rig.driver().GetDeviceFuncObj());
    ASSERT_NE(s, nullptr);
    zk::CTorvaneStandardFunc::CTriggerSourceRecord unknown;
    unknown.value = 9;
    unknown.text = "Line9";
    EXPECT_EQ(s->LineNameOf(unknown), "Line9") << "a value the camera does not list keeps the record's name";
}

// The line's starting activation: the falling edge on a camera whose
// activations start with the rising edge, else the low level where offered.
struct ActivationCase {
    const char* name;
    const char* entries; // the camera's TriggerActivation entries, or null
    int32_t classic;
    const char* activation;
};

class SLineActivationDefault : public ::testing::TestWithParam<ActivationCase> {};

TEST_P(SLineActivationDefault, FrameStartStartsFromTheLinesCondition) {
    const ActivationCase& k = GetParam();
    std::vector<std::pair<std::string, std::string>> edits;
    if (k.entries)
        edits.push_back({"entries", std::string("TriggerActivation ") + k.entries});
    FeatureRig rig(kCameraS, 4, edits, &zk::GetTorvaneDeviceFuncObjects());
    auto* s = dynamic_cast<zk::CTorvaneSFunc*>(rig.driver().GetDeviceFuncObj());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetTriggerActivationDefault(), k.classic);
    const uint32_t frameStart = Entry(rig.Camera(20), "FrameStart");
    ASSERT_TRUE(prop::Exists(frameStart));
    const uint32_t activation = (zk::GetFirstChild(frameStart) & 0xFFFF0000u) | 3;
    EXPECT_EQ(zk::ReadStringProperty(activation), k.activation);
    EXPECT_EQ(zk::ReadInt64Property(activation, ZKPROP_INDEX_DEFAULT), zk::ReadInt64Property(activation))
        << "the default is the starting activation";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SLineActivationDefault,
    ::testing::Values(ActivationCase{"EdgesFromTheRisingOneStartFalling", nullptr, 4, "FallingEdge"},
                      ActivationCase{"LevelsOnlyStartLow", "LevelHigh:3,LevelLow:4", 2, "LevelLow"},
                      // The low level is not offered: the falling edge chosen
                      // for every selector stays.
                      ActivationCase{"EdgesFromTheFallingOneKeepFalling", "FallingEdge:1,RisingEdge:0", 2,
                                     "FallingEdge"}),
    [](const auto& info) { return std::string(info.param.name); });

// "FrameRate_Hz" shows only while the camera runs free over its whole,
// unbinned sensor; each row changes one entry and names the state after it.
TEST(SLine, TheFrameRateHidesWhileTriggeredScannedPartlyOrBinned) {
    FeatureRig rig(kCameraS, 4, {}, &zk::GetTorvaneDeviceFuncObjects());
    ASSERT_EQ(prop::Name(rig.Camera(10)), "PartialScanMode");
    struct Row {
        uint16_t position;
        const char* value;
        bool hidden;
    };
    const Row rows[] = {{17, "OnRisingEdge", true}, {17, "Continuous", false}, {10, "On", true},
                        {14, "BinningHV", true},    {10, "Off", true},         {14, "Off", false},
                        {17, "OnHighExpose", true}, {17, "Continuous", false}};
    EXPECT_FALSE(Hidden(rig.Camera(13)));
    for (const Row& row : rows) {
        ASSERT_TRUE(zk::TryWriteStringProperty(rig.Camera(row.position), row.value)) << row.value;
        EXPECT_EQ(Hidden(rig.Camera(13)), row.hidden) << row.position << " " << row.value;
    }
}

} // namespace
} // namespace cftest

namespace cftest {
namespace {

// The S line's inputs show the state of their own line: GP-IN0 is Line1,
// GP-IN1 is Line3. Each row sets the camera's line states and names what
// the two pins read then.
TEST(SLine, TheInputsFollowTheirLinesState) {
    FeatureRig rig(kCameraS, 4, {}, &zk::GetTorvaneDeviceFuncObjects());
    const uint32_t inputs = DigitalList(rig, "DigitalInputs");
    const uint32_t in0 = Entry(inputs, "GP-IN0"), in1 = Entry(inputs, "GP-IN1");
    ASSERT_TRUE(prop::Exists(in0));
    ASSERT_TRUE(prop::Exists(in1));
    const uint64_t status = rig.log().Address("LineStatus"), stride = rig.log().Stride("LineStatus");
    ASSERT_NE(status, 0u);
    ASSERT_NE(stride, 0u);
    auto setLine = [&](int64_t line, bool on) {
        const uint8_t bytes[4] = {0, 0, 0, uint8_t(on ? 1 : 0)};
        rig.producer.ctl.Call(rig.producer.ctl.WriteRegister, rig.camera.serial, status + line * stride,
                              static_cast<const void*>(bytes), size_t{4});
    };
    struct Row {
        bool line1, line2, line3;
        int32_t in0, in1;
    };
    const Row rows[] = {{false, false, true, 0, 1},
                        {true, false, true, 1, 1},
                        {true, true, false, 1, 0},
                        {false, true, false, 0, 0}};
    for (const Row& row : rows) {
        setLine(1, row.line1);
        setLine(2, row.line2); // the output line: read by no input
        setLine(3, row.line3);
        EXPECT_EQ(prop::ReadInt(in0), row.in0) << row.line1 << row.line2 << row.line3;
        EXPECT_EQ(prop::ReadInt(in1), row.in1) << row.line1 << row.line2 << row.line3;
    }
}

} // namespace
} // namespace cftest

namespace cftest {
namespace {

// The outputs' changed methods run only on the object they were made for.
TEST(ModelLines, TheOutputStubsWithoutTheirObjectAnswer2112) {
    using Stub = int32_t (*)(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) noexcept;
    struct Row {
        const char* line;
        Stub stub;
    };
    int other = 0;
    for (const Row& row : {Row{"S", &zk::CTorvaneSFunc::DigitalOutputsChangedStub},
                           Row{"X", &zk::CTorvaneXFunc::DigitalOutputsChangedStub}}) {
        zkPropValue params[2] = {};
        params[0].kind = ZKPROP_KIND_POINTER;
        params[1].kind = ZKPROP_KIND_HANDLE;
        zkPropValue result{};
        result.kind = ZKPROP_KIND_INT32;
        EXPECT_EQ(row.stub(nullptr, params, 2, &result), -2112) << row.line << ": no call record";
        zkPropCallContext call{};
        call.context = params;
        call.contextCount = 1;
        EXPECT_EQ(row.stub(&call, params, 2, &result), -2112) << row.line << ": a null instance";
        zkPropValue bound = params[0];
        bound.v.p = &other;
        call.context = &bound;
        EXPECT_EQ(row.stub(&call, params, 2, &result), -2112)
            << row.line << ": an instance it was not made for";
    }
}

// A write the camera refuses while an output is applied is logged and left
// as the store's last error; the pin keeps the mode the application set.
TEST(SLine, AnOutputWriteTheCameraRefusesIsLoggedAndSetAsTheLastError) {
    drivertest::LogCapture log;
    log.Start();
    FeatureRig rig(kCameraS, 4, {}, &zk::GetTorvaneDeviceFuncObjects(), {}, log.writer());
    const uint32_t pin = Entry(DigitalList(rig, "DigitalOutputs"), "GP-OUT0");
    ASSERT_TRUE(prop::Exists(pin));
    const uint32_t mode = zk::GetFirstChild(pin);
    const uint64_t source = rig.log().Address("LineSource") + 2 * rig.log().Stride("LineSource");
    rig.producer.ctl.Call(rig.producer.ctl.InjectErrorWhen, "GCWritePort", 1, source, -1010, 1);
    rig.Writes();
    zkPropLib::SetLastError(0, "");
    ASSERT_TRUE(zk::TryWriteStringProperty(mode, "ExposureActive"));
    EXPECT_EQ(zk::ReadStringProperty(mode), "ExposureActive");
    EXPECT_EQ(WriteLog::Only(rig.Writes(), {"LineSource", "LineInverter"}), std::vector<std::string>{})
        << "the sequence stops at the refused write";
    EXPECT_NE(log.Text().find("zk::CTorvaneFunc::OnDigitalOutputsChanged: Failed to update output pin Mode("),
              std::string::npos);
    EXPECT_NE(prop::LastErrorText().find("Write error"), std::string::npos)
        << "the refusal is not the store's last error: " << prop::LastErrorText();
    // The next change reaches the camera again.
    ASSERT_TRUE(zk::TryWriteStringProperty(mode, "InternalVD"));
    EXPECT_EQ(WriteLog::Only(rig.Writes(), {"LineSource"}), (std::vector<std::string>{"LineSource[2]=3"}));
}

} // namespace
} // namespace cftest

namespace cftest {
namespace {

// The system lists of a camera whose first locked transport-layer setting
// is missing: the others still lock while streaming; and the system
// settings' "AcquisitionMode" reaches the camera.
TEST(SystemLists, ACameraWithoutTheFirstLockedSettingStillLocksTheOthers) {
    FeatureRig rig(kCameraX, 4, {{"remove", "GevSCPInterfaceIndex"}}, &zk::GetTorvaneDeviceFuncObjects());
    const uint32_t system = rig.driver().GetSystemList();
    auto at = [&](uint16_t p) { return (zk::GetFirstChild(system) & 0xFFFF0000u) | p; };
    EXPECT_EQ(Entry(at(5), "GevSCPInterfaceIndex"), zk::kInvalidHandle);
    const uint32_t packetSize = Entry(at(5), "GevSCPSPacketSize");
    ASSERT_TRUE(prop::Exists(packetSize));
    auto writable = [&] { return (zk::GetComponentFlags(packetSize) & ZKPROP_FLAG_WRITABLE) != 0; };
    auto& standard = dynamic_cast<zk::CTorvaneStandardFunc&>(*rig.driver().GetDeviceFuncObj());
    standard.OnAcquisitionRunningChanged(true);
    EXPECT_FALSE(writable()) << "locked while the acquisition runs";
    standard.OnAcquisitionRunningChanged(false);
    EXPECT_TRUE(writable());
}

TEST(SystemLists, TheAcquisitionModeReachesTheCamera) {
    FeatureRig rig(kCameraX, 4, {}, &zk::GetTorvaneDeviceFuncObjects());
    const uint32_t system = rig.driver().GetSystemList();
    const uint32_t mode = (zk::GetFirstChild(system) & 0xFFFF0000u) | 14;
    ASSERT_EQ(prop::Name(mode), "AcquisitionMode");
    rig.Writes();
    ASSERT_TRUE(zk::TryWriteStringProperty(mode, "SingleFrame"));
    EXPECT_EQ(WriteLog::Only(rig.Writes(), {"AcquisitionMode"}),
              (std::vector<std::string>{"AcquisitionMode=1"}));
}

} // namespace
} // namespace cftest
