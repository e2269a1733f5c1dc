// String: a text held by the node itself or taken from another text node.
#pragma once

#include "Register.h"
#include "StringNodeBase.h"

namespace GenApi_3_1::detail {

class CStringNode final : public CStringNodeBase {
public:
    explicit CStringNode(CNodeMapImpl& map)
        : CStringNodeBase(map, NodeKind::String) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

protected:
    std::string DoReadString(bool ignoreCache) override;
    void DoWriteString(const std::string& value) override;
    int64_t DoMaxLength() override;
    EAccessMode NaturalAccess() override { return m_pValue ? m_pValue->Access() : RW; }

private:
    bool m_HasValue = false;
    std::string m_Value;
    CNodeImpl* m_pValue = nullptr;
};

// StringReg: a text in a register, padded with NUL bytes.
class CStringRegNode final : public CStringNodeBase {
public:
    explicit CStringRegNode(CNodeMapImpl& map);

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;
    bool HasOwnCachingMode() const override { return true; }

protected:
    std::string DoReadString(bool ignoreCache) override;
    void DoWriteString(const std::string& value) override;
    int64_t DoMaxLength() override;
    EAccessMode NaturalAccess() override;
    void DropOwnCaches(bool dropBytes) override;

private:
    CRegister m_Reg;
};

} // namespace GenApi_3_1::detail
