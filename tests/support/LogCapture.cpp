/*
 * Captures standard output through GoogleTest while a log writer is at work and returns the text
 * stripped of line prefixes. The constructor puts the flags file in place before it makes the
 * writer, which reads it. Start opens a capture and Text ends it, with capturing_ keeping the two
 * in step, and Capture wraps both around a body.
 */
#include "LogCapture.h"

#include "TestSupport.h"
#include "foundation/LogMsgWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zktest {

std::string WithoutLogPrefixes(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(pos, end - pos);
        // "{1, 2, 3, 4}: ready" becomes "ready"; a line that opens with a brace but has no "}: "
        // stays whole.
        if (!line.empty() && line[0] == '{') {
            const size_t close = line.find("}: ");
            if (close != std::string::npos)
                line.erase(0, close + 3);
        }
        out += line;
        pos = end;
    }
    return out;
}

LogCapture::LogCapture(const std::string& name, const std::string& flagsFile, const std::string& writers) {
    const std::string data = ProcessDirectory() + "/data";
    ::mkdir(data.c_str(), 0755);
    ::mkdir((data + "/Logs").c_str(), 0755);
    WriteFile(data + "/Logs/" + flagsFile, "<DebugWriterList>" + writers + "</DebugWriterList>");
    writer_ = std::make_unique<zk::LogMsgWriter>(name.c_str(), flagsFile.c_str());
}

LogCapture::~LogCapture() {
    if (capturing_)
        testing::internal::GetCapturedStdout();
}

void LogCapture::Start() {
    if (capturing_)
        testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    capturing_ = true;
}

std::string LogCapture::Text() {
    if (!capturing_)
        return std::string();
    capturing_ = false;
    return WithoutLogPrefixes(testing::internal::GetCapturedStdout());
}

std::string LogCapture::Capture(const std::function<void()>& body) {
    Start();
    try {
        body();
    } catch (...) {
        // GoogleTest allows one stdout capture at a time, so this one must end before the
        // exception leaves.
        Text();
        throw;
    }
    return Text();
}

} // namespace zktest
