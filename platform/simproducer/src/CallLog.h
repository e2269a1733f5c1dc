// The record of every call a consumer made (function, three arguments that
// identify it, result) and the faults a test asked for: an error code or a
// delay for the next calls of a function, optionally only for calls whose
// identifying argument has a given value.
//
// Thread-safe. Recording costs one short lock; the text form is built only
// when a test reads the log.
#pragma once

#include "Functions.h"

#include "gentl/GenTL.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zksim {

struct CallRecord {
    Fn fn;
    GenTL::GC_ERROR result;
    uint64_t arg[3];
    std::string text; // extra detail for the few calls whose arguments are values (TLIZK_*)
};

struct Injection {
    Fn fn;
    GenTL::GC_ERROR error = GenTL::GC_ERR_SUCCESS; // 0: delay only
    uint32_t delayMs = 0;
    int32_t count = -1; // calls to affect; -1 until cleared
    uint32_t skip = 0;  // matching calls to let pass first
    int argIndex = -1;  // -1: every call; else only calls whose arg[argIndex] == argValue
    uint64_t argValue = 0;
};

class CallLog {
public:
    static CallLog& Instance();

    void Record(Fn fn, GenTL::GC_ERROR result, const uint64_t (&arg)[3], std::string text = {});
    void SetEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }
    void Clear();
    // One line per call: "Name(0x..., 0x..., 0x...) -> result[ detail]".
    std::string Text() const;
    uint32_t Count(Fn fn) const;

    void AddInjection(const Injection& injection);
    void ClearInjections();
    // Applies the first matching injection (sleeping for its delay) and
    // returns the error it asks for, 0 when none applies.
    GenTL::GC_ERROR ApplyInjection(Fn fn, const uint64_t (&arg)[3]);

private:
    CallLog() = default;

    mutable std::mutex mutex_;
    std::vector<CallRecord> records_;
    uint32_t counts_[kFunctionCount] = {};
    std::atomic<bool> enabled_{true};

    std::mutex injectionMutex_;
    std::vector<Injection> injections_;
    std::atomic<bool> anyInjection_{false};
};

} // namespace zksim
