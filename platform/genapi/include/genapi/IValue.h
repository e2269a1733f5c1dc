// A node with a value that reads and writes as text.
#pragma once

#include "genapi/IBase.h"

namespace GenApi_3_1 {

struct INode;

struct IValue : virtual public IBase {
    virtual INode* GetNode() = 0;
    // Verify checks the value against its range; IgnoreCache reads from the device.
    virtual gcstring ToString(bool Verify = false, bool IgnoreCache = false) = 0;
    virtual void FromString(const gcstring& ValueStr, bool Verify = true) = 0;
    // True when a read without IgnoreCache would not reach the device.
    virtual bool IsValueCacheValid() const = 0;
};

} // namespace GenApi_3_1
