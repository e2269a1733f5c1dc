// Holds a device's named lock for a scope (waiting without limit, as every
// user of the lock does); a lock that cannot be taken is not released.
#pragma once

#include "foundation/SyncObjects.h"

namespace zk {

class DeviceLockScope {
public:
    explicit DeviceLockScope(CMutex& lock)
        : lock_(lock)
        , owned_(lock.waitFor(kInfinite) != kWaitFailed) {}
    ~DeviceLockScope() {
        if (owned_)
            lock_.release();
    }
    DeviceLockScope(const DeviceLockScope&) = delete;
    DeviceLockScope& operator=(const DeviceLockScope&) = delete;

private:
    CMutex& lock_;
    bool owned_;
};

} // namespace zk
