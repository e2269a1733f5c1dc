// The mirror step through the exports: the simulated camera's pattern,
// flipped here by the mode's definition, against the delivered pixels; the
// delivered Bayer parity against the one the flipped pattern shows; the
// deprecated "MirrorMode" fallback and the channel modes.
#include "GeometryStepsE2E.h"

#include <array>
#include <cstdint>
#include <string>

namespace {

using namespace geometrye2e;

// Both sizes are even, which MirroredParity relies on: only then does a flip put an odd column or
// line in the place of an even one. ParityOfPixels also needs at least three lines.
constexpr int kWidth = 64;
constexpr int kHeight = 8;
const std::string kMirror = std::string(kImageProcessing) + "Mirror/";
const std::string kDeprecated = std::string(kImageProcessing) + "MirrorMode";

// Flips channel c of every pixel by modes[c] (bit 1 top-down, bit 2
// left-right).
Picture Mirrored(const Picture& in, const std::array<int, 3>& modes) {
    // The copy supplies the size and pixel layout; samples are read from the untouched input, so a
    // flip cannot pick up pixels that were already moved.
    Picture out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int b = 0; b < in.bytesPerPixel; ++b) {
                // The byte index selects the mode, so a pixel may have at most three bytes. With
                // width 64 and mode 2, column 0 is read from column 63; mode 3 would turn the
                // picture by 180 degrees.
                const int m = modes[size_t(b)];
                const int sx = (m & 2) ? in.width - 1 - x : x;
                const int sy = (m & 1) ? in.height - 1 - y : y;
                out.At(x, y, b) = in.At(sx, sy, b);
            }
    return out;
}

// The parity the mirrored mosaic has: a left-right flip swaps the colours
// within a line pair, a top-down flip swaps the line pairs.
int MirroredParity(int parity, int mode) {
    // Bit 0 of the parity tells the order of the colours within a line and bit 1 which line comes
    // first. Red-green (1) becomes green-red (0) after a left-right flip and green-blue (3) after
    // a top-down flip.
    if (mode & 2)
        parity ^= 1;
    if (mode & 1)
        parity ^= 2;
    return parity;
}

// The parity the delivered pixels show: the colour bands of the pattern
// (red 64.., green 128.., blue 192..) of the first two pixels of line 2.
int ParityOfPixels(const Image& image) {
    const int a = image.Byte(0, 2, 0, 1) / 64 - 1, b = image.Byte(1, 2, 0, 1) / 64 - 1;
    if (a == 1 && b == 0)
        return 0; // green-red
    if (a == 0 && b == 1)
        return 1; // red-green
    if (a == 2 && b == 1)
        return 2; // blue-green
    if (a == 1 && b == 2)
        return 3; // green-blue
    return -1;
}

struct Case {
    CameraFormat format;
    // The parities 0 to 3 are green-red, red-green, blue-green and green-blue, the same numbers
    // that ParityOfPixels returns.
    int cameraParity; // -1 for no mosaic
};

class MirrorThroughTheExports : public StepsThroughTheExports, public testing::WithParamInterface<Case> {};

TEST_P(MirrorThroughTheExports, EveryGlobalModeFlipsThePatternAndItsParity) {
    const Case& c = GetParam();
    const std::unique_ptr<zkhost::Device> device = Open(c.format, kWidth, kHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(c.format, kWidth, kHeight);
    struct Row {
        const char* mode;
        int bits;
    };
    // Off comes twice: first as the starting state, then to show that the step becomes inactive
    // again after a flip was in use.
    for (const Row row : {Row{"Off", 0}, Row{"TopDown", 1}, Row{"LeftRight", 2}, Row{"Off", 0}}) {
        SCOPED_TRACE(std::string(c.format.name) + " " + row.mode);
        Set(*device, kMirror + "MirrorModeGlobal", row.mode);
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        ExpectPicture(image, Mirrored(camera, {row.bits, row.bits, row.bits}));
        EXPECT_EQ(image.steps.at("Mirror"), row.bits ? "Applied" : "NotActive");
        // The delivered parity is checked twice, against the computed one and against the pixels,
        // so a label that is right while the data is wrong, or the reverse, is noticed.
        if (c.cameraParity >= 0) {
            EXPECT_EQ(image.bayerParity, MirroredParity(c.cameraParity, row.bits)) << "the delivered parity";
            EXPECT_EQ(image.bayerParity, ParityOfPixels(image)) << "the parity the pixels show";
        } else {
            EXPECT_EQ(image.bayerParity, -1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MirrorThroughTheExports,
                         testing::Values(Case{kMono8, -1}, Case{kRGB8, -1}, Case{kBayerGR8, 0},
                                         Case{kBayerRG8, 1}, Case{kBayerBG8, 2}, Case{kBayerGB8, 3}),
                         [](const testing::TestParamInfo<Case>& info) {
                             // The format name becomes the suffix of the test name, so it must be
                             // unique in the list and consist of characters googletest accepts
                             // there.
                             return std::string(info.param.format.name);
                         });

TEST_F(StepsThroughTheExports, MirrorChannelModesAndTheDeprecatedFallback) {
    const std::unique_ptr<zkhost::Device> device = Open(kRGB8, kWidth, kHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(kRGB8, kWidth, kHeight);
    const std::string channel = kMirror + "MirrorChannels/Channel-";
    // Writes the three channel modes in one go, in the order of the bytes of a pixel that Mirrored
    // uses for its modes.
    auto channels = [&](const char* a, const char* b, const char* c) {
        Set(*device, channel + "0/MirrorMode", a);
        Set(*device, channel + "1/MirrorMode", b);
        Set(*device, channel + "2/MirrorMode", c);
    };
    struct Row {
        const char* operation;
        const char* global;
        std::array<const char*, 3> channelModes;
        const char* deprecated;
        std::array<int, 3> expected;
        const char* fault;
    };
    // The deprecated mode counts only when the modes selected by the operation mode are all Off.
    // With ChannelBased and LeftRight on channel 1 alone the result is {0, 2, 0}, and TopDown in
    // the deprecated property changes nothing, not even for the two channels that are Off.
    const Row rows[] = {
        {"Global", "Off", {"Off", "Off", "Off"}, "Off", {0, 0, 0}, "the default setting mirrored"},
        {"Global",
         "Off",
         {"Off", "Off", "Off"},
         "TopDown",
         {1, 1, 1},
         "the deprecated mode was ignored while the global mode holds its creation value"},
        {"ChannelBased",
         "Off",
         {"Off", "LeftRight", "Off"},
         "TopDown",
         {0, 2, 0},
         "the channel modes did not decide channel by channel"},
        {"ChannelBased",
         "Off",
         {"Off", "Off", "Off"},
         "TopDown",
         {1, 1, 1},
         "channel modes all Off did not fall back to the deprecated mode"},
        {"ChannelBased",
         "LeftRight",
         {"TopDown", "Off", "Off"},
         "Off",
         {1, 0, 0},
         "the global mode was applied in channel-based operation"},
        {"Global",
         "LeftRight",
         {"TopDown", "Off", "Off"},
         "TopDown",
         {2, 2, 2},
         "the deprecated mode overrode a global mode that is set"},
    };
    // Each row writes all of the settings, so no row depends on what the one before it left
    // behind.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        Set(*device, kMirror + "MirrorOperationMode", row.operation);
        Set(*device, kMirror + "MirrorModeGlobal", row.global);
        channels(row.channelModes[0], row.channelModes[1], row.channelModes[2]);
        Set(*device, kDeprecated, row.deprecated);
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        ExpectPicture(image, Mirrored(camera, row.expected));
    }
}

TEST_F(StepsThroughTheExports, MirrorOperationModeShowsTheModesItUses) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, kWidth, kHeight);
    ASSERT_TRUE(device);
    // Tests the invisible flag in the property's flags; a hidden property can still be resolved.
    auto hidden = [&](const std::string& path) {
        return (prop::Flags(device->Resolve(path)) & ZKPROP_FLAG_INVISIBLE) != 0;
    };
    EXPECT_TRUE(hidden(kDeprecated)) << "the deprecated mode is published visible";
    EXPECT_FALSE(hidden(kMirror + "MirrorModeGlobal"));
    // Before the operation mode is first written, the global mode and the channel mode are both
    // visible although only one kind is in use; the checks after each write expect just the kind
    // in use.
    EXPECT_FALSE(hidden(kMirror + "MirrorChannels/Channel-1/MirrorMode")) << "hidden before any change";
    Set(*device, kMirror + "MirrorOperationMode", "ChannelBased");
    EXPECT_TRUE(hidden(kMirror + "MirrorModeGlobal"));
    for (int c = 0; c < 3; ++c)
        EXPECT_FALSE(hidden(kMirror + "MirrorChannels/Channel-" + std::to_string(c) + "/MirrorMode")) << c;
    // Going back to Global checks the other direction, that the channel modes are hidden again and
    // not merely left as they were.
    Set(*device, kMirror + "MirrorOperationMode", "Global");
    EXPECT_FALSE(hidden(kMirror + "MirrorModeGlobal"));
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(hidden(kMirror + "MirrorChannels/Channel-" + std::to_string(c) + "/MirrorMode")) << c;
}

} // namespace
