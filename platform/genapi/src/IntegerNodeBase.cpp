/*
 * Implements the public integer interface on top of the reading, writing and limit functions of
 * the concrete node types. Public calls that read or change the value or its limits take the lock,
 * then use internal helpers that expect it to be held. Numeric and text writes meet in Set, which
 * checks access, optionally verifies, and only then writes. Limits imposed by callers are kept
 * apart from the node's own and combined with them on each query.
 */
#include "IntegerNodeBase.h"

#include <algorithm>

#include "Builder.h"
#include "NodeMap.h"
#include "Text.h"
#include "Xml.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;
using GenICam::GenericException;

ERepresentation ParseRepresentation(const XmlElement& element, CBuilder& builder) {
    return builder.Choice<ERepresentation>(element, {{"Linear", Linear},
                                                     {"Logarithmic", Logarithmic},
                                                     {"Boolean", Boolean},
                                                     {"PureNumber", PureNumber},
                                                     {"HexNumber", HexNumber},
                                                     {"IPV4Address", IPV4Address},
                                                     {"MACAddress", MACAddress}});
}

bool CIntegerNodeBase::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (child.name == "Unit") {
        m_Unit = builder.Text(child);
    } else if (child.name == "Representation") {
        m_Representation = ParseRepresentation(child, builder);
    } else if (child.name == "ValidValueSet") {
        // Values separated by ';', ',' or blanks.
        std::string text = child.text;
        // Turning separators into blanks leaves one case to split: "1;2, 4" yields 1, 2 and 4.
        // Runs of separators vanish in Trim, so they produce no empty values.
        for (char& c : text)
            if (c == ';' || c == ',')
                c = ' ';
        std::string_view rest = text;
        while (!(rest = Trim(rest)).empty()) {
            size_t end = rest.find_first_of(" \t\r\n");
            int64_t value = 0;
            if (!ParseInt64(rest.substr(0, end), value))
                builder.Fail(child,
                             "ValidValueSet '" + builder.Text(child) + "' holds a value that is no integer");
            m_ValidValues.push_back(value);
            // Without a further blank this was the last value, and remove_prefix must not be given
            // npos.
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end);
        }
        // Verify uses a binary search, which needs ascending order. A text of separators alone
        // leaves the list empty and the flag false, so the increment still applies.
        std::sort(m_ValidValues.begin(), m_ValidValues.end());
        m_HasValidValues = !m_ValidValues.empty();
    } else {
        return false;
    }
    return true;
}

int64_t CIntegerNodeBase::EffectiveMin() {
    // An imposed limit can narrow the range but not widen it: with an own minimum of 0, imposing
    // -5 gives 0 and imposing 10 gives 10.
    return std::max(MinInt(), m_ImposedMin);
}

int64_t CIntegerNodeBase::EffectiveMax() {
    return std::min(MaxInt(), m_ImposedMax);
}

void CIntegerNodeBase::Verify(int64_t value) {
    int64_t min = EffectiveMin(), max = EffectiveMax();
    if (value < min)
        Raise(OUT_OF_RANGE_EXCEPTION("Value %lld is below the minimum %lld", static_cast<long long>(value),
                                     static_cast<long long>(min)));
    if (value > max)
        Raise(OUT_OF_RANGE_EXCEPTION("Value %lld is above the maximum %lld", static_cast<long long>(value),
                                     static_cast<long long>(max)));
    // A value list replaces the increment check, hence the early return; the range checks above
    // still apply.
    if (m_HasValidValues) {
        if (!std::binary_search(m_ValidValues.begin(), m_ValidValues.end(), value))
            Raise(OUT_OF_RANGE_EXCEPTION("Value %lld is not one of the valid values",
                                         static_cast<long long>(value)));
        return;
    }
    int64_t inc = IncInt();
    // With minimum 10 and increment 4, 18 passes because 8 % 4 is 0, while 15 fails. The
    // subtraction is unsigned because the distance can exceed int64_t, for example from the lowest
    // int64_t to 5. An increment of 1 admits every integer and needs no test.
    if (inc > 1 &&
        (static_cast<uint64_t>(value) - static_cast<uint64_t>(min)) % static_cast<uint64_t>(inc) != 0)
        Raise(OUT_OF_RANGE_EXCEPTION(
            "Value %lld is not the minimum %lld plus a multiple of the increment %lld",
            static_cast<long long>(value), static_cast<long long>(min), static_cast<long long>(inc)));
}

void CIntegerNodeBase::Set(int64_t value, bool verify) {
    CheckWritable();
    if (verify)
        Verify(value);
    WriteInt(value);
}

void CIntegerNodeBase::SetValue(int64_t Value, bool Verify) {
    return LockedNodeCall(*this, [&] { Set(Value, Verify); });
}

int64_t CIntegerNodeBase::GetValue(bool Verify, bool IgnoreCache) {
    return LockedNodeCall(*this, [&] {
        CheckReadable();
        // Verification forces a fresh read, so the value checked does not come from this node's
        // cache.
        int64_t value = ReadInt(IgnoreCache || Verify);
        // The parameter hides the method of the same name, so the call needs this.
        if (Verify)
            this->Verify(value);
        return value;
    });
}

int64_t CIntegerNodeBase::GetMin() {
    return LockedNodeCall(*this, [&] { return EffectiveMin(); });
}
int64_t CIntegerNodeBase::GetMax() {
    return LockedNodeCall(*this, [&] { return EffectiveMax(); });
}
int64_t CIntegerNodeBase::GetInc() {
    return LockedNodeCall(*this, [&] { return m_HasValidValues ? 1 : IncInt(); });
}
ERepresentation CIntegerNodeBase::GetRepresentation() {
    return LockedNodeCall(*this, [&] { return DoRepresentation(); });
}

EIncMode CIntegerNodeBase::GetIncMode() {
    return m_HasValidValues ? listIncrement : fixedIncrement;
}

int64_autovector_t CIntegerNodeBase::GetListOfValidValues(bool bounded) {
    AutoLock lock(m_Map.MapLock());
    // With no value set this returns an empty list, bounded or not. Otherwise bounded drops the
    // values outside the effective limits and keeps the ascending order.
    if (!bounded || !m_HasValidValues)
        return m_ValidValues;
    int64_t min = EffectiveMin(), max = EffectiveMax();
    int64_autovector_t values;
    for (int64_t v : m_ValidValues)
        if (v >= min && v <= max)
            values.push_back(v);
    return values;
}

void CIntegerNodeBase::ImposeMin(int64_t Value) {
    AutoLock lock(m_Map.MapLock());
    // Replaces any earlier imposed minimum; passing the lowest int64_t lifts the restriction.
    m_ImposedMin = Value;
    m_Map.NotifyChanged(*this, false);
}

void CIntegerNodeBase::ImposeMax(int64_t Value) {
    AutoLock lock(m_Map.MapLock());
    // The highest int64_t lifts this restriction in the same way.
    m_ImposedMax = Value;
    m_Map.NotifyChanged(*this, false);
}

std::string CIntegerNodeBase::DoToString(bool verify, bool ignoreCache) {
    int64_t value = ReadInt(ignoreCache || verify);
    if (verify)
        Verify(value);
    // The virtual DoRepresentation lets a node format its value in the style its value node
    // states.
    return FormatInteger(value, DoRepresentation());
}

void CIntegerNodeBase::DoFromString(const std::string& text, bool verify) {
    int64_t value = 0;
    // Text that does not parse is refused before Set, so nothing is written.
    if (!ParseIntegerText(text, value))
        Raise(INVALID_ARGUMENT_EXCEPTION("'%s' is not an integer", text.c_str()));
    Set(value, verify);
}

} // namespace GenApi_3_1::detail
