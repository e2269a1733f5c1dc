/*
 * Implements the text nodes: one holds its text or forwards to a linked node, the other maps it
 * onto a register of fixed size. Both reuse m_CachedString while UseCache allows it and refill it
 * after a real read if Cacheable agrees.
 */
#include "StringNode.h"

#include <cstring>
#include <limits>
#include <vector>

#include "Builder.h"
#include "Register.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

bool CStringNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "Value") {
        m_Value = child.text;
        m_HasValue = true;
    } else if (child.name == "pValue") {
        // When both children are present, the linked node is used for reads and writes, and the
        // node's own text is ignored.
        builder.Link(*this, child, kStringKinds, EdgeKind::Value, [this](CNodeImpl* n) { m_pValue = n; });
    } else {
        return false;
    }
    return true;
}

void CStringNode::Finalize(CBuilder& builder) {
    if (!m_HasValue && !m_pValue)
        builder.Fail(*this, "the String has neither Value nor pValue");
}

std::string CStringNode::DoReadString(bool ignoreCache) {
    // The node's own text needs no cache, so it is returned before the cache is consulted.
    if (!m_pValue)
        return m_Value;
    if (UseCache(ignoreCache))
        return m_CachedString;
    std::string value = m_pValue->ReadString(ignoreCache);
    if (Cacheable()) {
        m_CachedString = value;
        m_ValueValid = true;
    }
    return value;
}

void CStringNode::DoWriteString(const std::string& value) {
    if (m_pValue) {
        m_pValue->WriteString(value);
    } else {
        m_Value = value;
        Changed(true);
    }
}

int64_t CStringNode::DoMaxLength() {
    // The cast gives null both without a link and when the linked node is not a text node; the
    // length is then unbounded.
    if (auto* text = dynamic_cast<CStringNodeBase*>(m_pValue))
        return text->GetMaxLength();
    return std::numeric_limits<int64_t>::max();
}

CStringRegNode::CStringRegNode(CNodeMapImpl& map)
    : CStringNodeBase(map, NodeKind::StringReg)
    , m_Reg(*this) {}

bool CStringRegNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    return m_Reg.LoadChild(child, builder);
}

void CStringRegNode::Finalize(CBuilder& builder) {
    m_Reg.Finalize(builder, true);
}

std::string CStringRegNode::DoReadString(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedString;
    std::vector<uint8_t> bytes(static_cast<size_t>(m_Reg.Length()));
    m_Reg.Read(bytes.data(), static_cast<int64_t>(bytes.size()), ignoreCache);
    // The text ends at the first NUL, so the bytes 41 42 00 00 read as "AB". Without a NUL the
    // text fills the whole register.
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes.data()) : bytes.size();
    std::string value(reinterpret_cast<const char*>(bytes.data()), length);
    if (Cacheable()) {
        m_CachedString = value;
        m_ValueValid = true;
    }
    return value;
}

void CStringRegNode::DoWriteString(const std::string& value) {
    int64_t length = m_Reg.Length();
    // A text of exactly the register's length is accepted and stored without a closing NUL.
    if (static_cast<int64_t>(value.size()) > length)
        Raise(OUT_OF_RANGE_EXCEPTION("A text of %zu bytes does not fit a register of %lld bytes",
                                     value.size(), static_cast<long long>(length)));
    // Zero filling wipes the tail of a longer earlier text. It also makes this a full-length
    // write, which a WriteThrough register can keep in its cache.
    std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
    std::memcpy(bytes.data(), value.data(), value.size());
    m_Reg.Write(bytes.data(), length);
}

int64_t CStringRegNode::DoMaxLength() {
    return m_Reg.Length();
}

EAccessMode CStringRegNode::NaturalAccess() {
    return m_Reg.NaturalAccess();
}

// m_Reg has its own copy of the bytes besides the cached string, and it is dropped on request
// only.
void CStringRegNode::DropOwnCaches(bool dropBytes) {
    if (dropBytes)
        m_Reg.DropBytes();
}

} // namespace GenApi_3_1::detail
