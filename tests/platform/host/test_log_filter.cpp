// The filter that keeps the driver's log lines off the terminal: which lines
// are the driver's and report a problem, and the filter itself over this
// process's standard error (pointed at a file for the test).
#include "host/LogFilter.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string LogLine(int pid, const std::string& text) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "{%10u, %10u, %10d, %10d}: ", 619846u, 16u, pid, pid + 7);
    return prefix + text;
}

TEST(DriverLogFilter, TellsTheDriversLinesAndTheirProblems) {
    const int me = int(::getpid());
    struct Row {
        const char* fault;
        std::string line;
        bool driver;
        bool problem;
    } rows[] = {
        {"a logger line of this process", LogLine(me, "LogMsgWriter::logCurrentConfiguration: output set"),
         true, false},
        {"the worker's leave line, whose counts are no failure",
         LogLine(me, "zk::CDriver::WorkerThread: Leaving thread. 0 requests are lost (0 request timed out)"),
         true, false},
        {"an error line", LogLine(me, "zk::CTorvane::Cleanup: ERROR!!! The chain could not be closed(-2100)"),
         true, true},
        {"a warning line", LogLine(me, "LogMsgWriter::processDebugData: WARNING!!! Debug file x not found."),
         true, true},
        {"a failed call", LogLine(me, "zk::Adapter: Failed to update property"), true, true},
        {"an error report in the driver's form",
         LogLine(
             me,
             "DriverInit(211): The device function object 'zk::CTorvaneXFunc' is not part of this build."),
         true, true},
        {"a count in brackets is no error report",
         LogLine(me, "zk::CDriver::WorkerThread: Leaving thread. requests 3(0 deleted)"), true, false},
        {"another process's line is not ours to hide", LogLine(me + 1, "LogMsgWriter: connected"), false,
         false},
        {"the program's own message", "zkacquire: no device has the serial number 'X'", false, false},
        {"a brace that starts no log line", "{not, a, log, line}: text", false, false},
        {"a prefix without its colon", LogLine(me, "").substr(0, 46), false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(zkhost::IsDriverLogLine(r.line, me), r.driver) << r.fault;
        EXPECT_EQ(zkhost::ReportsProblem(r.line), r.problem) << r.fault;
    }
}

// Standard error as a file for the life of a test.
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path)
        : saved_(::dup(2)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrToFile() {
        ::dup2(saved_, 2);
        ::close(saved_);
    }

private:
    int saved_;
};

void Write(const std::string& text) {
    ASSERT_EQ(::write(2, text.data(), text.size()), ssize_t(text.size()));
}

// Lines pass in order, whole or in pieces; a log line that reports no
// problem is dropped, even when it arrives in two writes; text without a
// line end (a progress line ending in '\r') is not held back for good.
TEST(DriverLogFilter, DropsOnlyTheDriversQuietLines) {
    const std::string path = zktest::MakeTempDirectory("logfilter") + "/stderr";
    const int me = int(::getpid());
    const std::string quiet = LogLine(me, "LogMsgWriter::~LogMsgWriter: Process disconnected from logger.\n");
    const std::string error = LogLine(me, "zk::CDriver: ERROR!!! Invalid request(-2101)\n");
    {
        StderrToFile redirect(path);
        zkhost::DriverLogFilter filter;
        ASSERT_TRUE(filter.active());
        Write("zkacquire: first\n");
        Write(quiet.substr(0, 20));
        Write(quiet.substr(20));
        Write("\rprogress: 1 of 9 images");
        Write("\rprogress: 2 of 9 images\n");
        Write(error);
        Write(LogLine(me + 1, "another process's line\n"));
        Write("zkacquire: last, without a line end");
    }
    EXPECT_EQ(zktest::ReadFile(path), "zkacquire: first\n"
                                      "\rprogress: 1 of 9 images\rprogress: 2 of 9 images\n" +
                                          error + LogLine(me + 1, "another process's line\n") +
                                          "zkacquire: last, without a line end");
}

} // namespace
