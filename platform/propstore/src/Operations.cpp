// The store's operations by number, for callers that import by ordinal.
#include "propstore/zkPropHandling.h"

#include <algorithm>
#include <iterator>

namespace {

#define ZKPROP_OP(number, name)                                                                              \
    { number, #name, reinterpret_cast<zkPropProc>(&zkPropLib_##name) }

const zkPropOperation kOperations[] = {
    ZKPROP_OP(2, GetComponentInfo),
    ZKPROP_OP(3, SetChangedMethod),
    ZKPROP_OP(7, SetComponentAttribute),
    ZKPROP_OP(20, RegisterCallback),
    ZKPROP_OP(21, UnregisterCallback),
    ZKPROP_OP(22, AttachCallback),
    ZKPROP_OP(23, DetachCallback),
    ZKPROP_OP(24, LinkSelectedComponent),
    ZKPROP_OP(100, DeriveList),
    ZKPROP_OP(102, CreateList),
    ZKPROP_OP(103, CopyList),
    ZKPROP_OP(104, DeleteList),
    ZKPROP_OP(105, RemoveComponent),
    ZKPROP_OP(106, SaveSetting),
    ZKPROP_OP(107, SearchComponent),
    ZKPROP_OP(109, InsertList),
    ZKPROP_OP(110, CreateProperty),
    ZKPROP_OP(111, CreateMethod),
    ZKPROP_OP(113, LoadSetting),
    ZKPROP_OP(116, LoadSettingAsList),
    ZKPROP_OP(200, AddTranslationEntry),
    ZKPROP_OP(201, RemoveTranslationEntry),
    ZKPROP_OP(202, ClearTranslationTable),
    ZKPROP_OP(204, GetTranslationTable),
    ZKPROP_OP(205, ReadValues),
    ZKPROP_OP(208, WriteValues),
    ZKPROP_OP(210, ReadBinaryValue),
    ZKPROP_OP(211, WriteValuesNoThrow),
    ZKPROP_OP(212, ReadValueAsText),
    ZKPROP_OP(250, CallMethod),
    ZKPROP_OP(300, DeleteSetting),
    ZKPROP_OP(301, Lock),
    ZKPROP_OP(302, Unlock),
    ZKPROP_OP(303, BeginSettingAccess),
    ZKPROP_OP(304, EndSettingAccess),
    ZKPROP_OP(305, ReadDataBlock),
    ZKPROP_OP(306, WriteDataBlock),
    ZKPROP_OP(308, SettingExists),
    ZKPROP_OP(309, LookUpString),
    ZKPROP_OP(310, GetLastError),
    ZKPROP_OP(311, SetLastError),
    ZKPROP_OP(320, GetSettingFilePath),
};

#undef ZKPROP_OP

} // namespace

extern "C" {

ZKPROP_API zkPropProc zkPropLib_GetProc(int32_t number) {
    const auto it = std::lower_bound(std::begin(kOperations), std::end(kOperations), number,
                                     [](const zkPropOperation& op, int32_t n) { return op.number < n; });
    return (it != std::end(kOperations) && it->number == number) ? it->function : nullptr;
}

ZKPROP_API const zkPropOperation* zkPropLib_Operations(size_t* count) {
    if (count)
        *count = std::size(kOperations);
    return kOperations;
}

} // extern "C"
