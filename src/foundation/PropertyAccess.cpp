// Creation, removal, queries and attributes of the store access layer.
#include "foundation/PropertyAccess.h"

#include <vector>

namespace zk {
namespace {

constexpr int32_t kDriver = ZKPROP_ACCESS_DRIVER;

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

zkPropValue TextValue(const std::string& s) {
    zkPropValue r{};
    r.kind = ZKPROP_KIND_TEXT;
    r.v.s = s.c_str();
    return r;
}

zkPropValue Query(uint32_t h, int32_t query, const zkPropValue* in = nullptr, int32_t inCount = 0) {
    zkPropValue out{};
    Check(h, zkPropLib_GetComponentInfo(h, query, in, inCount, &out, 1, kDriver));
    return out;
}

uint32_t SetAttribute(uint32_t h, int32_t attribute, const zkPropValue* values, int32_t count) {
    Check(h, zkPropLib_SetComponentAttribute(h, attribute, values, count, kDriver));
    return h;
}

// Opens the setting bracket for the life of the object; Close() ends it early.
class SettingBracket {
public:
    SettingBracket()
        : status_(zkPropLib_BeginSettingAccess(ZKPROP_INVALID_HANDLE)) {}
    ~SettingBracket() { Close(); }
    SettingBracket(const SettingBracket&) = delete;
    SettingBracket& operator=(const SettingBracket&) = delete;
    int32_t status() const { return status_; }
    void Close() {
        if (status_ == 0 && !closed_)
            zkPropLib_EndSettingAccess();
        closed_ = true;
    }

private:
    int32_t status_;
    bool closed_ = false;
};

} // namespace

// ---- creation and removal ----------------------------------------------------

uint32_t CreateList(uint32_t parent, uint32_t& out, const std::string& name, int32_t a, uint32_t flags,
                    uint16_t index) {
    const uint32_t parentId = GetListID(parent);
    uint32_t newList = kInvalidHandle;
    Check(parent, zkPropLib_CreateList(&newList, name.c_str(), a, flags, kDriver));
    return RegisterListInParent(parent, out, parentId, newList, name, index);
}

uint32_t RegisterListInParent(uint32_t h, uint32_t& out, uint32_t parentListId, uint32_t newList,
                              const std::string& name, uint16_t index) {
    (void)name;
    if (parentListId == kInvalidHandle || newList == kInvalidHandle) {
        if (newList != kInvalidHandle)
            zkPropLib_DeleteList(newList, kDriver);
        throw EInvalidListID();
    }
    uint32_t handle = index;
    const int32_t rc = zkPropLib_InsertList(parentListId, newList, &handle, kDriver);
    if (rc != 0) {
        // A list that could not be registered never stays behind.
        zkPropLib_DeleteList(newList, kDriver);
        ThrowComponentException(h, rc);
    }
    out = handle;
    return out;
}

uint32_t CreateDerivedList(uint32_t parent, uint32_t& out, uint32_t base, const std::string& name,
                           uint16_t index) {
    const uint32_t parentId = GetListID(parent);
    const uint32_t baseId = GetListID(base);
    uint32_t newList = kInvalidHandle;
    Check(base, zkPropLib_DeriveList(&newList, baseId, name.empty() ? nullptr : name.c_str(), kDriver));
    return RegisterListInParent(parent, out, parentId, newList, name, index);
}

uint32_t CreateProperty(uint32_t list, uint32_t& out, const std::string& name, int32_t kind, uint32_t flags,
                        int64_t count, const std::string& format, uint16_t index) {
    const uint32_t listId = GetListID(list);
    uint32_t handle = index;
    Check(list, zkPropLib_CreateProperty(listId, name.c_str(), kind, count, flags, format.c_str(), &handle,
                                         kDriver));
    out = handle;
    return out;
}

uint32_t CreateMethodInList(uint32_t list, uint32_t& out, const std::string& name, zkPropMethodFn function,
                            const zkPropValue& context, int32_t contextCount, uint32_t flags,
                            uint16_t index) {
    const uint32_t listId = GetListID(list);
    uint32_t handle = index;
    Check(list, zkPropLib_CreateMethod(listId, name.c_str(), function, &context, contextCount, flags, &handle,
                                       kDriver));
    out = handle;
    return out;
}

uint32_t ListCall116ByName(uint32_t list, uint32_t& out, const std::string& name, int32_t flags,
                           int32_t argument, uint16_t index) {
    SettingBracket bracket;
    const uint32_t listId = GetListID(list);
    uint32_t handle = index;
    const int32_t rc = zkPropLib_LoadSettingAsList(listId, &handle, name.c_str(), flags, argument, kDriver);
    bracket.Close();
    Check(list, bracket.status());
    Check(list, rc);
    out = handle;
    return out;
}

void ListCall106ByName(uint32_t list, const std::string& name, int32_t flags, int32_t argument) {
    const uint32_t listId = GetListID(list);
    SettingBracket bracket;
    const int32_t rc = zkPropLib_SaveSetting(listId, name.c_str(), flags, argument, kDriver);
    bracket.Close();
    Check(list, rc);
}

void ListCall113ByName(uint32_t list, const std::string& name, int32_t flags, int32_t argument) {
    const uint32_t listId = GetListID(list);
    SettingBracket bracket;
    const int32_t rc = zkPropLib_LoadSetting(listId, name.c_str(), flags, argument, kDriver);
    bracket.Close();
    Check(list, rc);
}

uint32_t DeleteList(uint32_t h) {
    const uint32_t listId = GetListID(h);
    Check(h, zkPropLib_DeleteList(listId, kDriver));
    return h;
}

void RemoveComponentByName(uint32_t list, const std::string& name) {
    const uint32_t listId = GetListID(list);
    uint32_t first = GetFirstChild(list);
    const zkPropValue input = TextValue(name);
    const int32_t index = Query(first, ZKPROP_QUERY_INDEX_OF_NAME, &input, 1).v.i32;
    Check(first, zkPropLib_RemoveComponent((listId & 0xFFFF0000u) | uint32_t(index & 0xFFFF), kDriver));
}

void RemoveComponentAtIndex(uint32_t list, uint16_t index) {
    const uint32_t listId = GetListID(list);
    GetFirstChild(list);
    uint32_t target = (listId & 0xFFFF0000u) | index;
    if (!IsComponentValid(target))
        target = (listId & 0xFFFF0000u) | 0xFFFFu; // the store names what is wrong
    Check(target, zkPropLib_RemoveComponent(target, kDriver));
}

// Removes any component, list or not, through the component removal: a
// property's handle never reaches the list deletion (which would address the
// list that holds it).
bool RemoveComponentIfExists(uint32_t h) {
    if (!IsComponentValid(h))
        return false;
    return zkPropLib_RemoveComponent(h, kDriver) == 0;
}

bool RemoveComponentIfValid(uint32_t h) {
    if (h == 0)
        return false;
    return RemoveComponentIfExists(h);
}

uint32_t ApplyComponentOperation3(uint32_t h, uint32_t method, int32_t argument) {
    Check(h, zkPropLib_SetChangedMethod(h, method, argument, kDriver));
    return h;
}

// ---- queries -----------------------------------------------------------------

uint32_t GetListID(uint32_t h) {
    return Query(h, ZKPROP_QUERY_LIST_ID).v.h;
}

bool IsComponentValid(uint32_t h) {
    if (h == kInvalidHandle)
        return false;
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_EXISTS, nullptr, 0, &out, 1, kDriver) != 0)
        return false;
    return out.v.i32 != 0;
}

int32_t GetComponentType(uint32_t h) {
    return Query(h, ZKPROP_QUERY_TYPE).v.i32;
}

bool TryGetFirstChild(uint32_t list, uint32_t& first) {
    if (list == kInvalidHandle)
        return false;
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(list, ZKPROP_QUERY_FIRST_CHILD, nullptr, 0, &out, 1, kDriver) != 0)
        return false;
    first = out.v.h;
    return true;
}

bool TryGetChangeCounter(uint32_t h, uint32_t& counter) {
    if (h == kInvalidHandle)
        return false;
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_CHANGE_COUNTER, nullptr, 0, &out, 1, kDriver) != 0)
        return false;
    counter = static_cast<uint32_t>(out.v.i32);
    return true;
}

bool TryGetComponentType(uint32_t h, int32_t& type) {
    if (h == kInvalidHandle)
        return false;
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_TYPE, nullptr, 0, &out, 1, kDriver) != 0)
        return false;
    type = out.v.i32;
    return true;
}

uint32_t GetFirstChild(uint32_t list, uint32_t& out) {
    out = Query(list, ZKPROP_QUERY_FIRST_CHILD).v.h;
    return out;
}

uint32_t GetFirstChild(uint32_t list) {
    uint32_t out = kInvalidHandle;
    return GetFirstChild(list, out);
}

bool HasComponentNamed(uint32_t list, const std::string& name) {
    const zkPropValue input = TextValue(name);
    return Query(list, ZKPROP_QUERY_HAS_NAMED, &input, 1).v.i32 != 0;
}

std::string GetComponentInfoString(uint32_t h, int32_t query, const zkPropValue* inputs, int32_t inputCount) {
    std::string text;
    const int32_t locked = zkPropLib_Lock(0);
    if (locked != 0)
        ThrowComponentException(h, locked);
    zkPropValue out{};
    const int32_t rc = zkPropLib_GetComponentInfo(h, query, inputs, inputCount, &out, 1, kDriver);
    if (rc == 0 && out.v.s)
        text = out.v.s;
    zkPropLib_Unlock();
    Check(h, rc);
    return text;
}

std::string GetComponentName(uint32_t h) {
    return GetComponentInfoString(h, ZKPROP_QUERY_NAME);
}
std::string GetComponentAttribute25(uint32_t h) {
    return GetComponentInfoString(h, ZKPROP_QUERY_TEXT25);
}
std::string GetComponentDocString(uint32_t h) {
    return GetComponentInfoString(h, ZKPROP_QUERY_DOC);
}

std::string ReadComponentInfoString(uint32_t h, int32_t query) {
    for (size_t size = 8192;; size *= 4) {
        std::vector<char> buffer(size);
        const zkPropValue input = Value(ZKPROP_KIND_INT64, static_cast<int64_t>(size));
        zkPropValue out{};
        out.kind = ZKPROP_KIND_TEXT;
        out.v.p = buffer.data();
        const int32_t rc = zkPropLib_GetComponentInfo(h, query, &input, 1, &out, 1, kDriver);
        if (rc == ZKPROP_E_BUFFER_TOO_SMALL)
            continue;
        Check(h, rc);
        return std::string(buffer.data());
    }
}

void ReadComponentInfoStringCopy(uint32_t h, std::string& out) {
    out = ReadComponentInfoString(h, 38);
}

// The counter of query 15 changes with every change of the component's
// values (query 6 is the value count).
uint32_t GetChangedCounter(uint32_t h) {
    return static_cast<uint32_t>(Query(h, ZKPROP_QUERY_CHANGE_COUNTER).v.i32);
}
uint32_t GetComponentParam15(uint32_t h) {
    return static_cast<uint32_t>(Query(h, ZKPROP_QUERY_CHANGE_COUNTER).v.i32);
}
int32_t GetComponentParam7(uint32_t h) {
    return Query(h, ZKPROP_QUERY_TRANSLATION_COUNT).v.i32;
}
int32_t GetComponentParam12(uint32_t h) {
    return Query(h, ZKPROP_QUERY_COMPONENT_COUNT).v.i32;
}

int64_t GetComponentParam36(uint32_t h, int32_t index) {
    const zkPropValue input = Value(ZKPROP_KIND_INT32, index);
    return Query(h, ZKPROP_QUERY_VALUE_SIZE, &input, 1).v.i64;
}

void* GetComponentPointerAttribute(uint32_t h) {
    return Query(h, ZKPROP_QUERY_POINTER).v.p;
}

int32_t LookUpString(const std::string& name, int32_t flags, int32_t argument, std::string& out) {
    uint64_t size = 0;
    int32_t rc = zkPropLib_LookUpString(name.c_str(), flags, argument, nullptr, &size, kDriver);
    if (rc != 0)
        return rc;
    std::vector<char> buffer(size ? size : 1);
    rc = zkPropLib_LookUpString(name.c_str(), flags, argument, buffer.data(), &size, kDriver);
    if (rc == 0)
        out = std::string(buffer.data());
    return rc;
}

uint32_t GetListEntryHandle(uint32_t h, uint16_t index) {
    const uint32_t entry = (h & 0xFFFF0000u) | index;
    return IsComponentValid(entry) ? entry : kInvalidHandle;
}

uint32_t GetComponentHandleByName(uint32_t list, uint32_t& out, const std::string& name) {
    uint32_t first = GetFirstChild(list);
    const zkPropValue input = TextValue(name);
    const int32_t index = Query(first, ZKPROP_QUERY_INDEX_OF_NAME, &input, 1).v.i32;
    out = (first & 0xFFFF0000u) | uint32_t(index & 0xFFFF);
    return out;
}

uint32_t GetNextSibling(uint32_t h) {
    return Query(h, ZKPROP_QUERY_NEXT_SIBLING).v.h;
}
uint32_t GetLastSibling(uint32_t h) {
    return Query(h, ZKPROP_QUERY_LAST_SIBLING).v.h;
}
uint32_t GetComponentFlags(uint32_t h) {
    return static_cast<uint32_t>(Query(h, ZKPROP_QUERY_FLAGS).v.i32);
}

// ---- attributes --------------------------------------------------------------

uint32_t SetComponentDocString(uint32_t h, const std::string& text) {
    const zkPropValue v = TextValue(text);
    return SetAttribute(h, ZKPROP_ATTR_DOC, &v, 1);
}

uint32_t SetComponentAttribute25(uint32_t h, const std::string& text) {
    const zkPropValue v = TextValue(text);
    return SetAttribute(h, ZKPROP_ATTR_TEXT25, &v, 1);
}

uint32_t SetComponentAttribute26(uint32_t h, uint8_t on) {
    const zkPropValue v = Value(ZKPROP_KIND_INT32, on ? 1 : 0);
    return SetAttribute(h, ZKPROP_ATTR_HOLD, &v, 1);
}

uint32_t ChangeComponentFlags(uint32_t h, uint8_t on, uint32_t mask) {
    // The mask travels as an integer in a slot of kind 4.
    const zkPropValue values[2] = {Value(ZKPROP_KIND_INT64, on ? 1 : 0), Value(ZKPROP_KIND_TEXT, mask)};
    return SetAttribute(h, ZKPROP_ATTR_FLAGS, values, 2);
}

uint32_t SetComponentPointerAttribute(uint32_t h, void* pointer) {
    zkPropValue v{};
    v.kind = ZKPROP_KIND_POINTER;
    v.v.p = pointer;
    return SetAttribute(h, ZKPROP_ATTR_POINTER, &v, 1);
}

uint32_t SetComponentVisibility(uint32_t h, int32_t visibility) {
    const zkPropValue v = Value(ZKPROP_KIND_VISIBILITY, visibility);
    return SetAttribute(h, ZKPROP_ATTR_VISIBILITY, &v, 1);
}

uint32_t SetComponentDisplayName(uint32_t h, const std::string& text) {
    const zkPropValue v = TextValue(text);
    return SetAttribute(h, ZKPROP_ATTR_DISPLAY_NAME, &v, 1);
}

uint32_t SetComponentAttribute49(uint32_t h, int32_t value) {
    const zkPropValue v = Value(ZKPROP_KIND_INT32, value);
    return SetAttribute(h, ZKPROP_ATTR_INT49, &v, 1);
}

uint32_t SetComponentRepresentation(uint32_t h, int32_t representation) {
    const zkPropValue v = Value(ZKPROP_KIND_REPRESENTATION, representation);
    return SetAttribute(h, ZKPROP_ATTR_REPRESENTATION, &v, 1);
}

} // namespace zk
