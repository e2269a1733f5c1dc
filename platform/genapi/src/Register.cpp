/*
 * Builds a register from its XML children and turns reads and writes into port transfers, keeping
 * at most one cached copy of the bytes. LoadChild collects the parts, and Finalize checks that
 * port, address and length are there, which the later calls rely on. Read and Write work out
 * Length and Address anew each time, since both can depend on the values of other nodes. The
 * cached bytes count only while m_BytesValid is set and their address and size still match.
 */
#include "Register.h"

#include <cstring>

#include "Builder.h"
#include "Node.h"
#include "NodeMap.h"
#include "Nodes.h"
#include "Xml.h"

namespace GenApi_3_1::detail {

// Shifts the bytes in from most to least significant: 12 34 gives 0x1234 as BigEndian and 0x3412
// as LittleEndian. A length of 0 yields 0, and beyond 8 bytes the leading ones would be shifted
// out.
uint64_t LoadUnsigned(const uint8_t* bytes, int64_t length, EEndianess endianess) {
    uint64_t value = 0;
    for (int64_t i = 0; i < length; ++i) {
        int64_t at = endianess == BigEndian ? i : length - 1 - i;
        value = (value << 8) | bytes[at];
    }
    return value;
}

// Peels off the lowest byte first, so BigEndian fills the buffer from its end. Bits that do not
// fit are dropped: 0x1234 stored in one byte leaves 34.
void StoreUnsigned(uint64_t value, uint8_t* bytes, int64_t length, EEndianess endianess) {
    for (int64_t i = 0; i < length; ++i) {
        int64_t at = endianess == BigEndian ? length - 1 - i : i;
        bytes[at] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

// Needs bits to be at least 1. With 8 bits, 0xF0 ^ 0x80 is 0x70, and subtracting 0x80 gives -16;
// 0x70 becomes 0xF0 and then returns to 0x70.
int64_t SignExtend(uint64_t value, int bits) {
    // Shifting a 64-bit value by 64 is undefined, so full-width values leave before the mask is
    // built.
    if (bits >= 64)
        return static_cast<int64_t>(value);
    uint64_t sign = uint64_t(1) << (bits - 1);
    uint64_t mask = (uint64_t(1) << bits) - 1;
    value &= mask;
    return static_cast<int64_t>((value ^ sign) - sign);
}

CRegister::~CRegister() = default;

bool CRegister::LoadChild(const XmlElement& child, CBuilder& builder) {
    const std::string& tag = child.name;
    if (tag == "Address") {
        m_Addresses.push_back(builder.Int(child));
        m_HasAddress = true;
    } else if (tag == "IntSwissKnife") {
        // The current list size numbers the nested node, so several inline formulas in one
        // register get different names.
        std::string name = m_Owner.Name() + ".Address" + std::to_string(m_pAddresses.size());
        CNodeImpl* formula =
            builder.AddNested(CreateNode("IntSwissKnife", m_Owner.Map()), child, name, false);
        // The nested formula does not go through Link, so its dependency edge is recorded here by
        // hand.
        m_Owner.m_Links.emplace_back(EdgeKind::Value, formula);
        m_pAddresses.push_back(formula);
        m_HasAddress = true;
    } else if (tag == "pAddress") {
        builder.Link(m_Owner, child, kIntegerKinds | KindBit(NodeKind::Enumeration), EdgeKind::Value,
                     [this](CNodeImpl* n) { m_pAddresses.push_back(n); });
        m_HasAddress = true;
    } else if (tag == "pIndex") {
        // The setters capture the slot number rather than a reference, because a further pIndex
        // may grow the vector and move its elements.
        size_t slot = m_Indexes.size();
        m_Indexes.emplace_back();
        // The Offset attribute wins; pOffset is looked at only when Offset is absent. With
        // neither, Address multiplies by the register's length.
        if (const std::string* offset = child.Attribute("Offset")) {
            XmlElement text;
            text.name = "Offset";
            text.text = *offset;
            text.line = child.line;
            m_Indexes[slot].offset = builder.Int(text);
            m_Indexes[slot].hasOffset = true;
        } else if (const std::string* pOffset = child.Attribute("pOffset")) {
            builder.LinkName(m_Owner, *pOffset, child, "pOffset", kIntegerKinds, EdgeKind::Value,
                             [this, slot](CNodeImpl* n) { m_Indexes[slot].pOffset = n; });
        }
        builder.Link(m_Owner, child, kIntegerKinds, EdgeKind::Value,
                     [this, slot](CNodeImpl* n) { m_Indexes[slot].index = n; });
        m_HasAddress = true;
    } else if (tag == "Length") {
        m_FixedLength = builder.Int(child);
        if (m_FixedLength < 0 || m_FixedLength > kMaxLength)
            builder.Fail(child, "register length " + std::to_string(m_FixedLength) + " is out of range");
    } else if (tag == "pLength") {
        builder.Link(m_Owner, child, kIntegerKinds, EdgeKind::Value, [this](CNodeImpl* n) { m_pLength = n; });
    } else if (tag == "AccessMode") {
        m_AccessMode = builder.AccessMode(child);
        m_HasAccessMode = true;
    } else if (tag == "pPort") {
        builder.Link(m_Owner, child, KindBit(NodeKind::Port), EdgeKind::Port,
                     [this](CNodeImpl* n) { m_pPort = static_cast<CPortNode*>(n); });
    } else if (tag == "Cachable") {
        m_Cachable = builder.Choice<ECachingMode>(
            child, {{"NoCache", NoCache}, {"WriteThrough", WriteThrough}, {"WriteAround", WriteAround}});
    } else if (tag == "Endianess") {
        m_Endianess =
            builder.Choice<EEndianess>(child, {{"LittleEndian", LittleEndian}, {"BigEndian", BigEndian}});
    } else {
        // False tells the caller that the tag is not one of the register's own.
        return false;
    }
    return true;
}

void CRegister::Finalize(CBuilder& builder, bool) {
    if (!m_pPort)
        builder.Fail(m_Owner, "the register has no pPort");
    if (!m_HasAddress)
        builder.Fail(m_Owner, "the register has no address");
    // m_FixedLength starts at -1, so a negative value means that no Length child was given; a
    // Length of 0 passes.
    if (m_FixedLength < 0 && !m_pLength)
        builder.Fail(m_Owner, "the register has no length");
    m_Owner.m_CachingMode = m_Cachable;
}

int64_t CRegister::Address() {
    // Unsigned sums: an address is a bit pattern and may wrap.
    uint64_t address = 0;
    for (int64_t a : m_Addresses)
        address += static_cast<uint64_t>(a);
    for (CNodeImpl* node : m_pAddresses)
        address += static_cast<uint64_t>(node->ReadInt(false));
    for (const IndexPart& part : m_Indexes) {
        int64_t offset =
            part.hasOffset ? part.offset : (part.pOffset ? part.pOffset->ReadInt(false) : Length());
        // An address of 0x1000 with index 3 and offset 4 gives 0x100C.
        address += static_cast<uint64_t>(part.index->ReadInt(false)) * static_cast<uint64_t>(offset);
    }
    return static_cast<int64_t>(address);
}

int64_t CRegister::Length() {
    // pLength takes precedence over a fixed Length. The range is tested here again because the
    // linked node's value was not known at load time.
    int64_t length = m_pLength ? m_pLength->ReadInt(false) : m_FixedLength;
    if (length < 0 || length > kMaxLength)
        m_Owner.Raise(
            OUT_OF_RANGE_EXCEPTION("Register length %lld is out of range", static_cast<long long>(length)));
    return length;
}

EAccessMode CRegister::NaturalAccess() {
    return Combine(m_AccessMode, m_pPort->Access());
}

void CRegister::Read(uint8_t* buffer, int64_t length, bool ignoreCache) {
    if (m_AccessMode == WO)
        m_Owner.Raise(ACCESS_EXCEPTION("The register is write-only"));
    int64_t full = Length();
    if (length < 0 || length > full)
        m_Owner.Raise(OUT_OF_RANGE_EXCEPTION("Cannot read %lld bytes of a %lld-byte register",
                                             static_cast<long long>(length), static_cast<long long>(full)));
    if (length == 0)
        return; // nothing to read, and no buffer to read into
    int64_t address = Address();
    // A changed index or length moves or resizes the register, so the cached bytes serve only if
    // both address and full size still agree.
    if (!ignoreCache && m_BytesValid && m_BytesAddress == address &&
        static_cast<int64_t>(m_Bytes.size()) == full) {
        std::memcpy(buffer, m_Bytes.data(), static_cast<size_t>(length));
        return;
    }
    // Without a cache only the requested bytes are transferred, not the whole register.
    if (m_Cachable == NoCache || full > kMaxCachedLength) {
        m_pPort->ReadFromDevice(buffer, address, length);
        return;
    }
    // The old bytes are invalidated before the transfer, so an exception from the port cannot
    // leave half-filled bytes marked valid. The whole register is fetched even for a short read,
    // so that later reads of any length can use it.
    DropBytes();
    m_Bytes.resize(static_cast<size_t>(full));
    m_pPort->ReadFromDevice(m_Bytes.data(), address, full);
    m_BytesAddress = address;
    m_BytesValid = true;
    m_pPort->AddCached(*this);
    std::memcpy(buffer, m_Bytes.data(), static_cast<size_t>(length));
}

void CRegister::Write(const uint8_t* buffer, int64_t length) {
    if (m_AccessMode == RO)
        m_Owner.Raise(ACCESS_EXCEPTION("The register is read-only"));
    int64_t full = Length();
    if (length < 0 || length > full)
        m_Owner.Raise(OUT_OF_RANGE_EXCEPTION("Cannot write %lld bytes to a %lld-byte register",
                                             static_cast<long long>(length), static_cast<long long>(full)));
    int64_t address = Address();
    // Dropped before the device is touched: if the write throws, the next read goes to the device
    // instead of returning old bytes.
    DropBytes();
    m_pPort->WriteToDevice(buffer, address, length);
    // A partial write cannot be kept, since writing 2 bytes of a 4-byte register says nothing
    // about the other 2.
    bool keep = m_Cachable == WriteThrough && length == full && full <= kMaxCachedLength;
    if (keep) {
        m_Bytes.assign(buffer, buffer + length);
        m_BytesAddress = address;
        m_BytesValid = true;
        m_pPort->AddCached(*this);
    }
    m_pPort->DropOverlapping(this, address, length);
    // The flag is false when the bytes just written were kept as the new cache.
    m_Owner.Map().NotifyChanged(m_Owner, !keep);
}

// A negative slot means the port does not list this register, so repeated calls do no harm.
void CRegister::DropBytes() {
    m_BytesValid = false;
    if (m_PortSlot >= 0)
        m_pPort->RemoveCached(*this);
}

// Compares half-open ranges: 4 cached bytes at 0x100 overlap an access at 0x102 but not one at
// 0x104. Without valid bytes there is nothing to overlap.
bool CRegister::Overlaps(int64_t address, int64_t length) const {
    if (!m_BytesValid)
        return false;
    uint64_t a0 = static_cast<uint64_t>(m_BytesAddress), a1 = a0 + m_Bytes.size();
    uint64_t b0 = static_cast<uint64_t>(address), b1 = b0 + static_cast<uint64_t>(length);
    return a0 < b1 && b0 < a1;
}

} // namespace GenApi_3_1::detail
