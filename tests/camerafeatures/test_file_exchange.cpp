// "FileExchange" on the maker's simulated S and X cameras, through the
// property store's methods: the S line's flash uploads checked against the
// camera's write log and its flash, every refusal of the outcome table, an
// injected failure at each step, and the X line's firmware through the
// camera's file access with and without the restart.
#include "FeatureTestSupport.h"
#include "GvcpResponder.h"
#include "LoopbackNamespace.h"

#include "camerafeatures/TorvaneFileExchange.h"
#include "discovery/DeviceBase.h"
#include "discovery/DeviceTorvane.h"
#include "foundation/PropertyAccess.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace cftest {
namespace {

namespace prop = zk::prop;
using Options = std::vector<std::pair<std::string, std::string>>;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kDescriptionArea = 0x41280000;
constexpr uint64_t kFpgaArea = 0x41300000;
constexpr uint32_t kUnlock = 0x5A5A0001;
constexpr uint32_t kCommit = 0x00C0FFEE;
const char* const kDownload = "https://descriptions.example.invalid/xml/";

// Bytes no simple fill reproduces, so a shifted or partial write shows.
Bytes Pattern(size_t size, uint32_t seed) {
    Bytes b(size);
    uint32_t x = seed;
    for (uint8_t& c : b) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

std::string Hex(const Bytes& b, size_t limit = 1024) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < b.size() && i < limit; ++i) {
        s += kHex[b[i] >> 4];
        s += kHex[b[i] & 15];
    }
    return s;
}

std::string Word(uint32_t v) {
    return Hex({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

std::string Padded(const std::string& text, size_t size) {
    Bytes b(text.begin(), text.end());
    b.resize(size, 0);
    return Hex(b);
}

// "features.xml" with the flash settings, found through the variable.
class FlashFeatures {
public:
    FlashFeatures()
        : folder_(zktest::MakeTempDirectory("flash-features")) {
        const prop::Handle list = prop::CreateList(prop::kRoot, "Features");
        const prop::Handle section = prop::CreateList(list, "zkGenTLConsumer");
        prop::WriteInt(prop::CreateProperty(section, "ManufacturerModeEnableValue", ZKPROP_KIND_INT32),
                       static_cast<int32_t>(kUnlock), 0, prop::kDriver);
        prop::WriteInt(prop::CreateProperty(section, "FPGACommitValue", ZKPROP_KIND_INT32),
                       static_cast<int32_t>(kCommit), 0, prop::kDriver);
        prop::WriteString(prop::CreateProperty(section, "DescriptionFileDownloadLocation", ZKPROP_KIND_TEXT),
                          kDownload, 0, prop::kDriver);
        prop::SaveSetting(list, folder_ + "/features.xml", ZKPROP_STORAGE_FILE);
        zkPropLib_DeleteList(prop::ListId(list), prop::kDriver);
        env_ = std::make_unique<zktest::ScopedEnv>("HALVORA_ACQUIRE_FEATURES_FILE_DIR", folder_);
    }

private:
    std::string folder_;
    std::unique_ptr<zktest::ScopedEnv> env_;
};

// One camera with its driver object, the "FileExchange" list, a folder for
// the files to upload and the restart wait answered by the camera's
// presence (no network).
struct Exchange {
    explicit Exchange(const CameraModel& model, const Options& options = {},
                      const std::vector<std::pair<std::string, std::string>>& edits = {},
                      const std::function<void(FeatureRig&)>& beforeOpen = {})
        : rig(model, 4, edits, &zk::GetTorvaneDeviceFuncObjects(), options, log.writer(), [&](FeatureRig& r) {
            // The loss and return of the camera are watched, as the
            // device objects of the driver do by default.
            const prop::Handle h =
                prop::CreateProperty(r.device->GetPropertyListHandle(), "RegisterErrorEvent",
                                     ZKPROP_KIND_INT32, 7, 1, "", zk::DeviceTorvane::kRegisterErrorEvent);
            prop::WriteInt(h, 1, 0, prop::kDriver);
            if (beforeOpen)
                beforeOpen(r);
        }) {
        uint32_t h = zk::kInvalidHandle;
        zk::GetComponentHandleByName(rig.driver().GetSystemList(), h, "FileExchange");
        list = zk::GetFirstChild(h) & 0xFFFF0000u;
        Func().SetReappearEnvironment(PresenceWait());
        rig.producer.ctl.Call(rig.producer.ctl.ClearLogs);
    }

    zk::CTorvaneFunc& Func() { return *dynamic_cast<zk::CTorvaneFunc*>(rig.driver().GetDeviceFuncObj()); }
    uint32_t At(uint16_t position) const { return list | position; }
    std::string LastResult() { return prop::ReadString(At(10)); }
    int32_t Upload(const std::string& path) {
        prop::WriteString(At(0), path);
        return prop::CallInt(At(5), {prop::Int(0)});
    }
    int32_t FirmwareUpdate() { return prop::CallInt(At(9), {prop::Int(0)}); }
    std::string File(const std::string& name, const Bytes& bytes) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    uint64_t Value(const char* name) { return rig.producer.ctl.Value(rig.camera.serial, name); }
    Bytes Memory(uint64_t address, size_t size) {
        Bytes b(size);
        rig.producer.ctl.Call(rig.producer.ctl.ReadRegister, rig.camera.serial, address,
                              static_cast<void*>(b.data()), size);
        return b;
    }
    Bytes DeviceFile(int64_t file) {
        size_t size = 0;
        rig.producer.ctl.GetFile(rig.camera.serial, file, nullptr, &size);
        Bytes b(size);
        rig.producer.ctl.Call(rig.producer.ctl.GetFile, rig.camera.serial, file, static_cast<void*>(b.data()),
                              &size);
        b.resize(size);
        return b;
    }
    // The camera's writes to the flash, its registers and the manufacturer
    // mode, as "0x<address> <size> <first bytes>" (the status dropped).
    std::vector<std::string> FlashWrites() {
        std::vector<std::string> lines;
        std::istringstream in(rig.producer.ctl.WriteLog(rig.camera.serial));
        for (std::string line; std::getline(in, line);) {
            unsigned long long address = 0;
            if (std::sscanf(line.c_str(), "0x%llx", &address) != 1)
                continue;
            if (address < 0x41000000ull)
                continue;
            lines.push_back(line.substr(0, line.find(" -> ")));
        }
        return lines;
    }
    // The values the producer was given for the message time-out.
    std::vector<std::string> TimeoutSets() {
        std::vector<std::string> values;
        std::istringstream in(rig.producer.ctl.CallLog());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("TLIZK_DevSetParam", 0) != 0 || line.find("item=1001") == std::string::npos)
                continue;
            values.push_back(line.substr(line.find("value=") + 6));
        }
        return values;
    }
    // The driver object was taken through the loss and the return of the
    // device (the test's device object only counts them; the reconnection
    // itself runs through the exports in the end-to-end tests).
    bool Reconnected() const { return rig.device->disconnects == 1 && rig.device->validations == 1; }

    // The camera answers discovery while it is reachable.
    zk::DeviceReappearEnvironment PresenceWait() {
        zk::DeviceReappearEnvironment env;
        env.adapters = [] {
            zk::NetworkAdapterInfo lo;
            lo.adapterName = "lo";
            lo.addAddress("127.0.0.1", "0.0.0.0", "255.255.255.0");
            return std::vector<zk::NetworkAdapterInfo>{lo};
        };
        env.discover = [this](const std::string&, const std::string&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (Value("Reachable") == 0)
                return std::vector<std::string>{};
            return std::vector<std::string>{rig.camera.serial};
        };
        return env;
    }

    FlashFeatures features;
    drivertest::LogCapture log;
    FeatureRig rig;
    uint32_t list = 0;
    std::string folder = zktest::MakeTempDirectory("file-exchange");
};

const Options kSOptions = {{"FirmwareVersion", "10002"}, {"ResetVanishMs", "300"}};

// ---- S line: what an upload writes ---------------------------------------------------------

TEST(SLineFlash, ADescriptionFileIsWrittenVerifiedAndStoredWithItsUrls) {
    Exchange x(kCameraS, kSOptions);
    const uint64_t timeoutBefore = x.Value("GvcpTimeoutMs");
    const Bytes file = Pattern(300000, 7);
    const std::string path = x.File("cam_desc.zip", file);

    x.log.Start();
    const int32_t result = x.Upload(path);
    const std::string logged = x.log.Text();
    ASSERT_EQ(result, 0) << x.LastResult();
    EXPECT_EQ(x.LastResult(), "No error");
    const std::vector<std::string> expected = {
        "0xb6054010 4 " + Word(kUnlock),
        "0xb000006c 4 " + Word(0x41280000),
        "0xb000006c 4 " + Word(0x412A0000),
        "0xb000006c 4 " + Word(0x412C0000),
        "0x41280000 300000 " + Hex(file),
        "0xb0000200 512 " + Padded("Local:cam_desc.zip;41280000;493e0", 512).substr(0, 2048),
        "0xb0000400 512 " + Padded(std::string(kDownload) + "cam_desc.zip", 512).substr(0, 2048),
        "0xb0000070 4 " + Word(1),
        "0xb6054010 4 " + Word(0),
    };
    EXPECT_EQ(x.FlashWrites(), expected);
    EXPECT_EQ(x.Memory(kDescriptionArea, file.size()), file) << "the flash holds the file";
    EXPECT_EQ(x.TimeoutSets(), (std::vector<std::string>{"5000", std::to_string(timeoutBefore)}));
    EXPECT_EQ(x.Value("GvcpTimeoutMs"), timeoutBefore);
    EXPECT_EQ(x.Value("ManufacturerMode"), 0u);
    EXPECT_EQ(x.Value("FlashSaves"), 1u);
    EXPECT_EQ(x.Value("FpgaCommits"), 0u);
    for (const std::string& secret :
         {std::string("5a5a0001"), std::string("5A5A0001"), std::to_string(kUnlock)})
        EXPECT_EQ(logged.find(secret), std::string::npos) << "the unlock value is never logged";
}

TEST(SLineFlash, AnFpgaImageIsCommittedAndTheDeviceComesBack) {
    Exchange x(kCameraS, kSOptions);
    const uint64_t timeoutBefore = x.Value("GvcpTimeoutMs");
    const Bytes image = Pattern(3 * 1024 * 1024, 11);
    const std::string path = x.File("camera.fpg", image);

    ASSERT_EQ(x.Upload(path), 0) << x.LastResult();
    EXPECT_EQ(x.LastResult(), "No error");
    std::vector<std::string> expected = {"0xb6054010 4 " + Word(kUnlock)};
    for (uint32_t page = 0x41300000; page <= 0x415E0000; page += 0x20000)
        expected.push_back("0xb000006c 4 " + Word(page));
    expected.push_back("0x41300000 3145728 " + Hex(image));
    expected.push_back("0xb0000080 4 " + Word(kCommit));
    EXPECT_EQ(x.FlashWrites(), expected) << "no URL, no save, and the mode ends with the restart";
    EXPECT_EQ(x.Memory(kFpgaArea, image.size()), image);
    EXPECT_EQ(x.TimeoutSets(), (std::vector<std::string>{"5000", std::to_string(timeoutBefore)}))
        << "the time-out comes back before the restart";
    EXPECT_EQ(x.Value("FpgaCommits"), 1u);
    EXPECT_EQ(x.Value("LastFpgaCommit"), kCommit);
    EXPECT_EQ(x.Value("ManufacturerMode"), 0u);
    EXPECT_TRUE(x.Reconnected()) << "the loss and return are handled";
}

// ---- S line: refusals before anything is written -------------------------------------------

struct Refusal {
    const char* fault;
    const char* fileName; // null: no name at all; "" after the folder: the file is not made
    size_t size;
    Options options;
    std::vector<std::pair<std::string, std::string>> edits;
    int32_t result;
    const char* text; // "%s" stands for the path
};

class SLineRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(SLineRefusals, LeaveTheFlashAndRegistersAsTheyWere) {
    const Refusal& row = GetParam();
    Options options = {{"ResetVanishMs", "300"}};
    options.insert(options.end(), row.options.begin(), row.options.end());
    if (row.options.empty())
        options.push_back({"FirmwareVersion", "10002"});
    Exchange x(kCameraS, options, row.edits);
    const Bytes before = x.Memory(kDescriptionArea, 0x60000);
    std::string path;
    if (row.fileName) {
        path = x.folder + "/" + row.fileName;
        if (row.size != static_cast<size_t>(-1))
            x.File(row.fileName, Pattern(row.size, 3));
    }
    EXPECT_EQ(x.Upload(path), row.result) << row.fault;
    std::string text = row.text;
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, path);
    EXPECT_EQ(x.LastResult(), text) << row.fault;
    EXPECT_EQ(x.FlashWrites(), std::vector<std::string>{}) << row.fault;
    EXPECT_EQ(x.Memory(kDescriptionArea, 0x60000), before) << row.fault;
    EXPECT_EQ(x.Value("ManufacturerMode"), 0u) << row.fault;
}

const size_t kNoFileMade = static_cast<size_t>(-1);

INSTANTIATE_TEST_SUITE_P(
    Table, SLineRefusals,
    testing::Values(
        Refusal{
            "an upload without a name", nullptr, 0, {}, {}, -2129, "ERROR: No file selected for uploading"},
        Refusal{"an ending in capitals",
                "desc.XML",
                10,
                {},
                {},
                -2108,
                "ERROR: Invalid file type selected for uploading"},
        Refusal{"a name shorter than an ending",
                "xml",
                10,
                {},
                {},
                -2108,
                "ERROR: Invalid file type selected for uploading"},
        Refusal{"a file kind of its own",
                "desc.bin",
                10,
                {},
                {},
                -2108,
                "ERROR: Invalid file type selected for uploading"},
        Refusal{"a ';' moves the address field of the URL",
                "a;41300000.xml",
                10,
                {},
                {},
                -2108,
                "ERROR: The file name may hold printable ASCII characters other than ';' only"},
        Refusal{"a control character in the URL",
                "a\tb.xml",
                10,
                {},
                {},
                -2108,
                "ERROR: The file name may hold printable ASCII characters other than ';' only"},
        Refusal{"a non-ASCII name in the URL",
                "caf\xc3\xa9.xml",
                10,
                {},
                {},
                -2108,
                "ERROR: The file name may hold printable ASCII characters other than ';' only"},
        Refusal{"a file that is not there",
                "missing.xml",
                kNoFileMade,
                {},
                {},
                -2129,
                "ERROR: Cannot open file %s."},
        Refusal{"an empty file", "empty.xml", 0, {}, {}, -2143, "ERROR: File %s does not contain any data."},
        Refusal{"a description larger than its three pages",
                "big.xml",
                3 * 0x20000 + 1,
                {},
                {},
                -2143,
                "ERROR: File %s does not fit into the flash area (393217 bytes, at most 393216)"},
        Refusal{"an FPGA image larger than its area",
                "big.fpg",
                24 * 0x20000 + 1,
                {},
                {},
                -2143,
                "ERROR: File %s does not fit into the flash area (3145729 bytes, at most 3145728)"},
        Refusal{"an FPGA image for a firmware without updates",
                "a.fpg",
                64,
                {{"FirmwareVersion", "9199"}},
                {},
                -2127,
                "ERROR: This device does not support firmware updates. Min version required: 010002, version "
                "detected: 9199"},
        Refusal{
            "an FPGA image for the deprecated procedure",
            "a.fpg",
            64,
            {{"FirmwareVersion", "9999"}},
            {},
            -2127,
            "ERROR: This device supports a deprecated firmware update procedure that this driver does not "
            "support. Min version required: 010002, version detected: 9999"},
        Refusal{"a firmware version that is no number",
                "a.fpg",
                64,
                {{"FirmwareVersion", "1.2.3"}},
                {},
                -2122,
                "ERROR: Failed to convert 'DeviceFirmwareVersion' feature to 64 bit integer(string value: "
                "1.2.3)"},
        Refusal{"a camera without a firmware version",
                "a.fpg",
                64,
                {},
                {{"remove", "DeviceFirmwareVersion"}},
                -2122,
                "ERROR: Failed to establish access to 'DeviceFirmwareVersion' feature"}),
    [](const testing::TestParamInfo<Refusal>& info) { return "Row" + std::to_string(info.index); });

TEST(SLineFlash, TheVersionGateLetsTheFirstSupportedFirmwareThrough) {
    Exchange x(kCameraS, {{"FirmwareVersion", "10002"}, {"ResetVanishMs", "300"}});
    ASSERT_EQ(x.Upload(x.File("a.fpg", Pattern(64, 1))), 0) << x.LastResult();
}

TEST(SLineFlash, AnUploadWithoutControlAccessIsRefused) {
    Exchange x(kCameraS, kSOptions);
    // What a device opened for reading shows.
    const uint32_t granted = x.rig.device->Entry(zk::DeviceTorvane::kGrantedAccess);
    const int32_t access = zk::ReadIntProperty(granted);
    prop::WriteInt(granted, zk::DeviceTorvane::kAccessRead, 0, prop::kDriver);
    EXPECT_EQ(x.Upload(x.File("d.xml", Pattern(64, 1))), -2127);
    EXPECT_EQ(x.LastResult(), "ERROR: Files can only be uploaded to a device opened with control access");
    EXPECT_EQ(x.FlashWrites(), std::vector<std::string>{});
    prop::WriteInt(granted, access, 0, prop::kDriver);
}

TEST(SLineFlash, AnUploadWhileTheCameraAcquiresIsRefused) {
    Exchange x(kCameraS, kSOptions, {}, [](FeatureRig& rig) {
        // "User": the application starts and stops the acquisition.
        uint32_t h = zk::kInvalidHandle;
        zk::GetComponentHandleByName(rig.device->GetPropertyListHandle(), h, "AcquisitionStartStopBehaviour");
        prop::WriteInt(h, 1, 0, prop::kDriver);
    });
    uint32_t start = zk::kInvalidHandle;
    uint32_t stop = zk::kInvalidHandle;
    zk::GetComponentHandleByName(x.rig.driver().GetMethodsList(), start, "AcquisitionStart@i");
    zk::GetComponentHandleByName(x.rig.driver().GetMethodsList(), stop, "AcquisitionStop@i");
    ASSERT_GE(x.rig.app().Single(), 0);
    ASSERT_EQ(prop::CallInt(start), 0);
    EXPECT_EQ(x.Upload(x.File("d.xml", Pattern(64, 1))), -2127);
    EXPECT_EQ(x.LastResult(),
              "ERROR: Files cannot be uploaded while the device acquires images. Stop the acquisition first");
    EXPECT_EQ(x.FlashWrites(), std::vector<std::string>{});
    EXPECT_GE(x.rig.app().WaitFor(10000), 0);
    EXPECT_EQ(prop::CallInt(stop), 0);
    EXPECT_EQ(x.Upload(x.File("d.xml", Pattern(64, 1))), 0) << "stopped, the upload goes on";
}

TEST(SLineFlash, AProducerWithoutTheMakersExtensionsIsRefused) {
    Exchange x(kCameraS, kSOptions);
    zk::GenTLProducerAdapter& adapter = x.rig.producer.adapter();
    // What the adapter found in another maker's producer.
    adapter.makerExtensionsPresent_ = false;
    const int32_t result = x.Upload(x.File("d.xml", Pattern(64, 1)));
    adapter.makerExtensionsPresent_ = true;
    EXPECT_EQ(result, -2127);
    EXPECT_EQ(x.LastResult(), "ERROR: GenTL producer '" + adapter.GetProducerName() +
                                  "' does not support this feature(custom symbol could not be located)");
    EXPECT_EQ(x.FlashWrites(), std::vector<std::string>{});
}

// ---- S line: a failure at each step ---------------------------------------------------------

struct StepFailure {
    const char* fault;
    const char* function; // the producer call that fails
    uint64_t address;     // the address it fails at
    uint32_t skip;        // matching calls let through first
    uint32_t eraseIgnored;
    const char* text;
    bool modeWasOn; // the mode was switched on (and must be off again)
};

class SLineStepFailures : public testing::TestWithParam<StepFailure> {};

TEST_P(SLineStepFailures, LeaveTheModeOffAndTheTimeoutRestored) {
    const StepFailure& row = GetParam();
    Options options = kSOptions;
    if (row.eraseIgnored)
        options.push_back({"FlashEraseIgnored", std::to_string(row.eraseIgnored)});
    Exchange x(kCameraS, options);
    const uint64_t timeoutBefore = x.Value("GvcpTimeoutMs");
    const std::string path = x.File("desc.xml", Pattern(200000, 5));
    if (row.function) {
        // By address, or the skip-th write of the upload.
        if (row.skip == 0)
            x.rig.producer.ctl.Call(x.rig.producer.ctl.InjectErrorWhen, row.function, 1, row.address,
                                    static_cast<int32_t>(GenTL::GC_ERR_IO), 1);
        else
            x.rig.producer.ctl.Call(x.rig.producer.ctl.InjectError, row.function,
                                    static_cast<int32_t>(GenTL::GC_ERR_IO), 1, row.skip);
    }
    EXPECT_EQ(x.Upload(path), -2122) << row.fault;
    EXPECT_EQ(x.LastResult(), row.text) << row.fault;
    EXPECT_EQ(x.Value("ManufacturerMode"), 0u) << row.fault;
    EXPECT_EQ(x.Value("GvcpTimeoutMs"), timeoutBefore) << row.fault;
    const std::vector<std::string> writes = x.FlashWrites();
    if (row.modeWasOn) {
        ASSERT_FALSE(writes.empty()) << row.fault;
        EXPECT_EQ(writes.back(), "0xb6054010 4 " + Word(0)) << row.fault;
    } else {
        EXPECT_EQ(writes, std::vector<std::string>{}) << row.fault;
    }
    EXPECT_EQ(x.Value("FlashSaves"), 0u) << row.fault;
}

// The writes of a description upload, counted from 0: the unlock, three
// erases, the file, two URLs, the save.
INSTANTIATE_TEST_SUITE_P(
    Table, SLineStepFailures,
    testing::Values(
        StepFailure{"the unlock is refused", "GCWritePort", 0xB6054010, 0, 0,
                    "ERROR: Failed to switch to manufacturer mode(-1010)", false},
        StepFailure{"the first erase fails", "GCWritePort", 0, 1, 0,
                    "ERROR: Failed to erase flash page 0(zero-based)(-1010)", true},
        StepFailure{"the last erase fails", "GCWritePort", 0, 3, 0,
                    "ERROR: Failed to erase flash page 2(zero-based)(-1010)", true},
        StepFailure{"the write to flash fails", "GCWritePort", 0x41280000, 0, 0,
                    "ERROR: Failed to upload the file to flash(-1010)", true},
        StepFailure{"the read-back fails", "GCReadPort", 0x41280000, 0, 0,
                    "ERROR: Failed to download the uploaded file for verification(-1010)", true},
        StepFailure{
            "a page that was not erased", nullptr, 0, 0, 1,
            "ERROR: The file uploaded file and the file downloaded for verification don't match. Try again",
            true},
        StepFailure{"the first URL is refused", "GCWritePort", 0xB0000200, 0, 0,
                    "ERROR: Failed to write URL to device(-1010) at address 0x200.\n", true},
        StepFailure{"the second URL is refused", "GCWritePort", 0xB0000400, 0, 0,
                    "ERROR: Failed to write URL to device(-1010) at address 0x400.\n", true},
        StepFailure{"the save is refused", "GCWritePort", 0xB0000070, 0, 0,
                    "ERROR: Failed to save the changes applied to flash(-1010)", true}),
    [](const testing::TestParamInfo<StepFailure>& info) { return "Row" + std::to_string(info.index); });

TEST(SLineFlash, AFailedSwitchOffIsAFailure) {
    Exchange x(kCameraS, kSOptions);
    // The second write of the mode register is the switch-off.
    x.rig.producer.ctl.Call(x.rig.producer.ctl.InjectErrorWhen, "GCWritePort", 1, uint64_t{0xB6054010},
                            static_cast<int32_t>(GenTL::GC_ERR_IO), 2);
    EXPECT_EQ(x.Upload(x.File("d.xml", Pattern(1000, 2))), -2122);
    EXPECT_NE(x.LastResult(), "No error") << "a failure never reads as success";
}

TEST(SLineFlash, AnUnreadableTimeoutIsNotRestored) {
    Exchange x(kCameraS, kSOptions);
    x.rig.producer.ctl.Call(x.rig.producer.ctl.InjectErrorWhen, "DevGetInfo", 1, uint64_t{1001},
                            static_cast<int32_t>(GenTL::GC_ERR_IO), 1);
    ASSERT_EQ(x.Upload(x.File("d.xml", Pattern(1000, 2))), 0) << x.LastResult();
    EXPECT_EQ(x.TimeoutSets(), (std::vector<std::string>{"5000"})) << "no value that was never read";
}

TEST(SLineFlash, AUrlThatDoesNotFitItsRegisterIsRefusedBeforeTheWrite) {
    Exchange x(kCameraS, kSOptions);
    auto& s = dynamic_cast<zk::CTorvaneSFunc&>(x.Func());
    std::string text;
    EXPECT_NE(s.WriteURLRegister(0x200, std::string(512, 'a'), text), 0);
    EXPECT_EQ(text, "ERROR: The URL for address 0x200 needs 513 bytes, the register holds 512");
    EXPECT_EQ(x.FlashWrites(), std::vector<std::string>{});
    EXPECT_FALSE(s.EraseFlashPages(nullptr, 0, text));
    EXPECT_EQ(text, "ERROR: Invalid parameter to erase flash((nil), 0)");
}

// ---- X line ------------------------------------------------------------------------------

TEST(XLineFirmware, AFileUploadStoresTheFirmwareWithoutARestart) {
    Exchange x(kCameraX);
    const uint64_t resets = x.Value("Resets");
    const uint64_t updates = x.Value("FirmwareUpdates");
    const Bytes firmware = Pattern(5000, 9);
    ASSERT_EQ(x.Upload(x.File("fw.bin", firmware)), 0) << x.LastResult();
    EXPECT_EQ(x.LastResult(), "File successfully uploaded to device");
    EXPECT_EQ(x.DeviceFile(0), firmware);
    EXPECT_EQ(x.Value("FirmwareUpdates"), updates + 1);
    EXPECT_EQ(x.Value("Resets"), resets);
}

struct XRefusal {
    const char* fault;
    const char* fileName;
    size_t size;
    Options options;
    int32_t result;
    const char* text;
};

class XLineRefusals : public testing::TestWithParam<XRefusal> {};

TEST_P(XLineRefusals, EndWithTheirText) {
    const XRefusal& row = GetParam();
    Exchange x(kCameraX, row.options);
    std::string path;
    if (row.fileName) {
        path = x.folder + "/" + row.fileName;
        if (row.size != kNoFileMade)
            x.File(row.fileName, Pattern(row.size, 4));
    }
    EXPECT_EQ(x.Upload(path), row.result) << row.fault;
    std::string text = row.text;
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, path);
    EXPECT_EQ(x.LastResult(), text) << row.fault;
    EXPECT_EQ(x.Value("Resets"), 0u) << row.fault;
}

INSTANTIATE_TEST_SUITE_P(
    Table, XLineRefusals,
    testing::Values(
        XRefusal{"an upload without a name", nullptr, 0, {}, -2129, "ERROR: No file selected for uploading"},
        XRefusal{"a file that is not there",
                 "missing.bin",
                 kNoFileMade,
                 {},
                 -2129,
                 "ERROR: Can not open file %s."},
        XRefusal{"an empty file", "empty.bin", 0, {}, -2143, "ERROR: File %s does not contain any data."},
        XRefusal{"a flash write the camera reports as failed",
                 "fw.bin",
                 600,
                 {{"FlashFails", "1"}},
                 -2136,
                 "ERROR: Failed to write firmware to non-volatile memory"}),
    [](const testing::TestParamInfo<XRefusal>& info) { return "Row" + std::to_string(info.index); });

// A failure raised inside (here the device's selector lacks the flash
// operation) still leaves its text, never the last call's success.
TEST(XLineFirmware, AFailureRaisedInsideStandsInLastResult) {
    Exchange x(kCameraX, {}, {{"entries", "FileOperationSelector Open:0,Close:1,Read:2,Write:3,Delete:4"}});
    ASSERT_EQ(x.Upload(x.File("missing-first.bin", {})), -2143);
    EXPECT_EQ(x.Upload(x.File("fw.bin", Pattern(100, 2))), -2122);
    const std::string text = x.LastResult();
    EXPECT_EQ(text.rfind("ERROR: Failed to upload file (", 0), 0u) << text;
    EXPECT_EQ(x.Value("FirmwareUpdates"), 0u);
}

TEST(XLineFirmware, AnEmptyTransferBufferTouchesNothing) {
    Exchange x(kCameraX);
    EXPECT_EQ(x.FirmwareUpdate(), -2143);
    EXPECT_EQ(x.LastResult(), "ERROR: Transfer buffer is empty");
    EXPECT_EQ(x.rig.producer.ctl.WriteLog(x.rig.camera.serial), "");
}

TEST(XLineFirmware, AnUpdateWithoutDeviceResetStoresAndAsksForAPowerCycle) {
    Exchange x(kCameraX, {}, {{"remove", "DeviceReset"}});
    auto* adapter = x.Func().GetRemoteDeviceAdapter();
    const uint32_t interval = adapter->GetPollingInterval();
    const Bytes firmware = Pattern(1500, 3);
    zk::WriteStringPropertyEx(x.At(3), reinterpret_cast<const char*>(firmware.data()),
                              static_cast<int64_t>(firmware.size()));
    EXPECT_EQ(x.FirmwareUpdate(), -2127);
    EXPECT_EQ(x.LastResult(),
              "ERROR: DeviceReset node is invalid. Please disconnect the device from the power "
              "supply now and close the driver");
    EXPECT_EQ(x.DeviceFile(0), firmware);
    EXPECT_EQ(adapter->GetPollingInterval(), interval) << "polling comes back with its interval";
}

TEST(XLineFirmware, ACameraThatNeverReturnsEndsTheWait) {
    Exchange x(kCameraX, {{"ResetVanishMs", "3600000"}});
    zk::DeviceReappearEnvironment env = x.PresenceWait();
    env.limit = std::chrono::milliseconds(100);
    x.Func().SetReappearEnvironment(env);
    const Bytes firmware = Pattern(700, 6);
    zk::WriteStringPropertyEx(x.At(3), reinterpret_cast<const char*>(firmware.data()),
                              static_cast<int64_t>(firmware.size()));
    EXPECT_EQ(x.FirmwareUpdate(), -2134);
    EXPECT_EQ(x.LastResult(), "ERROR: Failed to apply firmware update(-2134).\n");
    EXPECT_EQ(x.Value("Resets"), 1u);
    EXPECT_EQ(x.rig.device->disconnects, 0) << "no reconnection to a camera that is not back";
}

// The restart is waited for over GVCP: a responder answers discovery with
// the camera's serial while the camera is there, inside a network namespace
// of the test's own.
TEST(XLineFirmware, TheUpdateFromTheTransferBufferRestartsTheCameraAndWaitsForItOverGvcp) {
    ZK_IN_LOOPBACK_NAMESPACE([] {
        Exchange x(kCameraX, {{"ResetVanishMs", "1500"}});
        zktest::GvcpResponder::Options options;
        options.device.serialNumber = x.rig.camera.serial;
        options.device.ip = 0x7F000007; // 127.0.0.7
        options.device.subnetMask = 0xFFFFFF00u;
        options.replyFrom = 0x7F000001;
        std::unique_ptr<zktest::GvcpResponder> responder = std::make_unique<zktest::GvcpResponder>(options);
        zk::DeviceReappearEnvironment env = x.PresenceWait();
        env.discover = [&](const std::string& ip, const std::string& mask) {
            const bool present = x.Value("Reachable") != 0;
            if (present && !responder)
                responder = std::make_unique<zktest::GvcpResponder>(options);
            else if (!present)
                responder.reset();
            return zk::DeviceReappearEnvironment::DiscoverSerials(ip, mask);
        };
        x.Func().SetReappearEnvironment(env);
        const Bytes firmware = Pattern(2048, 8);
        zk::WriteStringPropertyEx(x.At(3), reinterpret_cast<const char*>(firmware.data()),
                                  static_cast<int64_t>(firmware.size()));
        EXPECT_EQ(x.FirmwareUpdate(), 0) << x.LastResult();
        EXPECT_EQ(x.LastResult(), "File successfully uploaded to device");
        EXPECT_EQ(x.DeviceFile(0), firmware);
        EXPECT_EQ(x.Value("Resets"), 1u);
        EXPECT_TRUE(x.Reconnected());
    });
}

} // namespace
} // namespace cftest
