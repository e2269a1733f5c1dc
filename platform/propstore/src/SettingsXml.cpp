/*
 * Converts a tree of StoredNode to XML text and back. Writing walks the tree recursively and
 * switches to hex for text that XML cannot carry. Reading lets expat drive a Reader, whose
 * callbacks keep a stack of open nodes and gather the text of one value at a time; the first
 * problem is recorded and stops the parser. Once the whole tree is built, Check tests the rules
 * that span several nodes, since a list may name a base that comes later in the text.
 */
#include "SettingsXml.h"

#include "LastError.h"
#include "ValueText.h"

#include <expat.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace zkprop {
namespace {

// Written on the root list only. A reader refuses a different text there but accepts a root
// without one.
const char kFormat[] = "zkPropStore/1";

// ---- writing -------------------------------------------------------------------

// True when the bytes are UTF-8 made of characters XML 1.0 allows.
bool IsXmlText(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        uint32_t cp = 0;
        size_t len = 0;
        // The lead byte tells the length and gives the top bits; each following byte adds six. C3
        // A9 gives 3, then 3 * 64 + 0x29 = 0xE9, which is long enough for two bytes.
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string; without this test the loop below would read
        // past it.
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Smallest code point that needs each length, indexed by len. C0 80 decodes to 0, which is
        // below 0x80, and is refused.
        static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[len])
            return false; // overlong form
        // Leaves out most control characters, NUL among them, the surrogates D800 to DFFF, and
        // FFFE and FFFF. A parser would reject a document that held them, so such text goes out as
        // hex.
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (!allowed)
            return false;
        i += len;
    }
    return true;
}

// Parsers turn raw tabs and line ends in attributes into spaces, so there they are written as
// character references; in element content they survive as they are.
std::string Escape(const std::string& s, bool attribute) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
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
            out += attribute ? "&quot;" : "\"";
            break;
        case '\r':
            out += "&#13;"; // parsers turn a raw CR into LF
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2);
    // The unsigned type matters: a byte of 0x80 or more in a signed char would give a negative
    // index into digits.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// ` key="text"`, or ` keyHex="..."` for a text XML cannot carry.
std::string TextAttribute(const char* key, const std::string& text) {
    // The form is told by the attribute's name, so a plain text that happens to look like hex,
    // such as "41", is not decoded on reading.
    if (IsXmlText(text))
        return std::string(" ") + key + "=\"" + Escape(text, true) + "\"";
    return std::string(" ") + key + "Hex=\"" + Hex(text) + "\"";
}

// Element content: escaped text, or hex with enc="hex".
void TextElement(std::string& out, const std::string& open, const std::string& close,
                 const std::string& text) {
    // open must come without its closing bracket, so that the enc attribute can still be added.
    if (IsXmlText(text))
        out += open + ">" + Escape(text, false) + close;
    else
        out += open + " enc=\"hex\">" + Hex(text) + close;
}

// The kind decides which member of the slot is read: d for doubles, i64 for all others.
std::string NumberText(int32_t kind, const zkPropSlot& v) {
    return kind == ZKPROP_KIND_DOUBLE ? ShortestDouble(v.d) : std::to_string(v.i64);
}

void WriteAttrs(std::string& out, const std::vector<StoredAttr>& attrs, const std::string& indent) {
    for (const StoredAttr& a : attrs) {
        const std::string open =
            indent + "<Attr id=\"" + std::to_string(a.id) + "\" kind=\"" + std::to_string(a.kind) + "\"";
        // Attributes have two forms only: text, or an integer from number for every other kind.
        // FinishLeaf reads them by the same rule.
        if (a.kind == ZKPROP_KIND_TEXT)
            TextElement(out, open, "</Attr>\n", a.text);
        else
            out += open + ">" + std::to_string(a.number) + "</Attr>\n";
    }
}

// Recurses through the children in their stored order; depth sets the indentation only.
void WriteNode(std::string& out, const StoredNode& n, int depth, bool root) {
    const std::string indent(size_t(depth) * 2, ' ');
    const std::string inner(size_t(depth + 1) * 2, ' ');
    if (n.isList) {
        out += indent + "<PropList";
        if (root)
            out += std::string(" format=\"") + kFormat + "\"";
        out += TextAttribute("name", n.name);
        // A negative position or base means none and is left out; the reader then puts -1 back.
        // The root never gets a position.
        if (!root && n.position >= 0)
            out += " position=\"" + std::to_string(n.position) + "\"";
        out += " id=\"" + std::to_string(n.id) + "\" flags=\"" + std::to_string(n.flags) + "\"";
        if (n.base >= 0)
            out += " base=\"" + std::to_string(n.base) + "\"";
        out += ">\n";
        WriteAttrs(out, n.attrs, inner);
        for (const auto& child : n.children)
            WriteNode(out, *child, depth + 1, false);
        out += indent + "</PropList>\n";
        return;
    }
    out += indent + "<Prop" + TextAttribute("name", n.name) + " position=\"" + std::to_string(n.position) +
           "\" kind=\"" + std::to_string(n.kind) + "\" count=\"" + std::to_string(n.count) + "\" flags=\"" +
           std::to_string(n.flags) + "\"";
    if (!n.format.empty())
        out += TextAttribute("format", n.format);
    if (n.inherited)
        out += " inherited=\"1\"";
    out += ">\n";
    WriteAttrs(out, n.attrs, inner);
    // The number goes into the attribute and the text into the content, where TextElement can mark
    // it as hex.
    for (const auto& [text, value] : n.table)
        TextElement(out, inner + "<Entry v=\"" + NumberText(n.kind, value) + "\"", "</Entry>\n", text);
    for (const StoredValue& v : n.values) {
        const std::string open = inner + "<Val i=\"" + std::to_string(v.index) + "\"";
        if (n.kind == ZKPROP_KIND_TEXT)
            TextElement(out, open, "</Val>\n", v.text);
        else
            out += open + ">" + NumberText(n.kind, v.num) + "</Val>\n";
    }
    out += indent + "</Prop>\n";
}

// ---- reading -------------------------------------------------------------------

bool Unhex(const std::string& hex, std::string& out) {
    // Each byte takes two digits, so an odd length cannot be right. Empty input is valid and gives
    // an empty text.
    if (hex.size() % 2)
        return false;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    out.clear();
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // "4a" gives 4 * 16 + 10 = 74. On a bad digit further on, out keeps the bytes decoded
        // before it.
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// Fills the caller's root node from expat's events. Its state is not reset between runs, so one
// Reader serves one Parse, and root must outlive it.
class Reader {
public:
    explicit Reader(StoredNode& root)
        : root_(root) {}

    int32_t Parse(const std::string& text) {
        // The encoding given here overrides the one a document declares, so the text is read as
        // UTF-8 in any case.
        XML_Parser parser = XML_ParserCreate("UTF-8");
        if (!parser)
            return Fail(ZKPROP_E_CANT_ACCESS_DATA, "Cannot create an XML parser");
        parser_ = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Reader::Start, &Reader::End);
        XML_SetCharacterDataHandler(parser, &Reader::Chars);
        // Refusing the declaration keeps documents from defining entities of their own, which
        // could expand to far more text than the size limit admits.
        XML_SetStartDoctypeDeclHandler(parser, &Reader::Doctype);
        // The cast to int holds because ReadSettingXml has already limited the size.
        const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
        // Error text and line must be fetched before the parser is freed.
        const XML_LChar* why = XML_ErrorString(XML_GetErrorCode(parser));
        const std::string expatError = why ? why : "unknown XML error";
        const unsigned long line = XML_GetCurrentLineNumber(parser);
        XML_ParserFree(parser);
        // Goes first because Stop makes XML_Parse fail as well, and expat's own message would then
        // merely say that parsing was aborted.
        if (!error_.empty())
            return Fail(ZKPROP_E_INVALID_FILE_CONTENT, "Invalid setting content: " + error_);
        if (status != XML_STATUS_OK)
            return Fail(ZKPROP_E_INVALID_FILE_CONTENT,
                        "Invalid setting content: " + expatError + " at line " + std::to_string(line));
        if (!rootSeen_)
            return Fail(ZKPROP_E_INVALID_FILE_CONTENT, "Invalid setting content: no PropList element");
        return 0;
    }

private:
    enum class Leaf { None, Val, Entry, Attr };

    static void XMLCALL Start(void* self, const XML_Char* name, const XML_Char** attrs) {
        static_cast<Reader*>(self)->OnStart(name, attrs);
    }
    static void XMLCALL End(void* self, const XML_Char* name) { static_cast<Reader*>(self)->OnEnd(name); }
    // expat may deliver one text in several pieces, so they are appended. Text outside a value,
    // such as the indentation between elements, is dropped.
    static void XMLCALL Chars(void* self, const XML_Char* s, int len) {
        auto* r = static_cast<Reader*>(self);
        if (r->leaf_ != Leaf::None && r->skip_ == 0)
            r->text_.append(s, static_cast<size_t>(len));
    }
    static void XMLCALL Doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<Reader*>(self)->Stop("a document type declaration is not allowed");
    }

    void Stop(const std::string& why) {
        // The first reason is kept, as expat may still make some callbacks after a stop. Callers
        // must return by themselves, since Stop does not leave the handler.
        if (error_.empty())
            error_ = why + " (line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ")";
        XML_StopParser(parser_, XML_FALSE);
    }

    static const char* Find(const XML_Char** attrs, const char* key) {
        // expat passes names and values in turn, ended by a null pointer.
        for (size_t i = 0; attrs[i]; i += 2)
            if (std::strcmp(attrs[i], key) == 0)
                return attrs[i + 1];
        return nullptr;
    }

    // An absent optional attribute returns true and leaves value alone, so the caller sets the
    // default beforehand. Both limits are inclusive, and on false the parser has already been
    // stopped.
    bool Integer(const XML_Char** attrs, const char* key, int64_t lo, int64_t hi, int64_t& value,
                 bool required) {
        const char* text = Find(attrs, key);
        if (!text) {
            if (required)
                Stop(std::string("attribute '") + key + "' missing");
            return !required;
        }
        if (ParseInteger(text, value) != ParseResult::Ok || value < lo || value > hi) {
            Stop(std::string("attribute '") + key + "' has the invalid value '" + text + "'");
            return false;
        }
        return true;
    }

    bool TextAttr(const XML_Char** attrs, const char* key, std::string& value) {
        const std::string hexKey = std::string(key) + "Hex";
        // The hex form wins if both are present. With neither, value stays as it was and the
        // result is still true.
        if (const char* hex = Find(attrs, hexKey.c_str())) {
            if (!Unhex(hex, value)) {
                Stop("attribute '" + hexKey + "' is not hex");
                return false;
            }
            return true;
        }
        if (const char* text = Find(attrs, key))
            value = text;
        return true;
    }

    bool Common(StoredNode& n, const XML_Char** attrs, bool root) {
        if (!Find(attrs, "name") && !Find(attrs, "nameHex")) {
            Stop("a component without a name");
            return false;
        }
        int64_t v = -1;
        if (!TextAttr(attrs, "name", n.name))
            return false;
        if (!root) {
            // Without the attribute v is still -1, which marks a component without a position of
            // its own; Check does not compare those.
            if (!Integer(attrs, "position", 0, 0xFFFD, v, false))
                return false;
            n.position = static_cast<int32_t>(v);
        }
        // Default flags when the attribute is absent: 3 for a list, 7 for a property. isList must
        // therefore be set before this call.
        v = n.isList ? 3 : 7;
        if (!Integer(attrs, "flags", 0, UINT32_MAX, v, false))
            return false;
        n.flags = static_cast<uint32_t>(v);
        return true;
    }

    bool ListAttrs(StoredNode& n, const XML_Char** attrs, bool root) {
        // Set ahead of Common, which picks the default flags by it.
        n.isList = true;
        if (root) {
            const char* format = Find(attrs, "format");
            if (format && std::strcmp(format, kFormat) != 0) {
                Stop(std::string("unknown format '") + format + "'");
                return false;
            }
        }
        if (!Common(n, attrs, root))
            return false;
        int64_t v = -1;
        if (!Integer(attrs, "id", 0, INT32_MAX, v, false))
            return false;
        n.id = static_cast<int32_t>(v);
        // Must be reset, for v now holds the id: a list with id 5 and no base would otherwise
        // become its own base.
        v = -1;
        if (!Integer(attrs, "base", 0, INT32_MAX, v, false))
            return false;
        n.base = static_cast<int32_t>(v);
        return true;
    }

    bool PropAttrs(StoredNode& n, const XML_Char** attrs) {
        if (!Common(n, attrs, false))
            return false;
        int64_t v = 0;
        // The one required number: how the values and entries below are parsed depends on it, so
        // it has to be known when the element opens.
        if (!Integer(attrs, "kind", ZKPROP_KIND_INT32, ZKPROP_KIND_INT64, v, true))
            return false;
        n.kind = static_cast<int32_t>(v);
        v = -1;
        if (!Integer(attrs, "count", 0, int64_t(1) << 24, v, false))
            return false;
        n.count = v; // -1: from the values
        if (!TextAttr(attrs, "format", n.format))
            return false;
        const char* inherited = Find(attrs, "inherited");
        // Anything but exactly "1" counts as not inherited.
        n.inherited = inherited && std::strcmp(inherited, "1") == 0;
        return true;
    }

    void OnStart(const XML_Char* name, const XML_Char** attrs) {
        // Inside an element that is not read, only the nesting is counted, so whatever it contains
        // is ignored up to its own end tag.
        if (skip_ > 0) {
            ++skip_;
            return;
        }
        if (leaf_ != Leaf::None) {
            Stop(std::string("element '") + name + "' inside a value");
            return;
        }
        const bool isList = std::strcmp(name, "PropList") == 0;
        if (stack_.empty()) {
            if (!isList) {
                Stop(std::string("the root element is '") + name + "', not 'PropList'");
                return;
            }
            rootSeen_ = true;
            // Pushed only when its attributes are valid; on failure the parser has been stopped.
            if (ListAttrs(root_, attrs, true))
                stack_.push_back(&root_);
            return;
        }
        StoredNode* current = stack_.back();
        const bool isProp = std::strcmp(name, "Prop") == 0;
        if (isList || isProp) {
            if (!current->isList) {
                Stop(std::string("element '") + name + "' inside a property");
                return;
            }
            // The stack holds the root and every open node, so a path has at most kMaxSettingDepth
            // nodes. This also bounds the recursion in Check.
            if (stack_.size() >= size_t(kMaxSettingDepth)) {
                Stop("lists nest too deeply");
                return;
            }
            auto child = std::make_unique<StoredNode>();
            if (!(isList ? ListAttrs(*child, attrs, false) : PropAttrs(*child, attrs)))
                return;
            current->children.push_back(std::move(child));
            // The stack can keep plain pointers: each node is held by a unique_ptr, so it stays in
            // place when children grows.
            stack_.push_back(current->children.back().get());
            return;
        }
        const bool isVal = std::strcmp(name, "Val") == 0;
        const bool isEntry = std::strcmp(name, "Entry") == 0;
        const bool isAttr = std::strcmp(name, "Attr") == 0;
        // Val and Entry are read inside a property only; directly in a list they are skipped like
        // an unknown element. Attr is read in both.
        if ((isVal || isEntry) && !current->isList) {
            leaf_ = isVal ? Leaf::Val : Leaf::Entry;
        } else if (isAttr) {
            leaf_ = Leaf::Attr;
        } else {
            skip_ = 1; // an element this store does not read (a hierarchy table, ...)
            return;
        }
        text_.clear();
        hex_ = false;
        if (const char* enc = Find(attrs, "enc")) {
            if (std::strcmp(enc, "hex") != 0) {
                Stop(std::string("unknown encoding '") + enc + "'");
                return;
            }
            hex_ = true;
        }
        // expat's attribute array is valid during this callback only, while FinishLeaf needs the
        // values at the end tag.
        leafAttrs_.clear();
        for (size_t i = 0; attrs[i]; i += 2)
            leafAttrs_[attrs[i]] = attrs[i + 1];
    }

    void OnEnd(const XML_Char*) {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        if (leaf_ != Leaf::None) {
            // Must run before leaf_ is cleared, because it chooses the kind of value by it.
            FinishLeaf();
            leaf_ = Leaf::None;
            return;
        }
        if (!stack_.empty())
            stack_.pop_back();
    }

    bool LeafText(std::string& out) {
        if (!hex_) {
            out = text_;
            return true;
        }
        // Unhex takes digits alone, so even a space or line break within a hex value makes it
        // invalid.
        if (!Unhex(text_, out)) {
            Stop("a value marked hex is not hex");
            return false;
        }
        return true;
    }

    bool Number(int32_t kind, const std::string& text, zkPropSlot& out) {
        if (kind == ZKPROP_KIND_DOUBLE) {
            double d = 0;
            if (ParseDouble(text, d) != ParseResult::Ok) {
                Stop("'" + text + "' is not a number");
                return false;
            }
            out.d = d;
            return true;
        }
        int64_t v = 0;
        // 2147483648 is refused for the 32-bit kind and accepted for the other integer kinds. The
        // result goes into i64 for both.
        if (ParseInteger(text, v) != ParseResult::Ok ||
            (kind == ZKPROP_KIND_INT32 && (v < INT32_MIN || v > INT32_MAX))) {
            Stop("'" + text + "' is not a valid integer here");
            return false;
        }
        out.i64 = v;
        return true;
    }

    // The pointer refers into leafAttrs_ and is good until the next value starts; null means the
    // attribute is absent.
    const char* LeafAttr(const char* key) {
        auto it = leafAttrs_.find(key);
        return it == leafAttrs_.end() ? nullptr : it->second.c_str();
    }

    void FinishLeaf() {
        // The stack cannot be empty here, as a value starts only inside an open node.
        StoredNode& n = *stack_.back();
        std::string text;
        if (!LeafText(text))
            return;
        if (leaf_ == Leaf::Attr) {
            StoredAttr a;
            const char* id = LeafAttr("id");
            const char* kind = LeafAttr("kind");
            int64_t v = 0;
            if (!id || ParseInteger(id, v) != ParseResult::Ok || v < 0 || v > INT32_MAX) {
                Stop("an attribute without a valid id");
                return;
            }
            a.id = static_cast<int32_t>(v);
            if (!kind || ParseInteger(kind, v) != ParseResult::Ok) {
                Stop("an attribute without a valid kind");
                return;
            }
            a.kind = static_cast<int32_t>(v);
            if (a.kind == ZKPROP_KIND_TEXT) {
                a.text = text;
            } else if (ParseInteger(text, a.number) != ParseResult::Ok) {
                Stop("attribute " + std::to_string(a.id) + " is not an integer");
                return;
            }
            n.attrs.push_back(std::move(a));
            return;
        }
        if (leaf_ == Leaf::Entry) {
            const char* v = LeafAttr("v");
            // Entries pair a text with a number, so they make no sense for text and pointer
            // properties.
            if (n.kind == ZKPROP_KIND_TEXT || n.kind == ZKPROP_KIND_POINTER || !v) {
                Stop("a translation entry without a numeric value");
                return;
            }
            zkPropSlot value{};
            if (Number(n.kind, v, value))
                n.table.emplace_back(text, value);
            return;
        }
        const char* index = LeafAttr("i");
        int64_t i = 0;
        // Allows -4 to 16777215. The negative ones are kept as values but do not count toward the
        // number of values in Check.
        if (!index || ParseInteger(index, i) != ParseResult::Ok || i < -4 || i >= (int64_t(1) << 24)) {
            Stop("a value without a valid index");
            return;
        }
        StoredValue value;
        value.index = static_cast<int32_t>(i);
        // For a pointer property the content is ignored and just the index is kept, with num left
        // as initialised.
        if (n.kind == ZKPROP_KIND_TEXT)
            value.text = text;
        else if (n.kind != ZKPROP_KIND_POINTER && !Number(n.kind, text, value.num))
            return;
        n.values.push_back(std::move(value));
    }

    StoredNode& root_;
    XML_Parser parser_ = nullptr;
    // The path from the root to the innermost open node; the nodes belong to the tree, not to the
    // stack.
    std::vector<StoredNode*> stack_;
    bool rootSeen_ = false;
    // Depth inside an element that is not read; 0 means reading normally.
    int skip_ = 0;
    Leaf leaf_ = Leaf::None;
    bool hex_ = false;
    std::string text_;
    std::map<std::string, std::string> leafAttrs_;
    std::string error_;
};

// Positions, counts, indices, ids and bases: everything the build relies on.
int32_t Check(StoredNode& root) {
    // Lists by id, filled by the walk and needed complete before any base is followed.
    std::map<int32_t, StoredNode*> ids;
    std::string problem;
    std::function<bool(StoredNode&)> walk = [&](StoredNode& n) -> bool {
        if (n.isList) {
            // A list without an id is not entered, so no other list can name it as its base.
            if (n.id >= 0 && !ids.emplace(n.id, &n).second) {
                problem = "the list id " + std::to_string(n.id) + " appears twice";
                return false;
            }
            std::set<int32_t> positions;
            for (auto& child : n.children) {
                if (child->position >= 0 && !positions.insert(child->position).second) {
                    problem = "two components at position " + std::to_string(child->position) + " of list '" +
                              n.name + "'";
                    return false;
                }
                if (!walk(*child))
                    return false;
            }
            return true;
        }
        // Starts at -1 so that negative indices never raise it. Indices -4, 0 and 2 give 2, hence
        // a count of 3 where none was stored; no values at all give max(1, 0) = 1.
        int64_t highest = -1;
        std::set<int32_t> seen;
        for (const StoredValue& v : n.values) {
            highest = std::max<int64_t>(highest, v.index);
            if (!seen.insert(v.index).second) {
                problem = "value index " + std::to_string(v.index) + " of '" + n.name + "' appears twice";
                return false;
            }
        }
        if (n.count < 0)
            n.count = std::max<int64_t>(1, highest + 1);
        // Indices start at 0, so with a count of 3 the highest allowed is 2.
        if (highest >= n.count) {
            problem = "property '" + n.name + "' has a value beyond its count";
            return false;
        }
        return true;
    };
    if (!walk(root))
        return Fail(ZKPROP_E_INVALID_FILE_CONTENT, "Invalid setting content: " + problem);
    // Every base must be stored along, and following bases must end.
    for (auto& [id, list] : ids) {
        // The chain starts with the list's own id, so a list based on itself is caught too. With 1
        // based on 2 and 2 on 1, the chain grows to 1, 2 and the next step finds 1 again.
        std::set<int32_t> chain{id};
        for (int32_t b = list->base; b >= 0;) {
            auto it = ids.find(b);
            if (it == ids.end())
                return Fail(ZKPROP_E_INVALID_FILE_CONTENT, "Invalid setting content: list '" + list->name +
                                                               "' names the base " + std::to_string(b) +
                                                               ", which is not in the setting");
            if (!chain.insert(b).second)
                return Fail(ZKPROP_E_INVALID_FILE_CONTENT,
                            "Invalid setting content: the bases of list '" + list->name + "' form a cycle");
            b = it->second->base;
        }
    }
    // The loop above sees only lists with an id. This pass goes over the whole tree to find a
    // missing base in the others; those cannot be part of a cycle, since nothing can name them.
    std::function<bool(const StoredNode&)> missingBase = [&](const StoredNode& n) {
        if (n.isList && n.base >= 0 && !ids.count(n.base))
            return true;
        for (const auto& c : n.children)
            if (missingBase(*c))
                return true;
        return false;
    };
    if (missingBase(root))
        return Fail(ZKPROP_E_INVALID_FILE_CONTENT,
                    "Invalid setting content: a base that is not in the setting");
    return 0;
}

} // namespace

std::string WriteSettingXml(const StoredNode& root) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    WriteNode(out, root, 0, true);
    return out;
}

int32_t ReadSettingXml(const std::string& text, StoredNode& root) {
    // Drops whatever the caller had in root. On failure root may hold a partly built tree, so it
    // is usable only when 0 is returned.
    root = StoredNode();
    if (text.size() > kMaxSettingBytes)
        return Fail(ZKPROP_E_INVALID_FILE_CONTENT, "Invalid setting content: larger than 64 MiB");
    Reader reader(root);
    if (int32_t rc = reader.Parse(text))
        return rc;
    // Also fills in the counts that the text left out, so a tree must not be used before this
    // step.
    return Check(root);
}

} // namespace zkprop
