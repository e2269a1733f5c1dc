// The firmware update of the maker's simulated GigE Vision camera through a
// driver object, with a clock of the test's own: the test's sleeps play the
// device discovery, which marks the camera absent after its reset and
// present (opened again) once it is back. Packages are made here with
// libzip.
#include "AcquisitionTestSupport.h"
#include "AppTestSupport.h"
#include "FirmwarePackages.h"

#include "discovery/DeviceBase.h"
#include "driver/FirmwareUpdateProgress.h"
#include "driver/RQItem.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GenApi.h"
#include "propstore/PropClient.h"
#include "propstore/zkPropHandling.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamFunc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace prop = zk::prop;
using acqtest::Rig;
using acqtest::RigOptions;
using Progress = std::pair<int32_t, int32_t>; // step, percent

constexpr const char* kSerial = "TX000001";
constexpr uint32_t kFamilyGigE = 0x10003;
constexpr uint32_t kFamilyUsb3 = 0x20000;
constexpr int64_t kDeviceFirmwareFile = 0;
constexpr uint32_t kBlock = 4096;

const acqtest::CameraSpec kCamera{"zkGenTLProducer.cti", "GEV0", kSerial};

// Sleeps nothing; tells the test about every sleep.
class TestClock : public zk::FirmwareUpdateClock {
public:
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        if (onSleep)
            onSleep(ms);
    }
    std::vector<uint32_t> sleeps;
    std::function<void(uint32_t)> onSleep;
};

class TestBootProgrammer : public zk::Pellix3BootProgrammer {
public:
    bool IsPellix3BootProgrammerOutdated() override { return outdated; }
    bool UpdateBootProgrammer() override {
        ++updates;
        return updateWorks;
    }
    bool outdated = false;
    bool updateWorks = true;
    int updates = 0;
};

struct Listener {
    std::vector<Progress> seen;
    int32_t stopAtPercent = -100; // answer 1 when this percent comes
    static int32_t Call(void* self, const zk::FirmwareUpdateProgress* p, uint32_t size) {
        auto* l = static_cast<Listener*>(self);
        EXPECT_EQ(size, 20u);
        EXPECT_EQ(p->size, 20u);
        l->seen.emplace_back(p->step, p->percent);
        return p->percent == l->stopAtPercent ? 1 : 0;
    }
};

RigOptions Options(zk::LogMsgWriter* log) {
    RigOptions o;
    o.cameraOptions = {{"Unlimited", "1"}, {"ResetVanishMs", "0"}};
    o.log = log;
    o.openDriver = false;
    return o;
}

class FirmwareUpdate : public testing::Test {
public:
    FirmwareUpdate()
        : rig(kCamera, Options(log.writer())) {}

    // Opens the driver object over the camera as it is now.
    void Open(uint32_t family = kFamilyGigE) {
        rig.simDevice->Close();
        SetState(zk::DeviceBase::kStatePresent);
        rig.OpenDriver();
        rig.simDevice->familyCode = family;
        device().SetFirmwareUpdateClock(clock);
        device().SetBootProgrammer(bootProgrammer);
        SetFirmwareVersion("1.2.51.4");
        clock->onSleep = [this](uint32_t) { PlayDiscovery(); };
        prop::WritePointer(Entry(zk::CDeviceFuncObj::kFwProgressListener),
                           reinterpret_cast<void*>(&Listener::Call));
        prop::WritePointer(Entry(zk::CDeviceFuncObj::kFwProgressListenerUserData), &listener);
    }

    zk::CGenICamFunc& device() { return rig.device(); }
    zksim::SimControlClient& sim() { return rig.producer.ctl; }
    prop::Handle Entry(uint16_t position) {
        return zk::GetListEntryHandle(zk::GetFirstChild(rig.driver().GetFirmwareUpdateList()), position);
    }
    void SetFirmwareVersion(const std::string& text) {
        prop::WriteString(rig.simDevice->Entry(zk::DeviceBase::kFirmwareVersion), text, 0, prop::kDriver);
    }
    int32_t State() { return prop::ReadInt(rig.simDevice->Entry(zk::DeviceBase::kState), 0, prop::kDriver); }
    void SetState(int32_t state) {
        prop::WriteInt(rig.simDevice->Entry(zk::DeviceBase::kState), state, 0, prop::kDriver);
    }
    std::string Status() { return prop::ReadString(Entry(zk::CDeviceFuncObj::kFwUpdateStatusMessage)); }
    void SetOption(uint16_t position, int32_t value) { prop::WriteInt(Entry(position), value); }

    // What discovery does while the update sleeps: a reset camera is marked
    // absent; once it answers again it is opened again and present.
    void PlayDiscovery() {
        if (neverBack && State() == zk::DeviceBase::kStateAbsent)
            return;
        if (resetsSeen == Value("Resets"))
            return;
        if (State() == zk::DeviceBase::kStatePresent) {
            device().DeviceControl(zk::dcRemoval, nullptr, 0);
            SetState(zk::DeviceBase::kStateAbsent);
            return;
        }
        rig.simDevice->Close();
        ASSERT_EQ(rig.simDevice->Open(3), 0);
        device().DeviceControl(zk::dcArrival, nullptr, 0);
        SetState(zk::DeviceBase::kStatePresent);
        resetsSeen = Value("Resets");
    }

    int32_t Update(const std::string& package) {
        prop::WriteString(Entry(zk::CDeviceFuncObj::kFwFileName), package);
        log.Start();
        const int32_t status = prop::CallInt(Entry(zk::CDeviceFuncObj::kFwMethod));
        logText = log.Text();
        return status;
    }

    std::string Package(const std::string& firmware, const std::string& version = "1.2.60.0",
                        const std::string& key = "TestProduct") {
        const std::string path = folder + "/update.zku";
        fwtest::WriteZip(
            path, {{"packageDescription.xml", fwtest::Description({{"fw.bin", version, {{key}}}}), {}, {}},
                   {"fw.bin", firmware, {}, {}}});
        return path;
    }

    uint64_t Value(const char* name) { return sim().Value(kSerial, name); }
    std::string CameraFile() {
        size_t size = 0;
        sim().GetFile(kSerial, kDeviceFirmwareFile, nullptr, &size);
        std::string bytes(size, '\0');
        sim().GetFile(kSerial, kDeviceFirmwareFile, bytes.data(), &size);
        bytes.resize(size);
        return bytes;
    }

    // The camera's user sets: UserSetN holds the gain `gains[N-1]`.
    void SaveUserSets(const std::vector<double>& gains) {
        for (size_t i = 0; i < gains.size(); ++i) {
            SetGain(gains[i]);
            rig.SetEnum("UserSetSelector", ("UserSet" + std::to_string(i + 1)).c_str());
            GenApi::CCommandPtr(rig.nodeMap()._GetNode("UserSetSave"))->Execute();
        }
    }
    double UserSetGain(int set) {
        rig.SetEnum("UserSetSelector", ("UserSet" + std::to_string(set)).c_str());
        GenApi::CCommandPtr(rig.nodeMap()._GetNode("UserSetLoad"))->Execute();
        rig.SetEnum("GainSelector", "AnalogAll");
        return GenApi::CFloatPtr(rig.nodeMap()._GetNode("Gain"))->GetValue(false, true);
    }
    void SetGain(double gain) {
        rig.SetEnum("GainSelector", "AnalogAll");
        GenApi::CFloatPtr(rig.nodeMap()._GetNode("Gain"))->SetValue(gain);
    }
    bool TemporarySettingExists() {
        return zkPropLib::SettingExists((std::string(kSerial) + "_1").c_str(), 0x4000, 1, prop::kDriver) == 0;
    }

    drivertest::LogCapture log;
    std::string folder = zktest::MakeTempDirectory("firmware");
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", folder};
    Rig rig;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<TestBootProgrammer> bootProgrammer = std::make_shared<TestBootProgrammer>();
    Listener listener;
    uint64_t resetsSeen = 0;
    bool neverBack = false;
    std::string logText;
};

std::vector<Progress> UploadProgress(int first, int last) {
    std::vector<Progress> p;
    for (int percent = first; percent <= last; percent += 5)
        p.emplace_back(25, percent);
    return p;
}

TEST_F(FirmwareUpdate, TheCameraGetsThePackagesFileOnceFlashedOnceResetAndItsUserSetsBack) {
    Open();
    SaveUserSets({4.0, 8.0});
    SetGain(2.5);
    zk::GenICamAdapter* adapter = device().GetRemoteDeviceAdapter();
    const bool polling = adapter->IsPollingThreadRunning();
    const uint32_t interval = adapter->GetPollingInterval();
    const std::string firmware = fwtest::FirmwareBytes(39 * kBlock);

    ASSERT_EQ(Update(Package(firmware)), 0) << prop::LastErrorText() << "\n" << logText;
    EXPECT_EQ(Status(), "Firmware update finished successfully.");
    EXPECT_TRUE(CameraFile() == firmware) << "the camera's DeviceFirmware file is the package's entry";
    EXPECT_EQ(Value("FirmwareUpdates"), 1u);
    EXPECT_EQ(Value("Resets"), 1u);
    // 39 blocks: n = 3, an announcement after every fourth block.
    std::vector<Progress> expected{{5, 5}, {25, 25}};
    for (const Progress& p : UploadProgress(30, 70))
        expected.push_back(p);
    expected.insert(expected.end(), {{90, 90}, {90, 90}});
    EXPECT_EQ(listener.seen, expected);
    EXPECT_EQ(UserSetGain(1), 4.0) << "the flash cleared the sets; the update brought them back";
    EXPECT_EQ(UserSetGain(2), 8.0);
    EXPECT_FALSE(TemporarySettingExists());
    EXPECT_EQ(adapter->IsPollingThreadRunning(), polling);
    EXPECT_EQ(adapter->GetPollingInterval(), interval);
    EXPECT_EQ(State(), zk::DeviceBase::kStatePresent);
}

TEST_F(FirmwareUpdate, UploadAnnouncementsFollowTheBlockCount) {
    struct Row {
        size_t bytes;
        int last; // 30 .. last
    };
    const Row rows[] = {{kBlock, 30}, {12 * kBlock + 1, 90}, {13 * kBlock, 55}};
    Open();
    SetOption(zk::CDeviceFuncObj::kFwKeepUserSets, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        listener.seen.clear();
        ASSERT_EQ(Update(Package(fwtest::FirmwareBytes(row.bytes, uint32_t(row.bytes)))), 0) << logText;
        std::vector<Progress> upload(listener.seen.begin() + 2, listener.seen.end() - 2);
        EXPECT_EQ(upload, UploadProgress(30, row.last));
    }
}

TEST_F(FirmwareUpdate, AFailedStepEndsWithItsTextPollingBackAndNoTemporarySetting) {
    struct Row {
        const char* fault;
        std::function<void(FirmwareUpdate&)> arrange; // before the driver opens
        std::function<void(FirmwareUpdate&)> arm;     // after it opened
        std::function<void(FirmwareUpdate&)> undo;
        const char* status; // "UpdateStatusMessage" afterwards
        const char* logged; // a line the log must hold
        uint64_t resets;
    };
    const auto none = [](FirmwareUpdate&) {};
    const Row rows[] = {
        {"the listener's stop at 30 was ignored", none,
         [](FirmwareUpdate& t) { t.listener.stopAtPercent = 30; }, none,
         "Failed to upload the firmware to the device", "which is different from 'fuaContinue'(0)", 0},
        {"a failed flash was reported as success", none,
         [](FirmwareUpdate& t) { t.sim().SetCameraOption(kSerial, "FlashFails", "1"); },
         [](FirmwareUpdate& t) { t.sim().SetCameraOption(kSerial, "FlashFails", "0"); },
         "Failed to upload the firmware to the device",
         "ERROR: Failed to write firmware to non-volatile memory", 0},
        {"a camera that never came back was waited for without end", none,
         [](FirmwareUpdate& t) { t.neverBack = true; }, none,
         "ERROR: The device did not reappear within the expected duration",
         "Device did not reappear after reboot", 1},
        {"a camera without FileOperationSelector got written to",
         [](FirmwareUpdate& t) { t.sim().EditFeature(kSerial, "remove", "FileOperationSelector", nullptr); },
         none,
         [](FirmwareUpdate& t) { t.sim().EditFeature(kSerial, "restore", "FileOperationSelector", nullptr); },
         "Failed to upload the firmware to the device", "ERROR: Failed to upload file to device", 0},
        {"a GenICam exception (no ZkFlashWrite entry) crossed the store",
         [](FirmwareUpdate& t) {
             t.sim().EditFeature(kSerial, "entries", "FileOperationSelector",
                                 "Open:0,Close:1,Read:2,Write:3,Delete:4");
         },
         none,
         [](FirmwareUpdate& t) {
             t.sim().EditFeature(kSerial, "entries", "FileOperationSelector",
                                 "Open:0,Close:1,Read:2,Write:3,Delete:4,ZkFlashWrite:5");
         },
         "ERROR: The firmware update failed", "ZkFlashWrite", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        rig.CloseDriver();
        resetsSeen = Value("Resets");
        neverBack = false;
        listener = Listener();
        row.arrange(*this);
        Open();
        SaveUserSets({3.0});
        zk::GenICamAdapter* adapter = device().GetRemoteDeviceAdapter();
        const bool polling = adapter->IsPollingThreadRunning();
        const uint32_t interval = adapter->GetPollingInterval();
        row.arm(*this);
        const uint64_t resetsBefore = Value("Resets");

        EXPECT_EQ(Update(Package(fwtest::FirmwareBytes(5 * kBlock))), -2136);
        EXPECT_EQ(Status().rfind(row.status, 0), 0u) << Status();
        EXPECT_NE(logText.find(row.logged), std::string::npos) << logText;
        EXPECT_EQ(Value("Resets") - resetsBefore, row.resets);
        EXPECT_EQ(adapter->IsPollingThreadRunning(), polling) << "polling restored";
        EXPECT_EQ(adapter->GetPollingInterval(), interval);
        EXPECT_FALSE(TemporarySettingExists()) << "the copy of the user sets is deleted";
        EXPECT_EQ(prop::ReadInt(Entry(zk::CDeviceFuncObj::kFwKeepUserSets)), 1);
        row.undo(*this);
    }
}

TEST_F(FirmwareUpdate, ABadPackageIsRefusedBeforeAnythingReachesTheCamera) {
    const std::string description = fwtest::Description({{"fw.bin", "1.2.60.0", {{"TestProduct"}}}});
    const std::string bytes = fwtest::FirmwareBytes(3 * kBlock);
    const std::string noSuitable = "ERROR: No suitable firmware for device TX000001 (TestFamily) in file: ";
    struct Row {
        const char* fault;
        std::string name;
        std::function<void(const std::string&)> write;
        std::string status; // the text "UpdateStatusMessage" begins with
        std::string logged;
    };
    auto zip = [](std::vector<fwtest::ZipEntry> entries) {
        return [entries](const std::string& path) { fwtest::WriteZip(path, entries); };
    };
    auto stored = [](std::vector<fwtest::ZipEntry> entries) {
        return [entries](const std::string& path) { fwtest::WriteStoredZip(path, entries); };
    };
    const Row rows[] = {
        {"a name without zku or zip was opened", "update.bin", zip({{"packageDescription.xml", description}}),
         "ERROR: Unsupported file format", "ERROR: Unsupported file format"},
        {"a file that is no ZIP was read", "zipstore.dat",
         [](const std::string& p) { zktest::WriteFile(p, "no"); }, noSuitable,
         "No package description found"},
        {"a package without description was used", "update.zku", zip({{"fw.bin", bytes}}), noSuitable,
         "No package description found. This might be not a valid firmware package"},
        {"another description version was understood", "update.zku",
         zip({{"packageDescription.xml",
               fwtest::Description({{"fw.bin", "1.2.60.0", {{"TestProduct"}}}}, "2.0")},
              {"fw.bin", bytes}}),
         noSuitable, "Unsupported package description version: 2.0"},
        {"a File without Version was used", "update.zku",
         zip({{"packageDescription.xml", "<PackageDescription Version=\"1.0\"><File Name=\"fw.bin\" "
                                         "Type=\"Firmware\" Description=\"d\"/></PackageDescription>"},
              {"fw.bin", bytes}}),
         noSuitable, "At least one required attribute for the file tag is missing"},
        {"another product's firmware was used", "update.zku",
         zip({{"packageDescription.xml", fwtest::Description({{"fw.bin", "1.2.60.0", {{"OtherProduct"}}}})},
              {"fw.bin", bytes}}),
         noSuitable, "Error: No suitable firmware file found within the provided zku file."},
        {"a file for another revision was used", "update.zku",
         zip({{"packageDescription.xml",
               fwtest::Description({{"fw.bin", "1.2.60.0", {{"TestProduct", "2.0", "3.0"}}}})},
              {"fw.bin", bytes}}),
         noSuitable, "Error: No suitable firmware file found within the provided zku file."},
        {"an older firmware was used without ForceDowngrade", "update.zku",
         zip({{"packageDescription.xml", fwtest::Description({{"fw.bin", "1.2.0.0", {{"TestProduct"}}}})},
              {"fw.bin", bytes}}),
         "Due to set version restrictions, there was no allowed firmware for device TX000001 (TestFamily)",
         "try to use the 'forceBreakingChange' parameter"},
        {"a described file missing from the archive was used", "update.zku",
         zip({{"packageDescription.xml", description}}),
         "Error: No firmware file found within the provided zku file", "Error: No firmware file found"},
        {"a short entry was flashed", "update.zku",
         stored({{"packageDescription.xml", description}, {"fw.bin", bytes.substr(0, 5000), 3 * kBlock, {}}}),
         "Error while reading firmware file: fw.bin", "Error while reading firmware file: fw.bin"},
        {"a corrupt entry was flashed", "update.zku",
         stored({{"packageDescription.xml", description}, {"fw.bin", bytes, {}, 0xDEADBEEFu}}),
         "Error while reading firmware file: fw.bin", "Error while reading firmware file: fw.bin"},
        {"a huge entry was allocated", "update.zku",
         stored({{"packageDescription.xml", description}, {"fw.bin", bytes, 100u << 20, {}}}),
         "Error while reading firmware file: fw.bin", "Error while reading firmware file: fw.bin"},
    };
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        const std::string path = folder + "/" + row.name;
        row.write(path);
        sim().ClearLogs();
        listener.seen.clear();
        EXPECT_EQ(Update(path), -2122);
        EXPECT_EQ(prop::LastErrorText(),
                  "Something was wrong with the provided archive that should contain the firmware");
        EXPECT_EQ(Status().rfind(row.status, 0), 0u) << Status();
        EXPECT_NE(logText.find(row.logged), std::string::npos) << logText;
        EXPECT_EQ(sim().WriteLog(kSerial), "") << "nothing was written to the camera";
        ASSERT_FALSE(listener.seen.empty());
        EXPECT_EQ(listener.seen.back(), Progress(-1, -1)) << "the failure is announced";
        EXPECT_FALSE(TemporarySettingExists());
    }
}

TEST_F(FirmwareUpdate, AStopAtTheFirstAnnouncementLeavesTheCameraUntouched) {
    Open();
    listener.stopAtPercent = 5;
    const std::string path = Package(fwtest::FirmwareBytes(kBlock));
    sim().ClearLogs();
    EXPECT_EQ(Update(path), -2136);
    EXPECT_EQ(prop::LastErrorText(), "The firmware update was stopped by the progress listener");
    EXPECT_NE(Status().find("which is different from 'fuaContinue'(0)"), std::string::npos) << Status();
    EXPECT_EQ(sim().WriteLog(kSerial), "");
}

TEST_F(FirmwareUpdate, AFirmwareOfMajorVersionZeroDropsTheUserSetsForThisUpdateOnlyAndSaysSo) {
    Open();
    SetFirmwareVersion("0.9");
    SaveUserSets({6.0});
    ASSERT_EQ(Update(Package(fwtest::FirmwareBytes(kBlock))), 0) << logText;
    EXPECT_NE(logText.find("'KeepUserSets' is off for this update"), std::string::npos) << logText;
    EXPECT_NE(UserSetGain(1), 6.0) << "the user sets were not carried over";
    EXPECT_EQ(prop::ReadInt(Entry(zk::CDeviceFuncObj::kFwKeepUserSets)), 1) << "the option is back";
}

TEST_F(FirmwareUpdate, ADeviceWithoutAnUpdateProcedureIsRefusedUntouched) {
    for (const uint32_t family : {0u, 0x10005u, 0x10004u, 0x12345u}) {
        SCOPED_TRACE(family);
        rig.CloseDriver();
        Open(family);
        sim().ClearLogs();
        EXPECT_EQ(Update(Package(fwtest::FirmwareBytes(kBlock))), -2126);
        EXPECT_EQ(prop::LastErrorText(), "The firmware update is not supported for this device");
        EXPECT_EQ(sim().WriteLog(kSerial), "");
        EXPECT_TRUE(listener.seen.empty());
    }
}

// The list as the application finds it: the listener's addresses are null
// until written, and a stored System setting never brings an address back.
TEST_F(FirmwareUpdate, TheListenerAddressHoldsOnlyWhatTheApplicationWrote) {
    rig.OpenDriver();
    const prop::Handle address = Entry(zk::CDeviceFuncObj::kFwProgressListener);
    EXPECT_EQ(prop::ReadPointer(address), nullptr);
    EXPECT_EQ(prop::ReadPointer(Entry(zk::CDeviceFuncObj::kFwProgressListenerUserData)), nullptr);
    EXPECT_EQ(Status(), "Idle");
    EXPECT_EQ(prop::ReadInt(Entry(zk::CDeviceFuncObj::kFwForceOverrideSameVersion)), 1);
    EXPECT_EQ(prop::ReadInt(Entry(zk::CDeviceFuncObj::kFwForceDowngrade)), 0);
    EXPECT_EQ(prop::ReadInt(Entry(zk::CDeviceFuncObj::kFwForceBreakingChange)), 0);
    EXPECT_EQ(prop::ReadInt(Entry(zk::CDeviceFuncObj::kFwKeepUserSets)), 1);

    int marker = 0;
    prop::WritePointer(address, &marker);
    ASSERT_EQ(rig.driver().SaveSystem("fw"), 0) << prop::LastErrorText();
    prop::WritePointer(address, nullptr);
    rig.driver().LoadSystem("fw");
    EXPECT_EQ(prop::ReadPointer(address), nullptr) << "an address came from stored settings";
}

TEST_F(FirmwareUpdate, TheOptionsAreCreatedOnlyWhenAsked) {
    rig.OpenDriver();
    uint32_t list = rig.driver().GetFirmwareUpdateList();
    ASSERT_TRUE(zk::RemoveComponentIfValid(list));
    device().CreateFirmwareUpdateFeatures(list, false, false, false);
    ASSERT_EQ(rig.driver().GetFirmwareUpdateList(), list) << "entry 4 of System";
    const uint32_t first = zk::GetFirstChild(list) & 0xFFFF0000u;
    for (const uint16_t present : {0, 2, 3, 9})
        EXPECT_TRUE(zk::IsComponentValid(first | present)) << present;
    for (const uint16_t absent : {1, 6, 7, 8})
        EXPECT_FALSE(zk::IsComponentValid(first | absent)) << absent;
    EXPECT_EQ(zk::GetComponentName(first | 0), "UpdateDeviceFirmware@i");
}

TEST_F(FirmwareUpdate, TheUsb3SequenceRenewsAnOutdatedBootProgrammerAndErasesBeforeTheUpload) {
    Open(kFamilyUsb3);
    SetOption(zk::CDeviceFuncObj::kFwKeepUserSets, 0);
    bootProgrammer->outdated = true;
    uint64_t selector = 0;
    ASSERT_EQ(sim().GetFeatureAddress(kSerial, "FileOperationSelector", &selector), 0);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "0x%llx 4 ", static_cast<unsigned long long>(selector));
    sim().ClearLogs();

    ASSERT_EQ(Update(Package(fwtest::FirmwareBytes(kBlock))), 0) << logText;
    EXPECT_EQ(bootProgrammer->updates, 1);
    ASSERT_GE(listener.seen.size(), 4u);
    EXPECT_EQ(listener.seen[1], Progress(20, 20));
    EXPECT_EQ(listener.seen[2], Progress(15, 15));
    EXPECT_EQ(listener.seen[3], Progress(25, 25));
    const std::string writes = sim().WriteLog(kSerial);
    const size_t erase = writes.find(std::string(prefix) + "00000004");
    const size_t open = writes.find(std::string(prefix) + "00000000");
    ASSERT_NE(erase, std::string::npos) << writes;
    ASSERT_NE(open, std::string::npos) << writes;
    EXPECT_LT(erase, open) << "the old firmware is erased before the new one is written";
    EXPECT_TRUE(CameraFile() == fwtest::FirmwareBytes(kBlock));

    // A boot programmer that cannot be renewed stops the update before the erase.
    bootProgrammer->updateWorks = false;
    sim().ClearLogs();
    EXPECT_EQ(Update(Package(fwtest::FirmwareBytes(kBlock))), -2136);
    EXPECT_EQ(Status(), "Failed to update the boot programmer of the device. Access denied");
    EXPECT_EQ(sim().WriteLog(kSerial).find(std::string(prefix) + "00000004"), std::string::npos);
}

} // namespace
