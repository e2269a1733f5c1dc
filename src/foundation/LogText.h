// Texts of the log writer: XML-safe message texts and bit masks.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

// A copy of `text` in which every double quote, '<', '>' and '&' is replaced
// by `replacement` ('#' at every call site). Log files may be XML, where a
// message stands inside an attribute value.
std::string ReplaceXMLSpecialChars(const std::string& text, char replacement);
void ReplaceXMLSpecialCharsInPlace(std::string& text, char replacement);

// Appends `text` to `out` so that it can stand inside a double-quoted XML
// attribute whatever it holds: the special characters and the control
// characters XML does not allow (all below 0x20 but tab, line feed and
// carriage return) become `replacement`.
void AppendXMLSafe(std::string& out, const char* text, size_t length, char replacement);

// Proper XML escaping ("&amp;", "&quot;", "&lt;", "&gt;") for texts that must
// survive a round trip, such as file names in a list file.
std::string EscapeXMLAttribute(const std::string& text);

// The bits of `value` from bit 31 down, `one` for a set and `zero` for a
// clear bit; with `skipLeadingZeros` the clear bits before the first set one
// are left out (0 gives the empty text). `separator` is then inserted every
// `groupSize` digits, counted from the right.
std::string BitMaskToString(uint32_t value, const std::string& separator, char one, char zero,
                            unsigned groupSize, bool skipLeadingZeros);

} // namespace zk
