// The node map's lock.
//
// CLock is recursive: a thread that holds it may take it again, so a caller can
// hold a node map's lock across several calls (AutoLock l(map->GetLock())).
// A node map's own lock runs the node callbacks of type cbPostOutsideLock when
// its outermost holder releases it.
#pragma once

#include <mutex>

namespace GenICam_3_1 {

class CLock {
public:
    CLock() = default;
    virtual ~CLock() = default;
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

    void Lock() {
        m_Mutex.lock();
        ++m_Depth;
    }
    bool TryLock() {
        if (!m_Mutex.try_lock())
            return false;
        ++m_Depth;
        return true;
    }
    // Thread: the holder only.
    virtual void Unlock() {
        --m_Depth;
        m_Mutex.unlock();
    }

protected:
    // How often the holder has taken the lock; valid for the holder only.
    int HolderDepth() const { return m_Depth; }

private:
    std::recursive_mutex m_Mutex;
    int m_Depth = 0;
};

class AutoLock {
public:
    explicit AutoLock(CLock& lock)
        : m_Lock(lock) {
        m_Lock.Lock();
    }
    ~AutoLock() { m_Lock.Unlock(); }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    CLock& m_Lock;
};

} // namespace GenICam_3_1
