// The wrapper-code generator's state of one run and the text rules of the
// header it writes.
//
// The header is C++ that applications compile, and its names and comments
// come from the device's description file: every name that becomes an
// identifier passes MakeIdentifier, every name inside a string literal
// EscapeStringLiteral and every comment text CommentLines, so that no text
// of the device can start a line of code or break the header. Names that are
// already valid identifiers stay as they are.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zk {

// One generated class.
struct CodeGenClassRecord {
    bool settingBound = false;
    std::string indexPrefix;
    std::string brief;
    std::string className;
    std::string memberInitialisers;
    std::string locatorLines;
    std::string bindingLines;
    std::string memberDeclarations;
    std::set<std::string> memberNames; // the identifiers used so far
};

// One entry of a generated enumeration: its text and its value.
template <class T>
struct CodeGenEnumEntry {
    std::string name;
    T value;
};

// One run of the generator.
struct CodeGenerator {
    std::string layoutNamespace;
    std::string qualifiedNamespace; // "Halvora::acquire::<layout>::<device>"
    // Enumeration name -> the complete text of its block, in name order.
    std::map<std::string, std::string> enumerations;
    std::vector<CodeGenClassRecord> classes;
    std::vector<std::string> trailerLines;
    std::set<std::string> classNames;
    // Enumerator identifiers of the blocks kept (they share the namespace).
    std::set<std::string> enumerators;
};

// ---- text rules ----------------------------------------------------------------------------

// The include guard of a file name: the bare file name, '.' as '_', each
// character upper-cased and an originally upper-case letter other than the
// first one preceded by '_', then one '_' appended ("Halvora_acquire_GenICam_X.h"
// gives "HALVORA_ACQUIRE__GEN_I_CAM__X_H_"). Characters that cannot stand in a
// macro name become '_'.
std::string MakeIncludeGuard(const std::string& fileName);
// The member name of a feature: the first character lowered when the name
// has more than one character and the second is not upper-case, then cut
// at the first '@'.
std::string MakeMemberName(const std::string& featureName);
// An identifier from any text: characters outside [A-Za-z0-9_] become '_', a
// leading digit (or an empty text) gets a '_' in front, a C++ keyword a '_'
// after. A valid identifier comes back unchanged.
std::string MakeIdentifier(const std::string& text);
// `name`, or `name` with the smallest number from 2 that is not in `used`;
// the result is added to `used`.
std::string MakeUnique(const std::string& name, std::set<std::string>& used);
// The text between the double quotes of a C++ string literal: '\' and '"'
// escaped, control characters and bytes above 0x7E as octal escapes.
std::string EscapeStringLiteral(const std::string& text);
// Comment lines of a device text: one line per line of the text (CR, LF),
// other control characters as spaces, trailing blanks and backslashes
// dropped so that no line continues into the next. `oneLine` joins the
// lines with a space.
std::vector<std::string> CommentLines(const std::string& text, bool oneLine);
// One file-name component: '/', '\' and control characters become '_',
// every ".." becomes "__"; an empty text gives "_".
std::string MakeFileNameComponent(const std::string& text);

// The text of an enumeration value as a standard output stream writes it.
std::string FormatEnumValue(int32_t value);
std::string FormatEnumValue(double value);
std::string FormatEnumValue(int64_t value);

} // namespace zk
