// The format reinterpreter: every mode on its own format and on a foreign
// one, the parity values, the relabelled geometry and the width attribute;
// the pixel bytes never move.
#include "ColourFilterFixture.h"

#include "filters/FltFormatReinterpreter.h"

#include <optional>
#include <string>

namespace {

using namespace colourtest;
using R = zk::CFltFormatReinterpreter;

// One table row: an image with its attributes, the filter settings, and the state expected
// afterwards. Failure rows repeat the old format, width and attributes as the expected state,
// since a refused image must stay as it was.
struct ReinterpretCase {
    const char* guards;
    int format, width, height;
    uint32_t mode;
    // The setting, not the attribute: -1 removes the Bayer attribute, 0 to 3 set it, and 7 leaves
    // it alone, as the rows below show.
    int32_t parity;
    // An empty optional means that the attribute is not set before the run. This differs from 0,
    // which is a valid parity.
    std::optional<int> parityBefore, reportedWidthBefore;
    int32_t result;
    int formatAfter, widthAfter;
    std::optional<int> parityAfter, reportedWidthAfter;
    // Null on rows that should succeed; the log is then not examined.
    const char* message; // a text the log must hold (failures)
};

class FormatReinterpreter : public FilterFixture {};

// Runs each mode on a small image and checks the layout's description and its bytes separately,
// because the filter is to change the description alone.
TEST_F(FormatReinterpreter, ModesParitiesAndGeometry) {
    const auto none = std::nullopt;
    // Three mono samples become one RGB pixel, so widths are divided by 3 and the rest is dropped:
    // 1000 gives 333 pixels, which use 999 samples of the line. A reported width of -4 gives -1
    // and not -2. A width of 2 would give 0 and is refused instead.
    const ReinterpretCase cases[] = {
        {"Mono8 to RGB888Packed: a third of the width, the pitch kept, the parity gone", zk::ibpfMono8, 1920,
         3, R::Mono8_To_RGB888Packed, 1, 2, 1920, zk::iprApplied, zk::ibpfRGB888Packed, 640, none, 640,
         nullptr},
        {"the reported width truncates toward zero", zk::ibpfMono8, 30, 2, R::Mono8_To_BGR888Packed, -1, none,
         -4, zk::iprApplied, zk::ibpfBGR888Packed, 10, none, -1, nullptr},
        {"a width of 1000 leaves the last byte of a line out", zk::ibpfMono8, 1000, 3,
         R::Mono8_To_RGB888Packed, -1, none, none, zk::iprApplied, zk::ibpfRGB888Packed, 333, none, none,
         nullptr},
        {"Mono10 to RGB101010Packed", zk::ibpfMono10, 9, 5, R::Mono10_To_RGB101010Packed, 0, 3, none,
         zk::iprApplied, zk::ibpfRGB101010Packed, 3, none, none, nullptr},
        {"Mono12 to RGB121212Packed", zk::ibpfMono12, 7, 3, R::Mono12_To_RGB121212Packed, 0, none, none,
         zk::iprApplied, zk::ibpfRGB121212Packed, 2, none, none, nullptr},
        {"Mono14 to RGB141414Packed", zk::ibpfMono14, 6, 1, R::Mono14_To_RGB141414Packed, 0, none, none,
         zk::iprApplied, zk::ibpfRGB141414Packed, 2, none, none, nullptr},
        {"Mono16 to RGB161616Packed", zk::ibpfMono16, 3, 3, R::Mono16_To_RGB161616Packed, 0, none, none,
         zk::iprApplied, zk::ibpfRGB161616Packed, 1, none, none, nullptr},
        {"parity Undefined removes the Bayer attribute", zk::ibpfMono12, 4, 4, R::Mono12_To_Mono12, -1, 1,
         none, zk::iprApplied, zk::ibpfMono12, 4, none, none, nullptr},
        {"parity 2 is added to a layout without one", zk::ibpfMono8, 5, 3, R::Mono8_To_Mono8, 2, none, none,
         zk::iprApplied, zk::ibpfMono8, 5, 2, none, nullptr},
        {"a parity replaces the old one", zk::ibpfMono16, 5, 3, R::Mono16_To_Mono16, 3, 0, none,
         zk::iprApplied, zk::ibpfMono16, 5, 3, none, nullptr},
        {"parity 7 leaves the layout as it is", zk::ibpfMono10, 5, 3, R::Mono10_To_Mono10, 7, 1, 77,
         zk::iprApplied, zk::ibpfMono10, 5, 1, 77, nullptr},
        {"Mono14 parity attach", zk::ibpfMono14, 1, 1, R::Mono14_To_Mono14, 0, none, none, zk::iprApplied,
         zk::ibpfMono14, 1, 0, none, nullptr},
        {"a mode of another format fails and names both", zk::ibpfMono16, 12, 2, R::Mono8_To_RGB888Packed, 0,
         1, none, zk::iprFailed, zk::ibpfMono16, 12, 1, none,
         "Unsupported mode(Mono8 to RGB888Packed) for filter 'FormatReinterpreter' while dealing with format "
         "'ibpfMono16'"},
        {"Mono10_To_Mono10 on Mono8", zk::ibpfMono8, 4, 2, R::Mono10_To_Mono10, 1, none, none, zk::iprFailed,
         zk::ibpfMono8, 4, none, none,
         "Unsupported mode(Mono10 to Mono10) for filter 'FormatReinterpreter' while dealing with format "
         "'ibpfMono8'"},
        {"a mode that names no format fails without a crash", zk::ibpfMono8, 4, 2, 0x10063, 1, none, none,
         zk::iprFailed, zk::ibpfMono8, 4, none, none,
         "Unsupported mode(Mono8 to 99) for filter 'FormatReinterpreter' while dealing with format "
         "'ibpfMono8'"},
        {"an image narrower than one RGB pixel is refused, not made 0 wide", zk::ibpfMono8, 2, 3,
         R::Mono8_To_RGB888Packed, 0, 1, none, zk::iprFailed, zk::ibpfMono8, 2, 1, none,
         "holds no RGB pixel"},
    };
    for (const ReinterpretCase& c : cases) {
        SCOPED_TRACE(c.guards);
        auto image = Image(c.format, c.width, c.height);
        const std::vector<uint8_t> bytes = Pattern8(image->GetDataSize());
        std::memcpy(image->GetBufferPointer(), bytes.data(), bytes.size());
        // Pitch and buffer address are noted before the run. The pitch cannot be worked out from
        // the new width: 333 RGB pixels of 3 bytes make 999 bytes, while the line still has at
        // least 1000.
        const int pitch = image->GetLinePitch(0);
        const uint8_t* data = image->GetBufferPointer();
        // Attribute 0 carries the Bayer parity and attribute 3 the reported width. Both are set
        // only where the row has a value, so that the filter also meets layouts without them.
        if (c.parityBefore)
            image->SetAttribute(0, *c.parityBefore);
        if (c.reportedWidthBefore)
            image->SetAttribute(3, *c.reportedWidthBefore);
        // A new filter for each row keeps mode and parity settings from leaking into the next one.
        zk::CFltFormatReinterpreter filter;
        filter.SetActive(true);
        filter.mode = c.mode;
        filter.bayerParity = c.parity;
        int32_t result = 0;
        log_.Start();
        // The same image pointer is expected on failure too. Only the result code tells the two
        // outcomes apart, so a caller cannot detect a refusal from the returned pointer.
        EXPECT_EQ(Run(filter, image.get(), result), image.get());
        EXPECT_EQ(result, c.result);
        // A search for part of the text, so a log with further output or a prefix still passes.
        // The expected messages name the mode and the image's format, which lets a user see the
        // mismatch.
        if (c.message) {
            EXPECT_NE(log_.Text().find(c.message), std::string::npos) << log_.Text();
        }
        EXPECT_EQ(image->GetPixelFormat(), c.formatAfter);
        EXPECT_EQ(image->GetWidth(), c.widthAfter);
        EXPECT_EQ(image->GetHeight(), c.height);
        // The channel count is read after the run, when the layout may already have its new
        // format; each of its channels must show the pitch the mono image had.
        for (int ch = 0; ch < image->GetLayoutChannelCount(); ++ch)
            EXPECT_EQ(image->GetLinePitch(ch), pitch) << "a line keeps its byte length";
        EXPECT_EQ(image->GetBufferPointer(), data) << "the buffer stays";
        // Compares the full data size recorded before the run, including samples that the narrower
        // RGB width no longer covers.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image->GetBufferPointer())) << "no byte moves";
        int value = 0;
        // The return value says whether the attribute exists, and this is compared first. The
        // number in value is looked at only when the row expects the attribute, so a leftover from
        // an earlier call cannot matter.
        EXPECT_EQ(image->GetAttribute(0, value), c.parityAfter.has_value());
        if (c.parityAfter) {
            EXPECT_EQ(value, *c.parityAfter);
        }
        // The reported width follows the same division as the real one when the format changes,
        // 1920 to 640, but stays at 77 when only the parity is handled. A layout that had none
        // must not gain one.
        EXPECT_EQ(image->GetAttribute(3, value), c.reportedWidthAfter.has_value());
        if (c.reportedWidthAfter) {
            EXPECT_EQ(value, *c.reportedWidthAfter);
        }
    }
}

// Pins the state of a filter that has just been built: inactive, with the mode Mono8 to
// RGB888Packed. Callers that set no mode depend on this default.
TEST_F(FormatReinterpreter, ConstructionAndFormats) {
    zk::CFltFormatReinterpreter filter;
    EXPECT_EQ(filter.GetName(), "FormatReinterpreter");
    EXPECT_FALSE(filter.IsActive());
    EXPECT_EQ(filter.mode, R::Mono8_To_RGB888Packed);
    EXPECT_FALSE(filter.SetActive(true)) << "in place: no output buffer";
    // Only unpacked mono formats are accepted as input. The RGB formats are results of the filter,
    // not sources, so an image that has already been converted is refused.
    EXPECT_EQ(filter.GetSupportedFormats(),
              (std::set<int>{zk::ibpfMono8, zk::ibpfMono10, zk::ibpfMono12, zk::ibpfMono14, zk::ibpfMono16}));
    auto rgb = Image(zk::ibpfRGB888Packed, 3, 3);
    int32_t result = 0;
    // An RGB image is outside the set above: the run reports failure, returns the image and leaves
    // its format unchanged, so it is not relabelled a second time.
    EXPECT_EQ(Run(filter, rgb.get(), result), rgb.get());
    EXPECT_EQ(result, zk::iprFailed);
    EXPECT_EQ(rgb->GetPixelFormat(), zk::ibpfRGB888Packed);
}

} // namespace
