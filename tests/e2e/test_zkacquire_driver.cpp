// zkacquire, run as a process, against the real driver and the simulated
// producers of the build tree.
#include "E2ESupport.h"
#include "HostTest.h"

#include <gmock/gmock.h>

#include <ostream>

using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;

namespace e2etest {
namespace {

// Starts zkacquire as a new process for each Run(), so property values do not carry over from one
// run to the next. The environment variables set here are inherited by those processes.
class ZkacquireDriver : public testing::Test {
protected:
    static hosttest::ProcessResult Run(const std::vector<std::string>& args) {
        // The driver option goes in front of the command and its arguments, so each run loads the
        // driver of the build tree.
        std::vector<std::string> all{"--driver", DriverPath()};
        all.insert(all.end(), args.begin(), args.end());
        return hosttest::RunZkacquireRaw(all);
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zktest::ScopedEnv noFeatures_{"HALVORA_ACQUIRE_FEATURES_FILE_DIR", ""};
};

// The simulated world: the maker's producer with a USB3 Vision and a GigE
// Vision camera, the third-party producer with one camera.
TEST_F(ZkacquireDriver, ListShowsEveryCameraOfTheProducers) {
    const hosttest::ProcessResult r = Run({"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = hosttest::Lines(r.out);
    // The heading and three cameras. An ASSERT, because the lines are indexed below.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_THAT(lines[0], MatchesRegex("#  Serial +Product +Manufacturer +Family +State +Key"));
    EXPECT_THAT(lines[1], MatchesRegex("0  SC000001 .* Present +SC000001"));
    // This camera's serial number is shown together with its producer file, while the maker's two
    // appear under the plain serial number.
    EXPECT_THAT(lines[2], MatchesRegex("1  SC100001\\(zkSimProducer.cti\\) .* Present .*"));
    EXPECT_THAT(lines[3], MatchesRegex("2  TX000001 .*QUORVAL .* Present +TX000001"));
}

TEST_F(ZkacquireDriver, ListWithoutProducersSaysSo) {
    // Replaces the fixture's producer path with an empty directory until the test ends; its
    // destructor then restores the previous value.
    zktest::ScopedEnv empty("GENICAM_GENTL64_PATH", zktest::MakeTempDirectory("noproducers"));
    const hosttest::ProcessResult r = Run({"list"});
    // Finding no device is an answer and not an error, hence exit code 0 and the message on the
    // standard output.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "No devices found.\n");
}

TEST_F(ZkacquireDriver, InfoShowsTheDriversTreeOrOneListOfIt) {
    // The device is named by its number here and by its serial number below; both must lead to the
    // same camera.
    const hosttest::ProcessResult all = Run({"info", "0"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_THAT(all.out, testing::StartsWith("SC000001/\n  DriverData/\n    ImagingSubsystem/\n"));
    EXPECT_THAT(all.out, HasSubstr("\n    Statistics/\n      ResetStatistics@i  (method)\n"));
    EXPECT_THAT(all.out, HasSubstr("      GetInstance@p  (method)\n"));
    const hosttest::ProcessResult one = Run({"info", "SC000001", "System"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_THAT(one.out, testing::StartsWith("System/\n"));
    EXPECT_THAT(one.out, HasSubstr("  RequestCount = 10  (int, read/write, 1 to 32767)\n"));
    // With a list name the output starts at that list, so its siblings must be missing.
    EXPECT_THAT(one.out, Not(HasSubstr("Statistics/")));
}

TEST_F(ZkacquireDriver, GetReadsTheDriversAndTheDevicesValues) {
    // Names may be a path or a bare property name, and the output keeps the order of the
    // arguments.
    const hosttest::ProcessResult r = Run({"get", "0", "Info/State", "Serial", "RequestCount", "FrameCount"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Info/State = Present\nSerial = SC000001\nRequestCount = 10\nFrameCount = 0\n");
}

TEST_F(ZkacquireDriver, SetWritesAndShowsTheNewValue) {
    const hosttest::ProcessResult r = Run({"set", "1", "RequestCount=4", "WorkerPriority=High"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The exact match shows that the new values are printed one per line in the order they were
    // set, and nothing else.
    EXPECT_EQ(r.out, "RequestCount = 4\nWorkerPriority = High\n");
}

// Two runs: the first writes and stores, the second loads before it captures.
TEST_F(ZkacquireDriver, ASettingSavedBySetIsLoadedByALaterCapture) {
    // Both the saving and the loading process must see the same data directory, so it is set for
    // the whole test.
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("zkacquire-settings"));
    const hosttest::ProcessResult set = Run({"set", "SC000001", "Width=320", "--save", "Day"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "Width = 320\n");
    // Runs between saving and loading to show that the width comes back only with "--settings":
    // 640 here, 320 below.
    const hosttest::ProcessResult plain = Run({"capture", "SC000001"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_THAT(plain.out, HasSubstr(", 640x480 Mono8")) << "the values of one run end with it";
    const hosttest::ProcessResult loaded = Run({"capture", "SC000001", "--settings", "Day"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_THAT(loaded.out, HasSubstr(", 320x480 Mono8"));
    // A setting that does not exist must end the run instead of capturing with default values.
    const hosttest::ProcessResult missing = Run({"capture", "SC000001", "--settings", "Night"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, HasSubstr("cannot load the setting 'Night'"));
}

// The maker's X line camera opens with its own feature set by default.
TEST_F(ZkacquireDriver, TheMakersCameraOpensInItsDeviceSpecificLayout) {
    const hosttest::ProcessResult get = Run({"get", "2", "RequestCount", "Expose_us"});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    // Expose_us is found without naming a layout, so the camera must have been opened in the
    // layout that has it.
    EXPECT_EQ(get.out, "RequestCount = 10\nExpose_us = 10000\n");
    const hosttest::ProcessResult capture = Run({"capture", "2"});
    ASSERT_EQ(capture.exitCode, 0) << capture.err;
    EXPECT_THAT(capture.out, HasSubstr("image 0: request 0, OK, frame 0, 1936x1216"));
}

// One refused command line. `err` is only a part of the expected message, so a case can leave out
// the text around it.
struct FailureCase {
    const char* fault;
    std::vector<std::string> args;
    // 2 when the command line itself is wrong (unknown layout, no NAME=VALUE, too many arguments),
    // 1 when the driver, the device list or the camera cannot do what was asked.
    int exitCode;
    const char* err;
};

// Shown by its description when a case fails, not as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.fault;
}

// Takes over Run() and the environment from ZkacquireDriver and adds the case as a parameter, so
// every case is a test of its own.
class ZkacquireDriverFailure : public ZkacquireDriver, public testing::WithParamInterface<FailureCase> {};

TEST_P(ZkacquireDriverFailure, SaysWhyAndExitsNonZero) {
    const FailureCase& c = GetParam();
    const hosttest::ProcessResult r = Run(c.args);
    // Adds both output streams to the failure message, as the reason for a wrong exit code is
    // usually printed there.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.fault << "\n" << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.fault;
    // Matters most for the capture cases: a setting that is refused must stop the run before the
    // first image.
    EXPECT_THAT(r.out, Not(HasSubstr("image 0:"))) << "nothing is captured after a refusal";
}

// Each description also becomes the test's name through CaseName(), so the names made from them
// must differ. For the increment cases, widths are 16 + k x 16: k = 55 gives 896 and k = 56 gives
// 912, so 900 is inside the limits of 16 and 2448 but between two steps.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZkacquireDriverFailure,
    testing::Values(
        FailureCase{"a device number beyond the list",
                    {"get", "5", "Serial"},
                    1,
                    "zkacquire: there is no device 5: 3 devices were found, numbered from 0"},
        FailureCase{"an unknown serial number",
                    {"info", "XX999"},
                    1,
                    "zkacquire: no device has the serial number 'XX999'"},
        FailureCase{"a feature the driver lacks",
                    {"get", "0", "NoSuchFeature"},
                    1,
                    "zkacquire: device 0 (SC000001) has no feature 'NoSuchFeature'"},
        FailureCase{"a list the driver lacks",
                    {"info", "0", "NoList"},
                    1,
                    "zkacquire: device 0 (SC000001) has no feature 'NoList'"},
        FailureCase{"a read-only statistic", {"set", "0", "FrameCount=4"}, 1, "'FrameCount' is read-only"},
        FailureCase{"text for a number",
                    {"set", "0", "RequestCount=abc"},
                    1,
                    "'RequestCount' does not accept 'abc': an integer is expected"},
        FailureCase{"above the driver's maximum",
                    {"set", "0", "RequestCount=999999"},
                    1,
                    "'RequestCount' does not accept '999999': the maximum is 32767"},
        FailureCase{"a choice the driver does not offer",
                    {"set", "0", "WorkerPriority=Turbo"},
                    1,
                    "'WorkerPriority' does not accept 'Turbo'"},
        // Only the increment refuses 900; it used to be called "not an integer".
        FailureCase{"a value off the increment", {"set", "0", "Width=900"}, 1, "Width must be 16 + k x 16"},
        FailureCase{"a camera value below the minimum", {"set", "0", "Width=8"}, 1, "the minimum is 16"},
        FailureCase{"a camera value above the maximum", {"set", "0", "Width=9999"}, 1, "the maximum is 2448"},
        FailureCase{"a camera feature that is read-only",
                    {"set", "0", "SensorWidth=4"},
                    1,
                    "'SensorWidth' is read-only"},
        FailureCase{"a number that is no entry's value",
                    {"set", "0", "PixelFormat=3"},
                    1,
                    "'PixelFormat' does not accept '3': it is not one of its entries (by name or by value)"},
        FailureCase{
            "a layout the device does not offer",
            {"--layout", "DeviceSpecific", "get", "0", "Serial"},
            1,
            "device 0 (SC000001) cannot be opened in the interface layout 'DeviceSpecific'; it offers: "
            "GenICam"},
        FailureCase{
            "an unknown layout", {"--layout", "Fancy", "list"}, 2, "unknown interface layout 'Fancy'"},
        FailureCase{"a setting for a feature the camera lacks",
                    {"capture", "0", "--set", "NoSuchFeature=1"},
                    1,
                    "device 0 (SC000001) has no feature 'NoSuchFeature'"},
        FailureCase{"a setting the camera refuses",
                    {"capture", "0", "--set", "Width=900"},
                    1,
                    "Width must be 16 + k x 16"},
        FailureCase{"a setting without a value",
                    {"capture", "0", "--set", "Width"},
                    2,
                    "is not of the form NAME=VALUE"},
        FailureCase{
            "a method the device lacks", {"call", "0", "NoSuchMethod"}, 1, "has no method 'NoSuchMethod'"},
        FailureCase{"a method called with too many arguments",
                    {"call", "0", "ResetStatistics", "5"},
                    2,
                    "'ResetStatistics@i' takes 0 arguments, not 1"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return hosttest::CaseName(info.param.fault); });

} // namespace
} // namespace e2etest
