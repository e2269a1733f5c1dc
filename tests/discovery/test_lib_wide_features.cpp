// The library-wide lists below the root the host handed over: "Callbacks",
// "GenTL" with the producers' System and Interface features, "Producers" and
// "ProducersConfiguration"; their refresh by "InterfaceUpdateList" and their
// removal with the enumerator.
#include "DiscoveryTestSupport.h"

#include "discovery/LibWideRoot.h"

namespace disctest {
namespace {

class LibWide : public DiscoveryTest {
protected:
    Handle GenTL() const { return prop::Find(top, "GenTL", 1, 12); }
    ProducerFolder folder;
};

TEST_F(LibWide, TheMakersProducerOwnsGenTLAndTheOthersGetNumberedLists) {
    Sim(kMaker);
    Sim(kThird);
    Sim(kThirdV14);
    folder.Link("zkGenTLProducer.cti", kMaker);
    folder.Link("zkSimProducer.cti", kThird);
    folder.Link("zkSimProducerV14.cti", kThirdV14);
    SetSearchPath({folder.path()});
    Create();
    const Handle genTL = GenTL();
    ASSERT_NE(genTL, prop::kInvalid);
    EXPECT_EQ(prop::Name(At(genTL, 0)), "System");
    EXPECT_EQ(prop::Name(At(genTL, 1)), "Interfaces");
    EXPECT_EQ(prop::Name(At(genTL, 2)), "Producers");
    EXPECT_EQ(prop::Name(At(genTL, 3)), "ProducersConfiguration");
    EXPECT_EQ(
        prop::QueryText(genTL, ZKPROP_QUERY_DOC),
        "This list contains features that have been extracted from the GenICam description files of the "
        "'zkGenTLProducer.cti' GenTL producer library");
    const Handle producers = At(genTL, 2);
    std::vector<std::string> names;
    for (const Handle h : prop::Children(producers))
        names.push_back(prop::Name(h) + ":" + prop::QueryText(h, ZKPROP_QUERY_TEXT25));
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "Producer0:Features extracted from the 'zkSimProducer.cti' GenTL producer library",
                  "Producer1:Features extracted from the 'zkSimProducerV14.cti' GenTL producer library"}));
    EXPECT_EQ(enumerator->GetProducers()[1]->listIndex, prop::Children(producers)[0] & 0xFFFF);
    // The System features are the producer's own.
    EXPECT_NE(prop::Find(At(genTL, 0), "InterfaceUpdateList@i"), prop::kInvalid);
    const Handle callbacks = prop::Find(top, "Callbacks", 1, 12);
    ASSERT_NE(callbacks, prop::kInvalid);
    EXPECT_EQ(prop::QueryText(callbacks, ZKPROP_QUERY_TEXT25), "Store callback handler here! ");

    EXPECT_EQ(Enumerate(), 4u);
    const Handle interfaces = At(genTL, 1);
    std::vector<std::string> lists;
    for (const Handle h : prop::Children(interfaces))
        lists.push_back(prop::Name(h));
    EXPECT_EQ(lists, (std::vector<std::string>{"Interface0", "Interface1"}));
    EXPECT_NE(prop::Find(At(interfaces, 0), "DeviceSelector"), prop::kInvalid);
    EXPECT_EQ(prop::Children(prop::Find(At(producers, 0), "Interfaces", 1)).size(), 1u);
}

TEST_F(LibWide, WithoutTheMakersProducerGenTLKeepsItsGeneralTexts) {
    Sim(kThird);
    folder.Link("zkSimProducer.cti", kThird);
    SetSearchPath({folder.path()});
    Create();
    const Handle genTL = GenTL();
    ASSERT_NE(genTL, prop::kInvalid);
    EXPECT_EQ(At(genTL, 0), prop::kInvalid);
    EXPECT_EQ(At(genTL, 1), prop::kInvalid);
    EXPECT_EQ(
        prop::QueryText(genTL, ZKPROP_QUERY_DOC).rfind("For all GenTL producers detected on this system", 0),
        0u);
    EXPECT_EQ(prop::Name(At(genTL, 2)), "Producers");
}

TEST_F(LibWide, ExecutingInterfaceUpdateListRebuildsTheInterfaceLists) {
    zksim::SimControlClient& maker = Sim(kMaker);
    folder.Link("zkGenTLProducer.cti", kMaker);
    SetSearchPath({folder.path()});
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    const Handle interfaces = At(GenTL(), 1);
    ASSERT_EQ(prop::Children(interfaces).size(), 2u);
    maker.Call(maker.AddInterface, "GEV1", "GEV", "new adapter");
    const Handle command = prop::Find(At(GenTL(), 0), "InterfaceUpdateList@i");
    ASSERT_NE(command, prop::kInvalid);
    EXPECT_EQ(prop::CallInt(command), 0);
    EXPECT_EQ(enumerator->GetProducers()[0]->interfaces.size(), 3u);
    std::vector<std::string> lists;
    for (const Handle h : prop::Children(interfaces))
        lists.push_back(prop::Name(h));
    EXPECT_EQ(lists, (std::vector<std::string>{"Interface0", "Interface1", "Interface2"}));
}

TEST_F(LibWide, NothingThatCallsIntoADeletedEnumeratorIsLeftBehind) {
    Sim(kMaker);
    Sim(kThird);
    folder.Link("zkGenTLProducer.cti", kMaker);
    folder.Link("zkSimProducer.cti", kThird);
    SetSearchPath({folder.path()});
    Create();
    ASSERT_EQ(Enumerate(), 3u);
    Destroy();
    // The feature lists are bound to the adapters, the configuration's
    // methods and the device lists to objects that are gone now.
    EXPECT_TRUE(prop::Children(top).empty());

    // A new enumerator builds everything again, numbered afresh.
    Create();
    EXPECT_EQ(Enumerate(), 3u);
    EXPECT_NE(prop::Find(GenTL(), "Producer0", 2), prop::kInvalid);
    EXPECT_EQ(prop::Find(GenTL(), "Producer1", 2), prop::kInvalid);
    EXPECT_NE(prop::Find(At(GenTL(), 0), "InterfaceUpdateList@i"), prop::kInvalid);
    EXPECT_EQ(prop::CallInt(prop::Find(At(GenTL(), 0), "InterfaceUpdateList@i")), 0);
}

TEST_F(LibWide, AProducerWhoseSystemDescriptionFailsIsStillEnumerated) {
    Sim(kMaker);
    zksim::SimControlClient& third = Sim(kThird);
    // The System module's description is read through its port.
    third.Call(third.InjectError, "GCReadPort", -1010, -1, 0u);
    folder.Link("zkGenTLProducer.cti", kMaker);
    folder.Link("zkSimProducer.cti", kThird);
    SetSearchPath({folder.path()});
    Create();
    EXPECT_EQ(
        Lines("zk::TorvaneEnumerator::RegisterLibWideFeatures: Failed to create 'System' list for GenTL "
              "Producer '"),
        1u)
        << log;
    const Handle producer0 = prop::Find(GenTL(), "Producer0", 2);
    ASSERT_NE(producer0, prop::kInvalid);
    EXPECT_TRUE(prop::Children(producer0).empty());
    EXPECT_EQ(Enumerate(), 3u);
}

} // namespace
} // namespace disctest
