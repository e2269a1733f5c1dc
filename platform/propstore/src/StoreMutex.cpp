#include "StoreMutex.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zkprop {
namespace {

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "the futex word is the atomic itself");

constexpr int kSpins = 64;

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

#if defined(__linux__)
int* Word(std::atomic<int>& a) {
    return reinterpret_cast<int*>(&a);
}
#endif

} // namespace

void StoreMutex::LockContended() {
    for (int i = 0; i < kSpins; ++i) {
        Relax();
        int expected = kFree;
        if (state_.load(std::memory_order_relaxed) == kFree &&
            state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // From here on the word says that somebody may sleep, so that the
    // holder's release wakes one; a thread that takes it this way keeps that
    // mark, as others may still sleep.
    int state = state_.exchange(kSleepers, std::memory_order_acquire);
    while (state != kFree) {
#if defined(__linux__)
        syscall(SYS_futex, Word(state_), FUTEX_WAIT_PRIVATE, kSleepers, nullptr, nullptr, 0);
#else
        state_.wait(kSleepers, std::memory_order_relaxed);
#endif
        state = state_.exchange(kSleepers, std::memory_order_acquire);
    }
}

void StoreMutex::WakeOne() {
#if defined(__linux__)
    syscall(SYS_futex, Word(state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#else
    // Elsewhere the standard library's address wait (WaitOnAddress on Windows).
    state_.notify_one();
#endif
}

} // namespace zkprop
