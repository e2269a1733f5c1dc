// One answer to an information query, and the standard's size-query protocol
// for handing it to the caller:
//   - piSize NULL: GC_ERR_INVALID_PARAMETER;
//   - pBuffer NULL: *piSize becomes the size needed, success;
//   - *piSize too small: GC_ERR_BUFFER_TOO_SMALL, *piSize becomes the size needed;
//   - otherwise the value is copied, *piSize becomes its size.
// *piType, when given, always receives the answer's data type.
#pragma once

#include "gentl/GenTL.h"
#include "gentl/GenTLExtensions.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zksim {

class InfoValue {
public:
    static InfoValue String(const std::string& text);
    static InfoValue Bytes(const void* data, size_t size); // INFO_DATATYPE_BUFFER
    static InfoValue Bool8(bool value);
    static InfoValue Int32(int32_t value);
    static InfoValue UInt32(uint32_t value);
    static InfoValue Int64(int64_t value);
    static InfoValue UInt64(uint64_t value);
    static InfoValue SizeT(size_t value);
    static InfoValue Float64(double value);
    static InfoValue Pointer(const void* value);

    GenTL::INFO_DATATYPE type() const { return type_; }
    size_t size() const { return data_.size(); }
    const uint8_t* data() const { return data_.data(); }

    // Throws zksim::Error on a protocol failure.
    void Answer(GenTL::INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) const;

private:
    template <class T>
    static InfoValue Plain(GenTL::INFO_DATATYPE type, T value) {
        InfoValue v;
        v.type_ = type;
        v.data_.resize(sizeof(T));
        std::memcpy(v.data_.data(), &value, sizeof(T));
        return v;
    }

    GenTL::INFO_DATATYPE type_ = GenTL::INFO_DATATYPE_UNKNOWN;
    std::vector<uint8_t> data_;
};

// Reads the value a set-function was given (TLIZK_* and the like): checks the
// size against the expected one and an optional declared data type (0 means
// "the item's own type").
uint64_t ReadSetValue(const void* pBuffer, size_t size, size_t expectedSize,
                      const GenTL::INFO_DATATYPE* piType, GenTL::INFO_DATATYPE expectedType);

} // namespace zksim
