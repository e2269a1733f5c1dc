// Values, translation tables and tree walks of the store access layer.
#include "foundation/PropertyAccess.h"
#include "foundation/ValBuffer.h"

#include <type_traits>
#include <vector>

namespace zk {
namespace {

constexpr int32_t kDriver = ZKPROP_ACCESS_DRIVER;

// Turns a store status into the exception for `h`; any non-zero status throws. Code that holds the
// store lock has to unlock before it calls this, because the throw would skip a later unlock.
void Check(const uint32_t& h, int32_t status) {
    if (status != 0)
        ThrowComponentException(h, status);
}

zkPropValue Value(int32_t kind, int64_t v) {
    zkPropValue r{};
    r.kind = kind;
    r.v.i64 = v;
    return r;
}

// One value travels in a slot on the stack: these run for every request, so
// they must not allocate.
zkPropSlot ReadOne(uint32_t h, int32_t kind, int32_t index) {
    // Used for the three number kinds only. A text arrives as a pointer and must be copied under
    // the store's lock, as ReadStringValue does.
    zkPropSlot slot{};
    zkPropValueBuffer buffer{kind, 0, 1, &slot};
    Check(h, zkPropLib_ReadValues(h, &buffer, index, 1, nullptr, 0, kDriver));
    return slot;
}

int32_t WriteOne(uint32_t h, int32_t kind, zkPropSlot slot, int32_t index, bool raising) {
    // The buffer points at the by-value parameter `slot`, so it is good for this call alone.
    // `raising` only selects the store function; either way the status is returned, and the caller
    // passes it to Check or turns it into a bool.
    zkPropValueBuffer buffer{kind, 0, 1, &slot};
    return raising ? zkPropLib_WriteValues(h, &buffer, index, 1, nullptr, 0, kDriver)
                   : zkPropLib_WriteValuesNoThrow(h, &buffer, index, 1, nullptr, 0, kDriver);
}

zkPropSlot Int64Slot(int64_t v) {
    zkPropSlot s{};
    s.i64 = v;
    return s;
}

template <class T>
std::vector<std::pair<std::string, T>> Dictionary(uint32_t h, int32_t kind) {
    // The size is asked for before the lock is taken: GetComponentParam7 throws on a failing
    // status, and nothing would release the lock then.
    const int32_t n = GetComponentParam7(h);
    ValBuffer texts(ZKPROP_KIND_TEXT, n), values(kind, n);
    std::vector<std::pair<std::string, T>> out;
    const int32_t locked = zkPropLib_Lock(0);
    if (locked != 0)
        ThrowComponentException(h, locked);
    const int32_t rc = zkPropLib_GetTranslationTable(h, texts.Raw(), values.Raw(), kDriver);
    if (rc == 0) {
        out.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            // The store hands out text pointers, so each one is copied while the lock is still
            // held. A null text becomes an empty name.
            out[size_t(i)].first = texts[i].s ? texts[i].s : "";
            // The member read here must fit `kind`, so T and `kind` have to be chosen together, as
            // the three public wrappers do: int32_t with INT32, int64_t with INT64, double with
            // DOUBLE.
            if constexpr (std::is_same_v<T, double>)
                out[size_t(i)].second = values[i].d;
            else if constexpr (std::is_same_v<T, int32_t>)
                out[size_t(i)].second = values[i].i32;
            else
                out[size_t(i)].second = values[i].i64;
        }
    }
    // Unlocked on success and failure alike, and before Check, which may throw.
    zkPropLib_Unlock();
    Check(h, rc);
    return out;
}

// Visits a chain of siblings, going into each list before visiting the list itself. With a list A
// holding a1, followed by B, the order is a1, A, B. Each nested list costs one level of recursion.
void WalkChildren(uint32_t first, const std::function<void(uint32_t*)>& fn) {
    for (uint32_t h = first; h != kInvalidHandle && IsComponentValid(h);) {
        const bool isList = GetComponentType(h) == kComponentTypeList;
        if (isList)
            WalkChildren(GetFirstChild(h), fn);
        // The callback gets a copy, so writing through its pointer does not divert the walk. The
        // next sibling is looked up from `h` after the callback, so the callback must leave the
        // visited component in the store.
        uint32_t visited = h;
        fn(&visited);
        h = GetNextSibling(h);
    }
}

} // namespace

// ---- values ------------------------------------------------------------------

int32_t ReadIntProperty(uint32_t h, int32_t index) {
    return ReadOne(h, ZKPROP_KIND_INT32, index).i32;
}
double ReadDoubleProperty(uint32_t h, int32_t index) {
    return ReadOne(h, ZKPROP_KIND_DOUBLE, index).d;
}
int64_t ReadInt64Property(uint32_t h, int32_t index) {
    return ReadOne(h, ZKPROP_KIND_INT64, index).i64;
}

std::string ReadStringValue(uint32_t h, int32_t index) {
    // Held from the read until the text is copied, since the buffer receives only a pointer to it.
    const int32_t locked = zkPropLib_Lock(0);
    if (locked != 0)
        ThrowComponentException(h, locked);
    std::string text;
    ValBuffer buffer(ZKPROP_KIND_TEXT, 1);
    int32_t rc = zkPropLib_ReadValues(h, buffer.Raw(), index, 1, nullptr, 0, kDriver);
    if (rc == 0 && buffer[0].s) {
        // The whole value, NUL bytes included.
        const zkPropValue input = Value(ZKPROP_KIND_INT32, index);
        zkPropValue size{};
        // The size query takes the value index as its input. Its byte count sets the length of the
        // copy: a value of the bytes 'a', NUL, 'b' gives a string of size 3, where a plain
        // C-string copy would stop after 'a'.
        rc = zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_VALUE_SIZE, &input, 1, &size, 1, kDriver);
        if (rc == 0)
            text.assign(buffer[0].s, static_cast<size_t>(size.v.i64));
    }
    zkPropLib_Unlock();
    Check(h, rc);
    return text;
}

std::string ReadStringProperty(uint32_t h, int32_t index) {
    return ReadStringProperty(h, std::string(), index);
}

std::string ReadStringProperty(uint32_t h, const std::string& format, int32_t index) {
    const char* conversion = format.empty() ? nullptr : format.c_str();
    // Tries 8192 bytes, then 16384, 32768 and so on, as long as the store reports the buffer as
    // too small. Any other failure ends the loop through Check.
    for (size_t size = 8192;; size *= 2) {
        std::vector<char> buffer(size);
        // Set anew for each attempt, because the store receives its address and may have changed
        // it in the previous one.
        uint64_t inOut = size;
        const int32_t rc = zkPropLib_ReadValueAsText(h, conversion, buffer.data(), &inOut, index, kDriver);
        if (rc == ZKPROP_E_BUFFER_TOO_SMALL)
            continue;
        Check(h, rc);
        // Ends at the first NUL, unlike ReadStringValue, which copies by length.
        return std::string(buffer.data());
    }
}

uint32_t WriteIntProperty(uint32_t h, int32_t value, int32_t index) {
    // Int64Slot widens the value with its sign, so -1 fills all 64 bits of the slot.
    Check(h, WriteOne(h, ZKPROP_KIND_INT32, Int64Slot(value), index, true));
    return h;
}

uint32_t WriteDoubleProperty(uint32_t h, double value, int32_t index) {
    zkPropSlot s{};
    s.d = value;
    Check(h, WriteOne(h, ZKPROP_KIND_DOUBLE, s, index, true));
    return h;
}

uint32_t WriteInt64Property(uint32_t h, int64_t value, int32_t index) {
    Check(h, WriteOne(h, ZKPROP_KIND_INT64, Int64Slot(value), index, true));
    return h;
}

uint32_t WriteStringProperty(uint32_t h, const std::string& value, int32_t index) {
    zkPropSlot s{};
    // Borrowed for the duration of the call. No length goes with it, so a text with embedded NUL
    // bytes needs WriteStringPropertyEx.
    s.s = value.c_str();
    Check(h, WriteOne(h, ZKPROP_KIND_TEXT, s, index, true));
    return h;
}

uint32_t WriteStringPropertyEx(uint32_t h, const char* data, int64_t length, int32_t index) {
    ValBuffer buffer(ZKPROP_KIND_TEXT, 1);
    buffer[0].s = data;
    const zkPropValue bytes = Value(ZKPROP_KIND_INT64, length);
    // ZKPROP_WRITE_WITH_LENGTH stands where the other writes pass 1, and the byte count travels as
    // the extra input value.
    Check(h, zkPropLib_WriteValues(h, buffer.Raw(), index, ZKPROP_WRITE_WITH_LENGTH, &bytes, 1, kDriver));
    return h;
}

bool TryWriteDoubleProperty(uint32_t h, double value) {
    zkPropSlot s{};
    s.d = value;
    return WriteOne(h, ZKPROP_KIND_DOUBLE, s, 0, false) == 0;
}

bool TryWriteInt64Property(uint32_t h, int64_t value) {
    return WriteOne(h, ZKPROP_KIND_INT64, Int64Slot(value), 0, false) == 0;
}

bool TryWriteStringProperty(uint32_t h, const std::string& value) {
    zkPropSlot s{};
    s.s = value.c_str();
    return WriteOne(h, ZKPROP_KIND_TEXT, s, 0, false) == 0;
}

// Writes the texts from index 0 on in one store call. The buffer borrows the strings' own
// pointers, so `values` must stay unchanged until the call returns.
bool TryWriteStringVector(uint32_t h, const std::vector<std::string>& values) {
    ValBuffer buffer(ZKPROP_KIND_TEXT, static_cast<int64_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        buffer[int64_t(i)].s = values[i].c_str();
    return zkPropLib_WriteValuesNoThrow(h, buffer.Raw(), 0, 1, nullptr, 0, kDriver) == 0;
}

void CPropertyAccess::ReadIntVector(uint32_t h, std::vector<int32_t>& out, int64_t first, int64_t last) {
    zkPropValue count{};
    Check(h, zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_VALUE_COUNT, nullptr, 0, &count, 1, kDriver));
    // Any negative `last` means the final value. With 5 values and `first` 2, `last` becomes 4 and
    // n is 3; with no values and `first` 0, `last` stays -1 and n is 0.
    if (last < 0)
        last = count.v.i64 - 1;
    const int64_t n = last >= first ? last - first + 1 : 0;
    ValBuffer buffer(ZKPROP_KIND_INT32, n);
    // An empty range skips the read and just empties `out`. A failing read throws before `out` is
    // resized, so the caller's old contents survive.
    if (n > 0)
        Check(h, zkPropLib_ReadValues(h, buffer.Raw(), static_cast<int32_t>(first), 1, nullptr, 0, kDriver));
    out.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        out[size_t(i)] = buffer[i].i32;
}

void CPropertyAccess::WriteIntVector(uint32_t h, const std::vector<int32_t>& values, int64_t first) {
    ValBuffer buffer(ZKPROP_KIND_INT32, static_cast<int64_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        buffer[int64_t(i)].i64 = values[i];
    Check(h, zkPropLib_WriteValues(h, buffer.Raw(), static_cast<int32_t>(first), 1, nullptr, 0, kDriver));
}

void CPropertyAccess::SetValueCount(uint32_t h, int64_t count) {
    const zkPropValue v = Value(ZKPROP_KIND_INT64, count);
    Check(h, zkPropLib_SetComponentAttribute(h, ZKPROP_ATTR_VALUE_COUNT, &v, 1, kDriver));
}

// ---- translation tables ------------------------------------------------------

uint32_t AddTranslationEntry(uint32_t h, const std::string& name, int32_t value) {
    const zkPropValue v = Value(ZKPROP_KIND_INT32, value);
    Check(h, zkPropLib_AddTranslationEntry(h, name.c_str(), &v, kDriver));
    return h;
}

uint32_t AddTranslationEntry64(uint32_t h, const std::string& name, int64_t value) {
    const zkPropValue v = Value(ZKPROP_KIND_INT64, value);
    Check(h, zkPropLib_AddTranslationEntry(h, name.c_str(), &v, kDriver));
    return h;
}

uint32_t ClearTranslationTable(uint32_t h) {
    Check(h, zkPropLib_ClearTranslationTable(h, kDriver));
    return h;
}

std::vector<std::pair<std::string, int32_t>> GetTranslationDictionaryInt(uint32_t h) {
    return Dictionary<int32_t>(h, ZKPROP_KIND_INT32);
}

std::vector<std::pair<std::string, int64_t>> GetTranslationDictionary(uint32_t h) {
    return Dictionary<int64_t>(h, ZKPROP_KIND_INT64);
}

std::vector<std::pair<std::string, double>> GetTranslationDictionaryDouble(uint32_t h) {
    return Dictionary<double>(h, ZKPROP_KIND_DOUBLE);
}

// ---- trees -------------------------------------------------------------------

void ForEachComponentInTreeFn(uint32_t root, const std::function<void(uint32_t*)>& fn) {
    if (!IsComponentValid(root))
        return;
    // The type is taken before the callback runs, so a root that is no list is not queried again
    // afterwards. A list root must survive its callback, because its first child is fetched next.
    const bool isList = GetComponentType(root) == kComponentTypeList;
    uint32_t visited = root;
    fn(&visited);
    if (isList)
        WalkChildren(GetFirstChild(root), fn);
}

ComponentCallbackHolder::~ComponentCallbackHolder() {
    try {
        release();
    } catch (...) {
        // A destructor must not throw; the component stays in the store then.
    }
}

// Can be called again: deleted pointers are nulled, and the handle is reset only once the
// component is gone. If the existence query fails or the removal throws, the handle is kept and a
// later call tries the removal again.
void ComponentCallbackHolder::release() {
    delete first_;
    first_ = nullptr;
    delete second_;
    second_ = nullptr;
    if (component_ == kInvalidHandle)
        return;
    zkPropValue exists{};
    if (zkPropLib_GetComponentInfo(component_, ZKPROP_QUERY_EXISTS, nullptr, 0, &exists, 1, kDriver) != 0)
        return;
    if (exists.v.i32) {
        zkPropValue owner{};
        Check(component_, zkPropLib_GetComponentInfo(component_, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &owner,
                                                     1, kDriver));
        // The low 16 bits of a handle are the component's index in its list: 0x00030007 is removed
        // at index 7 of the owner list.
        RemoveComponentAtIndex(owner.v.h, static_cast<uint16_t>(component_ & 0xFFFF));
    }
    component_ = kInvalidHandle;
}

} // namespace zk
