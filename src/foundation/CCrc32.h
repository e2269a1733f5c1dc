// The CRC-32 of ISO-HDLC (reflected, polynomial 0xEDB88320), as zlib computes
// it; it protects the second user-data format in device memory.
#pragma once

#include <cstdint>
#include <memory>

namespace zk {

class CCrc32 {
public:
    CCrc32();

    // Sets `crc` to the CRC-32 of the bytes and returns 0; for null data
    // returns 1 and leaves `crc` at 0xFFFFFFFF.
    int calculate(const void* data, uint32_t length, uint32_t& crc) const;

private:
    std::unique_ptr<uint32_t[]> table_;
};

} // namespace zk
