#include "foundation/SyncObjects.h"

#include "foundation/LockFile.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "os/Futex.h"

namespace zk {
namespace {

// Waits on `cv` until `ready()` or the deadline; true when ready.
template <typename Pred>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, const Deadline& deadline,
               Pred ready) {
    if (!deadline) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_until(lock, *deadline, ready);
}

// Objects of one kind and name share one state within the process. A child
// made by fork() inherits the parent's states but must not use them: their
// lock files are the parent's open files, so the child would share the
// parent's locks instead of competing for them. States remember their
// process for that reason.
template <typename State>
class NameRegistry {
public:
    std::shared_ptr<State> find(const std::string& name) {
        auto it = states_.find(name);
        if (it == states_.end())
            return nullptr;
        std::shared_ptr<State> state = it->second.lock();
        return (state && state->pid == ::getpid()) ? state : nullptr;
    }
    void add(const std::string& name, const std::shared_ptr<State>& state) {
        std::erase_if(states_, [](const auto& entry) { return entry.second.expired(); });
        states_[name] = state;
    }
    std::mutex mutex;

private:
    std::map<std::string, std::weak_ptr<State>> states_;
};

// ---- events -------------------------------------------------------------

#if defined(__linux__)

// One word holds the event: bit 0 is the signalled state, the bits above
// count the threads that sleep (or are about to sleep) on it. A wait that
// finds the event signalled, and a set() or reset() with nobody waiting, are
// one atomic operation each; a sleeper waits on the word itself, so a
// wake-up is one system call and the woken thread takes no lock afterwards.
struct EventState {
    pid_t pid = ::getpid();
    bool manualReset = false;
    std::atomic<uint32_t> word{0};
    static constexpr uint32_t kSignalled = 1;
    static constexpr uint32_t kWaiter = 2;
    void init(bool manual, bool signalled) {
        manualReset = manual;
        word.store(signalled ? kSignalled : 0, std::memory_order_relaxed);
    }
};

class EventImpl : public CSyncObjImpl {
public:
    explicit EventImpl(std::shared_ptr<EventState> state)
        : state_(std::move(state)) {}
    int wait(uint32_t milliseconds) override {
        EventState& s = *state_;
        const Deadline deadline = DeadlineIn(milliseconds);
        uint32_t w = s.word.load(std::memory_order_acquire);
        for (;;) {
            if (w & EventState::kSignalled) {
                if (s.manualReset)
                    return kWaitSignalled;
                // An auto-reset event lets one waiter through.
                if (s.word.compare_exchange_weak(w, w & ~EventState::kSignalled, std::memory_order_acquire,
                                                 std::memory_order_acquire))
                    return kWaitSignalled;
                continue;
            }
            if (deadline && std::chrono::steady_clock::now() >= *deadline)
                return kWaitFailed;
            // Counted as a sleeper first, so that a set() from here on wakes
            // it; the sleep itself ends at once when the word has moved.
            if (!s.word.compare_exchange_weak(w, w + EventState::kWaiter, std::memory_order_acquire,
                                              std::memory_order_acquire))
                continue;
            zkos::futex::Wait(s.word, w + EventState::kWaiter, deadline);
            w = s.word.fetch_sub(EventState::kWaiter, std::memory_order_acquire) - EventState::kWaiter;
        }
    }
    EventState& state() { return *state_; }

private:
    std::shared_ptr<EventState> state_;
};

#else

struct EventState {
    pid_t pid = ::getpid();
    std::mutex mutex;
    std::condition_variable cv;
    bool signalled = false;
    bool manualReset = false;
    int waiters = 0; // threads in a wait
    void init(bool manual, bool initiallySignalled) {
        manualReset = manual;
        signalled = initiallySignalled;
    }
};

class EventImpl : public CSyncObjImpl {
public:
    explicit EventImpl(std::shared_ptr<EventState> state)
        : state_(std::move(state)) {}
    int wait(uint32_t milliseconds) override {
        const Deadline deadline = DeadlineIn(milliseconds);
        std::unique_lock<std::mutex> lock(state_->mutex);
        ++state_->waiters;
        const bool signalled = WaitUntil(state_->cv, lock, deadline, [this] { return state_->signalled; });
        --state_->waiters;
        if (!signalled)
            return kWaitFailed;
        if (!state_->manualReset)
            state_->signalled = false;
        return kWaitSignalled;
    }
    EventState& state() { return *state_; }
    const std::shared_ptr<EventState>& shared() const { return state_; }

private:
    std::shared_ptr<EventState> state_;
};

#endif

NameRegistry<EventState>& Events() {
    static NameRegistry<EventState> registry;
    return registry;
}

// ---- mutexes ------------------------------------------------------------

// Ownership within the process is tracked here (owner thread and recursion
// count); between processes a named mutex is an exclusive flock on its
// ".own" file, taken while any thread of the process owns it. Every object
// of the name keeps a shared flock on the presence file, which is what
// CMutex::exists looks for.
struct MutexState {
    pid_t pid = ::getpid();
    std::mutex mutex;
    std::condition_variable cv;
    std::thread::id owner;
    unsigned count = 0;
    bool abandoned = false;
    bool named = false;
    LockFile presence;
    LockFile ownership;
};

// The mutexes a thread owns, so that its end can mark them abandoned. The
// list is destroyed before the static objects of the process, whose
// destructors may still take mutexes (the library's log writer does); the
// trivial flag stays valid and tells them not to touch it.
thread_local bool tOwnedMutexesGone = false;

struct OwnedMutexes {
    std::vector<std::weak_ptr<MutexState>> states;
    ~OwnedMutexes() {
        tOwnedMutexesGone = true;
        for (const auto& weak : states) {
            const std::shared_ptr<MutexState> state = weak.lock();
            if (!state)
                continue;
            std::lock_guard<std::mutex> lock(state->mutex);
            if (state->owner != std::this_thread::get_id())
                continue;
            state->owner = std::thread::id();
            state->count = 0;
            state->abandoned = true;
            if (state->named)
                state->ownership.unlock();
            state->cv.notify_one();
        }
    }
};

thread_local OwnedMutexes tOwnedMutexes;

void RememberOwned(const std::shared_ptr<MutexState>& state) {
    if (!tOwnedMutexesGone)
        tOwnedMutexes.states.push_back(state);
}

void ForgetOwned(const std::shared_ptr<MutexState>& state) {
    if (tOwnedMutexesGone)
        return;
    auto& owned = tOwnedMutexes.states;
    owned.erase(std::remove_if(owned.begin(), owned.end(),
                               [&state](const std::weak_ptr<MutexState>& w) { return w.lock() == state; }),
                owned.end());
}

class MutexImpl : public CSyncObjImpl {
public:
    explicit MutexImpl(std::shared_ptr<MutexState> state)
        : state_(std::move(state)) {}

    int wait(uint32_t milliseconds) override {
        const Deadline deadline = DeadlineIn(milliseconds);
        const std::thread::id me = std::this_thread::get_id();
        MutexState& s = *state_;
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.owner == me && s.count > 0) {
            ++s.count;
            return kWaitSignalled;
        }
        if (!WaitUntil(s.cv, lock, deadline, [&s] { return s.owner == std::thread::id(); }))
            return kWaitFailed;
        s.owner = me; // claimed; count stays 0 until the other processes agree
        if (s.named) {
            lock.unlock();
            const bool locked = s.ownership.lock(true, deadline);
            lock.lock();
            if (!locked) {
                s.owner = std::thread::id();
                s.cv.notify_one();
                return kWaitFailed;
            }
        }
        s.count = 1;
        const bool abandoned = s.abandoned;
        s.abandoned = false;
        RememberOwned(state_);
        return abandoned ? kWaitAbandoned : kWaitSignalled;
    }

    bool release() {
        MutexState& s = *state_;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.owner != std::this_thread::get_id() || s.count == 0)
            return false;
        if (--s.count > 0)
            return true;
        if (s.named)
            s.ownership.unlock();
        s.owner = std::thread::id();
        ForgetOwned(state_);
        s.cv.notify_one();
        return true;
    }

private:
    std::shared_ptr<MutexState> state_;
};

NameRegistry<MutexState>& Mutexes() {
    static NameRegistry<MutexState> registry;
    return registry;
}

// Opens the state of a named mutex; `existed` tells whether an object of that
// name was alive anywhere before. Null when the lock files cannot be made.
std::shared_ptr<MutexState> OpenNamedMutex(const std::string& name, bool& existed) {
    auto& registry = Mutexes();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (auto state = registry.find(name)) {
        existed = true;
        return state;
    }
    const std::string path = LockFilePath("mutex", name, true);
    if (path.empty())
        return nullptr;
    existed = LockFile::IsLocked(path);
    auto state = std::make_shared<MutexState>();
    state->named = true;
    if (!state->presence.open(path) || !state->presence.lock(false, std::nullopt) ||
        !state->ownership.open(path + ".own"))
        return nullptr;
    registry.add(name, state);
    return state;
}

// ---- semaphores ---------------------------------------------------------

// A named semaphore keeps its count per process. While the process holds
// units (count below the maximum) it keeps a shared flock on the ".use"
// file; whether another process holds units is whether that file is locked
// by anyone else. Changes of that state and the test run under the
// exclusive ".guard" lock, so that processes see each other's changes in one
// order.
struct SemaphoreState {
    pid_t pid = ::getpid();
    std::mutex mutex;
    std::condition_variable cv;
    int32_t count = 0;
    int32_t maximum = 0;
    bool named = false;
    bool holdingUse = false;
    LockFile use;
    LockFile guard;
};

// The guard is only ever held for a few system calls.
constexpr uint32_t kGuardTimeoutMs = 2000;

class GuardScope {
public:
    explicit GuardScope(SemaphoreState& s)
        : s_(s) {
        locked_ = !s.named || s.guard.lock(true, DeadlineIn(kGuardTimeoutMs));
    }
    ~GuardScope() {
        if (locked_ && s_.named)
            s_.guard.unlock();
    }
    bool locked() const { return locked_; }

private:
    SemaphoreState& s_;
    bool locked_;
};

// Holds the shared ".use" lock exactly while the process holds units.
// Called under the guard.
bool SyncUseLock(SemaphoreState& s) {
    const bool hold = s.count < s.maximum;
    if (hold == s.holdingUse)
        return true;
    if (hold) {
        if (!s.use.lock(false, DeadlineIn(kGuardTimeoutMs)))
            return false;
    } else {
        s.use.unlock();
    }
    s.holdingUse = hold;
    return true;
}

// Whether another process holds units. Called under the guard, which keeps
// every other process from changing its lock meanwhile.
bool OthersHoldUnits(SemaphoreState& s) {
    if (s.holdingUse)
        s.use.unlock();
    const bool alone = s.use.tryLock(true);
    if (s.holdingUse)
        s.use.lock(false, std::nullopt); // converts back; no exclusive holder can exist now
    else if (alone)
        s.use.unlock();
    return !alone;
}

class SemaphoreImpl : public CSyncObjImpl {
public:
    explicit SemaphoreImpl(std::shared_ptr<SemaphoreState> state)
        : state_(std::move(state)) {}

    int wait(uint32_t milliseconds) override {
        const Deadline deadline = DeadlineIn(milliseconds);
        SemaphoreState& s = *state_;
        std::unique_lock<std::mutex> lock(s.mutex);
        if (!WaitUntil(s.cv, lock, deadline, [&s] { return s.count > 0; }))
            return kWaitFailed;
        GuardScope guard(s);
        if (!guard.locked())
            return kWaitFailed;
        --s.count;
        if (s.named && !SyncUseLock(s)) {
            ++s.count;
            return kWaitFailed;
        }
        return kWaitSignalled;
    }

    bool release(int32_t n, int32_t* previous) {
        SemaphoreState& s = *state_;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (n <= 0 || n > s.maximum - s.count)
            return false;
        GuardScope guard(s);
        if (!guard.locked())
            return false;
        const int32_t before = (s.named && OthersHoldUnits(s)) ? s.count - 1 : s.count;
        s.count += n;
        if (s.named)
            SyncUseLock(s);
        if (previous)
            *previous = before < 0 ? 0 : before;
        if (n == 1)
            s.cv.notify_one();
        else
            s.cv.notify_all();
        return true;
    }

private:
    std::shared_ptr<SemaphoreState> state_;
};

NameRegistry<SemaphoreState>& Semaphores() {
    static NameRegistry<SemaphoreState> registry;
    return registry;
}

std::shared_ptr<SemaphoreState> OpenSemaphore(int32_t initial, int32_t maximum, const char* name) {
    if (maximum <= 0 || initial < 0 || initial > maximum)
        return nullptr;
    auto make = [&] {
        auto state = std::make_shared<SemaphoreState>();
        state->count = initial;
        state->maximum = maximum;
        return state;
    };
    if (!name)
        return make();
    auto& registry = Semaphores();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (auto state = registry.find(name))
        return state;
    const std::string path = LockFilePath("sem", name, true);
    if (path.empty())
        return nullptr;
    auto state = make();
    state->named = true;
    if (!state->use.open(path) || !state->guard.open(path + ".guard"))
        return nullptr;
    GuardScope guard(*state);
    if (!guard.locked() || !SyncUseLock(*state))
        return nullptr;
    registry.add(name, state);
    return state;
}

} // namespace

// ---- public classes -----------------------------------------------------

CSyncObj::~CSyncObj() = default;

int CSyncObj::waitFor(uint32_t milliseconds) {
    return impl_ ? impl_->wait(milliseconds) : kWaitFailed;
}

CEvent::CEvent(bool manualReset, bool initiallySignalled, const char* name) {
    std::shared_ptr<EventState> state;
    if (name) {
        auto& registry = Events();
        std::lock_guard<std::mutex> lock(registry.mutex);
        state = registry.find(name);
        if (!state) {
            state = std::make_shared<EventState>();
            state->init(manualReset, initiallySignalled);
            registry.add(name, state);
        }
    } else {
        state = std::make_shared<EventState>();
        state->init(manualReset, initiallySignalled);
    }
    impl_ = std::make_unique<EventImpl>(std::move(state));
}

CEvent::~CEvent() = default;

bool CEvent::set() {
    if (!impl_)
        return false;
    EventState& s = static_cast<EventImpl*>(impl_.get())->state();
#if defined(__linux__)
    // Nothing of the state is touched after the wake-up: a woken waiter may
    // destroy the event at once (a wake on a word that is gone is harmless).
    const int wakeCount = s.manualReset ? INT_MAX : 1;
    std::atomic<uint32_t>& word = s.word;
    const uint32_t old = word.fetch_or(EventState::kSignalled, std::memory_order_acq_rel);
    if (!(old & EventState::kSignalled) && old >= EventState::kWaiter)
        zkos::futex::Wake(word, wakeCount);
#else
    // Waiters are woken after the mutex is released, so that a woken thread
    // does not go straight back to sleep on it; an event nobody waits for is
    // only marked. The state is held until the wake-up is done: a woken
    // waiter may destroy the event at once.
    std::shared_ptr<EventState> wake;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.signalled = true;
        if (s.waiters > 0)
            wake = static_cast<EventImpl*>(impl_.get())->shared();
    }
    if (!wake)
        return true;
    if (wake->manualReset)
        wake->cv.notify_all();
    else
        wake->cv.notify_one();
#endif
    return true;
}

bool CEvent::reset() {
    if (!impl_)
        return false;
    EventState& s = static_cast<EventImpl*>(impl_.get())->state();
#if defined(__linux__)
    s.word.fetch_and(~EventState::kSignalled, std::memory_order_acq_rel);
#else
    std::lock_guard<std::mutex> lock(s.mutex);
    s.signalled = false;
#endif
    return true;
}

CMutex::CMutex(bool initiallyOwned, const char* name) {
    bool existed = false;
    std::shared_ptr<MutexState> state = name ? OpenNamedMutex(name, existed) : std::make_shared<MutexState>();
    if (!state)
        return;
    impl_ = std::make_unique<MutexImpl>(std::move(state));
    if (initiallyOwned && !existed)
        impl_->wait(0);
}

CMutex::~CMutex() = default;

bool CMutex::release() {
    return impl_ && static_cast<MutexImpl*>(impl_.get())->release();
}

bool CMutex::exists(const char* name) {
    if (!name)
        return false;
    {
        auto& registry = Mutexes();
        std::lock_guard<std::mutex> lock(registry.mutex);
        if (registry.find(name))
            return true;
    }
    return LockFile::IsLocked(LockFilePath("mutex", name, false));
}

CSemaphore::CSemaphore(int32_t initialCount, int32_t maximumCount, const char* name) {
    if (auto state = OpenSemaphore(initialCount, maximumCount, name))
        impl_ = std::make_unique<SemaphoreImpl>(std::move(state));
}

CSemaphore::~CSemaphore() = default;

bool CSemaphore::release(int32_t count, int32_t* previous) {
    return impl_ && static_cast<SemaphoreImpl*>(impl_.get())->release(count, previous);
}

} // namespace zk
