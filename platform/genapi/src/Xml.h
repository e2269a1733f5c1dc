// A description file's elements as a compact tree, read with Expat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace GenApi_3_1::detail {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // character data directly inside the element
    std::vector<uint32_t> children;
    uint32_t line = 0;

    // Null when the attribute is absent.
    const std::string* Attribute(std::string_view attributeName) const;
};

class XmlDocument {
public:
    // Refuses text that is not well-formed XML, declares entities or nests
    // deeper than kMaxDepth elements, with a RuntimeException naming the line.
    static XmlDocument Parse(const char* data, size_t size);

    const XmlElement& Root() const { return m_Elements.front(); }
    const XmlElement& Element(uint32_t index) const { return m_Elements[index]; }
    size_t Size() const { return m_Elements.size(); }

    static constexpr int kMaxDepth = 64;

private:
    friend struct XmlParseState;
    std::vector<XmlElement> m_Elements;
};

} // namespace GenApi_3_1::detail
