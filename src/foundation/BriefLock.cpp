#include "foundation/BriefLock.h"

#include "os/Futex.h"

#include <climits>

namespace zk {

#if defined(__linux__)
void CBriefCondition::Sleep(uint32_t seen, const std::optional<Clock::time_point>& deadline) {
    zkos::futex::Wait(sequence_, seen, deadline);
}

CBriefCondition::Pending CBriefCondition::Advance(int count) {
    // Under the waiters' mutex: a waiter read the sequence under it, so it
    // either sees the new value before it sleeps or is asleep and woken.
    sequence_.fetch_add(1, std::memory_order_relaxed);
    return Pending{&sequence_, count < 0 ? INT_MAX : count};
}

void CBriefCondition::Wake(const Pending& pending) {
    if (pending.word)
        zkos::futex::Wake(*pending.word, pending.count);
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
