// Turning the store client's errors into the host's own.
#pragma once

#include "host/Error.h"

#include "propstore/PropClient.h"

#include <string>

namespace zkhost {

// "<what>: <store text> (code N)".
inline std::string StoreMessage(const std::string& what, int32_t code, const std::string& text) {
    std::string message = what;
    if (!text.empty())
        message += ": " + text;
    return message + " (code " + std::to_string(code) + ")";
}

[[noreturn]] inline void ThrowStoreError(const std::string& what, const zk::prop::Error& e) {
    throw Error(StoreMessage(what, e.code(), e.what()), e.code());
}

// The calling thread's last error of the store as (code, text).
inline std::pair<int32_t, std::string> LastStoreError() {
    int32_t code = 0;
    zkPropLib_GetLastError(&code, nullptr, nullptr);
    return {code, zk::prop::LastErrorText()};
}

inline void ClearLastStoreError() {
    zkPropLib_SetLastError(0, "");
}

} // namespace zkhost
