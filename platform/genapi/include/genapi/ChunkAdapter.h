// Chunk adapters: make a node map's chunk features read from a delivered
// buffer.
//
// Chunk ports (Port nodes with a ChunkID) serve the bytes of the chunk with
// their id; the features over them read from it. A port whose chunk the
// buffer lacks is NA. The buffer stays the caller's: reads go to it until
// DetachBuffer or the next AttachBuffer. Every offset and length is checked
// against the buffer; a layout that points outside it is refused with a
// RuntimeException and leaves no chunk attached.
//
// Thread safety: an adapter serves one thread at a time; it takes the node
// map's lock for each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "genapi/GCTypes.h"

namespace GenApi_3_1 {

struct INodeMap;

// A chunk as a GenTL producer lists it (DSGetBufferChunkData); the layout is
// that of GenTL's SINGLE_CHUNK_DATA.
struct SingleChunkData_t {
    uint64_t ChunkID;
    ptrdiff_t ChunkOffset;
    size_t ChunkLength;
};

// The same with the chunk id as hex digits.
struct SingleChunkDataStr_t {
    gcstring ChunkID;
    ptrdiff_t ChunkOffset;
    size_t ChunkLength;
};

struct AttachStatistics_t {
    int NumChunkPorts;     // chunk ports of the node map
    int NumChunks;         // chunks in the buffer
    int NumAttachedChunks; // chunks that a port took
};

class CChunkAdapter {
public:
    virtual ~CChunkAdapter();
    CChunkAdapter(const CChunkAdapter&) = delete;
    CChunkAdapter& operator=(const CChunkAdapter&) = delete;

    // Uses the node map's chunk ports (detaching from a previous map).
    void AttachNodeMap(INodeMap* pNodeMap);
    void DetachNodeMap();
    // All chunk ports become NA.
    virtual void DetachBuffer();
    // The same chunks at a new base address: a buffer of the attached one's
    // length and layout.
    virtual void UpdateBuffer(uint8_t* pBaseAddress) = 0;
    // Drops the caches of the chunk features; the next reads go to the buffer.
    void ClearCaches();

protected:
    struct Chunk {
        uint64_t id;
        int64_t offset;
        int64_t length;
    };

    CChunkAdapter(INodeMap* pNodeMap, int64_t MaxChunkCacheSize);
    // Attaches the chunks of buffer `base` to the ports; refuses a chunk
    // outside [0, bufferLength) when bufferLength is not negative.
    void Attach(uint8_t* base, int64_t bufferLength, std::vector<Chunk> chunks,
                AttachStatistics_t* statistics);
    uint8_t* Base() const { return m_pBase; }
    int64_t BufferLength() const { return m_BufferLength; }
    const std::vector<Chunk>& Chunks() const { return m_Chunks; }

private:
    INodeMap* m_pNodeMap = nullptr;
    uint8_t* m_pBase = nullptr;
    int64_t m_BufferLength = -1;
    std::vector<Chunk> m_Chunks;
};

// GigE Vision chunk data: each chunk's data is followed by its 4-byte id and
// 4-byte length (big-endian); the chunks are found walking from the buffer's end.
class CChunkAdapterGEV : public CChunkAdapter {
public:
    explicit CChunkAdapterGEV(INodeMap* pNodeMap = nullptr, int64_t MaxChunkCacheSize = -1);

    // True when the buffer is a well-formed chain of chunk trailers.
    bool CheckBufferLayout(uint8_t* pBuffer, int64_t BufferLength);
    void AttachBuffer(uint8_t* pBuffer, int64_t BufferLength,
                      AttachStatistics_t* pAttachStatistics = nullptr);
    // A buffer (of the attached one's length) whose trailers differ from the
    // attached layout is parsed again.
    void UpdateBuffer(uint8_t* pBaseAddress) override;
};

// Chunks as the GenTL producer lists them (GenTL 1.3 and later).
class CChunkAdapterGeneric : public CChunkAdapter {
public:
    explicit CChunkAdapterGeneric(INodeMap* pNodeMap = nullptr, int64_t MaxChunkCacheSize = -1);

    // Without the buffer's length the chunks cannot be checked against it;
    // prefer the forms that take it.
    void AttachBuffer(uint8_t* pBaseAddress, SingleChunkData_t* pChunkData, int64_t NumChunks,
                      AttachStatistics_t* pAttachStatistics = nullptr);
    void AttachBuffer(uint8_t* pBaseAddress, SingleChunkDataStr_t* pChunkData, int64_t NumChunks,
                      AttachStatistics_t* pAttachStatistics = nullptr);
    void AttachBuffer(uint8_t* pBaseAddress, int64_t BufferLength, SingleChunkData_t* pChunkData,
                      int64_t NumChunks, AttachStatistics_t* pAttachStatistics = nullptr);
    void AttachBuffer(uint8_t* pBaseAddress, int64_t BufferLength, SingleChunkDataStr_t* pChunkData,
                      int64_t NumChunks, AttachStatistics_t* pAttachStatistics = nullptr);
    void UpdateBuffer(uint8_t* pBaseAddress) override;
};

} // namespace GenApi_3_1
