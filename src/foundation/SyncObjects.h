// Wait objects: events, mutexes and semaphores.
//
// Each object holds an implementation that stands for the operating system's
// wait handle; when creation fails there is none, and waits on the object
// fail (kWaitFailed), set and release return false. Nothing here throws.
//
// Names: objects of one kind and one name share their state within the
// process, as handles of one kernel object do. Named mutexes and semaphores
// are also shared between processes through lock files (see LockFile.h);
// named events are shared within the process only.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>

namespace zk {

// Results of a wait.
inline constexpr int kWaitAbandoned = 0; // a mutex whose owner ended without releasing it; now owned
inline constexpr int kWaitSignalled = 1; // signalled (a mutex: now owned)
inline constexpr int kWaitFailed = 2;    // time-out or failure
// A time-out that never ends.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// The operating system's wait handle.
class CSyncObjImpl {
public:
    virtual ~CSyncObjImpl() = default;
    // Waits up to `milliseconds` (kInfinite: no limit); a wait result.
    virtual int wait(uint32_t milliseconds) = 0;
};

class CSyncObj {
public:
    virtual ~CSyncObj();
    CSyncObj(const CSyncObj&) = delete;
    CSyncObj& operator=(const CSyncObj&) = delete;

    // Waits up to `milliseconds` (kInfinite: no limit) for the object.
    // Returns kWaitSignalled, kWaitAbandoned, or kWaitFailed on time-out or
    // when the object has no handle.
    int waitFor(uint32_t milliseconds);

    // False when creating the object failed.
    bool isValid() const { return impl_ != nullptr; }

protected:
    CSyncObj() = default;
    std::unique_ptr<CSyncObjImpl> impl_;
};

class CEvent : public CSyncObj {
public:
    // `name` may be null for an unnamed event.
    CEvent(bool manualReset, bool initiallySignalled, const char* name = nullptr);
    ~CEvent() override;
    bool set();
    bool reset();
};

class CMutex : public CSyncObj {
public:
    // A named mutex that exists already is opened; it is then not owned even
    // when `initiallyOwned` asks for it, as with the operating system's
    // mutexes. Ownership is recursive for the owning thread.
    CMutex(bool initiallyOwned, const char* name = nullptr);
    ~CMutex() override;
    // Releases one level of ownership; false when the caller does not own it.
    bool release();
    // True when some object of this name is alive in any process (owned or
    // not). Never creates the mutex.
    static bool exists(const char* name);
};

class CSemaphore : public CSyncObj {
public:
    // A named semaphore that exists already is opened with its current count.
    //
    // Across processes a named semaphore counts exactly the units taken in
    // this process; another process that holds at least one unit counts as
    // one. That is exact for counting the users of a resource (every user
    // holds one unit), which is what named semaphores serve here.
    CSemaphore(int32_t initialCount, int32_t maximumCount, const char* name = nullptr);
    ~CSemaphore() override;
    // Adds `count` units; stores the count before the release in `previous`
    // when given. False when the count would pass the maximum.
    bool release(int32_t count = 1, int32_t* previous = nullptr);
};

} // namespace zk
