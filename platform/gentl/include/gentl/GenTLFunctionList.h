// Every function of the GenTL C interface and the maker's extensions, as
// X-macro lists in the order of the standard's function groups: a producer
// implements them from these lists, a consumer builds its table from them.
#pragma once

// clang-format off
#define ZK_GENTL_FUNCTIONS(X)    \
    X(GCInitLib)                 \
    X(GCCloseLib)                \
    X(GCGetInfo)                 \
    X(GCGetLastError)            \
    X(GCReadPort)                \
    X(GCWritePort)               \
    X(GCGetPortURL)              \
    X(GCGetPortInfo)             \
    X(GCRegisterEvent)           \
    X(GCUnregisterEvent)         \
    X(GCGetNumPortURLs)          \
    X(GCGetPortURLInfo)          \
    X(GCReadPortStacked)         \
    X(GCWritePortStacked)        \
    X(EventGetData)              \
    X(EventGetDataInfo)          \
    X(EventGetInfo)              \
    X(EventFlush)                \
    X(EventKill)                 \
    X(TLOpen)                    \
    X(TLClose)                   \
    X(TLGetInfo)                 \
    X(TLGetNumInterfaces)        \
    X(TLGetInterfaceID)          \
    X(TLGetInterfaceInfo)        \
    X(TLOpenInterface)           \
    X(TLUpdateInterfaceList)     \
    X(IFClose)                   \
    X(IFGetInfo)                 \
    X(IFGetNumDevices)           \
    X(IFGetDeviceID)             \
    X(IFUpdateDeviceList)        \
    X(IFGetDeviceInfo)           \
    X(IFOpenDevice)              \
    X(IFGetParentTL)             \
    X(DevGetPort)                \
    X(DevGetNumDataStreams)      \
    X(DevGetDataStreamID)        \
    X(DevOpenDataStream)         \
    X(DevGetInfo)                \
    X(DevClose)                  \
    X(DevGetParentIF)            \
    X(DSAnnounceBuffer)          \
    X(DSAllocAndAnnounceBuffer)  \
    X(DSFlushQueue)              \
    X(DSStartAcquisition)        \
    X(DSStopAcquisition)         \
    X(DSGetInfo)                 \
    X(DSGetBufferID)             \
    X(DSClose)                   \
    X(DSRevokeBuffer)            \
    X(DSQueueBuffer)             \
    X(DSGetBufferInfo)           \
    X(DSGetBufferChunkData)      \
    X(DSGetParentDev)            \
    X(DSGetNumBufferParts)       \
    X(DSGetBufferPartInfo)

// The functions of GenTL 1.0 that every producer must export; a consumer
// refuses a producer that lacks one of them.
#define ZK_GENTL_MANDATORY_FUNCTIONS(X) \
    X(GCGetInfo)                 \
    X(GCGetLastError)            \
    X(GCInitLib)                 \
    X(GCCloseLib)                \
    X(GCReadPort)                \
    X(GCWritePort)               \
    X(GCGetPortURL)              \
    X(GCGetPortInfo)             \
    X(GCRegisterEvent)           \
    X(GCUnregisterEvent)         \
    X(EventGetData)              \
    X(EventGetDataInfo)          \
    X(EventGetInfo)              \
    X(EventFlush)                \
    X(EventKill)                 \
    X(TLOpen)                    \
    X(TLClose)                   \
    X(TLGetInfo)                 \
    X(TLGetNumInterfaces)        \
    X(TLGetInterfaceID)          \
    X(TLGetInterfaceInfo)        \
    X(TLOpenInterface)           \
    X(TLUpdateInterfaceList)     \
    X(IFClose)                   \
    X(IFGetInfo)                 \
    X(IFGetNumDevices)           \
    X(IFGetDeviceID)             \
    X(IFUpdateDeviceList)        \
    X(IFGetDeviceInfo)           \
    X(IFOpenDevice)              \
    X(DevGetPort)                \
    X(DevGetNumDataStreams)      \
    X(DevGetDataStreamID)        \
    X(DevOpenDataStream)         \
    X(DevGetInfo)                \
    X(DevClose)                  \
    X(DSAnnounceBuffer)          \
    X(DSAllocAndAnnounceBuffer)  \
    X(DSFlushQueue)              \
    X(DSStartAcquisition)        \
    X(DSStopAcquisition)         \
    X(DSGetInfo)                 \
    X(DSGetBufferID)             \
    X(DSClose)                   \
    X(DSRevokeBuffer)            \
    X(DSQueueBuffer)             \
    X(DSGetBufferInfo)

#define ZK_GENTL_MAKER_FUNCTIONS(X)  \
    X(TLIZK_GCSetParam)              \
    X(TLIZK_IFSetDeviceInfo)         \
    X(TLIZK_DevSetParam)             \
    X(TLIZK_DSQueueBufferEx)         \
    X(TLIZK_DSSetStreamParam)
// clang-format on

// Both lists in one.
#define ZK_GENTL_ALL_FUNCTIONS(X) ZK_GENTL_FUNCTIONS(X) ZK_GENTL_MAKER_FUNCTIONS(X)
