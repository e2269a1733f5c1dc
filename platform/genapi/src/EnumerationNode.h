// Enumeration: an integer value named by its entries. Only available entries
// (their own pIsImplemented/pIsAvailable) are offered and accepted by name.
#pragma once

#include <vector>

#include "Node.h"
#include "genapi/IEnumeration.h"

namespace GenApi_3_1::detail {

class CEnumEntryNode;

class CEnumerationNode final : public CValueNodeImpl, public virtual IEnumeration {
public:
    explicit CEnumerationNode(CNodeMapImpl& map)
        : CValueNodeImpl(map, NodeKind::Enumeration) {}

    void GetSymbolics(StringList_t& Symbolics) override;
    void GetEntries(NodeList_t& Entries) override;
    void SetIntValue(int64_t Value, bool Verify = true) override;
    int64_t GetIntValue(bool Verify = false, bool IgnoreCache = false) override;
    IEnumEntry* GetEntryByName(const gcstring& Symbolic) override;
    IEnumEntry* GetEntry(int64_t IntValue) override;
    IEnumEntry* GetCurrentEntry(bool Verify = false, bool IgnoreCache = false) override;

    EInterfaceType PrincipalInterface() const override { return intfIEnumeration; }
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

    const std::vector<CEnumEntryNode*>& Entries() const { return m_Entries; }
    CEnumEntryNode* FindEntry(const std::string& symbolic) const;

protected:
    int64_t DoReadInt(bool ignoreCache) override;
    void DoWriteInt(int64_t value) override;
    int64_t DoMinInt() override;
    int64_t DoMaxInt() override;
    std::string DoToString(bool verify, bool ignoreCache) override;
    void DoFromString(const std::string& text, bool verify) override;
    EAccessMode NaturalAccess() override { return m_pValue ? m_pValue->Access() : RW; }

private:
    CEnumEntryNode* EntryOf(int64_t value) const;
    CEnumEntryNode* Current(bool verify, bool ignoreCache);
    void SetChecked(int64_t value, bool verify);

    std::vector<CEnumEntryNode*> m_Entries;
    bool m_HasValue = false;
    int64_t m_Value = 0;
    CNodeImpl* m_pValue = nullptr;
};

} // namespace GenApi_3_1::detail
