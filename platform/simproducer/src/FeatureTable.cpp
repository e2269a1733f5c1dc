/*
 * Rows live in one vector, and a map from id to vector index finds them; rows are never erased, so
 * those indexes stay right. Layout walks the rows to set element counts and addresses, then builds
 * the sorted spans that RowsAt searches, so RowsAt reflects the table as of the last Layout.
 * Changes made through the methods here raise a shared revision counter, which tells holders of a
 * cached row to look it up again.
 */
#include "FeatureTable.h"

#include <algorithm>
#include <stdexcept>

namespace zksim {

bool FeatureDef::IsRegisterBacked() const {
    switch (kind) {
    case Kind::Integer:
        return !constant;
    case Kind::MaskedInteger:
    case Kind::Float:
    case Kind::Boolean:
    case Kind::Enumeration:
    case Kind::Command:
    case Kind::String:
    case Kind::Register:
        return true;
    case Kind::Category:
    case Kind::IntSwissKnife:
    case Kind::Port:
        return false;
    }
    return false;
}

FeatureDef& FeatureTable::Category(const std::string& id, const std::string& parent) {
    return Add(Kind::Category, id, parent);
}

// The returned reference points into rows_, so finish setting the row up before the next Add or
// Append, which may move the vector's storage.
FeatureDef& FeatureTable::Add(Kind kind, const std::string& id, const std::string& category) {
    if (byId_.count(id))
        throw std::logic_error("feature table: duplicate id " + id);
    FeatureDef row;
    row.id = id;
    row.name = id;
    row.kind = kind;
    row.category = category;
    if (kind == Kind::Float)
        row.length = 8;
    if (kind == Kind::String)
        row.length = 64;
    if (kind == Kind::Command)
        row.noCache = true;
    byId_[id] = rows_.size();
    rows_.push_back(std::move(row));
    ++revision_;
    return rows_.back();
}

FeatureDef& FeatureTable::Append(FeatureDef row) {
    if (byId_.count(row.id))
        throw std::logic_error("feature table: duplicate id " + row.id);
    byId_[row.id] = rows_.size();
    rows_.push_back(std::move(row));
    ++revision_;
    return rows_.back();
}

FeatureDef* FeatureTable::Find(const std::string& id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &rows_[it->second];
}

const FeatureDef* FeatureTable::Find(const std::string& id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &rows_[it->second];
}

FeatureDef& FeatureTable::Get(const std::string& id) {
    FeatureDef* row = Find(id);
    if (!row)
        throw std::out_of_range("feature table: no row " + id);
    return *row;
}

const FeatureDef& FeatureTable::Get(const std::string& id) const {
    const FeatureDef* row = Find(id);
    if (!row)
        throw std::out_of_range("feature table: no row " + id);
    return *row;
}

// The table's revision starts at 1 and a new ref's at 0, so the first call does the lookup. If Get
// throws, the ref keeps its old revision and the next call tries again.
const FeatureDef& FeatureTable::Get(RowRef& ref) const {
    if (ref.revision != revision_) {
        ref.row = &Get(ref.id);
        ref.revision = revision_;
    }
    return *ref.row;
}

bool FeatureTable::IsPresent(const std::string& id) const {
    const FeatureDef* row = Find(id);
    return row && row->present;
}

std::string FeatureTable::NameOf(const std::string& id) const {
    const FeatureDef* row = Find(id);
    return (row && row->present) ? row->name : std::string();
}

namespace {

// Number of values a selector can take: the largest entry value (or maximum)
// plus one, so the selector's value indexes its selected registers directly.
uint32_t SelectorCount(const FeatureDef& selector) {
    int64_t top = 0;
    if (selector.kind == Kind::Enumeration) {
        for (const EnumEntryDef& e : selector.entries)
            top = std::max(top, e.value);
    } else {
        top = selector.maximum;
    }
    // Entries 0, 2 and 5 give 6 elements: gaps in the values get registers too. A negative maximum
    // counts as 0 and gives one.
    return static_cast<uint32_t>(std::max<int64_t>(top, 0) + 1);
}

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

void FeatureTable::Layout(uint64_t base) {
    uint64_t next = base;
    for (FeatureDef& row : rows_) {
        // Starting from 1 keeps a repeated Layout from multiplying the old count again.
        row.elementCount = 1;
        for (const std::string& sel : row.selectors)
            row.elementCount *= SelectorCount(Get(sel));
        if (!row.IsRegisterBacked() || row.fixedAddress || !row.sharesAddressWith.empty() ||
            !row.port.empty())
            continue;
        // From base 0x1000, a 4-byte row with 3 elements ends at 0x100C; an 8-byte row after it
        // starts at 0x1010.
        next = AlignUp(next, row.length >= 8 ? 8 : 4);
        row.address = next;
        next += AlignUp(uint64_t(row.length) * row.elementCount, 4);
    }
    // A second pass, because the row being viewed may stand later in the table and have no address
    // during the first.
    for (FeatureDef& row : rows_) {
        if (!row.sharesAddressWith.empty())
            row.address = Get(row.sharesAddressWith).address;
    }
    layoutEnd_ = AlignUp(next, 0x100);

    spans_.clear();
    // Fixed and shared rows are included, so spans may overlap.
    for (size_t i = 0; i < rows_.size(); ++i) {
        const FeatureDef& row = rows_[i];
        if (!row.IsRegisterBacked() || !row.port.empty())
            continue;
        spans_.push_back(Span{row.address, row.address + uint64_t(row.length) * row.elementCount, i});
    }
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    ++revision_;
}

std::vector<FeatureTable::Hit> FeatureTable::RowsAt(uint64_t address, uint64_t size) const {
    std::vector<Hit> hits;
    // A size of 0 is looked up as one byte.
    const uint64_t end = address + (size ? size : 1);
    for (const Span& s : spans_) {
        if (s.begin >= end)
            break;
        // Spans are ordered by begin, not by end, so a later one may still reach the address.
        if (s.end <= address)
            continue;
        const FeatureDef& row = rows_[s.row];
        // For 4-byte elements from 0x1000, 8 bytes at 0x1002 touch offsets 2 to 9, hence elements
        // 0 to 2.
        const uint64_t first = address > s.begin ? (address - s.begin) / row.length : 0;
        const uint64_t last = (std::min(end, s.end) - 1 - s.begin) / row.length;
        for (uint64_t e = first; e <= last; ++e)
            hits.push_back(Hit{s.row, static_cast<uint32_t>(e)});
    }
    return hits;
}

uint64_t FeatureTable::ElementAddress(const FeatureDef& row, uint32_t element) const {
    return row.address + uint64_t(row.length) * element;
}

// An id match wins over a name match; among equal names the first row in table order is returned.
FeatureDef* FeatureTable::FindByIdOrName(const std::string& idOrName) {
    if (FeatureDef* row = Find(idOrName))
        return row;
    for (FeatureDef& row : rows_) {
        if (row.name == idOrName)
            return &row;
    }
    return nullptr;
}

bool FeatureTable::Remove(const std::string& idOrName) {
    FeatureDef* row = FindByIdOrName(idOrName);
    if (!row)
        return false;
    // Find and RowsAt still return the row afterwards; IsPresent and NameOf treat it as gone.
    row->present = false;
    ++revision_;
    return true;
}

bool FeatureTable::Rename(const std::string& idOrName, const std::string& newName) {
    FeatureDef* row = FindByIdOrName(idOrName);
    if (!row)
        return false;
    // The key in byId_ is the id, so lookups by id go on working.
    row->name = newName;
    ++revision_;
    return true;
}

bool FeatureTable::SetAccess(const std::string& idOrName, Access access) {
    FeatureDef* row = FindByIdOrName(idOrName);
    if (!row)
        return false;
    row->access = access;
    ++revision_;
    return true;
}

} // namespace zksim
