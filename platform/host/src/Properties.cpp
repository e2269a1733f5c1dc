/*
 * Reads, describes and writes single feature values through the property store, and turns store
 * failures into messages a user can act on. DescribeProperty gathers what a display needs, while
 * ReadValueText and WriteValueText move plain text and first check that the handle is a property.
 * A refused write is explained only after the fact: ThrowWriteFailure queries the property again
 * for its kind, choices, limits and step to find the reason. No state is kept between calls, so
 * each one asks the store afresh.
 */
#include "host/Properties.h"

#include "StoreErrors.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdlib>

namespace zkhost {
namespace prop = zk::prop;

namespace {

// These two codes get a short message of their own instead of the store's text.
constexpr int32_t kReadRefused = ZKPROP_E_NO_READ_RIGHTS;
constexpr int32_t kWriteRefused = ZKPROP_E_NO_WRITE_RIGHTS;

// The kind sits in the low 16 bits of the type, and the mask drops whatever the higher bits hold:
// 0x10002 gives 2. Compare this result, not the raw type, with the ZKPROP_KIND constants.
int32_t KindOf(Handle property) {
    return prop::Type(property) & 0xFFFF;
}

const char* KindName(int32_t kind) {
    switch (kind) {
    case ZKPROP_KIND_INT32:
        return "int";
    case ZKPROP_KIND_INT64:
        return "int64";
    case ZKPROP_KIND_DOUBLE:
        return "double";
    case ZKPROP_KIND_POINTER:
        return "pointer";
    case ZKPROP_KIND_TEXT:
        return "text";
    default:
        return "unknown";
    }
}

// Only these kinds are asked for choices, limits and a step.
bool IsNumeric(int32_t kind) {
    return kind == ZKPROP_KIND_INT32 || kind == ZKPROP_KIND_INT64 || kind == ZKPROP_KIND_DOUBLE;
}

// One value as text: texts whole (binary bytes included), numbers and
// pointers as the store formats them.
std::string ReadOne(Handle property, int32_t kind, int32_t index) {
    if (kind == ZKPROP_KIND_TEXT)
        return prop::ReadString(property, index, prop::kApplication);
    return prop::ReadText(property, index, nullptr, prop::kApplication);
}

// A limit as text when it was set, that is when it is not the extreme the
// store reports for a limit nobody wrote.
std::optional<std::string> ReadLimit(Handle property, int32_t kind, int32_t index) {
    try {
        // Both extremes count as unset, whichever limit is asked for, so a minimum or maximum that
        // really equals one of them is not shown either.
        bool extreme = false;
        if (kind == ZKPROP_KIND_DOUBLE) {
            const double v = prop::ReadDouble(property, index, prop::kApplication);
            extreme = v == DBL_MAX || v == -DBL_MAX;
        } else if (kind == ZKPROP_KIND_INT64) {
            const int64_t v = prop::ReadInt64(property, index, prop::kApplication);
            extreme = v == INT64_MAX || v == INT64_MIN;
        } else {
            // The value is read as 64 bits, but an int32 property reports the 32-bit extremes, so
            // those are the ones to compare with.
            const int64_t v = prop::ReadInt64(property, index, prop::kApplication);
            extreme = v == INT32_MAX || v == INT32_MIN;
        }
        if (extreme)
            return std::nullopt;
        return prop::ReadText(property, index, nullptr, prop::kApplication);
    } catch (const prop::Error&) {
        return std::nullopt; // a limit that cannot be read is not shown
    }
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : separator) + item;
    return out;
}

// Keeps the entry names and drops their values. An empty result means the property has no fixed
// choices, and callers then turn to limits and step.
std::vector<std::string> ChoicesOf(Handle property) {
    std::vector<std::string> choices;
    for (const auto& entry : prop::TranslationTable(property))
        choices.push_back(entry.first);
    return choices;
}

// The step between accepted values when one was set: more than 1 for
// integers, more than 0 for floating-point values.
std::optional<std::string> ReadStep(Handle property, int32_t kind) {
    try {
        if (kind == ZKPROP_KIND_DOUBLE) {
            const double v = prop::ReadDouble(property, ZKPROP_INDEX_STEP, prop::kApplication);
            // The negated test also turns away NaN, which `v <= 0` would let through.
            if (!(v > 0) || v == DBL_MAX)
                return std::nullopt;
        } else {
            const int64_t v = prop::ReadInt64(property, ZKPROP_INDEX_STEP, prop::kApplication);
            // A step of 1 accepts each integer in range, so it tells the user nothing and counts
            // as unset.
            if (v <= 1 || v == INT64_MAX || v == INT32_MAX)
                return std::nullopt;
        }
        return prop::ReadText(property, ZKPROP_INDEX_STEP, nullptr, prop::kApplication);
    } catch (const prop::Error&) {
        return std::nullopt;
    }
}

// Whether `text` is a whole number ("900", "-3", "0x384") or, for
// floating-point properties, any number.
bool IsNumberText(const std::string& text, bool integer) {
    // Without this test an empty text would pass, since strtoll and strtod would leave `end` on
    // its terminating zero.
    if (text.empty())
        return false;
    char* end = nullptr;
    // The conversions set errno on a range error but never reset it, so an old value would make a
    // good number look bad.
    errno = 0;
    if (integer)
        (void)std::strtoll(text.c_str(), &end, 0);
    else
        (void)std::strtod(text.c_str(), &end);
    // The whole text must be consumed: "12px" stops at 'p' and is refused. Base 0 above picks the
    // base from the prefix, so "0x384" is read as 900.
    return end && *end == '\0' && errno == 0;
}

// Throws the host's Error without a store code. Callers run it before their own try block, so a
// list or method is named as such and no value access is attempted.
void RequireProperty(Handle component, const std::string& label) {
    const ComponentType type = TypeOf(component);
    if (type == ComponentType::List)
        throw Error("'" + label + "' is a list, not a feature with a value");
    if (type == ComponentType::Method)
        throw Error("'" + label + "' is a method, not a feature with a value");
    if (type != ComponentType::Property)
        throw Error("'" + label + "' is not a feature with a value");
}

// Why the store refused to write `text`, in the user's terms.
[[noreturn]] void ThrowWriteFailure(Handle property, const std::string& label, const std::string& text,
                                    const prop::Error& e) {
    const std::string head = "'" + label + "' does not accept '" + text + "'";
    int32_t kind = 0;
    std::vector<std::string> choices;
    // A store error during these lookups is swallowed, so that it cannot replace the refusal being
    // explained. The message then just has less detail.
    try {
        kind = KindOf(property);
        if (IsNumeric(kind))
            choices = ChoicesOf(property);
    } catch (const prop::Error&) {
    }
    switch (e.code()) {
    case kWriteRefused:
        throw Error("'" + label + "' is read-only", e.code());
    // The order of the checks matters: choices come first, because an entry name such as "Off" is
    // not a number and would otherwise be answered with "an integer is expected".
    case ZKPROP_E_INVALID_VALUE: {
        if (!choices.empty())
            throw Error(head + ": it is not one of its entries (by name or by value); it takes one of: " +
                            Join(choices, ", "),
                        e.code());
        const bool integer = kind == ZKPROP_KIND_INT32 || kind == ZKPROP_KIND_INT64;
        // Text, pointer and unknown kinds have no number rules to explain and get the general
        // message at the end.
        if (!integer && kind != ZKPROP_KIND_DOUBLE)
            break;
        if (!IsNumberText(text, integer))
            throw Error(head + (integer ? ": an integer is expected" : ": a number is expected"), e.code());
        // A number in range that is refused lies off the increment.
        if (const auto step = ReadStep(property, kind)) {
            // With a minimum of 16 and a step of 4 the message ends in "must be 16 + k x 4";
            // without a known minimum it shows 0 as the start.
            const auto min = ReadLimit(property, kind, ZKPROP_INDEX_MIN);
            throw Error(head + ": " + label + " must be " + min.value_or("0") + " + k x " + *step, e.code());
        }
        break;
    }
    case ZKPROP_E_TOO_LARGE:
        // The limit is named only when ReadLimit yields one; an unset or unreadable limit leaves
        // the general wording below.
        if (const auto max = ReadLimit(property, kind, ZKPROP_INDEX_MAX))
            throw Error(head + ": the maximum is " + *max, e.code());
        throw Error(head + ": the value is too large", e.code());
    case ZKPROP_E_TOO_SMALL:
        if (const auto min = ReadLimit(property, kind, ZKPROP_INDEX_MIN))
            throw Error(head + ": the minimum is " + *min, e.code());
        throw Error(head + ": the value is too small", e.code());
    case ZKPROP_E_INVALID_VALUE_TYPE:
        throw Error("'" + label + "' holds " + KindName(kind) + " values, which cannot be written as text",
                    e.code());
    case ZKPROP_E_INDEX_OUT_OF_BOUNDS:
        throw Error("'" + label + "' holds no value to write", e.code());
    default:
        break;
    }
    // Refusals of the driver's own checks carry the driver's reason.
    throw Error(StoreMessage(head, e.code(), e.what()), e.code());
}

} // namespace

// Name, kind, flags and value count are required: a store error there throws. A failure to read
// the values is only recorded in readError, so a write-only property can still be described.
PropertyInfo DescribeProperty(Handle property) {
    PropertyInfo info;
    try {
        info.name = prop::Name(property);
        const int32_t kind = KindOf(property);
        info.kind = KindName(kind);
        const uint32_t flags = prop::Flags(property);
        info.readable = (flags & ZKPROP_FLAG_READABLE) != 0;
        info.writable = (flags & ZKPROP_FLAG_WRITABLE) != 0;
        info.invisible = (flags & ZKPROP_FLAG_INVISIBLE) != 0;
        if (IsNumeric(kind)) {
            info.choices = ChoicesOf(property);
            // Limits and step are looked up only without choices, because a list of entries
            // already says what is accepted.
            if (info.choices.empty()) {
                info.minimum = ReadLimit(property, kind, ZKPROP_INDEX_MIN);
                info.maximum = ReadLimit(property, kind, ZKPROP_INDEX_MAX);
                info.step = ReadStep(property, kind);
            }
        }
        info.valueCount = prop::ValueCount(property);
        // At most kMaxShownValues values are read, while valueCount keeps the full number so that
        // a display can tell that some are left out.
        const int64_t count = std::min(info.valueCount, kMaxShownValues);
        try {
            for (int64_t i = 0; i < count; ++i)
                info.values.push_back(ReadOne(property, kind, static_cast<int32_t>(i)));
        } catch (const prop::Error& e) {
            // Values read before the failure are dropped, so a result carries either values or an
            // error, never part of both.
            info.values.clear();
            info.readError = e.code() == kReadRefused ? std::string("not readable")
                                                      : StoreMessage("cannot be read", e.code(), e.what());
        }
    } catch (const prop::Error& e) {
        ThrowStoreError("cannot describe a property", e);
    }
    return info;
}

// Unlike DescribeProperty, this reads every value without a cap, and one unreadable value fails
// the whole call. The text is returned unescaped, and a property with no values gives an empty
// string.
std::string ReadValueText(Handle property, const std::string& label) {
    RequireProperty(property, label);
    try {
        const int32_t kind = KindOf(property);
        const int64_t count = prop::ValueCount(property);
        std::vector<std::string> values;
        for (int64_t i = 0; i < count; ++i)
            values.push_back(ReadOne(property, kind, static_cast<int32_t>(i)));
        return Join(values, ", ");
    } catch (const prop::Error& e) {
        if (e.code() == kReadRefused)
            throw Error("'" + label + "' is not readable", e.code());
        ThrowStoreError("cannot read '" + label + "'", e);
    }
}

// Writes only the value at index 0 and leaves parsing and range checks to the store.
void WriteValueText(Handle property, const std::string& label, const std::string& text) {
    RequireProperty(property, label);
    try {
        prop::WriteString(property, text, 0, prop::kApplication);
    } catch (const prop::Error& e) {
        ThrowWriteFailure(property, label, text, e);
    }
}

} // namespace zkhost
