// Float: a float held by the node itself, taken from another node (pValue),
// or chosen by an index among several (pIndex).
#pragma once

#include "FloatNodeBase.h"
#include "ValueSource.h"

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
    CValueSource<double> m_Source;
};

// Writes a float to a node in the node's own kind of number: rounded to the
// nearest integer for integer nodes.
void WriteNumber(CNodeImpl& node, double value);

} // namespace GenApi_3_1::detail
