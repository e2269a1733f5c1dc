// What the tests of generated wrapper headers share: the classes and the
// namespace a header declares, and a syntax check of the header with g++
// against the stub of the application library (tests/fixtures/codegen).
#pragma once

#include "TestSupport.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace codegentest {

inline std::string StubDirectory() {
    return zktest::FixturesDirectory() + "/codegen";
}

// The classes a header declares, in order.
inline std::vector<std::string> ClassesOf(const std::string& header) {
    const std::string head = "class ";
    const std::string tail = " : public Halvora::acquire::ComponentCollection";
    std::vector<std::string> names;
    std::istringstream in(header);
    for (std::string l; std::getline(in, l);) {
        if (l.size() > head.size() + tail.size() && l.compare(0, head.size(), head) == 0 &&
            l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
            names.push_back(l.substr(head.size(), l.size() - head.size() - tail.size()));
    }
    return names;
}

// The namespace the classes stand in: "Halvora::acquire::<layout>::<device>".
inline std::string NamespaceOf(const std::string& header) {
    const std::string outer = "\n\t\tnamespace ";
    const std::string inner = " {\n\t\t\tnamespace ";
    const size_t a = header.find(outer);
    if (a == std::string::npos)
        return std::string();
    const size_t b = header.find(inner, a + outer.size());
    const size_t c = b == std::string::npos ? b : header.find(" {\n", b + inner.size());
    if (c == std::string::npos)
        return std::string();
    return "Halvora::acquire::" + header.substr(a + outer.size(), b - a - outer.size()) +
           "::" + header.substr(b + inner.size(), c - b - inner.size());
}

struct CompileResult {
    int status = -1;
    std::string output;
};

// g++ -fsyntax-only on a source that includes the header and names every
// class it declares; the stub on the include path.
inline CompileResult CompileHeader(const std::string& headerPath, const std::string& folder) {
    const std::string header = zktest::ReadFile(headerPath);
    const std::string ns = NamespaceOf(header);
    std::string source = "#include \"" + headerPath + "\"\n";
    size_t i = 0;
    for (const std::string& name : ClassesOf(header))
        source +=
            "static_assert(sizeof(" + ns + "::" + name + ") > 0, \"class " + std::to_string(i++) + "\");\n";
    source += "int main() { return 0; }\n";
    const std::string sourcePath = folder + "/use_header.cpp";
    const std::string logPath = folder + "/compile.log";
    zktest::WriteFile(sourcePath, source);
    const std::string command = "g++ -std=c++17 -fsyntax-only -Werror=return-type -I'" + StubDirectory() +
                                "' '" + sourcePath + "' > '" + logPath + "' 2>&1";
    CompileResult result;
    result.status = std::system(command.c_str());
    result.output = zktest::ReadFile(logPath);
    return result;
}

} // namespace codegentest
