// Values as text and text as values: the formats of ReadValueAsText and the
// number syntax accepted when a text is written to a numeric property.
#pragma once

#include <cstdint>
#include <string>

namespace zkprop {

// A printf format with exactly one numeric conversion.
struct ValueFormat {
    std::string before;    // text before the conversion ("%%" kept)
    std::string directive; // '%', flags, width and precision, without length modifier
    char conversion = 0;
    std::string after;
    bool integer = false; // d i u x X o; otherwise e E f F g G a A
};

// False when `format` holds no conversion, more than one, '*', a conversion
// that is not numeric, or a width or precision beyond 65536.
bool ParseValueFormat(const std::string& format, ValueFormat& out);

// is32Bit: the value belongs to an int32 property (matters for unsigned conversions).
std::string FormatInteger(const ValueFormat* format, int64_t value, bool is32Bit);
std::string FormatDouble(const ValueFormat* format, double value);
// The shortest text that reads back as the same double.
std::string ShortestDouble(double value);

enum class ParseResult { Ok, Invalid, TooLarge, TooSmall };

// Decimal or "0x" hex with an optional sign; surrounding blanks ignored.
// Texts in double syntax are accepted when their value is integral.
ParseResult ParseInteger(const std::string& text, int64_t& value);
// "a.b.c.d" with parts 0..255.
bool ParseIPv4(const std::string& text, int64_t& value);
ParseResult ParseDouble(const std::string& text, double& value);

} // namespace zkprop
