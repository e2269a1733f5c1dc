// The data stream of the maker's own producer.
#include "foundation/LogMsgWriter.h"
#include "gentl/GenTLExtensions.h"
#include "zkGenTL/Consumer/GenTLInfoQueries.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"
#include "zkGenTL/Consumer/StreamChannelData.h"

#include <cstring>

namespace zk {

StreamChannelDataZK::StreamChannelDataZK(GenTLProducerAdapter* adapter, LogMsgWriter* log, uint32_t index,
                                         StreamChannelOwner* owner)
    : StreamChannelData(adapter, log, index, owner) {
    // The maker's producer hands on the device's frame IDs, which count lost frames too.
    SetFrameIDsCountLostFrames(true);
}

StreamChannelDataZK::~StreamChannelDataZK() {
    // Before this part goes: the delivery thread calls its operations.
    Destroy();
}

// Sends two settings to the producer through its own setter, and returns without a trace if the
// device is not a "GEV" one or the producer lacks that setter. The two calls stand apart: when the
// switch is refused, the refusal is logged and the mode is still sent. The caller gets no result,
// so the log is the one place where a refusal shows.
void StreamChannelDataZK::ConfigureGEVAutoNegotiation(bool autoNegotiate, uint32_t mode,
                                                      GenTL::DEV_HANDLE hDev) {
    if (GetDeviceStringInfo(log_, adapter_, hDev, GenTL::DEVICE_INFO_TLTYPE) != "GEV" ||
        !adapter_->pTLIZK_DevSetParam_)
        return;
    const char* const function = "zk::StreamChannelDataZK::ConfigureGEVAutoNegotiation";
    // The switch goes over as one byte and the mode below as four. The setter gets a plain pointer
    // and a size, so changing either variable's type changes what the producer reads.
    const uint8_t autoNegPacketSize = autoNegotiate ? 1 : 0;
    GenTL::GC_ERROR rc = adapter_->pTLIZK_DevSetParam_(hDev, GenTL::DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE,
                                                       &autoNegPacketSize, sizeof(autoNegPacketSize));
    if (rc != GenTL::GC_ERR_SUCCESS)
        adapter_->LogProducerCallError(
            function, "pTLIZK_DevSetParam_",
            "( hDev, GenTL::DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE, &autoNegPacketSize, "
            "sizeof( autoNegPacketSize ) )",
            rc);
    const uint32_t autoNegPacketSizeMode = mode;
    rc = adapter_->pTLIZK_DevSetParam_(hDev, GenTL::DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE_MODE,
                                       &autoNegPacketSizeMode, sizeof(autoNegPacketSizeMode));
    if (rc != GenTL::GC_ERR_SUCCESS)
        adapter_->LogProducerCallError(function, "pTLIZK_DevSetParam_",
                                       "( hDev, GenTL::DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE_MODE, "
                                       "&autoNegPacketSizeMode, sizeof( autoNegPacketSizeMode ) )",
                                       rc);
}

// Fetches the whole description of a buffer with one query into info.block. On both ways out the
// block is fully defined: bytes the producer did not fill are 0, and after a failure the whole
// block is 0.
bool StreamChannelDataZK::DoGetBufferInfo(GenTL::BUFFER_HANDLE hBuf, GenTLBufferInfo& info) {
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_BUFFER;
    // Goes in as the room available and comes back as the number of bytes filled. If the block had
    // 200 bytes and the producer reported 160, the last 40 would be cleared below.
    size_t infoSize = sizeof(info.block);
    const GenTL::GC_ERROR rc = adapter_->pDSGetBufferInfo_(GetStreamHandle(), hBuf, GenTL::BUFFER_INFO_FULL,
                                                           &dataType, &info.block, &infoSize);
    if (rc == GenTL::GC_ERR_SUCCESS) {
        // A shorter answer leaves the rest of the block 0.
        if (infoSize < sizeof(info.block))
            std::memset(reinterpret_cast<unsigned char*>(&info.block) + infoSize, 0,
                        sizeof(info.block) - infoSize);
        return true;
    }
    adapter_->LogProducerCallError(
        "zk::StreamChannelDataZK::DoGetBufferInfo", "pDSGetBufferInfo_",
        "( GetStreamHandle(), hBuf, GenTL::BUFFER_INFO_FULL, &dataType, &info, &infoSize )", rc);
    // Nothing a failed call left in the block is used.
    std::memset(&info.block, 0, sizeof info.block);
    return false;
}

bool StreamChannelDataZK::DoGetMultiPartBufferInfo(GenTL::BUFFER_HANDLE hBuf, uint32_t partIndex,
                                                   GenTLBufferInfo& info) {
    // partIndex is used as it comes, so info.parts must already have an entry there before this is
    // called.
    GenTLBufferPartInfo& part = info.parts[partIndex];
    GenTL::INFO_DATATYPE dataType = GenTL::INFO_DATATYPE_BUFFER;
    size_t infoSize = sizeof(part);
    const GenTL::GC_ERROR rc = adapter_->pDSGetBufferPartInfo_(
        GetStreamHandle(), hBuf, partIndex, GenTL::BUFFER_PART_INFO_FULL, &dataType, &part, &infoSize);
    if (rc == GenTL::GC_ERR_SUCCESS)
        return true;
    adapter_->LogProducerCallError("zk::StreamChannelDataZK::DoGetMultiPartBufferInfo",
                                   "pDSGetBufferPartInfo_",
                                   "( GetStreamHandle(), hBuf, partIndex, GenTL::BUFFER_PART_INFO_FULL, "
                                   "&dataType, pPartInfo, &infoSize )",
                                   rc);
    // Puts the part back to its default values, so that a half-filled answer is not taken for a
    // description.
    part = GenTLBufferPartInfo{};
    return false;
}

// The open check comes first, so a closed stream is not queried. A failed read gives false as
// well, which means that false does not prove an empty queue.
bool StreamChannelDataZK::HasQueuedBuffers() {
    uint64_t pending = 0;
    return IsOpen() && ReadStreamValue(GenTL::STREAM_INFO_NUM_PENDING, pending) && pending > 0;
}

} // namespace zk
