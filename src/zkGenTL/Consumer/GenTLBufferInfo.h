// The record of one delivered buffer's GenTL information.
//
// Its block (the first 216 bytes) has exactly the layout of the maker's
// BUFFER_INFO_FULL answer (ZK_BUFFER_INFO_FULL of gentl/GenTLExtensions.h),
// so the maker's producer fills it in one call; other producers fill it item
// by item (zk::StreamChannelData3rdParty). Flags are bytes here, so a
// producer's byte is never read as an invalid bool.
//
// Width, height and pixel format are all bits set when the producer could
// not tell them: HasKnownImageGeometry() is false then, and nothing may be
// allocated from them.
//
// A record belongs to one thread at a time; records passed between threads
// travel as GenTLBufferInfoPtr.
#pragma once

#include "gentl/GenTL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class StreamChannelData;

struct GenTLBufferInfoBlock {
    uint8_t isIncomplete;               //   0: BUFFER_INFO_IS_INCOMPLETE
    uint8_t reserved1[7];               //   1
    uint64_t sizeFilled;                //   8: BUFFER_INFO_SIZE_FILLED
    uint8_t noNewData;                  //  16: BUFFER_INFO_NEW_DATA was false
    uint8_t timedOut;                   //  17: the maker's producer's time-out mark
    uint8_t reserved2[6];               //  18
    uint64_t frameID;                   //  24: BUFFER_INFO_FRAMEID
    uint64_t numPacketsMissing;         //  32: the maker's producer only
    uint64_t numPacketsRecovered;       //  40
    uint64_t numResendRequests;         //  48
    uint64_t packetPayloadSize;         //  56
    uint64_t pixelFormatNamespace;      //  64: BUFFER_INFO_PIXELFORMAT_NAMESPACE
    uint64_t pixelFormat;               //  72: BUFFER_INFO_PIXELFORMAT
    uint64_t timestamp;                 //  80: BUFFER_INFO_TIMESTAMP_NS, else BUFFER_INFO_TIMESTAMP
    uint64_t payloadType;               //  88: BUFFER_INFO_PAYLOADTYPE
    uint64_t xOffset;                   //  96
    uint64_t yOffset;                   // 104
    uint64_t width;                     // 112
    uint64_t height;                    // 120
    uint64_t xPadding;                  // 128
    uint64_t yPadding;                  // 136
    uint64_t userPointer;               // 144: BUFFER_INFO_USER_PTR, the request's processing head
    uint64_t base;                      // 152: BUFFER_INFO_BASE
    uint64_t imageOffset;               // 160: BUFFER_INFO_IMAGEOFFSET
    uint64_t frameCorrupt;              // 168: low byte: the maker's producer's corrupt mark
    uint64_t deliveredChunkPayloadSize; // 176: BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE
    uint8_t bufferTooSmall;             // 184: the maker's producer's too-small mark
    uint8_t containsChunkData;          // 185: BUFFER_INFO_CONTAINS_CHUNKDATA
    uint8_t reserved3[6];               // 186
    uint64_t dataSize;                  // 192: copy of the size filled (item by item)
    uint8_t imagePresent;               // 200: BUFFER_INFO_IMAGEPRESENT
    uint8_t reserved4[7];               // 201
    uint64_t chunkLayoutID;             // 208: BUFFER_INFO_CHUNKLAYOUTID
};
static_assert(sizeof(GenTLBufferInfoBlock) == 216, "the block of BUFFER_INFO_FULL");

// One part of a multi-part buffer: BUFFER_PART_INFO items 0 to 11, eight
// bytes each, as BUFFER_PART_INFO_FULL returns them.
struct GenTLBufferPartInfo {
    uint64_t base;
    uint64_t dataSize;
    uint64_t dataType;
    uint64_t dataFormat;
    uint64_t dataFormatNamespace;
    uint64_t width;
    uint64_t height;
    uint64_t xOffset;
    uint64_t yOffset;
    uint64_t xPadding;
    uint64_t sourceID;
    uint64_t deliveredImageHeight;
};
static_assert(sizeof(GenTLBufferPartInfo) == 96, "the block of BUFFER_PART_INFO_FULL");

struct GenTLBufferInfo {
    // Every field 0, the chunk-layout-changed flag set.
    GenTLBufferInfo();

    static constexpr uint64_t kUnknown = ~uint64_t(0);

    bool HasKnownImageGeometry() const {
        return block.width != kUnknown && block.height != kUnknown && block.pixelFormat != kUnknown;
    }
    void* GetUserPointer() const {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(block.userPointer));
    }
    GenTL::SINGLE_CHUNK_DATA* GetChunkData() { return chunks.empty() ? nullptr : chunks.data(); }
    size_t GetChunkCount() const { return chunks.size(); }
    size_t GetPartCount() const { return parts.size(); }

    GenTLBufferInfoBlock block;
    std::vector<GenTLBufferPartInfo> parts;
    StreamChannelData* stream = nullptr; // the stream that delivered the buffer
    std::vector<GenTL::SINGLE_CHUNK_DATA> chunks;
    bool chunkLayoutChanged = true;
    bool timestampInNanoseconds = false;
    // When the post-processing thread received the buffer (steady clock, ns).
    int64_t arrived_ns = 0;
};

using GenTLBufferInfoPtr = std::shared_ptr<GenTLBufferInfo>;

} // namespace zk
