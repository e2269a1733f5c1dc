// The Linux futex calls behind the brief mutex and the driver's events and
// conditions: a sleep while a 32-bit word holds an expected value, and the
// wake-up of sleepers on a word. Private to the process (FUTEX_*_PRIVATE).
#pragma once

#if defined(__linux__)

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace zkos::futex {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word is the atomic itself");

// Sleeps while `word` holds `expected`, up to the deadline (none: no
// limit); a change of the word, a wake-up or a signal ends the sleep early.
inline void Wait(std::atomic<uint32_t>& word, uint32_t expected,
                 const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    timespec relative{};
    timespec* timeout = nullptr;
    if (deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            *deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        relative.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        relative.tv_nsec = static_cast<long>(left.count() % 1000000000);
        timeout = &relative;
    }
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

// Wakes up to `count` sleepers on `word`.
inline void Wake(std::atomic<uint32_t>& word, int count) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

} // namespace zkos::futex

#endif
