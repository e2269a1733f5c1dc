// Runs a function in a forked child process, with two pipes to step parent
// and child through a test together.
#pragma once

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace zktest {

class ChildProcess {
public:
    // `body` runs in the child and returns its exit code; it talks to the
    // parent through signalParent() and waitForParent().
    explicit ChildProcess(const std::function<int(ChildProcess&)>& body) {
        if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toParent_[0]);
            ::close(toChild_[1]);
            child_ = true;
            ::_exit(body(*this));
        }
        ::close(toParent_[1]);
        ::close(toChild_[0]);
    }
    ~ChildProcess() {
        if (pid_ > 0 && !reaped_)
            wait();
    }
    bool started() const { return pid_ > 0; }

    // Parent side.
    bool waitForChild() {
        char c;
        return ::read(toParent_[0], &c, 1) == 1;
    }
    void signalChild() { (void)!::write(toChild_[1], "x", 1); }
    // The child's exit code, or -1 when it did not exit normally.
    int wait() {
        int status = 0;
        reaped_ = true;
        if (::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    // Child side.
    void signalParent() { (void)!::write(toParent_[1], "x", 1); }
    bool waitForParent() {
        char c;
        return ::read(toChild_[0], &c, 1) == 1;
    }

private:
    int toParent_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool child_ = false;
    bool reaped_ = false;
};

} // namespace zktest
