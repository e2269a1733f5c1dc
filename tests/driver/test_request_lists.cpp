// The driver's base lists and request templates: positions, kinds, flags and
// defaults that readers rely on, the "RequestInfo" switches, and the
// failure path of the request template.
#include "DriverTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;
using drivertest::Child;
using drivertest::DriverOptions;
using drivertest::IsHidden;
using drivertest::Named;
using drivertest::TestDevice;
using drivertest::TestDriver;
using prop::Handle;

// Entries are reached by position, not by name, so one that moves fails here even when its name
// stays the same.
TEST(BaseLists, PublishedAtTheirPositions) {
    TestDevice device;
    TestDriver driver(device);
    const Handle data = driver.GetDriverHandle();
    const Handle imaging = Child(data, 0);
    EXPECT_EQ(imaging, driver.GetImagingSubsystem());
    EXPECT_EQ(prop::Name(Child(imaging, 0)), "Setting");
    EXPECT_EQ(prop::Name(Child(imaging, 1)), "ImageRequestCtrl");
    EXPECT_EQ(prop::Name(Child(imaging, 2)), "Requests");
    EXPECT_EQ(prop::Name(Child(imaging, 4)), "DeviceSpecificData");
    EXPECT_EQ(prop::Flags(Child(imaging, 1)), 131u);
    EXPECT_EQ(prop::Flags(Child(imaging, 2)), 129u);
    EXPECT_EQ(prop::QueryText(Child(imaging, 1), ZKPROP_QUERY_DISPLAY_NAME), "Image Request Controls");
    EXPECT_EQ(prop::QueryText(Child(imaging, 1), ZKPROP_QUERY_TEXT25), "Request Controls");
    EXPECT_EQ(prop::QueryText(Child(imaging, 0), ZKPROP_QUERY_TEXT25), "Acquisition Settings");
    // "Base" request control, a copy of the template with its values.
    const Handle base = Child(Child(imaging, 1), 0);
    EXPECT_EQ(prop::Name(base), "Base");
    // The -1 comes from the template. A copy that brought over only the entries, without their
    // values, would pass the name check above and fail here.
    EXPECT_EQ(prop::ReadInt(Child(base, 4)), -1);
    // "System" at 5: a copy of the template, independent of it.
    const Handle system = Child(data, 5);
    EXPECT_EQ(prop::Name(system), "System");
    prop::WriteString(Child(system, 0), "Normal");
    // The copy was just set to "Normal". If it shared its values with the template, that text
    // would show here instead of the template's own "TimeCritical".
    EXPECT_EQ(prop::ReadText(Child(driver.GetSystemTemplate(), 0)), "TimeCritical");
}

TEST(BaseLists, CalibrationDataOfDeviceSpecificData) {
    TestDevice device;
    TestDriver driver(device);
    const Handle data = driver.GetDeviceSpecificData();
    // The array order is the expected order of positions: the loop compares names[i] with child i.
    const char* const names[] = {"DefectiveFilterParameter", "FlatFieldFilterParameter",
                                 "DarkCurrentFilterParameter"};
    for (uint16_t i = 0; i < 3; ++i) {
        const Handle h = Child(data, i);
        EXPECT_EQ(prop::Name(h), names[i]);
        // The type of an entry is the property bit combined with its value kind, so one comparison
        // checks both.
        EXPECT_EQ(prop::Type(h), ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_TEXT);
        EXPECT_EQ(prop::Flags(h), 2071u);
        EXPECT_EQ(prop::Query(h, ZKPROP_QUERY_VISIBILITY).v.i32, 3);
    }
    // Binary calibration data survives whole.
    const std::string blob("\x00\x01\x02\x00\xFF", 5);
    // The blob begins with a zero byte and has another in the middle. The explicit length of 5
    // above keeps them, whereas construction from the bare literal would stop at the first zero
    // and give an empty string. The comparison below covers length and bytes, so a value cut at a
    // zero would fail.
    prop::WriteString(Child(data, 0), blob);
    EXPECT_EQ(prop::ReadString(Child(data, 0)), blob);
}

// A driver that places DeviceSpecificData itself, as a derived driver may.
class PlacingDriver : public TestDriver {
public:
    // The base class is constructed with completeOpening off, and the body then makes the request
    // template and the base lists itself, in that order. The 7 is the position at which
    // DeviceSpecificData is expected, and the parent is the list that should receive it.
    PlacingDriver(TestDevice& device, Handle parent)
        : TestDriver(device, NoOpening()) {
        CreateDefRequest(GetSettingTemplate(), GetRequestTemplate());
        CreateDefBaseLists(7, parent);
    }

private:
    // Static because it is called in the member initializer list, before the base class exists.
    // Calling a non-static member function at that point would be undefined behaviour.
    static DriverOptions NoOpening() {
        DriverOptions o;
        o.completeOpening = false;
        return o;
    }
};

TEST(BaseLists, DeviceSpecificDataGoesToTheGivenParentWhenItExists) {
    TestDevice device;
    const Handle parent = prop::CreateList(prop::kRoot, "SomewhereElse");
    {
        // The inner block ends this driver's life before the second half of the test makes another
        // one.
        PlacingDriver driver(device, parent);
        EXPECT_EQ(prop::Name(Child(parent, 7)), "DeviceSpecificData");
        // The entry must have moved, not been duplicated: position 7 below the imaging subsystem
        // stays empty.
        EXPECT_FALSE(prop::Exists(Child(driver.GetImagingSubsystem(), 7)));
    }
    // The first device lives until the end of the test, so this one gets a serial of its own. The
    // lambda is called on the spot to fill in the options within the declaration.
    TestDevice other([] {
        drivertest::DeviceOptions o;
        o.serial = "TD000002";
        return o;
    }());
    PlacingDriver driver(other, 0x7FFF0000u); // a list that does not exist
    // With an unknown parent the entry falls back to the imaging subsystem and keeps the requested
    // position, 7.
    EXPECT_EQ(prop::Name(Child(driver.GetImagingSubsystem(), 7)), "DeviceSpecificData");
}

TEST(RequestTemplate, EntriesAtTheirPositions) {
    TestDevice device;
    TestDriver driver(device);
    const Handle request = driver.GetRequestTemplate();
    EXPECT_EQ(prop::Name(Child(request, 0)), "State");
    EXPECT_EQ(prop::Name(Child(request, 1)), "Result");
    EXPECT_EQ(prop::Name(Child(request, 2)), "BufferParts");
    EXPECT_FALSE(prop::Exists(Child(request, 3))) << "each request derives its own Image list";
    EXPECT_EQ(prop::Name(Child(request, 4)), "Info");
    EXPECT_EQ(prop::Flags(Child(request, 2)), 17u);
    EXPECT_EQ(prop::Query(Child(request, 2), ZKPROP_QUERY_VISIBILITY).v.i32, 1);

    const auto states = prop::TranslationTable(Child(request, 0));
    // A fatal check, because indexing a shorter vector on the next line would be undefined
    // behaviour. The same goes for the 13 results below.
    ASSERT_EQ(states.size(), 5u);
    // Table rows are pairs of text and value. Here the index and the value happen to agree at 4,
    // but the pixel format tables further down show that they need not.
    EXPECT_EQ(states[4], (std::pair<std::string, int64_t>{"BeingConfigured", 4}));

    const Handle result = Child(request, 1);
    const auto results = prop::TranslationTable(result);
    ASSERT_EQ(results.size(), 13u);
    EXPECT_EQ(results[7].first, "Frame corrupt");
    // The internal results with the top bit set read as their texts too.
    prop::WriteInt(result, static_cast<int32_t>(0x80000001u), 0, prop::kDriver);
    EXPECT_EQ(prop::ReadText(result), "No buffer available");
    prop::WriteInt(result, static_cast<int32_t>(0x80000000u), 0, prop::kDriver);
    EXPECT_EQ(prop::ReadText(result), "The request couldn't be processed(internal error)");
}

TEST(RequestTemplate, InfoEntriesAreHiddenWithTheirDefaults) {
    TestDevice device;
    TestDriver driver(device);
    const Handle info = Child(driver.GetRequestTemplate(), 4);
    // The value is a double so that one column can hold the defaults of the integer and the
    // floating-point entries alike.
    struct Row {
        const char* name;
        int32_t kind;
        double value;
    };
    const Row rows[] = {{"FrameNr", ZKPROP_KIND_INT64, -1},         {"TimeStamp_us", ZKPROP_KIND_INT64, -1},
                        {"SettingUsed", ZKPROP_KIND_INT32, -1},     {"FrameID", ZKPROP_KIND_INT64, -1},
                        {"ExposeStart_us", ZKPROP_KIND_INT32, -1},  {"ExposeTime_us", ZKPROP_KIND_INT32, -1},
                        {"Gain_dB", ZKPROP_KIND_DOUBLE, -1.0},      {"VideoChannel", ZKPROP_KIND_INT32, 0},
                        {"MissingData_pc", ZKPROP_KIND_DOUBLE, 0.0}};
    // The row index is also the position in the Info list, so the order of the rows matters.
    for (uint16_t i = 0; i < 9; ++i) {
        const Handle h = Child(info, i);
        EXPECT_EQ(prop::Name(h), rows[i].name);
        EXPECT_EQ(prop::Type(h), ZKPROP_TYPE_PROPERTY | rows[i].kind) << rows[i].name;
        // 21 is 5 plus 16. The same 16 separates the hidden switches (23) from the published ones
        // (7) in the RequestInfo test below.
        EXPECT_EQ(prop::Flags(h), 21u) << rows[i].name;
        // Integer entries are read as doubles too. Exact comparison is fine because -1 and 0 have
        // exact representations.
        EXPECT_EQ(prop::ReadDouble(h, 0, prop::kDriver), rows[i].value) << rows[i].name;
    }
    EXPECT_EQ(prop::Name(Child(info, 9)), "ImageProcessingResults");
}

TEST(RequestTemplate, ImageProcessingResultsNameTheChainElementsBehindTheDevice) {
    TestDevice device;
    DriverOptions options;
    // The number is the index in the chain, and 0xFFFF marks an element without one. "Mirror" and
    // "Buffer" claim positions 0 and 2, which leaves a gap between them.
    options.steps = {{"Mirror", 0}, {"Unnumbered", 0xFFFF}, {"Buffer", 2}};
    TestDriver driver(device, options);
    const Handle results = Child(Child(driver.GetRequestTemplate(), 4), 9);
    EXPECT_EQ(prop::Name(Child(results, 0)), "Mirror");
    EXPECT_EQ(prop::Name(Child(results, 2)), "Buffer");
    // Looked up by name because the test does not fix which free position the element gets.
    const Handle unnumbered = Named(results, "Unnumbered");
    ASSERT_NE(unnumbered, prop::kInvalid) << "an element without a chain index gets a free position";
    // Three steps must give three entries. Together with the checks at 0 and 2, this shows that
    // the unnumbered element displaced neither of the others.
    EXPECT_EQ(prop::Children(results).size(), 3u);
    EXPECT_EQ(prop::Flags(Child(results, 0)), 5u);
    EXPECT_EQ(prop::ReadText(Child(results, 0), 0, nullptr, prop::kDriver), "NotActive");
    EXPECT_EQ(prop::TranslationTable(Child(results, 0)).size(), 5u);
}

TEST(RequestInfoSwitches, HiddenUnlessTheDriverSupportsThem) {
    // The supported ids are positions in the RequestInfo list, and expectedFlags is indexed by the
    // same positions.
    struct Row {
        std::vector<uint16_t> supported;
        uint32_t expectedFlags[9];
        const char* fault;
    };
    // Positions 0 to 2 expect 5 in both rows, whatever the driver supports. From 3 on, a switch
    // has 23 when unsupported and 7 when supported: with {3, 5, 6, 8}, positions 4 and 7 keep 23
    // and the other four drop to 7.
    const Row rows[] = {
        {{}, {5, 5, 5, 23, 23, 23, 23, 23, 23}, "the base driver supports none"},
        {{3, 5, 6, 8}, {5, 5, 5, 7, 23, 7, 7, 23, 7}, "supported ids are published read-write"},
    };
    for (const Row& row : rows) {
        // Device and driver are made anew for each row and destroyed at its end, so no flags carry
        // over from one row to the next.
        TestDevice device;
        DriverOptions options;
        options.supportedInfo = row.supported;
        TestDriver driver(device, options);
        const Handle switches = Child(driver.GetSettingTemplate(), 5);
        ASSERT_EQ(prop::Name(switches), "RequestInfo");
        // The defaults do not depend on support: the switch at position 3 is on in both rows,
        // although the first row expects it to be hidden.
        const int32_t on[9] = {1, 1, 1, 1, 0, 0, 0, 0, 0};
        for (uint16_t i = 0; i < 9; ++i) {
            const Handle h = Child(switches, i);
            EXPECT_EQ(prop::Flags(h), row.expectedFlags[i]) << row.fault << ": " << prop::Name(h);
            EXPECT_EQ(prop::ReadInt(h, 0, prop::kDriver), on[i]) << prop::Name(h);
            EXPECT_EQ(prop::Query(h, ZKPROP_QUERY_REPRESENTATION).v.i32, 3);
        }
        EXPECT_EQ(drivertest::Doc(Child(switches, 0)),
                  "Enables/Disables the generation of 'FrameNr' info with each request");
        // The base setting derived later carries the switches at the same positions.
        EXPECT_EQ(prop::Name(Child(Child(driver.GetBaseSetting(), 5), 8)), "MissingData_pc");
    }
}

// A driver whose device adds a switch of its own.
class ChunkDriver : public TestDriver {
public:
    // While the base constructor runs, a virtual call reaches the base class's version of
    // RegisterAdditionalRequestInfo. Making the switches there would leave out the entry added
    // below, hence completeOpening is off and the call sits in this body.
    explicit ChunkDriver(TestDevice& device)
        : TestDriver(device, NoOpening()) {
        // Called here, where this class's operation is the one that runs.
        CreateDefRequest(GetSettingTemplate(), GetRequestTemplate());
    }
    static DriverOptions NoOpening() {
        DriverOptions o;
        o.completeOpening = false;
        return o;
    }
    // Reached through CreateDefRequest. The map key becomes the position in the RequestInfo list,
    // so the entry under 12 is found as child 12 in the test, past the positions 0 to 8 that the
    // previous test checks.
    void RegisterAdditionalRequestInfo(uint32_t, zk::RequestInfoMap& entries) override {
        entries[12] = zk::RequestInfoEntry{"ChunkValue", 7, 1, nullptr};
    }
};

TEST(RequestInfoSwitches, DriversAddTheirOwnBeforeTheSwitchesAreMade) {
    TestDevice device;
    ChunkDriver driver(device);
    const Handle h = Child(Child(driver.GetSettingTemplate(), 5), 12);
    EXPECT_EQ(prop::Name(h), "ChunkValue");
    EXPECT_EQ(prop::ReadText(h), "On");
}

// A driver whose setting template has position 5 taken, so that the
// switches cannot be made.
class BrokenTemplateDriver : public TestDriver {
public:
    explicit BrokenTemplateDriver(TestDevice& device)
        : TestDriver(device, NoOpening()) {
        // This must come before CreateDefRequest. Position 5 of the setting template is where the
        // RequestInfo list goes, so taking it first makes that call throw and the constructor with
        // it.
        prop::CreateProperty(GetSettingTemplate(), "Squatter", ZKPROP_KIND_INT32, 7, 1, "", 5);
        CreateDefRequest(GetSettingTemplate(), GetRequestTemplate());
    }

private:
    static DriverOptions NoOpening() {
        DriverOptions o;
        o.completeOpening = false;
        return o;
    }
};

TEST(RequestTemplate, AFailureRemovesTheListsItMadeAndPassesOn) {
    TestDevice device;
    try {
        // The constructor is expected to throw, so the line after it runs only if the failure was
        // swallowed.
        BrokenTemplateDriver driver(device);
        ADD_FAILURE() << "no failure";
    } catch (const zk::Ezk& e) {
        // The original error code must arrive unchanged after the cleanup. An exception of another
        // type would not be caught here and would fail the test through the framework.
        EXPECT_EQ(e.getErrorCode(), -2022);
    }
    // The derived constructor never finished, but its TestDriver base did, so unwinding runs the
    // base destructor, and that is what gives the device back.
    EXPECT_FALSE(device.inUse) << "the driver part was destroyed and released the device";
    // No list under the device's name may remain below the root.
    EXPECT_EQ(Named(prop::kRoot, "TD000001"), prop::kInvalid);
}

TEST(BufferPartTemplate, EntriesAtTheirPositions) {
    TestDevice device;
    TestDriver driver(device);
    const Handle part = driver.GetBufferPartTemplate();
    EXPECT_EQ(prop::Flags(part), 1u);
    struct Row {
        const char* name;
        int32_t kind;
        uint32_t flags;
    };
    // Row order is position order. The five channel entries from "ChannelDesc" to "ChannelOffset"
    // have 69, which is 64 more than the 5 of the others, and "SourceID" after them is back to 5.
    const Row rows[] = {
        {"Address", ZKPROP_KIND_POINTER, 5},
        {"DataSize", ZKPROP_KIND_INT64, 5},
        {"DataType", ZKPROP_KIND_INT64, 5},
        {"PixelFormat", ZKPROP_KIND_INT32, 5},
        {"Width", ZKPROP_KIND_INT64, 5},
        {"Height", ZKPROP_KIND_INT64, 5},
        {"OffsetX", ZKPROP_KIND_INT64, 5},
        {"OffsetY", ZKPROP_KIND_INT64, 5},
        {"PaddingX", ZKPROP_KIND_INT64, 5},
        {"BytesPerPixel", ZKPROP_KIND_INT64, 5},
        {"BayerMosaicParity", ZKPROP_KIND_INT64, 5},
        {"ChannelCount", ZKPROP_KIND_INT64, 5},
        {"ChannelDesc", ZKPROP_KIND_TEXT, 69},
        {"PixelPitch", ZKPROP_KIND_INT64, 69},
        {"LinePitch", ZKPROP_KIND_INT64, 69},
        {"ChannelBitDepth", ZKPROP_KIND_INT64, 69},
        {"ChannelOffset", ZKPROP_KIND_INT64, 69},
        {"SourceID", ZKPROP_KIND_INT64, 5},
    };
    for (uint16_t i = 0; i < 18; ++i) {
        const Handle h = Child(part, i);
        EXPECT_EQ(prop::Name(h), rows[i].name) << i;
        EXPECT_EQ(prop::Type(h), ZKPROP_TYPE_PROPERTY | rows[i].kind) << rows[i].name;
        EXPECT_EQ(prop::Flags(h), rows[i].flags) << rows[i].name;
    }
    // The entry is an integer of 64 bits. The text comes from its translation table, whose last
    // row is checked below.
    EXPECT_EQ(prop::ReadText(Child(part, 2)), "2DImage");
    EXPECT_EQ(prop::ReadText(Child(part, 10)), "Undefined");
    EXPECT_EQ(prop::ReadInt64(Child(part, 11)), 1);
    EXPECT_EQ(prop::TranslationTable(Child(part, 2)).back(),
              (std::pair<std::string, int64_t>{"JPEG2000", 1001}));
    EXPECT_EQ(prop::TranslationTable(Child(part, 3)).size(), 28u);
}

TEST(ImageBufferTemplate, EntriesAndPixelFormatNames) {
    TestDevice device;
    TestDriver driver(device);
    const Handle image = driver.GetImageBufferTemplate();
    const char* const names[] = {"MemoryMode",
                                 "Data",
                                 "Size",
                                 "Footer",
                                 "FooterSize",
                                 "WidthTotal",
                                 "HeightTotal",
                                 "Width",
                                 "Height",
                                 "OffsetX",
                                 "OffsetY",
                                 "PixelFormat",
                                 "BytesPerPixel",
                                 "BayerMosaicParity",
                                 "ChannelCount",
                                 "ChannelDesc",
                                 "PixelPitch",
                                 "LinePitch",
                                 "ChannelBitDepth",
                                 "ChannelOffset"};
    for (uint16_t i = 0; i < 20; ++i)
        EXPECT_EQ(prop::Name(Child(image, i)), names[i]) << i;
    // The same five channel entries as in the buffer part template, here at positions 15 to 19,
    // with the same flags.
    for (const uint16_t perChannel : {15, 16, 17, 18, 19})
        EXPECT_EQ(prop::Flags(Child(image, perChannel)), 69u) << names[perChannel];
    const auto formats = prop::TranslationTable(Child(image, 11));
    ASSERT_EQ(formats.size(), 28u);
    EXPECT_EQ(formats.front(), (std::pair<std::string, int64_t>{"Raw", 0}));
    // The order of the table is not the order of the values: index 4 holds 28, while the last row
    // holds 12. Code that used an index as a value would pick the wrong format.
    EXPECT_EQ(formats[4], (std::pair<std::string, int64_t>{"Mono12Packed_V1", 28}));
    EXPECT_EQ(formats.back(), (std::pair<std::string, int64_t>{"YUV422Planar", 12}));
    // The size check cannot show which values are left out, because the values have gaps, so every
    // row is checked for the two excluded ones.
    for (const auto& [name, value] : formats) {
        EXPECT_NE(value, 10) << "YUV444Planar is not offered";
        EXPECT_NE(value, 11) << "Mono32 is not offered";
    }
    EXPECT_EQ(prop::ReadText(Child(image, 0)), "Auto");
    EXPECT_EQ(prop::ReadText(Child(image, 13)), "Undefined");
    EXPECT_EQ(prop::ReadInt(Child(image, 14)), 1);
}

} // namespace
