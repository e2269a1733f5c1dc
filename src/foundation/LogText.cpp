#include "foundation/LogText.h"

namespace zk {
namespace {

bool IsXMLSpecial(char c) {
    return c == '"' || c == '<' || c == '>' || c == '&';
}

} // namespace

std::string ReplaceXMLSpecialChars(const std::string& text, char replacement) {
    std::string out(text);
    ReplaceXMLSpecialCharsInPlace(out, replacement);
    return out;
}

void ReplaceXMLSpecialCharsInPlace(std::string& text, char replacement) {
    for (char& c : text)
        if (IsXMLSpecial(c))
            c = replacement;
}

void AppendXMLSafe(std::string& out, const char* text, size_t length, char replacement) {
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        const bool control = u < 0x20 && c != '\t' && c != '\n' && c != '\r';
        out += (control || IsXMLSpecial(c)) ? replacement : c;
    }
}

std::string EscapeXMLAttribute(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string BitMaskToString(uint32_t value, const std::string& separator, char one, char zero,
                            unsigned groupSize, bool skipLeadingZeros) {
    std::string digits;
    bool started = !skipLeadingZeros;
    for (int bit = 31; bit >= 0; --bit) {
        const bool set = (value >> bit) & 1u;
        started = started || set;
        if (started)
            digits += set ? one : zero;
    }
    if (groupSize == 0 || separator.empty())
        return digits;
    for (size_t pos = digits.size(); pos > groupSize; pos -= groupSize)
        digits.insert(pos - groupSize, separator);
    return digits;
}

} // namespace zk
