// A small writer of indented, escaped XML text.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zksim {

class XmlWriter {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    XmlWriter();
    void Open(const std::string& tag, const Attributes& attributes = {});
    void Leaf(const std::string& tag, const std::string& text, const Attributes& attributes = {});
    void Close();
    // The document; every element must have been closed.
    const std::string& text() const { return out_; }

    static std::string Escape(const std::string& text);

private:
    void Indent();
    void WriteStart(const std::string& tag, const Attributes& attributes);

    std::string out_;
    std::vector<std::string> open_;
};

} // namespace zksim
