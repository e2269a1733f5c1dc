#include "FeatureLockNodes.h"

#include "Builder.h"
#include "IntRegNode.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

CAdvFeatureLockNode::CAdvFeatureLockNode(CNodeMapImpl& map)
    : CIntegerNodeBase(map, NodeKind::AdvFeatureLock)
    , m_Reg(*this) {
    // IIDC registers are big-endian quadlets.
    m_Reg.m_Endianess = BigEndian;
}

bool CAdvFeatureLockNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (m_Reg.LoadChild(child, builder))
        return true;
    if (child.name == "FeatureID" || child.name == "Timeout")
        return true;
    return CIntegerNodeBase::LoadChild(child, builder);
}

void CAdvFeatureLockNode::Finalize(CBuilder& builder) {
    m_Reg.Finalize(builder, true);
}

int64_t CAdvFeatureLockNode::CheckedLength() {
    int64_t length = m_Reg.Length();
    if (length < 1 || length > 8)
        Raise(OUT_OF_RANGE_EXCEPTION("The lock register has 1 to 8 bytes, not %lld",
                                     static_cast<long long>(length)));
    return length;
}

int64_t CAdvFeatureLockNode::DoReadInt(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedInt;
    int64_t length = CheckedLength();
    uint8_t bytes[8];
    m_Reg.Read(bytes, length, ignoreCache);
    int64_t value = static_cast<int64_t>(LoadUnsigned(bytes, length, m_Reg.m_Endianess));
    if (Cacheable()) {
        m_CachedInt = value;
        m_ValueValid = true;
    }
    return value;
}

void CAdvFeatureLockNode::DoWriteInt(int64_t value) {
    int64_t length = CheckedLength();
    uint8_t bytes[8];
    StoreUnsigned(static_cast<uint64_t>(value), bytes, length, m_Reg.m_Endianess);
    m_Reg.Write(bytes, length);
}

int64_t CAdvFeatureLockNode::DoMaxInt() {
    return FieldMax(static_cast<int>(CheckedLength() * 8), Unsigned);
}

CSmartFeatureNode::CSmartFeatureNode(CNodeMapImpl& map)
    : CIntegerNodeBase(map, NodeKind::SmartFeature)
    , m_Reg(*this) {}

bool CSmartFeatureNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "FeatureID")
        return true;
    return m_Reg.LoadChild(child, builder) || CIntegerNodeBase::LoadChild(child, builder);
}

int64_t CSmartFeatureNode::DoReadInt(bool) {
    return m_Reg.Address();
}

} // namespace GenApi_3_1::detail
