// Which functions each producer file exports: a consumer tells GenTL version
// levels and the maker's extensions apart only by that.
#include "SimFixture.h"

#include "os/ModuleVersion.h"

#include <dirent.h>

#include <algorithm>

namespace zktest {
namespace {

// Loads producer files and compares the names each one exports with a set built from lists, one
// list per GenTL tier plus one for the maker's extensions. Exports joins the lists a row names and
// takes out single names for the variants with a gap. The comparison is for equality, so a surplus
// export fails just as a missing one does. Further tests check which .cti files the folders hold,
// the version stored in a sample of the files, and the GenTL minor version that three of them
// report at run time.
const std::vector<std::string> kMandatory = {"GCGetInfo",
                                             "GCGetLastError",
                                             "GCInitLib",
                                             "GCCloseLib",
                                             "GCReadPort",
                                             "GCWritePort",
                                             "GCGetPortURL",
                                             "GCGetPortInfo",
                                             "GCRegisterEvent",
                                             "GCUnregisterEvent",
                                             "EventGetData",
                                             "EventGetDataInfo",
                                             "EventGetInfo",
                                             "EventFlush",
                                             "EventKill",
                                             "TLOpen",
                                             "TLClose",
                                             "TLGetInfo",
                                             "TLGetNumInterfaces",
                                             "TLGetInterfaceID",
                                             "TLGetInterfaceInfo",
                                             "TLOpenInterface",
                                             "TLUpdateInterfaceList",
                                             "IFClose",
                                             "IFGetInfo",
                                             "IFGetNumDevices",
                                             "IFGetDeviceID",
                                             "IFUpdateDeviceList",
                                             "IFGetDeviceInfo",
                                             "IFOpenDevice",
                                             "DevGetPort",
                                             "DevGetNumDataStreams",
                                             "DevGetDataStreamID",
                                             "DevOpenDataStream",
                                             "DevGetInfo",
                                             "DevClose",
                                             "DSAnnounceBuffer",
                                             "DSAllocAndAnnounceBuffer",
                                             "DSFlushQueue",
                                             "DSStartAcquisition",
                                             "DSStopAcquisition",
                                             "DSGetInfo",
                                             "DSGetBufferID",
                                             "DSClose",
                                             "DSRevokeBuffer",
                                             "DSQueueBuffer",
                                             "DSGetBufferInfo"};
// Each tier list holds just the names that tier adds, so a file of tier 1.3 needs kMandatory,
// kTier11 and kTier13 together.
const std::vector<std::string> kTier11 = {"GCGetNumPortURLs", "GCGetPortURLInfo", "GCReadPortStacked",
                                          "GCWritePortStacked"};
const std::vector<std::string> kTier13 = {"DSGetBufferChunkData"};
const std::vector<std::string> kTier14 = {"IFGetParentTL", "DevGetParentIF", "DSGetParentDev"};
const std::vector<std::string> kTier15 = {"DSGetNumBufferParts", "DSGetBufferPartInfo"};
// These names are independent of the tiers: the maker's variant at tier 1.3 has all five without
// the functions of 1.4 and 1.5.
const std::vector<std::string> kMaker = {"TLIZK_GCSetParam", "TLIZK_IFSetDeviceInfo", "TLIZK_DevSetParam",
                                         "TLIZK_DSQueueBufferEx", "TLIZK_DSSetStreamParam"};

// Builds the union of the groups, then removes the omitted names. Groups are passed by pointer,
// which spares copying the vectors into the initializer list. A name in omit that no group
// contains is ignored without notice, so a misspelt one leaves the set whole and shows up later as
// a mismatch in the row.
std::set<std::string> Exports(std::initializer_list<const std::vector<std::string>*> groups,
                              std::initializer_list<const char*> omit = {}) {
    std::set<std::string> out;
    for (const auto* g : groups)
        out.insert(g->begin(), g->end());
    for (const char* o : omit)
        out.erase(o);
    return out;
}

// One producer file with the set it must export. The path is relative to the producer directory,
// and the fault text is printed when the sets differ.
struct VariantRow {
    const char* file;
    std::set<std::string> exports;
    const char* fault; // what a wrong export set would break
};

TEST(SimProducerExports, EachFileExportsExactlyItsSet) {
    const VariantRow rows[] = {
        {"zkGenTLProducer.cti", Exports({&kMandatory, &kTier11, &kTier13, &kTier14, &kTier15, &kMaker}),
         "the maker's producer must offer GenTL 1.5 and all five extensions"},
        {"zkSimProducer.cti", Exports({&kMandatory, &kTier11, &kTier13, &kTier14, &kTier15}),
         "a third-party producer must not look like the maker's"},
        {"variants/third-gev/zkSimProducerGEV.cti",
         Exports({&kMandatory, &kTier11, &kTier13, &kTier14, &kTier15}), "third-party GigE Vision producer"},
        {"variants/v1_0/zkSimProducerV10.cti", Exports({&kMandatory}), "tier 1.0: the mandatory set only"},
        {"variants/v1_1/zkSimProducerV11.cti", Exports({&kMandatory, &kTier11}),
         "tier 1.1 stops before chunks"},
        {"variants/v1_3/zkSimProducerV13.cti", Exports({&kMandatory, &kTier11, &kTier13}),
         "tier 1.3 has chunk lists but no parent functions"},
        {"variants/v1_4/zkSimProducerV14.cti", Exports({&kMandatory, &kTier11, &kTier13, &kTier14}),
         "tier 1.4 has no buffer parts"},
        {"variants/maker-v1_3/zkGenTLProducerV13.cti", Exports({&kMandatory, &kTier11, &kTier13, &kMaker}),
         "the maker's producer at tier 1.3"},
        {"variants/no-write-stacked/zkSimProducerNoWriteStacked.cti",
         Exports({&kMandatory, &kTier11, &kTier13, &kTier14, &kTier15}, {"GCWritePortStacked"}),
         "a gap in tier 1.1 must make the producer a 1.0 one"},
        {"variants/missing-export/zkSimProducerBroken.cti",
         Exports({&kMandatory, &kTier11, &kTier13, &kTier14, &kTier15}, {"DSGetBufferInfo"}),
         "a mandatory export is missing"},
        {"variants/partial-ext/zkSimProducerPartialExt.cti",
         [] {
             // Exports adds whole groups, so two of the five maker names are inserted by hand on
             // top of the full set of tiers.
             std::set<std::string> s = Exports({&kMandatory, &kTier11, &kTier13, &kTier14, &kTier15});
             s.insert({"TLIZK_GCSetParam", "TLIZK_DSSetStreamParam"});
             return s;
         }(),
         "only the two extensions that do not mark the maker's producer"},
    };
    for (const VariantRow& row : rows) {
        // The consumer lives for one iteration, so a producer's consumer is destroyed before the
        // next row creates its own. It must also accept files with gaps, or the rows with a
        // missing export would never reach the comparison.
        GenTLConsumer c(ProducerPath(row.file));
        EXPECT_EQ(c.exported(), row.exports) << row.file << ": " << row.fault;
    }
}

// Lists the names in one folder that end in .cti, sorted, without going into subfolders. A folder
// that cannot be opened gives an empty list, so a missing variant folder appears as a count of 0
// where 1 is expected.
std::vector<std::string> CtiFiles(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            // The length test must come first: for the entries "." and ".." the subtraction would
            // wrap round and compare would throw. For "a.cti", with 5 characters, the comparison
            // starts at position 1; a file named just ".cti" is left out.
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".cti") == 0)
                out.push_back(n);
        }
        closedir(d);
    }
    // readdir returns entries in no particular order, while the caller compares with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

// A test points GENICAM_GENTL64_PATH at one folder and gets exactly the
// producers it wants.
TEST(SimProducerExports, FoldersHoldExactlyTheirProducers) {
    // The variants folder lies below this one and is not searched, so its producers do not appear
    // in this list.
    EXPECT_EQ(CtiFiles(ProducerDirectory()),
              (std::vector<std::string>{"zkGenTLProducer.cti", "zkSimProducer.cti"}));
    // For the variants the count alone is checked; their file names are covered by the export
    // test, which loads them by path.
    for (const char* dir : {"third-gev", "v1_0", "v1_1", "v1_3", "v1_4", "maker-v1_3", "no-write-stacked",
                            "missing-export", "partial-ext"})
        EXPECT_EQ(CtiFiles(ProducerDirectory() + "/variants/" + dir).size(), 1u) << dir;
}

TEST(SimProducerExports, EveryFileCarriesAModuleVersion) {
    // The sample includes the file that lacks a mandatory export, so its version must be readable
    // in spite of the gap.
    for (const char* file : {"zkGenTLProducer.cti", "zkSimProducer.cti", "variants/v1_0/zkSimProducerV10.cti",
                             "variants/missing-export/zkSimProducerBroken.cti"}) {
        const auto version = zkos::ReadModuleVersion(ProducerPath(file));
        // This has to stop the test, because the next line dereferences the optional. Of the
        // version's numbers just the first is compared.
        ASSERT_TRUE(version.has_value()) << file;
        EXPECT_EQ((*version)[0], 1) << file;
    }
}

// The GenTL version a producer reports matches the version its exports give.
TEST(SimProducerExports, ReportedVersionFollowsTheTier) {
    // minor counts only in a row that expects success; the zeros in the other two rows are never
    // compared.
    struct Row {
        const char* file;
        GenTL::GC_ERROR expected;
        uint32_t minor;
    } rows[] = {{"zkGenTLProducer.cti", GenTL::GC_ERR_SUCCESS, 5},
                {"variants/v1_4/zkSimProducerV14.cti", GenTL::GC_ERR_NOT_IMPLEMENTED, 0},
                {"variants/v1_0/zkSimProducerV10.cti", GenTL::GC_ERR_NOT_IMPLEMENTED, 0}};
    for (const Row& row : rows) {
        GenTLConsumer c(ProducerPath(row.file));
        uint32_t minor = 0;
        size_t size = 4;
        GenTL::INFO_DATATYPE type = 0;
        // The 1.5 producer knows this information item, while those of tiers 1.4 and 1.0 answer
        // that it is not implemented. A consumer therefore cannot rely on the query alone to learn
        // an older producer's version.
        EXPECT_EQ(c.GCGetInfo(GenTL::TL_INFO_GENTL_VER_MINOR, &type, &minor, &size), row.expected)
            << row.file;
        // After a refusal minor and type still hold their starting values, so they are examined on
        // success alone.
        if (row.expected == GenTL::GC_ERR_SUCCESS) {
            EXPECT_EQ(minor, row.minor);
            EXPECT_EQ(type, GenTL::INFO_DATATYPE_UINT32);
        }
    }
}

} // namespace
} // namespace zktest
