// What the file-exchange handlers of the model lines share: the elements of
// "FileExchange" found from the handle of the method that was called, the
// outcome text that always reaches "LastResult", a host file read whole, the
// device constants of the S line's flash taken from the features file, and
// the refusals every upload starts with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zk {

class CTorvaneFunc;
class LogMsgWriter;

namespace fileexchange {

constexpr uint16_t kSourceFileName = 0;
constexpr uint16_t kTransferBuffer = 3;
constexpr uint16_t kLastResult = 10;

constexpr int32_t kNotSupported = -2127;
constexpr int32_t kInvalidFileType = -2108;
constexpr int32_t kFailed = -2122;
constexpr int32_t kNoFile = -2129;
constexpr int32_t kStepFailed = -2136;
constexpr int32_t kNoData = -2143;

// The element at `position` of the method's list; a missing element throws
// the store's exception.
uint32_t Element(uint32_t method, uint16_t position);

// The outcome of one call: starts as "No error" and is written into
// "LastResult" when the call ends, on every way out, exceptions included.
class Outcome {
public:
    explicit Outcome(uint32_t method)
        : method_(method) {}
    ~Outcome();
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;

    // Sets the text and, with `function`, logs it as "%s: %s.\n".
    void Set(const std::string& text, LogMsgWriter* log = nullptr, const char* function = nullptr);
    const std::string& text() const { return text_; }
    // Another outcome writes "LastResult" from here on; a later Set takes
    // the call back.
    void HandOver() { active_ = false; }

private:
    uint32_t method_;
    std::string text_ = "No error";
    bool active_ = true;
};

enum class FileRead { Ok, CannotOpen, Empty, ShortRead };
// The whole file, opened for reading alongside other readers and writers;
// `size` is its size whenever it could be taken (also for a short read).
FileRead ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t& size);

// Reads the file to upload: 0, or kNoFile / kNoData with the outcome's text
// set (`cannotOpen` is the format of the text for a file that cannot be
// opened, with the path as its one argument).
int32_t ReadUploadFile(const std::string& path, std::vector<uint8_t>& bytes, Outcome& outcome,
                       LogMsgWriter* log, const char* function, const char* cannotOpen);

// The name behind the last '/' or '\'.
std::string BaseName(const std::string& path);
// A name that can stand in a device URL: printable ASCII without ';'.
bool IsStorableFileName(const std::string& name);

// The refusal an upload starts with when the device is not opened for
// control or is acquiring; empty when the upload may go on.
std::string AccessRefusal(CTorvaneFunc& func);
// The access check of every upload: 0, or kNotSupported with the refusal
// set and logged.
int32_t RefuseWithoutAccess(CTorvaneFunc& func, Outcome& outcome, LogMsgWriter* log, const char* function);
// What every file upload starts with: the access check, then the file name
// of the method's list: 0 and `path`, or the code with the outcome's text.
int32_t BeginFileUpload(CTorvaneFunc& func, uint32_t method, Outcome& outcome, LogMsgWriter* log,
                        const char* function, std::string& path);

// The device constants of the S line's flash. Each is a setting of the
// "zkGenTLConsumer" section of the features file; the built-in values are
// placeholders that no real camera accepts as its own. Never logged.
struct FlashSettings {
    uint32_t manufacturerModeValue = 0x00000001u;                        // "ManufacturerModeEnableValue"
    uint32_t fpgaCommitValue = 0x00000001u;                              // "FPGACommitValue"
    std::string downloadLocation = "https://downloads.invalid/genicam/"; // "DescriptionFileDownloadLocation"
};
// The settings below `parent` (a list the temporary copy of the file goes
// under); the placeholders for what the file lacks or when there is none.
FlashSettings ReadFlashSettings(uint32_t parent, LogMsgWriter* log);

// True when the uploaded bytes and those read back are the same.
bool UploadMatches(const uint8_t* written, const uint8_t* readBack, size_t size) noexcept;

} // namespace fileexchange
} // namespace zk
