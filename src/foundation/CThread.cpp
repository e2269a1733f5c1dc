#include "foundation/CThread.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits.h>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zk {
namespace {

// Nice offsets of the levels, relative to the process's own nice value.
int NiceOffset(int level) {
    static const int kOffsets[7] = {19, 10, 5, 0, -5, -10, -15};
    return (level >= 0 && level <= 6) ? kOffsets[level] : 0;
}

int ProcessNice() {
    // The main thread's value; errno tells a failure from a value of -1.
    static const int nice = [] {
        errno = 0;
        const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
        return errno == 0 ? value : 0;
    }();
    return nice;
}

void ApplyPriority(pid_t tid, int level) {
    int nice = ProcessNice() + NiceOffset(level);
    nice = nice < -20 ? -20 : (nice > 19 ? 19 : nice);
    errno = 0;
    if (::getpriority(PRIO_PROCESS, static_cast<id_t>(tid)) == nice && errno == 0)
        return;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0)
        return;
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        const int err = errno;
        std::fprintf(stderr,
                     "zk::CThread: thread priority level %d refused by the system (%s); the thread keeps its "
                     "current priority.\n",
                     level, std::strerror(err));
    }
}

// What the thread and its owner share; it lives as long as either needs it.
struct ThreadShared {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool finished = false;
    pid_t tid = 0;
    CThread::ThreadFunction function = nullptr;
    void* argument = nullptr;
    int level = 3;
};

extern "C" void* ThreadEntry(void* raw) {
    std::shared_ptr<ThreadShared> shared(std::move(*static_cast<std::shared_ptr<ThreadShared>*>(raw)));
    delete static_cast<std::shared_ptr<ThreadShared>*>(raw);
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->tid = ::gettid();
        ApplyPriority(shared->tid, shared->level);
        shared->started = true;
    }
    shared->cv.notify_all();
    // No exception may leave a thread entry point.
    try {
        shared->function(shared->argument);
    } catch (...) {
        std::fprintf(stderr, "zk::CThread: a thread function ended with an exception.\n");
    }
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished = true;
    }
    shared->cv.notify_all();
    return nullptr;
}

size_t StackSize(size_t requested) {
    if (requested == 0)
        return 0;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    const size_t size = requested < minimum ? minimum : requested;
    return (size + page - 1) / page * page;
}

} // namespace

struct CThread::Record {
    mutable std::mutex lock; // guards everything below
    // Written under the lock; read without it, as the thread function asks
    // for it once per loop.
    std::atomic<bool> running{false};
    int level = 3;
    bool held = false;
    pthread_t handle{};
    std::shared_ptr<ThreadShared> shared;

    // Waits for the held thread to end, joins it and forgets it; false on a
    // time-out. Called with `lock` held.
    bool reap(std::unique_lock<std::mutex>& held_lock, uint32_t milliseconds) {
        std::shared_ptr<ThreadShared> s = shared;
        held_lock.unlock();
        bool finished;
        {
            std::unique_lock<std::mutex> l(s->mutex);
            auto done = [&s] { return s->finished; };
            if (milliseconds == 0xFFFFFFFFu) {
                s->cv.wait(l, done);
                finished = true;
            } else {
                finished = s->cv.wait_for(l, std::chrono::milliseconds(milliseconds), done);
            }
        }
        held_lock.lock();
        if (!finished || !held || shared != s)
            return finished;
        ::pthread_join(handle, nullptr);
        held = false;
        shared.reset();
        return true;
    }
};

CThread::CThread()
    : record_(std::make_unique<Record>()) {}

CThread::~CThread() {
    std::unique_lock<std::mutex> lock(record_->lock);
    if (record_->held)
        record_->reap(lock, 0xFFFFFFFFu);
}

bool CThread::start(ThreadFunction function, size_t stackSize, void* argument) {
    std::unique_lock<std::mutex> lock(record_->lock);
    if (record_->held && !record_->reap(lock, 0))
        return false; // the previous thread still runs: starting a second one would orphan it
    record_->running = true;
    if (!function)
        return false;
    auto shared = std::make_shared<ThreadShared>();
    shared->function = function;
    shared->argument = argument;
    shared->level = record_->level;

    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0)
        return false;
    const size_t size = StackSize(stackSize);
    if (size != 0)
        ::pthread_attr_setstacksize(&attr, size);
    auto* box = new std::shared_ptr<ThreadShared>(shared);
    const int rc = ::pthread_create(&record_->handle, &attr, ThreadEntry, box);
    ::pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete box;
        return false;
    }
    record_->held = true;
    record_->shared = shared;
    lock.unlock();
    // Wait until the thread knows its id, so that setPriority can reach it.
    std::unique_lock<std::mutex> l(shared->mutex);
    shared->cv.wait(l, [&shared] { return shared->started; });
    return true;
}

bool CThread::stop(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(record_->lock);
    record_->running = false;
    if (!record_->held)
        return true;
    return record_->reap(lock, milliseconds);
}

bool CThread::isRunning() const {
    return record_->running.load(std::memory_order_acquire);
}

void CThread::clearRunningFlag() {
    std::lock_guard<std::mutex> lock(record_->lock);
    record_->running = false;
}

void CThread::setPriority(int level) {
    std::lock_guard<std::mutex> lock(record_->lock);
    record_->level = level;
    if (!record_->held)
        return;
    std::lock_guard<std::mutex> l(record_->shared->mutex);
    if (!record_->shared->finished)
        ApplyPriority(record_->shared->tid, level);
}

int CThread::getPriority() const {
    std::lock_guard<std::mutex> lock(record_->lock);
    return record_->level;
}

uint32_t CThread::getThreadId() const {
    std::lock_guard<std::mutex> lock(record_->lock);
    return record_->held ? static_cast<uint32_t>(record_->shared->tid) : 0;
}

} // namespace zk
