// zkacquire's PNG writer, checked by reading its files back with libpng.
#include "PngReader.h"
#include "PngWriter.h"

#include "TestSupport.h"
#include "host/Error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <ostream>

namespace {

using hosttest::ReadPng;
using zkacquire::PngImage;
using zkacquire::PngPixelLayout;
using zkacquire::WritePng;

constexpr uint32_t kWidth = 7; // odd, so a rounded line would show
constexpr uint32_t kHeight = 5;
// The longest line is that of a three-channel image, 7 * 3 = 21 bytes, which leaves 11 bytes of
// padding.
constexpr size_t kPitch = 32; // longer than any line here: a writer that ignores it shifts the lines

// Gives the sample for a position and channel. The largest, at x 6, y 4, channel 2, is 0x8353, so
// nothing overflows 16 bits. At x 1, y 0, channel 0 it is 0x0124, which would read as 0x2401 if
// its bytes were swapped. The 8-bit layouts keep only the low byte, in which a step in x adds 0x23
// and a step in channel 0x40.
uint16_t Expected(uint32_t x, uint32_t y, uint32_t c) {
    return uint16_t(x * 0x0123 + y * 0x1F00 + c * 0x40 + 1);
}

// An image in `layout` whose samples are Expected(); the bytes past each
// line are 0xAB.
std::vector<uint8_t> MakeImage(PngPixelLayout layout) {
    // No sample of the 8-bit layouts has the low byte 0xAB, and no 16-bit sample is 0xABAB, so
    // padding that gets into the file as pixels cannot pass for a sample.
    std::vector<uint8_t> bytes(kPitch * kHeight, 0xAB);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = bytes.data() + y * kPitch;
            switch (layout) {
            case PngPixelLayout::Mono8:
                p[x] = uint8_t(Expected(x, y, 0));
                break;
            case PngPixelLayout::Mono16: {
                const uint16_t v = Expected(x, y, 0);
                // The sample is stored in the machine's own byte order. PNG keeps 16-bit samples
                // with the high byte first, so on a little-endian machine the writer has to swap
                // them.
                std::memcpy(p + 2 * x, &v, 2);
                break;
            }
            case PngPixelLayout::RGB8:
                for (uint32_t c = 0; c < 3; ++c)
                    p[3 * x + c] = uint8_t(Expected(x, y, c));
                break;
            case PngPixelLayout::BGR8:
                // Byte 0 of a pixel is blue, which is channel 2 of Expected(). The first pixel is
                // stored as 0x81, 0x41, 0x01 and must come back from the file as 0x01, 0x41, 0x81.
                for (uint32_t c = 0; c < 3; ++c)
                    p[3 * x + c] = uint8_t(Expected(x, y, 2 - c));
                break;
            }
        }
    }
    return bytes;
}

// A layout in memory and the form its file must have. The colour types are PNG's own codes, 0 for
// greyscale and 2 for RGB. PNG has no BGR order, so BGR8 expects the same file as RGB8.
struct LayoutCase {
    const char* name;
    PngPixelLayout layout;
    int bitDepth;
    int colourType;
    uint32_t channels;
};

// Shown by its name when a case fails, not as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class PngWriterLayouts : public testing::TestWithParam<LayoutCase> {};

// Each row guards against one fault: the pitch ignored (Mono8), the byte
// order of 16-bit samples (Mono16), red and blue swapped (RGB8, BGR8).
TEST_P(PngWriterLayouts, TheFileHoldsEverySampleOfTheImage) {
    const LayoutCase& c = GetParam();
    const std::string path = zktest::MakeTempDirectory("png") + "/image.png";
    const std::vector<uint8_t> bytes = MakeImage(c.layout);
    WritePng(path, PngImage{bytes.data(), kWidth, kHeight, kPitch, c.layout});

    const hosttest::PngFile file = ReadPng(path);
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.width, kWidth);
    EXPECT_EQ(file.height, kHeight);
    EXPECT_EQ(file.bitDepth, c.bitDepth);
    EXPECT_EQ(file.colourType, c.colourType);
    // This must hold before the loop below, which asks the file for c.channels samples at each
    // pixel.
    ASSERT_EQ(file.channels, c.channels);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (uint32_t ch = 0; ch < c.channels; ++ch) {
                // An 8-bit file can hold only the low byte that MakeImage stored: 0x2024 at x 1, y
                // 1 becomes 0x24.
                const uint16_t want = c.bitDepth == 16 ? Expected(x, y, ch) : uint8_t(Expected(x, y, ch));
                ASSERT_EQ(file.At(x, y, ch), want) << "x " << x << " y " << y << " channel " << ch;
            }
    // The writer works under the name with ".part" added, and a finished save must not leave that
    // name behind.
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngWriterLayouts,
                         testing::Values(LayoutCase{"Mono8", PngPixelLayout::Mono8, 8, 0, 1},
                                         LayoutCase{"Mono16", PngPixelLayout::Mono16, 16, 0, 1},
                                         LayoutCase{"RGB8", PngPixelLayout::RGB8, 8, 2, 3},
                                         LayoutCase{"BGR8", PngPixelLayout::BGR8, 8, 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngWriter, AnImageThatCannotBeSavedLeavesNoFile) {
    const std::string dir = zktest::MakeTempDirectory("png");
    // Enough for the small images here, but far less than the last case claims to have. That one
    // has to be refused before any pixel is read.
    const std::vector<uint8_t> bytes(64, 0);
    struct BadCase {
        const char* fault;
        PngImage image;
        const char* message;
    };
    // The pitch case is one byte short: four Mono16 pixels take 4 * 2 = 8 bytes and the pitch is
    // 7.
    const BadCase cases[] = {
        {"no data", {nullptr, 4, 4, 4, PngPixelLayout::Mono8}, "has no data"},
        {"no width", {bytes.data(), 0, 4, 4, PngPixelLayout::Mono8}, "is 0x4 pixels"},
        {"a pitch shorter than a line would read past each line",
         {bytes.data(), 4, 4, 7, PngPixelLayout::Mono16},
         "line pitch of 7 bytes is shorter than a line of 8 bytes"},
        {"libpng refuses a width beyond its limits",
         {bytes.data(), 0x7FFFFFFF, 1, 0x7FFFFFFF, PngPixelLayout::Mono8},
         "cannot save"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.fault);
        // The cases share one path, so each starts clean only because the one before it left
        // nothing there.
        const std::string path = dir + "/bad.png";
        try {
            WritePng(path, c.image);
            ADD_FAILURE() << "no error";
        } catch (const zkhost::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    }
}

TEST(PngWriter, AFolderThatDoesNotExistIsAnErrorNamingTheFile) {
    const std::string path = zktest::MakeTempDirectory("png") + "/missing/image.png";
    const std::vector<uint8_t> bytes = MakeImage(PngPixelLayout::Mono8);
    try {
        WritePng(path, PngImage{bytes.data(), kWidth, kHeight, kPitch, PngPixelLayout::Mono8});
        FAIL() << "no error";
    } catch (const zkhost::Error& e) {
        // The error names the ".part" file because that is the one the writer tries to create
        // first.
        EXPECT_NE(std::string(e.what()).find("cannot write '" + path + ".part'"), std::string::npos)
            << e.what();
    }
}

TEST(PngWriter, AnExistingFileIsReplacedWhole) {
    const std::string path = zktest::MakeTempDirectory("png") + "/image.png";
    zktest::WriteFile(path, std::string(100000, 'x')); // longer than the image's file
    const std::vector<uint8_t> bytes = MakeImage(PngPixelLayout::Mono8);
    WritePng(path, PngImage{bytes.data(), kWidth, kHeight, kPitch, PngPixelLayout::Mono8});
    const hosttest::PngFile file = ReadPng(path);
    EXPECT_EQ(file.error, "");
    // The size check matters on its own: a PNG has an end marker, so a reader may accept a file
    // that still carries the old bytes behind the new image.
    EXPECT_LT(std::filesystem::file_size(path), 100000u);
}

} // namespace
