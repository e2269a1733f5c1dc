// The host's life cycle against the stand-in driver: its list in the store,
// the exports in order, device lists, opening and closing, and failures.
#include "HostTest.h"

#include "host/Error.h"
#include "host/Host.h"

#include "propstore/PropClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <ostream>

namespace {

namespace prop = zk::prop;
using hosttest::StandInOptions;
using testing::HasSubstr;

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const zkhost::Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Host, PutsItsListIntoTheRootAndHandsItToTheDriver) {
    zkhost::Host host(StandInOptions());
    ASSERT_TRUE(prop::Exists(host.TopList()));
    EXPECT_EQ(prop::Name(host.TopList()), "DeviceManager");
    EXPECT_EQ(prop::Owner(host.TopList()), prop::kRoot);
    host.Enumerate();
    // The stand-in builds its library-wide "Callbacks" list in the list that
    // DriverSetParam parameter 2 named.
    EXPECT_NE(prop::Find(host.TopList(), "Callbacks", 1, 12), prop::kInvalid);
}

TEST(Host, FindsTheDeviceListsBelowItsListAndTheirIdentity) {
    zkhost::Host host(StandInOptions());
    EXPECT_EQ(host.Enumerate(), 2u);
    const std::vector<zkhost::DeviceInfo> devices = host.Devices();
    // "Callbacks" is a list below the host's list too, but no device.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].number, 0u);
    EXPECT_EQ(devices[0].key, "SIM0001");
    EXPECT_EQ(devices[0].serial, "SIM0001");
    EXPECT_EQ(devices[0].product, "zkSimCam-M");
    EXPECT_EQ(devices[0].family, "zkSimulated");
    EXPECT_EQ(devices[0].manufacturer, "QUORVAL");
    EXPECT_EQ(devices[0].state, "Present");
    EXPECT_EQ(devices[0].deviceId, 0);
    EXPECT_EQ(devices[1].number, 1u);
    EXPECT_EQ(devices[1].key, "SIM0002(zkSimProducerThirdParty.cti)");
    EXPECT_EQ(devices[1].serial, "SIM0002");
    EXPECT_EQ(devices[1].deviceId, 1);
    for (const auto& device : devices)
        EXPECT_EQ(prop::ListId(prop::Owner(device.list)), prop::ListId(host.TopList()));
}

TEST(Host, ASecondEnumerationFindsTheSameDevicesOnce) {
    zkhost::Host host(StandInOptions());
    host.Enumerate();
    EXPECT_EQ(host.Enumerate(), 2u);
    EXPECT_EQ(host.Devices().size(), 2u);
}

TEST(Host, NoDevicesIsNoFailureEvenWithAStaleLastError) {
    zktest::ScopedEnv none("ZKSTANDIN_DEVICE_COUNT", "0");
    zkhost::Host host(StandInOptions());
    // An error left by an earlier store call must not be read as the
    // enumeration's failure.
    zkPropLib_SetLastError(-2019, "left over");
    EXPECT_EQ(host.Enumerate(), 0u);
    EXPECT_TRUE(host.Devices().empty());
    EXPECT_THAT(ErrorOf([&] { host.SelectDevice("0"); }), HasSubstr("no devices found"));
}

TEST(Host, AFailedEnumerationCarriesTheDriversMessage) {
    zktest::ScopedEnv fail("ZKSTANDIN_FAIL_ENUM", "1");
    zkhost::Host host(StandInOptions());
    try {
        host.Enumerate();
        FAIL() << "Enumerate succeeded";
    } catch (const zkhost::Error& e) {
        EXPECT_EQ(e.code(), -2124);
        EXPECT_THAT(e.what(), HasSubstr("enumeration failed"));
        EXPECT_THAT(e.what(), HasSubstr("the stand-in's enumeration failed on purpose"));
    }
}

struct SelectionCase {
    const char* fault;
    const char* sameSerial; // "" or "1"
    const char* selector;
    int number;          // the device chosen, or -1 for an error
    const char* message; // part of the error
};

// Shown by its description when a case fails, not as raw bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.fault;
}

class DeviceSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(DeviceSelection, ChoosesByNumberSerialOrKey) {
    const SelectionCase& c = GetParam();
    std::unique_ptr<zktest::ScopedEnv> same;
    if (*c.sameSerial)
        same = std::make_unique<zktest::ScopedEnv>("ZKSTANDIN_SAME_SERIAL", c.sameSerial);
    zkhost::Host host(StandInOptions());
    host.Enumerate();
    if (c.number >= 0) {
        EXPECT_EQ(host.SelectDevice(c.selector).number, static_cast<size_t>(c.number)) << c.fault;
    } else {
        EXPECT_THAT(ErrorOf([&] { host.SelectDevice(c.selector); }), HasSubstr(c.message)) << c.fault;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Host, DeviceSelection,
    testing::Values(
        SelectionCase{"numbers count from 0", "", "0", 0, ""},
        SelectionCase{"the last number is valid", "", "1", 1, ""},
        SelectionCase{"a serial number selects", "", "SIM0002", 1, ""},
        SelectionCase{"a device key selects", "", "SIM0002(zkSimProducerThirdParty.cti)", 1, ""},
        SelectionCase{"one past the last number", "", "2", -1, "there is no device 2: 2 devices were"},
        SelectionCase{"an unknown serial", "", "XYZ", -1, "no device has the serial number 'XYZ'"},
        SelectionCase{"a serial is matched whole", "", "SIM", -1, "no device has the serial number"},
        SelectionCase{"one serial, two devices: never a guess", "1", "SIM0001", -1,
                      "names 2 devices (numbers 0, 1)"}),
    [](const auto& info) { return hosttest::CaseName(info.param.fault); });

TEST(Host, OpensADeviceIntoTheDriversTreeAndClosesIt) {
    zkhost::Host host(StandInOptions());
    host.Enumerate();
    const zkhost::DeviceInfo info = host.SelectDevice("0");
    EXPECT_FALSE(host.IsInUse(info));
    auto device = host.Open(info);
    EXPECT_TRUE(host.IsInUse(info));
    EXPECT_EQ(prop::Name(device->DriverHandle()), "DriverData");
    // The driver's tree: a list in the store's root, named like the device's.
    EXPECT_EQ(prop::Name(device->TreeRoot()), "SIM0001");
    EXPECT_EQ(prop::Owner(device->TreeRoot()), prop::kRoot);
    const zkhost::Handle tree = device->TreeRoot();
    device->Close();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_FALSE(prop::Exists(tree)); // DriverClose reached the driver
    EXPECT_FALSE(host.IsInUse(info));
    EXPECT_THAT(ErrorOf([&] { device->Get("FrameCount"); }), HasSubstr("device 0 (SIM0001) is closed"));
    device->Close(); // a second close does nothing
}

TEST(Host, TwoDevicesOpenAtOnceKeepTheirOwnValues) {
    zkhost::Host host(StandInOptions());
    host.Enumerate();
    auto first = host.Open(host.SelectDevice("0"));
    auto second = host.Open(host.SelectDevice("1"));
    first->Set("ExposureTime", "2000");
    EXPECT_EQ(first->Get("ExposureTime"), "2000.0");
    EXPECT_EQ(second->Get("ExposureTime"), "5000.0");
    EXPECT_EQ(second->Get("Serial"), "SIM0002");
}

TEST(Host, RefusesToOpenADeviceItHoldsAlready) {
    zkhost::Host host(StandInOptions());
    host.Enumerate();
    auto device = host.Open(host.SelectDevice("0"));
    EXPECT_THAT(ErrorOf([&] { host.Open(host.SelectDevice("0")); }),
                HasSubstr("device 0 (SIM0001) is already open"));
    EXPECT_EQ(device->Get("DeviceModelName"), "SimCam M"); // the first stays usable
}

TEST(Host, AFailedOpenCarriesTheDriversCodeAndMessage) {
    zktest::ScopedEnv refuse("ZKSTANDIN_REFUSE_OPEN", "SIM0002(zkSimProducerThirdParty.cti)");
    zkhost::Host host(StandInOptions());
    host.Enumerate();
    try {
        host.Open(host.SelectDevice("1"));
        FAIL() << "Open succeeded";
    } catch (const zkhost::Error& e) {
        EXPECT_EQ(e.code(), -2100);
        EXPECT_THAT(e.what(), HasSubstr("cannot open device 1 (SIM0002)"));
        EXPECT_THAT(e.what(), HasSubstr("cannot be opened"));
    }
    EXPECT_NO_THROW(host.Open(host.SelectDevice("0")));
}

TEST(Host, LeavesNothingInTheStoreEvenWithADeviceStillOpen) {
    std::unique_ptr<zkhost::Device> survivor;
    {
        zkhost::Host host(StandInOptions());
        host.Enumerate();
        survivor = host.Open(host.SelectDevice("0"));
        auto other = host.Open(host.SelectDevice("1"));
    }
    // The host closed the device it still held open, told the driver it was
    // done and deleted its own list: the root is empty again.
    EXPECT_TRUE(prop::Children(prop::kRoot).empty());
    EXPECT_FALSE(survivor->IsOpen());
    survivor.reset(); // no second DriverClose into an ended session
}

TEST(Host, OnlyOneHostAtATime) {
    auto first = std::make_unique<zkhost::Host>(StandInOptions());
    EXPECT_THAT(ErrorOf([] { zkhost::Host second(StandInOptions()); }), HasSubstr("a host already exists"));
    first.reset();
    EXPECT_NO_THROW(zkhost::Host again(StandInOptions()));
}

TEST(Host, ALibraryThatIsNoDriverIsRefusedByName) {
    const std::string folder = std::filesystem::path(hosttest::StandInDriver()).parent_path().string();
    zkhost::HostOptions missing;
    missing.driverPath = folder + "/libNoSuchDriver.so";
    EXPECT_THAT(ErrorOf([&] { zkhost::Host host(missing); }), HasSubstr("cannot load the driver"));
    zkhost::HostOptions notADriver;
    notADriver.driverPath = folder + "/libzkPropHandling.so";
    EXPECT_THAT(ErrorOf([&] { zkhost::Host host(notADriver); }), HasSubstr("lacks the export 'DriverEnum'"));
    // A failed construction leaves no list behind and lets the next host in.
    EXPECT_TRUE(prop::Children(prop::kRoot).empty());
    EXPECT_NO_THROW(zkhost::Host host(StandInOptions()));
}

TEST(Host, LooksForTheDriverBesideItself) {
    // The host library and the driver are built into the same folder.
    const std::filesystem::path expected =
        std::filesystem::path(hosttest::StandInDriver()).parent_path() / "libzkGenTLConsumer.so";
    EXPECT_EQ(std::filesystem::weakly_canonical(zkhost::Host::DefaultDriverPath()),
              std::filesystem::weakly_canonical(expected));
}

} // namespace
