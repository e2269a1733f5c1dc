// printf-style formatting into std::string.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace zk {

// The formatted text. The buffer starts at 256 bytes and doubles until the
// text fits; each attempt formats from its own copy of the arguments.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Replaces the target's contents with the formatted text; returns its length.
int32_t AssignFormattedString(std::string& target, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace zk
