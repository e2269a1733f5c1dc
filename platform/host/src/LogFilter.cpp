#include "host/LogFilter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zkhost {
namespace {

// Writes all of `text`, retrying after interruptions; gives up on an error.
void WriteAll(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= size_t(n);
    }
}

// Reads an unsigned number padded with blanks; advances `at`.
bool Field(const std::string& line, size_t& at, long& value) {
    while (at < line.size() && line[at] == ' ')
        ++at;
    const size_t begin = at;
    if (at < line.size() && line[at] == '-')
        ++at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    if (at == begin)
        return false;
    value = std::strtol(line.c_str() + begin, nullptr, 10);
    return true;
}

// A line that starts like a log line is held until its end, but no longer
// than this: beyond it, it is passed on as it is.
constexpr size_t kLongestHeldLine = 64 * 1024;

} // namespace

bool IsDriverLogLine(const std::string& line, int pid) {
    // "{%10u, %10u, %10d, %10d}: "
    if (line.empty() || line[0] != '{')
        return false;
    size_t at = 1;
    long fields[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!Field(line, at, fields[i]))
            return false;
        const char expected = i < 3 ? ',' : '}';
        if (at >= line.size() || line[at] != expected)
            return false;
        ++at;
    }
    return line.compare(at, 2, ": ") == 0 && fields[2] == pid;
}

// "Function(123): text": the form the driver's error reports take.
bool IsErrorReport(const std::string& line) {
    const size_t prefixEnd = line.find("}: ");
    size_t at = line[0] == '{' && prefixEnd != std::string::npos ? prefixEnd + 3 : 0;
    const size_t nameBegin = at;
    while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_' ||
                                line[at] == ':' || line[at] == '~'))
        ++at;
    if (at == nameBegin || at >= line.size() || line[at] != '(')
        return false;
    const size_t digits = ++at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    return at > digits && line.compare(at, 3, "): ") == 0;
}

bool ReportsProblem(const std::string& line) {
    if (IsErrorReport(line))
        return true;
    std::string lower(line.size(), ' ');
    std::transform(line.begin(), line.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"error", "warning", "exception", "fail"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

DriverLogFilter::DriverLogFilter() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const int original = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (original < 0 || ::dup2(fds[1], 2) < 0) {
        if (original >= 0)
            ::close(original);
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    ::close(fds[1]);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    original_ = original;
    reader_ = std::thread([this, from = fds[0]] { Pass(from); });
}

DriverLogFilter::~DriverLogFilter() {
    if (original_ < 0)
        return;
    // Putting the original back closes the pipe's last writer: the reader
    // passes on what is left and ends.
    ::dup2(original_, 2);
    reader_.join();
    ::close(original_);
}

void DriverLogFilter::Pass(int from) {
    const int pid = int(::getpid());
    std::string pending;  // the start of a line that may be a log line
    bool passing = false; // inside a line that is not a log line: pass at once
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n;) {
            if (passing || (pending.empty() && buffer[i] != '{')) {
                // Up to and with the line end, or all that came.
                const char* end = std::find(buffer + i, buffer + n, '\n');
                const bool complete = end != buffer + n;
                const size_t size = size_t(end - (buffer + i)) + (complete ? 1 : 0);
                WriteAll(original_, buffer + i, size);
                passing = !complete;
                i += ssize_t(size);
                continue;
            }
            const char c = buffer[i++];
            pending += c;
            if (c != '\n' && pending.size() < kLongestHeldLine)
                continue;
            const bool complete = c == '\n';
            const std::string line = complete ? pending.substr(0, pending.size() - 1) : pending;
            if (!complete || !IsDriverLogLine(line, pid) || ReportsProblem(line))
                WriteAll(original_, pending.data(), pending.size());
            passing = !complete;
            pending.clear();
        }
    }
    if (!pending.empty() && (!IsDriverLogLine(pending, pid) || ReportsProblem(pending)))
        WriteAll(original_, pending.data(), pending.size());
    ::close(from);
}

} // namespace zkhost
