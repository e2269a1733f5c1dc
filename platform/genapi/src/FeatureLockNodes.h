// IIDC nodes: AdvFeatureLock, the register that unlocks a camera's advanced
// features (read and written as an integer), and SmartFeature, which gives
// the address of a smart feature (the sum of its address parts).
#pragma once

#include "IntegerNodeBase.h"
#include "Register.h"

namespace GenApi_3_1::detail {

class CAdvFeatureLockNode final : public CIntegerNodeBase {
public:
    explicit CAdvFeatureLockNode(CNodeMapImpl& map);

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;
    bool HasOwnCachingMode() const override { return true; }

protected:
    int64_t DoReadInt(bool ignoreCache) override;
    void DoWriteInt(int64_t value) override;
    int64_t DoMinInt() override { return 0; }
    int64_t DoMaxInt() override;
    EAccessMode NaturalAccess() override { return m_Reg.NaturalAccess(); }
    void DropOwnCaches(bool dropBytes) override {
        if (dropBytes)
            m_Reg.DropBytes();
    }

private:
    int64_t CheckedLength();
    CRegister m_Reg;
};

class CSmartFeatureNode final : public CIntegerNodeBase {
public:
    explicit CSmartFeatureNode(CNodeMapImpl& map);

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;

protected:
    int64_t DoReadInt(bool ignoreCache) override;
    EAccessMode NaturalAccess() override { return RO; }

private:
    CRegister m_Reg;
};

} // namespace GenApi_3_1::detail
