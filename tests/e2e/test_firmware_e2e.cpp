// A firmware update of the maker's simulated GigE Vision camera as a host
// runs it: the package made here with libzip, the options and the listener
// written through the store, "UpdateDeviceFirmware@i" called through the
// host library; the camera resets, the driver's loss watch marks it absent
// and present again, and its user sets come back. Then zkacquire firmware
// with a good and with a bad package, as a user runs it.
#include "E2ESupport.h"
#include "FirmwarePackages.h"
#include "HostTest.h"
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr const char* kCamera = "TX000001";
constexpr int64_t kDeviceFirmwareFile = 0;
constexpr size_t kBlock = 4096;

// The record the driver hands the listener, as an application declares it.
#pragma pack(push, 1)
struct ProgressRecord {
    uint32_t size;
    int32_t step;
    int32_t percent;
    double elapsed_s;
};
#pragma pack(pop)
static_assert(sizeof(ProgressRecord) == 20);

struct Seen {
    int32_t step;
    int32_t percent;
    int32_t state; // the device list's "State" when the listener was called
};

struct Listener {
    prop::Handle state = prop::kInvalid;
    std::vector<Seen> seen;
    static int32_t Call(void* self, const ProgressRecord* p, uint32_t size) {
        auto* l = static_cast<Listener*>(self);
        EXPECT_EQ(size, 20u);
        l->seen.push_back({p->step, p->percent, prop::ReadInt(l->state)});
        return 0;
    }
};

class FirmwareThroughTheExports : public testing::Test {
protected:
    FirmwareThroughTheExports() {
        sim_.Call(sim_.Reset);
        sim_.Call(sim_.SetCameraOption, kCamera, "ResetVanishMs", "300");
    }
    ~FirmwareThroughTheExports() override {
        device_.reset();
        host_.reset();
    }

    zkhost::Device& Open() {
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
        const zkhost::DeviceInfo info = host_->SelectDevice(kCamera);
        prop::WriteString((prop::ListId(info.list) & 0xFFFF0000u) | 11, "GenICam"); // "InterfaceLayout"
        prop::WriteInt(prop::Find(info.list, "RegisterErrorEvent"), 1); // loss and return are watched
        listener_.state = prop::Find(info.list, "State");
        device_ = host_->Open(info);
        return *device_;
    }

    std::string Package(const std::string& firmware, const std::string& version = "1.2.60.0") {
        const std::string path = folder_ + "/update-" + version + ".zku";
        fwtest::WriteZip(path,
                         {{"packageDescription.xml", fwtest::Description({{"fw.bin", version, {{"RT7"}}}})},
                          {"fw.bin", firmware}});
        return path;
    }

    void SetGain(const std::string& value) {
        device_->Set("GainSelector", "AnalogAll");
        device_->Set("Gain", value);
    }
    double UserSetGain(const char* set) {
        device_->Set("UserSetSelector", set);
        EXPECT_EQ(device_->Call("UserSetLoad@i").value, 0);
        device_->Set("GainSelector", "AnalogAll");
        return std::stod(device_->Get("Gain"));
    }
    std::string CameraFile() {
        size_t size = 0;
        sim_.GetFile(kCamera, kDeviceFirmwareFile, nullptr, &size);
        std::string bytes(size, '\0');
        sim_.GetFile(kCamera, kDeviceFirmwareFile, bytes.data(), &size);
        bytes.resize(size);
        return bytes;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    std::string folder_ = zktest::MakeTempDirectory("e2e-firmware");
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", folder_};
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
    Listener listener_;
};

TEST_F(FirmwareThroughTheExports, TheCameraRestartsWithThePackagesFirmwareAndItsUserSets) {
    Open();
    for (const auto& [set, gain] :
         std::vector<std::pair<const char*, const char*>>{{"UserSet1", "4"}, {"UserSet2", "8"}}) {
        SetGain(gain);
        device_->Set("UserSetSelector", set);
        ASSERT_EQ(device_->Call("UserSetSave@i").value, 0);
    }
    const std::string firmware = fwtest::FirmwareBytes(39 * kBlock, 7);
    prop::WriteString(device_->Resolve("FirmwareUpdate/FileName"), Package(firmware));
    prop::WritePointer(device_->Resolve("FirmwareUpdate/ProgressListenerAddress"),
                       reinterpret_cast<void*>(&Listener::Call));
    prop::WritePointer(device_->Resolve("FirmwareUpdate/ProgressListenerUserDataAddress"), &listener_);

    ASSERT_EQ(device_->Call("FirmwareUpdate/UpdateDeviceFirmware@i").value, 0) << prop::LastErrorText();
    EXPECT_EQ(device_->Get("FirmwareUpdate/UpdateStatusMessage"), "Firmware update finished successfully.");
    EXPECT_TRUE(CameraFile() == firmware) << "the camera holds the package's entry byte for byte";
    EXPECT_EQ(sim_.Value(kCamera, "FirmwareUpdates"), 1u) << "one flash";
    EXPECT_EQ(sim_.Value(kCamera, "Resets"), 1u) << "one reset";

    std::vector<std::pair<int32_t, int32_t>> progress;
    for (const Seen& s : listener_.seen)
        progress.emplace_back(s.step, s.percent);
    std::vector<std::pair<int32_t, int32_t>> expected{{5, 5}, {25, 25}};
    for (int percent = 30; percent <= 70; percent += 5)
        expected.emplace_back(25, percent);
    expected.insert(expected.end(), {{90, 90}, {90, 90}});
    EXPECT_EQ(progress, expected);
    ASSERT_FALSE(listener_.seen.empty());
    EXPECT_EQ(listener_.seen.back().state, 0) << "the camera was absent while it was waited for";
    EXPECT_EQ(prop::ReadInt(listener_.state), 1) << "and present again at the end";

    EXPECT_DOUBLE_EQ(UserSetGain("UserSet1"), 4.0);
    EXPECT_DOUBLE_EQ(UserSetGain("UserSet2"), 8.0);
    EXPECT_NE(zkPropLib_SettingExists("TX000001_1", 0x4000, 1, prop::kApplication), 0)
        << "the temporary setting is gone";
}

TEST_F(FirmwareThroughTheExports, AnOlderPackageIsRefusedUntouchedUnlessADowngradeIsAllowed) {
    sim_.Call(sim_.SetCameraOption, kCamera, "FirmwareVersion", "1.2.70.0");
    Open();
    EXPECT_EQ(device_->Get("FirmwareVersion"), "1.2.70.0") << "the camera's version as discovery found it";
    prop::WriteString(device_->Resolve("FirmwareUpdate/FileName"), Package(fwtest::FirmwareBytes(kBlock)));
    sim_.Call(sim_.ClearLogs);
    EXPECT_EQ(device_->Call("FirmwareUpdate/UpdateDeviceFirmware@i").value, -2122);
    EXPECT_EQ(
        device_->Get("FirmwareUpdate/UpdateStatusMessage")
            .rfind("Due to set version restrictions, there was no allowed firmware for device TX000001", 0),
        0u);
    EXPECT_EQ(sim_.WriteLog(kCamera), "") << "nothing reached the camera";

    device_->Set("FirmwareUpdate/ForceDowngrade", "Yes");
    EXPECT_EQ(device_->Call("FirmwareUpdate/UpdateDeviceFirmware@i").value, 0) << prop::LastErrorText();
    EXPECT_EQ(device_->Get("FirmwareUpdate/UpdateStatusMessage"), "Firmware update finished successfully.");
    EXPECT_EQ(sim_.Value(kCamera, "FirmwareUpdates"), 1u);
}

TEST_F(FirmwareThroughTheExports, ZkacquireUpdatesWithAGoodPackageAndRefusesABadOne) {
    auto run = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"--driver", e2etest::DriverPath()});
        return hosttest::RunZkacquireRaw(args);
    };
    const hosttest::ProcessResult good =
        run({"firmware", kCamera, Package(fwtest::FirmwareBytes(3 * kBlock))});
    EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("Firmware update finished successfully."), std::string::npos) << good.out;
    EXPECT_NE(good.err.find("firmware update: 5%"), std::string::npos) << good.err;
    EXPECT_NE(good.err.find("firmware update: 90%"), std::string::npos) << good.err;

    const std::string bad = folder_ + "/other.zku";
    fwtest::WriteZip(
        bad, {{"packageDescription.xml", fwtest::Description({{"fw.bin", "1.2.60.0", {{"OtherCam"}}}})},
              {"fw.bin", "x"}});
    const hosttest::ProcessResult refused = run({"firmware", kCamera, bad});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("ERROR: No suitable firmware for device TX000001"), std::string::npos)
        << refused.out;
    EXPECT_NE(refused.err.find("the firmware update failed: Something was wrong with the provided archive"),
              std::string::npos)
        << refused.err;

    // The camera runs 1.2.51.4: the same version only when asked for.
    const std::string same = Package(fwtest::FirmwareBytes(kBlock), "1.2.51.4");
    const hosttest::ProcessResult unasked = run({"firmware", kCamera, same});
    EXPECT_EQ(unasked.exitCode, 1) << unasked.out << unasked.err;
    EXPECT_NE(unasked.out.find("Due to set version restrictions"), std::string::npos) << unasked.out;
    const hosttest::ProcessResult asked = run({"firmware", kCamera, same, "--force-same-version"});
    EXPECT_EQ(asked.exitCode, 0) << asked.out << asked.err;
}

} // namespace
