// Checks of our GenTL declarations: the layouts producers and consumers share
// byte for byte, and the numbers most easily mistyped when the standard's
// tables are written down.
#include "gentl/GenTL.h"
#include "gentl/GenTLExtensions.h"

#include <gtest/gtest.h>

#include <cstddef>

using namespace GenTL;

// Defined in the C file of these tests. The declaration is repeated here by hand, so a change of
// its parameters has to be made in both places; C linkage means the linker would not notice a
// mismatch.
extern "C" int zk_gentl_header_c_sizes(size_t* sizes, size_t count);

// Layouts: a wrong packing or field order corrupts every exchange with a
// producer, so these are checked when the test compiles.
static_assert(sizeof(bool8_t) == 1);
// Two pointers and nothing else: 16 bytes in a 64-bit build, 8 in a 32-bit one.
static_assert(sizeof(EVENT_NEW_BUFFER_DATA) == 2 * sizeof(void*));
// On a 64-bit build this is 8 + 8 + 8 = 24. The sum leaves no room for padding, so the entries of
// an array lie directly behind one another.
static_assert(sizeof(PORT_REGISTER_STACK_ENTRY) == 8 + sizeof(void*) + sizeof(size_t));
static_assert(offsetof(PORT_REGISTER_STACK_ENTRY, pBuffer) == 8);
// The expected size is built from ptrdiff_t and size_t because both follow the pointer width: 24
// bytes on 64-bit, 16 on 32-bit.
static_assert(sizeof(SINGLE_CHUNK_DATA) == 8 + sizeof(ptrdiff_t) + sizeof(size_t));
// Together with the size above this makes ChunkLength the last member, behind the 8-byte start and
// an offset of type ptrdiff_t.
static_assert(offsetof(SINGLE_CHUNK_DATA, ChunkLength) == 8 + sizeof(ptrdiff_t));
static_assert(offsetof(DS_BUFFER_INFO_STACKED, pBuffer) == 8);
// Here the result comes after the buffer pointer and its size, at 24 on a 64-bit build.
static_assert(offsetof(DS_BUFFER_INFO_STACKED, iResult) == 8 + sizeof(void*) + sizeof(size_t));
// In the part variant the result comes before the buffer pointer, the reverse of
// DS_BUFFER_INFO_STACKED. Code that treated the two structs alike would write a result over a
// pointer.
static_assert(offsetof(DS_BUFFER_PART_INFO_STACKED, iResult) == 8);
static_assert(offsetof(DS_BUFFER_PART_INFO_STACKED, pBuffer) == 16);

// The size constants are separate definitions from the structs, so adding a field without raising
// its constant stops the build here.
static_assert(sizeof(ZK_BUFFER_INFO_FULL) == ZK_BUFFER_INFO_FULL_SIZE);
static_assert(sizeof(ZK_BUFFER_PART_INFO_FULL) == ZK_BUFFER_PART_INFO_FULL_SIZE);

namespace {

// One row of a layout table. The field name serves as the failure message, since the loop over the
// rows could not otherwise tell which row was wrong.
struct Offset {
    const char* field;
    size_t actual;
    size_t expected;
};

// The BUFFER_INFO_FULL block is the first 216 bytes of the driver's buffer
// record: each row is a field whose offset the driver reads directly.
TEST(GenTLExtensions, BufferInfoFullOffsets) {
    // The expected offsets are written as plain numbers, so they do not follow the struct when it
    // changes. Gaps are part of the layout: noNewData and timedOut are neighbouring bytes at 16
    // and 17, yet frameID starts at 24, and containsChunkData at 185 is followed by dataSize at
    // 192. Putting a flag into such a gap leaves later offsets alone, while a new 8-byte field in
    // the middle moves everything behind it.
    const Offset rows[] = {
        {"isIncomplete", offsetof(ZK_BUFFER_INFO_FULL, isIncomplete), 0},
        {"sizeFilled", offsetof(ZK_BUFFER_INFO_FULL, sizeFilled), 8},
        {"noNewData", offsetof(ZK_BUFFER_INFO_FULL, noNewData), 16},
        {"timedOut", offsetof(ZK_BUFFER_INFO_FULL, timedOut), 17},
        {"frameID", offsetof(ZK_BUFFER_INFO_FULL, frameID), 24},
        {"numPacketsMissing", offsetof(ZK_BUFFER_INFO_FULL, numPacketsMissing), 32},
        {"numPacketsRecovered", offsetof(ZK_BUFFER_INFO_FULL, numPacketsRecovered), 40},
        {"numResendRequests", offsetof(ZK_BUFFER_INFO_FULL, numResendRequests), 48},
        {"packetPayloadSize", offsetof(ZK_BUFFER_INFO_FULL, packetPayloadSize), 56},
        {"pixelFormatNamespace", offsetof(ZK_BUFFER_INFO_FULL, pixelFormatNamespace), 64},
        {"pixelFormat", offsetof(ZK_BUFFER_INFO_FULL, pixelFormat), 72},
        {"timestamp", offsetof(ZK_BUFFER_INFO_FULL, timestamp), 80},
        {"payloadType", offsetof(ZK_BUFFER_INFO_FULL, payloadType), 88},
        {"xOffset", offsetof(ZK_BUFFER_INFO_FULL, xOffset), 96},
        {"yOffset", offsetof(ZK_BUFFER_INFO_FULL, yOffset), 104},
        {"width", offsetof(ZK_BUFFER_INFO_FULL, width), 112},
        {"height", offsetof(ZK_BUFFER_INFO_FULL, height), 120},
        {"xPadding", offsetof(ZK_BUFFER_INFO_FULL, xPadding), 128},
        {"yPadding", offsetof(ZK_BUFFER_INFO_FULL, yPadding), 136},
        {"userPointer", offsetof(ZK_BUFFER_INFO_FULL, userPointer), 144},
        {"base", offsetof(ZK_BUFFER_INFO_FULL, base), 152},
        {"imageOffset", offsetof(ZK_BUFFER_INFO_FULL, imageOffset), 160},
        {"frameCorrupt", offsetof(ZK_BUFFER_INFO_FULL, frameCorrupt), 168},
        {"deliveredChunkPayloadSize", offsetof(ZK_BUFFER_INFO_FULL, deliveredChunkPayloadSize), 176},
        {"bufferTooSmall", offsetof(ZK_BUFFER_INFO_FULL, bufferTooSmall), 184},
        {"containsChunkData", offsetof(ZK_BUFFER_INFO_FULL, containsChunkData), 185},
        {"dataSize", offsetof(ZK_BUFFER_INFO_FULL, dataSize), 192},
        {"imagePresent", offsetof(ZK_BUFFER_INFO_FULL, imagePresent), 200},
        {"chunkLayoutID", offsetof(ZK_BUFFER_INFO_FULL, chunkLayoutID), 208},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run lists every field
    // that moved. An inserted field shows up as a run of failures that starts at the place of the
    // insertion.
    for (const Offset& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.field;
}

// The part block is the standard part items 0 to 11 in order, 8 bytes each.
TEST(GenTLExtensions, BufferPartInfoFullFollowsItemOrder) {
    // The expected offset is computed from the item number, so this test ties the struct to the
    // enumeration: deliveredImageHeight is item 11 and must lie at 8 * 11 = 88. It fails if either
    // side is reordered alone. If both were changed in step it would still pass, and that is why
    // the last item's number is also checked on its own in NumbersMatchTheStandard.
    const Offset rows[] = {
        {"base", offsetof(ZK_BUFFER_PART_INFO_FULL, base), 8 * BUFFER_PART_INFO_BASE},
        {"dataSize", offsetof(ZK_BUFFER_PART_INFO_FULL, dataSize), 8 * BUFFER_PART_INFO_DATA_SIZE},
        {"dataType", offsetof(ZK_BUFFER_PART_INFO_FULL, dataType), 8 * BUFFER_PART_INFO_DATA_TYPE},
        {"dataFormat", offsetof(ZK_BUFFER_PART_INFO_FULL, dataFormat), 8 * BUFFER_PART_INFO_DATA_FORMAT},
        {"dataFormatNamespace", offsetof(ZK_BUFFER_PART_INFO_FULL, dataFormatNamespace),
         8 * BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE},
        {"width", offsetof(ZK_BUFFER_PART_INFO_FULL, width), 8 * BUFFER_PART_INFO_WIDTH},
        {"height", offsetof(ZK_BUFFER_PART_INFO_FULL, height), 8 * BUFFER_PART_INFO_HEIGHT},
        {"xOffset", offsetof(ZK_BUFFER_PART_INFO_FULL, xOffset), 8 * BUFFER_PART_INFO_XOFFSET},
        {"yOffset", offsetof(ZK_BUFFER_PART_INFO_FULL, yOffset), 8 * BUFFER_PART_INFO_YOFFSET},
        {"xPadding", offsetof(ZK_BUFFER_PART_INFO_FULL, xPadding), 8 * BUFFER_PART_INFO_XPADDING},
        {"sourceID", offsetof(ZK_BUFFER_PART_INFO_FULL, sourceID), 8 * BUFFER_PART_INFO_SOURCE_ID},
        {"deliveredImageHeight", offsetof(ZK_BUFFER_PART_INFO_FULL, deliveredImageHeight),
         8 * BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT},
    };
    for (const Offset& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.field;
}

// One row of the number table. long long is wide enough for the negative error codes as well as
// the enumerators, so constants of different enumeration types fit in one array.
struct Value {
    const char* name;
    long long actual;
    long long expected;
};

// A second transcription of the standard's numbers, for the values whose
// position in their list is easy to get wrong (gaps, version additions, the
// ends of the lists) and the maker's items the driver passes by number.
TEST(GenTLHeader, NumbersMatchTheStandard) {
    // The right-hand numbers must stay literals; taking them from the header would make the
    // comparison prove nothing. Numbers are unique only within their own list: 1001 belongs to a
    // TL_INFO and a DEVICE_INFO item, and 1004 to a STREAM_INFO and a BUFFER_INFO item. A repeated
    // number in this table is therefore no sign of a mistake.
    const Value rows[] = {
        {"GC_ERR_NOT_INITIALIZED", GC_ERR_NOT_INITIALIZED, -1002},
        {"GC_ERR_ABORT", GC_ERR_ABORT, -1012},
        {"GC_ERR_INVALID_ADDRESS", GC_ERR_INVALID_ADDRESS, -1015},
        {"GC_ERR_BUFFER_TOO_SMALL", GC_ERR_BUFFER_TOO_SMALL, -1016},
        {"GC_ERR_BUSY", GC_ERR_BUSY, -1022},
        {"GC_ERR_AMBIGUOUS", GC_ERR_AMBIGUOUS, -1023},
        {"GC_ERR_CUSTOM_ID", GC_ERR_CUSTOM_ID, -10000},
        {"INFO_DATATYPE_BOOL8", INFO_DATATYPE_BOOL8, 11},
        {"INFO_DATATYPE_SIZET", INFO_DATATYPE_SIZET, 12},
        {"INFO_DATATYPE_BUFFER", INFO_DATATYPE_BUFFER, 13},
        {"INFO_DATATYPE_PTRDIFF", INFO_DATATYPE_PTRDIFF, 14},
        {"TL_INFO_CHAR_ENCODING", TL_INFO_CHAR_ENCODING, 8},
        {"TL_INFO_GENTL_VER_MINOR", TL_INFO_GENTL_VER_MINOR, 10},
        {"DEVICE_ACCESS_EXCLUSIVE", DEVICE_ACCESS_EXCLUSIVE, 4},
        {"DEVICE_ACCESS_STATUS_OPEN_READONLY", DEVICE_ACCESS_STATUS_OPEN_READONLY, 6},
        {"DEVICE_INFO_ACCESS_STATUS", DEVICE_INFO_ACCESS_STATUS, 5},
        {"DEVICE_INFO_TIMESTAMP_FREQUENCY", DEVICE_INFO_TIMESTAMP_FREQUENCY, 9},
        {"ACQ_STOP_FLAGS_KILL", ACQ_STOP_FLAGS_KILL, 1},
        {"ACQ_QUEUE_UNQUEUED_TO_INPUT", ACQ_QUEUE_UNQUEUED_TO_INPUT, 3},
        {"ACQ_QUEUE_ALL_DISCARD", ACQ_QUEUE_ALL_DISCARD, 4},
        {"STREAM_INFO_DEFINES_PAYLOADSIZE", STREAM_INFO_DEFINES_PAYLOADSIZE, 9},
        {"STREAM_INFO_BUF_ALIGNMENT", STREAM_INFO_BUF_ALIGNMENT, 13},
        {"BUFFER_INFO_SIZE_FILLED", BUFFER_INFO_SIZE_FILLED, 9},
        {"BUFFER_INFO_FRAMEID", BUFFER_INFO_FRAMEID, 16},
        {"BUFFER_INFO_PIXELFORMAT_NAMESPACE", BUFFER_INFO_PIXELFORMAT_NAMESPACE, 21},
        {"BUFFER_INFO_CHUNKLAYOUTID", BUFFER_INFO_CHUNKLAYOUTID, 24},
        {"BUFFER_INFO_TIMESTAMP_NS", BUFFER_INFO_TIMESTAMP_NS, 28},
        {"BUFFER_INFO_CONTAINS_CHUNKDATA", BUFFER_INFO_CONTAINS_CHUNKDATA, 30},
        {"BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT", BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT, 11},
        {"PAYLOAD_TYPE_CHUNK_DATA", PAYLOAD_TYPE_CHUNK_DATA, 4},
        {"PAYLOAD_TYPE_JPEG", PAYLOAD_TYPE_JPEG, 5},
        {"PAYLOAD_TYPE_CHUNK_ONLY", PAYLOAD_TYPE_CHUNK_ONLY, 8},
        {"PAYLOAD_TYPE_MULTI_PART", PAYLOAD_TYPE_MULTI_PART, 10},
        {"PIXELFORMAT_NAMESPACE_PFNC_32BIT", PIXELFORMAT_NAMESPACE_PFNC_32BIT, 4},
        {"PART_DATATYPE_CONFIDENCE_MAP", PART_DATATYPE_CONFIDENCE_MAP, 9},
        {"PORT_INFO_ACCESS_NI", PORT_INFO_ACCESS_NI, 10},
        {"PORT_INFO_PORTNAME", PORT_INFO_PORTNAME, 12},
        {"URL_INFO_FILE_SHA1_HASH", URL_INFO_FILE_SHA1_HASH, 6},
        {"URL_INFO_FILENAME", URL_INFO_FILENAME, 10},
        {"URL_SCHEME_FILE", URL_SCHEME_FILE, 2},
        {"EVENT_REMOTE_DEVICE", EVENT_REMOTE_DEVICE, 4},
        {"EVENT_MODULE", EVENT_MODULE, 5},
        {"EVENT_INFO_DATA_SIZE_MAX", EVENT_INFO_DATA_SIZE_MAX, 4},
        {"EVENT_DATA_NUMID", EVENT_DATA_NUMID, 2},
        {"TL_INFO_LEGACY_MODE", TL_INFO_LEGACY_MODE, 1000},
        {"TL_INFO_PRODUCTION_FEATURES_UNLOCKED", TL_INFO_PRODUCTION_FEATURES_UNLOCKED, 1001},
        {"INTERFACE_INFO_UNUSED_IP_STRING", INTERFACE_INFO_UNUSED_IP_STRING, 1011},
        {"DEVICE_INFO_GVCP_MESSAGE_TIMEOUT", DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, 1001},
        {"DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE", DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE, 1011},
        {"DEVICE_INFO_MAC", DEVICE_INFO_MAC, 1016},
        {"DEVICE_INFO_ADAPTERNAME", DEVICE_INFO_ADAPTERNAME, 1028},
        {"DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE_MODE", DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE_MODE, 1035},
        {"DEVICE_INFO_DO_FIRMWARE_UPDATE_DRUMLIN", DEVICE_INFO_DO_FIRMWARE_UPDATE_DRUMLIN, 1037},
        {"STREAM_INFO_NUM_ANNOUNCE_MAX", STREAM_INFO_NUM_ANNOUNCE_MAX, 1002},
        {"STREAM_INFO_DO_RESET_STATISTICS", STREAM_INFO_DO_RESET_STATISTICS, 1004},
        {"BUFFER_INFO_IS_CORRUPT", BUFFER_INFO_IS_CORRUPT, 1004},
        {"BUFFER_PART_INFO_FULL", BUFFER_PART_INFO_FULL, 1000},
    };
    for (const Value& row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.name;
    // Checked apart from the table because the largest unsigned 64-bit value does not fit into the
    // signed long long of a row.
    EXPECT_EQ(GENTL_INFINITE, ~0ull);
    EXPECT_EQ(GC_GENTL_HEADER_VERSION, 0x01060000);
}

// The header compiles as C with the same layouts (a C producer or consumer
// sees the same bytes).
TEST(GenTLHeader, CAndCppAgreeOnLayouts) {
    // Six entries, one for each size the C function reports. If its list grows, this array, the
    // count passed below and the comparisons have to grow with it.
    size_t sizes[6] = {};
    // ASSERT ends the test here on a short answer, because the comparisons below would otherwise
    // read entries that are still zero and blame the layouts.
    ASSERT_EQ(zk_gentl_header_c_sizes(sizes, 6), 6);
    // The indexes follow the order of the array inside zk_gentl_header_c_sizes. Both sides use
    // sizeof of the same type name, one compiled as C and the other as C++.
    EXPECT_EQ(sizes[0], sizeof(ZK_BUFFER_INFO_FULL));
    EXPECT_EQ(sizes[1], sizeof(ZK_BUFFER_PART_INFO_FULL));
    EXPECT_EQ(sizes[2], sizeof(SINGLE_CHUNK_DATA));
    EXPECT_EQ(sizes[3], sizeof(DS_BUFFER_INFO_STACKED));
    EXPECT_EQ(sizes[4], sizeof(DS_BUFFER_PART_INFO_STACKED));
    // The C++ side is already pinned to one byte at compile time, so this extends the same promise
    // to C.
    EXPECT_EQ(sizes[5], sizeof(bool8_t));
}

} // namespace
