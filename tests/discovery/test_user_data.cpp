// User data in device memory: the table read at enumeration in both stored
// formats, damaged tables, editing, validation, passwords, and the table
// written back, through the real store and the maker's simulated X camera
// (family 0x10003, 512 bytes of user data).
#include "UserDataTestSupport.h"

#include "discovery/DeviceTorvane.h"

#include <algorithm>

namespace disctest {
namespace {

using zk::DeviceTorvane;

class UserData : public DiscoveryTest {
protected:
    UserData() {
        maker = &Sim(kMaker);
        folder.Link("zkGenTLProducer.cti", kMaker);
        SetSearchPath({folder.path()});
    }
    Handle EnumerateCamera() {
        if (!enumerator)
            Create();
        Enumerate();
        return DeviceList(kMakerCamera);
    }
    DeviceTorvane& Device() { return dynamic_cast<DeviceTorvane&>(*enumerator->FindDevice(kMakerCamera)); }
    void Store(const Bytes& table) { WriteMemory(*maker, kMakerCamera, kUserDataAddress, table); }
    Bytes Memory() { return ReadMemory(*maker, kMakerCamera, kUserDataAddress, kUserDataSize); }
    int32_t Consumed(Handle device) { return Int(UserDataList(device), DeviceTorvane::kMemoryConsumed); }
    int32_t CallMethod(Handle device, const std::string& name, std::vector<zkPropValue> args = {}) {
        return prop::CallInt(UserDataMethod(device, name), std::move(args));
    }
    int32_t Write(Handle device) {
        int32_t rc = 0;
        log = capture.Capture([&] { rc = CallMethod(device, "WriteUserDataToHardware@i"); });
        return rc;
    }
    int32_t Result(Handle device) { return Int(device, DeviceTorvane::kHWUpdateResult); }
    Handle Property(const ShownEntry& e, const char* name) { return prop::Find(e.list, name, 1); }
    // Re-enumerates with a new enumerator: what the device holds is read again.
    Handle Reenumerate() {
        Destroy();
        Create();
        return EnumerateCamera();
    }

    zksim::SimControlClient* maker = nullptr;
    ProducerFolder folder;
};

TEST_F(UserData, ANamedTableIsReadAtEnumerationWithoutPublishingPasswordsOrProtectedData) {
    const std::string secret = "s3cr3t-Pw";
    Bytes records = NamedRecord("Owner", "Line 4", 3);
    const Bytes writeProtected = NamedRecord("Calib", "k=1.5", 6, secret);
    const Bytes readProtected = NamedRecord("Key", "hidden text", 5, secret);
    records.insert(records.end(), writeProtected.begin(), writeProtected.end());
    records.insert(records.end(), readProtected.begin(), readProtected.end());
    Store(NamedTable(records));
    const Handle device = EnumerateCamera();
    const std::vector<ShownEntry> shown = ShownEntries(device);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].name, "Owner");
    EXPECT_EQ(shown[0].data, "Line 4");
    EXPECT_EQ(shown[0].access, 3);
    EXPECT_EQ(shown[1].data, "k=1.5");
    EXPECT_EQ(shown[1].access, 6);
    EXPECT_EQ(shown[2].name, "Key");
    EXPECT_EQ(shown[2].data, "") << "read-protected data is shown only after the password";
    for (const ShownEntry& e : shown) {
        EXPECT_EQ(e.validated, 1);
        EXPECT_EQ(e.password, "") << "a stored password is never loaded into Password";
    }
    EXPECT_TRUE(Hidden(Property(shown[0], "Password")));
    EXPECT_FALSE(Hidden(Property(shown[1], "Password")));
    // Validated, protected entries are read-only until the password is given.
    EXPECT_TRUE(Writable(Property(shown[0], "Data")));
    EXPECT_FALSE(Writable(Property(shown[1], "Data")));
    EXPECT_FALSE(Writable(Property(shown[0], "Access")));
    // 10 + (4 + N + D) per entry, + (1 + P) for the protected ones.
    EXPECT_EQ(Consumed(device),
              int32_t(10 + (4 + 5 + 6) + (4 + 5 + 5 + 1 + secret.size()) + (4 + 3 + 11 + 1 + secret.size())));
    EXPECT_EQ(Int(UserDataList(device), DeviceTorvane::kMemoryAvailable), 512);
    EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST_F(UserData, AShortTableNamesItsRecordsByPositionCountingEmptyOnes) {
    const Bytes records = {0, 3, 'a', 'b', 'c', 2, 'x', 0};
    Store(ShortTable(records));
    const std::vector<ShownEntry> shown = ShownEntries(EnumerateCamera());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].name, "Entry1");
    EXPECT_EQ(shown[0].data, "abc");
    EXPECT_EQ(shown[0].access, 3);
    EXPECT_EQ(shown[1].name, "Entry2");
    EXPECT_EQ(shown[1].data, "x") << "a text ends at its first zero byte";
}

struct DamagedTable {
    const char* fault;
    Bytes table;
    size_t entries; // entries still read
};

std::vector<DamagedTable> DamagedTables() {
    const Bytes good = NamedRecord("A", "1", 3);
    Bytes badCrc = NamedTable(good);
    badCrc[8] ^= 0x01;
    Bytes shortBadSum = ShortTable({3, 'a', 'b', 'c'});
    shortBadSum[6] ^= 0x10;
    Bytes shortPastEnd = ShortTable({3, 'a', 'b', 'c'});
    shortPastEnd[4] = 0xF9; // L = 505: with the header one byte more than the 512 read
    shortPastEnd[5] = 0x01;
    // A record claims more bytes than L holds: the checksum is right for L.
    Bytes runningPast = NamedRecord("Name", "data", 3);
    runningPast[0] = 200;
    Bytes trailing = good;
    trailing.push_back(0); // N = 0
    trailing.push_back(0); // D = 0 (low)
    trailing.push_back(0); // D = 0 (high)
    trailing.push_back(0); // A = 0 ends the table
    const Bytes after = NamedRecord("B", "2", 3);
    trailing.insert(trailing.end(), after.begin(), after.end());
    Bytes emptyRecord = {0, 0, 0, 3}; // N = 0, D = 0, A = 3: no entry, the walk goes on
    emptyRecord.insert(emptyRecord.end(), good.begin(), good.end());
    Bytes shortPastRecord = ShortTable({5, 'a', 'b'}, kUserDataSize);
    return {
        {"a named table with a wrong CRC", badCrc, 0},
        {"a short table with a wrong byte sum", shortBadSum, 0},
        {"a short table whose L runs past the bytes read", shortPastEnd, 0},
        {"a named table whose L runs past the bytes read", NamedTable(good, kUserDataSize, 600), 0},
        {"a named record running past L",
         NamedTable(runningPast, kUserDataSize, uint32_t(runningPast.size())), 0},
        {"a short record running past L", shortPastRecord, 0},
        {"an unknown magic", Bytes(kUserDataSize, 0x5A), 0},
        {"A = 0 with bytes left ends the table", NamedTable(trailing), 1},
        {"N = 0 and D = 0 with A set adds nothing but goes on", NamedTable(emptyRecord), 1},
    };
}

TEST_F(UserData, DamagedTablesAreRefusedWithoutReadingPastThem) {
    for (const DamagedTable& row : DamagedTables()) {
        SCOPED_TRACE(row.fault);
        if (enumerator)
            Destroy();
        Store(row.table);
        Create();
        const Handle device = EnumerateCamera();
        const std::vector<ShownEntry> shown = ShownEntries(device);
        EXPECT_EQ(shown.size(), row.entries);
        if (row.entries == 0) {
            EXPECT_EQ(Consumed(device), 10);
        }
        EXPECT_EQ(Memory(), row.table) << "reading changes nothing";
    }
}

TEST_F(UserData, EditsAreWrittenAsANamedTableAndSurviveReenumeration) {
    Store(ShortTable({4, 'o', 'l', 'd', '1'}));
    Handle device = EnumerateCamera();
    ASSERT_EQ(ShownEntries(device).size(), 1u);
    prop::WriteString(Property(ShownEntries(device)[0], "Data"), "new1");
    ASSERT_EQ(CallMethod(device, "CreateUserDataEntry@i"), 0);
    std::vector<ShownEntry> shown = ShownEntries(device);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].validated, 0);
    EXPECT_TRUE(Writable(Property(shown[1], "Access")));
    prop::WriteString(Property(shown[1], "Name"), "Site");
    prop::WriteString(Property(shown[1], "Data"), "Hall B");
    prop::WriteString(Property(shown[1], "Access"), "Write with password");
    prop::WriteString(Property(shown[1], "Password"), "pw");

    ASSERT_EQ(Write(device), 0);
    EXPECT_EQ(Result(device), 11);
    Bytes records = NamedRecord("Entry0", "new1", 3);
    const Bytes second = NamedRecord("Site", "Hall B", 6, "pw");
    records.insert(records.end(), second.begin(), second.end());
    EXPECT_EQ(Memory(), NamedTable(records)) << "format 2, exactly 512 bytes, CRC over 500";
    shown = ShownEntries(device);
    EXPECT_EQ(shown[1].validated, 1);
    EXPECT_FALSE(Writable(Property(shown[1], "Access"))) << "a written entry's access is fixed";

    device = Reenumerate();
    shown = ShownEntries(device);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].name, "Entry0");
    EXPECT_EQ(shown[0].data, "new1");
    EXPECT_EQ(shown[1].name, "Site");
    EXPECT_EQ(shown[1].data, "Hall B");
    EXPECT_EQ(shown[1].access, 6);
    EXPECT_EQ(shown[1].password, "");
    // Written again unchanged, the table keeps the stored password.
    prop::WriteString(Property(shown[1], "Password"), "pw");
    ASSERT_EQ(Write(device), 0);
    EXPECT_EQ(Memory(), NamedTable(records));
}

TEST_F(UserData, FiveHundredBytesFitAndOneMoreIsRefusedWithoutAWrite) {
    Store(NamedTable({}));
    const Handle device = EnumerateCamera();
    ASSERT_EQ(CallMethod(device, "CreateUserDataEntry@i"), 0);
    const ShownEntry e = ShownEntries(device)[0];
    prop::WriteString(Property(e, "Name"), "N");
    prop::WriteString(Property(e, "Data"), std::string(500 - 4 - 1, 'd'));
    ASSERT_EQ(Write(device), 0) << "an entry needing exactly the 500 bytes is written";
    EXPECT_EQ(Memory(), NamedTable(NamedRecord("N", std::string(495, 'd'), 3)));

    ASSERT_EQ(CallMethod(device, "CreateUserDataEntry@i"), 0);
    const ShownEntry more = ShownEntries(device)[1];
    prop::WriteString(Property(more, "Name"), "M");
    const Bytes before = Memory();
    EXPECT_EQ(Write(device), -2108) << "too long is an error, not success";
    EXPECT_EQ(Result(device), 9);
    EXPECT_EQ(Memory(), before);
    EXPECT_EQ(ShownEntries(device)[1].validated, 0) << "nothing was written, nothing is validated";
    EXPECT_NE(log.find("does not fit in the memory"), std::string::npos);

    // A later success replaces the old failure.
    prop::WriteString(Property(ShownEntries(device)[0], "Data"), "short");
    ASSERT_EQ(Write(device), 0);
    EXPECT_EQ(Result(device), 11);
}

TEST_F(UserData, TextsStartingWithAnExclamationMarkAreRefused) {
    Store(NamedTable(NamedRecord("Name", "Data", 3)));
    const Handle device = EnumerateCamera();
    const ShownEntry e = ShownEntries(device)[0];
    const struct {
        const char* value;
        int32_t status;
    } rows[] = {{"!bad", -2038}, {"fine!", 0}, {"", 0}, {"!", -2038}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        prop::WriteString(Property(e, "Data"), "before");
        std::string lines =
            capture.Capture([&] { EXPECT_EQ(TryWriteText(Property(e, "Data"), row.value), row.status); });
        EXPECT_EQ(prop::ReadString(Property(e, "Data")), row.status == 0 ? std::string(row.value) : "before");
        if (row.status != 0) {
            EXPECT_NE(lines.find("not allowed to start with any of these characters: !"), std::string::npos);
        }
    }
    EXPECT_EQ(TryWriteText(Property(e, "Name"), "!name"), -2038);
}

TEST_F(UserData, ProtectedEntriesOpenOnlyWithTheirPasswordAndKeepTheirData) {
    const std::string secret = "open-sesame";
    Bytes records = NamedRecord("Key", "hidden text", 7, secret);
    const Bytes other = NamedRecord("Plain", "p", 3);
    records.insert(records.end(), other.begin(), other.end());
    Store(NamedTable(records));
    const Handle device = EnumerateCamera();
    ShownEntry e = ShownEntries(device)[0];
    EXPECT_EQ(e.data, "");
    EXPECT_FALSE(Writable(Property(e, "Data")));

    // Written back before the password was given, the hidden data is kept.
    ASSERT_EQ(Write(device), 0);
    EXPECT_EQ(Memory(), NamedTable(records));

    prop::WriteString(Property(e, "Password"), "wrong");
    EXPECT_EQ(ShownEntries(device)[0].data, "");
    EXPECT_EQ(CallMethod(device, "DeleteUserDataEntry@ii", {prop::Int(0)}), -2038);
    EXPECT_EQ(ShownEntries(device).size(), 2u);

    prop::WriteString(Property(e, "Password"), secret);
    e = ShownEntries(device)[0];
    EXPECT_EQ(e.data, "hidden text");
    EXPECT_TRUE(Writable(Property(e, "Data")));
    EXPECT_EQ(CallMethod(device, "DeleteUserDataEntry@ii", {prop::Int(0)}), 0);
    ASSERT_EQ(ShownEntries(device).size(), 1u);
    EXPECT_EQ(ShownEntries(device)[0].name, "Plain");
    EXPECT_EQ(Consumed(device), 10 + 4 + 5 + 1);
    EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST_F(UserData, DeleteChecksItsIndex) {
    Store(NamedTable(NamedRecord("A", "1", 3)));
    const Handle device = EnumerateCamera();
    for (const int32_t index : {-1, 1, 1000}) {
        SCOPED_TRACE(index);
        std::string lines;
        lines = capture.Capture(
            [&] { EXPECT_EQ(CallMethod(device, "DeleteUserDataEntry@ii", {prop::Int(index)}), -2014); });
        EXPECT_NE(lines.find("zk::DeviceBase::DeleteUserDataEntry"), std::string::npos);
        EXPECT_NE(lines.find("Invalid user data entry index(" + std::to_string(index) + ")"),
                  std::string::npos);
    }
    EXPECT_EQ(ShownEntries(device).size(), 1u);
}

TEST_F(UserData, ADeviceThatIsNotPresentGetsResultTenAndNoWrite) {
    Store(NamedTable(NamedRecord("A", "1", 3)));
    const Handle device = EnumerateCamera();
    prop::WriteString(Property(ShownEntries(device)[0], "Data"), "2");
    maker->Call(maker->Unplug, kMakerCamera);
    Enumerate();
    ASSERT_EQ(Int(device, DeviceTorvane::kState), 0);
    const Bytes before = Memory();
    EXPECT_EQ(Write(device), -2122);
    EXPECT_EQ(Result(device), 10);
    EXPECT_EQ(Memory(), before);
}

TEST_F(UserData, OldFirmwareHasNoUserDataMemoryAndNothingIsRead) {
    maker->Call(maker->SetCameraOption, kMakerCamera, "ManufacturerInfo", "FW=1.0.0.0;RT7X1936");
    Store(NamedTable(NamedRecord("A", "1", 3)));
    const Handle device = EnumerateCamera();
    EXPECT_TRUE(ShownEntries(device).empty());
    EXPECT_EQ(maker->CallLog().find(", 0x10800f0, "), std::string::npos)
        << "a memory size of 0 reads nothing";
    EXPECT_EQ(CallMethod(device, "CreateUserDataEntry@i"), -2127);
    EXPECT_EQ(Write(device), -2127);
    EXPECT_EQ(Consumed(device), 10);
}

TEST_F(UserData, AFailedDeviceWriteIsReportedAndValidatesNothing) {
    Store(NamedTable({}));
    const Handle device = EnumerateCamera();
    ASSERT_EQ(CallMethod(device, "CreateUserDataEntry@i"), 0);
    prop::WriteString(Property(ShownEntries(device)[0], "Name"), "X");
    // The camera refuses writes to its table while the section is locked.
    maker->Call(maker->SetCameraOption, kMakerCamera, "SectionUnlockWord", "0x5EC7104C");
    const Bytes before = Memory();
    EXPECT_EQ(Write(device), -2122);
    EXPECT_EQ(Result(device), 10);
    EXPECT_EQ(Memory(), before);
    EXPECT_EQ(ShownEntries(device)[0].validated, 0);
    EXPECT_TRUE(Writable(Property(ShownEntries(device)[0], "Access")));
    EXPECT_NE(log.find("Failed to write 512 bytes of user data to device"), std::string::npos);
}

} // namespace
} // namespace disctest
