// Feature bags and the bagger over the simulated device of fixture device.xml.
#include <gtest/gtest.h>

#include <sstream>

#include "GenApiTestSupport.h"
#include "genapi/Persistence.h"

namespace {

using namespace GenApi;
using zkgenapitest::DeviceMap;

// The device's settings, read feature by feature.
struct State {
    // A setting added here must also be handled in Read, Write and ExpectSame, and kSaved and
    // kOther need a value at the same position, because both are initialized by member order.
    int64_t width, offsetX, pixelFormat;
    double analogGain, digitalGain, exposure;
    bool reverse;
    std::string user, lut, gainSelector;

    // Gain is one node that shows a different value for each GainSelector setting, so reading both
    // gains means moving the selector on the device. The method puts it back before it reads the
    // rest, which lets tests call it in the middle of a scenario without disturbing what they
    // check.
    static State Read(DeviceMap& d) {
        State s;
        CEnumerationPtr selector = d.Node("GainSelector");
        // The selector is itself part of the compared state, so its value is taken before the two
        // gain reads overwrite it.
        std::string selected = selector->ToString();
        selector->FromString("AnalogAll");
        s.analogGain = CFloatPtr(d.Node("Gain"))->GetValue();
        selector->FromString("DigitalAll");
        s.digitalGain = CFloatPtr(d.Node("Gain"))->GetValue();
        selector->FromString(selected);
        s.gainSelector = selected;
        s.width = CIntegerPtr(d.Node("Width"))->GetValue();
        s.offsetX = CIntegerPtr(d.Node("OffsetX"))->GetValue();
        s.pixelFormat = CEnumerationPtr(d.Node("PixelFormat"))->GetIntValue();
        s.exposure = CFloatPtr(d.Node("ExposureTime"))->GetValue();
        s.reverse = CBooleanPtr(d.Node("ReverseX"))->GetValue();
        s.user = CStringPtr(d.Node("DeviceUserID"))->GetValue();
        s.lut = CRegisterPtr(d.Node("LUTValueAll"))->ToString();
        return s;
    }

    // Brings the device to this state from whatever it holds, so the order of the calls matters
    // for the gains and for the width and offset pair.
    void Write(DeviceMap& d) const {
        CEnumerationPtr selector = d.Node("GainSelector");
        selector->FromString("AnalogAll");
        CFloatPtr(d.Node("Gain"))->SetValue(analogGain);
        selector->FromString("DigitalAll");
        CFloatPtr(d.Node("Gain"))->SetValue(digitalGain);
        // Comes after both gain writes because they move the selector; set any earlier, it would
        // end up at DigitalAll whatever gainSelector says.
        selector->FromString(gainSelector);
        // Width and OffsetX limit each other: make room first.
        CIntegerPtr(d.Node("OffsetX"))->SetValue(0);
        CIntegerPtr(d.Node("Width"))->SetValue(width);
        // The offset goes in after the final width because its limit depends on that width. For
        // kSaved the sequence is offset 0, width 512, offset 256.
        CIntegerPtr(d.Node("OffsetX"))->SetValue(offsetX);
        CEnumerationPtr(d.Node("PixelFormat"))->SetIntValue(pixelFormat);
        CFloatPtr(d.Node("ExposureTime"))->SetValue(exposure);
        CBooleanPtr(d.Node("ReverseX"))->SetValue(reverse);
        CStringPtr(d.Node("DeviceUserID"))->SetValue(user);
        CRegisterPtr(d.Node("LUTValueAll"))->FromString(lut);
    }
};

// Uses EXPECT rather than ASSERT, so one run lists every setting that differs. The doubles are
// compared exactly, so a gain or exposure that loses digits on its way through the bag text fails
// here.
void ExpectSame(const State& a, const State& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.offsetX, b.offsetX);
    EXPECT_EQ(a.pixelFormat, b.pixelFormat);
    EXPECT_EQ(a.analogGain, b.analogGain);
    EXPECT_EQ(a.digitalGain, b.digitalGain);
    EXPECT_EQ(a.exposure, b.exposure);
    EXPECT_EQ(a.reverse, b.reverse);
    EXPECT_EQ(a.user, b.user);
    EXPECT_EQ(a.lut, b.lut);
    EXPECT_EQ(a.gainSelector, b.gainSelector);
}

// The user name contains a tab, the character that also separates the fields of a bag line, so a
// round trip works only if it is escaped. The two gains differ, which exposes a mix-up of the
// selector values.
const State kSaved{512,  256,           0x01100007,         6.5,         12.25, 1234.5,
                   true, "camera\ttab", "0102030405060708", "DigitalAll"};
// Differs from kSaved in every member, so a feature that a restore leaves out shows up in
// ExpectSame.
const State kOther{64, 0, 0x01080001, 1.0, 2.0, 10.0, false, "other", "FFFFFFFFFFFFFFFF", "AnalogAll"};

TEST(GenApiFeatureBag, SavedChangedRestoredAndComparedFeatureByFeature) {
    DeviceMap d;
    kSaved.Write(d);
    CFeatureBag bag;
    // Gain is stored once per selector value, so the count is of entries and not of distinct
    // features: seven plain features, two gains and two selectors make 11.
    int64_t entries = bag.StoreToBag(d.Map());
    // Width, OffsetX, PixelFormat, ReverseX, ExposureTime, DeviceUserID,
    // LUTValueAll, Gain twice, GainSelector and UserSetSelector.
    EXPECT_EQ(entries, 11);
    std::ostringstream out;
    out << bag;
    std::string text = out.str();
    // rfind with start position 0 can match only at the very beginning, so this is a test for the
    // prefix.
    EXPECT_EQ(text.rfind("# zkGenApi feature bag, format 1\n", 0), 0u) << text;
    EXPECT_NE(text.find("Gain\t{GainSelector=DigitalAll}\t12.25\n"), std::string::npos) << text;
    // The doubled backslash in the literal stands for one backslash followed by the letter t, so
    // the text must hold the escape and not a raw tab.
    EXPECT_NE(text.find("DeviceUserID\tcamera\\ttab\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("DeviceTemperature"), std::string::npos); // read-only
    EXPECT_EQ(text.find("Scratch"), std::string::npos);           // not streamable
    EXPECT_EQ(text.find("TriggerSoftware"), std::string::npos);   // a command

    // Moves the device away from the saved state; without it a load that wrote nothing would still
    // pass the comparison at the end.
    kOther.Write(d);
    CFeatureBag restored;
    std::istringstream in(text);
    in >> restored;
    gcstring_vector errors;
    // The bag was filled from the text alone, so what arrives in the device has passed through
    // both the writer and the parser.
    EXPECT_TRUE(restored.LoadFromBag(d.Map(), true, &errors));
    for (const auto& error : errors)
        ADD_FAILURE() << error;
    ExpectSame(State::Read(d), kSaved);
}

TEST(GenApiFeatureBag, LoadsInAnOrderTheLimitsAllow) {
    // Width and OffsetX limit each other through formulas; either order of
    // the saved and the current state must restore.
    struct Case {
        const char* guards;
        int64_t savedWidth, savedOffset, currentWidth, currentOffset;
    };
    // No fixed order serves both rows. Going from 1024/0 to 512/512, the offset cannot grow until
    // the width has shrunk; going from 512/512 to 1024/0, the width cannot grow until the offset
    // has shrunk.
    const Case cases[] = {
        {"the width shrinks before the offset grows", 512, 512, 1024, 0},
        {"the offset shrinks before the width grows", 1024, 0, 512, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guards);
        DeviceMap d;
        CIntegerPtr width = d.Node("Width"), offset = d.Node("OffsetX");
        offset->SetValue(0);
        width->SetValue(c.savedWidth);
        offset->SetValue(c.savedOffset);
        CFeatureBag bag;
        bag.StoreToBag(d.Map());
        // Offset 0 first, as in the setup above, so that the new width is accepted whatever offset
        // the saved state left behind.
        offset->SetValue(0);
        width->SetValue(c.currentWidth);
        offset->SetValue(c.currentOffset);
        gcstring_vector errors;
        // Verification is off here, so the values are read back explicitly below.
        EXPECT_TRUE(bag.LoadFromBag(d.Map(), false, &errors));
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(width->GetValue(), c.savedWidth);
        EXPECT_EQ(offset->GetValue(), c.savedOffset);
    }
}

// Six entries go in, four fail and two load. ReverseX stands behind all four bad entries, so its
// new value proves that the load carries on after an error.
TEST(GenApiFeatureBag, ReportsWhatCannotBeRestoredAndLoadsTheRest) {
    DeviceMap d;
    CFeatureBag bag;
    bag.FromString("# zkGenApi feature bag, format 1\n"
                   "NoSuchFeature\t1\n"
                   "Width\tabc\n"
                   "PixelFormat\tMono16\n"
                   "Gain\t{GainSelector=DigitalAll}\t30\n"
                   "Gain\t{NoSuchSelector=1}\t3\n"
                   "ReverseX\t1\n"
                   "# end of feature bag: 6 entries\n");
    gcstring_vector errors;
    EXPECT_FALSE(bag.LoadFromBag(d.Map(), false, &errors));
    // ASSERT, because the lines below index into the list. The errors are expected in the order of
    // the entries in the text.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("NoSuchFeature: the feature does not exist"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Width: Node 'Width': 'abc' is not an integer"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("Gain {GainSelector=DigitalAll}"), std::string::npos) << errors[2];
    EXPECT_NE(errors[2].find("above the maximum"), std::string::npos) << errors[2];
    EXPECT_NE(errors[3].find("selector 'NoSuchSelector' does not exist"), std::string::npos) << errors[3];
    EXPECT_EQ(CEnumerationPtr(d.Node("PixelFormat"))->ToString(), "Mono16");
    EXPECT_TRUE(CBooleanPtr(d.Node("ReverseX"))->GetValue());
}

TEST(GenApiFeatureBag, VerificationReportsAValueTheDeviceDidNotKeep) {
    DeviceMap d;
    CFeatureBag bag;
    // 0.1 has no exact binary form, so this also checks that verification does not report a mere
    // difference in rounding or notation.
    bag.FromString("# zkGenApi feature bag, format 1\nExposureTime\t0.1\n# end of feature bag: 1 entries\n");
    // The device keeps what it is given; a value changed behind its back shows.
    EXPECT_TRUE(bag.LoadFromBag(d.Map(), true));
    CFeatureBag other;
    other.FromString("# zkGenApi feature bag, format 1\nLUTValueAll\t00\n# end of feature bag: 1 entries\n");
    gcstring_vector errors;
    EXPECT_FALSE(other.LoadFromBag(d.Map(), true, &errors)); // one byte written, eight read
    ASSERT_EQ(errors.size(), 1u);
    // Sixteen hex digits are eight bytes. Each byte is zero, just like the single one written, so
    // it is the length that makes the values differ.
    EXPECT_NE(errors[0].find("reads '0000000000000000'"), std::string::npos) << errors[0];
}

TEST(GenApiFeatureBag, FilterAndLimitChooseTheEntries) {
    DeviceMap d;
    CEnumerationPtr(d.Node("PixelFormat"))->FromString("Mono8");
    CFeatureBag bag;
    gcstring_vector filter{"Width", "PixelFormat"};
    // A limit of -1 does not cut the list, so the filter alone decides and both names are stored.
    EXPECT_EQ(bag.StoreToBag(d.Map(), -1, &filter), 2);
    EXPECT_EQ(bag.Entries()[0].feature, "Width");
    // The same bag is stored into again without a filter. The result is 3 and not 5, so entries
    // from the earlier call are not counted.
    EXPECT_EQ(bag.StoreToBag(d.Map(), 3), 3);
}

// One malformed text and a fragment that the exception's description must contain, so a text
// refused for a different reason fails the test.
struct BadText {
    const char* guards;
    std::string text;
    const char* error;
};

TEST(GenApiFeatureBag, RefusesMalformedAndTruncatedText) {
    // A valid first line lets the cases built on it get past the format check and fail at the
    // defect they name.
    const std::string header = "# zkGenApi feature bag, format 1\n";
    // The end line with its entry count is what reveals a text cut off exactly at a line break:
    // "Width\t64" alone is a well-formed entry, yet the text is refused as truncated.
    const BadText cases[] = {
        {"truncated before the end line", header + "Width\t64\n", "truncated"},
        {"truncated inside a line", header + "Wid", "no value"},
        {"empty text", "", "empty"},
        {"another format", "Width\t64\n", "no feature bag text"},
        {"a bagger's text", "# zkGenApi feature bagger, format 1\n", "feature bagger"},
        {"entry count that does not match", header + "Width\t64\n# end of feature bag: 2 entries\n", "not 2"},
        {"name that is no feature name", header + "Wi dth\t64\n# end of feature bag: 1 entries\n",
         "no feature name"},
        {"selector list without end",
         header + "Gain\t{GainSelector=AnalogAll\t3\n# end of feature bag: 1 entries\n", "not closed"},
        {"bad escape", header + "Width\t6\\x\n# end of feature bag: 1 entries\n", "unknown escape"},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.guards);
        CFeatureBag bag;
        std::istringstream in(c.text);
        try {
            in >> bag;
            ADD_FAILURE() << "accepted";
        } catch (const GenICam::RuntimeException& e) {
            EXPECT_NE(std::string(e.GetDescription()).find(c.error), std::string::npos) << e.GetDescription();
        }
    }
}

TEST(GenApiFeatureBagger, RefusesSingleBagTextSoThatCallersFallBack) {
    DeviceMap d;
    CFeatureBag bag;
    bag.StoreToBag(d.Map());
    std::istringstream in(bag.ToString());
    CFeatureBagger bagger;
    EXPECT_THROW(in >> bagger, GenICam::GenericException);
    // The outer header and the bag name are valid here, but the inner bag stops after its own
    // header, with no end line.
    std::istringstream truncated(
        "# zkGenApi feature bagger, format 1\n[All]\n# zkGenApi feature bag, format 1\n");
    EXPECT_THROW(truncated >> bagger, GenICam::RuntimeException);
}

TEST(GenApiFeatureBagger, BagsTheUserSetsAndRestoresThemIntoTheDevice) {
    DeviceMap d;
    CEnumerationPtr userSet = d.Node("UserSetSelector");
    CCommandPtr save = d.Node("UserSetSave");
    State one = kSaved, two = kOther;
    one.gainSelector = two.gainSelector = "AnalogAll"; // the selector lives outside the sets
    // Set 2 is saved before set 1, so the selector is left at UserSet1, the value expected again
    // after bagging.
    two.Write(d);
    userSet->FromString("UserSet2");
    save->Execute();
    one.Write(d);
    userSet->FromString("UserSet1");
    save->Execute();
    // Differs from both saved sets in width and user name, so the current state cannot be confused
    // with a set that was loaded while bagging or restoring.
    State live = kSaved;
    live.width = 128;
    live.user = "live";
    live.gainSelector = "AnalogAll";
    live.Write(d);

    CFeatureBagger bagger;
    EXPECT_EQ(bagger.Bag(d.Map(), true, true, false), 3u);
    EXPECT_EQ(bagger.GetBag(0).GetBagName(), "All");
    EXPECT_EQ(bagger.GetBag(1).GetBagName(), "UserSet.UserSet1");
    EXPECT_EQ(bagger.GetBag(2).GetBagName(), "UserSet.UserSet2");
    ExpectSame(State::Read(d), live); // bagging left the device as it was
    EXPECT_EQ(userSet->ToString(), "UserSet1");

    std::ostringstream out;
    out << bagger;
    EXPECT_EQ(out.str().rfind("# zkGenApi feature bagger, format 1\n[All]\n", 0), 0u);

    // A firmware update wipes the sets and the settings.
    d.device.sets.clear();
    kOther.Write(d);

    CFeatureBagger restored;
    std::istringstream in(out.str());
    in >> restored;
    gcstring_vector errors;
    EXPECT_TRUE(restored.UnBag(d.Map(), true, &errors));
    for (const auto& error : errors)
        ADD_FAILURE() << error;
    // The live settings are compared before the UserSetLoad commands below, since those replace
    // them with the contents of a set.
    ExpectSame(State::Read(d), live);
    // The sets were cleared above, so two of them can exist here only if UnBag saved them again.
    ASSERT_EQ(d.device.sets.size(), 2u);
    CCommandPtr load = d.Node("UserSetLoad");
    userSet->FromString("UserSet2");
    load->Execute();
    ExpectSame(State::Read(d), two);
    userSet->FromString("UserSet1");
    load->Execute();
    ExpectSame(State::Read(d), one);
}

TEST(GenApiFeatureBagger, WithoutSetsOnlyTheCurrentState) {
    DeviceMap d;
    CFeatureBagger bagger;
    EXPECT_EQ(bagger.Bag(d.Map(), true, false, true), 1u); // the device has no sequencer
    gcstring_vector errors;
    EXPECT_TRUE(bagger.UnBag(d.Map(), false, &errors));
    for (const auto& error : errors)
        ADD_FAILURE() << error;
}

} // namespace
