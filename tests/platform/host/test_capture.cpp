// zkacquire capture run as a process against the stand-in driver: the images
// it saves hold the device's pixels, what it prints, and each way it fails.
#include "HostTest.h"
#include "PngReader.h"
#include "StandInPattern.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <ostream>

namespace {

using hosttest::Lines;
using hosttest::ReadPng;
using hosttest::RunZkacquire;
using testing::HasSubstr;

namespace fs = std::filesystem;

struct FormatCase {
    const char* format;
    int bitDepth;
    uint32_t channels;
};

// Shown by its format when a case fails, not as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.format;
}

// Runs the pixel comparison once per format, so a failure names the format that broke.
class CaptureFormats : public testing::TestWithParam<FormatCase> {};

// The stand-in's samples differ per channel and frame: a swapped channel
// order, a wrong pitch, a byte-swapped 16-bit sample or the same frame saved
// twice shows as a wrong pixel.
TEST_P(CaptureFormats, SavedImagesHoldTheDevicesPixels) {
    const FormatCase& c = GetParam();
    // Has to be set before the command starts, since the command runs as a process of its own.
    zktest::ScopedEnv format("ZKSTANDIN_PIXEL_FORMAT", c.format);
    // The subfolder does not exist yet, so the command has to create it, and the file count at the
    // end sees only what the command wrote.
    const std::string dir = zktest::MakeTempDirectory("capture") + "/images";
    const auto r = RunZkacquire({"capture", "0", "-n", "3", "--save", dir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (uint32_t frame = 0; frame < 3; ++frame) {
        // Only one digit is appended to the three zeros, so this name holds for frames 0 to 9.
        const hosttest::PngFile file = ReadPng(dir + "/image-000" + std::to_string(frame) + ".png");
        // These checks stop the test on a mismatch: the loops below take their limits from the
        // file, and a wrong size or channel count would make the pixel comparison meaningless.
        ASSERT_EQ(file.error, "");
        ASSERT_EQ(file.width, uint32_t(standin::kImageWidth));
        ASSERT_EQ(file.height, uint32_t(standin::kImageHeight));
        ASSERT_EQ(file.bitDepth, c.bitDepth);
        ASSERT_EQ(file.channels, c.channels);
        for (uint32_t y = 0; y < file.height; ++y)
            for (uint32_t x = 0; x < file.width; ++x)
                for (uint32_t ch = 0; ch < c.channels; ++ch) {
                    // For frame 1, x 2, y 1 an 8-bit image holds 10 + 40 + 3 = 53 in channel 0,
                    // 133 in channel 1 and 213 in channel 2. RGB and BGR input share these values
                    // because the PNG has red first either way. The 16-bit sample there is 2062 +
                    // 7919 + 257 = 10238, or 0x27FE, which differs from its byte-swapped form
                    // 0xFE27.
                    const uint16_t want =
                        c.bitDepth == 16 ? standin::Sample16(frame, x, y) : standin::Sample8(frame, x, y, ch);
                    ASSERT_EQ(file.At(x, y, ch), want) << "frame " << frame << " x " << x << " y " << y;
                }
    }
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path(); // no temporary file left
        ++files;
    }
    EXPECT_EQ(files, 3u);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique;
// the format names can serve as they are.
INSTANTIATE_TEST_SUITE_P(Formats, CaptureFormats,
                         testing::Values(FormatCase{"Mono8", 8, 1}, FormatCase{"Mono16", 16, 1},
                                         FormatCase{"RGB888Packed", 8, 3}, FormatCase{"BGR888Packed", 8, 3}),
                         [](const auto& info) { return std::string(info.param.format); });

// Compares the whole output, so an extra, missing or reordered line fails. It also covers the
// other spellings of the arguments: the device by name instead of index, and option values
// attached as "-n2" and "--save=".
TEST(Capture, PrintsEachImageAndTheDriversStatistics) {
    const std::string dir = zktest::MakeTempDirectory("capture");
    const auto r = RunZkacquire({"capture", "SIM0001", "-n2", "--save=" + dir});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "image 0: request 0, OK, frame 0, 40x6 Mono8, saved " + dir + "/image-0000.png\n" +
                         "image 1: request 1, OK, frame 1, 40x6 Mono8, saved " + dir + "/image-0001.png\n" +
                         "statistics: frames 2, frame rate 25.00, errors 0\n"
                         "saved 2 images in " +
                         dir + "\n");
}

TEST(Capture, WithoutSaveNothingIsWritten) {
    // Without -n the command takes a single image, hence one image line and "frames 1".
    const auto r = RunZkacquire({"capture", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "image 0: request 0, OK, frame 0, 40x6 Mono8\nstatistics: frames 1, frame rate 25.00, errors 0\n");
}

// More images than the driver has requests: only a command that unlocks
// every request it waited for gets them all.
// Progress goes to stderr, so stdout holds only the image lines and the
// statistics, one line each.
TEST(Capture, ManyImagesShowProgressAndReuseTheRequests) {
    // With kRequestCount at 4, twenty images need each request about five times over.
    const auto r = RunZkacquire({"capture", "0", "-n", "20"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    size_t images = 0;
    for (const std::string& line : lines) {
        EXPECT_THAT(line, testing::MatchesRegex("image [0-9]+: .*|statistics: .*"))
            << "stdout stays parseable";
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("image ", 0) == 0)
            ++images;
    }
    const std::vector<std::string> progress = Lines(r.err);
    EXPECT_EQ(images, 20u);
    // Twenty images give a line for every second one: 2, 4 and so on up to 20. The size is
    // asserted first because front() and back() need a list that is not empty.
    ASSERT_EQ(progress.size(), 10u);
    EXPECT_EQ(progress.front(), "progress: 2 of 20 images");
    EXPECT_EQ(progress.back(), "progress: 20 of 20 images");
    EXPECT_EQ(lines.back(), "statistics: frames 20, frame rate 25.00, errors 0");

    // A short run reports no progress on either stream.
    const auto few = RunZkacquire({"capture", "0", "-n", "5"});
    EXPECT_THAT(few.out + few.err, testing::Not(HasSubstr("progress")));
}

// One way to make the command fail: the environment and arguments that provoke it, and what the
// command must then return and print.
struct FailureCase {
    // Also turned into the test's name, so no two cases may yield the same one.
    const char* fault;
    std::vector<std::pair<const char*, const char*>> env;
    std::vector<std::string> args; // after "capture"; "@DIR" is a fresh folder
    // In the table, 1 goes with a command that started and failed, 2 with a command line that was
    // rejected.
    int exitCode;
    // Text that stderr must contain, not all of it. The first "@DIR" in it is replaced by the
    // folder's path.
    std::string err;
    std::string out; // a line the output holds; empty for none
};

// Shown by its description when a case fails, not as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.fault;
}

class CaptureFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(CaptureFailures, FailWithAClearMessage) {
    const FailureCase& c = GetParam();
    // The settings must outlast the loop that makes them and stay in force while the command runs,
    // so the vector owns them until the test ends.
    std::vector<std::unique_ptr<zktest::ScopedEnv>> env;
    for (const auto& [name, value] : c.env)
        env.push_back(std::make_unique<zktest::ScopedEnv>(name, value));
    const std::string dir = zktest::MakeTempDirectory("capture");
    // Lets a case ask for a folder below something that is a plain file.
    zktest::WriteFile(dir + "/file", "not a folder");
    std::vector<std::string> args{"capture"};
    for (const std::string& arg : c.args) {
        // Only a leading "@DIR" counts, and its four characters are cut off: "@DIR/out" becomes
        // the folder's path plus "/out", and "@DIR" alone the folder itself.
        if (arg.rfind("@DIR", 0) == 0)
            args.push_back(dir + arg.substr(4));
        else
            args.push_back(arg);
    }
    const auto r = RunZkacquire(args);
    // Does not stop the test, so a wrong exit code still leaves the messages to be checked.
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    std::string err = c.err;
    const size_t at = err.find("@DIR");
    if (at != std::string::npos)
        err.replace(at, 4, dir);
    EXPECT_THAT(r.err, HasSubstr(err));
    // Empty means that stdout is not checked, not that it must be empty.
    if (!c.out.empty()) {
        EXPECT_THAT(r.out, HasSubstr(c.out));
    }
}

// Image numbers count from 0, so after two delivered images the wait for "image 2 of 5" is the one
// that times out. In the pitch case, 6 lines of 192 bytes would need 1152 bytes, while the buffer
// has 6 lines of 40 + 8 bytes, or 288. The time-out 2147483648 is one more than a signed 32-bit
// integer holds.
const FailureCase kFailures[] = {
    {"a device that falls silent is a time-out, not a hang",
     {{"ZKSTANDIN_DELIVER", "2"}},
     {"0", "-n", "5", "--timeout", "50"},
     1,
     "zkacquire: no image arrived within 50 ms (image 2 of 5)",
     "statistics: frames 2, frame rate 25.00, errors 0"},
    {"an incomplete frame fails the command but not the other images",
     {{"ZKSTANDIN_FAIL_FRAME", "1"}},
     {"0", "-n", "3", "--save", "@DIR/out"},
     1,
     "zkacquire: 1 of 3 images failed",
     "image 1: request 1, Frame incomplete, frame 1 (result 4)\nimage 2: request 2, OK, frame 2"},
    {"a refused request carries the driver's reason",
     {{"ZKSTANDIN_REFUSE_REQUEST", "1"}},
     {"0"},
     1,
     "zkacquire: requesting image 0 failed: the stand-in refuses requests on purpose (code -2124)",
     ""},
    {"no such device", {}, {"7"}, 1, "zkacquire: ", ""},
    {"no devices at all", {{"ZKSTANDIN_DEVICE_COUNT", "0"}}, {"0"}, 1, "zkacquire: ", ""},
    {"a folder below a file cannot be made",
     {},
     {"0", "--save", "@DIR/file/images"},
     1,
     "zkacquire: cannot create the folder '@DIR/file/images'",
     ""},
    {"a pixel format no PNG holds",
     {{"ZKSTANDIN_PIXEL_FORMAT", "YUV422Packed"}},
     {"0", "--save", "@DIR"},
     1,
     "image 0 has the pixel format YUV422Packed, which cannot be saved as PNG",
     ""},
    {"a line pitch claiming more bytes than the buffer holds is never read",
     {{"ZKSTANDIN_BAD_PITCH", "1"}},
     {"0", "--save", "@DIR"},
     1,
     "image 0 claims 40x6 Mono8 with a line pitch of 192 bytes, more than its 288 bytes of data",
     ""},
    {"an image without data is refused, never read",
     {{"ZKSTANDIN_NO_DATA", "1"}},
     {"0", "--save", "@DIR"},
     1,
     "zkacquire: image 0 holds no image data (0x0 Mono8, line pitch 48)",
     ""},
    {"a count of 0", {}, {"0", "-n", "0"}, 2, "the option -n needs a whole number from 1", ""},
    {"a count that is no number", {}, {"0", "-n", "3x"}, 2, "not '3x'", ""},
    {"a negative time-out", {}, {"0", "--timeout", "-1"}, 2, "the option --timeout needs a whole number", ""},
    {"a time-out beyond the driver's range", {}, {"0", "--timeout", "2147483648"}, 2, "not '2147483648'", ""},
    {"an empty folder name", {}, {"0", "--save="}, 2, "the option --save needs a folder", ""},
    {"no device named", {}, {}, 2, "'capture' needs DEVICE", ""},
    {"two devices named", {}, {"0", "1"}, 2, "'capture' takes only DEVICE", ""},
};

// The descriptions contain spaces and punctuation, which GoogleTest does not allow in a test name,
// so CaseName converts them.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureFailures, testing::ValuesIn(kFailures),
                         [](const auto& info) { return hosttest::CaseName(info.param.fault); });

// Counterpart of the failure case with the same format: only saving depends on what a PNG can
// hold.
TEST(Capture, ThePixelFormatNoPngHoldsIsStillCapturedWithoutSave) {
    zktest::ScopedEnv format("ZKSTANDIN_PIXEL_FORMAT", "YUV422Packed");
    const auto r = RunZkacquire({"capture", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("40x6 YUV422Packed"));
}

TEST(Capture, HelpNamesItsOptions) {
    const auto r = RunZkacquire({"capture", "--help"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("Usage: zkacquire capture [OPTIONS] DEVICE\n"));
    EXPECT_THAT(r.out, HasSubstr("-n, --count COUNT"));
    EXPECT_THAT(r.out, HasSubstr("--save DIR"));
    EXPECT_THAT(r.out, HasSubstr("--timeout MS"));
    // The program's own help must list the command too, or users could not discover it.
    const auto program = RunZkacquire({"--help"});
    EXPECT_THAT(program.out, HasSubstr("capture DEVICE"));
}

} // namespace
