// Small helpers that create the properties of a device list at their fixed
// positions, with the attributes the device objects give them.
//
// Each throws the zk::Ezk of a failing store call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zk {

// Property kinds of the store.
constexpr int32_t kKindInt32 = 1;
constexpr int32_t kKindText = 4;
constexpr int32_t kKindInt64 = 5;

// Creation flags of the device lists' properties.
constexpr uint32_t kFlagsReadOnly = 5;        // readable
constexpr uint32_t kFlagsWritable = 7;        // readable, writable
constexpr uint32_t kFlagsHiddenReadOnly = 21; // readable, invisible
constexpr uint32_t kFlagsHiddenWritable = 23; // readable, writable, invisible
constexpr uint32_t kFlagsWritableMask = 2;    // the writable bit of ChangeComponentFlags
constexpr uint32_t kFlagsHiddenMask = 16;     // the invisible bit of ChangeComponentFlags

using TranslationEntries = std::initializer_list<std::pair<const char*, int32_t>>;

struct DevicePropertySpec {
    const char* name;
    int32_t kind;
    uint32_t flags;
    const char* documentation = nullptr; // null: none
    const char* format = "";
    int32_t visibility = -1;     // -1: not set
    int32_t representation = -1; // -1: not set
    int64_t count = 1;
};

// Creates the property at `position` of `list` with its documentation,
// visibility and representation.
uint32_t CreateDeviceProperty(uint32_t list, uint16_t position, const DevicePropertySpec& spec);
uint32_t AddTranslationEntries(uint32_t h, TranslationEntries entries);

// The handle of the entry at `position` of the list, or ~0 when that slot is
// empty (no throw).
uint32_t EntryAt(uint32_t list, uint16_t position);
// The component of that name among the direct members of `list` with the
// store's search mode (0 any, 6 properties, 12 lists), or ~0.
uint32_t FindMember(uint32_t list, const std::string& name, int32_t mode = 0);
// The same search through the whole tree below `list`.
uint32_t FindBelow(uint32_t list, const std::string& name, int32_t mode = 0);
// True when `h` names an existing list (its handle in a parent, or its list id).
bool IsExistingList(uint32_t h);
// The list that holds the component (query 3).
uint32_t GetOwnerList(uint32_t h);
// Every value of a multi-valued text property.
std::vector<std::string> ReadStringValues(uint32_t h);
// Sets or clears the writable bit, or the invisible bit, of a component that
// exists; a missing one is skipped.
void SetWritable(uint32_t h, bool writable);
void SetHidden(uint32_t h, bool hidden);
// A dotted IPv4 text into a property of representation 6: the address's bits
// as the 32-bit value, so that addresses from 128.0.0.0 up fit as well. A
// text that is no address ("Unavailable") leaves the property as it is.
void WriteIPv4Property(uint32_t h, const std::string& text);

} // namespace zk
