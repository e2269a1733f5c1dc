// Guards between the property store and the members that serve methods and
// callbacks. The store calls plain functions (entries); each entry is a
// one-line forwarder that hands its member and the call's arguments to one of
// these guards:
//
//     int32_t DriverResetStatisticsStub(const zkPropCallContext* c, zkPropValue* p,
//                                       int32_t n, zkPropValue* r) {
//         return zk::ObjectHandlerCall(&CDriver::OnResetStatistics, c, p, n, r);
//     }
//
// A guard finds the object in the call's instance record (params[0], kind 3),
// runs the member and turns what it throws into a status and the store's
// last-error text, so that nothing crosses the C boundary:
// - a zk::Ezk: logged "%s(%d): %s.\n" with "zk::ObjectHandlerCall" through the
//   object's log writer, its code and message become the last error, its code
//   is returned;
// - anything else: the same with -2124 and a text that names the exception.
// A changed method's entry uses ObjectHandlerCallEx: params[1] is the handle
// of the component it is bound to (call->component the property that
// changed). Store callbacks use the (member, component, context, count) forms.
// The object's log writer is `object->GetLogWriter()` when T has such a member
// (returning a pointer to a writer with writeError(format, ...), or null);
// without it nothing is logged.
#pragma once

#include "foundation/Ezk.h"
#include "propstore/zkPropHandling.h"

#include <cstdint>
#include <exception>
#include <string>

namespace zk {

constexpr int32_t kGuardNoObject = -2111;      // no object or no argument block
constexpr int32_t kGuardInternalError = -2124; // an exception that is not a zk::Ezk
constexpr int kGuardLineForm1 = 198;
constexpr int kGuardLineForm2 = 223;

namespace detail {

// Sets the store's last error; never throws.
void SetGuardLastError(int32_t code, const std::string& message) noexcept;
// The text for an exception that is not a zk::Ezk; never throws.
std::string DescribeForeignException(std::exception_ptr error) noexcept;

template <class T>
T* InstanceOf(const zkPropValue* record) {
    if (!record || record->kind != ZKPROP_KIND_POINTER || !record->v.p)
        return nullptr;
    return static_cast<T*>(record->v.p);
}

template <class T>
void LogGuardFailure(T* object, int line, const std::string& message) noexcept {
    if constexpr (requires { object->GetLogWriter(); }) {
        try {
            if (auto* writer = object->GetLogWriter())
                writer->writeError("%s(%d): %s.\n", "zk::ObjectHandlerCall", line, message.c_str());
        } catch (...) {
            // A failing log writer must not break the guard.
        }
    }
}

// Runs `body` and turns anything it throws into a status.
template <class T, class Body>
int32_t Guarded(T* object, int line, Body&& body) noexcept {
    try {
        return body();
    } catch (const Ezk& e) {
        try {
            const std::string message = e.getMessage();
            LogGuardFailure(object, line, message);
            SetGuardLastError(e.getErrorCode(), message);
        } catch (...) {
            SetGuardLastError(e.getErrorCode(), std::string());
        }
        return e.getErrorCode();
    } catch (...) {
        const std::string message = DescribeForeignException(std::current_exception());
        LogGuardFailure(object, line, message);
        SetGuardLastError(kGuardInternalError, message);
        return kGuardInternalError;
    }
}

} // namespace detail

// Method entries: member(call, params, count, result). -2111 without a result
// record or a valid instance record; nothing is called then.
template <class T>
int32_t ObjectHandlerCall(int32_t (T::*member)(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*),
                          const zkPropCallContext* call, zkPropValue* params, int32_t count,
                          zkPropValue* result) noexcept {
    if (!result || count < 1)
        return kGuardNoObject;
    T* object = detail::InstanceOf<T>(params);
    if (!object)
        return kGuardNoObject;
    return detail::Guarded(object, kGuardLineForm1,
                           [&]() -> int32_t { return (object->*member)(call, params, count, result); });
}

// Handlers of one 32-bit value: the first argument of the call (params[1]);
// for a changed method, the handle of the component it is bound to.
template <class T>
int32_t ObjectHandlerCallEx(int32_t (T::*member)(uint32_t), const zkPropCallContext* call,
                            zkPropValue* params, int32_t count, zkPropValue* result) noexcept {
    (void)call;
    if (!result || count < 2)
        return kGuardNoObject;
    T* object = detail::InstanceOf<T>(params);
    if (!object)
        return kGuardNoObject;
    const uint32_t value = params[1].v.h;
    return detail::Guarded(object, kGuardLineForm2, [&]() -> int32_t { return (object->*member)(value); });
}

// Store callbacks of kinds 1 and 3: member(component); the object is the
// first context value.
template <class T>
int32_t ObjectHandlerCall(int32_t (T::*member)(uint32_t), uint32_t component, const zkPropValue* context,
                          int32_t contextCount) noexcept {
    if (contextCount < 1)
        return kGuardNoObject;
    T* object = detail::InstanceOf<T>(context);
    if (!object)
        return kGuardNoObject;
    return detail::Guarded(object, kGuardLineForm1,
                           [&]() -> int32_t { return (object->*member)(component); });
}

// Store callbacks of kind 2 (validation): member(component, values, count).
template <class T>
int32_t ObjectHandlerCall(int32_t (T::*member)(uint32_t, const zkPropValue*, int32_t), uint32_t component,
                          const zkPropValue* context, int32_t contextCount, const zkPropValue* values,
                          int32_t valueCount) noexcept {
    if (contextCount < 1)
        return kGuardNoObject;
    T* object = detail::InstanceOf<T>(context);
    if (!object)
        return kGuardNoObject;
    return detail::Guarded(object, kGuardLineForm1,
                           [&]() -> int32_t { return (object->*member)(component, values, valueCount); });
}

} // namespace zk
