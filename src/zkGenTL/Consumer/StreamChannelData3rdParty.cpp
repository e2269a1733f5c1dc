// The data stream of any producer other than the maker's: a buffer's
// information item by item.
#include "foundation/LogMsgWriter.h"
#include "zkGenTL/Consumer/GenTLBufferQueries.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"
#include "zkGenTL/Consumer/StreamChannelData.h"

#include <cstring>

namespace zk {

// Passes its arguments on and never calls SetFrameIDsCountLostFrames, so frameIDsCountLostFrames_
// keeps its default false: for these producers, consecutive frame IDs are not taken as proof that
// no frame was lost.
StreamChannelData3rdParty::StreamChannelData3rdParty(GenTLProducerAdapter* adapter, LogMsgWriter* log,
                                                     uint32_t index, StreamChannelOwner* owner)
    : StreamChannelData(adapter, log, index, owner) {}

StreamChannelData3rdParty::~StreamChannelData3rdParty() {
    // Before this part goes: the delivery thread calls its operations.
    Destroy();
}

// Makes no producer call and ignores its arguments, so a request for negotiation leaves nothing
// but the log line.
void StreamChannelData3rdParty::ConfigureGEVAutoNegotiation(bool, uint32_t, GenTL::DEV_HANDLE) {
    if (log_)
        log_->writeInformation(
            "%s: This GenTL producer(%s) does not allow to configure auto negotiation of the max. "
            "packet size but might do this internally.\n",
            "zk::StreamChannelData3rdParty::ConfigureGEVAutoNegotiation",
            adapter_->GetProducerName().c_str());
}

// A false result does not mean an empty record: apart from the early return for a buffer without
// new data, reading goes on after a failed item, and the fields that were answered are filled.
bool StreamChannelData3rdParty::DoGetBufferInfo(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info) {
    const GenTL::DS_HANDLE hDS = GetStreamHandle();
    GenTLBufferInfoBlock& b = info.block;
    std::memset(&b, 0, sizeof b); // items the producer does not answer stay 0
    // Callers write `item(...) && ok`, with the query first. The other way round, one failure
    // would short-circuit all later queries.
    auto item = [&](GenTL::BUFFER_INFO_CMD cmd, auto& target) {
        return GetBufferPODInfo(adapter_, log_, hDS, hBuf, cmd, target);
    };
    // With a fallback value written when the producer failed to answer.
    auto itemOr = [&](GenTL::BUFFER_INFO_CMD cmd, uint64_t& target, uint64_t fallback) {
        if (item(cmd, target))
            return true;
        target = fallback;
        return false;
    };
    constexpr uint64_t kUnknown = GenTLBufferInfo::kUnknown;

    bool ok = item(GenTL::BUFFER_INFO_USER_PTR, b.userPointer);
    // Preset to 1, so a query that fails without writing its target does not make the buffer count
    // as one without new data.
    uint8_t newData = 1;
    ok = item(GenTL::BUFFER_INFO_NEW_DATA, newData) && ok;
    b.noNewData = newData ? 0 : 1;
    // False here even if both queries succeeded; the remaining fields keep the 0 from the memset.
    if (b.noNewData)
        return false;
    ok = item(GenTL::BUFFER_INFO_IS_INCOMPLETE, b.isIncomplete) && ok;
    ok = item(GenTL::BUFFER_INFO_SIZE_FILLED, b.sizeFilled) && ok;
    b.dataSize = b.sizeFilled;
    ok = item(GenTL::BUFFER_INFO_FRAMEID, b.frameID) && ok;
    // Falling back to the image type also steers the condition below, so the geometry is still
    // asked for when the payload type is unknown.
    ok = itemOr(GenTL::BUFFER_INFO_PAYLOADTYPE, b.payloadType, GenTL::PAYLOAD_TYPE_IMAGE) && ok;
    ok = item(GenTL::BUFFER_INFO_IMAGEPRESENT, b.imagePresent) && ok;
    // A chunk-data buffer with imagePresent 1 gets its geometry read here; a multi-part buffer
    // does not, even with imagePresent 1, as its parts carry their own.
    if (b.payloadType == GenTL::PAYLOAD_TYPE_IMAGE ||
        (b.imagePresent && b.payloadType != GenTL::PAYLOAD_TYPE_MULTI_PART)) {
        ok = itemOr(GenTL::BUFFER_INFO_XOFFSET, b.xOffset, 0) && ok;
        ok = itemOr(GenTL::BUFFER_INFO_YOFFSET, b.yOffset, 0) && ok;
        ok = itemOr(GenTL::BUFFER_INFO_XPADDING, b.xPadding, 0) && ok;
        ok = itemOr(GenTL::BUFFER_INFO_YPADDING, b.yPadding, 0) && ok;
        ok = itemOr(GenTL::BUFFER_INFO_PIXELFORMAT, b.pixelFormat, kUnknown) && ok;
        ok = itemOr(GenTL::BUFFER_INFO_PIXELFORMAT_NAMESPACE, b.pixelFormatNamespace, 0) && ok;
        ok = itemOr(GenTL::BUFFER_INFO_WIDTH, b.width, kUnknown) && ok;
        ok = itemOr(GenTL::BUFFER_INFO_HEIGHT, b.height, kUnknown) && ok;
        ok = itemOr(GenTL::BUFFER_INFO_IMAGEOFFSET, b.imageOffset, 0) && ok;
    }
    // Catches a failed query, a reported 0 and a buffer whose geometry was skipped alike.
    if (b.pixelFormatNamespace == 0)
        b.pixelFormatNamespace = GenTL::PIXELFORMAT_NAMESPACE_PFNC_32BIT;
    ok = item(GenTL::BUFFER_INFO_BASE, b.base) && ok;

    info.timestampInNanoseconds = false;
    if (adapter_->IsVersionAtLeast(1, 4)) {
        // Asked without a line: many producers only know device ticks.
        GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_UINT64;
        uint64_t ns = 0;
        size_t size = sizeof(ns);
        // A failure here leaves `ok` alone, since the plain timestamp below takes over; only if
        // that fails too does the result turn false.
        if (adapter_->pDSGetBufferInfo_(hDS, hBuf, GenTL::BUFFER_INFO_TIMESTAMP_NS, &dataType, &ns, &size) ==
            GenTL::GC_ERR_SUCCESS) {
            b.timestamp = ns;
            info.timestampInNanoseconds = true;
        }
    }
    if (!info.timestampInNanoseconds)
        ok = item(GenTL::BUFFER_INFO_TIMESTAMP, b.timestamp) && ok;

    if (!item(GenTL::BUFFER_INFO_CONTAINS_CHUNKDATA, b.containsChunkData)) {
        b.containsChunkData = 0;
        ok = false;
    }
    // With a 1.3 producer, a chunk-data payload passes the first test, but an image payload with
    // containsChunkData 1 passes neither, so its chunk fields stay 0.
    if ((adapter_->IsVersionAtLeast(1, 2) && b.payloadType == GenTL::PAYLOAD_TYPE_CHUNK_DATA) ||
        (adapter_->IsVersionAtLeast(1, 4) && b.containsChunkData)) {
        ok = item(GenTL::BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE, b.deliveredChunkPayloadSize) && ok;
        if (!item(GenTL::BUFFER_INFO_CHUNKLAYOUTID, b.chunkLayoutID)) {
            b.chunkLayoutID = 0;
            return false;
        }
    }
    return ok;
}

// `info.parts` must already hold more than partIndex entries; the index is not checked here.
bool StreamChannelData3rdParty::DoGetMultiPartBufferInfo(GenTL::BUFFER_HANDLE hBuf, uint32_t partIndex,
                                                         GenTLBufferInfo& info) {
    GenTLBufferPartInfo& part = info.parts[partIndex];
    // The position in this table is the command number sent to the producer: entry 5, width, is
    // filled by command 5. Inserting or reordering entries would put values into the wrong fields.
    uint64_t GenTLBufferPartInfo::*const fields[] = {
        &GenTLBufferPartInfo::base,
        &GenTLBufferPartInfo::dataSize,
        &GenTLBufferPartInfo::dataType,
        &GenTLBufferPartInfo::dataFormat,
        &GenTLBufferPartInfo::dataFormatNamespace,
        &GenTLBufferPartInfo::width,
        &GenTLBufferPartInfo::height,
        &GenTLBufferPartInfo::xOffset,
        &GenTLBufferPartInfo::yOffset,
        &GenTLBufferPartInfo::xPadding,
        &GenTLBufferPartInfo::sourceID,
        &GenTLBufferPartInfo::deliveredImageHeight,
    };
    // The part items 0 to 11 in the order of the record's fields.
    bool ok = true;
    // If command 3 fails, 4 to 11 are still read, and the result is false.
    for (int32_t cmd = 0; cmd < 12; ++cmd)
        ok = GetBufferPartPODInfo(adapter_, log_, GetStreamHandle(), hBuf, partIndex, cmd,
                                  part.*fields[cmd]) &&
             ok;
    return ok;
}

bool StreamChannelData3rdParty::HasQueuedBuffers() {
    if (!IsOpen())
        return false;
    uint64_t count = 0;
    // An answered count of 0 settles it as false; the started count is consulted only when this
    // read fails, and if both fail the result is false.
    if (ReadStreamValue(GenTL::STREAM_INFO_NUM_QUEUED, count))
        return count > 0;
    return ReadStreamValue(GenTL::STREAM_INFO_NUM_STARTED, count) && count > 0;
}

} // namespace zk
