// System error texts, character removal, URL decoding and sleeping.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

// The system's text for an error number (errno value), without line breaks;
// empty when the system knows no such error.
std::string GetSystemErrorMessage(int code);

// Removes every character of `text` that occurs in `set`; returns the count.
size_t RemoveCharacters(std::string& text, const std::string& set);

// Replaces every "%XX" (two hexadecimal digits) by the byte they give. A '%'
// that is not followed by two hexadecimal digits is copied as it is, so no
// escape can produce a byte the text did not spell out (such as a NUL).
std::string DecodeURLString(const std::string& text);

// Blocks the calling thread for at least `milliseconds` (0 returns at once).
void SleepMilliseconds(uint32_t milliseconds);

} // namespace zk
