// Boolean: true when its value node holds OnValue (default 1); writing
// true writes OnValue, false OffValue (default 0). Text: "1" and "0".
#pragma once

#include "Node.h"
#include "genapi/IBoolean.h"

namespace GenApi_3_1::detail {

class CBooleanNode final : public CValueNodeImpl, public virtual IBoolean {
public:
    explicit CBooleanNode(CNodeMapImpl& map)
        : CValueNodeImpl(map, NodeKind::Boolean) {}

    void SetValue(bool Value, bool Verify = true) override;
    bool GetValue(bool Verify = false, bool IgnoreCache = false) const override;
    bool operator()() const override { return GetValue(); }

    EInterfaceType PrincipalInterface() const override { return intfIBoolean; }
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

protected:
    // Integer view: 1 or 0.
    int64_t DoReadInt(bool ignoreCache) override;
    void DoWriteInt(int64_t value) override;
    int64_t DoMinInt() override { return 0; }
    int64_t DoMaxInt() override { return 1; }
    std::string DoToString(bool verify, bool ignoreCache) override;
    void DoFromString(const std::string& text, bool verify) override;
    // With a value node, access is whatever that node grants; the node's own value is readable and
    // writable.
    EAccessMode NaturalAccess() override { return m_pValue ? m_pValue->Access() : RW; }

private:
    // Tells a Value of false apart from a missing Value, which Finalize refuses when there is no
    // pValue either.
    bool m_HasValue = false;
    bool m_Value = false;
    // Null until the builder resolves the links, and for good when the file gives no pValue; reads
    // and writes then use m_Value. Not owned here: the node map holds the nodes.
    CNodeImpl* m_pValue = nullptr;
    int64_t m_OnValue = 1;
    int64_t m_OffValue = 0;
};

} // namespace GenApi_3_1::detail
