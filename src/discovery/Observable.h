// A subject that keeps a set of observers and tells them about new data.
//
// Thread safety: attach, detach and notify may be called from any thread;
// the set is guarded by a critical section, which is held while observers
// run, so an observer may not attach or detach from another thread while it
// is being told.
#pragma once

#include "foundation/CCriticalSection.h"

#include <algorithm>
#include <vector>

namespace zk {

template <typename T>
class Observer {
public:
    virtual ~Observer() = default;
    virtual void update(const T& data) = 0;
};

template <typename T>
class Observable {
public:
    Observable() = default;
    virtual ~Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // An observer attached twice is told once.
    void attach(Observer<T>* observer) {
        CCriticalSectionLock lock(observersLock_);
        if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
            observers_.push_back(observer);
    }
    void detach(Observer<T>* observer) {
        CCriticalSectionLock lock(observersLock_);
        observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
    }
    size_t observerCount() const {
        CCriticalSectionLock lock(observersLock_);
        return observers_.size();
    }

protected:
    void notify(const T& data) {
        CCriticalSectionLock lock(observersLock_);
        for (Observer<T>* observer : observers_)
            observer->update(data);
    }

private:
    mutable CCriticalSection observersLock_;
    std::vector<Observer<T>*> observers_;
};

} // namespace zk
