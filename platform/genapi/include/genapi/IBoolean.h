// A boolean feature.
#pragma once

#include "genapi/IValue.h"

namespace GenApi_3_1 {

struct IBoolean : virtual public IValue {
    virtual void SetValue(bool Value, bool Verify = true) = 0;
    // Const here, unlike in IInteger, so a boolean can be read through a const IBoolean pointer.
    virtual bool GetValue(bool Verify = false, bool IgnoreCache = false) const = 0;
    virtual bool operator()() const = 0;
};

} // namespace GenApi_3_1
