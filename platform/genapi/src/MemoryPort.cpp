/*
 * Simulates a device's address space as a sparse set of pages that come into being on their first
 * write. Read and Write reject negative lengths and count their calls, while Poke and Peek move
 * the same bytes without touching those counters. These four take m_Mutex and then call CopyIn or
 * CopyOut, which do not lock and so need the caller to hold it. The unsigned helpers convert
 * between integers and bytes and go through Poke and Peek.
 */
#include "genapi/MemoryPort.h"

#include <algorithm>
#include <cstring>

#include "genapi/GCException.h"

namespace zk::genapi {

void CMemoryPort::CopyOut(uint64_t address, uint8_t* data, uint64_t length) const {
    while (length > 0) {
        uint64_t page = address / kPageSize, offset = address % kPageSize;
        // A chunk ends at the page boundary: 5 bytes that start 2 bytes before the end of a page
        // are copied as 2 and then 3.
        uint64_t chunk = std::min(length, kPageSize - offset);
        auto it = m_Pages.find(page);
        // An unwritten page reads as zeros and is not created, which keeps this function const.
        if (it == m_Pages.end())
            std::memset(data, 0, chunk);
        else
            std::memcpy(data, it->second.get() + offset, chunk);
        address += chunk;
        data += chunk;
        length -= chunk;
    }
}

void CMemoryPort::CopyIn(uint64_t address, const uint8_t* data, uint64_t length) {
    while (length > 0) {
        uint64_t page = address / kPageSize, offset = address % kPageSize;
        uint64_t chunk = std::min(length, kPageSize - offset);
        // The lookup inserts an empty pointer for a new page. The page is then zeroed, so the
        // bytes around the written part still read as zero.
        Page& bytes = m_Pages[page];
        if (!bytes) {
            bytes = std::make_unique<uint8_t[]>(kPageSize);
            std::memset(bytes.get(), 0, kPageSize);
        }
        std::memcpy(bytes.get() + offset, data, chunk);
        address += chunk;
        data += chunk;
        length -= chunk;
    }
}

void CMemoryPort::Read(void* pBuffer, int64_t Address, int64_t Length) {
    // Must come before the cast to uint64_t, which would turn -1 into a huge length. A rejected
    // call is not counted.
    if (Length < 0)
        throw INVALID_ARGUMENT_EXCEPTION("Negative read length %lld", static_cast<long long>(Length));
    ++m_Reads;
    std::lock_guard<std::mutex> lock(m_Mutex);
    CopyOut(static_cast<uint64_t>(Address), static_cast<uint8_t*>(pBuffer), static_cast<uint64_t>(Length));
}

void CMemoryPort::Write(const void* pBuffer, int64_t Address, int64_t Length) {
    if (Length < 0)
        throw INVALID_ARGUMENT_EXCEPTION("Negative write length %lld", static_cast<long long>(Length));
    ++m_Writes;
    std::lock_guard<std::mutex> lock(m_Mutex);
    CopyIn(static_cast<uint64_t>(Address), static_cast<const uint8_t*>(pBuffer),
           static_cast<uint64_t>(Length));
}

void CMemoryPort::Poke(int64_t address, const void* data, size_t length) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    CopyIn(static_cast<uint64_t>(address), static_cast<const uint8_t*>(data), length);
}

void CMemoryPort::Peek(int64_t address, void* data, size_t length) const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    CopyOut(static_cast<uint64_t>(address), static_cast<uint8_t*>(data), length);
}

void CMemoryPort::PokeUnsigned(int64_t address, uint64_t value, size_t length, bool bigEndian) {
    uint8_t bytes[8] = {};
    length = std::min<size_t>(length, 8);
    for (size_t i = 0; i < length; ++i) {
        // Byte i of the value, counted from the least significant, goes to the far end for
        // big-endian: 0x1234 in 2 bytes is stored as 12 34, or as 34 12 for little-endian. Lengths
        // above 8 are cut to 8.
        size_t at = bigEndian ? length - 1 - i : i;
        bytes[at] = static_cast<uint8_t>(value >> (8 * i));
    }
    Poke(address, bytes, length);
}

uint64_t CMemoryPort::PeekUnsigned(int64_t address, size_t length, bool bigEndian) const {
    uint8_t bytes[8] = {};
    length = std::min<size_t>(length, 8);
    Peek(address, bytes, length);
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        // Walks from the most significant byte down. Little-endian 34 12 gives 0x12 first, then
        // 0x1234. A length of 0 returns 0.
        size_t at = bigEndian ? i : length - 1 - i;
        value = (value << 8) | bytes[at];
    }
    return value;
}

} // namespace zk::genapi
