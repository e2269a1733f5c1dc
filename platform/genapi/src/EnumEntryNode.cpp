#include "EnumEntryNode.h"

#include "Builder.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

bool CEnumEntryNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "Value") {
        m_Value = builder.Int(child);
        m_HasValue = true;
    } else if (child.name == "NumericValue") {
        m_NumericValue = builder.Float(child);
        m_HasNumericValue = true;
    } else if (child.name == "Symbolic") {
        m_Symbolic = builder.Text(child);
    } else if (child.name == "IsSelfClearing") {
        m_SelfClearing = builder.YesNo(child);
    } else {
        return false;
    }
    return true;
}

void CEnumEntryNode::Finalize(CBuilder& builder) {
    if (!m_HasValue)
        builder.Fail(*this, "the enumeration entry has no Value");
}

} // namespace GenApi_3_1::detail
