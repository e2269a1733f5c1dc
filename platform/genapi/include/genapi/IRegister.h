// A raw block of device bytes.
#pragma once

#include "genapi/IValue.h"

namespace GenApi_3_1 {

struct IRegister : virtual public IValue {
    // Writes Length bytes, at most GetLength(), from the start of the register.
    virtual void Set(const uint8_t* pBuffer, int64_t Length, bool Verify = true) = 0;
    // Reads Length bytes, at most GetLength(), from the start of the register.
    virtual void Get(uint8_t* pBuffer, int64_t Length, bool Verify = false, bool IgnoreCache = false) = 0;
    virtual int64_t GetLength() = 0;
    virtual int64_t GetAddress() = 0;
};

} // namespace GenApi_3_1
