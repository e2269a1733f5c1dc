// IntReg: a signed or unsigned integer of 1 to 8 bytes in a register.
#pragma once

#include "IntegerNodeBase.h"
#include "Register.h"

namespace GenApi_3_1::detail {

class CIntRegNode final : public CIntegerNodeBase {
public:
    explicit CIntRegNode(CNodeMapImpl& map, NodeKind kind = NodeKind::IntReg)
        : CIntegerNodeBase(map, kind)
        , m_Reg(*this) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;
    bool HasOwnCachingMode() const override { return true; }

    CRegister m_Reg;

protected:
    int64_t DoReadInt(bool ignoreCache) override;
    void DoWriteInt(int64_t value) override;
    int64_t DoMinInt() override;
    int64_t DoMaxInt() override;
    EAccessMode NaturalAccess() override { return m_Reg.NaturalAccess(); }
    void DropOwnCaches(bool dropBytes) override {
        if (dropBytes)
            m_Reg.DropBytes();
    }

private:
    int64_t CheckedLength();

    ESign m_Sign = Unsigned;
};

// Limits of an integer field of `bits` bits.
int64_t FieldMin(int bits, ESign sign);
int64_t FieldMax(int bits, ESign sign);

} // namespace GenApi_3_1::detail
