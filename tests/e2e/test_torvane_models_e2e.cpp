// The maker's S and X cameras in their default "DeviceSpecific" layout,
// through the exports as a host drives them: they open with their camera
// feature set, capture through its request thread, and a "Camera" value
// written by the application reaches its register before the next image,
// while a value the store refuses writes nothing.
#include "E2ESupport.h"
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;

struct Model {
    const char* name;
    const char* serial;
};

class TorvaneModels : public testing::TestWithParam<Model> {
protected:
    TorvaneModels() {
        sim_.Call(sim_.Reset);
        sim_.Call(sim_.AddCamera, "GEV0", "maker-s", "TS000001");
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
        device_ = host_->Open(host_->SelectDevice(GetParam().serial));
    }

    int32_t Call(const std::string& method, const std::vector<zkhost::MethodArg>& args = {}) {
        return device_->Call(method, args).value;
    }
    // One image through the request methods; its request number.
    int32_t Capture() {
        if (Call("ImageRequestSingle@ii", {0}) < 0)
            return -1;
        // The maker's producer leaves starting and stopping the acquisition
        // to the application; a setting is written while it is stopped.
        const bool user = device_->Get("AcquisitionStartStopBehaviour") == "User";
        if (user && Call("Methods/AcquisitionStart@i") != 0)
            return -1;
        const int32_t n = Call("ImageRequestWaitFor@iii", {10000, 0});
        if (user)
            Call("Methods/AcquisitionStop@i");
        return n;
    }
    double RegisterDouble(const char* feature) {
        uint64_t address = 0;
        EXPECT_EQ(sim_.GetFeatureAddress(GetParam().serial, feature, &address), 0) << feature;
        unsigned char b[8] = {};
        sim_.ReadRegister(GetParam().serial, address, b, 8);
        uint64_t bits = 0;
        for (unsigned char c : b)
            bits = (bits << 8) | c;
        double value = 0;
        std::memcpy(&value, &bits, 8);
        return value;
    }

    // An integer register of the camera (big endian, `length` bytes).
    int64_t RegisterInt(const char* feature, size_t length = 4) {
        uint64_t address = 0;
        EXPECT_EQ(sim_.GetFeatureAddress(GetParam().serial, feature, &address), 0) << feature;
        unsigned char b[8] = {};
        sim_.ReadRegister(GetParam().serial, address, b, length);
        int64_t value = 0;
        for (size_t i = 0; i < length; ++i)
            value = (value << 8) | b[i];
        return value;
    }
    bool SLine() const { return std::string(GetParam().name) == "SLine"; }

    // How many writes the camera saw to `feature`'s register since the logs
    // were cleared.
    int WritesTo(const char* feature) {
        uint64_t address = 0;
        EXPECT_EQ(sim_.GetFeatureAddress(GetParam().serial, feature, &address), 0) << feature;
        std::istringstream lines(sim_.WriteLog(GetParam().serial));
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            unsigned long long at = 0;
            if (std::sscanf(line.c_str(), "0x%llx", &at) == 1 && at == address)
                ++count;
        }
        return count;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    std::string data = zktest::MakeTempDirectory("e2e-torvane");
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", data};
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
};

TEST_P(TorvaneModels, OpenWithTheirFeatureSetAndCapture) {
    for (const char* list : {"Camera", "Connector", "DigitalInputs", "DigitalOutputs"})
        EXPECT_NE(device_->Find(list), prop::kInvalid) << list;
    const int32_t n = Capture();
    ASSERT_GE(n, 0);
    EXPECT_EQ(prop::ReadInt(device_->Resolve("Requests/Entry " + std::to_string(n) + "/Result")), 0);
    EXPECT_EQ(prop::ReadInt(device_->Resolve("Requests/Entry " + std::to_string(n) + "/Image/Width")), 1936);
    EXPECT_EQ(Call("ImageRequestUnlock@ii", {n}), 0);
}

TEST_P(TorvaneModels, ACameraValueReachesItsRegisterBeforeTheNextImage) {
    ASSERT_GE(Capture(), 0);
    Call("ImageRequestUnlock@ii", {0});
    device_->Set("Expose_us", "15000");
    EXPECT_DOUBLE_EQ(RegisterDouble("ExposureTime"), 10000.0) << "nothing is written before a request";
    const int32_t n = Capture();
    ASSERT_GE(n, 0);
    EXPECT_DOUBLE_EQ(RegisterDouble("ExposureTime"), 15000.0);
    Call("ImageRequestUnlock@ii", {n});

    sim_.Call(sim_.ClearLogs);
    EXPECT_ANY_THROW(device_->Set("Expose_us", "1")) << "below the camera's minimum";
    EXPECT_EQ(device_->Get("Expose_us"), "15000");
    ASSERT_GE(Capture(), 0);
    EXPECT_DOUBLE_EQ(RegisterDouble("ExposureTime"), 15000.0);
}

// A raw area of interest captured through the request thread shows the
// camera's test pattern at its sensor position. "Mono8" on a colour sensor
// is the sensor's own data: the camera runs the Bayer phase the driver
// announces in "SensorColorPattern", and each sample lies in its colour's
// band, v = 64 * (colour + 1) + (sx + sy) mod 64 (R 0, G 1, B 2), after the
// frame number in the first 8 bytes.
TEST_P(TorvaneModels, CapturesTheTestPatternOfItsAreaOfInterest) {
    constexpr int kX = 64, kY = 32, kW = 320, kH = 240;
    // Mosaic by "SensorColorPattern" (GR 0, RG 1, BG 2, GB 3): even line's
    // even and odd sample, odd line's even and odd sample.
    const char* const kMosaic[] = {"GRBG", "RGGB", "BGGR", "GBRG"};
    const int32_t phase = prop::ReadInt(device_->Resolve("SensorColorPattern"));
    ASSERT_GE(phase, 0);
    ASSERT_LE(phase, 3);
    auto colour = [](char c) { return c == 'R' ? 0 : c == 'G' ? 1 : 2; };
    device_->Set("Camera/PixelFormat", "Mono8");
    device_->Set("Camera/Aoi/W", std::to_string(kW));
    device_->Set("Camera/Aoi/H", std::to_string(kH));
    device_->Set("Camera/Aoi/X", std::to_string(kX));
    device_->Set("Camera/Aoi/Y", std::to_string(kY));
    for (int frame = 0; frame < 2; ++frame) {
        const int32_t n = Capture();
        ASSERT_GE(n, 0);
        const std::string entry = "Requests/Entry " + std::to_string(n) + "/Image/";
        EXPECT_EQ(device_->Get(entry + "PixelFormat"), "Mono8");
        ASSERT_EQ(prop::ReadInt(device_->Resolve(entry + "Width")), kW);
        ASSERT_EQ(prop::ReadInt(device_->Resolve(entry + "Height")), kH);
        const int32_t pitch = prop::ReadInt(device_->Resolve(entry + "LinePitch"));
        ASSERT_GE(pitch, kW);
        const auto* data = static_cast<const uint8_t*>(prop::ReadPointer(device_->Resolve(entry + "Data")));
        ASSERT_NE(data, nullptr);
        int wrong = 0;
        for (int y = 0; y < kH && wrong < 5; ++y)
            for (int x = (y == 0 ? 8 : 0); x < kW && wrong < 5; ++x) {
                const int sx = x + kX, sy = y + kY;
                const int expected =
                    64 * (colour(kMosaic[phase][2 * (sy % 2) + sx % 2]) + 1) + (sx + sy) % 64;
                if (data[int64_t(y) * pitch + x] != expected) {
                    ADD_FAILURE() << "frame " << frame << " pixel (" << x << ", " << y << ") is "
                                  << int(data[int64_t(y) * pitch + x]) << ", the pattern has " << expected;
                    ++wrong;
                }
            }
        EXPECT_EQ(Call("ImageRequestUnlock@ii", {n}), 0);
    }
}

// A "Camera" value written through the exports reaches its register with
// the next request, once; a value the store refuses is reported with the
// store's message and writes nothing.
TEST_P(TorvaneModels, CameraValuesReachTheirRegistersOnceAndBadValuesWriteNothing) {
    struct Row {
        const char* property;
        const char* feature;
        const char* value;
        double expected;
        const char* bad;   // outside the camera's range
        const char* limit; // the store's message names the limit passed
    };
    const Row rows[] = {
        {"Expose_us", "ExposureTime", "15000", 15000.0, "1", "the minimum"},
        {"Gain_dB", "Gain", "6", 6.0, "100", "the maximum"},
        {"FrameRate_Hz", "AcquisitionFrameRate", "20", 20.0, "100000", "the maximum"},
    };
    ASSERT_GE(Capture(), 0);
    Call("ImageRequestUnlock@ii", {0});
    for (const Row& row : rows) {
        sim_.Call(sim_.ClearLogs);
        device_->Set(row.property, row.value);
        EXPECT_EQ(WritesTo(row.feature), 0) << row.property << ": written before a request";
        int32_t n = Capture();
        ASSERT_GE(n, 0) << row.property;
        Call("ImageRequestUnlock@ii", {n});
        EXPECT_DOUBLE_EQ(RegisterDouble(row.feature), row.expected) << row.property;
        EXPECT_EQ(WritesTo(row.feature), 1) << row.property << ": not written exactly once";
        n = Capture();
        ASSERT_GE(n, 0);
        Call("ImageRequestUnlock@ii", {n});
        EXPECT_EQ(WritesTo(row.feature), 1) << row.property << ": an unchanged value written again";

        sim_.Call(sim_.ClearLogs);
        const std::string before = device_->Get(row.property);
        std::string message;
        try {
            device_->Set(row.property, row.bad);
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(std::string("does not accept '") + row.bad + "'"), std::string::npos)
            << row.property << ": a bad value was accepted (" << message << ")";
        EXPECT_NE(message.find(row.limit), std::string::npos) << row.property << ": " << message;
        EXPECT_EQ(device_->Get(row.property), before) << row.property;
        n = Capture();
        ASSERT_GE(n, 0);
        Call("ImageRequestUnlock@ii", {n});
        EXPECT_EQ(WritesTo(row.feature), 0) << row.property << ": a refused value reached the camera";
        EXPECT_DOUBLE_EQ(RegisterDouble(row.feature), row.expected) << row.property;
    }
}

// The model lines' own "Camera" values and the area of interest, each as
// the line offers it: a value the store takes reaches its register with the
// next request, exactly once; a value it refuses is reported with the
// store's reason and reaches nothing.
TEST_P(TorvaneModels, ModelAndAreaValuesReachTheirRegistersOnceAndBadValuesWriteNothing) {
    struct Row {
        const char* property;
        const char* feature;
        bool isFloat;
        const char* value; // null: the line takes no other value
        double expected;   // the register's value afterwards
        const char* bad;
        const char* reason; // part of the store's message
        int writes = 1;     // writes of the register the new value takes
    };
    // Offset_pc maps onto BlackLevel (0 to 255): 256 units over the
    // percentage range, starting at its minimum (X: 0 to 100, the black
    // level has no negative part; S: -100 to 100).
    const double offsetMinimum = SLine() ? -100.0 : 0.0;
    const double offsetAt50 = 0.0 + (50.0 - offsetMinimum) * 256.0 / (100.0 - offsetMinimum);
    std::vector<Row> rows = {
        {"Offset_pc", "BlackLevel", true, "50", offsetAt50, "150", "the maximum is 100"},
        {"Camera/Aoi/W", "Width", false, "640", 640, "5000", "the maximum is 1936"},
        {"Camera/Aoi/H", "Height", false, "480", 480, "1", "the minimum is 2"},
        // An offset goes to 0 before the size is written, then to its value.
        {"Camera/Aoi/X", "OffsetX", false, "64", 64, "1936", "the maximum is 1920", 2},
        {"Camera/Aoi/Y", "OffsetY", false, "32", 32, "-2", "the minimum is 0", 2},
    };
    if (SLine()) {
        rows.push_back({"Sharpness", "SharpnessRaw", false, "5", 5, "300", "the maximum is 255"});
        // The S line offers the camera's current clock alone.
        rows.push_back({"PixelClock_KHz", "AcquisitionPixelClock", false, nullptr, 66000, "40000",
                        "not one of its entries"});
        rows.push_back(
            {"PartialScanMode", "PartialScanMode", false, "On", 1, "Sideways", "not one of its entries"});
    } else {
        rows.push_back({"PixelClock_KHz", "zkDeviceClockFrequency", false, "40000", 40000, "12345",
                        "not one of its entries"});
    }
    ASSERT_GE(Capture(), 0);
    Call("ImageRequestUnlock@ii", {0});
    auto registerValue = [&](const Row& row) {
        return row.isFloat ? RegisterDouble(row.feature) : static_cast<double>(RegisterInt(row.feature));
    };
    auto captureOne = [&] {
        const int32_t n = Capture();
        ASSERT_GE(n, 0);
        Call("ImageRequestUnlock@ii", {n});
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.property);
        if (row.value) {
            sim_.Call(sim_.ClearLogs);
            device_->Set(row.property, row.value);
            EXPECT_EQ(WritesTo(row.feature), 0) << "written before a request";
            ASSERT_NO_FATAL_FAILURE(captureOne());
            EXPECT_DOUBLE_EQ(registerValue(row), row.expected);
            EXPECT_EQ(WritesTo(row.feature), row.writes) << "not written as the sequence asks";
            ASSERT_NO_FATAL_FAILURE(captureOne());
            EXPECT_EQ(WritesTo(row.feature), row.writes) << "an unchanged value written again";
        }
        sim_.Call(sim_.ClearLogs);
        const std::string before = device_->Get(row.property);
        std::string message;
        try {
            device_->Set(row.property, row.bad);
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(std::string("does not accept '") + row.bad + "'"), std::string::npos)
            << "a bad value was accepted (" << message << ")";
        EXPECT_NE(message.find(row.reason), std::string::npos) << message;
        EXPECT_EQ(device_->Get(row.property), before);
        ASSERT_NO_FATAL_FAILURE(captureOne());
        EXPECT_EQ(WritesTo(row.feature), 0) << "a refused value reached the camera";
        EXPECT_DOUBLE_EQ(registerValue(row), row.expected);
    }
}

// The chunks of the simulated cameras sit at selector values 0 to 10 in
// selector order: "Timestamp" feeds the core's entry 1, "VideoChannel" its
// entry 7, every other chunk the entry 11 + its index.
TEST_P(TorvaneModels, ChunkInformationTakesItsIdsAndTheFramesValues) {
    struct Row {
        const char* name;
        uint16_t id;
    };
    const Row rows[] = {{"Image", 11}, {"ExposureTime", 14}, {"Width", 16}, {"PixelFormat", 20}};
    for (const Row& row : rows) {
        const prop::Handle info = device_->Find(std::string("Info/") + row.name);
        ASSERT_NE(info, prop::kInvalid) << row.name;
        EXPECT_EQ(info & 0xFFFFu, row.id) << row.name << ": an id beside the chunk's index";
        const prop::Handle sw = device_->Find(std::string("RequestInfo/") + row.name);
        ASSERT_NE(sw, prop::kInvalid) << row.name;
        EXPECT_EQ(sw & 0xFFFFu, row.id) << row.name << ": the switch and the entry disagree";
        EXPECT_EQ(device_->Get(std::string("RequestInfo/") + row.name), "Off")
            << row.name << ": chunk mode is off on the device, so the chunk starts off";
    }
    // "FrameID" shares its name with the core's entry 3; its own entry is 13.
    EXPECT_EQ(device_->Find("Info/Timestamp"), prop::kInvalid)
        << "the timestamp chunk takes no id of its own";
    EXPECT_EQ(device_->Find("Info/VideoChannel") & 0xFFFFu, 7u);
    EXPECT_EQ(device_->Find("RequestInfo/TimeStamp_us") & 0xFFFFu, 1u);
    EXPECT_NE(device_->Find("Info/ChunkData"), prop::kInvalid) << "the device's chunk category is mirrored";
    EXPECT_EQ(device_->Find("Info/ChunkData") & 0xFFFFu, 10u);

    device_->Set("Expose_us", "12000");
    device_->Set("RequestInfo/ExposureTime", "On");
    device_->Set("RequestInfo/Width", "On");
    device_->Set("RequestInfo/VideoChannel", "On");
    const int32_t n = Capture();
    ASSERT_GE(n, 0);
    const std::string entry = "Requests/Entry " + std::to_string(n) + "/Info/";
    EXPECT_DOUBLE_EQ(prop::ReadDouble(device_->Resolve(entry + "ExposureTime")), 12000.0)
        << "the frame's exposure chunk";
    EXPECT_EQ(prop::ReadInt64(device_->Resolve(entry + "Width")), 1936);
    EXPECT_EQ(prop::ReadInt(device_->Resolve(entry + "VideoChannel")), 0);
    Call("ImageRequestUnlock@ii", {n});

    device_->Set("Expose_us", "13000");
    const int32_t m = Capture();
    ASSERT_GE(m, 0);
    EXPECT_DOUBLE_EQ(
        prop::ReadDouble(device_->Resolve("Requests/Entry " + std::to_string(m) + "/Info/ExposureTime")),
        13000.0)
        << "each frame brings its own value";
}

// "FileExchange" holds its elements at their fixed positions; download,
// install and execute are offered by no line, so they answer -2127 and the
// outcome text stays as it was. An upload of a file that is not there
// answers with its own text on both lines.
TEST_P(TorvaneModels, FileExchangeMethodsAnswerNotSupported) {
    const char* const names[] = {"SourceFileName",     "DestinationFileName", "TransferMode",
                                 "TransferBuffer",     "ExecutionCommand",    "DoFileUpload@i",
                                 "DoFileDownload@i",   "DoInstallFile@i",     "DoExecuteFile@i",
                                 "DoFirmwareUpdate@i", "LastResult"};
    for (uint32_t position = 0; position < 11; ++position) {
        const prop::Handle h = device_->Find(std::string("FileExchange/") + names[position]);
        ASSERT_NE(h, prop::kInvalid) << names[position];
        EXPECT_EQ(h & 0xFFFFu, position) << names[position];
    }
    EXPECT_EQ(device_->Get("FileExchange/TransferMode"), "Binary");
    EXPECT_EQ(device_->Get("FileExchange/LastResult"), "No error");
    const std::string missing = data + "/firmware.zip";
    device_->Set("FileExchange/SourceFileName", missing);
    for (uint32_t position = 6; position < 9; ++position)
        EXPECT_EQ(Call(std::string("FileExchange/") + names[position]), -2127) << names[position];
    EXPECT_EQ(device_->Get("FileExchange/LastResult"), "No error");
    EXPECT_ANY_THROW(device_->Set("FileExchange/LastResult", "changed")) << "the outcome is read-only";
    const bool sLine = std::string(GetParam().serial) == "TS000001";
    EXPECT_EQ(Call("FileExchange/DoFileUpload@i"), -2129);
    EXPECT_EQ(device_->Get("FileExchange/LastResult"),
              (sLine ? "ERROR: Cannot open file " : "ERROR: Can not open file ") + missing + ".");
}

// A camera whose chunk selector lists a value beyond the 32 the setting
// has flags for, and one whose ChunkEnable cannot be written.
struct ChunkVariant {
    const char* name;
    const char* operation;
    const char* feature;
    const char* value;
};

class TorvaneChunkVariants : public testing::TestWithParam<ChunkVariant> {
protected:
    void Open() {
        sim_.Call(sim_.Reset);
        sim_.Call(sim_.AddCamera, "GEV0", "maker-s", "TS000001");
        sim_.Call(sim_.EditFeature, "TS000001", GetParam().operation, GetParam().feature, GetParam().value);
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
        device_ = host_->Open(host_->SelectDevice("TS000001"));
    }
    int32_t Capture() {
        if (device_->Call("ImageRequestSingle@ii", {0}).value < 0)
            return -1;
        const bool user = device_->Get("AcquisitionStartStopBehaviour") == "User";
        if (user && device_->Call("Methods/AcquisitionStart@i").value != 0)
            return -1;
        const int32_t n = device_->Call("ImageRequestWaitFor@iii", {10000, 0}).value;
        if (user)
            device_->Call("Methods/AcquisitionStop@i");
        return n;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    std::string data = zktest::MakeTempDirectory("e2e-torvane-chunks");
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", data};
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
};

TEST_P(TorvaneChunkVariants, EntriesFollowTheSelectorsOrderAndAccess) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const bool readOnly = std::string(GetParam().operation) == "access";
    if (!readOnly) {
        // Image, Timestamp, ExposureTime (value 40), PixelFormat: 11, -, 13, 14.
        EXPECT_EQ(device_->Find("Info/Image") & 0xFFFFu, 11u);
        EXPECT_EQ(device_->Find("Info/ExposureTime") & 0xFFFFu, 13u) << "the entry beyond 31 is still made";
        EXPECT_EQ(device_->Find("Info/PixelFormat") & 0xFFFFu, 14u);
        device_->Set("RequestInfo/ExposureTime", "On");
        const int32_t n = Capture();
        ASSERT_GE(n, 0) << "a chunk without a flag stopped the capture";
        EXPECT_DOUBLE_EQ(
            prop::ReadDouble(device_->Resolve("Requests/Entry " + std::to_string(n) + "/Info/ExposureTime")),
            0.0)
            << "the chunk without a flag was enabled";
        return;
    }
    EXPECT_ANY_THROW(device_->Set("RequestInfo/ExposureTime", "On")) << "ChunkEnable is read-only: flags 5";
    EXPECT_EQ(device_->Get("RequestInfo/ExposureTime"), "Off");
    EXPECT_EQ(device_->Find("Info/ExposureTime") & 0xFFFFu, 14u);
}

INSTANTIATE_TEST_SUITE_P(Chunks, TorvaneChunkVariants,
                         testing::Values(ChunkVariant{"SelectorValueBeyond31", "entries", "ChunkSelector",
                                                      "Image:0,Timestamp:1,ExposureTime:40,PixelFormat:9"},
                                         ChunkVariant{"ReadOnlyChunkEnable", "access", "ChunkEnable", "RO"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(BothLines, TorvaneModels,
                         testing::Values(Model{"XLine", "TX000001"}, Model{"SLine", "TS000001"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
