#include "FloatNode.h"

#include "Builder.h"
#include "Text.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

void WriteNumber(CNodeImpl& node, double value) {
    if (node.IsFloatNative()) {
        node.WriteFloat(value);
        return;
    }
    int64_t i = 0;
    if (!DoubleToInt64(value, i))
        node.Raise(OUT_OF_RANGE_EXCEPTION("%s does not fit a 64-bit integer", FormatDouble(value).c_str()));
    node.WriteInt(i);
}

bool CFloatNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    const std::string& tag = child.name;
    constexpr uint32_t kinds = kPolyIntegerKinds;
    auto limit = [&](Limit& l, bool pointer) {
        l.given = true;
        if (pointer)
            builder.Link(*this, child, kinds, EdgeKind::Range, [&l](CNodeImpl* n) { l.node = n; });
        else
            l.value = builder.Float(child);
    };
    if (tag == "Value") {
        m_Value = builder.Float(child);
        m_HasValue = true;
    } else if (tag == "pValue") {
        builder.Link(*this, child, kinds, EdgeKind::Value, [this](CNodeImpl* n) { m_pValue = n; });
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
            m_Choices[slot].value = builder.Float(child);
        else
            builder.Link(*this, child, kinds, EdgeKind::Value,
                         [this, slot](CNodeImpl* n) { m_Choices[slot].node = n; });
    } else if (tag == "ValueDefault") {
        m_Default.value = builder.Float(child);
        m_HasDefault = true;
    } else if (tag == "pValueDefault") {
        builder.Link(*this, child, kinds, EdgeKind::Value, [this](CNodeImpl* n) { m_Default.node = n; });
        m_HasDefault = true;
    } else if (tag == "Min" || tag == "pMin") {
        limit(m_Min, tag[0] == 'p');
    } else if (tag == "Max" || tag == "pMax") {
        limit(m_Max, tag[0] == 'p');
    } else if (tag == "Inc" || tag == "pInc") {
        limit(m_Inc, tag[0] == 'p');
    } else {
        return CFloatNodeBase::LoadChild(child, builder);
    }
    return true;
}

void CFloatNode::Finalize(CBuilder& builder) {
    if (m_pIndex && !m_HasDefault)
        builder.Fail(*this, "an indexed Float needs ValueDefault or pValueDefault");
    if (!m_HasValue && !m_pValue && !m_pIndex)
        builder.Fail(*this, "the Float has neither Value, pValue nor pIndex");
}

CFloatNode::Choice& CFloatNode::Selected() {
    int64_t index = m_pIndex->ReadInt(false);
    for (Choice& choice : m_Choices)
        if (choice.index == index)
            return choice;
    return m_Default;
}

CNodeImpl* CFloatNode::Source() {
    return m_pIndex ? Selected().node : m_pValue;
}

double CFloatNode::DoReadFloat(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedFloat;
    double value;
    if (m_pIndex) {
        Choice& choice = Selected();
        value = choice.node ? choice.node->ReadFloat(ignoreCache) : choice.value;
    } else if (m_pValue) {
        value = m_pValue->ReadFloat(ignoreCache);
    } else {
        value = m_Value;
    }
    if (Cacheable()) {
        m_CachedFloat = value;
        m_ValueValid = true;
    }
    return value;
}

void CFloatNode::DoWriteFloat(double value) {
    if (m_pIndex) {
        Choice& choice = Selected();
        if (choice.node) {
            WriteNumber(*choice.node, value);
        } else {
            choice.value = value;
            Changed(true);
        }
    } else if (m_pValue) {
        WriteNumber(*m_pValue, value);
    } else {
        m_Value = value;
        Changed(true);
    }
}

double CFloatNode::DoMinFloat() {
    if (m_Min.node)
        return m_Min.node->ReadFloat(false);
    if (m_Min.given)
        return m_Min.value;
    if (CNodeImpl* source = Source())
        return source->MinFloat();
    return CFloatNodeBase::DoMinFloat();
}

double CFloatNode::DoMaxFloat() {
    if (m_Max.node)
        return m_Max.node->ReadFloat(false);
    if (m_Max.given)
        return m_Max.value;
    if (CNodeImpl* source = Source())
        return source->MaxFloat();
    return CFloatNodeBase::DoMaxFloat();
}

bool CFloatNode::DoHasFloatInc() {
    if (m_Inc.given)
        return true;
    CNodeImpl* source = Source();
    return source && source->HasFloatInc();
}

double CFloatNode::DoIncFloat() {
    if (m_Inc.node)
        return m_Inc.node->ReadFloat(false);
    if (m_Inc.given)
        return m_Inc.value;
    if (CNodeImpl* source = Source())
        return source->IncFloat();
    return CFloatNodeBase::DoIncFloat();
}

EAccessMode CFloatNode::NaturalAccess() {
    if (CNodeImpl* source = Source())
        return source->Access();
    return RW;
}

} // namespace GenApi_3_1::detail
