// Number and text conversions shared by the loader, the nodes and the formulas.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "genapi/Types.h"

namespace GenApi_3_1::detail {

std::string_view Trim(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

// "0x"/"0X" and hex digits (up to 64 bits, taken as two's complement), or an
// optional sign and decimal digits; surrounding blanks are ignored.
bool ParseInt64(std::string_view text, int64_t& value);
// A decimal or scientific float, INF/-INF/NaN, or an integer as ParseInt64 reads it.
bool ParseDouble(std::string_view text, double& value);
// true/false, 1/0, Yes/No (any case).
bool ParseBool(std::string_view text, bool& value);

// The shortest text that reads back as the same double.
std::string FormatDouble(double value);
// Decimal, or by representation: HexNumber "0x..", IPV4Address "a.b.c.d",
// MACAddress "xx:xx:xx:xx:xx:xx".
std::string FormatInteger(int64_t value, ERepresentation representation);
// Reads what FormatInteger writes, in any representation.
bool ParseIntegerText(std::string_view text, int64_t& value);

// Hex digits of the bytes, two per byte, upper case.
std::string FormatHexBytes(const uint8_t* data, size_t size);
// Reads pairs of hex digits, optionally prefixed "0x"; false on an odd count or a bad digit.
bool ParseHexBytes(std::string_view text, std::string& bytes);

// Converts a double to int64 rounding to nearest; false when it is NaN or out of range.
bool DoubleToInt64(double value, int64_t& result);

} // namespace GenApi_3_1::detail
