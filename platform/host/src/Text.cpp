/*
 * Makes text fit to print on one line of a terminal: printable ASCII and valid UTF-8 pass through,
 * while control characters and broken bytes become \xNN.
 */
#include "host/Text.h"

#include <cstdio>

namespace zkhost {
namespace {

// The length of the valid UTF-8 sequence that starts at `i`, or 0.
size_t Utf8SequenceLength(const std::string& s, size_t i) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    // The smallest code point that needs this length. E0 80 AF decodes to 0x2F, below 0x800, and
    // is refused as overlong.
    unsigned minimum = 0;
    unsigned code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > s.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond U+10FFFF are not text;
    // neither are the C1 control characters, which terminals obey.
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
        (code >= 0x80 && code < 0xA0))
        return 0;
    return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
    // Room for the backslash, the x, two hex digits and the terminating zero.
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
    out += buffer;
}

} // namespace

std::string EscapeForDisplay(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Doubling keeps a backslash in the text distinct from an escape added here.
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t n = c >= 0x80 ? Utf8SequenceLength(text, i) : 0; n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            // Only one byte is escaped before scanning resumes, so C3 28 shows as \xc3 followed by
            // "(".
            AppendEscaped(out, c);
            ++i;
        }
    }
    return out;
}

} // namespace zkhost
