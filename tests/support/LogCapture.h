// A log writer with every level on that writes to standard output, and what
// it wrote between Start and Text (or while Capture's body ran), without the
// writer's line prefixes.
//
// The writer reads its flags from a debug-flags file that the constructor
// writes into the process's data folder ("<data>/Logs/<flagsFile>").
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zk {
class LogMsgWriter;
}

namespace zktest {

// `text` without the "{time, time, pid, tid}: " that starts each line.
std::string WithoutLogPrefixes(const std::string& text);

class LogCapture {
public:
    // `writers` holds the <DebugWriter .../> elements of the flags file; the
    // capturing writer is the one named `name`.
    LogCapture(const std::string& name, const std::string& flagsFile, const std::string& writers);
    virtual ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    zk::LogMsgWriter* writer() { return writer_.get(); }
    void Start();
    std::string Text();
    // What `body` wrote.
    std::string Capture(const std::function<void()>& body);

private:
    std::unique_ptr<zk::LogMsgWriter> writer_;
    bool capturing_ = false;
};

} // namespace zktest
