/*
 * Builds an indented XML document in one growing string, escaping attribute values and leaf text
 * as they are added. A stack of open tag names gives both the indentation depth and the name for
 * the next end tag, so elements close in reverse order of opening. Tag and attribute names go out
 * exactly as given.
 */
#include "XmlWriter.h"

#include <stdexcept>

namespace zksim {

XmlWriter::XmlWriter() {
    out_ = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
}

std::string XmlWriter::Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void XmlWriter::Indent() {
    out_.append(open_.size() * 2, ' ');
}

void XmlWriter::WriteStart(const std::string& tag, const Attributes& attributes) {
    out_ += '<';
    out_ += tag;
    for (const auto& [name, value] : attributes) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        out_ += Escape(value);
        out_ += '"';
    }
    out_ += '>';
}

void XmlWriter::Open(const std::string& tag, const Attributes& attributes) {
    Indent();
    WriteStart(tag, attributes);
    out_ += '\n';
    // Pushed only after its own line is written, so the element sits at its parent's depth and its
    // children two spaces deeper.
    open_.push_back(tag);
}

void XmlWriter::Leaf(const std::string& tag, const std::string& text, const Attributes& attributes) {
    Indent();
    WriteStart(tag, attributes);
    out_ += Escape(text);
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
}

void XmlWriter::Close() {
    if (open_.empty())
        throw std::logic_error("XmlWriter: Close without Open");
    const std::string tag = open_.back();
    // Popped before indenting, so the end tag lines up with its start tag.
    open_.pop_back();
    Indent();
    out_ += "</" + tag + ">\n";
}

} // namespace zksim
