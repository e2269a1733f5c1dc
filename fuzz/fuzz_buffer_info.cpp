// A delivered buffer's information and chunk layout as a GenTL producer
// reports them. A fake producer answers the buffer, part and chunk queries of
// the third-party stream from the input; the chunk list it gives is then
// attached to a node map's chunk ports over the buffer, as the driver does,
// and every chunk feature read.
//
// Input: 48 answers of 9 bytes (a status byte, then 8 value bytes), indexed
// by the item number modulo 48; a part count byte and a chunk count byte;
// 24 bytes per chunk (id, offset, length); the rest fills the buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/LogMsgWriter.h"
#include "genapi/ChunkAdapter.h"
#include "genapi/GenApi.h"
#include "zkGenTL/Consumer/GenTLBufferInfo.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"
#include "zkGenTL/Consumer/StreamChannelData.h"

namespace {

constexpr size_t kAnswers = 48;
constexpr size_t kBufferSize = 4096;

struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint8_t Byte(size_t at) const { return at < size ? data[at] : 0; }
    uint64_t Value(size_t at) const {
        uint64_t v = 0;
        for (size_t i = 0; i < 8; ++i)
            v |= uint64_t(Byte(at + i)) << (8 * i);
        return v;
    }
};

Input g_input;
alignas(8) uint8_t g_buffer[kBufferSize];

// One answer: 0 success, 1 not implemented, 2 a failure, 3 success that
// claims a larger size than the caller gave.
GenTL::GC_ERROR Answer(size_t item, GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
    const size_t at = (item % kAnswers) * 9;
    const uint8_t status = g_input.Byte(at) % 4;
    if (status == 1)
        return GenTL::GC_ERR_NOT_IMPLEMENTED;
    if (status == 2)
        return GenTL::GC_ERR_ERROR;
    if (!size)
        return GenTL::GC_ERR_INVALID_PARAMETER;
    uint64_t value = g_input.Value(at + 1);
    if (item == GenTL::BUFFER_INFO_BASE)
        value = reinterpret_cast<uintptr_t>(g_buffer); // the buffer is ours; its size comes from the input
    if (type)
        *type = GenTL::INFO_DATATYPE_UINT64;
    if (buffer)
        std::memcpy(buffer, &value, std::min<size_t>(*size, 8));
    if (status == 3)
        *size = 16;
    return GenTL::GC_ERR_SUCCESS;
}

GenTL::GC_ERROR GetBufferInfo(GenTL::DS_HANDLE, GenTL::BUFFER_HANDLE, GenTL::BUFFER_INFO_CMD cmd,
                              GenTL::INFO_DATATYPE* type, void* buffer, size_t* size) {
    return Answer(static_cast<size_t>(cmd), type, buffer, size);
}

GenTL::GC_ERROR GetNumBufferParts(GenTL::DS_HANDLE, GenTL::BUFFER_HANDLE, uint32_t* parts) {
    *parts = g_input.Byte(kAnswers * 9) % 8;
    return GenTL::GC_ERR_SUCCESS;
}

GenTL::GC_ERROR GetBufferPartInfo(GenTL::DS_HANDLE, GenTL::BUFFER_HANDLE, uint32_t part,
                                  GenTL::BUFFER_PART_INFO_CMD cmd, GenTL::INFO_DATATYPE* type, void* buffer,
                                  size_t* size) {
    return Answer(static_cast<size_t>(cmd) + part * 3 + 7, type, buffer, size);
}

GenTL::GC_ERROR GetBufferChunkData(GenTL::DS_HANDLE, GenTL::BUFFER_HANDLE, GenTL::SINGLE_CHUNK_DATA* chunks,
                                   size_t* count) {
    const size_t listed = g_input.Byte(kAnswers * 9 + 1) % 16;
    if (!chunks) {
        *count = listed;
        return GenTL::GC_ERR_SUCCESS;
    }
    const size_t filled = std::min(*count, listed);
    for (size_t i = 0; i < filled; ++i) {
        const size_t at = kAnswers * 9 + 2 + i * 24;
        chunks[i].ChunkID = g_input.Value(at);
        chunks[i].ChunkOffset = static_cast<ptrdiff_t>(g_input.Value(at + 8));
        chunks[i].ChunkLength = static_cast<size_t>(g_input.Value(at + 16));
    }
    *count = filled;
    return GenTL::GC_ERR_SUCCESS;
}

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct World {
    World()
        : log("fuzz_buffer_info", nullptr)
        , adapter(&log, ZK_FUZZ_PRODUCER) {
        adapter.pDSGetBufferInfo_ = &GetBufferInfo;
        adapter.pDSGetNumBufferParts_ = &GetNumBufferParts;
        adapter.pDSGetBufferPartInfo_ = &GetBufferPartInfo;
        adapter.pDSGetBufferChunkData_ = &GetBufferChunkData;
        stream = std::make_unique<zk::StreamChannelData3rdParty>(&adapter, &log, 0, &owner);
        map._LoadXMLFromString(ReadFile(ZK_FUZZ_CHUNKS_XML).c_str());
        map._GetNodes(nodes);
        generic = std::make_unique<GenApi::CChunkAdapterGeneric>(map._Ptr);
        gev = std::make_unique<GenApi::CChunkAdapterGEV>(map._Ptr);
    }
    zk::LogMsgWriter log;
    zk::GenTLProducerAdapter adapter;
    zk::StreamChannelOwner owner;
    std::unique_ptr<zk::StreamChannelData> stream;
    GenApi::CNodeMapRef map{"Device"};
    GenApi::NodeList_t nodes;
    std::unique_ptr<GenApi::CChunkAdapterGeneric> generic;
    std::unique_ptr<GenApi::CChunkAdapterGEV> gev;
};

void ReadChunkFeatures(World& world) {
    for (GenApi::INode* node : world.nodes) {
        try {
            if (!GenApi::IsReadable(node->GetAccessMode()))
                continue;
            GenApi::CValuePtr value = node;
            if (value.IsValid())
                value->ToString();
        } catch (const GenICam::GenericException&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    g_input = Input{data, size};
    const size_t chunkBytes = kAnswers * 9 + 2 + 16 * 24;
    std::memset(g_buffer, 0, sizeof g_buffer);
    if (size > chunkBytes)
        std::memcpy(g_buffer, data + chunkBytes, std::min(kBufferSize, size - chunkBytes));

    zk::GenTLBufferInfo info;
    world.stream->GetBufferInfo(reinterpret_cast<GenTL::BUFFER_HANDLE>(uintptr_t{1}), info);
    // The bytes the driver hands to a chunk adapter: no more than the buffer holds.
    const uint64_t payload = info.block.deliveredChunkPayloadSize != 0 ? info.block.deliveredChunkPayloadSize
                                                                       : info.block.sizeFilled;
    const auto used = static_cast<int64_t>(std::min<uint64_t>(payload, kBufferSize));
    try {
        if (info.GetChunkCount() > 0)
            world.generic->AttachBuffer(g_buffer, used,
                                        reinterpret_cast<GenApi::SingleChunkData_t*>(info.GetChunkData()),
                                        static_cast<int64_t>(info.GetChunkCount()));
        else if (used > 0)
            world.gev->AttachBuffer(g_buffer, used);
        ReadChunkFeatures(world);
    } catch (const GenICam::GenericException&) {
        // A layout that does not fit the buffer is refused.
    }
    world.generic->DetachBuffer();
    world.gev->DetachBuffer();
    return 0;
}
