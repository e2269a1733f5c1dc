/*
 * Turns text into the forms the driver compares and stores: lower-cased, trimmed or split strings,
 * packed version numbers and names of system-wide objects. Both version readers take the same
 * path: the text is split at its dots from the first digit on, each piece is read as a saturated
 * number, and that number is clamped to its field before being shifted into place. Letter case is
 * handled for A-Z alone, so the locale has no influence. The two helpers that edit a string in
 * place return how many characters they replaced or removed.
 */
#include "foundation/StringUtilities.h"

#include <cstdlib>
#include <limits>

namespace zk {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal value of a version part: optional sign, then leading digits (0
// when there are none), saturated to the range of long long.
long long PartValue(const std::string& part) {
    size_t i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) {
        negative = part[i] == '-';
        ++i;
    }
    long long value = 0;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    for (; i < part.size() && IsDigit(part[i]); ++i) {
        const int digit = part[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. Once the value is kMax,
        // every further digit keeps it there.
        value = (value > (kMax - digit) / 10) ? kMax : value * 10 + digit;
    }
    // Negation cannot overflow, as the value is at most kMax.
    return negative ? -value : value;
}

// The dotted parts of a version text, read from its first digit on; empty
// when the text has no digit.
std::vector<std::string> VersionParts(const std::string& text) {
    std::vector<std::string> parts;
    const size_t first = text.find_first_of("0123456789");
    // A sign before the first digit is cut off, so "-3.1" gives "3" and "1"; one in a later part
    // stays, so "1.-2" gives "1" and "-2".
    if (first != std::string::npos)
        Tokenize(text.substr(first), ".", parts);
    return parts;
}

} // namespace

size_t ReplaceCharacters(std::string& text, const std::string& set, char replacement) {
    size_t count = 0;
    for (char& c : text) {
        if (set.find(c) != std::string::npos) {
            c = replacement;
            ++count;
        }
    }
    return count;
}

int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Signed comparison puts bytes from 0x80 up before all ASCII characters: 0xE9 counts as
        // -23.
        const signed char ca = static_cast<signed char>(Lower(a[i]));
        const signed char cb = static_cast<signed char>(Lower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size())
        return false;
    return CompareNoCase(text.substr(text.size() - suffix.size()), suffix) == 0;
}

std::string MakeLowerCase(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

size_t TrimLeft(std::string& text, const std::string& set) {
    if (text.empty() || set.empty())
        return 0;
    const size_t keep = text.find_first_not_of(set);
    // The whole text is to be removed. This needs its own branch because `keep` is npos here and
    // would be returned as the count.
    if (keep == std::string::npos) {
        const size_t removed = text.size();
        text.clear();
        return removed;
    }
    text.erase(0, keep);
    return keep;
}

size_t Tokenize(const std::string& text, const std::string& separators, std::vector<std::string>& tokens) {
    // Cleared first, so `text` must not be an element of `tokens`.
    tokens.clear();
    size_t pos = text.find_first_not_of(separators);
    while (pos != std::string::npos) {
        const size_t end = text.find_first_of(separators, pos);
        tokens.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        // Skips a whole run of separators, so "1..2" gives two tokens and no empty one.
        pos = end == std::string::npos ? end : text.find_first_not_of(separators, end);
    }
    return tokens.size();
}

uint32_t VersionStringToNumber(const std::string& text) {
    const std::vector<std::string> parts = VersionParts(text);
    const size_t k = parts.size() < 4 ? parts.size() : 4;
    uint32_t result = 0;
    for (size_t i = 0; i < k; ++i) {
        long long v = PartValue(parts[i]);
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        // The shift depends on how many parts there are: "1.2" gives 0x0102, not 0x01020000, and
        // "2.10.300" gives 0x020AFF.
        result |= static_cast<uint32_t>(v) << (8 * (k - 1 - i));
    }
    return result;
}

void ParseBitFieldVersion(uint32_t& value, const std::string& text, const std::vector<unsigned>& widths) {
    value = 0;
    const std::vector<std::string> parts = VersionParts(text);
    const size_t n = parts.size() < widths.size() ? parts.size() : widths.size();
    unsigned top = 32; // bits still free below the fields placed so far
    for (size_t i = 0; i < n && top > 0; ++i) {
        const unsigned w = widths[i] < top ? widths[i] : top;
        // A 32-bit field has its own case, which also covers widths above 32 because `w` is cut to
        // `top`. For widths 8, 8, 16, "1.2.3" becomes 0x01020003.
        const uint64_t max = (w >= 32) ? 0xFFFFFFFFull : ((1ull << w) - 1);
        const long long v = PartValue(parts[i]);
        // A value that reads as negative counts as too large.
        const uint64_t field = (v < 0 || static_cast<uint64_t>(v) > max) ? max : static_cast<uint64_t>(v);
        top -= w;
        value |= static_cast<uint32_t>(field << top);
    }
}

std::string GetObjectNameSuffix() {
    // Part of every name MakeObjectNameFromPath builds, so processes that share an object must use
    // the identical text.
    return "394083EC-9479-4C37-A163-7F78AB0796AD";
}

std::string MakeObjectNameFromPath(const std::string& path) {
    std::string name(path);
    for (char& c : name)
        if (c == '\\' || c == '/')
            c = '#';
    return name + GetObjectNameSuffix();
}

bool GetEnvironmentString(const std::string& name, std::string* result) {
    const char* value = std::getenv(name.c_str());
    if (!value || !*value)
        return false;
    if (result)
        *result = value;
    return true;
}

} // namespace zk
