#include "zkGenTL/Consumer/GenTLBufferInfo.h"

#include "gentl/GenTLExtensions.h"

#include <cstddef>
#include <cstring>

namespace zk {

// The block must match the maker's answer field by field.
#define ZK_SAME_OFFSET(ours, theirs)                                                                         \
    static_assert(offsetof(GenTLBufferInfoBlock, ours) == offsetof(GenTL::ZK_BUFFER_INFO_FULL, theirs), #ours)
ZK_SAME_OFFSET(isIncomplete, isIncomplete);
ZK_SAME_OFFSET(sizeFilled, sizeFilled);
ZK_SAME_OFFSET(noNewData, noNewData);
ZK_SAME_OFFSET(timedOut, timedOut);
ZK_SAME_OFFSET(frameID, frameID);
ZK_SAME_OFFSET(numPacketsMissing, numPacketsMissing);
ZK_SAME_OFFSET(packetPayloadSize, packetPayloadSize);
ZK_SAME_OFFSET(pixelFormatNamespace, pixelFormatNamespace);
ZK_SAME_OFFSET(pixelFormat, pixelFormat);
ZK_SAME_OFFSET(timestamp, timestamp);
ZK_SAME_OFFSET(payloadType, payloadType);
ZK_SAME_OFFSET(xOffset, xOffset);
ZK_SAME_OFFSET(width, width);
ZK_SAME_OFFSET(yPadding, yPadding);
ZK_SAME_OFFSET(userPointer, userPointer);
ZK_SAME_OFFSET(base, base);
ZK_SAME_OFFSET(imageOffset, imageOffset);
ZK_SAME_OFFSET(frameCorrupt, frameCorrupt);
ZK_SAME_OFFSET(deliveredChunkPayloadSize, deliveredChunkPayloadSize);
ZK_SAME_OFFSET(bufferTooSmall, bufferTooSmall);
ZK_SAME_OFFSET(containsChunkData, containsChunkData);
ZK_SAME_OFFSET(dataSize, dataSize);
ZK_SAME_OFFSET(imagePresent, imagePresent);
ZK_SAME_OFFSET(chunkLayoutID, chunkLayoutID);
#undef ZK_SAME_OFFSET
static_assert(sizeof(GenTLBufferInfoBlock) == sizeof(GenTL::ZK_BUFFER_INFO_FULL));
static_assert(offsetof(GenTLBufferPartInfo, deliveredImageHeight) ==
              offsetof(GenTL::ZK_BUFFER_PART_INFO_FULL, deliveredImageHeight));
static_assert(sizeof(GenTL::SINGLE_CHUNK_DATA) == 24, "a chunk entry as DSGetBufferChunkData fills it");

GenTLBufferInfo::GenTLBufferInfo() {
    std::memset(&block, 0, sizeof block);
}

} // namespace zk
