#include "discovery/DeviceProperties.h"

#include "foundation/ComponentException.h"
#include "foundation/MACUtilities.h"
#include "foundation/PropertyAccess.h"

namespace zk {

uint32_t CreateDeviceProperty(uint32_t list, uint16_t position, const DevicePropertySpec& spec) {
    uint32_t h = kInvalidHandle;
    CreateProperty(list, h, spec.name, spec.kind, spec.flags, spec.count, spec.format, position);
    if (spec.documentation)
        SetComponentDocString(h, spec.documentation);
    if (spec.visibility >= 0)
        SetComponentVisibility(h, spec.visibility);
    if (spec.representation >= 0)
        SetComponentRepresentation(h, spec.representation);
    return h;
}

uint32_t AddTranslationEntries(uint32_t h, TranslationEntries entries) {
    for (const auto& [text, value] : entries)
        AddTranslationEntry(h, text, value);
    return h;
}

uint32_t EntryAt(uint32_t list, uint16_t position) {
    if (!IsComponentValid(list))
        return kInvalidHandle;
    return GetListEntryHandle(GetListID(list), position);
}

namespace {

uint32_t Search(uint32_t list, const std::string& name, int32_t mode, int32_t depth) {
    if (!IsComponentValid(list))
        return kInvalidHandle;
    uint32_t found = kInvalidHandle;
    const int32_t rc =
        zkPropLib_SearchComponent(&found, GetListID(list), name.c_str(), mode, depth, ZKPROP_ACCESS_DRIVER);
    if (rc != 0)
        ThrowComponentException(list, rc);
    return found;
}

} // namespace

uint32_t FindMember(uint32_t list, const std::string& name, int32_t mode) {
    return Search(list, name, mode, 1);
}

uint32_t FindBelow(uint32_t list, const std::string& name, int32_t mode) {
    return Search(list, name, mode, -1);
}

bool IsExistingList(uint32_t h) {
    if (h == kInvalidHandle)
        return false;
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_LIST_ID, nullptr, 0, &out, 1, ZKPROP_ACCESS_DRIVER) != 0)
        return false;
    // A list id answers for itself; a component handle must still name one.
    return (h & 0xFFFFu) == 0 || IsComponentValid(h);
}

uint32_t GetOwnerList(uint32_t h) {
    zkPropValue out{};
    if (const int32_t rc =
            zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &out, 1, ZKPROP_ACCESS_DRIVER))
        ThrowComponentException(h, rc);
    return out.v.h;
}

std::vector<std::string> ReadStringValues(uint32_t h) {
    zkPropValue out{};
    const int32_t rc =
        zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_VALUE_COUNT, nullptr, 0, &out, 1, ZKPROP_ACCESS_DRIVER);
    if (rc != 0)
        ThrowComponentException(h, rc);
    std::vector<std::string> values;
    const int64_t count = out.kind == ZKPROP_KIND_INT32 ? out.v.i32 : out.v.i64;
    for (int64_t i = 0; i < count; ++i)
        values.push_back(ReadStringValue(h, static_cast<int32_t>(i)));
    return values;
}

void SetWritable(uint32_t h, bool writable) {
    if (IsComponentValid(h))
        ChangeComponentFlags(h, writable ? 1 : 0, kFlagsWritableMask);
}

void SetHidden(uint32_t h, bool hidden) {
    if (IsComponentValid(h))
        ChangeComponentFlags(h, hidden ? 1 : 0, kFlagsHiddenMask);
}

void WriteIPv4Property(uint32_t h, const std::string& text) {
    if (text.empty() || (IPStringToHostOrder(text) == 0 && text != "0.0.0.0"))
        return;
    WriteIntProperty(h, static_cast<int32_t>(IPStringToHostOrder(text)));
}

} // namespace zk
