/*
 * Binds parts of a received buffer to the chunk ports of a node map, matched by chunk id.
 * CChunkAdapterGEV finds the parts from the trailers in the buffer and CChunkAdapterGeneric takes
 * them from the caller's list; both end in Attach, which checks the bounds and then sets the ports
 * under the map's lock. The ports get pointers into the caller's buffer, so it must outlive the
 * attachment. Base, length and chunk list are kept so that UpdateBuffer can apply the layout at a
 * new address.
 */
#include "genapi/ChunkAdapter.h"

#include "Node.h"
#include "NodeMap.h"
#include "PortNode.h"
#include "genapi/GCException.h"
#include "genapi/Synch.h"

namespace GenApi_3_1 {

using detail::CNodeMapImpl;
using detail::CPortNode;

namespace {

CNodeMapImpl& EngineOf(INodeMap* map) {
    CNodeMapImpl* engine = detail::Engine(map);
    if (!engine)
        throw LOGICAL_ERROR_EXCEPTION("The chunk adapter is attached to no node map of this engine");
    return *engine;
}

// The casts come before the shifts, as a top byte of 0x80 or more would not fit a shifted int.
// Bytes 00 00 01 02 give 258.
uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

} // namespace

CChunkAdapter::CChunkAdapter(INodeMap* pNodeMap, int64_t) {
    // Chunks are read where they lie; nothing is copied, so there is no cache to limit.
    if (pNodeMap)
        AttachNodeMap(pNodeMap);
}

CChunkAdapter::~CChunkAdapter() {
    // An exception leaving a destructor would end the program.
    try {
        DetachNodeMap();
    } catch (...) {
    }
}

void CChunkAdapter::AttachNodeMap(INodeMap* pNodeMap) {
    // The old map is let go first, so if the new one is refused the adapter is attached to none.
    DetachNodeMap();
    EngineOf(pNodeMap);
    m_pNodeMap = pNodeMap;
}

void CChunkAdapter::DetachNodeMap() {
    if (!m_pNodeMap)
        return;
    DetachBuffer();
    m_pNodeMap = nullptr;
}

void CChunkAdapter::DetachBuffer() {
    // The adapter's own state is reset first, so this works without a map as well. A length of -1
    // stands for unknown or none.
    m_pBase = nullptr;
    m_BufferLength = -1;
    m_Chunks.clear();
    if (!m_pNodeMap)
        return;
    CNodeMapImpl& map = EngineOf(m_pNodeMap);
    GenICam::AutoLock lock(map.MapLock());
    for (CPortNode* port : map.m_Ports)
        if (port->IsChunkPort())
            port->DetachChunk();
}

void CChunkAdapter::ClearCaches() {
    if (!m_pNodeMap)
        return;
    CNodeMapImpl& map = EngineOf(m_pNodeMap);
    GenICam::AutoLock lock(map.MapLock());
    // The chunks stay attached; the ports are only reported as changed.
    for (CPortNode* port : map.m_Ports)
        if (port->IsChunkPort())
            map.NotifyChanged(*port, true);
}

void CChunkAdapter::Attach(uint8_t* base, int64_t bufferLength, std::vector<Chunk> chunks,
                           AttachStatistics_t* statistics) {
    if (!m_pNodeMap)
        throw LOGICAL_ERROR_EXCEPTION("The chunk adapter has no node map");
    if (!base && !chunks.empty())
        throw INVALID_ARGUMENT_EXCEPTION("The chunk buffer is missing");
    // All chunks are checked before a port is bound, so a bad one cannot leave the ports half
    // attached. The length is compared with the space left, as offset + length could overflow: in
    // a buffer of 100, offset 90 leaves 10 and a length of 20 is refused. A negative bufferLength
    // means unknown, and then only negative values are caught.
    for (const Chunk& chunk : chunks) {
        bool outside = chunk.offset < 0 || chunk.length < 0 ||
                       (bufferLength >= 0 &&
                        (chunk.offset > bufferLength || chunk.length > bufferLength - chunk.offset));
        if (outside) {
            // Ports must not go on showing the previous buffer after a refused one.
            DetachBuffer();
            throw RUNTIME_EXCEPTION(
                "Chunk 0x%llx of %lld bytes at offset %lld lies outside the buffer of %lld bytes",
                static_cast<unsigned long long>(chunk.id), static_cast<long long>(chunk.length),
                static_cast<long long>(chunk.offset), static_cast<long long>(bufferLength));
        }
    }
    CNodeMapImpl& map = EngineOf(m_pNodeMap);
    GenICam::AutoLock lock(map.MapLock());
    AttachStatistics_t counts{0, static_cast<int>(chunks.size()), 0};
    // Flags by chunk, so a chunk used by two ports counts once in the statistics.
    std::vector<bool> used(chunks.size(), false);
    for (CPortNode* port : map.m_Ports) {
        if (!port->IsChunkPort())
            continue;
        ++counts.NumChunkPorts;
        uint64_t id = 0;
        const Chunk* match = nullptr;
        // With repeated ids the first chunk in the list wins. A port with no id or no match is
        // detached, so it keeps no chunk of the previous buffer.
        if (port->ChunkID(id))
            for (size_t i = 0; i < chunks.size() && !match; ++i)
                if (chunks[i].id == id) {
                    match = &chunks[i];
                    used[i] = true;
                }
        if (match)
            port->AttachChunk(base + match->offset, match->length);
        else
            port->DetachChunk();
    }
    for (bool u : used)
        counts.NumAttachedChunks += u ? 1 : 0;
    m_pBase = base;
    m_BufferLength = bufferLength;
    m_Chunks = std::move(chunks);
    if (statistics)
        *statistics = counts;
}

// ---- GigE Vision ----

namespace {

// Walks the trailers from the end; false at the first that does not fit.
bool ParseGevChunks(const uint8_t* buffer, int64_t length, std::vector<uint64_t>& ids,
                    std::vector<int64_t>& offsets, std::vector<int64_t>& lengths) {
    ids.clear();
    offsets.clear();
    lengths.clear();
    if (!buffer || length < 0)
        return false;
    // The 8-byte trailer (id, then length) follows its data, so the walk goes backwards and lists
    // the last chunk first. For 28 bytes whose last trailer says 12, the data start at 28 - 8 - 12
    // = 8, and the next trailer is read from the 8 bytes left. Each round takes off at least 8
    // bytes, so the loop ends.
    int64_t end = length;
    while (end > 0) {
        if (end < 8)
            return false;
        uint32_t id = BigEndian32(buffer + end - 8);
        int64_t size = BigEndian32(buffer + end - 4);
        // Keeps the offset below from going negative and the next trailer inside the buffer.
        if (size > end - 8)
            return false;
        ids.push_back(id);
        offsets.push_back(end - 8 - size);
        lengths.push_back(size);
        end -= 8 + size;
    }
    return true;
}

} // namespace

CChunkAdapterGEV::CChunkAdapterGEV(INodeMap* pNodeMap, int64_t MaxChunkCacheSize)
    : CChunkAdapter(pNodeMap, MaxChunkCacheSize) {}

bool CChunkAdapterGEV::CheckBufferLayout(uint8_t* pBuffer, int64_t BufferLength) {
    std::vector<uint64_t> ids;
    std::vector<int64_t> offsets, lengths;
    return BufferLength > 0 && ParseGevChunks(pBuffer, BufferLength, ids, offsets, lengths);
}

void CChunkAdapterGEV::AttachBuffer(uint8_t* pBuffer, int64_t BufferLength,
                                    AttachStatistics_t* pAttachStatistics) {
    std::vector<uint64_t> ids;
    std::vector<int64_t> offsets, lengths;
    if (!ParseGevChunks(pBuffer, BufferLength, ids, offsets, lengths)) {
        DetachBuffer();
        throw RUNTIME_EXCEPTION("The buffer of %lld bytes holds no valid GigE Vision chunk layout",
                                static_cast<long long>(BufferLength));
    }
    std::vector<Chunk> chunks;
    for (size_t i = 0; i < ids.size(); ++i)
        chunks.push_back({ids[i], offsets[i], lengths[i]});
    Attach(pBuffer, BufferLength, std::move(chunks), pAttachStatistics);
}

void CChunkAdapterGEV::UpdateBuffer(uint8_t* pBaseAddress) {
    // An attached buffer of 0 bytes has no chunks but a length of 0, so both must be tested.
    if (Chunks().empty() && BufferLength() < 0)
        throw LOGICAL_ERROR_EXCEPTION("No buffer is attached to update");
    // The trailers at the new address must describe the same layout, else the
    // buffer is parsed anew.
    int64_t length = BufferLength();
    bool same = pBaseAddress != nullptr;
    for (const Chunk& chunk : Chunks()) {
        if (!same)
            break;
        // The trailer is read at the old offsets, so the new buffer must be at least as long as
        // the old one.
        const uint8_t* trailer = pBaseAddress + chunk.offset + chunk.length;
        same = BigEndian32(trailer) == chunk.id && int64_t(BigEndian32(trailer + 4)) == chunk.length;
    }
    if (!same) {
        AttachBuffer(pBaseAddress, length);
        return;
    }
    Attach(pBaseAddress, length, Chunks(), nullptr);
}

// ---- Generic ----

CChunkAdapterGeneric::CChunkAdapterGeneric(INodeMap* pNodeMap, int64_t MaxChunkCacheSize)
    : CChunkAdapter(pNodeMap, MaxChunkCacheSize) {}

namespace {

void CheckList(const void* list, int64_t count) {
    if (count < 0 || (count > 0 && !list))
        throw INVALID_ARGUMENT_EXCEPTION("The chunk list is missing or has a negative count");
}

} // namespace

void CChunkAdapterGeneric::AttachBuffer(uint8_t* pBaseAddress, SingleChunkData_t* pChunkData,
                                        int64_t NumChunks, AttachStatistics_t* pAttachStatistics) {
    // -1 says the buffer's length is unknown, so Attach cannot check the upper bound.
    AttachBuffer(pBaseAddress, -1, pChunkData, NumChunks, pAttachStatistics);
}

void CChunkAdapterGeneric::AttachBuffer(uint8_t* pBaseAddress, SingleChunkDataStr_t* pChunkData,
                                        int64_t NumChunks, AttachStatistics_t* pAttachStatistics) {
    AttachBuffer(pBaseAddress, -1, pChunkData, NumChunks, pAttachStatistics);
}

void CChunkAdapterGeneric::AttachBuffer(uint8_t* pBaseAddress, int64_t BufferLength,
                                        SingleChunkData_t* pChunkData, int64_t NumChunks,
                                        AttachStatistics_t* pAttachStatistics) {
    CheckList(pChunkData, NumChunks);
    std::vector<Chunk> chunks;
    for (int64_t i = 0; i < NumChunks; ++i) {
        const SingleChunkData_t& c = pChunkData[i];
        // A length beyond 63 bits is no length a buffer has.
        int64_t length = c.ChunkLength > size_t(INT64_MAX) ? -1 : static_cast<int64_t>(c.ChunkLength);
        chunks.push_back({c.ChunkID, static_cast<int64_t>(c.ChunkOffset), length});
    }
    Attach(pBaseAddress, BufferLength, std::move(chunks), pAttachStatistics);
}

void CChunkAdapterGeneric::AttachBuffer(uint8_t* pBaseAddress, int64_t BufferLength,
                                        SingleChunkDataStr_t* pChunkData, int64_t NumChunks,
                                        AttachStatistics_t* pAttachStatistics) {
    CheckList(pChunkData, NumChunks);
    std::vector<Chunk> chunks;
    for (int64_t i = 0; i < NumChunks; ++i) {
        const SingleChunkDataStr_t& c = pChunkData[i];
        uint64_t id = 0;
        // Thrown before Attach, so the buffer attached so far stays in place.
        if (!detail::ParseHexId(c.ChunkID, id))
            throw INVALID_ARGUMENT_EXCEPTION("Chunk id '%s' is not hexadecimal", c.ChunkID.c_str());
        // An oversized length turns into -1, which Attach refuses.
        int64_t length = c.ChunkLength > size_t(INT64_MAX) ? -1 : static_cast<int64_t>(c.ChunkLength);
        chunks.push_back({id, static_cast<int64_t>(c.ChunkOffset), length});
    }
    Attach(pBaseAddress, BufferLength, std::move(chunks), pAttachStatistics);
}

void CChunkAdapterGeneric::UpdateBuffer(uint8_t* pBaseAddress) {
    // The layout is not checked against the buffer's contents, so the caller must supply one laid
    // out as before.
    Attach(pBaseAddress, BufferLength(), Chunks(), nullptr);
}

} // namespace GenApi_3_1
