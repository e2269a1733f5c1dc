// The six exports through the real store and the simulated producers, the way
// a host calls them.
#include "E2ESupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

#include "host/Device.h"

using testing::HasSubstr;

namespace e2etest {
namespace {

constexpr uint32_t kNotTouched = 0xA5A5A5A5u;

// ---- the library's interface -------------------------------------------------------

TEST(DriverLibrary, ExportsExactlyTheSixEntryPoints) {
    const std::set<std::string> expected{"DriverClose",    "DriverEnum", "DriverEnumClose",
                                         "DriverGetParam", "DriverInit", "DriverSetParam"};
    EXPECT_EQ(ExportedSymbols(DriverPath()), expected);
}

// ---- DriverInit before any enumeration ------------------------------------------------

TEST(DriverExportsWithoutEnumerator, InitWithANullOutPointerIsAnInvalidParameter) {
    EXPECT_EQ(Driver().Init(0x10000, nullptr), -2108);
}

TEST(DriverExportsWithoutEnumerator, InitBeforeDriverEnumFindsNoDevice) {
    uint32_t out = kNotTouched;
    EXPECT_EQ(Driver().Init(0x10000, &out), -2100);
    EXPECT_EQ(out, kNotTouched);
}

TEST(DriverExportsWithoutEnumerator, InUseBeforeDriverEnumIsNotInitialised) {
    Param in{zkhost::kParamTypeHandle, 0, 0x10000};
    Param out{};
    EXPECT_EQ(Driver().GetParam(0, 4, &in, sizeof in, &out, sizeof out), -2100);
    EXPECT_EQ(out.type, 5u);
    EXPECT_EQ(out.value, 0u);
}

TEST(DriverExportsWithoutEnumerator, EnumCloseTwiceReturnsZeroBothTimes) {
    EXPECT_EQ(Driver().EnumClose(), 0);
    EXPECT_EQ(Driver().EnumClose(), 0);
}

// ---- DriverGetParam and DriverSetParam ------------------------------------------------

struct GetParamCase {
    const char* fault;
    uint32_t param;
    bool withIn;
    uint32_t inType;
    size_t inSize;
    bool withOut;
    size_t outSize;
    int32_t status;
    uint32_t outType; // what the out record holds afterwards
    uint32_t outValue;
};

// Shown by its description when a case fails, not as raw bytes.
void PrintTo(const GetParamCase& c, std::ostream* os) {
    *os << c.fault;
}

class DriverGetParamTable : public testing::TestWithParam<GetParamCase> {};

TEST_P(DriverGetParamTable, AnswersOrRefuses) {
    const GetParamCase& c = GetParam();
    Param in{c.inType, 0, 0x10000};
    Param out{kNotTouched, kNotTouched, kNotTouched};
    EXPECT_EQ(Driver().GetParam(0, c.param, c.withIn ? &in : nullptr, c.inSize, c.withOut ? &out : nullptr,
                                c.outSize),
              c.status)
        << c.fault;
    EXPECT_EQ(out.type, c.outType) << c.fault;
    EXPECT_EQ(out.value, c.outValue) << c.fault;
}

constexpr size_t kRecord = sizeof(Param);

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverGetParamTable,
    testing::Values(
        GetParamCase{"param 0 answers constant true", 0, false, 0, 0, true, kRecord, 0, 5, 1},
        GetParamCase{"param 3 answers constant true", 3, false, 0, 0, true, kRecord, 0, 5, 1},
        GetParamCase{"param 0 with outSize 0 must not write", 0, false, 0, 0, true, 0, -2108, kNotTouched,
                     kNotTouched},
        GetParamCase{"param 0 with a null out record must not write", 0, false, 0, 0, false, kRecord, -2108,
                     kNotTouched, kNotTouched},
        GetParamCase{"param 3 with an out buffer shorter than a record is overrun", 3, false, 0, 0, true, 4,
                     -2108, kNotTouched, kNotTouched},
        GetParamCase{"param 4 with an input record of type 1 is refused after the answer is reset", 4, true,
                     1, kRecord, true, kRecord, -2108, 5, 0},
        GetParamCase{"param 4 without an input record", 4, false, 6, kRecord, true, kRecord, -2108,
                     kNotTouched, kNotTouched},
        GetParamCase{"param 4 with inSize 0", 4, true, 6, 0, true, kRecord, -2108, kNotTouched, kNotTouched},
        GetParamCase{"param 4 with a short input record is read past its end", 4, true, 6, 4, true, kRecord,
                     -2108, kNotTouched, kNotTouched},
        GetParamCase{"param 7 is not supported", 7, true, 6, kRecord, true, kRecord, -2120, kNotTouched,
                     kNotTouched}),
    [](const testing::TestParamInfo<GetParamCase>& info) { return "Case" + std::to_string(info.index); });

TEST(DriverSetParam, RefusesWhatItDoesNotKnow) {
    Param data{6, 0, 0x10000};
    EXPECT_EQ(Driver().SetParam(0, 7, &data, sizeof data), -2120) << "param 7 is not supported";
    EXPECT_EQ(Driver().SetParam(0, 7, nullptr, sizeof data), -2112) << "null data comes first";
    EXPECT_EQ(Driver().SetParam(0, 2, nullptr, sizeof data), -2112) << "null data comes first";
}

// ---- enumeration ---------------------------------------------------------------------

TEST_F(DriverTest, EnumerationPublishesTheDeviceListsBelowTheHostsList) {
    ClearLastError();
    const uint32_t count = Enumerate();
    ASSERT_GT(count, 0u) << ReadLastError().text;
    EXPECT_EQ(DeviceLists().size(), count);
    EXPECT_EQ(ReadLastError().code, 0) << "success leaves no error";
    // The library-wide lists stand below the list handed over as parameter 2.
    EXPECT_NE(prop::Find(top, "Callbacks", 1), prop::kInvalid);
    EXPECT_NE(prop::Find(top, "GenTL", 1), prop::kInvalid);
}

TEST_F(DriverTest, ASecondEnumerationRefreshesTheSameEnumerator) {
    const uint32_t first = Enumerate();
    const std::vector<Handle> lists = DeviceLists();
    EXPECT_EQ(Enumerate(), first);
    EXPECT_EQ(DeviceLists(), lists) << "a second enumerator would publish the devices again";
    size_t genTL = 0;
    for (const Handle child : prop::Children(top))
        genTL += prop::Name(child) == "GenTL" ? 1 : 0;
    EXPECT_EQ(genTL, 1u);
}

TEST_F(DriverTest, EnumCloseRemovesTheDevicesAndALaterEnumerationBringsThemBack) {
    const uint32_t count = Enumerate();
    EXPECT_EQ(Driver().EnumClose(), 0);
    EXPECT_TRUE(DeviceLists().empty());
    EXPECT_EQ(Driver().EnumClose(), 0);
    EXPECT_EQ(Enumerate(), count);
    EXPECT_EQ(DeviceLists().size(), count);
}

TEST_F(DriverTest, SetParamWithSizeZeroKeepsTheOldList) {
    Param data{6, 0, prop::kRoot};
    EXPECT_EQ(Driver().SetParam(0, 2, &data, 0), -2108);
    data.type = 5;
    EXPECT_EQ(Driver().SetParam(0, 2, &data, sizeof data), -2108) << "only a handle record is taken";
    ASSERT_GT(Enumerate(), 0u);
    EXPECT_NE(prop::Find(top, "Callbacks", 1), prop::kInvalid) << "the handle set before is still used";
}

TEST_F(DriverTest, AFailedStartUpIsRetriedByTheNextEnumeration) {
    // A host's own "GenTL" list whose position 3 is taken makes the
    // library-wide lists fail: their producer configuration goes there.
    const Handle genTL = prop::CreateList(top, "GenTL");
    const Handle blocker = prop::CreateProperty(genTL, "Blocker", ZKPROP_KIND_INT32, 7, 1, "", 3);
    ClearLastError();
    EXPECT_EQ(Enumerate(), 0u);
    EXPECT_NE(ReadLastError().code, 0) << "a failure must say why";
    prop::Remove(blocker);
    ClearLastError();
    EXPECT_GT(Enumerate(), 0u) << ReadLastError().text;
    const Handle configuration = At(genTL, 3);
    ASSERT_NE(configuration, prop::kInvalid) << "the start-up was not run again";
    EXPECT_EQ(prop::Name(configuration), "ProducersConfiguration");
}

// ---- opening and closing ---------------------------------------------------------------

TEST_F(DriverTest, InitWithAHandleThatNamesNoDeviceFindsNothing) {
    ASSERT_GT(Enumerate(), 0u);
    const Handle stranger = prop::CreateList(top, "NoSuchDevice");
    uint32_t out = kNotTouched;
    EXPECT_EQ(Driver().Init(stranger, &out), -2100);
    EXPECT_EQ(out, kNotTouched);
    uint32_t out2 = kNotTouched;
    EXPECT_LT(Driver().Init(prop::kInvalid, &out2), 0) << "a handle of nothing";
    EXPECT_EQ(out2, kNotTouched);
}

TEST_F(DriverTest, OpenReadTheTreeCallGetInstanceAndClose) {
    ASSERT_GT(Enumerate(), 0u);
    const Handle device = DeviceLists().front();
    const Handle data = Open(device);
    EXPECT_EQ(prop::Name(data), "DriverData");
    EXPECT_EQ(prop::Name(At(data, 0)), "ImagingSubsystem");
    EXPECT_EQ(prop::Name(At(data, 3)), "Methods");
    EXPECT_EQ(prop::Name(At(data, 4)), "Statistics");
    EXPECT_EQ(prop::Name(At(data, 5)), "System");
    EXPECT_EQ(prop::Name(At(data, 6)), "Info");
    const Handle getInstance = At(At(data, 3), 4);
    ASSERT_EQ(prop::Name(getInstance), "GetInstance@p");
    EXPECT_NE(prop::Call(getInstance).p, nullptr);
    // The top of the driver's tree is named like the device list.
    EXPECT_EQ(prop::Name(prop::Owner(data)), prop::Name(device));

    Param inUse{};
    ASSERT_EQ(InUse(device, inUse), 0);
    EXPECT_EQ(inUse.type, 5u);
    EXPECT_EQ(inUse.value, 1u);

    EXPECT_EQ(Close(data), 0);
    EXPECT_FALSE(prop::Exists(data)) << "the driver's lists go with it";
    ASSERT_EQ(InUse(device, inUse), 0);
    EXPECT_EQ(inUse.value, 0u);
}

Handle DeviceListNamed(const std::vector<Handle>& lists, const std::string& key) {
    for (const Handle h : lists)
        if (prop::Name(h) == key)
            return h;
    return prop::kInvalid;
}

TEST_F(DriverTest, AFailedOpenLeavesNothingBehindAndSaysWhy) {
    ASSERT_GT(Enumerate(), 0u);
    // An interface layout that no device function object serves.
    const Handle device = DeviceListNamed(DeviceLists(), "TX000001");
    ASSERT_NE(device, prop::kInvalid);
    const Handle layout = At(device, 11);
    ASSERT_EQ(prop::Name(layout), "InterfaceLayout");
    prop::AddTranslation(layout, "Unknown", 7);
    prop::WriteInt(layout, 7, 0, prop::kDriver);
    const size_t rootLists = prop::Children(prop::kRoot).size();

    uint32_t out = kNotTouched;
    ClearLastError();
    EXPECT_EQ(Driver().Init(device, &out), -2124);
    EXPECT_EQ(out, kNotTouched);
    const LastError error = ReadLastError();
    EXPECT_EQ(error.code, -2124);
    EXPECT_THAT(error.text, HasSubstr("Unsupported interface layout"));
    EXPECT_EQ(prop::Children(prop::kRoot).size(), rootLists) << "the driver's tree was left behind";
    Param inUse{};
    ASSERT_EQ(InUse(device, inUse), 0);
    EXPECT_EQ(inUse.value, 0u) << "a failed open keeps the device";

    prop::WriteInt(layout, 2, 0, prop::kDriver);
    EXPECT_NE(Open(device), prop::kInvalid) << "the device opens once its layout is served";
}

TEST_F(DriverTest, TwoDevicesOpenAtOnce) {
    ASSERT_GT(Enumerate(), 1u);
    const std::vector<Handle> devices = DeviceLists();
    const Handle first = Open(devices[0]);
    const Handle second = Open(devices[1]);
    EXPECT_NE(first, second);
    const Handle firstInstance = At(At(first, 3), 4);
    const Handle secondInstance = At(At(second, 3), 4);
    EXPECT_NE(prop::Call(firstInstance).p, prop::Call(secondInstance).p);
    EXPECT_EQ(Close(first), 0);
    EXPECT_TRUE(prop::Exists(second)) << "closing one leaves the other";
    EXPECT_NE(prop::Call(secondInstance).p, nullptr);
    EXPECT_EQ(Close(second), 0);
}

TEST_F(DriverTest, OpeningAnOpenDeviceAgainIsRefused) {
    ASSERT_GT(Enumerate(), 0u);
    const Handle device = DeviceLists().front();
    const Handle data = Open(device);
    uint32_t out = kNotTouched;
    EXPECT_EQ(Driver().Init(device, &out), -2140);
    EXPECT_EQ(out, kNotTouched);
    EXPECT_THAT(ReadLastError().text, HasSubstr("already in use"));
    // The first driver object is untouched and the device still in use.
    EXPECT_NE(prop::Call(At(At(data, 3), 4)).p, nullptr);
    Param inUse{};
    ASSERT_EQ(InUse(device, inUse), 0);
    EXPECT_EQ(inUse.value, 1u);
    EXPECT_EQ(Close(data), 0);
    EXPECT_EQ(Open(device) != prop::kInvalid, true) << "closed, it opens again";
}

TEST_F(DriverTest, CloseOfABogusOrClosedHandleDestroysNothing) {
    ASSERT_GT(Enumerate(), 0u);
    const Handle data = Open(DeviceLists().front());
    const Handle getInstance = At(At(data, 3), 4);
    for (const Handle bogus : {prop::kInvalid, Handle(0), top, DeviceLists().back()}) {
        EXPECT_LT(Driver().Close(bogus), 0) << std::hex << bogus;
        EXPECT_NE(prop::Call(getInstance).p, nullptr) << "the open driver object survives";
    }
    EXPECT_EQ(Close(data), 0);
    EXPECT_LT(Driver().Close(data), 0) << "closed already";
}

// A list laid out like a driver's, whose "GetInstance@p" answers what the
// test wants and counts its calls.
struct FakeDriverTree {
    struct Instance {
        void* answer;
        std::atomic<int> calls{0};
    };
    static int32_t Answer(const zkPropCallContext*, zkPropValue* params, int32_t, zkPropValue* result) {
        auto* instance = static_cast<Instance*>(params[0].v.p);
        instance->calls.fetch_add(1);
        result->v.p = instance->answer;
        return 0;
    }
    FakeDriverTree(Handle parent, void* answer) {
        instance.answer = answer;
        data = prop::CreateList(parent, "DriverData");
        const Handle methods = prop::CreateList(data, "Methods", 3, 3);
        prop::CreateMethod(methods, "GetInstance@p", &Answer, &instance, 4);
    }
    Instance instance;
    Handle data = prop::kInvalid;
};

// DriverClose called the method at the close position of any list it was
// given and reported success when that answered null.
TEST_F(DriverTest, CloseOfAForeignListCallsNothingAndIsAnInvalidHandle) {
    ASSERT_GT(Enumerate(), 0u);
    const Handle data = Open(DeviceLists().front());
    int notADriver = 7;
    struct Row {
        const char* fault;
        void* answer;
    } rows[] = {
        {"a null answer was taken for a closed driver", nullptr},
        {"a foreign address reached the driver set's lookup", &notADriver},
        {"the address of an open driver object was deleted through a foreign list",
         prop::Call(At(At(data, 3), 4)).p},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        FakeDriverTree tree(top, row.answer);
        ClearLastError();
        EXPECT_EQ(Driver().Close(tree.data), -2108);
        EXPECT_EQ(tree.instance.calls.load(), 0) << "nothing of a foreign list is called";
        EXPECT_EQ(ReadLastError().code, -2108);
        EXPECT_THAT(ReadLastError().text, HasSubstr("no driver instance this library opened"));
        prop::Remove(tree.data);
    }
    EXPECT_EQ(notADriver, 7);
    EXPECT_NE(prop::Call(At(At(data, 3), 4)).p, nullptr) << "the open driver object survives";
    EXPECT_EQ(Close(data), 0);
}

TEST_F(DriverTest, EnumCloseClosesTheDriverObjectsItsDevicesCarry) {
    ASSERT_GT(Enumerate(), 0u);
    const Handle data = Open(DeviceLists().front());
    EXPECT_EQ(Driver().EnumClose(), 0);
    EXPECT_FALSE(prop::Exists(data)) << "a driver object outlived its device";
    EXPECT_LT(Close(data), 0);
}

// ---- exports called from several threads ----------------------------------------------

// DriverEnumClose on one thread freed the device object that DriverInit was
// building a driver on (heap use after free). Six threads call every export
// at once; each status must be one the export documents, and afterwards the
// library enumerates, opens and closes as before.
TEST_F(DriverTest, SixThreadsCallingEveryExportAtOnceCrashNothing) {
    const uint32_t devices = Enumerate();
    ASSERT_GT(devices, 0u);
    constexpr int kRounds = 12;
    std::atomic<int> opens{0};
    std::atomic<bool> failed{false};
    auto expectIn = [&](int32_t status, std::initializer_list<int32_t> allowed, const char* what) {
        if (std::find(allowed.begin(), allowed.end(), status) == allowed.end()) {
            failed = true;
            ADD_FAILURE() << what << " returned " << status << ": " << ReadLastError().text;
        }
    };
    // The device lists as they stand; they come and go with the enumeration.
    auto someDevice = [&](int round) {
        std::vector<Handle> lists;
        for (Handle h = prop::FirstChild(top); h != prop::kInvalid; h = prop::NextSibling(h))
            if (zkhost::IsDeviceList(h))
                lists.push_back(h);
        return lists.empty() ? Handle(0x7FFF0000u) : lists[size_t(round) % lists.size()];
    };
    auto opener = [&](int offset) {
        for (int round = 0; round < kRounds; ++round) {
            uint32_t handle = kNotTouched;
            const int32_t status = Driver().Init(someDevice(round + offset), &handle);
            // Opened, no such device (yet or any more), a device list removed
            // meanwhile, the device open in the other opener, or a camera
            // whose default layout this build lacks (it never opens).
            expectIn(status, {0, -2100, -2021, -2140, -2127}, "DriverInit");
            if (status == 0) {
                ++opens;
                // Gone with a DriverEnumClose meanwhile: the invalid-handle error.
                expectIn(Driver().Close(handle), {0, -2108}, "DriverClose");
            } else if (handle != kNotTouched) {
                failed = true;
                ADD_FAILURE() << "a failed DriverInit wrote its out handle";
            }
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round)
            Driver().Enum(top);
    });
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round)
            expectIn(Driver().EnumClose(), {0}, "DriverEnumClose");
    });
    threads.emplace_back([&] { opener(0); });
    threads.emplace_back([&] { opener(1); });
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds * 4; ++round) {
            Param in{zkhost::kParamTypeHandle, 0, someDevice(round)}, out{};
            expectIn(Driver().GetParam(0, zkhost::kParamDeviceInUse, &in, sizeof in, &out, sizeof out),
                     {0, -2100, -2021}, "DriverGetParam");
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds * 4; ++round) {
            expectIn(Driver().Close(someDevice(round)), {-2108}, "DriverClose of a device list");
            expectIn(Driver().Close(prop::kInvalid), {-2108}, "DriverClose of the invalid handle");
        }
    });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(failed.load());
    // Whatever the interleaving left, the library works on.
    EXPECT_EQ(Driver().EnumClose(), 0);
    EXPECT_EQ(Enumerate(), devices);
    const Handle data = Open(DeviceLists().front());
    EXPECT_NE(prop::Call(At(At(data, 3), 4)).p, nullptr);
    EXPECT_EQ(Close(data), 0);
    RecordProperty("opens", opens.load());
}

} // namespace
} // namespace e2etest
