/*
 * Converts between a double and the 4 or 8 raw bytes of a register. Reading fetches the bytes
 * through m_Reg, assembles them in the register's byte order and reinterprets the bits; writing
 * takes the same steps backwards. The register length picks the format and is checked before bytes
 * are moved or a limit is given.
 */
#include "FloatRegNode.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Builder.h"
#include "Text.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

bool CFloatRegNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    // The register sees the element first; the base class is asked only about what m_Reg does not
    // take.
    return m_Reg.LoadChild(child, builder) || CFloatNodeBase::LoadChild(child, builder);
}

// Besides picking the format, this check keeps the 8-byte buffers of the read and write paths from
// being overrun.
int64_t CFloatRegNode::CheckedLength() {
    int64_t length = m_Reg.Length();
    if (length != 4 && length != 8)
        Raise(OUT_OF_RANGE_EXCEPTION("A float register has 4 or 8 bytes, not %lld",
                                     static_cast<long long>(length)));
    return length;
}

double CFloatRegNode::DoReadFloat(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedFloat;
    int64_t length = CheckedLength();
    uint8_t bytes[8];
    m_Reg.Read(bytes, length, ignoreCache);
    uint64_t raw = LoadUnsigned(bytes, length, m_Reg.m_Endianess);
    double value;
    if (length == 4) {
        // The low 32 bits are copied with memcpy, because reading them through a float pointer
        // would break the aliasing rules.
        uint32_t bits = static_cast<uint32_t>(raw);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        value = f;
    } else {
        std::memcpy(&value, &raw, sizeof value);
    }
    if (Cacheable()) {
        m_CachedFloat = value;
        m_ValueValid = true;
    }
    return value;
}

void CFloatRegNode::DoWriteFloat(double value) {
    int64_t length = CheckedLength();
    uint64_t raw;
    if (length == 4) {
        // Converting a finite double beyond the float range is undefined, so 1e39 is refused here.
        // Infinities and NaN pass, since a float can hold them.
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
            Raise(OUT_OF_RANGE_EXCEPTION("%s does not fit a 4-byte float register",
                                         FormatDouble(value).c_str()));
        float f = static_cast<float>(value);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        raw = bits;
    } else {
        std::memcpy(&raw, &value, sizeof raw);
    }
    uint8_t bytes[8];
    StoreUnsigned(raw, bytes, length, m_Reg.m_Endianess);
    m_Reg.Write(bytes, length);
}

double CFloatRegNode::DoMinFloat() {
    return CheckedLength() == 4 ? -static_cast<double>(std::numeric_limits<float>::max())
                                : -std::numeric_limits<double>::max();
}

double CFloatRegNode::DoMaxFloat() {
    return CheckedLength() == 4 ? static_cast<double>(std::numeric_limits<float>::max())
                                : std::numeric_limits<double>::max();
}

} // namespace GenApi_3_1::detail
