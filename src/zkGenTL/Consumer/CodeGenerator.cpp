/*
 * Turns device texts into pieces of C++ source: include guards, identifiers, string literals,
 * comment lines, file names and enumeration values. The functions keep no state; only MakeUnique
 * changes something of its caller, the set of used names. For names the rules build on each other:
 * MakeMemberName does not check characters, MakeIdentifier makes a text valid and MakeUnique
 * separates it from names already taken. Uniqueness has to come last, because different texts can
 * become equal once characters are replaced.
 */
#include "zkGenTL/Consumer/CodeGenerator.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <string_view>

namespace zk {
namespace {

// Plain ASCII ranges do not depend on the locale, and a negative char is simply out of range.
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsIdentifierChar(char c) {
    return IsUpper(c) || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
}
bool IsControl(char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// Keywords and alternative tokens of C++20: none of them may name a member.
constexpr std::array<std::string_view, 97> kKeywords = {
    "alignas",     "alignof",   "and",        "and_eq",    "asm",      "auto",         "bitand",
    "bitor",       "bool",      "break",      "case",      "catch",    "char",         "char8_t",
    "char16_t",    "char32_t",  "class",      "compl",     "concept",  "const",        "consteval",
    "constexpr",   "constinit", "const_cast", "continue",  "co_await", "co_return",    "co_yield",
    "decltype",    "default",   "delete",     "do",        "double",   "dynamic_cast", "else",
    "enum",        "explicit",  "export",     "extern",    "false",    "float",        "for",
    "friend",      "goto",      "if",         "inline",    "int",      "long",         "mutable",
    "namespace",   "new",       "noexcept",   "not",       "not_eq",   "nullptr",      "operator",
    "or",          "or_eq",     "private",    "protected", "public",   "register",     "reinterpret_cast",
    "requires",    "return",    "short",      "signed",    "sizeof",   "static",       "static_assert",
    "static_cast", "struct",    "switch",     "template",  "this",     "thread_local", "throw",
    "true",        "try",       "typedef",    "typeid",    "typename", "union",        "unsigned",
    "using",       "virtual",   "void",       "volatile",  "wchar_t",  "while",        "xor",
    "xor_eq",      "final",     "override",   "import",    "module",   "NULL"};

// Compares the whole text including its case: 'class' is found, 'Class' and 'classes' are not.
bool IsKeyword(const std::string& text) {
    for (std::string_view k : kKeywords)
        if (text == k)
            return true;
    return false;
}

} // namespace

std::string MakeIncludeGuard(const std::string& fileName) {
    std::string name = fileName;
    for (char& c : name)
        if (c == '\\' || c == '/')
            c = '#';
    const size_t cut = name.find_last_of('#');
    if (cut != std::string::npos)
        name = name.substr(cut + 1);
    for (char& c : name)
        if (c == '.')
            c = '_';
    std::string guard;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The index test keeps a '_' away from the first letter. 'MyFile.h' is 'MyFile_h' by now
        // and ends as 'MY_FILE_H_'.
        if (IsUpper(c) && i > 0)
            guard += '_';
        if (c >= 'a' && c <= 'z')
            guard += static_cast<char>(c - 'a' + 'A');
        else
            guard += IsIdentifierChar(c) ? c : '_';
    }
    // Appended before the digit test, so guard[0] exists even for an empty name, which gives '_'.
    guard += '_';
    if (IsDigit(guard[0]))
        guard.insert(guard.begin(), '_');
    return guard;
}

std::string MakeMemberName(const std::string& featureName) {
    std::string name = featureName;
    // 'Width' becomes 'width', while 'AOIMode' and the single letter 'X' stay as they are.
    if (name.size() > 1 && !IsUpper(name[1]) && IsUpper(name[0]))
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    // A name that begins with '@' becomes empty here; MakeIdentifier would turn that into '_'.
    const size_t at = name.find('@');
    if (at != std::string::npos)
        name.resize(at);
    return name;
}

std::string MakeIdentifier(const std::string& text) {
    std::string id;
    id.reserve(text.size() + 2);
    for (char c : text)
        id += IsIdentifierChar(c) ? c : '_';
    // '2D-Mode' has become '2D_Mode' at this point and leaves as '_2D_Mode'.
    if (id.empty() || IsDigit(id[0]))
        id.insert(id.begin(), '_');
    if (IsKeyword(id))
        id += '_';
    return id;
}

std::string MakeUnique(const std::string& name, std::set<std::string>& used) {
    std::string candidate = name;
    // The number is appended to the original name each time, not to the last candidate. With
    // 'gain' and 'gain2' taken, the result is 'gain3'.
    for (unsigned n = 2; used.count(candidate); ++n)
        candidate = name + std::to_string(n);
    used.insert(candidate);
    return candidate;
}

std::string EscapeStringLiteral(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // The unsigned value keeps the octal escape at three digits: byte 0xE9 gives \351, where a
        // negative char would print a much longer number.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u > 0x7E || c == '?') {
            // Octal escapes end after three digits, so a following digit
            // stays a character of its own; '?' never forms a trigraph.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> CommentLines(const std::string& text, bool oneLine) {
    std::vector<std::string> lines;
    std::string line;
    auto finish = [&]() {
        // Blanks and backslashes can alternate at the end, so both are stripped in one loop;
        // removing one kind after the other could leave a backslash behind.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\\' || line.back() == '\t'))
            line.pop_back();
        lines.push_back(line);
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line end; without the skip it would add an empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            finish();
        } else {
            line += IsControl(c) ? ' ' : c;
        }
    }
    // Closes the last line, which has no line end of its own. An empty text therefore gives one
    // empty line.
    finish();
    if (!oneLine)
        return lines;
    std::string joined;
    for (const std::string& l : lines) {
        // Skipping empty lines avoids double spaces: 'a', an empty line and 'b' give 'a b'.
        if (l.empty())
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += l;
    }
    return {joined};
}

std::string MakeFileNameComponent(const std::string& text) {
    std::string out;
    for (char c : text)
        out += (c == '/' || c == '\\' || IsControl(c)) ? '_' : c;
    // The search goes on at the same position, which now holds '__', so the loop ends. '...'
    // becomes '__.' and a single '.' stays.
    for (size_t p = out.find(".."); p != std::string::npos; p = out.find("..", p))
        out.replace(p, 2, "__");
    return out.empty() ? "_" : out;
}

std::string FormatEnumValue(int32_t value) {
    std::ostringstream oss;
    oss << value;
    return oss.str();
}

std::string FormatEnumValue(double value) {
    std::ostringstream oss;
    // The default stream format has six significant digits: 1234567.0 gives 1.23457e+06, and 2.0
    // gives 2.
    oss << value;
    return oss.str();
}

std::string FormatEnumValue(int64_t value) {
    std::ostringstream oss;
    oss << value;
    return oss.str();
}

} // namespace zk
