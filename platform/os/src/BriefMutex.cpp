#include "os/BriefMutex.h"

#include "os/Futex.h"

namespace zkos {
namespace {

// About a microsecond of waiting before a sleep: longer than the sections
// these mutexes guard, shorter than a sleep and a wake-up.
constexpr int kSpins = 64;

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

} // namespace

void BriefMutex::LockContended() {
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

void BriefMutex::WakeOne(std::atomic<uint32_t>& word) {
#if defined(__linux__)
    futex::Wake(word, 1);
#else
    word.notify_one();
#endif
}

} // namespace zkos
