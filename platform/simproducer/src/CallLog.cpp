/*
 * Keeps two independent stores, each behind its own mutex: the records with their per-function
 * counts, and the list of injected faults. An exported call passes through Call(), which asks
 * ApplyInjection before the body runs and hands the result to Record afterwards. An atomic flag in
 * front of each store lets a call skip the lock when recording is off or no fault is pending.
 */
#include "CallLog.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zksim {
namespace {

// Built from the same list as the function count, so a name's index is its Fn value.
const char* const kNames[] = {
#define ZKSIM_NAME(name) #name,
    ZKSIM_FUNCTIONS(ZKSIM_NAME)
#undef ZKSIM_NAME
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kFunctionCount);

// Long runs (benchmarks, soak tests) keep the newest records only.
constexpr size_t kMaxRecords = 1u << 18;

} // namespace

const char* FunctionName(Fn fn) {
    const auto i = static_cast<size_t>(fn);
    return i < kFunctionCount ? kNames[i] : "?";
}

bool FunctionByName(const std::string& name, Fn& fn) {
    for (size_t i = 0; i < kFunctionCount; ++i) {
        if (name == kNames[i]) {
            fn = static_cast<Fn>(i);
            return true;
        }
    }
    return false;
}

CallLog& CallLog::Instance() {
    static CallLog log;
    return log;
}

void CallLog::Record(Fn fn, GenTL::GC_ERROR result, const uint64_t (&arg)[3], std::string text) {
    if (!enabled_.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[static_cast<size_t>(fn)];
    // At 262144 records the oldest 131072 go at once, so the costly move to the front happens
    // rarely. counts_ is not reduced, so Count can exceed the lines Text returns.
    if (records_.size() >= kMaxRecords)
        records_.erase(records_.begin(), records_.begin() + kMaxRecords / 2);
    records_.push_back(CallRecord{fn, result, {arg[0], arg[1], arg[2]}, std::move(text)});
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
    std::memset(counts_, 0, sizeof counts_);
}

std::string CallLog::Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    char line[160];
    for (const CallRecord& r : records_) {
        std::snprintf(line, sizeof line, "%s(0x%" PRIx64 ", 0x%" PRIx64 ", 0x%" PRIx64 ") -> %d",
                      FunctionName(r.fn), r.arg[0], r.arg[1], r.arg[2], r.result);
        out += line;
        if (!r.text.empty()) {
            out += ' ';
            out += r.text;
        }
        out += '\n';
    }
    return out;
}

uint32_t CallLog::Count(Fn fn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[static_cast<size_t>(fn)];
}

void CallLog::AddInjection(const Injection& injection) {
    std::lock_guard<std::mutex> lock(injectionMutex_);
    injections_.push_back(injection);
    anyInjection_.store(true, std::memory_order_release);
}

void CallLog::ClearInjections() {
    std::lock_guard<std::mutex> lock(injectionMutex_);
    injections_.clear();
    anyInjection_.store(false, std::memory_order_release);
}

GenTL::GC_ERROR CallLog::ApplyInjection(Fn fn, const uint64_t (&arg)[3]) {
    if (!anyInjection_.load(std::memory_order_acquire))
        return GenTL::GC_ERR_SUCCESS;
    uint32_t delayMs = 0;
    GenTL::GC_ERROR error = GenTL::GC_ERR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(injectionMutex_);
        for (auto it = injections_.begin(); it != injections_.end(); ++it) {
            if (it->fn != fn || it->count == 0)
                continue;
            if (it->argIndex >= 0 && it->argIndex < 3 && arg[it->argIndex] != it->argValue)
                continue;
            // A skipped call uses up one skip here and still goes on to later injections, which
            // may apply to it.
            if (it->skip > 0) {
                --it->skip;
                continue;
            }
            delayMs = it->delayMs;
            error = it->error;
            // A count of -1 is never decremented and so lasts until cleared. Erasing invalidates
            // the iterator, hence the break right after.
            if (it->count > 0 && --it->count == 0)
                injections_.erase(it);
            break;
        }
        anyInjection_.store(!injections_.empty(), std::memory_order_release);
    }
    // Sleeps after the lock is released, so a delayed call does not hold up other threads.
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return error;
}

} // namespace zksim
