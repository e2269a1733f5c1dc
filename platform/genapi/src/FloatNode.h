// Float: a float held by the node itself, taken from another node (pValue),
// or chosen by an index among several (pIndex).
#pragma once

#include <vector>

#include "FloatNodeBase.h"

namespace GenApi_3_1::detail {

class CFloatNode final : public CFloatNodeBase {
public:
    explicit CFloatNode(CNodeMapImpl& map)
        : CFloatNodeBase(map, NodeKind::Float) {}

    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    void Finalize(CBuilder& builder) override;

protected:
    double DoReadFloat(bool ignoreCache) override;
    void DoWriteFloat(double value) override;
    double DoMinFloat() override;
    double DoMaxFloat() override;
    bool DoHasFloatInc() override;
    double DoIncFloat() override;
    EAccessMode NaturalAccess() override;

private:
    struct Choice {
        int64_t index = 0;
        double value = 0;
        CNodeImpl* node = nullptr;
    };
    struct Limit {
        bool given = false;
        double value = 0;
        CNodeImpl* node = nullptr;
    };

    Choice& Selected();
    CNodeImpl* Source();

    bool m_HasValue = false;
    double m_Value = 0;
    CNodeImpl* m_pValue = nullptr;
    CNodeImpl* m_pIndex = nullptr;
    std::vector<Choice> m_Choices;
    Choice m_Default;
    bool m_HasDefault = false;
    Limit m_Min, m_Max, m_Inc;
};

// Writes a float to a node in the node's own kind of number: rounded to the
// nearest integer for integer nodes.
void WriteNumber(CNodeImpl& node, double value);

} // namespace GenApi_3_1::detail
