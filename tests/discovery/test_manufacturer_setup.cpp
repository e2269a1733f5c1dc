// The manufacturer set-up methods (their publication by the features file
// and the family, their register writes and commits per layout, their
// argument checks), the section lock around open and close, and the boot
// programmer and firmware methods, through the store and the maker's
// simulated cameras: X line (0x10003), S line (0x10002), USB3 (0x20000)
// and Drumlin (0x50000).
#include "UserDataTestSupport.h"

#include "discovery/DeviceTorvane.h"
#include "zkGenTL/Consumer/GenTLFuncDevice.h"

#include <sstream>

namespace disctest {
namespace {

using zk::DeviceTorvane;

constexpr const char* kSCamera = "GS000001";
constexpr const char* kU3Camera = "BP000001";
constexpr const char* kDrumlinCamera = "DR000001";

// The family values a production set-up configures (invented for the tests).
constexpr uint32_t kUnlockWord = 0x5EC7104C;
constexpr uint32_t kLockWord = 0x10C4ED00;
constexpr uint32_t kModeValue = 0x4D414E55;
constexpr uint32_t kIdentityCommit = 0x1D0C0317;
constexpr uint32_t kSensorCommit = 0x5E50C0AA;

const char* const kSwitches[] = {
    "RegisterSetSerialAndTypeFunction",
    "RegisterSetSensorTypeAndColorFunction",
    "RegisterSetDeviceVersionFunction",
    "RegisterSetManufacturerAndMACFunction",
    "RegisterSetFirmwareStorageLocationFunction",
    "RegisterSetSensorRevisionAndCodeFunction",
    "RegisterSetDataFunctions",
    "UnlockProductionFeatures",
};

std::string Hex(const Bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (const uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

std::string BigEndianHex(uint32_t v) {
    return Hex({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

std::string LittleEndianHex(uint32_t v) {
    return Hex({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

std::string TextHex(const std::string& text, size_t size) {
    Bytes b(text.begin(), text.end());
    b.resize(size, 0);
    return Hex(b);
}

class Setup : public DiscoveryTest {
protected:
    Setup() {
        maker = &Sim(kMaker);
        folder.Link("zkGenTLProducer.cti", kMaker);
        SetSearchPath({folder.path()});
        maker->Call(maker->AddCamera, "GEV0", "maker-s", kSCamera);
        maker->Call(maker->AddCamera, "U3V0", "maker-u3", kU3Camera);
        maker->Call(maker->AddCamera, "GEV0", "maker-drumlin", kDrumlinCamera);
    }
    // Without `unlockSection` the opens of the methods do not lock and
    // unlock the section (each of which takes the device a second).
    void WriteFeatures(bool unlockSection) {
        features = std::make_unique<FeaturesFile>([&](Handle s) {
            for (const char* name : kSwitches)
                AddInt(s, name, 1);
            AddInt(s, "UnlockZKCustomData", unlockSection ? 1 : 0);
            AddInt(s, "ZKCustomDataUnlockWord", int32_t(kUnlockWord));
            AddInt(s, "ZKCustomDataLockWord", int32_t(kLockWord));
            AddInt(s, "ManufacturerModeEnableValue", int32_t(kModeValue));
            AddInt(s, "IdentityCommitValue", int32_t(kIdentityCommit));
            AddInt(s, "SensorCommitValue", int32_t(kSensorCommit));
            AddTexts(s, "ManufacturerCompanyName", {"QUORVAL GmbH"});
        });
    }
    void EnumerateAll() {
        Create();
        Enumerate();
        maker->Call(maker->ClearLogs);
    }
    DeviceTorvane& Device(const std::string& key) {
        return dynamic_cast<DeviceTorvane&>(*enumerator->FindDevice(key));
    }
    int32_t CallAt(const std::string& key, uint16_t position, std::vector<zkPropValue> args) {
        int32_t rc = 0;
        log = capture.Capture([&] { rc = prop::CallInt(At(DeviceList(key), position), std::move(args)); });
        return rc;
    }
    // The camera's register writes, without the " -> status" ending.
    std::vector<std::string> Writes(const std::string& serial) {
        std::vector<std::string> lines;
        std::istringstream in(maker->WriteLog(serial));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    Bytes SetupMemory(const std::string& serial) { return ReadMemory(*maker, serial, 0x1080000, 0x300); }
    std::string Line(uint64_t address, size_t size, const std::string& hex, int32_t status = 0) {
        std::ostringstream s;
        s << "0x" << std::hex << address << std::dec << " " << size << " " << hex << " -> " << status;
        return s.str();
    }

    zksim::SimControlClient* maker = nullptr;
    ProducerFolder folder;
    std::unique_ptr<FeaturesFile> features;
};

// ---- publication -------------------------------------------------------------------------

TEST_F(Setup, WithoutTheFeaturesFileNoSetupMethodIsPublished) {
    EnumerateAll();
    for (const char* key : {kMakerCamera, kSCamera, kU3Camera, kDrumlinCamera}) {
        SCOPED_TRACE(key);
        const Handle device = DeviceList(key);
        ASSERT_NE(device, prop::kInvalid);
        for (uint16_t position = DeviceTorvane::kWriteBootLoaderAndBootProgrammer;
             position <= DeviceTorvane::kSetStrData; ++position)
            EXPECT_EQ(At(device, position), prop::kInvalid) << position;
    }
}

TEST_F(Setup, EachFamilyPublishesTheMethodsItHasRegistersFor) {
    WriteFeatures(false);
    EnumerateAll();
    const struct {
        const char* key;
        uint32_t family;
        std::vector<uint16_t> present, absent;
    } rows[] = {
        {kMakerCamera, 0x10003, {43, 44, 45, 46, 47, 48, 49, 50, 51}, {39, 40, 42}},
        {kSCamera, 0x10002, {43, 46, 49, 50, 51}, {39, 40, 42, 44, 45, 47, 48}},
        {kU3Camera, 0x20000, {42, 43, 44, 45, 48, 49, 50, 51}, {39, 40, 46, 47}},
        {kDrumlinCamera, 0x50000, {40, 43, 44, 45, 48, 49, 50, 51}, {39, 42, 46, 47}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_EQ(Device(row.key).GetFamilyCode(), row.family);
        const Handle device = DeviceList(row.key);
        for (const uint16_t p : row.present)
            EXPECT_NE(At(device, p), prop::kInvalid) << p;
        for (const uint16_t p : row.absent)
            EXPECT_EQ(At(device, p), prop::kInvalid) << p;
    }
    EXPECT_EQ(prop::Name(At(DeviceList(kMakerCamera), 49)), "UnlockZKCustomData");
    EXPECT_EQ(prop::Name(At(DeviceList(kMakerCamera), 46)), "SetManufacturerAndMACFunction@iss");
    EXPECT_EQ(prop::Name(At(DeviceList(kDrumlinCamera), 40)), "UpdateFirmware@i");
    const std::string doc = prop::QueryText(At(DeviceList(kU3Camera), 50), ZKPROP_QUERY_DOC);
    EXPECT_EQ(doc.rfind("SetData( key, value )\n\nwhere key is in\n", 0), 0u);
    EXPECT_NE(doc.find("DevicePX3ZkSerial"), std::string::npos);
    EXPECT_EQ(prop::QueryText(At(DeviceList(kMakerCamera), 50), ZKPROP_QUERY_DOC).find("DevicePX3"),
              std::string::npos);
}

// ---- the 0x108xxxx layout ---------------------------------------------------------------

TEST_F(Setup, TheXLineWritesItsRegistersAndCommits) {
    WriteFeatures(false);
    EnumerateAll();
    const std::string x = kMakerCamera;
    EXPECT_EQ(CallAt(x, 43, {prop::Text("GX000777"), prop::Text("zkTorvane-X1936C")}), 0);
    EXPECT_EQ(Writes(x), (std::vector<std::string>{
                             Line(0x1080000, 16, TextHex("GX000777", 16)),
                             Line(0x1080030, 32, TextHex("zkTorvane-X1936C", 32)),
                             Line(0x1080050, 4, BigEndianHex(kIdentityCommit)),
                         }));
    EXPECT_EQ(maker->Value(x, "Commits"), 1u);
    EXPECT_EQ(maker->Value(x, "LastCommit"), kIdentityCommit);

    const struct {
        const char* what;
        uint16_t position;
        std::vector<zkPropValue> args;
        std::vector<std::string> writes;
    } rows[] = {
        {"device version (the part number is kept in the text)",
         45,
         {prop::Text("2.1_PN-4711")},
         {Line(0x1080010, 32, TextHex("2.1_PN-4711", 32)),
          Line(0x1080050, 4, BigEndianHex(kIdentityCommit))}},
        {"sensor type and colour",
         44,
         {prop::Int(17), prop::Int(2)},
         {Line(0x108005c, 4, BigEndianHex(17)), Line(0x1080060, 4, BigEndianHex(2)),
          Line(0x1080050, 4, BigEndianHex(kSensorCommit))}},
        {"firmware storage location", 47, {prop::Int(3)}, {Line(0x10800dc, 4, BigEndianHex(3))}},
        {"integer data",
         50,
         {prop::Int(0x16), prop::Int(9)},
         {Line(0x1080064, 4, BigEndianHex(9)), Line(0x10800a8, 4, BigEndianHex(0x16))}},
        {"string data",
         51,
         {prop::Int(0x22), prop::Text("Cam")},
         {Line(0x1080068, 64, TextHex("Cam", 64)), Line(0x10800a8, 4, BigEndianHex(0x22))}},
        {"MAC offset",
         46,
         {prop::Text("ZOVE"), prop::Text("00:00:00:00:12:34")},
         {Line(0x10802f4, 4, BigEndianHex(0)), Line(0x10802f8, 4, BigEndianHex(0x1234)),
          Line(0x1080050, 4, BigEndianHex(kIdentityCommit))}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        maker->Call(maker->ClearLogs);
        EXPECT_EQ(CallAt(x, row.position, row.args), 0);
        EXPECT_EQ(Writes(x), row.writes);
    }
    EXPECT_EQ(maker->Value(x, "KeyInt:22"), 9u);

    EXPECT_EQ(CallAt(x, 48, {prop::Text("1.2"), prop::Text("7")}), 0);
    EXPECT_EQ(maker->Value(x, "KeyInt:19"), 1u);
    EXPECT_EQ(maker->Value(x, "KeyInt:20"), 2u);
    EXPECT_EQ(maker->Value(x, "KeyInt:21"), 7u);
}

TEST_F(Setup, TheXLineRefusesAManufacturerOtherThanZove) {
    WriteFeatures(false);
    EnumerateAll();
    EXPECT_EQ(CallAt(kMakerCamera, 46, {prop::Text("ZOVEX"), prop::Text("00:00:00:00:00:01")}), -2122);
    EXPECT_NE(prop::LastErrorText().find("'ZOVEX'"), std::string::npos);
    EXPECT_TRUE(Writes(kMakerCamera).empty());
}

TEST_F(Setup, AFailedTextWriteStopsBeforeTheKeyAndTheCommit) {
    WriteFeatures(false);
    EnumerateAll();
    const std::string x = kMakerCamera;
    maker->Call(maker->InjectErrorWhen, "GCWritePort", 1, uint64_t(0x1080068), -1005, 1);
    EXPECT_EQ(CallAt(x, 51, {prop::Int(0x22), prop::Text("Cam")}), -2122);
    EXPECT_EQ(maker->Value(x, "KeyWrites"), 0u) << "no key may store a text that was not written";

    maker->Call(maker->InjectErrorWhen, "GCWritePort", 1, uint64_t(0x1080030), -1005, 1);
    EXPECT_EQ(CallAt(x, 43, {prop::Text("GX1"), prop::Text("T")}), -2122);
    EXPECT_EQ(maker->Value(x, "Commits"), 0u) << "no commit after a failed text write";
}

TEST_F(Setup, ThePellix3LineSplitsItsSerialAndUsesItsOwnDataLocations) {
    WriteFeatures(false);
    EnumerateAll();
    const std::string u = kU3Camera;
    EXPECT_EQ(CallAt(u, 43, {prop::Text("ABC_"), prop::Text("zkPellix3")}), 0);
    EXPECT_EQ(Writes(u), (std::vector<std::string>{
                             Line(0x1080270, 32, TextHex("", 32)),
                             Line(0x1080290, 4, LittleEndianHex(99)),
                             Line(0x1080000, 16, TextHex("ABC", 16)),
                             Line(0x1080030, 32, TextHex("zkPellix3", 32)),
                             Line(0x1080050, 4, LittleEndianHex(kIdentityCommit)),
                         }));
    maker->Call(maker->ClearLogs);
    EXPECT_EQ(CallAt(u, 43, {prop::Text("WHATEVER_FF001234"), prop::Text("T")}), 0);
    EXPECT_EQ(Writes(u).at(0), Line(0x1080270, 32, TextHex("FF001234", 32)));
    EXPECT_EQ(Writes(u).at(2), Line(0x1080000, 16, TextHex("WHATEVER", 16)));

    maker->Call(maker->ClearLogs);
    EXPECT_EQ(CallAt(u, 45, {prop::Text("1.0_PN7")}), 0);
    EXPECT_EQ(Writes(u), (std::vector<std::string>{
                             Line(0x1080270, 32, TextHex("1.0", 32)),
                             Line(0x1080290, 4, LittleEndianHex(35)),
                             Line(0x1080270, 32, TextHex("PN7", 32)),
                             Line(0x1080290, 4, LittleEndianHex(36)),
                         }));
}

// ---- the S line ---------------------------------------------------------------------------

TEST_F(Setup, TheSLineWritesInManufacturerModeAndAlwaysLeavesIt) {
    WriteFeatures(false);
    EnumerateAll();
    const std::string s = kSCamera;
    EXPECT_EQ(CallAt(s, 43, {prop::Text("GS000009"), prop::Text("zkTorvane-S1280C")}), 0);
    EXPECT_EQ(Writes(s), (std::vector<std::string>{
                             Line(0xb6054010, 4, BigEndianHex(kModeValue)),
                             Line(0xb00010b0, 16, TextHex("GS000009", 16)),
                             Line(0xb0001020, 32, TextHex("zkTorvane-S1280C", 32)),
                             Line(0xb0000064, 4, BigEndianHex(32)),
                             Line(0xb6054010, 4, BigEndianHex(0)),
                         }));
    EXPECT_EQ(maker->Value(s, "FlashWrites"), 1u);

    maker->Call(maker->ClearLogs);
    EXPECT_EQ(CallAt(s, 46, {prop::Text("zk"), prop::Text("02:a0:c1:50:00:09")}), 0);
    EXPECT_EQ(Writes(s).at(1), Line(0xb0001000, 32, TextHex("QUORVAL GmbH", 32)));
    EXPECT_EQ(Writes(s).at(2), Line(0xb0001100, 4, BigEndianHex(0x02a0)));
    EXPECT_EQ(Writes(s).at(3), Line(0xb0001104, 4, BigEndianHex(0xc1500009)));

    // A failing flash command still switches the mode off.
    maker->Call(maker->ClearLogs);
    maker->Call(maker->InjectErrorWhen, "GCWritePort", 1, uint64_t(0xB0000064), -1005, 1);
    EXPECT_EQ(CallAt(s, 43, {prop::Text("GS1"), prop::Text("T")}), -2122);
    EXPECT_EQ(Writes(s).back(), Line(0xb6054010, 4, BigEndianHex(0)));
    EXPECT_EQ(maker->Value(s, "ManufacturerMode"), 0u);

    // A failed text write stores nothing in flash.
    maker->Call(maker->ClearLogs);
    const uint64_t flashes = maker->Value(s, "FlashWrites");
    maker->Call(maker->InjectErrorWhen, "GCWritePort", 1, uint64_t(0xB00010B0), -1005, 1);
    EXPECT_EQ(CallAt(s, 43, {prop::Text("GS2"), prop::Text("T")}), -2122);
    EXPECT_EQ(maker->Value(s, "FlashWrites"), flashes);
    EXPECT_EQ(Writes(s).back(), Line(0xb6054010, 4, BigEndianHex(0)));

    // Without manufacturer mode nothing else is written.
    maker->Call(maker->ClearLogs);
    maker->Call(maker->InjectErrorWhen, "GCWritePort", 1, uint64_t(0xB6054010), -1005, 1);
    EXPECT_EQ(CallAt(s, 43, {prop::Text("GS1"), prop::Text("T")}), -2122);
    EXPECT_TRUE(Writes(s).empty()) << "the refused mode write is the only one tried";
    EXPECT_EQ(maker->CallCount("GCWritePort"), 1u);
    EXPECT_EQ(Int(DeviceList(s), DeviceTorvane::kHWUpdateResult), 2);
    EXPECT_NE(log.find("Failed to switch to manufacturer mode"), std::string::npos);
}

// ---- bad input ----------------------------------------------------------------------------

TEST_F(Setup, BadInputGivesItsCodeAndLeavesDeviceMemoryAsItWas) {
    WriteFeatures(false);
    EnumerateAll();
    const std::string longVersion(33, 'v'), longString(33, 's');
    const struct {
        const char* fault;
        const char* key;
        uint16_t position;
        std::vector<zkPropValue> args;
        int32_t status;
    } rows[] = {
        {"a serial longer than its 16 bytes",
         kMakerCamera,
         43,
         {prop::Text("GX0123456789ABCDEF"), prop::Text("T")},
         -2108},
        {"a device version longer than its 32 bytes",
         kMakerCamera,
         45,
         {prop::Text(longVersion.c_str())},
         -2108},
        {"a revision without a minor number", kMakerCamera, 48, {prop::Text("1"), prop::Text("0")}, -2113},
        {"a revision that is no number", kMakerCamera, 48, {prop::Text("1.x"), prop::Text("0")}, -2113},
        {"a sensor code that is no number", kMakerCamera, 48, {prop::Text("1.2"), prop::Text("abc")}, -2113},
        {"a MAC that is no MAC", kMakerCamera, 46, {prop::Text("ZOVE"), prop::Text("nonsense")}, -2113},
        {"a Pellix3 serial of three pieces", kU3Camera, 43, {prop::Text("A_B_C"), prop::Text("T")}, -2113},
        {"a Pellix3 string of 33 bytes",
         kU3Camera,
         51,
         {prop::Int(0x22), prop::Text(longString.c_str())},
         -2108},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        maker->Call(maker->ClearLogs);
        const Bytes before = SetupMemory(row.key);
        EXPECT_EQ(CallAt(row.key, row.position, row.args), row.status);
        EXPECT_EQ(SetupMemory(row.key), before);
    }
    // The string too long for the Pellix3 data location is refused before
    // the device is opened.
    maker->Call(maker->ClearLogs);
    CallAt(kU3Camera, 51, {prop::Int(0x22), prop::Text(longString.c_str())});
    EXPECT_EQ(maker->CallCount("IFOpenDevice"), 0u);
}

TEST_F(Setup, TheEntriesCheckTheirArgumentArrays) {
    WriteFeatures(false);
    EnumerateAll();
    DeviceTorvane& x = Device(kMakerCamera);
    zkPropValue self = prop::Pointer(&x);
    zkPropValue result{};
    const Bytes before = SetupMemory(kMakerCamera);
    {
        zkPropValue params[] = {self, prop::Text("GX1")};
        const std::string lines = capture.Capture(
            [&] { EXPECT_EQ(DeviceTorvane::SetSerialAndTypeStub(nullptr, params, 2, &result), -2113); });
        EXPECT_NE(lines.find("Too few parameters(got 1, need 2)"), std::string::npos);
    }
    {
        zkPropValue params[] = {self, prop::Int(1), prop::Text("T")};
        EXPECT_EQ(DeviceTorvane::SetSerialAndTypeStub(nullptr, params, 3, &result), -2112);
        zkPropValue nullText[] = {self, prop::Text(nullptr)};
        EXPECT_EQ(DeviceTorvane::SetDeviceVersionAndPartNumberStub(nullptr, nullText, 2, &result), -2112);
    }
    {
        EXPECT_EQ(DeviceTorvane::SetIntDataStub(nullptr, nullptr, 3, &result), -2111);
        zkPropValue notAnObject[] = {prop::Int(1), prop::Int(1), prop::Int(1)};
        EXPECT_EQ(DeviceTorvane::SetIntDataStub(nullptr, notAnObject, 3, &result), -2111);
        zkPropValue one[] = {self};
        EXPECT_EQ(DeviceTorvane::SetFirmwareStorageLocationStub(nullptr, one, 1, &result), -2113);
    }
    EXPECT_EQ(SetupMemory(kMakerCamera), before);
    EXPECT_TRUE(Writes(kMakerCamera).empty());
}

TEST_F(Setup, AnExceptionInAWorkerBecomesMinus2124) {
    WriteFeatures(false);
    EnumerateAll();
    // Without "HWUpdateResult" the failure report of the mode switch throws.
    prop::Remove(At(DeviceList(kSCamera), DeviceTorvane::kHWUpdateResult));
    maker->Call(maker->InjectErrorWhen, "GCWritePort", 1, uint64_t(0xB6054010), -1005, 1);
    EXPECT_EQ(CallAt(kSCamera, 43, {prop::Text("GS1"), prop::Text("T")}), -2124);
    EXPECT_NE(log.find("zk::DeviceTorvane::SetSerialAndTypeStub: Exception: "), std::string::npos);
    EXPECT_EQ(Device(kSCamera).GetDeviceHandle(), nullptr) << "the device was closed on the way out";
}

// ---- section lock and the library version ------------------------------------------------

TEST_F(Setup, OpenUnlocksTheSectionAndRecordsTheVersionCloseLocksIt) {
    WriteFeatures(true);
    maker->Call(maker->SetCameraOption, kMakerCamera, "ManufacturerInfo", "FW=2.40.0.0;RT7X1936");
    maker->Call(maker->SetCameraOption, kMakerCamera, "SectionUnlockWord",
                std::to_string(kUnlockWord).c_str());
    EnumerateAll();
    DeviceTorvane& x = Device(kMakerCamera);
    ASSERT_EQ(x.Open(DeviceTorvane::kAccessControl), 0);
    EXPECT_EQ(Writes(kMakerCamera), (std::vector<std::string>{
                                        Line(0x10802f0, 4, BigEndianHex(kUnlockWord)),
                                        Line(0x1080064, 4, BigEndianHex(0x02002B00)),
                                        Line(0x10800a8, 4, BigEndianHex(0x81)),
                                    }));
    EXPECT_EQ(maker->Value(kMakerCamera, "KeyInt:129"), 0x02002B00u);
    x.Close();
    EXPECT_EQ(Writes(kMakerCamera).back(), Line(0x10802f0, 4, BigEndianHex(kLockWord)));

    // The table is written between an unlock and a lock of its own.
    const Handle device = DeviceList(kMakerCamera);
    ASSERT_EQ(prop::CallInt(UserDataMethod(device, "CreateUserDataEntry@i")), 0);
    prop::WriteString(prop::Find(ShownEntries(device)[0].list, "Name", 1), "Zone");
    maker->Call(maker->ClearLogs);
    ASSERT_EQ(prop::CallInt(UserDataMethod(device, "WriteUserDataToHardware@i")), 0);
    const std::vector<std::string> writes = Writes(kMakerCamera);
    ASSERT_EQ(writes.size(), 5u);
    EXPECT_EQ(writes[0], Line(0x10802f0, 4, BigEndianHex(kUnlockWord)));
    EXPECT_EQ(writes[3].rfind("0x10800f0 512 ", 0), 0u);
    EXPECT_EQ(writes[4], Line(0x10802f0, 4, BigEndianHex(kLockWord)));
    EXPECT_EQ(ReadMemory(*maker, kMakerCamera, kUserDataAddress, kUserDataSize),
              NamedTable(NamedRecord("Zone", "", 3)));
}

// The in-use test of a producer that cannot report the access status opens
// the device on trial: that open writes nothing.
TEST_F(Setup, TheInUseTrialOpenWritesNothing) {
    zksim::SimControlClient& old = Sim("variants/maker-v1_3/zkGenTLProducerV13.cti");
    ProducerFolder only;
    only.Link("zkGenTLProducer.cti", "variants/maker-v1_3/zkGenTLProducerV13.cti");
    SetSearchPath({only.path()});
    WriteFeatures(true);
    old.Call(old.SetCameraOption, kMakerCamera, "ManufacturerInfo", "FW=2.40.0.0;RT7X1936");
    Create();
    Enumerate();
    old.Call(old.ClearLogs);
    // Before GenTL 1.4 the device ID is the key.
    EXPECT_EQ(Device("zkTorvane-X1936C_TX000001").IsInUse(), 0);
    EXPECT_GE(old.CallCount("IFOpenDevice"), 1u) << "the trial open happened";
    EXPECT_EQ(old.WriteLog(kMakerCamera), "");
}

// ---- boot programmer and firmware -----------------------------------------------------------

TEST_F(Setup, AnOutdatedBootProgrammerIsPublishedAndUpdated) {
    maker->Call(maker->SetCameraOption, kU3Camera, "BootProgrammerOutdated", "1");
    EnumerateAll();
    DeviceTorvane& u = Device(kU3Camera);
    // The firmware update sequence asks through the device's GenTL side.
    zk::GenTLFuncDevice* asFunc = zk::AsGenTLFuncDevice(&u);
    ASSERT_EQ(asFunc, static_cast<zk::GenTLFuncDevice*>(&u));
    EXPECT_TRUE(asFunc->IsPellix3BootProgrammerOutdated());
    const Handle method = At(DeviceList(kU3Camera), DeviceTorvane::kUpdateBootProgrammer);
    ASSERT_NE(method, prop::kInvalid);
    EXPECT_EQ(prop::Name(method), "UpdateBootProgrammer@i");

    ASSERT_EQ(u.Open(DeviceTorvane::kAccessControl), 0);
    EXPECT_EQ(u.UpdateBootProgrammer(), -2140) << "refused while the device is open";
    u.Close();
    EXPECT_EQ(maker->Value(kU3Camera, "BootProgrammerUpdates"), 0u);

    EXPECT_EQ(prop::CallInt(method), 0);
    EXPECT_EQ(maker->Value(kU3Camera, "BootProgrammerUpdates"), 1u);
    EXPECT_FALSE(u.IsPellix3BootProgrammerOutdated());
    EXPECT_EQ(u.GetDeviceHandle(), nullptr) << "closed again";

    // Up to date: nothing is done, the device is not even opened.
    maker->Call(maker->ClearLogs);
    EXPECT_EQ(u.UpdateBootProgrammer(), 0);
    EXPECT_EQ(maker->CallCount("IFOpenDevice"), 0u);
}

TEST_F(Setup, ARefusedBootProgrammerCallIsReported) {
    maker->Call(maker->SetCameraOption, kU3Camera, "BootProgrammerOutdated", "1");
    WriteFeatures(false);
    EnumerateAll();
    DeviceTorvane& u = Device(kU3Camera);
    maker->Call(maker->InjectError, "TLIZK_DevSetParam", -1005, 2, 0);
    std::string lines;
    lines = capture.Capture([&] { EXPECT_NE(u.UpdateBootProgrammer(), 0); });
    EXPECT_NE(lines.find("pTLIZK_DevSetParam_"), std::string::npos);
    EXPECT_NE(u.WriteBootLoaderAndBootProgrammer(), 0);
    EXPECT_EQ(maker->Value(kU3Camera, "BootProgrammerUpdates"), 0u);
    EXPECT_EQ(maker->Value(kU3Camera, "BootLoaderWrites"), 0u);
    EXPECT_EQ(u.GetDeviceHandle(), nullptr);

    maker->Call(maker->ClearInjections);
    maker->Call(maker->SetCameraOption, kU3Camera, "ExternalAccess", "Exclusive");
    EXPECT_EQ(u.WriteBootLoaderAndBootProgrammer(), -2140) << "a device that cannot be opened";
    maker->Call(maker->SetCameraOption, kU3Camera, "ExternalAccess", "None");
    EXPECT_EQ(CallAt(kU3Camera, DeviceTorvane::kWriteBootLoaderAndBootProgrammer, {}), 0);
    EXPECT_EQ(maker->Value(kU3Camera, "BootLoaderWrites"), 1u);
}

TEST_F(Setup, AProducerWithoutTheMakersExtensionsHasNoBootProgrammerTest) {
    zksim::SimControlClient& third = Sim(kThird);
    ProducerFolder only;
    only.Link("zkSimProducer.cti", kThird);
    SetSearchPath({only.path()});
    third.Call(third.AddInterface, "U3V9", "U3V", "USB3 port");
    third.Call(third.AddCamera, "U3V9", "maker-u3", kU3Camera);
    third.Call(third.SetCameraOption, kU3Camera, "BootProgrammerOutdated", "1");
    Create();
    Enumerate();
    DeviceTorvane& u = Device(kU3Camera);
    ASSERT_EQ(u.GetFamilyCode(), 0x20000u);
    EXPECT_FALSE(u.IsPellix3BootProgrammerOutdated());
    EXPECT_EQ(At(DeviceList(kU3Camera), DeviceTorvane::kUpdateBootProgrammer), prop::kInvalid);
    third.Call(third.ClearLogs);
    EXPECT_EQ(u.UpdateBootProgrammer(), 0);
    EXPECT_EQ(third.CallCount("IFOpenDevice"), 0u);
}

TEST_F(Setup, TheDrumlinFirmwareIsUpdatedThroughItsInterface) {
    EnumerateAll();
    DeviceTorvane& d = Device(kDrumlinCamera);
    const Handle method = At(DeviceList(kDrumlinCamera), DeviceTorvane::kUpdateFirmware);
    ASSERT_NE(method, prop::kInvalid);
    EXPECT_EQ(prop::Query(method, ZKPROP_QUERY_VISIBILITY).v.i32, 2);
    EXPECT_EQ(prop::CallInt(method), 0);
    EXPECT_EQ(maker->Value(kDrumlinCamera, "FirmwareUpdates"), 1u);
    EXPECT_EQ(maker->CallCount("IFOpenDevice"), 0u) << "the device is not opened for it";

    maker->Call(maker->InjectError, "TLIZK_IFSetDeviceInfo", -1010, 1, 0);
    EXPECT_NE(zk::AsGenTLFuncDevice(&d)->UpdateFirmwareDrumlin(), 0);
    EXPECT_EQ(maker->Value(kDrumlinCamera, "FirmwareUpdates"), 1u);
    EXPECT_EQ(Device(kMakerCamera).UpdateFirmwareDrumlin(), -2126);
}

} // namespace
} // namespace disctest
