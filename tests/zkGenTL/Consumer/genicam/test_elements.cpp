// Element creation: every node type becomes the component the store shows
// with its flags, limits, translation table, value, format and
// documentation; nodes that must not be published are not.
#include "GenApiTestSupport.h"
#include "GenICamTestSupport.h"
#include "propstore/PropClient.h"

#include <gtest/gtest.h>

namespace {

namespace prop = zk::prop;
using zkgenicamtest::FixtureCamera;
using zkgenicamtest::TestList;

int32_t IntQuery(uint32_t h, int32_t query) {
    return prop::Query(h, query).v.i32;
}

// A classic tree of the fixture camera below a list of its own.
class Elements : public ::testing::Test {
protected:
    Elements()
        : camera_(log_.writer()) {
        method_ = zkgenicamtest::CreateChangedMethod(list_.handle(), *camera_.adapter);
        camera_.adapter->CreateFeatureTree(list_.handle(), method_, false, {});
    }
    uint32_t Find(const std::string& name) const { return prop::Find(list_.handle(), name); }

    zkgenicamtest::LogCapture log_;
    TestList list_;
    FixtureCamera camera_;
    uint32_t method_ = prop::kInvalid;
};

TEST_F(Elements, AnIntegerGetsLimitsValueUnitAndPlainFormat) {
    const uint32_t width = Find("Width");
    ASSERT_NE(width, prop::kInvalid);
    EXPECT_EQ(prop::Type(width), ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT64);
    EXPECT_EQ(prop::Flags(width), 3u | 260u);
    EXPECT_EQ(prop::ReadInt64(width, -2), 16);
    EXPECT_EQ(prop::ReadInt64(width, -1), 1024);
    EXPECT_EQ(prop::ReadInt64(width, -3), 16);
    EXPECT_EQ(prop::ReadInt64(width), 640);
    EXPECT_EQ(prop::ReadInt64(width, -4), 640);
    EXPECT_EQ(prop::ReadText(width), "640");
    EXPECT_EQ(prop::QueryText(width, ZKPROP_QUERY_DOC), "Width of the image (px)");
    EXPECT_EQ(IntQuery(width, ZKPROP_QUERY_VISIBILITY), 0);
    EXPECT_EQ(IntQuery(width, ZKPROP_QUERY_REPRESENTATION),
              1 + GenApi::CIntegerPtr(camera_.adapter->GetNodeMap()._GetNode("Width"))->GetRepresentation());
    EXPECT_NE(prop::Query(width, ZKPROP_QUERY_POINTER).v.p, nullptr);
}

TEST_F(Elements, RepresentationsChooseTheFormat) {
    const uint32_t pattern = Find("TestPattern");
    prop::WriteInt64(pattern, 0xAB);
    EXPECT_EQ(prop::ReadText(pattern), "0xab");
    EXPECT_EQ(IntQuery(pattern, ZKPROP_QUERY_REPRESENTATION), 5) << "HexNumber + 1";
    EXPECT_EQ(IntQuery(Find("ReverseX"), ZKPROP_QUERY_REPRESENTATION), 3) << "booleans";
    EXPECT_EQ(zk::GetHexFormatForRepresentation(GenApi::IPV4Address), "0x%08llx");
    EXPECT_EQ(zk::GetHexFormatForRepresentation(GenApi::MACAddress), "0x%012llx");
    EXPECT_EQ(zk::GetHexFormatForRepresentation(GenApi::Linear), "");
    EXPECT_EQ(zk::TranslateGenApiRepresentation(GenApi::MACAddress), 7);
    EXPECT_EQ(zk::TranslateGenApiRepresentation(GenApi::_UndefinedRepresentation), 0);
}

TEST_F(Elements, ValidValueSetsAndBooleansBecomeTranslationTables) {
    using Table = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(prop::TranslationTable(Find("Binning")), (Table{{"1", 1}, {"2", 2}, {"4", 4}}));
    const uint32_t reverse = Find("ReverseX");
    EXPECT_EQ(prop::Type(reverse), ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT32);
    EXPECT_EQ(prop::TranslationTable(reverse), (Table{{"0", 0}, {"1", 1}}));
    EXPECT_THROW(prop::WriteInt64(Find("Binning"), 3), prop::Error) << "3 is no valid value";
}

TEST_F(Elements, AnEnumerationShowsItsAvailableEntriesAndTheirDescriptions) {
    const uint32_t format = Find("PixelFormat");
    using Table = std::vector<std::pair<std::string, int64_t>>;
    EXPECT_EQ(prop::TranslationTable(format), (Table{{"Mono8", 0x01080001}, {"Mono16", 0x01100007}}))
        << "BayerRG8 is not available";
    EXPECT_EQ(prop::Flags(format), 3u | 260u | 4096u);
    EXPECT_EQ(prop::ReadText(format), "Mono8");
    EXPECT_EQ(prop::QueryText(format, ZKPROP_QUERY_DOC),
              "Format of the pixels\nMono8: 8 bits per pixel\nMono16: Format of the pixels");
}

TEST_F(Elements, FloatsStringsAndRegisters) {
    const uint32_t temperature = Find("DeviceTemperature");
    EXPECT_EQ(prop::Flags(temperature), 1u | 260u | ZKPROP_FLAG_NOT_CACHED) << "read-only, not cached";
    EXPECT_DOUBLE_EQ(prop::ReadDouble(temperature), 42.5);
    EXPECT_EQ(prop::ReadText(temperature), "42.500");
    EXPECT_DOUBLE_EQ(prop::ReadDouble(temperature, -2), -40);
    EXPECT_DOUBLE_EQ(prop::ReadDouble(temperature, -1), 120);
    EXPECT_EQ(prop::QueryText(temperature, ZKPROP_QUERY_DOC), "Sensor temperature (C)");
    EXPECT_EQ(IntQuery(temperature, ZKPROP_QUERY_VISIBILITY), 1) << "Expert";
    EXPECT_DOUBLE_EQ(prop::ReadDouble(Find("Gain"), -3), 0.5) << "the float's increment";

    EXPECT_EQ(prop::ReadString(Find("DeviceVendorName")), "Test");
    EXPECT_EQ(prop::QueryText(Find("DeviceVendorName"), ZKPROP_QUERY_DOC), "Name of the maker")
        << "the tool tip";
    EXPECT_EQ(prop::QueryText(Find("DeviceUserID"), ZKPROP_QUERY_DISPLAY_NAME), "Device User ID");

    const uint32_t data = Find("zkUserData");
    EXPECT_EQ(prop::Flags(data), 3u | 2308u | 128u) << "a register, marked";
    EXPECT_EQ(IntQuery(data, ZKPROP_QUERY_INT49), 4);
    EXPECT_EQ(prop::ReadString(data), std::string(4, '\0')) << "four bytes, NULs included";
}

TEST_F(Elements, CommandsBecomeMethodsAndHiddenNamesInvisible) {
    const uint32_t start = Find("AcquisitionStart@i");
    ASSERT_NE(start, prop::kInvalid);
    EXPECT_EQ(prop::Type(start), ZKPROP_TYPE_METHOD);
    EXPECT_TRUE(prop::Flags(start) & ZKPROP_FLAG_INVISIBLE) << "a hidden name";
    EXPECT_NE(Find("TriggerSoftware@i"), prop::kInvalid);
    EXPECT_EQ(Find("AcquisitionStart"), prop::kInvalid);
}

TEST_F(Elements, AccessModesAndVisibilityDecideWhatIsPublished) {
    EXPECT_EQ(Find("FutureFeature"), prop::kInvalid) << "not implemented";
    EXPECT_EQ(prop::Flags(Find("NotNow")), 17u | 260u) << "not available: invisible and readable";
    EXPECT_EQ(prop::Flags(Find("SecretFeature")) & ZKPROP_FLAG_INVISIBLE, ZKPROP_FLAG_INVISIBLE);
    EXPECT_EQ(IntQuery(Find("SecretFeature"), ZKPROP_QUERY_VISIBILITY), 3);
    EXPECT_EQ(Find("GevCCP"), prop::kInvalid) << "ignored by the camera's tree";
    EXPECT_EQ(Find("TLParamsLocked"), prop::kInvalid);
    EXPECT_EQ(Find("TransportLayerControl"), prop::kInvalid)
        << "a category of ignored features leaves no list";
    EXPECT_EQ(Find("GigEVision"), prop::kInvalid);
}

TEST_F(Elements, OldCategoryNamesBecomeStandardListNames) {
    const uint32_t device = Find("DeviceControl");
    ASSERT_NE(device, prop::kInvalid);
    EXPECT_TRUE(prop::IsList(device));
    EXPECT_EQ(Find("DeviceInformation"), prop::kInvalid);
    EXPECT_EQ(prop::QueryText(device, ZKPROP_QUERY_DOC), "Identity of the device");
    EXPECT_NE(prop::Query(device, ZKPROP_QUERY_POINTER).v.p, nullptr) << "the category's value";
    EXPECT_NE(prop::Find(device, "DeviceVendorName", 1), prop::kInvalid);
    EXPECT_EQ(camera_.adapter->FindNode("DeviceControl")->GetName(), "DeviceInformation");
    EXPECT_GT(camera_.adapter->GetCreatedElementCount(), 30u);
}

TEST(ElementsOfAModule, AProducerModuleHidesIgnoresAndMarksNothing) {
    zkgenicamtest::LogCapture log;
    zkgenicamtest::CameraPort port;
    zk::GenICamAdapterTLI adapter(zkgenicamtest::Fixture("adapter.xml"), false, log.writer());
    adapter.GetNodeMap()._Connect(&port, "Device");
    TestList list;
    adapter.CreateFeatureTree(list.handle(), prop::kInvalid, false, {});
    EXPECT_NE(prop::Find(list.handle(), "GevCCP"), prop::kInvalid);
    EXPECT_NE(prop::Find(list.handle(), "DeviceInformation"), prop::kInvalid) << "no aliases";
    EXPECT_EQ(prop::Find(list.handle(), "DeviceControl"), prop::kInvalid);
    EXPECT_FALSE(prop::Flags(prop::Find(list.handle(), "AcquisitionStart@i")) & ZKPROP_FLAG_INVISIBLE);
    EXPECT_FALSE(prop::Flags(prop::Find(list.handle(), "zkUserData")) & 128u);
    EXPECT_TRUE(adapter.GetStandardCategoryMap().empty());
    EXPECT_EQ(adapter.FindNode("DeviceControl"), nullptr);
}

TEST(ElementsOfAModule, TheSkipSetLeavesOutCategoriesAndFeatures) {
    FixtureCamera camera;
    TestList list;
    camera.adapter->CreateFeatureTree(list.handle(), prop::kInvalid, false, {"AcquisitionControl", "Width"});
    EXPECT_EQ(prop::Find(list.handle(), "AcquisitionControl"), prop::kInvalid);
    EXPECT_EQ(prop::Find(list.handle(), "Width"), prop::kInvalid);
    EXPECT_NE(prop::Find(list.handle(), "PixelFormat"), prop::kInvalid);
}

// Single nodes in a description of their own.
class SingleElement : public ::testing::Test {
protected:
    void Load(const std::string& nodes) {
        camera_ = std::make_unique<zkgenicamtest::CameraPort>();
        adapter_ = std::make_unique<zk::GenICamAdapterTLI>(zkgenapitest::Description(R"(
            <Category Name="Root"><pFeature>F</pFeature></Category>)" + nodes),
                                                           false, log_.writer());
        adapter_->GetNodeMap()._Connect(camera_.get(), "Device");
    }
    std::string Create(uint32_t& h) {
        return log_.Capture([&] {
            adapter_->CreateElement(list_.handle(), adapter_->GetNodeMap()._GetNode("F"), prop::kInvalid,
                                    0xFFFF, "", true, &h, true);
        });
    }

    zkgenicamtest::LogCapture log_;
    TestList list_;
    std::unique_ptr<zkgenicamtest::CameraPort> camera_;
    std::unique_ptr<zk::GenICamAdapterTLI> adapter_;
};

TEST_F(SingleElement, AnUnreadableIntegerGetsFallbackLimitsButNoValueOrTable) {
    Load(R"(<Integer Name="F"><pValue>R</pValue><ValidValueSet>1;2</ValidValueSet></Integer>
            <IntReg Name="R"><Address>0</Address><Length>4</Length><AccessMode>WO</AccessMode><pPort>Device</pPort></IntReg>)");
    uint32_t h = prop::kInvalid;
    Create(h);
    ASSERT_NE(h, prop::kInvalid);
    EXPECT_EQ(prop::Flags(h), 2u | 260u);
    EXPECT_EQ(prop::ReadInt64(h, -2, prop::kDriver), INT64_MIN);
    EXPECT_EQ(prop::ReadInt64(h, -1, prop::kDriver), INT64_MAX);
    EXPECT_EQ(prop::ReadInt64(h, -3, prop::kDriver), 1);
    EXPECT_TRUE(prop::TranslationTable(h).empty());
    EXPECT_EQ(prop::ReadInt64(h, 0, prop::kDriver), 0) << "no value was read";
}

TEST_F(SingleElement, AnEnumerationValueOutsideItsEntriesWarnsAndKeepsTheElement) {
    Load(
        R"(<Enumeration Name="F"><EnumEntry Name="A"><Value>1</Value></EnumEntry><pValue>R</pValue></Enumeration>
            <IntReg Name="R"><Address>0</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>)");
    camera_->PokeUnsigned(0, 5, 4, false);
    uint32_t h = prop::kInvalid;
    const std::string text = Create(h);
    ASSERT_NE(h, prop::kInvalid);
    EXPECT_NE(
        text.find("zk::GenICamAdapter::CreateElement: Feature F has a current value of 5 which is not part "
                  "of the valid enum range."),
        std::string::npos)
        << text;
}

TEST_F(SingleElement, AValueBeyondEitherLimitWarnsAndKeepsTheElement) {
    Load(R"(<Integer Name="F"><pValue>R</pValue><Min>10</Min><Max>20</Max></Integer>
            <IntReg Name="R"><Address>0</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>)");
    for (uint64_t value : {25u, 5u}) {
        SCOPED_TRACE(value);
        camera_->PokeUnsigned(0, value, 4, false);
        adapter_->InvalidateNodes();
        TestList list("Limits" + std::to_string(value));
        uint32_t h = prop::kInvalid;
        const std::string text = log_.Capture([&] {
            adapter_->CreateElement(list.handle(), adapter_->GetNodeMap()._GetNode("F"), prop::kInvalid,
                                    0xFFFF, "", true, &h, false);
        });
        EXPECT_NE(h, prop::kInvalid);
        EXPECT_NE(
            text.find("while accessing node F(collected feature info so far: F;IInteger;Min=10,Max=20,Inc=1"),
            std::string::npos)
            << text;
    }
}

TEST_F(SingleElement, AGenApiFailureRemovesTheHalfMadeElement) {
    Load(R"(<Integer Name="F"><pValue>Q</pValue></Integer>
            <IntSwissKnife Name="Q"><pVariable Name="Z">Z</pVariable><Formula>1 / Z</Formula></IntSwissKnife>
            <Integer Name="Z"><Value>0</Value></Integer>)");
    uint32_t h = 7;
    const std::string text = Create(h);
    EXPECT_EQ(h, prop::kInvalid);
    EXPECT_TRUE(prop::Children(list_.handle()).empty()) << "no half-made property stays";
    EXPECT_NE(text.find("zk::GenICamAdapter::CreateElement("), std::string::npos) << text;
    EXPECT_NE(text.find("): GenApi exception: "), std::string::npos) << text;
    EXPECT_NE(text.find(" Info: F;IInteger;"), std::string::npos) << text;
}

TEST_F(SingleElement, NodesThatAreNoValuesOrUnsupportedCreateNothing) {
    Load(
        R"(<Category Name="F"><pFeature>G</pFeature></Category><Integer Name="G"><Value>1</Value></Integer>)");
    uint32_t h = 7;
    std::string text = Create(h);
    EXPECT_EQ(h, prop::kInvalid);
    EXPECT_NE(text.find("zk::GenICamAdapter::CreateElement: Unsupported node(F) ignored."),
              std::string::npos);

    text = log_.Capture([&] {
        adapter_->CreateElement(list_.handle(), adapter_->GetNodeMap()._GetNode("Device"), prop::kInvalid,
                                0xFFFF, "", true, &h, true);
        adapter_->CreateElement(list_.handle(), nullptr, prop::kInvalid, 0xFFFF, "", true, &h, true);
    });
    EXPECT_NE(text.find("zk::GenICamAdapter::CreateElement: Node Device is not a value node."),
              std::string::npos);
    EXPECT_NE(text.find("zk::GenICamAdapter::CreateElement: Unassigned pointer detected."),
              std::string::npos);
    EXPECT_TRUE(prop::Children(list_.handle()).empty());
}

TEST_F(SingleElement, ANameOverrideNamesTheComponent) {
    Load(R"(<Integer Name="F"><Value>3</Value></Integer>)");
    uint32_t h = prop::kInvalid;
    adapter_->CreateElement(list_.handle(), adapter_->GetNodeMap()._GetNode("F"), prop::kInvalid, 5, "Other",
                            true, &h, true);
    EXPECT_EQ(prop::Name(h), "Other");
    EXPECT_EQ(h & 0xFFFF, 5u) << "the given component id";
}

struct RootCase {
    const char* fault;
    const char* nodes;
    const char* message;
    const char* logLine;
};

void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.fault;
}

class UnusableRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(UnusableRoot, FailsConstructionWithAPropertyException) {
    zkgenicamtest::LogCapture log;
    std::string description;
    const std::string text = log.Capture([&] {
        try {
            zk::GenICamAdapterTLI adapter(zkgenapitest::Description(GetParam().nodes), false, log.writer());
            ADD_FAILURE() << "constructed";
        } catch (const GenICam::PropertyException& e) {
            description = e.GetDescription();
        }
    });
    EXPECT_NE(description.find(GetParam().message), std::string::npos) << description;
    EXPECT_NE(text.find(GetParam().logLine), std::string::npos) << text;
}

const RootCase kRoots[] = {
    {"no Root at all", R"(<Integer Name="F"><Value>1</Value></Integer>)",
     "Cannot locate the root category in the description data",
     "zk::GenICamAdapter::GenICamAdapter: Cannot locate root category in the description data."},
    {"a Root that is no category", R"(<Integer Name="Root"><Value>1</Value></Integer>)",
     "Cannot locate the root category in the description data", "Cannot locate root category"},
    {"an empty Root", R"(<Category Name="Root"/>)",
     "The device descriptions root category has no sub-features",
     "zk::GenICamAdapter::GenICamAdapter: The device descriptions root category has no sub-features."},
};

INSTANTIATE_TEST_SUITE_P(Descriptions, UnusableRoot, ::testing::ValuesIn(kRoots));

TEST(NodeHelpers, LookUpsWithAlternatives) {
    FixtureCamera camera;
    GenApi::CNodeMapRef& map = camera.adapter->GetNodeMap();
    EXPECT_EQ(zk::GetNodeIfImplemented(map, "FutureFeature"), nullptr) << "NI";
    EXPECT_EQ(zk::GetNodeIfImplemented(map, "Missing"), nullptr);
    EXPECT_EQ(zk::GetNodeOrAlternative(map, "Width", "")->GetName(), "Width");
    EXPECT_EQ(zk::GetNodeOrAlternative(map, "FutureFeature", "NotNow")->GetName(), "NotNow");
    EXPECT_EQ(zk::GetFirstImplementedNode(map, "FutureFeature", {"Missing", "Gain", "Width"})->GetName(),
              "Gain");
    GenApi::CEnumerationPtr format = map._GetNode("PixelFormat");
    EXPECT_EQ(zk::GetEnumEntryByNameOrAlternative(format, "Mono12", "Mono16")->GetSymbolic(), "Mono16");
    EXPECT_EQ(zk::GetEnumEntryByNameOrAlternative(nullptr, "Mono8", ""), nullptr);
}

TEST(NodeHelpers, TheAbsFallbackFindsOldExposureNames) {
    zkgenicamtest::CameraPort port;
    zk::GenICamAdapterTLI adapter(zkgenapitest::Description(R"(
        <Category Name="Root"><pFeature>ExposureTimeAbs</pFeature></Category>
        <Float Name="ExposureTimeAbs"><Value>5</Value></Float>)"),
                                  false, nullptr);
    EXPECT_EQ(zk::GetNodeOrAlternative(adapter.GetNodeMap(), "ExposureTime", "")->GetName(),
              "ExposureTimeAbs");
}

} // namespace
