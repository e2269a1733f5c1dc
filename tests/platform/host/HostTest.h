// What the host's tests share: the stand-in driver's path, a host over it and
// a way to run zkacquire as a process.
#pragma once

#include "host/Host.h"

#include "TestSupport.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace hosttest {

inline std::string StandInDriver() {
    return ZK_TEST_STANDIN_DRIVER;
}

inline zkhost::HostOptions StandInOptions() {
    zkhost::HostOptions options;
    options.driverPath = StandInDriver();
    return options;
}

struct ProcessResult {
    int exitCode = -1; // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// zkacquire started as a child process with exactly `args`, in this
// process's environment; its output goes to files read by Wait.
class ZkacquireChild {
public:
    explicit ZkacquireChild(const std::vector<std::string>& args);
    // Kills and reaps a child that is still running.
    ~ZkacquireChild();
    ZkacquireChild(const ZkacquireChild&) = delete;
    ZkacquireChild& operator=(const ZkacquireChild&) = delete;

    void Signal(int signal);
    // Waits for the end; exitCode is -1 when it did not exit normally.
    ProcessResult Wait();

private:
    pid_t pid_ = -1;
    std::string outPath_, errPath_;
};

// Runs zkacquire with "--driver <stand-in>" and `args`, in this process's
// environment.
ProcessResult RunZkacquire(const std::vector<std::string>& args);
// Runs zkacquire with exactly `args`.
ProcessResult RunZkacquireRaw(const std::vector<std::string>& args);

// A test name from a case's description: its words run together,
// "one past the last" -> "OnePastTheLast".
std::string CaseName(const std::string& description);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

} // namespace hosttest
