/*
 * Formats printf-style text into strings; the two variadic functions collect their arguments and
 * leave the work to FormatStringV.
 */
#include "foundation/FormatString.h"

#include <cstdio>
#include <vector>

namespace zk {

std::string FormatStringV(const char* format, va_list args) {
    if (!format)
        return std::string();
    std::vector<char> buffer(256);
    for (;;) {
        // vsnprintf consumes its va_list: every attempt formats from a fresh copy.
        va_list attempt;
        va_copy(attempt, args);
        const int n = std::vsnprintf(buffer.data(), buffer.size(), format, attempt);
        va_end(attempt);
        if (n < 0)
            return std::string(); // an encoding error: nothing can be formatted
        // The count n leaves out the terminator, so n equal to the buffer size means the last
        // character was cut: 255 characters fit in 256 bytes, 256 need the next round with 512.
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.assign(buffer.size() * 2, '\0');
    }
}

std::string FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

int32_t AssignFormattedString(std::string& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // An encoding error or a null format leaves the target empty and makes the result 0.
    target = FormatStringV(format, args);
    va_end(args);
    return static_cast<int32_t>(target.size());
}

} // namespace zk
