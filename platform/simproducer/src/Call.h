// The boundary of every exported function: applies injected faults, runs the
// body, turns any exception into a GenTL status and the calling thread's last
// error, and records the call. Nothing thrown inside gets past it.
#pragma once

#include "CallLog.h"
#include "Error.h"
#include "LastError.h"

#include <new>
#include <string>
#include <type_traits>

namespace zksim {

struct CallContext {
    std::string detail; // extra text for the call log (values passed to the TLIZK_* functions)
};

// True when the library is initialised (GCInitLib called and not closed).
bool IsLibraryInitialised();

template <class Body>
GenTL::GC_ERROR Call(Fn fn, uint64_t a0, uint64_t a1, uint64_t a2, Body&& body) noexcept {
    const uint64_t arg[3] = {a0, a1, a2};
    CallContext ctx;
    GenTL::GC_ERROR rc = GenTL::GC_ERR_SUCCESS;
    try {
        rc = CallLog::Instance().ApplyInjection(fn, arg);
        if (rc != GenTL::GC_ERR_SUCCESS) {
            SetLastError(rc,
                         (std::string(FunctionName(fn)) + ": error injected by the test control").c_str());
        } else {
            const bool needsInit = fn != Fn::GCInitLib && fn != Fn::GCGetLastError && fn != Fn::GCGetInfo;
            if (needsInit && !IsLibraryInitialised())
                Fail(GenTL::GC_ERR_NOT_INITIALIZED, "the library is not initialised (GCInitLib)");
            body(ctx);
        }
    } catch (const Error& e) {
        rc = e.code();
        if (fn != Fn::GCGetLastError) // reading the last error must not replace it
            SetLastError(rc, (std::string(FunctionName(fn)) + ": " + e.what()).c_str());
    } catch (const std::bad_alloc&) {
        rc = GenTL::GC_ERR_OUT_OF_MEMORY;
        SetLastError(rc, (std::string(FunctionName(fn)) + ": out of memory").c_str());
    } catch (...) {
        rc = GenTL::GC_ERR_ERROR;
        SetLastError(rc, (std::string(FunctionName(fn)) + ": internal error").c_str());
    }
    try {
        CallLog::Instance().Record(fn, rc, arg, std::move(ctx.detail));
    } catch (...) {
        // A log that cannot grow loses the record, not the call.
    }
    return rc;
}

template <class T>
uint64_t Arg(T value) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else
        return static_cast<uint64_t>(value);
}

} // namespace zksim
