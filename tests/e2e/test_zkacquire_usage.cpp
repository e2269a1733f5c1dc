// zkacquire as a user runs it, as a process, against the real driver and
// the simulated producers of the build tree: interface layouts, settings
// for a capture, methods, broken producers, quiet output and a capture
// stopped by a signal.
#include "E2ESupport.h"
#include "HostTest.h"
#include "PngReader.h"

#include "simproducer/TestPattern.h"

#include <gmock/gmock.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

using testing::HasSubstr;
using testing::Not;

namespace e2etest {
namespace {

namespace fs = std::filesystem;

class ZkacquireUsage : public testing::Test {
protected:
    static hosttest::ProcessResult Run(const std::vector<std::string>& args) {
        return hosttest::RunZkacquireRaw(WithDriver(args));
    }
    static std::vector<std::string> WithDriver(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--driver", DriverPath()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zktest::ScopedEnv noFeatures_{"HALVORA_ACQUIRE_FEATURES_FILE_DIR", ""};
};

// The maker's camera opens only in the GenICam layout in this build.
TEST_F(ZkacquireUsage, LayoutGenICamOpensTheMakersCamera) {
    const hosttest::ProcessResult r = Run({"--layout", "GenICam", "get", "2", "Serial", "PixelFormat"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Serial = TX000001\nPixelFormat = BayerRG8\n");
    const hosttest::ProcessResult after = Run({"--layout=GenICam", "capture", "TX000001", "-n", "2"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    EXPECT_THAT(after.out, HasSubstr("image 1: request 1, OK"));
}

TEST_F(ZkacquireUsage, EnumerationsTakeANameOrTheEntrysValueAndInfoShowsTheIncrement) {
    const hosttest::ProcessResult byValue = Run({"set", "0", "PixelFormat=0x01100007", "Width=320"});
    EXPECT_EQ(byValue.exitCode, 0) << byValue.err;
    EXPECT_EQ(byValue.out, "PixelFormat = Mono16\nWidth = 320\n");
    const hosttest::ProcessResult byName = Run({"set", "0", "PixelFormat=RGB8"});
    EXPECT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(byName.out, "PixelFormat = RGB8\n");
    const hosttest::ProcessResult info = Run({"info", "0"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_THAT(info.out, HasSubstr("Width = 640  (int64, read/write, 16 to 2448, step 16)\n"));
}

TEST_F(ZkacquireUsage, CallRunsMethodsAndCameraCommands) {
    const hosttest::ProcessResult r = Run({"call", "0", "ResetStatistics"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ResetStatistics = 0\n");
    const hosttest::ProcessResult trigger = Run({"call", "0", "TriggerSoftware@i"});
    EXPECT_EQ(trigger.exitCode, 0) << trigger.err;
    EXPECT_EQ(trigger.out, "TriggerSoftware@i = 0\n");
}

// The settings of --set are written before the first image: the saved
// files have the new width and format, and hold the camera's pattern.
TEST_F(ZkacquireUsage, CaptureWithSettingsSavesImagesOfTheNewFormat) {
    const std::string dir = zktest::MakeTempDirectory("settings") + "/images";
    const hosttest::ProcessResult r =
        Run({"capture", "0", "-n", "2", "--set", "PixelFormat=Mono16", "--set", "Width=320", "--save", dir});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("image 0: request 0, OK, frame 0, 320x480 Mono16"));
    constexpr uint32_t kPfnc = 0x01100007, kFrameIdSamples = 4; // the frame ID covers the first 8 bytes
    for (const char* name : {"image-0000.png", "image-0001.png"}) {
        const hosttest::PngFile file = hosttest::ReadPng(dir + "/" + name);
        ASSERT_EQ(file.error, "") << name;
        ASSERT_EQ(file.width, 320u);
        ASSERT_EQ(file.height, 480u);
        ASSERT_EQ(file.bitDepth, 16);
        for (uint32_t y = 0; y < file.height; ++y)
            for (uint32_t x = y == 0 ? kFrameIdSamples : 0; x < file.width; ++x)
                ASSERT_EQ(file.At(x, y), zksim::PatternComponent(kPfnc, x, y, 0))
                    << name << " x " << x << " y " << y;
    }
}

// "{    619846,          0,      27654,      27654}: text", the driver's log
// line, wherever it stands in the line.
bool IsLogLine(const std::string& line) {
    const size_t open = line.find('{');
    const size_t close = line.find("}: ", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    const std::string inside = line.substr(open + 1, close - open - 1);
    return inside.find_first_not_of("0123456789, ") == std::string::npos &&
           std::count(inside.begin(), inside.end(), ',') == 3;
}

// The driver's own lines ("LogMsgWriter::logCurrentConfiguration ...", the
// worker thread's leave line) stay off stderr unless -v asks for them.
TEST_F(ZkacquireUsage, DriverLogLinesReachStderrOnlyWithVerbose) {
    const hosttest::ProcessResult quiet = Run({"capture", "0", "-n", "12"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    for (const std::string& line : hosttest::Lines(quiet.err)) {
        EXPECT_FALSE(IsLogLine(line)) << line;
        EXPECT_THAT(line, testing::StartsWith("progress: ")) << "stderr holds only the progress";
    }
    EXPECT_THAT(quiet.out, HasSubstr("image 11: "));

    const hosttest::ProcessResult verbose = Run({"-v", "capture", "0"});
    ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_THAT(verbose.err, HasSubstr("LogMsgWriter::logCurrentConfiguration"));
    EXPECT_THAT(verbose.err, HasSubstr("disconnected from logger"));
}

// How a broken producer file is made, and what list says of it.
struct BrokenProducer {
    const char* fault;
    const char* file;
    void (*make)(const std::string& path);
    const char* reason;
};

void PrintTo(const BrokenProducer& c, std::ostream* os) {
    *os << c.fault;
}

void WriteText(const std::string& path) {
    std::ofstream(path) << "this is not a producer\n";
}
void WriteNothing(const std::string& path) {
    std::ofstream{path};
}
void MakeFolder(const std::string& path) {
    fs::create_directory(path);
}
void MakeLoop(const std::string& path) {
    fs::create_symlink(fs::path(path).filename(), path);
}
void LinkProducerWithoutAnExport(const std::string& path) {
    fs::create_symlink(zktest::ProducerDirectory() + "/variants/missing-export/zkSimProducerBroken.cti",
                       path);
}

class ZkacquireBrokenProducer : public ZkacquireUsage, public testing::WithParamInterface<BrokenProducer> {};

// One broken and one good producer: the good one's camera is listed, the
// broken one named on stderr with its reason.
TEST_P(ZkacquireBrokenProducer, IsNamedWithItsReasonAndTheOthersAreListed) {
    const BrokenProducer& c = GetParam();
    const std::string folder = zktest::MakeTempDirectory("producers");
    fs::create_symlink(zktest::ProducerDirectory() + "/zkSimProducer.cti", folder + "/zkSimProducer.cti");
    c.make(folder + "/" + c.file);
    zktest::ScopedEnv path("GENICAM_GENTL64_PATH", folder);
    const hosttest::ProcessResult r = Run({"list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("SC100001")) << "the good producer's camera";
    EXPECT_EQ(r.err, "zkacquire: skipped " + folder + "/" + c.file + ": " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ZkacquireBrokenProducer,
    testing::Values(
        BrokenProducer{"a text file", "notes.cti", WriteText, "not a shared library (file too short)"},
        BrokenProducer{"an empty file", "empty.cti", WriteNothing, "an empty file, not a shared library"},
        BrokenProducer{"a folder", "folder.cti", MakeFolder, "a folder, not a shared library"},
        BrokenProducer{"a symbolic link loop", "loop.cti", MakeLoop, "a symbolic link loop"},
        BrokenProducer{"a producer without a mandatory export", "broken.cti", LinkProducerWithoutAnExport,
                       "lacks the export DSGetBufferInfo"}),
    [](const testing::TestParamInfo<BrokenProducer>& info) { return hosttest::CaseName(info.param.fault); });

TEST_F(ZkacquireUsage, ListSaysWhenTheProducerPathIsEmpty) {
    zktest::ScopedEnv empty("GENICAM_GENTL64_PATH", "");
    const hosttest::ProcessResult r = Run({"list"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "No devices found.\n");
    EXPECT_EQ(r.err, "zkacquire: GENICAM_GENTL64_PATH is empty: no GenTL producer is searched\n");
}

class ZkacquireStopSignal : public ZkacquireUsage, public testing::WithParamInterface<int> {};

// A signal during a long capture with --save: the capture stops at the next
// image, and what was captured is complete and accounted for.
TEST_P(ZkacquireStopSignal, StopsCleanlyWithStatisticsAndCompleteFiles) {
    const std::string dir = zktest::MakeTempDirectory("stopped") + "/images";
    hosttest::ZkacquireChild child(WithDriver({"capture", "0", "-n", "100000", "--save", dir}));
    // Once the first images are saved (the bound only keeps a broken
    // capture from hanging the test).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(dir + "/image-0002.png") && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(dir + "/image-0002.png")) << "no images were saved";
    child.Signal(GetParam());
    const hosttest::ProcessResult r = child.Wait();

    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_THAT(r.out, HasSubstr("statistics: frames "));
    EXPECT_THAT(r.err, HasSubstr("zkacquire: capture stopped after "));
    // The summary line, not an image line's "saved PATH".
    const size_t savedAt = r.out.rfind("\nsaved ");
    ASSERT_NE(savedAt, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" images in ", savedAt), std::string::npos) << r.out;
    const size_t count = std::strtoul(r.out.c_str() + savedAt + 7, nullptr, 10);
    EXPECT_GE(count, 3u);
    EXPECT_LT(count, 100000u);
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(entry.path().extension(), ".png") << name << " is left over";
        const hosttest::PngFile file = hosttest::ReadPng(entry.path().string());
        EXPECT_EQ(file.error, "") << name;
        EXPECT_EQ(file.width, 640u) << name;
        EXPECT_EQ(file.height, 480u) << name;
        ++files;
    }
    EXPECT_EQ(files, count) << "every saved image is reported";
    // The last image line is the last file.
    EXPECT_THAT(r.out, HasSubstr("image " + std::to_string(count - 1) + ": "));
}

INSTANTIATE_TEST_SUITE_P(Signals, ZkacquireStopSignal, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

} // namespace
} // namespace e2etest
