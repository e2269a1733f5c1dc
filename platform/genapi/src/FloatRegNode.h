// FloatReg: an IEEE 754 single (4 bytes) or double (8 bytes) in a register.
#pragma once

#include "FloatNodeBase.h"
#include "Register.h"

namespace GenApi_3_1::detail {

// The node owns the register and hands it everything about bytes and access; its own part is the
// float format.
class CFloatRegNode final : public CFloatNodeBase {
public:
    // The base is built before m_Reg, so the register receives a node whose base part already
    // exists.
    explicit CFloatRegNode(CNodeMapImpl& map)
        : CFloatNodeBase(map, NodeKind::FloatReg)
        , m_Reg(*this) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override { m_Reg.Finalize(builder, true); }
    bool HasOwnCachingMode() const override { return true; }

    CRegister m_Reg;

protected:
    double DoReadFloat(bool ignoreCache) override;
    void DoWriteFloat(double value) override;
    double DoMinFloat() override;
    double DoMaxFloat() override;
    EAccessMode NaturalAccess() override { return m_Reg.NaturalAccess(); }
    // This node adds no cache of its own to the register's bytes, so nothing happens here unless
    // dropBytes is set.
    void DropOwnCaches(bool dropBytes) override {
        if (dropBytes)
            m_Reg.DropBytes();
    }

private:
    int64_t CheckedLength();
};

} // namespace GenApi_3_1::detail
