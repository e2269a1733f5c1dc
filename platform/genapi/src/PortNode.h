// Port: the node through which registers reach a device.
//
// An ordinary port forwards to the IPort the application connected. A chunk
// port (ChunkID or pChunkID) serves the bytes of the chunk a chunk adapter
// attached from an image buffer; an event port (EventID) serves the data of
// the last event an event adapter delivered. Both are NA while they have
// nothing to serve.
#pragma once

#include <string>
#include <vector>

#include "Node.h"
#include "genapi/IPort.h"

namespace GenApi_3_1::detail {

class CRegister;

class CPortNode final : public CNodeImpl, public virtual IPort {
public:
    explicit CPortNode(CNodeMapImpl& map);

    // IPort, for applications reading the port node directly.
    void Read(void* pBuffer, int64_t Address, int64_t Length) override;
    void Write(const void* pBuffer, int64_t Address, int64_t Length) override;

    EInterfaceType PrincipalInterface() const override { return intfIPort; }
    bool LoadChild(const XmlElement& child, CBuilder& builder) override;
    bool HasOwnCachingMode() const override { return true; }

    // ---- Engine interface ----
    void SetConnected(IPort* port) { m_pConnected = port; }
    void ReadFromDevice(void* buffer, int64_t address, int64_t length);
    void WriteToDevice(const void* buffer, int64_t address, int64_t length);

    // Registers holding cached bytes read through this port.
    void AddCached(CRegister& reg);
    void RemoveCached(CRegister& reg);
    // Drops the cache of every other register whose bytes overlap a write.
    void DropOverlapping(CRegister* writer, int64_t address, int64_t length);

    bool IsChunkPort() const { return m_HasChunkID || m_pChunkID != nullptr; }
    // The chunk id this port serves; false when it has none (pChunkID reading no hex text).
    bool ChunkID(uint64_t& id);
    bool IsEventPort() const { return !m_EventID.empty(); }

    // Serves reads from the bytes (kept by the caller) until detached.
    void AttachChunk(uint8_t* data, int64_t size);
    void DetachChunk();
    bool IsChunkAttached() const { return m_pChunk != nullptr; }
    // Serves reads from a copy of the event data.
    void DeliverEvent(const uint8_t* data, size_t size);

protected:
    EAccessMode NaturalAccess() override;

private:
    const uint8_t* Serve(int64_t address, int64_t length, size_t available, const uint8_t* base) const;
    void Swap(uint8_t* bytes, int64_t length) const;

    IPort* m_pConnected = nullptr;
    bool m_HasChunkID = false;
    uint64_t m_ChunkID = 0;
    CNodeImpl* m_pChunkID = nullptr;
    bool m_SwapEndianess = false;
    uint8_t* m_pChunk = nullptr;
    int64_t m_ChunkSize = 0;
    std::vector<uint8_t> m_EventData;
    bool m_EventDelivered = false;
    std::vector<CRegister*> m_Cached;
};

// The value of hex digits as a chunk or event id ("9efc2cdb", "0x1A"); false when they are no id.
bool ParseHexId(std::string_view text, uint64_t& id);

} // namespace GenApi_3_1::detail
