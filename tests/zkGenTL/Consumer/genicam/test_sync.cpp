// Both directions: property writes reach the device once and only when they
// change something; refused writes show the device's value again; device
// changes reach the next read; flags, limits and tables follow the node.
#include "GenApiTestSupport.h"
#include "GenICamTestSupport.h"
#include "foundation/PropertyAccess.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace prop = zk::prop;
namespace addr = zkgenicamtest::addr;
using zkgenicamtest::FixtureCamera;
using zkgenicamtest::TestList;

// A feature tree over a fake register port. A test acts on one side, the store's property or the
// port's memory, and checks the other; the adapter's nodes and their caches lie between them.
class Sync : public ::testing::Test {
protected:
    Sync()
        : camera_(log_.writer()) {
        method_ = zkgenicamtest::CreateChangedMethod(list_.handle(), *camera_.adapter);
        camera_.adapter->CreateFeatureTree(list_.handle(), method_, false, {});
        // Forgets the accesses made while the tree was created, so each test counts only its own.
        camera_.port.ResetWrites();
    }
    uint32_t Find(const std::string& name) const { return prop::Find(list_.handle(), name); }
    // Looks into the port's memory past the nodes, so a stale cache cannot hide a write that never
    // arrived.
    uint64_t Register(int64_t address) const { return camera_.port.PeekUnsigned(address, 4, false); }
    // The status of an application's write and the store's last-error text.
    template <class F>
    std::pair<int32_t, std::string> Status(F&& write) {
        // The store reports a refused write as an exception; turning it into a pair lets a test
        // compare the code and the text. A write without an exception counts as status 0 with an
        // empty text.
        try {
            write();
            return {0, ""};
        } catch (const prop::Error& e) {
            return {e.code(), e.what()};
        }
    }

    // Must stay ahead of camera_, which is constructed with this log's writer and is destroyed
    // before it.
    zkgenicamtest::LogCapture log_;
    TestList list_;
    FixtureCamera camera_;
    uint32_t method_ = prop::kInvalid;
};

TEST_F(Sync, AWriteReachesTheRegisterOnceAndAnUnchangedOneNotAtAll) {
    const uint32_t width = Find("Width");
    prop::WriteInt64(width, 800);
    EXPECT_EQ(Register(addr::kWidth), 800u);
    EXPECT_EQ(camera_.port.WritesAt(addr::kWidth), 1u);

    // Clears the counts of the first write, so that the two writes below have to leave them at
    // zero.
    camera_.port.ResetWrites();
    prop::WriteInt64(width, 800);
    // The text form of the same number has to compare equal too, not only the integer.
    prop::WriteString(width, "800");
    EXPECT_EQ(camera_.port.WriteCount(), 0u) << "the node already holds 800";
    EXPECT_EQ(camera_.port.ReadCount(), 0u) << "the comparison uses the node's cache";
    EXPECT_EQ(prop::ReadInt64(width), 800);
}

TEST_F(Sync, EveryValueTypeIsCarriedIntoItsNode) {
    prop::WriteString(Find("PixelFormat"), "Mono16");
    // The register receives the entry's numeric value, not its name or its position in the table.
    EXPECT_EQ(Register(addr::kPixelFormat), 0x01100007u);
    prop::WriteInt(Find("ReverseX"), 1);
    EXPECT_EQ(Register(addr::kReverseX), 1u);
    prop::WriteString(Find("DeviceUserID"), "cam 7");
    // Zero-filled and as long as the part that is read back, so the comparison as a C string ends
    // after the text.
    char id[16] = {};
    camera_.port.Peek(addr::kUserID, id, sizeof id);
    EXPECT_STREQ(id, "cam 7");
    // A valid step for this node: its increment is 0.5, so 2.5 lies three steps above the initial
    // 1.0.
    prop::WriteDouble(Find("Gain"), 2.5);
    EXPECT_DOUBLE_EQ(camera_.PeekDouble(addr::kGain), 2.5);
    // The adapter keeps the last gain for itself as well; exposure time has a counterpart, checked
    // in the next test.
    EXPECT_DOUBLE_EQ(camera_.adapter->GetLastGain(), 2.5);
}

TEST_F(Sync, ATimeInSecondsCanBeChangedInSmallSteps) {
    const uint32_t exposure = Find("ExposureTime");
    // Exposure is held in seconds, so real changes are tiny numbers. A fixed tolerance meant for
    // values around 1 would take them for no change.
    prop::WriteDouble(exposure, 0.0105);
    EXPECT_DOUBLE_EQ(camera_.PeekDouble(addr::kExposure), 0.0105) << "a step of 0.5 ms";
    prop::WriteDouble(exposure, 0.0001);
    EXPECT_DOUBLE_EQ(camera_.PeekDouble(addr::kExposure), 0.0001);
    // The step is 0.0000005, the smallest in this test; a tolerance of even one millionth would
    // swallow it.
    prop::WriteDouble(exposure, 0.0001005);
    EXPECT_DOUBLE_EQ(camera_.PeekDouble(addr::kExposure), 0.0001005) << "half a microsecond";
    EXPECT_DOUBLE_EQ(camera_.adapter->GetLastExposureTime(), 0.0001005);

    camera_.port.ResetWrites();
    // The other side of the rule: small steps count, but the same value again must not cause a
    // write.
    prop::WriteDouble(exposure, 0.0001005);
    EXPECT_EQ(camera_.port.WriteCount(), 0u) << "an equal value is not written";
}

TEST_F(Sync, AFloatStepBelowHalfTheIncrementLeavesNodeAndProperty) {
    const uint32_t gain = Find("Gain");
    // The step from 1.0 is 0.2, less than 0.25, half of the increment, so it is taken as no
    // change. The next write moves by a full 0.5 and goes through.
    prop::WriteDouble(gain, 1.2);
    EXPECT_EQ(camera_.port.WriteCount(), 0u) << "the increment is 0.5";
    EXPECT_DOUBLE_EQ(prop::ReadDouble(gain), 1.0) << "the property shows what the node holds";
    prop::WriteDouble(gain, 1.5);
    EXPECT_DOUBLE_EQ(camera_.PeekDouble(addr::kGain), 1.5);
}

TEST_F(Sync, ARefusedWriteFailsAndThePropertyShowsTheNodesValue) {
    const uint32_t width = Find("Width");
    // 808 is 50.5 times 16. The node refuses it by itself, which is why no write reaches the port.
    auto [status, text] = Status([&] { prop::WriteInt64(width, 808); }); // off the increment of 16
    EXPECT_EQ(status, -2012);
    EXPECT_EQ(text.rfind("GenApi exception: ", 0), 0u) << text;
    EXPECT_EQ(prop::ReadInt64(width), 640);
    EXPECT_EQ(camera_.port.WriteCount(), 0u);

    // Now the value is valid (800 is 50 times 16) and the port refuses instead. The status is the
    // same, so only the text tells the two cases apart.
    camera_.port.refuseWrites = true;
    std::tie(status, text) = Status([&] { prop::WriteInt64(width, 800); });
    EXPECT_EQ(status, -2012);
    EXPECT_NE(text.find("the device refused a write"), std::string::npos) << text;
    // The property took 800 before the write failed; the adapter has to put the node's 640 back.
    EXPECT_EQ(prop::ReadInt64(width), 640);

    camera_.port.refuseWrites = false;
    // If a failed write left its guard set, the adapter would ignore this write, and the node
    // change below would not reach the property.
    prop::WriteInt64(width, 800);
    EXPECT_EQ(Register(addr::kWidth), 800u) << "the write guard is gone after a failure";
    camera_.port.PokeUnsigned(addr::kWidth, 320, 4, false);
    camera_.adapter->InvalidateNodes();
    EXPECT_EQ(prop::ReadInt64(width), 320) << "and node changes still reach the property";
}

TEST_F(Sync, WithErrorReportingOffARefusedWriteReportsSuccessButShowsTheTruth) {
    camera_.adapter->SetErrorReporting(false);
    const uint32_t width = Find("Width");
    // The application sees success, so the value read back is its only sign that the write did not
    // take effect.
    EXPECT_EQ(Status([&] { prop::WriteInt64(width, 808); }).first, 0);
    EXPECT_EQ(prop::ReadInt64(width), 640);
}

TEST_F(Sync, ADeviceChangeShowsInTheNextRead) {
    const uint32_t width = Find("Width");
    // Poking changes the memory without telling the node, as a device does when it changes a value
    // by itself.
    camera_.port.PokeUnsigned(addr::kWidth, 1024, 4, false);
    EXPECT_EQ(prop::ReadInt64(width), 640) << "the node's cache is still valid";
    camera_.adapter->InvalidateNodes();
    EXPECT_EQ(prop::ReadInt64(width), 1024);

    // No invalidation is needed for this one: the node keeps no cache, so reading the property has
    // to go to the device.
    camera_.PokeDouble(addr::kTemperature, 50.25);
    EXPECT_DOUBLE_EQ(prop::ReadDouble(Find("DeviceTemperature")), 50.25)
        << "a node without cache is read each time";
}

TEST_F(Sync, ANodeChangeRenewsDependentLimits) {
    const uint32_t offset = Find("Offset");
    // Index -1 reads the maximum, which depends on the width here: 1024 - 640 = 384.
    EXPECT_EQ(prop::ReadInt64(offset, -1), 384);
    // 1000 % 16 is 8, so this writes 992, a multiple of the increment. The maximum of the offset
    // then falls to 32, which makes the 100 below too large.
    prop::WriteInt64(Find("Width"), 1000 - 1000 % 16);
    EXPECT_EQ(prop::ReadInt64(offset, -1), 1024 - 992);
    EXPECT_THROW(prop::WriteInt64(offset, 100), prop::Error) << "the store checks the new maximum";
}

TEST_F(Sync, WithNodeUpdatesOffNodeChangesLeaveThePropertiesAlone) {
    const uint32_t width = Find("Width");
    EXPECT_FALSE(camera_.adapter->EnableNodeUpdates(false));
    // This change and its invalidation happen while updates are off, so the property must not
    // move.
    camera_.port.PokeUnsigned(addr::kWidth, 1024, 4, false);
    camera_.adapter->InvalidateNodes();
    EXPECT_EQ(prop::ReadInt64(width), 640);
    EXPECT_TRUE(camera_.adapter->EnableNodeUpdates(true)) << "updates were off";
    // Turning updates on refreshes nothing by itself. The property keeps 640 until the next
    // invalidation makes the node report again.
    EXPECT_EQ(prop::ReadInt64(width), 640) << "changes made while off are not replayed";
    camera_.adapter->InvalidateNodes();
    EXPECT_EQ(prop::ReadInt64(width), 1024);
}

TEST_F(Sync, FlagsFollowTheNodesAccessAtRunTime) {
    const uint32_t region = Find("RegionLocked");
    // 260 is common to all the states here. Bit 2 comes and goes with the right to write, and bit
    // 16 marks the property invisible: 1 is locked, 3 writable and 17 unavailable.
    EXPECT_EQ(prop::Flags(region), 1u | 260u) << "locked while FormatUnlock is 0";
    prop::WriteInt(Find("FormatUnlock"), 1);
    EXPECT_EQ(prop::Flags(region), 3u | 260u);
    prop::WriteInt64(region, 5);
    EXPECT_EQ(Register(addr::kRegion), 5u);

    // Binning 4 makes the region unavailable although FormatUnlock is still 1, so this state takes
    // precedence over the unlocking.
    prop::WriteInt64(Find("Binning"), 4);
    EXPECT_EQ(prop::Flags(region), 17u | 260u) << "unavailable: invisible and no longer writable";
    EXPECT_THROW(prop::WriteInt64(region, 6), prop::Error) << "the application may not write it";
    // Coming back needs no rebuilt tree: the same handle gets its former flags again.
    prop::WriteInt64(Find("Binning"), 2);
    EXPECT_EQ(prop::Flags(region), 3u | 260u);
}

TEST_F(Sync, AnEnumerationWhoseEntriesChangeGetsANewTable) {
    const uint32_t format = Find("PixelFormat");
    EXPECT_EQ(prop::TranslationTable(format).size(), 2u);
    // Unlocking makes a third entry available. The table has to be rebuilt while the selected
    // Mono8 stays as it was.
    prop::WriteInt(Find("FormatUnlock"), 1);
    using Table = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(prop::TranslationTable(format),
              (Table{{"Mono8", 0x01080001}, {"Mono16", 0x01100007}, {"BayerRG8", 0x01080009}}));
    EXPECT_EQ(prop::ReadText(format), "Mono8") << "the value is kept";
    // The write of FormatUnlock went through the same port, so the counts are cleared to cover
    // only the format write and the refresh it sets off.
    camera_.port.ResetWrites();
    prop::WriteString(format, "BayerRG8");
    EXPECT_EQ(Register(addr::kPixelFormat), 0x01080009u);
    EXPECT_EQ(camera_.port.WritesAt(addr::kPixelFormat), 1u) << "checking the table wrote nothing";
}

TEST_F(Sync, CheckingATableWritesNothingIntoThePropertyOrTheDevice) {
    // A refresh outside any store callback (as an unrolled tree's update
    // makes) compares the table with the node's choices; trying each choice
    // on the property would step the device through 1, 2 and 4.
    const uint32_t binning = Find("Binning");
    // The adapter stores the node's IValue pointer with the property, and it has to be read back
    // as exactly that type.
    auto* value = static_cast<GenApi::IValue*>(zk::GetComponentPointerAttribute(binning));
    // Called directly, and so not from within a property write, where the adapter could already
    // know that the change is its own.
    camera_.adapter->RefreshProperty(binning, value, false);
    camera_.adapter->UpdateTranslationTable(binning, value);
    EXPECT_EQ(camera_.port.WriteCount(), 0u);
    EXPECT_EQ(prop::ReadInt64(binning), 1) << "the property keeps its value";
    EXPECT_EQ(prop::TranslationTable(binning).size(), 3u);
}

TEST_F(Sync, RegistersWriteAtMostTheirLength) {
    const uint32_t data = Find("zkUserData");
    // The explicit length is needed because the third byte is zero; a plain C string would end
    // after two bytes.
    prop::WriteString(data, std::string("\x01\x02\x00\x04\x05\x06\x07\x08", 8));
    uint8_t bytes[8] = {};
    camera_.port.Peek(addr::kUserData, bytes, sizeof bytes);
    // The register is four bytes long: 1, 2, 0, 4 arrive, the zero byte included, and the memory
    // behind it stays zero.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{1, 2, 0, 4, 0, 0, 0, 0}))
        << "the first four bytes of eight";
    camera_.port.ResetWrites();
    prop::WriteString(data, std::string());
    EXPECT_EQ(camera_.port.WriteCount(), 0u) << "an empty value writes nothing";
}

TEST_F(Sync, SelectorsMakeTheirSelectedPropertiesShowTheSelectedInstance) {
    // The instances lie four bytes apart, so LineStart, the second selector value, has its mode at
    // offset 4.
    camera_.port.PokeUnsigned(addr::kTriggerMode + 4, 1, 4, false); // LineStart: On
    camera_.adapter->InvalidateNodes();
    const uint32_t mode = Find("TriggerMode");
    EXPECT_EQ(prop::ReadText(mode), "Off");
    // Only the selector is written; the mode has to be refreshed because the node map marks it as
    // depending on the selector.
    prop::WriteString(Find("TriggerSelector"), "LineStart");
    EXPECT_EQ(prop::ReadText(mode), "On");
    prop::WriteString(mode, "Off");
    EXPECT_EQ(Register(addr::kTriggerMode + 4), 0u) << "written at the selected instance";
    // The other instance was 0 before and has to stay so; a write at the wrong offset would be
    // caught by the line above.
    EXPECT_EQ(Register(addr::kTriggerMode), 0u);
}

TEST_F(Sync, APropertyWithoutNodePointerFailsItsWrite) {
    // A property made by hand that runs the adapter's changed method but carries no node pointer,
    // so the method has nothing to write to.
    const uint32_t loose = prop::CreateProperty(list_.handle(), "Loose", ZKPROP_KIND_INT64);
    prop::SetChangedMethod(loose, method_);
    std::pair<int32_t, std::string> result;
    // The capture is outside and the status inside, so the log text is kept even though the write
    // fails.
    const std::string text = log_.Capture([&] { result = Status([&] { prop::WriteInt64(loose, 1); }); });
    EXPECT_EQ(result.first, -2122);
    EXPECT_NE(text.find("zk::GenICamAdapter::OnPropertyChanged: ERROR!!! Invalid property pointer."),
              std::string::npos)
        << text;
    // Switching error reporting off covers this failure as well, not only refusals by a node.
    camera_.adapter->SetErrorReporting(false);
    EXPECT_EQ(Status([&] { prop::WriteInt64(loose, 2); }).first, 0);
}

TEST_F(Sync, ACommandBehindAPropertyGetsThePropertysText) {
    const uint32_t text = prop::CreateProperty(list_.handle(), "Trigger", ZKPROP_KIND_TEXT);
    // The tree publishes commands as methods, so this pairing is made by hand. The cast to IValue
    // matters: the attribute is read back as that type, and a pointer to another base could hold a
    // different address.
    zk::SetComponentPointerAttribute(text, static_cast<GenApi::IValue*>(GenApi::CValuePtr(
                                               camera_.adapter->GetNodeMap()._GetNode("TriggerSoftware"))));
    prop::SetChangedMethod(text, method_);
    const std::string log = log_.Capture([&] { prop::WriteString(text, "1"); });
    // The adapter has no case of its own for a command here: it logs that and still hands the text
    // over to the node.
    EXPECT_NE(log.find("zk::GenICamAdapter::OnPropertyChanged: Unhandled node(TriggerSoftware) modified."),
              std::string::npos)
        << log;
    EXPECT_EQ(Register(addr::kTriggerSoftware), 1u) << "the command ran";
}

TEST_F(Sync, AnInt32PropertyShowsA40BitNodeClamped) {
    // 2^40 does not fit into 32 bits. Cutting off the upper bits would give 0, which looks like a
    // valid value, so clamping is what is checked.
    camera_.port.PokeUnsigned(addr::kHuge, 1ull << 40, 8, false);
    camera_.adapter->InvalidateNodes();
    GenApi::CValuePtr huge = camera_.adapter->GetNodeMap()._GetNode("HugeValue");
    const uint32_t narrow = prop::CreateProperty(list_.handle(), "Narrow", ZKPROP_KIND_INT32);
    // The adapter did not create this property and has no callback for it, so limits and value
    // have to be brought over by hand.
    camera_.adapter->UpdatePropertyLimits(narrow, huge);
    camera_.adapter->UpdatePropertyValue(narrow, huge, false);
    EXPECT_EQ(prop::ReadInt(narrow), 2147483647);
    EXPECT_EQ(prop::ReadInt(narrow, -1), 2147483647);
    // Written as a subtraction because 2147483648 does not fit into an int, so the minimum cannot
    // be written as one int literal.
    EXPECT_EQ(prop::ReadInt(narrow, -2), -2147483647 - 1);
    EXPECT_EQ(prop::ReadInt64(Find("HugeValue")), 1ll << 40) << "the adapter's own property is 64 bits wide";

    // The cast keeps the two's complement bits, which the node reads back as -2^40; that clamps to
    // the other end.
    camera_.port.PokeUnsigned(addr::kHuge, static_cast<uint64_t>(-(1ll << 40)), 8, false);
    camera_.adapter->InvalidateNodes();
    camera_.adapter->UpdatePropertyValue(narrow, huge, false);
    EXPECT_EQ(prop::ReadInt(narrow), -2147483647 - 1);
}

TEST_F(Sync, ASecondNodeCallbackForOneNodeIsRefused) {
    GenApi::INode* width = camera_.adapter->GetNodeMap()._GetNode("Width");
    try {
        // Creating the tree has already registered a callback for Width, so this is the second one
        // for the same node.
        camera_.adapter->RegisterNodeCallback(width, Find("Width"));
        ADD_FAILURE() << "registered twice";
    } catch (const GenICam::PropertyException& e) {
        EXPECT_NE(
            std::string(e.GetDescription()).find("The node Width already has a registered update callback"),
            std::string::npos);
    }
}

TEST_F(Sync, ARemovedPropertyIsReportedWhenItsNodeChanges) {
    // Only the property goes; the node and its callback stay, so the invalidation below calls back
    // for a handle that no longer exists. The adapter has to log this and carry on.
    prop::Remove(Find("Width"));
    const std::string text = log_.Capture([&] { camera_.adapter->InvalidateNodes(); });
    EXPECT_NE(
        text.find("zk::GenICamAdapter::UpdateProperty: Failed to update node Width(Referenced property is "
                  "invalid)."),
        std::string::npos)
        << text;
}

TEST_F(Sync, NodesInvalidateUnderTheStoresLock) {
    // Another thread cannot take the store's lock while this one holds it for
    // others, and invalidating takes it recursively on the same thread.
    prop::LockScope lock(1);
    camera_.adapter->InvalidateNodes();
    EXPECT_EQ(prop::ReadInt64(Find("Width")), 640);
}

} // namespace
