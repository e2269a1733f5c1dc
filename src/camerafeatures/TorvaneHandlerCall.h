// The guard through which the property store reaches the feature set's
// method handlers: zk::ObjectHandlerCall for zk::CTorvaneFunc.
//
// The object is the one bound when the method was created (the first value
// of the call's creation context). The instance record of the call's
// parameters must name that same object; a call whose first parameter names
// another object (one a caller could supply) is refused with -2111, so no
// handler ever runs on a pointer from the caller. A zk::Ezk thrown by the
// handler becomes the store's last error and its code, as with every guard.
#pragma once

#include "camerafeatures/TorvaneFunc.h"
#include "foundation/MethodGuards.h"

namespace zk {

// The feature set's method handlers: member(method handle).
using TorvaneMethodHandler = int32_t (CTorvaneFunc::*)(uint32_t);

inline CTorvaneFunc* BoundTorvaneObject(const zkPropCallContext* call, const zkPropValue* params,
                                        int32_t count) {
    if (!call || !params || count < 1 || call->contextCount < 1)
        return nullptr;
    auto* bound = detail::InstanceOf<CTorvaneFunc>(call->context);
    auto* given = detail::InstanceOf<CTorvaneFunc>(params);
    return bound && bound == given ? bound : nullptr;
}

template <>
inline int32_t ObjectHandlerCall<CTorvaneFunc>(int32_t (CTorvaneFunc::*member)(uint32_t), uint32_t component,
                                               const zkPropValue* context, int32_t contextCount) noexcept {
    // Store callbacks: the object is the callback's own context; without one
    // the "Camera" handler has nobody to run on.
    if (contextCount < 1)
        return -2112;
    CTorvaneFunc* object = detail::InstanceOf<CTorvaneFunc>(context);
    if (!object)
        return -2112;
    return detail::Guarded(object, kGuardLineForm1,
                           [&]() -> int32_t { return (object->*member)(component); });
}

// Method entries: the trampoline of each method passes its handler.
inline int32_t TorvaneHandlerCall(TorvaneMethodHandler member, const zkPropCallContext* call,
                                  zkPropValue* params, int32_t count, zkPropValue* result) noexcept {
    if (!result)
        return kGuardNoObject;
    CTorvaneFunc* object = BoundTorvaneObject(call, params, count);
    if (!object)
        return kGuardNoObject;
    const uint32_t method = call->method;
    return detail::Guarded(object, kGuardLineForm1, [&]() -> int32_t { return (object->*member)(method); });
}

} // namespace zk
