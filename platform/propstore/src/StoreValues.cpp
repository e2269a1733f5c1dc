// Values: reading, converting, validating and writing them, and translation
// tables.
#include "Store.h"

#include "LastError.h"
#include "ValueText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zkprop {
namespace {

// Moves values between callers' buffers and properties guarded by one mutex. An incoming value
// passes Convert, then Validate unless it is a limit, and is stored only after that. A single
// number may take the shorter path of TryWriteOwnNumber, which leaves everything unchanged when it
// hands over to WriteCollecting. Writes gather changed calls under the lock, and RunChanged gets
// them at the end. Negative indexes address limits. A property without own data shows its base's,
// so OwnData comes before a store, and a property is looked up again after callbacks may have run.
std::string NameOf(const Node* n) {
    return n && n->name ? *n->name : std::string();
}

bool IsIntegerKind(int32_t kind) {
    return kind == ZKPROP_KIND_INT32 || kind == ZKPROP_KIND_INT64;
}
bool IsNumericKind(int32_t kind) {
    return IsIntegerKind(kind) || kind == ZKPROP_KIND_DOUBLE;
}

int32_t TooLarge(const Property* p, const std::string& value) {
    return Fail(ZKPROP_E_TOO_LARGE, "Value " + value + " is too large for property '" + NameOf(p) + "'");
}
int32_t TooSmall(const Property* p, const std::string& value) {
    return Fail(ZKPROP_E_TOO_SMALL, "Value " + value + " is too small for property '" + NameOf(p) + "'");
}
// The kind in the message is the one the caller used, not the property's own.
int32_t WrongKind(const Property* p, int32_t kind) {
    return Failf(ZKPROP_E_INVALID_VALUE_TYPE, "Property '%s' does not support this value type (%d)",
                 NameOf(p).c_str(), kind);
}

// An integer into a property kind of 1 or 5.
int32_t IntegerInto(const Property* p, int64_t v, zkPropSlot& out) {
    // Integer kinds share the 64-bit member, so the 32-bit range has to be enforced here. For
    // example 2147483648 is refused for an INT32 property, while an INT64 property takes it
    // unchanged.
    if (p->kind == ZKPROP_KIND_INT32 && v > INT32_MAX)
        return TooLarge(p, std::to_string(v));
    if (p->kind == ZKPROP_KIND_INT32 && v < INT32_MIN)
        return TooSmall(p, std::to_string(v));
    out.i64 = v;
    return 0;
}

// Accepts a double only if it is a whole number. 2.5 and NaN are invalid values, while an infinity
// passes this first test on purpose and is reported by the range tests below as too large or too
// small. 3e9 passes everything here and is then refused by IntegerInto if the property is INT32.
int32_t DoubleIntoInteger(const Property* p, double d, zkPropSlot& out) {
    if (std::isnan(d) || (std::isfinite(d) && d != std::floor(d)))
        return Fail(ZKPROP_E_INVALID_VALUE, "Value " + ShortestDouble(d) +
                                                " is not an integer as property '" + NameOf(p) + "' needs");
    // The constant is 2^63 as a double. The upper test includes it because the largest int64 is
    // 2^63 - 1, the lower test excludes it because -2^63 itself fits. Casting a double outside
    // this range would be undefined, so both tests must stay ahead of the cast.
    if (d >= 9.2233720368547758e18)
        return TooLarge(p, ShortestDouble(d));
    if (d < -9.2233720368547758e18)
        return TooSmall(p, ShortestDouble(d));
    return IntegerInto(p, static_cast<int64_t>(d), out);
}

// One incoming value in the property's kind.
struct Incoming {
    // Holds numbers and pointers. For a text property it stays zero and only the text below is
    // filled.
    zkPropSlot num{};
    std::string text;
};

// Turns text into a number for a property of a numeric kind. The translation table is asked first,
// so an entry's text wins even when it would also parse as a number: with an entry "10" standing
// for 3, the text "10" stores 3. Without a match the text is parsed by the property's kind, and a
// parsed integer still passes the 32-bit range check.
int32_t ParseTextInto(const Property* p, const PropData& d, const std::string& text, zkPropSlot& out) {
    for (const TableEntry& e : d.table)
        if (*e.text == text) {
            out = e.value;
            return 0;
        }
    if (p->kind == ZKPROP_KIND_DOUBLE) {
        double v = 0;
        switch (ParseDouble(text, v)) {
        case ParseResult::Ok:
            out.d = v;
            return 0;
        case ParseResult::TooLarge:
            return TooLarge(p, text);
        case ParseResult::TooSmall:
            return TooSmall(p, text);
        default:
            break;
        }
    } else {
        int64_t v = 0;
        // A text that is no IPv4 address falls through to the ordinary integer parser, so plain
        // numbers remain accepted for this representation.
        if (p->attr.representation == 6 && ParseIPv4(text, v))
            return IntegerInto(p, v, out);
        switch (ParseInteger(text, v)) {
        case ParseResult::Ok:
            return IntegerInto(p, v, out);
        case ParseResult::TooLarge:
            return TooLarge(p, text);
        case ParseResult::TooSmall:
            return TooSmall(p, text);
        default:
            break;
        }
    }
    return Fail(ZKPROP_E_INVALID_VALUE,
                "'" + text + "' is not a valid value for property '" + NameOf(p) + "'");
}

// Brings one value of the caller's kind into the property's kind and writes nothing to the
// property. Text and pointer properties take only their own kind; numeric ones take the integer
// kinds, handles, doubles and text. Limits are not looked at here: that is Validate's part, and
// callers skip it when the value is itself a limit.
int32_t Convert(const Property* p, const PropData& d, int32_t kind, const zkPropSlot& in, const char* text,
                size_t length, Incoming& out) {
    switch (p->kind) {
    case ZKPROP_KIND_TEXT:
        if (kind != ZKPROP_KIND_TEXT)
            return WrongKind(p, kind);
        // A null text leaves the result empty, so null is stored as an empty string. The length is
        // taken as given, which lets a text contain zero bytes.
        if (text)
            out.text.assign(text, length);
        return 0;
    case ZKPROP_KIND_POINTER:
        if (kind != ZKPROP_KIND_POINTER)
            return WrongKind(p, kind);
        out.num.p = in.p;
        return 0;
    default:
        break;
    }
    const bool toDouble = p->kind == ZKPROP_KIND_DOUBLE;
    switch (kind) {
    case ZKPROP_KIND_INT32:
    case ZKPROP_KIND_INT64:
    case ZKPROP_KIND_HANDLE: {
        // The member read must match the kind: a handle is widened as an unsigned number, so
        // 4294967295 stays positive and is then too large for an INT32 property instead of turning
        // into -1.
        const int64_t v = kind == ZKPROP_KIND_INT32 ? in.i32 : kind == ZKPROP_KIND_HANDLE ? in.h : in.i64;
        if (toDouble) {
            // Integers beyond 2^53 may be rounded here, since a double has 53 bits of precision;
            // this is not reported.
            out.num.d = static_cast<double>(v);
            return 0;
        }
        return IntegerInto(p, v, out.num);
    }
    case ZKPROP_KIND_DOUBLE:
        if (toDouble) {
            out.num.d = in.d;
            return 0;
        }
        return DoubleIntoInteger(p, in.d, out.num);
    case ZKPROP_KIND_TEXT:
        // A null text is parsed as an empty one. The table is still searched first, so an entry
        // with an empty text can match it.
        return ParseTextInto(p, d, text ? std::string(text, length) : std::string(), out.num);
    default:
        return WrongKind(p, kind);
    }
}

std::string NumberText(int32_t kind, const zkPropSlot& s) {
    return kind == ZKPROP_KIND_DOUBLE ? ShortestDouble(s.d) : std::to_string(s.i64);
}

// Limits and translation table of values at index 0 and up.
int32_t Validate(const Property* p, const PropData& d, const zkPropSlot& v) {
    if (!IsNumericKind(p->kind))
        return 0;
    // Both integer kinds are compared through the 64-bit member, as IntegerInto stored them.
    const bool isDouble = p->kind == ZKPROP_KIND_DOUBLE;
    const Limits& l = d.limits;
    // NaN lies inside no range: a limited value refuses it.
    if (isDouble && (l.set & 3) != 0 && std::isnan(v.d))
        return Fail(ZKPROP_E_INVALID_VALUE,
                    "Value nan is outside the limits of property '" + NameOf(p) + "'");
    if (l.set & 1) { // maximum
        // The limits themselves are allowed: with a maximum of 10, the value 10 passes and 11 is
        // too large.
        if (isDouble ? v.d > l.num[0].d : v.i64 > l.num[0].i64)
            return TooLarge(p, NumberText(p->kind, v));
    }
    if (l.set & 2) { // minimum
        if (isDouble ? v.d < l.num[1].d : v.i64 < l.num[1].i64)
            return TooSmall(p, NumberText(p->kind, v));
    }
    // A table that is not empty also acts as the list of permitted values. With entries for 1 and
    // 2, the value 3 is refused even where the limits allow it. NaN equals no entry, so a table
    // refuses it as well.
    if (!d.table.empty()) {
        const bool found = std::any_of(d.table.begin(), d.table.end(), [&](const TableEntry& e) {
            return isDouble ? e.value.d == v.d : e.value.i64 == v.i64;
        });
        if (!found)
            return Fail(ZKPROP_E_INVALID_VALUE, "Value " + NumberText(p->kind, v) +
                                                    " is not in the translation table of property '" +
                                                    NameOf(p) + "'");
    }
    return 0;
}

// A limit that was never written reads as the kind's extreme.
zkPropSlot LimitOrExtreme(const Property* p, const PropData& d, int32_t index) {
    // Maps index -1 to slot 0, -2 to slot 1 and so on, the same mapping WriteLocked uses when it
    // stores a limit. The caller must have checked that the index lies between -4 and -1.
    const int i = -index - 1;
    if (d.limits.set & (1 << i))
        return d.limits.num[i];
    // Indexes other than the maximum and the minimum have no extreme and give this zero slot when
    // never written.
    zkPropSlot s{};
    const bool isDouble = p->kind == ZKPROP_KIND_DOUBLE;
    const bool is32 = p->kind == ZKPROP_KIND_INT32;
    if (index == ZKPROP_INDEX_MAX) {
        if (isDouble)
            s.d = 1.7976931348623157e308;
        else
            s.i64 = is32 ? INT32_MAX : INT64_MAX;
    } else if (index == ZKPROP_INDEX_MIN) {
        if (isDouble)
            s.d = -1.7976931348623157e308;
        else
            s.i64 = is32 ? INT32_MIN : INT64_MIN;
    }
    return s;
}

// One stored value out in the requested kind.
int32_t ConvertOut(const Property* p, const zkPropSlot& stored, const Text* text, int32_t kind,
                   zkPropSlot& out) {
    switch (p->kind) {
    case ZKPROP_KIND_TEXT:
        if (kind != ZKPROP_KIND_TEXT)
            return WrongKind(p, kind);
        // Hands out a pointer into the stored text, not a copy, so the text object must live as
        // long as the caller reads it. A missing text reads as an empty string, never as null.
        out.s = text && *text ? (*text)->c_str() : "";
        return 0;
    case ZKPROP_KIND_POINTER:
        if (kind != ZKPROP_KIND_POINTER)
            return WrongKind(p, kind);
        out.p = stored.p;
        return 0;
    case ZKPROP_KIND_DOUBLE: {
        if (kind == ZKPROP_KIND_DOUBLE) {
            out.d = stored.d;
            return 0;
        }
        if (kind != ZKPROP_KIND_INT32 && kind != ZKPROP_KIND_INT64 && kind != ZKPROP_KIND_HANDLE)
            return WrongKind(p, kind);
        const double d = stored.d;
        // Reading never rounds: a stored 2.5 asked for as an integer is an error. An infinity gets
        // past this line and is caught by the range tests that follow.
        if (std::isnan(d) || (std::isfinite(d) && d != std::floor(d)))
            return Fail(ZKPROP_E_INVALID_VALUE,
                        "Value " + ShortestDouble(d) + " of property '" + NameOf(p) + "' is not an integer");
        // Bounds of the requested kind, not of the property. The 64-bit ones stay a little inside
        // the int64 range, which keeps the cast below defined without depending on how the exact
        // limit rounds as a double.
        const double hi = kind == ZKPROP_KIND_INT32    ? 2147483647.0
                          : kind == ZKPROP_KIND_HANDLE ? 4294967295.0
                                                       : 9.2e18;
        const double lo = kind == ZKPROP_KIND_INT32    ? -2147483648.0
                          : kind == ZKPROP_KIND_HANDLE ? 0.0
                                                       : -9.2e18;
        if (d > hi)
            return TooLarge(p, ShortestDouble(d));
        if (d < lo)
            return TooSmall(p, ShortestDouble(d));
        out.i64 = static_cast<int64_t>(d);
        // The 64-bit member was written first, so the handle is stored again through its own
        // member for the caller to read.
        if (kind == ZKPROP_KIND_HANDLE)
            out.h = static_cast<uint32_t>(out.i64);
        return 0;
    }
    default: {
        // Integer properties keep their value in the 64-bit member whatever their kind, so the
        // requested kind alone decides which range matters. A stored -1 reads as INT32 but is too
        // small for a handle.
        const int64_t v = stored.i64;
        switch (kind) {
        case ZKPROP_KIND_INT32:
            if (v > INT32_MAX)
                return TooLarge(p, std::to_string(v));
            if (v < INT32_MIN)
                return TooSmall(p, std::to_string(v));
            out.i64 = v;
            return 0;
        case ZKPROP_KIND_INT64:
            out.i64 = v;
            return 0;
        case ZKPROP_KIND_HANDLE:
            if (v > UINT32_MAX)
                return TooLarge(p, std::to_string(v));
            if (v < 0)
                return TooSmall(p, std::to_string(v));
            // Clears the whole 64-bit member before the narrower handle is set, so that no
            // undefined bits remain beside it.
            out.i64 = 0;
            out.h = static_cast<uint32_t>(v);
            return 0;
        case ZKPROP_KIND_DOUBLE:
            out.d = static_cast<double>(v);
            return 0;
        default:
            return WrongKind(p, kind);
        }
    }
    }
}

// n values from index on must lie within count. Compared as n > count - index:
// a caller's n near INT64_MAX would make index + n wrap and pass.
// The reports are kept out of line, so that the checks on every access stay
// a few instructions.
[[gnu::cold, gnu::noinline]] int32_t IndexOutOfBounds(const Property* p, int32_t index, int64_t n,
                                                      int64_t count) {
    return Failf(ZKPROP_E_INDEX_OUT_OF_BOUNDS,
                 "Value index %d (%lld value(s)) out of bounds for property '%s' with %lld value(s)", index,
                 static_cast<long long>(n), NameOf(p).c_str(), static_cast<long long>(count));
}

[[gnu::cold, gnu::noinline]] int32_t CountOutOfRange(const Property* p, int32_t index, int64_t n) {
    return Failf(ZKPROP_E_INVALID_INPUT,
                 "Value count of %lld value(s) from index %d out of range for property '%s'",
                 static_cast<long long>(n), index, NameOf(p).c_str());
}

inline int32_t CheckIndex(const Property* p, int32_t index, int64_t n, int64_t count) {
    // Negative indexes down to -4 name single limits, so they take at most one value. For real
    // indexes with a count of 5, index 3 with n = 2 passes and n = 3 fails; index 5 passes only
    // with n = 0. The test of index against count comes first so that the subtraction cannot go
    // negative.
    if (index < -4 || (index < 0 && n > 1) || (index >= 0 && (index > count || n > count - index)))
        return IndexOutOfBounds(p, index, n, count);
    return 0;
}

// A write of n values at index: within the values there are, or, where the
// count follows the data, within the most values a property may hold.
inline int32_t CheckWriteRange(Property* p, int32_t index, int64_t n) {
    // Limits are never subject to the growing count, so a negative index goes through the ordinary
    // check even when the flag is set.
    const bool follows = (p->flags & ZKPROP_FLAG_COUNT_FOLLOWS_DATA) != 0 && index >= 0;
    if (!follows)
        return CheckIndex(p, index, n, p->Count());
    // The current count plays no part here: such a write may start beyond the last value, and
    // WriteLocked resizes to index + n. The bound also keeps that sum from overflowing.
    if (index > kMaxValueCount || n > kMaxValueCount - index)
        return CountOutOfRange(p, index, n);
    return 0;
}

int32_t NoReadRights(const Node* n) {
    return Fail(ZKPROP_E_NO_READ_RIGHTS, "No read rights for component '" + NameOf(n) + "'");
}
int32_t NoWriteRights(const Node* n) {
    return Fail(ZKPROP_E_NO_WRITE_RIGHTS, "No write rights for component '" + NameOf(n) + "'");
}

// The fast write's conversion: one number into the property's kind, exactly
// as Convert makes it, or false wherever Convert would refuse it (the
// general path then reports it).
inline bool QuietNumber(int32_t propKind, int32_t kind, const zkPropSlot& in, zkPropSlot& out) {
    // Expects a property kind other than text, which TryWriteOwnNumber rules out beforehand. A
    // text kind here would run on into the integer branch at the end.
    if (propKind == ZKPROP_KIND_POINTER) {
        if (kind != ZKPROP_KIND_POINTER)
            return false;
        out.p = in.p;
        return true;
    }
    int64_t v = 0;
    switch (kind) {
    case ZKPROP_KIND_INT32:
        v = in.i32;
        break;
    case ZKPROP_KIND_INT64:
        v = in.i64;
        break;
    case ZKPROP_KIND_HANDLE:
        v = in.h;
        break;
    case ZKPROP_KIND_DOUBLE: {
        if (propKind == ZKPROP_KIND_DOUBLE) {
            out.d = in.d;
            return true;
        }
        const double d = in.d;
        // Also false for NaN and the infinities.
        if (!(d == std::floor(d)) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
            return false;
        v = static_cast<int64_t>(d);
        break;
    }
    default:
        return false;
    }
    if (propKind == ZKPROP_KIND_DOUBLE) {
        out.d = static_cast<double>(v);
        return true;
    }
    if (propKind == ZKPROP_KIND_INT32 && (v > INT32_MAX || v < INT32_MIN))
        return false;
    out.i64 = v;
    return true;
}

// Validate without its reports: true where Validate accepts the value.
inline bool QuietValid(int32_t propKind, const PropData& d, const zkPropSlot& v) {
    // Has to accept and refuse exactly what Validate does. If a rule is added to one and not to
    // the other, a single number would be judged differently from the same number in a longer
    // buffer.
    if (!IsNumericKind(propKind))
        return true;
    const Limits& l = d.limits;
    if (propKind == ZKPROP_KIND_DOUBLE) {
        if ((l.set & 3) != 0 && std::isnan(v.d))
            return false;
        if (((l.set & 1) && v.d > l.num[0].d) || ((l.set & 2) && v.d < l.num[1].d))
            return false;
        if (!d.table.empty())
            return std::any_of(d.table.begin(), d.table.end(),
                               [&](const TableEntry& e) { return e.value.d == v.d; });
        return true;
    }
    if (((l.set & 1) && v.i64 > l.num[0].i64) || ((l.set & 2) && v.i64 < l.num[1].i64))
        return false;
    if (!d.table.empty())
        return std::any_of(d.table.begin(), d.table.end(),
                           [&](const TableEntry& e) { return e.value.i64 == v.i64; });
    return true;
}

} // namespace

int32_t Store::SetValueCount(Property* prop, int64_t count) {
    // Checked before the comparison and before OwnData, so a refused count leaves the property as
    // it was.
    if (count < 0 || count > kMaxValueCount)
        return Failf(ZKPROP_E_INVALID_INPUT, "Value count %lld out of range for property '%s'",
                     static_cast<long long>(count), NameOf(prop).c_str());
    // An unchanged count returns before OwnData, so a derived property goes on showing its base's
    // values.
    if (count == prop->Count())
        return 0;
    OwnData(prop);
    PropData& d = *prop->own;
    // Texts that fall off the end are handed to Retire before Resize drops them. Going from 5
    // values to 3 retires those at indexes 3 and 4; when the count grows, the loop does not run.
    if (prop->kind == ZKPROP_KIND_TEXT)
        for (size_t i = static_cast<size_t>(count); i < d.texts.size(); ++i)
            Retire(std::move(d.texts[i]));
    d.Resize(prop->kind, count);
    CountChange(prop);
    return 0;
}

// Works in two passes: the first converts and checks the values into a temporary list, the second
// stores them. A bad value anywhere in the buffer therefore leaves the property untouched. It
// takes no lock and counts no change itself; it only sets changed, and the caller must start with
// it false because it is never cleared here.
int32_t Store::WriteLocked(Property* prop, const zkPropValueBuffer* values, int32_t index, int32_t mode,
                           const zkPropValue* extra, int32_t extraCount, bool& changed) {
    const int64_t n = values->count;
    if (n < 0 || (n > 0 && !values->slots))
        return Fail(ZKPROP_E_INVALID_INPUT, "WriteValues: invalid value buffer");
    if (mode != ZKPROP_WRITE_PLAIN && mode != ZKPROP_WRITE_WITH_LENGTH)
        return Failf(ZKPROP_E_INVALID_INPUT, "WriteValues: mode %d (1 plain, 2 with byte counts)", mode);
    // Byte counts come one per value in extra, so their number must equal n exactly, and only text
    // has a byte count at all.
    if (mode == ZKPROP_WRITE_WITH_LENGTH &&
        (values->kind != ZKPROP_KIND_TEXT || extraCount != n || (n && !extra)))
        return Fail(ZKPROP_E_INVALID_INPUT, "WriteValues: mode 2 needs one byte count per text value");
    // The same condition as in CheckWriteRange; the two must agree, or a range accepted there
    // would not be matched by the resize below.
    const bool follows = (prop->flags & ZKPROP_FLAG_COUNT_FOLLOWS_DATA) != 0 && index >= 0;
    const int64_t count = prop->Count();
    if (int32_t rc = CheckWriteRange(prop, index, n))
        return rc;
    // Without values there is nothing to store, but where the count follows the data an empty
    // write at index 2 still means "two values remain" and must reach the resize.
    if (n == 0 && !follows)
        return 0;

    // Everything is converted and checked before anything changes.
    const PropData& current = prop->Data();
    // A single value, as in each item of a value list, uses this local object and spares a heap
    // allocation; the list is sized only for two values or more.
    Incoming single;
    std::vector<Incoming> many(n > 1 ? static_cast<size_t>(n) : 0);
    Incoming* incoming = n > 1 ? many.data() : &single;
    for (int64_t i = 0; i < n; ++i) {
        const zkPropSlot& in = values->slots[i];
        const char* text = values->kind == ZKPROP_KIND_TEXT ? in.s : nullptr;
        size_t length = 0;
        if (values->kind == ZKPROP_KIND_TEXT) {
            if (mode == ZKPROP_WRITE_WITH_LENGTH) {
                // Any kind other than INT32 is read as a 64-bit byte count. A count of zero is
                // valid with a null text, a positive one is not.
                const int64_t l = extra[i].kind == ZKPROP_KIND_INT32 ? extra[i].v.i32 : extra[i].v.i64;
                if (l < 0 || (l > 0 && !text))
                    return Fail(ZKPROP_E_INVALID_INPUT, "WriteValues: invalid byte count");
                length = static_cast<size_t>(l);
            } else {
                length = text ? std::strlen(text) : 0;
            }
        }
        // The data judged against may belong to the base, since nothing has been copied yet. The
        // table also applies when a limit is written as text, so a maximum can be given by an
        // entry's text.
        if (int32_t rc = Convert(prop, current, values->kind, in, text, length, incoming[size_t(i)]))
            return rc;
        // A new limit is not measured against the old limits or the table; otherwise a maximum
        // could never be raised.
        if (index >= 0)
            if (int32_t rc = Validate(prop, current, incoming[size_t(i)].num))
                return rc;
    }

    // From here on nothing returns an error. A derived property takes its own copy even if the
    // values turn out equal, and thus stops showing its base. The reference taken earlier must not
    // be used after this; the new one is fetched below.
    OwnData(prop);
    PropData& d = *prop->own;
    // The new end is index + n, whether that is shorter or longer. Writing 2 values at index 1 of
    // 5 leaves 3: the texts at indexes 3 and 4 are retired, then the list is cut.
    if (follows && index + n != count) {
        changed = true;
        if (prop->kind == ZKPROP_KIND_TEXT)
            for (size_t i = static_cast<size_t>(index + n); i < d.texts.size(); ++i)
                Retire(std::move(d.texts[i]));
        d.Resize(prop->kind, index + n);
    }
    for (int64_t i = 0; i < n; ++i) {
        Incoming& v = incoming[size_t(i)];
        if (index >= 0) {
            const size_t at = static_cast<size_t>(index + i);
            if (prop->kind == ZKPROP_KIND_TEXT) {
                // An equal text keeps its existing object, so nothing is retired and no change is
                // reported.
                if (*d.texts[at] != v.text) {
                    changed = true;
                    Retire(std::move(d.texts[at]));
                    d.texts[at] = MakeText(std::move(v.text));
                }
            } else if (std::memcmp(&d.nums[at], &v.num, sizeof(zkPropSlot)) != 0) {
                changed = true;
                d.nums[at] = v.num;
            }
        } else {
            // Index -1 gives slot 0 and bit 1, read by Validate as the maximum; -2 gives slot 1
            // and bit 2, the minimum. The bit must be set along with the slot, since without it
            // the limit counts as never written. Unlike a value, a limit reports a change even
            // when it is written again unchanged.
            const int l = -index - 1;
            changed = true;
            d.limits.set |= static_cast<uint8_t>(1 << l);
            if (prop->kind == ZKPROP_KIND_TEXT) {
                Retire(std::move(d.limits.text[l]));
                d.limits.text[l] = MakeText(std::move(v.text));
            } else {
                d.limits.num[l] = v.num;
            }
        }
    }
    return 0;
}

int32_t Store::ReadValues(uint32_t h, zkPropValueBuffer* values, int32_t index, int32_t access) {
    if (!values || values->count < 0 || (values->count > 0 && !values->slots))
        return Fail(ZKPROP_E_INVALID_INPUT, "ReadValues: invalid value buffer");
    // A unique_lock rather than a guard, because the refresh step may release it while callbacks
    // run.
    std::unique_lock<StoreMutex> lock(mutex_);
    Property* prop = nullptr;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    if (access == ZKPROP_ACCESS_APPLICATION && !(prop->flags & ZKPROP_FLAG_READABLE))
        return NoReadRights(prop);
    // The values are refreshed for a value index, the information such as limits for a negative
    // one.
    if (int32_t rc = RefreshBeforeUse(lock, h, index >= 0, index < 0))
        return rc;
    // The callbacks of the refresh may have removed the property while the lock was free, so the
    // pointer from before must not be used.
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    const int64_t n = values->count;
    // Checked only now because a refresh can change the number of values.
    if (int32_t rc = CheckIndex(prop, index, n, prop->Count()))
        return rc;
    PropData& d = prop->Data();
    for (int64_t i = 0; i < n; ++i) {
        const Text* text = nullptr;
        zkPropSlot stored{};
        if (index >= 0) {
            const size_t at = static_cast<size_t>(index + i);
            if (prop->kind == ZKPROP_KIND_TEXT)
                text = &d.texts[at];
            else
                stored = d.nums[at];
        } else if (prop->kind == ZKPROP_KIND_TEXT) {
            text = &d.limits.text[-index - 1];
        } else {
            stored = LimitOrExtreme(prop, d, index);
        }
        zkPropSlot out{};
        // A value that does not fit the requested kind ends the read. Slots before it have been
        // filled by then; this one and the later ones keep what the caller had there.
        if (int32_t rc = ConvertOut(prop, stored, text, values->kind, out))
            return rc;
        values->slots[i] = out;
    }
    return 0;
}

int32_t Store::WriteValues(uint32_t h, const zkPropValueBuffer* values, int32_t index, int32_t mode,
                           const zkPropValue* extra, int32_t extraCount, int32_t access) {
    if (!values)
        return Fail(ZKPROP_E_INVALID_INPUT, "WriteValues: null value buffer");
    std::unique_lock<StoreMutex> lock(mutex_);
    std::vector<ChangedCall> calls;
    // The order of these tests matters: the slot may be looked at only once count and slots are
    // known to be good. A false from the short path is no error, it only means that the general
    // path has to do the work and report any failure.
    if (values->count != 1 || !values->slots || mode != ZKPROP_WRITE_PLAIN ||
        !TryWriteOwnNumber(h, values->kind, values->slots[0], index, access, calls))
        if (int32_t rc = WriteCollecting(lock, h, values, index, mode, extra, extraCount, access, calls))
            return rc;
    // Reached only after a successful write, with the lock still held and handed on.
    return RunChanged(lock, calls);
}

bool Store::TryWriteOwnNumber(uint32_t h, int32_t kind, const zkPropSlot& in, int32_t index, int32_t access,
                              std::vector<ChangedCall>& calls) {
    // What WriteCollecting does for such a write, without its general steps:
    // no callback can run, nothing is resized and no text is made.
    Node* n = Resolve(h);
    // Each return of false in this method comes before its first change, which is what lets the
    // callers start over with WriteCollecting. New conditions belong above the lines that clear
    // infoStale.
    if (!n || !n->IsProperty() || index < 0)
        return false;
    // Callbacks run only where a refresh is due (the information is out of
    // date) or a validator is attached; read callbacks have no say in writes.
    if (!n->callbacks.empty() && (n->infoStale || HasValidator(n)))
        return false;
    auto* prop = static_cast<Property*>(n);
    // Missing rights are not reported here; WriteCollecting meets the same condition and produces
    // the message.
    if (access == ZKPROP_ACCESS_APPLICATION && !(prop->flags & ZKPROP_FLAG_WRITABLE))
        return false;
    // A derived property that shows its base's values judges the value by
    // them and takes a copy of them before it stores it; the refresh step
    // would ask the base's refresh callbacks where the base is out of date.
    Property* holder = prop->own ? prop : prop->Holder();
    if (!holder->own || (holder != prop && !holder->callbacks.empty() && holder->infoStale))
        return false;
    const PropData& current = *holder->own;
    const size_t at = static_cast<size_t>(index);
    // Bounds come from the holder, whose values the property shows. The index was found
    // non-negative above, so the conversion to size_t is sound.
    if (prop->kind == ZKPROP_KIND_TEXT || at >= current.nums.size())
        return false;
    // A count that follows the data would change unless this is the last value.
    if ((prop->flags & ZKPROP_FLAG_COUNT_FOLLOWS_DATA) && at + 1 != current.nums.size())
        return false;
    zkPropSlot v{};
    if (!QuietNumber(prop->kind, kind, in, v) || !QuietValid(prop->kind, current, v))
        return false;
    // The refresh step of components without callbacks: their information
    // counts as read. Written only when it changes, so that other cores keep
    // their copy of the node.
    if (prop->infoStale)
        prop->infoStale = false;
    // The base's information is marked as read before the copy is taken. The copy then makes prop
    // its own holder, and the holder's data must not be used as the target after this.
    if (holder != prop) {
        if (holder->infoStale)
            holder->infoStale = false;
        OwnData(prop);
    }
    // Fetched after OwnData, because only then does a derived property have data of its own to
    // change.
    PropData& d = *prop->own;
    zkPropSlot& slot = d.nums[at];
    // Compares bytes, not numbers, as WriteLocked does: 0.0 over -0.0 counts as a change, while
    // the same NaN written again does not.
    const bool changed = std::memcmp(&slot, &v, sizeof(zkPropSlot)) != 0;
    if (changed)
        slot = v;
    // One walk up the lists does what CountChange and CollectChanged's first
    // look would do apart: count the change, and see whether any changed
    // method is bound on the way; the same for the derived properties that
    // show the value. Only then are changed methods collected.
    bool bound = WalkUp(prop, changed);
    // The inheritors are walked even when bound is already true, since the walk also marks their
    // change.
    if (!prop->inheritors.empty())
        bound |= WalkShown(prop, changed);
    // Done even when the value stayed the same, like the general path, which does not look at
    // changed here either.
    if (!prop->selected.empty())
        CollectSelected(prop);
    if (bound)
        CollectChanged(prop, calls);
    return true;
}

// Goes from the node to the topmost owner and tells whether any component on the way has a changed
// method. With count set it marks components as pending until it meets one already marked, which
// relies on everything above that one being marked too. If the node's owner is pending already,
// only the node gets marked, and the owner and those above it are just looked at.
bool Store::WalkUp(Node* node, bool count) {
    bool bound = false;
    Node* up = node;
    // The change is marked up to the first component marked already; the
    // rest of the way is only read.
    if (count)
        for (; up && !up->pending; up = up->owner) {
            up->pending = true;
            bound |= up->changedMethod != kInvalid;
        }
    for (; up; up = up->owner)
        bound |= up->changedMethod != kInvalid;
    return bound;
}

// Visits the derived properties that show prop's value, at any depth. One with own data is skipped
// along with everything below it, because those show its data and not prop's. The |= evaluates its
// right side each time; a short-circuiting || would leave later inheritors unmarked once a method
// had been found.
bool Store::WalkShown(Property* prop, bool count) {
    bool bound = false;
    for (Property* inheritor : prop->inheritors)
        if (!inheritor->own) {
            bound |= WalkUp(inheritor, count);
            bound |= WalkShown(inheritor, count);
        }
    return bound;
}

bool Store::HasValidator(const Node* n) const {
    for (uint32_t id : n->callbacks) {
        // An id without a registration is passed over and does not count as a validator.
        const auto it = registrations_.find(id);
        if (it != registrations_.end() && it->second->kind == ZKPROP_CALLBACK_VALIDATE)
            return true;
    }
    return false;
}

void Store::CountValueChange(Property* prop) {
    // The written property and every derived one that shows its value.
    CountChange(prop);
    if (!prop->inheritors.empty())
        CountShownChange(prop);
}

void Store::CountShownChange(Property* prop) {
    // Depth first: the order of the counts does not matter, and no list of
    // them is needed.
    for (Property* inheritor : prop->inheritors)
        if (!inheritor->own) {
            CountChange(inheritor);
            CountShownChange(inheritor);
        }
}

// Writes the items in order and stops at the first failure without undoing earlier ones. With
// three items of which the second fails, written becomes 1, the first stays stored, and the third
// is never tried. The lock may be released between the steps of an item when callbacks run, so
// other threads can see the list half written.
int32_t Store::WriteValueList(const zkPropWriteItem* items, int32_t count, int32_t* written, int32_t access) {
    if (count < 0 || (count > 0 && !items))
        return Fail(ZKPROP_E_INVALID_INPUT, "WriteValueList: invalid item list");
    std::unique_lock<StoreMutex> lock(mutex_);
    std::vector<ChangedCall> calls;
    int32_t status = 0;
    int32_t done = 0;
    for (; done < count; ++done) {
        const zkPropWriteItem& item = items[done];
        if (TryWriteOwnNumber(item.handle, item.value.kind, item.value.v, item.index, access, calls))
            continue;
        // The buffer needs a slot it can point to without const, so the item's value is copied
        // into a local one.
        zkPropSlot slot = item.value.v;
        const zkPropValueBuffer buffer{item.value.kind, 0, 1, &slot};
        status = WriteCollecting(lock, item.handle, &buffer, item.index, 1, nullptr, 0, access, calls);
        if (status != 0)
            break;
    }
    // On failure this is also the index of the failing item. It is set before the changed methods
    // run, so their outcome does not alter it.
    if (written)
        *written = done;
    // Runs even after a failed item, because the items before it were stored and their changed
    // methods are still due. The write's own error takes precedence over one from these methods.
    const int32_t changed = RunChanged(lock, calls);
    return status != 0 ? status : changed;
}

// The general write: rights, refresh, range, validators, store, then the bookkeeping of changes.
// Calls are added only at the very end, so a failed write leaves the caller's list as it was. The
// caller must hold the lock, which may be released and taken again on the way.
int32_t Store::WriteCollecting(std::unique_lock<StoreMutex>& lock, uint32_t h,
                               const zkPropValueBuffer* values, int32_t index, int32_t mode,
                               const zkPropValue* extra, int32_t extraCount, int32_t access,
                               std::vector<ChangedCall>& calls) {
    Property* prop = nullptr;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    // Rights come first so that a caller without them cannot set off refresh or validation
    // callbacks.
    if (access == ZKPROP_ACCESS_APPLICATION && !(prop->flags & ZKPROP_FLAG_WRITABLE))
        return NoWriteRights(prop);
    // Limits and table must be current before they judge the value. Only a
    // callback run (the lock released meanwhile) can have removed the
    // property.
    bool ranCallbacks = false;
    if (int32_t rc = RefreshBeforeUse(lock, h, false, true, &ranCallbacks))
        return rc;
    if (ranCallbacks)
        if (int32_t rc = FindProperty(h, prop))
            return rc;
    // The range is checked before validators see the values they would copy.
    if (values->count >= 0)
        if (int32_t rc = CheckWriteRange(prop, index, values->count))
            return rc;
    // Validators judge values, not limits. A negative count skips this block too and is reported
    // by WriteLocked, which checks the buffer itself.
    if (index >= 0 && values->count >= 0) {
        std::vector<CallbackCall> validators;
        CollectCallbacks(prop, ZKPROP_CALLBACK_VALIDATE, validators);
        if (!validators.empty()) {
            if (values->count > 0 && !values->slots)
                return Fail(ZKPROP_E_INVALID_INPUT, "WriteValues: invalid value buffer");
            // The validators get copies of the slots. WriteLocked later reads the caller's buffer,
            // not these records, so changing a record does not change what is stored. The range
            // check above has already bounded the size of this list.
            std::vector<zkPropValue> records(static_cast<size_t>(values->count));
            for (size_t i = 0; i < records.size(); ++i) {
                records[i].kind = values->kind;
                records[i].v = values->slots[i];
            }
            if (int32_t rc = RunCallbacks(lock, validators, records.data(),
                                          static_cast<int32_t>(records.size()), false))
                return rc;
            // The validators ran with the lock released, so the property may be gone. Its count
            // may have changed as well, which is why WriteLocked checks the range a second time.
            if (int32_t rc = FindProperty(h, prop))
                return rc;
        }
    }
    bool changed = false;
    if (int32_t rc = WriteLocked(prop, values, index, mode, extra, extraCount, changed))
        return rc;
    // An equal value counts no change, yet the two collecting steps below still run for it.
    if (changed)
        CountValueChange(prop);
    if (index >= 0)
        CollectSelected(prop);
    CollectChanged(prop, calls);
    return 0;
}

// Drops a derived property's own data so that it shows its base's again. Without a base or without
// own data there is nothing to do, and that is a success. It takes no lock and only collects the
// changed calls; running them is left to the caller.
int32_t Store::RevertToBase(uint32_t h, std::vector<ChangedCall>& calls) {
    Property* prop = nullptr;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    if (!prop->source || !prop->own)
        return 0;
    Retire(std::move(prop->own));
    // Leaves own empty for certain, since an empty own is what marks a property as showing its
    // base.
    prop->own.reset();
    std::vector<Node*> shown{prop};
    // The list grows while it is walked, so it goes by index: push_back may move the elements and
    // would invalidate an iterator. Inheritors with own data are left out along with those below
    // them, as the revert does not alter what they show.
    for (size_t i = 0; i < shown.size(); ++i)
        for (Property* inheritor : static_cast<Property*>(shown[i])->inheritors)
            if (!inheritor->own)
                shown.push_back(inheritor);
    for (Node* n : shown)
        CountChange(n);
    CollectChanged(prop, calls);
    return 0;
}

// Copies a value's raw bytes: 4 for INT32, 8 for the other non-text kinds, and for text its bytes
// without a terminating zero. Unlike ReadValues it gives the caller a copy, so the result does not
// depend on the stored text living on.
int32_t Store::ReadBinaryValue(uint32_t h, void* buffer, int64_t byteCount, int32_t index, int32_t access) {
    if (byteCount < 0 || (byteCount > 0 && !buffer))
        return Fail(ZKPROP_E_INVALID_INPUT, "ReadBinaryValue: invalid buffer");
    std::unique_lock<StoreMutex> lock(mutex_);
    Property* prop = nullptr;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    if (access == ZKPROP_ACCESS_APPLICATION && !(prop->flags & ZKPROP_FLAG_READABLE))
        return NoReadRights(prop);
    if (int32_t rc = RefreshBeforeUse(lock, h, index >= 0, index < 0))
        return rc;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    if (int32_t rc = CheckIndex(prop, index, 1, prop->Count()))
        return rc;
    PropData& d = prop->Data();
    const void* bytes = nullptr;
    size_t size = 8;
    zkPropSlot stored{};
    if (prop->kind == ZKPROP_KIND_TEXT) {
        const Text& t = index >= 0 ? d.texts[size_t(index)] : d.limits.text[-index - 1];
        bytes = t ? t->data() : "";
        size = t ? t->size() : 0;
    } else {
        stored = index >= 0 ? d.nums[size_t(index)] : LimitOrExtreme(prop, d, index);
        if (prop->kind == ZKPROP_KIND_INT32) {
            // The value is kept as 64 bits, so it is narrowed into the 32-bit member first.
            // Copying the first 4 bytes of the wide member would give the wrong half on a
            // big-endian machine.
            stored.i32 = static_cast<int32_t>(stored.i64);
            size = 4;
        }
        bytes = &stored;
    }
    // The byte count was found non-negative at the start, so the cast keeps its value. A larger
    // buffer is accepted and its rest left alone.
    if (static_cast<uint64_t>(byteCount) < size)
        return Failf(
            ZKPROP_E_BUFFER_TOO_SMALL,
            "The user supplied input buffer was too small for the result while accessing component %s "
            "(%zu bytes needed)",
            NameOf(prop).c_str(), size);
    // An empty text may come with a null buffer, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (size)
        std::memcpy(buffer, bytes, size);
    return 0;
}

// Makes the text first and then treats size as both input and output: the room on entry, the bytes
// needed including the terminating zero on return. A null buffer only asks for that size. The text
// "abc" needs 4; with a size of 3 the call fails, sets size to 4 and leaves the buffer alone.
int32_t Store::ReadValueAsText(uint32_t h, const char* format, char* buffer, uint64_t* size, int32_t index,
                               int32_t access) {
    if (!size)
        return Fail(ZKPROP_E_INVALID_INPUT, "ReadValueAsText: null size");
    ValueFormat callerFormat;
    const bool hasCallerFormat = format && *format;
    // Parsed before the lock is taken, so a bad format fails whatever the property's kind, even
    // where the format would not be used.
    if (hasCallerFormat && !ParseValueFormat(format, callerFormat))
        return Fail(ZKPROP_E_INVALID_INPUT, std::string("Invalid format '") + format +
                                                "': one numeric conversion (d i u x X o e f g a), width and "
                                                "precision up to 65536, expected");
    std::unique_lock<StoreMutex> lock(mutex_);
    Property* prop = nullptr;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    if (access == ZKPROP_ACCESS_APPLICATION && !(prop->flags & ZKPROP_FLAG_READABLE))
        return NoReadRights(prop);
    // The information is refreshed even for a plain value, because the translation table decides
    // how the value reads.
    if (int32_t rc = RefreshBeforeUse(lock, h, index >= 0, true))
        return rc;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    if (int32_t rc = CheckIndex(prop, index, 1, prop->Count()))
        return rc;
    PropData& d = prop->Data();
    std::string text;
    if (prop->kind == ZKPROP_KIND_TEXT) {
        const Text& t = index >= 0 ? d.texts[size_t(index)] : d.limits.text[-index - 1];
        text = t ? *t : std::string();
    } else {
        const zkPropSlot v = index >= 0 ? d.nums[size_t(index)] : LimitOrExtreme(prop, d, index);
        if (prop->kind == ZKPROP_KIND_POINTER) {
            char b[32];
            std::snprintf(b, sizeof(b), "%p", v.p);
            text = b;
        } else {
            const bool isDouble = prop->kind == ZKPROP_KIND_DOUBLE;
            // Finds the first entry with this value. If two texts stand for the same number, the
            // one earlier in the table is shown.
            const auto entry = std::find_if(d.table.begin(), d.table.end(), [&](const TableEntry& e) {
                return isDouble ? e.value.d == v.d : e.value.i64 == v.i64;
            });
            // A table text beats any format, including the caller's: with an entry "on" for 1, the
            // value 1 reads as "on" even when a hexadecimal format is given. Limits are shown as
            // numbers, never as table texts.
            if (index >= 0 && entry != d.table.end()) {
                text = *entry->text;
            } else {
                ValueFormat own;
                // The caller's format goes first, then the property's own, then none. A property
                // format that does not parse is ignored rather than reported. The parsed format is
                // declared outside this expression because the pointer is used after it.
                const ValueFormat* f = hasCallerFormat ? &callerFormat
                                       : (!prop->format.empty() && ParseValueFormat(prop->format, own))
                                           ? &own
                                           : nullptr;
                text = isDouble ? FormatDouble(f, v.d)
                                : FormatInteger(f, v.i64, prop->kind == ZKPROP_KIND_INT32);
            }
        }
    }
    const uint64_t needed = text.size() + 1;
    if (!buffer) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        *size = needed;
        return Fail(ZKPROP_E_BUFFER_TOO_SMALL,
                    "The user supplied input buffer was too small for the result while accessing component " +
                        NameOf(prop));
    }
    // Copies by size, so zero bytes inside the text are kept; the caller can tell the full length
    // from size.
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *size = needed;
    return 0;
}

// ---- translation tables ------------------------------------------------------

int32_t Store::AddTranslationEntry(uint32_t h, const char* text, const zkPropValue* value) {
    if (!text || !value)
        return Fail(ZKPROP_E_INVALID_INPUT, "AddTranslationEntry: null argument");
    std::lock_guard<StoreMutex> lock(mutex_);
    Property* prop = nullptr;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    if (!IsNumericKind(prop->kind))
        return Fail(ZKPROP_E_UNSUPPORTED_OPERATION,
                    "The component '" + NameOf(prop) + "' does not support this operation");
    // Refused up front, since Convert would otherwise parse the text, or even look it up in the
    // table that is being extended.
    if (value->kind == ZKPROP_KIND_TEXT)
        return WrongKind(prop, value->kind);
    Incoming v;
    // Done before OwnData, so a value that does not fit neither changes the table nor detaches a
    // derived property from its base.
    if (int32_t rc = Convert(prop, prop->Data(), value->kind, value->v, nullptr, 0, v))
        return rc;
    OwnData(prop);
    auto& table = prop->own->table;
    // Texts are unique in a table, values are not. Adding "on" and then "active", both for 1,
    // keeps both entries: either text writes 1, and reading gives "on".
    auto it = std::find_if(table.begin(), table.end(), [&](const TableEntry& e) { return *e.text == text; });
    if (it != table.end())
        it->value = v.num; // the same text again: the new value, in its old place
    else
        table.push_back(TableEntry{MakeText(text), v.num});
    CountChange(prop);
    return 0;
}

int32_t Store::RemoveTranslationEntry(uint32_t h, const char* text) {
    if (!text)
        return Fail(ZKPROP_E_INVALID_INPUT, "RemoveTranslationEntry: null text");
    std::lock_guard<StoreMutex> lock(mutex_);
    Property* prop = nullptr;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    // Looks in the table the property shows, which may be its base's. A text that is not found
    // thus fails before a derived property gets data of its own.
    auto& current = prop->Data().table;
    if (std::none_of(current.begin(), current.end(), [&](const TableEntry& e) { return *e.text == text; }))
        return Fail(ZKPROP_E_NOT_FOUND, std::string("Translation entry '") + text +
                                            "' not found in property '" + NameOf(prop) + "'");
    OwnData(prop);
    auto& table = prop->own->table;
    // Searched again because OwnData may have made a copy, and a position in the base's table
    // would be of no use in it. The entry is certain to be found, as the lock has been held since
    // the first search.
    auto it = std::find_if(table.begin(), table.end(), [&](const TableEntry& e) { return *e.text == text; });
    // The text is handed over before the entry is erased, since erasing would destroy it in place.
    Retire(std::move(it->text));
    table.erase(it);
    CountChange(prop);
    return 0;
}

int32_t Store::ClearTranslationTable(uint32_t h) {
    std::lock_guard<StoreMutex> lock(mutex_);
    Property* prop = nullptr;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    // An empty table returns before OwnData, so a derived property is not cut off from its base
    // for nothing.
    if (prop->Data().table.empty())
        return 0;
    OwnData(prop);
    for (TableEntry& e : prop->own->table)
        Retire(std::move(e.text));
    prop->own->table.clear();
    CountChange(prop);
    return 0;
}

// Fills two parallel lists in table order: entry i's text and its value in the kind the caller
// asked for. The texts are pointers into the stored entries, not copies. Neither buffer's count is
// changed, so the number of entries is told only by the message when a buffer is too small.
int32_t Store::GetTranslationTable(uint32_t h, zkPropValueBuffer* texts, zkPropValueBuffer* values) {
    if (!texts || !values || texts->count < 0 || values->count < 0 || (texts->count > 0 && !texts->slots) ||
        (values->count > 0 && !values->slots))
        return Fail(ZKPROP_E_INVALID_INPUT, "GetTranslationTable: invalid buffers");
    if (texts->kind != ZKPROP_KIND_TEXT)
        return Fail(ZKPROP_E_INVALID_VALUE_TYPE, "GetTranslationTable: the text buffer must have kind 4");
    std::unique_lock<StoreMutex> lock(mutex_);
    // Runs before the first lookup, so no pointer has to be renewed after callbacks; only the
    // handle is used across it.
    if (int32_t rc = RefreshBeforeUse(lock, h, false, true))
        return rc;
    Property* prop = nullptr;
    if (int32_t rc = FindProperty(h, prop))
        return rc;
    const auto& table = prop->Data().table;
    const int64_t n = static_cast<int64_t>(table.size());
    // Both buffers must hold the whole table, checked before anything is written. Larger ones are
    // fine, and slots past the last entry stay as they were.
    if (texts->count < n || values->count < n)
        return Failf(ZKPROP_E_SIZE_MISMATCH,
                     "The translation table of '%s' has %lld entries; the buffers hold %lld",
                     NameOf(prop).c_str(), static_cast<long long>(n),
                     static_cast<long long>(std::min(texts->count, values->count)));
    for (int64_t i = 0; i < n; ++i) {
        zkPropSlot out{};
        // A value that does not fit the requested kind stops the copy with the earlier entries
        // already written, for instance 2.5 when integers are asked for.
        if (int32_t rc = ConvertOut(prop, table[size_t(i)].value, nullptr, values->kind, out))
            return rc;
        values->slots[i] = out;
        texts->slots[i].s = table[size_t(i)].text->c_str();
    }
    return 0;
}

} // namespace zkprop
