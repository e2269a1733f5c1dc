// ConfRom: an IEEE 1212 configuration ROM (IIDC cameras), readable as bytes;
// IntKey and TextDesc: an immediate value and a text leaf of its root
// directory, found by key.
#pragma once

#include <vector>

#include "IntegerNodeBase.h"
#include "RegisterNodeBase.h"
#include "StringNodeBase.h"

namespace GenApi_3_1::detail {

class CConfRomNode final : public CRegisterNodeBase {
public:
    explicit CConfRomNode(CNodeMapImpl& map)
        : CRegisterNodeBase(map, NodeKind::ConfRom) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;

    // The root directory entry (key byte, 24-bit value) with the key; its
    // quadlet index in `position`. Throws when there is none.
    uint32_t FindKey(uint8_t key, std::vector<uint8_t>& rom, size_t& position);
    std::string ReadText(uint8_t key);
};

class CIntKeyNode final : public CIntegerNodeBase {
public:
    explicit CIntKeyNode(CNodeMapImpl& map)
        : CIntegerNodeBase(map, NodeKind::IntKey) {}
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

    CConfRomNode* m_pParser = nullptr;
    int64_t m_Key = -1;

protected:
    int64_t DoReadInt(bool ignoreCache) override;
    EAccessMode NaturalAccess() override { return Combine(RO, m_pParser->Access()); }
};

class CTextDescNode final : public CStringNodeBase {
public:
    explicit CTextDescNode(CNodeMapImpl& map)
        : CStringNodeBase(map, NodeKind::TextDesc) {}
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

    CConfRomNode* m_pParser = nullptr;
    int64_t m_Key = -1;

protected:
    std::string DoReadString(bool ignoreCache) override;
    EAccessMode NaturalAccess() override { return Combine(RO, m_pParser->Access()); }
};

} // namespace GenApi_3_1::detail
