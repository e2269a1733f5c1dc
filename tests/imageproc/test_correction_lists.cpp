// What the defective-pixel, dark-current, flat-field and gain/offset steps
// publish in the setting "Base": one table of their lists and properties
// (names, kinds, flags, limits, defaults, translations, visibility), the
// handler methods in "Callbacks", and the gain/offset handler hiding its
// whole tree while the step is off.
#include "AppTestSupport.h"

#include "foundation/PropertyAccess.h"
#include "imageproc/DefectivePixelsFunc.h"
#include "imageproc/GainOffsetKneeFunc.h"
#include "imageproc/PixelCorrectionFunc.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace drivertest;
namespace prop = zk::prop;
using Table = std::vector<std::pair<std::string, int64_t>>;

// Shared by the dark-current and flat-field modes. These tables are compared as vectors, so they
// also fix the order of the entries.
const Table kCorrectionModes = {{"Off", 0}, {"On", 1}, {"Calibrate", 2}, {"TransmitCorrectionData", 3}};
// "On" comes first here, and a table with "Off" first would not compare equal.
const Table kOnOff = {{"On", 1}, {"Off", 0}};
const Table kAoiModes = {{"Full", 1}, {"UseAoi", 2}};
// Listed in published order, which is not numeric order: the value 8 stands between 2 and 3.
const Table kDefectiveModes = {{"Off", 0},
                               {"Replace 3x1 average", 1},
                               {"Replace 3x3 median", 2},
                               {"Replace 3x3 Filtered Data Averaged", 8},
                               {"Reset Calibration Data", 3},
                               {"Calibrate leaky pixel", 4},
                               {"Calibrate cold pixel", 5},
                               {"Calibrate Hot Pixel", 6},
                               {"Calibrate Hot And Cold Pixel", 7}};

// A driver with default chain options is enough, since these tests read and write properties and
// queue no request.
class CorrectionLists : public ::testing::Test {
protected:
    CorrectionLists() { driver_ = std::make_unique<ChainDriver>(device_); }
    // Takes the position of a step's list within the image processing list; the properties are
    // then reached as its children.
    Handle Step(uint16_t position) {
        return Child(Child(driver_->GetBaseSetting(), zk::CDriver::kSettingImageProcessing), position);
    }
    TestDevice device_;
    std::unique_ptr<ChainDriver> driver_;
};

TEST_F(CorrectionLists, EveryPropertyIsPublishedAsSpecified) {
    struct Row {
        uint16_t step;  // position of the step's list
        uint16_t index; // in the step's list
        const char* name;
        uint32_t flags; // without the hidden flag
        // Limits are checked for doubles and for integers without a translation table; for the
        // other properties the first two columns stay unread. Integer values up to 2147483647 fit
        // a double exactly, so the casts below lose nothing.
        double minimum, maximum, defaultValue;
        // An empty table is an expectation too: the property must publish no translations.
        Table translations;
        bool isDouble = false;
    };
    // Dark current uses positions 0 and 6, the same ones that hold the mode and the image count in
    // the flat-field list. Flat-field positions 3 and 8 are lists and are checked further down.
    const Row rows[] = {
        // Defective pixels.
        {2, 0, "Mode", 7, 0, 0, 0, kDefectiveModes},
        {2, 1, "LeakyPixelDeviation_ADCLimit", 7, 0, 255, 50, {}},
        {2, 2, "ColdPixelDeviation_pc", 7, 0, 100, 15, {}},
        {2, 3, "DefectivePixelsMaxDetectionCount", 7, 256, 65536, 1024, {}},
        {2, 4, "DefectivePixelsFound", 5, 0, 2147483647, 0, {}},
        {2, 5, "DefectivePixelOffsetX", 67, 0, 2147483647, 0, {}},
        {2, 6, "DefectivePixelOffsetY", 67, 0, 2147483647, 0, {}},
        // Dark current.
        {3, 0, "Mode", 7, 0, 0, 0, kCorrectionModes},
        {3, 6, "CalibrationImageCount", 7, 1, 255, 5, {}},
        // Flat field.
        {4, 0, "Mode", 7, 0, 0, 0, kCorrectionModes},
        {4, 1, "CorrectionMode", 7, 0, 0, 0, {{"Default", 0}}},
        {4, 2, "CorrectionAoiMode", 7, 0, 0, 1, kAoiModes},
        {4, 4, "CorrectionModeReverseX", 7, 0, 0, 0, kOnOff},
        {4, 5, "CorrectionModeReverseY", 7, 0, 0, 0, kOnOff},
        {4, 6, "CalibrationImageCount", 7, 1, 255, 5, {}},
        {4, 7, "CalibrationAoiMode", 7, 0, 0, 1, kAoiModes},
        // Gain/offset.
        {6, 0, "GainOffsetKneeEnable", 7, 0, 0, 0, kOnOff},
        {6, 1, "GainOffsetKneeMasterOffset_pc", 7, -100.0, 100.0, 0.0, {}, true},
    };
    for (const Row& row : rows) {
        const Handle h = Child(Step(row.step), row.index);
        // "Mode" occurs in three lists, so the trace puts the step's position in front of the
        // name.
        SCOPED_TRACE(std::to_string(row.step) + "/" + row.name);
        EXPECT_EQ(prop::Name(h), row.name);
        // Drops the hidden flag and the bits above the low byte, so a property that is hidden by
        // default still compares with its plain flags.
        EXPECT_EQ(FlagsOf(h) & ~16u & 0xFFu, row.flags);
        EXPECT_EQ(prop::Query(h, ZKPROP_QUERY_VISIBILITY).v.i32, 1);
        EXPECT_FALSE(Doc(h).empty());
        EXPECT_EQ(prop::TranslationTable(h), row.translations);
        if (row.isDouble) {
            EXPECT_EQ(prop::ReadDouble(h), row.defaultValue);
            EXPECT_EQ(prop::ReadDouble(h, ZKPROP_INDEX_MIN), row.minimum);
            EXPECT_EQ(prop::ReadDouble(h, ZKPROP_INDEX_MAX), row.maximum);
            EXPECT_EQ(prop::ReadDouble(h, ZKPROP_INDEX_STEP), 0.05);
        } else {
            EXPECT_EQ(prop::ReadInt(h), int32_t(row.defaultValue));
            if (row.translations.empty()) {
                EXPECT_EQ(prop::ReadInt(h, ZKPROP_INDEX_MIN), int32_t(row.minimum));
                EXPECT_EQ(prop::ReadInt(h, ZKPROP_INDEX_MAX), int32_t(row.maximum));
            }
        }
    }
    // The lists themselves.
    const std::pair<uint16_t, const char*> lists[] = {{2, "DefectivePixelsFilter"},
                                                      {3, "DarkCurrentFilter"},
                                                      {4, "FlatFieldFilter"},
                                                      {6, "GainOffsetKnee"}};
    for (const auto& [position, name] : lists) {
        EXPECT_EQ(prop::Name(Step(position)), name);
        EXPECT_EQ(prop::Query(Step(position), ZKPROP_QUERY_VISIBILITY).v.i32, 1) << name;
    }
    // Dark current leaves the flat-field positions empty.
    EXPECT_EQ(prop::Children(Step(3)).size(), 2u);
    // The flat field's AOI lists, derived from the driver's "Aoi".
    for (uint16_t index : {3, 8}) {
        const Handle aoi = Child(Step(4), index);
        EXPECT_EQ(prop::Name(aoi), index == 3 ? "CorrectionAOI" : "CalibrationAOI");
        const char* const names[] = {"X", "Y", "W", "H"};
        // The area starts as the full 640 by 480 image at the origin, while the upper limit is
        // 100000 for the four entries.
        const int32_t defaults[] = {0, 0, 640, 480};
        for (uint16_t i = 0; i < 4; ++i) {
            const Handle p = Child(aoi, i);
            EXPECT_EQ(prop::Name(p), names[i]);
            EXPECT_EQ(prop::ReadInt(p), defaults[i]);
            EXPECT_EQ(prop::ReadInt(p, ZKPROP_INDEX_MAX), 100000);
            EXPECT_EQ(prop::Query(p, ZKPROP_QUERY_VISIBILITY).v.i32, 2);
        }
    }
    // The device methods, hidden without the device's support.
    EXPECT_EQ(prop::Name(Child(Step(2), 7)), "DefectivePixelReadFromDevice@i");
    EXPECT_EQ(prop::Name(Child(Step(2), 8)), "DefectivePixelWriteToDevice@i");
    // Here the hidden flag is part of the comparison: 19 is 16 for hidden plus 3.
    EXPECT_EQ(FlagsOf(Child(Step(2), 7)) & 0xFFu, 19u);
    EXPECT_EQ(FlagsOf(Child(Step(2), 8)) & 0xFFu, 19u);
    // The gain/offset channels.
    const Handle channels = Child(Step(6), 2);
    EXPECT_EQ(prop::Name(channels), "GainOffsetKneeChannels");
    for (uint16_t c = 0; c < 4; ++c) {
        const Handle channel = Child(channels, c);
        EXPECT_EQ(prop::Name(channel), "Channel-" + std::to_string(c));
        // rfind with position 0 can match at the very start alone, so this tests for a prefix; the
        // rest of the text differs by channel and is not compared.
        EXPECT_EQ(Doc(channel).rfind("Parameters in this list will be applied to the ", 0), 0u);
        const Handle gain = Child(channel, 0), offset = Child(channel, 1);
        EXPECT_EQ(prop::Name(gain), "Gain");
        EXPECT_EQ(prop::ReadDouble(gain), 1.0);
        EXPECT_EQ(prop::ReadDouble(gain, ZKPROP_INDEX_MAX), 10.0);
        EXPECT_EQ(prop::ReadDouble(gain, ZKPROP_INDEX_STEP), 0.0625);
        EXPECT_EQ(prop::Name(offset), "Offset_pc");
        EXPECT_EQ(prop::ReadDouble(offset, ZKPROP_INDEX_MIN), -100.0);
        EXPECT_EQ(prop::ReadDouble(offset, ZKPROP_INDEX_STEP), 0.05);
    }
    for (const char* handler : {"DefectivePixelsPropHandler@ii", "DarkCurrentFilterPropHandler@ii",
                                "FlatFieldFilterPropHandler@ii", "GainOffsetKneePropHandler@ii"})
        EXPECT_NE(Named(driver_->GetCallbacksList(), handler), prop::kInvalid) << handler;
}

// Checks that the switch reaches down the nested lists: hiding the channel list alone would leave
// the channels and their values unmarked.
TEST_F(CorrectionLists, SwitchingGainOffsetOffHidesItsWholeTree) {
    const Handle enable = Child(Step(6), 0);
    const Handle channels = Child(Step(6), 2);
    // Collects 14 handles: the master offset, the channel list, and for each of the four channels
    // the channel with its gain and offset. They are fetched once and stay in use across the
    // switching.
    std::vector<Handle> tree = {Child(Step(6), 1), channels};
    for (uint16_t c = 0; c < 4; ++c) {
        tree.push_back(Child(channels, c));
        tree.push_back(Child(Child(channels, c), 0));
        tree.push_back(Child(Child(channels, c), 1));
    }
    // The first "Off" repeats the default, "On" has to show the tree, and the second "Off" has to
    // hide what was shown.
    for (const char* state : {"Off", "On", "Off"}) {
        zk::WriteStringProperty(enable, state);
        const bool hidden = std::string(state) == "Off";
        for (Handle h : tree)
            EXPECT_EQ(IsHidden(h), hidden) << state << " " << prop::Name(h);
        // The switch itself stays visible in both states, or there would be no visible way to turn
        // the step back on.
        EXPECT_FALSE(IsHidden(enable));
    }
}

} // namespace
