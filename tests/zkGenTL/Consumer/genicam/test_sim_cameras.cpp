// The simulated cameras' features mirrored through the real store, reached
// through their producers' remote-device ports: writes once, camera changes,
// refusals, selectors, the unrolled layout and commands that take time.
#include "GenICamTestSupport.h"
#include "GenTLTestSupport.h"
#include "TestSupport.h"
#include "foundation/PropertyAccess.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"
#include "zkGenTL/Consumer/GenTLPort.h"

#include <gtest/gtest.h>

namespace {

namespace prop = zk::prop;
using namespace GenApi;

// The test parameter: the three strings the fixture needs to load a producer and open one device
// of it.
struct Camera {
    const char* producer;
    const char* interfaceId;
    const char* serial;
};

// GoogleTest finds this by argument-dependent lookup and prints the serial in failure messages;
// without it a parameter would show as raw bytes.
void PrintTo(const Camera& c, std::ostream* os) {
    *os << c.serial;
}

// A camera opened through its producer; the adapter reaches it through the
// remote device's GenTL port, as the device functions' adapter does. A second
// node map over another port shows what the camera holds.
class SimCameras : public ::testing::TestWithParam<Camera> {
protected:
    // The initialisers run in the order of the member declarations, each using the ones before it:
    // the device needs the loaded producer, and both ports need the device's remote port.
    SimCameras()
        : producer_(GetParam().producer)
        , device_(producer_.Load(), GetParam().interfaceId, GetParam().serial)
        , port_(&producer_.adapter(), device_.RemotePort())
        , directPort_(&producer_.adapter(), device_.RemotePort()) {
        // Both node maps are built from this one description, so a feature name means the same
        // register on either side.
        const std::string xml = producer_.ctl.Description(GetParam().serial);
        adapter_ = std::make_unique<zk::GenICamAdapterRemoteDevice>(xml, false, log_.writer(), &port_, "");
        method_ = zkgenicamtest::CreateChangedMethod(list_.handle(), *adapter_);
        // The third argument, false, asks for the flat layout, where a selector is a property; the
        // unrolled test below passes true. method_ has to exist by now because the tree is created
        // with it.
        log_.Capture([&] { adapter_->CreateFeatureTree(list_.handle(), method_, false, {}); });
        direct_._LoadXMLFromString(xml);
        // Connecting directPort_ instead of port_ keeps the checks' own traffic out of the write
        // counts that port_ collects.
        direct_._Connect(&directPort_, "Device");
    }
    // The body runs before the members are destroyed, so the method goes while the list and the
    // adapter it was created for still exist.
    ~SimCameras() override { zk::RemoveComponentIfValid(method_); }
    uint32_t Find(const std::string& name) const { return prop::Find(list_.handle(), name); }
    // Asks the simulator for the register behind a feature, so the tests need no addresses of
    // their own. The cast gives the signed type in which GenApi expresses addresses.
    int64_t Address(const std::string& feature) const {
        uint64_t a = 0;
        producer_.ctl.Call(producer_.ctl.GetFeatureAddress, GetParam().serial, feature.c_str(), &a);
        return static_cast<int64_t>(a);
    }
    // What the camera holds, read past every cache of the adapter.
    std::string Direct(const std::string& feature) {
        CValuePtr value = direct_._GetNode(feature);
        // The second argument tells GenApi to ignore its cache. Without it direct_ could go on
        // showing a value from before the adapter's write.
        return value->ToString(false, true);
    }

    // Members are destroyed in reverse order: the adapter first, then the list, the log and
    // direct_, then the ports, and the device and its producer last. Moving one up or down can
    // leave an object using something already gone.
    gentltest::Producer producer_;
    gentltest::OpenedDevice device_;
    zk::GenTLPortRemoteDevice port_;
    zk::GenTLPortRemoteDevice directPort_;
    CNodeMapRef direct_;
    zkgenicamtest::LogCapture log_;
    zkgenicamtest::TestList list_;
    std::unique_ptr<zk::GenICamAdapterRemoteDevice> adapter_;
    uint32_t method_ = prop::kInvalid;
};

TEST_P(SimCameras, TheStandardCategoriesAreMirrored) {
    for (const char* list : {"DeviceControl", "ImageFormatControl", "AcquisitionControl", "AnalogControl"}) {
        const uint32_t h = Find(list);
        ASSERT_NE(h, prop::kInvalid) << list;
        EXPECT_TRUE(prop::IsList(h));
    }
    EXPECT_EQ(Find("TLParamsLocked"), prop::kInvalid) << "ignored";
    // Commands are published under their name with "@i" appended, so the plain feature name would
    // not find them.
    EXPECT_TRUE(prop::Flags(Find("AcquisitionStart@i")) & ZKPROP_FLAG_INVISIBLE) << "hidden";
    EXPECT_GT(adapter_->GetCreatedElementCount(), 50u);
    // One enumeration compared with the camera itself shows that values are mirrored and not only
    // names.
    EXPECT_EQ(prop::ReadText(Find("PixelFormat")), Direct("PixelFormat"));
}

TEST_P(SimCameras, AWriteReachesTheCameraOnceAndAnUnchangedOneNotAtAll) {
    const uint32_t width = Find("Width");
    // Index -3 reads the increment. Going down by four whole steps stays on the grid and below the
    // maximum: a width of 640 with a step of 16 would give 576.
    const int64_t wanted = prop::ReadInt64(width) - 4 * prop::ReadInt64(width, -3);
    prop::WriteInt64(width, wanted);
    EXPECT_EQ(Direct("Width"), std::to_string(wanted));
    EXPECT_EQ(port_.GetWriteCount(Address("Width")), 1u);
    // The counts of all addresses are compared, so a stray write to another register would fail
    // the test as well.
    const auto before = port_.GetWriteCounts();
    prop::WriteInt64(width, wanted);
    EXPECT_EQ(port_.GetWriteCounts(), before);
}

TEST_P(SimCameras, ACameraSideChangeShowsInTheNextRead) {
    const uint32_t width = Find("Width");
    const int64_t now = prop::ReadInt64(width);
    // This change goes through the other node map, so the adapter's nodes still hold the old width
    // in their cache until they are invalidated.
    CIntegerPtr(direct_._GetNode("Width"))->SetValue(now - prop::ReadInt64(width, -3));
    adapter_->InvalidateNodes();
    EXPECT_EQ(std::to_string(prop::ReadInt64(width)), Direct("Width"));
    // Guards against a change that never happened: the line above would also hold if both sides
    // still showed the old width.
    EXPECT_NE(prop::ReadInt64(width), now);
}

TEST_P(SimCameras, AValueOffTheIncrementIsRefusedAndTheCamerasValueShown) {
    const uint32_t width = Find("Width");
    const int64_t inc = prop::ReadInt64(width, -3);
    // With an increment of 1 each integer is on the grid, and the value written below would be
    // valid.
    ASSERT_GT(inc, 1);
    const int64_t before = prop::ReadInt64(width);
    try {
        // One below a grid point: 640 with a step of 16 gives 623, between 608 and 624. It lies
        // under the current value, so the maximum is not what refuses it.
        prop::WriteInt64(width, before - inc - 1);
        ADD_FAILURE() << "accepted";
    } catch (const prop::Error& e) {
        EXPECT_EQ(e.code(), -2012);
    }
    EXPECT_EQ(prop::ReadInt64(width), before);
    EXPECT_EQ(Direct("Width"), std::to_string(before));
}

TEST_P(SimCameras, SelectedFeaturesFollowTheirSelector) {
    const uint32_t selector = Find("TriggerSelector");
    const uint32_t mode = Find("TriggerMode");
    ASSERT_NE(selector, prop::kInvalid);
    ASSERT_NE(mode, prop::kInvalid);
    const auto entries = prop::TranslationTable(selector);
    ASSERT_GE(entries.size(), 2u);
    // Sets the mode under the second selector value only, then returns to the first, so that the
    // property has to follow the selector to show the right one.
    prop::WriteString(selector, entries[1].first);
    prop::WriteString(mode, "On");
    prop::WriteString(selector, entries[0].first);
    EXPECT_EQ(prop::ReadText(mode), Direct("TriggerMode"));
    // Moves the camera's selector behind the adapter's back to read the second instance directly.
    // The adapter's node still holds the first value, so the write below differs from it and is
    // carried out.
    CEnumerationPtr(direct_._GetNode("TriggerSelector"))->FromString(entries[1].first);
    EXPECT_EQ(Direct("TriggerMode"), "On");
    prop::WriteString(selector, entries[1].first);
    EXPECT_EQ(prop::ReadText(mode), "On");
}

TEST_P(SimCameras, TheUnrolledLayoutHasAListPerTriggerSelectorValue) {
    // A second tree from the same adapter needs a list of its own, as list_ already holds the flat
    // one. The flat tree also serves as the reference for the number of selector values.
    zkgenicamtest::TestList unrolled("Unrolled");
    log_.Capture([&] { adapter_->CreateFeatureTree(unrolled.handle(), prop::kInvalid, true, {}); });
    const uint32_t selector = prop::Find(unrolled.handle(), "TriggerSelector");
    ASSERT_NE(selector, prop::kInvalid);
    EXPECT_TRUE(prop::IsList(selector));
    const auto values = prop::Children(selector);
    EXPECT_EQ(values.size(), prop::TranslationTable(Find("TriggerSelector")).size());
    // The 1 limits the search to the value list's own children, so each list has to hold its own
    // TriggerMode.
    for (uint32_t v : values)
        EXPECT_NE(prop::Find(v, "TriggerMode", 1), prop::kInvalid) << prop::Name(v);
}

TEST_P(SimCameras, ACameraRefusalShowsAsItsTranslatedCodeAndTheCamerasValue) {
    const uint32_t width = Find("Width");
    const int64_t before = prop::ReadInt64(width);
    // The error is placed on the producer's write call, so the refusal comes from the port and not
    // from a check in the node.
    producer_.ctl.Call(producer_.ctl.InjectError, "GCWritePort", -1019, 1, 0u); // GC_ERR_INVALID_VALUE
    try {
        // One whole step down is a value the node accepts, unlike in the increment test, where the
        // code is -2012.
        prop::WriteInt64(width, before - prop::ReadInt64(width, -3));
        ADD_FAILURE() << "accepted";
    } catch (const prop::Error& e) {
        EXPECT_EQ(e.code(), -2112) << "the GenTL code translated";
        // rfind with position 0 can match only at the start, so this tests a prefix; the address
        // after it differs between cameras.
        EXPECT_EQ(std::string(e.what()).rfind("Write error at 0x", 0), 0u) << e.what();
    }
    EXPECT_EQ(prop::ReadInt64(width), before);
}

TEST_P(SimCameras, CommandsRunAsMethodsAndWaitForTheCamera) {
    EXPECT_EQ(prop::CallInt(Find("AcquisitionStop@i")), 0);
    // Makes the command report itself as pending for two reads, which the default polling
    // outlasts.
    producer_.ctl.Call(producer_.ctl.SetCameraOption, GetParam().serial, "PendingReads:AcquisitionStop", "2");
    EXPECT_EQ(prop::CallInt(Find("AcquisitionStop@i")), 0) << "done within the polls";
    // Polling is cut short so that 100 pending reads outlast it quickly; the method then returns
    // an error code instead of waiting on.
    adapter_->SetMethodPolling(1, 2);
    producer_.ctl.Call(producer_.ctl.SetCameraOption, GetParam().serial, "PendingReads:AcquisitionStop",
                       "100");
    EXPECT_EQ(prop::CallInt(Find("AcquisitionStop@i")), -2136);
}

// Two cameras on different interfaces of one producer, and one from another producer, run through
// each test above.
const Camera kCameras[] = {
    {gentltest::kMakerProducer, "GEV0", "TX000001"},
    {gentltest::kMakerProducer, "U3V0", "SC000001"},
    {gentltest::kThirdProducer, "Custom0", "SC100001"},
};

INSTANTIATE_TEST_SUITE_P(Cameras, SimCameras, ::testing::ValuesIn(kCameras),
                         [](const ::testing::TestParamInfo<Camera>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a test
                             // name and needs each one to be unique; the serials satisfy both.
                             return std::string(info.param.serial);
                         });

} // namespace
