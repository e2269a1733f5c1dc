// The device monitoring and control of the GenTL device function object over
// the simulated cameras: the standby heartbeat on a test clock, the System
// settings it adds, the device controls, the device's own events, the
// pixel-format table and raw formats, the sensor and the defective-pixel
// list kept in the device.
#include "AcquisitionTestSupport.h"

#include "driver/RQItem.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/PixelFormatNames.h"
#include "zkGenTL/Consumer/StandbyHeartbeat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using acqtest::Rig;
using acqtest::RigOptions;
namespace prop = zk::prop;

constexpr int32_t kNotAvailable = -2127;
constexpr int32_t kValuesSkipped = -2147;
constexpr uint32_t kNoSensor = 0x11000;

prop::Handle SystemEntry(Rig& rig, const char* name) {
    return prop::Find(rig.driver().GetSystemList(), name);
}

uint64_t Reads(Rig& rig, const char* feature) {
    return rig.producer.ctl.Value(rig.camera.serial, std::string("Reads:") + feature);
}

// ---- the heartbeat -------------------------------------------------------------------------

struct HeartbeatCase {
    const char* fault; // what a wrong period or gate would break
    int64_t timeout_s;
    bool enabled;
    uint64_t step_ms;
    int steps;
    uint64_t beats;
};

TEST(StandbyHeartbeat, ReadsTheDeviceEveryHalfTimeoutOnTheGivenClock) {
    Rig rig(acqtest::kMakerGEV);
    // The driver's own heartbeat (on the system clock) stays quiet meanwhile.
    prop::WriteInt(SystemEntry(rig, "StandbyHeartbeatEnable"), 0);
    const HeartbeatCase rows[] = {
        {"a period of the whole time-out lets the device fall asleep", 10, true, 1000, 20, 4},
        {"the period is whole seconds of half the value", 11, true, 1000, 20, 4},
        {"below 2 s the heartbeat comes every second", 1, true, 500, 10, 5},
        {"a time-out of 0 still beats every second rather than spinning", 0, true, 250, 8, 2},
        {"switched off, nothing is read", 10, false, 1000, 20, 0},
    };
    for (const HeartbeatCase& row : rows) {
        SCOPED_TRACE(row.fault);
        rig.SetInt("zkDeviceStandbyTimeout", row.timeout_s);
        uint64_t now = 1000000;
        zk::StandbyHeartbeat heartbeat(
            zk::GetNodeIfImplemented(rig.nodeMap(), "zkDeviceStandbyTimeout"), [&now] { return now; },
            nullptr);
        heartbeat.Tick([] { return false; }); // computes the period (one read)
        const uint64_t before = Reads(rig, "zkDeviceStandbyTimeout");
        uint64_t beats = 0;
        for (int i = 0; i < row.steps; ++i) {
            now += row.step_ms;
            beats += heartbeat.Tick([&] { return row.enabled; }) ? 1 : 0;
        }
        EXPECT_EQ(beats, row.beats);
        EXPECT_EQ(Reads(rig, "zkDeviceStandbyTimeout") - before, row.beats) << "each beat reaches the device";
    }
}

TEST(StandbyHeartbeat, ADeviceWithoutTheFeatureGetsNone) {
    Rig rig(acqtest::kMakerU3V);
    uint64_t now = 0;
    zk::StandbyHeartbeat heartbeat(
        zk::GetNodeIfImplemented(rig.nodeMap(), "zkDeviceStandbyTimeout"), [&now] { return now; }, nullptr);
    for (int i = 0; i < 10; ++i) {
        now += 5000;
        EXPECT_FALSE(heartbeat.Tick([] { return true; }));
    }
}

// ---- System settings and device controls ----------------------------------------------------

TEST(SystemSettings, EntriesSevenToTwelveExistWithTheirDefaults) {
    Rig rig(acqtest::kMakerU3V);
    const prop::Handle first = prop::FirstChild(rig.driver().GetSystemList());
    const struct {
        uint16_t position;
        const char* name;
        int32_t value;
    } rows[] = {{7, "FeaturePollingEnable", 1},       {8, "FeaturePollingInterval_ms", 200},
                {9, "MethodPollingInterval_ms", 100}, {10, "MethodPollingMaxRetryCount", 5},
                {11, "StandbyHeartbeatEnable", 1},    {12, "AcquisitionIdleTimeMax_ms", 150}};
    for (const auto& row : rows) {
        const prop::Handle h = (first & 0xFFFF0000u) | row.position;
        ASSERT_TRUE(prop::Exists(h)) << row.name;
        EXPECT_EQ(prop::Name(h), row.name);
        EXPECT_EQ(prop::ReadInt(h), row.value) << row.name;
    }
}

TEST(SystemSettings, FeaturePollingOffHidesTheIntervalAndStopsThePollingThread) {
    Rig rig(acqtest::kMakerU3V);
    auto* adapter = rig.device().GetRemoteDeviceAdapter();
    const prop::Handle enable = SystemEntry(rig, "FeaturePollingEnable");
    const prop::Handle interval = SystemEntry(rig, "FeaturePollingInterval_ms");
    EXPECT_TRUE(adapter->IsPollingThreadRunning());
    prop::WriteInt(enable, 0);
    EXPECT_FALSE(adapter->IsPollingThreadRunning());
    EXPECT_NE(prop::Flags(interval) & ZKPROP_FLAG_INVISIBLE, 0u);
    prop::WriteInt(interval, 350);
    prop::WriteInt(enable, 1);
    EXPECT_TRUE(adapter->IsPollingThreadRunning());
    EXPECT_EQ(prop::Flags(interval) & ZKPROP_FLAG_INVISIBLE, 0u);
    EXPECT_EQ(adapter->GetPollingInterval(), 350u) << "restarted with the current interval";
}

TEST(SystemSettings, MethodPollingReachesTheAdapter) {
    Rig rig(acqtest::kMakerU3V);
    prop::WriteInt(SystemEntry(rig, "MethodPollingInterval_ms"), 40);
    prop::WriteInt(SystemEntry(rig, "MethodPollingMaxRetryCount"), 9);
    EXPECT_EQ(rig.device().GetRemoteDeviceAdapter()->GetMethodPollingInterval(), 40u);
    EXPECT_EQ(rig.device().GetRemoteDeviceAdapter()->GetMethodPollingCount(), 9u);
}

TEST(SystemSettings, TheIdleTimeTakesMultiplesOf150AndReachesTheEngine) {
    Rig rig(acqtest::kMakerU3V);
    const prop::Handle idle = SystemEntry(rig, "AcquisitionIdleTimeMax_ms");
    EXPECT_EQ(prop::ReadInt(idle, ZKPROP_INDEX_STEP), 150);
    for (int32_t value : {0, 300, 1500}) {
        prop::WriteInt(idle, value);
        EXPECT_EQ(rig.device().GetIdleTimeLimit_ms(), static_cast<uint32_t>(value));
    }
}

TEST(DeviceControls, AnUnsupportedControlIsRefusedAndAbortKeepsTheDeviceUsable) {
    Rig rig(acqtest::kMakerU3V);
    EXPECT_EQ(rig.device().DeviceControl(3, nullptr, 0), -1) << "dcUpdateSystemSetting";
    EXPECT_EQ(rig.device().DeviceControl(0x77, nullptr, 0), -1);
    EXPECT_EQ(rig.device().DeviceControl(zk::dcAbort, nullptr, 0), 0);
    EXPECT_GE(rig.Capture(), 0);
}

TEST(DeviceControls, RemovalWithQueuedBuffersDestroysTheStreamWhenTheLastReturns) {
    Rig rig(acqtest::kMakerU3V);
    // Frames wait for a trigger that never comes: the buffers stay queued.
    rig.SetEnum("TriggerSelector", "FrameStart");
    rig.SetEnum("TriggerSource", "Software");
    rig.SetEnum("TriggerMode", "On");
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(rig.app().Single(), 0);
    // Give the worker time to queue them on the stream.
    for (int i = 0; i < 100 && rig.device().GetStream(0)->GetPendingBufferCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rig.device().DeviceControl(zk::dcRemoval, nullptr, 0), 0);
    for (int i = 0; i < 3; ++i) {
        const int32_t n = rig.app().WaitFor(5000);
        ASSERT_GE(n, 0) << "each queued request comes back";
        EXPECT_NE(rig.Result(n), 0);
        rig.app().Unlock(n);
    }
    for (int i = 0; i < 200 && rig.device().GetStream(0)->IsOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(rig.device().GetStream(0)->IsOpen()) << "the stream went with its last buffer";
    EXPECT_FALSE(rig.device().IsEventListenerRunning());
    EXPECT_EQ(rig.device().DeviceControl(zk::dcArrival, nullptr, 0), 0);
    EXPECT_TRUE(rig.device().GetStream(0)->IsOpen());
    rig.SetEnum("TriggerMode", "Off");
    EXPECT_GE(rig.Capture(), 0) << "the arrival makes the device capture again";
}

TEST(DeviceControls, OnlyRegisterErrorEventOneStartsTheErrorListener) {
    const struct {
        int32_t registerErrorEvent; // -1: the device list has no such entry
        bool running;
    } rows[] = {{-1, false}, {0, false}, {1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.registerErrorEvent);
        RigOptions options;
        options.registerErrorEvent = row.registerErrorEvent;
        Rig rig(acqtest::kMakerU3V, options);
        EXPECT_EQ(rig.device().IsErrorListenerRunning(), row.running);
        EXPECT_EQ(rig.device().UpdateErrorListenerThread(true), row.running) << "the state before the call";
        EXPECT_EQ(rig.device().IsErrorListenerRunning(), row.running);
        EXPECT_EQ(rig.device().UpdateErrorListenerThread(false), row.running);
        EXPECT_FALSE(rig.device().IsErrorListenerRunning());
    }
}

TEST(AcquisitionModeProperty, MirrorsTheEnumerationOrWarnsWithoutIt) {
    for (bool present : {true, false}) {
        SCOPED_TRACE(present);
        drivertest::LogCapture log;
        RigOptions options;
        options.openDriver = false;
        options.log = log.writer();
        Rig rig(acqtest::kMakerU3V, options);
        if (!present)
            rig.producer.ctl.Call(rig.producer.ctl.EditFeature, "SC000001", "remove", "AcquisitionMode", "");
        rig.OpenDriver();
        const prop::Handle list = prop::CreateList(prop::kRoot, "zkAcquisitionModeTest");
        uint32_t out = 0;
        log.Start();
        const uint32_t h = rig.device().RegisterAcquisitionModeProperty(out, list, 0xFFFF);
        const std::string text = log.Text();
        EXPECT_EQ(h, out);
        if (present) {
            ASSERT_TRUE(prop::Exists(h));
            EXPECT_EQ(prop::Name(h), "AcquisitionMode");
            const std::vector<std::pair<std::string, int64_t>> expected = {
                {"Continuous", 0}, {"SingleFrame", 1}, {"MultiFrame", 2}};
            EXPECT_EQ(prop::TranslationTable(h), expected);
            EXPECT_EQ(prop::ReadInt(h), 0) << "the Continuous entry's value";
        } else {
            EXPECT_EQ(h, 0xFFFFFFFFu);
            EXPECT_NE(text.find("The 'AcquisitionMode' feature is currently unsupported by this device"),
                      std::string::npos)
                << text;
        }
        prop::Remove(list);
    }
}

// ---- the device's own events ----------------------------------------------------------------

TEST(RemoteEvents, AnExposureEndEventUpdatesItsFeatureInTheGenICamList) {
    Rig rig(acqtest::kMakerU3V);
    rig.SetEnum("EventSelector", "ExposureEnd");
    rig.SetEnum("EventNotification", "On");
    const prop::Handle frameId = prop::Find(rig.device().GetGenICamList(), "EventExposureEndFrameID");
    ASSERT_TRUE(prop::Exists(frameId));
    int64_t last = 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t n = rig.Capture();
        ASSERT_GE(n, 0);
        rig.app().Unlock(n);
    }
    for (int i = 0; i < 200 && last == 0; ++i) {
        last = prop::ReadInt64(frameId);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(last, 0) << "the event's frame ID arrived through the event port";
}

// ---- pixel formats and sensor -------------------------------------------------------------------

TEST(PixelFormats, NamesMapToRawFormatClassesByTheirParts) {
    const struct {
        const char* name;
        int32_t raw;
    } rows[] = {{"Mono8", 1},         {"Coord3D_C16", 1},
                {"Confidence8", 1},   {"BayerRG12p", 2},
                {"SCF1WBWG8", 2},     {"RGB8", 4},
                {"BGR10p", 4},        {"YUV422_8", 5},
                {"YUV422_8_UYVY", 5}, {"YCbCr422_8", 5},
                {"uyvy", 5},          {"RGBa8", 4},
                {"Data8", 0},         {"", 0}};
    for (const auto& row : rows) {
        std::string name = row.name;
        EXPECT_EQ(zk::CGenTLFunc::GetRawFormatFromGenICamPixelFormat(name, nullptr), row.raw) << row.name;
    }
}

TEST(PixelFormats, CodesMapToRawFormatClassesByTheirClass) {
    const struct {
        const char* name;
        int32_t raw;
    } rows[] = {{"Mono8", 1}, {"Mono12p", 1}, {"BayerGR8", 2}, {"BayerRG12p", 2},
                {"RGB8", 4},  {"BGR8", 4},    {"YUV422_8", 5}, {"YCbCr422_8", 5}};
    for (const auto& row : rows) {
        const int32_t code = zk::GenTLPixelFormatFromString(4, row.name);
        ASSERT_GT(code, 0) << row.name;
        EXPECT_EQ(zk::CGenTLFunc::GetRawFormatFromGenICamPixelFormat(static_cast<uint32_t>(code), nullptr),
                  row.raw)
            << row.name;
    }
    EXPECT_EQ(zk::CGenTLFunc::GetRawFormatFromGenICamPixelFormat(0x12345678u, nullptr), 0);
}

TEST(PixelFormats, TheTableHoldsKnownNamesAndLogsDeclaredValuesThatDiffer) {
    drivertest::LogCapture log;
    RigOptions options;
    options.log = log.writer();
    options.openDriver = false;
    Rig rig(acqtest::kMakerU3V, options);
    // Entries that declare values of their own, one of them a name no
    // convention knows.
    auto& ctl = rig.producer.ctl;
    ctl.Call(ctl.EditFeature, "SC000001", "add",
             "kind=Enumeration;name=zkLegacyFormats;entries=Mono8:17301505,BayerRG8:2,zkNoSuchFormat:3", "");
    rig.OpenDriver();
    EXPECT_EQ(rig.device().GetCurrentRawFormatClass(), 1) << "Mono8 is the current PixelFormat";
    const auto before = rig.device().GetPixelFormatTable();
    EXPECT_EQ(before.count("Mono8"), 1u);
    EXPECT_EQ(before.at("Mono8").first, static_cast<int64_t>(before.at("Mono8").second));

    GenApi::CEnumerationPtr legacy = rig.nodeMap()._GetNode("zkLegacyFormats");
    ASSERT_TRUE(legacy.IsValid());
    GenApi::NodeList_t entries;
    legacy->GetEntries(entries);
    log.Start();
    for (GenApi::INode* node : entries)
        rig.device().AddPixelFormatHashTableEntry(GenApi::CEnumEntryPtr(node));
    rig.device().AddPixelFormatHashTableEntry(nullptr);
    rig.device().LogPixelFormatHashTable();
    const std::string text = log.Text();
    const auto table = rig.device().GetPixelFormatTable();
    EXPECT_EQ(table.size(), before.size()) << "the unknown name is not entered, the others replaced";
    EXPECT_EQ(table.at("BayerRG8").first, 2);
    EXPECT_EQ(table.at("BayerRG8").second, 0x01080009u);
    EXPECT_NE(text.find("BayerRG8(declared as 0x2, PFNC value: 0x01080009), "), std::string::npos) << text;
    EXPECT_NE(text.find(", Mono8, "), std::string::npos) << "equal values add nothing: " << text;
    EXPECT_NE(text.find("Could not convert pixel format 'zkNoSuchFormat'"), std::string::npos) << text;
    EXPECT_NE(text.find("NULL-pointer as 'pEnumEntry'"), std::string::npos) << text;
}

TEST(Sensor, TheSensorNameFeatureSetsTheSensorCode) {
    const struct {
        const char* entries;
        uint32_t code;
    } rows[] = {{"ICX424:0,IMX174:1", 0x20010007}, {"MT9M024:0", 0x20010003}, {"zkSensorA:0", kNoSensor}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entries);
        Rig rig(acqtest::kMakerGEV, [] {
            RigOptions o;
            o.openDriver = false;
            return o;
        }());
        auto& ctl = rig.producer.ctl;
        // The maker's name feature gone, the standard one is asked.
        ctl.Call(ctl.EditFeature, "TX000001", "remove", "zkDeviceSensorName", "");
        ctl.Call(ctl.EditFeature, "TX000001", "add",
                 (std::string("kind=Enumeration;name=SensorName;access=RO;entries=") + row.entries).c_str(),
                 "");
        rig.OpenDriver();
        EXPECT_EQ(rig.device().GetColorCorrectionCode(), row.code);
    }
}

TEST(Sensor, AnEmptyProductRemainderMatchesNoPattern) {
    const struct {
        const char* name;
        const char* pattern;
        int expected;
    } rows[] = {{"", "*", -1},           {"", "", -1},
                {"X1936C", "X1936*", 0}, {"X1936C", "X19?6C", -1},
                {"X1936C", "X1*36C", 0}, {"X19", "X1936*", -1}};
    for (const auto& row : rows)
        EXPECT_EQ(zk::MatchesWildcardPattern(row.name, row.pattern, '*'), row.expected)
            << "'" << row.name << "' / '" << row.pattern << "'";
}

// ---- defective pixels ---------------------------------------------------------------------------

TEST(DefectivePixels, ThreePairsWrittenAreReadBackWithTheSelectorRestored) {
    Rig rig(acqtest::kMakerGEV);
    zk::CGenICamFunc& device = rig.device();
    ASSERT_TRUE(device.IsDefectivePixelDataSupported());
    uint32_t maximum = 0;
    EXPECT_EQ(device.GetDefectivePixelMaxCount(maximum), 0);
    EXPECT_EQ(maximum, 256u);
    rig.SetInt("zkDefectivePixelSelector", 7);
    const std::vector<int32_t> x = {10, 200, 1935}, y = {5, 0, 1215};
    EXPECT_EQ(device.WriteDataDefectivePixelToDevice(x, y), 0);
    EXPECT_EQ(rig.GetInt("zkDefectivePixelSelector"), 7);
    EXPECT_EQ(rig.GetInt("zkDefectivePixelCount"), 3);
    std::vector<int32_t> rx, ry;
    EXPECT_EQ(device.ReadDefectivePixelDataFromDevice(rx, ry), 0);
    EXPECT_EQ(rx, x);
    EXPECT_EQ(ry, y);
    EXPECT_EQ(rig.GetInt("zkDefectivePixelSelector"), 7);
}

TEST(DefectivePixels, BadListsAreReportedAndNothingIsReadPastThem) {
    struct Row {
        const char* fault;
        size_t xs, ys;
        int32_t status;
        int64_t stored;
    };
    const Row rows[] = {
        {"a shorter Y list was read past its end", 3, 2, kValuesSkipped, 2},
        {"a shorter X list was reported as success", 2, 3, kValuesSkipped, 2},
        {"more than the device stores: the first 256 are kept", 300, 300, kValuesSkipped, 256},
        {"an empty list clears the device's", 0, 0, 0, 0},
    };
    Rig rig(acqtest::kMakerGEV);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        std::vector<int32_t> x(row.xs), y(row.ys);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<int32_t>(i);
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = static_cast<int32_t>(1000 + i);
        EXPECT_EQ(rig.device().WriteDataDefectivePixelToDevice(x, y), row.status);
        EXPECT_EQ(rig.GetInt("zkDefectivePixelCount"), row.stored);
        std::vector<int32_t> rx, ry;
        EXPECT_EQ(rig.device().ReadDefectivePixelDataFromDevice(rx, ry), 0);
        ASSERT_EQ(rx.size(), static_cast<size_t>(row.stored));
        for (size_t i = 0; i < rx.size(); ++i) {
            EXPECT_EQ(rx[i], static_cast<int32_t>(i));
            EXPECT_EQ(ry[i], static_cast<int32_t>(1000 + i));
        }
    }
}

TEST(DefectivePixels, ADeviceWithoutOffsetYSupportsNone) {
    Rig rig(acqtest::kMakerGEV, [] {
        RigOptions o;
        o.openDriver = false;
        return o;
    }());
    rig.producer.ctl.Call(rig.producer.ctl.EditFeature, "TX000001", "remove", "zkDefectivePixelOffsetY", "");
    rig.OpenDriver();
    zk::CGenICamFunc& device = rig.device();
    EXPECT_FALSE(device.IsDefectivePixelDataSupported());
    uint32_t maximum = 0;
    std::vector<int32_t> x = {1}, y = {1};
    EXPECT_EQ(device.GetDefectivePixelMaxCount(maximum), kNotAvailable);
    EXPECT_EQ(device.ReadDefectivePixelDataFromDevice(x, y), kNotAvailable);
    EXPECT_EQ(device.WriteDataDefectivePixelToDevice(x, y), kNotAvailable);
    EXPECT_EQ(x.size(), 1u);
}

} // namespace
