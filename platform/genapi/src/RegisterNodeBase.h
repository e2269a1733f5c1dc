// IRegister for the byte-block node types (Register, ConfRom).
#pragma once

#include <string>

#include "Node.h"
#include "Register.h"
#include "genapi/IRegister.h"

namespace GenApi_3_1::detail {

// Loading, finalizing and access questions are passed on to m_Reg, so derived types need little
// more than their NodeKind.
class CRegisterNodeBase : public CValueNodeImpl, public virtual IRegister {
public:
    // m_Reg receives a reference to a node still under construction, which works because
    // CRegister's constructor merely stores it.
    CRegisterNodeBase(CNodeMapImpl& map, NodeKind kind)
        : CValueNodeImpl(map, kind)
        , m_Reg(*this) {}

    void Set(const uint8_t* pBuffer, int64_t Length, bool Verify = true) override;
    void Get(uint8_t* pBuffer, int64_t Length, bool Verify = false, bool IgnoreCache = false) override;
    int64_t GetLength() override;
    int64_t GetAddress() override;

    EInterfaceType PrincipalInterface() const override { return intfIRegister; }
    bool LoadChild(const XmlElement& child, CBuilder& builder) override {
        return m_Reg.LoadChild(child, builder);
    }
    // The mode comes from the register's Cachable setting, which CRegister::Finalize copies into
    // the node.
    bool HasOwnCachingMode() const override { return true; }
    void Finalize(CBuilder& builder) override { m_Reg.Finalize(builder, true); }

    CRegister m_Reg;

protected:
    // Text: the bytes as hex digits.
    std::string DoToString(bool verify, bool ignoreCache) override;
    void DoFromString(const std::string& text, bool verify) override;
    EAccessMode NaturalAccess() override { return m_Reg.NaturalAccess(); }
    // The register bytes are the one cache handled here, so with dropBytes false nothing is
    // discarded.
    void DropOwnCaches(bool dropBytes) override {
        if (dropBytes)
            m_Reg.DropBytes();
    }
};

} // namespace GenApi_3_1::detail
