// Text, version and naming helpers used throughout the driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

// Replaces every character of `set` in `text` by `replacement`; returns how
// many were replaced.
size_t ReplaceCharacters(std::string& text, const std::string& set, char replacement);

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other
// character.
int HexDigitValue(char c);

// Three-way comparison ignoring the case of A-Z: -1, 0 or 1. Bytes are
// compared as signed values after lowering; a prefix compares smaller.
int CompareNoCase(const std::string& a, const std::string& b);

// True when `text` ends with `suffix`, ignoring case.
bool EndsWith(const std::string& text, const std::string& suffix);

// A copy in which A-Z have become a-z; every other byte stays.
std::string MakeLowerCase(const std::string& text);

// Removes the leading run of characters of `set` from `text` and returns how
// many were removed.
size_t TrimLeft(std::string& text, const std::string& set);

// Clears `tokens`, then appends every maximal run of characters that holds no
// separator of `separators`. Returns the number of tokens.
size_t Tokenize(const std::string& text, const std::string& separators, std::vector<std::string>& tokens);

// "a.b.c.d" as one byte per part, the last part in the lowest byte; reading
// starts at the first decimal digit, each part is clamped to 0..255 and parts
// beyond the fourth are ignored. A text without digits gives 0.
uint32_t VersionStringToNumber(const std::string& text);

// Places the dotted parts of `text` into bit fields of the given widths,
// the first field in the highest bits; each part is clamped to its field.
void ParseBitFieldVersion(uint32_t& value, const std::string& text, const std::vector<unsigned>& widths);

// The fixed text that makes names of system-wide objects unique to this driver.
std::string GetObjectNameSuffix();

// The name of the system-wide synchronisation object that belongs to a file:
// the path with '\' and '/' turned into '#', followed by GetObjectNameSuffix().
std::string MakeObjectNameFromPath(const std::string& path);

// Reads an environment variable. False when it is unset or empty (the result
// is then left alone); otherwise stores the value in `result` when given.
bool GetEnvironmentString(const std::string& name, std::string* result = nullptr);

} // namespace zk
