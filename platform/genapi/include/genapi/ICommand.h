// A command feature.
#pragma once

#include "genapi/IValue.h"

namespace GenApi_3_1 {

struct ICommand : virtual public IValue {
    virtual void Execute(bool Verify = true) = 0;
    virtual void operator()() = 0;
    // True once the device reports the last execution finished.
    virtual bool IsDone(bool Verify = true) = 0;
};

} // namespace GenApi_3_1
