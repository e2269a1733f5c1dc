// The camera's own features in stored settings, through the exports on the
// maker's simulated camera in the GenICam layout: a saved setting holds the
// feature-bag text and brings back every value, also those behind the
// GainSelector, after the camera's registers were changed behind the
// driver's back; with the user-set flag it also brings back the user sets.
#include "E2ESupport.h"
#include "HostTest.h"
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr const char* kCamera = "TX000001"; // the maker's camera: big-endian registers
constexpr const char* kBagProperty = "GenICamFeatureBag_91473E04-B76B-422d-8F52-A5D5A768C984";

class FeatureBagSettings : public testing::Test {
protected:
    FeatureBagSettings() {
        sim_.Call(sim_.Reset);
        Restart();
    }

    void Restart() {
        device_.reset();
        host_.reset();
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
    }
    zkhost::Device& Open() {
        const zkhost::DeviceInfo info = host_->SelectDevice(kCamera);
        // "InterfaceLayout" at position 11 of the device list.
        prop::WriteString((prop::ListId(info.list) & 0xFFFF0000u) | 11, "GenICam");
        device_ = host_->Open(info);
        return *device_;
    }
    int32_t Call(const std::string& method, const std::vector<zkhost::MethodArg>& args = {}) {
        return device_->Call(method, args).value;
    }
    int32_t Save(const std::string& name, int32_t flags) {
        return Call("SaveSettings@isii", {name, flags, 1});
    }
    int32_t Load(const std::string& name, int32_t flags) {
        return Call("LoadSettings@isii", {name, flags, 1});
    }

    // The camera's own register of a feature element, read and written
    // without the driver (big endian).
    uint64_t Address(const char* feature, uint32_t element, uint32_t size) {
        uint64_t address = 0;
        EXPECT_EQ(sim_.GetFeatureAddress(kCamera, feature, &address), 0) << feature;
        return address + uint64_t(element) * size;
    }
    double RegisterDouble(const char* feature, uint32_t element = 0) {
        unsigned char b[8] = {};
        sim_.ReadRegister(kCamera, Address(feature, element, 8), b, 8);
        uint64_t bits = 0;
        for (unsigned char c : b)
            bits = bits << 8 | c;
        double v = 0;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    int64_t RegisterInt(const char* feature) {
        unsigned char b[4] = {};
        sim_.ReadRegister(kCamera, Address(feature, 0, 4), b, 4);
        return int64_t(b[0]) << 24 | int64_t(b[1]) << 16 | int64_t(b[2]) << 8 | b[3];
    }
    void Scramble(const char* feature, uint32_t element, uint32_t size) {
        const std::vector<unsigned char> zero(size, 0);
        sim_.WriteRegister(kCamera, Address(feature, element, size), zero.data(), size);
    }

    void SetGain(const char* selector, const std::string& value) {
        device_->Set("GainSelector", selector);
        device_->Set("Gain", value);
    }
    double GainOf(const char* selector) {
        device_->Set("GainSelector", selector);
        return std::stod(device_->Get("Gain"));
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    std::string data = zktest::MakeTempDirectory("e2e-featurebag");
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", data};
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
};

TEST_F(FeatureBagSettings, ASavedSettingRestoresTheCamerasValuesAlsoBehindTheSelector) {
    Open();
    SetGain("DigitalAll", "5.5");
    SetGain("AnalogAll", "3");
    device_->Set("ExposureTime", "2500");
    device_->Set("SharpnessMode", "On");
    ASSERT_EQ(Save("Bag", 0), 0) << prop::LastErrorText();
    const std::string file = zktest::ReadFile(data + "/Settings/Bag.xml");
    EXPECT_NE(file.find(kBagProperty), std::string::npos);
    EXPECT_NE(file.find("# zkGenApi feature bag, format 1"), std::string::npos);

    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "after closing and opening again" : "the same driver object");
        if (reopen) {
            Restart();
            Open();
        }
        Scramble("Gain", 0, 8);
        Scramble("Gain", 1, 8);
        Scramble("ExposureTime", 0, 8);
        Scramble("SharpnessMode", 0, 4);
        ASSERT_EQ(Load("Bag", 0), 0) << prop::LastErrorText();
        EXPECT_DOUBLE_EQ(RegisterDouble("Gain", 0), 3.0);
        EXPECT_DOUBLE_EQ(RegisterDouble("Gain", 1), 5.5);
        EXPECT_DOUBLE_EQ(RegisterDouble("ExposureTime"), 2500.0);
        EXPECT_EQ(RegisterInt("SharpnessMode"), 1);
        // What the application reads agrees.
        EXPECT_EQ(device_->Get("GainSelector"), "AnalogAll") << "the selector's own value is restored";
        EXPECT_DOUBLE_EQ(GainOf("DigitalAll"), 5.5);
        EXPECT_DOUBLE_EQ(GainOf("AnalogAll"), 3.0);
        EXPECT_DOUBLE_EQ(std::stod(device_->Get("ExposureTime")), 2500.0);
        EXPECT_EQ(device_->Get("SharpnessMode"), "On");
    }
}

TEST_F(FeatureBagSettings, WithTheUserSetFlagEachUserSetHoldsItsValuesAgain) {
    Open();
    const std::pair<const char*, const char*> sets[] = {{"UserSet1", "4"}, {"UserSet2", "8"}};
    for (const auto& [set, gain] : sets) {
        SetGain("AnalogAll", gain);
        device_->Set("UserSetSelector", set);
        ASSERT_EQ(Call("UserSetSave@i"), 0);
    }
    SetGain("AnalogAll", "2");
    ASSERT_EQ(Save("Sets", 0x80000), 0) << prop::LastErrorText();
    EXPECT_NE(zktest::ReadFile(data + "/Settings/Sets.xml").find("[UserSet.UserSet2]"), std::string::npos);

    // Both sets overwritten on the camera.
    SetGain("AnalogAll", "1");
    for (const auto& [set, gain] : sets) {
        device_->Set("UserSetSelector", set);
        ASSERT_EQ(Call("UserSetSave@i"), 0);
    }
    ASSERT_EQ(Load("Sets", 0x80000), 0) << prop::LastErrorText();
    EXPECT_DOUBLE_EQ(GainOf("AnalogAll"), 2.0) << "the current state comes last";
    for (const auto& [set, gain] : sets) {
        SCOPED_TRACE(set);
        device_->Set("UserSetSelector", set);
        ASSERT_EQ(Call("UserSetLoad@i"), 0);
        EXPECT_DOUBLE_EQ(GainOf("AnalogAll"), std::stod(gain));
    }
}

TEST_F(FeatureBagSettings, WhileCapturingSaveAndLoadAreRefusedAndTheStoredSettingStays) {
    Open();
    SetGain("AnalogAll", "6");
    ASSERT_EQ(Save("Kept", 0), 0) << prop::LastErrorText();
    const std::string before = zktest::ReadFile(data + "/Settings/Kept.xml");
    ASSERT_GE(Call("ImageRequestSingle@ii", {0}), 0);
    ASSERT_EQ(Call("Methods/AcquisitionStart@i"), 0);
    ASSERT_GE(Call("ImageRequestWaitFor@iii", {5000, 0}), 0);
    SetGain("AnalogAll", "9");
    struct Row {
        const char* what;
        bool save;
        const char* text;
    };
    for (const Row& row :
         {Row{"a save", true, "does not support saving of a setting while streaming is active"},
          Row{"a load", false, "does not support importing a setting while streaming is active"}}) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.save ? Save("Kept", 0) : Load("Kept", 0), -2128);
        EXPECT_NE(prop::LastErrorText().find(row.text), std::string::npos) << prop::LastErrorText();
        EXPECT_EQ(zktest::ReadFile(data + "/Settings/Kept.xml"), before);
    }
    EXPECT_DOUBLE_EQ(GainOf("AnalogAll"), 9.0) << "a refused load changes nothing";
    EXPECT_EQ(Call("Methods/AcquisitionStop@i"), 0);
}

// zkacquire in two runs (two processes, so the second camera starts from
// its power-up values): the setting saved by the first brings Gain 3 back.
TEST_F(FeatureBagSettings, ZkacquireSavesAndCapturesWithTheCamerasGain) {
    auto run = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"--driver", e2etest::DriverPath(), "--layout", "GenICam"});
        return hosttest::RunZkacquireRaw(args);
    };
    const hosttest::ProcessResult saved = run({"set", kCamera, "Gain=3", "--save", "Day"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_NE(zktest::ReadFile(data + "/Settings/Day.xml").find("Gain\t{GainSelector=AnalogAll}\t3\n"),
              std::string::npos);
    const hosttest::ProcessResult captured = run({"capture", kCamera, "-n", "1", "--settings", "Day"});
    ASSERT_EQ(captured.exitCode, 0) << captured.err;
    EXPECT_NE(captured.out.find("image 0: request 0, OK"), std::string::npos) << captured.out;

    // The same setting in this process, whose camera holds another Gain.
    Open();
    SetGain("AnalogAll", "11");
    ASSERT_EQ(Load("Day", 0), 0) << prop::LastErrorText();
    EXPECT_DOUBLE_EQ(RegisterDouble("Gain", 0), 3.0);
}

} // namespace
