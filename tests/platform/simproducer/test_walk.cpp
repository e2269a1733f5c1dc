// A consumer's walk through a producer: system, interfaces, devices, every
// information item with the size-query protocol, and each module's
// description file read through its URL.
#include "GenApiSchemaCheck.h"
#include "Sha1.h"
#include "SimFixture.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <ostream>

namespace zktest {
namespace {

using namespace GenTL;

// One information item through a GenTL info function: size query, then read.
struct Answer {
    GC_ERROR rc = GC_ERR_ERROR;
    INFO_DATATYPE type = -1;
    std::vector<uint8_t> data;
    std::string Text() const {
        return data.empty() ? std::string() : std::string(reinterpret_cast<const char*>(data.data()));
    }
    uint64_t Number() const {
        uint64_t v = 0;
        std::memcpy(&v, data.data(), std::min<size_t>(data.size(), 8));
        return v;
    }
};

template <class Query>
Answer Ask(Query q) {
    Answer a;
    size_t size = 0;
    a.rc = q(&a.type, nullptr, &size);
    if (a.rc != GC_ERR_SUCCESS)
        return a;
    a.data.assign(size, 0xEE);
    INFO_DATATYPE second = -1;
    a.rc = q(&second, a.data.data(), &size);
    EXPECT_EQ(second, a.type) << "the type changed between the size query and the read";
    EXPECT_EQ(size, a.data.size()) << "the size changed between the size query and the read";
    if (a.type == INFO_DATATYPE_STRING) {
        EXPECT_EQ(a.data.back(), 0) << "a string answer ends with its NUL";
    }
    return a;
}

size_t SizeOf(INFO_DATATYPE t) {
    switch (t) {
    case INFO_DATATYPE_BOOL8:
        return 1;
    case INFO_DATATYPE_INT32:
    case INFO_DATATYPE_UINT32:
        return 4;
    case INFO_DATATYPE_INT64:
    case INFO_DATATYPE_UINT64:
    case INFO_DATATYPE_FLOAT64:
    case INFO_DATATYPE_SIZET:
    case INFO_DATATYPE_PTR:
        return 8;
    default:
        return 0;
    }
}

void ExpectType(const Answer& a, INFO_DATATYPE expected, const std::string& what) {
    ASSERT_EQ(a.rc, GC_ERR_SUCCESS) << what;
    EXPECT_EQ(a.type, expected) << what;
    if (SizeOf(expected)) {
        EXPECT_EQ(a.data.size(), SizeOf(expected)) << what;
    }
    if (expected == INFO_DATATYPE_STRING) {
        EXPECT_GT(a.Text().size(), 0u) << what << " is empty";
    }
}

// Reads a module's description through its port and checks it.
void CheckModuleDescription(GenTLConsumer& c, PORT_HANDLE port, const std::string& what) {
    std::string url;
    const std::string xml = c.ReadDescription(port, &url);
    const std::vector<std::string> problems = CheckGenApiDescription(xml);
    EXPECT_TRUE(problems.empty()) << what << " (" << url << "): " << ::testing::PrintToString(problems);

    // The port name the node map must connect to is a Port node of the file.
    Answer name = Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
        return c.GCGetPortInfo(port, PORT_INFO_PORTNAME, t, b, s);
    });
    ASSERT_EQ(name.rc, GC_ERR_SUCCESS);
    auto root = ParseXml(xml, nullptr);
    ASSERT_TRUE(root);
    const XmlElement* node = FindNode(*root, name.Text());
    ASSERT_TRUE(node) << what << ": no node " << name.Text();
    EXPECT_EQ(node->tag, "Port");
}

struct Expectation {
    const char* file;
    bool maker;
    uint32_t minor; // GenTL 1.x
};

// Shown by its file when a case fails, not as raw bytes.
void PrintTo(const Expectation& c, std::ostream* os) {
    *os << c.file;
}

class Walk : public ::testing::TestWithParam<Expectation> {};

TEST_P(Walk, EveryModuleAnswersAndServesAValidDescription) {
    const Expectation e = GetParam();
    Sim sim(e.file);
    GenTLConsumer& c = sim.gentl;
    const bool v14 = e.minor >= 4;

    // System information, before and after TLOpen.
    for (TL_INFO_CMD cmd : {TL_INFO_ID, TL_INFO_VENDOR, TL_INFO_MODEL, TL_INFO_VERSION, TL_INFO_TLTYPE,
                            TL_INFO_NAME, TL_INFO_PATHNAME, TL_INFO_DISPLAYNAME})
        ExpectType(Ask([&](INFO_DATATYPE* t, void* b, size_t* s) { return c.GCGetInfo(cmd, t, b, s); }),
                   INFO_DATATYPE_STRING, "TL_INFO " + std::to_string(cmd));
    const Answer name =
        Ask([&](INFO_DATATYPE* t, void* b, size_t* s) { return c.GCGetInfo(TL_INFO_NAME, t, b, s); });
    EXPECT_EQ(name.Text(), sim.path.substr(sim.path.rfind('/') + 1));
    char real[PATH_MAX];
    ASSERT_TRUE(realpath(sim.path.c_str(), real));
    EXPECT_EQ(Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return c.GCGetInfo(TL_INFO_PATHNAME, t, b, s);
              }).Text(),
              real);
    const TL_HANDLE tl = sim.System();
    for (TL_INFO_CMD cmd : {TL_INFO_LEGACY_MODE, TL_INFO_PRODUCTION_FEATURES_UNLOCKED}) {
        const Answer a =
            Ask([&](INFO_DATATYPE* t, void* b, size_t* s) { return c.TLGetInfo(tl, cmd, t, b, s); });
        if (e.maker) {
            ExpectType(a, INFO_DATATYPE_BOOL8, "maker's TL item " + std::to_string(cmd));
        } else {
            EXPECT_EQ(a.rc, GC_ERR_NOT_IMPLEMENTED) << "a third-party producer knows no maker's items";
        }
    }
    CheckModuleDescription(c, tl, "System module");

    const std::vector<std::string> interfaces = c.InterfaceIds(tl);
    ASSERT_FALSE(interfaces.empty());
    for (const std::string& ifId : interfaces) {
        for (INTERFACE_INFO_CMD cmd : {INTERFACE_INFO_ID, INTERFACE_INFO_DISPLAYNAME, INTERFACE_INFO_TLTYPE})
            ExpectType(Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                           return c.TLGetInterfaceInfo(tl, ifId.c_str(), cmd, t, b, s);
                       }),
                       INFO_DATATYPE_STRING, ifId + " INTERFACE_INFO " + std::to_string(cmd));
        const IF_HANDLE iface = sim.Interface(ifId);
        const std::string tlType = Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                                       return c.IFGetInfo(iface, INTERFACE_INFO_TLTYPE, t, b, s);
                                   }).Text();
        if (e.maker && tlType == "GEV") {
            ExpectType(Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                           return c.IFGetInfo(iface, INTERFACE_INFO_MAC, t, b, s);
                       }),
                       INFO_DATATYPE_UINT64, "INTERFACE_INFO_MAC");
            ExpectType(Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                           return c.IFGetInfo(iface, INTERFACE_INFO_IP_STRING, t, b, s);
                       }),
                       INFO_DATATYPE_STRING, "INTERFACE_INFO_IP_STRING");
        }
        CheckModuleDescription(c, iface, "Interface " + ifId);

        for (const std::string& devId : c.DeviceIds(iface)) {
            std::vector<std::pair<DEVICE_INFO_CMD, INFO_DATATYPE>> items = {
                {DEVICE_INFO_ID, INFO_DATATYPE_STRING},
                {DEVICE_INFO_VENDOR, INFO_DATATYPE_STRING},
                {DEVICE_INFO_MODEL, INFO_DATATYPE_STRING},
                {DEVICE_INFO_TLTYPE, INFO_DATATYPE_STRING},
                {DEVICE_INFO_DISPLAYNAME, INFO_DATATYPE_STRING},
                {DEVICE_INFO_ACCESS_STATUS, INFO_DATATYPE_INT32}};
            if (v14) {
                items.push_back({DEVICE_INFO_SERIAL_NUMBER, INFO_DATATYPE_STRING});
                items.push_back({DEVICE_INFO_VERSION, INFO_DATATYPE_STRING});
                items.push_back({DEVICE_INFO_TIMESTAMP_FREQUENCY, INFO_DATATYPE_UINT64});
            }
            if (e.maker) {
                items.push_back({DEVICE_INFO_MANUFACTURER_SPECIFIC_INFO, INFO_DATATYPE_STRING});
                items.push_back({DEVICE_INFO_LOGMSGWRITER_NAME, INFO_DATATYPE_STRING});
                items.push_back({DEVICE_INFO_ADAPTERNAME, INFO_DATATYPE_STRING});
                items.push_back({DEVICE_INFO_FIRMWARE_BOOT_PROGRAMMER_OUTDATED, INFO_DATATYPE_BOOL8});
                if (tlType == "GEV") {
                    items.push_back({DEVICE_INFO_MAC, INFO_DATATYPE_UINT64});
                    items.push_back({DEVICE_INFO_IP_STRING, INFO_DATATYPE_STRING});
                    items.push_back({DEVICE_INFO_PRIMARY_APP_SWITCHOVER_SUPPORTED, INFO_DATATYPE_BOOL8});
                    items.push_back({DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, INFO_DATATYPE_UINT32});
                }
            }
            for (const auto& [cmd, type] : items)
                ExpectType(Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                               return c.IFGetDeviceInfo(iface, devId.c_str(), cmd, t, b, s);
                           }),
                           type, devId + " DEVICE_INFO " + std::to_string(cmd));

            DEV_HANDLE dev = nullptr;
            ASSERT_EQ(c.IFOpenDevice(iface, devId.c_str(), DEVICE_ACCESS_CONTROL, &dev), GC_ERR_SUCCESS)
                << devId;
            for (const auto& [cmd, type] : items)
                ExpectType(Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                               return c.DevGetInfo(dev, cmd, t, b, s);
                           }),
                           type, devId + " DevGetInfo " + std::to_string(cmd));
            const Answer status = Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                return c.DevGetInfo(dev, DEVICE_INFO_ACCESS_STATUS, t, b, s);
            });
            EXPECT_EQ(int32_t(status.Number()),
                      e.minor >= 5 ? DEVICE_ACCESS_STATUS_OPEN_READWRITE : DEVICE_ACCESS_STATUS_READONLY);
            const PORT_HANDLE remote = sim.Remote(dev);
            CheckModuleDescription(c, dev, "Device module " + devId);
            CheckModuleDescription(c, remote, "Remote device " + devId);
            uint32_t streams = 0;
            ASSERT_EQ(c.DevGetNumDataStreams(dev, &streams), GC_ERR_SUCCESS);
            ASSERT_GE(streams, 1u);
            const std::string streamId = GenTLConsumer::String([&](INFO_DATATYPE*, void* b, size_t* s) {
                return c.DevGetDataStreamID(dev, 0, static_cast<char*>(b), s);
            });
            DS_HANDLE ds = nullptr;
            ASSERT_EQ(c.DevOpenDataStream(dev, streamId.c_str(), &ds), GC_ERR_SUCCESS);
            ExpectType(Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                           return c.DSGetInfo(ds, STREAM_INFO_ID, t, b, s);
                       }),
                       INFO_DATATYPE_STRING, "STREAM_INFO_ID");
            CheckModuleDescription(c, ds, "Data stream of " + devId);
            EXPECT_EQ(c.DSClose(ds), GC_ERR_SUCCESS);
            EXPECT_EQ(c.DevClose(dev), GC_ERR_SUCCESS);
        }
        EXPECT_EQ(c.IFClose(iface), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(c.TLClose(tl), GC_ERR_SUCCESS);
    EXPECT_EQ(c.GCCloseLib(), GC_ERR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Producers, Walk,
    ::testing::Values(Expectation{"zkGenTLProducer.cti", true, 5}, Expectation{"zkSimProducer.cti", false, 5},
                      Expectation{"variants/third-gev/zkSimProducerGEV.cti", false, 5},
                      Expectation{"variants/v1_0/zkSimProducerV10.cti", false, 0},
                      Expectation{"variants/v1_4/zkSimProducerV14.cti", false, 4},
                      Expectation{"variants/maker-v1_3/zkGenTLProducerV13.cti", true, 3}));

// URL information: versions, and the digest and size of exactly the bytes
// in device memory, so a consumer can trust a cached copy.
TEST(SimProducerUrls, DescribeTheFileInDeviceMemory) {
    Sim sim;
    GenTLConsumer& c = sim.gentl;
    const DEV_HANDLE dev = sim.Device(sim.Interface("GEV0"), kMakerCamera);
    const PORT_HANDLE port = sim.Remote(dev);
    uint32_t n = 0;
    ASSERT_EQ(c.GCGetNumPortURLs(port, &n), GC_ERR_SUCCESS);
    ASSERT_EQ(n, 1u);
    auto item = [&](URL_INFO_CMD cmd) {
        return Ask(
            [&](INFO_DATATYPE* t, void* b, size_t* s) { return c.GCGetPortURLInfo(port, 0, cmd, t, b, s); });
    };
    const std::string url = item(URL_INFO_URL).Text();
    EXPECT_EQ(url.rfind("Local:", 0), 0u) << url;
    EXPECT_NE(url.find(".zip;"), std::string::npos) << "the maker's camera serves its file zipped: " << url;
    EXPECT_EQ(item(URL_INFO_SCHEMA_VER_MAJOR).Number(), 1u);
    EXPECT_EQ(item(URL_INFO_SCHEMA_VER_MINOR).Number(), 1u);
    EXPECT_EQ(item(URL_INFO_SCHEME).Number(), uint64_t(URL_SCHEME_LOCAL));
    const uint64_t address = item(URL_INFO_FILE_REGISTER_ADDRESS).Number();
    const uint64_t size = item(URL_INFO_FILE_SIZE).Number();
    std::string bytes(size, '\0');
    size_t got = size;
    ASSERT_EQ(c.GCReadPort(port, address, bytes.data(), &got), GC_ERR_SUCCESS);
    const Answer sha = item(URL_INFO_FILE_SHA1_HASH);
    ASSERT_EQ(sha.type, INFO_DATATYPE_BUFFER);
    const auto expected = zksim::Sha1(bytes.data(), bytes.size());
    EXPECT_EQ(sha.data, std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(c.GCGetPortURLInfo(port, 1, URL_INFO_URL, nullptr, nullptr, &got), GC_ERR_INVALID_INDEX);

    // A further location shows up as the second URL, without a digest.
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerCamera, "ExtraUrl",
                 "http://downloads.invalid/zkTorvane-X.zip");
    ASSERT_EQ(c.GCGetNumPortURLs(port, &n), GC_ERR_SUCCESS);
    EXPECT_EQ(n, 2u);
    const Answer scheme = Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
        return c.GCGetPortURLInfo(port, 1, URL_INFO_SCHEME, t, b, s);
    });
    EXPECT_EQ(scheme.Number(), uint64_t(URL_SCHEME_HTTP));
    EXPECT_EQ(Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
                  return c.GCGetPortURLInfo(port, 1, URL_INFO_FILE_SHA1_HASH, t, b, s);
              }).rc,
              GC_ERR_NO_DATA);
}

// The maker's camera identifies its family: the model holds "zkTorvane-X"
// and the manufacturer information ends with the product code "RT7".
TEST(SimProducerIdentity, MakerCameraCarriesItsFamilyCodes) {
    Sim sim;
    GenTLConsumer& c = sim.gentl;
    const IF_HANDLE iface = sim.Interface("GEV0");
    const std::string id = sim.DeviceId(iface, kMakerCamera);
    auto item = [&](DEVICE_INFO_CMD cmd) {
        return Ask([&](INFO_DATATYPE* t, void* b, size_t* s) {
            return c.IFGetDeviceInfo(iface, id.c_str(), cmd, t, b, s);
        });
    };
    std::string model = item(DEVICE_INFO_MODEL).Text();
    for (char& ch : model)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(model.find("zktorvane-x"), std::string::npos);
    const std::string info = item(DEVICE_INFO_MANUFACTURER_SPECIFIC_INFO).Text();
    const std::string last = info.substr(info.rfind(';') + 1);
    EXPECT_EQ(last.find('='), std::string::npos) << "the last token is a product code, not a key=value";
    EXPECT_EQ(last.substr(0, 3), "RT7");
    EXPECT_NE(info.find("FW="), std::string::npos);
    EXPECT_NE(item(DEVICE_INFO_VENDOR).Text().find("QUORVAL"), std::string::npos);
    EXPECT_EQ(item(DEVICE_INFO_SERIAL_NUMBER).Text(), kMakerCamera);
    EXPECT_EQ(item(DEVICE_INFO_TIMESTAMP_FREQUENCY).Number(), 125000000u);
}

} // namespace
} // namespace zktest
