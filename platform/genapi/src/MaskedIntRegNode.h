// MaskedIntReg and StructEntry: an integer in a bit field of a register of 1
// to 8 bytes. Bit numbers count from the least significant bit in a
// little-endian register and from the most significant one in a big-endian
// register. A write replaces the field's bits and keeps the others
// (read-modify-write).
#pragma once

#include "IntegerNodeBase.h"
#include "Register.h"

namespace GenApi_3_1::detail {

class CMaskedIntRegNode final : public CIntegerNodeBase {
public:
    CMaskedIntRegNode(CNodeMapImpl& map, NodeKind kind)
        : CIntegerNodeBase(map, kind)
        , m_Reg(*this) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;
    bool HasOwnCachingMode() const override { return true; }

    CRegister m_Reg;

protected:
    int64_t DoReadInt(bool ignoreCache) override;
    void DoWriteInt(int64_t value) override;
    int64_t DoMinInt() override { return FieldMinimum(); }
    int64_t DoMaxInt() override { return FieldMaximum(); }
    EAccessMode NaturalAccess() override { return m_Reg.NaturalAccess(); }
    void DropOwnCaches(bool dropBytes) override {
        if (dropBytes)
            m_Reg.DropBytes();
    }

private:
    int64_t FieldMinimum() const;
    int64_t FieldMaximum() const;
    uint64_t Mask() const;

    ESign m_Sign = Unsigned;
    int64_t m_Bit = -1, m_Lsb = -1, m_Msb = -1;
    int64_t m_Length = 0;
    int m_Low = 0;   // lowest value bit of the field
    int m_Width = 1; // bits in the field
};

} // namespace GenApi_3_1::detail
