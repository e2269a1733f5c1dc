// The driver object: the tree its constructor publishes at fixed positions,
// its methods through the store, the failure path of construction, the
// registry of live driver objects and devices, and destruction.
#include "DriverTestSupport.h"

#include "driver/DriverMethodEntries.h"
#include "driver/EDriver.h"
#include "foundation/LogMsgWriter.h"

#include "EzkMatchers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>

namespace {

namespace prop = zk::prop;
using drivertest::Child;
using drivertest::DeviceOptions;
using drivertest::Doc;
using drivertest::IsHidden;
using drivertest::Named;
using drivertest::TestDevice;
using drivertest::TestDriver;
using prop::Handle;

std::string LastErrorText() {
    return prop::LastErrorText();
}

bool RootHasListNamed(const std::string& name) {
    return Named(prop::kRoot, name) != prop::kInvalid;
}

TEST(DriverTree, GetInstanceIsReachedByPositionAsDriverCloseWalksIt) {
    TestDevice device;
    TestDriver driver(device);
    // DriverData -> its entry 3 ("Methods") -> that list's entry 4.
    const Handle methods = Child(driver.GetDriverHandle(), 3);
    ASSERT_EQ(prop::Name(methods), "Methods");
    const Handle getInstance = Child(methods, 4);
    ASSERT_EQ(prop::Name(getInstance), "GetInstance@p");
    EXPECT_EQ(prop::Call(getInstance).p, static_cast<void*>(&driver));
}

TEST(DriverTree, DriverDataHoldsItsListsAtTheirPositions) {
    TestDevice device;
    TestDriver driver(device);
    const Handle data = driver.GetDriverHandle();
    EXPECT_EQ(prop::Name(data), "DriverData");
    EXPECT_EQ(prop::Name(Child(data, 0)), "ImagingSubsystem");
    EXPECT_EQ(prop::Name(Child(data, 3)), "Methods");
    EXPECT_EQ(prop::Name(Child(data, 4)), "Statistics");
    EXPECT_EQ(prop::Name(Child(data, 5)), "System");
    EXPECT_EQ(prop::Name(Child(data, 6)), "Info");
    EXPECT_FALSE(prop::Exists(Child(data, 1))) << "IOSubSystem only for camera feature sets";
    // The device list is named after the device's own list; the invisible
    // list after it.
    EXPECT_EQ(prop::Name(driver.GetDeviceList()), "TD000001");
    EXPECT_TRUE(RootHasListNamed("TD000001"));
    EXPECT_TRUE(RootHasListNamed("TD000001Invisible"));
    EXPECT_EQ(prop::Flags(driver.GetInvisibleList()) & 0xFF, 131u);
}

TEST(DriverTree, InfoEntriesAndTheirValues) {
    TestDevice device;
    TestDriver driver(device);
    const Handle info = driver.GetInfoList();
    struct Row {
        uint16_t index;
        const char* name;
    };
    const Row rows[] = {{0, "DriverVersion"}, {1, "DriverDate"},     {2, "DeviceDriverVersion"},
                        {3, "State"},         {4, "LoadedSettings"}, {6, "CaptureBufferAlignment"},
                        {9, "LogFile"}};
    for (const Row& row : rows)
        EXPECT_EQ(prop::Name(Child(info, row.index)), row.name) << row.index;
    for (const uint16_t empty : {5, 7, 8})
        EXPECT_FALSE(prop::Exists(Child(info, empty))) << empty;

    // A module that cannot be found has the version "unknown".
    EXPECT_EQ(prop::ReadString(Child(info, 0)), "unknown");
    // The build date as "May  3 2021": month, day right-aligned in two, year.
    const std::string date = prop::ReadString(Child(info, 1));
    ASSERT_EQ(date.size(), 11u) << date;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(date[0])) && date[3] == ' ' && date[6] == ' ')
        << date;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[5])) &&
                std::isdigit(static_cast<unsigned char>(date[10])))
        << date;
    EXPECT_EQ(prop::ReadText(Child(info, 3)), "Absent") << "until the opening completes";
    EXPECT_EQ(prop::ReadString(Child(info, 4)), "");
    EXPECT_EQ(prop::ReadInt(Child(info, 6)), 1);
    EXPECT_EQ(prop::ReadString(Child(info, 9)), driver.GetLogWriter()->getOutputFileName());
    EXPECT_EQ(prop::Query(Child(info, 9), ZKPROP_QUERY_REPRESENTATION).v.i32, 8);
    EXPECT_EQ(prop::Query(Child(info, 6), ZKPROP_QUERY_VISIBILITY).v.i32, 1);
    EXPECT_EQ(Doc(info), "Features in this list will provide various driver and device related information");
    // Read-only for applications.
    try {
        prop::WriteInt(Child(info, 3), 1);
        ADD_FAILURE() << "State was writable";
    } catch (const prop::Error& e) {
        EXPECT_EQ(e.code(), -2004);
    }
}

TEST(DriverTree, MethodsSitAtTheirPositions) {
    TestDevice device;
    TestDriver driver(device);
    const char* const names[] = {"CreateRequestControl@iss",
                                 "CreateSetting@iss",
                                 "GetInstance@p",
                                 "ImageRequestConfigure@ii",
                                 "ImageRequestResultQueueElementCount@ii",
                                 "ImageRequestReset@iii",
                                 "ImageRequestSingle@ii",
                                 "ImageRequestUnlock@ii",
                                 "ImageRequestWaitFor@iii",
                                 "LoadDocFile@is",
                                 "LoadSettings@isii",
                                 "LoadSettingsFromDefault@i",
                                 "SaveDocFile@is",
                                 "SaveSettings@isii",
                                 "SaveSettingsToDefault@i",
                                 "SaveSystemToDefault@i"};
    uint16_t position = 2;
    for (const char* name : names) {
        const Handle h = Child(driver.GetMethodsList(), position++);
        EXPECT_EQ(prop::Name(h), name);
        EXPECT_EQ(prop::Type(h), ZKPROP_TYPE_METHOD);
    }
    EXPECT_EQ(prop::Name(Child(driver.GetStatisticsList(), 0)), "ResetStatistics@i");
    const Handle memoryInit = Child(driver.GetSystemTemplate(), 2);
    EXPECT_EQ(prop::Name(Child(memoryInit, 5)), "MemoryInitPatternLoad@i");
    for (const char* callback : {"DriverAOIPropChangedStub@ii", "DriverRequestControlPropChangedStub@ii",
                                 "DriverUpdateSystemSettings@i", "MemoryInitFeatureChanged@ii"})
        EXPECT_NE(Named(driver.GetCallbacksList(), callback), prop::kInvalid) << callback;
}

TEST(DriverTree, StatisticsEntries) {
    TestDevice device;
    TestDriver driver(device);
    struct Row {
        uint16_t index;
        const char* name;
        int32_t kind;
        uint32_t flags;
        int32_t visibility; // -1: not set
    };
    const Row rows[] = {
        {1, "FramesPerSecond", ZKPROP_KIND_DOUBLE, 5, -1},
        {2, "BandwidthConsumed", ZKPROP_KIND_DOUBLE, 5, -1},
        {3, "FrameCount", ZKPROP_KIND_INT32, 5, -1},
        {4, "ErrorCount", ZKPROP_KIND_INT32, 5, -1},
        {5, "TimedOutRequestsCount", ZKPROP_KIND_INT32, 5, 1},
        {6, "AbortedRequestsCount", ZKPROP_KIND_INT32, 5, 1},
        {7, "LostImagesCount", ZKPROP_KIND_INT32, 5, 1},
        {8, "FramesIncompleteCount", ZKPROP_KIND_INT32, 5, 1},
        {9, "MissingDataAverage_pc", ZKPROP_KIND_DOUBLE, 5, 1},
        {10, "RetransmitCount", ZKPROP_KIND_INT64, 5, 1},
        {12, "QueueTime_s", ZKPROP_KIND_DOUBLE, 5, 2},
        {13, "CaptureTime_s", ZKPROP_KIND_DOUBLE, 21, 2},
        {14, "ImageProcTime_s", ZKPROP_KIND_DOUBLE, 5, 1},
        {15, "FormatConvertTime_s", ZKPROP_KIND_DOUBLE, 5, 1},
    };
    for (const Row& row : rows) {
        const Handle h = Child(driver.GetStatisticsList(), row.index);
        EXPECT_EQ(h, driver.GetStatisticsProperty(row.index));
        EXPECT_EQ(prop::Name(h), row.name);
        EXPECT_EQ(prop::Type(h), ZKPROP_TYPE_PROPERTY | row.kind) << row.name;
        EXPECT_EQ(prop::Flags(h), row.flags) << row.name;
        if (row.visibility >= 0) {
            EXPECT_EQ(prop::Query(h, ZKPROP_QUERY_VISIBILITY).v.i32, row.visibility) << row.name;
        }
        EXPECT_EQ(prop::ReadDouble(h), 0.0) << row.name;
    }
    EXPECT_FALSE(prop::Exists(Child(driver.GetStatisticsList(), 11)));
    EXPECT_EQ(prop::ReadText(Child(driver.GetStatisticsList(), 2)), "0.000") << "BandwidthConsumed's format";
}

// Rows name the fault: a queue count outside the device's range must still
// give a usable range for "ResultQueue".
TEST(DriverTree, ResultQueueRangeFollowsTheDevicesQueueCount) {
    struct Row {
        int32_t deviceCount;
        int32_t maximum;
        const char* fault;
    };
    const Row rows[] = {{3, 2, "three queues accept 0 to 2"},
                        {1, 0, "one queue accepts only 0"},
                        {0, 0, "a device value of 0 still gives one queue, not a maximum below the minimum"},
                        {40, 31, "at most 32 queues"}};
    for (const Row& row : rows) {
        DeviceOptions options;
        options.resultQueueCount = row.deviceCount;
        TestDevice device(options);
        TestDriver driver(device);
        const Handle resultQueue = Child(driver.GetRequestCtrlTemplate(), 3);
        EXPECT_EQ(prop::ReadInt(resultQueue, -1), row.maximum) << row.fault;
        EXPECT_EQ(prop::ReadInt(resultQueue, -2), 0) << row.fault;
        EXPECT_EQ(driver.GetResultQueueCount(), row.maximum + 1) << row.fault;
        prop::WriteInt(resultQueue, row.maximum);
        EXPECT_THROW(prop::WriteInt(resultQueue, row.maximum + 1), prop::Error) << row.fault;
    }
}

TEST(DriverTree, RequestCountComesFromTheDevice) {
    struct Row {
        int32_t deviceCount;
        int32_t value;
    };
    for (const Row row : {Row{0, 1}, Row{7, 7}, Row{32767, 32767}}) {
        DeviceOptions options;
        options.defaultRequestCount = row.deviceCount;
        TestDevice device(options);
        TestDriver driver(device);
        const Handle count = Child(driver.GetSystemTemplate(), 1);
        EXPECT_EQ(prop::Name(count), "RequestCount");
        EXPECT_EQ(prop::ReadInt(count), row.value) << row.deviceCount;
        EXPECT_EQ(prop::ReadInt(count, -1), 32767);
        EXPECT_EQ(prop::ReadInt(count, -2), 1);
        EXPECT_EQ(prop::ReadInt(Child(driver.GetSystemList(), 1)), row.value) << "the published copy";
    }
}

TEST(DriverTree, ImageProcessingControlOffersTheModeOnlyWithUserControlledProcessing) {
    for (const int32_t userControlled : {0, 1}) {
        DeviceOptions options;
        options.userControlledImageProcessing = userControlled;
        TestDevice device(options);
        TestDriver driver(device);
        const Handle control = Child(driver.GetSystemTemplate(), 3);
        EXPECT_EQ(prop::Name(control), "ImageProcessingControl");
        EXPECT_EQ(prop::ReadText(Child(control, 0)), "MinimizeMemoryUsage");
        EXPECT_EQ(prop::Exists(Child(control, 1)), userControlled == 1);
        EXPECT_EQ(prop::Children(control).size(), userControlled == 1 ? 2u : 1u);
    }
}

TEST(DriverTree, SystemTemplateEntries) {
    TestDevice device;
    TestDriver driver(device);
    const Handle system = driver.GetSystemTemplate();
    EXPECT_EQ(prop::QueryText(system, ZKPROP_QUERY_DISPLAY_NAME), "System Settings");
    const Handle priority = Child(system, 0);
    EXPECT_EQ(prop::ReadText(priority), "TimeCritical");
    EXPECT_EQ(prop::TranslationTable(priority),
              (std::vector<std::pair<std::string, int64_t>>{
                  {"Normal", 3}, {"Above", 4}, {"High", 5}, {"TimeCritical", 6}}));
    const Handle memoryInit = Child(system, 2);
    const char* const names[] = {"MemoryInitEnable", "MemoryInitMode", "MemoryInitValue", "MemoryInitPattern",
                                 "MemoryInitPatternFileName"};
    for (uint16_t i = 0; i < 5; ++i) {
        EXPECT_EQ(prop::Name(Child(memoryInit, i)), names[i]);
        EXPECT_EQ(prop::Query(Child(memoryInit, i), ZKPROP_QUERY_VISIBILITY).v.i32, 2) << names[i];
    }
    EXPECT_EQ(prop::ReadText(Child(memoryInit, 0)), "Off");
    EXPECT_EQ(prop::ReadInt(Child(memoryInit, 2), -1), 65535);
    EXPECT_EQ(prop::Flags(Child(memoryInit, 3)), 2055u);
}

TEST(DriverTree, RequestControlTemplate) {
    TestDevice device;
    TestDriver driver(device);
    const Handle ctrl = driver.GetRequestCtrlTemplate();
    EXPECT_EQ(prop::QueryText(ctrl, ZKPROP_QUERY_TEXT25), "Request Control");
    const char* const names[] = {"Mode", "ImageCount", "Setting", "ResultQueue", "RequestToUse"};
    const uint32_t flags[] = {7, 23, 7, 7, 7};
    for (uint16_t i = 0; i < 5; ++i) {
        EXPECT_EQ(prop::Name(Child(ctrl, i)), names[i]);
        EXPECT_EQ(prop::Flags(Child(ctrl, i)), flags[i]) << names[i];
    }
    EXPECT_EQ(prop::ReadText(Child(ctrl, 0)), "Manual");
    EXPECT_EQ(prop::ReadInt(Child(ctrl, 1), -2), 1);
    EXPECT_EQ(prop::ReadInt(Child(ctrl, 4)), -1);
    EXPECT_EQ(Child(ctrl, 2), driver.GetRequestCtrlSettingProperty());
}

TEST(DriverTree, DescriptionTextsOfDriverData) {
    TestDevice device;
    TestDriver driver(device);
    const Handle data = driver.GetDriverHandle();
    EXPECT_EQ(prop::QueryText(data, ZKPROP_QUERY_TEXT25), "TestFamily data");
    EXPECT_EQ(prop::QueryText(data, ZKPROP_QUERY_TEXT31), "TestFamily data");
    driver.CreateInterfaceLayoutLists();
    EXPECT_EQ(prop::QueryText(data, ZKPROP_QUERY_TEXT25), "TestProduct data(interface layout: GenICam)");
    EXPECT_EQ(prop::QueryText(data, ZKPROP_QUERY_TEXT31), "TestProduct data(interface layout: GenICam)");
}

// ---- life cycle -------------------------------------------------------------------------

TEST(DriverLifecycle, DestructionRemovesTheListsAndReleasesTheDevice) {
    TestDevice device;
    {
        TestDriver driver(device);
        EXPECT_TRUE(device.inUse);
        EXPECT_TRUE(zk::CDriver::IsLiveDriver(&driver));
        EXPECT_THROW(prop::WriteInt(device.Entry(14), 9), prop::Error) << "settings read-only while in use";
    }
    EXPECT_FALSE(device.inUse);
    EXPECT_FALSE(RootHasListNamed("TD000001"));
    EXPECT_FALSE(RootHasListNamed("TD000001Invisible"));
    prop::WriteInt(device.Entry(14), 9);
}

TEST(DriverLifecycle, AFailedConstructionLeavesNothingBehind) {
    TestDevice device;
    // The driver reads ResultQueueCount while it builds its templates.
    zkPropLib_RemoveComponent(device.Entry(15), prop::kDriver);
    const int32_t listsBefore = prop::Query(prop::kRoot, ZKPROP_QUERY_COMPONENT_COUNT).v.i32;
    try {
        TestDriver driver(device);
        ADD_FAILURE() << "constructed without ResultQueueCount";
    } catch (const zk::Ezk& e) {
        EXPECT_EQ(e.getErrorCode(), -2021) << e.getMessage();
        EXPECT_EQ(LastErrorText().rfind("Exception while setting up the driver instance: ", 0), 0u)
            << LastErrorText();
    }
    EXPECT_FALSE(RootHasListNamed("TD000001"));
    EXPECT_FALSE(RootHasListNamed("TD000001Invisible"));
    EXPECT_EQ(prop::Query(prop::kRoot, ZKPROP_QUERY_COMPONENT_COUNT).v.i32, listsBefore);
    EXPECT_FALSE(device.inUse);
    // The device is free for the next attempt.
    prop::WriteInt(prop::CreateProperty(device.GetPropertyListHandle(), "ResultQueueCount", ZKPROP_KIND_INT32,
                                        7, 1, "", 15),
                   1, 0, prop::kDriver);
    TestDriver driver(device);
    EXPECT_TRUE(device.inUse);
}

TEST(DriverLifecycle, ASecondDriverObjectForOneDeviceIsRefused) {
    TestDevice device;
    auto first = std::make_unique<TestDriver>(device);
    const int callsBefore = device.setInUseCalls;
    zktest::ExpectEzk<zk::EAccessDenied>(
        [&] { TestDriver second(device); }, -2140,
        "The device is already in use by another driver instance of this process");
    // The holder keeps its lists and its device.
    EXPECT_TRUE(device.inUse);
    EXPECT_EQ(device.setInUseCalls, callsBefore) << "the refused one must not release the device";
    EXPECT_TRUE(prop::Exists(first->GetDriverHandle()));
    EXPECT_EQ(prop::Call(Child(first->GetMethodsList(), 4)).p, first.get());
    first.reset();
    TestDriver again(device);
    EXPECT_TRUE(device.inUse);
}

TEST(DriverLifecycle, TwoDevicesOpenAtOnce) {
    DeviceOptions second;
    second.serial = "TD000002";
    TestDevice a, b(second);
    TestDriver first(a), other(b);
    EXPECT_NE(first.GetDriverHandle(), other.GetDriverHandle());
    EXPECT_EQ(prop::Call(Child(first.GetMethodsList(), 4)).p, &first);
    EXPECT_EQ(prop::Call(Child(other.GetMethodsList(), 4)).p, &other);
}

TEST(DriverLifecycle, OnlyLiveDriverObjectsAreKnown) {
    int notADriver = 0;
    EXPECT_FALSE(zk::CDriver::IsLiveDriver(&notADriver));
    EXPECT_FALSE(zk::CDriver::IsLiveDriver(nullptr));
    TestDevice device;
    void* address = nullptr;
    {
        TestDriver driver(device);
        address = &driver;
        EXPECT_TRUE(zk::CDriver::IsLiveDriver(address));
    }
    EXPECT_FALSE(zk::CDriver::IsLiveDriver(address));
}

// ---- method entries ----------------------------------------------------------------------

TEST(DriverMethods, EntriesRefuseCallsWithoutAnInstance) {
    TestDevice device;
    TestDriver driver(device);
    zkPropCallContext call{};
    zkPropValue params[2] = {prop::Int(1), prop::Int(0)};
    zkPropValue result{};
    EXPECT_EQ(zk::GetInstanceStub(&call, params, 1, &result), -2111) << "first record not a pointer";
    EXPECT_EQ(result.v.p, nullptr);
    params[0] = prop::Pointer(nullptr);
    EXPECT_EQ(zk::GetInstanceStub(&call, params, 1, &result), -2111) << "null instance";
    params[0] = prop::Pointer(&driver);
    EXPECT_EQ(zk::GetInstanceStub(&call, params, 1, nullptr), -2111) << "no result record";
    EXPECT_EQ(zk::GetInstanceStub(&call, params, 1, &result), 0);
    EXPECT_EQ(result.v.p, &driver);
}

TEST(DriverMethods, EveryEntryChecksItsInstance) {
    using Entry = int32_t (*)(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) noexcept;
    const Entry entries[] = {zk::DriverAOIPropChangedStub,
                             zk::DriverRequestControlPropChangedStub,
                             zk::DriverUpdateSystemSettingsStub,
                             zk::MemoryInitFeatureChangedStub,
                             zk::MemoryInitPatternLoadStub,
                             zk::DriverCreateRequestControlStub,
                             zk::DriverCreateSettingStub,
                             zk::GetInstanceStub,
                             zk::ImageRequestConfigureStub,
                             zk::ImageRequestResultQueueElementCountStub,
                             zk::ImageRequestResetStub,
                             zk::ImageRequestSingleStub,
                             zk::ImageRequestUnlockStub,
                             zk::ImageRequestWaitForStub,
                             zk::LoadDocFileStub,
                             zk::DriverLoadSettingsStub,
                             zk::LoadSettingsFromDefaultStub,
                             zk::SaveDocFileStub,
                             zk::DriverSaveSettingsStub,
                             zk::SaveSettingsToDefaultStub,
                             zk::SaveSystemToDefaultStub,
                             zk::ResetStatisticsStub};
    zkPropCallContext call{};
    for (const Entry entry : entries) {
        zkPropValue params[4] = {prop::Int(7), prop::Int(0), prop::Int(0), prop::Int(0)};
        zkPropValue result{};
        EXPECT_EQ(entry(&call, params, 4, &result), -2111);
    }
}

// A driver whose AOI handler fails with an exception of another family.
class ThrowingDriver : public TestDriver {
public:
    using TestDriver::TestDriver;
    int32_t DriverAOIPropChanged(uint32_t) override { throw std::runtime_error("handler broke"); }
};

TEST(DriverMethods, AnyExceptionOfAHandlerBecomesAStatus) {
    TestDevice device;
    ThrowingDriver driver(device);
    const Handle owner = prop::CreateList(driver.GetDriverHandle(), "AoiOwner");
    const Handle aoi = prop::DeriveList(owner, driver.GetAoiTemplate(), "Aoi");
    try {
        prop::WriteInt(Child(aoi, 2), 640);
        ADD_FAILURE() << "the handler's failure was not reported";
    } catch (const prop::Error& e) {
        EXPECT_EQ(e.code(), -2124);
        EXPECT_NE(std::string(e.what()).find("handler broke"), std::string::npos) << e.what();
    }
    EXPECT_EQ(prop::ReadInt(Child(aoi, 2)), 640) << "the value stays written";
}

// ---- request controls, settings and AOI lists ------------------------------------------

TEST(RequestControls, ModeShowsAndHidesTheEntries) {
    TestDevice device;
    TestDriver driver(device);
    const Handle base = driver.GetBaseRequestCtrl();
    ASSERT_EQ(prop::Name(base), "Base");
    struct Row {
        const char* mode;
        bool setting, resultQueue, requestToUse;
    };
    const Row rows[] = {{"Live", false, false, false},
                        {"Manual", true, true, true},
                        {"Counting", false, false, false},
                        {"Trial", true, true, true},
                        {"UpdateBufferLayout", true, false, false},
                        {"Manual", true, true, true}};
    for (const Row& row : rows) {
        prop::WriteString(Child(base, 0), row.mode);
        EXPECT_EQ(!IsHidden(Child(base, 2)), row.setting) << row.mode;
        EXPECT_EQ(!IsHidden(Child(base, 3)), row.resultQueue) << row.mode;
        EXPECT_EQ(!IsHidden(Child(base, 4)), row.requestToUse) << row.mode;
    }
}

TEST(RequestControls, CreateRequestControlCopiesTheSource) {
    TestDevice device;
    TestDriver driver(device);
    const Handle method = Child(driver.GetMethodsList(), 2);
    prop::WriteInt(Child(driver.GetBaseRequestCtrl(), 4), 3);
    // Three records: the third brings back the new control's handle.
    std::vector<zkPropValue> args = {prop::Text("Second"), prop::Text("Base"), prop::Int(0)};
    zkPropSlot result{};
    ASSERT_EQ(zkPropLib_CallMethod(method, args.data(), 3, &result, prop::kApplication), 0);
    EXPECT_EQ(result.i32, 0);
    EXPECT_EQ(args[2].kind, ZKPROP_KIND_HANDLE);
    const Handle second = Named(driver.GetRequestCtrlList(), "Second");
    ASSERT_NE(second, prop::kInvalid);
    EXPECT_EQ(args[2].v.h, second);
    EXPECT_EQ(prop::ReadInt(Child(second, 4)), 3) << "the values of the source";
    // Its Mode carries the change handler of the template.
    prop::WriteString(Child(second, 0), "Live");
    EXPECT_TRUE(IsHidden(Child(second, 2)));
    // Two records: the status only.
    EXPECT_EQ(prop::CallInt(method, {prop::Text("Third"), prop::Text("Second")}), 0);
    EXPECT_NE(Named(driver.GetRequestCtrlList(), "Third"), prop::kInvalid);
}

TEST(RequestControls, CreationNeedsBothNames) {
    TestDevice device;
    TestDriver driver(device);
    const Handle method = Child(driver.GetMethodsList(), 2);
    const size_t before = prop::Children(driver.GetRequestCtrlList()).size();
    EXPECT_EQ(prop::CallInt(method, {prop::Text("New"), prop::Text("")}), -2112);
    EXPECT_EQ(LastErrorText(), "The name of the source request control must be specified");
    EXPECT_EQ(prop::CallInt(method, {prop::Text("New"), prop::Text(nullptr)}), -2112);
    EXPECT_EQ(LastErrorText().rfind("At least one input parameter is invalid(unassigned): ", 0), 0u);
    EXPECT_EQ(prop::CallInt(method, {prop::Text("New"), prop::Text("NoSuchControl")}), -2019);
    EXPECT_EQ(prop::Children(driver.GetRequestCtrlList()).size(), before);
}

TEST(Settings, CreateSettingDerivesANamedSettingFromItsSource) {
    TestDevice device;
    TestDriver driver(device);
    const Handle method = Child(driver.GetMethodsList(), 3);
    EXPECT_EQ(prop::CallInt(method, {prop::Text("Day"), prop::Text("Base")}), 0);
    const Handle day = Named(driver.GetSettingList(), "Day");
    ASSERT_NE(day, prop::kInvalid);
    EXPECT_EQ(prop::ReadString(Child(day, 0)), "Base");
    EXPECT_EQ(prop::ReadString(Child(driver.GetBaseSetting(), 0)), "Default");
    // The new setting is a choice of every request control.
    const Handle setting = Child(driver.GetBaseRequestCtrl(), 2);
    prop::WriteString(setting, "Day");
    EXPECT_EQ(static_cast<Handle>(prop::ReadInt(setting)), day);
    EXPECT_EQ(prop::ReadText(setting), "Day");
    EXPECT_EQ(prop::CallInt(method, {prop::Text("Night"), prop::Text("")}), -2112);
    EXPECT_EQ(LastErrorText(), "The name of the source setting must be specified");
}

TEST(AreaOfInterest, ListsDerivedFromTheTemplateSummariseTheirArea) {
    TestDevice device;
    TestDriver driver(device);
    const Handle owner = prop::CreateList(driver.GetDriverHandle(), "AoiOwner");
    const Handle aoi = prop::DeriveList(owner, driver.GetAoiTemplate(), "Aoi");
    prop::WriteInt(Child(aoi, 3), 480);
    prop::WriteInt(Child(aoi, 2), 640);
    EXPECT_EQ(prop::QueryText(aoi, ZKPROP_QUERY_TEXT25), "X:0 Y:0 W:640 H:480");
    prop::WriteInt(Child(aoi, 0), 16);
    EXPECT_EQ(prop::QueryText(aoi, ZKPROP_QUERY_TEXT25), "X:16 Y:0 W:640 H:480");
}

TEST(MemoryInit, EntriesFollowEnableAndMode) {
    TestDevice device;
    TestDriver driver(device);
    const Handle memoryInit = Child(driver.GetSystemList(), 2);
    auto visible = [&](uint16_t i) { return !IsHidden(Child(memoryInit, i)); };
    prop::WriteString(Child(memoryInit, 1), "Pattern");
    prop::WriteString(Child(memoryInit, 0), "Off");
    for (uint16_t i = 1; i <= 5; ++i)
        EXPECT_FALSE(visible(i)) << "off hides entry " << i;
    prop::WriteString(Child(memoryInit, 0), "On");
    EXPECT_TRUE(visible(1));
    EXPECT_FALSE(visible(2)) << "no value in Pattern mode";
    EXPECT_TRUE(visible(3) && visible(4) && visible(5));
    prop::WriteString(Child(memoryInit, 1), "Ramp");
    EXPECT_TRUE(visible(2));
    EXPECT_FALSE(visible(3) || visible(4) || visible(5));
    EXPECT_TRUE(driver.IsMemoryInitEnabled());
    EXPECT_EQ(driver.GetMemoryInitMode(), 1);

    const std::string pattern("\x01\x00\x02\xFF", 4);
    prop::WriteString(Child(memoryInit, 3), pattern);
    const std::vector<unsigned char> copy = driver.GetMemoryInitPattern();
    EXPECT_EQ(std::string(copy.begin(), copy.end()), pattern) << "the binary value whole, NUL included";
}

} // namespace
