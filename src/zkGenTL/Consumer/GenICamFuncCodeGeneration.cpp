// The lists of the "GenICam" interface layout that the wrapper-code
// generator turns into classes.
#include "zkGenTL/Consumer/GenICamFunc.h"

#include "driver/Driver.h"
#include "foundation/PropertyAccess.h"

#include <vector>

namespace zk {
namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;
constexpr int32_t kTypeList = 0x20000;

// The entry called `name` of `list`, or ~0.
uint32_t ChildNamed(uint32_t list, const std::string& name) {
    if (list == kInvalid || !IsComponentValid(list) || GetComponentType(list) != kTypeList ||
        !HasComponentNamed(list, name))
        return kInvalid;
    uint32_t h = kInvalid;
    GetComponentHandleByName(list, h, name);
    return IsComponentValid(h) ? h : kInvalid;
}

uint32_t FirstEntry(uint32_t list) {
    if (list == kInvalid || !IsComponentValid(list) || GetComponentType(list) != kTypeList ||
        GetComponentParam12(list) == 0)
        return kInvalid;
    return GetFirstChild(list);
}

} // namespace

void CGenICamFunc::GenerateCodeForLists(CodeGenerator& generator) {
    const uint32_t camera = ChildNamed(GetDriver()->GetBaseSetting(), "Camera");
    std::vector<uint32_t> starts;
    for (const char* name : {"GenICam", "GenTL"})
        if (const uint32_t first = FirstEntry(ChildNamed(camera, name)); first != kInvalid)
            starts.push_back(first);
    for (const uint32_t start : starts) {
        for (uint32_t h = start; h != kInvalid && IsComponentValid(h); h = GetNextSibling(h)) {
            if (GetComponentType(h) != kTypeList)
                continue;
            if (GetComponentName(h) != "DataStreams") {
                GenerateCodeForList(h, generator, "dltSetting", "");
                continue;
            }
            // One class serves every stream by its index: the first list
            // inside the first stream's list.
            const uint32_t stream = FirstEntry(h);
            const uint32_t inner = FirstEntry(stream);
            if (inner != kInvalid)
                GenerateCodeForList(inner, generator, "dltSetting", "Stream");
        }
    }
}

} // namespace zk
