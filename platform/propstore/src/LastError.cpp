#include "LastError.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace zkprop {

LastError& ThreadLastError() {
    thread_local LastError error;
    return error;
}

int32_t Fail(int32_t code, std::string text) {
    LastError& e = ThreadLastError();
    e.code = code;
    e.text = std::move(text);
    ++e.generation;
    return code;
}

int32_t Failf(int32_t code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return Fail(code, std::move(text));
}

std::string Quoted(const std::string& name) {
    return "'" + name + "'";
}

} // namespace zkprop
