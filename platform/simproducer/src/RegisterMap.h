// The memory behind a port: separate regions of bytes (register blocks, the
// description file, user memory), each readable, and writable or not. An
// access must lie inside one region.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zksim {

class RegisterMap {
public:
    void SetRegion(uint64_t base, std::vector<uint8_t> bytes, bool writable);
    void AddRegion(uint64_t base, size_t size, bool writable) {
        SetRegion(base, std::vector<uint8_t>(size, 0), writable);
    }
    void RemoveRegion(uint64_t base);

    // Pointer to [address, address + size) when one region holds all of it.
    uint8_t* Find(uint64_t address, size_t size);
    const uint8_t* Find(uint64_t address, size_t size) const;
    bool IsWritable(uint64_t address, size_t size) const;

    // Unsigned values of 1 to 8 bytes in the given byte order. Addresses must
    // be valid (std::out_of_range otherwise).
    uint64_t ReadUInt(uint64_t address, uint32_t length, bool bigEndian) const;
    void WriteUInt(uint64_t address, uint32_t length, uint64_t value, bool bigEndian);
    double ReadDouble(uint64_t address, bool bigEndian) const;
    void WriteDouble(uint64_t address, double value, bool bigEndian);
    // NUL-padded text of at most `length` bytes.
    std::string ReadString(uint64_t address, uint32_t length) const;
    void WriteString(uint64_t address, uint32_t length, const std::string& text);

private:
    struct Region {
        std::vector<uint8_t> bytes;
        bool writable;
    };
    const Region* RegionOf(uint64_t address, size_t size, uint64_t& offset) const;

    std::map<uint64_t, Region> regions_;
};

} // namespace zksim
