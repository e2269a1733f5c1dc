// The virtual camera's registers through the remote-device port: values a
// camera keeps, refuses or changes itself.
#include "SimFixture.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace zktest {
namespace {

using namespace GenTL;

// Reads and writes the registers of the maker's camera through its remote port and checks what it
// stores, refuses or changes by itself. A looks up the address of a feature by name, and Get, Set
// and their double forms use that address on port. Options that are not registers, such as delayed
// command completion, are set through sim.ctl. The members depend on one another in declaration
// order: sim, then dev, then port. Since the helpers use whatever port holds, a test that reopens
// the camera must assign the new port before it calls them again.
class Registers : public ::testing::Test {
protected:
    Sim sim;
    DEV_HANDLE dev = sim.Device(sim.Interface("GEV0"), kMakerCamera);
    PORT_HANDLE port = sim.Remote(dev);

    uint64_t A(const char* feature) { return sim.Address(kMakerCamera, feature); }
    // A failed read is recorded but does not end the test, and 0 is returned. The length must suit
    // the register: 4 by default, 8 for doubles and for the latched timestamp.
    uint64_t Get(const char* feature, uint32_t length = 4) {
        uint64_t v = 0;
        EXPECT_EQ(sim.ReadUInt(port, A(feature), length, v), GC_ERR_SUCCESS) << feature;
        return v;
    }
    // Returns the code instead of checking it, because many tests expect the write to be refused.
    GC_ERROR Set(const char* feature, uint64_t value, uint32_t length = 4) {
        return sim.WriteUInt(port, A(feature), length, value);
    }
    // Doubles travel as their 64-bit pattern: 1.0 is sent as the integer 0x3FF0000000000000.
    // memcpy keeps the bits, where a cast would convert the number, and byte order is left to the
    // integer helpers.
    double GetDouble(const char* feature) {
        uint64_t bits = Get(feature, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    GC_ERROR SetDouble(const char* feature, double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return Set(feature, bits, 8);
    }
};

TEST_F(Registers, GigECameraIsBigEndian) {
    EXPECT_TRUE(sim.BigEndian(port));
    uint8_t raw[4];
    size_t size = 4;
    ASSERT_EQ(sim.gentl.GCReadPort(port, A("Width"), raw, &size), GC_ERR_SUCCESS);
    // Put together by hand so that the byte order itself is tested: 1936 is 0x0790, so the bytes
    // are 00 00 07 90 and give 7 x 256 + 144.
    const uint32_t be = uint32_t(raw[0]) << 24 | raw[1] << 16 | raw[2] << 8 | raw[3];
    EXPECT_EQ(be, 1936u) << "the maker's camera starts with its full sensor width";
}

// Each row is a write a camera refuses; the register keeps its value.
TEST_F(Registers, OutOfRangeValuesAreRefused) {
    // The value 1952 is 122 x 16, so it fits the increment and fails on the sensor width of 1936
    // alone; 100 lies between 96 and 112 and misses the increment.
    struct Row {
        const char* feature;
        uint64_t value;
        GC_ERROR expected;
        const char* fault;
    } rows[] = {
        {"Width", 8, GC_ERR_INVALID_VALUE, "below the minimum"},
        {"Width", 100, GC_ERR_INVALID_VALUE, "off the increment of 16"},
        {"Width", 1952, GC_ERR_INVALID_VALUE, "above the sensor"},
        {"Height", 3, GC_ERR_INVALID_VALUE, "an odd height on a Bayer sensor"},
        {"PixelFormat", 0x01080007, GC_ERR_INVALID_VALUE, "a code that is no entry"},
        {"AcquisitionMode", 7, GC_ERR_INVALID_VALUE, "no such mode"},
        {"ChunkModeActive", 2, GC_ERR_INVALID_VALUE, "a boolean is 0 or 1"},
        {"SensorWidth", 100, GC_ERR_ACCESS_DENIED, "a read-only feature"},
        {"OffsetX", 16, GC_ERR_INVALID_VALUE, "the full width leaves no room for an offset"},
    };
    for (const Row& r : rows) {
        // The value is read first, so the rows need not know what each feature starts with.
        const uint64_t before = Get(r.feature);
        EXPECT_EQ(Set(r.feature, r.value), r.expected) << r.feature << ": " << r.fault;
        EXPECT_EQ(Get(r.feature), before) << r.feature << " changed although refused";
    }
    EXPECT_EQ(SetDouble("ExposureTime", 1.0), GC_ERR_INVALID_VALUE);
    EXPECT_EQ(Set("Width", 1280), GC_ERR_SUCCESS);
    // The width has to shrink first: 1280 + 640 is 1920 and fits into 1936, whereas with the full
    // width even an offset of 16 was refused above. Going back to 1936 now would need 2576.
    EXPECT_EQ(Set("OffsetX", 640), GC_ERR_SUCCESS);
    EXPECT_EQ(Get("OffsetX"), 640u);
    EXPECT_EQ(Set("Width", 1936), GC_ERR_INVALID_VALUE) << "Width plus OffsetX beyond the sensor";
}

TEST_F(Registers, LockedParametersAreRefusedWhileTLParamsLocked) {
    ASSERT_EQ(Set("TLParamsLocked", 1), GC_ERR_SUCCESS);
    // The same write succeeds after unlocking below, so it is the lock that refuses it and not the
    // value.
    EXPECT_EQ(Set("Width", 640), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(Set("PixelFormat", 0x01080001), GC_ERR_ACCESS_DENIED);
    EXPECT_EQ(SetDouble("ExposureTime", 20000), GC_ERR_SUCCESS) << "exposure is not a locked parameter";
    ASSERT_EQ(Set("TLParamsLocked", 0), GC_ERR_SUCCESS);
    EXPECT_EQ(Set("Width", 640), GC_ERR_SUCCESS);
}

TEST_F(Registers, AddressesOutsideTheMapAreRefused) {
    uint8_t buffer[8] = {};
    size_t size = 8;
    EXPECT_EQ(sim.gentl.GCReadPort(port, 0x7FFFFFF0, buffer, &size), GC_ERR_INVALID_ADDRESS);
    EXPECT_EQ(size, 0u) << "nothing was read";
    size = 8;
    EXPECT_EQ(sim.gentl.GCWritePort(port, 0x7FFFFFF0, buffer, &size), GC_ERR_INVALID_ADDRESS);
    // The description file is read-only memory.
    size = 4;
    EXPECT_EQ(sim.gentl.GCWritePort(port, 0x00800000, buffer, &size), GC_ERR_ACCESS_DENIED);
    // A read across the end of a region is refused as a whole.
    size = 64;
    std::vector<uint8_t> big(64);
    // The 64 bytes start 8 before 0x1000 and would run 56 past it.
    EXPECT_EQ(sim.gentl.GCReadPort(port, 0x1000 - 8, big.data(), &size), GC_ERR_INVALID_ADDRESS);
}

TEST_F(Registers, SelectedFeaturesKeepOneValuePerSelectorValue) {
    // TriggerMode for FrameStart (0) and AcquisitionStart (1) are separate registers.
    ASSERT_EQ(sim.WriteUInt(port, A("TriggerMode") + 4, 4, 1), GC_ERR_SUCCESS);
    EXPECT_EQ(Get("TriggerMode"), 0u);
    uint64_t v = 0;
    ASSERT_EQ(sim.ReadUInt(port, A("TriggerMode") + 4, 4, v), GC_ERR_SUCCESS);
    EXPECT_EQ(v, 1u);
    // LUTValueAll is a view of the LUTValue registers of the selected LUT.
    ASSERT_EQ(sim.WriteUInt(port, A("LUTValue") + 4 * 10, 4, 1234), GC_ERR_SUCCESS);
    std::vector<uint8_t> all(4096);
    size_t size = all.size();
    ASSERT_EQ(sim.gentl.GCReadPort(port, A("LUTValueAll"), all.data(), &size), GC_ERR_SUCCESS);
    EXPECT_EQ(uint32_t(all[40]) << 24 | all[41] << 16 | all[42] << 8 | all[43], 1234u)
        << "big-endian entries";
}

TEST_F(Registers, BitFieldsShareTheirRegister) {
    const uint64_t scps = 0x0D04; // GigE Vision stream channel packet size register
    uint64_t raw = 0;
    ASSERT_EQ(sim.ReadUInt(port, scps, 4, raw), GC_ERR_SUCCESS);
    EXPECT_EQ(raw & 0xFFFF, 1500u);
    // Replaces the low 16 bits, which hold the packet size, and sets one flag above them; the
    // other bits are written back as read. The register then reads 0x40002328, since 9000 is
    // 0x2328.
    ASSERT_EQ(sim.WriteUInt(port, scps, 4, (raw & ~0xFFFFull) | 9000 | 0x40000000), GC_ERR_SUCCESS);
    ASSERT_EQ(sim.ReadUInt(port, scps, 4, raw), GC_ERR_SUCCESS);
    EXPECT_EQ(raw, 9000u | 0x40000000) << "packet size and do-not-fragment bit, side by side";
    EXPECT_EQ(sim.WriteUInt(port, scps, 4, 100), GC_ERR_INVALID_VALUE) << "below the smallest packet";
}

TEST_F(Registers, StackedAccessesRunInOrderAndStopAtTheFirstFailure) {
    uint32_t w = 0, h = 0, bad = 0;
    PORT_REGISTER_STACK_ENTRY entries[3] = {{A("Width"), &w, 4}, {A("Height"), &h, 4}, {0x7FFFFFF0, &bad, 4}};
    size_t n = 3;
    EXPECT_EQ(sim.gentl.GCReadPortStacked(port, entries, &n), GC_ERR_INVALID_ADDRESS);
    // The count goes in as the number of entries and comes back as the number completed. The third
    // entry fails, so it is 2, and the values read before the failure remain valid.
    EXPECT_EQ(n, 2u);
    EXPECT_NE(w, 0u);
    EXPECT_NE(h, 0u);
}

TEST_F(Registers, CommandsReportCompletionWhenPolled) {
    // With two pending reads the command register answers 1 twice and then 0. Every Get of it uses
    // up one of those reads, so an extra one here would shift the results below.
    ASSERT_EQ(sim.ctl.SetCameraOption(kMakerCamera, "PendingReads:TimestampLatch", "2"), 0);
    ASSERT_EQ(Set("TimestampLatch", 1), GC_ERR_SUCCESS);
    EXPECT_EQ(Get("TimestampLatch"), 1u) << "still running";
    EXPECT_EQ(Get("TimestampLatch"), 1u) << "still running";
    EXPECT_EQ(Get("TimestampLatch"), 0u) << "done";
    EXPECT_GT(Get("TimestampLatchValue", 8), 0u);
    // Writing anything but the command value runs nothing.
    ASSERT_EQ(Set("TimestampLatch", 0), GC_ERR_SUCCESS);
    EXPECT_EQ(Get("TimestampLatch"), 0u);
}

TEST_F(Registers, UserSetsSaveAndRestoreTheStreamableFeatures) {
    ASSERT_EQ(Set("Width", 640), GC_ERR_SUCCESS);
    ASSERT_EQ(SetDouble("Gain", 6.5), GC_ERR_SUCCESS);
    ASSERT_EQ(Set("UserSetSelector", 1), GC_ERR_SUCCESS);
    ASSERT_EQ(Set("UserSetSave", 1), GC_ERR_SUCCESS);
    // Both features move away from the saved values, so the load has something to restore.
    ASSERT_EQ(Set("Width", 1280), GC_ERR_SUCCESS);
    ASSERT_EQ(SetDouble("Gain", 0.0), GC_ERR_SUCCESS);
    ASSERT_EQ(Set("UserSetLoad", 1), GC_ERR_SUCCESS);
    EXPECT_EQ(Get("Width"), 640u);
    EXPECT_DOUBLE_EQ(GetDouble("Gain"), 6.5);
    ASSERT_EQ(Set("UserSetSelector", 0), GC_ERR_SUCCESS);
    EXPECT_EQ(Set("UserSetSave", 1), GC_ERR_ACCESS_DENIED) << "the factory set cannot be overwritten";
    ASSERT_EQ(Set("UserSetLoad", 1), GC_ERR_SUCCESS);
    EXPECT_EQ(Get("Width"), 1936u) << "the factory set holds the power-up values";
}

TEST_F(Registers, FileAccessWritesAndReadsAFile) {
    const uint64_t file = 1; // UserFile on the maker's camera
    // Runs one file operation and returns its status, 0 for success and 1 for failure. The
    // selector must be written before the execute command, which acts on whatever is selected. The
    // codes used below are 0 open, 1 close, 2 read and 3 write.
    auto op = [&](uint64_t operation) {
        EXPECT_EQ(Set("FileOperationSelector", operation), GC_ERR_SUCCESS);
        EXPECT_EQ(Set("FileOperationExecute", 1), GC_ERR_SUCCESS);
        return Get("FileOperationStatus");
    };
    ASSERT_EQ(Set("FileSelector", file), GC_ERR_SUCCESS);
    ASSERT_EQ(Set("FileOpenMode", 1), GC_ERR_SUCCESS); // Write
    ASSERT_EQ(op(0), 0u) << "Open";
    std::vector<uint8_t> data(700);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    // The 700 bytes go out in two blocks, 512 at offset 0 and 188 at offset 512. For each block
    // the buffer, offset and length are set before the write operation, which uses all three.
    for (size_t offset = 0; offset < data.size(); offset += 512) {
        const size_t n = std::min<size_t>(512, data.size() - offset);
        size_t size = n;
        ASSERT_EQ(sim.gentl.GCWritePort(port, A("FileAccessBuffer"), data.data() + offset, &size),
                  GC_ERR_SUCCESS);
        ASSERT_EQ(Set("FileAccessOffset", offset), GC_ERR_SUCCESS);
        ASSERT_EQ(Set("FileAccessLength", n), GC_ERR_SUCCESS);
        ASSERT_EQ(op(3), 0u) << "Write";
        EXPECT_EQ(Get("FileOperationResult"), n);
    }
    ASSERT_EQ(op(1), 0u) << "Close";
    EXPECT_EQ(Get("FileSize"), 700u);
    ASSERT_EQ(Set("FileOpenMode", 0), GC_ERR_SUCCESS); // Read
    ASSERT_EQ(op(0), 0u);
    // Asks for 512 bytes where 700 - 512 = 188 are left; the short read succeeds and the result
    // register gives the real count.
    ASSERT_EQ(Set("FileAccessOffset", 512), GC_ERR_SUCCESS);
    ASSERT_EQ(Set("FileAccessLength", 512), GC_ERR_SUCCESS);
    ASSERT_EQ(op(2), 0u) << "Read";
    EXPECT_EQ(Get("FileOperationResult"), 188u) << "the last block is short";
    std::vector<uint8_t> back(188);
    size_t size = back.size();
    ASSERT_EQ(sim.gentl.GCReadPort(port, A("FileAccessBuffer"), back.data(), &size), GC_ERR_SUCCESS);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 512));
    ASSERT_EQ(Set("FileAccessOffset", 700), GC_ERR_SUCCESS);
    EXPECT_EQ(op(2), 1u) << "reading at the end fails";
    EXPECT_EQ(op(3), 1u) << "a file opened for reading refuses writes";
    ASSERT_EQ(op(1), 0u);
    // A null buffer with size 0 asks for the file's length alone, here through the control
    // interface and not the camera's registers.
    size = 0;
    ASSERT_EQ(sim.ctl.GetFile(kMakerCamera, int64_t(file), nullptr, &size), 0);
    EXPECT_EQ(size, 700u);
}

// DeviceReset: the connection drops, the camera is gone for a while and
// comes back with its power-up settings.
TEST_F(Registers, DeviceResetMakesTheCameraVanishAndReturn) {
    ASSERT_EQ(sim.ctl.SetCameraOption(kMakerCamera, "ResetVanishMs", "200"), 0);
    ASSERT_EQ(Set("Width", 640), GC_ERR_SUCCESS);
    EVENT_HANDLE ev = nullptr;
    // The event is registered before the reset, so that the loss has a queue to arrive in.
    ASSERT_EQ(sim.gentl.GCRegisterEvent(dev, EVENT_ERROR, &ev), GC_ERR_SUCCESS);
    ASSERT_EQ(Set("DeviceReset", 1), GC_ERR_SUCCESS);

    uint8_t data[600];
    size_t size = sizeof data;
    ASSERT_EQ(sim.gentl.EventGetData(ev, data, &size, 1000), GC_ERR_SUCCESS) << "the loss is reported";
    int32_t code = 0;
    size_t codeSize = 4;
    ASSERT_EQ(sim.gentl.EventGetDataInfo(ev, data, size, EVENT_DATA_ID, nullptr, &code, &codeSize),
              GC_ERR_SUCCESS);
    EXPECT_EQ(code, GC_ERR_ACCESS_DENIED);
    uint64_t v = 0;
    EXPECT_EQ(sim.ReadUInt(port, A("Width"), 4, v), GC_ERR_INVALID_HANDLE) << "the old connection is gone";

    IF_HANDLE parent = nullptr;
    // The device handle still answers this after the connection is lost, but the parent must be
    // fetched before DevClose ends the handle.
    ASSERT_EQ(sim.gentl.DevGetParentIF(dev, &parent), GC_ERR_SUCCESS);
    ASSERT_EQ(sim.gentl.DevClose(dev), GC_ERR_SUCCESS);
    bool8_t changed = false;
    ASSERT_EQ(sim.gentl.IFUpdateDeviceList(parent, &changed, 100), GC_ERR_SUCCESS);
    EXPECT_TRUE(changed);
    // This depends on time: the update above must run within the 200 ms for which the camera stays
    // away.
    EXPECT_TRUE(sim.gentl.DeviceIds(parent).empty()) << "a resetting camera does not answer discovery";
    DEV_HANDLE again = nullptr;
    // Polls for up to 100 x 20 ms, about 2 seconds, well beyond the 200 ms absence. The list
    // changes on an update, so each round refreshes it before the condition looks again. If the
    // camera stays away, the open below fails the test.
    for (int i = 0; i < 100 && sim.gentl.DeviceIds(parent).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sim.gentl.IFUpdateDeviceList(parent, &changed, 100);
    }
    ASSERT_EQ(sim.OpenDevice(parent, kMakerCamera, DEVICE_ACCESS_CONTROL, &again), GC_ERR_SUCCESS);
    // Get works through port, which still holds the handle of the lost connection until this
    // assignment.
    port = sim.Remote(again);
    EXPECT_EQ(Get("Width"), 1936u) << "back with its power-up settings";
}

} // namespace
} // namespace zktest
