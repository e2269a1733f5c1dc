/*
 * Turns a NUL-separated list of description-file URLs into records, one index per URL. Parse cuts
 * the list, ParseOne recognises the scheme and splits off the '?' tags, and ParseTag and
 * ParseLocal read the versions and the name, address and length. The results go through setters
 * that first ask URLIndexValid, which may grow records_. Matching is done on a lower-cased copy,
 * while file names are taken from the original text at the same offsets. Errors are reported
 * through OnErrorMessage and do not stop the rest of the list. The device and GenTL variants
 * differ in how many records they start with and whether growth is logged.
 */
#include "zkGenTL/Consumer/GenICamURLParser.h"

#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/StringUtilities.h"
#include "foundation/SystemHelpers.h"

#include <limits>

namespace zk {
namespace {

// These records exist before anything is parsed, so the size of a device parser's records_ does
// not tell how many URLs were read.
constexpr size_t kDeviceParserPresetRecords = 128;

// One piece of a text split at a separator: its offset and length, so that
// the same piece can be taken from the text before it was lower-cased.
struct Piece {
    size_t offset;
    size_t length;
};

// Splits at `separator`, keeping empty pieces.
std::vector<Piece> SplitKeepingEmpty(const std::string& text, char separator) {
    std::vector<Piece> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            // The last piece runs to the end of the text. "a;;b" gives lengths 1, 0 and 1, and an
            // empty text gives one empty piece, so the result has at least one element.
            pieces.push_back({start, text.size() - start});
            return pieces;
        }
        pieces.push_back({start, end - start});
        start = end + 1;
    }
}

// Splits at `separator`, leaving out empty pieces.
std::vector<Piece> SplitSkippingEmpty(const std::string& text, char separator) {
    std::vector<Piece> pieces;
    for (const Piece& p : SplitKeepingEmpty(text, separator))
        if (p.length != 0)
            pieces.push_back(p);
    return pieces;
}

std::string Take(const std::string& text, const Piece& p) {
    return text.substr(p.offset, p.length);
}

// Removes blanks only, not tabs. Number fields need it because ConvertUnsigned fails when the
// first character is not a digit.
std::string TrimSpaces(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// A file or http location as a path: '\' becomes '/', leading '/' go, '|'
// becomes ':' (a drive letter), then %XX escapes are decoded. A decoded NUL
// ends the path, so that the name checked is the name opened.
std::string LocationToPath(std::string location) {
    // The order matters. Backslashes are turned first so that leading ones are stripped too, and
    // decoding comes last so that an escaped '|' or '\' stays as it is. "///C|\dir\a%20b.xml"
    // becomes "C:/dir/a b.xml".
    ReplaceCharacters(location, "\\", '/');
    const size_t first = location.find_first_not_of('/');
    location.erase(0, first == std::string::npos ? location.size() : first);
    ReplaceCharacters(location, "|", ':');
    std::string path = DecodeURLString(location);
    const size_t nul = path.find('\0');
    if (nul != std::string::npos)
        path.resize(nul);
    return path;
}

// The unsigned core of the conversions; `maxHexDigits` and `limit` give the
// width of the target type.
int32_t ConvertUnsigned(const std::string& text, size_t pos, uint64_t& value, int defaultBase,
                        size_t maxHexDigits, uint64_t limit, int* usedBase = nullptr) {
    // A default base other than 16 means decimal. A "0x" prefix switches to hexadecimal in either
    // case.
    int base = defaultBase == 16 ? 16 : 10;
    if (text.size() >= pos + 2 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    // Set before the first failure return, so the caller can read the base whatever the status.
    if (usedBase)
        *usedBase = base;
    size_t end = pos;
    // The number ends at the first character that is not a hexadecimal digit, and what follows is
    // ignored. In decimal "12z" therefore gives 12 with status 0, but "12ab" fails because 'a'
    // belongs to the run.
    while (end < text.size() && HexDigitValue(text[end]) >= 0)
        ++end;
    value = 0;
    if (end == pos)
        return -1;
    if (base == 16) {
        // Too many digits keep the leading ones and return -1: with a maximum of 8, "123456789"
        // leaves 0x12345678. Leading zeros count as digits.
        const size_t used = end - pos > maxHexDigits ? maxHexDigits : end - pos;
        for (size_t i = pos; i < pos + used; ++i)
            value = value * 16 + static_cast<uint64_t>(HexDigitValue(text[i]));
        return end - pos > maxHexDigits ? -1 : 0;
    }
    for (size_t i = pos; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so value cannot wrap. For the 32-bit limit 4294967295 and
        // value 429496729, digit 5 passes, since (limit - 5) / 10 is 429496729, and digit 6 fails,
        // since the quotient drops to 429496728.
        if (value > (limit - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    return 0;
}

} // namespace

// Changes ASCII letters only and one byte at a time, so the length stays the same and offsets
// found in the lower-cased text fit the original.
void MakeLowerCaseInPlace(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

int32_t StringToUInt64HexOrDecimal(const std::string& text, uint64_t& value, int defaultBase) {
    return ConvertUnsigned(text, 0, value, defaultBase, 16, std::numeric_limits<uint64_t>::max());
}

int32_t StringToUInt32HexOrDecimal(const std::string& text, uint32_t& value, int defaultBase) {
    uint64_t wide = 0;
    const int32_t status =
        ConvertUnsigned(text, 0, wide, defaultBase, 8, std::numeric_limits<uint32_t>::max());
    // The cast loses nothing: at most 8 hexadecimal digits are taken, and decimal values stop at
    // the 32-bit limit. After a failure the value holds what was read up to then.
    value = static_cast<uint32_t>(wide);
    return status;
}

int32_t StringToInt64HexOrDecimal(const std::string& text, int64_t& value, int defaultBase) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    int base = 10;
    int32_t status = ConvertUnsigned(text, negative ? 1 : 0, magnitude, defaultBase, 16,
                                     std::numeric_limits<uint64_t>::max(), &base);
    // Hexadecimal addresses may use all 64 bits; decimal ones must fit.
    const uint64_t decimalLimit =
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    // The negative side reaches one further, so -9223372036854775808 is accepted while the same
    // number without the sign is not.
    if (status == 0 && base == 10 && magnitude > decimalLimit)
        status = -1;
    // Negating in unsigned arithmetic avoids the signed overflow that a magnitude of 2^63 would
    // cause. A hexadecimal value with the top bit set comes out negative, and casting it back to
    // uint64_t restores the bits.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return status;
}

// ---- GenICamURLParser ----------------------------------------------------------

GenICamURLParser::GenICamURLParser(LogMsgWriter* writer, size_t presetRecords)
    : records_(presetRecords)
    , writer_(writer ? writer : &GlobalLogWriter()) {}

void GenICamURLParser::Parse(const std::string& urlList) {
    input_ = urlList;
    if (urlList.empty() || urlList[0] == '\0')
        return;
    int32_t index = 0;
    size_t start = 0;
    while (start < urlList.size()) {
        size_t end = urlList.find('\0', start);
        if (end == std::string::npos)
            end = urlList.size();
        // An empty entry ends the list, so "a", NUL, "b", NUL, NUL gives the indexes 0 and 1, and
        // text after the double NUL is not looked at.
        if (end == start)
            break; // the NUL that ends the list
        // The index advances even when the URL is rejected, so a record's position matches the
        // URL's position in the list.
        ParseOne(urlList.substr(start, end - start), index++);
        // Without a closing NUL, end is the size of the list, and start then lies past it, which
        // ends the loop.
        start = end + 1;
    }
}

// As an example, "Local:Cam.XML;F0000000;3A0?SchemaVersion=1.1.0" gives the local scheme, the file
// name "Cam.XML", the address 0xF0000000, the length 0x3A0 (928) and schema version 1.1.
void GenICamURLParser::ParseOne(const std::string& url, int32_t index) {
    std::string lower = url;
    MakeLowerCaseInPlace(lower);
    const size_t colon = lower.find(':');
    if (colon == std::string::npos || colon + 1 == lower.size()) {
        OnErrorMessage(FormatString("Invalid string format(string: %s, URL index: %d)", url.c_str(), index));
        return;
    }
    const std::string scheme = lower.substr(0, colon);
    uint32_t code;
    if (scheme == "local")
        code = GenICamURLRecord::kSchemeLocal;
    else if (scheme == "http")
        code = GenICamURLRecord::kSchemeHttp;
    else if (scheme == "file")
        code = GenICamURLRecord::kSchemeFile;
    else {
        OnErrorMessage(FormatString("Unrecognized location string(%s)(complete string: %s, URL index: %d)",
                                    scheme.c_str(), lower.c_str(), index));
        return;
    }
    // The first setter call for this URL. In the GenTL variant it is what creates the record, so a
    // URL refused above adds none by itself.
    SetLocationScheme(index, code);

    const std::string rest = lower.substr(colon + 1);
    const std::vector<Piece> parts = SplitSkippingEmpty(rest, '?');
    if (parts.empty()) {
        OnErrorMessage(FormatString("Invalid local location string format(string: %s, URL index: %d)",
                                    rest.c_str(), index));
        return;
    }
    // Part 0 is the location and the others are tags. A bad tag is only logged, and the location
    // is still parsed.
    for (size_t i = 1; i < parts.size(); ++i)
        ParseTag(Take(rest, parts[i]), index);

    // Offsets in parts count from the start of rest, which is colon + 1 characters into the URL.
    // In the example above the colon is at 5, so the original location is url.substr(6, 20).
    const std::string original = url.substr(colon + 1 + parts[0].offset, parts[0].length);
    // Only local URLs carry an address and a length. For http and file the whole first part
    // becomes the path, with no check of its extension.
    if (code == GenICamURLRecord::kSchemeLocal)
        ParseLocal(Take(rest, parts[0]), original, index);
    else
        SetFileName(index, LocationToPath(original));
}

void GenICamURLParser::ParseTag(const std::string& tag, int32_t index) {
    // The prefixes are in lower case, so the tag must come from the lower-cased text. rfind with
    // position 0 tests the start of the tag only.
    const bool schema = tag.rfind("schemaversion=", 0) == 0;
    const bool file = tag.rfind("fileversion=", 0) == 0;
    if (!schema && !file) {
        OnErrorMessage(
            FormatString("Invalid tag string format(string: %s, URL index: %d)", tag.c_str(), index));
        return;
    }
    // A schema version needs two numbers and a file version three. Further numbers are ignored, so
    // "schemaversion=1.1.0" is stored as 1 and 1.
    const size_t needed = schema ? 2 : 3;
    const char* invalid = schema ? "Invalid schema string(string: %s, URL index: %d)"
                                 : "Invalid file version string(string: %s, URL index: %d)";
    const std::vector<Piece> halves = SplitSkippingEmpty(tag, '=');
    if (halves.size() < 2) {
        OnErrorMessage(FormatString(invalid, tag.c_str(), index));
        return;
    }
    const std::string numbersText = Take(tag, halves[1]);
    const std::vector<Piece> numbers = SplitSkippingEmpty(numbersText, '.');
    if (numbers.size() < needed) {
        OnErrorMessage(FormatString(invalid, tag.c_str(), index));
        return;
    }
    uint32_t values[3] = {0, 0, 0};
    for (size_t i = 0; i < needed; ++i) {
        const std::string text = Take(numbersText, numbers[i]);
        // A number that fails to convert is logged, and the version is still stored with the
        // digits read before the failure.
        const int32_t status = StringToUInt32HexOrDecimal(text, values[i], 10);
        if (status != 0)
            OnErrorMessage(FormatString("Error during conversion of %s to integer(%d/%d), URL index: %d",
                                        text.c_str(), status, static_cast<int>(values[i]), index));
    }
    if (schema)
        SetSchemaVersion(index, values[0], values[1]);
    else
        SetFileVersion(index, values[0], values[1], values[2]);
}

// Both texts must be the same location and differ only in case, because the offsets found in one
// are used to cut the other.
void GenICamURLParser::ParseLocal(const std::string& location, const std::string& original, int32_t index) {
    // Empty pieces are kept so that each field stays in its place: in "a.xml;;10" the length is
    // still piece 2.
    const std::vector<Piece> pieces = SplitKeepingEmpty(location, ';');
    if (pieces.size() < 3) {
        OnErrorMessage(FormatString("Invalid local location string format(string: %s, URL index: %d)",
                                    location.c_str(), index));
        return;
    }
    const std::string name = Take(location, pieces[0]);
    const std::vector<Piece> nameParts = SplitKeepingEmpty(name, '.');
    if (nameParts.size() < 2) {
        OnErrorMessage(FormatString("Invalid filename(string: %s, URL index: %d)", name.c_str(), index));
    } else {
        // The extension is what follows the last dot, so "cam.v2.zip" passes as zip. A rejected
        // name is not stored, but the address and length below are still read.
        const std::string extension = Take(name, nameParts.back());
        if (extension != "zip" && extension != "xml")
            OnErrorMessage(
                FormatString("Invalid file extension(%s, URL index: %d)", extension.c_str(), index));
        else
            SetFileName(index, Take(original, pieces[0]));
    }

    const std::string addressText = TrimSpaces(Take(location, pieces[1]));
    int64_t address = 0;
    // Address and length are hexadecimal even without a prefix, so "10" means 16. The signed
    // conversion keeps all 64 bits of a full-width address, and the cast below gives them back.
    int32_t status = StringToInt64HexOrDecimal(addressText, address, 16);
    if (status != 0)
        OnErrorMessage(FormatString("Error during conversion of %s to integer(%d/%lld), URL index: %d",
                                    addressText.c_str(), status, static_cast<long long>(address), index));
    SetAddress(index, static_cast<uint64_t>(address));

    const std::string lengthText = TrimSpaces(Take(location, pieces[2]));
    uint64_t length = 0;
    status = StringToUInt64HexOrDecimal(lengthText, length, 16);
    if (status != 0)
        OnErrorMessage(FormatString("Error during conversion of %s to integer(%d/%lld), URL index: %d",
                                    lengthText.c_str(), status, static_cast<long long>(length), index));
    SetLength(index, length);
}

// The index check must come before the access, as it may resize records_; the other setters follow
// the same order.
void GenICamURLParser::SetLocationScheme(int32_t index, uint32_t scheme) {
    if (URLIndexValid(index))
        records_[static_cast<size_t>(index)].scheme = scheme;
}

void GenICamURLParser::SetFileName(int32_t index, const std::string& text) {
    if (URLIndexValid(index))
        records_[static_cast<size_t>(index)].fileName = text;
}

void GenICamURLParser::SetAddress(int32_t index, uint64_t value) {
    if (URLIndexValid(index))
        records_[static_cast<size_t>(index)].address = value;
}

void GenICamURLParser::SetLength(int32_t index, uint64_t value) {
    if (URLIndexValid(index))
        records_[static_cast<size_t>(index)].length = value;
}

void GenICamURLParser::SetSchemaVersion(int32_t index, uint32_t major, uint32_t minor) {
    if (!URLIndexValid(index))
        return;
    // The reference is taken only after URLIndexValid, since a resize there would leave an earlier
    // one dangling.
    GenICamURLRecord& r = records_[static_cast<size_t>(index)];
    r.schemaVersionPresent = true;
    r.schemaVersionMajor = major;
    r.schemaVersionMinor = minor;
}

void GenICamURLParser::SetFileVersion(int32_t index, uint32_t major, uint32_t minor, uint32_t subMinor) {
    if (!URLIndexValid(index))
        return;
    GenICamURLRecord& r = records_[static_cast<size_t>(index)];
    // The flag tells a version given as 0.0.0 from a record whose URL had no such tag.
    r.fileVersionPresent = true;
    r.fileVersionMajor = major;
    r.fileVersionMinor = minor;
    r.fileVersionSubMinor = subMinor;
}

// ---- the variants --------------------------------------------------------------

GenICamURLParserDevice::GenICamURLParserDevice(LogMsgWriter* writer)
    : GenICamURLParser(writer, kDeviceParserPresetRecords) {}

void GenICamURLParserDevice::OnErrorMessage(const std::string& text) {
    // The message is passed as an argument and not as the format, because it contains URL text
    // that may hold '%' escapes.
    writer().writeError("%s: %s.\n", "zk::GenICamURLParserDevice::OnErrorMessage", text.c_str());
}

// Refuses negative indexes only. Index 128 needs 129 records, so with the preset 128 it is the
// first to log the warning and grow the container.
bool GenICamURLParserDevice::URLIndexValid(int32_t index) {
    if (index < 0)
        return false;
    const size_t needed = static_cast<size_t>(index) + 1;
    if (needed > records_.size()) {
        writer().writeWarning(
            "%s: Invalid URL index(%d)! Full parser input: %s. Resizing internal container from %d to %d.\n",
            "zk::GenICamURLParserDevice::URLIndexValid", index, GetInput().c_str(),
            static_cast<int>(records_.size()), static_cast<int>(needed));
        records_.resize(needed);
    }
    return true;
}

GenICamURLParserGenTL::GenICamURLParserGenTL(LogMsgWriter* writer)
    : GenICamURLParser(writer, 0) {}

void GenICamURLParserGenTL::OnErrorMessage(const std::string& text) {
    writer().writeError("%s: %s.\n", "zk::GenICamURLParserGenTL::OnErrorMessage", text.c_str());
}

// Starts from no records and grows without a message, as growth is the normal case here. A URL
// that follows refused ones also creates the records skipped before it.
bool GenICamURLParserGenTL::URLIndexValid(int32_t index) {
    if (index < 0)
        return false;
    if (static_cast<size_t>(index) >= records_.size())
        records_.resize(static_cast<size_t>(index) + 1);
    return true;
}

} // namespace zk
