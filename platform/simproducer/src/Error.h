// Failures inside the producer travel as zksim::Error (a GenTL status and a
// text); every exported function catches them at its C boundary and turns
// them into its return value and the caller's last error.
#pragma once

#include "gentl/GenTL.h"

#include <exception>
#include <string>

namespace zksim {

class Error : public std::exception {
public:
    Error(GenTL::GC_ERROR code, std::string text)
        : code_(code)
        , text_(std::move(text)) {}
    GenTL::GC_ERROR code() const { return code_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    GenTL::GC_ERROR code_;
    std::string text_;
};

[[noreturn]] inline void Fail(GenTL::GC_ERROR code, std::string text) {
    throw Error(code, std::move(text));
}

// Argument checks shared by every function.
inline void RequirePointer(const void* p, const char* what) {
    if (!p)
        Fail(GenTL::GC_ERR_INVALID_PARAMETER, std::string(what) + " is NULL");
}

} // namespace zksim
