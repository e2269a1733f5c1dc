// The log writer.
//
// A writer formats printf-style messages, filters them by level with its
// flags mask and sends each accepted one to standard output, the debug
// output (standard error here) and a log file, as its entry in the
// debug-flags file "zkDebugFlags.zkd" of the log folder says. A message
// whose level is off costs one test of a bit: nothing is formatted and no
// lock is taken.
//
// Every message of every writer of every process is written under the
// system-wide named mutex "zkStdOutWriteLock", and a file line also under
// the file's own named mutex, taken inside it. Neither is waited for
// without limit: when another process holds one too long, the message is
// dropped with a note on standard error, so logging never stalls
// acquisition for good.
//
// Thread safety: the writer operations may be called from any thread. The
// configuration is fixed at construction.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zk {

#define ZK_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))

class LogMsgWriter {
public:
    // Flag bits of the levels.
    static constexpr uint32_t kLevel1 = 0x2, kWarning = 0x4, kError = 0x8, kLevel4 = 0x10,
                              kInformation = 0x20, kLevel6 = 0x40, kLogger = 0x80000000u;
    // Output bits.
    static constexpr uint32_t kStandardOutput = 1, kDebugOutput = 2, kFileOutput = 4;

    // Reads the writer's entry of `debugFileName` in the log folder and opens
    // its log file.
    LogMsgWriter(const char* name, const char* debugFileName);
    ~LogMsgWriter();
    LogMsgWriter(const LogMsgWriter&) = delete;
    LogMsgWriter& operator=(const LogMsgWriter&) = delete;

    void writeLevel1Message(const char* format, ...) ZK_PRINTF_FORMAT(2, 3);
    void writeWarning(const char* format, ...) ZK_PRINTF_FORMAT(2, 3);
    void writeError(const char* format, ...) ZK_PRINTF_FORMAT(2, 3);
    void writeLevel4Message(const char* format, ...) ZK_PRINTF_FORMAT(2, 3);
    void writeInformation(const char* format, ...) ZK_PRINTF_FORMAT(2, 3);
    void writeLevel6Message(const char* format, ...) ZK_PRINTF_FORMAT(2, 3);
    void writeLoggerMessage(const char* format, ...) ZK_PRINTF_FORMAT(2, 3);
    // Formats and writes one message of `level`; the level's bit is not tested.
    void writeLogMsg(int level, const char* format, va_list arguments);

    const std::string& getName() const;
    // Empty when the writer has no file.
    const std::string& getOutputFileName() const;
    uint32_t getFlags() const { return flags_; }
    uint32_t getOutputMask() const { return outputMask_; }
    uint32_t getFileFormat() const { return fileFormat_; }

    void logCurrentConfiguration();

    // The file name template with its first "STDLOGDIR" replaced by the log
    // folder and the format's extension appended unless it ends with it.
    static std::string buildLogFileName(const std::string& logFolder, const std::string& fileTemplate,
                                        uint32_t fileFormat);
    // Rewrites "files.zkloglist" in the log folder with the bare names,
    // sorted and without duplicates; with `checkExistence` only the names of
    // files that exist in the log folder.
    void writeLogFileList(const std::string& logFolder, const std::vector<std::string>& names,
                          bool checkExistence);

private:
    struct Record;

    void processDebugData(const char* name, const char* debugFileName);
    void setOutputToFile(const char* fileName, const std::string& styleSheet, uint32_t fileFormat,
                         bool clear);
    void openZKLogFile(const std::string& logFolder, bool existed, bool clear);
    void openSharedLogFile(const std::string& styleSheet, uint32_t fileFormat, bool clear);
    std::string backupLogFile(bool clear);
    void writeFileLine(uint32_t now, uint32_t tid, int level, const char* text, size_t length);

    uint32_t flags_ = kLogger;
    uint32_t outputMask_ = kDebugOutput;
    uint32_t fileFormat_ = 0;
    uint32_t lastFileMessageTime_ = 0;
    std::unique_ptr<Record> record_;
};

#undef ZK_PRINTF_FORMAT

// The library's writer, named after the library file (its base name without
// "lib" and extension), created on first use.
LogMsgWriter& GlobalLogWriter();

// Writes a line per class whose count of live instances is not 0; no class
// of the driver keeps such a count, so it writes nothing.
void ReportLiveObjectCounts(const std::string& writerName);

} // namespace zk
