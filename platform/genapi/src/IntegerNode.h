// Integer: an integer held by the node itself, taken from another node
// (pValue, with pValueCopy receiving every write too), or chosen by an index
// among several (pIndex with ValueIndexed / pValueIndexed and a default).
#pragma once

#include <vector>

#include "IntegerNodeBase.h"

namespace GenApi_3_1::detail {

class CIntegerNode final : public CIntegerNodeBase {
public:
    explicit CIntegerNode(CNodeMapImpl& map)
        : CIntegerNodeBase(map, NodeKind::Integer) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

protected:
    int64_t DoReadInt(bool ignoreCache) override;
    void DoWriteInt(int64_t value) override;
    int64_t DoMinInt() override;
    int64_t DoMaxInt() override;
    int64_t DoIncInt() override;
    EAccessMode NaturalAccess() override;
    ERepresentation DoRepresentation() override;

private:
    struct Choice {
        int64_t index = 0;
        int64_t value = 0;
        CNodeImpl* node = nullptr; // null: the value is held here
    };
    struct Limit {
        bool given = false;
        int64_t value = 0;
        CNodeImpl* node = nullptr;
    };

    Choice& Selected();
    CNodeImpl* Source();

    bool m_HasValue = false;
    int64_t m_Value = 0;
    CNodeImpl* m_pValue = nullptr;
    std::vector<CNodeImpl*> m_Copies;
    CNodeImpl* m_pIndex = nullptr;
    std::vector<Choice> m_Choices;
    Choice m_Default;
    bool m_HasDefault = false;
    Limit m_Min, m_Max, m_Inc;
};

} // namespace GenApi_3_1::detail
