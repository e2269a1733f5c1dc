// Holds the property store's library-wide lock for others (exclusive among
// the holders of that lock) for a scope. Publishing a request's information
// and writing the statistics take it, before any request lock.
#pragma once

#include "foundation/ComponentException.h"
#include "foundation/PropertyAccess.h"
#include "propstore/zkPropHandling.h"

namespace zk {

class StoreLock {
public:
    // Throws the zk::Ezk of a refused lock.
    StoreLock() {
        if (const int32_t status = zkPropLib::Lock(1); status != 0) {
            const uint32_t none = kInvalidHandle;
            ThrowComponentException(none, status);
        }
    }
    ~StoreLock() { zkPropLib::Unlock(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
};

} // namespace zk
