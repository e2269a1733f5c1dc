// User data of the maker's X camera through the exports: the table stored in
// the camera shows in "UserData/Entries", edits written with
// "WriteUserDataToHardware@i" survive closing and re-enumerating, also while
// a driver object holds the device, and a failed write says so.
#include "E2ESupport.h"

#include "simproducer/SimControlClient.h"

#include <cstring>

namespace e2etest {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kCamera = "TX000001";
// Where the camera keeps its user data table. Store() and Stored() reach it directly through the
// simulator, without the driver.
constexpr uint64_t kTableAddress = 0x010800F0;
constexpr size_t kTableSize = 512;

// CRC-32 (ISO-HDLC), bit by bit.
uint32_t Crc32(const uint8_t* p, size_t n) {
    // Starts with all ones, shifts right with the reflected polynomial and inverts at the end. The
    // nine characters "123456789" give the well-known check value 0xCBF43926.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void Put(Bytes& b, uint32_t v, int width) {
    // Least significant byte first, unlike the big-endian LUT registers: the length 6 in 2 bytes
    // is 06 00.
    for (int i = 0; i < width; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A named table of (name, data, access 3) records, 512 bytes.
Bytes Table(const std::vector<std::pair<std::string, std::string>>& entries) {
    Bytes body;
    for (const auto& [name, data] : entries) {
        body.push_back(uint8_t(name.size()));
        body.insert(body.end(), name.begin(), name.end());
        Put(body, uint32_t(data.size()), 2);
        body.insert(body.end(), data.begin(), data.end());
        body.push_back(3);
    }
    // Pads with zeros to 500 bytes, which with the 12 header bytes makes 512. The records must fit
    // in those 500, because resize() would cut off the rest.
    body.resize(kTableSize - 12, 0);
    Bytes t;
    Put(t, 0x029A0002u, 4);
    Put(t, uint32_t(body.size()), 4);
    // The checksum covers the padding too, so it has to be computed after the resize.
    Put(t, Crc32(body.data(), body.size()), 4);
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

// Store() fills the camera before Enumerate(), which lets the driver read the table. Tests then
// edit the entries as properties, send them with WriteToDevice() and compare the camera's bytes
// from Stored() with a table built by Table().
class UserDataE2E : public DriverTest {
protected:
    UserDataE2E() { sim.Call(sim.Reset); }
    ~UserDataE2E() override { sim.Reset(); }

    // Searches the device lists by name; handles are looked up again after each enumeration.
    Handle Camera() {
        for (const Handle h : DeviceLists())
            if (prop::Name(h) == kCamera)
                return h;
        return prop::kInvalid;
    }
    Handle UserData(Handle device) { return prop::Find(device, "UserData", 1); }
    // Returns the entries in list order, which is the order of the records in the table; the tests
    // pick entries by that position.
    std::vector<std::pair<std::string, std::string>> Entries(Handle device) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const Handle e : prop::Children(prop::Find(UserData(device), "Entries", 1)))
            out.emplace_back(prop::ReadString(prop::Find(e, "Name", 1)),
                             prop::ReadString(prop::Find(e, "Data", 1)));
        return out;
    }
    int32_t WriteToDevice(Handle device) {
        return prop::CallInt(prop::Find(UserData(device), "WriteUserDataToHardware@i", 1));
    }
    Bytes Stored() {
        Bytes b(kTableSize);
        sim.Call(sim.ReadRegister, kCamera, kTableAddress, static_cast<void*>(b.data()), b.size());
        return b;
    }
    void Store(const Bytes& b) {
        sim.Call(sim.WriteRegister, kCamera, kTableAddress, static_cast<const void*>(b.data()), b.size());
    }
    std::string UpdateResult(Handle device) { return prop::ReadText(At(device, 20)); }

    zksim::SimControlClient sim{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
};

TEST_F(UserDataE2E, StoredEntriesShowAndEditsSurviveReenumeration) {
    Store(Table({{"Owner", "Line 4"}, {"Site", "Hall A"}}));
    ASSERT_GE(Enumerate(), 1u);
    Handle device = Camera();
    ASSERT_NE(device, prop::kInvalid);
    using E = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Entries(device), (E{{"Owner", "Line 4"}, {"Site", "Hall A"}}));

    // Index 1 is "Site", the second record stored above.
    const Handle site = prop::Children(prop::Find(UserData(device), "Entries", 1))[1];
    prop::WriteString(prop::Find(site, "Data", 1), "Hall B");
    ASSERT_EQ(prop::CallInt(prop::Find(UserData(device), "CreateUserDataEntry@i", 1)), 0);
    // The children are fetched again, because the list has grown; the new entry comes last, at
    // index 2.
    const Handle added = prop::Children(prop::Find(UserData(device), "Entries", 1))[2];
    prop::WriteString(prop::Find(added, "Name", 1), "Shift");
    prop::WriteString(prop::Find(added, "Data", 1), "night");
    ASSERT_EQ(WriteToDevice(device), 0);
    EXPECT_EQ(UpdateResult(device), "Successfully set user data.");
    // Compares all 512 bytes, so header, checksum and padding must be right as well as the
    // records.
    EXPECT_EQ(Stored(), Table({{"Owner", "Line 4"}, {"Site", "Hall B"}, {"Shift", "night"}}));

    // Closing makes the driver drop what it knows, so the entries seen next must have been read
    // from the camera.
    ASSERT_EQ(Driver().EnumClose(), 0);
    ASSERT_GE(Enumerate(), 1u);
    device = Camera();
    EXPECT_EQ(Entries(device), (E{{"Owner", "Line 4"}, {"Site", "Hall B"}, {"Shift", "night"}}));
}

TEST_F(UserDataE2E, AWriteWhileADriverHoldsTheDeviceGoesThroughItsConnection) {
    Store(Table({{"Owner", "Line 4"}}));
    ASSERT_GE(Enumerate(), 1u);
    const Handle device = Camera();
    // The layout has to be chosen before the device is opened.
    prop::WriteString(At(device, 11), "GenICam"); // "InterfaceLayout"
    Open(device);
    const Handle owner = prop::Children(prop::Find(UserData(device), "Entries", 1))[0];
    prop::WriteString(prop::Find(owner, "Data", 1), "Line 5");
    ASSERT_EQ(WriteToDevice(device), 0);
    EXPECT_EQ(Stored(), Table({{"Owner", "Line 5"}}));
}

TEST_F(UserDataE2E, AFailedWriteSaysSoAndLeavesTheDeviceAsItWas) {
    Store(Table({{"Owner", "Line 4"}}));
    ASSERT_GE(Enumerate(), 1u);
    const Handle device = Camera();
    const Handle owner = prop::Children(prop::Find(UserData(device), "Entries", 1))[0];
    prop::WriteString(prop::Find(owner, "Data", 1), "Line 5");
    // The camera keeps its section locked: no unlock is configured here.
    sim.Call(sim.SetCameraOption, kCamera, "SectionUnlockWord", "0x5EC7104C");
    EXPECT_EQ(WriteToDevice(device), -2122);
    EXPECT_EQ(UpdateResult(device), "Write error in set user data.");
    // The camera keeps the complete old table; a half-written one would no longer match its
    // checksum.
    EXPECT_EQ(Stored(), Table({{"Owner", "Line 4"}}));
    EXPECT_EQ(prop::ReadInt(prop::Find(owner, "ValidatedEntry", 1)), 1)
        << "read from the device, still valid";
}

} // namespace
} // namespace e2etest
