#include "driver/TreeUtilities.h"

#include "foundation/ComponentException.h"
#include "foundation/PropertyAccess.h"
#include "propstore/zkPropHandling.h"

namespace zk {
namespace {

// The list id of `h`, or the invalid handle when the store does not know it;
// never throws, so that a copy made before can still be deleted.
uint32_t ListIdOrInvalid(uint32_t h) {
    if (h == kInvalidHandle)
        return kInvalidHandle;
    zkPropValue out{};
    if (zkPropLib::GetComponentInfo(h, ZKPROP_QUERY_LIST_ID, nullptr, 0, &out, 1, ZKPROP_ACCESS_DRIVER) != 0)
        return kInvalidHandle;
    return out.v.h;
}

} // namespace

void TraverseList(uint32_t start, const TraverseCallback& callback, uint8_t flag, uint32_t value) {
    ForEachComponentInTreeFn(start, [&](uint32_t* h) { callback(h, flag, value); });
}

void ChangeTreeFlags(uint32_t start, uint8_t on, uint32_t mask) {
    TraverseList(
        start, [](uint32_t* h, uint8_t set, uint32_t bits) { ChangeComponentFlags(*h, set, bits); }, on,
        mask);
}

uint32_t CopyListIntoParent(uint32_t parent, uint32_t& out, uint32_t source, const std::string& name,
                            uint16_t index) {
    // The name is read before the copy exists, so that no failure can leave
    // an unregistered copy behind.
    const std::string copyName = name.empty() ? GetComponentName(source) : name;
    uint32_t copy = kInvalidHandle;
    const int32_t status =
        zkPropLib::CopyList(&copy, GetListID(source), copyName.c_str(), ZKPROP_ACCESS_DRIVER);
    if (status != 0)
        ThrowComponentException(source, status);
    return RegisterListInParent(parent, out, ListIdOrInvalid(parent), copy, copyName, index);
}

int32_t GetListEntryCount(uint32_t list, int64_t, int64_t, int32_t) {
    zkPropValue out{};
    const int32_t status = zkPropLib::GetComponentInfo(list, ZKPROP_QUERY_ENTRY_COUNT, nullptr, 0, &out, 1,
                                                       ZKPROP_ACCESS_DRIVER);
    if (status != 0)
        ThrowComponentException(list, status);
    return out.kind == ZKPROP_KIND_INT64 ? static_cast<int32_t>(out.v.i64) : out.v.i32;
}

} // namespace zk
