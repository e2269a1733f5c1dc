// Integer: an integer held by the node itself, taken from another node
// (pValue, with pValueCopy receiving every write too), or chosen by an index
// among several (pIndex with ValueIndexed / pValueIndexed and a default).
#pragma once

#include <vector>

#include "IntegerNodeBase.h"
#include "ValueSource.h"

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
    CValueSource<int64_t> m_Source;
    std::vector<CNodeImpl*> m_Copies;
};

} // namespace GenApi_3_1::detail
