// A text feature.
#pragma once

#include "genapi/IValue.h"

namespace GenApi_3_1 {

struct IString : virtual public IValue {
    virtual void SetValue(const gcstring& Value, bool Verify = true) = 0;
    virtual gcstring GetValue(bool Verify = false, bool IgnoreCache = false) = 0;
    virtual gcstring operator()() = 0;
    // Bytes the text may take; the largest 64-bit value when unbounded.
    virtual int64_t GetMaxLength() = 0;
};

} // namespace GenApi_3_1
