// The two format-conversion steps in a running chain: "PixelFormat" in every
// setting, the destination and the acceptable formats it hands upstream,
// when each step converts, and what the internal step unpacks to for the
// formats a step downstream accepts, with the unpacked pixels checked
// against the packed bytes decoded here.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/EDriver.h"
#include "driver/ImageBuffer.h"
#include "driver/ImageLayout.h"
#include "driver/ProcHead.h"
#include "filters/FltFormatConvert.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/ImageFormatConvertFunc.h"
#include "imageproc/ImageProcessingSteps.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
using imageproctest::ImageSource;
namespace prop = zk::prop;

// A step at the mirror's key, between the two conversions, that accepts the
// formats it is given (in that order) as a processing step does, and
// records the format it is prepared for and the image that reaches it.
class Narrow : public zk::CFuncObj {
public:
    class CData : public CFuncObjData {};
    explicit Narrow(zk::CDriver* driver)
        : CFuncObj(driver, "Narrow") {}

    // Preparation runs from the back of the chain to the front. The format list must be in the
    // request before the base call, because the steps in front are prepared inside that call and
    // read it there.
    int32_t Prepare(zk::CProcHead* request) override {
        std::lock_guard<std::mutex> guard(lock);
        // With an empty list the request keeps the formats it arrived with, so Narrow puts no
        // restriction on the steps in front.
        if (!accepts.empty())
            request->GetChainData().acceptableFormats = accepts;
        // Returns before the base call, so the steps in front are not prepared and the recorded
        // format keeps its earlier value.
        if (failWith != 0)
            return failWith;
        if (const int32_t status = CFuncObj::Prepare(request); status != 0)
            return status;
        // Read after the base call, when the steps in front have entered the format they will
        // deliver.
        prepared = request->GetChainData().currentPixelFormat;
        return 0;
    }
    // Execution runs the other way, from front to back: the image is recorded first and then
    // handed to the next step. The inner block releases the lock before that call, so it is not
    // held while the later steps run.
    int32_t Execute(zk::CProcHead* request) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (const zk::CImageLayout2D* layout = request->GetImageLayout()) {
                executed = layout->GetPixelFormat();
                const unsigned char* data = layout->GetBufferPointer();
                // Copies the pixels, so the test can compare them after the chain has moved on
                // without going back to the request's buffer.
                bytes.assign(data, data + layout->GetDataSize());
                pitch = layout->GetLinePitch(0);
            }
        }
        return GetNext() ? GetNext()->Execute(request) : 0;
    }
    CFuncObjData* CreateData() override { return new CData(); }

    std::mutex lock;
    std::vector<int32_t> accepts;
    int32_t failWith = 0;
    // The start value -100 shows that Prepare has not yet got through. A later failing Prepare
    // does not reset it, so it then still holds the format of the last successful one.
    int32_t prepared = -100;
    int executed = -100;
    int pitch = 0;
    std::vector<unsigned char> bytes;
};

// Builds a chain from the real processing steps, with an ImageSource as the device and Narrow in
// the mirror's place, so a test can set the arriving format, the accepted formats and the
// destination independently.
class FormatConvertSteps : public ::testing::Test {
protected:
    FormatConvertSteps() {
        ChainOptions options;
        options.device = [this](zk::CDriver* d) {
            source_ = new ImageSource(d);
            return source_;
        };
        options.step = [this](zk::CDriver* d, int32_t key, zk::CFuncObj* buffer) -> zk::CFuncObj* {
            // Only the mirror's key is replaced. The other keys get the real step, including both
            // conversions under test.
            if (key == zk::cpMirror)
                return narrow_ = new Narrow(d);
            return zk::CreateImageProcessingStep(key, d, 0, buffer);
        };
        // The callbacks fill source_ and narrow_ while the driver is being constructed, so both
        // pointers are usable from here on.
        driver_ = std::make_unique<ChainDriver>(device_, options);
        app_ = std::make_unique<Application>(*driver_);
        // The cast gives null if another type of step stands at the key. The first test asserts
        // both pointers before the others rely on them.
        internal_ = dynamic_cast<zk::CImageFormatConvertFuncInternal*>(
            driver_->GetFuncObjects().at(zk::cpFormatConvertInternal));
        destination_ = dynamic_cast<zk::CImageFormatConvertFuncWithProperties*>(
            driver_->GetFuncObjects().at(zk::cpFormatConvert));
    }

    // Child 0 is the first entry of the image destination list, so this helper works only while
    // PixelFormat stands at that position. The first test checks the name.
    Handle PixelFormat(Handle setting) {
        return Child(Child(setting, zk::CDriver::kSettingImageDestination), 0);
    }
    // One capture; the request number.
    int32_t Capture() {
        // A negative result is an error, otherwise it is the request number. EXPECT is used
        // because the ASSERT macros cannot be used in a function that returns a value.
        const int32_t n = app_->Single();
        EXPECT_GE(n, 0) << prop::LastErrorText();
        EXPECT_EQ(app_->WaitFor(5000), n);
        return n;
    }
    // The cast is unchecked: the step must be one of the two conversions, and the request a valid
    // index into its data.
    static const zk::CFltFormatConvert& FilterOf(zk::CFuncObj* step, int32_t request) {
        return static_cast<zk::CImageFormatConvertFunc::CData*>(step->GetData(request))->filter;
    }

    // Members are destroyed in reverse order, so the application goes before the driver it refers
    // to, and the driver before the device.
    TestDevice device_;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
    // The raw pointers below only observe objects of the chain; the fixture does not delete them.
    ImageSource* source_ = nullptr;
    Narrow* narrow_ = nullptr;
    zk::CImageFormatConvertFuncInternal* internal_ = nullptr;
    zk::CImageFormatConvertFuncWithProperties* destination_ = nullptr;
};

TEST_F(FormatConvertSteps, PixelFormatStandsFirstInImageDestinationOfEverySetting) {
    ASSERT_NE(internal_, nullptr);
    ASSERT_NE(destination_, nullptr);
    EXPECT_EQ(internal_->GetName(), "FormatConvertInternal");
    EXPECT_EQ(destination_->GetName(), "FormatConvert");
    EXPECT_EQ(internal_->GetWorkLayouts().size(), 2u);

    const Handle base = PixelFormat(driver_->GetBaseSetting());
    EXPECT_EQ(prop::Name(base), "PixelFormat");
    EXPECT_EQ(FlagsOf(base) & 0xFF, 7u);
    EXPECT_EQ(prop::ReadInt(base), 0);
    EXPECT_EQ(prop::ReadText(base), "Auto");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(Doc(base).rfind("Defines the pixel format of the buffer as it will be delivered to the user "
                              "application.",
                              0),
              0u);
    EXPECT_NE(Doc(base).find("maybe even copy the original pixel data."), std::string::npos);

    // The entries in their order; the values are destination codes, not
    // buffer formats.
    const std::vector<std::pair<std::string, int64_t>> entries = {
        {"Auto", 0},
        {"Raw", 1},
        {"Mono8", 2},
        {"Mono10", 6},
        {"Mono12", 7},
        {"Mono12Packed_V1", 28},
        {"Mono12Packed_V2", 19},
        {"Mono14", 8},
        {"Mono16", 9},
        {"BGR888Packed", 22},
        {"BGR101010Packed_V2", 23},
        {"RGB888Packed", 10},
        {"RGB101010Packed", 14},
        {"RGB121212Packed", 15},
        {"RGB141414Packed", 16},
        {"RGB161616Packed", 17},
        {"RGBx888Packed", 3},
        {"RGB888Planar", 30},
        {"RGBx888Planar", 5},
        {"YUV411_UYYVYY_Packed", 29},
        {"YUV422Packed", 4},
        {"YUV422_UYVYPacked", 18},
        {"YUV422_10Packed", 20},
        {"YUV422_UYVY_10Packed", 21},
        {"YUV444_UYVPacked", 24},
        {"YUV444_UYV_10Packed", 25},
        {"YUV444Packed", 26},
        {"YUV444_10Packed", 27},
        {"YUV422Planar", 13},
    };
    // Compares texts, values and order together, so an added, missing or moved entry fails.
    EXPECT_EQ(prop::TranslationTable(base), entries);
    // Each entry names the buffer format its value stands for.
    for (const auto& [text, value] : entries) {
        // Auto and Raw have no buffer format name to compare. The others are translated first:
        // value 9 goes through ToBufferFormat, and the name of the result must be "Mono16".
        if (value < 2)
            continue;
        EXPECT_EQ(zk::CImageLayout2D::GetPixelFormatAsString_Stripped(
                      zk::CFuncObj::ToBufferFormat(static_cast<int32_t>(value))),
                  text);
    }

    // A derived setting carries it with its own value.
    uint32_t other = prop::kInvalid;
    driver_->CreateSettingBasedOn(other, "Other", "Base");
    const Handle derived = PixelFormat(other);
    EXPECT_EQ(prop::Name(derived), "PixelFormat");
    // 9 is the entry value of Mono16. Writing it to the derived setting must leave the base at 0,
    // which is Auto.
    prop::WriteInt(derived, 9);
    EXPECT_EQ(prop::ReadInt(base), 0) << "the base setting changed with the derived one";
    EXPECT_EQ(prop::TranslationTable(derived), entries);
}

// What "FormatConvert" hands upstream, and whether it converts.
TEST_F(FormatConvertSteps, TheDestinationAndTheAcceptableFormatsReachTheDevice) {
    struct Row {
        const char* entry;
        int arriving;
        // The buffer format expected at the device, which is not the number stored in the
        // property.
        int32_t destination;
        int32_t result;
        const char* fault;
    };
    const Row rows[] = {
        {"Auto", zk::ibpfMono8, zk::ibpfAuto, zk::iprNotActive, "Auto converted or asked for a format"},
        {"Raw", zk::ibpfYUV422Packed, zk::ibpfRaw, zk::iprNotActive, "Raw converted"},
        {"Mono16", zk::ibpfMono8, zk::ibpfMono16, zk::iprApplied, "Mono16 taken as its entry value 9"},
        {"YUV422Planar", zk::ibpfMono8, zk::ibpfYUV422Planar, zk::iprApplied,
         "YUV422Planar taken as its entry value 13"},
        {"RGB888Packed", zk::ibpfRGB888Packed, zk::ibpfRGB888Packed, zk::iprNotActive,
         "a format that arrives as wanted was converted"},
        {"Mono8", zk::ibpfRGB888Packed, zk::ibpfMono8, zk::iprApplied, "a needed conversion did not run"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        prop::WriteString(PixelFormat(driver_->GetBaseSetting()), row.entry);
        // Both the setting and the arriving format are in place before the capture, because the
        // chain reads them while it handles the request.
        source_->format = row.arriving;
        const int32_t n = Capture();
        EXPECT_EQ(source_->destination, row.destination);
        // The list is the filter's whole preference list for the wanted
        // format (for Auto the one without a preferred format).
        zk::CFltFormatConvert reference(nullptr);
        const std::vector<int>& preference = reference.GetFormatPreferenceList(
            row.destination == zk::ibpfAuto ? zk::ibpfRaw : row.destination);
        // The vectors are compared element by element, so the order of preference counts as well
        // as the content.
        EXPECT_EQ(source_->acceptable, std::vector<int32_t>(preference.begin(), preference.end()));
        EXPECT_EQ(app_->ProcessingResult(n, "FormatConvert"), row.result);
        // Narrow's list stays empty in this test, so the internal step has to stay idle in each
        // row and the result above belongs to "FormatConvert" alone.
        EXPECT_EQ(app_->ProcessingResult(n, "FormatConvertInternal"), zk::iprNotActive);
        const Handle image = app_->ImageList(n);
        // The delivered buffer has the destination format only after a conversion. With Raw and an
        // arriving YUV422Packed image it must still be YUV422Packed.
        EXPECT_EQ(prop::ReadInt(Child(image, zk::CImageBuffer::kPixelFormat)),
                  row.result == zk::iprApplied ? row.destination : row.arriving);
        EXPECT_EQ(app_->Unlock(n), 0);
    }
}

// The packed 12-bit values of a line of `width` pixels: the GigE layout (V2)
// keeps the high 8 bits in their own bytes, the PFNC one (V1) packs LSB first.
std::vector<int> Unpack12(const unsigned char* p, int width, bool v2) {
    std::vector<int> values;
    // Two pixels share three bytes. An odd width would still read the whole last group and return
    // one value more than the width.
    for (int x = 0; x < width; x += 2, p += 3) {
        // The middle byte holds the low 4 bits of both pixels. Bytes AB 21 CD (hex) give AB1 and
        // CD2.
        if (v2) {
            values.push_back(p[0] << 4 | (p[1] & 0xF));
            values.push_back(p[2] << 4 | p[1] >> 4);
        } else {
            // Here the first pixel takes its high 4 bits from the low half of the middle byte. The
            // same bytes AB 21 CD give 1AB and CD2.
            values.push_back(p[0] | (p[1] & 0xF) << 8);
            values.push_back(p[1] >> 4 | p[2] << 4);
        }
    }
    return values;
}

TEST_F(FormatConvertSteps, TheInternalStepUnpacksOnlyWhatNoStepDownstreamAccepts) {
    struct Row {
        int arriving;
        // What Narrow announces as acceptable, in this order. It stands behind the internal step,
        // so this list decides whether that step has to unpack.
        std::vector<int32_t> accepted;
        int expected; // the format the step downstream gets
        const char* fault;
    };
    const Row rows[] = {
        {zk::ibpfMono12Packed_V2,
         {zk::ibpfMono16, zk::ibpfMono12},
         zk::ibpfMono12,
         "Mono12 not preferred whatever the list's order"},
        {zk::ibpfMono12Packed_V2, {zk::ibpfMono16}, zk::ibpfMono16, "Mono16 not taken as the last candidate"},
        {zk::ibpfMono12Packed_V1,
         {zk::ibpfMono8, zk::ibpfMono14},
         zk::ibpfMono14,
         "the PFNC packing not unpacked"},
        {zk::ibpfMono12Packed_V2,
         {zk::ibpfMono8, zk::ibpfRGB888Packed},
         zk::ibpfMono12Packed_V2,
         "unpacked into a format nobody asked for"},
        {zk::ibpfMono12Packed_V2,
         {zk::ibpfMono12Packed_V2, zk::ibpfMono12},
         zk::ibpfMono12Packed_V2,
         "unpacked although the packed data is accepted"},
        {zk::ibpfBGR101010Packed_V2,
         {zk::ibpfRGB161616Packed, zk::ibpfRGB121212Packed},
         zk::ibpfRGB121212Packed,
         "the 10-bit packing not unpacked to the first candidate"},
        {zk::ibpfMono8, {zk::ibpfMono16}, zk::ibpfMono8, "an unpacked format converted by the internal step"},
    };
    // The width is even, so the packed lines consist of whole pixel pairs. Several lines are
    // needed to notice a wrong pitch.
    source_->width = 8;
    source_->height = 3;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        source_->format = row.arriving;
        narrow_->accepts = row.accepted;
        const int32_t n = Capture();
        // In these rows a changed format always means that the internal step had to convert.
        const bool unpacked = row.expected != row.arriving;
        // The format announced during preparation and the one that arrives during execution must
        // agree, since later steps set themselves up from the first and work on the second.
        EXPECT_EQ(narrow_->prepared, row.expected) << "the steps downstream prepared for another format";
        EXPECT_EQ(narrow_->executed, row.expected);
        EXPECT_EQ(app_->ProcessingResult(n, "FormatConvertInternal"),
                  unpacked ? zk::iprApplied : zk::iprNotActive);
        // The number of significant bits in the unpacked mono value, used below to scale the
        // 12-bit reference. For the colour row it has no effect, as the pixel check is skipped.
        const int depth = row.expected == zk::ibpfMono12 ? 12 : row.expected == zk::ibpfMono14 ? 14 : 16;
        // Unpack12 decodes mono data only, so the colour row is checked by format and result
        // alone.
        if (unpacked && zk::CImageLayout2D::GetChannelCount(row.expected) == 1) {
            const int sourcePitch = zk::CImageLayout2D::GetDefaultLinePitch(row.arriving, source_->width, 0);
            for (int y = 0; y < source_->height; ++y) {
                const std::vector<int> values =
                    Unpack12(source_->image.data() + y * sourcePitch, source_->width,
                             row.arriving == zk::ibpfMono12Packed_V2);
                for (int x = 0; x < source_->width; ++x) {
                    // The unpacked pixels take two bytes each, and lines are spaced by the pitch
                    // Narrow recorded, which need not equal twice the width.
                    const size_t at = size_t(y * narrow_->pitch + 2 * x);
                    // Puts the value together with the low byte first. An offset outside the
                    // copied image makes at() throw instead of reading past the end.
                    const int value = narrow_->bytes.at(at) | narrow_->bytes.at(at + 1) << 8;
                    // The 12-bit value is moved up to the target depth: hex AB1 stays AB1 in
                    // Mono12, becomes 2AC4 in Mono14 (shift 2) and AB10 in Mono16 (shift 4).
                    ASSERT_EQ(value, values[size_t(x)] << (depth - 12)) << "pixel " << x << ", " << y;
                }
            }
        }
        EXPECT_EQ(app_->Unlock(n), 0);
    }
}

TEST_F(FormatConvertSteps, AFailingPredecessorsResultIsReturnedAndTheFilterKeepsItsSettings) {
    prop::WriteString(PixelFormat(driver_->GetBaseSetting()), "RGB888Packed");
    // A complete run first, so that a request's filter already holds settings from a successful
    // preparation.
    EXPECT_EQ(app_->Unlock(Capture()), 0);
    prop::WriteString(PixelFormat(driver_->GetBaseSetting()), "Mono16");
    // Narrow stands in front of "FormatConvert", so its failure comes back to that step while it
    // is being prepared.
    narrow_->failWith = -2104;
    EXPECT_LT(app_->Single(), 0);
    // A failed Single returns no request number, so the filters of all requests are searched.
    // Mono16 was not captured successfully before, so finding it would mean the filter was set in
    // spite of the failure.
    for (size_t r = 0; r < destination_->GetDataCount(); ++r)
        EXPECT_NE(FilterOf(destination_, int32_t(r)).GetOutputFormat(), zk::ibpfMono16)
            << "request " << r << " prepared past a failing predecessor";
}

} // namespace
