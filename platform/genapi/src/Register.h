// The register part shared by IntReg, MaskedIntReg, StructEntry, FloatReg,
// StringReg, Register, AdvFeatureLock and ConfRom: where the bytes are, how
// many, through which port, and their cache.
#pragma once

#include <cstdint>
#include <vector>

#include "genapi/Types.h"

namespace GenApi_3_1::detail {

class CBuilder;
class CNodeImpl;
class CPortNode;
struct XmlElement;

class CRegister {
public:
    explicit CRegister(CNodeImpl& owner)
        : m_Owner(owner) {}
    ~CRegister();
    CRegister(const CRegister&) = delete;
    CRegister& operator=(const CRegister&) = delete;

    // Address, IntSwissKnife, pAddress, pIndex, Length, pLength, AccessMode,
    // pPort, Cachable, Endianess.
    bool LoadChild(const XmlElement& child, CBuilder& builder);
    void Finalize(CBuilder& builder, bool needsAccessMode);

    // Sum of the address parts; pIndex parts count index times offset (the
    // Offset attribute, the pOffset node, else the register's length).
    int64_t Address();
    int64_t Length();
    // Reads or writes the first `length` bytes (at most Length()). A write
    // updates the cache (WriteThrough) or drops it, drops the caches of other
    // registers it overlaps on the same port and marks the owner changed.
    void Read(uint8_t* buffer, int64_t length, bool ignoreCache);
    void Write(const uint8_t* buffer, int64_t length);
    EAccessMode NaturalAccess();
    void DropBytes();
    bool Overlaps(int64_t address, int64_t length) const;
    CNodeImpl& Owner() const { return m_Owner; }

    EAccessMode m_AccessMode = RO;
    ECachingMode m_Cachable = WriteThrough;
    EEndianess m_Endianess = LittleEndian;
    int m_PortSlot = -1; // position in the port's list of cached registers

    // Registers longer than this are read through without a cache.
    static constexpr int64_t kMaxCachedLength = 64 * 1024;
    static constexpr int64_t kMaxLength = int64_t(1) << 31;

private:
    struct IndexPart {
        CNodeImpl* index = nullptr;
        bool hasOffset = false;
        int64_t offset = 0;
        CNodeImpl* pOffset = nullptr;
    };

    CNodeImpl& m_Owner;
    CPortNode* m_pPort = nullptr;
    std::vector<int64_t> m_Addresses;
    std::vector<CNodeImpl*> m_pAddresses; // pAddress and inline IntSwissKnife nodes
    std::vector<IndexPart> m_Indexes;
    int64_t m_FixedLength = -1;
    CNodeImpl* m_pLength = nullptr;
    bool m_HasAddress = false;
    bool m_HasAccessMode = false;

    std::vector<uint8_t> m_Bytes;
    int64_t m_BytesAddress = 0;
    bool m_BytesValid = false;
};

// Unsigned value of 1 to 8 bytes in the given byte order.
uint64_t LoadUnsigned(const uint8_t* bytes, int64_t length, EEndianess endianess);
void StoreUnsigned(uint64_t value, uint8_t* bytes, int64_t length, EEndianess endianess);
// Sign-extends the low `bits` bits.
int64_t SignExtend(uint64_t value, int bits);

} // namespace GenApi_3_1::detail
