// The producer search: folders of GENICAM_GENTL64_PATH, duplicate names, the
// ignore list, the maker's producer first, files that are no producers, and
// the maker's producer's start-up settings.
#include "DiscoveryTestSupport.h"

#include <algorithm>

namespace disctest {
namespace {

using Search = DiscoveryTest;

std::vector<std::string> LoadedFiles(const zk::TorvaneEnumerator& e) {
    std::vector<std::string> names;
    for (const auto& entry : e.GetProducers())
        names.push_back(zk::TorvaneEnumerator::GetProducerFileName(*entry->adapter));
    return names;
}

TEST_F(Search, FirstFolderWinsForAFileNameSeenTwice) {
    Sim(kThird);
    ProducerFolder first("first"), second("second");
    first.Link("zkSimProducer.cti", kThird);
    second.Link("zkSimProducer.cti", kThirdV14);
    SetSearchPath({first.path(), second.path()});
    Create();
    ASSERT_EQ(enumerator->GetProducers().size(), 1u);
    EXPECT_EQ(enumerator->GetProducers()[0]->adapter->GetProducerName(), first.path() + "/zkSimProducer.cti");
    EXPECT_EQ(enumerator->GetProducers()[0]->adapter->versionMinor_, 5);
    EXPECT_EQ(
        Lines("zk::TorvaneEnumerator::Init: Skipped processing of GenTL producer 'zkSimProducer.cti' from '" +
              second.path() + "/' as a file with the same name has already been processed."),
        1u)
        << log;
}

TEST_F(Search, AFileThatCannotBeLoadedLeavesItsNameToTheNextFolder) {
    Sim(kThird);
    ProducerFolder first("first"), second("second");
    first.Link("zkSimProducer.cti", kBroken);
    second.Link("zkSimProducer.cti", kThird);
    SetSearchPath({first.path(), second.path()});
    Create();
    ASSERT_EQ(enumerator->GetProducers().size(), 1u);
    EXPECT_EQ(enumerator->GetProducers()[0]->adapter->GetProducerName(),
              second.path() + "/zkSimProducer.cti");
    EXPECT_EQ(Lines("Could not load GenTL producer 'zkSimProducer.cti' from '" + first.path() + "/'."), 1u)
        << log;
    EXPECT_EQ(Lines("Skipped processing"), 0u);
}

TEST_F(Search, IgnoreEntriesMatchWhenTheyBeginWithTheFileNameIgnoringCase) {
    struct Row {
        const char* entry;
        bool ignored;
        const char* guards;
    };
    const Row rows[] = {
        {"zkSimProducer.cti", true, "the common case: the exact name"},
        {"ZKSIMPRODUCER.CTI", true, "letter case must not matter"},
        {"zkSimProducer.cti.disabled", true, "an entry that goes on after the name"},
        {"zkSimProducer", false, "the name without its extension is another name"},
        {"/opt/zkSimProducer.cti", false, "a path is not a file name"},
        {"SimProducer.cti", false, "a part of the name is not the name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.guards);
        Sim(kThird);
        FeaturesFile features([&](Handle section) {
            AddTexts(section, "ProducersToIgnore", {"other.cti", row.entry});
        });
        SetSearchPath({ProducerFolderOf(kThird)});
        Create();
        const std::vector<std::string> files = LoadedFiles(*enumerator);
        const bool loaded = std::find(files.begin(), files.end(), "zkSimProducer.cti") != files.end();
        EXPECT_EQ(loaded, !row.ignored);
        EXPECT_EQ(
            Lines("GenTL producer 'zkSimProducer.cti' found at '" + ProducerFolderOf(kThird) +
                  "/' will not be loaded because it either is listed in the 'ProducersToIgnore' property"),
            row.ignored ? 1u : 0u)
            << log;
        enumerator.reset();
    }
}

TEST_F(Search, TheMakersProducerIsSwappedToTheFront) {
    Sim(kMaker);
    Sim(kThird);
    Sim(kThirdV14);
    ProducerFolder folder;
    folder.Link("aaa.cti", kThird);
    folder.Link("bbb.cti", kThirdV14);
    folder.Link("my_zkGenTLProducer.cti", kMaker);
    SetSearchPath({folder.path()});
    Create();
    // The one swap: the own producer with the first; no other entry moves.
    EXPECT_EQ(LoadedFiles(*enumerator),
              (std::vector<std::string>{"my_zkGenTLProducer.cti", "bbb.cti", "aaa.cti"}));
    EXPECT_EQ(
        Lines("GenTL producer 'my_zkGenTLProducer.cti' found and loaded from '" + folder.path() +
              "/'. It implements version 1.5 of the GenTL standard according to its exported interface. "
              "Interface property lists will be created!"),
        1u)
        << log;
}

TEST_F(Search, WithoutTheMakersProducerOnThePathItIsLoadedByItsBareNameAndComesLast) {
    // The maker's file is loaded in this process (its controls), so the
    // system's library search finds it by its name.
    zksim::SimControlClient& maker = Sim(kMaker);
    Sim(kThird);
    ProducerFolder folder;
    folder.Link("zkSimProducer.cti", kThird);
    SetSearchPath({folder.path()});
    Create();
    EXPECT_EQ(LoadedFiles(*enumerator),
              (std::vector<std::string>{"zkSimProducer.cti", "zkGenTLProducer.cti"}));
    EXPECT_EQ(
        Lines("zk::TorvaneEnumerator::Init: GenTL producer 'zkGenTLProducer.cti' found and loaded from '"),
        1u)
        << log;
    EXPECT_EQ(maker.CallCount("TLIZK_GCSetParam"), 1u);
}

TEST_F(Search, WithoutAnyMakersProducerTheOthersAreLoaded) {
    Sim(kThird);
    // The build's top folder holds the maker's file as well: a folder of
    // its own keeps it off the path.
    ProducerFolder folder;
    folder.Link("zkSimProducer.cti", kThird);
    SetSearchPath({folder.path()});
    Create();
    EXPECT_EQ(LoadedFiles(*enumerator), (std::vector<std::string>{"zkSimProducer.cti"}));
    EXPECT_EQ(
        Lines("Could not load our own GenTL producer 'zkGenTLProducer.cti' from the systems search path. Our "
              "own GenTL producer will not be available."),
        1u)
        << log;
}

TEST_F(Search, AProducerNamedLikeTheIncompatibleOneGetsNoInterfaceLists) {
    Sim(kMaker);
    zksim::SimControlClient& third = Sim(kThird);
    ProducerFolder folder;
    folder.Link("zkGenTLProducer.cti", kMaker);
    folder.Link("Vendor.XIMEA.GenTL.cti", kThird);
    SetSearchPath({folder.path()});
    Create();
    ASSERT_EQ(enumerator->GetProducers().size(), 2u);
    EXPECT_FALSE(enumerator->GetProducers()[1]->createsInterfaceLists);
    EXPECT_EQ(
        Lines("'Vendor.XIMEA.GenTL.cti' found and loaded from '" + folder.path() +
              "/'. It implements version 1.5 of the GenTL standard according to its exported interface. "
              "Interface property lists will NOT be created!"),
        1u)
        << log;
    EXPECT_EQ(Enumerate(), 3u);
    const Handle producer0 = prop::Find(top, "Producer0");
    ASSERT_NE(producer0, prop::kInvalid);
    const Handle interfaces = prop::Find(producer0, "Interfaces", 1);
    ASSERT_NE(interfaces, prop::kInvalid);
    EXPECT_TRUE(prop::Children(interfaces).empty());
    (void)third;
}

TEST_F(Search, LegacyModeIsSetAndProductionFeaturesOnlyWhenUnlocked) {
    struct Row {
        bool features;
        int32_t unlock;
        uint32_t calls;
        const char* guards;
    };
    const Row rows[] = {
        {false, 0, 1, "no features file: only the legacy mode"},
        {true, 0, 1, "unlock 0 is not an unlock"},
        {true, 7, 2, "any non-zero value unlocks"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.guards);
        zksim::SimControlClient& maker = Sim(kMaker);
        std::unique_ptr<FeaturesFile> features;
        if (row.features)
            features = std::make_unique<FeaturesFile>(
                [&](Handle section) { AddInt(section, "UnlockProductionFeatures", row.unlock); });
        ProducerFolder folder;
        folder.Link("zkGenTLProducer.cti", kMaker);
        SetSearchPath({folder.path()});
        Create();
        EXPECT_EQ(maker.CallCount("TLIZK_GCSetParam"), row.calls);
        EXPECT_EQ(maker.Value("", "LegacyMode"), 1u);
        EXPECT_EQ(maker.Value("", "ProductionFeatures"), row.calls == 2 ? 1u : 0u);
        enumerator.reset();
    }
}

TEST_F(Search, AFailedLegacyModeCallIsLoggedAndTheSearchEnds) {
    zksim::SimControlClient& maker = Sim(kMaker);
    maker.Call(maker.InjectError, "TLIZK_GCSetParam", -1001, 1, 0u);
    ProducerFolder folder;
    folder.Link("zkGenTLProducer.cti", kMaker);
    SetSearchPath({folder.path()});
    Create();
    EXPECT_EQ(enumerator->GetProducers().size(), 1u);
    EXPECT_EQ(Lines("zk::TorvaneEnumerator::Init: ERROR while calling pTLIZK_GCSetParam_( "
                    "GenTL::TL_INFO_LEGACY_MODE, "
                    "#dataType, #legacyModeEnable, #bufSize ): GC_ERR_ERROR"),
              1u)
        << log;
}

TEST_F(Search, BadEntriesOnThePathAreLoggedAndTheSearchGoesOn) {
    Sim(kThird);
    ProducerFolder folder;
    folder.AddFile("notes.cti", "this is no library");
    folder.AddFolder("folder.cti");
    folder.Link("zkSimProducer.CTI", kThird);
    // A missing folder, an empty one, a folder given with its trailing
    // separator, a file that is no library and a folder named like a producer.
    SetSearchPath({"/nonexistent/folder", zktest::MakeTempDirectory("empty"), folder.path() + "/"});
    Create();
    EXPECT_EQ(LoadedFiles(*enumerator), (std::vector<std::string>{"zkSimProducer.CTI"}));
    EXPECT_EQ(Lines("Could not load GenTL producer 'notes.cti' from '" + folder.path() + "/'."), 1u) << log;
    EXPECT_EQ(Lines("Could not load GenTL producer 'folder.cti'"), 1u);
    EXPECT_EQ(Lines(folder.path() + "//"), 0u) << "a trailing separator is not doubled";
    EXPECT_EQ(Enumerate(), 1u);
}

TEST_F(Search, AnEmptyPathGivesAnEnumeratorWithoutProducers) {
    SetSearchPath({});
    Create();
    EXPECT_TRUE(enumerator->GetProducers().empty());
    EXPECT_EQ(Lines("No valid GenTL producer is attached. Cannot create features."), 1u) << log;
    EXPECT_EQ(Enumerate(), 0u);
    EXPECT_EQ(Lines("zk::TorvaneEnumerator::Enumerate: No valid GenTL producers attached."), 1u) << log;
}

} // namespace
} // namespace disctest
