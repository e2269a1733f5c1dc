// Device access modes: what a second opener gets, what the access status
// says, and what a read-only opener may do.
#include "SimFixture.h"

namespace zktest {
namespace {

using namespace GenTL;

// One pair of opens on the same device: the mode already held, the mode asked for next, and the
// answer to the second. The rule text is printed when a check fails.
struct OpenRow {
    DEVICE_ACCESS_FLAGS first, second;
    GC_ERROR expected;
    const char* rule;
};

TEST(SimProducerAccess, SecondOpensFollowTheAccessRules) {
    const OpenRow rows[] = {
        {DEVICE_ACCESS_READONLY, DEVICE_ACCESS_READONLY, GC_ERR_SUCCESS, "readers share a device"},
        {DEVICE_ACCESS_READONLY, DEVICE_ACCESS_CONTROL, GC_ERR_SUCCESS, "a reader leaves control free"},
        {DEVICE_ACCESS_CONTROL, DEVICE_ACCESS_READONLY, GC_ERR_SUCCESS, "a controller lets others read"},
        {DEVICE_ACCESS_CONTROL, DEVICE_ACCESS_CONTROL, GC_ERR_ACCESS_DENIED, "one controller at a time"},
        {DEVICE_ACCESS_CONTROL, DEVICE_ACCESS_EXCLUSIVE, GC_ERR_ACCESS_DENIED,
         "exclusive needs a free device"},
        {DEVICE_ACCESS_READONLY, DEVICE_ACCESS_EXCLUSIVE, GC_ERR_ACCESS_DENIED,
         "exclusive needs a free device"},
        {DEVICE_ACCESS_EXCLUSIVE, DEVICE_ACCESS_READONLY, GC_ERR_ACCESS_DENIED,
         "an exclusive device refuses all"},
        {DEVICE_ACCESS_EXCLUSIVE, DEVICE_ACCESS_EXCLUSIVE, GC_ERR_ACCESS_DENIED,
         "an exclusive device refuses all"},
    };
    for (const OpenRow& r : rows) {
        // A new Sim for each row resets the producer, so handles left open by one row cannot
        // affect the next.
        Sim sim;
        const IF_HANDLE iface = sim.Interface("GEV0");
        DEV_HANDLE a = nullptr, b = nullptr;
        ASSERT_EQ(sim.OpenDevice(iface, kMakerCamera, r.first, &a), GC_ERR_SUCCESS);
        EXPECT_EQ(sim.OpenDevice(iface, kMakerCamera, r.second, &b), r.expected) << r.rule;
        // Closing the first opener frees the device for anyone.
        if (b)
            sim.gentl.DevClose(b);
        ASSERT_EQ(sim.gentl.DevClose(a), GC_ERR_SUCCESS);
        // Cleared because b may still hold the handle closed above.
        b = nullptr;
        // Exclusive is the strictest probe: the table shows that a reader, a controller or an
        // exclusive holder would each make it fail.
        EXPECT_EQ(sim.OpenDevice(iface, kMakerCamera, DEVICE_ACCESS_EXCLUSIVE, &b), GC_ERR_SUCCESS) << r.rule;
    }
}

TEST(SimProducerAccess, AnotherApplicationHoldingTheDevice) {
    Sim sim;
    const IF_HANDLE iface = sim.Interface("GEV0");
    const std::string id = sim.DeviceId(iface, kMakerCamera);
    auto status = [&] {
        // The return code is not checked here; -1 stays in place if the call writes nothing, and
        // the comparison with an expected status then fails.
        int32_t s = -1;
        size_t size = 4;
        sim.gentl.IFGetDeviceInfo(iface, id.c_str(), DEVICE_INFO_ACCESS_STATUS, nullptr, &s, &size);
        return s;
    };
    EXPECT_EQ(status(), DEVICE_ACCESS_STATUS_READWRITE);
    // Set through the control interface, which acts on the same producer instance, so the consumer
    // side sees the camera taken without opening it itself.
    ASSERT_EQ(sim.ctl.SetCameraOption(kMakerCamera, "ExternalAccess", "Control"), 0);
    EXPECT_EQ(status(), DEVICE_ACCESS_STATUS_BUSY);
    DEV_HANDLE dev = nullptr;
    EXPECT_EQ(sim.OpenDevice(iface, kMakerCamera, DEVICE_ACCESS_CONTROL, &dev), GC_ERR_ACCESS_DENIED);
    GC_ERROR code = 0;
    char text[512];
    size_t size = sizeof text;
    // Read straight after the refused open and on the same thread, since the last error is kept
    // per thread and another failing call could replace it.
    ASSERT_EQ(sim.gentl.GCGetLastError(&code, text, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(code, GC_ERR_ACCESS_DENIED);
    EXPECT_NE(std::string(text).find("another application"), std::string::npos) << text;
    ASSERT_EQ(sim.OpenDevice(iface, kMakerCamera, DEVICE_ACCESS_READONLY, &dev), GC_ERR_SUCCESS)
        << "reading stays possible";
    // Our own read-only handle now decides the status, although the other application still holds
    // control; before the open it was busy.
    EXPECT_EQ(status(), DEVICE_ACCESS_STATUS_OPEN_READONLY);
    ASSERT_EQ(sim.gentl.DevClose(dev), GC_ERR_SUCCESS);
    ASSERT_EQ(sim.ctl.SetCameraOption(kMakerCamera, "ExternalAccess", "None"), 0);
    // Back to the starting status only once both our handle is closed and the outside control is
    // released.
    EXPECT_EQ(status(), DEVICE_ACCESS_STATUS_READWRITE);
}

TEST(SimProducerAccess, ReadOnlyOpenersCannotWrite) {
    Sim sim;
    const DEV_HANDLE dev = sim.Device(sim.Interface("GEV0"), kMakerCamera, DEVICE_ACCESS_READONLY);
    const PORT_HANDLE port = sim.Remote(dev);
    // Starts at 1 so that a call which writes nothing cannot pass for a read-only answer.
    uint8_t writable = 1;
    size_t size = 1;
    ASSERT_EQ(sim.gentl.GCGetPortInfo(port, PORT_INFO_ACCESS_WRITE, nullptr, &writable, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(writable, 0);
    uint64_t width = 0;
    EXPECT_EQ(sim.ReadUInt(port, sim.Address(kMakerCamera, "Width"), 4, width), GC_ERR_SUCCESS);
    // The same register was just read successfully, so the refusal comes from the access mode and
    // not from the address.
    EXPECT_EQ(sim.WriteUInt(port, sim.Address(kMakerCamera, "Width"), 4, 640), GC_ERR_ACCESS_DENIED);
    // The control channel register shows nobody controls the camera.
    uint64_t ccp = 9;
    EXPECT_EQ(sim.ReadUInt(port, 0x0A00, 4, ccp), GC_ERR_SUCCESS);
    // ReadUInt decodes zeroed bytes to 0 if nothing was read, so this 0 means something only
    // together with the success code checked above.
    EXPECT_EQ(ccp, 0u);
}

TEST(SimProducerAccess, ControlShowsInTheControlChannelRegister) {
    Sim sim;
    // Opened exclusively, not with the default control mode of Device, because the value expected
    // below is the one for exclusive access.
    const DEV_HANDLE dev = sim.Device(sim.Interface("GEV0"), kMakerCamera, DEVICE_ACCESS_EXCLUSIVE);
    uint64_t ccp = 0;
    EXPECT_EQ(sim.ReadUInt(sim.Remote(dev), 0x0A00, 4, ccp), GC_ERR_SUCCESS);
    EXPECT_EQ(ccp, 1u) << "exclusive access";
}

TEST(SimProducerAccess, OpenFlagsThatAreNoAccessModeAreRefused) {
    Sim sim;
    const IF_HANDLE iface = sim.Interface("GEV0");
    // The casts give every element the type int32_t, as a braced list in a range-based for needs a
    // single type and -1 is a plain int.
    for (DEVICE_ACCESS_FLAGS flags : {int32_t(DEVICE_ACCESS_UNKNOWN), int32_t(DEVICE_ACCESS_NONE),
                                      int32_t(DEVICE_ACCESS_CUSTOM_ID), -1}) {
        DEV_HANDLE dev = nullptr;
        EXPECT_EQ(sim.OpenDevice(iface, kMakerCamera, flags, &dev), GC_ERR_INVALID_PARAMETER) << flags;
        EXPECT_EQ(dev, nullptr);
    }
    DEV_HANDLE dev = nullptr;
    // All four refused opens ran on this one Sim, so a hold left by any of them would make this
    // exclusive open fail.
    EXPECT_EQ(sim.OpenDevice(iface, kMakerCamera, DEVICE_ACCESS_EXCLUSIVE, &dev), GC_ERR_SUCCESS)
        << "a refused open leaves no access behind";
}

} // namespace
} // namespace zktest
