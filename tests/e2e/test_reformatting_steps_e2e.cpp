// The reformatting steps through the exports: channel split, format
// reinterpreter, polarised data extraction and watermark. The delivered
// images are checked against the camera's pattern re-arranged here by each
// step's definition.
#include "GeometryStepsE2E.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace geometrye2e;

// Each path ends in a slash, so a property name can be appended directly.
const std::string kSplit = std::string(kImageProcessing) + "ChannelSplit/";
const std::string kReinterpreter = std::string(kImageProcessing) + "FormatReinterpreter/";
const std::string kPolarized = std::string(kImageProcessing) + "PolarizedDataExtraction/";
const std::string kWatermark = std::string(kImageProcessing) + "WatermarkGenerator/";

// The conversion to size_t comes first, so the whole product is computed in that type. Passing
// kUnknown as value gives a picture whose samples count as not known until they are written.
Picture Blank(int width, int height, int bytesPerPixel = 1, int value = 0) {
    return Picture{width, height, bytesPerPixel,
                   std::vector<int>(size_t(width) * height * bytesPerPixel, value)};
}

// Lines 2k and 2k + 1 side by side.
Picture Deinterlaced(const Picture& in) {
    // The width doubles and the height halves, and the last line of an odd height would be
    // dropped. With an input 48 pixels wide, output pixel (50, 1) is input pixel (2, 3). Only the
    // first byte of a pixel is copied, which is enough for the one-byte parts produced by Split.
    Picture out = Blank(in.width * 2, in.height / 2);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.At(x, y) = x < in.width ? in.At(x, 2 * y) : in.At(x - in.width, 2 * y + 1);
    return out;
}

// ---- channel split ---------------------------------------------------------------------------------

// The parts of the image: the colour channels (red, green, blue) of RGB
// data, the four 2 x 2 positions of Bayer data.
std::vector<Picture> Parts(const Picture& in, bool bayer) {
    std::vector<Picture> parts;
    if (bayer) {
        // Bit 0 of k is the column and bit 1 the line within the 2 x 2 group, so the parts run top
        // left, top right, bottom left, bottom right. Part 2 takes its pixel (3, 1) from mosaic
        // pixel (6, 3).
        for (int k = 0; k < 4; ++k) {
            Picture p = Blank(in.width / 2, in.height / 2);
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    p.At(x, y) = in.At(2 * x + (k & 1), 2 * y + (k >> 1));
            parts.push_back(p);
        }
    } else {
        // A colour channel keeps the full image size, unlike a mosaic part, which has half the
        // width and half the height.
        for (int c = 0; c < in.bytesPerPixel; ++c) {
            Picture p = Blank(in.width, in.height);
            for (int y = 0; y < in.height; ++y)
                for (int x = 0; x < in.width; ++x)
                    p.At(x, y) = in.At(x, y, c); // BGR888Packed: red, green, blue bytes
            parts.push_back(p);
        }
    }
    return parts;
}

// All parts must have the size of the first one, and the list must not be empty. Any mode other
// than ExtractSingle and Vertical is laid out horizontally.
Picture Split(const std::vector<Picture>& parts, const std::string& mode, int index) {
    const int pw = parts[0].width, ph = parts[0].height, n = int(parts.size());
    // An index past the last part selects the last part: index 3 on RGB data, which has three
    // parts, gives part 2.
    if (mode == "ExtractSingle")
        return parts[size_t(std::clamp(index, 0, n - 1))];
    const bool vertical = mode == "Vertical";
    Picture out = vertical ? Blank(pw, ph * n) : Blank(pw * n, ph);
    // Part k starts at line k * ph in the vertical layout and at column k * pw in the horizontal
    // one. Three RGB parts of 48 x 8 give 48 x 24 or 144 x 8.
    for (int k = 0; k < n; ++k)
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x)
                out.At(vertical ? x : k * pw + x, vertical ? k * ph + y : y) = parts[size_t(k)].At(x, y);
    return out;
}

// The flag tells Parts whether to take the image apart by mosaic position or by byte, because a
// Picture does not carry that information.
struct SplitCase {
    CameraFormat format;
    bool bayer;
};

class ChannelSplitThroughTheExports : public StepsThroughTheExports,
                                      public testing::WithParamInterface<SplitCase> {};

TEST_P(ChannelSplitThroughTheExports, EveryModeWithAndWithoutDeinterlacing) {
    const SplitCase& c = GetParam();
    // The sizes keep each split image at an even height, so deinterlacing loses no line. The
    // smallest case is a single mosaic part of 24 x 4, which becomes 48 x 2.
    constexpr int kWidth = 48, kHeight = 8;
    const std::unique_ptr<zkhost::Device> device = Open(c.format, kWidth, kHeight);
    ASSERT_TRUE(device);
    const std::vector<Picture> parts = Parts(CameraPicture(c.format, kWidth, kHeight), c.bayer);
    Set(*device, kSplit + "ChannelSplitEnable", "On");
    struct Row {
        const char* mode;
        int index;
    };
    // The index matters only for ExtractSingle. Index 3 is the fourth mosaic position for Bayer
    // data and one past the last channel for RGB, where it tests the clamping.
    const Row rows[] = {{"Vertical", 0},      {"Horizontal", 0},    {"ExtractSingle", 0},
                        {"ExtractSingle", 1}, {"ExtractSingle", 2}, {"ExtractSingle", 3}};
    for (const Row& row : rows)
        for (const char* deinterlace : {"Off", "On"}) {
            SCOPED_TRACE(std::string(row.mode) + " index " + std::to_string(row.index) + " deinterlace " +
                         deinterlace);
            Set(*device, kSplit + "ChannelSplitMode", row.mode);
            Set(*device, kSplit + "ChannelSplitChannelIndex", std::to_string(row.index));
            Set(*device, kSplit + "ChannelSplitDeinterlaceEnable", deinterlace);
            // The split comes first and the deinterlacing works on its result. In the other order
            // the lines of the camera image would be paired instead, which gives a different
            // picture for the vertical layout.
            Picture expected = Split(parts, row.mode, row.index);
            if (std::string(deinterlace) == "On")
                expected = Deinterlaced(expected);
            // The layout is asked for before the capture, so the predicted format and size are
            // tested separately from the delivered image.
            const Layout layout = LayoutRequest(*device);
            EXPECT_EQ(layout.status, 0);
            EXPECT_EQ(layout.format, Mono8) << "the layout request's format";
            EXPECT_EQ(layout.width, expected.width) << "the layout request's width";
            EXPECT_EQ(layout.height, expected.height) << "the layout request's height";
            const Image image = Capture(*device);
            ASSERT_EQ(image.result, 0);
            EXPECT_EQ(image.format, Mono8);
            // Each part holds samples of a single mosaic position, or of one colour channel, so no
            // mosaic is left that a parity could describe.
            EXPECT_EQ(image.bayerParity, -1) << "a split image kept the mosaic's parity";
            ExpectPicture(image, expected);
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, ChannelSplitThroughTheExports,
                         testing::Values(SplitCase{kRGB8, false}, SplitCase{kBayerRG8, true}),
                         [](const testing::TestParamInfo<SplitCase>& info) {
                             // The two formats need different names here, as googletest refuses
                             // duplicate test names within a suite.
                             return std::string(info.param.format.name);
                         });

TEST_F(StepsThroughTheExports, ChannelSplitVisibilityAndIndexLimits) {
    const std::unique_ptr<zkhost::Device> device = Open(kRGB8, 48, 8);
    ASSERT_TRUE(device);
    // This is the state before any write: the deinterlace switch is visible although the split is
    // off. Once the split has been switched on and off again, the same switch is expected to be
    // hidden.
    EXPECT_TRUE(Hidden(*device, kSplit + "ChannelSplitMode"));
    EXPECT_TRUE(Hidden(*device, kSplit + "ChannelSplitChannelIndex"));
    EXPECT_FALSE(Hidden(*device, kSplit + "ChannelSplitDeinterlaceEnable"));
    Set(*device, kSplit + "ChannelSplitEnable", "On");
    EXPECT_FALSE(Hidden(*device, kSplit + "ChannelSplitMode"));
    EXPECT_TRUE(Hidden(*device, kSplit + "ChannelSplitChannelIndex")) << "shown in Vertical mode";
    EXPECT_FALSE(Hidden(*device, kSplit + "ChannelSplitDeinterlaceEnable"));
    // The index has a meaning in this mode only, so it appears now, while the split was already
    // enabled before.
    Set(*device, kSplit + "ChannelSplitMode", "ExtractSingle");
    EXPECT_FALSE(Hidden(*device, kSplit + "ChannelSplitChannelIndex"));
    Set(*device, kSplit + "ChannelSplitEnable", "Off");
    for (const char* name : {"ChannelSplitMode", "ChannelSplitChannelIndex", "ChannelSplitDeinterlaceEnable"})
        EXPECT_TRUE(Hidden(*device, kSplit + name)) << name;
    const zkhost::Handle index = device->Resolve(kSplit + "ChannelSplitChannelIndex");
    // The limits 0 to 3 belong to the property and do not shrink to the three channels of this RGB
    // camera; index 3 stays writable and is clamped by the step. The property is hidden at this
    // point, and the writes must be refused all the same.
    EXPECT_THROW(prop::WriteInt(index, 4), std::exception);
    EXPECT_THROW(prop::WriteInt(index, -1), std::exception);
    // Off, the image passes unchanged.
    const Image image = Capture(*device);
    ASSERT_EQ(image.result, 0);
    EXPECT_EQ(image.format, BGR888Packed);
    ExpectPicture(image, CameraPicture(kRGB8, 48, 8));
}

// ---- format reinterpreter ----------------------------------------------------------------------------

TEST_F(StepsThroughTheExports, ReinterpreterRelabelsTheBufferForTheStepsBehindIt) {
    // The width has to be divisible by 3: 48 one-byte pixels in a line become 16 pixels of three
    // bytes, and a line keeps its 48 bytes.
    constexpr int kWidth = 48, kHeight = 6;
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, kWidth, kHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(kMono8, kWidth, kHeight);
    // The same bytes as packed pixels of three bytes.
    Picture rgb = camera;
    // Only the description changes and the sample list stays as copied, which is just what the
    // step is expected to do with the buffer.
    rgb.width = kWidth / 3;
    rgb.bytesPerPixel = 3;

    Set(*device, kReinterpreter + "FormatReinterpreterEnable", "On");
    Set(*device, kReinterpreter + "FormatReinterpreterMode", "Mono8_To_RGB888Packed");
    {
        SCOPED_TRACE("Mono8_To_RGB888Packed");
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        EXPECT_EQ(image.format, RGB888Packed);
        EXPECT_EQ(image.channelCount, 3);
        ExpectPicture(image, rgb);
    }
    {
        SCOPED_TRACE("Mono8_To_RGB888Packed, then PixelFormat RGBx888Packed");
        Set(*device, std::string(kDestination) + "PixelFormat", "RGBx888Packed");
        // The fourth byte of each pixel stays kUnknown, because the test makes no statement about
        // the filler byte the conversion writes.
        Picture rgbx = Blank(rgb.width, rgb.height, 4, kUnknown);
        for (int y = 0; y < rgb.height; ++y)
            for (int x = 0; x < rgb.width; ++x)
                for (int b = 0; b < 3; ++b) // both blue, green, red in memory
                    rgbx.At(x, y, b) = rgb.At(x, y, b);
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        EXPECT_EQ(image.format, RGBx888Packed);
        ExpectPicture(image, rgbx);
        // The destination format goes back to Auto, or the next block would see a converted image
        // and not the format the reinterpreter leaves.
        Set(*device, std::string(kDestination) + "PixelFormat", "Auto");
    }
    {
        SCOPED_TRACE("a mode for another input format leaves the buffer as it is");
        // The camera delivers Mono8 and this mode expects Mono12, so the step has nothing to
        // relabel and both the format and the picture must be the camera's.
        Set(*device, kReinterpreter + "FormatReinterpreterMode", "Mono12_To_RGB121212Packed");
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        EXPECT_EQ(image.format, Mono8);
        ExpectPicture(image, camera);
    }
}

TEST_F(StepsThroughTheExports, ReinterpreterAttachesAndRemovesABayerParity) {
    constexpr int kWidth = 32, kHeight = 4;
    const std::unique_ptr<zkhost::Device> device = Open(kMono12, kWidth, kHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(kMono12, kWidth, kHeight);
    Set(*device, kReinterpreter + "FormatReinterpreterEnable", "On");
    // Input and output format are the same, so the parity is the only thing this mode can change;
    // the pixels are compared in each row to show that.
    Set(*device, kReinterpreter + "FormatReinterpreterMode", "Mono12_To_Mono12");
    struct Row {
        const char* parity;
        int32_t expected;
    };
    // Undefined follows a row that attached a parity, so it shows the removal. Green-red comes
    // last because its value 0 must be told apart from "none", which is -1.
    for (const Row row :
         {Row{"Red-green", 1}, Row{"Green-blue", 3}, Row{"Undefined", -1}, Row{"Green-red", 0}}) {
        SCOPED_TRACE(row.parity);
        Set(*device, kReinterpreter + "FormatReinterpreterBayerMosaicParity", row.parity);
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        EXPECT_EQ(image.format, Mono12);
        EXPECT_EQ(image.bayerParity, row.expected);
        ExpectPicture(image, camera);
    }
    const zkhost::Handle parity = device->Resolve(kReinterpreter + "FormatReinterpreterBayerMosaicParity");
    // The two values lie directly outside the range on either side, so a limit that is off by one
    // is noticed.
    EXPECT_THROW(prop::WriteInt(parity, 4), std::exception) << "a parity outside -1 .. 3";
    EXPECT_THROW(prop::WriteInt(parity, -2), std::exception) << "a parity outside -1 .. 3";
}

TEST_F(StepsThroughTheExports, ReinterpreterVisibility) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, 48, 4);
    ASSERT_TRUE(device);
    const std::string mode = kReinterpreter + "FormatReinterpreterMode";
    const std::string parity = kReinterpreter + "FormatReinterpreterBayerMosaicParity";
    // The mode is visible before the step has been switched on or off, yet must be hidden after
    // the explicit Off at the end of this test.
    EXPECT_FALSE(Hidden(*device, mode));
    EXPECT_TRUE(Hidden(*device, parity));
    EXPECT_EQ(prop::ReadInt(device->Resolve(mode)), 0x10009) << "the default mode";
    Set(*device, kReinterpreter + "FormatReinterpreterEnable", "On");
    struct Row {
        const char* mode;
        bool parityShown;
    };
    // The parity is expected to show only for the rows that keep a mono format, since a packed RGB
    // or BGR result has no mosaic. The rows alternate, so the property has to appear and disappear
    // again.
    for (const Row row : {Row{"Mono8_To_BGR888Packed", false}, Row{"Mono16_To_Mono16", true},
                          Row{"Mono10_To_RGB101010Packed", false}, Row{"Mono8_To_Mono8", true}}) {
        Set(*device, mode, row.mode);
        EXPECT_EQ(Hidden(*device, parity), !row.parityShown) << row.mode;
        EXPECT_FALSE(Hidden(*device, mode)) << row.mode;
    }
    Set(*device, kReinterpreter + "FormatReinterpreterEnable", "Off");
    EXPECT_TRUE(Hidden(*device, mode));
    EXPECT_TRUE(Hidden(*device, parity));
}

// ---- polarised data extraction ------------------------------------------------------------------------

constexpr int kPolWidth = 64, kPolHeight = 8;

// Sub-image modes of an ew x eh window (image sizes divisible by it).
Picture SubImages(const Picture& in, const std::string& mode, int ew, int eh) {
    // sw and sh are the size of one sub-image, which holds one sample per window. A 64 x 8 image
    // with a 4 x 2 window gives eight sub-images of 16 x 4, arranged as 16 x 32 vertically, 128 x
    // 4 horizontally or 64 x 8 in the 2By2 layout.
    const int w = in.width, h = in.height, sw = w / ew, sh = h / eh;
    Picture out = mode == "Vertical"     ? Blank(sw, sh * ew * eh)
                  : mode == "Horizontal" ? Blank(w * eh, sh)
                                         : Blank(w, h);
    for (int r = 0; r < eh; ++r)
        for (int c = 0; c < ew; ++c) {
            const int k = r * ew + c;
            for (int i = 0; i < sh; ++i)
                for (int n = 0; n < sw; ++n) {
                    // Window n of window row i contributes its sample at column c and line r. For
                    // position 6 of a 4 x 2 window on a 64 x 8 image, the sample of window (1, 0)
                    // is input pixel (6, 1).
                    const int v = in.At(c + n * ew, i * eh + r);
                    // Input pixel (6, 1) of that example goes to (1, 24) vertically, to (97, 0)
                    // horizontally and to (33, 4) in the last layout. The name 2By2 does not limit
                    // the grid to two by two; it has ew by eh tiles.
                    if (mode == "Vertical")
                        out.At(n, k * sh + i) = v;
                    else if (mode == "Horizontal")
                        out.At(k * w / ew + n, i) = v;
                    else // 2By2
                        out.At(c * sw + n, r * sh + i) = v;
                }
        }
    return out;
}

// One value per window: min, or the mean of the samples within the limits.
Picture PerWindow(const Picture& in, bool minimum, int ew, int eh, int lower, int upper) {
    // Integer division leaves out windows that are cut off at the right or bottom border.
    Picture out = Blank(in.width / ew, in.height / eh);
    for (int i = 0; i < out.height; ++i)
        for (int x = 0; x < out.width; ++x) {
            // 255 is the largest 8-bit sample, so the first sample of a window can replace it; the
            // helper is therefore meant for 8-bit data.
            int best = 255, sum = 0, count = 0;
            bool known = true;
            for (int r = 0; r < eh; ++r)
                for (int c = 0; c < ew; ++c) {
                    const int v = in.At(x * ew + c, i * eh + r);
                    // A single unknown sample makes the result of its window unknown, for the
                    // minimum as well as for the mean.
                    known = known && v != kUnknown;
                    best = std::min(best, v);
                    // Both limits are inclusive. With 20 and 60, the samples 10, 20, 60 and 61
                    // give a sum of 80 over two samples and so a mean of 40.
                    if (v >= lower && v <= upper)
                        sum += v, ++count;
                }
            // The mean is truncated, and a window without a sample inside the limits gives 0,
            // which also avoids a division by zero. The minimum takes no notice of the limits.
            out.At(x, i) = !known ? kUnknown : minimum ? best : count ? sum / count : 0;
        }
    return out;
}

// Angle or degree of polarisation of every 2 x 2 group.
Picture Polarisation(const Picture& in, bool angle) {
    // The result has one value per 2 x 2 group whatever window size is set, so no window is passed
    // in.
    Picture out = Blank(in.width / 2, in.height / 2);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const int p00 = in.At(2 * x, 2 * y), p01 = in.At(2 * x + 1, 2 * y);
            const int p10 = in.At(2 * x, 2 * y + 1), p11 = in.At(2 * x + 1, 2 * y + 1);
            // Both results combine all four samples, so one unknown sample leaves the output pixel
            // unknown.
            if (p00 == kUnknown || p01 == kUnknown || p10 == kUnknown || p11 == kUnknown) {
                out.At(x, y) = kUnknown;
                continue;
            }
            // Each term is the difference of two diagonally opposite samples of the group.
            const double s1 = p11 - p00, s2 = p01 - p10;
            if (angle) {
                // atan2 returns -pi to pi, which is moved and scaled to 0 to 255 and truncated.
                // Four equal samples give atan2(0, 0) = 0, hence 127.5 and the value 127.
                out.At(x, y) = int((std::atan2(s2, s1) + M_PI) / (2 * M_PI) * 255);
            } else {
                const double s0 = p11 + p00;
                // With p00 and p11 both 0 the division is not possible, so the degree is 1 when
                // the other two samples differ and 0 when they agree. The clamp is needed because
                // s0 covers one diagonal only: p00 = p11 = 10, p01 = 100 and p10 = 0 give 100 / 20
                // = 5, which counts as 1 and becomes 255.
                const double d = s0 == 0 ? (p01 != p10 ? 1.0 : 0.0)
                                         : std::clamp(std::sqrt(s1 * s1 + s2 * s2) / s0, 0.0, 1.0);
                out.At(x, y) = int(d * 255);
            }
        }
    return out;
}

TEST_F(StepsThroughTheExports, PolarisationEveryModeOnMono8) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, kPolWidth, kPolHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(kMono8, kPolWidth, kPolHeight);
    Set(*device, kPolarized + "PolarizedDataExtractionEnable", "On");
    // The window is set before the channel index, because the index limit follows from it: 4 x 2
    // positions allow 0 to 7, while the starting limit of 3 would not admit the 6 written below.
    Set(*device, kPolarized + "PolarizedDataExtractionWindowWidth", "4");
    Set(*device, kPolarized + "PolarizedDataExtractionWindowHeight", "2");
    EXPECT_EQ(
        prop::ReadInt(device->Resolve(kPolarized + "PolarizedDataExtractionChannelIndex"), ZKPROP_INDEX_MAX),
        7)
        << "the channel index does not reach the whole 4 x 2 window";
    Set(*device, kPolarized + "PolarizedDataExtractionChannelIndex", "6");
    Set(*device, kPolarized + "PolarizedDataExtractionLowerLimit", "20");
    Set(*device, kPolarized + "PolarizedDataExtractionUpperLimit", "60");

    // Index 6 of a 4 x 2 window: column 2 of line 1.
    Picture single = Blank(kPolWidth / 4, kPolHeight / 2);
    // The window is 4 wide and 2 high, so each window (x, i) starts at pixel (4x, 2i) and the
    // picture has 16 x 4 pixels.
    for (int i = 0; i < single.height; ++i)
        for (int x = 0; x < single.width; ++x)
            single.At(x, i) = camera.At(4 * x + 2, 2 * i + 1);
    struct Row {
        const char* mode;
        Picture expected;
    };
    // The limits 20 and 60 are passed for the mean only. The minimum gets 0 and 0, which PerWindow
    // does not use for it, and the angle and degree rows expect 2 x 2 groups although the window
    // is 4 x 2.
    const Row rows[] = {
        {"Vertical", SubImages(camera, "Vertical", 4, 2)},
        {"Horizontal", SubImages(camera, "Horizontal", 4, 2)},
        {"ExtractSingle", single},
        {"MinimumValue", PerWindow(camera, true, 4, 2, 0, 0)},
        {"MeanValue", PerWindow(camera, false, 4, 2, 20, 60)},
        {"2By2", SubImages(camera, "2By2", 4, 2)},
        {"AngleOfPolarization", Polarisation(camera, true)},
        {"DegreeOfPolarization", Polarisation(camera, false)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        Set(*device, kPolarized + "PolarizedDataExtractionMode", row.mode);
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        EXPECT_EQ(image.format, Mono8);
        ExpectPicture(image, row.expected);
    }
    {
        SCOPED_TRACE("PseudoColorRepresentation");
        // Only the success and the halved size are checked for this mode; the colours are not
        // compared with a picture computed here.
        Set(*device, kPolarized + "PolarizedDataExtractionMode", "PseudoColorRepresentation");
        const Image image = Capture(*device);
        EXPECT_EQ(image.result, 0);
        EXPECT_EQ(image.width, kPolWidth / 2);
        EXPECT_EQ(image.height, kPolHeight / 2);
    }
}

// Linear interpolation of one position of the 2 x 2 window, on mosaic data
// whose parity the reinterpreter removed (so the values vary from position
// to position); on a mosaic that keeps its parity the step fails and the
// request is still delivered.
TEST_F(StepsThroughTheExports, PolarisationInterpolatesOnePositionAndRefusesMosaics) {
    const std::unique_ptr<zkhost::Device> device = Open(kBayerRG8, kPolWidth, kPolHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(kBayerRG8, kPolWidth, kPolHeight);
    Set(*device, kPolarized + "PolarizedDataExtractionEnable", "On");
    Set(*device, kPolarized + "PolarizedDataExtractionChannelIndex", "1");
    Set(*device, kPolarized + "PolarizedDataExtractionInterpolationMode", "Linear");
    Set(*device, kPolarized + "PolarizedDataExtractionMode", "ExtractSingle");
    {
        SCOPED_TRACE("a mosaic with its parity");
        const Image image = Capture(*device);
        // A step that fails must not fail the request: the result stays 0, and only the entry for
        // the step tells that it did not run through.
        EXPECT_EQ(image.result, 0) << "the request was not delivered";
        EXPECT_EQ(image.steps.at("PolarizedDataExtraction"), "Failed");
    }
    Set(*device, kReinterpreter + "FormatReinterpreterEnable", "On");
    // Mono8_To_Mono8 leaves the bytes alone, and Undefined takes the parity away, so the
    // extraction no longer meets a mosaic and is expected to be applied.
    Set(*device, kReinterpreter + "FormatReinterpreterMode", "Mono8_To_Mono8");
    Set(*device, kReinterpreter + "FormatReinterpreterBayerMosaicParity", "Undefined");
    // Inner pixels: the sample of position (1, 0) itself, or the truncated
    // mean of its nearest samples; the borders are not compared.
    Picture expected = Blank(kPolWidth, kPolHeight, 1, kUnknown);
    // The loops leave out the outermost lines and columns, where a neighbour used below could lie
    // outside the image; those pixels stay kUnknown.
    for (int y = 1; y < kPolHeight - 1; ++y)
        for (int x = 1; x < kPolWidth - 1; ++x) {
            // The wanted samples sit in odd columns of even lines. Pixel (3, 2) is such a sample,
            // (2, 2) averages its left and right neighbours, (3, 1) those above and below, and (2,
            // 1) the four diagonal ones.
            const bool column = x % 2 == 1, line = y % 2 == 0;
            std::vector<int> taps;
            if (column && line)
                taps = {camera.At(x, y)};
            else if (line)
                taps = {camera.At(x - 1, y), camera.At(x + 1, y)};
            else if (column)
                taps = {camera.At(x, y - 1), camera.At(x, y + 1)};
            else
                taps = {camera.At(x - 1, y - 1), camera.At(x + 1, y - 1), camera.At(x - 1, y + 1),
                        camera.At(x + 1, y + 1)};
            int sum = 0;
            bool known = true;
            // The sum may take in a kUnknown value, but known is false in that case and the sum is
            // not used.
            for (const int t : taps)
                known = known && t != kUnknown, sum += t;
            expected.At(x, y) = known ? sum / int(taps.size()) : kUnknown;
        }
    const Image image = Capture(*device);
    ASSERT_EQ(image.result, 0);
    EXPECT_EQ(image.steps.at("PolarizedDataExtraction"), "Applied");
    // The parity removed by the reinterpreter must not come back with the interpolated image.
    EXPECT_EQ(image.bayerParity, -1);
    ExpectPicture(image, expected);
}

TEST_F(StepsThroughTheExports, PolarisationWindowBoundsTheChannelIndex) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, kPolWidth, kPolHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(kMono8, kPolWidth, kPolHeight);
    const zkhost::Handle index = device->Resolve(kPolarized + "PolarizedDataExtractionChannelIndex");
    // Before any change the limit is 3, that is, four window positions.
    EXPECT_EQ(prop::ReadInt(index, ZKPROP_INDEX_MAX), 3);
    Set(*device, kPolarized + "PolarizedDataExtractionEnable", "On");
    Set(*device, kPolarized + "PolarizedDataExtractionMode", "ExtractSingle");
    Set(*device, kPolarized + "PolarizedDataExtractionWindowWidth", "4");
    Set(*device, kPolarized + "PolarizedDataExtractionWindowHeight", "2");
    // 7 is the last position of the 4 x 2 window and so the value that the smaller window below
    // can no longer hold.
    Set(*device, kPolarized + "PolarizedDataExtractionChannelIndex", "7");
    // The window shrinks under the index: it stays inside the window.
    Set(*device, kPolarized + "PolarizedDataExtractionWindowWidth", "2");
    EXPECT_EQ(prop::ReadInt(index, ZKPROP_INDEX_MAX), 3);
    // The index is moved to the new upper limit and not reset to 0: 7 becomes 3 as the window
    // shrinks to 2 x 2.
    EXPECT_EQ(prop::ReadInt(index), 3) << "the index points outside the shrunk window";
    EXPECT_THROW(prop::WriteInt(index, 4), std::exception);
    Picture single = Blank(kPolWidth / 2, kPolHeight / 2);
    for (int i = 0; i < single.height; ++i)
        for (int x = 0; x < single.width; ++x)
            single.At(x, i) = camera.At(2 * x + 1, 2 * i + 1);
    const Image image = Capture(*device);
    ASSERT_EQ(image.result, 0);
    ExpectPicture(image, single);
    // A window larger than the image would need: the request is still
    // delivered.
    Set(*device, kPolarized + "PolarizedDataExtractionWindowWidth", "4");
    Set(*device, kPolarized + "PolarizedDataExtractionWindowHeight", "4");
    // The limit grows again with the window, and 4 x 4 positions give 15 as the last index.
    EXPECT_EQ(prop::ReadInt(index, ZKPROP_INDEX_MAX), 15);
    EXPECT_EQ(Capture(*device).result, 0);
}

// A window taller than the image: the window is cut to the image.
TEST_F(StepsThroughTheExports, PolarisationWindowLargerThanTheImage) {
    // The image has two lines and the window is set to four, so without the cut not a single whole
    // window would fit.
    constexpr int kWidth = 16, kHeight = 2;
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, kWidth, kHeight);
    ASSERT_TRUE(device);
    Set(*device, kPolarized + "PolarizedDataExtractionEnable", "On");
    Set(*device, kPolarized + "PolarizedDataExtractionMode", "MinimumValue");
    Set(*device, kPolarized + "PolarizedDataExtractionWindowWidth", "4");
    Set(*device, kPolarized + "PolarizedDataExtractionWindowHeight", "4");
    const Image image = Capture(*device);
    ASSERT_EQ(image.result, 0);
    // The expected picture uses a window height of 2, the height of the image, and so has 4 x 1
    // pixels.
    ExpectPicture(image, PerWindow(CameraPicture(kMono8, kWidth, kHeight), true, 4, 2, 0, 0));
}

TEST_F(StepsThroughTheExports, PolarisationVisibility) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, kPolWidth, kPolHeight);
    ASSERT_TRUE(device);
    // The order of the names is the order of the columns in each row's shown array, so the two
    // must be changed together.
    const char* const names[] = {"PolarizedDataExtractionMode", "PolarizedDataExtractionInterpolationMode",
                                 "PolarizedDataExtractionChannelIndex", "PolarizedDataExtractionLowerLimit",
                                 "PolarizedDataExtractionUpperLimit"};
    struct Row {
        const char* enable;
        const char* mode;
        bool shown[5];
    };
    // The interpolation mode also shows for Vertical, where no channel index is needed, and the
    // limits show for the mean only. The last row repeats Vertical with the step off, so the
    // switch alone accounts for the difference.
    const Row rows[] = {
        {"On", "ExtractSingle", {true, true, true, false, false}},
        {"On", "MeanValue", {true, false, false, true, true}},
        {"On", "2By2", {true, false, false, false, false}},
        {"On", "AngleOfPolarization", {true, false, false, false, false}},
        {"On", "Vertical", {true, true, false, false, false}},
        {"Off", "Vertical", {false, false, false, false, false}},
    };
    for (const Row& row : rows) {
        Set(*device, kPolarized + "PolarizedDataExtractionEnable", row.enable);
        Set(*device, kPolarized + "PolarizedDataExtractionMode", row.mode);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Hidden(*device, kPolarized + names[i]), !row.shown[i])
                << row.enable << " " << row.mode << " " << names[i];
        // The window sizes are expected to be hidden in each row, even while the step is on; the
        // other tests set them by path nevertheless.
        for (const char* window :
             {"PolarizedDataExtractionWindowWidth", "PolarizedDataExtractionWindowHeight"})
            EXPECT_TRUE(Hidden(*device, kPolarized + window)) << window;
    }
}

// ---- watermark --------------------------------------------------------------------------------------

struct WatermarkSettings {
    // Says what would be wrong if the row failed, and is put into the trace of each check.
    const char* fault;
    const char* positionMode;
    int userX, userY;
    const char* colorMode;
    // Indexed by the position in the list of covered samples, not by the byte offset; a format
    // that covers fewer than four samples leaves the rest unused.
    int colors[4];
    const char* thicknessMode;
    int thickness;
};

// The cross-hair drawn over the samples `bytes` of every pixel (8 bits).
Picture WithCrossHair(const Picture& in, const WatermarkSettings& s, const std::vector<int>& bytes) {
    Picture out = in;
    const int w = in.width, h = in.height;
    const bool userThickness = std::string(s.thicknessMode) == "User";
    // The thickness value counts in User mode only. A row with Standard and the value 7 must still
    // give a cross one pixel wide.
    const int T = userThickness ? s.thickness : 1;
    // The upper limit is tested first and lo may exceed hi, which std::clamp does not allow; that
    // would happen in the thickness limit below for an image of one line.
    auto clamp = [](int v, int lo, int hi) { return v > hi ? hi : v < lo ? lo : v; };
    int x0 = 0, y0 = 0;
    // x0 and y0 are the first column and line of the strokes. A centred cross of thickness 1 on 48
    // x 12 starts at 23 and 5. User position 10, 3 with thickness 3 starts at 9 and 2, half the
    // thickness before the given point.
    if (std::string(s.positionMode) == "Centered")
        x0 = clamp((w - T) / 2, 0, w - 1), y0 = clamp((h - T) / 2, 0, h - 1);
    else
        x0 = clamp(s.userX - T / 2, 0, w - 1), y0 = clamp(s.userY - T / 2, 0, h - 1);
    int t = 1;
    if (userThickness) {
        t = T;
        // One thickness serves both strokes and is limited by the height alone. Centred with 500
        // on 48 x 12, both starts are clamped to 0 and t becomes 11. User position 1000, 1000 with
        // thickness 5 starts at 47 and 11, where t drops to 0 and is raised to 1.
        if (y0 + t > h - 1)
            t = h - y0 - 1;
        t = clamp(t, 1, h - 1);
    }
    auto apply = [&](int x, int y) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            int& v = out.At(x, y, bytes[i]);
            // A sample that is not known beforehand stays unknown, as its changed value cannot be
            // computed either.
            if (v == kUnknown)
                continue;
            const std::string mode = s.colorMode;
            // Results stay within 8 bits: a user colour of 300 becomes 44, and the standard colour
            // turns 200 into 264 and so into 8.
            v = mode == "Inverted" ? 255 - v : mode == "User" ? (s.colors[i] & 255) : (v + 64) & 255;
        }
    };
    // The column stroke needs its own check against the width, because t was limited by the height
    // only.
    for (int y = 0; y < h; ++y)
        for (int x = x0; x < x0 + t && x < w; ++x)
            apply(x, y);
    // Where the strokes cross, a pixel is changed a second time. Inverted thus returns to the
    // camera's value there and Standard adds 128 in total, so joining the two loops into one would
    // change the expected picture.
    for (int y = y0; y < y0 + t; ++y)
        for (int x = 0; x < w; ++x)
            apply(x, y);
    return out;
}

TEST_F(StepsThroughTheExports, WatermarkPositionsAndColours) {
    constexpr int kWidth = 48, kHeight = 12;
    // The rows cover the centre, a plain user position, colours above 255, a position far outside
    // and a thickness far above the image size. Settings that a row's modes do not use, such as
    // the thickness 7 in the first one, must have no effect.
    const WatermarkSettings rows[] = {
        {"the centred standard cross is off", "Centered", 0, 0, "Standard", {0, 0, 0, 0}, "Standard", 7},
        {"a user position and thickness are off", "User", 10, 3, "Inverted", {0, 0, 0, 0}, "User", 3},
        {"user colours are not cut to the channel",
         "User",
         30,
         8,
         "User",
         {10, 300, 65535, 7},
         "Standard",
         1},
        {"a position outside the image is not clamped",
         "User",
         1000,
         1000,
         "Standard",
         {0, 0, 0, 0},
         "User",
         5},
        {"a thickness beyond the image is not limited",
         "Centered",
         0,
         0,
         "Inverted",
         {0, 0, 0, 0},
         "User",
         500},
    };
    struct Format {
        CameraFormat camera;
        std::vector<int> samples; // the bytes of a pixel the cross covers
    };
    // For YUV422 only the first byte of a pixel is listed, so the expected picture leaves the
    // other byte as the camera sent it.
    const Format formats[] = {{kMono8, {0}}, {kRGB8, {0, 1, 2}}, {kYUV422, {0}}};
    for (const Format& f : formats) {
        // Each format gets its own device, while the rows share it; they can do so because each
        // row writes all the watermark settings except the switch.
        const std::unique_ptr<zkhost::Device> device = Open(f.camera, kWidth, kHeight);
        ASSERT_TRUE(device);
        const Picture camera = CameraPicture(f.camera, kWidth, kHeight);
        Set(*device, kWatermark + "WatermarkEnable", "On");
        for (const WatermarkSettings& s : rows) {
            SCOPED_TRACE(std::string(f.camera.name) + ": " + s.fault);
            Set(*device, kWatermark + "WatermarkPositionMode", s.positionMode);
            Set(*device, kWatermark + "WatermarkPositionUserX", std::to_string(s.userX));
            Set(*device, kWatermark + "WatermarkPositionUserY", std::to_string(s.userY));
            Set(*device, kWatermark + "WatermarkColorMode", s.colorMode);
            // The four colours are elements of one property, so they are written by index through
            // the handle and not through Set with a text.
            const zkhost::Handle colors = device->Resolve(kWatermark + "WatermarkColorUser");
            // The colours follow the channels in memory order (red first in
            // BGR888Packed).
            for (int c = 0; c < 4; ++c)
                prop::WriteInt(colors, s.colors[c], c);
            Set(*device, kWatermark + "WatermarkThicknessMode", s.thicknessMode);
            Set(*device, kWatermark + "WatermarkThicknessUser", std::to_string(s.thickness));
            const Image image = Capture(*device);
            ASSERT_EQ(image.result, 0);
            ExpectPicture(image, WithCrossHair(camera, s, f.samples));
        }
    }
}

TEST_F(StepsThroughTheExports, WatermarkVisibility) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, 48, 12);
    ASSERT_TRUE(device);
    // The first four names depend on the switch alone, the last four also on the mode they belong
    // to. The order must match the shown arrays below.
    const char* const names[] = {"WatermarkLayout",        "WatermarkPositionMode",  "WatermarkColorMode",
                                 "WatermarkThicknessMode", "WatermarkPositionUserX", "WatermarkPositionUserY",
                                 "WatermarkColorUser",     "WatermarkThicknessUser"};
    struct Row {
        const char* enable;
        const char* position;
        const char* color;
        const char* thickness;
        bool shown[8];
    };
    // Each row changes the modes so that the position, the colour and the thickness are seen to
    // show up independently of one another. In the last row all modes are User but the step is
    // off, which must hide everything.
    const Row rows[] = {
        {"On", "Centered", "Standard", "Standard", {true, true, true, true, false, false, false, false}},
        {"On", "User", "Standard", "Standard", {true, true, true, true, true, true, false, false}},
        {"On", "User", "User", "Standard", {true, true, true, true, true, true, true, false}},
        {"On", "Centered", "Inverted", "User", {true, true, true, true, false, false, false, true}},
        {"Off", "User", "User", "User", {false, false, false, false, false, false, false, false}},
    };
    // The modes are written after the switch, also in the Off row, so writing a mode of User must
    // not bring a hidden value back into view.
    for (const Row& row : rows) {
        Set(*device, kWatermark + "WatermarkEnable", row.enable);
        Set(*device, kWatermark + "WatermarkPositionMode", row.position);
        Set(*device, kWatermark + "WatermarkColorMode", row.color);
        Set(*device, kWatermark + "WatermarkThicknessMode", row.thickness);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Hidden(*device, kWatermark + names[i]), !row.shown[i])
                << row.enable << " " << row.position << " " << row.color << " " << row.thickness << ": "
                << names[i];
    }
}

} // namespace
