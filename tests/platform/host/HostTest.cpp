/*
 * Starts zkacquire as a child process and collects its exit code and output, and offers two text
 * helpers for the tests. The constructor of ZkacquireChild sends standard output and standard
 * error to files in a temporary directory, and Wait reads them after the process has ended, so a
 * child with much output cannot block on a full pipe. The process id marks a child that still has
 * to be reaped; Wait clears it, which turns Signal and the destructor into no-ops.
 */
#include "HostTest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <stdexcept>

extern char** environ;

namespace hosttest {

ZkacquireChild::ZkacquireChild(const std::vector<std::string>& args) {
    const std::string dir = zktest::MakeTempDirectory("zkacquire");
    outPath_ = dir + "/out";
    errPath_ = dir + "/err";
    std::vector<std::string> argv{ZK_TEST_ZKACQUIRE};
    argv.insert(argv.end(), args.begin(), args.end());
    // These point into the strings of argv, so argv must not change from here until posix_spawn
    // has returned.
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

ZkacquireChild::~ZkacquireChild() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

void ZkacquireChild::Signal(int signal) {
    if (pid_ > 0)
        ::kill(pid_, signal);
}

ProcessResult ZkacquireChild::Wait() {
    int status = 0;
    ProcessResult result;
    // A child ended by a signal fails WIFEXITED and leaves exitCode at -1.
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    // Once reaped, the id may be reused by the system, so a later kill could hit a stranger.
    pid_ = -1;
    result.out = zktest::ReadFile(outPath_);
    result.err = zktest::ReadFile(errPath_);
    return result;
}

ProcessResult RunZkacquireRaw(const std::vector<std::string>& args) {
    return ZkacquireChild(args).Wait();
}

ProcessResult RunZkacquire(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--driver", StandInDriver()};
    all.insert(all.end(), args.begin(), args.end());
    return RunZkacquireRaw(all);
}

std::string CaseName(const std::string& description) {
    std::string name;
    // Any run of other characters makes the next letter upper case; later letters keep their case.
    bool upper = true;
    for (const char c : description) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    // A final line end adds no empty line: "a\n" gives one entry, "a\n\n" gives two.
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        lines.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return lines;
}

} // namespace hosttest
