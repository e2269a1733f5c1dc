/* The GenICam GenTL 1.6 C interface: handles, enumerations, structures, the
 * functions a producer exports and a pointer type for each of them.
 *
 * Written for this project from the numbering of the GenTL standard. Every
 * enumeration has an int32_t companion type, so that producer-specific
 * values above the *_CUSTOM_ID base can be passed. Structures are packed to
 * one byte, as the standard lays them out. In C++ everything lives in the
 * namespace GenTL; the functions keep their C names.
 *
 * The maker's own extensions (custom information items and the TLIZK_*
 * functions) are in GenTLExtensions.h.
 */
#ifndef ZK_GENTL_GENTL_H
#define ZK_GENTL_GENTL_H

#include <stddef.h>
#include <stdint.h>

#ifndef GC_GENTL_HEADER_VERSION
/* Packs a version so that two of them compare as plain integers: major from bit 24, minor from bit
   16, subminor below. 1.6.0 gives 16777216 + 393216 = 17170432, or 0x01060000. The subminor must
   stay below 65536 and the minor below 256, or they spill into the next field. */
#define GC_GENTL_HEADER_VERSION_CODE(major, minor, subminor) (((major) << 24) + ((minor) << 16) + (subminor))
/* Defined before inclusion, this macro keeps its outside value and the helper above is not defined
   either, so code that needs the helper cannot rely on it in that case. */
#define GC_GENTL_HEADER_VERSION GC_GENTL_HEADER_VERSION_CODE(1, 6, 0)
#endif

/* Calling convention and symbol export. */
#if defined(_WIN32)
#if defined(_M_IX86) || defined(__i386__)
#define GC_CALLTYPE __stdcall
#else
#define GC_CALLTYPE
#endif
#if defined(GCTLI_NO_DECLSPEC_STATEMENTS)
#define GC_IMPORT_EXPORT
#elif defined(GCTLIDLL)
/* For the build of a producer itself: GCTLIDLL turns the prototypes below into exports. Without
   it, the same header declares them as imports for a program that links to a producer. */
#define GC_IMPORT_EXPORT __declspec(dllexport)
#else
/* The default on Windows. A program that loads producers at run time uses the pointer types
   further down and needs no import; GCTLI_NO_DECLSPEC_STATEMENTS drops the attribute for builds
   that handle exports another way. */
#define GC_IMPORT_EXPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__) && (__GNUC__ >= 4)
#if defined(__i386__)
/* On 32-bit x86 the callee removes the arguments from the stack, so both sides must agree on this
   attribute; a mismatch corrupts the stack. Other targets have a single usual convention and leave
   the macro empty. */
#define GC_CALLTYPE __attribute__((stdcall))
#else
#define GC_CALLTYPE
#endif
/* Keeps the functions visible in the shared library even when it is compiled with hidden
   visibility by default. */
#define GC_IMPORT_EXPORT __attribute__((visibility("default")))
#else
#error "GenTL.h: unknown compiler; GC_CALLTYPE and GC_IMPORT_EXPORT must be defined for it"
#endif

#ifdef __cplusplus
extern "C" {
namespace GenTL {
#endif

/* ---- Basic types ------------------------------------------------------- */

#ifdef __cplusplus
typedef bool bool8_t;
#else
/* C gets a one-byte integer to match the size that C++ bool has on the usual platforms. A plain C
   int here would make pbChanged point at four bytes while the producer writes one. */
typedef uint8_t bool8_t;
#endif

/* An integer rather than the enumeration type, so that its size is fixed across compilers and
   producer-specific codes fit. Compare with GC_ERR_SUCCESS; failures are negative. */
typedef int32_t GC_ERROR;

/* The handle types are all the same void*, so the compiler accepts one in place of another without
   a warning. This lets a module handle be passed as PORT_HANDLE or EVENTSRC_HANDLE without a cast,
   but also hides a mixed-up argument. Handles are opaque to the caller and must not be
   dereferenced. */
typedef void* TL_HANDLE;
typedef void* IF_HANDLE;
typedef void* DEV_HANDLE;
typedef void* DS_HANDLE;
/* Accepted by the GC port functions. Module handles serve as ports to the module's own registers,
   whereas the camera's registers are reached through the handle that DevGetPort delivers. */
typedef void* PORT_HANDLE;
typedef void* BUFFER_HANDLE;
/* A module handle in the role of an event source: the first argument of GCRegisterEvent and
   GCUnregisterEvent. */
typedef void* EVENTSRC_HANDLE;
/* Delivered by GCRegisterEvent and used by the Event functions. It is not what ends a
   registration; that takes the source and the event type. */
typedef void* EVENT_HANDLE;

/* Suits initialising a handle before an open call and recognising one that was not filled in. */
#define GENTL_INVALID_HANDLE NULL
/* All 64 bits set, 18446744073709551615. It serves as an unlimited timeout and, in
   DSStartAcquisition, as an unlimited number of buffers. Code that adds to a timeout must test for
   it first, since adding 1 wraps to 0. */
#define GENTL_INFINITE 0xFFFFFFFFFFFFFFFFULL

/* ---- Technology and module names ---------------------------------------- */

#ifndef GC_GENTL_DONT_USE_TYPE_DEFINITIONS
#define TLTypeMixedName "Mixed"
/* These are the texts that the TLTYPE information items report, not numbers, so they are compared
   with strcmp or the like. A client that defines its own names can switch the whole group off with
   the macro above. */
#define TLTypeCustomName "Custom"
#define TLTypeGEVName "GEV"
#define TLTypeCLName "CL"
#define TLTypeIIDCName "IIDC"
#define TLTypeUVCName "UVC"
#define TLTypeCXPName "CXP"
#define TLTypeCLHSName "CLHS"
#define TLTypeU3VName "U3V"
#define TLTypeETHERNETName "Ethernet"
#define TLTypePCIName "PCI"
#endif

#ifndef GC_GENTL_DONT_USE_MODULE_NAMES
/* Names of module kinds as PORT_INFO_MODULE reports them; they tell which module a port handle
   stands for. */
#define TLSystemModuleName "TLSystem"
#define TLInterfaceModuleName "TLInterface"
#define TLDeviceModuleName "TLDevice"
#define TLDataStreamModuleName "TLDataStream"
#define TLBufferModuleName "TLBuffer"
/* The remote device breaks the pattern: its text is plain "Device", while "TLDevice" is the
   producer's own local device module. Mixing the two connects a node map to the wrong registers. */
#define TLRemoteDeviceModuleName "Device"
#endif

/* ---- Status codes ------------------------------------------------------- */

enum GC_ERROR_LIST {
    /* Zero is the sole success value in this list. The standard failures run from -1001 down to
       -1023, so a test for "less than zero" catches them together with the custom ones. */
    GC_ERR_SUCCESS = 0,
    GC_ERR_ERROR = -1001,
    GC_ERR_NOT_INITIALIZED = -1002,
    GC_ERR_NOT_IMPLEMENTED = -1003,
    GC_ERR_RESOURCE_IN_USE = -1004,
    GC_ERR_ACCESS_DENIED = -1005,
    GC_ERR_INVALID_HANDLE = -1006,
    GC_ERR_INVALID_ID = -1007,
    /* Means that nothing is there to deliver, which a caller often treats as an ordinary state
       rather than a broken producer. */
    GC_ERR_NO_DATA = -1008,
    GC_ERR_INVALID_PARAMETER = -1009,
    GC_ERR_IO = -1010,
    /* The wait ended without an event. A polling loop normally goes on after this code, but should
       leave the loop on GC_ERR_ABORT. */
    GC_ERR_TIMEOUT = -1011,
    /* What a waiting EventGetData returns when EventKill ends it, which lets a thread tell a
       requested shutdown from a lapsed timeout. */
    GC_ERR_ABORT = -1012,
    GC_ERR_INVALID_BUFFER = -1013,
    GC_ERR_NOT_AVAILABLE = -1014,
    GC_ERR_INVALID_ADDRESS = -1015,
    /* The caller's buffer was shorter than the data. The usual remedy is to ask for the size with
       a null buffer, allocate and call again; the size can change between the two calls if the
       item is live. */
    GC_ERR_BUFFER_TOO_SMALL = -1016,
    GC_ERR_INVALID_INDEX = -1017,
    GC_ERR_PARSING_CHUNK_DATA = -1018,
    GC_ERR_INVALID_VALUE = -1019,
    GC_ERR_RESOURCE_EXHAUSTED = -1020,
    GC_ERR_OUT_OF_MEMORY = -1021,
    GC_ERR_BUSY = -1022,
    GC_ERR_AMBIGUOUS = -1023,
    /* Producer-specific codes start here and go downwards, for example -10001, unlike the other
       custom bases, which go upwards from 1000. */
    GC_ERR_CUSTOM_ID = -10000
};

/* ---- Information data types --------------------------------------------- */

enum INFO_DATATYPE_LIST {
    /* Tells a caller how to interpret the bytes that an information call wrote to its void*
       buffer. Read the reported type before converting the data, since a custom item has no type
       known in advance. */
    INFO_DATATYPE_UNKNOWN = 0,
    INFO_DATATYPE_STRING = 1,
    /* Several texts in one buffer, each with its terminator and one more terminator at the end.
       The list "a", "b" takes 2 + 2 + 1 = 5 bytes, and strlen on it sees just the first text. */
    INFO_DATATYPE_STRINGLIST = 2,
    INFO_DATATYPE_INT16 = 3,
    INFO_DATATYPE_UINT16 = 4,
    INFO_DATATYPE_INT32 = 5,
    INFO_DATATYPE_UINT32 = 6,
    INFO_DATATYPE_INT64 = 7,
    INFO_DATATYPE_UINT64 = 8,
    INFO_DATATYPE_FLOAT64 = 9,
    /* The width follows the process, as it does for SIZET and PTRDIFF: 8 bytes in a 64-bit process
       and 4 in a 32-bit one. Storing such an item in a fixed 32-bit variable overruns it in a
       64-bit process. */
    INFO_DATATYPE_PTR = 10,
    /* One byte, matching bool8_t. Reading it into an int leaves the other three bytes as they
       were. */
    INFO_DATATYPE_BOOL8 = 11,
    INFO_DATATYPE_SIZET = 12,
    /* Raw bytes without a terminator; their count comes from the size argument, not from the
       content. */
    INFO_DATATYPE_BUFFER = 13,
    INFO_DATATYPE_PTRDIFF = 14,
    INFO_DATATYPE_CUSTOM_ID = 1000
};
typedef int32_t INFO_DATATYPE;

/* How the producer's char texts are to be read. Plain ASCII is also valid UTF-8, so a client that
   treats both as UTF-8 reads either correctly. */
enum TL_CHAR_ENCODING_LIST { TL_CHAR_ENCODING_ASCII = 0, TL_CHAR_ENCODING_UTF8 = 1 };
typedef int32_t TL_CHAR_ENCODING;

/* ---- System module ------------------------------------------------------ */

enum TL_INFO_CMD_LIST {
    /* Shared by GCGetInfo, which needs no system handle, and TLGetInfo, which takes one. The same
       numbers therefore mean the same items in both calls. */
    TL_INFO_ID = 0,
    TL_INFO_VENDOR = 1,
    TL_INFO_MODEL = 2,
    TL_INFO_VERSION = 3,
    TL_INFO_TLTYPE = 4,
    TL_INFO_NAME = 5,
    TL_INFO_PATHNAME = 6,
    TL_INFO_DISPLAYNAME = 7,
    TL_INFO_CHAR_ENCODING = 8,
    /* Major and minor are separate numeric items, so compare major first and minor second: 1.6
       comes before 2.0 although 6 is greater than 0. */
    TL_INFO_GENTL_VER_MAJOR = 9,
    TL_INFO_GENTL_VER_MINOR = 10,
    TL_INFO_CUSTOM_ID = 1000
};
typedef int32_t TL_INFO_CMD;

/* ---- Interface module --------------------------------------------------- */

enum INTERFACE_INFO_CMD_LIST {
    /* Numbered separately from TL_INFO: item 2 is the technology type here but the model there.
       Since both companion types are int32_t, the compiler does not notice a command from the
       wrong list. */
    INTERFACE_INFO_ID = 0,
    INTERFACE_INFO_DISPLAYNAME = 1,
    INTERFACE_INFO_TLTYPE = 2,
    INTERFACE_INFO_CUSTOM_ID = 1000
};
typedef int32_t INTERFACE_INFO_CMD;

/* ---- Device module ------------------------------------------------------ */

enum DEVICE_ACCESS_FLAGS_LIST {
    /* What the caller asks for in IFOpenDevice. It is not interchangeable with
       DEVICE_ACCESS_STATUS, which is what the device reports: 3 is control access here but no
       access there. */
    DEVICE_ACCESS_UNKNOWN = 0,
    DEVICE_ACCESS_NONE = 1,
    DEVICE_ACCESS_READONLY = 2,
    DEVICE_ACCESS_CONTROL = 3,
    DEVICE_ACCESS_EXCLUSIVE = 4,
    DEVICE_ACCESS_CUSTOM_ID = 1000
};
typedef int32_t DEVICE_ACCESS_FLAGS;

/* The answer to DEVICE_INFO_ACCESS_STATUS. It is a snapshot, so an open can still fail with an
   access error after a status that looked favourable, because another process may take the device
   in between. */
enum DEVICE_ACCESS_STATUS_LIST {
    DEVICE_ACCESS_STATUS_UNKNOWN = 0,
    DEVICE_ACCESS_STATUS_READWRITE = 1,
    DEVICE_ACCESS_STATUS_READONLY = 2,
    DEVICE_ACCESS_STATUS_NOACCESS = 3,
    DEVICE_ACCESS_STATUS_BUSY = 4,
    DEVICE_ACCESS_STATUS_OPEN_READWRITE = 5,
    DEVICE_ACCESS_STATUS_OPEN_READONLY = 6,
    DEVICE_ACCESS_STATUS_CUSTOM_ID = 1000
};
typedef int32_t DEVICE_ACCESS_STATUS;

/* Used both by IFGetDeviceInfo, for a device known by its ID and not yet opened, and by
   DevGetInfo, for an open one. */
enum DEVICE_INFO_CMD_LIST {
    DEVICE_INFO_ID = 0,
    DEVICE_INFO_VENDOR = 1,
    DEVICE_INFO_MODEL = 2,
    DEVICE_INFO_TLTYPE = 3,
    DEVICE_INFO_DISPLAYNAME = 4,
    DEVICE_INFO_ACCESS_STATUS = 5,
    DEVICE_INFO_USER_DEFINED_NAME = 6,
    DEVICE_INFO_SERIAL_NUMBER = 7,
    DEVICE_INFO_VERSION = 8,
    /* Ticks per second of the device clock, needed to turn BUFFER_INFO_TIMESTAMP into time. At
       125,000,000 ticks per second, a difference of 250,000 ticks is 2 ms. */
    DEVICE_INFO_TIMESTAMP_FREQUENCY = 9,
    DEVICE_INFO_CUSTOM_ID = 1000
};
typedef int32_t DEVICE_INFO_CMD;

/* ---- Data stream module ------------------------------------------------- */

enum ACQ_START_FLAGS_LIST { ACQ_START_FLAGS_DEFAULT = 0, ACQ_START_FLAGS_CUSTOM_ID = 1000 };
typedef int32_t ACQ_START_FLAGS;

/* KILL gives up the buffer being filled instead of waiting for it to complete, so a caller that
   needs the last frame whole uses DEFAULT. */
enum ACQ_STOP_FLAGS_LIST {
    ACQ_STOP_FLAGS_DEFAULT = 0,
    ACQ_STOP_FLAGS_KILL = 1,
    ACQ_STOP_FLAGS_CUSTOM_ID = 1000
};
typedef int32_t ACQ_STOP_FLAGS;

/* Each value names a move between the queues of a data stream. The input pool holds buffers
   waiting to be filled, the output queue holds filled ones waiting for delivery; ALL_DISCARD
   empties both, and UNQUEUED_TO_INPUT brings in announced buffers that are in neither. */
enum ACQ_QUEUE_TYPE_LIST {
    ACQ_QUEUE_INPUT_TO_OUTPUT = 0,
    ACQ_QUEUE_OUTPUT_DISCARD = 1,
    ACQ_QUEUE_ALL_TO_INPUT = 2,
    ACQ_QUEUE_UNQUEUED_TO_INPUT = 3,
    ACQ_QUEUE_ALL_DISCARD = 4,
    ACQ_QUEUE_CUSTOM_ID = 1000
};
typedef int32_t ACQ_QUEUE_TYPE;

/* Counters and limits of one data stream. The counters move while acquisition runs, so values
   fetched in separate calls need not add up to one consistent moment. */
enum STREAM_INFO_CMD_LIST {
    STREAM_INFO_ID = 0,
    STREAM_INFO_NUM_DELIVERED = 1,
    STREAM_INFO_NUM_UNDERRUN = 2,
    STREAM_INFO_NUM_ANNOUNCED = 3,
    STREAM_INFO_NUM_QUEUED = 4,
    STREAM_INFO_NUM_AWAIT_DELIVERY = 5,
    STREAM_INFO_NUM_STARTED = 6,
    /* Meaningful when STREAM_INFO_DEFINES_PAYLOADSIZE reports true; otherwise the size for the
       buffers is taken from the remote device's PayloadSize feature. */
    STREAM_INFO_PAYLOAD_SIZE = 7,
    STREAM_INFO_IS_GRABBING = 8,
    STREAM_INFO_DEFINES_PAYLOADSIZE = 9,
    STREAM_INFO_TLTYPE = 10,
    STREAM_INFO_NUM_CHUNKS_MAX = 11,
    /* The smallest number of announced buffers with which acquisition can start; fewer make the
       start fail. */
    STREAM_INFO_BUF_ANNOUNCE_MIN = 12,
    /* Alignment in bytes for memory the caller provides. With 4096, an address must be a multiple
       of 4096; buffers from DSAllocAndAnnounceBuffer leave that to the producer. */
    STREAM_INFO_BUF_ALIGNMENT = 13,
    STREAM_INFO_FLOW_TABLE = 14,
    STREAM_INFO_GENDC_PREFETCH_DESCRIPTOR = 15,
    STREAM_INFO_CUSTOM_ID = 1000
};
typedef int32_t STREAM_INFO_CMD;

/* Items about one announced buffer. Those describing the image refer to the last delivery, so read
   them after the new-buffer event and before queueing the buffer again, as the next frame
   overwrites them. */
enum BUFFER_INFO_CMD_LIST {
    BUFFER_INFO_BASE = 0,
    BUFFER_INFO_SIZE = 1,
    /* The pPrivate value from the announcement, handed back unchanged. It lets the caller get from
       a buffer handle to its own object without a lookup table. */
    BUFFER_INFO_USER_PTR = 2,
    /* In ticks of the device clock; BUFFER_INFO_TIMESTAMP_NS is the item already in nanoseconds.
       The two must not be mixed in one subtraction. */
    BUFFER_INFO_TIMESTAMP = 3,
    BUFFER_INFO_NEW_DATA = 4,
    BUFFER_INFO_IS_QUEUED = 5,
    BUFFER_INFO_IS_ACQUIRING = 6,
    /* A true value means that data is missing, so the delivered buffer may hold gaps or remains of
       an older frame. */
    BUFFER_INFO_IS_INCOMPLETE = 7,
    BUFFER_INFO_TLTYPE = 8,
    BUFFER_INFO_SIZE_FILLED = 9,
    BUFFER_INFO_WIDTH = 10,
    BUFFER_INFO_HEIGHT = 11,
    BUFFER_INFO_XOFFSET = 12,
    BUFFER_INFO_YOFFSET = 13,
    BUFFER_INFO_XPADDING = 14,
    BUFFER_INFO_YPADDING = 15,
    BUFFER_INFO_FRAMEID = 16,
    BUFFER_INFO_IMAGEPRESENT = 17,
    BUFFER_INFO_IMAGEOFFSET = 18,
    BUFFER_INFO_PAYLOADTYPE = 19,
    /* The number has meaning just together with BUFFER_INFO_PIXELFORMAT_NAMESPACE, because each
       namespace numbers its formats independently. */
    BUFFER_INFO_PIXELFORMAT = 20,
    BUFFER_INFO_PIXELFORMAT_NAMESPACE = 21,
    /* Lines actually delivered, which can be fewer than BUFFER_INFO_HEIGHT when the height varies.
       Loops over rows should end here. */
    BUFFER_INFO_DELIVERED_IMAGEHEIGHT = 22,
    BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE = 23,
    BUFFER_INFO_CHUNKLAYOUTID = 24,
    BUFFER_INFO_FILENAME = 25,
    BUFFER_INFO_PIXEL_ENDIANNESS = 26,
    BUFFER_INFO_DATA_SIZE = 27,
    BUFFER_INFO_TIMESTAMP_NS = 28,
    BUFFER_INFO_DATA_LARGER_THAN_BUFFER = 29,
    BUFFER_INFO_CONTAINS_CHUNKDATA = 30,
    BUFFER_INFO_IS_COMPOSITE = 31,
    BUFFER_INFO_CUSTOM_ID = 1000
};
typedef int32_t BUFFER_INFO_CMD;

/* The same kind of items for one part of a multi-part buffer, with their own numbering: width is 5
   here and 10 for the whole buffer. The list has XPADDING but no item for vertical padding. */
enum BUFFER_PART_INFO_CMD_LIST {
    BUFFER_PART_INFO_BASE = 0,
    BUFFER_PART_INFO_DATA_SIZE = 1,
    BUFFER_PART_INFO_DATA_TYPE = 2,
    BUFFER_PART_INFO_DATA_FORMAT = 3,
    BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE = 4,
    BUFFER_PART_INFO_WIDTH = 5,
    BUFFER_PART_INFO_HEIGHT = 6,
    BUFFER_PART_INFO_XOFFSET = 7,
    BUFFER_PART_INFO_YOFFSET = 8,
    BUFFER_PART_INFO_XPADDING = 9,
    BUFFER_PART_INFO_SOURCE_ID = 10,
    BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT = 11,
    BUFFER_PART_INFO_REGION_ID = 12,
    BUFFER_PART_INFO_DATA_PURPOSE_ID = 13,
    BUFFER_PART_INFO_CUSTOM_ID = 1000
};
typedef int32_t BUFFER_PART_INFO_CMD;

/* Decides which buffer items apply: an image type has width and height, a multi-part type is read
   part by part, and a chunk type through DSGetBufferChunkData. The constants begin with
   PAYLOAD_TYPE_, the types with PAYLOADTYPE_. */
enum PAYLOADTYPE_INFO_IDS {
    PAYLOAD_TYPE_UNKNOWN = 0,
    PAYLOAD_TYPE_IMAGE = 1,
    PAYLOAD_TYPE_RAW_DATA = 2,
    PAYLOAD_TYPE_FILE = 3,
    PAYLOAD_TYPE_CHUNK_DATA = 4,
    PAYLOAD_TYPE_JPEG = 5,
    PAYLOAD_TYPE_JPEG2000 = 6,
    PAYLOAD_TYPE_H264 = 7,
    PAYLOAD_TYPE_CHUNK_ONLY = 8,
    PAYLOAD_TYPE_DEVICE_SPECIFIC = 9,
    PAYLOAD_TYPE_MULTI_PART = 10,
    PAYLOAD_TYPE_GENDC = 11,
    PAYLOAD_TYPE_CUSTOM_ID = 1000
};
typedef int32_t PAYLOADTYPE_INFO_ID;

/* Names the numbering that a pixel format value comes from. Without it, equal numbers from two
   namespaces would look like the same format. */
enum PIXELFORMAT_NAMESPACE_IDS {
    PIXELFORMAT_NAMESPACE_UNKNOWN = 0,
    PIXELFORMAT_NAMESPACE_GEV = 1,
    PIXELFORMAT_NAMESPACE_IIDC = 2,
    PIXELFORMAT_NAMESPACE_PFNC_16BIT = 3,
    PIXELFORMAT_NAMESPACE_PFNC_32BIT = 4,
    PIXELFORMAT_NAMESPACE_CUSTOM_ID = 1000
};
typedef int32_t PIXELFORMAT_NAMESPACE_ID;

/* Byte order of pixels that span more than one byte. Unlike its neighbours, this list has no
   custom base. */
enum PIXELENDIANNESS_IDS { PIXELENDIANNESS_UNKNOWN = 0, PIXELENDIANNESS_LITTLE = 1, PIXELENDIANNESS_BIG = 2 };
typedef int32_t PIXELENDIANNESS_ID;

/* Tells what a part holds, independently of its pixel format. The planar types mark images split
   over 2, 3 or 4 parts, so one such part alone is not a full picture. */
enum PARTDATATYPE_IDS {
    PART_DATATYPE_UNKNOWN = 0,
    PART_DATATYPE_2D_IMAGE = 1,
    PART_DATATYPE_2D_PLANE_BIPLANAR = 2,
    PART_DATATYPE_2D_PLANE_TRIPLANAR = 3,
    PART_DATATYPE_2D_PLANE_QUADPLANAR = 4,
    PART_DATATYPE_3D_IMAGE = 5,
    PART_DATATYPE_3D_PLANE_BIPLANAR = 6,
    PART_DATATYPE_3D_PLANE_TRIPLANAR = 7,
    PART_DATATYPE_3D_PLANE_QUADPLANAR = 8,
    PART_DATATYPE_CONFIDENCE_MAP = 9,
    PART_DATATYPE_JPEG = 10,
    PART_DATATYPE_JPEG2000 = 11,
    PART_DATATYPE_CUSTOM_ID = 1000
};
typedef int32_t PARTDATATYPE_ID;

/* ---- Ports and description-file URLs ------------------------------------ */

enum PORT_INFO_CMD_LIST {
    /* Items of any handle used as a port. The ones for byte order and access are separate yes/no
       items rather than values of one item, so finding the access state can take several calls. */
    PORT_INFO_ID = 0,
    PORT_INFO_VENDOR = 1,
    PORT_INFO_MODEL = 2,
    PORT_INFO_TLTYPE = 3,
    PORT_INFO_MODULE = 4,
    /* Byte order of the port's registers, needed before multi-byte values read with GCReadPort are
       converted. In little-endian order the bytes 01 00 00 00 mean 1, in big-endian order
       16777216. */
    PORT_INFO_LITTLE_ENDIAN = 5,
    PORT_INFO_BIG_ENDIAN = 6,
    PORT_INFO_ACCESS_READ = 7,
    PORT_INFO_ACCESS_WRITE = 8,
    PORT_INFO_ACCESS_NA = 9,
    PORT_INFO_ACCESS_NI = 10,
    PORT_INFO_VERSION = 11,
    PORT_INFO_PORTNAME = 12,
    PORT_INFO_CUSTOM_ID = 1000
};
typedef int32_t PORT_INFO_CMD;

/* Where a description file is kept: in the registers of the port, on a web server or on the host's
   disk. Each needs its own way of fetching the file. */
enum URL_SCHEME_IDS {
    URL_SCHEME_LOCAL = 0,
    URL_SCHEME_HTTP = 1,
    URL_SCHEME_FILE = 2,
    URL_SCHEME_CUSTOM_ID = 1000
};
typedef int32_t URL_SCHEME_ID;

/* The parts of a description file's URL as separate items, which spares the caller from parsing
   the URL text. */
enum URL_INFO_CMD_LIST {
    URL_INFO_URL = 0,
    URL_INFO_SCHEMA_VER_MAJOR = 1,
    URL_INFO_SCHEMA_VER_MINOR = 2,
    URL_INFO_FILE_VER_MAJOR = 3,
    URL_INFO_FILE_VER_MINOR = 4,
    URL_INFO_FILE_VER_SUBMINOR = 5,
    URL_INFO_FILE_SHA1_HASH = 6,
    /* For the local scheme: GCReadPort fetches URL_INFO_FILE_SIZE bytes from this address, and the
       result can be plain XML or a zip archive. */
    URL_INFO_FILE_REGISTER_ADDRESS = 7,
    URL_INFO_FILE_SIZE = 8,
    URL_INFO_SCHEME = 9,
    URL_INFO_FILENAME = 10,
    URL_INFO_CUSTOM_ID = 1000
};
typedef int32_t URL_INFO_CMD;

/* ---- Events ------------------------------------------------------------- */

enum EVENT_TYPE_LIST {
    /* Chosen at registration; the type also determines the layout of what EventGetData writes. For
       EVENT_NEW_BUFFER that is EVENT_NEW_BUFFER_DATA. */
    EVENT_ERROR = 0,
    EVENT_NEW_BUFFER = 1,
    EVENT_FEATURE_INVALIDATE = 2,
    EVENT_FEATURE_CHANGE = 3,
    EVENT_REMOTE_DEVICE = 4,
    EVENT_MODULE = 5,
    EVENT_CUSTOM_ID = 1000
};
typedef int32_t EVENT_TYPE;

/* Items about the event queue itself, for EventGetInfo. Their names share a prefix with the event
   types and the numbers overlap: EVENT_SIZE_MAX and EVENT_FEATURE_CHANGE are both 3, and the
   compiler accepts either as int32_t. */
enum EVENT_INFO_CMD_LIST {
    EVENT_EVENT_TYPE = 0,
    EVENT_NUM_IN_QUEUE = 1,
    EVENT_NUM_FIRED = 2,
    /* The largest data one event can carry, which makes it the right size for a buffer allocated
       once and reused for each EventGetData call. */
    EVENT_SIZE_MAX = 3,
    EVENT_INFO_DATA_SIZE_MAX = 4,
    EVENT_INFO_CUSTOM_ID = 1000
};
typedef int32_t EVENT_INFO_CMD;

/* Items to extract from event data already fetched, for EventGetDataInfo. This keeps a caller
   independent of the layout that a producer uses. */
enum EVENT_DATA_INFO_CMD_LIST {
    EVENT_DATA_ID = 0,
    EVENT_DATA_VALUE = 1,
    EVENT_DATA_NUMID = 2,
    EVENT_DATA_CUSTOM_ID = 1000
};
typedef int32_t EVENT_DATA_INFO_CMD;

/* ---- GenTL 1.6: flows and segments -------------------------------------- */

enum FLOW_INFO_CMD_LIST { FLOW_INFO_SIZE = 0, FLOW_INFO_CUSTOM_ID = 1000 };
/* Companion type for the flow items. A flow's size matters when a stream is divided into flows,
   each of which feeds a segment of a composite buffer. */
typedef int32_t FLOW_INFO_CMD;

/* The counterpart of the buffer items for one segment of a composite buffer. Completeness and fill
   level are kept per segment, so one can be incomplete while the others are whole. */
enum SEGMENT_INFO_CMD_LIST {
    SEGMENT_INFO_BASE = 0,
    SEGMENT_INFO_SIZE = 1,
    SEGMENT_INFO_IS_INCOMPLETE = 2,
    SEGMENT_INFO_SIZE_FILLED = 3,
    SEGMENT_INFO_DATA_SIZE = 4,
    SEGMENT_INFO_CUSTOM_ID = 1000
};
typedef int32_t SEGMENT_INFO_CMD;

/* ---- Structures (one-byte packing) -------------------------------------- */

#pragma pack(push, 1)

/* Data of an EVENT_NEW_BUFFER event. */
typedef struct S_EVENT_NEW_BUFFER {
    /* The handle and the user pointer follow each other without a gap: 16 bytes in a 64-bit
       process, 8 in a 32-bit one. The caller passes that size to EventGetData. */
    BUFFER_HANDLE BufferHandle; /* the buffer that holds new data */
    void* pUserPointer;         /* the pPrivate given when it was announced */
} EVENT_NEW_BUFFER_DATA;

/* One access of GCReadPortStacked / GCWritePortStacked. */
typedef struct S_PORT_REGISTER_STACK_ENTRY {
    /* The entry takes 8 + 8 + 8 = 24 bytes in a 64-bit process and 8 + 4 + 4 = 16 in a 32-bit one.
       pBuffer is the destination of a read and the origin of a write, and must hold Size bytes. */
    uint64_t Address;
    void* pBuffer;
    size_t Size;
} PORT_REGISTER_STACK_ENTRY;

/* One chunk of a delivered buffer, as DSGetBufferChunkData lists it. */
typedef struct S_SINGLE_CHUNK_DATA {
    /* Identifies the kind of chunk; the numbers come from the device. The data starts at
       ChunkOffset from the buffer's base, so it moves with the buffer and no pointer is stored. */
    uint64_t ChunkID;
    ptrdiff_t ChunkOffset; /* offset of the chunk's data in the buffer */
    size_t ChunkLength;    /* size of the chunk's data */
} SINGLE_CHUNK_DATA;

/* One question and its answer in an array passed to DSGetBufferInfoStacked. Packed, it takes 4 + 4
   + 8 + 8 + 4 = 28 bytes in a 64-bit process; natural alignment would give 32, and from the second
   entry on the producer would read the wrong fields. */
typedef struct S_DS_BUFFER_INFO_STACKED {
    BUFFER_INFO_CMD iInfoCmd; /* in */
    INFO_DATATYPE iType;      /* out */
    void* pBuffer;            /* in: destination */
    size_t iSize;             /* in: buffer size, out: data size */
    GC_ERROR iResult;         /* out: result of this entry */
} DS_BUFFER_INFO_STACKED;

/* Like the entry above with a part index in front, but iResult comes before iType here and not at
   the end. The layouts are therefore not a common prefix and cannot share code by casting. It
   takes 32 bytes in a 64-bit process and 24 in a 32-bit one. */
typedef struct S_DS_BUFFER_PART_INFO_STACKED {
    uint32_t iPartIndex;           /* in */
    BUFFER_PART_INFO_CMD iInfoCmd; /* in */
    GC_ERROR iResult;              /* out */
    INFO_DATATYPE iType;           /* out */
    void* pBuffer;                 /* in */
    size_t iSize;                  /* in/out */
} DS_BUFFER_PART_INFO_STACKED;

#pragma pack(pop)

/* ---- Functions ---------------------------------------------------------- */

/* Library and global functions. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCInitLib(void);
/* The counterpart of GCInitLib, which has to come first. Close the modules before this call, as
   their handles are of no use afterwards. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCCloseLib(void);
/* Information about the producer without opening its system. As in the other information calls,
   piSize carries the buffer's capacity in and the data's size out, and a null pBuffer asks for the
   size alone. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                                size_t* piSize);
/* Gives the code and text of the last failure in the calling thread, so it must be asked on the
   thread where the call failed and before another call replaces it. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCGetLastError(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize);
/* piSize goes in as the number of bytes wanted and comes back as the number read. Compare them
   before using the buffer; the bytes are in the port's order, not converted to the host's. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCReadPort(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer,
                                                 size_t* piSize);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCWritePort(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer,
                                                  size_t* piSize);
/* Returns a URL as one text and takes no index. For a port with several description files, use
   GCGetNumPortURLs with GCGetPortURLInfo. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCGetPortURL(PORT_HANDLE hPort, char* sURL, size_t* piSize);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCGetPortInfo(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd,
                                                    INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* Begins the collection of events of one type from one source. Register before starting what
   triggers them, or the first ones are missed. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCRegisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID,
                                                      EVENT_HANDLE* phEvent);
/* Takes the source and type that were registered, not the event handle, which is invalid
   afterwards. Let waiting threads leave EventGetData first, for instance through EventKill. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCUnregisterEvent(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID);
/* The count limits iURLIndex of GCGetPortURLInfo: with 2 URLs the valid indices are 0 and 1. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCGetNumPortURLs(PORT_HANDLE hPort, uint32_t* piNumURLs);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCGetPortURLInfo(PORT_HANDLE hPort, uint32_t iURLIndex,
                                                       URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                       void* pBuffer, size_t* piSize);
/* Several reads in one call, worked through in array order. piNumEntries goes in as the number of
   entries and comes back as the number completed: 3 out of 5 means that the entry with index 3
   failed. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCReadPortStacked(PORT_HANDLE hPort,
                                                        PORT_REGISTER_STACK_ENTRY* pEntries,
                                                        size_t* piNumEntries);
/* As for the stacked read, a failure in the middle does not undo earlier entries, so registers can
   be left partly updated. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE GCWritePortStacked(PORT_HANDLE hPort,
                                                         PORT_REGISTER_STACK_ENTRY* pEntries,
                                                         size_t* piNumEntries);

/* Events. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE EventGetData(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize,
                                                   uint64_t iTimeout);
/* Decodes data that EventGetData has already delivered; pInBuffer and iInSize describe that data.
   It neither waits nor takes another event from the queue. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE EventGetDataInfo(EVENT_HANDLE hEvent, const void* pInBuffer,
                                                       size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                                       INFO_DATATYPE* piType, void* pOutBuffer,
                                                       size_t* piOutSize);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE EventGetInfo(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd,
                                                   INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* Throws away the events waiting in the queue. For new-buffer events the notices are lost, so
   their buffers have to be brought back with DSFlushQueue. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE EventFlush(EVENT_HANDLE hEvent);
/* Ends one wait in EventGetData, which then returns GC_ERR_ABORT. With several threads waiting,
   one call per thread is needed. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE EventKill(EVENT_HANDLE hEvent);

/* System module. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLOpen(TL_HANDLE* phTL);
/* Closes the system opened by TLOpen; interfaces below it should be closed before, in the reverse
   order of opening. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLClose(TL_HANDLE hTL);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                void* pBuffer, size_t* piSize);
/* Counts the entries of the list built by the last TLUpdateInterfaceList, so call that first.
   Interfaces that appeared since are not included. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLGetNumInterfaces(TL_HANDLE hTL, uint32_t* piNumIfaces);
/* Turns an index below the count into an ID. Keep the ID rather than the index, since an update of
   the list can shift positions. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char* sID,
                                                       size_t* piSize);
/* Works from the ID alone, so interfaces can be described to a user before one is opened. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLGetInterfaceInfo(TL_HANDLE hTL, const char* sIfaceID,
                                                         INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                         void* pBuffer, size_t* piSize);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID,
                                                      IF_HANDLE* phIface);
/* Rebuilds the list used by the count, ID and information calls. pbChanged tells whether it
   differs from the previous one; iTimeout limits the search in milliseconds. Other threads should
   not walk the list by index meanwhile. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t* pbChanged,
                                                            uint64_t iTimeout);

/* Interface module. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE IFClose(IF_HANDLE hIface);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd,
                                                INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* Follows the same pattern one level lower: update the device list, ask for the count, then fetch
   IDs by index. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID,
                                                    size_t* piSize);
/* Refreshes what IFGetNumDevices and IFGetDeviceID report. Devices connected after the call stay
   unknown until the next one. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged,
                                                         uint64_t iTimeout);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID,
                                                      DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                      void* pBuffer, size_t* piSize);
/* iOpenFlag states the access wanted; the call fails when the device cannot grant it, for example
   because another process controls it. The handle is closed with DevClose. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID,
                                                   DEVICE_ACCESS_FLAGS iOpenFlag, DEV_HANDLE* phDevice);
/* Hands back the handle of the system that the interface was opened from. It is the existing
   handle and not a new opening, so it needs no extra TLClose. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem);

/* Device module. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice);
/* The count limits iIndex of DevGetDataStreamID, whose ID DevOpenDataStream then takes. There is
   no update call for streams, unlike for interfaces and devices. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex,
                                                         char* sDataStreamID, size_t* piSize);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID,
                                                        DS_HANDLE* phDataStream);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd,
                                                 INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* Close the data streams and finish with the remote port first, since both depend on this handle. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DevClose(DEV_HANDLE hDevice);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface);

/* Data stream module and buffers. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSAnnounceBuffer(DS_HANDLE hDataStream, void* pBuffer, size_t iSize,
                                                       void* pPrivate, BUFFER_HANDLE* phBuffer);
/* The producer allocates the memory and frees it when the buffer is revoked. With DSAnnounceBuffer
   the memory is the caller's and must stay valid until DSRevokeBuffer. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSAllocAndAnnounceBuffer(DS_HANDLE hDataStream, size_t iSize,
                                                               void* pPrivate, BUFFER_HANDLE* phBuffer);
/* Moves buffers between the queues as iOperation says. It is commonly needed after stopping, since
   a buffer still in a queue cannot be revoked. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSFlushQueue(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation);
/* iNumToAcquire ends the acquisition after that many buffers; GENTL_INFINITE runs until stopped.
   This prepares the host side, and the camera is started separately through its own features,
   normally after this call so that no first frame is lost. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSStartAcquisition(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags,
                                                         uint64_t iNumToAcquire);
/* Stops the host side. Buffers already filled remain in the output queue until they are fetched or
   flushed. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSStopAcquisition(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetInfo(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd,
                                                INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* Finds an announced buffer by index, bounded by STREAM_INFO_NUM_ANNOUNCED. Revoking one can shift
   the indices of the others. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetBufferID(DS_HANDLE hDataStream, uint32_t iIndex,
                                                    BUFFER_HANDLE* phBuffer);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSClose(DS_HANDLE hDataStream);
/* Takes back the announcement and returns the original pointers, so the caller can free its memory
   and its own object. For memory allocated by the producer, pBuffer yields null as there is
   nothing for the caller to free. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSRevokeBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                     void** pBuffer, void** pPrivate);
/* Gives the buffer to the producer for filling. From here until its delivery the caller must leave
   the content alone; a delivered buffer takes part again only after another call. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSQueueBuffer(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetBufferInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                      BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                      void* pBuffer, size_t* piSize);
/* Called twice as a rule: a null pChunkData yields the number of chunks, and the second call fills
   an array of that many entries. The count is in entries, not bytes. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetBufferChunkData(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                           SINGLE_CHUNK_DATA* pChunkData,
                                                           size_t* piNumChunks);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetParentDev(DS_HANDLE hDataStream, DEV_HANDLE* phDevice);
/* The count bounds iPartIndex of DSGetBufferPartInfo. It belongs to the current content and has to
   be asked again for each delivered buffer. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetNumBufferParts(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                          uint32_t* piNumParts);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetBufferPartInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                          uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                                          INFO_DATATYPE* piType, void* pBuffer,
                                                          size_t* piSize);
/* Announces one buffer made of separate memory blocks. ppSegments and piSizes are parallel arrays
   of iNumSegments entries, so the block at index 1 has the size at index 1. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSAnnounceCompositeBuffer(DS_HANDLE hDataStream, size_t iNumSegments,
                                                                void** ppSegments, size_t* piSizes,
                                                                void* pPrivate, BUFFER_HANDLE* phBuffer);
/* Answers several items in one call. Success of the call does not cover the entries: check iResult
   of each one before using its data. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetBufferInfoStacked(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                             DS_BUFFER_INFO_STACKED* pInfoStacked,
                                                             size_t iNumInfos);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetBufferPartInfoStacked(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                                 DS_BUFFER_PART_INFO_STACKED* pInfoStacked,
                                                                 size_t iNumInfos);
/* The number of flows need not equal that of a buffer's segments; the stream's flow table,
   STREAM_INFO_FLOW_TABLE, relates the two. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetNumFlows(DS_HANDLE hDataStream, uint32_t* piNumFlows);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetFlowInfo(DS_HANDLE hDataStream, uint32_t iFlowIndex,
                                                    FLOW_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                    void* pBuffer, size_t* piSize);
/* Bounds iSegmentIndex of DSGetBufferSegmentInfo, in the same way that the part count bounds part
   indices. */
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetNumBufferSegments(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                             uint32_t* piNumSegments);
GC_IMPORT_EXPORT GC_ERROR GC_CALLTYPE DSGetBufferSegmentInfo(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                             uint32_t iSegmentIndex,
                                                             SEGMENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                             void* pBuffer, size_t* piSize);

/* ---- Function pointer types, for loading a producer at run time ---------- */

typedef GC_ERROR(GC_CALLTYPE* PGCInitLib)(void);
/* Each type is the exported name with a P in front. An address from dlsym or GetProcAddress is
   cast to it unchecked, so the parameters must match the prototype above exactly; a change to one
   has to be made in both places. */
typedef GC_ERROR(GC_CALLTYPE* PGCCloseLib)(void);
typedef GC_ERROR(GC_CALLTYPE* PGCGetInfo)(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                          size_t* piSize);
/* Worth resolving among the first, as it supplies the error text when a later call fails. */
typedef GC_ERROR(GC_CALLTYPE* PGCGetLastError)(GC_ERROR* piErrorCode, char* sErrText, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PGCReadPort)(PORT_HANDLE hPort, uint64_t iAddress, void* pBuffer,
                                           size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PGCWritePort)(PORT_HANDLE hPort, uint64_t iAddress, const void* pBuffer,
                                            size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PGCGetPortURL)(PORT_HANDLE hPort, char* sURL, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PGCGetPortInfo)(PORT_HANDLE hPort, PORT_INFO_CMD iInfoCmd,
                                              INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PGCRegisterEvent)(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID,
                                                EVENT_HANDLE* phEvent);
typedef GC_ERROR(GC_CALLTYPE* PGCUnregisterEvent)(EVENTSRC_HANDLE hEventSrc, EVENT_TYPE iEventID);
typedef GC_ERROR(GC_CALLTYPE* PGCGetNumPortURLs)(PORT_HANDLE hPort, uint32_t* piNumURLs);
typedef GC_ERROR(GC_CALLTYPE* PGCGetPortURLInfo)(PORT_HANDLE hPort, uint32_t iURLIndex, URL_INFO_CMD iInfoCmd,
                                                 INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* A producer for an earlier GenTL level may lack some functions, so test the looked-up address for
   null before calling, or fall back to single accesses with GCReadPort. */
typedef GC_ERROR(GC_CALLTYPE* PGCReadPortStacked)(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries,
                                                  size_t* piNumEntries);
typedef GC_ERROR(GC_CALLTYPE* PGCWritePortStacked)(PORT_HANDLE hPort, PORT_REGISTER_STACK_ENTRY* pEntries,
                                                   size_t* piNumEntries);

typedef GC_ERROR(GC_CALLTYPE* PEventGetData)(EVENT_HANDLE hEvent, void* pBuffer, size_t* piSize,
                                             uint64_t iTimeout);
typedef GC_ERROR(GC_CALLTYPE* PEventGetDataInfo)(EVENT_HANDLE hEvent, const void* pInBuffer, size_t iInSize,
                                                 EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                 void* pOutBuffer, size_t* piOutSize);
typedef GC_ERROR(GC_CALLTYPE* PEventGetInfo)(EVENT_HANDLE hEvent, EVENT_INFO_CMD iInfoCmd,
                                             INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PEventFlush)(EVENT_HANDLE hEvent);
typedef GC_ERROR(GC_CALLTYPE* PEventKill)(EVENT_HANDLE hEvent);

typedef GC_ERROR(GC_CALLTYPE* PTLOpen)(TL_HANDLE* phTL);
typedef GC_ERROR(GC_CALLTYPE* PTLClose)(TL_HANDLE hTL);
typedef GC_ERROR(GC_CALLTYPE* PTLGetInfo)(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                          void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PTLGetNumInterfaces)(TL_HANDLE hTL, uint32_t* piNumIfaces);
typedef GC_ERROR(GC_CALLTYPE* PTLGetInterfaceID)(TL_HANDLE hTL, uint32_t iIndex, char* sID, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PTLGetInterfaceInfo)(TL_HANDLE hTL, const char* sIfaceID,
                                                   INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                   void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PTLOpenInterface)(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface);
typedef GC_ERROR(GC_CALLTYPE* PTLUpdateInterfaceList)(TL_HANDLE hTL, bool8_t* pbChanged, uint64_t iTimeout);

typedef GC_ERROR(GC_CALLTYPE* PIFClose)(IF_HANDLE hIface);
typedef GC_ERROR(GC_CALLTYPE* PIFGetInfo)(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd,
                                          INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PIFGetNumDevices)(IF_HANDLE hIface, uint32_t* piNumDevices);
typedef GC_ERROR(GC_CALLTYPE* PIFGetDeviceID)(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID,
                                              size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PIFUpdateDeviceList)(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t iTimeout);
typedef GC_ERROR(GC_CALLTYPE* PIFGetDeviceInfo)(IF_HANDLE hIface, const char* sDeviceID,
                                                DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PIFOpenDevice)(IF_HANDLE hIface, const char* sDeviceID,
                                             DEVICE_ACCESS_FLAGS iOpenFlag, DEV_HANDLE* phDevice);
typedef GC_ERROR(GC_CALLTYPE* PIFGetParentTL)(IF_HANDLE hIface, TL_HANDLE* phSystem);

/* Delivers the port of the camera itself; the device handle used as a port reaches the producer's
   local device module instead. The port belongs to the open device and is not closed on its own. */
typedef GC_ERROR(GC_CALLTYPE* PDevGetPort)(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice);
typedef GC_ERROR(GC_CALLTYPE* PDevGetNumDataStreams)(DEV_HANDLE hDevice, uint32_t* piNumDataStreams);
typedef GC_ERROR(GC_CALLTYPE* PDevGetDataStreamID)(DEV_HANDLE hDevice, uint32_t iIndex, char* sDataStreamID,
                                                   size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PDevOpenDataStream)(DEV_HANDLE hDevice, const char* sDataStreamID,
                                                  DS_HANDLE* phDataStream);
typedef GC_ERROR(GC_CALLTYPE* PDevGetInfo)(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd,
                                           INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PDevClose)(DEV_HANDLE hDevice);
typedef GC_ERROR(GC_CALLTYPE* PDevGetParentIF)(DEV_HANDLE hDevice, IF_HANDLE* phIface);

/* Announcing does not queue the buffer: the delivered handle still has to go through DSQueueBuffer
   before the producer may fill it. */
typedef GC_ERROR(GC_CALLTYPE* PDSAnnounceBuffer)(DS_HANDLE hDataStream, void* pBuffer, size_t iSize,
                                                 void* pPrivate, BUFFER_HANDLE* phBuffer);
typedef GC_ERROR(GC_CALLTYPE* PDSAllocAndAnnounceBuffer)(DS_HANDLE hDataStream, size_t iSize, void* pPrivate,
                                                         BUFFER_HANDLE* phBuffer);
typedef GC_ERROR(GC_CALLTYPE* PDSFlushQueue)(DS_HANDLE hDataStream, ACQ_QUEUE_TYPE iOperation);
typedef GC_ERROR(GC_CALLTYPE* PDSStartAcquisition)(DS_HANDLE hDataStream, ACQ_START_FLAGS iStartFlags,
                                                   uint64_t iNumToAcquire);
typedef GC_ERROR(GC_CALLTYPE* PDSStopAcquisition)(DS_HANDLE hDataStream, ACQ_STOP_FLAGS iStopFlags);
typedef GC_ERROR(GC_CALLTYPE* PDSGetInfo)(DS_HANDLE hDataStream, STREAM_INFO_CMD iInfoCmd,
                                          INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PDSGetBufferID)(DS_HANDLE hDataStream, uint32_t iIndex,
                                              BUFFER_HANDLE* phBuffer);
typedef GC_ERROR(GC_CALLTYPE* PDSClose)(DS_HANDLE hDataStream);
typedef GC_ERROR(GC_CALLTYPE* PDSRevokeBuffer)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer, void** pBuffer,
                                               void** pPrivate);
typedef GC_ERROR(GC_CALLTYPE* PDSQueueBuffer)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer);
typedef GC_ERROR(GC_CALLTYPE* PDSGetBufferInfo)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                                void* pBuffer, size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PDSGetBufferChunkData)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                     SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks);
typedef GC_ERROR(GC_CALLTYPE* PDSGetParentDev)(DS_HANDLE hDataStream, DEV_HANDLE* phDevice);
typedef GC_ERROR(GC_CALLTYPE* PDSGetNumBufferParts)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                    uint32_t* piNumParts);
typedef GC_ERROR(GC_CALLTYPE* PDSGetBufferPartInfo)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                    uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                                    INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);
/* Belongs to the composite buffer calls, like the flow and segment pointers below. Treat these as
   a group: without one of them, a client is better off with ordinary buffers. */
typedef GC_ERROR(GC_CALLTYPE* PDSAnnounceCompositeBuffer)(DS_HANDLE hDataStream, size_t iNumSegments,
                                                          void** ppSegments, size_t* piSizes, void* pPrivate,
                                                          BUFFER_HANDLE* phBuffer);
typedef GC_ERROR(GC_CALLTYPE* PDSGetBufferInfoStacked)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                       DS_BUFFER_INFO_STACKED* pInfoStacked,
                                                       size_t iNumInfos);
typedef GC_ERROR(GC_CALLTYPE* PDSGetBufferPartInfoStacked)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                           DS_BUFFER_PART_INFO_STACKED* pInfoStacked,
                                                           size_t iNumInfos);
typedef GC_ERROR(GC_CALLTYPE* PDSGetNumFlows)(DS_HANDLE hDataStream, uint32_t* piNumFlows);
typedef GC_ERROR(GC_CALLTYPE* PDSGetFlowInfo)(DS_HANDLE hDataStream, uint32_t iFlowIndex,
                                              FLOW_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                              size_t* piSize);
typedef GC_ERROR(GC_CALLTYPE* PDSGetNumBufferSegments)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                       uint32_t* piNumSegments);
typedef GC_ERROR(GC_CALLTYPE* PDSGetBufferSegmentInfo)(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                                       uint32_t iSegmentIndex, SEGMENT_INFO_CMD iInfoCmd,
                                                       INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);

#ifdef __cplusplus
} /* namespace GenTL */
} /* extern "C" */
#endif

#endif /* ZK_GENTL_GENTL_H */
