// The processing chain a driver object builds: the order of the built-in
// steps with and without the optional ones, the keys and chain indexes,
// further steps behind given keys (and the records that are refused), the
// per-request data of every element and the walks over the chain.
#include "AppTestSupport.h"

#include "driver/DeviceFuncObj.h"
#include "driver/EDriver.h"
#include "driver/ProcHead.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
namespace prop = zk::prop;

const std::map<int32_t, std::string> kStepNames = {
    {zk::cpDecoupler, "Decoupler"},
    {zk::cpFormatConvertInternal, "FormatConvertInternal"},
    {zk::cpFormatReinterpreter, "FormatReinterpreter"},
    {zk::cpDefectivePixels, "DefectivePixels"},
    {zk::cpDarkCurrent, "DarkCurrent"},
    {zk::cpFlatField, "FlatField"},
    {zk::cpLUT, "LUT"},
    {zk::cpMirror, "Mirror"},
    {zk::cpGainOffsetKnee, "GainOffsetKnee"},
    {zk::cpBayer, "Bayer"},
    {zk::cpColorTwist, "ColorTwist"},
    {zk::cpSoftScaler, "SoftScaler"},
    {zk::cpFormatConvert, "FormatConvert"},
    {zk::cpWatermark, "Watermark"},
    {zk::cpChannelSplit, "ChannelSplit"},
    {zk::cpPolarizedDataExtraction, "PolarizedDataExtraction"},
    {zk::cpRotation, "Rotation"},
    {zk::cpBuffer, "Buffer"},
};

// The order a request passes the steps, as the driver documents it.
const std::vector<std::string> kExecutionOrder = {"FormatConvertInternal",
                                                  "FormatReinterpreter",
                                                  "DefectivePixels",
                                                  "DarkCurrent",
                                                  "FlatField",
                                                  "GainOffsetKnee",
                                                  "PolarizedDataExtraction",
                                                  "Mirror",
                                                  "Bayer",
                                                  "ColorTwist",
                                                  "LUT",
                                                  "SoftScaler",
                                                  "ChannelSplit",
                                                  "Watermark",
                                                  "Rotation",
                                                  "FormatConvert",
                                                  "Buffer"};

// What the steps of one driver object saw.
struct Trace {
    std::vector<std::string> calls;
    std::vector<std::string> deletedData; // "<step> <number>"
    std::vector<std::string> deletedSteps;
    std::vector<std::string> settingsLoaded;
};

// A chain element that stands for one step and records what reaches it.
class TraceStep : public zk::CFuncObj {
public:
    class Data : public CFuncObjData {
    public:
        Data(Trace& trace, std::string name)
            : trace_(trace)
            , name_(std::move(name)) {}
        ~Data() override { trace_.deletedData.push_back(name_); }

    private:
        Trace& trace_;
        std::string name_;
    };

    TraceStep(zk::CDriver* driver, const std::string& name, Trace& trace, bool throwOnLoad = false)
        : CFuncObj(driver, name)
        , trace_(trace)
        , throwOnLoad_(throwOnLoad) {}
    ~TraceStep() override { trace_.deletedSteps.push_back(GetName()); }

    int32_t Execute(zk::CProcHead* request) override {
        trace_.calls.push_back("execute " + GetName());
        return GetNext() ? GetNext()->Execute(request) : 0;
    }
    CFuncObjData* CreateData() override {
        return new Data(trace_, GetName() + " " + std::to_string(created_++));
    }
    void OnSettingsLoaded() override {
        trace_.settingsLoaded.push_back(GetName());
        if (throwOnLoad_)
            throw zk::EInternalError("the step cannot reload its data");
    }

private:
    Trace& trace_;
    bool throwOnLoad_;
    int created_ = 0;
};

// The names along the chain from the element behind the device.
std::vector<std::string> Walk(const zk::CDriver& driver) {
    std::vector<std::string> names;
    for (const zk::CFuncObj* e = driver.GetDeviceFuncObj()->GetNext(); e && names.size() < 100;
         e = e->GetNext())
        names.push_back(e->GetName());
    return names;
}

std::vector<std::string> Names(const std::vector<int32_t>& keys) {
    std::vector<std::string> names;
    for (const int32_t key : keys)
        names.push_back(key == zk::cpDevice ? "Device" : kStepNames.at(key));
    return names;
}

ChainOptions WithSteps(Trace& trace, std::set<int32_t> keys) {
    ChainOptions options;
    options.start = false;
    options.step = [&trace, keys](zk::CDriver* driver, int32_t key, zk::CFuncObj*) -> zk::CFuncObj* {
        if (keys.count(key) == 0)
            return nullptr;
        return new TraceStep(driver, kStepNames.at(key), trace);
    };
    return options;
}

std::set<int32_t> AllKeys() {
    std::set<int32_t> keys;
    for (const auto& [key, name] : kStepNames)
        keys.insert(key);
    return keys;
}

// Every element names its predecessor, the chain indexes count from 0
// behind the device, and the tail is the last element.
::testing::AssertionResult WellLinked(const zk::CDriver& driver) {
    const zk::CFuncObj* previous = driver.GetDeviceFuncObj();
    if (previous->GetPrev() != nullptr)
        return ::testing::AssertionFailure() << "the device has a predecessor";
    if (previous->GetChainIndex() != zk::CFuncObj::kNoChainIndex)
        return ::testing::AssertionFailure() << "the device has a chain index";
    uint16_t index = 0;
    size_t count = 1;
    for (const zk::CFuncObj* e = previous->GetNext(); e; e = e->GetNext(), ++count) {
        if (e->GetPrev() != previous)
            return ::testing::AssertionFailure() << e->GetName() << " names another predecessor";
        if (e->GetChainIndex() != index++)
            return ::testing::AssertionFailure() << e->GetName() << " has chain index " << e->GetChainIndex();
        previous = e;
    }
    if (driver.GetLastFuncObj() != previous)
        return ::testing::AssertionFailure() << "the tail is not the last element";
    if (count != driver.GetFuncObjects().size())
        return ::testing::AssertionFailure()
               << count << " elements linked, " << driver.GetFuncObjects().size() << " in the map";
    return ::testing::AssertionSuccess();
}

// ---- order -------------------------------------------------------------------------------

TEST(ChainOrder, TheBuiltInKeysGiveTheDocumentedOrder) {
    std::vector<std::string> expected = kExecutionOrder;
    expected.insert(expected.begin(), "Device");
    EXPECT_EQ(Names(zk::BuiltInChainOrder(false)), expected);
    expected.insert(expected.begin() + 1, "Decoupler");
    EXPECT_EQ(Names(zk::BuiltInChainOrder(true)), expected)
        << "the decoupler goes directly behind the device";
}

TEST(ChainAssembly, EveryStepAtItsKeyInTheDocumentedOrder) {
    Trace trace;
    TestDevice device;
    ChainDriver driver(device, WithSteps(trace, AllKeys()));
    EXPECT_EQ(Walk(driver), kExecutionOrder);
    EXPECT_EQ(driver.GetFuncObjects().size(), 18u);
    EXPECT_TRUE(WellLinked(driver));
    EXPECT_EQ(driver.GetLastFuncObj()->GetName(), "Buffer");
    EXPECT_EQ(driver.GetLastFuncObj()->GetChainIndex(), 16) << "the buffer step has the highest index";
    for (const auto& [key, name] : kStepNames) {
        if (key == zk::cpDecoupler)
            continue;
        ASSERT_EQ(driver.GetFuncObjects().count(key), 1u) << name;
        EXPECT_EQ(driver.GetFuncObjects().at(key)->GetName(), name) << "entered under its own key";
    }

    // Each request publishes one result per element, named by the element
    // and at its chain index.
    const Handle results = Child(Application(driver).InfoList(0), zk::CProcHead::kImageProcessingResults);
    for (const zk::CFuncObj* e = driver.GetDeviceFuncObj()->GetNext(); e; e = e->GetNext())
        EXPECT_EQ(prop::Name(Child(results, e->GetChainIndex())), e->GetName());
}

TEST(ChainAssembly, TheDecouplerExistsOnlyWithUserControlledProcessing) {
    Trace trace;
    DeviceOptions options;
    options.userControlledImageProcessing = 1;
    TestDevice device(options);
    ChainDriver driver(device, WithSteps(trace, AllKeys()));
    std::vector<std::string> expected = kExecutionOrder;
    expected.insert(expected.begin(), "Decoupler");
    EXPECT_EQ(Walk(driver), expected);
    EXPECT_EQ(driver.GetFuncObjects().size(), 19u);
    EXPECT_TRUE(WellLinked(driver));
}

TEST(ChainAssembly, MissingStepsLeaveTheOthersInOrder) {
    const struct {
        std::set<int32_t> keys;
        std::vector<std::string> walk;
        const char* fault;
    } rows[] = {
        {{zk::cpBayer, zk::cpLUT, zk::cpRotation, zk::cpBuffer},
         {"Bayer", "LUT", "Rotation", "Buffer"},
         "the rotation inserted behind a missing scaler went before the LUT"},
        {{zk::cpFormatReinterpreter, zk::cpDefectivePixels, zk::cpBuffer},
         {"FormatReinterpreter", "DefectivePixels", "Buffer"},
         "a step inserted behind a missing step was lost"},
        {{zk::cpPolarizedDataExtraction, zk::cpMirror, zk::cpDarkCurrent, zk::cpBuffer},
         {"DarkCurrent", "PolarizedDataExtraction", "Mirror", "Buffer"},
         "the polarised extraction behind a missing gain/offset/knee left its place"},
        {{zk::cpWatermark, zk::cpChannelSplit, zk::cpColorTwist, zk::cpFormatConvert, zk::cpBuffer},
         {"ColorTwist", "ChannelSplit", "Watermark", "FormatConvert", "Buffer"},
         "insertions behind a missing Bayer step came out of order"},
        {{zk::cpBuffer}, {"Buffer"}, "the buffer step is not the tail of a chain without steps"},
    };
    for (const auto& row : rows) {
        Trace trace;
        TestDevice device;
        ChainDriver driver(device, WithSteps(trace, row.keys));
        EXPECT_EQ(Walk(driver), row.walk) << row.fault;
        EXPECT_TRUE(WellLinked(driver)) << row.fault;
    }
}

TEST(ChainAssembly, TheBuildContainsTheBufferStepAsTheTail) {
    TestDevice device;
    ChainOptions options;
    options.start = false;
    ChainDriver driver(device, options);
    EXPECT_EQ(Walk(driver),
              (std::vector<std::string>{
                  "FormatConvertInternal", "FormatReinterpreter", "DefectivePixelsFilter",
                  "DarkCurrentFilter", "FlatFieldFilter", "GainOffsetKnee", "PolarizedDataExtraction",
                  "Mirror", "ColorProcessing", "ColorTwist", "LUTOperations", "SoftScaler", "ChannelSplit",
                  "WatermarkGenerator", "Rotation", "FormatConvert", "Buffer"}));
    EXPECT_EQ(driver.GetFuncObjects().size(), 18u);
    EXPECT_EQ(driver.GetFuncObjects().count(zk::cpBuffer), 1u);
    EXPECT_EQ(driver.GetLastFuncObj()->GetChainIndex(), 16);
    EXPECT_TRUE(WellLinked(driver));
}

TEST(ChainAssembly, TheSettingListsOfTheStepsStandInEverySetting) {
    TestDevice device;
    ChainOptions options;
    options.start = false;
    ChainDriver driver(device, options);
    const Handle ip = Child(driver.GetSettingTemplate(), zk::CDriver::kSettingImageProcessing);
    const Handle id = Child(driver.GetSettingTemplate(), zk::CDriver::kSettingImageDestination);
    EXPECT_EQ(prop::Name(ip), "ImageProcessing");
    EXPECT_EQ(prop::Name(id), "ImageDestination");
    EXPECT_NE(Doc(ip).find("mirror operations will be applied AFTER the flat field correction"),
              std::string::npos);
    EXPECT_EQ(prop::QueryText(id, ZKPROP_QUERY_TEXT25),
              "Image processing functions executed on the host unless stated otherwise");
    const Handle base = driver.GetBaseSetting();
    EXPECT_EQ(prop::Name(Child(base, zk::CDriver::kSettingImageProcessing)), "ImageProcessing");
    EXPECT_EQ(prop::Name(Child(base, zk::CDriver::kSettingImageDestination)), "ImageDestination");
}

// ---- further steps -------------------------------------------------------------------------

TEST(ChainAssembly, FurtherStepsGoBehindTheirKeyAndBadRecordsLeakNothing) {
    Trace trace;
    LogCapture log;
    DeviceOptions deviceOptions;
    deviceOptions.log = log.writer();
    TestDevice device(deviceOptions);
    ChainOptions options = WithSteps(trace, {zk::cpBayer, zk::cpFormatConvert, zk::cpBuffer});
    options.custom = [&trace](zk::CDriver* driver) {
        return std::vector<zk::CustomFuncObjRecord>{
            {new TraceStep(driver, "Custom", trace), zk::cpBayer, 20},
            {new TraceStep(driver, "NoPosition", trace), 99, 21},
            {new TraceStep(driver, "KeyInUse", trace), zk::cpBuffer, zk::cpFormatConvert},
            {nullptr, zk::cpBayer, 22},
        };
    };
    log.Start();
    ChainDriver driver(device, options);
    const std::string text = log.Text();

    EXPECT_EQ(Walk(driver), (std::vector<std::string>{"Bayer", "Custom", "FormatConvert", "Buffer"}));
    EXPECT_TRUE(WellLinked(driver));
    EXPECT_EQ(driver.GetFuncObjects().at(20)->GetName(), "Custom");
    EXPECT_EQ(driver.GetFuncObjects().at(zk::cpFormatConvert)->GetName(), "FormatConvert")
        << "a record with a key in use replaced the entry";
    // The refused objects were handed over and are deleted at once.
    EXPECT_EQ(trace.deletedSteps, (std::vector<std::string>{"NoPosition", "KeyInUse"}));
    EXPECT_NE(
        text.find("zk::CDriver::InsertCustomFuncObject: Invalid insertion position(99) for custom filter "
                  "detected!"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Position key(13) for custom filter is already in use!"), std::string::npos) << text;
    EXPECT_NE(text.find("zk::CDriver::InsertCustomFuncObject: Invalid custom filter pointer detected!"),
              std::string::npos);
    EXPECT_EQ(text.find("has been corrupted"), std::string::npos) << "the chain was not left consistent";
}

TEST(ChainAssembly, AnElementCannotBeInsertedTwice) {
    Trace trace;
    TestDevice device;
    ChainDriver driver(device, WithSteps(trace, {zk::cpBayer, zk::cpBuffer}));
    zk::CFuncObj* bayer = driver.GetFuncObjects().at(zk::cpBayer);
    EXPECT_FALSE(driver.InsertCustomFuncObject({bayer, zk::cpBuffer, 30}));
    EXPECT_TRUE(trace.deletedSteps.empty()) << "an element the chain owns was deleted";
    EXPECT_EQ(Walk(driver), (std::vector<std::string>{"Bayer", "Buffer"}));

    // Behind the tail: it becomes the tail and gets the next index.
    EXPECT_TRUE(driver.InsertCustomFuncObject({new TraceStep(&driver, "Last", trace), zk::cpBuffer, 30}));
    EXPECT_EQ(driver.GetLastFuncObj()->GetName(), "Last");
    EXPECT_TRUE(WellLinked(driver));
}

TEST(ChainAssembly, AStepThatFailsToConstructLeavesNothingBehind) {
    Trace trace;
    TestDevice device;
    const Handle root = prop::kRoot;
    const size_t before = prop::Children(root).size();
    int devicesDeleted = 0;
    struct CountedDevice : zk::CDefaultDeviceFuncObj {
        CountedDevice(zk::CDriver* d, int& counter)
            : CDefaultDeviceFuncObj(d)
            , counter_(counter) {}
        ~CountedDevice() override { ++counter_; }
        int& counter_;
    };
    ChainOptions options = WithSteps(trace, {zk::cpDarkCurrent, zk::cpBuffer});
    options.device = [&devicesDeleted](zk::CDriver* d) { return new CountedDevice(d, devicesDeleted); };
    auto inner = options.step;
    options.step = [inner](zk::CDriver* d, int32_t key, zk::CFuncObj* buffer) -> zk::CFuncObj* {
        if (key == zk::cpMirror)
            throw zk::EInternalError("the mirror step cannot be made");
        return inner(d, key, buffer);
    };
    EXPECT_THROW({ ChainDriver failed(device, options); }, zk::EInternalError);
    EXPECT_EQ(devicesDeleted, 1);
    EXPECT_EQ(trace.deletedSteps, (std::vector<std::string>{"DarkCurrent"}));
    EXPECT_EQ(prop::Children(root).size(), before) << "the driver's lists stayed";
    EXPECT_FALSE(device.inUse);
}

// ---- walks and per-request data ------------------------------------------------------------

TEST(ChainAssembly, RequestCountResizesEveryElementsDataHighestNumbersFirst) {
    Trace trace;
    LogCapture log;
    DeviceOptions deviceOptions;
    deviceOptions.log = log.writer();
    TestDevice device(deviceOptions);
    ChainDriver driver(device, WithSteps(trace, {zk::cpMirror, zk::cpBuffer}));
    const Handle requestCount = Child(driver.GetSystemList(), 1);
    for (const auto& [key, element] : driver.GetFuncObjects())
        EXPECT_EQ(element->GetDataCount(), 4u) << element->GetName();

    log.Start();
    prop::WriteInt(requestCount, 6);
    ASSERT_EQ(driver.UpdateRequestArray(), 0);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Current 'RequestCount' for device TD000001(TestProduct): 6."), std::string::npos)
        << text;
    for (const auto& [key, element] : driver.GetFuncObjects())
        EXPECT_EQ(element->GetDataCount(), 6u) << element->GetName();

    trace.deletedData.clear();
    prop::WriteInt(requestCount, 2);
    ASSERT_EQ(driver.UpdateRequestArray(), 0);
    std::vector<std::string> mirror;
    for (const std::string& d : trace.deletedData)
        if (d.rfind("Mirror ", 0) == 0)
            mirror.push_back(d);
    EXPECT_EQ(mirror, (std::vector<std::string>{"Mirror 5", "Mirror 4", "Mirror 3", "Mirror 2"}));
}

TEST(ChainAssembly, SettingsReachEveryElementEvenWhenOneFails) {
    Trace trace;
    TestDevice device;
    ChainOptions options;
    options.start = false;
    options.step = [&trace](zk::CDriver* d, int32_t key, zk::CFuncObj*) -> zk::CFuncObj* {
        if (key != zk::cpDarkCurrent && key != zk::cpMirror && key != zk::cpBuffer)
            return nullptr;
        return new TraceStep(d, kStepNames.at(key), trace, key == zk::cpDarkCurrent);
    };
    ChainDriver driver(device, options);
    driver.ForEachFuncObj();
    EXPECT_EQ(trace.settingsLoaded, (std::vector<std::string>{"DarkCurrent", "Mirror", "Buffer"}))
        << "in the order of the keys, past the one that failed";
}

TEST(ChainAssembly, TheChainIsBuiltOnce) {
    TestDevice device;
    ChainOptions options;
    options.start = false;
    ChainDriver driver(device, options);
    const size_t built = driver.GetFuncObjects().size();
    EXPECT_THROW(driver.SetupImageProcessing(new zk::CDefaultDeviceFuncObj(&driver), 0), zk::EInternalError);
    EXPECT_EQ(driver.GetFuncObjects().size(), built);
}

} // namespace
