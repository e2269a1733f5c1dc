// Small store helpers shared by the geometry and reformatting steps (mirror,
// scaler, rotation, channel split, reinterpreter, polarisation, watermark).
#pragma once

#include "driver/EDriver.h"
#include "driver/TreeUtilities.h"
#include "foundation/PropertyAccess.h"
#include "propstore/zkPropHandling.h"

#include <cstdint>

namespace zk::geometry {

constexpr uint32_t kHiddenFlag = 16;

// The component at `position` of the list that holds `any`.
inline uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

// The list that holds a component (the list of the setting whose property
// changed, for a handler).
inline uint32_t OwnerList(uint32_t component) {
    zkPropValue owner{};
    if (zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &owner, 1,
                                   ZKPROP_ACCESS_DRIVER) != 0)
        throw EInternalError("The list of a processing property cannot be found");
    return owner.v.h;
}

// The first component of the list that holds `component`.
inline uint32_t FirstOfOwner(uint32_t component) {
    return GetFirstChild(OwnerList(component));
}

inline void SetHidden(uint32_t component, bool hidden) {
    ChangeComponentFlags(component, hidden ? 1 : 0, kHiddenFlag);
}

// Sets or clears the hidden flag of every property below `list` (the lists
// themselves keep theirs).
inline void SetPropertiesHidden(uint32_t list, bool hidden) {
    TraverseList(
        list,
        [](uint32_t* h, uint8_t on, uint32_t mask) {
            if ((GetComponentType(*h) & ZKPROP_TYPE_PROPERTY) != 0)
                ChangeComponentFlags(*h, on, mask);
        },
        hidden ? 1 : 0, kHiddenFlag);
}

// Gives `list` and everything below it the visibility level.
inline void SetTreeVisibility(uint32_t list, int32_t visibility) {
    TraverseList(
        list, [](uint32_t* h, uint8_t, uint32_t level) { SetComponentVisibility(*h, int32_t(level)); }, 0,
        uint32_t(visibility));
}

// Whether the property still holds the value it was created with (the
// store's query 18).
inline bool HoldsCreationValue(uint32_t property) {
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(property, ZKPROP_QUERY_HOLDS_DEFAULT, nullptr, 0, &out, 1,
                                   ZKPROP_ACCESS_DRIVER) != 0)
        throw EInternalError("The store cannot tell whether a property holds its creation value");
    return out.v.i32 != 0;
}

} // namespace zk::geometry
