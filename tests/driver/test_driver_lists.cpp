// The driver lists: the lists recommended to user interfaces, the digital
// I/O list, the change pulse of the setting template and the dump of the
// requests.
#include "AppTestSupport.h"

#include "driver/ProcessingChain.h"
#include "foundation/Ezk.h"
#include "imageproc/ImageProcessingSteps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
namespace prop = zk::prop;

std::vector<std::string> Values(Handle h) {
    std::vector<std::string> values;
    for (int64_t i = 0; i < prop::ValueCount(h); ++i)
        values.push_back(prop::ReadString(h, static_cast<int32_t>(i)));
    return values;
}

class InsertingDriver : public TestDriver {
public:
    using TestDriver::TestDriver;
    void AdjustRecommendedLists(std::vector<std::string>& names) override { names.push_back("Extra"); }
};

TEST(DriverLists, RecommendedListsAtTheirPositionAsAdjusted) {
    TestDevice device;
    TestDriver driver(device);
    uint32_t h = prop::kInvalid;
    driver.CreateRecommendedListsForUIs(h);
    EXPECT_EQ(h, Child(driver.GetInfoList(), 10));
    EXPECT_EQ(prop::Name(h), "RecommendedListsForUIs");
    EXPECT_EQ(Values(h),
              (std::vector<std::string>{"ImagingSubsystem/Setting", "ImagingSubsystem/ImageRequestCtrl",
                                        "Info", "Statistics", "System"}));
    EXPECT_EQ(prop::QueryText(h, ZKPROP_QUERY_DISPLAY_NAME), "Recommended Lists For User Interfaces");
    EXPECT_EQ(prop::Query(h, ZKPROP_QUERY_VISIBILITY).v.i32, 2);
    EXPECT_EQ(FlagsOf(h) & 0xFF, 65u);
    EXPECT_NE(Doc(h).find("recommended to be accessible by a dynamically created user interface"),
              std::string::npos);

    TestDevice other(DeviceOptions{.serial = "TD000002"});
    InsertingDriver adjusted(other);
    uint32_t g = prop::kInvalid;
    adjusted.CreateRecommendedListsForUIs(g);
    EXPECT_EQ(Values(g).size(), 6u) << "the property holds exactly the adjusted names";
    EXPECT_EQ(Values(g).back(), "Extra");
}

TEST(DriverLists, DigitalIOListAtPositionOneOrNothing) {
    TestDevice device;
    TestDriver driver(device);
    const Handle data = driver.GetDriverHandle();
    uint32_t io = prop::kInvalid;
    driver.CreateDigitalIOList(io, data);
    EXPECT_EQ(io, Child(data, zk::CDriver::kIOSubSystem));
    EXPECT_EQ(prop::Name(io), "IOSubSystem");
    EXPECT_EQ(prop::QueryText(io, ZKPROP_QUERY_DISPLAY_NAME), "Digital I/O");
    EXPECT_EQ(Doc(io), "Digital I/O related features");
    // Between ImagingSubsystem (0) and Methods (3).
    const std::vector<Handle> children = prop::Children(data);
    EXPECT_EQ(prop::Name(children.at(0)), "ImagingSubsystem");
    EXPECT_EQ(prop::Name(children.at(1)), "IOSubSystem");

    const size_t before = prop::Children(data).size();
    uint32_t second = prop::kInvalid;
    EXPECT_THROW(driver.CreateDigitalIOList(second, data), zk::Ezk) << "position 1 is taken";
    EXPECT_EQ(prop::Children(data).size(), before) << "a refused list stayed behind";
    EXPECT_EQ(second, prop::kInvalid);
    EXPECT_THROW(driver.CreateDigitalIOList(second, prop::kInvalid), zk::EInvalidListID);
}

std::atomic<int> g_pulses{0};

int32_t CountPulse(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    ++g_pulses;
    return 0;
}

TEST(DriverLists, TriggerListUpdatePulsesEntryTenOfImageProcessing) {
    TestDevice device;
    ChainOptions options;
    options.start = false;
    // Without the Bayer step, whose settings stand at entry 10.
    options.step = [](zk::CDriver* d, int32_t key, zk::CFuncObj* buffer) -> zk::CFuncObj* {
        return key == zk::cpBayer ? nullptr : zk::CreateImageProcessingStep(key, d, 0, buffer);
    };
    ChainDriver driver(device, options);
    EXPECT_EQ(driver.TriggerListUpdate(), 0) << "no entry 10: nothing to notify, no error";

    const Handle entry =
        prop::CreateProperty(driver.GetImageProcessingList(), "Entry10", ZKPROP_KIND_INT32, 7, 1, "", 10);
    prop::WriteInt(entry, 42, 0, prop::kDriver);
    const Handle method =
        prop::CreateMethod(driver.GetCallbacksList(), "CountPulse@ii", &CountPulse, nullptr);
    prop::SetChangedMethod(entry, method);
    g_pulses = 0;
    EXPECT_EQ(driver.TriggerListUpdate(), 0);
    EXPECT_EQ(g_pulses, 1) << "the entry's changed method runs once";
    EXPECT_EQ(prop::ReadInt(entry), 42) << "the entry keeps its value";
    EXPECT_EQ(prop::Query(entry, ZKPROP_QUERY_HOLD).v.i32, 0) << "notifications are held no longer";

    TestDevice other(DeviceOptions{.serial = "TD000002"});
    TestDriver withoutLists(other);
    EXPECT_EQ(withoutLists.TriggerListUpdate(), 0);
}

TEST(DriverLists, TheDumpWritesOneLinePerRequest) {
    LogCapture log;
    DeviceOptions options;
    options.log = log.writer();
    TestDevice device(options);
    ChainOptions chain;
    chain.start = false;
    ChainDriver driver(device, chain);
    log.Start();
    driver.DumpRequestsToLogFile();
    std::string text = log.Text();
    size_t lines = 0;
    for (size_t at = text.find("zk::CProcHead::DumpToLogFile"); at != std::string::npos;
         at = text.find("zk::CProcHead::DumpToLogFile", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u) << text;

    TestDevice other(DeviceOptions{.serial = "TD000002", .log = log.writer()});
    TestDriver empty(other);
    log.Start();
    empty.DumpRequestsToLogFile();
    EXPECT_EQ(log.Text(), "") << "no requests, no lines";
}

} // namespace
