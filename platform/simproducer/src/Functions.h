// Every function a producer exports, by a small number, so that the call log
// and the injection table need no string work on the call path.
#pragma once

#include "gentl/GenTLFunctionList.h"

#include <cstdint>
#include <string>

// X(name): in the order of the standard's function groups, then the maker's.
#define ZKSIM_FUNCTIONS(X) ZK_GENTL_ALL_FUNCTIONS(X)

namespace zksim {

enum class Fn : uint16_t {
#define ZKSIM_ENUM(name) name,
    ZKSIM_FUNCTIONS(ZKSIM_ENUM)
#undef ZKSIM_ENUM
        Count
};

constexpr size_t kFunctionCount = static_cast<size_t>(Fn::Count);

const char* FunctionName(Fn fn);
// The function of that exact name; false when there is none.
bool FunctionByName(const std::string& name, Fn& fn);

} // namespace zksim
