// The camera auto control of a camera device element, driven by a test
// camera as a camera feature set drives it: the features and their
// visibility, the per-request values, the control steps and the closed loop.
#include "CaseNames.h"
#include "DriverTestSupport.h"
#include "TestCamera.h"

#include "driver/AutoGain.h"
#include "driver/ImageBufferPixelFormat.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <thread>

namespace {

namespace prop = zk::prop;
using drivertest::CameraRig;
using drivertest::Child;
using drivertest::IsHidden;
using drivertest::TestCamera;
using prop::Handle;

// Positions in "AutoControlParameters".
constexpr uint16_t kAoiMode = 0;
// A list in itself: its children 0 to 3 are X, Y, width and height.
constexpr uint16_t kAoi = 1;
constexpr uint16_t kDesiredGrey = 2;
constexpr uint16_t kSpeed = 3;
constexpr uint16_t kDelay = 4;
// A list too: children 0 to 2 are the proportional gain, the integral time and the derivative
// time.
constexpr uint16_t kController = 5;
constexpr uint16_t kGainLower = 6;
constexpr uint16_t kGainUpper = 7;
constexpr uint16_t kExposeLower = 8;
constexpr uint16_t kExposeUpper = 9;

// Each test gets a rig of its own, with both switches off, an exposure of 2000 us and centered
// AOI. The helpers write the properties as an application would, so the change handler runs and
// its effects can be checked as soon as the write returns.
class AutoControl : public ::testing::Test {
protected:
    TestCamera& Camera() { return rig_.Camera(); }
    void Set(uint16_t parameter, const std::string& text) {
        prop::WriteString(Camera().Parameter(parameter), text);
    }
    void SetInt(uint16_t parameter, int32_t v) { prop::WriteInt(Camera().Parameter(parameter), v); }
    void SetDouble(uint16_t parameter, double v) { prop::WriteDouble(Camera().Parameter(parameter), v); }
    void Agc(bool on) { prop::WriteString(Camera().Entry(TestCamera::kAutoGainControl), on ? "On" : "Off"); }
    void Aec(bool on) {
        prop::WriteString(Camera().Entry(TestCamera::kAutoExposeControl), on ? "On" : "Off");
    }
    // One image of uniform grey through ReadAutoControlParameters and
    // RunAutoControl.
    void Deliver(double grey, int32_t requestCount = 1, int width = 64, int height = 48) {
        // The grey comes from the caller and does not follow the controller's exposure and gain.
        // Unlike with CameraRig::Step the loop is open, and the same error comes back with each
        // image.
        rig_.Render(zk::ibpfMono8, width, height, grey);
        // Copies the setting into the request's data, which the control step then works from.
        // Without this call a parameter changed since the last image would not reach the
        // controller.
        Camera().ReadAutoControlParameters(&rig_.Request(), zk::ibpfMono8);
        Camera().RunAutoControl(&rig_.Request(), requestCount);
    }

    CameraRig rig_;
};

// ---- features ---------------------------------------------------------------------------------

TEST_F(AutoControl, FeaturesAtTheirPositionsWithTheirValues) {
    EXPECT_EQ(prop::Name(Camera().Entry(TestCamera::kAutoControlMode)), "AutoControlMode");
    EXPECT_EQ(prop::Name(Camera().Entry(TestCamera::kAutoGainControl)), "AutoGainControl");
    EXPECT_EQ(prop::Name(Camera().Entry(TestCamera::kAutoExposeControl)), "AutoExposeControl");
    EXPECT_EQ(prop::ReadText(Camera().Entry(TestCamera::kAutoControlMode)), "Standard");
    EXPECT_EQ(prop::ReadText(Camera().Entry(TestCamera::kAutoGainControl)), "Off");
    const char* names[] = {"AoiMode",
                           "Aoi",
                           "DesiredAverageGreyValue",
                           "ControllerSpeed",
                           "ControllerDelay_Images",
                           "ControllerParameter",
                           "GainLowerLimit_dB",
                           "GainUpperLimit_dB",
                           "ExposeLowerLimit_us",
                           "ExposeUpperLimit_us"};
    // The names stand in the order of the position constants, so a parameter registered at another
    // place fails here before the tests that address it by index.
    for (uint16_t i = 0; i < 10; ++i)
        EXPECT_EQ(prop::Name(Camera().Parameter(i)), names[i]);
    EXPECT_TRUE(IsHidden(Camera().Parameters())) << "created invisible";
    EXPECT_EQ(prop::ReadText(Camera().Parameter(kAoiMode)), "Centered");
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kDesiredGrey)), 128);
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kDesiredGrey), ZKPROP_INDEX_MAX), 255);
    EXPECT_EQ(prop::ReadText(Camera().Parameter(kSpeed)), "Fast");
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kDelay)), 1);
    const Handle controller = Camera().Parameter(kController);
    EXPECT_EQ(prop::ReadDouble(Child(controller, 0)), 0.5);
    EXPECT_EQ(prop::ReadDouble(Child(controller, 1)), 850.0);
    EXPECT_EQ(prop::ReadDouble(Child(controller, 2)), 0.0);
    EXPECT_EQ(prop::Name(Child(Camera().Parameter(kAoi), 2)), "W") << "a copy of the AOI list";
}

TEST_F(AutoControl, ARegistrationThatFailsLeavesNothingBehind) {
    // The registration below gets free positions for the first features and meets the gain only at
    // the third. What it has created by then must be removed again, which the number of children
    // shows.
    const size_t before = prop::Children(Camera().Camera()).size();
    // AutoGainControl's position is taken by the gain.
    EXPECT_THROW(Camera().RegisterAutoControlParameters(20, 21, TestCamera::kGain, 23, prop::kInvalid),
                 zk::EInvalidListID);
    EXPECT_EQ(prop::Children(Camera().Camera()).size(), before)
        << "neither the list nor AutoControlMode stays";
    // The property that was in the way has neither been replaced nor removed by the failed
    // attempt.
    EXPECT_EQ(prop::Name(Camera().Gain()), "Gain_dB");
    Agc(true);
    EXPECT_TRUE(Camera().agcOn) << "the first registration still works";
}

TEST_F(AutoControl, LimitsComeFromTheCameraGainAndExposure) {
    // Gain 0 to 24 dB step 0.1; exposure 10 to 1000000 us step 1, now 2000.
    EXPECT_EQ(prop::ReadDouble(Camera().Parameter(kGainLower)), 0.0);
    EXPECT_EQ(prop::ReadDouble(Camera().Parameter(kGainLower), ZKPROP_INDEX_MAX), 24.0);
    EXPECT_EQ(prop::ReadDouble(Camera().Parameter(kGainUpper)), 24.0);
    EXPECT_EQ(prop::ReadDouble(Camera().Parameter(kGainUpper), ZKPROP_INDEX_STEP), 0.1);
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kExposeLower)), 10);
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kExposeLower), ZKPROP_INDEX_MIN), 10);
    // The upper limit starts at the exposure of the moment and not at the camera's maximum. Tests
    // that need a rising exposure therefore raise this limit first, or the controller would have
    // no room.
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kExposeUpper)), 2000) << "the exposure's current value";
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kExposeUpper), ZKPROP_INDEX_MAX), 1000000);

    // A coarse exposure step (25 us and more) makes 750 us the least.
    prop::WriteInt(Camera().Expose(), 25, ZKPROP_INDEX_STEP);
    Camera().ConfigureAutoControlParameters(Camera().Camera(), Camera().Gain(), Camera().Expose());
    // The least value and the value itself are both checked: the limit stood at 10 before and has
    // to be lifted to the new minimum.
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kExposeLower), ZKPROP_INDEX_MIN), 750);
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kExposeLower)), 750);

    // Without gain and exposure properties every limit counts as missing.
    Camera().ConfigureAutoControlParameters(Camera().Camera(), prop::kInvalid, prop::kInvalid);
    // With no property to read from, the range is as wide as a positive int32 allows, from 1 to
    // 2147483647.
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kExposeLower)), 1);
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kExposeUpper), ZKPROP_INDEX_MAX), 2147483647);
}

struct VisibilityCase {
    const char* fault;
    bool agc;
    bool aec;
    const char* speed;
    const char* aoiMode;
    bool parametersShown;
    bool controllerShown;
    bool aoiShown;
};

void PrintTo(const VisibilityCase& c, std::ostream* os) {
    *os << c.fault;
}

// Takes the helpers from the fixture and the row from WithParamInterface; TestWithParam would
// bring in a second ::testing::Test base.
class AutoControlVisibility : public AutoControl, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(AutoControlVisibility, ParametersFollowTheSwitchesAndModes) {
    const VisibilityCase& c = GetParam();
    // The modes are set while both switches are still off, the switches after them, so the handler
    // has to work out the visibility from the whole state and not just from the entry changed
    // last.
    Set(kSpeed, c.speed);
    Set(kAoiMode, c.aoiMode);
    Agc(c.agc);
    Aec(c.aec);
    EXPECT_EQ(Camera().agcOn, c.agc) << c.fault;
    EXPECT_EQ(Camera().aecOn, c.aec) << c.fault;
    EXPECT_EQ(!IsHidden(Camera().Parameters()), c.parametersShown) << c.fault;
    EXPECT_EQ(!IsHidden(Camera().Parameter(kController)), c.controllerShown) << c.fault;
    // The first row shows that IsHidden looks at the property's own flag: the list around it is
    // hidden, yet the AOI in it counts as shown.
    EXPECT_EQ(!IsHidden(Camera().Parameter(kAoi)), c.aoiShown) << c.fault;
    // These parameters are not hidden one by one; with both switches off it is the enclosing list
    // that takes them out of view.
    for (uint16_t i : {kSpeed, kDelay, kGainLower, kGainUpper, kExposeLower, kExposeUpper, kAoiMode})
        EXPECT_FALSE(IsHidden(Camera().Parameter(i))) << c.fault << ": parameter " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoControlVisibility,
    ::testing::Values(
        VisibilityCase{"both off hides the parameters", false, false, "Fast", "User", false, false, true},
        VisibilityCase{"AGC alone shows them", true, false, "Fast", "Centered", true, false, false},
        VisibilityCase{"AEC alone shows them", false, true, "Slow", "Full", true, false, false},
        VisibilityCase{"controller values only for User speed", true, true, "User", "Centered", true, true,
                       false},
        VisibilityCase{"AOI values only for the User AOI", true, false, "Medium", "User", true, false, true}),
    drivertest::FaultName());

TEST_F(AutoControl, AControllerSpeedWithoutUserGetsItBack) {
    zk::prop::Check(zkPropLib_ClearTranslationTable(Camera().Parameter(kSpeed), prop::kDriver));
    // Leaves a table with one entry, so "User" can be found below only if the change handler, run
    // by the switch, has put it back.
    prop::AddTranslation(Camera().Parameter(kSpeed), "Fast", 2);
    Agc(true);
    bool user = false;
    for (const auto& [text, value] : prop::TranslationTable(Camera().Parameter(kSpeed)))
        user = user || (text == "User" && value == 3);
    EXPECT_TRUE(user);
}

// Switching AEC on hands the exposure to the controller; switching it off
// hands the controller's exposure back. AGC likewise with the gain.
TEST_F(AutoControl, SwitchingHandsExposureAndGainOver) {
    // Both values differ from those the camera was built with, so the controller can only have
    // them from the properties at the moment of switching.
    prop::WriteInt(Camera().Expose(), 3000);
    prop::WriteDouble(Camera().Gain(), 4.5);
    Aec(true);
    Agc(true);
    EXPECT_EQ(Camera().GetAutoControlExposure_us(), 3000);
    EXPECT_EQ(Camera().GetAutoControlGain_dB(), 4.5);
    // Stands in for control steps: the controller now holds other values than the properties,
    // which shows in what direction each switch copies.
    Camera().SetAutoControlValues(5000, 7.0);
    Aec(false);
    EXPECT_EQ(prop::ReadInt(Camera().Expose()), 5000);
    // Switching one side off must write back that side alone. The controller's 7.0 dB reach the
    // property only when AGC goes off as well.
    EXPECT_EQ(prop::ReadDouble(Camera().Gain()), 4.5) << "AGC is still on";
    Agc(false);
    EXPECT_EQ(prop::ReadDouble(Camera().Gain()), 7.0);
}

// ---- the request's values -----------------------------------------------------------------------

TEST_F(AutoControl, RequestDataHoldsTheSettingWithTheGreyScaledToTheFormat) {
    Agc(true);
    SetInt(kDesiredGrey, 100);
    Set(kAoiMode, "User");
    const Handle aoi = Camera().Parameter(kAoi);
    prop::WriteInt(Child(aoi, 0), 3);
    prop::WriteInt(Child(aoi, 1), 4);
    prop::WriteInt(Child(aoi, 2), 50);
    prop::WriteInt(Child(aoi, 3), 60);
    Set(kSpeed, "User");
    prop::WriteDouble(Child(Camera().Parameter(kController), 0), 0.25);
    SetInt(kDelay, 7);
    // The desired grey is set on an 8-bit scale. For a 12-bit format it moves up by 4 bits: 100 x
    // 16 = 1600.
    Camera().ReadAutoControlParameters(&rig_.Request(), zk::ibpfMono12);
    // GetData returns the base type, and index 0 belongs to the rig's only request. The cast gives
    // null if the camera's CreateData made another kind of data, hence the assertion.
    auto* data = dynamic_cast<zk::CCameraDeviceFuncObj::CCameraDeviceData*>(Camera().GetData(0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->autoControlMode, 0);
    EXPECT_EQ(data->agc, 1);
    EXPECT_EQ(data->aec, 0);
    EXPECT_EQ(data->desiredGreyValue, 1600.0) << "the 8 MSBs of a 12-bit value";
    EXPECT_EQ(data->aoiMode, 2u);
    EXPECT_EQ(data->aoiX, 3u);
    EXPECT_EQ(data->aoiY, 4u);
    EXPECT_EQ(data->aoiWidth, 50u);
    EXPECT_EQ(data->aoiHeight, 60u);
    EXPECT_EQ(data->controllerGain, 0.25);
    EXPECT_EQ(data->controllerDelay_images, 7u);
    EXPECT_EQ(data->controllerSpeed, 3);
    // The second read overwrites the same data object, so `data` remains valid and shows the
    // unscaled value for Mono8.
    Camera().ReadAutoControlParameters(&rig_.Request(), zk::ibpfMono8);
    EXPECT_EQ(data->desiredGreyValue, 100.0);
}

// A setting derived from "Base" has a camera list of its own: a request bound
// to it reads its values, and a change in it is handled on its parameters.
TEST_F(AutoControl, ASecondSettingIsReadAndHandledOnItsOwnLists) {
    Agc(true); // the base setting's AOI is hidden ("Centered")
    ASSERT_TRUE(IsHidden(Camera().Parameter(kAoi)));
    uint32_t night = prop::kInvalid;
    rig_.Driver().CreateSettingBasedOn(night, "Night", "Base");
    const Handle nightCamera = drivertest::Named(night, "Camera");
    // If both settings shared one list, the checks on separate values below would mean nothing.
    ASSERT_NE(prop::ListId(nightCamera), prop::ListId(Camera().Camera()));
    const Handle nightParameters = Child(nightCamera, TestCamera::kAutoControlParameters);
    // The base setting keeps its 128, so the value read later tells which of the two lists was
    // used.
    prop::WriteInt(Child(nightParameters, kDesiredGrey), 60);
    prop::WriteString(Child(nightParameters, kAoiMode), "User");
    EXPECT_FALSE(IsHidden(Child(nightParameters, kAoi))) << "the night setting's own AOI is shown";
    EXPECT_TRUE(IsHidden(Camera().Parameter(kAoi))) << "the base setting is untouched";

    const Handle holder = prop::CreateList(rig_.Driver().GetDriverHandle(), "SettingHolder");
    // The request finds its setting through an integer property that holds the setting's handle,
    // so such a property is made here and given to the request.
    const Handle setting = prop::CreateProperty(holder, "Setting", ZKPROP_KIND_INT32);
    prop::WriteInt(setting, static_cast<int32_t>(night));
    rig_.Request().SetRequestControlSettingHandles(setting, prop::kInvalid);
    // Makes the request take over the setting written above; it has to come before the parameters
    // are read.
    rig_.Request().ApplySetting();
    Camera().ReadAutoControlParameters(&rig_.Request(), zk::ibpfMono8);
    auto* data = dynamic_cast<zk::CCameraDeviceFuncObj::CCameraDeviceData*>(Camera().GetData(0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->desiredGreyValue, 60.0);
    EXPECT_EQ(data->aoiMode, 2u);
    // Writing to the derived setting must not reach back into the one it came from.
    EXPECT_EQ(prop::ReadInt(Camera().Parameter(kDesiredGrey)), 128);
}

TEST_F(AutoControl, CenteredAoiIsTheMiddleQuarter) {
    Agc(true);
    rig_.Render(zk::ibpfMono8, 640, 480, 100);
    Camera().ReadAutoControlParameters(&rig_.Request(), zk::ibpfMono8);
    // The region is worked out and handed to the controller in this call, from the request's data
    // and the size of its image.
    Camera().GetAutoControllerValue(&rig_.Request());
    const zk::CAutoGain& controller = *Camera().GetAutoGain();
    // The quarter is one of each side: 640 / 4 = 160 wide and 480 / 4 = 120 high, a sixteenth of
    // the area. The rest is split evenly, (640 - 160) / 2 = 240 and (480 - 120) / 2 = 180.
    EXPECT_EQ(controller.GetAoiX(), 240);
    EXPECT_EQ(controller.GetAoiY(), 180);
    EXPECT_EQ(controller.GetAoiWidth(), 160);
    EXPECT_EQ(controller.GetAoiHeight(), 120);
    Set(kAoiMode, "Full");
    // The new mode takes effect only through the request's data, so the parameters are read again
    // before the next step.
    Camera().ReadAutoControlParameters(&rig_.Request(), zk::ibpfMono8);
    Camera().GetAutoControllerValue(&rig_.Request());
    EXPECT_EQ(controller.GetAoiWidth(), 640);
    EXPECT_EQ(controller.GetAoiHeight(), 480);
}

struct PresetCase {
    const char* fault;
    const char* speed;
    // Proportional gain, integral time and derivative time that the speed is expected to give.
    double kp;
    double ti;
    double td;
};

void PrintTo(const PresetCase& c, std::ostream* os) {
    *os << c.fault;
}

class AutoControlPreset : public AutoControl, public ::testing::WithParamInterface<PresetCase> {};

// Two controller steps of each preset against the formula written out here.
TEST_P(AutoControlPreset, StepsWithThePresetsCoefficients) {
    const PresetCase& c = GetParam();
    Agc(true);
    Set(kSpeed, c.speed);
    const Handle controller = Camera().Parameter(kController);
    // Written for each row, so that the three presets have to ignore these values and only "User"
    // may use them.
    prop::WriteDouble(Child(controller, 0), 0.3);
    prop::WriteDouble(Child(controller, 1), 500.0);
    prop::WriteDouble(Child(controller, 2), 0.01);
    // The controller's default sample time, which the camera leaves in place.
    const double t = 0.05;
    const double q0 = t / (2 * c.ti) + c.kp + c.td / t;
    const double q1 = t / (2 * c.ti) - c.kp - 2 * c.td / t;
    const double q2 = c.td / t;
    double out = 0.0, e1 = 0.0, e2 = 0.0;
    // It takes a third image for the error before last, and with it Q2, to count. Only the "User"
    // row has a derivative part and so a Q2 other than 0.
    for (double grey : {64.0, 100.0, 120.0}) {
        rig_.Render(zk::ibpfMono8, 64, 48, grey);
        Camera().ReadAutoControlParameters(&rig_.Request(), zk::ibpfMono8);
        const double e0 = 128.0 - grey;
        // The bound below the set point is left out because no row comes near it: the largest
        // output is about 64, in the first step of "Fast". Reading the parameters for each image
        // must not clear the history, or the second sum would already differ.
        out = out + q0 * e0 + q1 * e1 + q2 * e2;
        e2 = e1;
        e1 = e0;
        EXPECT_NEAR(Camera().GetAutoControllerValue(&rig_.Request()), 128.0 / (128.0 - out), 1e-9)
            << c.fault << ", grey " << grey;
    }
    EXPECT_EQ(Camera().GetAutoGain()->GetProportionalGain(), c.kp) << c.fault;
    EXPECT_EQ(Camera().GetAutoGain()->GetIntegralTime(), c.ti) << c.fault;
}

INSTANTIATE_TEST_SUITE_P(Table, AutoControlPreset,
                         ::testing::Values(PresetCase{"slow", "Slow", 0.05, 6000.0, 0.0},
                                           PresetCase{"medium", "Medium", 0.5, 3200.0, 0.0},
                                           PresetCase{"fast", "Fast", 1.0, 850.0, 0.0},
                                           PresetCase{"user takes the setting's values", "User", 0.3, 500.0,
                                                      0.01}),
                         drivertest::FaultName());

// ---- control steps --------------------------------------------------------------------------

TEST_F(AutoControl, WorksOnceEveryDelayPlusRequestCountImages) {
    Aec(true);
    // The limit would otherwise be the current exposure of 2000 us, and no correction could show.
    SetInt(kExposeUpper, 1000000);
    SetInt(kDelay, 1);
    std::vector<int> worked;
    for (int image = 0; image < 12; ++image) {
        const int32_t before = Camera().GetAutoControlExposure_us();
        // The grey stays at 32, far below 128, so each image that is worked on raises the
        // exposure. An unchanged exposure therefore means that the image was passed over.
        Deliver(32.0, 4);
        if (Camera().GetAutoControlExposure_us() != before)
            worked.push_back(image);
    }
    // The period is delay plus request count, 1 + 4 = 5, and the first image is worked on at once.
    EXPECT_EQ(worked, std::vector<int>({0, 5, 10})) << "the 4 queued requests and the delay pass first";
}

TEST_F(AutoControl, NearTheTargetSixDecibelsOfGainAreTradedForExposure) {
    Aec(true);
    Agc(true);
    // Leaves room for an exposure of nearly twice the 1000 us set below; the limit taken from the
    // camera would be 2000.
    SetInt(kExposeUpper, 10000);
    Set(kAoiMode, "Full");
    Camera().SetAutoControlValues(1000, 6.0);
    Deliver(125.0); // factor about 1.02
    ASSERT_GT(Camera().GetRemainingCorrection(), 1.0);
    ASSERT_LT(Camera().GetRemainingCorrection(), 1.05);
    // 6 dB are a factor of 10^(6 / 20) = 1.9953, so 1000 us become 1995 and the gain drops from 6
    // to 0, which leaves the brightness as it was. The small correction of about 1.02 is not
    // applied on top: that would have given about 2043.
    EXPECT_EQ(Camera().GetAutoControlExposure_us(), 1995);
    EXPECT_NEAR(Camera().GetAutoControlGain_dB(), 0.0, 1e-12);
}

struct ClampCase {
    const char* fault;
    bool agc;
    bool aec;
    double grey; // of every image
    // The controller's values at the start; a side that is switched off must still have them at
    // the end.
    int32_t exposure;
    double gain;
    int32_t wantExposure;
    double wantGain;
};

void PrintTo(const ClampCase& c, std::ostream* os) {
    *os << c.fault;
}

class AutoControlClamp : public AutoControl, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(AutoControlClamp, LimitsHoldBothWays) {
    const ClampCase& c = GetParam();
    if (c.aec)
        Aec(true);
    if (c.agc)
        Agc(true);
    SetInt(kExposeLower, 100);
    SetInt(kExposeUpper, 20000);
    SetDouble(kGainLower, 0.0);
    SetDouble(kGainUpper, 12.0);
    // Has to follow the switches: switching a side on loads the camera's own exposure or gain into
    // the controller and would overwrite the values of the row.
    Camera().SetAutoControlValues(c.exposure, c.gain);
    // With a delay of 1 and a request count of 1 each second image is worked on, so 20 images make
    // 10 control steps.
    for (int i = 0; i < 20; ++i)
        Deliver(c.grey);
    EXPECT_EQ(Camera().GetAutoControlExposure_us(), c.wantExposure) << c.fault;
    EXPECT_NEAR(Camera().GetAutoControlGain_dB(), c.wantGain, 1e-9) << c.fault;
}

// The grey does not react to the controller, so the correction keeps pushing the same way until a
// limit stops it. Only the final values are compared; the order named in the last two rows is not
// checked step by step.
INSTANTIATE_TEST_SUITE_P(
    Table, AutoControlClamp,
    ::testing::Values(
        ClampCase{"AEC on a dark scene stops at the upper limit", false, true, 4.0, 2000, 0.0, 20000, 0.0},
        ClampCase{"AEC on a bright scene stops at the lower limit", false, true, 255.0, 2000, 0.0, 100, 0.0},
        ClampCase{"AGC on a dark scene stops at the upper limit", true, false, 4.0, 2000, 0.0, 2000, 12.0},
        ClampCase{"AGC on a bright scene stops at the lower limit", true, false, 255.0, 2000, 6.0, 2000, 0.0},
        ClampCase{"both on a dark scene: exposure first, then gain", true, true, 1.0, 2000, 0.0, 20000, 12.0},
        ClampCase{"both on a bright scene: gain first, then exposure", true, true, 255.0, 2000, 6.0, 100,
                  0.0}),
    drivertest::FaultName());

TEST_F(AutoControl, AnExposureOfZeroLeavesTheCorrectionFinite) {
    Aec(true);
    // The minimum is lowered first, because the camera's own least exposure of 10 us would not
    // admit the 0 written next.
    prop::WriteInt(Camera().Parameter(kExposeLower), 0, ZKPROP_INDEX_MIN);
    SetInt(kExposeLower, 0);
    // No factor can raise an exposure of 0, and a ratio of new to old exposure would be 0 / 0. The
    // factor itself is about 128 / 64 = 2 and has to remain as the correction.
    Camera().SetAutoControlValues(0, 0.0);
    Deliver(64.0);
    EXPECT_TRUE(std::isfinite(Camera().GetRemainingCorrection()));
    EXPECT_GT(Camera().GetRemainingCorrection(), 1.0) << "the correction stays to be applied";
    EXPECT_EQ(Camera().GetAutoControlExposure_us(), 0);
}

TEST_F(AutoControl, AZeroUserAoiChangesNothing) {
    Aec(true);
    Agc(true);
    Set(kAoiMode, "User");
    const Handle aoi = Camera().Parameter(kAoi);
    // A width of 0 makes the region empty although its height is not, so there is no mean to work
    // with.
    prop::WriteInt(Child(aoi, 2), 0);
    prop::WriteInt(Child(aoi, 3), 10);
    Camera().SetAutoControlValues(2000, 3.0);
    // A grey of 20 would call for much more light if it were measured. Several images are
    // delivered because a wrong factor would add up from step to step.
    for (int i = 0; i < 5; ++i)
        Deliver(20.0);
    EXPECT_EQ(Camera().GetRemainingCorrection(), 1.0);
    EXPECT_EQ(Camera().GetAutoControlExposure_us(), 2000) << "never driven to a limit";
    EXPECT_NEAR(Camera().GetAutoControlGain_dB(), 3.0, 1e-9);
}

TEST_F(AutoControl, ARgbImageChangesNothing) {
    Aec(true);
    Camera().SetAutoControlValues(2000, 0.0);
    rig_.Render(zk::ibpfMono8, 8, 8, 10);
    // Render has given the request an image; the layout is then set up anew as RGB without writing
    // pixels, since the format alone decides that nothing is measured.
    rig_.Layout().Allocate(zk::ibpfRGB888Packed, 8, 8);
    Camera().ReadAutoControlParameters(&rig_.Request(), zk::ibpfRGB888Packed);
    Camera().RunAutoControl(&rig_.Request(), 1);
    EXPECT_EQ(Camera().GetRemainingCorrection(), 1.0);
    EXPECT_EQ(Camera().GetAutoControlExposure_us(), 2000);
}

TEST_F(AutoControl, NeitherOnChangesNothing) {
    Camera().SetAutoControlValues(2000, 1.0);
    for (int i = 0; i < 3; ++i)
        Deliver(10.0);
    EXPECT_EQ(Camera().GetAutoControlExposure_us(), 2000);
    EXPECT_EQ(Camera().GetAutoGain()->GetFrameCounter(), 3u) << "images are still counted";
}

// ---- the closed loop ---------------------------------------------------------------------------

struct LoopCase {
    const char* fault;
    const char* speed;
    bool agc;
    bool aec;
    double brightness; // grey per us at 0 dB
    // Upper bound for the first phase only; the images that check whether the grey stays in place
    // come on top.
    int within;        // images to reach the target
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.fault;
}

class AutoControlLoop : public AutoControl, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(AutoControlLoop, ReachesTheDesiredGreyAndStaysThere) {
    const LoopCase& c = GetParam();
    Set(kSpeed, c.speed);
    // With no delay and a request count of 1 each image is a control step, so the numbers of
    // images in the table are numbers of steps.
    SetInt(kDelay, 0);
    SetInt(kExposeUpper, 200000);
    Camera().SetAutoControlValues(2000, 0.0);
    if (c.aec)
        Aec(true);
    if (c.agc)
        Agc(true);
    // Repeated because switching on has just loaded the camera's exposure and gain into the
    // controller.
    Camera().SetAutoControlValues(2000, 0.0);
    int reached = -1;
    // Step returns the mean of the image it rendered before correcting, so an image counts as on
    // target only when an earlier step has brought it there.
    for (int image = 0; image < c.within && reached < 0; ++image)
        if (std::abs(rig_.Step(c.brightness) - 128.0) <= 2.0)
            reached = image;
    ASSERT_GE(reached, 0) << c.fault << ": grey " << rig_.SceneGrey(c.brightness) << " after " << c.within
                          << " images, exposure " << Camera().GetAutoControlExposure_us() << " us, gain "
                          << Camera().GetAutoControlGain_dB() << " dB";
    // A single hit could be an oscillation passing through the target, so 100 more images have to
    // stay within 2 grey levels.
    for (int image = 0; image < 100; ++image)
        ASSERT_NEAR(rig_.Step(c.brightness), 128.0, 2.0) << c.fault << ": left the target at image " << image;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutoControlLoop,
    ::testing::Values(LoopCase{"fast, both on, dark scene", "Fast", true, true, 0.01, 10},
                      LoopCase{"medium, both on, dark scene", "Medium", true, true, 0.01, 60},
                      LoopCase{"slow, both on, dark scene", "Slow", true, true, 0.01, 400},
                      LoopCase{"fast, both on, bright scene", "Fast", true, true, 0.5, 20},
                      LoopCase{"slow, both on, bright scene", "Slow", true, true, 0.5, 400},
                      LoopCase{"fast, AEC only", "Fast", false, true, 0.03, 10},
                      LoopCase{"fast, AGC only", "Fast", true, false, 0.02, 10},
                      LoopCase{"medium, AGC only", "Medium", true, false, 0.02, 60},
                      LoopCase{"user speed", "User", true, true, 0.01, 60},
                      LoopCase{"a dark scene needs gain beyond the exposure limit", "Fast", true, true,
                               0.0004, 20}),
    drivertest::FaultName());

// The delivery thread steps the controller while an application thread
// switches AGC and AEC and hands exposure and gain over: one lock guards
// them (this case is for ThreadSanitizer).
TEST_F(AutoControl, DeliveryAndChangeHandlerShareTheControllerSafely) {
    SetInt(kDelay, 0);
    SetInt(kExposeUpper, 200000);
    Aec(true);
    Agc(true);
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        for (int i = 0; i < 200; ++i) {
            // The remainders by 2 and by 3 repeat together after 6 rounds and go through all four
            // combinations of the switches.
            Agc(i % 2 == 0);
            Aec(i % 3 != 0);
        }
        // Set after the last switch; being atomic, the flag is no data race of its own.
        stop = true;
    });
    int images = 0;
    // Runs on until the switcher has finished, so its whole work can overlap with control steps,
    // and for at least 50 images in case it finishes early.
    while (!stop || images < 50) {
        rig_.Step(0.01);
        ++images;
    }
    switcher.join();
    // How the threads interleave differs from run to run, so no exact exposure can be expected,
    // only one that is still usable.
    EXPECT_GT(Camera().GetAutoControlExposure_us(), 0);
}

} // namespace
