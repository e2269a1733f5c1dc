// A port over memory: a sparse 64-bit address space, zero wherever nothing
// was written. It serves tests, tools and anyone who wants to look into a
// description file without a device. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "genapi/IPort.h"

namespace zk::genapi {

class CMemoryPort : public GenApi::IPort {
public:
    explicit CMemoryPort(GenApi::EAccessMode mode = GenApi::RW)
        : m_Mode(mode) {}

    void Read(void* pBuffer, int64_t Address, int64_t Length) override;
    void Write(const void* pBuffer, int64_t Address, int64_t Length) override;
    GenApi::EAccessMode GetAccessMode() const override { return m_Mode.load(); }
    void SetAccessMode(GenApi::EAccessMode mode) { m_Mode = mode; }

    // Direct access that is not counted: what a device would do on its own.
    void Poke(int64_t address, const void* data, size_t length);
    void Peek(int64_t address, void* data, size_t length) const;
    void PokeUnsigned(int64_t address, uint64_t value, size_t length, bool bigEndian);
    uint64_t PeekUnsigned(int64_t address, size_t length, bool bigEndian) const;

    // Reads and writes through the IPort interface since construction or the last reset.
    uint64_t ReadCount() const { return m_Reads.load(); }
    uint64_t WriteCount() const { return m_Writes.load(); }
    void ResetCounts() {
        m_Reads = 0;
        m_Writes = 0;
    }

private:
    static constexpr uint64_t kPageSize = 4096;
    using Page = std::unique_ptr<uint8_t[]>;

    void CopyOut(uint64_t address, uint8_t* data, uint64_t length) const;
    void CopyIn(uint64_t address, const uint8_t* data, uint64_t length);

    std::atomic<GenApi::EAccessMode> m_Mode;
    mutable std::mutex m_Mutex;
    std::unordered_map<uint64_t, Page> m_Pages;
    std::atomic<uint64_t> m_Reads{0};
    std::atomic<uint64_t> m_Writes{0};
};

} // namespace zk::genapi
