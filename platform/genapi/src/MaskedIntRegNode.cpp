/*
 * Maps an integer onto a run of bits inside a register of 1 to 8 bytes. LoadChild collects the
 * register settings and bit numbers, and Finalize turns them into m_Low and m_Width, counted from
 * the least significant bit. Reads and writes rely on those two, so they need Finalize to have run
 * first. Both load the register bytes into one uint64_t in the register's byte order and shift and
 * mask there.
 */
#include "MaskedIntRegNode.h"

#include <algorithm>

#include "Builder.h"
#include "IntRegNode.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

bool CMaskedIntRegNode::LoadChild(const XmlElement& child, CBuilder& builder) {
    if (m_Reg.LoadChild(child, builder)) {
        // The register has already taken this element; the node keeps its own copy of the length
        // for the bit arithmetic and the buffer sizes.
        if (child.name == "Length")
            m_Length = builder.Int(child);
        return true;
    }
    if (child.name == "Sign") {
        m_Sign = builder.Choice<ESign>(child, {{"Signed", Signed}, {"Unsigned", Unsigned}});
    } else if (child.name == "Bit") {
        m_Bit = builder.Int(child);
    } else if (child.name == "LSB") {
        m_Lsb = builder.Int(child);
    } else if (child.name == "MSB") {
        m_Msb = builder.Int(child);
    } else {
        return CIntegerNodeBase::LoadChild(child, builder);
    }
    return true;
}

void CMaskedIntRegNode::Finalize(CBuilder& builder) {
    m_Reg.Finalize(builder, true);
    if (m_Length < 1 || m_Length > 8)
        builder.Fail(*this, "a masked register needs a Length of 1 to 8 bytes");
    int64_t bits = m_Length * 8;
    int64_t first = m_Bit, second = m_Bit;
    // A Bit of 0 or more wins over LSB and MSB and gives a field one bit wide.
    if (m_Bit < 0) {
        if (m_Lsb < 0 || m_Msb < 0)
            builder.Fail(*this, "a masked register needs Bit, or LSB and MSB");
        first = m_Lsb;
        second = m_Msb;
    }
    // Checked in the description's own numbering, before the big-endian flip: with a Length of 2,
    // bits 0 to 15 pass.
    if (first >= bits || second >= bits)
        builder.Fail(*this, "bit " + std::to_string(std::max(first, second)) +
                                " lies outside a register of " + std::to_string(m_Length) + " bytes");
    // Big-endian bit numbers count from the most significant bit.
    if (m_Reg.m_Endianess == BigEndian) {
        first = bits - 1 - first;
        second = bits - 1 - second;
    }
    // Taking min and max accepts LSB and MSB in either order. A big-endian register of 2 bytes
    // with LSB 15 and MSB 8 flips to 0 and 7, so m_Low is 0 and m_Width is 8.
    m_Low = static_cast<int>(std::min(first, second));
    m_Width = static_cast<int>(std::max(first, second) - m_Low + 1);
}

uint64_t CMaskedIntRegNode::Mask() const {
    // Shifting a 64-bit value by 64 is undefined in C++, so the full width has its own case. A
    // width of 4 gives 16 - 1 = 0xF.
    return m_Width >= 64 ? ~uint64_t(0) : (uint64_t(1) << m_Width) - 1;
}

int64_t CMaskedIntRegNode::FieldMinimum() const {
    return FieldMin(m_Width, m_Sign);
}

int64_t CMaskedIntRegNode::FieldMaximum() const {
    return FieldMax(m_Width, m_Sign);
}

int64_t CMaskedIntRegNode::DoReadInt(bool ignoreCache) {
    if (UseCache(ignoreCache))
        return m_CachedInt;
    uint8_t bytes[8];
    m_Reg.Read(bytes, m_Length, ignoreCache);
    // With a register value of 0x1234, m_Low 4 and m_Width 8, the shift gives 0x123 and the mask
    // leaves 0x23.
    uint64_t field = (LoadUnsigned(bytes, m_Length, m_Reg.m_Endianess) >> m_Low) & Mask();
    int64_t value = m_Sign == Signed ? SignExtend(field, m_Width) : static_cast<int64_t>(field);
    if (Cacheable()) {
        m_CachedInt = value;
        m_ValueValid = true;
    }
    return value;
}

void CMaskedIntRegNode::DoWriteInt(int64_t value) {
    if (m_Width < 64 && (value < FieldMinimum() || value > FieldMaximum()))
        Raise(OUT_OF_RANGE_EXCEPTION("Value %lld does not fit the %s %d-bit field",
                                     static_cast<long long>(value), m_Sign == Signed ? "signed" : "unsigned",
                                     m_Width));
    uint8_t bytes[8] = {};
    // The other bits of the register keep their value; a write-only register
    // cannot be read, so they are written as zero.
    if (m_Reg.m_AccessMode != WO)
        m_Reg.Read(bytes, m_Length, false);
    uint64_t reg = LoadUnsigned(bytes, m_Length, m_Reg.m_Endianess);
    uint64_t mask = Mask() << m_Low;
    // Writing 0xAB to that same field of 0x1234 clears it to 0x1004 and ORs in 0xAB0, giving
    // 0x1AB4. The final mask also cuts off the sign bits of a negative value, which would
    // otherwise overwrite the bits above the field.
    reg = (reg & ~mask) | ((static_cast<uint64_t>(value) << m_Low) & mask);
    StoreUnsigned(reg, bytes, m_Length, m_Reg.m_Endianess);
    m_Reg.Write(bytes, m_Length);
}

} // namespace GenApi_3_1::detail
