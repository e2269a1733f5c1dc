/*
 * Reads and writes an integer of 1 to 8 bytes through a register, converting between raw bytes and
 * int64_t by length, byte order and sign. CheckedLength guards each conversion and limit, and
 * FieldMin and FieldMax give the range for the resulting bit count.
 */
#include "IntRegNode.h"

#include <limits>

#include "Builder.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

int64_t FieldMin(int bits, ESign sign) {
    if (sign == Unsigned)
        return 0;
    // Eight signed bits give -(1 << 7) = -128. At 64 bits the result comes from numeric_limits, as
    // 2^63 does not fit int64_t.
    return bits >= 64 ? std::numeric_limits<int64_t>::min() : -(int64_t(1) << (bits - 1));
}

int64_t FieldMax(int bits, ESign sign) {
    // Eight unsigned bits give 255. From 63 bits on the result is capped at the int64_t maximum,
    // the largest value this interface can carry.
    if (sign == Unsigned)
        return bits >= 63 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << bits) - 1;
    return bits >= 64 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (bits - 1)) - 1;
}

bool CIntRegNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (m_Reg.LoadChild(child, builder))
        return true;
    if (child.name == "Sign") {
        m_Sign = builder.Choice<ESign>(child, {{"Signed", Signed}, {"Unsigned", Unsigned}});
        return true;
    }
    return CIntegerNodeBase::LoadChild(child, builder);
}

void CIntRegNode::Finalize(CBuilder& builder) {
    m_Reg.Finalize(builder, true);
}

// Keeps the length within the 8-byte buffers that reading and writing put on the stack.
int64_t CIntRegNode::CheckedLength() {
    int64_t length = m_Reg.Length();
    if (length < 1 || length > 8)
        Raise(OUT_OF_RANGE_EXCEPTION("An integer register has 1 to 8 bytes, not %lld",
                                     static_cast<long long>(length)));
    return length;
}

int64_t CIntRegNode::DoReadInt(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedInt;
    int64_t length = CheckedLength();
    uint8_t bytes[8];
    m_Reg.Read(bytes, length, ignoreCache);
    uint64_t raw = LoadUnsigned(bytes, length, m_Reg.m_Endianess);
    int64_t value =
        m_Sign == Signed ? SignExtend(raw, static_cast<int>(length * 8)) : static_cast<int64_t>(raw);
    if (Cacheable()) {
        m_CachedInt = value;
        m_ValueValid = true;
    }
    return value;
}

void CIntRegNode::DoWriteInt(int64_t value) {
    int64_t length = CheckedLength();
    int bits = static_cast<int>(length * 8);
    // An 8-byte unsigned register takes any bit pattern.
    bool fits = (bits == 64) || (value >= FieldMin(bits, m_Sign) && value <= FieldMax(bits, m_Sign));
    // Refusing here keeps high bits from being lost: one signed byte takes -128 to 127, so 200 is
    // rejected, while an unsigned byte accepts it.
    if (!fits)
        Raise(OUT_OF_RANGE_EXCEPTION("Value %lld does not fit a %s register of %lld bytes",
                                     static_cast<long long>(value), m_Sign == Signed ? "signed" : "unsigned",
                                     static_cast<long long>(length)));
    uint8_t bytes[8];
    StoreUnsigned(static_cast<uint64_t>(value), bytes, length, m_Reg.m_Endianess);
    m_Reg.Write(bytes, length);
}

int64_t CIntRegNode::DoMinInt() {
    return FieldMin(static_cast<int>(CheckedLength() * 8), m_Sign);
}

int64_t CIntRegNode::DoMaxInt() {
    return FieldMax(static_cast<int>(CheckedLength() * 8), m_Sign);
}

} // namespace GenApi_3_1::detail
