// Log files shared by writers of any number of processes.
//
// Each open log file holds one unit of the file's usage semaphore (a named
// CSemaphore, so a process that dies gives its unit back): the first user
// writes the XML header, the last the closing tag. Opening, rewriting and
// closing a file happen under the file's named mutex, which the caller holds.
#pragma once

#include "foundation/SyncObjects.h"

#include <cstdio>
#include <memory>
#include <string>

namespace zk {

// The usage semaphore's initial and maximum count: a file has no other user
// exactly when the count before a release is one less.
inline constexpr int32_t kLogFileUsageMax = 2147483647;

// The closing tag of an XML log file (written without a line feed).
inline constexpr const char kLogFileClosingTag[] = "</Halvora_acquireLogFile>";

// The name of a log file's mutex: the path with '\' and '/' turned into '#'.
std::string LogFileMutexName(const std::string& path);
// The name of its usage semaphore.
std::string LogFileSemaphoreName(const std::string& path);

// The XML header; without a style sheet line when `styleSheet` is null or
// exactly "none". The file name in it passes ReplaceXMLSpecialChars.
std::string BuildLogFileHeader(const std::string& fileName, const char* styleSheet);

// True when another user (of any process, this one included) holds the usage
// semaphore of `path`.
bool IsLogFileInUse(const std::string& path);

// Opens a log file for appending; mode "w" empties it first.
std::FILE* OpenLogStream(const std::string& path, const char* mode);

// The owner of one open stream file (opened with OpenLogStream), closed on
// destruction.
class CFilePtr {
public:
    CFilePtr(const std::string& path, const char* mode);
    virtual ~CFilePtr();
    CFilePtr(const CFilePtr&) = delete;
    CFilePtr& operator=(const CFilePtr&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    std::FILE* get() const { return file_; }

protected:
    CFilePtr() = default;
    std::FILE* file_ = nullptr;
};

// An XML or text log file with its usage unit.
class LogFilePtr : public CFilePtr {
public:
    // Opens `path` with `mode` ("a" or "w"), takes a unit of the usage
    // semaphore, and as first user of a file with `headerFlag` writes the
    // header. With an initial text (old messages of a file being appended
    // to), the header and the text are written to a file beside `path`
    // that is then renamed over it, so the old messages survive a crash
    // half-way; the file is then opened for appending.
    LogFilePtr(const std::string& path, const char* mode, const char* styleSheet, bool headerFlag,
               const std::string* initialText);
    // As last user of a file with `headerFlag` writes the closing tag.
    ~LogFilePtr() override;

    bool isFirstUser() const { return firstUser_; }

private:
    bool openRewritten(const std::string& path, const std::string& contents);

    std::unique_ptr<CSemaphore> usage_;
    bool headerFlag_;
    bool firstUser_ = false;
};

} // namespace zk
