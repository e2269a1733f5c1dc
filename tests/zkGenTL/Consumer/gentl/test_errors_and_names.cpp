// The GenTL error family, the translation to the driver's codes, the names
// of GenTL values and the producer search path.
#include "zkGenTL/Consumer/GenTLErrors.h"
#include "zkGenTL/Consumer/GenTLNames.h"
#include "zkGenTL/Consumer/GenTLProducerPaths.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

template <class E>
void ExpectLeaf(int32_t code) {
    try {
        zk::ThrowGenTLException("text", code);
        ADD_FAILURE() << code << " did not throw";
    } catch (const E& e) {
        EXPECT_EQ(e.getErrorCode(), code) << "the leaf keeps the GenTL code, not a driver code";
        EXPECT_EQ(e.getMessage(), "text");
        EXPECT_EQ(typeid(e), typeid(E)) << code;
    }
}

TEST(GenTLErrors, EveryGenTLCodeThrowsItsOwnLeaf) {
    ExpectLeaf<zk::ETLGeneralError>(-1001);
    ExpectLeaf<zk::ETLModuleNotInitialised>(-1002);
    ExpectLeaf<zk::ETLNotImplemented>(-1003);
    ExpectLeaf<zk::ETLResourceAlreadyInUse>(-1004);
    ExpectLeaf<zk::ETLAccessDenied>(-1005);
    ExpectLeaf<zk::ETLInvalidHandle>(-1006);
    ExpectLeaf<zk::ETLInvalidID>(-1007);
    ExpectLeaf<zk::ETLNoData>(-1008);
    ExpectLeaf<zk::ETLInvalidParameter>(-1009);
    ExpectLeaf<zk::ETLIOError>(-1010);
    ExpectLeaf<zk::ETLTimeout>(-1011);
    ExpectLeaf<zk::ETLOperationAborted>(-1012);
    ExpectLeaf<zk::ETLInvalidBuffer>(-1013);
    ExpectLeaf<zk::ETLResourceOrDataNotAvailable>(-1014);
    ExpectLeaf<zk::ETLInvalidAddress>(-1015);
    ExpectLeaf<zk::ETLBufferTooSmall>(-1016);
    ExpectLeaf<zk::ETLInvalidIndex>(-1017);
    ExpectLeaf<zk::ETLParsingChunkData>(-1018);
    ExpectLeaf<zk::ETLInvalidValue>(-1019);
    ExpectLeaf<zk::ETLResourceExhausted>(-1020);
    ExpectLeaf<zk::ETLOutOfMemory>(-1021);
    ExpectLeaf<zk::ETLBusy>(-1022);
}

TEST(GenTLErrors, OtherCodesThrowTheBaseAndSuccessReturns) {
    EXPECT_NO_THROW(zk::ThrowGenTLException("fine", 0));
    // GC_ERR_AMBIGUOUS, a positive value and a custom code: no leaf of their own.
    for (const int32_t code : {-1023, 7, -10000, -1000}) {
        try {
            zk::ThrowGenTLException("m", code);
            ADD_FAILURE() << code;
        } catch (const zk::ETransportLayer& e) {
            EXPECT_EQ(typeid(e), typeid(zk::ETransportLayer)) << code;
            EXPECT_EQ(e.getErrorCode(), code);
        }
    }
    // Every leaf is an ETransportLayer and so a zk::Ezk.
    EXPECT_THROW(zk::ThrowGenTLException("m", -1016), zk::Ezk);
}

TEST(GenTLErrors, TranslationToDriverCodes) {
    struct Row {
        int32_t gentl;
        int32_t driver;
        const char* fault;
    };
    const Row rows[] = {
        {0, 0, "success must stay success"},
        {5, 5, "positive values pass unchanged"},
        {-1001, -2124, "GC_ERR_ERROR"},
        {-1002, -2104, "GC_ERR_NOT_INITIALIZED"},
        {-1003, -2126, "GC_ERR_NOT_IMPLEMENTED"},
        {-1004, -2102, "GC_ERR_RESOURCE_IN_USE"},
        {-1005, -2140, "GC_ERR_ACCESS_DENIED"},
        {-1006, -2108, "GC_ERR_INVALID_HANDLE"},
        {-1007, -2108, "GC_ERR_INVALID_ID"},
        {-1008, -2124, "GC_ERR_NO_DATA shares GC_ERR_ERROR's code"},
        {-1009, -2108, "GC_ERR_INVALID_PARAMETER"},
        {-1010, -2136, "GC_ERR_IO"},
        {-1011, -2134, "GC_ERR_TIMEOUT"},
        {-1012, -2135, "GC_ERR_ABORT"},
        {-1013, -2138, "GC_ERR_INVALID_BUFFER"},
        {-1014, -2127, "GC_ERR_NOT_AVAILABLE"},
        {-1015, -2112, "GC_ERR_INVALID_ADDRESS"},
        {-1016, -2123, "GC_ERR_BUFFER_TOO_SMALL"},
        {-1017, -2014, "GC_ERR_INVALID_INDEX gives the store's -2014, not -2114"},
        {-1018, -2138, "GC_ERR_PARSING_CHUNK_DATA"},
        {-1019, -2112, "GC_ERR_INVALID_VALUE"},
        {-1020, -2147, "GC_ERR_RESOURCE_EXHAUSTED"},
        {-1021, -2147, "GC_ERR_OUT_OF_MEMORY"},
        {-1022, -2146, "GC_ERR_BUSY, the last of the table"},
        {-1023, -1023, "GC_ERR_AMBIGUOUS is outside the table"},
        {-1000, -1000, "just above the table"},
        {-10000, -10000, "custom codes pass unchanged"},
        {-2124, -2124, "a driver code is not translated again"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(zk::TranslateGenTLError(row.gentl), row.driver) << row.fault;
}

TEST(GenTLErrors, LoadingErrorsCarryTheirCodeAndText) {
    const zk::ELibraryNotFound notFound("/x/y.cti");
    EXPECT_EQ(notFound.getErrorCode(), -2125);
    EXPECT_EQ(notFound.getMessage(), "Dynamic Library /x/y.cti not found on the system");
    const zk::EExportedSymbolNotFound missing("DSGetBufferInfo", "/x/y.cti");
    EXPECT_EQ(missing.getErrorCode(), -2109);
    EXPECT_EQ(missing.getMessage(), "The symbol DSGetBufferInfo couldn't be found in /x/y.cti");
    const zk::EDriver& asDriver = missing; // both belong to the driver family
    EXPECT_EQ(asDriver.getErrorCode(), -2109);
}

TEST(GenTLNames, KnownValuesAndFallbacks) {
    struct Row {
        const char* (*function)(int32_t);
        int32_t value;
        const char* text;
    };
    const Row rows[] = {
        {zk::GCErrorToString, 0, "GC_ERR_SUCCESS"},
        {zk::GCErrorToString, -1011, "GC_ERR_TIMEOUT"},
        {zk::GCErrorToString, -1022, "GC_ERR_BUSY"},
        {zk::GCErrorToString, -1023, "UNKNOWN OR CUSTOM GC_ERROR(-1023)"},
        {zk::GCErrorToString, 1, "UNKNOWN OR CUSTOM GC_ERROR(1)"},
        {zk::GCErrorToString, -10000, "UNKNOWN OR CUSTOM GC_ERROR(-10000)"},
        {zk::GenTLInfoDataTypeToString, 13, "INFO_DATATYPE_BUFFER"},
        {zk::GenTLInfoDataTypeToString, 14, "UNKNOWN OR CUSTOM INFO_DATATYPE(14)"},
        {zk::GenTLAcqQueueTypeToString, 4, "ACQ_QUEUE_ALL_DISCARD"},
        {zk::GenTLAcqQueueTypeToString, 1000, "ACQ_QUEUE_CUSTOM_ID"},
        {zk::GenTLAcqQueueTypeToString, 5, "UNKNOWN OR CUSTOM ACQ_QUEUE_TYPE(5)"},
        {zk::GenTLBufferInfoCmdToString, 30, "BUFFER_INFO_CONTAINS_CHUNKDATA"},
        {zk::GenTLBufferInfoCmdToString, 31, "UNKNOWN OR CUSTOM BUFFER_INFO_CMD(31)"},
        {zk::GenTLBufferInfoCmdToString, 1000, "BUFFER_INFO_FULL"},
        {zk::GenTLBufferInfoCmdToString, 1004, "BUFFER_INFO_IS_CORRUPT"},
        {zk::GenTLBufferPartInfoCmdToString, 11, "BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT"},
        {zk::GenTLBufferPartInfoCmdToString, 12, "UNKNOWN OR CUSTOM BUFFER_PART_INFO_CMD(12)"},
        {zk::GenTLBufferPartInfoCmdToString, 1000, "BUFFER_PART_INFO_FULL"},
        {zk::GenTLDeviceInfoCmdToString, 9, "DEVICE_INFO_TIMESTAMP_FREQUENCY"},
        {zk::GenTLDeviceInfoCmdToString, 1001, "DEVICE_INFO_GVCP_MESSAGE_TIMEOUT"},
        {zk::GenTLDeviceInfoCmdToString, 1002, "DEVICE_INFO_LOGMSGWRITER_NAME"},
        {zk::GenTLDeviceInfoCmdToString, 1003, "UNKNOWN OR CUSTOM DEVICE_INFO_CMD(1003)"},
        {zk::GenTLDeviceInfoCmdToString, 1004, "DEVICE_INFO_SUPPORTS_USER_DEFINED_NAME"},
        {zk::GenTLDeviceInfoCmdToString, 1014, "UNKNOWN OR CUSTOM DEVICE_INFO_CMD(1014)"},
        {zk::GenTLDeviceInfoCmdToString, 1027, "UNKNOWN OR CUSTOM DEVICE_INFO_CMD(1027)"},
        {zk::GenTLDeviceInfoCmdToString, 1037, "DEVICE_INFO_DO_FIRMWARE_UPDATE_DRUMLIN"},
        {zk::GenTLEventInfoCmdToString, 4, "EVENT_INFO_DATA_SIZE_MAX"},
        {zk::GenTLEventInfoCmdToString, 5, "UNKNOWN OR CUSTOM EVENT_INFO_CMD(5)"},
        {zk::GenTLEventTypeToString, 1, "EVENT_NEW_BUFFER"},
        {zk::GenTLEventTypeToString, 5, "EVENT_MODULE"},
        {zk::GenTLEventTypeToString, 6, "UNKNOWN OR CUSTOM EVENT_TYPE(6)"},
        {zk::GenTLInterfaceInfoCmdToString, 2, "INTERFACE_INFO_TLTYPE"},
        {zk::GenTLInterfaceInfoCmdToString, 1011, "INTERFACE_INFO_UNUSED_IP_STRING"},
        {zk::GenTLInterfaceInfoCmdToString, 3, "UNKNOWN OR CUSTOM INTERFACE_INFO_CMD(3)"},
        {zk::GenTLPortInfoCmdToString, 12, "PORT_INFO_PORTNAME"},
        {zk::GenTLPortInfoCmdToString, 13, "UNKNOWN OR CUSTOM PORT_INFO_CMD(13)"},
        {zk::GenTLStreamInfoCmdToString, 13, "STREAM_INFO_BUF_ALIGNMENT"},
        {zk::GenTLStreamInfoCmdToString, 14, "UNKNOWN OR CUSTOM STREAM_INFO_CMD(14)"},
        {zk::GenTLStreamInfoCmdToString, 1004, "STREAM_INFO_DO_RESET_STATISTICS"},
        {zk::GenTLTLInfoCmdToString, 10, "TL_INFO_GENTL_VER_MINOR"},
        {zk::GenTLTLInfoCmdToString, 1001, "TL_INFO_PRODUCTION_FEATURES_UNLOCKED"},
        {zk::GenTLTLInfoCmdToString, 1002, "UNKNOWN OR CUSTOM TL_INFO_CMD(1002)"},
        {zk::GenTLURLInfoCmdToString, 10, "URL_INFO_FILENAME"},
        {zk::GenTLURLInfoCmdToString, -1, "UNKNOWN OR CUSTOM URL_INFO_CMD(-1)"},
    };
    for (const Row& row : rows)
        EXPECT_STREQ(row.function(row.value), row.text) << row.value;
}

TEST(GenTLNames, FallbackTextsStayWithinTheirBuffer) {
    // The longest fallback with the longest number must still be terminated
    // within 64 bytes.
    const char* text = zk::GenTLBufferPartInfoCmdToString(-2147483647 - 1);
    EXPECT_STREQ(text, "UNKNOWN OR CUSTOM BUFFER_PART_INFO_CMD(-2147483648)");
    EXPECT_LT(std::strlen(text), 64u);
    char small[8];
    zk::FormatIntoBuffer(small, sizeof small, "%s", "much longer than eight");
    EXPECT_STREQ(small, "much lo") << "cut off and terminated";
}

TEST(GenTLProducerPaths, SplitsAtBothSeparatorsWithoutEmptyFolders) {
    struct Row {
        const char* value;
        std::vector<std::string> folders;
        const char* fault;
    };
    const Row rows[] = {
        {";;/a/b;;/c d;", {"/a/b", "/c d"}, "leading, doubled and trailing ';' give no empty folder"},
        {"/x:/y;/z", {"/x", "/y", "/z"}, "':' separates on this system too"},
        {" /spaced ", {" /spaced "}, "folders are not trimmed"},
        {";:;", {}, "separators only"},
    };
    for (const Row& row : rows) {
        zktest::ScopedEnv env("GENICAM_GENTL64_PATH", row.value);
        std::vector<std::string> folders{"stale"};
        EXPECT_EQ(zk::GetGenTLProducerPaths(folders), row.folders.size()) << row.fault;
        EXPECT_EQ(folders, row.folders) << row.fault;
    }
}

TEST(GenTLProducerPaths, UnsetVariableGivesNoFolders) {
    zktest::ScopedEnv env("GENICAM_GENTL64_PATH", "");
    ::unsetenv("GENICAM_GENTL64_PATH");
    std::vector<std::string> folders{"stale"};
    EXPECT_EQ(zk::GetGenTLProducerPaths(folders), 0u);
    EXPECT_TRUE(folders.empty()) << "the vector is cleared";
}

} // namespace
