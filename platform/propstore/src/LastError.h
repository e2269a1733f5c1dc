// The calling thread's last error (code and text) and the helpers that set it.
#pragma once

#include <cstdint>
#include <string>

namespace zkprop {

struct LastError {
    int32_t code = 0;
    std::string text;
    uint64_t generation = 0; // counts every change, so callers can tell whether a callout set it
};

LastError& ThreadLastError();

// Sets the thread's last error and returns `code`.
int32_t Fail(int32_t code, std::string text);
int32_t Failf(int32_t code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Quotes a component name for messages.
std::string Quoted(const std::string& name);

} // namespace zkprop
