/*
 * Looks up keys in the root directory of a configuration ROM and decodes the text leaves they
 * point to. CConfRomNode does the parsing; the key nodes hold a key and a parser pointer and
 * delegate their reads to it. Key nodes come about either nested in a ConfRom element, which sets
 * key and parser directly, or standing alone, where their own children supply both. Each lookup
 * reads the ROM through the register again and keeps no parsed state.
 */
#include "ConfRomNode.h"

#include "Builder.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

namespace {

// Assembles a big-endian quadlet: bytes 04 0A 00 01 give 0x040A0001. The index is not checked
// here, so callers compare it with the quadlet count first.
uint32_t Quadlet(const std::vector<uint8_t>& rom, size_t index) {
    size_t at = index * 4;
    return (uint32_t(rom[at]) << 24) | (uint32_t(rom[at + 1]) << 16) | (uint32_t(rom[at + 2]) << 8) |
           rom[at + 3];
}

// Loads a key node nested in a ConfRom (<IntKey Name="..">key</IntKey>) or
// standing alone with p1212Parser and Key.
template <class Node>
bool LoadKeyChild(Node& node, const XmlElement& child, CBuilder& builder) {
    if (child.name == "Key") {
        node.m_Key = builder.Int(child);
    } else if (child.name == "p1212Parser") {
        // Restricting the link to ConfRom nodes is what makes the static_cast to CConfRomNode
        // valid.
        builder.Link(node, child, KindBit(NodeKind::ConfRom), EdgeKind::Value,
                     [&node](CNodeImpl* n) { node.m_pParser = static_cast<CConfRomNode*>(n); });
    } else {
        return false;
    }
    return true;
}

template <class Node>
void FinalizeKey(Node& node, CBuilder& builder) {
    if (!node.m_pParser)
        builder.Fail(node, "the key has no p1212Parser");
    // m_Key starts at -1, so a missing Key fails here too. The range also lets the reads narrow
    // the key to uint8_t without loss.
    if (node.m_Key < 0 || node.m_Key > 0xFF)
        builder.Fail(node, "the key must be a byte");
}

} // namespace

bool CConfRomNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "IntKey" || child.name == "TextDesc") {
        const std::string* name = child.Attribute("Name");
        if (!name || name->empty())
            builder.Fail(child, "a key of '" + m_Name + "' has no Name");
        XmlElement empty; // the key's text is its key, not elements
        empty.line = child.line;
        CNodeImpl* key;
        if (child.name == "IntKey") {
            auto* node = static_cast<CIntKeyNode*>(
                builder.AddNested(std::make_unique<CIntKeyNode>(m_Map), empty, *name, true));
            node->m_Key = builder.Int(child);
            node->m_pParser = this;
            key = node;
        } else {
            auto* node = static_cast<CTextDescNode*>(
                builder.AddNested(std::make_unique<CTextDescNode>(m_Map), empty, *name, true));
            node->m_Key = builder.Int(child);
            node->m_pParser = this;
            key = node;
        }
        if (const std::string* ns = child.Attribute("NameSpace"))
            key->m_NameSpace = (*ns == "Standard") ? Standard : Custom;
        // The parser was assigned without builder.Link, so the dependency edge from the key to
        // this ROM has to be added by hand.
        key->m_Links.emplace_back(EdgeKind::Value, this);
        return true;
    }
    // Unit is accepted, so that it is not passed on to the base class, but its content is not
    // used.
    if (child.name == "Unit")
        return true;
    return CRegisterNodeBase::LoadChild(child, builder);
}

uint32_t CConfRomNode::FindKey(uint8_t key, std::vector<uint8_t>& rom, size_t& position) {
    // Rounds down to whole quadlets: a length of 1023 bytes reads 1020.
    rom.resize(static_cast<size_t>(m_Reg.Length()) / 4 * 4);
    m_Reg.Read(rom.data(), static_cast<int64_t>(rom.size()), false);
    size_t quadlets = rom.size() / 4;
    if (quadlets < 1)
        Raise(RUNTIME_EXCEPTION("The configuration ROM is empty"));
    // The top byte of the first quadlet counts the quadlets that follow it before the root
    // directory. With a count of 4 the root directory starts at quadlet 5.
    size_t root = 1 + (Quadlet(rom, 0) >> 24);
    if (root >= quadlets)
        Raise(RUNTIME_EXCEPTION("The configuration ROM has no root directory"));
    size_t entries = Quadlet(rom, root) >> 16;
    // The directory's own entry count is not enough: the second condition keeps a count that
    // exceeds the ROM from reading past the buffer. The first entry with the key wins.
    for (size_t i = 1; i <= entries && root + i < quadlets; ++i) {
        uint32_t entry = Quadlet(rom, root + i);
        if ((entry >> 24) == key) {
            position = root + i;
            return entry & 0xFFFFFF;
        }
    }
    Raise(RUNTIME_EXCEPTION("The configuration ROM has no key 0x%02x", key));
}

std::string CConfRomNode::ReadText(uint8_t key) {
    std::vector<uint8_t> rom;
    size_t position = 0;
    uint32_t offset = FindKey(key, rom, position);
    size_t quadlets = rom.size() / 4;
    // The offset counts quadlets from the entry itself, not from the start of the ROM: an entry at
    // 7 with offset 5 has its leaf at 12.
    size_t leaf = position + offset;
    if (leaf >= quadlets)
        Raise(RUNTIME_EXCEPTION("Key 0x%02x points outside the configuration ROM", key));
    size_t length = Quadlet(rom, leaf) >> 16;
    // A textual leaf: its header, a specifier and a language quadlet, then the text.
    std::string text;
    // The length excludes the leaf's header, hence the inclusive bound. A length of 5 leaves
    // quadlets 3 to 5, at most 12 characters; a zero byte ends the text earlier.
    for (size_t i = 3; i <= length && leaf + i < quadlets; ++i)
        for (int b = 0; b < 4; ++b) {
            char c = static_cast<char>(rom[(leaf + i) * 4 + b]);
            if (c == '\0')
                return text;
            text += c;
        }
    return text;
}

bool CIntKeyNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    return LoadKeyChild(*this, child, builder) || CIntegerNodeBase::LoadChild(child, builder);
}

void CIntKeyNode::Finalize(CBuilder& builder) {
    FinalizeKey(*this, builder);
}

// The value is the entry's low 24 bits, so it lies between 0 and 0xFFFFFF; the quadlet position is
// needed for text leaves only.
int64_t CIntKeyNode::DoReadInt(bool) {
    std::vector<uint8_t> rom;
    size_t position = 0;
    return m_pParser->FindKey(static_cast<uint8_t>(m_Key), rom, position);
}

bool CTextDescNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    return LoadKeyChild(*this, child, builder);
}

void CTextDescNode::Finalize(CBuilder& builder) {
    FinalizeKey(*this, builder);
}

std::string CTextDescNode::DoReadString(bool) {
    return m_pParser->ReadText(static_cast<uint8_t>(m_Key));
}

} // namespace GenApi_3_1::detail
