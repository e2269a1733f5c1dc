// Settings through the six exports as a host uses them, over the simulated
// camera of the maker's producer: values saved in each storage form and
// restored after the device was closed and opened again, the restore at
// opening by serial number before product, "NoLoad", the system settings,
// and a load while images are captured.
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr const char* kCamera = "SC000001"; // the maker producer's standard camera
constexpr const char* kGain = "AnalogControl/Gain";
constexpr const char* kTimeout = "Camera/ImageRequestTimeout_ms";

class SettingsThroughTheExports : public testing::Test {
protected:
    SettingsThroughTheExports() { Restart(); }

    // A new host: the driver loaded, the devices enumerated again, nothing
    // open.
    void Restart() {
        device_.reset();
        host_.reset();
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
    }
    zkhost::DeviceInfo Info() { return host_->SelectDevice(kCamera); }
    zkhost::Device& Open() {
        device_ = host_->Open(Info());
        return *device_;
    }
    int32_t Call(const std::string& method, const std::vector<zkhost::MethodArg>& args = {}) {
        return device_->Call(method, args).value;
    }
    int32_t Load(const std::string& name, int32_t flags, int32_t scope = 1) {
        return Call("LoadSettings@isii", {name, flags, scope});
    }
    int32_t Save(const std::string& name, int32_t flags, int32_t scope = 1) {
        return Call("SaveSettings@isii", {name, flags, scope});
    }
    double Gain() { return std::stod(device_->Get(kGain)); }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("e2e-settings")};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
};

TEST_F(SettingsThroughTheExports, ValuesReturnAfterARestartInEachForm) {
    for (const int32_t flags : {0, 0x4000, 1}) {
        SCOPED_TRACE(flags);
        const std::string name = "Mine" + std::to_string(flags);
        Open();
        device_->Set(kGain, "6");
        device_->Set(kTimeout, "1234");
        ASSERT_EQ(Save(name, flags), 0) << prop::LastErrorText();
        device_->Set(kGain, "3");
        device_->Set(kTimeout, "0");
        Restart();
        Open();
        EXPECT_EQ(device_->Get("LoadedSettings"), "none");
        ASSERT_EQ(Load(name, flags), 0) << prop::LastErrorText();
        EXPECT_DOUBLE_EQ(Gain(), 6.0);
        EXPECT_EQ(std::stoi(device_->Get(kTimeout)), 1234);
        ASSERT_EQ(Load(name, flags), 0) << prop::LastErrorText();
        // One setting, named once as a choice of the request control.
        const zkhost::Handle settings = device_->Resolve("ImagingSubsystem/Setting");
        EXPECT_EQ(prop::Children(settings).size(), 1u);
        int bases = 0;
        for (const auto& [text, value] :
             prop::TranslationTable(device_->Resolve("ImageRequestCtrl/Base/Setting")))
            bases += text == "Base";
        EXPECT_EQ(bases, 1);
        Restart();
    }
}

TEST_F(SettingsThroughTheExports, TheSerialsSettingWinsOverTheProductsAtOpening) {
    const zkhost::DeviceInfo info = Info();
    Open();
    device_->Set(kGain, "5");
    ASSERT_EQ(Save(info.product, 1), 0) << prop::LastErrorText();
    device_->Set(kGain, "7");
    ASSERT_EQ(Save(info.serial, 1), 0) << prop::LastErrorText();
    device_->Set(kGain, "2");
    Restart();
    Open();
    EXPECT_EQ(device_->Get("LoadedSettings"), info.serial);
    EXPECT_DOUBLE_EQ(Gain(), 7.0);

    // "NoLoad" restores nothing.
    device_->Set(kGain, "2");
    Restart();
    // "LoadSettings" at position 9 of the device list.
    const zkhost::Handle loadSettings = (prop::ListId(Info().list) & 0xFFFF0000u) | 9;
    ASSERT_EQ(prop::Name(loadSettings), "LoadSettings");
    prop::WriteString(loadSettings, "NoLoad");
    Open();
    EXPECT_EQ(device_->Get("LoadedSettings"), "none");
    EXPECT_NE(Gain(), 7.0);
}

TEST_F(SettingsThroughTheExports, SaveSystemToDefaultIsRestoredAtTheNextOpening) {
    Open();
    device_->Set("System/RequestCount", "6");
    ASSERT_EQ(Call("SaveSystemToDefault@i"), 0) << prop::LastErrorText();
    device_->Set("System/RequestCount", "3");
    Restart();
    Open();
    EXPECT_EQ(device_->Get("System/RequestCount"), "6");
}

TEST_F(SettingsThroughTheExports, ALoadWhileCapturingLosesNoRequest) {
    Open();
    ASSERT_EQ(Save("Live", 0), 0) << prop::LastErrorText();
    const zkhost::Handle single = device_->Resolve("ImageRequestSingle@ii");
    const zkhost::Handle waitFor = device_->Resolve("ImageRequestWaitFor@iii");
    const zkhost::Handle unlock = device_->Resolve("ImageRequestUnlock@ii");
    const zkhost::Handle load = device_->Resolve("LoadSettings@isii");
    auto call = [](zkhost::Handle method, const std::vector<zkhost::MethodArg>& args) {
        return zkhost::CallMethod(method, args).value;
    };
    constexpr int kInFlight = 3;
    for (int i = 0; i < kInFlight; ++i)
        ASSERT_GE(call(single, {0}), 0);
    ASSERT_EQ(Call("Methods/AcquisitionStart@i"), 0);

    std::atomic<bool> capturing{true};
    std::thread loader([&] {
        for (int i = 0; i < 10 && capturing; ++i)
            call(load, {std::string("Live"), 0, 1}); // may refuse features locked while streaming
    });
    int received = 0;
    for (int i = 0; i < 20; ++i) {
        const int32_t n = call(waitFor, {5000, 0});
        ASSERT_GE(n, 0) << "a request was lost after " << received;
        ++received;
        EXPECT_EQ(call(unlock, {n}), 0);
        if (i + kInFlight < 20) {
            EXPECT_GE(call(single, {0}), 0);
        }
    }
    capturing = false;
    loader.join();
    EXPECT_EQ(received, 20);
    EXPECT_EQ(Call("Methods/AcquisitionStop@i"), 0);
}

} // namespace
