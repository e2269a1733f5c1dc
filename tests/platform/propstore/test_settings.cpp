// Named settings: files, registry and data blocks; round trips and bad content.
#include "StoreTest.h"

#include "TestSupport.h"
#include "os/Folders.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using namespace storetest;
using namespace zk::prop;
namespace fs = std::filesystem;

constexpr int32_t kFile = ZKPROP_STORAGE_FILE;
constexpr int32_t kRegistry = ZKPROP_STORAGE_REGISTRY;
constexpr int32_t kBlock = ZKPROP_STORAGE_DATA_BLOCK;

Handle At(Handle list, uint32_t position) {
    return (ListId(list) & 0xFFFF0000u) | position;
}

std::string FilePath(const std::string& name) {
    uint64_t size = 0;
    Check(zkPropLib_GetSettingFilePath(name.c_str(), nullptr, &size));
    std::string path(size, '\0');
    Check(zkPropLib_GetSettingFilePath(name.c_str(), path.data(), &size));
    path.resize(size - 1);
    return path;
}

int32_t changedCalls = 0;
int32_t CountChange(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    ++changedCalls;
    return 0;
}

// A setting with every kind, count, table, limit, attribute, gap and a
// derived list, with texts that XML cannot carry as they are.
class SettingTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        setting_ = CreateList(list_, "DriverData");
        SetAttribute(setting_, ZKPROP_ATTR_TEXT25, {Text("Camera data(interface layout: GenICam)")});
        base_ = CreateList(setting_, "Base", 3, 2);
        i32_ = CreateProperty(base_, "Int", ZKPROP_KIND_INT32, 7, 1, "%d ms", 0);
        WriteInt(i32_, -5, ZKPROP_INDEX_MIN, kDriver);
        WriteInt(i32_, 500, ZKPROP_INDEX_MAX, kDriver);
        WriteInt(i32_, 5, ZKPROP_INDEX_STEP, kDriver);
        WriteInt(i32_, 40, ZKPROP_INDEX_DEFAULT, kDriver);
        WriteInt(i32_, -3);
        i64_ = CreateProperty(base_, "Int64", ZKPROP_KIND_INT64, 7, 3, "0x%llx", 4); // a gap before it
        zkPropSlot v[3];
        v[0].i64 = INT64_MIN;
        v[1].i64 = INT64_MAX;
        v[2].i64 = 0;
        zkPropValueBuffer b{ZKPROP_KIND_INT64, 0, 3, v};
        Check(zkPropLib_WriteValues(i64_, &b, 0, 1, nullptr, 0, kDriver));
        dbl_ = CreateProperty(base_, "Double", ZKPROP_KIND_DOUBLE, 7, 1, "%.3f", 5);
        WriteDouble(dbl_, 0.1 + 0.2);
        text_ = CreateProperty(base_, "Text \"<&>\" \t\r\n", ZKPROP_KIND_TEXT, 7, 1, "", 6);
        WriteString(text_, "line1\r\nline2 \t <tag attr=\"x\"> & é ✓");
        binary_ = CreateProperty(base_, "Binary", ZKPROP_KIND_TEXT, 2055, 1, "", 7);
        const std::string bytes("\x00\x01\xff\xfe<>&\x1f", 8);
        zkPropSlot s{};
        s.s = bytes.data();
        zkPropValue length = Int64(8);
        zkPropValueBuffer bb{ZKPROP_KIND_TEXT, 0, 1, &s};
        Check(zkPropLib_WriteValues(binary_, &bb, 0, 2, &length, 1, kDriver));
        enum_ = CreateProperty(base_, "Mode", ZKPROP_KIND_INT64, 4103, 1, "", 8);
        AddTranslation(enum_, "Off", 0);
        AddTranslation(enum_, "On", 1);
        AddTranslation(enum_, "Zeile\x01", 2);
        WriteInt64(enum_, 2);
        SetAttribute(enum_, ZKPROP_ATTR_DOC, {Text("Off: nothing\nOn: everything")});
        zkPropValue vis{};
        vis.kind = ZKPROP_KIND_VISIBILITY;
        vis.v.i64 = 2;
        SetAttribute(enum_, ZKPROP_ATTR_VISIBILITY, {vis});
        pointer_ = CreateProperty(base_, "Pointer", ZKPROP_KIND_POINTER, 5, 1, "", 9);
        WritePointer(pointer_, this, 0, kDriver);
        day_ = DeriveList(setting_, base_, "Day", 3);
        WriteInt(At(day_, 0), 100); // Day's own Int; the rest shows Base
    }

    Handle setting_{}, base_{}, day_{}, i32_{}, i64_{}, dbl_{}, text_{}, binary_{}, enum_{}, pointer_{};
};

TEST_F(SettingTest, ASettingLoadedAsANewListIsTheListItWasSavedFrom) {
    for (int32_t form : {kFile, kRegistry, kBlock}) {
        SCOPED_TRACE(form);
        SaveSetting(setting_, "RoundTrip", form);
        const Handle copy = LoadSettingAsList(list_, "RoundTrip", form);
        EXPECT_EQ(Name(copy), "DriverData");
        const Handle base = At(copy, 2);
        ASSERT_EQ(Name(base), "Base");
        EXPECT_EQ(ReadInt(At(base, 0)), -3);
        EXPECT_EQ(ReadText(At(base, 0)), "-3 ms") << "the format came along";
        for (int32_t index : {-1, -2, -3, -4})
            EXPECT_EQ(ReadInt(At(base, 0), index), ReadInt(i32_, index)) << index;
        EXPECT_FALSE(Exists(At(base, 3))) << "the gap stays a gap";
        EXPECT_EQ(ReadInt64(At(base, 4), 0), INT64_MIN);
        EXPECT_EQ(ReadInt64(At(base, 4), 1), INT64_MAX);
        EXPECT_EQ(ReadDouble(At(base, 5)), 0.1 + 0.2) << "doubles come back exactly";
        EXPECT_EQ(Name(At(base, 6)), Name(text_));
        EXPECT_EQ(ReadString(At(base, 6)), ReadString(text_));
        EXPECT_EQ(ReadString(At(base, 7)), ReadString(binary_));
        EXPECT_EQ(Flags(At(base, 7)), 2055u);
        EXPECT_EQ(TranslationTable(At(base, 8)), TranslationTable(enum_));
        EXPECT_EQ(ReadText(At(base, 8)), "Zeile\x01");
        EXPECT_EQ(QueryText(At(base, 8), ZKPROP_QUERY_DOC), "Off: nothing\nOn: everything");
        EXPECT_EQ(Query(At(base, 8), ZKPROP_QUERY_VISIBILITY).v.i32, 2);
        EXPECT_EQ(ReadPointer(At(base, 9), 0, kDriver), nullptr) << "addresses are not stored";

        const Handle day = At(copy, 3);
        EXPECT_EQ(ReadInt(At(day, 0)), 100) << "Day's own value";
        EXPECT_EQ(Query(At(day, 5), ZKPROP_QUERY_VALUE_SOURCE).v.h, At(base, 5))
            << "the copy of Day derives from the copy of Base";
        WriteDouble(At(base, 5), 9.5);
        EXPECT_EQ(ReadDouble(At(day, 5)), 9.5);
        Remove(copy);
    }
}

TEST_F(SettingTest, LoadingIntoAListAppliesValuesByNameAndCallsChangedMethods) {
    SaveSetting(setting_, "Apply", kFile);
    const Handle methods = CreateList(list_, "Methods");
    const Handle changed = CreateMethod(methods, "Changed@ii", &CountChange, this);
    SetChangedMethod(dbl_, changed);
    WriteInt(i32_, 7);
    WriteDouble(dbl_, 2.0);
    WriteInt64(enum_, 0);
    WriteDouble(At(day_, 5), 4.0); // Day overrides what it showed
    WriteInt(At(day_, 0), 1);
    changedCalls = 0;
    LoadSetting(setting_, "Apply", kFile);
    EXPECT_EQ(ReadInt(i32_), -3);
    EXPECT_EQ(ReadDouble(dbl_), 0.1 + 0.2);
    EXPECT_EQ(ReadInt64(enum_), 2);
    EXPECT_EQ(ReadInt(At(day_, 0)), 100);
    EXPECT_EQ(Query(At(day_, 5), ZKPROP_QUERY_VALUE_SOURCE).v.h, dbl_)
        << "what was stored as inherited reads its base again";
    EXPECT_EQ(changedCalls, 1) << "the stored value went through the write and its changed method";
}

TEST_F(SettingTest, LoadingSkipsReadOnlyPropertiesAndReportsValuesThatNoLongerFit) {
    SaveSetting(setting_, "Partial", kFile);
    WriteInt(i32_, -4, ZKPROP_INDEX_MAX, kDriver); // Base's stored -3 no longer fits
    ChangeFlags(dbl_, false, 2);
    WriteDouble(dbl_, 8.0, 0, kDriver);
    const int32_t rc = zkPropLib_LoadSetting(ListId(setting_), "Partial", kFile, 1, kDriver);
    EXPECT_EQ(rc, ZKPROP_E_TOO_LARGE);
    EXPECT_NE(LastErrorText().find("'Int'"), std::string::npos) << LastErrorText();
    EXPECT_EQ(ReadDouble(dbl_), 8.0) << "a read-only property keeps its value";
    EXPECT_EQ(ReadInt64(enum_), 2) << "the other values were applied";
}

TEST_F(SettingTest, Flag0x40AlsoAppliesDocumentation) {
    SaveSetting(setting_, "Doc", 192);
    SetAttribute(enum_, ZKPROP_ATTR_DOC, {Text("changed")});
    LoadSetting(setting_, "Doc", 192 & ~0x40);
    EXPECT_EQ(QueryText(enum_, ZKPROP_QUERY_DOC), "changed");
    LoadSetting(setting_, "Doc", 192);
    EXPECT_EQ(QueryText(enum_, ZKPROP_QUERY_DOC), "Off: nothing\nOn: everything");
}

TEST_F(SettingTest, ExistsLookUpAndDeleteOfEveryForm) {
    for (int32_t form : {kFile, kRegistry, kBlock}) {
        SCOPED_TRACE(form);
        EXPECT_EQ(zkPropLib_SettingExists("Lifecycle", form, 1, kDriver), ZKPROP_E_NOT_FOUND);
        SaveSetting(setting_, "Lifecycle", form);
        EXPECT_EQ(zkPropLib_SettingExists("Lifecycle", form, 1, kDriver), 0);
        uint64_t size = 0;
        ASSERT_EQ(zkPropLib_LookUpString("Lifecycle", form, 1, nullptr, &size, kDriver), 0);
        std::string id(size, '\0');
        ASSERT_EQ(zkPropLib_LookUpString("Lifecycle", form, 1, id.data(), &size, kDriver), 0);
        EXPECT_STREQ(id.c_str(), "Camera data(interface layout: GenICam)");
        EXPECT_EQ(zkPropLib_DeleteSetting("Lifecycle", form, 1, kDriver), 0);
        EXPECT_EQ(zkPropLib_SettingExists("Lifecycle", form, 1, kDriver), ZKPROP_E_NOT_FOUND);
        EXPECT_EQ(zkPropLib_DeleteSetting("Lifecycle", form, 1, kDriver), ZKPROP_E_NOT_FOUND);
        EXPECT_EQ(zkPropLib_LoadSetting(ListId(setting_), "Lifecycle", form, 1, kDriver), ZKPROP_E_NOT_FOUND);
    }
    SaveSetting(setting_, "Scoped", kRegistry | 2, 0);
    EXPECT_EQ(zkPropLib_SettingExists("Scoped", 3, 0, kDriver), 0);
    EXPECT_EQ(zkPropLib_SettingExists("Scoped", 1, 1, kDriver), ZKPROP_E_NOT_FOUND)
        << "the machine's scope is not the user's";
}

TEST_F(SettingTest, SettingNamesNeverLeaveTheDataFolder) {
    const std::string data = zkos::DataDirectory();
    for (const std::string name :
         {"../../escape", "a/b/c", "..", ".", "/..", "x\\..\\..\\y", "%2e%2e", "ÄÖ"}) {
        SCOPED_TRACE(name);
        if (name[0] != '/') {
            const std::string path = FilePath(name);
            EXPECT_EQ(path.rfind(data + "/Settings/", 0), 0u) << path;
            EXPECT_EQ(path.find('/', data.size() + 10), std::string::npos) << "one component: " << path;
        }
        for (int32_t form : {kFile, kRegistry, kBlock}) {
            if (form == kFile && name[0] == '/')
                continue;
            SaveSetting(setting_, name, form);
            EXPECT_EQ(zkPropLib_SettingExists(name.c_str(), form, 1, kDriver), 0);
        }
    }
    EXPECT_FALSE(fs::exists(fs::path(data).parent_path() / "escape.xml"));
    EXPECT_FALSE(fs::exists(fs::path(data) / "escape.xml"));
    EXPECT_FALSE(fs::exists(fs::path(data).parent_path() / "escape"));
    EXPECT_EQ(FilePath("Day"), data + "/Settings/Day.xml");
    EXPECT_EQ(FilePath("settings.v2"), data + "/Settings/settings.v2") << "a name with an extension is kept";
    EXPECT_EQ(FilePath("x.y/z"), data + "/Settings/x.y%2Fz.xml")
        << "a dot in an earlier part is no extension";
}

TEST_F(SettingTest, AnAbsoluteNameIsThatFile) {
    const std::string folder = zktest::MakeTempDirectory("absolute");
    const std::string path = folder + "/QUORVAL/GenTLProducerConfigurationData.xml";
    SaveSetting(setting_, path, 0x1188);
    EXPECT_TRUE(fs::exists(path)) << "missing folders are created";
    const Handle loaded = LoadSettingAsList(list_, path, 0x1188);
    EXPECT_EQ(Name(loaded), "DriverData");
}

TEST_F(SettingTest, BadContentIsRefusedAndChangesNothing) {
    SaveSetting(setting_, "Good", kFile);
    const std::string good = zktest::ReadFile(FilePath("Good"));
    struct Row {
        const char* fault;
        std::string text;
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const std::string cycle = replaced("name=\"Base\" position=\"2\" id=\"1\" flags=\"3\"",
                                       "name=\"Base\" position=\"2\" id=\"1\" flags=\"3\" base=\"2\"");
    const std::string missing = replaced("base=\"1\"", "base=\"77\"");
    const std::string duplicate = replaced("position=\"5\"", "position=\"4\"");
    const Row rows[] = {
        {"a truncated file", good.substr(0, good.size() / 2)},
        {"not XML", "this is not a setting"},
        {"an empty file", ""},
        {"another XML document", "<?xml version=\"1.0\"?><Config><PropList name=\"x\"/></Config>"},
        {"a base that forms a cycle", cycle},
        {"a base that does not exist", missing},
        {"two components at one position", duplicate},
        {"a value beyond the count",
         "<PropList name=\"r\"><Prop name=\"p\" kind=\"1\" count=\"1\"><Val i=\"3\">1</Val>"
         "</Prop></PropList>"},
        {"an int32 out of range",
         "<PropList name=\"r\"><Prop name=\"p\" kind=\"1\"><Val i=\"0\">99999999999</Val>"
         "</Prop></PropList>"},
        {"a document type declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY a \"aaaa\">]><PropList name=\"&a;\"/>"},
        {"a property without a kind", "<PropList name=\"r\"><Prop name=\"p\"/></PropList>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        zktest::WriteFile(FilePath("Bad"), row.text);
        const auto before = Children(list_);
        const uint32_t counter = ChangeCounter(setting_);
        Handle h = kAnyPosition;
        EXPECT_EQ(zkPropLib_LoadSettingAsList(ListId(list_), &h, "Bad", kFile, 1, kDriver),
                  ZKPROP_E_INVALID_FILE_CONTENT);
        EXPECT_FALSE(LastErrorText().empty());
        EXPECT_EQ(zkPropLib_LoadSetting(ListId(setting_), "Bad", kFile, 1, kDriver),
                  ZKPROP_E_INVALID_FILE_CONTENT);
        EXPECT_EQ(Children(list_), before);
        EXPECT_EQ(ChangeCounter(setting_), counter);
    }
}

TEST_F(SettingTest, ElementsTheStoreDoesNotKnowAreSkipped) {
    SaveSetting(setting_, "Hierarchy", kFile);
    std::string text = zktest::ReadFile(FilePath("Hierarchy"));
    const size_t second = text.find("<PropList", text.find("<PropList") + 1);
    text.insert(second, "<HierarchyTable><HierarchyEntry name=\"Base\"><HierarchyEntry name=\"Day\">"
                        "</HierarchyEntry></HierarchyEntry></HierarchyTable>");
    zktest::WriteFile(FilePath("Hierarchy"), text);
    const Handle loaded = LoadSettingAsList(list_, "Hierarchy", kFile);
    EXPECT_EQ(Children(loaded).size(), 2u);
}

TEST_F(SettingTest, AHandWrittenFileNeedsOnlyNamesKindsAndValues) {
    ASSERT_TRUE(zkos::CreateDirectories(fs::path(FilePath("features")).parent_path().string()));
    zktest::WriteFile(
        FilePath("features"),
        "<PropList name=\"features\"><PropList name=\"zkGenTLConsumer\">"
        "<Prop name=\"UnlockProductionFeatures\" kind=\"1\"><Val i=\"0\">1</Val></Prop>"
        "<Prop name=\"ProducersToIgnore\" kind=\"4\"><Val i=\"0\">a.cti</Val><Val i=\"1\">b.cti</Val></Prop>"
        "</PropList></PropList>");
    const Handle loaded = LoadSettingAsList(kRoot, "features", 40);
    const Handle section = Find(loaded, "zkGenTLConsumer", 1);
    EXPECT_EQ(ReadInt(Find(section, "UnlockProductionFeatures", 1)), 1);
    const Handle ignore = Find(section, "ProducersToIgnore", 1);
    EXPECT_EQ(ValueCount(ignore), 2);
    EXPECT_EQ(ReadString(ignore, 1), "b.cti");
    Remove(loaded);
}

TEST(DataBlocks, ASizeQueryThenTheBytes) {
    const std::string data("block\0with\0nul", 14);
    ASSERT_EQ(zkPropLib_WriteDataBlock("Block", data.data(), data.size(), 0, kDriver), 0);
    uint64_t size = 0;
    ASSERT_EQ(zkPropLib_ReadDataBlock("Block", nullptr, &size, 0, kDriver), 0);
    EXPECT_EQ(size, 14u);
    std::string out(4, '\0');
    uint64_t small = out.size();
    EXPECT_EQ(zkPropLib_ReadDataBlock("Block", out.data(), &small, 0, kDriver), ZKPROP_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(small, 14u);
    out.resize(size);
    ASSERT_EQ(zkPropLib_ReadDataBlock("Block", out.data(), &size, 0, kDriver), 0);
    EXPECT_EQ(out, data);
    EXPECT_EQ(zkPropLib_ReadDataBlock("NoSuchBlock", nullptr, &size, 0, kDriver), ZKPROP_E_NOT_FOUND);
    EXPECT_EQ(zkPropLib_ReadDataBlock("../../x", nullptr, &size, 0, kDriver), ZKPROP_E_NOT_FOUND);
}

TEST(SettingBracket, EndWithoutBeginIsRefused) {
    EXPECT_EQ(zkPropLib_EndSettingAccess(), ZKPROP_E_UNSUPPORTED_OPERATION);
    ASSERT_EQ(zkPropLib_BeginSettingAccess(ZKPROP_INVALID_HANDLE), 0);
    EXPECT_EQ(zkPropLib_BeginSettingAccess(ZKPROP_INVALID_HANDLE), 0) << "recursive for its holder";
    EXPECT_EQ(zkPropLib_EndSettingAccess(), 0);
    EXPECT_EQ(zkPropLib_EndSettingAccess(), 0);
}

} // namespace
