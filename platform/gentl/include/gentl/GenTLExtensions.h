/* The maker's extensions of the GenTL interface, as the maker's own producer
 * ("zkGenTLProducer.cti") offers them and the driver uses them:
 *
 *   - custom information items (values from 1000 up, the *_CUSTOM_ID base),
 *     with the data type each item is answered in;
 *   - the byte layout of the BUFFER_INFO_FULL (216 bytes) and
 *     BUFFER_PART_INFO_FULL (96 bytes) blocks;
 *   - the five TLIZK_* functions with their pointer types.
 *
 * A consumer finds the extensions by looking up the TLIZK_* symbols; any
 * other producer simply does not export them.
 */
#ifndef ZK_GENTL_GENTL_EXTENSIONS_H
#define ZK_GENTL_GENTL_EXTENSIONS_H

#include "gentl/GenTL.h"

#ifdef __cplusplus
extern "C" {
namespace GenTL {
#endif

/* ---- Custom TL_INFO_CMD items (GCGetInfo, TLGetInfo, TLIZK_GCSetParam) ---- */

enum TL_INFO_CMD_ZK_LIST {
    TL_INFO_LEGACY_MODE = 1000,                 /* BOOL8 */
    TL_INFO_PRODUCTION_FEATURES_UNLOCKED = 1001 /* BOOL8 */
};

/* ---- Custom INTERFACE_INFO_CMD items ----------------------------------- */

enum INTERFACE_INFO_CMD_ZK_LIST {
    INTERFACE_INFO_MAC_STRING = 1000,                     /* STRING "aa:bb:cc:dd:ee:ff" */
    INTERFACE_INFO_MAC = 1001,                            /* UINT64, six bytes in the low 48 bits */
    INTERFACE_INFO_IP_STRING = 1002,                      /* STRING, dotted */
    INTERFACE_INFO_IP = 1003,                             /* UINT32, host order */
    INTERFACE_INFO_NETMASK_STRING = 1004,                 /* STRING */
    INTERFACE_INFO_NETMASK = 1005,                        /* UINT32 */
    INTERFACE_INFO_ADVANCED_DEVICE_DISCOVERY_MODE = 1006, /* UINT32 */
    INTERFACE_INFO_GATEWAY = 1007,                        /* UINT32 */
    INTERFACE_INFO_NAME = 1008,                           /* STRING, the host's adapter name */
    INTERFACE_INFO_MTU = 1009,                            /* UINT32, bytes */
    INTERFACE_INFO_LINK_SPEED = 1010,                     /* UINT32, Mbit/s */
    INTERFACE_INFO_UNUSED_IP_STRING = 1011                /* STRING */
};

/* ---- Custom DEVICE_INFO_CMD items (IFGetDeviceInfo, DevGetInfo,
 *      TLIZK_IFSetDeviceInfo, TLIZK_DevSetParam). 1003, 1014, 1015, 1026 and
 *      1027 are not used. ---- */

enum DEVICE_INFO_CMD_ZK_LIST {
    DEVICE_INFO_MANUFACTURER_SPECIFIC_INFO = 1000,               /* STRING */
    DEVICE_INFO_GVCP_MESSAGE_TIMEOUT = 1001,                     /* UINT32, ms */
    DEVICE_INFO_LOGMSGWRITER_NAME = 1002,                        /* STRING */
    DEVICE_INFO_SUPPORTS_USER_DEFINED_NAME = 1004,               /* BOOL8 */
    DEVICE_INFO_PERSISTENT_IP_STRING = 1005,                     /* STRING */
    DEVICE_INFO_PERSISTENT_NETMASK_STRING = 1006,                /* STRING */
    DEVICE_INFO_PERSISTENT_DEFAULT_GATEWAY_STRING = 1007,        /* STRING */
    DEVICE_INFO_CURRENT_NETMASK_STRING = 1008,                   /* STRING */
    DEVICE_INFO_CURRENT_DEFAULT_GATEWAY_STRING = 1009,           /* STRING */
    DEVICE_INFO_INTERFACE_COUNT = 1010,                          /* UINT32 */
    DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE = 1011,               /* BOOL8 */
    DEVICE_INFO_IP_STRING = 1012,                                /* STRING */
    DEVICE_INFO_MAC_STRING = 1013,                               /* STRING */
    DEVICE_INFO_MAC = 1016,                                      /* UINT64, six bytes in the low 48 bits */
    DEVICE_INFO_IP = 1017,                                       /* UINT32, host order */
    DEVICE_INFO_SUBNET = 1018,                                   /* UINT32 */
    DEVICE_INFO_GATEWAY = 1019,                                  /* UINT32 */
    DEVICE_INFO_SUPPORTS_IP_LLA = 1020,                          /* BOOL8 */
    DEVICE_INFO_SUPPORTS_IP_DHCP = 1021,                         /* BOOL8 */
    DEVICE_INFO_SUPPORTS_IP_PERSISTENT = 1022,                   /* BOOL8 */
    DEVICE_INFO_CURRENT_IP_LLA = 1023,                           /* BOOL8 */
    DEVICE_INFO_CURRENT_IP_DHCP = 1024,                          /* BOOL8 */
    DEVICE_INFO_CURRENT_IP_PERSISTENT = 1025,                    /* BOOL8 */
    DEVICE_INFO_ADAPTERNAME = 1028,                              /* STRING */
    DEVICE_INFO_PRIMARY_APP_SWITCHOVER_SUPPORTED = 1029,         /* BOOL8 */
    DEVICE_INFO_PRIMARY_APP_SWITCHOVER_ENABLE = 1030,            /* BOOL8 */
    DEVICE_INFO_PRIMARY_APP_SWITCHOVER_KEY = 1031,               /* UINT32 */
    DEVICE_INFO_FIRMWARE_BOOT_PROGRAMMER_OUTDATED = 1032,        /* BOOL8 */
    DEVICE_INFO_DO_UPDATE_BOOT_PROGRAMMER = 1033,                /* BOOL8, set only */
    DEVICE_INFO_DO_WRITE_BOOT_LOADER_AND_BOOT_PROGRAMMER = 1034, /* BOOL8, set only */
    DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE_MODE = 1035,          /* UINT32: 0 high to low, 1 low to high */
    DEVICE_INFO_FIRMWARE_VERSION_LATEST = 1036,                  /* STRING */
    DEVICE_INFO_DO_FIRMWARE_UPDATE_DRUMLIN = 1037                /* BOOL8, set only */
};

/* ---- Custom STREAM_INFO_CMD items (DSGetInfo, TLIZK_DSSetStreamParam) ---- */

enum STREAM_INFO_CMD_ZK_LIST {
    STREAM_INFO_NUM_PENDING = 1000,        /* SIZET: buffers queued and not yet delivered */
    STREAM_INFO_RESEND_PARAMS = 1001,      /* BUFFER: packet-resend parameters (GigE Vision) */
    STREAM_INFO_NUM_ANNOUNCE_MAX = 1002,   /* SIZET: largest number of buffers the stream takes */
    STREAM_INFO_SCPS = 1003,               /* UINT32: stream channel packet size (GigE Vision) */
    STREAM_INFO_DO_RESET_STATISTICS = 1004 /* BOOL8, set only: clears the stream's counters */
};

/* ---- Custom BUFFER_INFO_CMD items (DSGetBufferInfo) ---------------------- */

enum BUFFER_INFO_CMD_ZK_LIST {
    BUFFER_INFO_FULL = 1000,                   /* BUFFER: a ZK_BUFFER_INFO_FULL block (216 bytes) */
    BUFFER_INFO_NUM_PACKETS_MISSING = 1001,    /* UINT64 */
    BUFFER_INFO_NUM_PACKETS_RECOVERED = 1002,  /* UINT64 */
    BUFFER_INFO_NUM_RETRANSMITS_ISSUED = 1003, /* UINT64 */
    BUFFER_INFO_IS_CORRUPT = 1004              /* BOOL8 */
};

/* ---- Custom BUFFER_PART_INFO_CMD items (DSGetBufferPartInfo) ------------- */

enum BUFFER_PART_INFO_CMD_ZK_LIST {
    BUFFER_PART_INFO_FULL = 1000 /* BUFFER: a ZK_BUFFER_PART_INFO_FULL block (96 bytes) */
};

/* ---- Custom part data types: a JPEG or JPEG 2000 part described by a
 *      buffer of payload type PAYLOAD_TYPE_JPEG or PAYLOAD_TYPE_JPEG2000. ---- */

enum PARTDATATYPE_ZK_IDS { PART_DATATYPE_ZK_JPEG = 1000, PART_DATATYPE_ZK_JPEG2000 = 1001 };

/* ---- Information blocks -------------------------------------------------- */

#pragma pack(push, 1)

/* A pointer kept in eight bytes on every platform, so that the blocks have
 * one layout. */
typedef union U_ZK_POINTER64 {
    void* p;
    uint64_t bits;
} ZK_POINTER64;

/* The answer to BUFFER_INFO_FULL: one delivered buffer's information in one
 * call. Reserved bytes are zero. */
typedef struct S_ZK_BUFFER_INFO_FULL {
    bool8_t isIncomplete;               /*   0: BUFFER_INFO_IS_INCOMPLETE */
    uint8_t reserved1[7];               /*   1 */
    uint64_t sizeFilled;                /*   8: BUFFER_INFO_SIZE_FILLED */
    bool8_t noNewData;                  /*  16: BUFFER_INFO_NEW_DATA is false */
    bool8_t timedOut;                   /*  17: the buffer's queue time-out expired before it was filled */
    uint8_t reserved2[6];               /*  18 */
    uint64_t frameID;                   /*  24: BUFFER_INFO_FRAMEID */
    uint64_t numPacketsMissing;         /*  32 */
    uint64_t numPacketsRecovered;       /*  40 */
    uint64_t numResendRequests;         /*  48 */
    uint64_t packetPayloadSize;         /*  56: bytes of payload per packet */
    uint64_t pixelFormatNamespace;      /*  64: BUFFER_INFO_PIXELFORMAT_NAMESPACE */
    uint64_t pixelFormat;               /*  72: BUFFER_INFO_PIXELFORMAT */
    uint64_t timestamp;                 /*  80: BUFFER_INFO_TIMESTAMP (device ticks) */
    uint64_t payloadType;               /*  88: BUFFER_INFO_PAYLOADTYPE */
    uint64_t xOffset;                   /*  96 */
    uint64_t yOffset;                   /* 104 */
    uint64_t width;                     /* 112 */
    uint64_t height;                    /* 120 */
    uint64_t xPadding;                  /* 128 */
    uint64_t yPadding;                  /* 136 */
    ZK_POINTER64 userPointer;           /* 144: BUFFER_INFO_USER_PTR */
    ZK_POINTER64 base;                  /* 152: BUFFER_INFO_BASE */
    uint64_t imageOffset;               /* 160: BUFFER_INFO_IMAGEOFFSET */
    uint64_t frameCorrupt;              /* 168: low byte set when the frame is corrupt */
    uint64_t deliveredChunkPayloadSize; /* 176: BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE */
    bool8_t bufferTooSmall;             /* 184: the frame did not fit into the buffer */
    bool8_t containsChunkData;          /* 185: BUFFER_INFO_CONTAINS_CHUNKDATA */
    uint8_t reserved3[6];               /* 186 */
    uint64_t dataSize;                  /* 192: BUFFER_INFO_DATA_SIZE */
    bool8_t imagePresent;               /* 200: BUFFER_INFO_IMAGEPRESENT */
    uint8_t reserved4[7];               /* 201 */
    uint64_t chunkLayoutID;             /* 208: BUFFER_INFO_CHUNKLAYOUTID */
} ZK_BUFFER_INFO_FULL;

/* The answer to BUFFER_PART_INFO_FULL: the standard part items 0 to 11, each
 * in eight bytes, in item order. */
typedef struct S_ZK_BUFFER_PART_INFO_FULL {
    ZK_POINTER64 base;             /*  0: BUFFER_PART_INFO_BASE */
    uint64_t dataSize;             /*  8: BUFFER_PART_INFO_DATA_SIZE */
    uint64_t dataType;             /* 16: BUFFER_PART_INFO_DATA_TYPE */
    uint64_t dataFormat;           /* 24: BUFFER_PART_INFO_DATA_FORMAT */
    uint64_t dataFormatNamespace;  /* 32: BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE */
    uint64_t width;                /* 40 */
    uint64_t height;               /* 48 */
    uint64_t xOffset;              /* 56 */
    uint64_t yOffset;              /* 64 */
    uint64_t xPadding;             /* 72 */
    uint64_t sourceID;             /* 80: BUFFER_PART_INFO_SOURCE_ID */
    uint64_t deliveredImageHeight; /* 88: BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT */
} ZK_BUFFER_PART_INFO_FULL;

#pragma pack(pop)

#define ZK_BUFFER_INFO_FULL_SIZE 216
#define ZK_BUFFER_PART_INFO_FULL_SIZE 96

/* ---- The maker's functions ----------------------------------------------- */

/* Sets a library-wide item (TL_INFO_LEGACY_MODE, TL_INFO_PRODUCTION_FEATURES_UNLOCKED).
 * *piType is the item's data type or INFO_DATATYPE_UNKNOWN; *piSize the
 * value's size. No handle: the setting applies to the whole producer. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLIZK_GCSetParam(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                       const void* pBuffer, size_t* piSize);
/* Sets an item of a device listed on an interface, without opening it. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLIZK_IFSetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID,
                                                            DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                            const void* pBuffer, size_t* piSize);
/* Sets an item of an opened device (DEVICE_INFO_* values). */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLIZK_DevSetParam(DEV_HANDLE hDevice, uint32_t iParamID,
                                                        const void* pBuffer, size_t iSize);
/* Queues a buffer like DSQueueBuffer; when iTimeout_ms is not 0 and the
 * buffer has not been filled that long after acquisition could fill it, it
 * is delivered empty with the time-out mark of BUFFER_INFO_FULL set. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLIZK_DSQueueBufferEx(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                            uint32_t iTimeout_ms);
/* Sets an item of a data stream (STREAM_INFO_* values). */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLIZK_DSSetStreamParam(DS_HANDLE hDataStream, uint32_t iInfoCmd,
                                                             INFO_DATATYPE* piType, const void* pBuffer,
                                                             size_t iSize);

typedef GC_ERROR(GC_CALLTYPE* PTLIZK_GCSetParam)(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                 const void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PTLIZK_IFSetDeviceInfo)(IF_HANDLE hIface, const char* sDeviceID,
                                                      DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                      const void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PTLIZK_DevSetParam)(DEV_HANDLE hDevice, uint32_t iParamID, const void* pBuffer,
                                                  size_t iSize);
typedef GC_ERROR(GC_CALLTYPE* PTLIZK_DSQueueBufferEx)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                      uint32_t iTimeout_ms);
typedef GC_ERROR(GC_CALLTYPE* PTLIZK_DSSetStreamParam)(DS_HANDLE hDataStream, uint32_t iInfoCmd,
                                                       INFO_DATATYPE* piType, const void* pBuffer,
                                                       size_t iSize);

#ifdef __cplusplus
} /* namespace GenTL */
} /* extern "C" */
#endif

#endif /* ZK_GENTL_GENTL_EXTENSIONS_H */
