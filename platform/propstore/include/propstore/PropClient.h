// A small C++ client of the property store for the host and the tests.
//
// Every function calls one or a few store operations and throws
// zk::prop::Error (status and the store's last-error text) when one fails,
// except the functions documented as not throwing. Value functions take the
// caller's access level (ZKPROP_ACCESS_APPLICATION by default, so that the
// store checks read and write rights as it does for any application).
//
// Lists are passed by the handles the creation functions return (or kRoot);
// each function asks the store for the list id itself (query 1). A raw list
// id is the same number as the handle of the list's position 0, so pass list
// ids only to the zkPropLib_ functions that take them.
#pragma once

#include "propstore/zkPropHandling.h"

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zk::prop {

using Handle = uint32_t;
constexpr Handle kInvalid = ZKPROP_INVALID_HANDLE;
constexpr Handle kRoot = ZKPROP_ROOT_HANDLE;
constexpr uint32_t kAnyPosition = ZKPROP_ANY_POSITION;
constexpr int32_t kApplication = ZKPROP_ACCESS_APPLICATION;
constexpr int32_t kDriver = ZKPROP_ACCESS_DRIVER;

class Error : public std::runtime_error {
public:
    Error(int32_t code, const std::string& text)
        : std::runtime_error(text)
        , code_(code) {}
    int32_t code() const { return code_; }

private:
    int32_t code_;
};

// The calling thread's last-error text (empty when none); does not throw.
inline std::string LastErrorText() {
    uint64_t size = 0;
    if (zkPropLib_GetLastError(nullptr, nullptr, &size) != 0 || size == 0)
        return std::string();
    std::string text(size, '\0');
    if (zkPropLib_GetLastError(nullptr, text.data(), &size) != 0)
        return std::string();
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

inline void Check(int32_t status) {
    if (status != 0)
        throw Error(status, LastErrorText());
}

inline zkPropValue Int(int32_t v) {
    zkPropValue r{};
    r.kind = ZKPROP_KIND_INT32;
    r.v.i64 = v;
    return r;
}
inline zkPropValue Int64(int64_t v) {
    zkPropValue r{};
    r.kind = ZKPROP_KIND_INT64;
    r.v.i64 = v;
    return r;
}
inline zkPropValue Double(double v) {
    zkPropValue r{};
    r.kind = ZKPROP_KIND_DOUBLE;
    r.v.d = v;
    return r;
}
inline zkPropValue Text(const char* v) {
    zkPropValue r{};
    r.kind = ZKPROP_KIND_TEXT;
    r.v.s = v;
    return r;
}
inline zkPropValue Pointer(void* v) {
    zkPropValue r{};
    r.kind = ZKPROP_KIND_POINTER;
    r.v.p = v;
    return r;
}
inline zkPropValue HandleValue(Handle v) {
    zkPropValue r{};
    r.kind = ZKPROP_KIND_HANDLE;
    r.v.i64 = 0;
    r.v.h = v;
    return r;
}

// ---- queries ------------------------------------------------------------------

inline zkPropValue Query(Handle h, int32_t query, const zkPropValue* input = nullptr) {
    zkPropValue out{};
    Check(zkPropLib_GetComponentInfo(h, query, input, input ? 1 : 0, &out, 1, kDriver));
    return out;
}
// Text queries copy the text under the store's read lock.
inline std::string QueryText(Handle h, int32_t query) {
    Check(zkPropLib_Lock(0));
    zkPropValue out{};
    const int32_t status = zkPropLib_GetComponentInfo(h, query, nullptr, 0, &out, 1, kDriver);
    std::string text = (status == 0 && out.v.s) ? std::string(out.v.s) : std::string();
    zkPropLib_Unlock();
    Check(status);
    return text;
}
inline bool Exists(Handle h) {
    zkPropValue out{};
    return h != kInvalid &&
           zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_EXISTS, nullptr, 0, &out, 1, kDriver) == 0 &&
           out.v.i32 != 0;
}
inline std::string Name(Handle h) {
    return QueryText(h, ZKPROP_QUERY_NAME);
}
inline int32_t Type(Handle h) {
    return Query(h, ZKPROP_QUERY_TYPE).v.i32;
}
inline bool IsList(Handle h) {
    return Type(h) == ZKPROP_TYPE_LIST;
}
inline uint32_t Flags(Handle h) {
    return static_cast<uint32_t>(Query(h, ZKPROP_QUERY_FLAGS).v.i32);
}
inline int64_t ValueCount(Handle h) {
    return Query(h, ZKPROP_QUERY_VALUE_COUNT).v.i64;
}
inline Handle ListId(Handle h) {
    return Query(h, ZKPROP_QUERY_LIST_ID).v.h;
}
inline Handle FirstChild(Handle list) {
    return Query(list, ZKPROP_QUERY_FIRST_CHILD).v.h;
}
inline Handle NextSibling(Handle h) {
    return Query(h, ZKPROP_QUERY_NEXT_SIBLING).v.h;
}
inline Handle Owner(Handle h) {
    return Query(h, ZKPROP_QUERY_OWNER_LIST).v.h;
}
inline uint32_t ChangeCounter(Handle h) {
    return static_cast<uint32_t>(Query(h, ZKPROP_QUERY_CHANGE_COUNTER).v.i32);
}

// The handles of a list's components, in position order.
inline std::vector<Handle> Children(Handle list) {
    std::vector<Handle> out;
    for (Handle h = FirstChild(list); h != kInvalid && Exists(h); h = NextSibling(h))
        out.push_back(h);
    return out;
}

// The first component of that name below the list (depth -1: anywhere below),
// or kInvalid.
inline Handle Find(Handle list, const std::string& name, int32_t depth = -1, int32_t mode = 0) {
    Handle found = kInvalid;
    Check(zkPropLib_SearchComponent(&found, ListId(list), name.c_str(), mode, depth, kDriver));
    return found;
}

// ---- creation -----------------------------------------------------------------

// Creates a list and inserts it into the parent list; returns its handle there.
inline Handle CreateList(Handle parent, const std::string& name, uint32_t flags = 3,
                         uint32_t position = kAnyPosition) {
    Handle list = kInvalid;
    Check(zkPropLib_CreateList(&list, name.c_str(), 0, flags, kDriver));
    Handle h = position;
    const int32_t status = zkPropLib_InsertList(ListId(parent), list, &h, kDriver);
    if (status != 0) {
        const std::string text = LastErrorText();
        zkPropLib_DeleteList(list, kDriver);
        throw Error(status, text);
    }
    return h;
}

inline Handle InsertNewList(Handle parent, Handle list, uint32_t position) {
    Handle h = position;
    const int32_t status = zkPropLib_InsertList(ListId(parent), list, &h, kDriver);
    if (status != 0) {
        const std::string text = LastErrorText();
        zkPropLib_DeleteList(list, kDriver);
        throw Error(status, text);
    }
    return h;
}

// A list derived from `base` (an empty name takes the base's), inserted into the parent.
inline Handle DeriveList(Handle parent, Handle base, const std::string& name = std::string(),
                         uint32_t position = kAnyPosition) {
    Handle list = kInvalid;
    Check(zkPropLib_DeriveList(&list, ListId(base), name.empty() ? nullptr : name.c_str(), kDriver));
    return InsertNewList(parent, list, position);
}

// A deep copy of `source` (an empty name takes the source's), inserted into the parent.
inline Handle CopyList(Handle parent, Handle source, const std::string& name = std::string(),
                       uint32_t position = kAnyPosition) {
    Handle list = kInvalid;
    Check(zkPropLib_CopyList(&list, ListId(source), name.empty() ? nullptr : name.c_str(), kDriver));
    return InsertNewList(parent, list, position);
}

inline Handle CreateProperty(Handle list, const std::string& name, int32_t kind, uint32_t flags = 7,
                             int64_t count = 1, const std::string& format = std::string(),
                             uint32_t position = kAnyPosition) {
    Handle h = position;
    Check(zkPropLib_CreateProperty(ListId(list), name.c_str(), kind, count, flags, format.c_str(), &h,
                                   kDriver));
    return h;
}

// A method "Name@sig" whose calls reach `fn` with {3, instance} as their first record.
inline Handle CreateMethod(Handle list, const std::string& name, zkPropMethodFn fn, void* instance,
                           uint32_t position = kAnyPosition) {
    Handle h = position;
    const zkPropValue context = Pointer(instance);
    Check(zkPropLib_CreateMethod(ListId(list), name.c_str(), fn, &context, 1, 1, &h, kDriver));
    return h;
}

inline void Remove(Handle h) {
    Check(zkPropLib_RemoveComponent(h, kDriver));
}

inline void SetChangedMethod(Handle component, Handle method) {
    Check(zkPropLib_SetChangedMethod(component, method, 0, kDriver));
}

inline void SetAttribute(Handle h, int32_t attribute, std::initializer_list<zkPropValue> values) {
    Check(zkPropLib_SetComponentAttribute(h, attribute, values.begin(), static_cast<int32_t>(values.size()),
                                          kDriver));
}

inline void ChangeFlags(Handle h, bool on, uint32_t mask) {
    zkPropValue mode = Int64(on ? 1 : 0);
    zkPropValue bits{};
    bits.kind = ZKPROP_KIND_TEXT; // the mask travels as an integer in a kind-4 slot
    bits.v.i64 = mask;
    SetAttribute(h, ZKPROP_ATTR_FLAGS, {mode, bits});
}

// ---- values -------------------------------------------------------------------

inline zkPropSlot ReadSlot(Handle h, int32_t kind, int32_t index, int32_t access) {
    zkPropSlot slot{};
    zkPropValueBuffer buffer{kind, 0, 1, &slot};
    Check(zkPropLib_ReadValues(h, &buffer, index, 1, nullptr, 0, access));
    return slot;
}
inline int32_t ReadInt(Handle h, int32_t index = 0, int32_t access = kApplication) {
    return ReadSlot(h, ZKPROP_KIND_INT32, index, access).i32;
}
inline int64_t ReadInt64(Handle h, int32_t index = 0, int32_t access = kApplication) {
    return ReadSlot(h, ZKPROP_KIND_INT64, index, access).i64;
}
inline double ReadDouble(Handle h, int32_t index = 0, int32_t access = kApplication) {
    return ReadSlot(h, ZKPROP_KIND_DOUBLE, index, access).d;
}
inline void* ReadPointer(Handle h, int32_t index = 0, int32_t access = kApplication) {
    return ReadSlot(h, ZKPROP_KIND_POINTER, index, access).p;
}
// A text value (binary values whole, NULs included).
inline std::string ReadString(Handle h, int32_t index = 0, int32_t access = kApplication) {
    Check(zkPropLib_Lock(0));
    zkPropSlot slot{};
    zkPropValueBuffer buffer{ZKPROP_KIND_TEXT, 0, 1, &slot};
    int32_t status = zkPropLib_ReadValues(h, &buffer, index, 1, nullptr, 0, access);
    std::string text;
    if (status == 0) {
        zkPropValue in = Int(index), out{};
        status = zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_VALUE_SIZE, &in, 1, &out, 1, kDriver);
        if (status == 0 && slot.s)
            text.assign(slot.s, static_cast<size_t>(out.v.i64));
    }
    zkPropLib_Unlock();
    Check(status);
    return text;
}
// Any value as text (enumerations by their entry's text).
inline std::string ReadText(Handle h, int32_t index = 0, const char* format = nullptr,
                            int32_t access = kApplication) {
    uint64_t size = 0;
    Check(zkPropLib_ReadValueAsText(h, format, nullptr, &size, index, access));
    std::string text(size, '\0');
    Check(zkPropLib_ReadValueAsText(h, format, text.data(), &size, index, access));
    text.resize(text.find('\0'));
    return text;
}

inline void WriteSlots(Handle h, int32_t kind, zkPropSlot* slots, int64_t count, int32_t index,
                       int32_t access) {
    zkPropValueBuffer buffer{kind, 0, count, slots};
    Check(zkPropLib_WriteValues(h, &buffer, index, 1, nullptr, 0, access));
}
inline void WriteInt(Handle h, int32_t value, int32_t index = 0, int32_t access = kApplication) {
    zkPropSlot s{};
    s.i64 = value;
    WriteSlots(h, ZKPROP_KIND_INT32, &s, 1, index, access);
}
inline void WriteInt64(Handle h, int64_t value, int32_t index = 0, int32_t access = kApplication) {
    zkPropSlot s{};
    s.i64 = value;
    WriteSlots(h, ZKPROP_KIND_INT64, &s, 1, index, access);
}
inline void WriteDouble(Handle h, double value, int32_t index = 0, int32_t access = kApplication) {
    zkPropSlot s{};
    s.d = value;
    WriteSlots(h, ZKPROP_KIND_DOUBLE, &s, 1, index, access);
}
inline void WritePointer(Handle h, void* value, int32_t index = 0, int32_t access = kApplication) {
    zkPropSlot s{};
    s.p = value;
    WriteSlots(h, ZKPROP_KIND_POINTER, &s, 1, index, access);
}
// A text; numeric properties convert it (translation table, then number).
inline void WriteString(Handle h, const std::string& value, int32_t index = 0,
                        int32_t access = kApplication) {
    zkPropSlot s{};
    s.s = value.c_str();
    zkPropValue length = Int64(static_cast<int64_t>(value.size()));
    zkPropValueBuffer buffer{ZKPROP_KIND_TEXT, 0, 1, &s};
    Check(zkPropLib_WriteValues(h, &buffer, index, 2, &length, 1, access));
}

// ---- translation tables -------------------------------------------------------

inline void AddTranslation(Handle h, const std::string& text, int64_t value) {
    const zkPropValue v = Int64(value);
    Check(zkPropLib_AddTranslationEntry(h, text.c_str(), &v, kDriver));
}
inline std::vector<std::pair<std::string, int64_t>> TranslationTable(Handle h) {
    const int32_t n = Query(h, ZKPROP_QUERY_TRANSLATION_COUNT).v.i32;
    std::vector<zkPropSlot> texts(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    zkPropValueBuffer t{ZKPROP_KIND_TEXT, 0, n, texts.data()}, v{ZKPROP_KIND_INT64, 0, n, values.data()};
    Check(zkPropLib_Lock(0));
    const int32_t status = zkPropLib_GetTranslationTable(h, &t, &v, kDriver);
    std::vector<std::pair<std::string, int64_t>> out;
    if (status == 0)
        for (int32_t i = 0; i < n; ++i)
            out.emplace_back(texts[i].s ? texts[i].s : "", values[i].i64);
    zkPropLib_Unlock();
    Check(status);
    return out;
}

// ---- methods ------------------------------------------------------------------

// Calls a method with the given argument records; returns the 8-byte result
// (an "i" method's return value, a "p" method's pointer).
inline zkPropSlot Call(Handle method, std::vector<zkPropValue> args = {}, int32_t access = kApplication) {
    zkPropSlot result{};
    Check(zkPropLib_CallMethod(method, args.empty() ? nullptr : args.data(),
                               static_cast<int32_t>(args.size()), &result, access));
    return result;
}
inline int32_t CallInt(Handle method, std::vector<zkPropValue> args = {}, int32_t access = kApplication) {
    return Call(method, std::move(args), access).i32;
}

// ---- the store-wide lock ------------------------------------------------------

class LockScope {
public:
    explicit LockScope(int32_t mode) { Check(zkPropLib_Lock(mode)); }
    ~LockScope() { zkPropLib_Unlock(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;
};

// ---- settings -----------------------------------------------------------------

inline void SaveSetting(Handle list, const std::string& name, int32_t flags, int32_t scope = 1) {
    Check(zkPropLib_SaveSetting(ListId(list), name.c_str(), flags, scope, kDriver));
}
inline void LoadSetting(Handle list, const std::string& name, int32_t flags, int32_t scope = 1) {
    Check(zkPropLib_LoadSetting(ListId(list), name.c_str(), flags, scope, kDriver));
}
inline Handle LoadSettingAsList(Handle parent, const std::string& name, int32_t flags, int32_t scope = 1,
                                uint32_t position = kAnyPosition) {
    Handle h = position;
    Check(zkPropLib_LoadSettingAsList(ListId(parent), &h, name.c_str(), flags, scope, kDriver));
    return h;
}

} // namespace zk::prop
