// The GenTL driver object: the device function object it chooses by the
// device's interface layout, what it builds while it opens the device, what
// it forwards to a GenTL device function object, and how it fails and
// closes.
#include "EngineDevice.h"

#include "driver/CameraFeatureSet.h"
#include "driver/EDriver.h"
#include "driver/GenTLDeviceFunctions.h"
#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "driver/Torvane.h"
#include "driver/TorvaneDeviceFuncObjects.h"
#include "driver/TorvaneDriverDevice.h"
#include "genapi/GCException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
namespace prop = zk::prop;

// A device of the GenTL enumerator: its family code and what the driver
// object asked of it.
class GenTLTestDevice : public TestDevice, public zk::TorvaneDriverDevice {
public:
    GenTLTestDevice(const DeviceOptions& options, uint32_t family)
        : TestDevice(options)
        , family_(family) {}
    void SetDriver(zk::CDriver* driver) override { drivers.push_back(driver); }
    void UpdateDescriptionURLInfo() override { ++descriptionUpdates; }
    uint32_t GetFamilyCode() const override { return family_; }

    std::vector<zk::CDriver*> drivers;
    int descriptionUpdates = 0;

private:
    uint32_t family_;
};

// A device function object with the GenTL functions; it runs the chain for
// every request it completes.
class GenTLElement : public EngineDevice, public zk::CGenTLDeviceFunctions {
public:
    GenTLElement(zk::CDriver* driver, std::string kind)
        : EngineDevice(driver)
        , kind(std::move(kind)) {
        runChain = true;
    }
    int32_t Execute(zk::CProcHead* request) override {
        if (auto* head = dynamic_cast<zk::ProcHeadTorvaneRemoteDriver*>(request)) {
            head->resendCount = resends;
            head->recoveredPackets = recovered;
        }
        return EngineDevice::Execute(request);
    }
    void SetUserControlledAcquisition(bool on) override { userControlled = on; }
    void RegisterAdditionalRequestProperties(uint32_t, zk::RequestInfoMap&) override { ++registrations; }
    int32_t UpdateSystemSettings(uint32_t list) override {
        systemList = list;
        ++systemUpdates;
        return 0;
    }
    void ResetStreamStatistics() override { ++streamResets; }
    int64_t GetLostBufferCount() const override { return lost; }
    void InitExternalListAccess(uint32_t list) override {
        cameraList = list;
        ++externalAccess;
    }
    void Close() override { ++*closed; }

    std::string kind;
    bool userControlled = false;
    int registrations = 0;
    std::atomic<int> systemUpdates{0};
    uint32_t systemList = prop::kInvalid;
    std::atomic<int> streamResets{0};
    int64_t lost = 0;
    uint64_t resends = 0;
    uint64_t recovered = 0;
    uint32_t cameraList = 0;
    int externalAccess = 0;
    std::shared_ptr<int> closed = std::make_shared<int>(0);
};

class FeatureSetElement : public GenTLElement, public zk::CCameraFeatureSet {
public:
    using GenTLElement::GenTLElement;
    void OnBaseSettingCreated(uint32_t base) override { baseSetting = base; }
    uint32_t baseSetting = prop::kInvalid;
};

// The device function objects the tests hand to the driver object.
class TestFunctions : public zk::CTorvaneDeviceFuncObjects {
public:
    zk::CDeviceFuncObj* CreateGenICamFunc(zk::CDriver* driver) const override {
        if (genICamThrows)
            throw RUNTIME_EXCEPTION("The node map of the test device is broken");
        if (plain)
            return Remember("GenICam", new EngineDevice(driver));
        return Remember("GenICam", new GenTLElement(driver, "GenICam"));
    }
    zk::CDeviceFuncObj* CreateTorvaneSFunc(zk::CDriver* driver) const override {
        return Remember("S", new FeatureSetElement(driver, "S"));
    }
    zk::CDeviceFuncObj* CreateTorvaneXFunc(zk::CDriver* driver) const override {
        return Remember("X", new FeatureSetElement(driver, "X"));
    }

    bool plain = false; // a device function object without the GenTL functions
    bool genICamThrows = false;
    mutable std::string made;
    mutable zk::CDeviceFuncObj* element = nullptr;

private:
    zk::CDeviceFuncObj* Remember(const char* what, zk::CDeviceFuncObj* e) const {
        made = what;
        element = e;
        return e;
    }
};

DeviceOptions Layout(int32_t layout, zk::LogMsgWriter* log = nullptr) {
    DeviceOptions options;
    options.interfaceLayout = layout;
    options.log = log;
    return options;
}

std::vector<std::string> Values(Handle h) {
    std::vector<std::string> values;
    for (int64_t i = 0; i < prop::ValueCount(h); ++i)
        values.push_back(prop::ReadString(h, static_cast<int32_t>(i)));
    return values;
}

int32_t CreateSetting(zk::CDriver& driver, const char* name, const char* source) {
    return prop::CallInt(Named(driver.GetMethodsList(), "CreateSetting@iss"),
                         {prop::Text(name), prop::Text(source)});
}

// ---- the choice of the device function object --------------------------------------------

TEST(Torvane, ChoosesTheDeviceFunctionObjectByLayoutAndFamily) {
    const struct {
        int32_t layout;
        uint32_t family;
        const char* made;
        const char* logged; // "" for nothing in particular
    } rows[] = {
        {2, 0x10002, "GenICam", ""},
        {1, 0x10002, "S", "The 'DeviceSpecific' interface layout has been declared deprecated"},
        {1, 0x10003, "X", ""},
        {1, 0x10005, "X", ""},
        {1, 0x10006, "X", ""},
        {1, 0x10007, "X", ""},
        {1, 0x10009, "X", ""},
        {1, 0x10004, "GenICam",
         "Unrecognized device type(65540) detected while device specific interface has "
         "been selected. Using GenICam interface"},
        {1, 0, "GenICam", "Unrecognized device type(0)"},
    };
    for (const auto& row : rows) {
        LogCapture log;
        GenTLTestDevice device(Layout(row.layout, log.writer()), row.family);
        TestFunctions functions;
        log.Start();
        zk::CTorvane driver(&device, functions);
        const std::string text = log.Text();
        EXPECT_EQ(functions.made, row.made) << row.layout << "/" << row.family;
        EXPECT_EQ(driver.GetDeviceFuncObj(), functions.element) << "the new object heads the chain";
        EXPECT_NE(text.find(row.logged), std::string::npos) << text;
    }
}

TEST(Torvane, AnUnsupportedLayoutFailsAndLeavesNothingBehind) {
    GenTLTestDevice device(Layout(3), 0);
    TestFunctions functions;
    const size_t lists = prop::Children(prop::kRoot).size();
    try {
        zk::CTorvane driver(&device, functions);
        FAIL() << "opened with interface layout 3";
    } catch (const zk::Ezk& e) {
        EXPECT_EQ(e.getErrorCode(), -2124);
        EXPECT_EQ(e.getMessage(), "Unsupported interface layout");
    }
    EXPECT_EQ(functions.made, "");
    EXPECT_EQ(prop::Children(prop::kRoot).size(), lists) << "lists of the driver remain";
    EXPECT_FALSE(device.inUse);
    ASSERT_EQ(device.drivers.size(), 2u);
    EXPECT_EQ(device.drivers.back(), nullptr) << "the device still knows the failed driver object";
}

TEST(Torvane, AFailingOrMissingDeviceFunctionObjectFailsTheOpening) {
    {
        GenTLTestDevice device(Layout(2), 0);
        TestFunctions functions;
        functions.genICamThrows = true;
        try {
            zk::CTorvane driver(&device, functions);
            FAIL() << "opened with a broken node map";
        } catch (const zk::Ezk& e) {
            EXPECT_EQ(e.getErrorCode(), -2124) << "a GenICam exception becomes an internal error";
            EXPECT_NE(e.getMessage().find("The node map of the test device is broken"), std::string::npos);
        }
        EXPECT_FALSE(device.inUse);
    }
    {
        // This build has no camera feature set: the S model line is refused.
        GenTLTestDevice device(Layout(1), 0x10002);
        try {
            zk::CTorvane driver(&device);
            FAIL() << "opened without a camera feature set";
        } catch (const zk::Ezk& e) {
            EXPECT_EQ(e.getErrorCode(), -2127);
        }
        EXPECT_FALSE(device.inUse);
    }
}

TEST(Torvane, TheBuiltInGenICamSlotOpensTheDevice) {
    GenTLTestDevice device(Layout(2), 0);
    zk::CTorvane driver(&device);
    EXPECT_TRUE(device.inUse);
    EXPECT_NE(driver.GetDeviceFuncObj(), nullptr);
}

// ---- what the opening builds ---------------------------------------------------------------

TEST(Torvane, OpensWithTheGenICamLayout) {
    GenTLTestDevice device(Layout(2), 0);
    TestFunctions functions;
    zk::CTorvane driver(&device, functions);
    auto* element = static_cast<GenTLElement*>(functions.element);

    EXPECT_EQ(prop::ReadInt(driver.GetInfoStateProperty()), 1) << "the device is Present";
    EXPECT_TRUE(driver.IsWorkerThreadRunning());
    ASSERT_EQ(device.drivers.size(), 1u);
    EXPECT_EQ(device.drivers[0], &driver);
    EXPECT_EQ(device.descriptionUpdates, 1) << "no description-file locations yet";
    EXPECT_TRUE(device.inUse);

    const Handle data = driver.GetDriverHandle();
    EXPECT_EQ(prop::QueryText(data, ZKPROP_QUERY_TEXT25), "TestProduct data(interface layout: GenICam)");
    EXPECT_EQ(prop::QueryText(data, ZKPROP_QUERY_TEXT31), "TestProduct data(interface layout: GenICam)");
    EXPECT_EQ(Values(Child(driver.GetInfoList(), zk::CDriver::kInfoRecommendedLists)),
              (std::vector<std::string>{"ImagingSubsystem/Setting", "ImagingSubsystem/ImageRequestCtrl",
                                        "Info", "Statistics", "System"}));

    const Handle recovered = Child(driver.GetStatisticsList(), 16);
    EXPECT_EQ(prop::Name(recovered), "MissingPacketsRecovered");
    EXPECT_EQ(prop::Type(recovered), ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT64);
    EXPECT_EQ(FlagsOf(recovered) & 0xFF, 5u);
    EXPECT_EQ(prop::Query(recovered, ZKPROP_QUERY_VISIBILITY).v.i32, 1);
    EXPECT_NE(Doc(recovered).find("sending appropriate 'resend' commands"), std::string::npos);

    // The chain: the device, the format conversions, the processing steps
    // and the buffer step at the tail; the processing settings in the base setting.
    ASSERT_NE(driver.GetDeviceFuncObj()->GetNext(), nullptr);
    EXPECT_EQ(driver.GetDeviceFuncObj()->GetNext()->GetName(), "FormatConvertInternal");
    std::vector<std::string> chain;
    for (zk::CFuncObj* f = driver.GetDeviceFuncObj()->GetNext(); f; f = f->GetNext())
        chain.push_back(f->GetName());
    EXPECT_EQ(chain, (std::vector<std::string>{
                         "FormatConvertInternal", "FormatReinterpreter", "DefectivePixelsFilter",
                         "DarkCurrentFilter", "FlatFieldFilter", "GainOffsetKnee", "PolarizedDataExtraction",
                         "Mirror", "ColorProcessing", "ColorTwist", "LUTOperations", "SoftScaler",
                         "ChannelSplit", "WatermarkGenerator", "Rotation", "FormatConvert", "Buffer"}));
    ASSERT_NE(driver.GetLastFuncObj(), nullptr);
    EXPECT_EQ(driver.GetLastFuncObj()->GetName(), "Buffer");
    EXPECT_EQ(prop::Name(Child(driver.GetBaseSetting(), zk::CDriver::kSettingImageProcessing)),
              "ImageProcessing");

    EXPECT_EQ(driver.GetRequestCount(), 4);
    EXPECT_NE(dynamic_cast<zk::ProcHeadTorvaneRemoteDriver*>(driver.GetRequest(0)), nullptr);
    EXPECT_EQ(element->registrations, 1) << "the device adds its request information once";
    EXPECT_EQ(element->externalAccess, 1);
    EXPECT_EQ(element->cameraList, prop::kInvalid) << "the base setting has no \"Camera\" list";
}

TEST(Torvane, OnlyAFeatureSetOffersFurtherSettingsTheIOListAndTheVideoChannel) {
    {
        GenTLTestDevice device(Layout(2), 0);
        TestFunctions functions;
        zk::CTorvane driver(&device, functions);
        EXPECT_EQ(CreateSetting(driver, "Second", "Base"), -2127);
        EXPECT_NE(prop::LastErrorText().find("does not support the creation of multiple settings"),
                  std::string::npos);
        EXPECT_EQ(Named(driver.GetSettingList(), "Second"), prop::kInvalid);
        const bool expected[] = {false, false, false, true, false, true, true, false, true, false};
        for (uint16_t id = 0; id < 10; ++id)
            EXPECT_EQ(driver.IsRequestInfoSupported(id), expected[id]) << "info " << id;
    }
    {
        GenTLTestDevice device(Layout(1), 0x10002);
        TestFunctions functions;
        zk::CTorvane driver(&device, functions);
        auto* element = static_cast<FeatureSetElement*>(functions.element);
        EXPECT_EQ(CreateSetting(driver, "Second", "Base"), 0);
        EXPECT_NE(Named(driver.GetSettingList(), "Second"), prop::kInvalid);
        EXPECT_TRUE(driver.IsRequestInfoSupported(7));
        EXPECT_EQ(element->baseSetting, driver.GetBaseSetting()) << "the feature set learns the base setting";
        EXPECT_EQ(Values(Child(driver.GetInfoList(), zk::CDriver::kInfoRecommendedLists)),
                  (std::vector<std::string>{"ImagingSubsystem/Setting", "ImagingSubsystem/ImageRequestCtrl",
                                            "IOSubSystem", "Info", "Statistics", "System"}));
        EXPECT_EQ(prop::QueryText(driver.GetDriverHandle(), ZKPROP_QUERY_TEXT25), "TestFamily data")
            << "only the GenICam layout names its layout";
    }
}

TEST(Torvane, RecommendedListsWithoutInfoGetTheIOListAtTheEnd) {
    GenTLTestDevice device(Layout(1), 0x10003);
    TestFunctions functions;
    zk::CTorvane driver(&device, functions);
    std::vector<std::string> names = {"A", "B"};
    driver.AdjustRecommendedLists(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "IOSubSystem"}));
}

TEST(Torvane, DescriptionLocationsThatExistAreNotReadAgain) {
    DeviceOptions options = Layout(2);
    GenTLTestDevice device(options, 0);
    const Handle locations =
        prop::CreateList(device.GetPropertyListHandle(), "DescriptionFileLocations", 3, 38);
    prop::CreateList(locations, "Location0");
    TestFunctions functions;
    zk::CTorvane driver(&device, functions);
    EXPECT_EQ(device.descriptionUpdates, 0);
}

// ---- requests, statistics and system settings --------------------------------------------

TEST(Torvane, RequestsPassTheChainAndTheirCountsReachTheStatistics) {
    GenTLTestDevice device(Layout(2), 0);
    TestFunctions functions;
    zk::CTorvane driver(&device, functions);
    auto* element = static_cast<GenTLElement*>(functions.element);
    element->lost = 7;
    element->resends = 3;
    element->recovered = 2;
    Application app(driver);
    const Handle statistics = driver.GetStatisticsList();

    for (int round = 1; round <= 2; ++round) {
        const int32_t n = app.Single();
        ASSERT_GE(n, 0) << prop::LastErrorText();
        ASSERT_EQ(app.WaitFor(5000), n);
        EXPECT_EQ(app.ProcessingResult(n, "Buffer"), 1) << "the buffer step applied";
        EXPECT_EQ(prop::ReadText(Child(app.RequestList(n), 1)), "OK");
        EXPECT_EQ(prop::ReadInt(Named(statistics, "LostImagesCount")), 7);
        EXPECT_EQ(prop::ReadInt64(Named(statistics, "RetransmitCount")), 3 * round);
        EXPECT_EQ(prop::ReadInt64(Named(statistics, "MissingPacketsRecovered")), 2 * round);
        EXPECT_EQ(app.Unlock(n), 0);
    }
    EXPECT_EQ(prop::CallInt(Child(statistics, 0)), 0) << "ResetStatistics@i";
    EXPECT_EQ(element->streamResets, 1);
    EXPECT_EQ(prop::ReadInt64(Named(statistics, "MissingPacketsRecovered")), 0);
}

TEST(Torvane, UserStartStopNeedsAGenTLDeviceFunctionObject) {
    {
        DeviceOptions options = Layout(2);
        options.acquisitionStartStop = 1;
        GenTLTestDevice device(options, 0);
        TestFunctions functions;
        zk::CTorvane driver(&device, functions);
        EXPECT_TRUE(static_cast<GenTLElement*>(functions.element)->userControlled);
        EXPECT_NE(Named(driver.GetMethodsList(), "AcquisitionStart@i"), prop::kInvalid);
        EXPECT_NE(Named(driver.GetMethodsList(), "AcquisitionStop@i"), prop::kInvalid);
    }
    {
        LogCapture log;
        DeviceOptions options = Layout(2, log.writer());
        options.acquisitionStartStop = 1;
        GenTLTestDevice device(options, 0);
        TestFunctions functions;
        functions.plain = true;
        log.Start();
        zk::CTorvane driver(&device, functions);
        EXPECT_NE(
            log.Text().find("Cannot register acquisitionStart/Stop features as the internal function object "
                            "could not be queried. Using default start/stop behaviour instead."),
            std::string::npos);
        EXPECT_EQ(Named(driver.GetMethodsList(), "AcquisitionStart@i"), prop::kInvalid);
        EXPECT_EQ(prop::ReadInt(device.Entry(zk::DeviceBase::kAcquisitionStartStopBehaviour)), 0)
            << "the device is told that its setting cannot be honoured";
    }
}

TEST(Torvane, SystemSettingsReachTheDriverAndTheDevice) {
    GenTLTestDevice device(Layout(2), 0);
    TestFunctions functions;
    zk::CTorvane driver(&device, functions);
    auto* element = static_cast<GenTLElement*>(functions.element);
    const int before = element->systemUpdates;
    prop::WriteInt(Child(driver.GetSystemList(), 0), 4); // WorkerPriority "Above"
    EXPECT_EQ(element->systemUpdates, before + 1);
    EXPECT_EQ(element->systemList, driver.GetSystemList());
    prop::WriteInt(Child(driver.GetSystemList(), 1), 6); // RequestCount
    EXPECT_EQ(driver.GetRequestCount(), 6);
    const Handle control = Child(driver.GetSystemList(), 3);
    prop::WriteInt(Child(control, 0), 0); // ImageProcessingOptimization
    EXPECT_EQ(driver.GetImageProcessingOptimization(), 0);
}

TEST(Torvane, ClosingEndsTheWorkerClosesTheChainAndForgetsTheDriver) {
    GenTLTestDevice device(Layout(2), 0);
    TestFunctions functions;
    std::shared_ptr<int> closed;
    {
        zk::CTorvane driver(&device, functions);
        closed = static_cast<GenTLElement*>(functions.element)->closed;
        EXPECT_EQ(*closed, 0);
    }
    EXPECT_EQ(*closed, 1) << "every element is closed once";
    ASSERT_EQ(device.drivers.size(), 2u);
    EXPECT_EQ(device.drivers.back(), nullptr);
    EXPECT_FALSE(device.inUse);
}

} // namespace
