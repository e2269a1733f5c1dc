/*
 * Holds each answer as a type tag plus a byte vector and hands it out by copying those bytes. The
 * scalar factories go through Plain, which keeps the value's bytes in host order; text and raw
 * bytes are filled in here. Answer serves queries and ReadSetValue the opposite direction, and
 * both report a bad call through Fail.
 */
#include "Info.h"

#include "Error.h"

namespace zksim {

InfoValue InfoValue::String(const std::string& text) {
    InfoValue v;
    v.type_ = GenTL::INFO_DATATYPE_STRING;
    v.data_.assign(text.begin(), text.end());
    // The terminator belongs to the value, so the reported size counts it: "GEV" takes 4 bytes, an
    // empty text 1.
    v.data_.push_back('\0');
    return v;
}

InfoValue InfoValue::Bytes(const void* data, size_t size) {
    InfoValue v;
    v.type_ = GenTL::INFO_DATATYPE_BUFFER;
    const auto* p = static_cast<const uint8_t*>(data);
    v.data_.assign(p, p + size);
    return v;
}

InfoValue InfoValue::Bool8(bool value) {
    return Plain<uint8_t>(GenTL::INFO_DATATYPE_BOOL8, value ? 1 : 0);
}
InfoValue InfoValue::Int32(int32_t value) {
    return Plain(GenTL::INFO_DATATYPE_INT32, value);
}
InfoValue InfoValue::UInt32(uint32_t value) {
    return Plain(GenTL::INFO_DATATYPE_UINT32, value);
}
InfoValue InfoValue::Int64(int64_t value) {
    return Plain(GenTL::INFO_DATATYPE_INT64, value);
}
InfoValue InfoValue::UInt64(uint64_t value) {
    return Plain(GenTL::INFO_DATATYPE_UINT64, value);
}
InfoValue InfoValue::SizeT(size_t value) {
    return Plain(GenTL::INFO_DATATYPE_SIZET, value);
}
InfoValue InfoValue::Float64(double value) {
    return Plain(GenTL::INFO_DATATYPE_FLOAT64, value);
}
// Stores the address itself, not the data behind it.
InfoValue InfoValue::Pointer(const void* value) {
    return Plain(GenTL::INFO_DATATYPE_PTR, value);
}

void InfoValue::Answer(GenTL::INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) const {
    RequirePointer(piSize, "piSize");
    // Written before the size checks, so a size query and a too small buffer still learn the type.
    if (piType)
        *piType = type_;
    if (!pBuffer) {
        *piSize = data_.size();
        return;
    }
    if (*piSize < data_.size()) {
        // Kept for the message, since *piSize is overwritten before Fail throws.
        const size_t given = *piSize;
        *piSize = data_.size();
        Fail(GenTL::GC_ERR_BUFFER_TOO_SMALL,
             "buffer of " + std::to_string(given) + " bytes, " + std::to_string(data_.size()) + " needed");
    }
    std::memcpy(pBuffer, data_.data(), data_.size());
    *piSize = data_.size();
}

// The result is zero-extended: an Int32 of -1 comes back as 0xFFFFFFFF, so the caller casts it to
// the item's own type. expectedSize must be at most 8.
uint64_t ReadSetValue(const void* pBuffer, size_t size, size_t expectedSize,
                      const GenTL::INFO_DATATYPE* piType, GenTL::INFO_DATATYPE expectedType) {
    RequirePointer(pBuffer, "pBuffer");
    if (piType && *piType != GenTL::INFO_DATATYPE_UNKNOWN && *piType != expectedType)
        Fail(GenTL::GC_ERR_INVALID_PARAMETER,
             "data type " + std::to_string(*piType) + " does not fit the item");
    if (size != expectedSize)
        Fail(GenTL::GC_ERR_INVALID_PARAMETER,
             "value of " + std::to_string(size) + " bytes, the item takes " + std::to_string(expectedSize));
    uint64_t value = 0;
    std::memcpy(&value, pBuffer, expectedSize); // little-endian host
    return value;
}

} // namespace zksim
