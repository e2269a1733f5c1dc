/*
 * Turns an address and a length into a pointer inside one stored block of bytes, and converts
 * numbers and text to and from the bytes there. The typed reads and writes go through Find and
 * RegionOf, then through Checked, which turns a miss into an exception, while Find and IsWritable
 * report a miss as null or false. The typed writes do not look at the writable flag, so a caller
 * that cares must ask IsWritable first.
 */
#include "RegisterMap.h"

#include <cstring>
#include <stdexcept>

namespace zksim {

// Replaces a region already at this base, so pointers that Find gave into the old bytes are no
// longer valid.
void RegisterMap::SetRegion(uint64_t base, std::vector<uint8_t> bytes, bool writable) {
    regions_[base] = Region{std::move(bytes), writable};
}

void RegisterMap::RemoveRegion(uint64_t base) {
    regions_.erase(base);
}

const RegisterMap::Region* RegisterMap::RegionOf(uint64_t address, size_t size, uint64_t& offset) const {
    // The first region above the address is found, so the one before it is the only candidate.
    auto it = regions_.upper_bound(address);
    if (it == regions_.begin())
        return nullptr;
    --it;
    const uint64_t rel = address - it->first;
    // Comparing with the bytes left avoids an overflow in address + size. A 16-byte region at
    // 0x100 accepts 4 bytes at 0x10C (rel 12, 4 left) but not at 0x10D.
    if (rel > it->second.bytes.size() || size > it->second.bytes.size() - rel)
        return nullptr;
    offset = rel;
    return &it->second;
}

uint8_t* RegisterMap::Find(uint64_t address, size_t size) {
    uint64_t offset = 0;
    const Region* r = RegionOf(address, size, offset);
    return r ? const_cast<uint8_t*>(r->bytes.data()) + offset : nullptr;
}

const uint8_t* RegisterMap::Find(uint64_t address, size_t size) const {
    uint64_t offset = 0;
    const Region* r = RegionOf(address, size, offset);
    return r ? r->bytes.data() + offset : nullptr;
}

bool RegisterMap::IsWritable(uint64_t address, size_t size) const {
    uint64_t offset = 0;
    const Region* r = RegionOf(address, size, offset);
    return r && r->writable;
}

namespace {

uint8_t* Checked(uint8_t* p) {
    if (!p)
        throw std::out_of_range("register address outside the map");
    return p;
}

const uint8_t* Checked(const uint8_t* p) {
    if (!p)
        throw std::out_of_range("register address outside the map");
    return p;
}

} // namespace

uint64_t RegisterMap::ReadUInt(uint64_t address, uint32_t length, bool bigEndian) const {
    const uint8_t* p = Checked(Find(address, length));
    uint64_t v = 0;
    // Goes from the most significant byte down in either order: bytes 12 34 give 0x1234 big-endian
    // and 0x3412 little-endian.
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = bigEndian ? p[i] : p[length - 1 - i];
        v = (v << 8) | b;
    }
    return v;
}

void RegisterMap::WriteUInt(uint64_t address, uint32_t length, uint64_t value, bool bigEndian) {
    uint8_t* p = Checked(Find(address, length));
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = uint8_t(value >> (8 * i));
        p[bigEndian ? length - 1 - i : i] = b;
    }
}

double RegisterMap::ReadDouble(uint64_t address, bool bigEndian) const {
    const uint64_t bits = ReadUInt(address, 8, bigEndian);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void RegisterMap::WriteDouble(uint64_t address, double value, bool bigEndian) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    WriteUInt(address, 8, bits, bigEndian);
}

std::string RegisterMap::ReadString(uint64_t address, uint32_t length) const {
    const uint8_t* p = Checked(Find(address, length));
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), length));
}

void RegisterMap::WriteString(uint64_t address, uint32_t length, const std::string& text) {
    if (length == 0)
        return;
    uint8_t* p = Checked(Find(address, length));
    std::memset(p, 0, length);
    // Text that would fill the field is cut so that a NUL remains: with length 4, "abcd" is stored
    // as "abc".
    std::memcpy(p, text.data(), text.size() < length ? text.size() : length - 1);
}

} // namespace zksim
