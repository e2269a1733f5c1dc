/*
 * Opens log files that several processes append to and counts their users with a semaphore. The
 * semaphore starts at its maximum and each LogFilePtr takes one unit, so the count seen on a
 * release tells whether anybody else is there; the first user writes the header and the last the
 * closing tag. Taking a unit and acting on the answer are separate steps, which is why the caller
 * has to hold the file's mutex around them.
 */
#include "foundation/LogFiles.h"

#include "foundation/LogText.h"
#include "foundation/StringUtilities.h"

#include <cstdio>
#include <unistd.h>

namespace zk {
namespace {

bool WriteAll(std::FILE* f, const std::string& text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

} // namespace

std::string LogFileMutexName(const std::string& path) {
    std::string name(path);
    ReplaceCharacters(name, "\\/", '#');
    return name;
}

std::string LogFileSemaphoreName(const std::string& path) {
    return LogFileMutexName(path) + "E1181EB1-E598-46ab-B2EB-FA5B9B2FBF03";
}

std::string BuildLogFileHeader(const std::string& fileName, const char* styleSheet) {
    std::string header = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>";
    if (styleSheet && std::string(styleSheet) != "none")
        header +=
            "<?xml-stylesheet href=\"" + ReplaceXMLSpecialChars(styleSheet, '#') + "\" type=\"text/xsl\"?>";
    header += "<Halvora_acquireLogFile name=\"" + ReplaceXMLSpecialChars(fileName, '#') + "\">\n";
    return header;
}

bool IsLogFileInUse(const std::string& path) {
    CSemaphore usage(kLogFileUsageMax, kLogFileUsageMax, LogFileSemaphoreName(path).c_str());
    if (usage.waitFor(0) != kWaitSignalled)
        return false;
    int32_t previous = 0;
    usage.release(1, &previous);
    // With M as the maximum, taking a unit leaves M - 1 when nobody else holds one, and release
    // reports that as the previous count. One other user makes it M - 2, so the result is true.
    return previous != kLogFileUsageMax - 1;
}

// Log files are always written in append mode, so that every line lands at
// the end of the file whichever process writes it, without a seek. Mode "w"
// empties the file first.
std::FILE* OpenLogStream(const std::string& path, const char* mode) {
    if (mode && mode[0] == 'w') {
        std::FILE* empty = std::fopen(path.c_str(), "w");
        if (!empty)
            return nullptr;
        std::fclose(empty);
    }
    return std::fopen(path.c_str(), "a");
}

CFilePtr::CFilePtr(const std::string& path, const char* mode)
    : file_(OpenLogStream(path, mode)) {}

CFilePtr::~CFilePtr() {
    if (file_)
        std::fclose(file_);
}

LogFilePtr::LogFilePtr(const std::string& path, const char* mode, const char* styleSheet, bool headerFlag,
                       const std::string* initialText)
    : usage_(std::make_unique<CSemaphore>(kLogFileUsageMax, kLogFileUsageMax,
                                          LogFileSemaphoreName(path).c_str()))
    , headerFlag_(headerFlag) {
    // Take a unit for a moment to see whether anybody else holds one, then
    // keep one for the life of this object.
    // Without a semaphore (no lock folder) the file counts as this object's
    // alone.
    int32_t previous = 0;
    firstUser_ = !usage_->isValid();
    if (usage_->waitFor(0) == kWaitSignalled && usage_->release(1, &previous))
        firstUser_ = previous == kLogFileUsageMax - 1;
    // The trial unit was given back above; this one stays taken until the destructor releases it.
    usage_->waitFor(0);

    const std::string header =
        (firstUser_ && headerFlag_) ? BuildLogFileHeader(path, styleSheet) : std::string();
    if (initialText && !initialText->empty()) {
        // The mode plays no part on this path. If the rewrite fails, file_ stays null and isOpen
        // tells the caller.
        openRewritten(path, header + *initialText);
        return;
    }
    file_ = OpenLogStream(path, mode);
    if (file_) {
        WriteAll(file_, header);
        std::fflush(file_);
    }
}

bool LogFilePtr::openRewritten(const std::string& path, const std::string& contents) {
    const std::string temporary = path + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f)
        return false;
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    const bool written = WriteAll(f, contents) && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    std::fclose(f);
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

LogFilePtr::~LogFilePtr() {
    int32_t previous = 0;
    // Gives the unit back and learns from the previous count whether it was the last. The file
    // itself is closed afterwards by the base destructor, so the closing tag can still be written
    // here.
    const bool last =
        !usage_->isValid() || (usage_->release(1, &previous) && previous == kLogFileUsageMax - 1);
    if (file_ && last && headerFlag_) {
        std::fputs(kLogFileClosingTag, file_);
        std::fflush(file_);
    }
}

} // namespace zk
