// The parser of GenICam description-file URL lists.
//
// A GenTL port names where its description file lies: in the device's own
// memory ("local:Name.xml;address;length"), in a file on the host
// ("file:///path") or on a web server ("http://..."), each optionally with
// "?SchemaVersion=a.b.c" and "?FileVersion=a.b.c" tags. The list text holds
// one URL per NUL-terminated piece, ended by one more NUL.
//
// Parsing never throws for bad input: every problem goes to OnErrorMessage
// (logged at error level) and the record keeps what was set before. A record
// whose scheme is still kSchemeNotSet or whose file name is empty is
// unusable.
//
// Thread safety: one parser belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

class LogMsgWriter;

// What the parser learnt of one URL.
struct GenICamURLRecord {
    static constexpr uint32_t kSchemeLocal = 0;
    static constexpr uint32_t kSchemeHttp = 1;
    static constexpr uint32_t kSchemeFile = 2;
    static constexpr uint32_t kSchemeNotSet = 1000;

    uint32_t scheme = kSchemeNotSet;
    uint64_t address = 0;
    uint64_t length = 0;
    std::string fileName;  // file name (local) or path (file, http)
    std::string reserved1; // kept empty by the parser
    std::string reserved2;
    bool fileVersionPresent = false;
    uint32_t fileVersionMajor = 0;
    uint32_t fileVersionMinor = 0;
    uint32_t fileVersionSubMinor = 0;
    bool schemaVersionPresent = false;
    uint32_t schemaVersionMajor = 0;
    uint32_t schemaVersionMinor = 0;
};

class GenICamURLParser {
public:
    virtual ~GenICamURLParser() = default;
    GenICamURLParser(const GenICamURLParser&) = delete;
    GenICamURLParser& operator=(const GenICamURLParser&) = delete;

    // Parses the URL list (NUL-separated URLs; a piece that is empty ends the
    // list). Results go to the records, errors to OnErrorMessage.
    void Parse(const std::string& urlList);

    // The records; record i belongs to the i-th URL.
    const std::vector<GenICamURLRecord>& GetRecords() const { return records_; }
    // The text given to the last Parse.
    const std::string& GetInput() const { return input_; }

protected:
    explicit GenICamURLParser(LogMsgWriter* writer, size_t presetRecords);

    virtual void SetLocationScheme(int32_t index, uint32_t scheme);
    virtual void SetFileName(int32_t index, const std::string& text);
    virtual void SetAddress(int32_t index, uint64_t value);
    virtual void SetLength(int32_t index, uint64_t value);
    virtual void SetSchemaVersion(int32_t index, uint32_t major, uint32_t minor);
    virtual void SetFileVersion(int32_t index, uint32_t major, uint32_t minor, uint32_t subMinor);
    virtual void OnErrorMessage(const std::string& text) = 0;
    // Makes record `index` exist; false when it cannot.
    virtual bool URLIndexValid(int32_t index) = 0;

    LogMsgWriter& writer() const { return *writer_; }
    std::vector<GenICamURLRecord> records_;

private:
    void ParseOne(const std::string& url, int32_t index);
    void ParseTag(const std::string& tag, int32_t index);
    void ParseLocal(const std::string& location, const std::string& original, int32_t index);

    std::string input_;
    LogMsgWriter* writer_;
};

// The device variant: 128 records from the start; an index beyond them grows
// the records with a warning.
class GenICamURLParserDevice : public GenICamURLParser {
public:
    explicit GenICamURLParserDevice(LogMsgWriter* writer);

protected:
    void OnErrorMessage(const std::string& text) override;
    bool URLIndexValid(int32_t index) override;
};

// The producer-module variant: starts empty and grows quietly.
class GenICamURLParserGenTL : public GenICamURLParser {
public:
    explicit GenICamURLParserGenTL(LogMsgWriter* writer);

protected:
    void OnErrorMessage(const std::string& text) override;
    bool URLIndexValid(int32_t index) override;
};

// Maps A-Z to a-z in place.
void MakeLowerCaseInPlace(std::string& text);

// Number conversion of URL texts: a leading "0x"/"0X" selects hexadecimal,
// otherwise `defaultBase` (10 or 16) applies; the signed forms accept a
// leading '-'. The digits are the leading run of hexadecimal characters.
// Returns 0, or -1 when the run is empty, holds a non-decimal digit in
// decimal, or is too long (more than 8 or 16 hexadecimal digits, or a
// decimal value beyond the type); `value` then holds what was read so far.
int32_t StringToUInt64HexOrDecimal(const std::string& text, uint64_t& value, int defaultBase);
int32_t StringToUInt32HexOrDecimal(const std::string& text, uint32_t& value, int defaultBase);
int32_t StringToInt64HexOrDecimal(const std::string& text, int64_t& value, int defaultBase);

} // namespace zk
