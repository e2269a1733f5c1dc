// Typed value accessors beside those of foundation/PropertyAccess.h: pointer
// values, and whole vectors of texts or 64-bit integers written as the values
// of one property in a single store call. Each throws the zk::Ezk of a
// failing store call (ThrowComponentException with the property's handle);
// writers return the handle for chaining.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

// The pointer stored at `index` of a pointer property.
void* ReadPointerProperty(uint32_t property, int32_t index = 0);
uint32_t WritePointerProperty(uint32_t property, void* pointer, int32_t index = 0);

// Writes the texts as consecutive values from `firstIndex` on; an empty
// vector writes a count of 0.
uint32_t WriteStringArrayProperty(uint32_t property, const std::vector<std::string>& values,
                                  int32_t firstIndex = 0);

// Writes the values as consecutive int64 values from `firstIndex` on.
uint32_t WriteInt64ArrayProperty(uint32_t property, const std::vector<int64_t>& values,
                                 int32_t firstIndex = 0);

} // namespace zk
