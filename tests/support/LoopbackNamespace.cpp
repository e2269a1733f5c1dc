#include "LoopbackNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zktest {
namespace {

constexpr int kUnavailable = 77;

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool WriteProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Becomes root of a new user namespace that owns a new network namespace,
// and brings its loopback interface up. Empty on success.
std::string EnterNamespace() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return Errno("unshare");
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n"))
        return Errno("uid_map");
    if (!WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
        return Errno("gid_map");
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return Errno("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (::ioctl(s, SIOCGIFFLAGS, &request) != 0)
        error = Errno("SIOCGIFFLAGS lo");
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (error.empty() && ::ioctl(s, SIOCSIFFLAGS, &request) != 0)
        error = Errno("bringing lo up");
    ::close(s);
    return error;
}

bool SetAddress(int s, const char* name, unsigned long request, const std::string& text) {
    ifreq r{};
    std::strncpy(r.ifr_name, name, IFNAMSIZ - 1);
    auto* a = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
    a->sin_family = AF_INET;
    if (::inet_pton(AF_INET, text.c_str(), &a->sin_addr) != 1) {
        errno = EINVAL;
        return false;
    }
    return ::ioctl(s, request, &r) == 0;
}

} // namespace

NamespaceRun RunInLoopbackNamespace(const std::function<void()>& body) {
    NamespaceRun run;
    int reasonPipe[2];
    if (::pipe2(reasonPipe, O_CLOEXEC) != 0) {
        run.reason = Errno("pipe");
        return run;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child < 0) {
        run.reason = Errno("fork");
        ::close(reasonPipe[0]);
        ::close(reasonPipe[1]);
        return run;
    }
    if (child == 0) {
        ::close(reasonPipe[0]);
        const std::string error = EnterNamespace();
        if (!error.empty()) {
            (void)!::write(reasonPipe[1], error.data(), error.size());
            ::_exit(kUnavailable);
        }
        ::close(reasonPipe[1]);
        try {
            body();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception inside the namespace: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "exception inside the namespace";
        }
        const bool failed = testing::Test::HasFailure();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(failed ? 1 : 0);
    }
    ::close(reasonPipe[1]);
    char text[512];
    ssize_t n;
    while ((n = ::read(reasonPipe[0], text, sizeof text)) > 0)
        run.reason.append(text, static_cast<size_t>(n));
    ::close(reasonPipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kUnavailable) {
        return run;
    }
    run.available = true;
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

std::string AddLoopbackAddress(int n, const std::string& address, const std::string& mask) {
    const std::string name = "lo:" + std::to_string(n);
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return Errno("socket");
    std::string error;
    if (!SetAddress(s, name.c_str(), SIOCSIFADDR, address))
        error = Errno(("address of " + name).c_str());
    else if (!SetAddress(s, name.c_str(), SIOCSIFNETMASK, mask))
        error = Errno(("mask of " + name).c_str());
    ::close(s);
    return error;
}

} // namespace zktest
