// The typed value buffer through which every value travels to and from the
// property store.
#pragma once

#include "propstore/zkPropHandling.h"

#include <cstdint>

namespace zk {

// Kind (1 int32, 2 double, 3 pointer, 4 text, 5 int64), count and `count`
// owned 8-byte slots. The store sees the part from the kind onward (Raw()).
// Text slots point into the caller's strings on writes and into store memory
// on reads (valid only while the store-wide lock is held).
struct ValBuffer {
    ValBuffer(int32_t kind, int64_t count);
    virtual ~ValBuffer();
    ValBuffer(const ValBuffer&) = delete;
    ValBuffer& operator=(const ValBuffer&) = delete;

    int32_t kind() const { return raw_.kind; }
    int64_t count() const { return raw_.count; }
    zkPropSlot& operator[](int64_t i) { return raw_.slots[i]; }
    const zkPropSlot& operator[](int64_t i) const { return raw_.slots[i]; }

    zkPropValueBuffer* Raw() { return &raw_; }
    const zkPropValueBuffer* Raw() const { return &raw_; }

private:
    zkPropValueBuffer raw_;
};

} // namespace zk
