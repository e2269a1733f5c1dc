// Feature trees: the unrolled layout with its value lists, flat and standard
// category lists, the chunk list, and walks over device graphs that must
// stay bounded.
#include "GenApiTestSupport.h"
#include "GenICamTestSupport.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace prop = zk::prop;
namespace addr = zkgenicamtest::addr;
using zkgenicamtest::FixtureCamera;
using zkgenicamtest::TestList;

// Keeps the order of the list, so comparisons with it check the order of publication as well as
// the names.
std::vector<std::string> ChildNames(uint32_t list) {
    std::vector<std::string> names;
    for (uint32_t h : prop::Children(list))
        names.push_back(prop::Name(h));
    return names;
}

// Looks at direct children only and throws when there is none, which GoogleTest reports as a
// failure. The nested calls below therefore never go on with an invalid handle.
uint32_t Child(uint32_t list, const std::string& name) {
    const uint32_t h = prop::Find(list, name, 1);
    if (h == prop::kInvalid)
        throw std::runtime_error("no " + name + " in " + prop::Name(list));
    return h;
}

class Unrolled : public ::testing::Test {
protected:
    Unrolled()
        : camera_(log_.writer()) {
        // Starts the selector at 1 instead of its first value, so that a test can tell a restored
        // selector from one left at the start or the end of the walk.
        camera_.port.PokeUnsigned(addr::kCounterSelector, 1, 4, false);
        // The register was changed behind the node. Without this, the walk could remember a cached
        // old value and restore that one.
        camera_.adapter->InvalidateNodes();
        // No changed method is passed, so these properties only show values; the writes to the
        // device come from the walk itself.
        camera_.adapter->CreateFeatureTree(list_.handle(), prop::kInvalid, true, {});
    }

    zkgenicamtest::LogCapture log_;
    TestList list_;
    FixtureCamera camera_;
};

TEST_F(Unrolled, AnIntegerSelectorGetsOneListPerValueAndItsValueBack) {
    const uint32_t counters = Child(list_.handle(), "CounterAndTimerControl");
    const uint32_t selector = Child(counters, "CounterSelector");
    EXPECT_TRUE(prop::IsList(selector));
    EXPECT_EQ(ChildNames(selector), (std::vector<std::string>{"0", "1", "2", "3"}));
    for (int i = 0; i < 4; ++i) {
        const uint32_t values = Child(selector, std::to_string(i));
        EXPECT_EQ(ChildNames(values), (std::vector<std::string>{"CounterValue", "CounterDuration"}))
            << "no command in this layout";
        // List i can hold 100 + i only if the selector stood at i while that list was filled, so
        // this checks the stepping as well as the layout.
        EXPECT_EQ(prop::ReadInt64(Child(values, "CounterValue")), 100 + i);
    }
    EXPECT_EQ(camera_.port.PeekUnsigned(addr::kCounterSelector, 4, false), 1u)
        << "the selector has its old value";
    // A search of direct children only: the feature does exist deeper down, inside the value
    // lists.
    EXPECT_EQ(prop::Find(counters, "CounterValue", 1), prop::kInvalid)
        << "selected features only in value lists";
}

TEST_F(Unrolled, EnumerationSelectorsAndNestedSelectors) {
    const uint32_t trigger = Child(Child(list_.handle(), "AcquisitionControl"), "TriggerSelector");
    EXPECT_EQ(ChildNames(trigger), (std::vector<std::string>{"FrameStart", "LineStart"}));
    // The software trigger is a command and is left out, so the mode is the only feature in the
    // list.
    EXPECT_EQ(ChildNames(Child(trigger, "LineStart")), std::vector<std::string>{"TriggerMode"});

    const uint32_t lut = Child(list_.handle(), "LUTControl");
    EXPECT_EQ(ChildNames(lut), (std::vector<std::string>{"LUTSelector", "LUTValueAll"}));
    const uint32_t red = Child(Child(lut, "LUTSelector"), "Red");
    EXPECT_EQ(ChildNames(red), std::vector<std::string>{"LUTIndex"})
        << "LUTValue needs both selectors: only inside LUTIndex's value lists";
    // Reaching this value takes both selectors, Red outside and index 1 inside, so the walk has to
    // nest one selector's steps in the other's.
    const uint32_t index1 = Child(Child(red, "LUTIndex"), "1");
    EXPECT_EQ(prop::ReadInt64(Child(index1, "LUTValue")), 1003);
    EXPECT_EQ(camera_.adapter->GetCompanionNames().count("LUTValue"), 1u) << "LUTValueAll exists";
}

TEST_F(Unrolled, UpdatingSteppsWritableSelectorsAndLeavesTheLastValue) {
    // Gives each counter a new value directly in memory, so the properties are out of date until
    // the tree is updated.
    for (int i = 0; i < 4; ++i)
        camera_.port.PokeUnsigned(addr::kCounterValue + 4 * i, 200 + i, 4, false);
    camera_.adapter->InvalidateNodes();
    const uint32_t counters = Child(list_.handle(), "CounterAndTimerControl");
    // The update is given the first entry of a list and not the list itself.
    camera_.adapter->UpdateUnrolledFeatureTree(prop::FirstChild(counters));
    const uint32_t selector = Child(counters, "CounterSelector");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(prop::ReadInt64(Child(Child(selector, std::to_string(i)), "CounterValue")), 200 + i);
    // Creation puts the selector back, while an update leaves it where the walk ended. A caller
    // that needs the old value has to restore it.
    EXPECT_EQ(camera_.port.PeekUnsigned(addr::kCounterSelector, 4, false), 3u) << "the last value list";
    EXPECT_EQ(camera_.port.WritesAt(addr::kCounterDuration), 0u) << "refreshing writes no selected feature";
}

TEST(UnrolledReadOnly, AnUnwritableSelectorGivesEveryListTheCurrentValues) {
    FixtureCamera camera;
    camera.port.PokeUnsigned(addr::kCounterSelector, 2, 4, false);
    // The selector is put at 2 and the port then made read-only, so the walk cannot move it to the
    // other values.
    camera.port.SetAccessMode(GenApi::RO);
    camera.adapter->InvalidateNodes();
    TestList list;
    camera.adapter->CreateFeatureTree(list.handle(), prop::kInvalid, true, {});
    const uint32_t selector = Child(Child(list.handle(), "CounterAndTimerControl"), "CounterSelector");
    EXPECT_EQ(ChildNames(selector), (std::vector<std::string>{"0", "1", "2", "3"}));
    // The list for 0 shows 102, the value of counter 2, as that is the one the device has
    // selected.
    EXPECT_EQ(prop::ReadInt64(Child(Child(selector, "0"), "CounterValue")), 102);

    // Offset 8 is counter 2, the selected one; the next line changes counter 0, which cannot be
    // reached through the selector.
    camera.port.PokeUnsigned(addr::kCounterValue + 8, 77, 4, false);
    camera.port.PokeUnsigned(addr::kCounterValue, 55, 4, false);
    camera.adapter->InvalidateNodes();
    camera.adapter->UpdateUnrolledFeatureTree(
        prop::FirstChild(Child(list.handle(), "CounterAndTimerControl")));
    EXPECT_EQ(prop::ReadInt64(Child(Child(selector, "2"), "CounterValue")), 77)
        << "the list of the current value";
    // The 55 in the register must not appear, and neither must the 77, which belongs to the
    // current value only.
    EXPECT_EQ(prop::ReadInt64(Child(Child(selector, "0"), "CounterValue")), 102) << "the others are left";
}

// Descriptions of their own, for the graphs devices may hand over.
class Graphs : public ::testing::Test {
protected:
    // Builds a new adapter from the given nodes and connects its port. A description that GenApi
    // refuses makes this throw, before a test creates any list.
    void Load(const std::string& nodes) {
        adapter_ =
            std::make_unique<zk::GenICamAdapterTLI>(zkgenapitest::Description(nodes), false, log_.writer());
        adapter_->GetNodeMap()._Connect(&port_, "Device");
    }
    zkgenicamtest::LogCapture log_;
    TestList list_;
    zkgenicamtest::CameraPort port_;
    // Declared last and so destroyed first, while the port, the list and the log it uses still
    // exist.
    std::unique_ptr<zk::GenICamAdapterTLI> adapter_;
};

TEST_F(Graphs, ASelectorOfMillionsOfValuesIsCappedAndRestored) {
    // The selector's range ends at the largest signed 64-bit number, so a walk over all its values
    // would never finish. V is what makes it a selector worth stepping.
    Load(R"(<Category Name="Root"><pFeature>C</pFeature></Category>
        <Category Name="C"><pFeature>Sel</pFeature><pFeature>V</pFeature></Category>
        <Integer Name="Sel"><pValue>SelReg</pValue><Min>0</Min><Max>9223372036854775807</Max><pSelected>V</pSelected></Integer>
        <IntReg Name="SelReg"><Address>0</Address><Length>8</Length><AccessMode>RW</AccessMode><pPort>Device</pPort><Sign>Signed</Sign></IntReg>
        <Integer Name="V"><pValue>VReg</pValue></Integer>
        <IntReg Name="VReg"><Address>8</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>)");
    // 17 is neither the first value nor the last one published, which is 1023, so finding it again
    // at the end shows that the selector was restored.
    port_.PokeUnsigned(0, 17, 8, false);
    adapter_->InvalidateNodes();
    const std::string text =
        log_.Capture([&] { adapter_->CreateFeatureTree(list_.handle(), prop::kInvalid, true, {}); });
    const uint32_t selector = Child(Child(list_.handle(), "C"), "Sel");
    EXPECT_EQ(prop::Children(selector).size(), 1024u);
    EXPECT_NE(text.find("Selector Sel has more than 1024 values; only the first 1024 are published."),
              std::string::npos)
        << text;
    EXPECT_EQ(port_.PeekUnsigned(0, 8, false), 17u);
}

TEST_F(Graphs, ASelectorIsRestoredWhenAStepThrows) {
    // The device refuses the value 2: the walk stops with the exception, but
    // the device gets the selector's value back.
    Load(R"(<Category Name="Root"><pFeature>C</pFeature></Category>
        <Category Name="C"><pFeature>Sel</pFeature><pFeature>V</pFeature></Category>
        <Integer Name="Sel"><pValue>SelReg</pValue><Min>0</Min><Max>3</Max><pSelected>V</pSelected></Integer>
        <IntReg Name="SelReg"><Address>0</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>
        <Integer Name="V"><pValue>VReg</pValue></Integer>
        <IntReg Name="VReg"><Address>8</Address><Length>4</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></IntReg>)");
    // Behaves like the normal port except for one value at the selector's address, so the failure
    // comes in the middle of the walk.
    class Port : public zkgenicamtest::CameraPort {
    public:
        void Write(const void* buffer, int64_t address, int64_t length) override {
            uint32_t v = 0;
            // Copies four bytes, which relies on writes of at least that length; both registers in
            // this description are four bytes long.
            std::memcpy(&v, buffer, sizeof v);
            if (address == 0 && v == 2)
                throw ACCESS_EXCEPTION("value 2 refused");
            CameraPort::Write(buffer, address, length);
        }
    } port;
    port.PokeUnsigned(0, 1, 4, false);
    // Takes the place of the port that Load connected. The nodes are invalidated afterwards so
    // that they hold nothing read from the former one.
    adapter_->GetNodeMap()._Connect(&port, "Device");
    adapter_->InvalidateNodes();
    // Called for the category itself, so the exception comes straight from the walk: it takes 0
    // and 1, fails at 2 and does not get to 3.
    EXPECT_THROW(adapter_->CreateListFromCategoryUnrolled(list_.handle(), "C", "", 0xFFFF, {}),
                 GenICam::GenericException);
    EXPECT_EQ(port.PeekUnsigned(0, 4, false), 1u);
    adapter_.reset(); // before the port it uses
}

TEST_F(Graphs, SelectorsSelectingEachOtherEndTheWalk) {
    // A and B select each other and are both selected features, which appear only in value lists.
    // Top lies outside the cycle and gives the walk its way in. With two values per selector, each
    // further level would double the number of lists.
    Load(R"(<Category Name="Root"><pFeature>C</pFeature></Category>
        <Category Name="C"><pFeature>Top</pFeature><pFeature>A</pFeature><pFeature>B</pFeature></Category>
        <Integer Name="Top"><Value>0</Value><Min>0</Min><Max>1</Max><pSelected>A</pSelected></Integer>
        <Integer Name="A"><Value>0</Value><Min>0</Min><Max>1</Max><pSelected>B</pSelected></Integer>
        <Integer Name="B"><Value>0</Value><Min>0</Min><Max>1</Max><pSelected>A</pSelected></Integer>)");
    const std::string text =
        log_.Capture([&] { adapter_->CreateFeatureTree(list_.handle(), prop::kInvalid, true, {}); });
    EXPECT_NE(text.find("is cyclic or nested deeper than 64 levels. Skipped."), std::string::npos) << text;
}

TEST_F(Graphs, ACyclicCategoryGraphIsRefusedBeforeAnyWalk) {
    // The exception has to come out of Load itself: a cycle of categories does not get as far as
    // an adapter that could be asked for a list.
    EXPECT_THROW(Load(R"(<Category Name="Root"><pFeature>A</pFeature></Category>
        <Category Name="A"><pFeature>B</pFeature></Category>
        <Category Name="B"><pFeature>A</pFeature></Category>)"),
                 GenICam::GenericException);
}

TEST_F(Graphs, AFlatListPublishesAFeatureOnlyOnce) {
    // Shared is in both categories, and Two has nothing else except a subcategory, which a flat
    // list does not open.
    Load(R"(<Category Name="Root"><pFeature>One</pFeature><pFeature>Two</pFeature></Category>
        <Category Name="One"><pFeature>Shared</pFeature><pFeature>A</pFeature></Category>
        <Category Name="Two"><pFeature>Shared</pFeature><pFeature>Sub</pFeature></Category>
        <Category Name="Sub"><pFeature>B</pFeature></Category>
        <Integer Name="Shared"><Value>1</Value></Integer>
        <Integer Name="A"><Value>2</Value></Integer><Integer Name="B"><Value>3</Value></Integer>)");
    const uint32_t one =
        adapter_->CreateListFromCategory(list_.handle(), "One", prop::kInvalid, "", 0xFFFF, {});
    EXPECT_EQ(ChildNames(one), (std::vector<std::string>{"Shared", "A"}));
    const uint32_t two =
        adapter_->CreateListFromCategory(list_.handle(), "Two", prop::kInvalid, "", 0xFFFF, {});
    EXPECT_EQ(two, prop::kInvalid) << "Shared is taken and Sub is not descended into";
    // A list that ends up without any feature is removed again, and the caller gets the invalid
    // handle instead of an empty list.
    EXPECT_EQ(ChildNames(list_.handle()), std::vector<std::string>{"One"}) << "the empty list is gone";
    // An unknown category gives the same invalid handle and no exception, so callers can ask for
    // one without checking first.
    EXPECT_EQ(adapter_->CreateListFromCategory(list_.handle(), "Missing", prop::kInvalid, "", 0xFFFF, {}),
              prop::kInvalid);
}

TEST_F(Graphs, ASelectedFeatureWithoutComponentIsReportedAtLevel6) {
    // Three kinds of selected feature: Shown is in a category, Orphan is in none, and Gone is not
    // implemented because its pIsImplemented points at a node with the value 0. Only Orphan is
    // worth a message.
    Load(R"(<Category Name="Root"><pFeature>C</pFeature></Category>
        <Category Name="C"><pFeature>Sel</pFeature><pFeature>Shown</pFeature></Category>
        <Integer Name="Sel"><Value>0</Value><pSelected>Shown</pSelected><pSelected>Orphan</pSelected><pSelected>Gone</pSelected></Integer>
        <Integer Name="Shown"><Value>1</Value></Integer>
        <Integer Name="Orphan"><Value>1</Value></Integer>
        <Integer Name="Gone"><pIsImplemented>Zero</pIsImplemented><Value>1</Value></Integer>
        <Integer Name="Zero"><Value>0</Value></Integer>)");
    const std::string text =
        log_.Capture([&] { adapter_->CreateFeatureTree(list_.handle(), prop::kInvalid, false, {}); });
    EXPECT_NE(
        text.find("zk::GenICamAdapter::ProcessSelectorData: Feature Orphan is selected by Sel but has not "
                  "been created(might be a deprecated feature which is no longer referenced by a category)."),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("Feature Gone"), std::string::npos) << "an NI feature is not looked for";
    EXPECT_EQ(text.find("Feature Shown"), std::string::npos);
}

TEST(StandardCategories, NumberThirteenFindsAnOldDeviceInformation) {
    FixtureCamera camera;
    TestList list;
    const uint32_t device =
        camera.adapter->CreateListFromStandardCategory(list.handle(), 13, prop::kInvalid, "", 0xFFFF, {});
    ASSERT_NE(device, prop::kInvalid);
    // The list carries the standard name although this camera uses an older name for the category.
    EXPECT_EQ(prop::Name(device), "DeviceControl");
    EXPECT_NE(prop::Find(device, "DeviceVendorName", 1), prop::kInvalid);
    EXPECT_EQ(zk::GetStandardCategoryTable().size(), 15u);
    // Index 14 is the last of the 15 entries.
    EXPECT_STREQ(zk::GetStandardCategoryTable()[14].displayName, "Digital I/O Control");
    const std::pair<uint16_t, uint16_t> event(3, 65535);
    EXPECT_EQ(camera.adapter->GetStandardCategoryMap().at("EventControl"), event);
    // A number beyond the table gives the invalid handle instead of reading past its end.
    EXPECT_EQ(
        camera.adapter->CreateListFromStandardCategory(list.handle(), 99, prop::kInvalid, "", 0xFFFF, {}),
        prop::kInvalid);
}

TEST(ChunkLists, TheChunkCategoryBecomesChunkDataWithoutItsControls) {
    // Declared before the camera, whose adapter writes to it, and so destroyed after it.
    zkgenicamtest::LogCapture log;
    std::unique_ptr<FixtureCamera> camera;
    // The chunk features are looked for while the adapter is constructed, so the construction
    // itself has to run inside the capture.
    const std::string text = log.Capture([&] { camera = std::make_unique<FixtureCamera>(log.writer()); });
    EXPECT_NE(
        text.find("zk::GenICamAdapterRemoteDevice::PopulateChunkFeatureIgnoreLists: Detected chunk info "
                  "features: ChunkExposureTime, ChunkWidth."),
        std::string::npos)
        << text;
    TestList list;
    const uint32_t chunks = camera->adapter->CreateChunkInfoFeatures(list.handle(), 7);
    ASSERT_NE(chunks, prop::kInvalid);
    EXPECT_EQ(prop::Name(chunks), "ChunkData");
    // The number passed in comes back as the low 16 bits of the new handle.
    EXPECT_EQ(chunks & 0xFFFF, 7u);
    // The list keeps the order of the category, while the message above names the same two
    // features alphabetically.
    EXPECT_EQ(ChildNames(chunks), (std::vector<std::string>{"ChunkWidth", "ChunkExposureTime"}));
    // A static member: the set is shared by the adapters of the whole process, so building another
    // one for the same camera must not make it grow.
    EXPECT_EQ(zk::GenICamAdapterRemoteDevice::GetChunkIgnoreSet().size(), 4u)
        << "a second adapter adds nothing";
}

TEST(ChunkLists, AChunkCategoryOfAnotherNameIsFoundThroughChunkWidth) {
    zkgenicamtest::LogCapture log;
    // Stands before the adapter that is given its address, and so outlives it.
    zkgenicamtest::CameraPort port;
    std::unique_ptr<zk::GenICamAdapterRemoteDevice> adapter;
    const std::string text = log.Capture([&] {
        // There is no ChunkDataControl here. The adapter has to start at the feature ChunkWidth
        // and take the category that contains it.
        adapter = std::make_unique<zk::GenICamAdapterRemoteDevice>(zkgenapitest::Description(R"(
            <Category Name="Root"><pFeature>ChunkInfo</pFeature></Category>
            <Category Name="ChunkInfo"><pFeature>ChunkWidth</pFeature><pFeature>ChunkHeight</pFeature></Category>
            <Integer Name="ChunkWidth"><Value>640</Value></Integer>
            <Integer Name="ChunkHeight"><Value>480</Value></Integer>)"),
                                                                   false, log.writer(), &port, "");
    });
    const char* const function = "zk::GenICamAdapterRemoteDevice::PopulateChunkFeatureIgnoreLists";
    EXPECT_NE(text.find(std::string(function) + ": ChunkWidth parent[0]: ChunkInfo."), std::string::npos)
        << text;
    EXPECT_NE(
        text.find(std::string(function) +
                  ": This device uses a category name for chunk features, which is not compliant with SFNC "
                  "1.5 or higher: ChunkInfo(should be ChunkDataControl)."),
        std::string::npos)
        << text;
    EXPECT_EQ(adapter->GetChunkCategoryName(), "ChunkInfo");
    // The set compares by content; the order in which the category lists the two features shows
    // only in the published list below.
    EXPECT_EQ(adapter->GetChunkInfoFeatures(), (zk::GenICamAdapter::NameSet{"ChunkHeight", "ChunkWidth"}));
    TestList list;
    EXPECT_EQ(ChildNames(adapter->CreateChunkInfoFeatures(list.handle(), 0xFFFF)),
              (std::vector<std::string>{"ChunkWidth", "ChunkHeight"}));
}

} // namespace
