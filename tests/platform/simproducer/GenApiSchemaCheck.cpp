/*
 * Parses a GenApi camera description with expat into a tree of XmlElement and reports, as readable
 * text, where it departs from the rules coded here. CheckGenApiDescription drives the check: text
 * that does not parse or has the wrong root element gives a single message at once, otherwise a
 * Checker gathers problems without stopping at the first. The Checker first indexes node names to
 * types, so references may point forward, then tests the root attributes and each node. A node is
 * held against a table of ordered slots, then against rules for its own type. FindNode and
 * RegisterNodes read the same kind of tree without checking it, and share the number parsing.
 */
#include "GenApiSchemaCheck.h"

#include <expat.h>

#include <cctype>
#include <functional>
#include <set>

namespace zktest {

// Searches direct children only and returns the first match in document order, or null. The
// pointer belongs to this element's tree and dies with it, so callers must not keep it longer.
const XmlElement* XmlElement::Child(const std::string& name) const {
    for (const auto& c : children) {
        if (c->tag == name)
            return c.get();
    }
    return nullptr;
}

// Like Child, but collects repeated elements in document order. No match gives an empty vector, so
// loops over the result simply skip absent elements; presence has to be tested separately, as
// Checker::Require does.
std::vector<const XmlElement*> XmlElement::Children(const std::string& name) const {
    std::vector<const XmlElement*> out;
    for (const auto& c : children) {
        if (c->tag == name)
            out.push_back(c.get());
    }
    return out;
}

namespace {

// Shared by the expat callbacks through the user data pointer. The root owns the whole tree; the
// stack holds plain pointers to the elements still open, outermost first, so its back is the
// parent of whatever comes next.
struct ParseState {
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement*> stack;
};

void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* s = static_cast<ParseState*>(data);
    auto e = std::make_unique<XmlElement>();
    e->tag = name;
    // Expat passes attributes as one null-terminated array of alternating names and values, hence
    // the step of two.
    for (int i = 0; attributes[i]; i += 2)
        e->attributes[attributes[i]] = attributes[i + 1];
    // The plain pointer must be taken before ownership moves into the tree, because e is null
    // afterwards. It stays valid when the parent's children vector grows, since the vector moves
    // only the owning pointers and not the elements.
    XmlElement* raw = e.get();
    if (s->stack.empty())
        s->root = std::move(e);
    else
        s->stack.back()->children.push_back(std::move(e));
    s->stack.push_back(raw);
}

void OnEnd(void* data, const XML_Char*) {
    static_cast<ParseState*>(data)->stack.pop_back();
}

// Expat may deliver one run of text in several pieces, and the buffer is not null-terminated, so
// each piece is appended by length. Line breaks and indentation between child elements land in the
// parent's text too, which is why readers trim before comparing.
void OnText(void* data, const XML_Char* text, int length) {
    auto* s = static_cast<ParseState*>(data);
    if (!s->stack.empty())
        s->stack.back()->text.append(text, size_t(length));
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    // The character functions are undefined for negative values other than EOF, so bytes above 127
    // are cast to unsigned char first. Text made only of spaces ends with b equal to e and yields
    // an empty string.
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

} // namespace

// Returns the root element, or null when the text is not well-formed; a partly built tree is then
// dropped with the local state. The error string is written only on failure and may be null if the
// caller does not want it.
std::unique_ptr<XmlElement> ParseXml(const std::string& text, std::string* error) {
    ParseState state;
    // This parser does no namespace processing, so xmlns arrives as an ordinary attribute.
    // RootAttributes relies on that; a namespace-aware parser would withhold the attribute and
    // change the tag names. The null encoding leaves the choice to the document itself.
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    const bool ok = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
    // The error code and line number live in the parser, so the message has to be built before the
    // parser is freed.
    if (!ok && error)
        *error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    return ok ? std::move(state.root) : nullptr;
}

namespace {

// An empty range counts as failure rather than success. That lets ParseHexOrDecimal refuse an
// empty string and a lone minus sign without separate tests.
bool AllOf(const std::string& s, size_t from, int (*pred)(int)) {
    if (from >= s.size())
        return false;
    for (size_t i = from; i < s.size(); ++i) {
        if (!pred(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

// Hex_t: pairs of hexadecimal digits.
bool IsHexPairs(const std::string& s) {
    return !s.empty() && s.size() % 2 == 0 && AllOf(s, 0, isxdigit);
}

// 8-4-4-4-12 hexadecimal digits.
bool IsGuid(const std::string& s) {
    static const size_t groups[] = {8, 4, 4, 4, 12};
    size_t at = 0;
    // Walks the groups with one running index, expecting a hyphen before each group but the first:
    // 32 digits and 4 hyphens make 36 characters. The final comparison refuses trailing
    // characters, and a leading brace already fails as a non-digit.
    for (size_t g = 0; g < 5; ++g) {
        if (g > 0) {
            if (at >= s.size() || s[at] != '-')
                return false;
            ++at;
        }
        for (size_t i = 0; i < groups[g]; ++i, ++at) {
            if (at >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[at])))
                return false;
        }
    }
    return at == s.size();
}

} // namespace

// Reads a whole trimmed string as a number and leaves value untouched when it returns false, which
// MaskedBits uses to keep a default. A minus sign is accepted for decimals only: "-12" parses,
// while "-0x10" and "+5" do not.
bool ParseHexOrDecimal(const std::string& raw, int64_t& value) {
    const std::string t = Trim(raw);
    try {
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && AllOf(t, 2, isxdigit)) {
            // Hexadecimal goes through the unsigned conversion so that all 64 bits can be written:
            // 0xFFFFFFFFFFFFFFFF becomes -1. More than 64 significant bits make stoull throw,
            // which ends in a false return, as does a decimal beyond the int64_t range.
            value = int64_t(std::stoull(t.substr(2), nullptr, 16));
            return true;
        }
        if (AllOf(t, t.size() > 0 && t[0] == '-' ? 1 : 0, isdigit)) {
            value = std::stoll(t);
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Looks at the direct children of the root only, so an EnumEntry inside an Enumeration is not
// found. If a name occurs twice the first node wins, whereas the Checker's type index keeps the
// last.
const XmlElement* FindNode(const XmlElement& root, const std::string& name) {
    for (const auto& c : root.children) {
        auto it = c->attributes.find("Name");
        if (it != c->attributes.end() && it->second == name)
            return c.get();
    }
    return nullptr;
}

namespace {

// The elements a node type may hold, in schema order. Elements on one line
// of a group share a position (a choice, or a mix in any order); '*' marks
// elements that may repeat.
struct Slot {
    std::vector<std::string> names;
    bool repeat;
};

// These 16 slots, numbered 0 to 15, open the layout of each node type, so the elements specific to
// a type start at position 16. Order compares positions, so moving a line here changes what is
// accepted for all types.
const std::vector<Slot>& NodeElementTemplate() {
    static const std::vector<Slot> slots = {
        {{"Extension"}, false},         {{"ToolTip"}, false},    {{"Description"}, false},
        {{"DisplayName"}, false},       {{"Visibility"}, false}, {{"DocuURL"}, false},
        {{"IsDeprecated"}, false},      {{"EventID"}, false},    {{"pIsImplemented"}, false},
        {{"pIsAvailable"}, false},      {{"pIsLocked"}, false},  {{"pBlockPolling"}, false},
        {{"ImposedAccessMode"}, false}, {{"pError"}, true},      {{"pAlias"}, false},
        {{"pCastAlias"}, false},
    };
    return slots;
}

// Puts the common slots in front of the given ones. The table is copied, so the shared one stays
// as it is.
std::vector<Slot> With(std::vector<Slot> tail) {
    std::vector<Slot> s = NodeElementTemplate();
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}

// Slots common to the register types, placed after the node slots and before those of the single
// type. Address forms share one repeating slot and may be mixed freely, while Length and pLength
// share a single-use slot, so giving both is reported as a repeat.
const std::vector<Slot> kRegisterTail = {
    {{"Streamable"}, false},
    {{"Address", "IntSwissKnife", "pAddress", "pIndex"}, true},
    {{"Length", "pLength"}, false},
    {{"AccessMode"}, false},
    {{"pPort"}, false},
    {{"Cachable"}, false},
    {{"PollingTime"}, false},
    {{"pInvalidator"}, true},
};

std::vector<Slot> RegisterWith(std::vector<Slot> tail) {
    std::vector<Slot> s = kRegisterTail;
    s.insert(s.end(), tail.begin(), tail.end());
    return With(s);
}

// Maps a node type to its full slot list, built once on the first call. A type without an entry is
// reported as unknown by Nodes, so supporting a new type starts here, followed by a branch in
// Checker::Node. The first call must come after kRegisterTail is constructed, since the register
// entries copy it.
const std::map<std::string, std::vector<Slot>>& Layouts() {
    static const std::map<std::string, std::vector<Slot>> layouts = {
        {"Category", With({{{"pInvalidator"}, true}, {{"pFeature"}, true}})},
        {"Integer", With({{{"pInvalidator"}, true},
                          {{"Streamable"}, false},
                          {{"Value", "pValueCopy", "pValue", "pIndex", "ValueIndexed", "pValueIndexed",
                            "ValueDefault", "pValueDefault"},
                           true},
                          {{"Min", "pMin"}, false},
                          {{"Max", "pMax"}, false},
                          {{"Inc", "pInc"}, false},
                          {{"Unit"}, false},
                          {{"Representation"}, false},
                          {{"ValidValueSet"}, false},
                          {{"pSelected"}, true}})},
        {"IntReg", RegisterWith({{{"Sign"}, false},
                                 {{"Endianess"}, false},
                                 {{"Unit"}, false},
                                 {{"Representation"}, false},
                                 {{"pSelected"}, true}})},
        {"MaskedIntReg", RegisterWith({{{"Bit", "LSB"}, false},
                                       {{"MSB"}, false},
                                       {{"Sign"}, false},
                                       {{"Endianess"}, false},
                                       {{"Unit"}, false},
                                       {{"Representation"}, false},
                                       {{"pSelected"}, true}})},
        {"Boolean", With({{{"pInvalidator"}, true},
                          {{"Streamable"}, false},
                          {{"Value", "pValue"}, false},
                          {{"OnValue"}, false},
                          {{"OffValue"}, false},
                          {{"pSelected"}, true}})},
        {"Command", With({{{"pInvalidator"}, true},
                          {{"Value", "pValue"}, false},
                          {{"CommandValue", "pCommandValue"}, false},
                          {{"PollingTime"}, false}})},
        {"Enumeration", With({{{"pInvalidator"}, true},
                              {{"Streamable"}, false},
                              {{"EnumEntry"}, true},
                              {{"Value", "pValue"}, false},
                              {{"pSelected"}, true},
                              {{"PollingTime"}, false}})},
        {"EnumEntry", With({{{"pInvalidator"}, true},
                            {{"Value"}, false},
                            {{"NumericValue"}, false},
                            {{"Symbolic"}, false},
                            {{"IsSelfClearing"}, false}})},
        {"Float", With({{{"pInvalidator"}, true},
                        {{"Streamable"}, false},
                        {{"Value", "pValue", "pIndex", "ValueIndexed", "pValueIndexed", "ValueDefault",
                          "pValueDefault"},
                         true},
                        {{"Min", "pMin"}, false},
                        {{"Max", "pMax"}, false},
                        {{"Inc", "pInc"}, false},
                        {{"Unit"}, false},
                        {{"Representation"}, false},
                        {{"DisplayNotation"}, false},
                        {{"DisplayPrecision"}, false}})},
        {"FloatReg", RegisterWith({{{"Endianess"}, false},
                                   {{"Unit"}, false},
                                   {{"Representation"}, false},
                                   {{"DisplayNotation"}, false},
                                   {{"DisplayPrecision"}, false}})},
        {"StringReg", RegisterWith({})},
        {"Register", RegisterWith({})},
        {"IntSwissKnife", With({{{"pInvalidator"}, true},
                                {{"Streamable"}, false},
                                {{"pVariable"}, true},
                                {{"Constant"}, true},
                                {{"Expression"}, true},
                                {{"Formula"}, false},
                                {{"Unit"}, false},
                                {{"Representation"}, false}})},
        {"Port", With({{{"pInvalidator"}, true},
                       {{"ChunkID", "pChunkID"}, false},
                       {{"SwapEndianess"}, false},
                       {{"CacheChunkData"}, false}})},
    };
    return layouts;
}

// Types that a register's pIndex may name. This is narrower than the set for pValue: an
// Enumeration can stand behind a pValue but not behind a pIndex.
const std::set<std::string> kIntegerLike = {"Integer",        "IntReg",       "MaskedIntReg",
                                            "IntSwissKnife",  "IntConverter", "StructEntry",
                                            "AdvFeatureLock", "SmartFeature", "IntKey"};
// Types accepted as the source of a value, a limit or an availability flag, among them Boolean and
// the float types. Command, Category and StringReg are absent, so a pValue naming one of them is
// reported.
const std::set<std::string> kPolyInteger = {"Integer",      "IntReg",      "MaskedIntReg", "IntSwissKnife",
                                            "IntConverter", "StructEntry", "Enumeration",  "Boolean",
                                            "Converter",    "Float",       "FloatReg",     "SwissKnife"};

// What a formula variable may name: engines read SwissKnife and Converter
// variables from integer and float nodes only, never from a Boolean,
// Command, String or Category.
const std::set<std::string> kFormulaVariable = {
    "Integer",     "IntReg",    "MaskedIntReg", "IntSwissKnife", "IntConverter", "StructEntry",
    "Enumeration", "Converter", "Float",        "FloatReg",      "SwissKnife"};

// Holds one run of the check over one tree. It keeps a reference to the root, so the tree must
// outlive it. The constructor indexes the top-level nodes before any rule runs, which lets a node
// refer to one defined later in the document.
class Checker {
public:
    explicit Checker(const XmlElement& root)
        : root_(root) {
        for (const auto& c : root.children) {
            auto it = c->attributes.find("Name");
            if (it != c->attributes.end())
                types_[it->second] = c->tag;
        }
    }

    // Findings in the order they were met, root attributes first when called as
    // CheckGenApiDescription does. An empty list means that no rule here was broken.
    std::vector<std::string> problems;

    void Problem(const std::string& text) { problems.push_back(text); }

    void RootAttributes() {
        const auto& a = root_.attributes;
        // Reports a missing attribute and returns an empty string, which then fails the caller's
        // own test as well. A missing ModelName therefore gives two messages, one for the absence
        // and one for the bad name.
        auto need = [&](const char* name) -> std::string {
            auto it = a.find(name);
            if (it == a.end()) {
                Problem(std::string("RegisterDescription lacks ") + name);
                return {};
            }
            return it->second;
        };
        if (need("xmlns") != "http://www.genicam.org/GenApi/Version_1_1")
            Problem("RegisterDescription: not the GenApi 1.1 namespace");
        for (const char* n : {"ModelName", "VendorName"}) {
            if (!IsName(need(n)))
                Problem(std::string("RegisterDescription: ") + n + " is not a node name");
        }
        const std::string ns = need("StandardNameSpace");
        if (ns != "None" && ns != "IIDC" && ns != "GEV" && ns != "CL" && ns != "USB")
            Problem("RegisterDescription: StandardNameSpace " + ns);
        if (need("SchemaMajorVersion") != "1" || need("SchemaMinorVersion") != "1")
            Problem("RegisterDescription: schema version is not 1.1");
        for (const char* n : {"SchemaSubMinorVersion", "MajorVersion", "MinorVersion", "SubMinorVersion"}) {
            int64_t v;
            if (!ParseHexOrDecimal(need(n), v) || v < 0)
                Problem(std::string("RegisterDescription: ") + n + " is not a number");
        }
        for (const char* n : {"ProductGuid", "VersionGuid"}) {
            if (!IsGuid(need(n)))
                Problem(std::string("RegisterDescription: ") + n + " is not a GUID");
        }
    }

    void Nodes() {
        std::set<std::string> seen;
        for (const auto& c : root_.children) {
            const std::string name = Attr(*c, "Name");
            // Unknown types are skipped before anything else because Order looks the layout up
            // with at(), which would throw for a tag without an entry.
            if (!Layouts().count(c->tag)) {
                Problem("unknown node type " + c->tag + " (" + name + ")");
                continue;
            }
            if (!IsName(name))
                Problem(c->tag + ": Name '" + name + "' is not a node name");
            // The insertion doubles as the duplicate test. A node without a Name counts as an
            // empty name, so a second such node is also reported as a duplicate.
            if (!seen.insert(name).second)
                Problem("two nodes are named " + name);
            NameSpace(*c);
            Node(*c);
        }
        // The count test comes first so that operator[] never adds an entry for a missing Root.
        if (!types_.count("Root") || types_["Root"] != "Category")
            Problem("no Category named Root");
    }

private:
    // A missing attribute and an empty one look the same to the caller; NameSpace does its own
    // lookup because there a missing attribute is allowed.
    static std::string Attr(const XmlElement& e, const char* name) {
        auto it = e.attributes.find(name);
        return it == e.attributes.end() ? std::string() : it->second;
    }

    // A name starts with a letter and continues with letters, digits or underscores, so "Gain_1"
    // passes while "1Gain", "_Gain" and the empty string do not.
    static bool IsName(const std::string& s) {
        if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
            return false;
        for (char c : s) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                return false;
        }
        return true;
    }

    void NameSpace(const XmlElement& e) {
        auto it = e.attributes.find("NameSpace");
        if (it != e.attributes.end() && it->second != "Standard" && it->second != "Custom")
            Problem(Attr(e, "Name") + ": NameSpace " + it->second);
    }

    // Matches each child to its slot and requires slot positions never to fall. In an Integer, Min
    // is slot 19 and Max slot 20, so Max followed by Min reports Min as out of order. The tag must
    // have a layout, which Nodes ensures for top-level nodes.
    void Order(const XmlElement& node) {
        const std::vector<Slot>& layout = Layouts().at(node.tag);
        size_t position = 0;
        std::map<size_t, int> counts;
        for (const auto& c : node.children) {
            size_t found = layout.size();
            for (size_t i = 0; i < layout.size(); ++i) {
                for (const std::string& n : layout[i].names) {
                    if (n == c->tag)
                        found = i;
                }
            }
            const std::string where = node.tag + " " + Attr(node, "Name") + ": ";
            if (found == layout.size()) {
                Problem(where + "element " + c->tag + " is not allowed");
                continue;
            }
            if (found < position)
                Problem(where + "element " + c->tag + " is out of order");
            // The furthest position is kept after a misplaced element, so later elements are still
            // measured against it and one early slip does not lower the bar.
            position = std::max(position, found);
            // Counting is by slot and not by tag, so alternatives exclude each other: Min together
            // with pMin raises the count to 2 and the second one is reported as a repeat.
            if (++counts[found] > 1 && !layout[found].repeat)
                Problem(where + "element " + c->tag + " repeats");
        }
    }

    // One of the listed elements is enough. The message names only the first alternative, so the
    // preferred spelling belongs at the front of the list, which must not be empty.
    void Require(const XmlElement& node, std::initializer_list<const char*> anyOf) {
        for (const char* n : anyOf) {
            if (node.Child(n))
                return;
        }
        Problem(node.tag + " " + Attr(node, "Name") + ": lacks " + *anyOf.begin());
    }

    // An absent element passes, since presence is the business of Require. Only the first
    // occurrence is looked at; Order reports repeats of single-use elements.
    void Enum(const XmlElement& e, const char* child, std::initializer_list<const char*> allowed) {
        const XmlElement* c = e.Child(child);
        if (!c)
            return;
        const std::string v = Trim(c->text);
        for (const char* a : allowed) {
            if (v == a)
                return;
        }
        Problem(e.tag + " " + Attr(e, "Name") + ": " + child + " '" + v + "'");
    }

    // Tests every occurrence and passes when there is none. With positive set, zero and negative
    // values fail too, which rules out a register Length or an Inc of 0.
    void Number(const XmlElement& e, const char* child, bool positive = false) {
        for (const XmlElement* c : e.Children(child)) {
            int64_t v;
            if (!ParseHexOrDecimal(c->text, v) || (positive && v < 1))
                Problem(e.tag + " " + Attr(e, "Name") + ": " + child + " '" + c->text + "' is not a number");
        }
    }

    // Checks that each reference names a top-level node and, if a set is given, that the node's
    // type is in it. A null set accepts any type, as for pFeature and pInvalidator.
    void Ref(const XmlElement& e, const char* child, const std::set<std::string>* allowed) {
        for (const XmlElement* c : e.Children(child)) {
            const std::string target = Trim(c->text);
            auto it = types_.find(target);
            if (it == types_.end()) {
                Problem(e.tag + " " + Attr(e, "Name") + ": " + child + " names no node: " + target);
                continue;
            }
            if (allowed && !allowed->count(it->second))
                Problem(e.tag + " " + Attr(e, "Name") + ": " + child + " names a " + it->second + ": " +
                        target);
        }
    }

    void Common(const XmlElement& e) {
        Enum(e, "Visibility", {"Beginner", "Expert", "Guru", "Invisible"});
        Enum(e, "ImposedAccessMode", {"RO", "WO", "RW"});
        Enum(e, "Streamable", {"Yes", "No"});
        static const std::set<std::string> any = {};
        for (const char* p : {"pIsImplemented", "pIsAvailable", "pIsLocked"})
            Ref(e, p, &kPolyInteger);
        Ref(e, "pInvalidator", nullptr);
        Ref(e, "pSelected", nullptr);
        if (const XmlElement* id = e.Child("EventID")) {
            if (!IsHexPairs(Trim(id->text)))
                Problem(Attr(e, "Name") + ": EventID is not hex pairs");
        }
    }

    // Rules shared by the register types. Each needs some form of address, a length, an access
    // mode and a port, and the port reference must lead to a Port node rather than merely to an
    // existing name.
    void RegisterParts(const XmlElement& e) {
        Require(e, {"Address", "IntSwissKnife", "pAddress", "pIndex"});
        Require(e, {"Length", "pLength"});
        Require(e, {"AccessMode"});
        Require(e, {"pPort"});
        Number(e, "Address");
        Number(e, "Length", true);
        Enum(e, "AccessMode", {"RO", "WO", "RW"});
        Enum(e, "Cachable", {"WriteThrough", "WriteAround", "NoCache"});
        static const std::set<std::string> port = {"Port"};
        Ref(e, "pPort", &port);
        Ref(e, "pIndex", &kIntegerLike);
        for (const XmlElement* i : e.Children("pIndex")) {
            int64_t v;
            if (!ParseHexOrDecimal(Attr(*i, "Offset"), v))
                Problem(Attr(e, "Name") + ": pIndex without a numeric Offset");
        }
    }

    // A formula variable over a Boolean, Command, String or Category is left
    // unknown by common engines, and the formula fails there.
    void FormulaVariables(const XmlElement& e) {
        for (const XmlElement* v : e.Children("pVariable")) {
            auto it = types_.find(Trim(v->text));
            // A variable naming no node is passed over here because Ref reports it for the same
            // element. A Boolean is in kPolyInteger and so gets past Ref; this narrower set is
            // what catches it.
            if (it != types_.end() && !kFormulaVariable.count(it->second))
                Problem(e.tag + " " + Attr(e, "Name") + ": formula variable " + Attr(*v, "Name") +
                        " reads the " + it->second + " " + it->first +
                        ", which engines do not feed to formulas");
        }
    }

    // Runs the layout and common rules first, then those of the type. References are checked for
    // existence and type only and are not followed, so a chain of nodes costs nothing extra and
    // cannot loop.
    void Node(const XmlElement& e) {
        Order(e);
        Common(e);
        const std::string& t = e.tag;
        if (t == "SwissKnife" || t == "IntSwissKnife" || t == "Converter" || t == "IntConverter")
            FormulaVariables(e);
        if (t == "Category") {
            Ref(e, "pFeature", nullptr);
        } else if (t == "Integer") {
            Require(e, {"Value", "pValue", "pIndex"});
            Number(e, "Value");
            Number(e, "Min");
            Number(e, "Max");
            Number(e, "Inc", true);
            Ref(e, "pValue", &kPolyInteger);
            for (const char* p : {"pMin", "pMax", "pInc"})
                Ref(e, p, &kPolyInteger);
            Enum(
                e, "Representation",
                {"Linear", "Logarithmic", "Boolean", "PureNumber", "HexNumber", "IPV4Address", "MACAddress"});
        } else if (t == "IntReg" || t == "MaskedIntReg") {
            RegisterParts(e);
            Require(e, {"Endianess"});
            Enum(e, "Endianess", {"LittleEndian", "BigEndian"});
            Enum(e, "Sign", {"Signed", "Unsigned"});
            if (t == "MaskedIntReg")
                MaskedBits(e);
        } else if (t == "FloatReg") {
            RegisterParts(e);
            Require(e, {"Endianess"});
            const XmlElement* len = e.Child("Length");
            // The length is compared as text, so "0x4" is reported as well. A FloatReg that uses
            // pLength has no Length element and skips this test.
            if (len && Trim(len->text) != "4" && Trim(len->text) != "8")
                Problem("FloatReg " + Attr(e, "Name") + ": Length is not 4 or 8");
        } else if (t == "StringReg" || t == "Register") {
            RegisterParts(e);
        } else if (t == "Boolean") {
            Require(e, {"Value", "pValue"});
            Ref(e, "pValue", &kPolyInteger);
            Number(e, "OnValue");
            Number(e, "OffValue");
        } else if (t == "Command") {
            Require(e, {"Value", "pValue"});
            Require(e, {"CommandValue", "pCommandValue"});
            Ref(e, "pValue", &kPolyInteger);
            Number(e, "CommandValue");
        } else if (t == "Enumeration") {
            Require(e, {"EnumEntry"});
            Require(e, {"Value", "pValue"});
            Ref(e, "pValue", &kPolyInteger);
            std::set<std::string> names;
            std::set<int64_t> values;
            // Entries are not in the root's child list, so Nodes does not visit them and their
            // layout and common rules are applied here. Their names must be unique within this
            // Enumeration only.
            for (const XmlElement* entry : e.Children("EnumEntry")) {
                const std::string n = Attr(*entry, "Name");
                if (!IsName(n) || !names.insert(n).second)
                    Problem("Enumeration " + Attr(e, "Name") + ": entry name '" + n +
                            "' invalid or repeated");
                Order(*entry);
                Common(*entry);
                Require(*entry, {"Value"});
                int64_t v = 0;
                if (const XmlElement* val = entry->Child("Value")) {
                    // Uniqueness is tested on the parsed number, so "0x10" and "16" collide.
                    if (!ParseHexOrDecimal(val->text, v))
                        Problem("EnumEntry " + n + ": Value is not a number");
                    else if (!values.insert(v).second)
                        Problem("Enumeration " + Attr(e, "Name") + ": value repeated by " + n);
                }
            }
        } else if (t == "Float") {
            Require(e, {"Value", "pValue", "pIndex"});
            static const std::set<std::string> polyFloat = [] {
                std::set<std::string> s = kPolyInteger;
                return s;
            }();
            Ref(e, "pValue", &polyFloat);
            for (const char* m : {"Min", "Max", "Inc"}) {
                if (const XmlElement* c = e.Child(m)) {
                    try {
                        size_t used = 0;
                        std::stod(Trim(c->text), &used);
                        // The conversion stops at the first character it cannot use, so "1.5x"
                        // would pass as 1.5. Comparing the count of used characters, 3 here, with
                        // the length, 4, exposes the rest, and the throw joins the path for text
                        // that is no number at all.
                        if (used != Trim(c->text).size())
                            throw std::invalid_argument(c->text);
                    } catch (const std::exception&) {
                        Problem("Float " + Attr(e, "Name") + ": " + m + " is not a float");
                    }
                }
            }
        } else if (t == "IntSwissKnife") {
            Require(e, {"Formula"});
            Ref(e, "pVariable", &kPolyInteger);
            for (const XmlElement* v : e.Children("pVariable")) {
                if (!IsName(Attr(*v, "Name")))
                    Problem("IntSwissKnife " + Attr(e, "Name") + ": variable without a name");
            }
        } else if (t == "Port") {
            if (const XmlElement* id = e.Child("ChunkID")) {
                if (!IsHexPairs(Trim(id->text)))
                    Problem("Port " + Attr(e, "Name") + ": ChunkID is not hex pairs");
            }
        }
    }

    // Checks that the bits lie inside the register and that LSB and MSB run the way the byte order
    // demands. A register of Length 2 has bits 0 to 15, so Bit 16 is reported.
    void MaskedBits(const XmlElement& e) {
        const bool big = e.Child("Endianess") && Trim(e.Child("Endianess")->text) == "BigEndian";
        const XmlElement *lsb = e.Child("LSB"), *msb = e.Child("MSB"), *bit = e.Child("Bit");
        // Four bytes are assumed when there is no readable Length, for example when pLength
        // supplies it at run time; a failed parse leaves this default in place.
        int64_t len = 4;
        if (const XmlElement* l = e.Child("Length"))
            ParseHexOrDecimal(l->text, len);
        if (bit) {
            int64_t b;
            if (!ParseHexOrDecimal(bit->text, b) || b < 0 || b >= len * 8)
                Problem("MaskedIntReg " + Attr(e, "Name") + ": Bit out of the register");
            return;
        }
        int64_t l, m;
        if (!lsb || !msb || !ParseHexOrDecimal(lsb->text, l) || !ParseHexOrDecimal(msb->text, m)) {
            Problem("MaskedIntReg " + Attr(e, "Name") + ": needs Bit or LSB and MSB");
            return;
        }
        // Big-endian registers number their bits from the most significant end, so LSB must not be
        // below MSB there: LSB 15 with MSB 8 passes, and the same pair is reported for
        // little-endian. Equal values describe a single bit and pass in both.
        if (big ? l < m : l > m)
            Problem("MaskedIntReg " + Attr(e, "Name") + ": LSB and MSB inverted for its byte order");
        if (l < 0 || m < 0 || l >= len * 8 || m >= len * 8)
            Problem("MaskedIntReg " + Attr(e, "Name") + ": bits out of the register");
    }

    const XmlElement& root_;
    // Node name to element tag for the top-level nodes, including those of unknown type, so a
    // reference to such a node still resolves. With duplicate names the last one is kept.
    std::map<std::string, std::string> types_;
};

} // namespace

// Returns the list of problems, empty when none was found. The tree is local and outlives the
// Checker, and only strings leave the function.
std::vector<std::string> CheckGenApiDescription(const std::string& xml) {
    std::string error;
    std::unique_ptr<XmlElement> root = ParseXml(xml, &error);
    if (!root)
        return {"not well-formed XML: " + error};
    if (root->tag != "RegisterDescription")
        return {"the root element is " + root->tag};
    Checker c(*root);
    c.RootAttributes();
    c.Nodes();
    return c.problems;
}

// Lists the register nodes in document order with the parts that can be read directly from the
// XML. Nothing is validated: a part that is missing or does not parse keeps the default of
// RegisterNode.
std::vector<RegisterNode> RegisterNodes(const XmlElement& root) {
    std::vector<RegisterNode> out;
    for (const auto& c : root.children) {
        if (c->tag != "IntReg" && c->tag != "MaskedIntReg" && c->tag != "FloatReg" && c->tag != "StringReg" &&
            c->tag != "Register")
            continue;
        RegisterNode r;
        r.name = c->attributes["Name"];
        r.type = c->tag;
        if (const XmlElement* p = c->Child("pPort"))
            r.port = Trim(p->text);
        int64_t v = 0;
        // Only the first literal Address is read. Further Address elements, pAddress and pIndex
        // are not added in, so the address can be just a part of the real one; the indexed flag
        // tells the caller when a pIndex contributes.
        if (const XmlElement* a = c->Child("Address"); a && ParseHexOrDecimal(a->text, v))
            r.address = uint64_t(v);
        if (const XmlElement* l = c->Child("Length"); l && ParseHexOrDecimal(l->text, v))
            r.length = uint64_t(v);
        if (const XmlElement* a = c->Child("AccessMode"))
            r.access = Trim(a->text);
        r.indexed = c->Child("pIndex") != nullptr;
        out.push_back(r);
    }
    return out;
}

} // namespace zktest
