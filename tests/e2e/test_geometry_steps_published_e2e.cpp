// What the geometry and reformatting steps publish in the base setting, as
// a new driver object shows it: one row per property with its position,
// kind, creation flags, value count, entries in order, limits, default,
// visibility, representation and the start of its documentation; the lists
// at their positions; the handler methods in the driver's callbacks.
#include "GeometryStepsE2E.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace geometrye2e;

using Entries = std::vector<std::pair<std::string, int64_t>>;

// Both tables hold the same pairs in a different order. Entries are compared as vectors, so a row
// must name the one whose order matches the published property.
const Entries kOnOff = {{"On", 1}, {"Off", 0}};
const Entries kOffOn = {{"Off", 0}, {"On", 1}};
const Entries kMirrorModes = {{"Off", 0}, {"TopDown", 1}, {"LeftRight", 2}};
// A marker that is copied into the rows unchanged, so comparing it with != is exact. It lies far
// outside the int32 range and cannot be mistaken for a limit of an integer property.
constexpr double kNoLimit = -1e300;

// The rows are filled by aggregate initialisation, so the order of these fields is the order of
// the columns in Table(). A field inserted in the middle shifts the columns after it.
struct Published {
    std::string path; // below the base setting
    // Compared with the low 16 bits of the property's handle, that is, its place within the parent
    // list and not within this table.
    uint16_t position;
    int32_t kind;
    // Sums of single bits: 23 is 7 + 16, 39 is 7 + 32, 71 is 7 + 64 and 279 is 7 + 16 + 256. The
    // test masks the published flags with these same bits, so a new bit used here must be added to
    // that mask too.
    uint32_t flags; // as created (7 plus the hidden flag 16 and the stored bits)
    int64_t count;
    Entries entries;
    // Both limits are skipped when the minimum is kNoLimit, so the maximum of 0 in such rows is
    // only a filler.
    double minimum, maximum; // kNoLimit: not checked
    // A double for integer properties as well: every int32 value, 2147483647 included, is exact in
    // a double, so one column serves both kinds. For enumerations it is the value of the entry,
    // not its index.
    double defaultValue;
    int32_t visibility;        // -1: not set
    int32_t representation;    // -1: not set
    const char* documentation; // its beginning
};

// These prefixes are strings built during static initialisation. Table() is called from the test
// body, when they are ready; calling it from another namespace-scope initialiser could find them
// still empty.
const std::string M = "ImageProcessing/Mirror/";
const std::string D = "ImageDestination/";
const std::string R = "ImageProcessing/Rotation/";
const std::string S = "ImageProcessing/ChannelSplit/";
const std::string F = "ImageProcessing/FormatReinterpreter/";
const std::string P = "ImageProcessing/PolarizedDataExtraction/";
const std::string W = "ImageProcessing/WatermarkGenerator/";

// Builds the expectations anew on each call. Paths are relative to the base setting, and the test
// puts the common prefix in front.
std::vector<Published> Table() {
    constexpr int32_t I = ZKPROP_KIND_INT32, Dbl = ZKPROP_KIND_DOUBLE;
    // The upper 16 bits go with the source format and the lower 16 bits with the target.
    // Mono12_To_RGB121212Packed is 0x7000E: 7 appears in both halves of Mono12_To_Mono12, and 0xE
    // is 14, the value of RGB121212Packed. The default 0x10009 is therefore Mono8_To_RGB888Packed,
    // the second entry and not the first.
    const Entries reinterpreterModes = {{"Mono8_To_Mono8", 0x10001},
                                        {"Mono8_To_RGB888Packed", 0x10009},
                                        {"Mono8_To_BGR888Packed", 0x10016},
                                        {"Mono10_To_Mono10", 0x60006},
                                        {"Mono10_To_RGB101010Packed", 0x6000D},
                                        {"Mono12_To_Mono12", 0x70007},
                                        {"Mono12_To_RGB121212Packed", 0x7000E},
                                        {"Mono14_To_Mono14", 0x80008},
                                        {"Mono14_To_RGB141414Packed", 0x8000F},
                                        {"Mono16_To_Mono16", 0x20002},
                                        {"Mono16_To_RGB161616Packed", 0x20010}};
    // The order is the published one and not ascending: DegreeOfPolarization (7) stands before
    // AngleOfPolarization (6). Sorting the entries by value would make the comparison fail.
    const Entries polarisationModes = {{"Vertical", 0},
                                       {"Horizontal", 1},
                                       {"ExtractSingle", 2},
                                       {"MinimumValue", 3},
                                       {"MeanValue", 4},
                                       {"2By2", 5},
                                       {"DegreeOfPolarization", 7},
                                       {"AngleOfPolarization", 6},
                                       {"PseudoColorRepresentation", 8}};
    // clang-format off
    return {
        {"ImageProcessing/MirrorMode", 8, I, 39 | 16, 1, kMirrorModes, kNoLimit, 0, 0, -1, -1, "This feature has been declared deprecated. Use the features grouped under the list 'Mirror'"},
        {M + "MirrorOperationMode", 0, I, 7, 1, {{"Global", 0}, {"ChannelBased", 1}}, kNoLimit, 0, 0, -1, -1, "When set to global, 'MirrorModeGlobal' will be applied to ALL channels"},
        {M + "MirrorModeGlobal", 1, I, 39, 1, kMirrorModes, kNoLimit, 0, 0, -1, -1, "Defines the global mirror mode to be applied to all channels"},
        {M + "MirrorChannels/Channel-0/MirrorMode", 0, I, 39, 1, kMirrorModes, kNoLimit, 0, 0, -1, -1, "Defines the mirror mode to be applied to this channel"},
        {M + "MirrorChannels/Channel-2/MirrorMode", 0, I, 39, 1, kMirrorModes, kNoLimit, 0, 0, -1, -1, "Defines the mirror mode to be applied to this channel"},
        {D + "ScalerMode", 1, I, 7, 1, kOffOn, kNoLimit, 0, 0, 1, -1, "Enables the scaling filter. zkORBEL/zkVETCH devices support downscaling"},
        {D + "ScalerInterpolationMode", 2, I, 7, 1, {{"NearestNeighbor", 0}, {"Linear", 1}, {"Cubic", 2}}, kNoLimit, 0, 0, 1, -1, "The interpolation mode will only be taken into account"},
        {D + "ScalerAoiEnable", 3, I, 7, 1, kOffOn, kNoLimit, 0, 0, 1, -1, "Enable/Disable selecting an AOI to scale from"},
        {D + "ScalerAoi/X", 0, I, 7, 1, {}, 0, 10000, 0, 1, -1, "The X-offset of the AOI used to scale from"},
        {D + "ScalerAoi/Y", 1, I, 7, 1, {}, 0, 10000, 0, 1, -1, "The Y-offset of the AOI used to scale from"},
        {D + "ScalerAoi/W", 2, I, 7, 1, {}, 4, 10000, 320, 1, -1, "The width of the AOI used to scale from"},
        {D + "ScalerAoi/H", 3, I, 7, 1, {}, 4, 10000, 240, 1, -1, "The height of the AOI used to scale from"},
        {D + "ImageWidth", 5, I, 7, 1, {}, 64, 2147483647, 640, 1, -1, "The desired width of the image after the scaling process"},
        {D + "ImageHeight", 6, I, 7, 1, {}, 48, 2147483647, 480, 1, -1, "The desired height of the image after the scaling process"},
        {R + "RotationEnable", 0, I, 7, 1, kOffOn, kNoLimit, 0, 0, -1, 3, "Enables the filter"},
        {R + "RotationAngle", 1, Dbl, 7 | 16, 1, {}, 0, 360, 90, -1, -1, "Defines the desired rotation value in degrees (counterclockwise)"},
        {S + "ChannelSplitEnable", 0, I, 7, 1, kOnOff, kNoLimit, 0, 0, 1, 3, "Enables the filter"},
        {S + "ChannelSplitMode", 1, I, 23, 1, {{"Vertical", 0}, {"Horizontal", 1}, {"ExtractSingle", 2}}, kNoLimit, 0, 0, 1, -1, "Defines the way the data will be processed. In 'Vertical' mode the channels"},
        {S + "ChannelSplitChannelIndex", 2, I, 23, 1, {}, 0, 3, 0, 1, -1, "If 'ChannelSplitMode' is set to 'ExtractSingle' this property"},
        {S + "ChannelSplitDeinterlaceEnable", 3, I, 7, 1, kOnOff, kNoLimit, 0, 0, 1, 3, "Enables deinterlacing within this filter."},
        {F + "FormatReinterpreterEnable", 0, I, 7, 1, kOffOn, kNoLimit, 0, 0, -1, 3, "When this feature is enabled the buffer format will be treated"},
        {F + "FormatReinterpreterMode", 1, I, 7, 1, reinterpreterModes, kNoLimit, 0x10009, 0x10009, -1, -1, "Defines the way the pixel data shall be reinterpreted."},
        {F + "FormatReinterpreterBayerMosaicParity", 2, I, 23, 1, {{"Undefined", -1}, {"Green-red", 0}, {"Red-green", 1}, {"Blue-green", 2}, {"Green-blue", 3}}, kNoLimit, 0, 0, -1, -1, "Defines the new Bayer parity to attach to the buffer."},
        {P + "PolarizedDataExtractionEnable", 0, I, 7, 1, kOnOff, kNoLimit, 0, 0, 1, 3, "Enables the filter"},
        {P + "PolarizedDataExtractionMode", 1, I, 23, 1, polarisationModes, kNoLimit, 0, 0, 1, -1, "Defines the way the data will be processed. In 'Vertical' mode the channels will be re-arranged one after the other thus the resulting image will have a reduced width"},
        {P + "PolarizedDataExtractionWindowWidth", 2, I, 23, 1, {}, 1, 4, 2, 1, -1, "Defines the width of the window to be considered as a single region."},
        {P + "PolarizedDataExtractionWindowHeight", 3, I, 23, 1, {}, 1, 4, 2, 1, -1, "Defines the height of the window to be considered as a single region."},
        {P + "PolarizedDataExtractionChannelIndex", 4, I, 279, 1, {}, 0, 3, 0, 1, -1, "If 'PolarizedDataExtractionMode' is set to 'ExtractSingle' this property will define which pixel"},
        {P + "PolarizedDataExtractionInterpolationMode", 5, I, 23, 1, {{"Off", 0}, {"Linear", 1}}, kNoLimit, 0, 0, 1, -1, "Defines the interpolation mode for the data extraction."},
        {P + "PolarizedDataExtractionLowerLimit", 6, I, 23, 1, {}, 0, 65535, 0, 1, -1, "If 'PolarizedDataExtractionMode' is set to 'MeanValue' this property will define the minimum"},
        {P + "PolarizedDataExtractionUpperLimit", 7, I, 23, 1, {}, 0, 65535, 255, 1, -1, "If 'PolarizedDataExtractionMode' is set to 'MeanValue' this property will define the maximum"},
        {W + "WatermarkEnable", 0, I, 7, 1, kOnOff, kNoLimit, 0, 0, 1, 3, "Enables the filter"},
        {W + "WatermarkLayout", 1, I, 7, 1, {{"Cross-hair", 0}}, kNoLimit, 0, 0, 1, -1, "Allows the selection of the layout for the watermark"},
        {W + "WatermarkPositionMode", 2, I, 7, 1, {{"Centered", 0}, {"User", 1}}, kNoLimit, 0, 0, 1, -1, "Allows the selection of the position for the watermark"},
        {W + "WatermarkPositionUserX", 3, I, 7, 1, {}, 0, 2147483647, 0, 1, -1, "When 'WatermarkPositionMode' is set to 'User' this property defines the X-position"},
        {W + "WatermarkPositionUserY", 4, I, 7, 1, {}, 0, 2147483647, 0, 1, -1, "When 'WatermarkPositionMode' is set to 'User' this property defines the Y-position"},
        {W + "WatermarkColorMode", 5, I, 7, 1, {{"Standard", 0}, {"Inverted", 1}, {"User", 2}}, kNoLimit, 0, 0, 1, -1, "This property defines how the watermark is generated. 'Standard' will add 25%"},
        {W + "WatermarkColorUser", 6, I, 71, 4, {}, 0, 65535, 0, 1, -1, "This property defines a custom intensity per channel for the watermark."},
        {W + "WatermarkThicknessMode", 7, I, 7, 1, {{"Standard", 0}, {"User", 1}}, kNoLimit, 0, 0, 1, -1, "Allows the selection of the thickness for the watermark"},
        {W + "WatermarkThicknessUser", 8, I, 7, 1, {}, 1, 500, 1, 1, -1, "When 'WatermarkThicknessMode' is set to 'User' this property defines the thickness"},
    };
    // clang-format on
}

// The defaults are read as the current values of the opened device. Writing a setting before the
// loop would make the row of that property, or of one that depends on it, fail.
TEST_F(StepsThroughTheExports, TheStepsPublishTheirPropertiesAsSpecified) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, 64, 8);
    ASSERT_TRUE(device);
    const std::string base = "ImagingSubsystem/Setting/Base/";
    const std::vector<Published> table = Table();
    for (const Published& row : table) {
        SCOPED_TRACE(row.path);
        // Find reports an absent path as kInvalid. The check is fatal, since the queries below
        // need a valid handle, so the first missing property ends the whole test and later rows
        // are not examined. The other checks let the loop go on and report several differences in
        // one run.
        const zkhost::Handle h = device->Find(base + row.path);
        ASSERT_NE(h, prop::kInvalid) << "not published";
        // The low 16 bits of a handle are the position in its list. For example, ScalerAoi/H must
        // end in 3.
        EXPECT_EQ(h & 0xFFFFu, row.position) << "position";
        // The mask clears the upper 16 bits of the type, so only the kind in the lower half takes
        // part.
        EXPECT_EQ(prop::Type(h) & ~0xFFFF0000, row.kind) << "kind";
        // Only the bits the table describes are compared; another bit in the published flags does
        // not fail the row. Readable, writable and 4 together are the 7 contained in each row.
        EXPECT_EQ(prop::Flags(h) & (ZKPROP_FLAG_READABLE | ZKPROP_FLAG_WRITABLE | 4 | 16 | 32 | 64 | 256),
                  row.flags)
            << "flags";
        // One for each row but WatermarkColorUser, which holds four values, one per channel.
        EXPECT_EQ(prop::ValueCount(h), row.count) << "value count";
        // Names, values and order must all agree. A row with {} demands that the property has no
        // entries at all, so a plain number that gains a translation table is noticed.
        EXPECT_EQ(prop::TranslationTable(h), row.entries) << "entries";
        // Rows without limits skip the reads altogether, so limits that such a property does
        // publish go unnoticed.
        if (row.minimum != kNoLimit) {
            EXPECT_DOUBLE_EQ(prop::ReadDouble(h, ZKPROP_INDEX_MIN), row.minimum) << "minimum";
            EXPECT_DOUBLE_EQ(prop::ReadDouble(h, ZKPROP_INDEX_MAX), row.maximum) << "maximum";
        }
        EXPECT_DOUBLE_EQ(prop::ReadDouble(h), row.defaultValue) << "default";
        // With -1 nothing is compared. The row then does not prove that the property has no
        // visibility; the same holds for the representation below.
        if (row.visibility >= 0) {
            EXPECT_EQ(prop::Query(h, ZKPROP_QUERY_VISIBILITY).v.i32, row.visibility) << "visibility";
        }
        if (row.representation >= 0) {
            EXPECT_EQ(prop::Query(h, ZKPROP_QUERY_REPRESENTATION).v.i32, row.representation)
                << "representation";
        }
        // rfind with start position 0 can match only at the very beginning, so this is a prefix
        // test: 0 when the text starts with the expected words, npos otherwise. The full text is
        // printed because the table holds just its start.
        EXPECT_EQ(prop::QueryText(h, ZKPROP_QUERY_DOC).rfind(row.documentation, 0), 0u)
            << "documentation: " << prop::QueryText(h, ZKPROP_QUERY_DOC);
    }

    // Lists have no value, limits or entries, so they get a shorter row of their own than the
    // properties.
    struct List {
        std::string path;
        uint16_t position;
        const char* documentation;
    };
    // The positions continue those of the property table: ScalerAoi at 4 fits between
    // ScalerAoiEnable at 3 and ImageWidth at 5, and Mirror at 9 follows the old MirrorMode at 8.
    // The empty text for ScalerAoi matches any documentation, so that row checks only presence,
    // kind and position.
    for (const List& l :
         {List{"ImageProcessing/FormatReinterpreter", 1, "This filter will allow pixel data to be"},
          List{"ImageProcessing/PolarizedDataExtraction", 7, "Features of this filter will allow to extract"},
          List{"ImageProcessing/Mirror", 9, "Features of this filter will allow to flip channels"},
          List{"ImageProcessing/Mirror/MirrorChannels", 2, "Contains features that can be configured"},
          List{"ImageProcessing/Mirror/MirrorChannels/Channel-1", 1,
               "Parameters in this list will be applied to the GREEN channel for RGB images or the U "
               "channel for YUV images"},
          List{"ImageProcessing/ChannelSplit", 24, "Features of this filter will allow to re-arrange"},
          List{"ImageProcessing/WatermarkGenerator", 25, "Features of this filter will allow to add a"},
          List{"ImageProcessing/Rotation", 26, "Features of this filter will allow to rotate the image"},
          List{"ImageDestination/ScalerAoi", 4, ""}}) {
        SCOPED_TRACE(l.path);
        const zkhost::Handle h = device->Find(base + l.path);
        ASSERT_NE(h, prop::kInvalid) << "not published";
        // A property published under the same path would also be found, so the kind of node is
        // checked separately.
        EXPECT_TRUE(prop::IsList(h));
        EXPECT_EQ(h & 0xFFFFu, l.position) << "position";
        EXPECT_EQ(prop::QueryText(h, ZKPROP_QUERY_DOC).rfind(l.documentation, 0), 0u)
            << "documentation: " << prop::QueryText(h, ZKPROP_QUERY_DOC);
    }

    std::vector<std::string> methods;
    // The callbacks are not below the device's own tree. They hang in a second tree under the root
    // handle, whose name is the device tree's name with "Invisible" appended, so the name is
    // derived from the opened device.
    const zkhost::Handle invisible =
        prop::Find(ZKPROP_ROOT_HANDLE, prop::Name(device->TreeRoot()) + "Invisible", 1);
    ASSERT_NE(invisible, prop::kInvalid);
    const zkhost::Handle callbacks = prop::Find(invisible, "Callbacks", 1);
    ASSERT_NE(callbacks, prop::kInvalid);
    // The names are collected once, and the loop below searches them for each handler.
    for (const zkhost::Handle m : prop::Children(callbacks))
        methods.push_back(prop::Name(m));
    // The names are compared whole, so the part after the @ must match as well. Only membership is
    // tested: further callbacks or another order do not fail the test.
    for (const char* name :
         {"MirrorOperationModeHandler@ii", "ScalerModeChangedHandler@ii", "RotationPropHandler@ii",
          "ChannelSplitPropertyChangedHandler@ii", "FormatReinterpreterPropertyChangedHandler@ii",
          "PolarizedDataExtractionPropertyChangedHandler@ii",
          "PolarizedDataExtractionWindowChangedHandler@ii", "WatermarkPropHandler@ii"})
        EXPECT_NE(std::find(methods.begin(), methods.end(), name), methods.end())
            << name << " is not in Callbacks";
}

} // namespace
