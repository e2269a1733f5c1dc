// Data stream and buffer functions.
#include "BriefLock.h"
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

} // namespace

// The GenTL functions are the library's interface; everything else stays hidden.
#pragma GCC visibility push(default)
extern "C" {

GC_ERROR GC_CALLTYPE DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t iSize, void* pPrivate,
                                      BUFFER_HANDLE* phBuffer) {
    return Call(Fn::DSAnnounceBuffer, Arg(hDataStream), Arg(pBuffer), iSize, [&](CallContext&) {
        RequirePointer(phBuffer, "phBuffer");
        RequirePointer(pBuffer, "pBuffer");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto buffer = StreamOf(hDataStream)->Announce(static_cast<uint8_t*>(pBuffer), iSize, pPrivate, false);
        *phBuffer = P().Register(buffer);
    });
}

GC_ERROR GC_CALLTYPE DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize, void* pPrivate,
                                              BUFFER_HANDLE* phBuffer) {
    return Call(Fn::DSAllocAndAnnounceBuffer, Arg(hDataStream), iSize, Arg(pPrivate), [&](CallContext&) {
        RequirePointer(phBuffer, "phBuffer");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto buffer = StreamOf(hDataStream)->Announce(nullptr, iSize, pPrivate, true);
        *phBuffer = P().Register(buffer);
    });
}

GC_ERROR GC_CALLTYPE DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation) {
    return Call(Fn::DSFlushQueue, Arg(hDataStream), Arg(iOperation), 0, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        StreamOf(hDataStream)->Flush(iOperation);
    });
}

GC_ERROR GC_CALLTYPE DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags,
                                        uint64_t iNumToAcquire) {
    return Call(Fn::DSStartAcquisition, Arg(hDataStream), Arg(iStartFlags), iNumToAcquire, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto stream = StreamOf(hDataStream);
        if (iStartFlags != ACQ_START_FLAGS_DEFAULT)
            Fail(iStartFlags >= ACQ_START_FLAGS_CUSTOM_ID ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_PARAMETER,
                 "start flags " + std::to_string(iStartFlags));
        stream->Start(iNumToAcquire);
    });
}

GC_ERROR GC_CALLTYPE DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags) {
    return Call(Fn::DSStopAcquisition, Arg(hDataStream), Arg(iStopFlags), 0, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto stream = StreamOf(hDataStream);
        if (iStopFlags != ACQ_STOP_FLAGS_DEFAULT && iStopFlags != ACQ_STOP_FLAGS_KILL)
            Fail(iStopFlags >= ACQ_STOP_FLAGS_CUSTOM_ID ? GC_ERR_NOT_IMPLEMENTED : GC_ERR_INVALID_PARAMETER,
                 "stop flags " + std::to_string(iStopFlags));
        stream->Stop(iStopFlags == ACQ_STOP_FLAGS_KILL);
    });
}

GC_ERROR GC_CALLTYPE DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                               void* pBuffer, size_t* piSize) {
    return Call(Fn::DSGetInfo, Arg(hDataStream), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        StreamOf(hDataStream)->Info(iInfoCmd).Answer(piType, pBuffer, piSize);
    });
}

GC_ERROR GC_CALLTYPE DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex, BUFFER_HANDLE* phBuffer) {
    return Call(Fn::DSGetBufferID, Arg(hDataStream), iIndex, Arg(phBuffer), [&](CallContext&) {
        RequirePointer(phBuffer, "phBuffer");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        *phBuffer = StreamOf(hDataStream)->BufferAt(iIndex)->handle();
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
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto stream = StreamOf(hDataStream);
        auto buffer = stream->BufferOf(hBuffer);
        stream->Revoke(*buffer, pBuffer, pPrivate);
        P().CloseEvents(*buffer);
        P().Unregister(*buffer);
    });
}

GC_ERROR GC_CALLTYPE DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer) {
    return Call(Fn::DSQueueBuffer, Arg(hDataStream), Arg(hBuffer), 0, [&](CallContext&) {
        std::shared_ptr<VirtualCamera> engine;
        {
            const auto lock = BriefLock(P().mutex());
            auto stream = StreamOf(hDataStream);
            engine = stream->Queue(*stream->BufferOf(hBuffer), 0);
        }
        DataStreamModule::WakeEngine(engine);
    });
}

GC_ERROR GC_CALLTYPE DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd,
                                     INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Call(Fn::DSGetBufferInfo, Arg(hDataStream), Arg(hBuffer), Arg(iInfoCmd), [&](CallContext&) {
        const auto lock = BriefLock(P().mutex());
        auto stream = StreamOf(hDataStream);
        stream->BufferInfo(*stream->BufferOf(hBuffer), iInfoCmd).Answer(piType, pBuffer, piSize);
    });
}

GC_ERROR GC_CALLTYPE DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                          SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) {
    return Call(Fn::DSGetBufferChunkData, Arg(hDataStream), Arg(hBuffer), Arg(pChunkData), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto stream = StreamOf(hDataStream);
        stream->ChunkData(*stream->BufferOf(hBuffer), pChunkData, piNumChunks);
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
        RequirePointer(piNumParts, "piNumParts");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto stream = StreamOf(hDataStream);
        *piNumParts = stream->PartCount(*stream->BufferOf(hBuffer));
    });
}

GC_ERROR GC_CALLTYPE DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, uint32_t iPartIndex,
                                         BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                         size_t* piSize) {
    return Call(Fn::DSGetBufferPartInfo, Arg(hDataStream), Arg(hBuffer), iPartIndex, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto stream = StreamOf(hDataStream);
        stream->PartInfo(*stream->BufferOf(hBuffer), iPartIndex, iInfoCmd).Answer(piType, pBuffer, piSize);
    });
}

} // extern "C"
#pragma GCC visibility pop
