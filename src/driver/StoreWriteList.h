// Single property values collected on the way and written into the store
// with one call, so that a request's information and the statistics cost one
// hold of the store's mutex instead of one per value. Fixed capacity: a list
// that fills up is written at once and starts again, so nothing allocates.
//
// Thread safety: one list per thread (the worker keeps its own).
#pragma once

#include "foundation/ComponentException.h"
#include "propstore/zkPropHandling.h"

#include <cstddef>
#include <cstdint>

namespace zk {

class CStoreWriteList {
public:
    static constexpr size_t kCapacity = 64;

    CStoreWriteList() = default;
    CStoreWriteList(const CStoreWriteList&) = delete;
    CStoreWriteList& operator=(const CStoreWriteList&) = delete;

    void Int(uint32_t h, int32_t value, int32_t index = 0) { Add(h, ZKPROP_KIND_INT32, index).v.i32 = value; }
    void Int64(uint32_t h, int64_t value, int32_t index = 0) {
        Add(h, ZKPROP_KIND_INT64, index).v.i64 = value;
    }
    void Double(uint32_t h, double value, int32_t index = 0) {
        Add(h, ZKPROP_KIND_DOUBLE, index).v.d = value;
    }

    bool Empty() const { return count_ == 0; }

    // Writes what was collected and empties the list. Each value stands on
    // its own, as separate writes would: a refused one is skipped and the
    // rest are written; the first refusal then throws its component's
    // zk::Ezk.
    void Flush() {
        const int32_t count = static_cast<int32_t>(count_);
        count_ = 0;
        int32_t firstStatus = 0;
        uint32_t firstFailed = 0;
        for (int32_t begin = 0; begin < count;) {
            int32_t written = 0;
            const int32_t status =
                zkPropLib::WriteValueList(items_ + begin, count - begin, &written, ZKPROP_ACCESS_DRIVER);
            if (status == 0)
                break;
            // A failing changed method comes back with every value written.
            const int32_t failed = begin + written < count ? begin + written : count - 1;
            if (firstStatus == 0) {
                firstStatus = status;
                firstFailed = items_[failed].handle;
            }
            begin = failed + 1;
        }
        if (firstStatus != 0)
            ThrowComponentException(firstFailed, firstStatus);
    }

private:
    zkPropValue& Add(uint32_t h, int32_t kind, int32_t index) {
        if (count_ == kCapacity)
            Flush();
        zkPropWriteItem& item = items_[count_++];
        item.handle = h;
        item.index = index;
        item.value = zkPropValue{};
        item.value.kind = kind;
        return item.value;
    }

    zkPropWriteItem items_[kCapacity];
    size_t count_ = 0;
};

} // namespace zk
