// The feature trees of the simulated producers' modules: system, interface,
// device and data stream, each from its own description in the module's
// port memory, published below a parent with a changed method of its own.
#include "GenICamTestSupport.h"
#include "GenTLTestSupport.h"
#include "TestSupport.h"
#include "foundation/PropertyAccess.h"
#include "genapi/MemoryPort.h"
#include "os/Folders.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/GenICamURLParser.h"
#include "zkGenTL/Consumer/GenTLInfoQueries.h"
#include "zkGenTL/Consumer/GenTLModuleFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>

namespace {

namespace prop = zk::prop;
using gentltest::OpenedDevice;
using gentltest::Producer;

// Names come back sorted because readdir promises no order, so a test can compare the whole vector
// with a literal. A directory that cannot be opened gives the same empty vector as an empty one.
// Entries that begin with a dot, "." and ".." among them, are left out.
std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One module's tree and what CreateFeaturesFromXML handed back.
struct ModuleTree {
    // Both handles stay kInvalid unless CreateFeaturesFromXML fills them in, and the tests read
    // that as "nothing was published".
    uint32_t list = prop::kInvalid;
    uint32_t method = prop::kInvalid;
    // Declared before the adapter, so it is destroyed after it: the adapter's node map is
    // connected to this port.
    std::unique_ptr<zk::GenTLPort> port;
    std::unique_ptr<zk::GenICamAdapterTLI> adapter;
    std::string log;
    ~ModuleTree() {
        // The list and the method call into the adapter: they go first.
        zk::RemoveComponentIfValid(list);
        zk::RemoveComponentIfValid(method);
    }
};

class ModuleTrees : public ::testing::Test {
protected:
    // adapter_ is a reference to what Load() returns from producer_, so producer_ has to stay
    // declared ahead of it.
    explicit ModuleTrees(const char* producer = gentltest::kMakerProducer)
        : producer_(producer)
        , adapter_(producer_.Load()) {
        // The method list hangs below list_ itself, so list_ already has one child before a test
        // builds anything.
        methods_ = prop::CreateList(list_.handle(), "Methods");
    }
    // Nothing is asserted here. A failed build still returns a ModuleTree, with invalid handles or
    // null pointers and the messages in log, and the caller checks what it needs.
    std::unique_ptr<ModuleTree> Build(GenTL::PORT_HANDLE port, const std::string& module,
                                      const std::string& name, uint32_t parent) {
        // ModuleTree has to travel by pointer: its unique_ptr members rule out copying and its own
        // destructor suppresses the implicit move. That way the components are removed exactly
        // once.
        auto tree = std::make_unique<ModuleTree>();
        tree->log = log_.Capture([&] {
            zk::CreateFeaturesFromXML(tree->list, log_.writer(), &adapter_, port, tree->port, tree->adapter,
                                      methods_, module, name, 0xFFFF, parent, 0xFFFF, &tree->method);
        });
        return tree;
    }
    // The file name of the system module's first URL.
    std::string DescriptionFileName() {
        // Asks the producer afresh instead of using anything a Build left behind, so the expected
        // name is independent of the tree under test. With no URL at all, at(0) throws and the
        // test fails.
        std::string urls;
        zk::GetPortURL(log_.writer(), &adapter_, adapter_.TLHandle_, urls);
        zk::GenICamURLParserGenTL parser(log_.writer());
        parser.Parse(urls);
        return parser.GetRecords().at(0).fileName;
    }
    // Commands are published with the suffix "@i" and have to be looked up with it; other features
    // go by the plain node name.
    uint32_t Find(const ModuleTree& tree, const std::string& name) const {
        return prop::Find(tree.list, name);
    }

    Producer producer_;
    zk::GenTLProducerAdapter& adapter_;
    zkgenicamtest::LogCapture log_;
    zkgenicamtest::TestList list_;
    uint32_t methods_;
};

TEST_F(ModuleTrees, TheSystemModuleBecomesAListWithItsOwnChangedMethod) {
    auto system = Build(adapter_.TLHandle_, "System", "System", list_.handle());
    ASSERT_NE(system->list, prop::kInvalid) << system->log;
    ASSERT_TRUE(system->port && system->adapter);
    EXPECT_EQ(prop::Name(system->list), "System");
    EXPECT_EQ(prop::QueryText(system->list, ZKPROP_QUERY_DOC),
              "This list contains features that have been extracted from the GenICam description file of the "
              "'System' module of the GenTL producer library");
    EXPECT_EQ(prop::QueryText(system->list, ZKPROP_QUERY_TEXT25),
              "Features extracted from the 'System' module of the GenTL producer library");
    EXPECT_EQ(prop::Name(system->method), zk::GetModulePropertyChangedMethodName(system->adapter.get()));
    // The method lives in the shared method list and not below the feature list, which is why
    // ~ModuleTree removes the two separately.
    EXPECT_EQ(prop::Owner(system->method), methods_);
    EXPECT_NE(Find(*system, "InterfaceUpdateList@i"), prop::kInvalid);
    const uint32_t selector = Find(*system, "InterfaceSelector");
    ASSERT_NE(selector, prop::kInvalid);
    EXPECT_GE(prop::ReadInt64(selector, -1), 1) << "two interfaces";
    EXPECT_EQ(prop::ReadString(Find(*system, "InterfaceID")), "GEV0");
    // InterfaceID was read just before as "GEV0". It can turn into "U3V0" only if this write gets
    // to the module and the dependent property is then refreshed, not served from its old value.
    prop::WriteInt64(selector, 1);
    EXPECT_EQ(prop::ReadString(Find(*system, "InterfaceID")), "U3V0") << "the write reached the module";
    EXPECT_EQ(prop::CallInt(Find(*system, "InterfaceUpdateList@i")), 0);
}

TEST_F(ModuleTrees, InterfaceDeviceAndStreamModules) {
    // Declared ahead of the trees built on its handles, so those trees are destroyed first.
    OpenedDevice device(adapter_, "GEV0", gentltest::kMakerCamera);
    auto iface = Build(device.iface, "Interface", "InterfaceGEV0", list_.handle());
    ASSERT_NE(iface->list, prop::kInvalid) << iface->log;
    EXPECT_NE(Find(*iface, "DeviceSelector"), prop::kInvalid);
    EXPECT_NE(Find(*iface, "zkInterfaceAutoDeleteLostDevicesEnable"), prop::kInvalid);

    auto dev = Build(device.device, "Device", "Device" + device.deviceId, list_.handle());
    ASSERT_NE(dev->list, prop::kInvalid) << dev->log;
    EXPECT_NE(Find(*dev, "StreamSelector"), prop::kInvalid);

    char id[256] = {};
    // In GenTL the size goes both ways: the capacity of the buffer on the way in, the length of
    // the ID on the way out.
    size_t size = sizeof id;
    ASSERT_EQ(adapter_.pDevGetDataStreamID_(device.device, 0, id, &size), 0);
    GenTL::DS_HANDLE stream = nullptr;
    ASSERT_EQ(adapter_.pDevOpenDataStream_(device.device, id, &stream), 0);
    {
        // The inner scope ends the tree before pDSClose_ below, because its port works on the
        // stream handle.
        auto ds = Build(stream, "Stream", "Stream0", list_.handle());
        ASSERT_NE(ds->list, prop::kInvalid) << ds->log;
        EXPECT_EQ(prop::Name(ds->list), "Stream0");
        EXPECT_FALSE(prop::Children(ds->list).empty());
        EXPECT_NE(ds->method, iface->method) << "one changed method per adapter";
        EXPECT_NE(ds->method, dev->method);
    }
    adapter_.pDSClose_(stream);
    // Three methods existed inside the scope. The interface and device trees are still alive here,
    // so exactly their two remain.
    EXPECT_EQ(prop::Children(methods_).size(), 2u) << "the stream's method went with its tree";
}

TEST_F(ModuleTrees, TheMakersDescriptionNameIsCachedUnchanged) {
    // Has to be set before Build, which writes the cached description below the data directory. A
    // fresh directory makes sure that the one file found comes from this run.
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("data"));
    auto system = Build(adapter_.TLHandle_, "System", "System", list_.handle());
    ASSERT_NE(system->list, prop::kInvalid);
    EXPECT_EQ(Files(zkos::DataDirectory() + "/GenICam"), std::vector<std::string>{DescriptionFileName()});
}

TEST_F(ModuleTrees, AnInvalidParentGivesAConnectedAdapterButNoListAndNoMethod) {
    // The invalid parent stops only the publishing: the description is still read and the adapter
    // built, so the caller gets a usable node map without properties.
    auto system = Build(adapter_.TLHandle_, "System", "System", prop::kInvalid);
    EXPECT_EQ(system->list, prop::kInvalid);
    EXPECT_EQ(system->method, prop::kInvalid);
    ASSERT_TRUE(system->adapter && system->port);
    EXPECT_TRUE(prop::Children(methods_).empty());
    // Reads through the node map directly, as there is no property to ask.
    GenApi::CStringPtr id = system->adapter->GetNodeMap()._GetNode("InterfaceID");
    EXPECT_EQ(id->GetValue(), "GEV0") << "connected to the module's port";
}

TEST_F(ModuleTrees, AModuleWithoutURLGivesNothingAndNoMessageOfItsOwn) {
    // Both calls that can lead to a URL are made to fail, so the description cannot be found
    // through the other one.
    producer_.ctl.Call(producer_.ctl.InjectError, "GCGetNumPortURLs", -1003, 1, 0u);
    producer_.ctl.Call(producer_.ctl.InjectError, "GCGetPortURL", -1003, 1, 0u);
    auto system = Build(adapter_.TLHandle_, "System", "System", list_.handle());
    EXPECT_EQ(system->list, prop::kInvalid);
    EXPECT_FALSE(system->adapter);
    EXPECT_FALSE(system->port);
    // Only messages with this prefix are ruled out; the log may hold others. A failed read, in
    // contrast, must be reported under the same prefix.
    EXPECT_EQ(system->log.find("zk::CreateFeaturesFromXML"), std::string::npos) << system->log;
}

TEST_F(ModuleTrees, AFailedReadLeavesNothingBehind) {
    producer_.ctl.Call(producer_.ctl.InjectError, "GCReadPort", -1010, 1, 0u);
    auto system = Build(adapter_.TLHandle_, "System", "System", list_.handle());
    EXPECT_EQ(system->list, prop::kInvalid);
    EXPECT_FALSE(system->adapter);
    EXPECT_FALSE(system->port);
    // The address belongs to the module and is not fixed here, so the text is matched up to "0x"
    // and the error code separately.
    EXPECT_NE(system->log.find("zk::CreateFeaturesFromXML: ERROR: Read error at 0x"), std::string::npos)
        << system->log;
    EXPECT_NE(system->log.find("(-1010)"), std::string::npos);
    EXPECT_TRUE(prop::Children(methods_).empty());
    EXPECT_EQ(prop::Children(list_.handle()).size(), 1u) << "only the method list";
}

TEST_F(ModuleTrees, AZippedDescriptionInDeviceMemoryIsUnzipped) {
    // The maker's camera serves its own description zipped from its memory.
    OpenedDevice device(adapter_, "GEV0", gentltest::kMakerCamera);
    // Uses the port of the camera itself, where the earlier test passes the handle of the device
    // module.
    auto remote = Build(device.RemotePort(), "Remote", "Remote", list_.handle());
    ASSERT_NE(remote->list, prop::kInvalid) << remote->log;
    // Width can be found only if the data was unzipped and then parsed.
    EXPECT_NE(Find(*remote, "Width"), prop::kInvalid);
}

// Repeats the fixture with another producer; the module trees are built the same way and only the
// loaded library differs.
class ThirdPartyModuleTrees : public ModuleTrees {
protected:
    ThirdPartyModuleTrees()
        : ModuleTrees(gentltest::kThirdProducer) {}
};

TEST_F(ThirdPartyModuleTrees, TheDescriptionNameCarriesTheProducersName) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("data"));
    auto system = Build(adapter_.TLHandle_, "System", "System", list_.handle());
    ASSERT_NE(system->list, prop::kInvalid) << system->log;
    // For this producer the cached name gets a prefix: "x.xml" would be stored as
    // "zkSimProducer.x.xml", where the maker's own producer keeps "x.xml".
    EXPECT_EQ(Files(zkos::DataDirectory() + "/GenICam"),
              std::vector<std::string>{"zkSimProducer." + DescriptionFileName()});
}

// Runs ReadModuleDescription without any producer: the record is made by hand and device memory is
// a CMemoryPort. Results land in the members text, zipped and log, which a later Read in the same
// test reuses.
class ModuleDescriptions : public ::testing::Test {
protected:
    std::pair<bool, std::string> Read(const zk::GenICamURLRecord& record, const std::string& name) {
        bool ok = false;
        log = log_.Capture(
            [&] { ok = zk::ReadModuleDescription(log_.writer(), record, name, port, text, zipped); });
        return {ok, log};
    }
    // Address and length keep the record's defaults; only the device memory test sets them.
    zk::GenICamURLRecord Record(uint32_t scheme, const std::string& fileName) {
        zk::GenICamURLRecord r;
        r.scheme = scheme;
        r.fileName = fileName;
        return r;
    }
    zkgenicamtest::LogCapture log_;
    // Lives as long as the test, so its read count adds up over several Read calls.
    zk::genapi::CMemoryPort port;
    std::string text, log;
    bool zipped = false;
};

TEST_F(ModuleDescriptions, AFileURLNamesAnAbsolutePath) {
    const std::string dir = zktest::MakeTempDirectory("module");
    zktest::WriteFile(dir + "/mod.xml", "<x/>");
    // The parser leaves "file:///tmp/..." without its leading '/'.
    ASSERT_TRUE(
        Read(Record(zk::GenICamURLRecord::kSchemeFile, dir.substr(1) + "/mod.xml"), "p.mod.xml").first)
        << log;
    // The length 5 is needed: built from the pointer alone, the string would end at the NUL and
    // hold just four characters.
    EXPECT_EQ(text, std::string("<x/>\0", 5)) << "plain text gets its NUL";
    EXPECT_FALSE(zipped);

    zktest::WriteFile(dir + "/mod.ZIP", "PK");
    // This path keeps its leading '/', so both spellings are accepted. The two bytes come back as
    // they are, without an added NUL and without an attempt to unpack them.
    ASSERT_TRUE(Read(Record(zk::GenICamURLRecord::kSchemeFile, dir + "/mod.ZIP"), "mod.ZIP").first);
    EXPECT_EQ(text, "PK");
    EXPECT_TRUE(zipped);

    // The record points to a readable file; it is the name argument "mod", without an extension,
    // that is refused.
    EXPECT_FALSE(Read(Record(zk::GenICamURLRecord::kSchemeFile, dir + "/mod.xml"), "mod").first);
    EXPECT_NE(log.find("zk::ValidateFilename: Invalid file extension: mod."), std::string::npos) << log;
    EXPECT_FALSE(Read(Record(zk::GenICamURLRecord::kSchemeFile, dir + "/missing.xml"), "missing.xml").first);
}

TEST_F(ModuleDescriptions, WebLocationsAreUnsupported) {
    EXPECT_FALSE(Read(Record(zk::GenICamURLRecord::kSchemeHttp, "example.com/m.xml"), "m.xml").first);
    // The number in the message is the scheme's own value.
    EXPECT_NE(log.find("zk::CreateFeaturesFromXML: Unsupported description file URL scheme: 1."),
              std::string::npos)
        << log;
}

TEST_F(ModuleDescriptions, DeviceMemoryIsReadInOnePieceCachedAndUnzippedWhenZipped) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("data"));
    // Eight bytes: "PK", two escaped bytes and "rest". The escape \x04 ends where it should
    // because 'r' is no hexadecimal digit.
    port.Poke(0x1000, "PK\x03\x04rest", 8);
    zk::GenICamURLRecord record = Record(zk::GenICamURLRecord::kSchemeLocal, "any.xml");
    record.address = 0x1000;
    record.length = 8;
    ASSERT_TRUE(Read(record, "dir/any.xml").first) << log;
    EXPECT_EQ(text, std::string("PK\x03\x04rest", 8));
    EXPECT_TRUE(zipped) << "the data is a zip archive whatever the name says";
    // The '/' of the name becomes '@', so the file lies directly in the cache folder and needs no
    // subdirectory.
    EXPECT_EQ(Files(zkos::DataDirectory() + "/GenICam"), std::vector<std::string>{"dir@any.xml"});
    EXPECT_EQ(port.ReadCount(), 1u);

    // One byte above 64 MiB, 67108865 in all. The length is checked before the port is touched, so
    // the read count stays at 1.
    record.length = (64ull << 20) + 1;
    EXPECT_FALSE(Read(record, "any.xml").first);
    EXPECT_NE(log.find("exceeds the limit"), std::string::npos) << log;
    EXPECT_EQ(port.ReadCount(), 1u) << "a bogus length is not read";
}

TEST(CreateMethod, PutsTheMethodInTheListBehindAHandle) {
    zkgenicamtest::TestList list;
    const uint32_t sub = prop::CreateList(list.handle(), "Sub");
    uint32_t out = prop::kInvalid;
    int marker = 0;
    // The callback takes its object from params[0], though CallInt below passes no argument:
    // CreateMethod has to bind &marker as the first parameter. With marker at 0 the call gives 0 +
    // 5 = 5.
    zk::CreateMethod(
        &marker, out, sub, "M@i",
        [](const zkPropCallContext*, zkPropValue* params, int32_t, zkPropValue*) -> int32_t {
            return *static_cast<int*>(params[0].v.p) + 5;
        },
        3);
    EXPECT_EQ(prop::Owner(out), sub);
    // The low 16 bits of the handle carry the number asked for in the last argument.
    EXPECT_EQ(out & 0xFFFF, 3u);
    EXPECT_EQ(prop::CallInt(out), 5);
    EXPECT_THROW(zk::CreateMethod(&marker, out, sub, "Bad", nullptr, 0xFFFF), zk::Ezk);
}

} // namespace
