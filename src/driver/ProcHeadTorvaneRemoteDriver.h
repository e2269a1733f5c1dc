// The processing head of a request of a GenTL device: the fields through
// which the data streams announce, queue and take back the request's capture
// buffer, and the delivered buffer's counts.
//
// Thread safety: the stream fields are written under the lock of the stream
// the buffer is announced on; the delivered values by the acquisition thread
// that handles the request.
#pragma once

#include "driver/ProcHead.h"

#include <cstdint>

namespace zk {

class StreamChannelData;

class ProcHeadTorvaneRemoteDriver : public CProcHead {
public:
    ProcHeadTorvaneRemoteDriver(uint32_t requestList, CDriver* driver);
    // Revokes the announced buffer while the driver still has a device
    // function object (its streams are gone after that); a stream that is
    // still alive forgets the head in any case. A stream that goes first
    // clears `stream` (and the buffer fields) of every head bound to it.
    ~ProcHeadTorvaneRemoteDriver() override;

    // The data size of the delivered buffer.
    uint64_t GetDataSize() const override { return deliveredDataSize; }
    bool GetTransferCounts(uint64_t& resends, uint64_t& recovered) const override {
        resends = resendCount;
        recovered = recoveredPackets;
        return true;
    }

    // Clears the announced size, the pending flag, the stream (which forgets
    // the head) and its generation (not the announced flag).
    void ResetStreamFields();
    // Revokes the buffer from its stream when it is announced on one, then
    // clears the stream fields as ResetStreamFields does.
    void ReleaseStreamBuffer();

    uint64_t deliveredDataSize = 0;
    uint8_t announced = 0;
    StreamChannelData* stream = nullptr; // not owned
    uint32_t streamGeneration = 0;
    uint64_t announcedSize = 0;
    uint8_t pending = 0;
    // The handle of the request's chunk list and whether it is shown, as
    // the post-processing thread last set it (kChunkListUnknown: not looked
    // up yet; kInvalid handle: the request has none).
    static constexpr int8_t kChunkListUnknown = -1;
    uint32_t chunkList = 0xFFFFFFFFu;
    int8_t chunkListShown = kChunkListUnknown;
    uint32_t chunkListGeneration = 0; // GetInfoFlagsGeneration() when looked up
    uint64_t recoveredPackets = 0;
    uint64_t resendCount = 0;
    // The producer's handle of the announced buffer (null while not
    // announced; cleared by every revoke) and, when the buffer was announced
    // from the head's own capture layout, the address announced.
    void* bufferHandle = nullptr;
    void* announcedData = nullptr;
    uint8_t announcedFromCaptureLayout = 0;
};

} // namespace zk
