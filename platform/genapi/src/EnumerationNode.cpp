#include "EnumerationNode.h"

#include <algorithm>
#include <limits>

#include "Builder.h"
#include "EnumEntryNode.h"
#include "NodeMap.h"
#include "Xml.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;
using GenICam::GenericException;

bool CEnumerationNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "EnumEntry") {
        const std::string* symbolic = child.Attribute("Name");
        if (!symbolic || symbolic->empty())
            builder.Fail(child, "an EnumEntry of '" + m_Name + "' has no Name");
        for (CEnumEntryNode* entry : m_Entries)
            if (entry->m_Symbolic == *symbolic)
                builder.Fail(child, "'" + m_Name + "' has two entries named '" + *symbolic + "'");
        auto* entry = static_cast<CEnumEntryNode*>(builder.AddNested(
            std::make_unique<CEnumEntryNode>(m_Map), child, "EnumEntry_" + m_Name + "_" + *symbolic, true));
        if (entry->m_Symbolic.empty())
            entry->m_Symbolic = *symbolic;
        m_Entries.push_back(entry);
        m_Links.emplace_back(EdgeKind::Entry, entry);
    } else if (child.name == "Value") {
        m_Value = builder.Int(child);
        m_HasValue = true;
    } else if (child.name == "pValue") {
        builder.Link(*this, child, kPolyIntegerKinds, EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pValue = n; });
    } else {
        return false;
    }
    return true;
}

void CEnumerationNode::Finalize(CBuilder& builder) {
    if (!m_HasValue && !m_pValue)
        builder.Fail(*this, "the Enumeration has neither Value nor pValue");
}

CEnumEntryNode* CEnumerationNode::FindEntry(const std::string& symbolic) const {
    for (CEnumEntryNode* entry : m_Entries)
        if (entry->m_Symbolic == symbolic)
            return entry;
    return nullptr;
}

CEnumEntryNode* CEnumerationNode::EntryOf(int64_t value) const {
    for (CEnumEntryNode* entry : m_Entries)
        if (entry->m_Value == value)
            return entry;
    return nullptr;
}

int64_t CEnumerationNode::DoReadInt(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedInt;
    int64_t value = m_pValue ? m_pValue->ReadInt(ignoreCache) : m_Value;
    if (Cacheable()) {
        m_CachedInt = value;
        m_ValueValid = true;
    }
    return value;
}

void CEnumerationNode::DoWriteInt(int64_t value) {
    if (m_pValue) {
        m_pValue->WriteInt(value);
    } else {
        m_Value = value;
        Changed(true);
    }
}

int64_t CEnumerationNode::DoMinInt() {
    int64_t min = std::numeric_limits<int64_t>::max();
    for (CEnumEntryNode* entry : m_Entries)
        min = std::min(min, entry->m_Value);
    return m_Entries.empty() ? 0 : min;
}

int64_t CEnumerationNode::DoMaxInt() {
    int64_t max = std::numeric_limits<int64_t>::min();
    for (CEnumEntryNode* entry : m_Entries)
        max = std::max(max, entry->m_Value);
    return m_Entries.empty() ? 0 : max;
}

void CEnumerationNode::SetChecked(int64_t value, bool verify) {
    CheckWritable();
    if (verify) {
        CEnumEntryNode* entry = EntryOf(value);
        if (!entry)
            Raise(OUT_OF_RANGE_EXCEPTION("%lld is the value of no entry", static_cast<long long>(value)));
        if (!IsAvailable(entry->Access()))
            Raise(ACCESS_EXCEPTION("The entry '%s' is not available", entry->m_Symbolic.c_str()));
    }
    WriteInt(value);
}

CEnumEntryNode* CEnumerationNode::Current(bool verify, bool ignoreCache) {
    CheckReadable();
    int64_t value = ReadInt(ignoreCache || verify);
    CEnumEntryNode* entry = EntryOf(value);
    if (!entry)
        Raise(RUNTIME_EXCEPTION("The current value %lld is the value of no entry",
                                static_cast<long long>(value)));
    return entry;
}

void CEnumerationNode::GetSymbolics(StringList_t& Symbolics) {
    AutoLock lock(m_Map.MapLock());
    Symbolics.clear();
    try {
        for (CEnumEntryNode* entry : m_Entries)
            if (IsAvailable(entry->Access()))
                Symbolics.push_back(entry->m_Symbolic);
    } catch (GenericException& e) {
        e.AddNodeContext(m_Name);
        throw;
    }
}

void CEnumerationNode::GetEntries(NodeList_t& Entries) {
    Entries.assign(m_Entries.begin(), m_Entries.end());
}

void CEnumerationNode::SetIntValue(int64_t Value, bool Verify) {
    return LockedNodeCall(*this, [&] { SetChecked(Value, Verify); });
}

int64_t CEnumerationNode::GetIntValue(bool Verify, bool IgnoreCache) {
    return LockedNodeCall(*this, [&] {
        CheckReadable();
        int64_t value = ReadInt(IgnoreCache || Verify);
        if (Verify && !EntryOf(value))
            Raise(OUT_OF_RANGE_EXCEPTION("The current value %lld is the value of no entry",
                                         static_cast<long long>(value)));
        return value;
    });
}

IEnumEntry* CEnumerationNode::GetEntryByName(const gcstring& Symbolic) {
    return FindEntry(Symbolic);
}

IEnumEntry* CEnumerationNode::GetEntry(int64_t IntValue) {
    return EntryOf(IntValue);
}

IEnumEntry* CEnumerationNode::GetCurrentEntry(bool Verify, bool IgnoreCache) {
    return LockedNodeCall(*this, [&] { return Current(Verify, IgnoreCache); });
}

std::string CEnumerationNode::DoToString(bool verify, bool ignoreCache) {
    return Current(verify, ignoreCache)->m_Symbolic;
}

void CEnumerationNode::DoFromString(const std::string& text, bool verify) {
    std::string_view name = text;
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    CEnumEntryNode* entry = FindEntry(std::string(name));
    if (!entry)
        Raise(INVALID_ARGUMENT_EXCEPTION("'%s' is no entry of the enumeration", std::string(name).c_str()));
    if (!IsAvailable(entry->Access()))
        Raise(ACCESS_EXCEPTION("The entry '%s' is not available", entry->m_Symbolic.c_str()));
    SetChecked(entry->m_Value, verify);
}

} // namespace GenApi_3_1::detail
