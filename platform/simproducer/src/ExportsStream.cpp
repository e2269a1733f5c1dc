// Data stream and buffer functions.
#include "Call.h"
#include "Info.h"
#include "Producer.h"

using namespace GenTL;
using namespace zksim;

namespace {

Producer& P() {
    return Producer::Instance();
}

std::shared_ptr<DataStreamModule> StreamOf(DS_HANDLE h) {
    return P().Get<DataStreamModule>(h, Module::Type::DataStream);
}

[[noreturn]] void NotYet() {
    Fail(GC_ERR_NOT_IMPLEMENTED, "buffers are not implemented by this producer");
}

} // namespace

// The GenTL functions are the library's interface; everything else stays hidden.
#pragma GCC visibility push(default)
extern "C" {

GC_ERROR GC_CALLTYPE DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t iSize, void* pPrivate,
                                      BUFFER_HANDLE* phBuffer) {
    return Call(Fn::DSAnnounceBuffer, Arg(hDataStream), Arg(pBuffer), iSize, [&](CallContext&) {
        (void)pPrivate;
        (void)phBuffer;
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize, void* pPrivate,
                                              BUFFER_HANDLE* phBuffer) {
    return Call(Fn::DSAllocAndAnnounceBuffer, Arg(hDataStream), iSize, Arg(pPrivate), [&](CallContext&) {
        (void)phBuffer;
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation) {
    return Call(Fn::DSFlushQueue, Arg(hDataStream), Arg(iOperation), 0, [&](CallContext&) {
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags,
                                        uint64_t iNumToAcquire) {
    return Call(Fn::DSStartAcquisition, Arg(hDataStream), Arg(iStartFlags), iNumToAcquire, [&](CallContext&) {
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags) {
    return Call(Fn::DSStopAcquisition, Arg(hDataStream), Arg(iStopFlags), 0, [&](CallContext&) {
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                               void* pBuffer, size_t* piSize) {
    return Call(Fn::DSGetInfo, Arg(hDataStream), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto stream = StreamOf(hDataStream);
        stream->CheckUsable();
        stream->Info(iInfoCmd).Answer(piType, pBuffer, piSize);
    });
}

GC_ERROR GC_CALLTYPE DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE* phBuffer) {
    return Call(Fn::DSGetBufferID, Arg(hDataStream), iIndex, Arg(phBuffer), [&](CallContext&) {
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSClose(DS_HANDLE hDataStream) {
    return Call(Fn::DSClose, Arg(hDataStream), 0, 0, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        P().CloseStream(*StreamOf(hDataStream));
    });
}

GC_ERROR GC_CALLTYPE DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer,
                                    void** pPrivate) {
    return Call(Fn::DSRevokeBuffer, Arg(hDataStream), Arg(hBuffer), 0, [&](CallContext&) {
        (void)pBuffer;
        (void)pPrivate;
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer) {
    return Call(Fn::DSQueueBuffer, Arg(hDataStream), Arg(hBuffer), 0, [&](CallContext&) {
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd,
                                     INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Call(Fn::DSGetBufferInfo, Arg(hDataStream), Arg(hBuffer), Arg(iInfoCmd), [&](CallContext&) {
        (void)piType;
        (void)pBuffer;
        (void)piSize;
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                          SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) {
    return Call(Fn::DSGetBufferChunkData, Arg(hDataStream), Arg(hBuffer), Arg(pChunkData), [&](CallContext&) {
        (void)piNumChunks;
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice) {
    return Call(Fn::DSGetParentDev, Arg(hDataStream), Arg(phDevice), 0, [&](CallContext&) {
        RequirePointer(phDevice, "phDevice");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto device = StreamOf(hDataStream)->device.lock();
        if (!device)
            Fail(GC_ERR_INVALID_HANDLE, "the stream's device is closed");
        *phDevice = device->handle();
    });
}

GC_ERROR GC_CALLTYPE DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t* piNumParts) {
    return Call(Fn::DSGetNumBufferParts, Arg(hDataStream), Arg(hBuffer), Arg(piNumParts), [&](CallContext&) {
        StreamOf(hDataStream);
        NotYet();
    });
}

GC_ERROR GC_CALLTYPE DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iPartIndex,
                                         BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                         size_t* piSize) {
    return Call(Fn::DSGetBufferPartInfo, Arg(hDataStream), Arg(hBuffer), iPartIndex, [&](CallContext&) {
        (void)iInfoCmd;
        (void)piType;
        (void)pBuffer;
        (void)piSize;
        StreamOf(hDataStream);
        NotYet();
    });
}

} // extern "C"
#pragma GCC visibility pop
