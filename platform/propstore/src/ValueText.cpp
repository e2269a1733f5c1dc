/*
 * Turns numeric property values into text and text back into numbers. ParseValueFormat splits a
 * printf format into literal text, directive and conversion character; FormatInteger and
 * FormatDouble glue these together again with a length modifier that matches the argument they
 * pass. The integer flag decides whether a value goes through an integer or a double conversion.
 * In the other direction ParseInteger tries plain digits first and falls back on ParseDouble. The
 * parsers write their result only on success, so a caller's variable keeps its old value after a
 * failure.
 */
#include "ValueText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zkprop {
namespace {

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

// Formats twice with the same arguments: the first pass writes nothing and returns the length, the
// second fills a buffer with one extra byte for the NUL. An encoding error (negative length) and
// an empty result both give an empty string.
template <class... Args>
std::string Printf(const std::string& format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format.c_str(), args...);
    if (n <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::snprintf(buffer.data(), buffer.size(), format.c_str(), args...);
    return std::string(buffer.data(), static_cast<size_t>(n));
}

// Width and precision: printf takes them as int and would print nothing for
// one that does not fit; a text of more than this many characters is no value.
constexpr long kMaxField = 65536;

// Moves the digits at `at` to `directive`; false when they name more than kMaxField.
bool TakeField(const std::string& format, size_t& at, std::string& directive) {
    long value = 0;
    while (at < format.size() && format[at] >= '0' && format[at] <= '9') {
        value = value * 10 + (format[at] - '0');
        // Checking after each digit keeps value from overflowing however long the digit run is:
        // 65536 passes, 65537 stops here. No digits at all is also a success, as width and
        // precision are optional.
        if (value > kMaxField)
            return false;
        directive += format[at++];
    }
    return true;
}

} // namespace

// "Gain %5.2f dB" gives before "Gain ", directive "%5.2", conversion 'f' and after " dB". On
// false, out may be partly filled and must not be used for formatting.
bool ParseValueFormat(const std::string& format, ValueFormat& out) {
    out = ValueFormat();
    bool found = false;
    std::string* text = &out.before;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            *text += format[i];
            continue;
        }
        // "%%" stays doubled because before and after become part of a printf format again, which
        // then prints a single '%'.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            *text += "%%";
            ++i;
            continue;
        }
        if (found)
            return false; // a second conversion
        std::string directive = "%";
        size_t j = i + 1;
        while (j < format.size() && std::strchr("-+ #0'", format[j]))
            directive += format[j++];
        if (!TakeField(format, j, directive))
            return false;
        if (j < format.size() && format[j] == '.') {
            directive += format[j++];
            if (!TakeField(format, j, directive))
                return false;
        }
        // Dropping the length makes "%d" and "%lld" equivalent; FormatInteger inserts "ll" to
        // match its 64-bit argument.
        while (j < format.size() && std::strchr("hlLqjzt", format[j]))
            ++j; // the store chooses the length itself
        if (j >= format.size())
            return false;
        const char c = format[j];
        if (std::strchr("diuxXo", c))
            out.integer = true;
        else if (!std::strchr("eEfFgGaA", c))
            return false; // '*', %s, %p, %n, %c and everything else
        out.directive = directive;
        out.conversion = c;
        found = true;
        text = &out.after;
        // The loop's own increment then steps past the conversion character.
        i = j;
    }
    return found;
}

std::string FormatInteger(const ValueFormat* format, int64_t value, bool is32Bit) {
    if (!format)
        return std::to_string(value);
    // Going through double rounds integers beyond 2^53 that a double cannot hold exactly.
    if (!format->integer)
        return Printf(format->before + format->directive + format->conversion + format->after,
                      static_cast<double>(value));
    const std::string f = format->before + format->directive + "ll" + format->conversion + format->after;
    if (format->conversion == 'd' || format->conversion == 'i')
        return Printf(f, static_cast<long long>(value));
    // An unsigned conversion shows an int32 value as the 32-bit pattern it is.
    const unsigned long long bits = is32Bit ? static_cast<unsigned long long>(static_cast<uint32_t>(value))
                                            : static_cast<unsigned long long>(value);
    // For -1 with "%x" this prints ffffffff for an int32 property and sixteen f's otherwise.
    return Printf(f, bits);
}

std::string FormatDouble(const ValueFormat* format, double value) {
    if (!format)
        return ShortestDouble(value);
    if (!format->integer)
        return Printf(format->before + format->directive + format->conversion + format->after, value);
    // An integer conversion of a double: the nearest integer, saturated.
    double r = std::nearbyint(value);
    // The limits are tested before the cast because converting an out-of-range double to int64_t
    // is undefined. The upper constant is 2^63, since INT64_MAX itself has no exact double. NaN
    // becomes 0.
    int64_t i = 0;
    if (std::isnan(r))
        i = 0;
    else if (r >= 9.2233720368547758e18)
        i = INT64_MAX;
    else if (r <= -9.2233720368547758e18)
        i = INT64_MIN;
    else
        i = static_cast<int64_t>(r);
    return FormatInteger(format, i, false);
}

std::string ShortestDouble(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // to_chars writes no NUL, so the end pointer it returns delimits the text.
    return std::string(buffer, result.ptr);
}

ParseResult ParseInteger(const std::string& input, int64_t& value) {
    const std::string text = Trim(input);
    if (text.empty())
        return ParseResult::Invalid;
    size_t at = 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-')
        negative = text[at++] == '-';
    int base = 10;
    // A bare "0x" leaves no digits after the prefix and ends as Invalid, because the double
    // fallback is limited to base 10.
    if (text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    if (at < text.size() && std::isalnum(static_cast<unsigned char>(text[at]))) {
        uint64_t magnitude = 0;
        auto r = std::from_chars(text.data() + at, text.data() + text.size(), magnitude, base);
        if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
            if (negative) {
                // The negative range reaches one further than the positive: magnitude 2^63 is
                // INT64_MIN, which is assigned directly because it cannot be negated from a
                // positive int64_t.
                if (magnitude > uint64_t(INT64_MAX) + 1)
                    return ParseResult::TooSmall;
                value = magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
            } else {
                // Hex texts may spell a negative value in two's complement.
                if (magnitude > uint64_t(INT64_MAX) && base == 10)
                    return ParseResult::TooLarge;
                // "0xFFFFFFFFFFFFFFFF" becomes -1 here, while decimal 9223372036854775808 has
                // already been refused as TooLarge.
                value = static_cast<int64_t>(magnitude);
            }
            return ParseResult::Ok;
        }
        if (r.ec == std::errc::result_out_of_range)
            return negative ? ParseResult::TooSmall : ParseResult::TooLarge;
    }
    double d = 0;
    // "1e3" stops the integer parser at 'e' and arrives here as 1000; "1.5" fails the floor test,
    // and "inf" fails isfinite.
    if (base == 10 && ParseDouble(text, d) == ParseResult::Ok && std::isfinite(d) && d == std::floor(d)) {
        if (d >= 9.2233720368547758e18)
            return ParseResult::TooLarge;
        // Strictly less, unlike the upper test, because -2^63 itself fits in int64_t.
        if (d < -9.2233720368547758e18)
            return ParseResult::TooSmall;
        value = static_cast<int64_t>(d);
        return ParseResult::Ok;
    }
    return ParseResult::Invalid;
}

bool ParseIPv4(const std::string& input, int64_t& value) {
    const std::string text = Trim(input);
    int64_t result = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return false;
            ++at;
        }
        unsigned v = 0;
        auto r = std::from_chars(text.data() + at, text.data() + text.size(), v, 10);
        if (r.ec != std::errc() || r.ptr == text.data() + at || v > 255)
            return false;
        at = static_cast<size_t>(r.ptr - text.data());
        result = (result << 8) | v;
    }
    if (at != text.size())
        return false;
    value = result;
    return true;
}

ParseResult ParseDouble(const std::string& input, double& value) {
    // from_chars, not strtod: the text must not depend on the process locale.
    const std::string text = Trim(input);
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars does not accept a leading '+', so it is skipped here; without the check that
    // follows, "+-1" would then be read as -1.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return ParseResult::Invalid;
    }
    if (begin == end)
        return ParseResult::Invalid;
    double d = 0;
    const auto r = std::from_chars(begin, end, d);
    if (r.ptr != end)
        return ParseResult::Invalid;
    // from_chars reports overflow and underflow with the same code, so the exponent's sign tells
    // them apart: "1e-400" gives 0, "1e400" TooLarge and "-1e400" TooSmall.
    if (r.ec == std::errc::result_out_of_range) {
        const size_t e = text.find_first_of("eE");
        if (e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-') {
            value = 0.0; // below the smallest double: rounds to zero
            return ParseResult::Ok;
        }
        return *begin == '-' ? ParseResult::TooSmall : ParseResult::TooLarge;
    }
    if (r.ec != std::errc())
        return ParseResult::Invalid;
    value = d;
    return ParseResult::Ok;
}

} // namespace zkprop
