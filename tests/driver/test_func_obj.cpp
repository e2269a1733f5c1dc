// Chain element bases, the device element's defaults and property creators,
// the tree utilities and typed values, the memory statistics and the buffer
// installation of the driver object.
#include "DriverTestSupport.h"

#include "driver/Buffer.h"
#include "driver/BufferInstallationScope.h"
#include "driver/CameraDeviceFuncObj.h"
#include "driver/EBuffer.h"
#include "driver/ImageLayout.h"
#include "driver/ProcHead.h"
#include "driver/PropertyValues.h"
#include "driver/TreeUtilities.h"

#include "EzkMatchers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace prop = zk::prop;
using drivertest::Child;
using drivertest::IsHidden;
using drivertest::Named;
using drivertest::RecordingStep;
using drivertest::TestDevice;
using drivertest::TestDriver;
using prop::Handle;

// A list of the root for tests that only need the store.
class StoreList : public ::testing::Test {
protected:
    void SetUp() override {
        list_ =
            prop::CreateList(prop::kRoot, ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // The store outlives the test, so the list is removed here. The check covers a SetUp that
    // failed before list_ was set and a test that removed the list itself.
    void TearDown() override {
        if (prop::Exists(list_))
            zkPropLib_RemoveComponent(list_, prop::kDriver);
    }
    Handle list_ = prop::kInvalid;
};

// ---- per-request data ---------------------------------------------------------------------

TEST(FuncObj, GetDataCreatesUpToTheRequestNumber) {
    // Request numbers start at 0, so asking for number 5 fills the slots 0 to 5: six objects.
    // liveData counts the objects that exist, which shows that a repeated call finds the stored
    // one instead of making another.
    RecordingStep step(nullptr, "Step");
    zk::CFuncObj::CFuncObjData* fifth = step.GetData(5);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(step.GetDataCount(), 6u);
    EXPECT_EQ(step.liveData, 6);
    EXPECT_EQ(step.GetData(5), fifth);
    EXPECT_EQ(step.liveData, 6) << "a second call creates none";
    EXPECT_EQ(step.GetData(2), step.GetData(2));
}

TEST(FuncObj, DefaultDataForMinusOneNothingForOtherNegatives) {
    // The object for -1 is kept apart from the numbered ones: GetDataCount stays at 0 while
    // liveData rises to 1.
    RecordingStep step(nullptr, "Step");
    zk::CFuncObj::CFuncObjData* defaults = step.GetData(-1);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(step.GetData(-1), defaults);
    EXPECT_EQ(step.GetData(-2), nullptr);
    EXPECT_EQ(step.GetDataCount(), 0u);
    EXPECT_EQ(step.liveData, 1);
}

TEST(FuncObj, ResizeDeletesTheHighestNumbersAndTheDestructorTheRest) {
    int live = 0;
    {
        RecordingStep step(nullptr, "Step");
        zk::PointerVectorResize(step, 6);
        zk::CFuncObj::CFuncObjData* first = step.GetData(0);
        // Shrinking from 6 to 2 deletes the numbers 2 to 5; pointers to the numbers 0 and 1 must
        // survive it.
        zk::PointerVectorResize(step, 2);
        EXPECT_EQ(step.GetDataCount(), 2u);
        EXPECT_EQ(step.liveData, 2);
        EXPECT_EQ(step.GetData(0), first) << "the lower numbers keep their data";
        step.GetData(-1);
        live = step.liveData;
        EXPECT_EQ(live, 3);
    }
}

TEST(FuncObj, ChainWalksWithoutNeighbours) {
    RecordingStep alone(nullptr, "Alone");
    EXPECT_EQ(alone.Prepare(nullptr), 0);
    EXPECT_EQ(alone.SetupRequestBuffer(nullptr), 0);
    EXPECT_EQ(alone.ExecuteTrial(nullptr), 0);
    EXPECT_EQ(alone.executed, 1) << "trial runs the ordinary execution";
    EXPECT_EQ(alone.GetChainIndex(), zk::CFuncObj::kNoChainIndex);
    EXPECT_TRUE(alone.IsReadyForRequests());
}

// The data vector is grown on request threads while the driver resizes it.
TEST(FuncObj, DataIsSafeUnderConcurrentUse) {
    RecordingStep step(nullptr, "Step");
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            // The numbers stay within 0 to 15 and the resizer below keeps at least 16 entries, so
            // it deletes none of the objects handed out here. A smaller size would let a reader's
            // pointer dangle.
            for (int i = 0; i < 2000; ++i)
                ASSERT_NE(step.GetData((i + t) % 16), nullptr);
        });
    std::thread resizer([&] {
        // The sizes cycle through 16 to 23, so the numbers from 16 up are created and deleted
        // again while the readers run.
        for (int i = 0; !stop.load(); ++i)
            zk::PointerVectorResize(step, static_cast<size_t>(16 + i % 8));
    });
    for (auto& r : readers)
        r.join();
    // The readers end by themselves after 2000 rounds. The resizer needs this flag, so it must be
    // set before the join below, which would otherwise wait for ever.
    stop = true;
    resizer.join();
    // This holds even if the resizer never ran a round, since the readers alone ask for number 15
    // and so grow the vector to 16. The next check would show a leaked or doubly deleted object as
    // a difference between the two counts.
    EXPECT_GE(step.GetDataCount(), 16u);
    EXPECT_EQ(step.liveData, static_cast<int>(step.GetDataCount()));
}

// ---- the device element ---------------------------------------------------------------------

TEST(DeviceFuncObj, DefaultAnswers) {
    zk::CDefaultDeviceFuncObj device(nullptr);
    EXPECT_EQ(device.GetName(), "Device");
    EXPECT_EQ(device.DeviceControl(4, nullptr, 0), 0);
    EXPECT_EQ(device.UpdateListVisibility(), 0);
    EXPECT_EQ(device.ReservedQuery(), 0);
    EXPECT_EQ(device.OnPropertyChanged(1), 0);
    // The defaults fall into two groups: control and notification calls succeed with 0, while the
    // acquisition handlers and the defective pixel transfers answer with a negative code, so a
    // device that supports them must override them.
    EXPECT_EQ(device.AcquisitionStartHandler(nullptr, nullptr, 0), -2127);
    EXPECT_EQ(device.AcquisitionStopHandler(nullptr, nullptr, 0), -2127);
    std::vector<int32_t> x, y;
    EXPECT_EQ(device.ReadDefectivePixelDataFromDevice(x, y), -2127);
    EXPECT_EQ(device.WriteDataDefectivePixelToDevice(x, y), -2127);
    EXPECT_FALSE(device.IsDefectivePixelDataSupported());
    EXPECT_FALSE(device.IsDefectivePixelCorrectionActive());
    uint32_t count = 0;
    EXPECT_EQ(device.GetDefectivePixelMaxCount(count), 0);
    EXPECT_EQ(count, 1024u);
    EXPECT_EQ(device.UpdateFirmware(), -2126);
    EXPECT_EQ(device.GetColorCorrectionCode(), 0x11000u);
    auto* data = dynamic_cast<zk::CDeviceFuncObj::CDeviceFuncData*>(device.GetData(0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->first.GetPixelFormat(), zk::ibpfMono8);
}

TEST_F(StoreList, TransferPixelFormatsBecomeChoicesOnce) {
    zk::CDefaultDeviceFuncObj device(nullptr);
    device.AddTransferPixelFormat(zk::ibpfMono16); // before the property exists
    uint32_t h = prop::kInvalid;
    device.CreatePixelFormatProperty(h, list_, 2);
    uint32_t again = prop::kInvalid;
    // The second call passes a fresh handle and another position, yet returns the first property
    // and leaves position 3 empty.
    EXPECT_EQ(device.CreatePixelFormatProperty(again, list_, 3), h);
    EXPECT_FALSE(prop::Exists(Child(list_, 3))) << "created once";
    EXPECT_EQ(prop::ReadText(h), "Auto");
    // Adding the same format twice must leave one choice. The element's own list then holds Mono16
    // and Mono8, because it remembered Mono16 from before the property existed.
    device.AddTransferPixelFormat(zk::ibpfMono8);
    device.AddTransferPixelFormat(zk::ibpfMono8);
    const auto table = prop::TranslationTable(h);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1], (std::pair<std::string, int64_t>{"Mono8", zk::ibpfMono8}));
    EXPECT_EQ(device.GetTransferPixelFormats().size(), 2u);
}

TEST_F(StoreList, TimeoutAndYesNoProperties) {
    uint32_t timeout = prop::kInvalid;
    zk::CDeviceFuncObj::CreateImageRequestTimeoutProperty(timeout, list_, 0);
    EXPECT_EQ(prop::Name(timeout), "ImageRequestTimeout_ms");
    // Negative indexes read the property's limits rather than its value: -1 the upper one, -2 the
    // lower one. With a lower limit of 0, the write of -1 further down is refused.
    EXPECT_EQ(prop::ReadInt(timeout, -1), 2147483647);
    EXPECT_EQ(prop::ReadInt(timeout, -2), 0);
    EXPECT_EQ(prop::ReadInt(timeout, -3), 1);
    EXPECT_EQ(prop::ReadText(timeout), "0 ms");
    EXPECT_EQ(prop::Query(timeout, ZKPROP_QUERY_REPRESENTATION).v.i32, 2);
    EXPECT_EQ(prop::Query(timeout, ZKPROP_QUERY_VISIBILITY).v.i32, 1);
    EXPECT_THROW(prop::WriteInt(timeout, -1), prop::Error);

    uint32_t yesNo = prop::kInvalid;
    zk::CDeviceFuncObj::CreateYesNoProperty(yesNo, list_, "KeepUserSets", 1, 1, "Keeps them");
    EXPECT_EQ(prop::ReadText(yesNo), "Yes");
    EXPECT_EQ(prop::Query(yesNo, ZKPROP_QUERY_VISIBILITY).v.i32, 2);
    EXPECT_EQ(prop::Query(yesNo, ZKPROP_QUERY_REPRESENTATION).v.i32, 3);
    EXPECT_EQ(drivertest::Doc(yesNo), "Keeps them");
}

// A device element that counts the reads of its digital inputs.
class InputsDevice : public zk::CDefaultDeviceFuncObj {
public:
    InputsDevice()
        : CDefaultDeviceFuncObj(nullptr) {}
    int32_t OnDigitalInputsRead(uint32_t component) override {
        ++reads;
        last = component;
        return 0;
    }
    int reads = 0;
    uint32_t last = 0;
};

TEST_F(StoreList, ReadCallbacksReachTheDerivedHandlerAndEndWithTheElement) {
    const Handle inputs = prop::CreateProperty(list_, "DigitalInputs", ZKPROP_KIND_INT32, 5 | 8192);
    {
        // The inner scope ends the element while the property lives on in list_, so the last read
        // of the test runs with the callback's owner gone.
        InputsDevice device;
        // The callback is a member of CDeviceFuncObj, so the element is passed as that base; the
        // virtual OnDigitalInputsRead then leads to the override in InputsDevice.
        const uint32_t registration = device.GetOrCreateCallbackHandle(
            static_cast<zk::CDeviceFuncObj*>(&device), device.ReadCallbackRegistration(),
            &zk::CDeviceFuncObj::DigitalInputsReadCallback);
        EXPECT_EQ(device.GetOrCreateCallbackHandle(static_cast<zk::CDeviceFuncObj*>(&device),
                                                   device.ReadCallbackRegistration(),
                                                   &zk::CDeviceFuncObj::DigitalInputsReadCallback),
                  registration)
            << "registered once";
        prop::Check(zkPropLib_AttachCallback(inputs, registration, prop::kDriver));
        prop::ReadInt(inputs);
        prop::ReadInt(inputs);
        EXPECT_EQ(device.reads, 2);
        EXPECT_EQ(device.last, inputs);
    }
    // The element unregistered its callback: reading calls nothing freed.
    EXPECT_EQ(prop::ReadInt(inputs), 0);
}

TEST(DeviceFuncObj, SwitchableListsShowTheirSecondEntry) {
    TestDevice device;
    TestDriver driver(device);
    const Handle list = prop::CreateList(driver.GetDriverHandle(), "Switchable");
    // Entry 0 is the switch and entry 1 the one it shows. The positions are given explicitly
    // because the roles depend on them, not on the names.
    const Handle toggle = prop::CreateProperty(list, "Enable", ZKPROP_KIND_INT32, 7, 1, "", 0);
    const Handle shown = prop::CreateProperty(list, "Value", ZKPROP_KIND_INT32, 7, 1, "", 1);
    driver.AddSwitchableList(list);
    EXPECT_EQ(driver.GetDeviceFuncObj()->UpdateListVisibility(), 0);
    EXPECT_TRUE(IsHidden(shown));
    prop::WriteInt(toggle, 1);
    driver.GetDeviceFuncObj()->UpdateListVisibility();
    EXPECT_FALSE(IsHidden(shown));
}

TEST(DeviceFuncObj, SettingsRoundTripThroughTheStore) {
    TestDevice device;
    TestDriver driver(device);
    zk::CDeviceFuncObj* element = driver.GetDeviceFuncObj();
    const Handle list = prop::CreateList(prop::kRoot, "Stored");
    const Handle value = prop::CreateProperty(list, "Value", ZKPROP_KIND_INT32);
    prop::WriteInt(value, 5);
    EXPECT_EQ(element->SaveSettings(list, "DeviceFuncObjTest", 0x1000, 1), 0);
    // Without this overwrite, a LoadSettings that did nothing would still pass the check for 5.
    prop::WriteInt(value, 9);
    EXPECT_EQ(element->LoadSettings(list, "DeviceFuncObjTest", 0x1000, 1), 0);
    EXPECT_EQ(prop::ReadInt(value), 5);
    // A setting that does not exist raises an exception instead of returning a code, so checking
    // the return value alone would not catch it.
    EXPECT_THROW(element->LoadSettings(list, "NoSuchSetting", 0x1000, 1), zk::Ezk);
}

TEST_F(StoreList, CameraElementReadsTheAutoControlModeOfTheSetting) {
    class Camera : public zk::CCameraDeviceFuncObj {
    public:
        Camera()
            : CCameraDeviceFuncObj(nullptr) {}
        int32_t Execute(zk::CProcHead*) override { return 0; }
        CFuncObjData* CreateData() override { return new CCameraDeviceData(); }
        uint32_t GetRawFormat(uint32_t) override { return zk::ibpfMono8; }
    } camera;
    const Handle mode = prop::CreateProperty(list_, "AutoControlMode", ZKPROP_KIND_INT32, 7, 1, "", 3);
    camera.SetAutoControlIndexes(2, 3, 4, 5);
    // Position 3 is the one filled in this list, but the handle passed names position 0. The
    // element therefore finds the mode through the list the handle belongs to, at one of the
    // indexes set above.
    EXPECT_FALSE(camera.IsDeviceAutoControlMode(Child(list_, 0)));
    prop::WriteInt(mode, 1);
    EXPECT_TRUE(camera.IsDeviceAutoControlMode(Child(list_, 0)));
    auto* data = dynamic_cast<zk::CCameraDeviceFuncObj::CCameraDeviceData*>(camera.GetData(0));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->integralTime_ms, 850.0);
    EXPECT_NE(camera.GetAutoGain(), nullptr);
}

// ---- tree utilities and typed values -----------------------------------------------------------

TEST_F(StoreList, TraverseVisitsTheStartFirstAndListsAfterTheirContents) {
    const Handle a = prop::CreateProperty(list_, "a", ZKPROP_KIND_INT32);
    const Handle sub = prop::CreateList(list_, "sub");
    const Handle b = prop::CreateProperty(sub, "b", ZKPROP_KIND_INT32);
    const Handle empty = prop::CreateList(list_, "empty");
    std::vector<Handle> seen;
    const zk::TraverseCallback record = [&](uint32_t* h, uint8_t, uint32_t) { seen.push_back(*h); };
    zk::TraverseList(list_, record, 0, 0);
    // The tree is list_ with a, sub and empty, and b inside sub. The start comes first; below it,
    // a list follows its contents, so sub comes after b and its children have been visited by the
    // time the callback sees it.
    EXPECT_EQ(seen, (std::vector<Handle>{list_, a, b, sub, empty}));
    seen.clear();
    zk::TraverseList(a, record, 0, 0);
    EXPECT_EQ(seen, std::vector<Handle>{a}) << "a property once";
    seen.clear();
    zk::TraverseList(empty, record, 0, 0);
    EXPECT_EQ(seen, std::vector<Handle>{empty}) << "an empty list once";
    seen.clear();
    zk::TraverseList(prop::kInvalid, record, 0, 0);
    EXPECT_TRUE(seen.empty());

    // The change covers sub itself and the property b below it; the sibling a lies outside that
    // subtree and keeps its flags.
    zk::ChangeTreeFlags(sub, 1, ZKPROP_FLAG_INVISIBLE);
    EXPECT_TRUE(IsHidden(sub) && IsHidden(b));
    EXPECT_FALSE(IsHidden(a));
}

TEST_F(StoreList, CopyListIntoParentNamesAndRegistersTheCopy) {
    const Handle source = prop::CreateList(list_, "Source");
    prop::WriteInt(prop::CreateProperty(source, "v", ZKPROP_KIND_INT32), 7);
    uint32_t named = prop::kInvalid, unnamed = prop::kInvalid;
    zk::CopyListIntoParent(list_, named, source, "Copy", 5);
    zk::CopyListIntoParent(list_, unnamed, source, "", 0xFFFF);
    EXPECT_EQ(named, Child(list_, 5));
    EXPECT_EQ(prop::Name(named), "Copy");
    EXPECT_EQ(prop::Name(unnamed), "Source");
    EXPECT_EQ(prop::ReadInt(Child(named, 0)), 7);
    // Source itself is an entry of list_, so the two copies make three.
    EXPECT_EQ(zk::GetListEntryCount(list_), 3);

    // A copy that cannot be registered is not left behind.
    const int32_t rootLists = zk::GetListEntryCount(prop::kRoot);
    uint32_t refused = prop::kInvalid;
    EXPECT_THROW(zk::CopyListIntoParent(list_, refused, source, "Again", 5), zk::Ezk) << "position taken";
    zktest::ExpectEzk<zk::EInvalidListID>(
        [&] { zk::CopyListIntoParent(prop::kInvalid, refused, source, "Nowhere", 0xFFFF); }, -2020,
        "Invalid list ID");
    EXPECT_EQ(zk::GetListEntryCount(list_), 3);
    // The root is counted in addition to list_, since a copy that was never registered there could
    // only turn up elsewhere.
    EXPECT_EQ(zk::GetListEntryCount(prop::kRoot), rootLists);
}

TEST_F(StoreList, PointerAndVectorValues) {
    const Handle pointer = prop::CreateProperty(list_, "p", ZKPROP_KIND_POINTER);
    int target = 0;
    EXPECT_EQ(zk::WritePointerProperty(pointer, &target), pointer);
    EXPECT_EQ(zk::ReadPointerProperty(pointer), &target);
    const Handle number = prop::CreateProperty(list_, "n", ZKPROP_KIND_INT32);
    EXPECT_THROW(zk::ReadPointerProperty(number), zk::EInvalidValueType) << "no pointer value there";

    const Handle texts = prop::CreateProperty(list_, "texts", ZKPROP_KIND_TEXT, 7 | 64);
    zk::WriteStringArrayProperty(texts, {"one", "two", "three"});
    EXPECT_EQ(prop::ValueCount(texts), 3);
    EXPECT_EQ(prop::ReadString(texts, 0), "one");
    EXPECT_EQ(prop::ReadString(texts, 2), "three");
    zk::WriteStringArrayProperty(texts, {});
    EXPECT_EQ(prop::ValueCount(texts), 0) << "an empty vector writes a count of 0";

    const Handle numbers = prop::CreateProperty(list_, "numbers", ZKPROP_KIND_INT64, 7 | 64);
    // 2^40 has its low 32 bits all zero, so a value cut to 32 bits would read back as 0; -3 checks
    // that the sign is kept.
    zk::WriteInt64ArrayProperty(numbers, {1, 1LL << 40, -3});
    EXPECT_EQ(prop::ValueCount(numbers), 3);
    EXPECT_EQ(prop::ReadInt64(numbers, 1), 1LL << 40);
    EXPECT_EQ(prop::ReadInt64(numbers, 2), -3);
}

// ---- memory statistics ------------------------------------------------------------------------

TEST_F(StoreList, MemoryStatisticsPublishTheActivePool) {
    // The manager is declared before the buffers a and b, so it is destroyed after them and its
    // pool still exists when they go.
    zk::CMemMGR manager(nullptr);
    EXPECT_FALSE(manager.UpdateStatistics()) << "no list yet";
    // The statistics are found by position. Position 3 is 64 bits wide because it receives a total
    // in bytes; position 4 receives a count.
    for (uint16_t i = 0; i < 5; ++i)
        prop::CreateProperty(list_, "Stat" + std::to_string(i),
                             i == 3 ? ZKPROP_KIND_INT64 : ZKPROP_KIND_INT32, 5, 1, "", i);
    manager.SetStatisticsHandle(zk::CMemMGR::kStatisticsList, list_);
    EXPECT_FALSE(manager.UpdateStatistics()) << "no active pool";
    manager.ConfigureMemBlockPool(4096, 4);
    manager.SetActivePool(zk::CMemMGR::TPool::MemBlock);
    std::unique_ptr<zk::CBuffer> a(manager.CreateBuffer(zk::CMemMGR::kMemBlockBuffer));
    std::unique_ptr<zk::CBuffer> b(manager.CreateBuffer(zk::CMemMGR::kMemBlockBuffer));
    a->EnsureCapacity(1000);
    b->EnsureCapacity(1000);
    // A request for 1000 bytes takes a whole block of 4096, so the two buffers account for 2 x
    // 4096 = 8192 bytes in two blocks.
    EXPECT_TRUE(manager.UpdateStatistics());
    EXPECT_EQ(prop::ReadInt64(Child(list_, 3)), 8192);
    EXPECT_EQ(prop::ReadInt(Child(list_, 4)), 2);
    b.reset();
    manager.UpdateStatistics();
    EXPECT_EQ(prop::ReadInt(Child(list_, 4)), 1);
    // A list without the components reports failure instead of throwing.
    zkPropLib_RemoveComponent(Child(list_, 4), prop::kDriver);
    EXPECT_FALSE(manager.UpdateStatistics());
}

// ---- buffer installation -----------------------------------------------------------------------

TEST(BufferInstallation, ANewBufferIsCountedAndReleasedByTheScope) {
    TestDevice device;
    TestDriver driver(device);
    zk::CImageLayout2D layout(zk::ibpfMono8);
    EXPECT_FALSE(driver.InstallLayoutBuffer(nullptr, zk::ibpfMono8, 4, 4, 0, 0, 0, 0, true));
    {
        // The scope's constructor installs a buffer and adds a user; its destructor takes the user
        // away again but leaves the buffer with the layout.
        zk::BufferInstallationScope scope(driver, layout, zk::ibpfMono16, 32, 8);
        ASSERT_NE(layout.GetBuffer(), nullptr);
        EXPECT_EQ(layout.GetBuffer()->GetUsers(), 1);
        // Mono16 takes 2 bytes per pixel: 32 x 8 x 2 = 512. The capacity may be larger than that,
        // hence the weaker check that follows.
        EXPECT_EQ(layout.GetDataSize(), 32u * 8u * 2u);
        EXPECT_GE(layout.GetBuffer()->GetCapacity(), layout.GetDataSize());
    }
    ASSERT_NE(layout.GetBuffer(), nullptr) << "the layout keeps its buffer";
    EXPECT_EQ(layout.GetBuffer()->GetUsers(), 0);
    // A buffer of a pool without an active pool is refused, not a null buffer.
    zk::CImageLayout2D other(zk::ibpfMono8);
    // The sixth argument is 1 here and 0 in the accepted installations. The exception must come
    // before anything is attached, so that the layout has no buffer afterwards.
    EXPECT_THROW(driver.InstallLayoutBuffer(&other, zk::ibpfMono8, 4, 4, 0, 1, 0, 0, true),
                 zk::ENoBufferAvailable);
    EXPECT_EQ(other.GetBuffer(), nullptr);
}

TEST(BufferInstallation, GeometryThatCannotBeAllocatedLeavesNoBuffer) {
    TestDevice device;
    TestDriver driver(device);
    zk::CImageLayout2D layout(zk::ibpfMono8);
    // 65536 x 65536 is 2^32 pixels, and at four bytes each 2^34 bytes, far beyond the 32-bit size
    // a layout accepts.
    EXPECT_THROW(driver.InstallLayoutBuffer(&layout, zk::ibpfRGBx888Packed, 65536, 65536, 0, 0, 0, 0, true),
                 zk::EImageLayout);
    EXPECT_EQ(layout.GetBuffer(), nullptr);
    // An existing buffer keeps its users when the new geometry is refused.
    driver.InstallLayoutBuffer(&layout, zk::ibpfMono8, 8, 8, 0, 0, 0, 0, false);
    EXPECT_THROW(driver.InstallLayoutBuffer(&layout, zk::ibpfRGBx888Packed, 65536, 65536, 0, 0, 0, 0, true),
                 zk::EImageLayout);
    ASSERT_NE(layout.GetBuffer(), nullptr);
    // The accepted installation passes false as its last argument and leaves no user. The refused
    // one passes true, so a user added before the size check would show up as 1 here.
    EXPECT_EQ(layout.GetBuffer()->GetUsers(), 0);
}

TEST(BufferInstallation, TheApplicationsBufferGoesToTheLastWritingStepOnlyOnce) {
    TestDevice device;
    TestDriver driver(device);
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    // The memory is static, so it outlives the request whose buffer object refers to it. A 16 x 16
    // image in Mono8 needs 256 of the 4096 bytes.
    static unsigned char memory[4096];
    request->GetCaptureLayout().AttachBuffer(new zk::CUserSuppliedBuffer(memory, sizeof(memory)));
    // One more writing step is announced, so the first installation below is not the last one.
    request->GetChainData().outputBufferSteps = 1;

    zk::CImageLayout2D first(zk::ibpfMono8), second(zk::ibpfMono8), third(zk::ibpfMono8);
    // InstallBuffer takes this pointer by reference and may redirect it, which is how a step
    // learns where to write; it is therefore set anew before each call. If it still names the
    // step's own layout, the step got a driver buffer; if it names the capture layout, the step
    // writes into the application's memory.
    zk::CImageLayout2D* out = &first;
    driver.InstallBuffer(request.get(), out, zk::ibpfMono8, 16, 16, 0, 0, 0, 0);
    EXPECT_EQ(out, &first) << "a step still follows: a driver buffer";
    EXPECT_EQ(dynamic_cast<zk::CUserSuppliedBuffer*>(first.GetBuffer()), nullptr);

    out = &second;
    driver.InstallBuffer(request.get(), out, zk::ibpfMono8, 16, 16, 0, 0, 0, 0);
    EXPECT_EQ(out, &request->GetCaptureLayout())
        << "the last writing step writes into the application's buffer";
    EXPECT_EQ(zk::align(*out->GetBuffer()), memory);

    // A further step in the same acquisition must not write into the memory
    // it reads: it gets a driver buffer.
    out = &third;
    driver.InstallBuffer(request.get(), out, zk::ibpfMono8, 16, 16, 0, 0, 0, 0);
    EXPECT_EQ(out, &third);
    ASSERT_NE(third.GetBuffer(), nullptr);
    EXPECT_NE(zk::align(*third.GetBuffer()), memory);

    // The next acquisition may install it again.
    request->SetRequestControlSettingHandles(Child(driver.GetBaseRequestCtrl(), 2), prop::kInvalid);
    prop::WriteString(Child(driver.GetBaseRequestCtrl(), 2), "Base");
    // ApplySetting begins the next acquisition of the request and so allows the installation
    // again. The request gets its setting handle and the setting's name first, as ApplySetting
    // works on that setting.
    request->ApplySetting();
    zk::CImageLayout2D fourth(zk::ibpfMono8);
    out = &fourth;
    driver.InstallBuffer(request.get(), out, zk::ibpfMono8, 16, 16, 0, 0, 0, 0);
    // outputBufferSteps is not set again, so the first installation of this acquisition already
    // counts as the last writing step.
    EXPECT_EQ(out, &request->GetCaptureLayout());
}

} // namespace
