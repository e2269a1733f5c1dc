/*
 * Turns a feature table into the text of a GenICam XML description. Write() builds the nodes first
 * through an Emitter, which dispatches each present row on its kind and appends elements to one
 * shared XmlWriter. Most value nodes refer by name to a register node written right after them, so
 * both names must be formed the same way. References to table rows that may be absent are mostly
 * guarded by a presence test, with a literal or nothing in their place. The finished node text is
 * hashed for the version GUID and then placed behind a root element written last.
 */
#include "DescriptionWriter.h"

#include "XmlWriter.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

namespace zksim {
namespace {

// The longest result is "0x", 16 digits and the terminating zero, 19 characters, so it fits the
// buffer.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIX64, value);
    return text;
}

std::string Dec(int64_t value) {
    return std::to_string(value);
}

// Nine significant digits hide the tail of binary fractions, so 0.1 is written as "0.1". A double
// that needs more digits is rounded.
std::string FloatText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The return after the switch serves a value outside the enumerators, which is treated as RW.
const char* AccessText(Access a) {
    switch (a) {
    case Access::RO:
        return "RO";
    case Access::WO:
        return "WO";
    case Access::RW:
        return "RW";
    }
    return "RW";
}

const char* VisibilityText(Visibility v) {
    switch (v) {
    case Visibility::Beginner:
        return "Beginner";
    case Visibility::Expert:
        return "Expert";
    case Visibility::Guru:
        return "Guru";
    case Visibility::Invisible:
        return "Invisible";
    }
    return "Beginner";
}

// FNV-1a, twice with different seeds, for stable GUIDs of a model and of a
// file's content.
uint64_t Fnv(const std::string& text, uint64_t seed) {
    uint64_t h = 14695981039346656037ull ^ seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Formats two 64-bit hashes in the 8-4-4-4-12 grouping of a GUID. All of a fills the first three
// groups, while b gives its top 16 bits to the fourth and its low 48 bits to the fifth. The text
// is 36 characters plus the terminating zero. Equal input gives an equal GUID on every run,
// because nothing random or time-based enters.
std::string Guid(const std::string& text) {
    const uint64_t a = Fnv(text, 0x5a1d), b = Fnv(text, 0x7e3b);
    char out[40];
    std::snprintf(out, sizeof out, "%08" PRIX32 "-%04" PRIX32 "-%04" PRIX32 "-%04" PRIX32 "-%012" PRIX64,
                  uint32_t(a >> 32), uint32_t((a >> 16) & 0xFFFF), uint32_t(a & 0xFFFF), uint32_t(b >> 48),
                  uint64_t(b & 0xFFFFFFFFFFFFull));
    return out;
}

} // namespace

// Replaces each character that is not alphanumeric with '_', then puts an N in front unless the
// result starts with a letter. "2K-cam" becomes "N2K_cam", "-a" becomes "N_a" and an empty text
// becomes "N". Different inputs can give the same name, such as "a-b" and "a b". The casts to
// unsigned char are needed because isalnum and isalpha are undefined for negative char values.
std::string DescriptionWriter::NodeName(const std::string& text) {
    std::string out;
    for (char c : text)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (out.empty() || !std::isalpha(static_cast<unsigned char>(out[0])))
        out = "N" + out;
    return out;
}

// The table is held by reference and must outlive the writer, while the header and the function
// are owned. Write() therefore reflects the table as it is at the time of the call.
DescriptionWriter::DescriptionWriter(const FeatureTable& table, DescriptionHeader header,
                                     ValueOf currentValue)
    : table_(table)
    , header_(std::move(header))
    , currentValue_(std::move(currentValue)) {}

// Emits one document; keeps the table lookups the node writers share.
class DescriptionWriter::Emitter {
public:
    Emitter(const FeatureTable& table, const DescriptionHeader& header, const ValueOf& value)
        : t_(table)
        , h_(header)
        , value_(value) {}

    // Writes everything that belongs to one row except its entry flag nodes. The caller has to
    // filter out absent rows, as presence is not tested here. String and Register rows are
    // register nodes themselves, so they get no second node with the "Reg" suffix. A kind without
    // a case writes nothing.
    void Node(const FeatureDef& row) {
        switch (row.kind) {
        case Kind::Category:
            Category(row);
            break;
        case Kind::Integer:
        case Kind::MaskedInteger:
            Integer(row);
            break;
        case Kind::Float:
            Float(row);
            break;
        case Kind::Boolean:
            Boolean(row);
            break;
        case Kind::Enumeration:
            Enumeration(row);
            break;
        case Kind::Command:
            Command(row);
            break;
        case Kind::String:
            Register(row, "StringReg", row.name, true);
            break;
        case Kind::Register:
            Register(row, "Register", row.name, true);
            break;
        case Kind::IntSwissKnife:
            SwissKnife(row);
            break;
        case Kind::Port:
            Port(row);
            break;
        }
    }

    // Writes the nodes that Enumeration() refers to for entries that cannot be used, each a
    // constant 0. The order of the two tests must match the one there: an entry that is neither
    // implemented nor available gets only the "Implemented" node. Otherwise an entry would point
    // to a node that does not exist.
    void EntryAvailabilityNodes(const FeatureDef& row) {
        if (row.kind != Kind::Enumeration)
            return;
        for (const EnumEntryDef& e : row.entries) {
            if (!e.implemented)
                Constant(EntryFlagName(row, e, "Implemented"), 0);
            else if (!e.available)
                Constant(EntryFlagName(row, e, "Available"), 0);
        }
    }

    // Public because Write() adds the enclosing element and the main port itself and reads the
    // text at the end.
    XmlWriter w;

private:
    XmlWriter::Attributes NameAttributes(const std::string& name, bool standard) const {
        return {{"Name", name}, {"NameSpace", standard ? "Standard" : "Custom"}};
    }

    // TLParamsLocked is exempt from its own lock, since a nonzero value would otherwise block the
    // write that clears it. Without that row in the description nothing is locked, as the
    // reference would have no target.
    bool Locked(const FeatureDef& row) const {
        return row.lockedByTL && row.id != "TLParamsLocked" && t_.IsPresent("TLParamsLocked");
    }

    // NodeElementTemplate: the elements every node may start with, in order.
    void NodeElements(const FeatureDef& row, bool isHelper, const std::string& imposedAccess = {}) {
        if (!isHelper) {
            if (!row.toolTip.empty())
                w.Leaf("ToolTip", row.toolTip);
            if (!row.description.empty())
                w.Leaf("Description", row.description);
            if (!row.displayName.empty())
                w.Leaf("DisplayName", row.displayName);
        }
        // Helper registers are forced to Invisible so that users see the value node only. Beginner
        // is the schema's default and is left out.
        const Visibility v = isHelper ? Visibility::Invisible : row.visibility;
        if (v != Visibility::Beginner)
            w.Leaf("Visibility", VisibilityText(v));
        if (!isHelper && row.kind == Kind::Port && !row.eventId.empty())
            w.Leaf("EventID", row.eventId);
        if (!isHelper && Locked(row))
            w.Leaf("pIsLocked", t_.NameOf("TLParamsLocked"));
        if (!imposedAccess.empty())
            w.Leaf("ImposedAccessMode", imposedAccess);
    }

    // Inverts the table's relation: a row lists its selectors, but the schema wants each selector
    // to list what it selects. The whole table is scanned, so the references come out in table
    // order, and absent rows are skipped to avoid references to nodes that are not written.
    void Selected(const FeatureDef& selector) {
        for (const FeatureDef& other : t_.rows()) {
            if (!other.present)
                continue;
            for (const std::string& s : other.selectors) {
                if (s == selector.id)
                    w.Leaf("pSelected", other.name);
            }
        }
    }

    // A row with a port of its own goes through that port node, the others through the main port
    // that Write() puts first in the body.
    std::string PortName(const FeatureDef& row) const {
        return row.port.empty() ? h_.portName : t_.NameOf(row.port);
    }

    // The address part of RegisterElementTemplate: the base address and one
    // pIndex per present selector, whose Offset is the stride of its values.
    void Address(const FeatureDef& row) {
        w.Leaf("Address", Hex(row.address));
        // The last selector varies fastest, so the walk runs backwards from the size of one value.
        // With a length of 4 and selectors A (0 to 1) and B (0 to 2), B gets offset 4 and A gets 4
        // * 3 = 12. A1 B2 then lies 12 + 8 = 20 bytes past the base.
        uint64_t stride = row.length;
        std::vector<std::pair<std::string, uint64_t>> indexes;
        for (auto it = row.selectors.rbegin(); it != row.selectors.rend(); ++it) {
            const FeatureDef& sel = t_.Get(*it);
            // An absent selector gets no pIndex but still widens the stride below, because the
            // register layout keeps its dimension. The addresses reached are then those of its
            // value 0.
            if (sel.present)
                indexes.emplace_back(sel.name + "Reg", stride);
            int64_t top = 0;
            // The highest entry value counts, not the number of entries: values 0, 1 and 5 take
            // six slots. Entries that are not implemented count too, so switching one off does not
            // move registers.
            if (sel.kind == Kind::Enumeration) {
                for (const EnumEntryDef& e : sel.entries)
                    top = std::max(top, e.value);
            } else {
                top = sel.maximum;
            }
            stride *= uint64_t(top + 1);
        }
        // The strides were collected from the innermost selector outwards, and this second
        // reversal restores the order of the selector list.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
            w.Leaf("pIndex", it->first, {{"Offset", Dec(int64_t(it->second))}});
    }

    // RegisterElementTemplate after NodeElementTemplate. Only the node a
    // user sees is streamable, not the register behind it.
    void RegisterElements(const FeatureDef& row, Access access, bool isFeature) {
        if (row.streamable && isFeature)
            w.Leaf("Streamable", "Yes");
        Address(row);
        w.Leaf("Length", Dec(row.length));
        w.Leaf("AccessMode", AccessText(access));
        w.Leaf("pPort", PortName(row));
        // A register on its own port is not cached, whatever noCache says.
        w.Leaf("Cachable", (row.noCache || !row.port.empty()) ? "NoCache" : "WriteThrough");
        if (row.pollingTime > 0)
            w.Leaf("PollingTime", Dec(row.pollingTime));
        // Loading a user set can change streamable values without a write to their own nodes, so
        // it has to invalidate what is cached for them.
        if (row.streamable && t_.IsPresent("UserSetLoad"))
            w.Leaf("pInvalidator", t_.NameOf("UserSetLoad"));
    }

    const char* Endianess() const { return h_.bigEndian ? "BigEndian" : "LittleEndian"; }

    void IntRegister(const FeatureDef& row, Access access) {
        // A Boolean with a bit position shares its register with other bits and needs a mask. A
        // negative bit means that the value takes the whole register.
        const bool masked = row.kind == Kind::MaskedInteger || (row.kind == Kind::Boolean && row.bit >= 0);
        w.Open(masked ? "MaskedIntReg" : "IntReg", NameAttributes(row.name + "Reg", false));
        NodeElements(row, true);
        RegisterElements(row, access, false);
        if (masked) {
            // Big-endian registers number their bits from the most significant one.
            const int top = int(row.length) * 8 - 1;
            // In a 4-byte register top is 31, so value bits 4 to 7 give LSB 27 and MSB 24 when
            // big-endian. LSB is then the larger number, which is correct for that numbering.
            // Little-endian keeps 4 and 7.
            auto number = [&](int valueBit) { return h_.bigEndian ? top - valueBit : valueBit; };
            if (row.bit >= 0) {
                w.Leaf("Bit", Dec(number(row.bit)));
            } else {
                w.Leaf("LSB", Dec(number(row.lsb)));
                w.Leaf("MSB", Dec(number(row.msb)));
            }
        }
        w.Leaf("Sign", row.isSigned ? "Signed" : "Unsigned");
        w.Leaf("Endianess", Endianess());
        w.Close();
    }

    // Each limit is chosen separately: a limit node if it is present, else the fixed number if the
    // row has a range, else nothing. One side can therefore be dynamic while the other is fixed.
    // An increment of 1 is the default and is not written.
    void Range(const FeatureDef& row) {
        if (!row.pMin.empty() && t_.IsPresent(row.pMin))
            w.Leaf("pMin", t_.NameOf(row.pMin));
        else if (row.hasRange)
            w.Leaf("Min", Dec(row.minimum));
        if (!row.pMax.empty() && t_.IsPresent(row.pMax))
            w.Leaf("pMax", t_.NameOf(row.pMax));
        else if (row.hasRange)
            w.Leaf("Max", Dec(row.maximum));
        if (row.hasRange && row.increment > 1)
            w.Leaf("Inc", Dec(row.increment));
    }

    void Integer(const FeatureDef& row) {
        w.Open("Integer", NameAttributes(row.name, row.standardNameSpace));
        NodeElements(row, false);
        if (row.streamable)
            w.Leaf("Streamable", "Yes");
        // A constant carries its value in the description and has no register, so the pValue
        // reference here and the register after the node must be dropped together.
        if (row.constant) {
            w.Leaf("Value", Dec(row.intDefault));
        } else {
            w.Leaf("pValue", row.name + "Reg");
        }
        Range(row);
        if (!row.unit.empty())
            w.Leaf("Unit", row.unit);
        if (!row.representation.empty())
            w.Leaf("Representation", row.representation);
        Selected(row);
        w.Close();
        if (!row.constant)
            IntRegister(row, row.access);
    }

    void Float(const FeatureDef& row) {
        w.Open("Float", NameAttributes(row.name, row.standardNameSpace));
        NodeElements(row, false);
        if (row.streamable)
            w.Leaf("Streamable", "Yes");
        w.Leaf("pValue", row.name + "Reg");
        w.Leaf("Min", FloatText(row.fMinimum));
        w.Leaf("Max", FloatText(row.fMaximum));
        if (row.fIncrement > 0)
            w.Leaf("Inc", FloatText(row.fIncrement));
        if (!row.unit.empty())
            w.Leaf("Unit", row.unit);
        if (!row.representation.empty())
            w.Leaf("Representation", row.representation);
        w.Close();
        w.Open("FloatReg", NameAttributes(row.name + "Reg", false));
        NodeElements(row, true);
        RegisterElements(row, row.access, false);
        w.Leaf("Endianess", Endianess());
        w.Close();
    }

    void Boolean(const FeatureDef& row) {
        w.Open("Boolean", NameAttributes(row.name, row.standardNameSpace));
        NodeElements(row, false);
        if (row.streamable)
            w.Leaf("Streamable", "Yes");
        w.Leaf("pValue", row.name + "Reg");
        w.Leaf("OnValue", "1");
        w.Leaf("OffValue", "0");
        Selected(row);
        w.Close();
        IntRegister(row, row.access);
    }

    // Shared by the reference in the entry and the node it points to, so the two cannot drift
    // apart. An entry Mono8 of PixelFormat gives "PixelFormat_Mono8_Implemented".
    static std::string EntryFlagName(const FeatureDef& row, const EnumEntryDef& e, const char* what) {
        return row.name + "_" + e.name + "_" + what;
    }

    void Enumeration(const FeatureDef& row) {
        w.Open("Enumeration", NameAttributes(row.name, row.standardNameSpace));
        NodeElements(row, false);
        if (row.streamable)
            w.Leaf("Streamable", "Yes");
        for (const EnumEntryDef& e : row.entries) {
            // Entry names are scoped by their enumeration, as in cameras' own files.
            w.Open("EnumEntry", NameAttributes(e.name, row.standardNameSpace));
            // An available and implemented entry gets no flag reference at all, which readers take
            // as usable.
            if (!e.implemented)
                w.Leaf("pIsImplemented", EntryFlagName(row, e, "Implemented"));
            else if (!e.available)
                w.Leaf("pIsAvailable", EntryFlagName(row, e, "Available"));
            w.Leaf("Value", Dec(e.value));
            w.Close();
        }
        w.Leaf("pValue", row.name + "Reg");
        Selected(row);
        w.Close();
        IntRegister(row, row.access);
    }

    void Command(const FeatureDef& row) {
        w.Open("Command", NameAttributes(row.name, row.standardNameSpace));
        NodeElements(row, false);
        w.Leaf("pValue", row.name + "Reg");
        w.Leaf("CommandValue", Dec(row.commandValue));
        w.Close();
        // The register must be readable for the command's completion test.
        IntRegister(row, row.access == Access::RO ? Access::RO : Access::RW);
    }

    // Here the register is the feature itself. With described set it carries the row's texts,
    // visibility and lock, and may be marked streamable; without it the node is written like a
    // hidden helper.
    void Register(const FeatureDef& row, const char* element, const std::string& name, bool described) {
        w.Open(element, NameAttributes(name, row.standardNameSpace));
        NodeElements(row, !described);
        RegisterElements(row, row.access, described);
        w.Close();
    }

    // The node a formula variable reads. Engines feed formula variables
    // from integer and float nodes only, so a Boolean or a Command is read
    // through the register behind it, which holds the same 0 or 1.
    std::string VariableNode(const FeatureDef& row) const {
        if (row.kind == Kind::Boolean || row.kind == Kind::Command)
            return row.name + "Reg";
        return row.name;
    }

    void SwissKnife(const FeatureDef& row) {
        w.Open("IntSwissKnife", NameAttributes(row.name, row.standardNameSpace));
        NodeElements(row, false);
        // The constants are held back because the schema wants all pVariable elements ahead of the
        // Constant ones, while the row's variables can mix both.
        std::vector<std::pair<std::string, int64_t>> constants;
        // A variable whose row is absent is replaced by that row's value at the time of writing.
        // The formula stays complete, but it will not follow later changes of that value.
        for (const auto& [var, id] : row.variables) {
            if (t_.IsPresent(id))
                w.Leaf("pVariable", VariableNode(t_.Get(id)), {{"Name", var}});
            else
                constants.emplace_back(var, value_(t_.Get(id)));
        }
        for (const auto& [var, v] : constants)
            w.Leaf("Constant", Dec(v), {{"Name", var}});
        w.Leaf("Formula", row.formula);
        if (!row.unit.empty())
            w.Leaf("Unit", row.unit);
        w.Close();
    }

    void Port(const FeatureDef& row) {
        w.Open("Port", NameAttributes(row.name, row.standardNameSpace));
        NodeElements(row, false);
        if (!row.chunkId.empty())
            w.Leaf("ChunkID", row.chunkId);
        w.Close();
    }

    void Category(const FeatureDef& row) {
        w.Open("Category", NameAttributes(row.name, row.standardNameSpace));
        NodeElements(row, false);
        for (const FeatureDef& child : t_.rows()) {
            // The id test keeps a category that is filed under itself from listing itself as a
            // child, which would make the feature tree circular.
            if (child.present && child.category == row.id && child.id != row.id)
                w.Leaf("pFeature", child.name);
        }
        w.Close();
    }

    void Constant(const std::string& name, int64_t value) {
        w.Open("Integer", {{"Name", name}, {"NameSpace", "Custom"}});
        w.Leaf("Visibility", "Invisible");
        w.Leaf("Value", Dec(value));
        w.Close();
    }

    // All three refer to members of the DescriptionWriter or to its table, so an Emitter must not
    // outlive the Write() call that creates it.
    const FeatureTable& t_;
    const DescriptionHeader& h_;
    const ValueOf& value_;
};

std::string DescriptionWriter::Write() const {
    // The content decides the version GUID, so it is built first.
    Emitter body(table_, header_, currentValue_);
    body.w.Open("Body");
    body.w.Open("Port", {{"Name", header_.portName}, {"NameSpace", "Standard"}});
    body.w.Leaf("Visibility", "Invisible");
    body.w.Close();
    for (const FeatureDef& row : table_.rows()) {
        if (row.present)
            body.Node(row);
    }
    // The second pass puts the flag nodes after all rows. References go by name, so an entry may
    // point forward to them.
    for (const FeatureDef& row : table_.rows()) {
        if (row.present)
            body.EntryAvailabilityNodes(row);
    }
    body.w.Close();
    const std::string& bodyText = body.w.text();
    // "<Body>\n" has 7 characters, so the cut starts at the first node. The search from the end
    // finds the closing tag of the wrapper, which exists only to collect the nodes and is dropped.
    const size_t open = bodyText.find("<Body>\n") + 7;
    const size_t close = bodyText.rfind("</Body>");
    const std::string nodes = bodyText.substr(open, close - open);

    const std::string model = NodeName(header_.modelName);
    XmlWriter doc;
    // The product GUID depends on the model name alone, the version GUID on the node text alone.
    // Changing one address therefore changes only the latter, and changing just the file version
    // numbers changes neither.
    doc.Open("RegisterDescription", {{"ModelName", model},
                                     {"VendorName", NodeName(header_.vendorName)},
                                     {"ToolTip", header_.toolTip},
                                     {"StandardNameSpace", header_.standardNameSpace},
                                     {"SchemaMajorVersion", "1"},
                                     {"SchemaMinorVersion", "1"},
                                     {"SchemaSubMinorVersion", "0"},
                                     {"MajorVersion", Dec(header_.fileMajor)},
                                     {"MinorVersion", Dec(header_.fileMinor)},
                                     {"SubMinorVersion", Dec(header_.fileSubMinor)},
                                     {"ProductGuid", Guid("product:" + model)},
                                     {"VersionGuid", Guid("version:" + nodes)},
                                     {"xmlns", "http://www.genicam.org/GenApi/Version_1_1"}});
    // The root element is still open in doc, so its text ends after the start tag. The nodes and
    // the end tag are appended by hand.
    std::string text = doc.text();
    text += nodes;
    text += "</RegisterDescription>\n";
    return text;
}

} // namespace zksim
