// The last error of each calling thread, as GCGetLastError reports it.
#pragma once

#include "gentl/GenTL.h"

#include <string>

namespace zksim {

void SetLastError(GenTL::GC_ERROR code, const char* text);
GenTL::GC_ERROR LastErrorCode();
std::string LastErrorText();

} // namespace zksim
