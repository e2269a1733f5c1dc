// Short forms for writing feature tables row by row:
//   Int(t, "Width", "ImageFormatControl").Range(16, 2448, 8).Def(640).Locked();
#pragma once

#include "FeatureTable.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace zksim {

// A chainable editor for one FeatureDef. The setters write straight through the reference and
// return the same Row, so nothing has to be committed at the end, and a copied Row still edits the
// same definition. Where two calls set the same field, such as Expert and Guru, the later one
// wins. A Row must not be used after its FeatureDef has moved or gone.
class Row {
public:
    explicit Row(FeatureDef& d)
        : d(d) {}
    Row& Tip(const std::string& s) { return d.toolTip = s, *this; }
    Row& Desc(const std::string& s) { return d.description = s, *this; }
    Row& Display(const std::string& s) { return d.displayName = s, *this; }
    Row& Vis(Visibility v) { return d.visibility = v, *this; }
    Row& Expert() { return Vis(Visibility::Expert); }
    Row& Guru() { return Vis(Visibility::Guru); }
    Row& Invisible() { return Vis(Visibility::Invisible); }
    Row& RO() { return d.access = Access::RO, *this; }
    Row& WO() { return d.access = Access::WO, *this; }
    // hasRange is what makes the camera's CheckRange look at the bounds. Steps count from the
    // minimum: Range(16, 2448, 8) admits 16, 24 and 640, but not 20.
    Row& Range(int64_t min, int64_t max, int64_t inc = 1) {
        d.hasRange = true;
        d.minimum = min;
        d.maximum = max;
        d.increment = inc;
        return *this;
    }
    // Names values that are refused although they lie inside the range and on the increment.
    Row& Refuses(std::initializer_list<int64_t> values) { return d.refusedValues = values, *this; }
    Row& PMax(const std::string& id) { return d.pMax = id, *this; }
    Row& PMin(const std::string& id) { return d.pMin = id, *this; }
    Row& Def(int64_t v) { return d.intDefault = v, *this; }
    // Sets no flag, unlike Range: CheckRange applies float bounds when the maximum is above the
    // minimum, so equal bounds mean no limit.
    Row& FRange(double min, double max, double inc = 0) {
        d.fMinimum = min;
        d.fMaximum = max;
        d.fIncrement = inc;
        return *this;
    }
    Row& FDef(double v) { return d.floatDefault = v, *this; }
    Row& Text(const std::string& s) { return d.stringDefault = s, *this; }
    Row& Unit(const std::string& s) { return d.unit = s, *this; }
    Row& Repr(const std::string& s) { return d.representation = s, *this; }
    Row& Len(uint32_t n) { return d.length = n, *this; }
    // fixedAddress marks the address as chosen by the table and not to be assigned.
    Row& At(uint64_t address) {
        d.address = address;
        d.fixedAddress = true;
        return *this;
    }
    // The address is an offset inside the named port. The row also becomes read-only, so an access
    // call later in the chain would override that. User sets leave out rows with a port.
    Row& OnPort(const std::string& portId, uint64_t offset) {
        d.port = portId;
        d.address = offset;
        d.fixedAddress = true;
        d.access = Access::RO;
        return *this;
    }
    Row& Sel(std::initializer_list<std::string> selectors) { return d.selectors = selectors, *this; }
    Row& Stream() { return d.streamable = true, *this; }
    Row& Locked() { return d.lockedByTL = true, *this; }
    Row& NoCache() { return d.noCache = true, *this; }
    Row& Signed() { return d.isSigned = true, *this; }
    // Changes the kind of a plain integer only; a row of another kind keeps its kind and just
    // records the bit positions.
    Row& Masked(int lsb, int msb) {
        d.kind = d.kind == Kind::Integer ? Kind::MaskedInteger : d.kind;
        d.lsb = lsb;
        d.msb = msb;
        return *this;
    }
    Row& Bit(int bit) { return d.bit = bit, *this; }
    // Appends, where the other setters replace, so a second call adds further entries.
    Row& Entries(std::initializer_list<std::pair<const char*, int64_t>> entries) {
        for (const auto& [name, value] : entries)
            d.entries.push_back(EnumEntryDef{name, value});
        return *this;
    }
    Row& Shares(const std::string& id) { return d.sharesAddressWith = id, *this; }
    Row& Pending(uint32_t reads) { return d.pendingReads = reads, *this; }
    Row& Custom() { return d.standardNameSpace = false, *this; }
    Row& Polling(uint32_t ms) { return d.pollingTime = ms, *this; }

    FeatureDef& d;
};

// The short forms below all pass through here, so the prefix test covers them too. rfind with
// position 0 matches at the start only: "zkGain" is marked custom, "Gainzk" is not.
inline Row Add(FeatureTable& t, Kind k, const std::string& id, const std::string& cat) {
    Row r(t.Add(k, id, cat));
    if (id.rfind("zk", 0) == 0 || id.rfind("Zk", 0) == 0)
        r.Custom();
    return r;
}
inline Row Cat(FeatureTable& t, const std::string& id, const std::string& parent) {
    return Add(t, Kind::Category, id, parent);
}
inline Row Int(FeatureTable& t, const std::string& id, const std::string& cat) {
    return Add(t, Kind::Integer, id, cat);
}
inline Row Flt(FeatureTable& t, const std::string& id, const std::string& cat) {
    return Add(t, Kind::Float, id, cat);
}
inline Row Bool(FeatureTable& t, const std::string& id, const std::string& cat) {
    return Add(t, Kind::Boolean, id, cat);
}
inline Row Enum(FeatureTable& t, const std::string& id, const std::string& cat) {
    return Add(t, Kind::Enumeration, id, cat);
}
inline Row Cmd(FeatureTable& t, const std::string& id, const std::string& cat) {
    return Add(t, Kind::Command, id, cat);
}
// The length is the size of one element in bytes; user sets save length times elementCount bytes
// for a row.
inline Row Str(FeatureTable& t, const std::string& id, const std::string& cat, uint32_t length) {
    return Add(t, Kind::String, id, cat).Len(length);
}
inline Row Reg(FeatureTable& t, const std::string& id, const std::string& cat, uint32_t length) {
    return Add(t, Kind::Register, id, cat).Len(length);
}
// Each pair ties a variable name to the feature that supplies its value, kept in the order given.
inline Row Knife(FeatureTable& t, const std::string& id, const std::string& cat, const std::string& formula,
                 std::initializer_list<std::pair<const char*, const char*>> variables) {
    Row r = Add(t, Kind::IntSwissKnife, id, cat);
    r.d.formula = formula;
    for (const auto& [name, feature] : variables)
        r.d.variables.emplace_back(name, feature);
    return r;
}
// The constant is held in intDefault, so a later Def call in the chain would change the value
// itself.
inline Row ConstInt(FeatureTable& t, const std::string& id, const std::string& cat, int64_t value) {
    Row r = Add(t, Kind::Integer, id, cat);
    r.d.constant = true;
    r.d.intDefault = value;
    return r;
}
inline Row PortRow(FeatureTable& t, const std::string& id) {
    return Add(t, Kind::Port, id, "");
}

} // namespace zksim
