#include "foundation/BriefLock.h"

#include "foundation/Futex.h"

#include <climits>

namespace zk {
namespace {

// About a microsecond of waiting before a sleep: longer than the sections
// these locks guard, shorter than a sleep and a wake-up.
constexpr int kSpins = 64;

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

} // namespace

void CBriefMutex::LockContended() {
    for (int i = 0; i < kSpins; ++i) {
        Relax();
        uint32_t expected = kFree;
        if (state_.load(std::memory_order_relaxed) == kFree &&
            state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // From here on the word says that somebody may sleep, so that the
    // holder's release wakes one; a thread that takes the mutex this way
    // keeps the mark, as others may still sleep.
    uint32_t state = state_.exchange(kSleepers, std::memory_order_acquire);
    while (state != kFree) {
#if defined(__linux__)
        futex::Wait(state_, kSleepers, std::nullopt);
#else
        state_.wait(kSleepers, std::memory_order_relaxed);
#endif
        state = state_.exchange(kSleepers, std::memory_order_acquire);
    }
}

void CBriefMutex::WakeOne(std::atomic<uint32_t>& word) {
#if defined(__linux__)
    futex::Wake(word, 1);
#else
    word.notify_one(); // the standard library's address wait (WaitOnAddress on Windows)
#endif
}

#if defined(__linux__)
void CBriefCondition::Sleep(uint32_t seen, const std::optional<Clock::time_point>& deadline) {
    futex::Wait(sequence_, seen, deadline);
}

CBriefCondition::Pending CBriefCondition::Advance(int count) {
    // Under the waiters' mutex: a waiter read the sequence under it, so it
    // either sees the new value before it sleeps or is asleep and woken.
    sequence_.fetch_add(1, std::memory_order_relaxed);
    return Pending{&sequence_, count < 0 ? INT_MAX : count};
}

void CBriefCondition::Wake(const Pending& pending) {
    if (pending.word)
        futex::Wake(*pending.word, pending.count);
}
#else
// The standard condition is notified under the mutex, as it may be gone
// once the mutex is released.
CBriefCondition::Pending CBriefCondition::Advance(int count) {
    if (count == 1)
        condition_.notify_one();
    else
        condition_.notify_all();
    return Pending{};
}

void CBriefCondition::Wake(const Pending&) {}
#endif

} // namespace zk
