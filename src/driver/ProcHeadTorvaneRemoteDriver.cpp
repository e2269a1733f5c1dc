#include "driver/ProcHeadTorvaneRemoteDriver.h"

#include "driver/Driver.h"
#include "zkGenTL/Consumer/StreamChannelData.h"

namespace zk {

ProcHeadTorvaneRemoteDriver::ProcHeadTorvaneRemoteDriver(uint32_t requestList, CDriver* driver)
    : CProcHead(requestList, driver) {}

ProcHeadTorvaneRemoteDriver::~ProcHeadTorvaneRemoteDriver() {
    try {
        if (GetDriver() && GetDriver()->GetDeviceFuncObj())
            ReleaseStreamBuffer();
        else
            ResetStreamFields(); // a live stream forgets the head all the same
    } catch (...) {
        // The head goes anyway; the stream forgets the buffer when it closes.
    }
}

void ProcHeadTorvaneRemoteDriver::ResetStreamFields() {
    announcedSize = 0;
    pending = 0;
    if (stream)
        stream->DetachRequest(this);
    stream = nullptr;
    streamGeneration = 0;
}

void ProcHeadTorvaneRemoteDriver::ReleaseStreamBuffer() {
    if (announced && stream)
        stream->RevokeCaptureBuffer(this); // logs its own failure
    ResetStreamFields();
}

} // namespace zk
