#include "IntegerNode.h"

#include <limits>

#include "Builder.h"
#include "NodeMap.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

bool CIntegerNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    const std::string& tag = child.name;
    auto limit = [&](Limit& l, EdgeKind edge, bool pointer) {
        l.given = true;
        if (pointer)
            builder.Link(*this, child, kPolyIntegerKinds, edge, [&l](CNodeImpl* n) { l.node = n; });
        else
            l.value = builder.Int(child);
    };
    if (tag == "Value") {
        m_Value = builder.Int(child);
        m_HasValue = true;
    } else if (tag == "pValue") {
        builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pValue = n; });
    } else if (tag == "pValueCopy") {
        builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Other,
                     [this](CNodeImpl* n) { m_Copies.push_back(n); });
    } else if (tag == "pIndex") {
        builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pIndex = n; });
    } else if (tag == "ValueIndexed" || tag == "pValueIndexed") {
        const std::string* index = child.Attribute("Index");
        if (!index)
            builder.Fail(child, tag + " has no Index");
        XmlElement indexText;
        indexText.name = "Index";
        indexText.text = *index;
        indexText.line = child.line;
        m_Choices.push_back(Choice{builder.Int(indexText), 0, nullptr});
        size_t slot = m_Choices.size() - 1;
        if (tag == "ValueIndexed")
            m_Choices[slot].value = builder.Int(child);
        else
            builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Value,
                         [this, slot](CNodeImpl* n) { m_Choices[slot].node = n; });
    } else if (tag == "ValueDefault") {
        m_Default.value = builder.Int(child);
        m_HasDefault = true;
    } else if (tag == "pValueDefault") {
        builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_Default.node = n; });
        m_HasDefault = true;
    } else if (tag == "Min" || tag == "pMin") {
        limit(m_Min, EdgeKind::Range, tag[0] == 'p');
    } else if (tag == "Max" || tag == "pMax") {
        limit(m_Max, EdgeKind::Range, tag[0] == 'p');
    } else if (tag == "Inc" || tag == "pInc") {
        limit(m_Inc, EdgeKind::Range, tag[0] == 'p');
        if (tag[0] != 'p' && m_Inc.value <= 0)
            builder.Fail(child, "Inc must be positive");
    } else {
        return CIntegerNodeBase::LoadChild(child, builder);
    }
    return true;
}

void CIntegerNode::Finalize(CBuilder& builder) {
    if (m_pIndex && !m_HasDefault)
        builder.Fail(*this, "an indexed Integer needs ValueDefault or pValueDefault");
    if (!m_HasValue && !m_pValue && !m_pIndex)
        builder.Fail(*this, "the Integer has neither Value, pValue nor pIndex");
}

CIntegerNode::Choice& CIntegerNode::Selected() {
    int64_t index = m_pIndex->ReadInt(false);
    for (Choice& choice : m_Choices)
        if (choice.index == index)
            return choice;
    return m_Default;
}

CNodeImpl* CIntegerNode::Source() {
    if (m_pIndex)
        return Selected().node;
    return m_pValue;
}

int64_t CIntegerNode::DoReadInt(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedInt;
    int64_t value;
    if (m_pIndex) {
        Choice& choice = Selected();
        value = choice.node ? choice.node->ReadInt(ignoreCache) : choice.value;
    } else if (m_pValue) {
        value = m_pValue->ReadInt(ignoreCache);
    } else {
        value = m_Value;
    }
    if (Cacheable()) {
        m_CachedInt = value;
        m_ValueValid = true;
    }
    return value;
}

void CIntegerNode::DoWriteInt(int64_t value) {
    if (m_pIndex) {
        Choice& choice = Selected();
        if (choice.node) {
            choice.node->WriteInt(value);
        } else {
            choice.value = value;
            Changed(true);
        }
    } else if (m_pValue) {
        m_pValue->WriteInt(value);
    } else {
        m_Value = value;
        Changed(true);
    }
    for (CNodeImpl* copy : m_Copies)
        copy->WriteInt(value);
}

int64_t CIntegerNode::DoMinInt() {
    if (m_Min.node)
        return m_Min.node->ReadInt(false);
    if (m_Min.given)
        return m_Min.value;
    if (CNodeImpl* source = Source())
        return source->MinInt();
    return std::numeric_limits<int64_t>::min();
}

int64_t CIntegerNode::DoMaxInt() {
    if (m_Max.node)
        return m_Max.node->ReadInt(false);
    if (m_Max.given)
        return m_Max.value;
    if (CNodeImpl* source = Source())
        return source->MaxInt();
    return std::numeric_limits<int64_t>::max();
}

int64_t CIntegerNode::DoIncInt() {
    int64_t inc = 1;
    if (m_Inc.node)
        inc = m_Inc.node->ReadInt(false);
    else if (m_Inc.given)
        inc = m_Inc.value;
    else if (CNodeImpl* source = Source())
        inc = source->IncInt();
    if (inc <= 0)
        Raise(OUT_OF_RANGE_EXCEPTION("The increment %lld is not positive", static_cast<long long>(inc)));
    return inc;
}

EAccessMode CIntegerNode::NaturalAccess() {
    if (CNodeImpl* source = Source())
        return source->Access();
    return RW;
}

ERepresentation CIntegerNode::DoRepresentation() {
    if (m_Representation != _UndefinedRepresentation)
        return m_Representation;
    if (auto* integer = dynamic_cast<CIntegerNodeBase*>(m_pValue))
        return integer->RepresentationView();
    return PureNumber;
}

} // namespace GenApi_3_1::detail
