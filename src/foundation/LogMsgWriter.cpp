/*
 * Formats each log message once and sends it to standard error, a log file and standard output as
 * the output mask selects. The constructor reads the debug-flags file, which supplies the level
 * bits, outputs and file format, and opens the log file from them. A message is written under the
 * named output lock, and its file line under the file's lock as well; code that needs both takes
 * them in that order. A wait for a named lock is bounded, and when it runs out the message or its
 * file line is dropped.
 */
#include "foundation/LogMsgWriter.h"

#include "foundation/CLibrary.h"
#include "foundation/DebugFileParsers.h"
#include "foundation/Folders.h"
#include "foundation/GlobalConstants.h"
#include "foundation/LogFiles.h"
#include "foundation/LogText.h"
#include "foundation/StringUtilities.h"
#include "foundation/SyncObjects.h"
#include "foundation/SystemHelpers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace zk {
namespace {

constexpr const char kOutputLockName[] = "zkStdOutWriteLock";
constexpr const char kLogFileListName[] = "files.zkloglist";

// A lock is normally held for one line. A holder that keeps it longer (a
// stopped or hung process) makes waits give up: first after this long, and
// while it goes on after a short wait, so each message costs little.
constexpr uint32_t kLockTimeoutMs = 2000;
constexpr uint32_t kStarvedLockTimeoutMs = 10;

// The time of the previous message of any writer of the process.
std::atomic<uint32_t> gLastMessageTime{0};

// Serialises writers while the named output lock has no handle (no usable
// lock folder): the process at least stays consistent.
std::recursive_mutex& FallbackLock() {
    // Recursive because a message takes the output lock and then the file lock; when neither has a
    // handle, both end up here on the same thread.
    static std::recursive_mutex lock;
    return lock;
}

// The system's millisecond tick count, wrapping at 32 bits; the same clock
// for every process, like the time stamps of the original files.
uint32_t TickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // 5 s and 250000000 ns give 5250. The sum is made in 64 bits and then cut to 32, so it wraps
    // after about 49.7 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

const char* Extension(uint32_t format) {
    // A format that is neither text nor zklog gets the XML extension.
    return format == kLogFormatText ? ".txt" : (format == kLogFormatZKLog ? ".zklog" : ".xml");
}

bool FileExists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// Removes every header line (whatever style sheet an earlier writer used)
// and every closing tag from the text of an XML log file.
std::string StripXMLFrame(const std::string& text, const std::string& ownHeader) {
    // Three passes: the own header is cut out as a whole, closing tags wherever they stand, and
    // then lines that start with "<?xml", which covers headers with another style sheet. The
    // closing tag is written without a line feed, so text appended later can share its line, and
    // dropping that whole line would lose a message.
    std::string body = text;
    for (size_t pos; !ownHeader.empty() && (pos = body.find(ownHeader)) != std::string::npos;)
        body.erase(pos, ownHeader.size());
    for (size_t pos; (pos = body.find(kLogFileClosingTag)) != std::string::npos;)
        body.erase(pos, sizeof kLogFileClosingTag - 1);
    std::string out;
    std::istringstream lines(body);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("<?xml", 0) == 0)
            continue;
        out += line;
        out += '\n';
    }
    // getline hides whether the last line ended in a line feed, and the loop adds one regardless;
    // this takes it back when the text had none.
    if (!body.empty() && body.back() != '\n' && !out.empty())
        out.pop_back();
    return out;
}

// The number after the last ts=" of an old file (leading blanks skipped).
uint32_t LastTimeStamp(const std::string& text) {
    const size_t pos = text.rfind("ts=\"");
    if (pos == std::string::npos)
        return 0;
    // The + 4 steps over ts=" to the number; strtoul skips the padding of the text format, so ts="
    // 5250" gives 5250.
    return static_cast<uint32_t>(std::strtoul(text.c_str() + pos + 4, nullptr, 10));
}

// Waits a bounded time for a named mutex and says on standard error when
// messages are dropped because another process holds it too long.
class BoundedLock {
public:
    // The starved flag outlives this object and is shared by later waits for the same lock. The
    // first time-out sets it and prints the notice, later ones wait 10 ms and count up, and the
    // next success clears it and reports the total. The first drop is announced but not counted,
    // hence the + 1: after three time-outs the counter is 2 and 3 is printed.
    BoundedLock(CMutex* mutex, std::atomic<bool>& starved, std::atomic<uint32_t>& dropped, const char* what)
        : mutex_(mutex) {
        if (!mutex_ || !mutex_->isValid()) {
            FallbackLock().lock();
            fallback_ = true;
            owned_ = true;
            return;
        }
        const uint32_t timeout = starved.load() ? kStarvedLockTimeoutMs : kLockTimeoutMs;
        owned_ = mutex_->waitFor(timeout) != kWaitFailed;
        if (owned_) {
            if (starved.exchange(false))
                std::fprintf(stderr, "zk::LogMsgWriter: %s is free again; %u log messages were dropped.\n",
                             what, dropped.exchange(0) + 1);
        } else {
            if (!starved.exchange(true))
                std::fprintf(stderr,
                             "zk::LogMsgWriter: %s is held elsewhere for too long; log messages are dropped "
                             "until it is free.\n",
                             what);
            else
                ++dropped;
        }
    }
    ~BoundedLock() {
        // The fallback case sets owned_ too and may have a null mutex_, so it has to be tested
        // first.
        if (fallback_)
            FallbackLock().unlock();
        else if (owned_)
            mutex_->release();
    }
    BoundedLock(const BoundedLock&) = delete;
    BoundedLock& operator=(const BoundedLock&) = delete;
    bool owned() const { return owned_; }

private:
    CMutex* mutex_;
    bool owned_ = false;
    bool fallback_ = false;
};

std::string GlobalWriterName() {
    // A module name of "libabc.so.1" gives the writer name "abc".
    std::string name = GetOwnModuleName();
    if (name.rfind("lib", 0) == 0)
        name.erase(0, 3);
    const size_t so = name.find(".so");
    if (so != std::string::npos)
        name.erase(so);
    return name;
}

} // namespace

// The state behind one writer. Members are initialised in the order they stand here, so
// firstInSystem has to stay above outputLock, whose creation would itself make the name exist.
// They are destroyed in reverse order, so an open logFile goes before either lock.
struct LogMsgWriter::Record {
    // Whether any writer of any process was alive: decided before this
    // writer's own output lock exists.
    bool firstInSystem = !CMutex::exists(kOutputLockName);
    std::unique_ptr<CMutex> fileLock;
    std::unique_ptr<CMutex> outputLock = std::make_unique<CMutex>(false, kOutputLockName);
    std::unique_ptr<CFilePtr> logFile;
    std::string outputFileName;
    std::string name;
    std::vector<char> buffer = std::vector<char>(256);
    std::string fileLine;
    uint32_t pid = static_cast<uint32_t>(::getpid());
    std::atomic<bool> outputStarved{false}, fileStarved{false};
    std::atomic<uint32_t> outputDropped{0}, fileDropped{0};

    BoundedLock lockOutput() {
        return BoundedLock(outputLock.get(), outputStarved, outputDropped, "the output lock");
    }
    BoundedLock lockFile() {
        return BoundedLock(fileLock.get(), fileStarved, fileDropped, "the log file lock");
    }
};

// The flags must be read first: logCurrentConfiguration writes through the outputs that
// processDebugData sets up. A null name becomes an empty one, a null file name the default flags
// file.
LogMsgWriter::LogMsgWriter(const char* name, const char* debugFileName)
    : record_(std::make_unique<Record>()) {
    record_->name = name ? name : "";
    processDebugData(record_->name.c_str(), debugFileName ? debugFileName : kDebugFlagsFileName);
    logCurrentConfiguration();
}

LogMsgWriter::~LogMsgWriter() {
    writeLoggerMessage("%s: Process %d disconnected from logger %s.\n", "LogMsgWriter::~LogMsgWriter",
                       static_cast<int>(record_->pid), record_->name.c_str());
    // Closing may write the closing tag; under the file lock, so that a
    // writer opening the file meanwhile sees either this user or none.
    BoundedLock lock = record_->lockFile();
    record_->logFile.reset();
}

// The level bit is tested before the arguments are touched, so a disabled message costs a single
// test. The level number travels on to the df field of the file line; the bit does not.
#define ZK_WRITE_AT_LEVEL(function, level, bit)                                                              \
    void LogMsgWriter::function(const char* format, ...) {                                                   \
        if (!(flags_ & (bit)))                                                                               \
            return;                                                                                          \
        va_list arguments;                                                                                   \
        va_start(arguments, format);                                                                         \
        writeLogMsg(level, format, arguments);                                                               \
        va_end(arguments);                                                                                   \
    }

ZK_WRITE_AT_LEVEL(writeLevel1Message, 1, kLevel1)
ZK_WRITE_AT_LEVEL(writeWarning, 2, kWarning)
ZK_WRITE_AT_LEVEL(writeError, 3, kError)
ZK_WRITE_AT_LEVEL(writeLevel4Message, 4, kLevel4)
ZK_WRITE_AT_LEVEL(writeInformation, 5, kInformation)
ZK_WRITE_AT_LEVEL(writeLevel6Message, 6, kLevel6)
ZK_WRITE_AT_LEVEL(writeLoggerMessage, 31, kLogger)

#undef ZK_WRITE_AT_LEVEL

void LogMsgWriter::writeLogMsg(int level, const char* format, va_list arguments) {
    if (outputMask_ == 0 || !format)
        return;
    // Taken before formatting, because the buffer is shared by the messages of this writer and
    // keeps its size once grown. Without the lock the message is dropped for every output.
    BoundedLock lock = record_->lockOutput();
    if (!lock.owned())
        return;
    std::vector<char>& buffer = record_->buffer;
    int length;
    for (;;) {
        va_list copy;
        // vsnprintf uses up its argument list, so each round gets a copy. A text of 300 characters
        // fails at 256 bytes and fits at 512.
        va_copy(copy, arguments);
        length = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (length < 0)
            return;
        if (static_cast<size_t>(length) < buffer.size())
            break;
        buffer.assign(buffer.size() * 2, '\0');
    }
    const uint32_t now = TickCount();
    const uint32_t last = gLastMessageTime.load(std::memory_order_relaxed);
    // Unsigned subtraction stays right across the wrap of the tick count: last 4294967290 and now
    // 4 give 10. A last value of 0 stands for no earlier message.
    const uint32_t td = last == 0 ? 0 : now - last;
    const auto tid = static_cast<uint32_t>(::gettid());

    char prefix[64];
    // The longest possible result is 52 characters, so the prefix is never cut and its length can
    // be passed to fwrite as it is.
    const int prefixLength = std::snprintf(prefix, sizeof prefix, "{%10u, %10u, %10d, %10d}: ", now, td,
                                           static_cast<int>(record_->pid), static_cast<int>(tid));
    if (outputMask_ & kDebugOutput) {
        std::fwrite(prefix, 1, static_cast<size_t>(prefixLength), stderr);
        std::fwrite(buffer.data(), 1, static_cast<size_t>(length), stderr);
    }
    if (outputMask_ & kFileOutput)
        writeFileLine(now, tid, level, buffer.data(), static_cast<size_t>(length));
    if (outputMask_ & kStandardOutput) {
        std::fwrite(prefix, 1, static_cast<size_t>(prefixLength), stdout);
        std::fwrite(buffer.data(), 1, static_cast<size_t>(length), stdout);
        std::fflush(stdout);
    }
    gLastMessageTime.store(now, std::memory_order_relaxed);
}

void LogMsgWriter::writeFileLine(uint32_t now, uint32_t tid, int level, const char* text, size_t length) {
    // The time is noted even if the line is dropped below, so td counts from the previous message
    // meant for the file, not from the previous line in it.
    const uint32_t fileTd = lastFileMessageTime_ == 0 ? 0 : now - lastFileMessageTime_;
    lastFileMessageTime_ = now;
    BoundedLock lock = record_->lockFile();
    CFilePtr* file = record_->logFile.get();
    if (!lock.owned() || !file || !file->isOpen())
        return;
    char prefix[160];
    const int pid = static_cast<int>(record_->pid);
    // The zklog format shares the XML line form but gets no header or closing tag.
    const bool xml = fileFormat_ != kLogFormatText;
    if (xml)
        std::snprintf(prefix, sizeof prefix,
                      "<logmsg ts=\"%u\" td=\"%u\" procId=\"%d\" threadId=\"%d\" df=\"%d\" msg=\"", now,
                      fileTd, pid, static_cast<int>(tid), level);
    else
        std::snprintf(prefix, sizeof prefix,
                      "ts=\"%10u\" td=\"%10u\" procId=\"%10d\" threadId=\"%10d\" df=\"%2d\":", now, fileTd,
                      pid, static_cast<int>(tid), level);
    std::string& line = record_->fileLine;
    line.assign(prefix);
    if (xml) {
        // The message becomes the value of the msg attribute and so has to pass AppendXMLSafe. The
        // element brings its own line end, whereas in the text form the message must supply it.
        AppendXMLSafe(line, text, length, '#');
        line += "\" />\n";
    } else {
        line.append(text, length);
    }
    std::fwrite(line.data(), 1, line.size(), file->get()); // append mode: always at the end
    // Flushed before the file lock is released, so that lines of different processes do not mix.
    std::fflush(file->get());
}

const std::string& LogMsgWriter::getName() const {
    return record_->name;
}
const std::string& LogMsgWriter::getOutputFileName() const {
    return record_->outputFileName;
}

void LogMsgWriter::logCurrentConfiguration() {
    writeLevel1Message("%s: Process %d connected to logger %s.\n", "LogMsgWriter::logCurrentConfiguration",
                       static_cast<int>(record_->pid), record_->name.c_str());
    const std::string bits = BitMaskToString(flags_, " ", '1', '0', 8, true);
    std::string outputs;
    auto add = [&outputs](const std::string& word) { outputs += (outputs.empty() ? "" : ", ") + word; };
    if (outputMask_ & kStandardOutput)
        add("standard out");
    if (outputMask_ & kDebugOutput)
        add("system debug output");
    if (outputMask_ & kFileOutput) {
        add("file");
        if (!record_->outputFileName.empty())
            outputs += "(" + ReplaceXMLSpecialChars(record_->outputFileName, '#') + ")";
    }
    writeLoggerMessage("%s: output set to %s, bitmask set to %s.\n", "LogMsgWriter::logCurrentConfiguration",
                       outputs.c_str(), bits.c_str());
}

std::string LogMsgWriter::buildLogFileName(const std::string& logFolder, const std::string& fileTemplate,
                                           uint32_t fileFormat) {
    std::string name = fileTemplate;
    const size_t pos = name.find("STDLOGDIR");
    // Replaces the first STDLOGDIR, which is 9 characters long. For zklog and the folder
    // "/x/Logs", "STDLOGDIR/a" becomes "/x/Logs/a.zklog". A name that already ends in the
    // extension gets no second one, but "a.txt" turns into "a.txt.zklog".
    if (pos != std::string::npos)
        name.replace(pos, 9, logFolder);
    const std::string extension = Extension(fileFormat);
    if (name.size() < extension.size() ||
        name.compare(name.size() - extension.size(), extension.size(), extension))
        name += extension;
    return name;
}

void LogMsgWriter::processDebugData(const char* name, const char* debugFileName) {
    static const char kFunction[] = "LogMsgWriter::processDebugData";
    const std::string logFolder = GetLogDirectory();
    const std::string path = logFolder + "/" + debugFileName;
    std::FILE* file = logFolder.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    // Without the flags file the writer keeps the flags and outputs it had, and no log file is
    // opened.
    if (!file) {
        writeWarning("%s: WARNING!!! Debug file %s not found.\n", kFunction, path.c_str());
        return;
    }
    CDebugFileParser parser(name);
    if (!parser.ParseFile(file) && parser.getErrorCode() != 0)
        writeLoggerMessage("%s: ERROR!!! XML error: %d(%s).\n", kFunction, parser.getErrorCode(),
                           parser.getErrorString().c_str());
    std::fclose(file);

    // The first writer rebuilds the list of zklog files from the flags file and, with the
    // existence check on, leaves out files that are gone. The old list is replaced, so a later
    // writer doing the same could lose names added meanwhile.
    if (record_->firstInSystem) {
        std::vector<std::string> paths;
        for (const std::string& entry : parser.zklogFiles())
            paths.push_back(buildLogFileName(logFolder, entry, kLogFormatZKLog));
        writeLogFileList(logFolder, paths, true);
    }
    const CDebugFileParser::Entry& entry = parser.entry();
    // kLogger is forced on so that the writer's own reports pass whatever the flags file says.
    flags_ = entry.flags | kLogger;
    outputMask_ = entry.outputMask;
    fileFormat_ = entry.fileFormat;
    if (!(outputMask_ & kFileOutput))
        return;
    const std::string fileName = entry.outputFileName.empty()
                                     ? std::string("defaultLog") + Extension(entry.fileFormat)
                                     : buildLogFileName(logFolder, entry.outputFileName, entry.fileFormat);
    setOutputToFile(fileName.c_str(), entry.styleSheet, entry.fileFormat, entry.clearFile);
}

void LogMsgWriter::setOutputToFile(const char* fileName, const std::string& styleSheet, uint32_t fileFormat,
                                   bool clear) {
    static const char kFunction[] = "LogMsgWriter::setOutputToFile";
    if (!fileName) {
        writeLoggerMessage("%s: ERROR!!! Invalid fileName(null).\n", kFunction);
        return;
    }
    // Stays true when the name is unchanged, so the list of zklog files is not touched again.
    bool existed = true;
    if (record_->outputFileName != fileName) {
        const std::string lockName = LogFileMutexName(fileName);
        // Has to be asked before the mutex below is created, which would make the name exist.
        existed = CMutex::exists(lockName.c_str());
        if (existed)
            clear = false; // somebody writes the file: never clear or back it up
        record_->fileLock = std::make_unique<CMutex>(false, lockName.c_str());
        record_->outputFileName = fileName;
    }
    if (fileFormat == kLogFormatZKLog)
        openZKLogFile(GetLogDirectory(), existed, clear);
    else
        openSharedLogFile(styleSheet, fileFormat, clear);

    if (record_->logFile && record_->logFile->isOpen()) {
        outputMask_ |= kFileOutput;
    } else {
        // Cleared before the report, so that this message goes to the remaining outputs rather
        // than to a file that is not open.
        outputMask_ &= ~kFileOutput;
        writeLoggerMessage("%s: ERROR!!! Can't create file '%s'. Stopping file output\n", kFunction,
                           record_->outputFileName.c_str());
    }
}

void LogMsgWriter::openZKLogFile(const std::string& logFolder, bool existed, bool clear) {
    static const char kFunction[] = "LogMsgWriter::setOutputToFile";
    // Whoever creates the file's mutex enters the file in the list. The output lock is left before
    // writeLogFileList, which takes it for itself.
    if (!existed && !logFolder.empty()) {
        std::vector<std::string> list;
        {
            BoundedLock lock = record_->lockOutput();
            const std::string listPath = logFolder + "/" + kLogFileListName;
            if (std::FILE* file = std::fopen(listPath.c_str(), "rb")) {
                CLogFileListParser parser;
                if (!parser.ParseFile(file) && parser.getErrorCode() != 0)
                    writeLoggerMessage("%s: ERROR!!! XML error: %d(%s).\n", kFunction, parser.getErrorCode(),
                                       parser.getErrorString().c_str());
                std::fclose(file);
                list = parser.names();
            } else {
                writeWarning("%s: WARNING!!! log file list(%s) not found.\n", kFunction, listPath.c_str());
            }
        }
        const std::string path = buildLogFileName(logFolder, record_->outputFileName, fileFormat_);
        if (std::find(list.begin(), list.end(), path) == list.end() && EndsWith(path, ".zklog"))
            list.push_back(path);
        writeLogFileList(logFolder, list, false);
    }
    // Filled under the file lock but written after its release: writeLoggerMessage takes the
    // output lock first and the file lock second. Calling it with the file lock held would reverse
    // that order and could leave two writers waiting for each other until they time out.
    std::string backup;
    {
        BoundedLock lock = record_->lockFile();
        if (!lock.owned())
            return;
        backup = backupLogFile(clear);
        record_->logFile = std::make_unique<CFilePtr>(record_->outputFileName, clear ? "w" : "a");
    }
    if (!backup.empty())
        writeLoggerMessage("%s", backup.c_str());
}

void LogMsgWriter::openSharedLogFile(const std::string& styleSheet, uint32_t fileFormat, bool clear) {
    const std::string& name = record_->outputFileName;
    const bool header = fileFormat == kLogFormatXML;
    std::string backup;
    {
        BoundedLock lock = record_->lockFile();
        if (!lock.owned())
            return;
        // Old contents are framed again only when nobody else uses the file: the rewrite puts a
        // new file under the name, and other users would go on writing to the old one.
        if (!clear && !IsLogFileInUse(name)) {
            std::ifstream in(name, std::ios::binary);
            if (!in) {
                record_->logFile =
                    std::make_unique<LogFilePtr>(name, "a", styleSheet.c_str(), header, nullptr);
            } else {
                std::ostringstream text;
                text << in.rdbuf();
                in.close();
                std::string old = text.str();
                // Lets the first new line carry the time since the last old one instead of 0.
                lastFileMessageTime_ = LastTimeStamp(old);
                if (header) {
                    // The old frame comes off because LogFilePtr puts a fresh header in front and
                    // a closing tag follows at the end; otherwise old tags would sit in the
                    // middle. When nothing remains, null is passed and mode "w" starts an empty
                    // file.
                    old = StripXMLFrame(old, BuildLogFileHeader(name, styleSheet.c_str()));
                    record_->logFile = std::make_unique<LogFilePtr>(name, "w", styleSheet.c_str(), header,
                                                                    old.empty() ? nullptr : &old);
                } else {
                    record_->logFile =
                        std::make_unique<LogFilePtr>(name, "a", styleSheet.c_str(), header, nullptr);
                }
            }
        } else {
            backup = backupLogFile(clear);
            record_->logFile =
                std::make_unique<LogFilePtr>(name, clear ? "w" : "a", styleSheet.c_str(), header, nullptr);
        }
    }
    if (!backup.empty())
        writeLoggerMessage("%s", backup.c_str());
}

// Moves the file to its name plus ".bak", so "a.xml" becomes "a.xml.bak", after deleting an
// earlier backup. Does nothing when the file is to be kept or has another user. The callers hold
// the file lock, so failures are returned as text rather than logged here.
std::string LogMsgWriter::backupLogFile(bool clear) {
    const std::string& name = record_->outputFileName;
    if (!clear || IsLogFileInUse(name))
        return std::string();
    std::string report;
    char text[1024];
    const std::string backup = name + ".bak";
    if (FileExists(backup) && std::remove(backup.c_str()) != 0) {
        // Copied at once, since later library calls may change errno.
        const int err = errno;
        std::snprintf(text, sizeof text, "Failed to delete file '%s'. errno: %s(%d).", backup.c_str(),
                      GetSystemErrorMessage(err).c_str(), err);
        report += text;
    }
    if (FileExists(name) && std::rename(name.c_str(), backup.c_str()) != 0) {
        const int err = errno;
        std::snprintf(text, sizeof text, "Failed to rename file '%s' to '%s'. errno: %s(%d).", name.c_str(),
                      backup.c_str(), GetSystemErrorMessage(err).c_str(), err);
        report += text;
    }
    return report;
}

void LogMsgWriter::writeLogFileList(const std::string& logFolder, const std::vector<std::string>& names,
                                    bool checkExistence) {
    BoundedLock lock = record_->lockOutput();
    if (!lock.owned() || logFolder.empty())
        return;
    std::vector<std::string> bare;
    std::vector<std::string> parts;
    for (const std::string& name : names)
        if (Tokenize(name, "/\\", parts) > 0)
            bare.push_back(parts.back());
    // Sorted first because unique merges only equal neighbours. Paths were cut to their last
    // component above, so "/x/Logs/a.zklog" and "a.zklog" become one entry.
    std::sort(bare.begin(), bare.end());
    bare.erase(std::unique(bare.begin(), bare.end()), bare.end());

    // Mode "w" replaces the former list, so names must hold everything that is to stay in it.
    std::FILE* file = std::fopen((logFolder + "/" + kLogFileListName).c_str(), "w");
    if (!file)
        return;
    std::fputs("<logfiles>\n", file);
    for (const std::string& name : bare) {
        if (checkExistence && !FileExists(logFolder + "/" + name))
            continue;
        std::fprintf(file, "  <logfile name=\"%s\" />\n", EscapeXMLAttribute(name).c_str());
    }
    std::fputs("</logfiles>", file);
    std::fclose(file);
}

// Built on the first call, not at load time; C++ makes concurrent first calls wait for that one
// construction. The destructor runs at normal process exit and writes the disconnect message.
LogMsgWriter& GlobalLogWriter() {
    static LogMsgWriter writer(GlobalWriterName().c_str(), kDebugFlagsFileName);
    return writer;
}

void ReportLiveObjectCounts(const std::string& writerName) {
    // Class name -> live instances. No class registers, so nothing is written.
    static const std::map<std::string, long> kLiveObjects;
    (void)writerName;
    for (const auto& [className, count] : kLiveObjects)
        if (count != 0)
            GlobalLogWriter().writeLoggerMessage("  Class '%s'(%ld)\n", className.c_str(), count);
}

} // namespace zk
