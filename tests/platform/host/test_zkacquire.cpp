// zkacquire run as a process against the stand-in driver: its output and its
// exit codes (0 success, 1 failure, 2 a command line it cannot understand).
#include "HostTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace {

using hosttest::Lines;
using hosttest::RunZkacquire;
using testing::HasSubstr;
using testing::Not;

TEST(Zkacquire, ListPrintsOneLinePerDeviceNumberedFromZero) {
    // Sets the variable to an empty text for this test, which brings out the notice on the error
    // output. The command still succeeds.
    zktest::ScopedEnv noProducers("GENICAM_GENTL64_PATH", "");
    const auto r = RunZkacquire({"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // This environment names no producer folder; the user is told so.
    EXPECT_EQ(r.err, "zkacquire: GENICAM_GENTL64_PATH is empty: no GenTL producer is searched\n");
    const auto lines = Lines(r.out);
    // The heading and two devices.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // MatchesRegex must match the whole line, and " +" leaves the column widths free, so only the
    // order and the contents of the columns are fixed.
    EXPECT_THAT(lines[0],
                testing::MatchesRegex("#  +Serial  +Product  +Manufacturer  +Family  +State  +Key"));
    // The third line needs two layers of escaping: the C++ literal becomes a regular expression
    // that matches a visible backslash, x1b and [2J. The brackets around the producer's file name
    // are escaped for the same reason.
    EXPECT_THAT(lines[1], testing::MatchesRegex(
                              "0  +SIM0001  +zkSimCam-M  +QUORVAL  +zkSimulated  +Present  +SIM0001"));
    // The manufacturer's escape sequence is shown, not obeyed.
    EXPECT_THAT(lines[2], testing::MatchesRegex(
                              "1  +SIM0002  +OtherCam-C  +Kestrom\\\\x1b\\[2J  +zkSimulated  +Present  +"
                              "SIM0002\\(zkSimProducerThirdParty.cti\\)"));
}

// Finding nothing is a success: the sentence goes to the normal output and the exit code is 0. A
// failed enumeration, tested next, must not look like this.
TEST(Zkacquire, ListWithoutDevicesSaysSo) {
    zktest::ScopedEnv none("ZKSTANDIN_DEVICE_COUNT", "0");
    const auto r = RunZkacquire({"list"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "No devices found.\n");
}

TEST(Zkacquire, AFailedEnumerationFails) {
    zktest::ScopedEnv fail("ZKSTANDIN_FAIL_ENUM", "1");
    const auto r = RunZkacquire({"list"});
    EXPECT_EQ(r.exitCode, 1);
    // Nothing may appear on the normal output, or a failure could be taken for an empty list.
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err,
                HasSubstr("zkacquire: the driver's device enumeration failed: the stand-in's enumeration "
                          "failed on purpose (code -2124)"));
}

TEST(Zkacquire, InfoShowsTheDevicesTreeOrOneListOfIt) {
    const auto all = RunZkacquire({"info", "0"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    // Without a list name the output starts at the device itself, named by its serial number.
    EXPECT_THAT(all.out, testing::StartsWith("SIM0001/\n  DriverData/\n"));
    EXPECT_THAT(all.out, HasSubstr("\n    Statistics/\n      ResetStatistics@i  (method)\n"));
    EXPECT_THAT(
        all.out,
        HasSubstr("\n      State = Present  (int, read-only, one of: Absent, Present, Initializing)\n"));
    EXPECT_THAT(all.out, Not(HasSubstr("CaptureTime_s")));

    // With a list name, that list becomes the top of the output. Its entries are indented by two
    // blanks here, and by six in the whole tree above.
    const auto one = RunZkacquire({"info", "SIM0002", "Statistics"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.out, "Statistics/\n"
                       "  ResetStatistics@i  (method)\n"
                       "  FramesPerSecond = 0  (double, read-only)\n"
                       "  FrameCount = 0  (int, read-only)\n"
                       "  ErrorCount = 0  (int, read-only)\n");
}

TEST(Zkacquire, GetPrintsNameAndValue) {
    // The lines follow the order of the arguments and repeat the names as they were typed, so
    // "Info/State" is not shortened or completed.
    const auto r = RunZkacquire({"get", "0", "ExposureTime", "PixelFormat", "Info/State", "Serial"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ExposureTime = 5000.0\nPixelFormat = Mono8\nInfo/State = Present\nSerial = SIM0001\n");
    // A device can be given by its serial number as well as by its number.
    const auto bySerial = RunZkacquire({"get", "SIM0002", "Serial"});
    EXPECT_EQ(bySerial.out, "Serial = SIM0002\n");
}

TEST(Zkacquire, SetWritesAndShowsTheNewValue) {
    // The output shows the values in the feature's own form and not as typed: 2500 comes back as
    // 2500.0 and 0x100 as 256. That width is also a multiple of 8, which the driver insists on.
    const auto r = RunZkacquire({"set", "0", "ExposureTime=2500", "PixelFormat=Mono16", "Width=0x100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ExposureTime = 2500.0\nPixelFormat = Mono16\nWidth = 256\n");
}

// One command line that must fail. The description also becomes the name of the test, so it has to
// differ from the others in the table.
struct FailureCase {
    const char* fault;
    std::vector<std::string> args;
    int exitCode;
    const char* err; // part of the error output
};

// Shown by its description when a case fails, not as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.fault;
}

class ZkacquireFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ZkacquireFailure, SaysWhyAndExitsNonZero) {
    const FailureCase& c = GetParam();
    const auto r = RunZkacquire(c.args);
    // The whole output is added to the message, since an unexpected exit code says little without
    // it.
    EXPECT_EQ(r.exitCode, c.exitCode) << c.fault << "\n" << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.fault;
}

// The exit code draws the line between the two kinds of failure. Rows with 1 are well-formed
// commands that the device, the driver or the host turned down, such as Width=100, which is 12 * 8
// + 4. Rows with 2 fail on the form of the command line itself, such as "=5" with no name before
// the sign.
INSTANTIATE_TEST_SUITE_P(
    Zkacquire, ZkacquireFailure,
    testing::Values(
        FailureCase{"a device number that does not exist",
                    {"get", "2", "ExposureTime"},
                    1,
                    "zkacquire: there is no device 2: 2 devices were found, numbered from 0\n"},
        FailureCase{"a serial number that does not exist",
                    {"info", "NOPE"},
                    1,
                    "zkacquire: no device has the serial number 'NOPE'\n"},
        FailureCase{"a feature that does not exist",
                    {"get", "0", "Gain"},
                    1,
                    "zkacquire: device 0 (SIM0001) has no feature 'Gain'\n"},
        FailureCase{"a list that does not exist", {"info", "0", "Nothing"}, 1, "has no feature 'Nothing'"},
        FailureCase{"a feature given as a list",
                    {"info", "0", "FrameCount"},
                    1,
                    "'FrameCount' is not a list; read it with 'zkacquire get 0 FrameCount'"},
        FailureCase{"a list given as a feature",
                    {"get", "0", "Statistics"},
                    1,
                    "'Statistics' is a list, not a feature with a value"},
        FailureCase{"a choice the feature does not have",
                    {"set", "0", "PixelFormat=Mono12"},
                    1,
                    "'PixelFormat' does not accept 'Mono12': it is not one of its entries (by name or by "
                    "value); it takes "
                    "one of: Mono8, Mono16"},
        FailureCase{"a value below the minimum", {"set", "0", "ExposureTime=1"}, 1, "the minimum is 10.0"},
        FailureCase{"a value the driver's check refuses",
                    {"set", "0", "Width=100"},
                    1,
                    "'Width' does not accept '100': Width must be a multiple of 8"},
        FailureCase{"a read-only feature", {"set", "0", "FrameCount=3"}, 1, "'FrameCount' is read-only"},
        FailureCase{"an assignment without '='",
                    {"set", "0", "ExposureTime"},
                    2,
                    "zkacquire: 'ExposureTime' is not of the form NAME=VALUE\nTry 'zkacquire set --help'.\n"},
        FailureCase{"an assignment without a name", {"set", "0", "=5"}, 2, "'=5' names no feature"},
        FailureCase{"get without a name", {"get", "0"}, 2, "'get' needs DEVICE NAME..."},
        FailureCase{"list takes no arguments", {"list", "0"}, 2, "'list' takes no arguments, not '0'"},
        FailureCase{"an unknown command", {"frobnicate"}, 2, "zkacquire: unknown command 'frobnicate'"},
        FailureCase{"an unknown option of a command", {"list", "--all"}, 2, "'list' has no option --all"}),
    [](const auto& info) { return hosttest::CaseName(info.param.fault); });

TEST(Zkacquire, OneRefusedValueDoesNotStopTheOthers) {
    // The refused assignment comes first on purpose of the check: only a program that carries on
    // after it can print the line for ExposureTime. One refusal is enough for exit code 1,
    // although the other value was written.
    const auto r = RunZkacquire({"set", "0", "FrameCount=3", "ExposureTime=100"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "ExposureTime = 100.0\n");
    EXPECT_THAT(r.err, HasSubstr("'FrameCount' is read-only"));
    // The same rule for reading: the unknown name costs the exit code, but the feature after it is
    // still printed.
    const auto g = RunZkacquire({"get", "0", "Nope", "DeviceModelName"});
    EXPECT_EQ(g.exitCode, 1);
    EXPECT_EQ(g.out, "DeviceModelName = SimCam M\n");
}

TEST(Zkacquire, AFailedOpenFails) {
    zktest::ScopedEnv refuse("ZKSTANDIN_REFUSE_OPEN", "SIM0001");
    // The three commands that need an open device. They must fail with the same message and leave
    // the normal output empty; args[0] tells which command was at fault.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info", "0"}, {"get", "0", "ExposureTime"}, {"set", "0", "ExposureTime=100"}}) {
        const auto r = RunZkacquire(args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_THAT(r.err,
                    HasSubstr("zkacquire: cannot open device 0 (SIM0001): the device 'SIM0001' cannot be "
                              "opened (code -2100)"))
            << args[0];
    }
}

TEST(Zkacquire, ADriverThatCannotBeLoadedFails) {
    // The raw variant is used where the test itself supplies the driver option, or, further down,
    // no arguments at all.
    const auto r = hosttest::RunZkacquireRaw({"--driver", "/nonexistent/libdriver.so", "list"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("zkacquire: cannot load the driver '/nonexistent/libdriver.so'"));
}

TEST(Zkacquire, HelpForTheProgramAndEveryCommand) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}}) {
        const auto r = hosttest::RunZkacquireRaw(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_THAT(r.out,
                    testing::StartsWith(
                        "Usage: zkacquire [--driver PATH] [--layout LAYOUT] [-v] COMMAND [ARGUMENTS...]\n"));
        // The line break, the two blanks and the blank after the text tie the match to a line of
        // the command list, so a mention inside a sentence would not count.
        for (const char* command :
             {"list", "info DEVICE [LIST]", "get DEVICE NAME...", "set DEVICE NAME=VALUE..."})
            EXPECT_THAT(r.out, HasSubstr("\n  " + std::string(command) + " ")) << command;
    }
    // Help is recognised before or after the command and among its arguments. "set 0 --help" has
    // no assignment, which would otherwise be an error, and still prints the usage.
    const struct {
        std::vector<std::string> args;
        const char* usage;
    } commands[] = {
        {{"list", "--help"}, "Usage: zkacquire list\n"},
        {{"info", "--help"}, "Usage: zkacquire info DEVICE [LIST]\n"},
        {{"get", "-h"}, "Usage: zkacquire get DEVICE NAME...\n"},
        {{"set", "0", "--help"}, "Usage: zkacquire set [OPTIONS] DEVICE NAME=VALUE...\n"},
        {{"--help", "get"}, "Usage: zkacquire get DEVICE NAME...\n"},
    };
    for (const auto& c : commands) {
        // Help loads no driver: it works where the driver cannot be found.
        std::vector<std::string> args{"--driver", "/nonexistent/libdriver.so"};
        // The driver option goes in front of the command. With this path an attempt to load the
        // driver gives exit code 1, as the test above shows, so the 0 expected here proves that
        // none was made.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = hosttest::RunZkacquireRaw(args);
        EXPECT_EQ(r.exitCode, 0) << c.usage << r.err;
        EXPECT_THAT(r.out, testing::StartsWith(c.usage));
        EXPECT_THAT(r.out, HasSubstr("-h, --help"));
    }
}

TEST(Zkacquire, NoCommandIsAUsageError) {
    const auto r = hosttest::RunZkacquireRaw({});
    // Running without a command counts as a misunderstood command line and not as a request for
    // help, so the code is 2 and the hint goes to the error output.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "zkacquire: no command given\nTry 'zkacquire --help'.\n");
}

} // namespace
