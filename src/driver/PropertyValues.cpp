#include "driver/PropertyValues.h"

#include "foundation/ComponentException.h"
#include "foundation/ValBuffer.h"
#include "propstore/zkPropHandling.h"

namespace zk {
namespace {

void Write(uint32_t property, const ValBuffer& values, int32_t index) {
    const int32_t status = zkPropLib::WriteValues(property, values.Raw(), index, ZKPROP_WRITE_PLAIN, nullptr,
                                                  0, ZKPROP_ACCESS_DRIVER);
    if (status != 0)
        ThrowComponentException(property, status);
}

} // namespace

void* ReadPointerProperty(uint32_t property, int32_t index) {
    ValBuffer value(ZKPROP_KIND_POINTER, 1);
    const int32_t status =
        zkPropLib::ReadValues(property, value.Raw(), index, 1, nullptr, 0, ZKPROP_ACCESS_DRIVER);
    if (status != 0)
        ThrowComponentException(property, status);
    return value[0].p;
}

uint32_t WritePointerProperty(uint32_t property, void* pointer, int32_t index) {
    ValBuffer value(ZKPROP_KIND_POINTER, 1);
    value[0].p = pointer;
    Write(property, value, index);
    return property;
}

uint32_t WriteStringArrayProperty(uint32_t property, const std::vector<std::string>& values,
                                  int32_t firstIndex) {
    // The slots point into the caller's strings, which outlive the call.
    ValBuffer texts(ZKPROP_KIND_TEXT, static_cast<int64_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        texts[static_cast<int64_t>(i)].s = values[i].c_str();
    Write(property, texts, firstIndex);
    return property;
}

uint32_t WriteInt64ArrayProperty(uint32_t property, const std::vector<int64_t>& values, int32_t firstIndex) {
    ValBuffer numbers(ZKPROP_KIND_INT64, static_cast<int64_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        numbers[static_cast<int64_t>(i)].i64 = values[i];
    Write(property, numbers, firstIndex);
    return property;
}

} // namespace zk
