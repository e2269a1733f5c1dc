// Loading description files: every real camera's file, zipped files, and
// description data that must be refused with a clear error.
#include <gtest/gtest.h>
#include <zip.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "GenApiTestSupport.h"
#include "TestSupport.h"
#include "genapi/Persistence.h"

namespace {

using namespace GenApi;
using zkgenapitest::Description;
using zkgenapitest::LoadError;
using zkgenapitest::Walk;
using zkgenapitest::WalkResult;

// ---- Helpers ----

std::vector<std::string> RealFiles() {
    std::vector<std::string> files;
    if (DIR* dir = opendir(zktest::GenICamXmlDirectory().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".xml")
                files.push_back(name);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A zip archive in memory holding the entries.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open_from_source");
    for (const auto& [name, data] : entries) {
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip_file_add");
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close");
    zip_stat_t stat;
    zip_source_open(buffer);
    zip_source_stat(buffer, &stat);
    std::string bytes(stat.size, '\0');
    zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// A port that reads a fixed byte wherever nothing was written.
class PatternPort : public IPort {
public:
    explicit PatternPort(uint8_t pattern)
        : m_Pattern(pattern) {}
    void Read(void* buffer, int64_t address, int64_t length) override {
        auto* out = static_cast<uint8_t*>(buffer);
        for (int64_t i = 0; i < length; ++i) {
            auto it = m_Written.find(address + i);
            out[i] = it == m_Written.end() ? m_Pattern : it->second;
        }
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        for (int64_t i = 0; i < length; ++i)
            m_Written[address + i] = static_cast<const uint8_t*>(buffer)[i];
    }
    EAccessMode GetAccessMode() const override { return RW; }

private:
    uint8_t m_Pattern;
    std::map<int64_t, uint8_t> m_Written;
};

// ---- Real cameras' description files ----

class RealFile : public ::testing::TestWithParam<std::string> {
protected:
    std::string Text() const { return zktest::ReadFile(zktest::GenICamXmlDirectory() + "/" + GetParam()); }
};

TEST_P(RealFile, LoadsWithItsRootCategoryAndDeviceInfo) {
    CNodeMapRef map("Device");
    std::string text = Text();
    CNodeMapFactory factory(ContentType_Xml, text.data(), text.size(), CacheUsage_Ignore);
    map._Initialize(factory.CreateNodeMap("Device"));
    EXPECT_EQ(map._GetDeviceName(), "Device");
    CCategoryPtr root = map._GetNode("Root");
    ASSERT_TRUE(root.IsValid());
    FeatureList_t features;
    root->GetFeatures(features);
    EXPECT_FALSE(features.empty());
    CDeviceInfoPtr info = map._Ptr;
    ASSERT_TRUE(info.IsValid());
    EXPECT_FALSE(info->GetVendorName().empty());
    Version_t schema;
    info->GetSchemaVersion(schema);
    EXPECT_EQ(schema.Major, 1);
}

TEST_P(RealFile, LoadsFromAZipArchive) {
    std::string zip = Zip({{"readme.txt", "not the description"}, {GetParam(), Text()}});
    CNodeMapRef plain, zipped;
    plain._LoadXMLFromString(Text());
    zipped._LoadXMLFromZIPData(zip.data(), zip.size());
    NodeList_t a, b;
    plain._GetNodes(a);
    zipped._GetNodes(b);
    EXPECT_EQ(a.size(), b.size());
}

TEST_P(RealFile, EveryFeatureReadsOrRefusesAccessOverDeviceMemory) {
    CNodeMapRef map;
    map._LoadXMLFromString(Text());
    PatternPort port(0x01);
    NodeList_t nodes;
    map._GetNodes(nodes);
    for (INode* node : nodes)
        if (node->GetPrincipalInterfaceType() == intfIPort)
            map._Connect(&port, node->GetName());
    std::set<INode*> seen;
    WalkResult result;
    Walk(map._GetNode("Root"), seen, result, false);
    EXPECT_GT(result.readable, result.features / 4);
    for (const auto& failure : result.failures)
        ADD_FAILURE() << failure;
}

// Registers that read zero are no valid device state for every file: a
// frame-rate converter divides by a zero period, an increment reads zero.
// Each raises an exception, which is all it may do.
TEST_P(RealFile, ZeroMemoryRaisesNothingButAccessAndDeviceStateErrors) {
    zkgenapitest::TestMap map(Text());
    NodeList_t nodes;
    map.ref._GetNodes(nodes);
    for (INode* node : nodes)
        if (node->GetPrincipalInterfaceType() == intfIPort)
            map.ref._Connect(&map.port, node->GetName());
    std::set<INode*> seen;
    WalkResult result;
    Walk(map.ref._GetNode("Root"), seen, result, true);
    for (const auto& failure : result.failures)
        ADD_FAILURE() << failure;
}

// A feature bag of a real camera's state stores and loads back; what cannot
// be restored is listed, nothing raises.
TEST_P(RealFile, FeatureBagRoundTrip) {
    CNodeMapRef map;
    map._LoadXMLFromString(Text());
    PatternPort port(0x01);
    NodeList_t nodes;
    map._GetNodes(nodes);
    for (INode* node : nodes)
        if (node->GetPrincipalInterfaceType() == intfIPort)
            map._Connect(&port, node->GetName());
    CFeatureBag bag;
    bag.StoreToBag(map._Ptr);
    CFeatureBag back;
    back.FromString(bag.ToString());
    EXPECT_EQ(back.GetNumEntries(), bag.GetNumEntries());
    gcstring_vector errors;
    back.LoadFromBag(map._Ptr, true, &errors);
    EXPECT_LE(errors.size(), bag.GetNumEntries());
}

INSTANTIATE_TEST_SUITE_P(GenICamXml, RealFile, ::testing::ValuesIn(RealFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(GenApiLoading, EveryRealFileIsTested) {
    EXPECT_GE(RealFiles().size(), 8u);
}

// ---- Refused input ----

std::string Chain(int length) {
    std::string nodes;
    for (int i = 0; i < length; ++i)
        nodes += "<Integer Name=\"C" + std::to_string(i) + "\"><pValue>C" + std::to_string(i + 1) +
                 "</pValue></Integer>\n";
    nodes += "<Integer Name=\"C" + std::to_string(length) + "\"><Value>1</Value></Integer>\n";
    return Description(nodes);
}

std::string NestedGroups(int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<Group Comment=\"g\">";
        close += "</Group>";
    }
    return Description(open + "<Integer Name=\"Deep\"><Value>1</Value></Integer>" + close);
}

struct BadInput {
    const char* guards;
    std::string xml;
    const char* error; // part of the description
};

std::vector<BadInput> BadInputs() {
    const std::string reg = "<Address>0</Address><Length>4</Length><AccessMode>RW</AccessMode>";
    return {
        {"text that is not XML", "this is not a description file", "not well-formed"},
        {"truncated file", Description("<Integer Name=\"A\"><Value>1</Value></Integer>").substr(0, 300),
         "not well-formed"},
        {"wrong root element", "<Description/>", "not <RegisterDescription>"},
        {"entity declarations (entity expansion)",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><RegisterDescription>&b;"
         "</RegisterDescription>",
         "Entity declaration"},
        {"elements nested without end", NestedGroups(80), "nest deeper"},
        {"pointer to a node that does not exist",
         Description("<Integer Name=\"A\"><pValue>Nowhere</pValue></Integer>"),
         "names 'Nowhere', which does not exist"},
        {"category listing a feature that does not exist",
         Description("<Category Name=\"Root\"><pFeature>Ghost</pFeature></Category>"), "'Ghost'"},
        {"pointer to a node of the wrong kind",
         Description("<Integer Name=\"P\"><Value>1</Value></Integer><IntReg Name=\"R\">" + reg +
                     "<pPort>P</pPort></IntReg>"),
         "of type Integer, which it cannot use"},
        {"cycle of two pointers",
         Description("<Integer Name=\"A\"><pValue>B</pValue></Integer><Integer "
                     "Name=\"B\"><pValue>A</pValue></Integer>"),
         "form a cycle"},
        {"cycle through formula variables",
         Description("<IntSwissKnife Name=\"A\"><pVariable "
                     "Name=\"X\">B</pVariable><Formula>X</Formula></IntSwissKnife>"
                     "<Integer Name=\"B\"><pValue>A</pValue></Integer>"),
         "form a cycle"},
        {"cycle through a register's address",
         Description("<IntReg Name=\"R\"><pAddress>R</pAddress><Length>4</Length><AccessMode>RW</AccessMode>"
                     "<pPort>Device</pPort></IntReg>"),
         "form a cycle"},
        {"cycle of categories",
         Description("<Category Name=\"Root\"><pFeature>Sub</pFeature></Category>"
                     "<Category Name=\"Sub\"><pFeature>Root</pFeature></Category>"),
         "categories form a cycle"},
        {"pointer chain deeper than the limit", Chain(60), "nest deeper"},
        {"formula that ends early",
         Description("<IntSwissKnife Name=\"A\"><Formula>1 +</Formula></IntSwissKnife>"), "unexpected end"},
        {"formula with an open parenthesis",
         Description("<IntSwissKnife Name=\"A\"><Formula>(1 + 2</Formula></IntSwissKnife>"), "')' expected"},
        {"formula with an unknown name",
         Description("<SwissKnife Name=\"A\"><Formula>WIDTH * 2</Formula></SwissKnife>"),
         "unknown name 'WIDTH'"},
        {"formula with an unknown function",
         Description("<SwissKnife Name=\"A\"><Formula>FOO(2)</Formula></SwissKnife>"),
         "unknown function 'FOO'"},
        {"formula with a stray character",
         Description("<SwissKnife Name=\"A\"><Formula>2 $ 3</Formula></SwissKnife>"), "unexpected character"},
        {"formula nested without end",
         Description("<IntSwissKnife Name=\"A\"><Formula>" + std::string(200, '(') + "1" +
                     std::string(200, ')') + "</Formula></IntSwissKnife>"),
         "nesting deeper"},
        {"expression that uses itself",
         Description("<IntSwissKnife Name=\"A\"><Expression Name=\"E\">E + 1</Expression><Formula>E</Formula>"
                     "</IntSwissKnife>"),
         "uses itself"},
        {"converter without FormulaTo",
         Description("<Integer Name=\"V\"><Value>1</Value></Integer><Converter "
                     "Name=\"C\"><FormulaFrom>TO</FormulaFrom>"
                     "<pValue>V</pValue></Converter>"),
         "formula is missing"},
        {"two nodes of one name",
         Description(
             "<Integer Name=\"A\"><Value>1</Value></Integer><Integer Name=\"A\"><Value>2</Value></Integer>"),
         "used twice"},
        {"register without port", Description("<IntReg Name=\"R\">" + reg + "</IntReg>"), "no pPort"},
        {"register without length",
         Description(
             "<IntReg "
             "Name=\"R\"><Address>0</Address><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>"),
         "no length"},
        {"bit field outside its register",
         Description("<MaskedIntReg Name=\"M\">" + reg + "<pPort>Device</pPort><Bit>32</Bit></MaskedIntReg>"),
         "outside a register"},
        {"number that is no number", Description("<Integer Name=\"A\"><Value>0xZZ</Value></Integer>"),
         "'0xZZ' is not an integer"},
        {"access mode that does not exist",
         Description("<IntReg Name=\"R\"><Address>0</Address><Length>4</Length><AccessMode>XX</AccessMode>"
                     "<pPort>Device</pPort></IntReg>"),
         "AccessMode 'XX' is not one of"},
        {"integer without a value", Description("<Integer Name=\"A\"><Min>0</Min></Integer>"),
         "neither Value"},
        {"node without a name", Description("<Integer><Value>1</Value></Integer>"), "has no Name"},
        {"schema of another major version",
         "<RegisterDescription SchemaMajorVersion=\"2\" SchemaMinorVersion=\"0\"/>", "not supported"},
        {"empty data", "", "not well-formed"},
    };
}

TEST(GenApiLoading, RefusesBadInputSayingWhatAndWhere) {
    for (const BadInput& bad : BadInputs()) {
        SCOPED_TRACE(bad.guards);
        std::string error = LoadError(bad.xml);
        EXPECT_NE(error.find(bad.error), std::string::npos) << "error: '" << error << "'";
    }
}

TEST(GenApiLoading, ReferenceErrorsNameTheLine) {
    std::string xml = Description("<Integer Name=\"A\">\n<pValue>Nowhere</pValue>\n</Integer>");
    std::string error = LoadError(xml);
    EXPECT_NE(error.find("line 9"), std::string::npos) << error;
    EXPECT_NE(error.find("node 'A'"), std::string::npos) << error;
}

TEST(GenApiLoading, RefusesAZipBombAndArchivesWithoutDescription) {
    std::string bomb = Zip({{"bomb.xml", std::string((64u << 20) + 1, ' ')}});
    EXPECT_LT(bomb.size(), 1u << 20);
    CNodeMapRef map;
    try {
        map._LoadXMLFromZIPData(bomb.data(), bomb.size());
        ADD_FAILURE() << "bomb loaded";
    } catch (const GenICam::RuntimeException& e) {
        EXPECT_NE(std::string(e.GetDescription()).find("inflates beyond"), std::string::npos)
            << e.GetDescription();
    }
    std::string noXml = Zip({{"readme.txt", "hello"}});
    EXPECT_THROW(map._LoadXMLFromZIPData(noXml.data(), noXml.size()), GenICam::RuntimeException);
    std::string garbage = "PK\x03\x04 this is no archive";
    EXPECT_THROW(map._LoadXMLFromZIPData(garbage.data(), garbage.size()), GenICam::RuntimeException);
    EXPECT_FALSE(map._IsValid());
}

TEST(GenApiLoading, AcceptsTrailingNulBytesOfDeviceMemory) {
    std::string xml = Description("<Integer Name=\"A\"><Value>1</Value></Integer>");
    xml.append(3, '\0');
    CNodeMapFactory factory(ContentType_Xml, xml.data(), xml.size());
    std::unique_ptr<INodeMap> map(factory.CreateNodeMap());
    EXPECT_NE(map->GetNode("A"), nullptr);
    EXPECT_TRUE(factory.IsEmpty()); // released after creation
}

TEST(GenApiLoading, FactoryRefusesUnknownContentAndEmptyFactory) {
    const char data[] = "<x/>";
    EXPECT_THROW(CNodeMapFactory(static_cast<ContentType_t>(7), data, sizeof data),
                 GenICam::InvalidArgumentException);
    CNodeMapFactory empty;
    EXPECT_THROW(empty.CreateNodeMap(), GenICam::RuntimeException);
    EXPECT_THROW(CNodeMapFactory(ContentType_Xml, std::string("/nonexistent/file.xml")),
                 GenICam::RuntimeException);
}

TEST(GenApiLoading, ReferenceRefusesASecondMapAndUseWithoutMap) {
    CNodeMapRef map("Device");
    try {
        map._GetNode("Width");
        ADD_FAILURE() << "no exception";
    } catch (const GenICam::AccessException& e) {
        EXPECT_STREQ(e.GetDescription(), "Feature not present (reference not valid)");
    }
    EXPECT_THROW(map._InvalidateNodes(), GenICam::AccessException);
    EXPECT_THROW(map._Poll(10), GenICam::AccessException);
    EXPECT_THROW(map._Connect(nullptr), GenICam::AccessException);
    std::string xml = Description("<Integer Name=\"A\"><Value>1</Value></Integer>");
    map._LoadXMLFromString(xml);
    try {
        map._LoadXMLFromString(xml);
        ADD_FAILURE() << "no exception";
    } catch (const GenICam::RuntimeException& e) {
        EXPECT_STREQ(e.GetDescription(), "Node map already created");
    }
    CNodeMapFactory factory(ContentType_Xml, xml.data(), xml.size());
    EXPECT_THROW(map._Initialize(factory.CreateNodeMap()), GenICam::RuntimeException);
    EXPECT_EQ(map._GetNode("Missing"), nullptr);
    EXPECT_NE(map._GetNode("A"), nullptr);
    EXPECT_NE(map._GetNode("Cust::A"), nullptr);
    CNodeMapRef copy = map;
    map._Destroy();
    EXPECT_NE(copy._GetNode("A"), nullptr); // the copy keeps the map alive
}

TEST(GenApiLoading, DeviceInfoComesFromTheRootAttributes) {
    CNodeMapRef map;
    map._LoadXMLFromString(zkgenapitest::Fixture("floats.xml"));
    CDeviceInfoPtr info = map._Ptr;
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info->GetModelName(), "Floats");
    EXPECT_EQ(info->GetVendorName(), "Test");
    Version_t version;
    info->GetDeviceVersion(version);
    EXPECT_EQ(version.Major, 2);
    EXPECT_EQ(version.Minor, 3);
    EXPECT_EQ(version.SubMinor, 4);
    info->GetSchemaVersion(version);
    EXPECT_EQ(version.Minor, 0);
}

} // namespace
