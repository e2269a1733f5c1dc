// The driver's layer over the property store: free functions that create,
// query, read, write and remove components. Each makes one or a few store
// calls and throws the zk::Ezk of a non-zero status (ThrowComponentException
// with the handle of the component the caller named), unless it is marked
// "no throw". Setters return the handle they were given, so that creation and
// set-up chain:
//
//     zk::WriteIntProperty(zk::SetComponentDocString(
//         zk::CreateProperty(list, h, "Gain", 1, 7, 1, "", 0xFFFF), "doc"), 5);
//
// Value indices: 0 and up the values, -1 maximum, -2 minimum, -3 step,
// -4 default. Index hints: 0xFFFF lets the store choose.
#pragma once

#include "foundation/ComponentException.h"
#include "propstore/zkPropHandling.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zk {

constexpr uint32_t kInvalidHandle = ZKPROP_INVALID_HANDLE;
constexpr int32_t kComponentTypeList = ZKPROP_TYPE_LIST;

// ---- creation and removal ----------------------------------------------------

// Creates a list (op 102 with `a` and `flags`) and registers it in the parent;
// returns `out`.
uint32_t CreateList(uint32_t parent, uint32_t& out, const std::string& name, int32_t a, uint32_t flags,
                    uint16_t index);
// Registers a new list in the parent (op 109); deletes the list and throws on
// failure (EInvalidListID without text when either id is ~0).
uint32_t RegisterListInParent(uint32_t h, uint32_t& out, uint32_t parentListId, uint32_t newList,
                              const std::string& name, uint16_t index);
// A list derived from `base` (op 100) registered in the parent; an empty name
// takes the base's name.
uint32_t CreateDerivedList(uint32_t parent, uint32_t& out, uint32_t base, const std::string& name,
                           uint16_t index);
// A property (op 110); `format` is the text the store reads the value with.
uint32_t CreateProperty(uint32_t list, uint32_t& out, const std::string& name, int32_t kind, uint32_t flags,
                        int64_t count, const std::string& format, uint16_t index);
// A method "Name@sig" (op 111) whose calls carry `context` ({3, object}) first.
uint32_t CreateMethodInList(uint32_t list, uint32_t& out, const std::string& name, zkPropMethodFn function,
                            const zkPropValue& context, int32_t contextCount, uint32_t flags, uint16_t index);
// Creates a list from a stored setting below `list` (op 116 in the setting bracket).
uint32_t ListCall116ByName(uint32_t list, uint32_t& out, const std::string& name, int32_t flags,
                           int32_t argument, uint16_t index);
// Stores the list as a setting (op 106 in the setting bracket).
void ListCall106ByName(uint32_t list, const std::string& name, int32_t flags, int32_t argument);
// Applies a stored setting to the list (op 113 in the setting bracket).
void ListCall113ByName(uint32_t list, const std::string& name, int32_t flags, int32_t argument);
uint32_t DeleteList(uint32_t h);
void RemoveComponentByName(uint32_t list, const std::string& name);
void RemoveComponentAtIndex(uint32_t list, uint16_t index);
// No throw: removes the component (a list with its subtree) when it exists.
bool RemoveComponentIfExists(uint32_t h);
// No throw: the same, and false for the handle 0 as well.
bool RemoveComponentIfValid(uint32_t h);
// Makes `method` the changed method of `h` (op 3).
uint32_t ApplyComponentOperation3(uint32_t h, uint32_t method, int32_t argument);

// ---- queries -----------------------------------------------------------------

uint32_t GetListID(uint32_t h);
bool IsComponentValid(uint32_t h); // no throw
int32_t GetComponentType(uint32_t h);
// The component's type in one store query; false (and `type` untouched) when
// the handle names no component. No throw.
bool TryGetComponentType(uint32_t h, int32_t& type);
// The component's change counter (GetComponentParam15) in one store query;
// false (and `counter` untouched) when the handle names no component. No throw.
bool TryGetChangeCounter(uint32_t h, uint32_t& counter);
// The first entry of a list (GetFirstChild) in one store query; false (and
// `first` untouched) when the handle names no component or no list. No throw.
bool TryGetFirstChild(uint32_t list, uint32_t& first);
uint32_t GetFirstChild(uint32_t list, uint32_t& out);
uint32_t GetFirstChild(uint32_t list);
bool HasComponentNamed(uint32_t list, const std::string& name);
std::string GetComponentName(uint32_t h);
std::string GetComponentAttribute25(uint32_t h);
std::string GetComponentDocString(uint32_t h);
// Runs a text query and copies the text under the store's read lock.
std::string GetComponentInfoString(uint32_t h, int32_t query, const zkPropValue* inputs = nullptr,
                                   int32_t inputCount = 0);
// Runs a text query into a growing buffer (8192 bytes, then times four).
std::string ReadComponentInfoString(uint32_t h, int32_t query);
void ReadComponentInfoStringCopy(uint32_t h, std::string& out); // query 38
// A counter that changes whenever the component's values change (query 15).
uint32_t GetChangedCounter(uint32_t h);
uint32_t GetComponentParam15(uint32_t h);               // a list's counter of any change inside it
int32_t GetComponentParam7(uint32_t h);                 // translation table size
int32_t GetComponentParam12(uint32_t h);                // number of components of a list
int64_t GetComponentParam36(uint32_t h, int32_t index); // size in bytes of a value
void* GetComponentPointerAttribute(uint32_t h);
// No throw: the stored setting's identification text (op 309); the status.
int32_t LookUpString(const std::string& name, int32_t flags, int32_t argument, std::string& out);

// Handles by position and by name. GetListEntryHandle gives the component at
// `index` of the list that holds `h` (the list of its high 16 bits: pass a
// list's first child or its list id for the list's own entries), or ~0 when
// that slot is empty.
uint32_t GetListEntryHandle(uint32_t h, uint16_t index);
uint32_t GetComponentHandleByName(uint32_t list, uint32_t& out, const std::string& name);
uint32_t GetNextSibling(uint32_t h);
uint32_t GetLastSibling(uint32_t h);
uint32_t GetComponentFlags(uint32_t h);

// ---- attributes --------------------------------------------------------------

uint32_t SetComponentDocString(uint32_t h, const std::string& text);
uint32_t SetComponentAttribute25(uint32_t h, const std::string& text);
uint32_t SetComponentAttribute26(uint32_t h, uint8_t on);
uint32_t ChangeComponentFlags(uint32_t h, uint8_t on, uint32_t mask);
uint32_t SetComponentPointerAttribute(uint32_t h, void* pointer);
uint32_t SetComponentVisibility(uint32_t h, int32_t visibility);
uint32_t SetComponentDisplayName(uint32_t h, const std::string& text);
uint32_t SetComponentAttribute49(uint32_t h, int32_t value);
uint32_t SetComponentRepresentation(uint32_t h, int32_t representation);

// ---- values ------------------------------------------------------------------

int32_t ReadIntProperty(uint32_t h, int32_t index = 0);
double ReadDoubleProperty(uint32_t h, int32_t index = 0);
int64_t ReadInt64Property(uint32_t h, int32_t index = 0);
// One text value, copied under the store's read lock ("" for a null text).
std::string ReadStringValue(uint32_t h, int32_t index = 0);
// Any value as text (op 212), with the property's format or `format` when
// not empty; the buffer grows from 8192 bytes.
std::string ReadStringProperty(uint32_t h, int32_t index = 0);
std::string ReadStringProperty(uint32_t h, const std::string& format, int32_t index = 0);
uint32_t WriteIntProperty(uint32_t h, int32_t value, int32_t index = 0);
uint32_t WriteDoubleProperty(uint32_t h, double value, int32_t index = 0);
uint32_t WriteInt64Property(uint32_t h, int64_t value, int32_t index = 0);
uint32_t WriteStringProperty(uint32_t h, const std::string& value, int32_t index = 0);
// Bytes with an explicit length (NULs included) as one text value.
uint32_t WriteStringPropertyEx(uint32_t h, const char* data, int64_t length, int32_t index = 0);
// No throw (op 211, index 0): true when the store accepted the value.
bool TryWriteDoubleProperty(uint32_t h, double value);
bool TryWriteInt64Property(uint32_t h, int64_t value);
bool TryWriteStringProperty(uint32_t h, const std::string& value);
bool TryWriteStringVector(uint32_t h, const std::vector<std::string>& values);

// Many values of one property at once.
class CPropertyAccess {
public:
    // Values first..last (last -1: to the end).
    static void ReadIntVector(uint32_t h, std::vector<int32_t>& out, int64_t first = 0, int64_t last = -1);
    static void WriteIntVector(uint32_t h, const std::vector<int32_t>& values, int64_t first = 0);
    static void SetValueCount(uint32_t h, int64_t count);
};

// ---- translation tables ------------------------------------------------------

uint32_t AddTranslationEntry(uint32_t h, const std::string& name, int32_t value);
uint32_t AddTranslationEntry64(uint32_t h, const std::string& name, int64_t value);
uint32_t ClearTranslationTable(uint32_t h);
std::vector<std::pair<std::string, int32_t>> GetTranslationDictionaryInt(uint32_t h);
std::vector<std::pair<std::string, int64_t>> GetTranslationDictionary(uint32_t h);
std::vector<std::pair<std::string, double>> GetTranslationDictionaryDouble(uint32_t h);

// ---- trees -------------------------------------------------------------------

// Calls `fn` for the root and, for a list, for everything below it: the root
// first; below it each list after its contents. Nothing for ~0 or a missing root.
void ForEachComponentInTreeFn(uint32_t root, const std::function<void(uint32_t*)>& fn);
// The same walk with the (handle, argument) form of the callers that pass one.
template <class Arg>
void ForEachComponentInTree(uint32_t root, void (*fn)(uint32_t*, Arg), Arg argument) {
    ForEachComponentInTreeFn(root, [&](uint32_t* h) { fn(h, argument); });
}

// Two callback objects and the component that was registered for them.
// release() destroys both objects and removes the component from its list.
class ComponentCallbackHolder {
public:
    struct Callback {
        virtual ~Callback() = default;
    };
    ComponentCallbackHolder() = default;
    ComponentCallbackHolder(Callback* first, Callback* second, uint32_t component)
        : first_(first)
        , second_(second)
        , component_(component) {}
    ~ComponentCallbackHolder();
    ComponentCallbackHolder(const ComponentCallbackHolder&) = delete;
    ComponentCallbackHolder& operator=(const ComponentCallbackHolder&) = delete;

    void release();
    uint32_t component() const { return component_; }

private:
    Callback* first_ = nullptr;
    Callback* second_ = nullptr;
    uint32_t component_ = kInvalidHandle;
};

} // namespace zk
