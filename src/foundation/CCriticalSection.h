// A critical section: a lock within the process that the holding thread may
// take again (recursive). It meets the standard's Lockable requirements, so
// std::lock_guard<zk::CCriticalSection> is its scope object.
#pragma once

#include <memory>
#include <mutex>

namespace zk {

class CCriticalSection {
public:
    CCriticalSection()
        : section_(std::make_unique<std::recursive_mutex>()) {}
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void lock() { section_->lock(); }
    void unlock() { section_->unlock(); }
    bool try_lock() { return section_->try_lock(); }

private:
    std::unique_ptr<std::recursive_mutex> section_;
};

using CCriticalSectionLock = std::lock_guard<CCriticalSection>;

// The driver-wide critical section of the colour-processing filters.
CCriticalSection& GlobalCriticalSection();

} // namespace zk
