// Category: a named list of features (pFeature); Node: a plain node without value.
#pragma once

#include <vector>

#include "Node.h"
#include "genapi/ICategory.h"

namespace GenApi_3_1::detail {

class CCategoryNode final : public CValueNodeImpl, public virtual ICategory {
public:
    explicit CCategoryNode(CNodeMapImpl& map)
        : CValueNodeImpl(map, NodeKind::Category) {}

    void GetFeatures(FeatureList_t& Features) const override;

    EInterfaceType PrincipalInterface() const override { return intfICategory; }
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;

    std::vector<CNodeImpl*> m_Features;
};

class CPlainNode final : public CValueNodeImpl {
public:
    explicit CPlainNode(CNodeMapImpl& map)
        : CValueNodeImpl(map, NodeKind::Node) {}
};

} // namespace GenApi_3_1::detail
