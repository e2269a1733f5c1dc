/*
 * Maps numeric GenTL codes to readable names for log lines. Each public lookup owns a constant
 * table of value and text pairs and hands it to one shared search, which returns the table's text
 * or formats a fallback into a buffer that the lookup owns. The enumerations are numbered
 * independently, so the caller must pick the lookup that matches the code: the transport layer
 * type is item 2 for an interface, 3 for a device or port, 4 for the producer library, 8 for a
 * buffer and 10 for a stream.
 */
#include "zkGenTL/Consumer/GenTLNames.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace zk {
namespace {

// `text` is handed out to callers as it is, so it must point to a string that lives as long as the
// program, as the literals in the tables do.
struct Name {
    int32_t value;
    const char* text;
};

// Room for the longest fallback used here: 18 characters of "UNKNOWN OR CUSTOM ", 20 of
// "BUFFER_PART_INFO_CMD", 2 parentheses and 11 for "-2147483648" make 51, or 52 with the
// terminator. A type name of more than 32 characters could be cut off.
constexpr size_t kFallbackSize = 64;

// Both arrays are taken by reference so that their sizes survive: N ends the loop, and `sizeof
// fallback` is 64 rather than the size of a pointer. The search goes from front to back, so tables
// need no order and may have gaps; if a value were listed twice, the first entry would win.
template <size_t N>
const char* Find(const Name (&names)[N], int32_t value, char (&fallback)[kFallbackSize], const char* type) {
    for (const Name& n : names)
        if (n.value == value)
            return n.text;
    FormatIntoBuffer(fallback, sizeof fallback, "UNKNOWN OR CUSTOM %s(%d)", type, value);
    return fallback;
}

// `#x` takes the argument exactly as spelled while `x` gives its value, so ZK_NAME(GC_ERR_IO)
// becomes {-1010, "GC_ERR_IO"}. A qualified argument would carry its "gc::" into the text.
#define ZK_NAME(x)                                                                                           \
    { x, #x }

namespace gc {
// An unscoped enumeration over int32_t, so its members go into Name::value without a cast or
// narrowing. The namespace keeps them apart from the names of the same spelling in GenTL. A new
// code needs a line here and one in GCErrorToString, which otherwise still returns the fallback
// for it.
enum : int32_t {
    GC_ERR_SUCCESS = 0,
    GC_ERR_ERROR = -1001,
    GC_ERR_NOT_INITIALIZED = -1002,
    GC_ERR_NOT_IMPLEMENTED = -1003,
    GC_ERR_RESOURCE_IN_USE = -1004,
    GC_ERR_ACCESS_DENIED = -1005,
    GC_ERR_INVALID_HANDLE = -1006,
    GC_ERR_INVALID_ID = -1007,
    GC_ERR_NO_DATA = -1008,
    GC_ERR_INVALID_PARAMETER = -1009,
    GC_ERR_IO = -1010,
    GC_ERR_TIMEOUT = -1011,
    GC_ERR_ABORT = -1012,
    GC_ERR_INVALID_BUFFER = -1013,
    GC_ERR_NOT_AVAILABLE = -1014,
    GC_ERR_INVALID_ADDRESS = -1015,
    GC_ERR_BUFFER_TOO_SMALL = -1016,
    GC_ERR_INVALID_INDEX = -1017,
    GC_ERR_PARSING_CHUNK_DATA = -1018,
    GC_ERR_INVALID_VALUE = -1019,
    GC_ERR_RESOURCE_EXHAUSTED = -1020,
    GC_ERR_OUT_OF_MEMORY = -1021,
    GC_ERR_BUSY = -1022,
};
} // namespace gc

} // namespace

// Cuts off instead of failing: the number 1234567 printed with "%d" into 5 bytes leaves "1234".
// vsnprintf then returns 7, the full length, which is no error here, and the caller is not told of
// the cut.
void FormatIntoBuffer(char* buffer, size_t size, const char* format, ...) {
    if (!buffer || size == 0)
        return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // A negative result is an encoding error, after which the content cannot be relied on, so the
    // caller gets an empty string.
    if (n < 0)
        buffer[0] = '\0';
    // Holds the promise of a terminated text whatever the call above left behind; with a size of 1
    // this is the first byte as well.
    buffer[size - 1] = '\0';
}

// Covers 0 and the unbroken run from -1001 to -1022. The next code, -1023, gives "UNKNOWN OR
// CUSTOM GC_ERROR(-1023)".
const char* GCErrorToString(int32_t value) {
    using namespace gc;
    // Built at compile time, so threads share it without a lock or a first-call initialisation.
    static constexpr Name kNames[] = {
        ZK_NAME(GC_ERR_SUCCESS),
        ZK_NAME(GC_ERR_ERROR),
        ZK_NAME(GC_ERR_NOT_INITIALIZED),
        ZK_NAME(GC_ERR_NOT_IMPLEMENTED),
        ZK_NAME(GC_ERR_RESOURCE_IN_USE),
        ZK_NAME(GC_ERR_ACCESS_DENIED),
        ZK_NAME(GC_ERR_INVALID_HANDLE),
        ZK_NAME(GC_ERR_INVALID_ID),
        ZK_NAME(GC_ERR_NO_DATA),
        ZK_NAME(GC_ERR_INVALID_PARAMETER),
        ZK_NAME(GC_ERR_IO),
        ZK_NAME(GC_ERR_TIMEOUT),
        ZK_NAME(GC_ERR_ABORT),
        ZK_NAME(GC_ERR_INVALID_BUFFER),
        ZK_NAME(GC_ERR_NOT_AVAILABLE),
        ZK_NAME(GC_ERR_INVALID_ADDRESS),
        ZK_NAME(GC_ERR_BUFFER_TOO_SMALL),
        ZK_NAME(GC_ERR_INVALID_INDEX),
        ZK_NAME(GC_ERR_PARSING_CHUNK_DATA),
        ZK_NAME(GC_ERR_INVALID_VALUE),
        ZK_NAME(GC_ERR_RESOURCE_EXHAUSTED),
        ZK_NAME(GC_ERR_OUT_OF_MEMORY),
        ZK_NAME(GC_ERR_BUSY),
    };
    // One buffer per thread and function. Two unknown codes passed through this function in a
    // single log call share it, so both would print the text formatted last; unknown values of two
    // different lookups can be combined freely.
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "GC_ERROR");
}

// Has no maker's items: 0 to 13 are named, and 14 gives "UNKNOWN OR CUSTOM INFO_DATATYPE(14)".
const char* GenTLInfoDataTypeToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "INFO_DATATYPE_UNKNOWN"}, {1, "INFO_DATATYPE_STRING"},  {2, "INFO_DATATYPE_STRINGLIST"},
        {3, "INFO_DATATYPE_INT16"},   {4, "INFO_DATATYPE_UINT16"},  {5, "INFO_DATATYPE_INT32"},
        {6, "INFO_DATATYPE_UINT32"},  {7, "INFO_DATATYPE_INT64"},   {8, "INFO_DATATYPE_UINT64"},
        {9, "INFO_DATATYPE_FLOAT64"}, {10, "INFO_DATATYPE_PTR"},    {11, "INFO_DATATYPE_BOOL8"},
        {12, "INFO_DATATYPE_SIZET"},  {13, "INFO_DATATYPE_BUFFER"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "INFO_DATATYPE");
}

// 1000 is the start of the custom range, not a queue operation of its own, so 1001 gives "UNKNOWN
// OR CUSTOM ACQ_QUEUE_TYPE(1001)".
const char* GenTLAcqQueueTypeToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "ACQ_QUEUE_INPUT_TO_OUTPUT"},   {1, "ACQ_QUEUE_OUTPUT_DISCARD"}, {2, "ACQ_QUEUE_ALL_TO_INPUT"},
        {3, "ACQ_QUEUE_UNQUEUED_TO_INPUT"}, {4, "ACQ_QUEUE_ALL_DISCARD"},    {1000, "ACQ_QUEUE_CUSTOM_ID"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "ACQ_QUEUE_TYPE");
}

// 0 to 30 come from the standard, 1000 to 1004 from the maker. The search sees just the number and
// not the producer it belongs to, so the names from 1000 up are meaningful for the maker's
// producers alone. This holds for the other tables with such items too.
const char* GenTLBufferInfoCmdToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "BUFFER_INFO_BASE"},
        {1, "BUFFER_INFO_SIZE"},
        {2, "BUFFER_INFO_USER_PTR"},
        {3, "BUFFER_INFO_TIMESTAMP"},
        {4, "BUFFER_INFO_NEW_DATA"},
        {5, "BUFFER_INFO_IS_QUEUED"},
        {6, "BUFFER_INFO_IS_ACQUIRING"},
        {7, "BUFFER_INFO_IS_INCOMPLETE"},
        {8, "BUFFER_INFO_TLTYPE"},
        {9, "BUFFER_INFO_SIZE_FILLED"},
        {10, "BUFFER_INFO_WIDTH"},
        {11, "BUFFER_INFO_HEIGHT"},
        {12, "BUFFER_INFO_XOFFSET"},
        {13, "BUFFER_INFO_YOFFSET"},
        {14, "BUFFER_INFO_XPADDING"},
        {15, "BUFFER_INFO_YPADDING"},
        {16, "BUFFER_INFO_FRAMEID"},
        {17, "BUFFER_INFO_IMAGEPRESENT"},
        {18, "BUFFER_INFO_IMAGEOFFSET"},
        {19, "BUFFER_INFO_PAYLOADTYPE"},
        {20, "BUFFER_INFO_PIXELFORMAT"},
        {21, "BUFFER_INFO_PIXELFORMAT_NAMESPACE"},
        {22, "BUFFER_INFO_DELIVERED_IMAGEHEIGHT"},
        {23, "BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE"},
        {24, "BUFFER_INFO_CHUNKLAYOUTID"},
        {25, "BUFFER_INFO_FILENAME"},
        {26, "BUFFER_INFO_PIXEL_ENDIANNESS"},
        {27, "BUFFER_INFO_DATA_SIZE"},
        {28, "BUFFER_INFO_TIMESTAMP_NS"},
        {29, "BUFFER_INFO_DATA_LARGER_THAN_BUFFER"},
        {30, "BUFFER_INFO_CONTAINS_CHUNKDATA"},
        {1000, "BUFFER_INFO_FULL"},
        {1001, "BUFFER_INFO_NUM_PACKETS_MISSING"},
        {1002, "BUFFER_INFO_NUM_PACKETS_RECOVERED"},
        {1003, "BUFFER_INFO_NUM_RETRANSMITS_ISSUED"},
        {1004, "BUFFER_INFO_IS_CORRUPT"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "BUFFER_INFO_CMD");
}

// Close to the buffer items in wording but not in numbering: 9 is the horizontal padding here and
// the filled size there, 10 is the source ID here and the width there.
const char* GenTLBufferPartInfoCmdToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "BUFFER_PART_INFO_BASE"},
        {1, "BUFFER_PART_INFO_DATA_SIZE"},
        {2, "BUFFER_PART_INFO_DATA_TYPE"},
        {3, "BUFFER_PART_INFO_DATA_FORMAT"},
        {4, "BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE"},
        {5, "BUFFER_PART_INFO_WIDTH"},
        {6, "BUFFER_PART_INFO_HEIGHT"},
        {7, "BUFFER_PART_INFO_XOFFSET"},
        {8, "BUFFER_PART_INFO_YOFFSET"},
        {9, "BUFFER_PART_INFO_XPADDING"},
        {10, "BUFFER_PART_INFO_SOURCE_ID"},
        {11, "BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT"},
        {1000, "BUFFER_PART_INFO_FULL"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "BUFFER_PART_INFO_CMD");
}

// The maker's numbers have gaps: 1003, 1014, 1015, 1026 and 1027 are not listed and give the
// fallback. Position therefore says nothing about value, as 1004 is the fourteenth entry.
// Addresses exist twice, as text and in another form: 1012 and 1017 for IP, 1013 and 1016 for MAC.
const char* GenTLDeviceInfoCmdToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "DEVICE_INFO_ID"},
        {1, "DEVICE_INFO_VENDOR"},
        {2, "DEVICE_INFO_MODEL"},
        {3, "DEVICE_INFO_TLTYPE"},
        {4, "DEVICE_INFO_DISPLAYNAME"},
        {5, "DEVICE_INFO_ACCESS_STATUS"},
        {6, "DEVICE_INFO_USER_DEFINED_NAME"},
        {7, "DEVICE_INFO_SERIAL_NUMBER"},
        {8, "DEVICE_INFO_VERSION"},
        {9, "DEVICE_INFO_TIMESTAMP_FREQUENCY"},
        {1000, "DEVICE_INFO_MANUFACTURER_SPECIFIC_INFO"},
        {1001, "DEVICE_INFO_GVCP_MESSAGE_TIMEOUT"},
        {1002, "DEVICE_INFO_LOGMSGWRITER_NAME"},
        {1004, "DEVICE_INFO_SUPPORTS_USER_DEFINED_NAME"},
        {1005, "DEVICE_INFO_PERSISTENT_IP_STRING"},
        {1006, "DEVICE_INFO_PERSISTENT_NETMASK_STRING"},
        {1007, "DEVICE_INFO_PERSISTENT_DEFAULT_GATEWAY_STRING"},
        {1008, "DEVICE_INFO_CURRENT_NETMASK_STRING"},
        {1009, "DEVICE_INFO_CURRENT_DEFAULT_GATEWAY_STRING"},
        {1010, "DEVICE_INFO_INTERFACE_COUNT"},
        {1011, "DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE"},
        {1012, "DEVICE_INFO_IP_STRING"},
        {1013, "DEVICE_INFO_MAC_STRING"},
        {1016, "DEVICE_INFO_MAC"},
        {1017, "DEVICE_INFO_IP"},
        {1018, "DEVICE_INFO_SUBNET"},
        {1019, "DEVICE_INFO_GATEWAY"},
        {1020, "DEVICE_INFO_SUPPORTS_IP_LLA"},
        {1021, "DEVICE_INFO_SUPPORTS_IP_DHCP"},
        {1022, "DEVICE_INFO_SUPPORTS_IP_PERSISTENT"},
        {1023, "DEVICE_INFO_CURRENT_IP_LLA"},
        {1024, "DEVICE_INFO_CURRENT_IP_DHCP"},
        {1025, "DEVICE_INFO_CURRENT_IP_PERSISTENT"},
        {1028, "DEVICE_INFO_ADAPTERNAME"},
        {1029, "DEVICE_INFO_PRIMARY_APP_SWITCHOVER_SUPPORTED"},
        {1030, "DEVICE_INFO_PRIMARY_APP_SWITCHOVER_ENABLE"},
        {1031, "DEVICE_INFO_PRIMARY_APP_SWITCHOVER_KEY"},
        {1032, "DEVICE_INFO_FIRMWARE_BOOT_PROGRAMMER_OUTDATED"},
        {1033, "DEVICE_INFO_DO_UPDATE_BOOT_PROGRAMMER"},
        {1034, "DEVICE_INFO_DO_WRITE_BOOT_LOADER_AND_BOOT_PROGRAMMER"},
        {1035, "DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE_MODE"},
        {1036, "DEVICE_INFO_FIRMWARE_VERSION_LATEST"},
        {1037, "DEVICE_INFO_DO_FIRMWARE_UPDATE_DRUMLIN"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "DEVICE_INFO_CMD");
}

// Names what can be asked about an event, not the event itself. Its texts also begin with
// "EVENT_", so a mix-up with GenTLEventTypeToString is hard to spot in a log: 1 is
// EVENT_NUM_IN_QUEUE here and EVENT_NEW_BUFFER there.
const char* GenTLEventInfoCmdToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "EVENT_EVENT_TYPE"}, {1, "EVENT_NUM_IN_QUEUE"},       {2, "EVENT_NUM_FIRED"},
        {3, "EVENT_SIZE_MAX"},   {4, "EVENT_INFO_DATA_SIZE_MAX"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "EVENT_INFO_CMD");
}

// Six kinds of event, 0 to 5, without maker's items; 6 gives "UNKNOWN OR CUSTOM EVENT_TYPE(6)".
const char* GenTLEventTypeToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "EVENT_ERROR"},          {1, "EVENT_NEW_BUFFER"},    {2, "EVENT_FEATURE_INVALIDATE"},
        {3, "EVENT_FEATURE_CHANGE"}, {4, "EVENT_REMOTE_DEVICE"}, {5, "EVENT_MODULE"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "EVENT_TYPE");
}

// Three standard items, then the maker's run from 1000 to 1011 without a gap; 3 to 999 give the
// fallback.
const char* GenTLInterfaceInfoCmdToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "INTERFACE_INFO_ID"},
        {1, "INTERFACE_INFO_DISPLAYNAME"},
        {2, "INTERFACE_INFO_TLTYPE"},
        {1000, "INTERFACE_INFO_MAC_STRING"},
        {1001, "INTERFACE_INFO_MAC"},
        {1002, "INTERFACE_INFO_IP_STRING"},
        {1003, "INTERFACE_INFO_IP"},
        {1004, "INTERFACE_INFO_NETMASK_STRING"},
        {1005, "INTERFACE_INFO_NETMASK"},
        {1006, "INTERFACE_INFO_ADVANCED_DEVICE_DISCOVERY_MODE"},
        {1007, "INTERFACE_INFO_GATEWAY"},
        {1008, "INTERFACE_INFO_NAME"},
        {1009, "INTERFACE_INFO_MTU"},
        {1010, "INTERFACE_INFO_LINK_SPEED"},
        {1011, "INTERFACE_INFO_UNUSED_IP_STRING"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "INTERFACE_INFO_CMD");
}

// Standard items only. Number 12, the last, is the one CreateFeaturesFromXML asks for to connect
// an adapter to its port.
const char* GenTLPortInfoCmdToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "PORT_INFO_ID"},         {1, "PORT_INFO_VENDOR"},      {2, "PORT_INFO_MODEL"},
        {3, "PORT_INFO_TLTYPE"},     {4, "PORT_INFO_MODULE"},      {5, "PORT_INFO_LITTLE_ENDIAN"},
        {6, "PORT_INFO_BIG_ENDIAN"}, {7, "PORT_INFO_ACCESS_READ"}, {8, "PORT_INFO_ACCESS_WRITE"},
        {9, "PORT_INFO_ACCESS_NA"},  {10, "PORT_INFO_ACCESS_NI"},  {11, "PORT_INFO_VERSION"},
        {12, "PORT_INFO_PORTNAME"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "PORT_INFO_CMD");
}

// 0 to 13 are standard and 1000 to 1004 the maker's. STREAM_INFO_NUM_ANNOUNCED (3) and
// STREAM_INFO_NUM_ANNOUNCE_MAX (1002) differ by little in a log line but come from different
// ranges.
const char* GenTLStreamInfoCmdToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "STREAM_INFO_ID"},
        {1, "STREAM_INFO_NUM_DELIVERED"},
        {2, "STREAM_INFO_NUM_UNDERRUN"},
        {3, "STREAM_INFO_NUM_ANNOUNCED"},
        {4, "STREAM_INFO_NUM_QUEUED"},
        {5, "STREAM_INFO_NUM_AWAIT_DELIVERY"},
        {6, "STREAM_INFO_NUM_STARTED"},
        {7, "STREAM_INFO_PAYLOAD_SIZE"},
        {8, "STREAM_INFO_IS_GRABBING"},
        {9, "STREAM_INFO_DEFINES_PAYLOADSIZE"},
        {10, "STREAM_INFO_TLTYPE"},
        {11, "STREAM_INFO_NUM_CHUNKS_MAX"},
        {12, "STREAM_INFO_BUF_ANNOUNCE_MIN"},
        {13, "STREAM_INFO_BUF_ALIGNMENT"},
        {1000, "STREAM_INFO_NUM_PENDING"},
        {1001, "STREAM_INFO_RESEND_PARAMS"},
        {1002, "STREAM_INFO_NUM_ANNOUNCE_MAX"},
        {1003, "STREAM_INFO_SCPS"},
        {1004, "STREAM_INFO_DO_RESET_STATISTICS"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "STREAM_INFO_CMD");
}

// Items of the producer library as a whole: 0 to 10 from the standard, 1000 and 1001 from the
// maker. The standard gives the GenTL version in two items, 9 for the major and 10 for the minor
// part.
const char* GenTLTLInfoCmdToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "TL_INFO_ID"},
        {1, "TL_INFO_VENDOR"},
        {2, "TL_INFO_MODEL"},
        {3, "TL_INFO_VERSION"},
        {4, "TL_INFO_TLTYPE"},
        {5, "TL_INFO_NAME"},
        {6, "TL_INFO_PATHNAME"},
        {7, "TL_INFO_DISPLAYNAME"},
        {8, "TL_INFO_CHAR_ENCODING"},
        {9, "TL_INFO_GENTL_VER_MAJOR"},
        {10, "TL_INFO_GENTL_VER_MINOR"},
        {1000, "TL_INFO_LEGACY_MODE"},
        {1001, "TL_INFO_PRODUCTION_FEATURES_UNLOCKED"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "TL_INFO_CMD");
}

// Ends at 10 and has no maker's items, so 1000 gives "UNKNOWN OR CUSTOM URL_INFO_CMD(1000)".
const char* GenTLURLInfoCmdToString(int32_t value) {
    static constexpr Name kNames[] = {
        {0, "URL_INFO_URL"},
        {1, "URL_INFO_SCHEMA_VER_MAJOR"},
        {2, "URL_INFO_SCHEMA_VER_MINOR"},
        {3, "URL_INFO_FILE_VER_MAJOR"},
        {4, "URL_INFO_FILE_VER_MINOR"},
        {5, "URL_INFO_FILE_VER_SUBMINOR"},
        {6, "URL_INFO_FILE_SHA1_HASH"},
        {7, "URL_INFO_FILE_REGISTER_ADDRESS"},
        {8, "URL_INFO_FILE_SIZE"},
        {9, "URL_INFO_SCHEME"},
        {10, "URL_INFO_FILENAME"},
    };
    thread_local char fallback[kFallbackSize];
    return Find(kNames, value, fallback, "URL_INFO_CMD");
}

} // namespace zk
