// The producer configuration: the master switch, per-producer and
// per-interface entries, their methods, and the file that keeps them from one
// enumerator to the next.
#include "DiscoveryTestSupport.h"

#include <sys/stat.h>

namespace disctest {
namespace {

constexpr const char* kGEVFile = "zkSimProducerGEV.cti";
const std::string kGEVCameraKey = std::string(kThirdCamera) + "(" + kGEVFile + ")";

class Configuration : public DiscoveryTest {
protected:
    Configuration() {
        Sim(kMaker);
        gev = &Sim(kThirdGEV);
        folder.Link("zkGenTLProducer.cti", kMaker);
        folder.Link(kGEVFile, kThirdGEV);
        SetSearchPath({folder.path()});
    }
    Handle Data() const { return enumerator->GetConfigurationDataHandle(); }
    Handle Method(const std::string& name) const { return prop::Find(top, name); }
    Handle ProducerEntryOf(const std::string& file) const { return prop::Find(Data(), file, 1, 12); }
    static Handle Enable(Handle entry) { return At(entry, 0); }
    static Handle Interface(Handle entry, const std::string& id) {
        return prop::Find(At(entry, 1), id, 1, 6);
    }
    int32_t CallMethod(const std::string& name, const std::vector<std::string>& texts) {
        std::vector<zkPropValue> args;
        for (const std::string& t : texts)
            args.push_back(prop::Text(t.c_str()));
        int32_t rc = 0;
        log = capture.Capture([&] { rc = prop::CallInt(Method(name), args); });
        return rc;
    }
    static std::string FilePath() { return zk::TorvaneEnumerator::GetProducerConfigurationFilePath(); }

    ProducerFolder folder;
    zksim::SimControlClient* gev = nullptr;
};

TEST_F(Configuration, AnotherMakersGigEVisionProducerWaitsUntilAUserSwitchesItOn) {
    Create();
    EXPECT_EQ(Enumerate(), 2u);
    EXPECT_EQ(DeviceList(kGEVCameraKey), prop::kInvalid);
    const Handle entry = ProducerEntryOf(kGEVFile);
    ASSERT_NE(entry, prop::kInvalid) << "the first enumeration creates the producer's entry";
    EXPECT_EQ(prop::ReadText(Enable(entry)), "Off");

    prop::WriteString(Enable(entry), "On");
    EXPECT_EQ(Enumerate(), 3u);
    EXPECT_NE(DeviceList(kGEVCameraKey), prop::kInvalid);
    Destroy();

    // The next session reads the choice back from the file.
    Create();
    EXPECT_EQ(Enumerate(), 3u);
    EXPECT_NE(DeviceList(kGEVCameraKey), prop::kInvalid);
    EXPECT_EQ(prop::ReadText(Enable(ProducerEntryOf(kGEVFile))), "On");
}

TEST_F(Configuration, AnInterfaceForcedOnIsEnumeratedAloneWhileItsProducerIsOff) {
    gev->Call(gev->AddInterface, "GEV1", "GEV", "second");
    gev->Call(gev->AddCamera, "GEV1", "standard", "SC100002");
    Create();
    ASSERT_EQ(CallMethod("CreateProducerInterfaceConfigurationEntry@iss", {kGEVFile, "GEV0"}), 0);
    const Handle entry = ProducerEntryOf(kGEVFile);
    EXPECT_EQ(prop::ReadText(Enable(entry)), "On")
        << "an entry made for an interface switches its producer on";
    EXPECT_EQ(prop::ReadText(Interface(entry, "GEV0")), "ForceIgnore");
    prop::WriteString(Enable(entry), "Off");
    prop::WriteString(Interface(entry, "GEV0"), "ForceEnumerate");
    EXPECT_EQ(Enumerate(), 3u);
    EXPECT_NE(DeviceList(kGEVCameraKey), prop::kInvalid);
    EXPECT_EQ(DeviceList("SC100002(zkSimProducerGEV.cti)"), prop::kInvalid)
        << "an interface without an entry follows its producer's 'Off'";
}

TEST_F(Configuration, TheMasterSwitchOverridesEveryEntry) {
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    const Handle master = enumerator->GetMasterEnumerationBehaviourHandle();
    EXPECT_EQ(prop::ReadText(master), "NotConfigured");

    prop::WriteString(master, "ForceIgnore");
    EXPECT_EQ(Enumerate(), 0u) << "the maker's own producer is ignored too";
    EXPECT_EQ(Int(DeviceList(kMakerCamera), zk::DeviceBase::kState), zk::DeviceBase::kStateAbsent)
        << "a device no producer reports any more is not left Present";

    prop::WriteString(master, "ForceEnumerate");
    EXPECT_EQ(Enumerate(), 3u) << "every producer, the one whose entry is 'Off' included";
    EXPECT_EQ(Int(DeviceList(kMakerCamera), zk::DeviceBase::kState), zk::DeviceBase::kStatePresent);
}

TEST_F(Configuration, TheMethodsReportWhatWentWrong) {
    Create();
    EXPECT_EQ(CallMethod("DeleteProducerInterfaceConfigurationEntry@iss", {"unknown.cti", "GEV0"}), -2019);
    EXPECT_EQ(
        Lines("zk::TorvaneEnumerator::DeleteProducerInterfaceConfigurationEntry: Exception while deleting "
              "producer interface configuration entry 'unknown.cti': "),
        1u)
        << log;
    EXPECT_EQ(CallMethod("DeleteProducerConfigurationEntry@is", {"unknown.cti"}), -2019);
    EXPECT_EQ(Lines("Exception while deleting producer configuration entry 'unknown.cti'"), 1u) << log;
    EXPECT_EQ(CallMethod("CreateProducerConfigurationEntry@is", {"other.cti"}), 0);
    EXPECT_NE(ProducerEntryOf("other.cti"), prop::kInvalid);
    EXPECT_EQ(CallMethod("DeleteProducerConfigurationEntry@is", {"other.cti"}), 0);
    EXPECT_EQ(ProducerEntryOf("other.cti"), prop::kInvalid);
    // The store checks the argument count against the signature before the
    // method runs.
    EXPECT_THROW(CallMethod("CreateProducerInterfaceConfigurationEntry@iss", {kGEVFile}), prop::Error);
}

TEST_F(Configuration, TheFileIsNotRewrittenWhenNothingChanged) {
    Create();
    Enumerate();
    Destroy();
    struct stat before {};
    ASSERT_EQ(::stat(FilePath().c_str(), &before), 0) << "the automatic entry is stored like a user's";
    const std::string contents = zktest::ReadFile(FilePath());

    Create();
    Enumerate();
    Destroy();
    struct stat after {};
    ASSERT_EQ(::stat(FilePath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "a stored file is replaced, so a write gives a new file";
    EXPECT_EQ(zktest::ReadFile(FilePath()), contents);
}

TEST_F(Configuration, DeletingEveryEntryIsStoredLikeAnyOtherChange) {
    Create();
    Enumerate();
    Destroy();
    Create();
    ASSERT_EQ(prop::Children(Data()).size(), 1u);
    EXPECT_EQ(CallMethod("DeleteProducerConfigurationEntry@is", {kGEVFile}), 0);
    Destroy();

    Create();
    EXPECT_TRUE(prop::Children(Data()).empty()) << "the deleted entry must not come back from the old file";
}

TEST_F(Configuration, ProducerNamesAreComparedExactly) {
    Create();
    ASSERT_EQ(CallMethod("CreateProducerConfigurationEntry@is", {"ZKSIMPRODUCERGEV.CTI"}), 0);
    prop::WriteString(Enable(ProducerEntryOf("ZKSIMPRODUCERGEV.CTI")), "On");
    EXPECT_EQ(Enumerate(), 2u);
    EXPECT_EQ(DeviceList(kGEVCameraKey), prop::kInvalid);
    EXPECT_NE(ProducerEntryOf(kGEVFile), prop::kInvalid);
}

TEST_F(Configuration, ADamagedFileIsKeptBesideAFreshOne) {
    zktest::WriteFile(FilePath(), "<PropList format=\"zkPropStore/1\" name=\"Configur");
    Create();
    EXPECT_EQ(
        Lines("zk::TorvaneEnumerator::RegisterLibWideFeatures: Failed to load producer configuration data("),
        1u)
        << log;
    EXPECT_EQ(zktest::ReadFile(FilePath() + ".damaged"),
              "<PropList format=\"zkPropStore/1\" name=\"Configur");
    EXPECT_NE(Data(), prop::kInvalid);
    EXPECT_EQ(Enumerate(), 2u) << "enumeration works on with the fresh configuration";
    Destroy();
    Create();
    EXPECT_EQ(Lines("Failed to load producer configuration data"), 0u) << "the fresh file loads";
    EXPECT_NE(ProducerEntryOf(kGEVFile), prop::kInvalid);
}

TEST_F(Configuration, EveryGigEVisionInterfaceOfAnUnconfiguredProducerIsTreatedAlike) {
    // Another maker's producer of its own transport layer with two GigE
    // Vision interfaces: the first one's entry switches the producer on,
    // which must not let the second one through.
    zksim::SimControlClient& third = Sim(kThird);
    third.Call(third.AddInterface, "GEV1", "GEV", "first");
    third.Call(third.AddCamera, "GEV1", "standard", "SC100011");
    third.Call(third.AddInterface, "GEV2", "GEV", "second");
    third.Call(third.AddCamera, "GEV2", "standard", "SC100012");
    folder.Link("zkSimProducer.cti", kThird);
    Create();
    EXPECT_EQ(Enumerate(), 3u) << "the maker's two and the one of the producer's own transport layer";
    EXPECT_NE(DeviceList("SC100001(zkSimProducer.cti)"), prop::kInvalid);
    EXPECT_EQ(DeviceList("SC100011(zkSimProducer.cti)"), prop::kInvalid);
    EXPECT_EQ(DeviceList("SC100012(zkSimProducer.cti)"), prop::kInvalid);
    const Handle entry = ProducerEntryOf("zkSimProducer.cti");
    ASSERT_NE(entry, prop::kInvalid);
    EXPECT_EQ(prop::ReadText(Interface(entry, "GEV1")), "ForceIgnore");
    EXPECT_EQ(prop::ReadText(Interface(entry, "GEV2")), "ForceIgnore");
    EXPECT_EQ(Enumerate(), 3u) << "the next enumeration decides the same";
}

} // namespace
} // namespace disctest
