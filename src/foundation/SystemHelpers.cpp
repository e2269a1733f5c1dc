/*
 * Turns error numbers into text, strips characters, decodes percent escapes and sleeps. The
 * helpers keep no state, and the error text relies on the character removal to lose its line
 * breaks.
 */
#include "foundation/SystemHelpers.h"
#include "foundation/StringUtilities.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zk {

std::string GetSystemErrorMessage(int code) {
    // Checked first because strerror_r answers an unknown number with a text of its own instead of
    // failing.
    if (!::strerrorname_np(code))
        return std::string();
    char buffer[256];
    std::string text = ::strerror_r(code, buffer, sizeof buffer); // the GNU form returns the text
    RemoveCharacters(text, "\r\n");
    return text;
}

size_t RemoveCharacters(std::string& text, const std::string& set) {
    const size_t before = text.size();
    std::erase_if(text, [&set](char c) { return set.find(c) != std::string::npos; });
    return before - text.size();
}

std::string DecodeURLString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters: "%41" becomes "A", while a final "%4" is copied
        // unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexDigitValue(text[i + 1]);
            const int lo = HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

void SleepMilliseconds(uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early with the remaining time in `left`, so the loop sleeps only the
    // rest.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace zk
