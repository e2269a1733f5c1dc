// Calling methods of the property store by name and signature.
//
// A method is named "Name@" + result letter + one letter per argument
// (i int32, s text, p pointer): "ImageRequestWaitFor@iii" returns an int and
// takes two ints. CallMethod checks the arguments against the signature
// before it calls, so a wrong call fails with a clear message instead of a
// store code.
#pragma once

#include "host/Export.h"
#include "host/Paths.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zkhost {

using MethodArg = std::variant<int32_t, std::string, void*>;

struct ZKHOST_API MethodSignature {
    char result = 'i';     // 'i', 's' or 'p'
    std::string arguments; // one letter per argument
};

// The signature part of "Name@sig"; throws Error when the name has none or
// it holds a letter other than i, s and p.
ZKHOST_API MethodSignature ParseSignature(const std::string& methodName);

struct ZKHOST_API MethodResult {
    char kind = 'i';
    int32_t value = 0;       // 'i': the method's return value (often a status or a number)
    std::string text;        // 's': a copy of the text the method returned
    void* pointer = nullptr; // 'p'
};

// Calls the method `method` with `args`. Throws Error when the component is
// not a method, the arguments do not match its signature or the store
// refuses the call (for 's' and 'p' methods also when the method fails).
ZKHOST_API MethodResult CallMethod(Handle method, const std::vector<MethodArg>& args);

} // namespace zkhost
