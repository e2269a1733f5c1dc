// Loading producers through zk::GenTLProducerAdapter: version tiers, the
// maker's extensions, bad files, the life-cycle calls and their log lines,
// the interface calls and the GVCP time-out scope.
#include "zkGenTL/Consumer/GVCPTimeoutScope.h"
#include "zkGenTL/Consumer/GenTLErrors.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include "GenTLTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using gentltest::CountLines;
using gentltest::OpenedDevice;
using gentltest::Producer;
using gentltest::ProducerPath;

struct TierRow {
    const char* file;
    uint16_t major, minor;
    bool maker;
    bool chunkEntry, parentEntries, partEntries;
    const char* fault;
};

TEST(GenTLProducerAdapter, VersionTiersAndExtensionsOfEveryVariant) {
    const TierRow rows[] = {
        {"zkGenTLProducer.cti", 1, 5, true, true, true, true, "the maker's producer"},
        {"zkSimProducer.cti", 1, 5, false, true, true, true, "a third-party producer has no extensions"},
        {"variants/v1_0/zkSimProducerV10.cti", 1, 0, false, false, false, false, "only the mandatory set"},
        {"variants/v1_1/zkSimProducerV11.cti", 1, 1, false, false, false, false, "tier 1.1"},
        {"variants/v1_3/zkSimProducerV13.cti", 1, 3, false, true, false, false, "tier 1.3"},
        {"variants/v1_4/zkSimProducerV14.cti", 1, 4, false, true, true, false, "tier 1.4"},
        {"variants/maker-v1_3/zkGenTLProducerV13.cti", 1, 3, true, true, false, false, "maker at tier 1.3"},
        {"variants/no-write-stacked/zkSimProducerNoWriteStacked.cti", 1, 0, false, false, false, false,
         "an incomplete tier 1.1 stops the look-up: later entries stay null although exported"},
        {"variants/partial-ext/zkSimProducerPartialExt.cti", 1, 5, false, true, true, true,
         "the two parameter setters alone do not make the maker's producer"},
    };
    for (const TierRow& row : rows) {
        SCOPED_TRACE(row.fault);
        Producer producer(row.file);
        zk::GenTLProducerAdapter& a = producer.Load();
        EXPECT_EQ(a.versionMajor_, row.major);
        EXPECT_EQ(a.versionMinor_, row.minor);
        EXPECT_EQ(a.chunkListSupported_, a.IsVersionAtLeast(1, 3));
        EXPECT_EQ(a.makerExtensionsPresent_, row.maker);
        EXPECT_EQ(a.pDSGetBufferChunkData_ != nullptr, row.chunkEntry);
        EXPECT_EQ(a.pDSGetParentDev_ != nullptr, row.parentEntries);
        EXPECT_EQ(a.pDSGetNumBufferParts_ != nullptr && a.pDSGetBufferPartInfo_ != nullptr, row.partEntries);
        EXPECT_NE(a.TLHandle_, nullptr) << "TLOpen succeeded";
        EXPECT_EQ(a.GetProducerName(), producer.path);
    }
}

TEST(GenTLProducerAdapter, ParameterSettersAreResolvedWithoutMakingTheMakersProducer) {
    Producer producer("variants/partial-ext/zkSimProducerPartialExt.cti");
    zk::GenTLProducerAdapter& a = producer.Load();
    EXPECT_NE(a.pTLIZK_GCSetParam_, nullptr);
    EXPECT_NE(a.pTLIZK_DSSetStreamParam_, nullptr);
    EXPECT_EQ(a.pTLIZK_DevSetParam_, nullptr);
    EXPECT_FALSE(a.makerExtensionsPresent_);
}

TEST(GenTLProducerAdapter, VersionComparisons) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    struct Row {
        uint16_t haveMajor, haveMinor, major, minor;
        bool expected;
    };
    const Row rows[] = {
        {1, 3, 1, 4, false}, {1, 5, 1, 4, true}, {1, 0, 0, 9, true},
        {1, 5, 2, 0, false}, {1, 3, 1, 3, true}, {1, 0, 1, 1, false},
    };
    for (const Row& row : rows) {
        a.versionMajor_ = row.haveMajor;
        a.versionMinor_ = row.haveMinor;
        EXPECT_EQ(a.IsVersionAtLeast(row.major, row.minor), row.expected)
            << row.haveMajor << "." << row.haveMinor << " >= " << row.major << "." << row.minor;
    }
}

TEST(GenTLProducerAdapter, MissingMandatoryExportThrowsBeforeInitialising) {
    Producer producer("variants/missing-export/zkSimProducerBroken.cti");
    try {
        producer.Load();
        FAIL() << "a producer without DSGetBufferInfo was accepted";
    } catch (const zk::EExportedSymbolNotFound& e) {
        EXPECT_EQ(e.getErrorCode(), -2109);
        EXPECT_EQ(e.getMessage(), "The symbol DSGetBufferInfo couldn't be found in " + producer.path);
    }
    EXPECT_EQ(producer.ctl.CallCount("GCInitLib"), 0u) << "nothing is called on a producer that is refused";
    EXPECT_EQ(producer.ctl.CallCount("TLOpen"), 0u);
}

TEST(GenTLProducerAdapter, FilesThatAreNoLibraryAreRefused) {
    const std::string dir = zktest::MakeTempDirectory("notalibrary");
    const std::string text = dir + "/text.cti";
    zktest::WriteFile(text, "this is not a shared object\n");
    const std::string empty = dir + "/empty.cti";
    zktest::WriteFile(empty, "");
    gentltest::LogCapture log;
    for (const std::string& path : {text, empty, dir + "/absent.cti", dir}) {
        try {
            zk::GenTLProducerAdapter adapter(log.writer(), path);
            ADD_FAILURE() << path << " was loaded";
        } catch (const zk::ELibraryNotFound& e) {
            EXPECT_EQ(e.getErrorCode(), -2125);
            EXPECT_EQ(e.getMessage(), "Dynamic Library " + path + " not found on the system");
        }
    }
}

TEST(GenTLProducerAdapter, ProducerLoadedFromTheSearchPathLikeAnyOther) {
    // A link with another name in a folder of the search path is a producer like the original.
    const std::string dir = zktest::MakeTempDirectory("searchpath");
    const std::string link = dir + "/Other.CTI";
    ASSERT_EQ(::symlink(ProducerPath(gentltest::kThirdProducer).c_str(), link.c_str()), 0);
    Producer producer(gentltest::kThirdProducer);
    gentltest::LogCapture log;
    zk::GenTLProducerAdapter adapter(log.writer(), link);
    EXPECT_EQ(adapter.GetProducerName(), link) << "named by the path as given";
    uint32_t count = 0;
    EXPECT_EQ(adapter.GetNumInterfaces(&count), 0);
    EXPECT_EQ(count, 1u);
}

TEST(GenTLProducerAdapter, FailedTLOpenIsLoggedAndTheAdapterLives) {
    Producer producer;
    producer.ctl.Call(producer.ctl.InjectError, "TLOpen", -1010, 1, 0u);
    producer.log.Start();
    zk::GenTLProducerAdapter& a = producer.Load();
    const std::string log = producer.log.Text();
    // '&' of the argument text is replaced, as every character that would break an XML log.
    EXPECT_EQ(log,
              "zk::GenTLProducerAdapter::GenTLProducerAdapter: ERROR while calling pTLOpen_( #TLHandle_ ): "
              "GC_ERR_IO(Last error from producer '" +
                  producer.path + "': TLOpen: error injected by the test control).\n");
    EXPECT_EQ(a.TLHandle_, nullptr);
    uint32_t count = 0;
    EXPECT_NE(a.GetNumInterfaces(&count), 0) << "calls fail at the producer; nothing retries TLOpen";
}

TEST(GenTLProducerAdapter, InitLibInUseLogsOneLineAndStillOpens) {
    Producer producer;
    // Another user of the library in this process initialised it already.
    auto initLib = reinterpret_cast<GenTL::PGCInitLib>(producer.ctl.Symbol("GCInitLib"));
    ASSERT_EQ(initLib(), 0);
    producer.log.Start();
    zk::GenTLProducerAdapter& a = producer.Load();
    const std::string log = producer.log.Text();
    EXPECT_EQ(CountLines(log, "ERROR"), 1u) << log;
    EXPECT_EQ(log.rfind("zk::GenTLProducerAdapter::GenTLProducerAdapter: ERROR while calling pGCInitLib_(): "
                        "GC_ERR_RESOURCE_IN_USE(Last error from producer '" +
                            producer.path + "': ",
                        0),
              0u)
        << log;
    EXPECT_NE(a.TLHandle_, nullptr) << "TLOpen is called after the failed GCInitLib";
}

TEST(GenTLProducerAdapter, DestructionClosesTheTransportLayerAndTheLibrary) {
    Producer producer;
    producer.Load();
    producer.ctl.Call(producer.ctl.ClearLogs);
    producer.Unload();
    EXPECT_EQ(producer.ctl.CallCount("TLClose"), 1u);
    EXPECT_EQ(producer.ctl.CallCount("GCCloseLib"), 1u);
    const std::string calls = producer.ctl.CallLog();
    EXPECT_LT(calls.find("TLClose"), calls.find("GCCloseLib")) << "the transport layer first";
}

TEST(GenTLProducerAdapter, DestructionAfterFailedStartStillCallsBoth) {
    Producer producer;
    producer.ctl.Call(producer.ctl.InjectError, "GCInitLib", -1001, 1, 0u);
    producer.Load();
    producer.ctl.Call(producer.ctl.ClearLogs);
    producer.log.Start();
    producer.Unload();
    EXPECT_EQ(producer.ctl.CallCount("TLClose"), 1u);
    EXPECT_EQ(producer.ctl.CallCount("GCCloseLib"), 1u);
    const std::string log = producer.log.Text();
    EXPECT_NE(
        log.find(
            "zk::GenTLProducerAdapter::~GenTLProducerAdapter: ERROR while calling pTLClose_( TLHandle_ ): "),
        std::string::npos)
        << log;
}

TEST(GenTLProducerAdapter, InterfaceCallsReturnAndLogTheProducersStatus) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    uint32_t count = 0;
    ASSERT_EQ(a.GetNumInterfaces(&count), 0);
    EXPECT_EQ(count, 2u) << "GEV0 and U3V0";
    size_t size = 0;
    ASSERT_EQ(a.GetInterfaceID(0, nullptr, &size), 0);
    std::string id(size, '\0');
    ASSERT_EQ(a.GetInterfaceID(0, id.data(), &size), 0);
    EXPECT_EQ(std::string(id.c_str()), "GEV0");
    GenTL::bool8_t changed = true;
    EXPECT_EQ(a.UpdateInterfaceList(&changed, 0), 0);

    struct Row {
        const char* function;
        int32_t error;
        const char* line;
    };
    const Row rows[] = {
        {"TLGetNumInterfaces", -1011,
         "zk::GenTLProducerAdapter::GetNumInterfaces: ERROR while calling pTLGetNumInterfaces_( TLHandle_, "
         "piNumIfaces ): GC_ERR_TIMEOUT"},
        {"TLGetInterfaceID", -1017,
         "zk::GenTLProducerAdapter::GetInterfaceID: ERROR while calling pTLGetInterfaceID_( TLHandle_, "
         "iIndex, sID, "
         "piSize ): GC_ERR_INVALID_INDEX"},
        {"TLOpenInterface", -1005,
         "zk::GenTLProducerAdapter::OpenInterface: ERROR while calling pTLOpenInterface_( TLHandle_, "
         "sIfaceID, "
         "phIface ): GC_ERR_ACCESS_DENIED"},
        {"TLUpdateInterfaceList", -1022,
         "zk::GenTLProducerAdapter::UpdateInterfaceList: ERROR while calling pTLUpdateInterfaceList_( "
         "TLHandle_, "
         "pbChanged, iTimeout ): GC_ERR_BUSY"},
    };
    for (const Row& row : rows) {
        producer.ctl.Call(producer.ctl.InjectError, row.function, row.error, 1, 0u);
        producer.log.Start();
        GenTL::GC_ERROR rc = 0;
        if (std::strcmp(row.function, "TLGetNumInterfaces") == 0) {
            rc = a.GetNumInterfaces(&count);
        } else if (std::strcmp(row.function, "TLGetInterfaceID") == 0) {
            rc = a.GetInterfaceID(0, nullptr, &size);
        } else if (std::strcmp(row.function, "TLOpenInterface") == 0) {
            GenTL::IF_HANDLE h = nullptr;
            rc = a.OpenInterface("GEV0", &h);
        } else {
            rc = a.UpdateInterfaceList(&changed, 0);
        }
        EXPECT_EQ(rc, row.error) << row.function << ": the status is returned unchanged";
        EXPECT_EQ(producer.log.Text(), std::string(row.line) + "(Last error from producer '" + producer.path +
                                           "': " + row.function + ": error injected by the test control).\n");
    }
}

// A producer's GCGetLastError that misbehaves as the test asks.
struct FakeLastError {
    static inline std::string text;
    static inline size_t reported = 0;
    static inline bool terminate = true;
    static GenTL::GC_ERROR Get(GenTL::GC_ERROR* code, char* buffer, size_t* size) {
        *code = -1010;
        if (!buffer) {
            *size = reported;
            return 0;
        }
        const size_t n = std::min(text.size(), *size);
        std::memcpy(buffer, text.data(), n);
        if (terminate && n < *size)
            buffer[n] = '\0';
        *size = reported;
        return 0;
    }
};

TEST(GenTLProducerAdapter, LastErrorTextIsReadWithinItsBuffer) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    const auto original = a.pGCGetLastError_;
    a.pGCGetLastError_ = &FakeLastError::Get;
    struct Row {
        std::string text;
        size_t reported;
        bool terminate;
        std::string expected;
        const char* fault;
    };
    const Row rows[] = {
        {"io failed", 10, true, "io failed", "a well-behaved producer"},
        {"0123456789", 10, false, "0123456789", "no terminator: read no further than the size"},
        {"abc", 1000, false, "abc", "a size larger than the text: stop at the allocation"},
        {"", 0, true, "previous", "size 0: the text is left as it was"},
    };
    for (const Row& row : rows) {
        FakeLastError::text = row.text;
        FakeLastError::reported = row.reported;
        FakeLastError::terminate = row.terminate;
        std::string text = "previous";
        EXPECT_EQ(a.GetLastProducerError(&text), -1010) << row.fault;
        EXPECT_EQ(text.substr(0, row.expected.size()), row.expected) << row.fault;
        EXPECT_LE(text.size(), std::max<size_t>(row.reported, 8)) << row.fault;
    }
    // Log lines carry no character that would break an XML log.
    FakeLastError::text = "bad \"quote\" & <tag>";
    FakeLastError::reported = FakeLastError::text.size() + 1;
    FakeLastError::terminate = true;
    producer.log.Start();
    a.LogProducerCallError("f", "pX_", "( a > b )", -1011);
    EXPECT_EQ(producer.log.Text(),
              "f: ERROR while calling pX_( a # b ): GC_ERR_TIMEOUT(Last error from producer '" +
                  producer.path + "': bad #quote# # #tag#).\n");
    a.pGCGetLastError_ = original;
}

TEST(GVCPTimeoutScope, ThirdPartyProducerWritesOneLineAndLeavesTheDevice) {
    Producer producer(gentltest::kThirdProducer);
    zk::GenTLProducerAdapter& a = producer.Load();
    OpenedDevice dev(a, "Custom0", gentltest::kThirdCamera);
    producer.ctl.Call(producer.ctl.ClearLogs);
    producer.log.Start();
    { zk::GVCPTimeoutScope scope(5000, &a, dev.device, producer.log.writer()); }
    EXPECT_EQ(producer.log.Text(), "zk::GVCPTimeoutScope::GVCPTimeoutScope: This GenTL producer(" +
                                       producer.path +
                                       ") does not allow to configure the GVCP message timeout.\n");
    EXPECT_EQ(producer.ctl.CallCount("DevGetInfo"), 0u);
}

TEST(GVCPTimeoutScope, MakersProducerRaisesAndRestoresTheValueFoundAtEntry) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    OpenedDevice dev(a, "GEV0", gentltest::kMakerCamera);
    const uint64_t before = producer.ctl.Value(gentltest::kMakerCamera, "GvcpTimeoutMs");
    {
        zk::GVCPTimeoutScope scope(5000, &a, dev.device, producer.log.writer());
        EXPECT_EQ(scope.GetOldTimeout(), before);
        EXPECT_EQ(producer.ctl.Value(gentltest::kMakerCamera, "GvcpTimeoutMs"), 5000u);
    }
    EXPECT_EQ(producer.ctl.Value(gentltest::kMakerCamera, "GvcpTimeoutMs"), before);
}

// A DevGetInfo that writes into its output and fails all the same.
GenTL::GC_ERROR ScribblingDevGetInfo(GenTL::DEV_HANDLE, GenTL::DEVICE_INFO_CMD, GenTL::INFO_DATATYPE*,
                                     void* buffer, size_t* size) {
    if (buffer && size && *size >= 4) {
        const uint32_t garbage = 123456;
        std::memcpy(buffer, &garbage, 4);
    }
    return GenTL::GC_ERR_IO;
}

TEST(GVCPTimeoutScope, UnreadableTimeoutRestoresTheDefault) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    OpenedDevice dev(a, "GEV0", gentltest::kMakerCamera);
    const auto original = a.pDevGetInfo_;
    a.pDevGetInfo_ = &ScribblingDevGetInfo;
    producer.log.Start();
    {
        zk::GVCPTimeoutScope scope(5000, &a, dev.device, producer.log.writer());
        EXPECT_EQ(scope.GetOldTimeout(), 200u) << "what a failing producer wrote is not used";
    }
    a.pDevGetInfo_ = original;
    EXPECT_EQ(producer.ctl.Value(gentltest::kMakerCamera, "GvcpTimeoutMs"), 200u);
    const std::string log = producer.log.Text();
    EXPECT_NE(
        log.find("zk::GVCPTimeoutScope::GVCPTimeoutScope: ERROR while calling pDevGetInfo_( hDev_, "
                 "GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, #dataType, #oldTimeout_, #bufSize ): GC_ERR_IO"),
        std::string::npos)
        << "'&' in the argument text is replaced: " << log;
}

TEST(GVCPTimeoutScope, FailedSetAndRestoreAreLoggedNotThrown) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    OpenedDevice dev(a, "GEV0", gentltest::kMakerCamera);
    producer.ctl.Call(producer.ctl.InjectError, "TLIZK_DevSetParam", -1010, 2, 0u);
    producer.log.Start();
    EXPECT_NO_THROW({ zk::GVCPTimeoutScope scope(5000, &a, dev.device, producer.log.writer()); });
    const std::string log = producer.log.Text();
    EXPECT_EQ(CountLines(log, "ERROR while calling pTLIZK_DevSetParam_"), 2u) << log;
    EXPECT_EQ(CountLines(log, "zk::GVCPTimeoutScope::~GVCPTimeoutScope"), 1u) << log;
}

} // namespace
