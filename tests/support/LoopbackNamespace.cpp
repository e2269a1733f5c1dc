/*
 * Restarts the current test inside new user and network namespaces and reports how that process
 * ended. The outer process probes whether namespaces can be made, then spawns its own executable
 * with a filter and a marker variable. The inner process sees the marker, brings lo up and runs
 * the body directly. Socket helpers return an error text, empty on success, so that a caller can
 * add the reason to its own report.
 */
#include "LoopbackNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace zktest {
namespace {

// Reads errno, so it must run before another system call, such as close, can overwrite it.
std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

constexpr const char kInsideVariable[] = "ZK_TEST_IN_LOOPBACK_NAMESPACE";
constexpr const char kUnshare[] = "/usr/bin/unshare";

// Brings the namespace's loopback interface up. Empty on success.
std::string BringLoopbackUp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return Errno("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (::ioctl(s, SIOCGIFFLAGS, &request) != 0)
        error = Errno("SIOCGIFFLAGS lo");
    // The flags read above are kept and two bits added, since SIOCSIFFLAGS replaces the whole set.
    // After a failed read the error text stops the write.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (error.empty() && ::ioctl(s, SIOCSIFFLAGS, &request) != 0)
        error = Errno("bringing lo up");
    ::close(s);
    return error;
}

// Runs `arguments` with the process's environment plus `extra`; the exit
// code, or -1 when it could not run or did not exit.
int Run(const std::vector<std::string>& arguments, const std::string& extra, bool quiet) {
    // argv and envp only borrow the strings' characters, so `arguments` and `extra` must stay
    // unchanged until posix_spawn returns. Both arrays need a closing null pointer.
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    if (!extra.empty())
        envp.push_back(const_cast<char*>(extra.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, and it does not search PATH,
    // so the first argument must be a path.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A signal may interrupt the wait; only other errors give up on the child.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Serves both the address and the mask request, because ifreq keeps the two in the same union.
bool SetAddress(int s, const char* name, unsigned long request, const std::string& text) {
    ifreq r{};
    std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    auto* a = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
    a->sin_family = AF_INET;
    if (::inet_pton(AF_INET, text.c_str(), &a->sin_addr) != 1) {
        // inet_pton leaves errno alone for malformed text, so it is set here for the caller's
        // message.
        errno = EINVAL;
        return false;
    }
    return ::ioctl(s, request, &r) == 0;
}

} // namespace

// The test runs again in a new process under "unshare -Urn", told by an
// environment variable that it is inside: a fresh process is single-threaded
// when it enters the namespaces, which a forked child of a threaded (or
// sanitized) test program is not.
NamespaceRun RunInLoopbackNamespace(const std::function<void()>& body) {
    NamespaceRun run;
    const char* inside = std::getenv(kInsideVariable);
    // Inside the namespace the test must not spawn again, or it would restart itself without end.
    if (inside && std::string(inside) == "1") {
        run.available = true;
        run.passed = true; // failures are this process's own
        const std::string error = BringLoopbackUp();
        if (!error.empty()) {
            ADD_FAILURE() << error;
            return run;
        }
        body();
        return run;
    }
    if (::access(kUnshare, X_OK) != 0) {
        run.reason = std::string(kUnshare) + " is not installed";
        return run;
    }
    // An installed unshare may still be refused by the system. This trial run tells that case,
    // reported as unavailable, from a test that fails inside.
    if (Run({kUnshare, "-Urn", "/bin/true"}, "", true) != 0) {
        run.reason = "\"unshare -Urn\" is not permitted here";
        return run;
    }
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    char self[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the byte held back provide it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (!test || n <= 0) {
        run.reason = "cannot find the test program";
        return run;
    }
    // The child writes to the same streams, so text buffered here goes out first to keep the
    // output in order.
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    const int code = Run({kUnshare, "-Urn", self, filter}, std::string(kInsideVariable) + "=1", false);
    run.available = true;
    // A check that failed inside gives a nonzero code and a crash gives -1; both count as not
    // passed.
    run.passed = code == 0;
    return run;
}

std::string AddLoopbackAddress(int n, const std::string& address, const std::string& mask) {
    const std::string name = "lo:" + std::to_string(n);
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return Errno("socket");
    std::string error;
    // The address comes first because setting it creates the label, for example "lo:1" for n = 1,
    // which the mask request then needs.
    if (!SetAddress(s, name.c_str(), SIOCSIFADDR, address))
        error = Errno(("address of " + name).c_str());
    else if (!SetAddress(s, name.c_str(), SIOCSIFNETMASK, mask))
        error = Errno(("mask of " + name).c_str());
    ::close(s);
    return error;
}

} // namespace zktest
