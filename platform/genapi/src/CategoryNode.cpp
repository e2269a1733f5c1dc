/*
 * Collects a category's feature links while loading and hands out those that carry a value
 * interface.
 */
#include "CategoryNode.h"

#include "Builder.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

bool CCategoryNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name != "pFeature")
        return false;
    builder.Link(*this, child, kAnyKind, EdgeKind::Feature,
                 [this](CNodeImpl* n) { m_Features.push_back(n); });
    return true;
}

void CCategoryNode::GetFeatures(FeatureList_t& Features) const {
    Features.clear();
    // Nodes without IValue are skipped; file order and repeats stay.
    for (CNodeImpl* node : m_Features)
        if (auto* value = dynamic_cast<IValue*>(node))
            Features.push_back(value);
}

} // namespace GenApi_3_1::detail
