/*
 * Maps a boolean onto an integer: the public calls and the text functions go through the same
 * integer view, ReadInt and WriteInt. The state is either the node's own m_Value or another node
 * reached by m_pValue; when both are given, the pointer wins. LoadChild collects the elements, and
 * Finalize checks them once the links are resolved.
 */
#include "BooleanNode.h"

#include "Builder.h"
#include "NodeMap.h"
#include "Text.h"
#include "Xml.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;
using GenICam::GenericException;

bool CBooleanNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "Value") {
        m_Value = builder.Bool(child);
        m_HasValue = true;
    } else if (child.name == "pValue") {
        builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pValue = n; });
    } else if (child.name == "OnValue") {
        m_OnValue = builder.Int(child);
    } else if (child.name == "OffValue") {
        m_OffValue = builder.Int(child);
    } else {
        return false;
    }
    return true;
}

void CBooleanNode::Finalize(CBuilder& builder) {
    if (!m_HasValue && !m_pValue)
        builder.Fail(*this, "the Boolean has neither Value nor pValue");
    // Defaults count too: an OffValue of 1 alone clashes with the default OnValue of 1 and is
    // refused.
    if (m_OnValue == m_OffValue)
        builder.Fail(*this, "OnValue and OffValue are equal");
}

int64_t CBooleanNode::DoReadInt(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedInt;
    // Any number but OnValue reads as false: with OnValue 5 and OffValue 2, a stored 7 gives 0.
    int64_t value = m_pValue ? (m_pValue->ReadInt(ignoreCache) == m_OnValue ? 1 : 0) : (m_Value ? 1 : 0);
    if (Cacheable()) {
        m_CachedInt = value;
        m_ValueValid = true;
    }
    return value;
}

// Any nonzero number counts as true, so 3 writes OnValue.
void CBooleanNode::DoWriteInt(int64_t value) {
    if (m_pValue) {
        m_pValue->WriteInt(value != 0 ? m_OnValue : m_OffValue);
    } else {
        m_Value = value != 0;
        Changed(true);
    }
}

void CBooleanNode::SetValue(bool Value, bool) {
    return LockedNodeCall(*this, [&] {
        CheckWritable();
        WriteInt(Value ? 1 : 0);
    });
}

bool CBooleanNode::GetValue(bool Verify, bool IgnoreCache) const {
    auto* self = const_cast<CBooleanNode*>(this);
    return LockedNodeCall(*this, [&] {
        self->CheckReadable();
        // Either flag asks for a read past the cache.
        return self->ReadInt(IgnoreCache || Verify) != 0;
    });
}

std::string CBooleanNode::DoToString(bool verify, bool ignoreCache) {
    return ReadInt(ignoreCache || verify) != 0 ? "1" : "0";
}

void CBooleanNode::DoFromString(const std::string& text, bool) {
    bool value = false;
    if (!ParseBool(text, value))
        Raise(INVALID_ARGUMENT_EXCEPTION("'%s' is neither true nor false", text.c_str()));
    WriteInt(value ? 1 : 0);
}

} // namespace GenApi_3_1::detail
