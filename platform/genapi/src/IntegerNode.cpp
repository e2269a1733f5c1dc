/*
 * Delegates an integer's value, limits and increment to its value source and forwards writes to
 * the copy nodes as well. Links fill the copy list during loading; reads use the source alone and
 * may be answered from the node's cache.
 */
#include "IntegerNode.h"

#include <limits>

#include "Builder.h"
#include "NodeMap.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

bool CIntegerNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (m_Source.LoadChild(*this, child, builder)) {
        // This catches a bad literal at load time; an increment supplied by a node can only be
        // checked when DoIncInt reads it.
        if (child.name == "Inc" && m_Source.inc.value <= 0)
            builder.Fail(child, "Inc must be positive");
        return true;
    }
    if (child.name == "pValueCopy") {
        builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Other,
                     [this](CNodeImpl* n) { m_Copies.push_back(n); });
        return true;
    }
    return CIntegerNodeBase::LoadChild(child, builder);
}

void CIntegerNode::Finalize(CBuilder& builder) {
    m_Source.Finalize(*this, builder, "Integer");
}

int64_t CIntegerNode::DoReadInt(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedInt;
    const int64_t value = m_Source.Read(ignoreCache);
    // Stored only after the read has succeeded, so an exception leaves the cache as it was.
    if (Cacheable()) {
        m_CachedInt = value;
        m_ValueValid = true;
    }
    return value;
}

void CIntegerNode::DoWriteInt(int64_t value) {
    // The source is written before the copies, which follow in load order whatever Write returns.
    // An exception stops the sequence, leaving earlier writes in place.
    if (m_Source.Write(value, [](CNodeImpl& node, int64_t v) { node.WriteInt(v); }))
        Changed(true);
    for (CNodeImpl* copy : m_Copies)
        copy->WriteInt(value);
}

int64_t CIntegerNode::DoMinInt() {
    // The lambda supplies the widest possible bound as the fallback.
    return m_Source.LimitOf(m_Source.min, &CNodeImpl::MinInt,
                            [] { return std::numeric_limits<int64_t>::min(); });
}

int64_t CIntegerNode::DoMaxInt() {
    return m_Source.LimitOf(m_Source.max, &CNodeImpl::MaxInt,
                            [] { return std::numeric_limits<int64_t>::max(); });
}

int64_t CIntegerNode::DoIncInt() {
    const int64_t inc = m_Source.LimitOf(m_Source.inc, &CNodeImpl::IncInt, [] { return int64_t{1}; });
    if (inc <= 0)
        Raise(OUT_OF_RANGE_EXCEPTION("The increment %lld is not positive", static_cast<long long>(inc)));
    return inc;
}

EAccessMode CIntegerNode::NaturalAccess() {
    if (CNodeImpl* source = m_Source.Source())
        return source->Access();
    return RW;
}

ERepresentation CIntegerNode::DoRepresentation() {
    // A representation stated here wins; otherwise an integer value node is asked, which may in
    // turn ask its own. With no such node the cast gives null and PureNumber results.
    if (m_Representation != _UndefinedRepresentation)
        return m_Representation;
    if (auto* integer = dynamic_cast<CIntegerNodeBase*>(m_Source.ValueNode()))
        return integer->RepresentationView();
    return PureNumber;
}

} // namespace GenApi_3_1::detail
