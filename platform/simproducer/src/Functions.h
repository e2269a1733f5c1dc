// Every function a producer exports, by a small number, so that the call log
// and the injection table need no string work on the call path.
#pragma once

#include <cstdint>
#include <string>

// X(name): in the order of the standard's function groups, then the maker's.
#define ZKSIM_FUNCTIONS(X)                                                                                   \
    X(GCInitLib)                                                                                             \
    X(GCCloseLib)                                                                                            \
    X(GCGetInfo)                                                                                             \
    X(GCGetLastError)                                                                                        \
    X(GCReadPort)                                                                                            \
    X(GCWritePort)                                                                                           \
    X(GCGetPortURL)                                                                                          \
    X(GCGetPortInfo)                                                                                         \
    X(GCRegisterEvent)                                                                                       \
    X(GCUnregisterEvent)                                                                                     \
    X(GCGetNumPortURLs)                                                                                      \
    X(GCGetPortURLInfo)                                                                                      \
    X(GCReadPortStacked)                                                                                     \
    X(GCWritePortStacked)                                                                                    \
    X(EventGetData)                                                                                          \
    X(EventGetDataInfo)                                                                                      \
    X(EventGetInfo)                                                                                          \
    X(EventFlush)                                                                                            \
    X(EventKill)                                                                                             \
    X(TLOpen)                                                                                                \
    X(TLClose)                                                                                               \
    X(TLGetInfo)                                                                                             \
    X(TLGetNumInterfaces)                                                                                    \
    X(TLGetInterfaceID)                                                                                      \
    X(TLGetInterfaceInfo)                                                                                    \
    X(TLOpenInterface)                                                                                       \
    X(TLUpdateInterfaceList)                                                                                 \
    X(IFClose)                                                                                               \
    X(IFGetInfo)                                                                                             \
    X(IFGetNumDevices)                                                                                       \
    X(IFGetDeviceID)                                                                                         \
    X(IFUpdateDeviceList)                                                                                    \
    X(IFGetDeviceInfo)                                                                                       \
    X(IFOpenDevice)                                                                                          \
    X(IFGetParentTL)                                                                                         \
    X(DevGetPort)                                                                                            \
    X(DevGetNumDataStreams)                                                                                  \
    X(DevGetDataStreamID)                                                                                    \
    X(DevOpenDataStream)                                                                                     \
    X(DevGetInfo)                                                                                            \
    X(DevClose)                                                                                              \
    X(DevGetParentIF)                                                                                        \
    X(DSAnnounceBuffer)                                                                                      \
    X(DSAllocAndAnnounceBuffer)                                                                              \
    X(DSFlushQueue)                                                                                          \
    X(DSStartAcquisition)                                                                                    \
    X(DSStopAcquisition)                                                                                     \
    X(DSGetInfo)                                                                                             \
    X(DSGetBufferID)                                                                                         \
    X(DSClose)                                                                                               \
    X(DSRevokeBuffer)                                                                                        \
    X(DSQueueBuffer)                                                                                         \
    X(DSGetBufferInfo)                                                                                       \
    X(DSGetBufferChunkData)                                                                                  \
    X(DSGetParentDev)                                                                                        \
    X(DSGetNumBufferParts)                                                                                   \
    X(DSGetBufferPartInfo)                                                                                   \
    X(TLIZK_GCSetParam)                                                                                      \
    X(TLIZK_IFSetDeviceInfo)                                                                                 \
    X(TLIZK_DevSetParam)                                                                                     \
    X(TLIZK_DSQueueBufferEx)                                                                                 \
    X(TLIZK_DSSetStreamParam)

namespace zksim {

enum class Fn : uint16_t {
#define ZKSIM_ENUM(name) name,
    ZKSIM_FUNCTIONS(ZKSIM_ENUM)
#undef ZKSIM_ENUM
        Count
};

constexpr size_t kFunctionCount = static_cast<size_t>(Fn::Count);

const char* FunctionName(Fn fn);
// The function of that exact name; false when there is none.
bool FunctionByName(const std::string& name, Fn& fn);

} // namespace zksim
