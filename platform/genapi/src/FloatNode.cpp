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
    return m_Source.LoadChild(*this, child, builder) || CFloatNodeBase::LoadChild(child, builder);
}

void CFloatNode::Finalize(CBuilder& builder) {
    m_Source.Finalize(*this, builder, "Float");
}

double CFloatNode::DoReadFloat(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedFloat;
    const double value = m_Source.Read(ignoreCache);
    if (Cacheable()) {
        m_CachedFloat = value;
        m_ValueValid = true;
    }
    return value;
}

void CFloatNode::DoWriteFloat(double value) {
    if (m_Source.Write(value, WriteNumber))
        Changed(true);
}

double CFloatNode::DoMinFloat() {
    return m_Source.LimitOf(m_Source.min, &CNodeImpl::MinFloat,
                            [this] { return CFloatNodeBase::DoMinFloat(); });
}

double CFloatNode::DoMaxFloat() {
    return m_Source.LimitOf(m_Source.max, &CNodeImpl::MaxFloat,
                            [this] { return CFloatNodeBase::DoMaxFloat(); });
}

bool CFloatNode::DoHasFloatInc() {
    if (m_Source.inc.given)
        return true;
    CNodeImpl* source = m_Source.Source();
    return source && source->HasFloatInc();
}

double CFloatNode::DoIncFloat() {
    return m_Source.LimitOf(m_Source.inc, &CNodeImpl::IncFloat,
                            [this] { return CFloatNodeBase::DoIncFloat(); });
}

EAccessMode CFloatNode::NaturalAccess() {
    if (CNodeImpl* source = m_Source.Source())
        return source->Access();
    return RW;
}

} // namespace GenApi_3_1::detail
