/*
 * Converts numbers, booleans and byte blocks to and from text. The parsers trim blanks first and
 * report bad input by returning false, leaving the choice of error to the caller. FormatInteger
 * and ParseIntegerText are counterparts, as are FormatHexBytes and ParseHexBytes.
 */
#include "Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace GenApi_3_1::detail {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Changes ASCII letters only, so comparisons do not depend on the locale.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseUnsignedHex(std::string_view digits, uint64_t& value) {
    // Sixteen digits fill 64 bits. Leading zeros count as well, so a seventeenth digit is refused
    // even if the first is 0.
    if (digits.empty() || digits.size() > 16)
        return false;
    value = 0;
    for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        value = (value << 4) | static_cast<uint64_t>(d);
    }
    return true;
}

bool ParseUnsignedDecimal(std::string_view digits, uint64_t limit, uint64_t& value) {
    if (digits.empty())
        return false;
    value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying. With limit 255 and value 25, digit 5 gives (255 -
        // 5) / 10 = 25 and passes, while digit 6 gives 24 and is refused. The limit must be at
        // least 9, or limit - d could wrap.
        if (value > (limit - d) / 10)
            return false;
        value = value * 10 + d;
    }
    return true;
}

} // namespace

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Accepts blanks around the number and one sign; value is written on success only.
bool ParseInt64(std::string_view text, int64_t& value) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    // A bare "0x" does not qualify as hex and then fails as decimal at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (!ParseUnsignedHex(text.substr(2), magnitude))
            return false;
        // Hex text is a bit pattern: 0xFFFFFFFFFFFFFFFF is -1.
        value = static_cast<int64_t>(negative ? (0 - magnitude) : magnitude);
        return true;
    }
    // The negative side reaches one further, so -9223372036854775808 parses while its positive
    // twin is refused. Negating in unsigned arithmetic avoids signed overflow for that value.
    uint64_t limit = negative ? uint64_t(1) << 63 : uint64_t(std::numeric_limits<int64_t>::max());
    if (!ParseUnsignedDecimal(text, limit, magnitude))
        return false;
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool ParseDouble(std::string_view text, double& value) {
    text = Trim(text);
    if (text.empty())
        return false;
    std::string_view body = text;
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading plus.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (EqualsNoCase(body, "inf") || EqualsNoCase(body, "infinity")) {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (EqualsNoCase(body, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        int64_t i = 0;
        // Parses the whole text, sign included, so hex keeps its bit-pattern meaning:
        // 0xFFFFFFFFFFFFFFFF becomes -1.0.
        if (!ParseInt64(text, i))
            return false;
        value = static_cast<double>(i);
        return true;
    }
    auto result = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // The end pointer must reach the end of the text, which refuses input such as "1.5x". Numbers
    // outside the range of double fail through ec.
    if (result.ec != std::errc() || result.ptr != body.data() + body.size())
        return false;
    if (negative)
        value = -value;
    return true;
}

bool ParseBool(std::string_view text, bool& value) {
    text = Trim(text);
    if (text == "1" || EqualsNoCase(text, "true") || EqualsNoCase(text, "yes")) {
        value = true;
        return true;
    }
    if (text == "0" || EqualsNoCase(text, "false") || EqualsNoCase(text, "no")) {
        value = false;
        return true;
    }
    return false;
}

std::string FormatDouble(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // such as 0.1, and that fits easily in the buffer.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatInteger(int64_t value, ERepresentation representation) {
    char buffer[64];
    uint64_t u = static_cast<uint64_t>(value);
    switch (representation) {
    case HexNumber:
        // Negative values show their 64-bit pattern: -1 prints as 0xffffffffffffffff, which
        // ParseInt64 turns back into -1.
        std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(u));
        return buffer;
    case IPV4Address:
        // A value that needs more than 32 bits falls through to plain decimal. So does any
        // negative one, since it is huge when seen as unsigned.
        if (u <= 0xFFFFFFFFu) {
            std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", unsigned((u >> 24) & 0xFF),
                          unsigned((u >> 16) & 0xFF), unsigned((u >> 8) & 0xFF), unsigned(u & 0xFF));
            return buffer;
        }
        break;
    case MACAddress:
        if (u <= 0xFFFFFFFFFFFFull) {
            std::snprintf(buffer, sizeof buffer, "%02X:%02X:%02X:%02X:%02X:%02X", unsigned((u >> 40) & 0xFF),
                          unsigned((u >> 32) & 0xFF), unsigned((u >> 24) & 0xFF), unsigned((u >> 16) & 0xFF),
                          unsigned((u >> 8) & 0xFF), unsigned(u & 0xFF));
            return buffer;
        }
        break;
    default:
        break;
    }
    // Reached by the other representations and by values too large for the requested address form.
    return std::to_string(value);
}

bool ParseIntegerText(std::string_view text, int64_t& value) {
    text = Trim(text);
    // Plain decimal and hex numbers are tried first, so the address forms are considered only for
    // text that is neither.
    if (ParseInt64(text, value))
        return true;
    // Dotted IPv4 address or colon-separated MAC address.
    char separator = text.find('.') != std::string_view::npos ? '.' : ':';
    // Any dot selects four decimal parts up to 255; otherwise six hex parts of one or two digits
    // are expected.
    size_t expected = separator == '.' ? 4 : 6;
    uint64_t result = 0;
    size_t parts = 0;
    while (!text.empty()) {
        size_t end = text.find(separator);
        std::string_view part = text.substr(0, end);
        uint64_t byte = 0;
        if (separator == '.') {
            if (!ParseUnsignedDecimal(part, 255, byte))
                return false;
        } else if (part.size() > 2 || !ParseUnsignedHex(part, byte)) {
            return false;
        }
        // The first part ends up in the highest byte, matching the order FormatInteger prints.
        result = (result << 8) | byte;
        ++parts;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
        // A trailing separator must be refused here, because the loop would otherwise end with the
        // right number of parts.
        if (text.empty())
            return false;
    }
    if (parts != expected)
        return false;
    value = static_cast<int64_t>(result);
    return true;
}

// Writes two uppercase digits for each byte with no separators, so bytes 0A and FF give "0AFF".
std::string FormatHexBytes(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
    }
    return text;
}

bool ParseHexBytes(std::string_view text, std::string& bytes) {
    text = Trim(text);
    // The prefix is optional. Empty text, or the prefix alone, succeeds with no bytes.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]);
        int lo = HexDigit(text[i + 1]);
        // On a bad digit, bytes already holds the pairs decoded before it, so callers should use
        // it only after success.
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>((hi << 4) | lo);
    }
    return true;
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN and out-of-range values
// return false and leave result untouched, since casting them would be undefined; exactly -2^63
// still fits.
bool DoubleToInt64(double value, int64_t& result) {
    if (std::isnan(value))
        return false;
    double rounded = std::round(value);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        return false;
    result = static_cast<int64_t>(rounded);
    return true;
}

} // namespace GenApi_3_1::detail
