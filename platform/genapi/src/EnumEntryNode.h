// EnumEntry: one named value of an enumeration. Its node name is
// "EnumEntry_<enumeration>_<entry>"; its symbolic name is the entry's name.
#pragma once

#include "Node.h"
#include "genapi/IEnumEntry.h"

namespace GenApi_3_1::detail {

class CEnumEntryNode final : public CValueNodeImpl, public virtual IEnumEntry {
public:
    explicit CEnumEntryNode(CNodeMapImpl& map)
        : CValueNodeImpl(map, NodeKind::EnumEntry) {}

    int64_t GetValue() override { return m_Value; }
    gcstring GetSymbolic() const override { return m_Symbolic; }
    double GetNumericValue() override {
        return m_HasNumericValue ? m_NumericValue : static_cast<double>(m_Value);
    }
    bool IsSelfClearing() override { return m_SelfClearing; }

    EInterfaceType PrincipalInterface() const override { return intfIEnumEntry; }
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

    int64_t m_Value = 0;
    bool m_HasValue = false;
    std::string m_Symbolic;
    double m_NumericValue = 0;
    bool m_HasNumericValue = false;
    bool m_SelfClearing = false;

protected:
    int64_t DoReadInt(bool) override { return m_Value; }
    std::string DoToString(bool, bool) override { return m_Symbolic; }
};

} // namespace GenApi_3_1::detail
