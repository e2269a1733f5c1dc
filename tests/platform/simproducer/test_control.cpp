// The control interface: faults on demand, the call and write logs, and a
// world that changes under a consumer as real hardware does.
#include "SimFixture.h"

#include <chrono>
#include <cstring>

namespace zktest {
namespace {

using namespace GenTL;

// Counts occurrences, not lines: two hits on one line add 2. The search resumes one character
// after a hit, so overlapping hits count too; "aa" in "aaa" gives 2.
size_t Lines(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Three equal opens in a row show where the injected error falls: the first passes, the second is
// denied, the third passes again because the injection is used up. The second half ties the error
// to an argument instead of to a position in the sequence of calls.
TEST(SimProducerControl, InjectedErrorsHitTheChosenCalls) {
    Sim sim;
    const IF_HANDLE iface = sim.Interface("GEV0");
    ASSERT_EQ(sim.ctl.InjectError("IFOpenDevice", GC_ERR_ACCESS_DENIED, 1, 1), 0); // let one pass, fail one
    DEV_HANDLE a = nullptr, b = nullptr, c = nullptr;
    EXPECT_EQ(sim.OpenDevice(iface, kMakerCamera, DEVICE_ACCESS_READONLY, &a), GC_ERR_SUCCESS);
    EXPECT_EQ(sim.OpenDevice(iface, kMakerCamera, DEVICE_ACCESS_READONLY, &b), GC_ERR_ACCESS_DENIED);
    // b starts as null, so this shows that the failing open stored no handle in it.
    EXPECT_EQ(b, nullptr);
    // The text is read straight after the failing open, before the next open can replace it. It
    // names the injection as the cause, which tells it from a genuine refusal.
    EXPECT_NE(sim.gentl.LastErrorText().find("injected"), std::string::npos) << sim.gentl.LastErrorText();
    EXPECT_EQ(sim.OpenDevice(iface, kMakerCamera, DEVICE_ACCESS_READONLY, &c), GC_ERR_SUCCESS)
        << "count was 1";

    // Only calls with a given argument: the second URL of a port.
    const PORT_HANDLE port = sim.Remote(a);
    // The two ones are the argument's position and the value it must have. Positions count from 0:
    // the port is 0 and the URL index is 1, so a query for index 0 passes and one for index 1
    // fails. The count of -1 sets no limit.
    ASSERT_EQ(sim.ctl.InjectErrorWhen("GCGetPortURLInfo", 1, 1, GC_ERR_IO, -1), 0);
    size_t size = 0;
    EXPECT_EQ(sim.gentl.GCGetPortURLInfo(port, 0, URL_INFO_URL, nullptr, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(sim.gentl.GCGetPortURLInfo(port, 1, URL_INFO_URL, nullptr, nullptr, &size), GC_ERR_IO);
    EXPECT_EQ(sim.gentl.GCGetPortURLInfo(port, 1, URL_INFO_URL, nullptr, nullptr, &size), GC_ERR_IO)
        << "until cleared";
    ASSERT_EQ(sim.ctl.ClearInjections(), 0);
    // With the injection gone the port gives its own answer: it has one URL, so index 1 is out of
    // range. The code differs from GC_ERR_IO on purpose, or a leftover injection would go
    // unnoticed.
    EXPECT_EQ(sim.gentl.GCGetPortURLInfo(port, 1, URL_INFO_URL, nullptr, nullptr, &size),
              GC_ERR_INVALID_INDEX);

    // An unknown function name and a condition that cannot be used are both refused when they are
    // set up, with different codes, so a misspelt name in a test shows at once instead of
    // injecting nothing.
    EXPECT_EQ(sim.ctl.InjectError("NoSuchFunction", GC_ERR_IO, 1, 0), GC_ERR_INVALID_ID);
    EXPECT_EQ(sim.ctl.InjectErrorWhen("GCReadPort", 3, 0, GC_ERR_IO, 1), GC_ERR_INVALID_PARAMETER);
}

TEST(SimProducerControl, InjectedDelaysHoldTheCall) {
    Sim sim;
    const IF_HANDLE iface = sim.Interface("GEV0");
    ASSERT_EQ(sim.ctl.InjectDelay("IFUpdateDeviceList", 120, 1), 0);
    // The clock starts after the delay is set up, so the time measured is that of the update. A
    // steady clock cannot be set back in between, which would spoil the lower bound.
    const auto start = std::chrono::steady_clock::now();
    bool8_t changed = false;
    EXPECT_EQ(sim.gentl.IFUpdateDeviceList(iface, &changed, 1100), GC_ERR_SUCCESS)
        << "a delay alone fails nothing";
    // Checks a lower bound alone. An upper bound would make the test depend on how busy the
    // machine is.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
}

TEST(SimProducerControl, CallLogRecordsEveryCall) {
    Sim sim;
    const TL_HANDLE tl = sim.System();
    uint32_t n = 0;
    sim.gentl.TLGetNumInterfaces(tl, &n);
    // The null handle makes this call fail, so the log holds a good and a failed entry under one
    // name, and the count of 2 below covers both.
    sim.gentl.TLGetNumInterfaces(nullptr, &n);
    EXPECT_EQ(sim.ctl.CallCount("TLGetNumInterfaces"), 2u);
    const std::string log = sim.ctl.CallLog();
    // The opening parenthesis belongs to the needle: without it, a longer function name that
    // begins the same way would be counted too.
    EXPECT_EQ(Lines(log, "TLGetNumInterfaces("), 2u);
    // -1006 is GC_ERR_INVALID_HANDLE. The log gives results as numbers.
    EXPECT_EQ(Lines(log, "-> -1006"), 1u) << "the failing call is logged with its result";
    // Position 0 means the whole log starts with the library's initialisation, though this test
    // calls other functions first by name: the fixture's own calls are logged as well.
    EXPECT_EQ(log.find("GCInitLib("), 0u) << "in call order";

    // The maker's set functions log their values.
    uint8_t one = 1;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = 1;
    ASSERT_EQ(sim.gentl.TLIZK_GCSetParam(TL_INFO_LEGACY_MODE, &type, &one, &size), GC_ERR_SUCCESS);
    // The same item shows in two forms: 0x3e8 in the argument list is 3*256 + 14*16 + 8 = 1000,
    // the decimal item of the next check.
    EXPECT_NE(sim.ctl.CallLog().find("TLIZK_GCSetParam(0x3e8, "), std::string::npos);
    EXPECT_NE(sim.ctl.CallLog().find("item=1000 value=1"), std::string::npos);
    // Asks the producer for its state, so a call that was logged but had no effect would fail
    // here.
    EXPECT_EQ(sim.ctl.Value("", "LegacyMode"), 1u);

    // The call made while logging is off still runs but leaves the count at 2. Logging is switched
    // on again before the logs are cleared, so the empty text at the end comes from clearing and
    // not from the log being off.
    ASSERT_EQ(sim.ctl.SetCallLogEnabled(0), 0);
    sim.gentl.TLGetNumInterfaces(tl, &n);
    EXPECT_EQ(sim.ctl.CallCount("TLGetNumInterfaces"), 2u) << "nothing recorded while off";
    ASSERT_EQ(sim.ctl.SetCallLogEnabled(1), 0);
    ASSERT_EQ(sim.ctl.ClearLogs(), 0);
    EXPECT_EQ(sim.ctl.CallLog(), "");
}

TEST(SimProducerControl, WriteLogShowsEachWriteThroughTheRemotePort) {
    Sim sim;
    const PORT_HANDLE port = sim.Remote(sim.Device(sim.Interface("GEV0"), kMakerCamera));
    const uint64_t width = sim.Address(kMakerCamera, "Width");
    // 640 is 0x280, which the log shows as the four bytes 00000280, high byte first as in the
    // camera's memory.
    ASSERT_EQ(sim.WriteUInt(port, width, 4, 640), GC_ERR_SUCCESS);
    // 7 is no valid width, so the camera refuses it with GC_ERR_INVALID_VALUE, which is -1019 in
    // the log. The direct write further down uses the same 7 to show that it skips this check.
    ASSERT_EQ(sim.WriteUInt(port, width, 4, 7), GC_ERR_INVALID_VALUE);
    const std::string log = sim.ctl.WriteLog(kMakerCamera);
    char line[64];
    // A log line holds address, length, data and result. The address comes from the simulator at
    // run time, so a moved register does not break the test. The longest line is 2 + 16 + 17 = 35
    // characters, which fits the buffer.
    std::snprintf(line, sizeof line, "0x%llx 4 00000280 -> 0\n", static_cast<unsigned long long>(width));
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_NE(log.find("00000007 -> -1019"), std::string::npos)
        << "refused writes are logged with their result";
    // Direct access bypasses the log and the checks.
    const uint32_t raw = 0x07000000; // 7, big endian
    ASSERT_EQ(sim.ctl.WriteRegister(kMakerCamera, width, &raw, 4), 0);
    uint64_t v = 0;
    // Reading through the port returns the 7 it refused before, so the range check belongs to the
    // write path and not to the register's memory.
    ASSERT_EQ(sim.ReadUInt(port, width, 4, v), GC_ERR_SUCCESS);
    EXPECT_EQ(v, 7u);
    // Comparing with the copy taken earlier covers two things: neither the direct write nor the
    // read through the port added a line.
    EXPECT_EQ(sim.ctl.WriteLog(kMakerCamera), log);
    uint32_t back = 0;
    ASSERT_EQ(sim.ctl.ReadRegister(kMakerCamera, width, &back, 4), 0);
    // Direct reads hand back the stored bytes in their order. Nothing is swapped, so the value
    // equals raw and not 7.
    EXPECT_EQ(back, raw);
    EXPECT_EQ(sim.ctl.ReadRegister(kMakerCamera, 0x7FFFFFF0, &back, 4), GC_ERR_INVALID_ADDRESS);
    EXPECT_EQ(sim.ctl.ReadRegister("nobody", width, &back, 4), GC_ERR_INVALID_ID);
}

// Unplugging: the open device is lost at once; lists change only when the
// consumer updates them; the camera comes back with the same serial.
TEST(SimProducerControl, UnplugAndReplug) {
    Sim sim;
    const IF_HANDLE iface = sim.Interface("GEV0");
    const DEV_HANDLE dev = sim.Device(iface, kMakerCamera);
    const PORT_HANDLE port = sim.Remote(dev);
    EVENT_HANDLE ev = nullptr;
    // Registered before the unplug, so that the event is there to receive the loss.
    ASSERT_EQ(sim.gentl.GCRegisterEvent(dev, EVENT_ERROR, &ev), GC_ERR_SUCCESS);

    ASSERT_EQ(sim.ctl.Unplug(kMakerCamera), 0);
    uint8_t data[600];
    size_t size = sizeof data;
    // The event must outlive the connection: it delivers its data after the camera has gone. On
    // return size holds the length of that data, which the next call needs to take it apart.
    ASSERT_EQ(sim.gentl.EventGetData(ev, data, &size, 1000), GC_ERR_SUCCESS);
    char text[256];
    size_t textSize = sizeof text;
    ASSERT_EQ(sim.gentl.EventGetDataInfo(ev, data, size, EVENT_DATA_VALUE, nullptr, text, &textSize),
              GC_ERR_SUCCESS);
    EXPECT_NE(std::string(text).find("lost"), std::string::npos);
    uint64_t v = 0;
    // The remote port was obtained from the device and becomes invalid with it, although the
    // consumer has closed nothing yet.
    EXPECT_EQ(sim.ReadUInt(port, 0x24, 4, v), GC_ERR_INVALID_HANDLE);
    int32_t status = 0;
    size_t statusSize = 4;
    EXPECT_EQ(sim.gentl.DevGetInfo(dev, DEVICE_INFO_ACCESS_STATUS, nullptr, &status, &statusSize),
              GC_ERR_INVALID_HANDLE)
        << "a lost device answers only DevClose";
    uint32_t n = 0;
    ASSERT_EQ(sim.gentl.IFGetNumDevices(iface, &n), GC_ERR_SUCCESS);
    EXPECT_EQ(n, 1u) << "the list is the one of the last update";
    // Closing must still succeed on a lost device, since that is how the consumer gives the handle
    // back.
    EXPECT_EQ(sim.gentl.DevClose(dev), GC_ERR_SUCCESS);

    bool8_t changed = false;
    ASSERT_EQ(sim.gentl.IFUpdateDeviceList(iface, &changed, 1100), GC_ERR_SUCCESS);
    EXPECT_TRUE(changed);
    ASSERT_EQ(sim.gentl.IFGetNumDevices(iface, &n), GC_ERR_SUCCESS);
    EXPECT_EQ(n, 0u);

    ASSERT_EQ(sim.ctl.Replug(kMakerCamera), 0);
    ASSERT_EQ(sim.gentl.IFUpdateDeviceList(iface, &changed, 1100), GC_ERR_SUCCESS);
    EXPECT_TRUE(changed);
    // changed is still true from the update before, so the producer has to store false here;
    // leaving the flag untouched would fail the check.
    ASSERT_EQ(sim.gentl.IFUpdateDeviceList(iface, &changed, 1100), GC_ERR_SUCCESS);
    EXPECT_FALSE(changed) << "no change between two updates";
    // The exclusive open shows that nothing of the lost session still holds the camera.
    const DEV_HANDLE again = sim.Device(iface, kMakerCamera, DEVICE_ACCESS_EXCLUSIVE);
    EXPECT_NE(again, dev) << "handles are never reused";
    char serial[32];
    size_t serialSize = sizeof serial;
    ASSERT_EQ(sim.gentl.DevGetInfo(again, DEVICE_INFO_SERIAL_NUMBER, nullptr, serial, &serialSize),
              GC_ERR_SUCCESS);
    EXPECT_STREQ(serial, kMakerCamera);
}

TEST(SimProducerControl, InterfacesAndCamerasComeAndGo) {
    Sim sim;
    const TL_HANDLE tl = sim.System();
    ASSERT_EQ(sim.ctl.AddInterface("GEV1", "GEV", "second network card"), 0);
    // An interface ID can be taken once. The different display name in this second attempt does
    // not make it a new interface.
    EXPECT_EQ(sim.ctl.AddInterface("GEV1", "GEV", "again"), GC_ERR_INVALID_PARAMETER);
    ASSERT_EQ(sim.ctl.AddCamera("GEV1", "maker", "TX000002"), 0);
    ASSERT_EQ(sim.ctl.AddCamera("GEV1", "standard", "SC000002"), 0);
    EXPECT_EQ(sim.ctl.AddCamera("GEV1", "standard", "SC000002"), GC_ERR_INVALID_PARAMETER)
        << "serials are unique";
    // The codes tell the two mistakes apart: an interface that does not exist is
    // GC_ERR_INVALID_ID, a camera model that does not exist is GC_ERR_INVALID_PARAMETER.
    EXPECT_EQ(sim.ctl.AddCamera("GEV9", "standard", "SC000003"), GC_ERR_INVALID_ID);
    EXPECT_EQ(sim.ctl.AddCamera("GEV1", "toaster", "SC000004"), GC_ERR_INVALID_PARAMETER);

    EXPECT_EQ(sim.gentl.InterfaceIds(tl), (std::vector<std::string>{"GEV0", "U3V0"})) << "not yet updated";
    bool8_t changed = false;
    ASSERT_EQ(sim.gentl.TLUpdateInterfaceList(tl, &changed, 1000), GC_ERR_SUCCESS);
    EXPECT_TRUE(changed);
    // The new interface comes after the known ones, so the comparison covers the order as well as
    // the content.
    EXPECT_EQ(sim.gentl.InterfaceIds(tl), (std::vector<std::string>{"GEV0", "U3V0", "GEV1"}));
    const IF_HANDLE iface = sim.Interface("GEV1");
    EXPECT_EQ(sim.gentl.DeviceIds(iface).size(), 2u);
    const DEV_HANDLE dev = sim.Device(iface, "SC000002");

    ASSERT_EQ(sim.ctl.RemoveCamera("SC000002"), 0);
    PORT_HANDLE gone = nullptr;
    EXPECT_EQ(sim.gentl.DevGetPort(dev, &gone), GC_ERR_INVALID_HANDLE) << "a removed camera's device is lost";
    // The interface goes while iface is still open and while TX000002 is still attached to it. The
    // checks below use both facts.
    ASSERT_EQ(sim.ctl.RemoveInterface("GEV1"), 0);
    ASSERT_EQ(sim.gentl.TLUpdateInterfaceList(tl, &changed, 1000), GC_ERR_SUCCESS);
    EXPECT_EQ(sim.gentl.InterfaceIds(tl), (std::vector<std::string>{"GEV0", "U3V0"}));
    bool8_t devChanged = false;
    ASSERT_EQ(sim.gentl.IFUpdateDeviceList(iface, &devChanged, 100), GC_ERR_SUCCESS)
        << "an open interface that left the list still answers";
    // TX000002 was not removed by itself, yet the list is empty: the interface took its remaining
    // camera along.
    EXPECT_TRUE(sim.gentl.DeviceIds(iface).empty());
}

TEST(SimProducerControl, MakerSetFunctionsReachTheCamera) {
    Sim sim;
    const IF_HANDLE iface = sim.Interface("GEV0");
    // These items are set through the interface by device ID, before the device is opened.
    const std::string id = sim.DeviceId(iface, kMakerCamera);
    uint8_t on = 1;
    uint32_t key = 0x1234;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    // The size must match the item: 1 byte for the enable flag, 4 for the key. That is why it is
    // set anew before each call.
    size_t size = 1;
    ASSERT_EQ(sim.gentl.TLIZK_IFSetDeviceInfo(iface, id.c_str(), DEVICE_INFO_PRIMARY_APP_SWITCHOVER_ENABLE,
                                              &type, &on, &size),
              GC_ERR_SUCCESS);
    size = 4;
    ASSERT_EQ(sim.gentl.TLIZK_IFSetDeviceInfo(iface, id.c_str(), DEVICE_INFO_PRIMARY_APP_SWITCHOVER_KEY,
                                              &type, &key, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(sim.ctl.Value(kMakerCamera, "SwitchoverEnable"), 1u);
    EXPECT_EQ(sim.ctl.Value(kMakerCamera, "SwitchoverKey"), 0x1234u);
    size = 2;
    EXPECT_EQ(sim.gentl.TLIZK_IFSetDeviceInfo(iface, id.c_str(), DEVICE_INFO_PRIMARY_APP_SWITCHOVER_KEY,
                                              &type, &key, &size),
              GC_ERR_INVALID_PARAMETER)
        << "a value of the wrong size";

    const DEV_HANDLE dev = sim.Device(iface, kMakerCamera);
    uint32_t timeout = 5000;
    ASSERT_EQ(sim.gentl.TLIZK_DevSetParam(dev, DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &timeout, 4),
              GC_ERR_SUCCESS);
    uint32_t back = 0;
    size = 4;
    ASSERT_EQ(sim.gentl.DevGetInfo(dev, DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &type, &back, &size),
              GC_ERR_SUCCESS);
    EXPECT_EQ(back, 5000u);
    EXPECT_EQ(type, INFO_DATATYPE_UINT32);
    ASSERT_EQ(sim.gentl.TLIZK_DevSetParam(dev, DEVICE_INFO_DO_UPDATE_BOOT_PROGRAMMER, &on, 1),
              GC_ERR_SUCCESS);
    EXPECT_EQ(sim.ctl.Value(kMakerCamera, "BootProgrammerUpdates"), 1u);
    // An item nobody knows gives GC_ERR_NOT_IMPLEMENTED. The USB3 camera below is asked for a
    // known item that does not apply to it and gives GC_ERR_NOT_AVAILABLE instead.
    EXPECT_EQ(sim.gentl.TLIZK_DevSetParam(dev, 4242, &on, 1), GC_ERR_NOT_IMPLEMENTED);

    // The standard camera on USB3 has no GigE Vision items.
    const DEV_HANDLE u3v = sim.Device(sim.Interface("U3V0"), kMakerStdCamera);
    EXPECT_EQ(sim.gentl.TLIZK_DevSetParam(u3v, DEVICE_INFO_GVCP_MESSAGE_TIMEOUT, &timeout, 4),
              GC_ERR_NOT_AVAILABLE);
}

} // namespace
// A log that grows between the size query and the read is read again, never
// reported as a failure; a read that fails for another reason still is.
TEST(SimProducerControl, TextReadFollowsAGrowingLog) {
    struct Row {
        const char* fault; // what the row guards against
        int grows;         // reads that find the text grown since the last size
        bool otherFailure; // the read fails without asking for more room
    };
    const Row rows[] = {
        {"a log that grew once failed the read", 1, false},
        {"a log that kept growing failed the read", 3, false},
        {"a log that did not grow was read twice", 0, false},
        {"a real failure was taken for growth and retried for ever", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        std::string text = "line 0\n";
        // A working copy that get counts down. row.grows keeps the original number for the check
        // of reads at the end.
        int grows = row.grows;
        int reads = 0;
        // Stands in for a C function that hands out text. A null buffer asks for the size with the
        // terminator; otherwise size is the room on entry and the length used or needed on return.
        // It works on the locals by reference, so the test can look at them afterwards.
        auto get = [&](char* buffer, size_t* size) -> int32_t {
            const size_t needed = text.size() + 1;
            if (!buffer) {
                *size = needed;
                return 0;
            }
            // Counts attempts to copy, not size queries, which have returned by now.
            ++reads;
            if (row.otherFailure)
                return GC_ERR_IO;
            if (grows > 0) { // another thread logs a line before this read
                --grows;
                text += "line " + std::to_string(row.grows - grows) + "\n";
            }
            // Reports the room needed and copies nothing, so the caller cannot mistake a cut-off
            // text for the whole log.
            if (*size < text.size() + 1) {
                *size = text.size() + 1;
                return GC_ERR_BUFFER_TOO_SMALL;
            }
            std::memcpy(buffer, text.c_str(), text.size() + 1);
            *size = text.size() + 1;
            return 0;
        };
        // An error other than a short buffer has to end the loop at once: one read and an
        // exception, with no second attempt.
        if (row.otherFailure) {
            EXPECT_THROW(zksim::SimControlClient::Text(get), std::runtime_error);
            EXPECT_EQ(reads, 1);
            continue;
        }
        // text is compared after get has extended it, so the result must contain the lines that
        // arrived during the reads.
        EXPECT_EQ(zksim::SimControlClient::Text(get), text);
        // One failed read for each growth and a last one that fits: 3 growths take 4 reads, and a
        // text that stays the same takes 1.
        EXPECT_EQ(reads, row.grows + 1);
    }
}

} // namespace zktest
