// Checks a GenICam description file against the GenApi schema 1.1 rules our
// engine relies on: well-formed XML (Expat), the root element and its
// attributes, known node types with valid and unique names, each node's
// child elements in the order the schema gives, the elements it requires,
// value syntaxes, and that every pointer names a node of an allowed type.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zktest {

struct XmlElement {
    std::string tag;
    std::map<std::string, std::string> attributes;
    std::string text;
    std::vector<std::unique_ptr<XmlElement>> children;

    const XmlElement* Child(const std::string& name) const;
    std::vector<const XmlElement*> Children(const std::string& name) const;
};

// Parses with Expat; null and a message on malformed input.
std::unique_ptr<XmlElement> ParseXml(const std::string& text, std::string* error);

// Every rule broken, one line each; empty when the file passes.
std::vector<std::string> CheckGenApiDescription(const std::string& xml);

// A register node of a description: where its (first) element lies.
struct RegisterNode {
    std::string name, type, port;
    uint64_t address = 0;
    uint64_t length = 0;
    bool indexed = false; // has pIndex: address is element 0's
    std::string access;
};
std::vector<RegisterNode> RegisterNodes(const XmlElement& root);

// Top-level node by name.
const XmlElement* FindNode(const XmlElement& root, const std::string& name);

// "0x1F" or "31".
bool ParseHexOrDecimal(const std::string& text, int64_t& value);

} // namespace zktest
