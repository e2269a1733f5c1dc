// The Bayer step behind the geometry and reformatting steps, through the
// exports: a mono image the reinterpreter gives a parity, and a mirrored
// mosaic, both converted by "ColorProcessing". The delivered colours equal
// the engine's bilinear interpolation computed here over the reinterpreted
// or mirrored mosaic with the parity it has after the step, so a step that
// hands on the camera's parity (or none) shows as wrong colours.
#include "GeometryStepsE2E.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace geometrye2e;

constexpr int32_t RGB121212Packed = 14;
const std::string kColor = std::string(kImageProcessing) + "ColorProcessing";
const std::string kReinterpreter = std::string(kImageProcessing) + "FormatReinterpreter/";
const std::string kMirror = std::string(kImageProcessing) + "Mirror/MirrorModeGlobal";

// Samples line by line, kUnknown where the camera writes the frame number.
struct Mosaic {
    int width = 0;
    int height = 0;
    std::vector<int> values;
    // Neighbours beyond the border mirror through the border pixel.
    int At(int x, int y) const {
        x = x < 0 ? 1 : x >= width ? width - 2 : x;
        y = y < 0 ? 1 : y >= height ? height - 2 : y;
        return values.at(size_t(y) * size_t(width) + size_t(x));
    }
};

// The camera's mono or mosaic samples as they leave the camera; the frame
// number covers the first 8 bytes.
Mosaic CameraMosaic(uint64_t pfnc, int width, int height, int bytesPerSample) {
    Mosaic m{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.values.push_back((y * width + x) * bytesPerSample < 8
                                   ? kUnknown
                                   : int(zksim::PatternComponent(pfnc, uint32_t(x), uint32_t(y), 0)));
    return m;
}

// Flipped by the global mirror mode (bit 1 top-down, bit 2 left-right).
Mosaic Mirrored(const Mosaic& in, int mode) {
    Mosaic out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            out.values[size_t(y) * size_t(in.width) + size_t(x)] =
                in.At(mode & 2 ? in.width - 1 - x : x, mode & 1 ? in.height - 1 - y : y);
    return out;
}

// The parity after the mirror: a left-right flip swaps the colours within a
// line pair, a top-down flip (of an even height) swaps the line pairs.
int MirroredParity(int parity, int mode) {
    return parity ^ (mode & 2 ? 1 : 0) ^ (mode & 1 ? 2 : 0);
}

// Red, green, blue; all kUnknown where a sample used is unknown.
using Rgb = std::array<int, 3>;

// The engine's bilinear interpolation: red and blue samples take the mean of
// their cross (green) and diagonal (other colour) neighbours; a green sample
// takes the means of its horizontal and vertical neighbours for red and
// blue and, as green, the mean of itself and its diagonal mean. Every mean
// is truncated. Parity: the colour of the top-left sample (0 green on a red
// line, 1 red, 2 blue, 3 green on a blue line).
Rgb Bilinear(const Mosaic& m, int parity, int x, int y) {
    const int s[3][3] = {{m.At(x - 1, y - 1), m.At(x, y - 1), m.At(x + 1, y - 1)},
                         {m.At(x - 1, y), m.At(x, y), m.At(x + 1, y)},
                         {m.At(x - 1, y + 1), m.At(x, y + 1), m.At(x + 1, y + 1)}};
    for (const auto& line : s)
        for (int v : line)
            if (v == kUnknown)
                return {kUnknown, kUnknown, kUnknown};
    const int c = s[1][1];
    const int diag = (s[0][0] + s[0][2] + s[2][0] + s[2][2]) >> 2;
    const int cross = (s[0][1] + s[2][1] + s[1][0] + s[1][2]) >> 2;
    const int vert = (s[0][1] + s[2][1]) >> 1;
    const int horiz = (s[1][0] + s[1][2]) >> 1;
    switch (parity ^ (y % 2 ? 2 : 0) ^ (x % 2 ? 1 : 0)) {
    case 0:
        return {horiz, (diag + c) >> 1, vert};
    case 3:
        return {vert, (diag + c) >> 1, horiz};
    case 1:
        return {c, cross, diag};
    default:
        return {diag, cross, c};
    }
}

// The delivered colour image (RGBx888Packed or RGB121212Packed, blue,
// green, red in memory) against the bilinear colours of `m` with `parity`;
// reports the first few wrong pixels.
void ExpectColours(const Image& image, const Mosaic& m, int parity) {
    ASSERT_EQ(image.result, 0);
    ASSERT_EQ(image.width, m.width);
    ASSERT_EQ(image.height, m.height);
    const bool wide = image.format == RGB121212Packed;
    ASSERT_TRUE(wide || image.format == RGBx888Packed) << "format " << image.format;
    const int pixelBytes = wide ? 6 : 4;
    ASSERT_GE(int64_t(image.bytes.size()),
              int64_t(image.linePitch) * (m.height - 1) + int64_t(m.width) * pixelBytes);
    int wrong = 0, compared = 0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            const Rgb want = Bilinear(m, parity, x, y);
            if (want[0] == kUnknown)
                continue;
            ++compared;
            const size_t at = size_t(y) * size_t(image.linePitch) + size_t(x) * size_t(pixelBytes);
            auto channel = [&](int k) { // 0 blue, 1 green, 2 red
                return wide ? image.bytes[at + size_t(2 * k)] | image.bytes[at + size_t(2 * k) + 1] << 8
                            : int(image.bytes[at + size_t(k)]);
            };
            const Rgb got = {channel(2), channel(1), channel(0)};
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << "): " << got[0] << " " << got[1] << " " << got[2]
                              << " instead of " << want[0] << " " << want[1] << " " << want[2];
        }
    EXPECT_GT(compared, m.width * m.height / 2);
    EXPECT_EQ(wrong, 0) << "wrong pixels";
}

TEST_F(StepsThroughTheExports, ReinterpretedParityDrivesTheBayerStep) {
    constexpr int kWidth = 32, kHeight = 8;
    struct Row {
        const char* fault;
        CameraFormat camera;
        const char* mode;
        const char* parity;
        int parityValue;
        int32_t delivered;
    };
    const Row rows[] = {
        {"the parity lost before the Bayer step", kMono8, "Mono8_To_Mono8", "Red-green", 1, RGBx888Packed},
        {"green-red taken for another phase", kMono8, "Mono8_To_Mono8", "Green-red", 0, RGBx888Packed},
        {"blue-green taken for another phase", kMono8, "Mono8_To_Mono8", "Blue-green", 2, RGBx888Packed},
        {"green-blue taken for another phase", kMono8, "Mono8_To_Mono8", "Green-blue", 3, RGBx888Packed},
        {"12-bit data cut or not to RGB121212Packed", kMono12, "Mono12_To_Mono12", "Green-blue", 3,
         RGB121212Packed},
        {"12-bit red-green phase mixed up", kMono12, "Mono12_To_Mono12", "Red-green", 1, RGB121212Packed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + " " + row.parity + ": " + row.fault);
        const std::unique_ptr<zkhost::Device> device = Open(row.camera, kWidth, kHeight);
        ASSERT_TRUE(device);
        Set(*device, kColor, "ColorBayer");
        Set(*device, kReinterpreter + "FormatReinterpreterEnable", "On");
        Set(*device, kReinterpreter + "FormatReinterpreterMode", row.mode);
        Set(*device, kReinterpreter + "FormatReinterpreterBayerMosaicParity", row.parity);
        const Image image = Capture(*device);
        EXPECT_EQ(image.format, row.delivered);
        EXPECT_EQ(image.steps.at("FormatReinterpreter"), "Applied");
        ExpectColours(image, CameraMosaic(row.camera.pfnc, kWidth, kHeight, row.camera.bytesPerPixel),
                      row.parityValue);
    }
}

// The reinterpreter leaves the request's prepared format Mono8: the Bayer
// step must decide by the RGB888Packed layout that arrives and leave it.
TEST_F(StepsThroughTheExports, ReinterpretedColourImagePassesTheBayerStepUntouched) {
    constexpr int kWidth = 48, kHeight = 6;
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, kWidth, kHeight);
    ASSERT_TRUE(device);
    Set(*device, kColor, "ColorBayer");
    Set(*device, kReinterpreter + "FormatReinterpreterEnable", "On");
    Set(*device, kReinterpreter + "FormatReinterpreterMode", "Mono8_To_RGB888Packed");
    Picture rgb = CameraPicture(kMono8, kWidth, kHeight);
    rgb.width = kWidth / 3;
    rgb.bytesPerPixel = 3;
    const Image image = Capture(*device);
    ASSERT_EQ(image.result, 0);
    EXPECT_EQ(image.format, RGB888Packed);
    EXPECT_EQ(image.bayerParity, -1);
    ExpectPicture(image, rgb);
}

TEST_F(StepsThroughTheExports, MirroredMosaicIsConvertedWithItsNewParity) {
    constexpr int kWidth = 32, kHeight = 8;
    struct Camera {
        CameraFormat format;
        int parity;
    };
    struct Mode {
        const char* name;
        int bits;
    };
    for (const Camera camera :
         {Camera{kBayerGR8, 0}, Camera{kBayerRG8, 1}, Camera{kBayerBG8, 2}, Camera{kBayerGB8, 3}}) {
        const std::unique_ptr<zkhost::Device> device = Open(camera.format, kWidth, kHeight);
        ASSERT_TRUE(device);
        Set(*device, kColor, "ColorBayer");
        const Mosaic mosaic = CameraMosaic(camera.format.pfnc, kWidth, kHeight, 1);
        for (const Mode mode : {Mode{"TopDown", 1}, Mode{"LeftRight", 2}, Mode{"Off", 0}}) {
            SCOPED_TRACE(std::string(camera.format.name) + " " + mode.name);
            Set(*device, kMirror, mode.name);
            const Image image = Capture(*device);
            EXPECT_EQ(image.steps.at("Mirror"), mode.bits ? "Applied" : "NotActive");
            ExpectColours(image, Mirrored(mosaic, mode.bits), MirroredParity(camera.parity, mode.bits));
        }
    }
}

} // namespace
