// The device objects: the device lists at their fixed positions with their
// values, translation tables and visibility, the property-changed handler,
// the access state, the features file and the named device lock.
#include "DiscoveryTestSupport.h"

#include "discovery/DeviceTorvane.h"
#include "foundation/MACUtilities.h"
#include "foundation/SyncObjects.h"

#include "ForkHelper.h"

namespace disctest {
namespace {

using zk::DeviceBase;
using zk::DeviceTorvane;

// Prepares the simulated maker's producer with its two cameras but creates nothing yet. Features
// files, environment variables and camera options must be in place before a test calls Create or
// Enumerate.
class Devices : public DiscoveryTest {
protected:
    Devices() {
        maker = &Sim(kMaker);
        folder.Link("zkGenTLProducer.cti", kMaker);
        SetSearchPath({folder.path()});
    }
    // Needs the key of a device that has been enumerated and stored: the result of FindDevice is
    // dereferenced directly, and a device of another type makes the cast throw std::bad_cast.
    DeviceTorvane& Device(const std::string& key) {
        return dynamic_cast<DeviceTorvane&>(*enumerator->FindDevice(key));
    }
    // Turns each entry into "text=value", for example "GenICam=2". A single comparison then covers
    // texts, values and order, and a failed one prints readable strings.
    std::vector<std::string> Entries(Handle h) const {
        std::vector<std::string> texts;
        for (const auto& [text, value] : prop::TranslationTable(h))
            texts.push_back(text + "=" + std::to_string(value));
        return texts;
    }

    zksim::SimControlClient* maker = nullptr;
    ProducerFolder folder;
};

// Positions are part of what users of the lists rely on, so every row checks the position, the
// name found there and the value as text.
TEST_F(Devices, TheMakersGigEVisionCameraIsPublishedAtTheFixedPositions) {
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    const Handle list = DeviceList(kMakerCamera);
    ASSERT_NE(list, prop::kInvalid);
    struct Row {
        uint16_t position;
        const char* name;
        const char* text;
    };
    // Numbers are compared in their text form too, which covers the translation as well: a flag
    // reads "No" and the IP address is shown in hexadecimal.
    const Row rows[] = {
        {DeviceBase::kDeviceClass, "DeviceClass", "Camera"},
        {DeviceBase::kFamily, "Family", "zkTorvane"},
        {DeviceBase::kProduct, "Product", "zkTorvane-X1936C"},
        {DeviceBase::kSerial, "Serial", "TX000001"},
        {DeviceBase::kState, "State", "Present"},
        {DeviceBase::kDeviceVersion, "DeviceVersion", "1.2.51.4"},
        {DeviceBase::kFirmwareVersion, "FirmwareVersion", "1.2.51.4"},
        {DeviceBase::kLoadSettings, "LoadSettings", "Auto"},
        {DeviceBase::kInterfaceLayout, "InterfaceLayout", "DeviceSpecific"},
        {DeviceBase::kDriverLib, "DriverLib", "zkGenTLConsumer"},
        {DeviceBase::kDefaultRequestCount, "DefaultRequestCount", "10"},
        {DeviceBase::kResultQueueCount, "ResultQueueCount", "1"},
        {DeviceBase::kAllowUnrecommendedFeatures, "AllowUnrecommendedFeatures", "No"},
        {DeviceBase::kAcquisitionStartStopBehaviour, "AcquisitionStartStopBehaviour", "User"},
        {DeviceBase::kUserControlledImageProcessingEnable, "UserControlledImageProcessingEnable", "No"},
        {DeviceBase::kHWUpdateResult, "HWUpdateResult", "No update has been performed so far"},
        {DeviceTorvane::kManufacturer, "Manufacturer", "QUORVAL"},
        {DeviceTorvane::kManufacturerSpecificInformation, "ManufacturerSpecificInformation",
         "FW=1.2.51.4;RT7X1936"},
        {DeviceTorvane::kDeviceIPAddress, "DeviceIPAddress", "0x7f000002"},
        {DeviceTorvane::kDeviceMACAddress, "DeviceMACAddress", "02:bb:00:50:80:01"},
        {DeviceTorvane::kDesiredAccess, "DesiredAccess", "Control"},
        {DeviceTorvane::kPrimaryApplicationSwitchoverEnable, "PrimaryApplicationSwitchoverEnable", "Off"},
        {DeviceTorvane::kPrimaryApplicationSwitchoverKey, "PrimaryApplicationSwitchoverKey", "0"},
        {DeviceTorvane::kGrantedAccess, "GrantedAccess", "Unknown"},
        {DeviceTorvane::kAutoNegotiatePacketSize, "AutoNegotiatePacketSize", "No"},
        {DeviceTorvane::kAutoNegotiatePacketSizeMode, "AutoNegotiatePacketSizeMode", "HighToLow"},
        {DeviceTorvane::kReportLowLevelErrors, "ReportLowLevelErrors", "No"},
        {DeviceTorvane::kInterfaceID, "InterfaceID", "GEV0"},
        {DeviceTorvane::kInterfaceGUID, "InterfaceGUID", "lo"},
        {DeviceTorvane::kDescriptionToUse, "DescriptionToUse", "XMLLocation0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Handle h = At(list, row.position);
        // Stops here when a position is empty, before the name and the text are read from an
        // invalid handle.
        ASSERT_NE(h, prop::kInvalid);
        EXPECT_EQ(prop::Name(h), row.name);
        EXPECT_EQ(Text(list, row.position), row.text);
    }
    EXPECT_EQ(Int(list, DeviceBase::kFirmwareVersion), 0x01020334) << "the number, not only its text";
    // Numbering starts at 0, so the USB3 Vision camera gets 0 and this one 1.
    EXPECT_EQ(Int(list, DeviceBase::kDeviceID), 1) << "records are taken in key order: SC000001 first";
    EXPECT_EQ(prop::Name(At(list, DeviceTorvane::kDescriptionFileLocations)), "DescriptionFileLocations");
    EXPECT_TRUE(prop::IsList(At(list, DeviceBase::kUserData)));
    EXPECT_EQ(prop::ReadInt(prop::Find(At(list, DeviceBase::kUserData), "MemoryAvailable_bytes")), 512);
    // The maker's own camera offers both layouts, and the table lists them in this order, not
    // sorted by value.
    EXPECT_EQ(Entries(At(list, DeviceBase::kInterfaceLayout)),
              (std::vector<std::string>{"GenICam=2", "DeviceSpecific=1"}));
    EXPECT_EQ(Entries(At(list, DeviceBase::kAcquisitionStartStopBehaviour)),
              (std::vector<std::string>{"User=1"}));
    // The setting order is a property with several values: the family name stands at index 2 and
    // "Default" follows at index 3.
    EXPECT_EQ(prop::ReadString(At(list, DeviceBase::kAutoLoadSettingOrder), 3), "Default");
    EXPECT_EQ(prop::ReadString(At(list, DeviceBase::kAutoLoadSettingOrder), 2), "zkTorvane");
    EXPECT_NE(
        prop::QueryText(At(list, DeviceBase::kFirmwareVersion), ZKPROP_QUERY_DOC).find("0x01020334 will be"),
        std::string::npos);
    EXPECT_EQ(prop::QueryText(At(list, DeviceTorvane::kInterfaceDisplayName), 0 + ZKPROP_QUERY_NAME),
              "InterfaceDisplayName");
    // Only checked to be present; the exact text is left open.
    EXPECT_FALSE(Text(list, DeviceTorvane::kInterfaceDisplayName).empty());
    EXPECT_FALSE(Hidden(At(list, DeviceTorvane::kDeviceIPAddress)));
    // The changed method waits in the library-wide "Callbacks" list.
    const Handle callbacks = prop::Find(top, "Callbacks", 1, 12);
    bool found = false;
    // The name of the method starts with the serial number and "_0x". Only this start is compared,
    // because what follows is not fixed by the test.
    for (const Handle h : prop::Children(callbacks))
        found = found || prop::Name(h).rfind("TX000001_0x", 0) == 0;
    EXPECT_TRUE(found);
}

TEST_F(Devices, AUserDefinedNameNamesTheDeviceID) {
    // Set before the enumeration, from which the device takes its ID.
    maker->Call(maker->SetCameraOption, kMakerCamera, "UserName", "LineCamera");
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    EXPECT_EQ(Text(DeviceList(kMakerCamera), DeviceBase::kDeviceID), "LineCamera");
    // The camera without a user-defined name keeps its number, so the name of one device does not
    // influence the ID of the other.
    EXPECT_EQ(Text(DeviceList(kMakerU3VCamera), DeviceBase::kDeviceID), "0");
}

TEST_F(Devices, ADamagedFeaturesFileCostsNoDevice) {
    const std::string folder = zktest::MakeTempDirectory("features");
    // The XML breaks off inside a tag, so the file is found but cannot be parsed.
    zktest::WriteFile(folder + "/features.xml", "<PropList name=");
    // Must be set before Create, since the enumerator reads the features file in Init. The object
    // has to live until the end of the test because the devices read the file again during
    // Enumerate.
    zktest::ScopedEnv env("HALVORA_ACQUIRE_FEATURES_FILE_DIR", folder);
    Create();
    EXPECT_EQ(Lines("zk::TorvaneEnumerator::Init: Failed to read the settings of the features file"), 1u)
        << log;
    EXPECT_EQ(Enumerate(), 2u);
    EXPECT_EQ(enumerator->GetDevices().size(), 2u);
    // One line for each of the two devices. The constructor logs the failure and goes on, which is
    // why both devices are in the list.
    EXPECT_EQ(Lines("zk::DeviceTorvane::DeviceTorvane: Failed to read the features file"), 2u) << log;
}

// Shows two different ways of leaving something out: the network addresses exist but are hidden,
// while the switch-over properties are not created at all.
TEST_F(Devices, AUSB3VisionCameraOfAnotherMakerGetsTheStandardFamilyAndNoNetworkIdentity) {
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    const Handle list = DeviceList(kMakerU3VCamera);
    EXPECT_EQ(Text(list, DeviceBase::kFamily), "USB3VisionDevice");
    EXPECT_EQ(Text(list, DeviceBase::kInterfaceLayout), "GenICam");
    // The device-specific layout is not merely unselected, it is missing from the table and cannot
    // be chosen.
    EXPECT_EQ(Entries(At(list, DeviceBase::kInterfaceLayout)), (std::vector<std::string>{"GenICam=2"}));
    EXPECT_TRUE(Hidden(At(list, DeviceTorvane::kDeviceIPAddress)));
    EXPECT_TRUE(Hidden(At(list, DeviceTorvane::kDeviceMACAddress)));
    EXPECT_EQ(Device(kMakerU3VCamera).GetTransportKind(), 4u);
    EXPECT_EQ(At(list, DeviceTorvane::kPrimaryApplicationSwitchoverEnable), prop::kInvalid)
        << "no switch-over properties without switch-over support";
    // The user data list exists for this camera too, but reports no memory.
    EXPECT_EQ(prop::ReadInt(prop::Find(At(list, DeviceBase::kUserData), "MemoryAvailable_bytes")), 0);
}

// Each write below runs the handler that shows or hides the dependent properties. Most of them are
// switched in both directions or checked before and after, so that a fixed visibility would not
// pass.
TEST_F(Devices, TheChangedHandlerHidesWhatDoesNotApply) {
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    const Handle list = DeviceList(kMakerCamera);
    const Handle custom = At(list, DeviceTorvane::kCustomDescriptionFileName);
    EXPECT_TRUE(Hidden(custom)) << "the description in device memory is the one to use";
    prop::WriteString(At(list, DeviceTorvane::kDescriptionToUse), "CustomFile");
    EXPECT_FALSE(Hidden(custom));
    prop::WriteString(At(list, DeviceTorvane::kDescriptionToUse), "XMLLocation0");
    EXPECT_TRUE(Hidden(custom));

    EXPECT_TRUE(Hidden(At(list, DeviceBase::kAcquisitionStartStopBehaviour)))
        << "hidden for 'DeviceSpecific'";
    // With the GenICam layout the start/stop behaviour applies and becomes visible.
    prop::WriteString(At(list, DeviceBase::kInterfaceLayout), "GenICam");
    EXPECT_FALSE(Hidden(At(list, DeviceBase::kAcquisitionStartStopBehaviour)));

    const Handle enable = At(list, DeviceTorvane::kPrimaryApplicationSwitchoverEnable);
    const Handle key = At(list, DeviceTorvane::kPrimaryApplicationSwitchoverKey);
    struct Row {
        const char* access;
        bool enableHidden, keyHidden;
    };
    // "Read" hides both switch-over properties, "Exclusive" leaves only the key visible and
    // "Control" shows both. Ending with "Control" also proves that hidden properties come back.
    for (const Row& row :
         {Row{"Read", true, true}, Row{"Exclusive", true, false}, Row{"Control", false, false}}) {
        SCOPED_TRACE(row.access);
        prop::WriteString(At(list, DeviceTorvane::kDesiredAccess), row.access);
        EXPECT_EQ(Hidden(enable), row.enableHidden);
        EXPECT_EQ(Hidden(key), row.keyHidden);
    }

    const Handle mode = At(list, DeviceTorvane::kAutoNegotiatePacketSizeMode);
    // The mode matters only while the packet size is negotiated, and the default is "No".
    EXPECT_TRUE(Hidden(mode));
    prop::WriteString(At(list, DeviceTorvane::kAutoNegotiatePacketSize), "Yes");
    EXPECT_FALSE(Hidden(mode));

    // An interface ID that is not one of the device's leaves the interface texts.
    const std::string guid = Text(list, DeviceTorvane::kInterfaceGUID);
    const std::string display = Text(list, DeviceTorvane::kInterfaceDisplayName);
    // The entry must be added first so that the property accepts the text. The handler then runs
    // with a value for which the device has no interface.
    prop::AddTranslation(At(list, DeviceTorvane::kInterfaceID), "GEV9", 77);
    prop::WriteString(At(list, DeviceTorvane::kInterfaceID), "GEV9");
    EXPECT_EQ(Text(list, DeviceTorvane::kInterfaceGUID), guid);
    EXPECT_EQ(Text(list, DeviceTorvane::kInterfaceDisplayName), display);
}

// The same list of positions is checked in both states, so a setting that is always read-only or
// always writable fails one of the two loops.
TEST_F(Devices, SettingsAreReadOnlyWhileTheDeviceIsOpen) {
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    DeviceTorvane& device = Device(kMakerCamera);
    const Handle list = device.GetPropertyListHandle();
    const uint16_t locked[] = {DeviceBase::kLoadSettings,
                               DeviceBase::kInterfaceLayout,
                               DeviceBase::kCustomDataDirectory,
                               DeviceBase::kDefaultRequestCount,
                               DeviceBase::kResultQueueCount,
                               DeviceBase::kAllowUnrecommendedFeatures,
                               DeviceBase::kAcquisitionStartStopBehaviour,
                               DeviceBase::kUserControlledImageProcessingEnable,
                               DeviceTorvane::kDesiredAccess,
                               DeviceTorvane::kPrimaryApplicationSwitchoverEnable,
                               DeviceTorvane::kPrimaryApplicationSwitchoverKey,
                               DeviceTorvane::kAutoNegotiatePacketSize,
                               DeviceTorvane::kAutoNegotiatePacketSizeMode,
                               DeviceTorvane::kRegisterErrorEvent,
                               DeviceTorvane::kReportLowLevelErrors,
                               DeviceTorvane::kInterfaceID,
                               DeviceTorvane::kDescriptionToUse,
                               DeviceTorvane::kCustomDescriptionFileName};
    // Sets the in-use state directly, so the test needs no opened device.
    device.SetInUse(true);
    for (const uint16_t position : locked)
        EXPECT_FALSE(Writable(At(list, position))) << prop::Name(At(list, position));
    // A write to a locked setting throws and is not silently ignored.
    EXPECT_THROW(prop::WriteInt(At(list, DeviceBase::kDefaultRequestCount), 4), prop::Error);
    device.SetInUse(false);
    for (const uint16_t position : locked)
        EXPECT_TRUE(Writable(At(list, position))) << prop::Name(At(list, position));
    // The same write goes through once the device is no longer in use.
    prop::WriteInt(At(list, DeviceBase::kDefaultRequestCount), 4);
    // The serial number is not a setting: it is read-only even while the device is closed.
    EXPECT_FALSE(Writable(At(list, DeviceBase::kSerial)));
}

TEST_F(Devices, TheFeaturesFileSwitchesLowLevelErrorReportingForTheMakersFamilies) {
    // The file has to exist before Create and stays in place until the end of the test. The value
    // 5 shows that the switch need not be exactly 1 to read as "Yes".
    FeaturesFile features([](Handle section) { AddInt(section, "ReportLowLevelErrors", 5); });
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    EXPECT_EQ(Text(DeviceList(kMakerCamera), DeviceTorvane::kReportLowLevelErrors), "Yes");
    EXPECT_EQ(Text(DeviceList(kMakerU3VCamera), DeviceTorvane::kReportLowLevelErrors), "No")
        << "another maker's device ignores the switch";
    // The temporary list of the file is gone again.
    EXPECT_EQ(prop::Find(DeviceList(kMakerCamera), "zkGenTLConsumer"), prop::kInvalid);
}

TEST_F(Devices, TheDeviceReachesTheInterfaceItWasFoundThrough) {
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    DeviceTorvane& device = Device(kMakerCamera);
    // Found through a single interface, so the interface ID and the IP address below can only come
    // from that one.
    EXPECT_EQ(device.GetInterfaces().size(), 1u);
    EXPECT_EQ(Text(device.GetPropertyListHandle(), DeviceTorvane::kInterfaceID), "GEV0");
    EXPECT_EQ(Text(device.GetPropertyListHandle(), DeviceTorvane::kDeviceIPAddress), "0x7f000002");
    EXPECT_NE(device.GetInterfaceHandle(), nullptr);
}

TEST_F(Devices, TheNamedDeviceLockIsSharedWithOtherProcesses) {
    Create();
    ASSERT_EQ(Enumerate(), 2u);
    DeviceTorvane& device = Device(kMakerCamera);
    // The lock is found by name: the device ID text followed by a fixed suffix. Another process
    // must build exactly the same string, so a change to either part would separate processes that
    // should exclude each other.
    const std::string name = device.GetDeviceIDText() + "_A93CCA7D-9945-49CF-8CB1-894BDD3FD532";
    EXPECT_TRUE(zk::CMutex::exists(name.c_str()));
    // A timeout of 0 tries the lock without waiting. The test stops if this fails, because the
    // check in the child only means something while this process holds the lock.
    ASSERT_NE(device.GetDeviceLock().waitFor(0), zk::kWaitFailed);
    // The child opens the mutex by name without asking for ownership and then tries to get it. Its
    // return value becomes the exit status: 0 if the lock was refused, 1 if it was obtained.
    zktest::ChildProcess child([&](zktest::ChildProcess&) {
        zk::CMutex other(false, name.c_str());
        return other.waitFor(0) == zk::kWaitFailed ? 0 : 1;
    });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait(), 0) << "another process must not get the lock this one holds";
    // Released only after the child has ended, so the lock was held during the whole attempt.
    device.GetDeviceLock().release();
}

TEST_F(Devices, ADeviceListThatCannotBeCreatedIsReportedAndTheOthersGoOn) {
    // The device lists go below the list the driver value names.
    log = capture.Capture([&] {
        // Builds the enumerator by hand, since this test needs an invalid handle in place of the
        // driver's list. Init and RegisterLibWideFeatures then have to be called here in that
        // order.
        enumerator = std::make_unique<zk::TorvaneEnumerator>(prop::kInvalid, capture.writer());
        enumerator->Init();
        enumerator->RegisterLibWideFeatures(capture.writer());
    });
    // The return value counts the devices that were found, not the objects that were created. Here
    // it is 2 although no device object exists afterwards.
    EXPECT_EQ(Enumerate(), 2u) << "the devices found are counted";
    // The line appears once for each camera: the exception of the first device is caught inside
    // the loop, so the second one is still tried.
    EXPECT_EQ(
        Lines(
            "zk::TorvaneEnumerator::Enumerate: Exception occurred while generating new device entry: Invalid "
            "list ID(-2020)"),
        2u)
        << log;
    // A device whose list could not be created leaves no partly built entry behind.
    EXPECT_TRUE(enumerator->GetDevices().empty());
}

} // namespace
} // namespace disctest
