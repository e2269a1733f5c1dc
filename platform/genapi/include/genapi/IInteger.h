// A 64-bit integer feature.
#pragma once

#include "genapi/IValue.h"

namespace GenApi_3_1 {

struct IInteger : virtual public IValue {
    // With Verify the value must lie in [GetMin(), GetMax()] on the increment's grid.
    virtual void SetValue(int64_t Value, bool Verify = true) = 0;
    virtual int64_t GetValue(bool Verify = false, bool IgnoreCache = false) = 0;
    virtual int64_t operator()() = 0;
    virtual int64_t GetMin() = 0;
    virtual int64_t GetMax() = 0;
    virtual EIncMode GetIncMode() = 0;
    virtual int64_t GetInc() = 0;
    // The values of the node's valid-value set (within [min, max] when bounded);
    // empty when the node has a fixed increment instead.
    virtual int64_autovector_t GetListOfValidValues(bool bounded = true) = 0;
    virtual ERepresentation GetRepresentation() = 0;
    virtual gcstring GetUnit() const = 0;
    virtual void ImposeMin(int64_t Value) = 0;
    virtual void ImposeMax(int64_t Value) = 0;
};

} // namespace GenApi_3_1
