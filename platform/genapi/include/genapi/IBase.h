// The root of every GenApi interface: an access mode.
#pragma once

#include "genapi/Types.h"

namespace GenApi_3_1 {

struct IBase {
    virtual ~IBase() = default;
    virtual EAccessMode GetAccessMode() const = 0;
};

// Each of these pointer overloads answers false for null before it touches the object, so the
// result of a lookup that found nothing can be passed straight in.
inline bool IsReadable(const IBase* p) {
    return p != nullptr && IsReadable(p->GetAccessMode());
}
inline bool IsWritable(const IBase* p) {
    return p != nullptr && IsWritable(p->GetAccessMode());
}
inline bool IsImplemented(const IBase* p) {
    return p != nullptr && IsImplemented(p->GetAccessMode());
}
inline bool IsAvailable(const IBase* p) {
    return p != nullptr && IsAvailable(p->GetAccessMode());
}

} // namespace GenApi_3_1
