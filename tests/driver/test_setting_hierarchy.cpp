// The setting hierarchy beside the stored settings: its text, the reader,
// the file-name rule, and the file, data-block and registry forms over the
// real store and registry store, with damaged and hostile input.
#include "AppTestSupport.h"

#include "driver/SettingHierarchy.h"
#include "foundation/Ezk.h"
#include "foundation/LogMsgWriter.h"
#include "os/Folders.h"
#include "os/Registry.h"
#include "propstore/PropClient.h"

#include "EzkMatchers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace prop = zk::prop;
using zk::SettingHierarchyMap;

// The example of four settings: two below Base, one below Day.
const SettingHierarchyMap kExample = {
    {"Base", "Default"}, {"Day", "Base"}, {"Dusk", "Day"}, {"Night", "Base"}};
const SettingHierarchyMap kExampleRead = {{"Base", ""}, {"Day", "Base"}, {"Dusk", "Day"}, {"Night", "Base"}};

class SettingHierarchyTest : public testing::Test {
protected:
    // The writer reads its flags from the process's data folder; settings,
    // data blocks and registry keys go to a folder of this test only.
    drivertest::LogCapture log_;
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("hierarchy")};
    zk::SettingHierarchyProcessor processor_{log_.writer()};

    // A stored setting of a list with a sublist (two "<PropList"), in the
    // form the flags select.
    void SaveTwoLevelSetting(const std::string& name, int32_t flags) {
        const prop::Handle top = prop::CreateList(prop::kRoot, "HierarchyOwner");
        const prop::Handle inner = prop::CreateList(top, "Inner");
        prop::CreateProperty(inner, "Gain", ZKPROP_KIND_DOUBLE);
        prop::SaveSetting(top, name, flags);
        prop::Remove(top);
    }

    SettingHierarchyMap Query(const std::string& name, int32_t flags, int32_t scope = 1) {
        SettingHierarchyMap map = {{"stale", "entry"}};
        processor_.query(name, map, flags, scope);
        return map;
    }
};

TEST_F(SettingHierarchyTest, TheExampleGivesTheExactText) {
    EXPECT_EQ(zk::BuildSettingHierarchyText(kExample),
              "<HierarchyTable><HierarchyEntry name=\"Base\"><HierarchyEntry name=\"Day\"><HierarchyEntry "
              "name=\"Dusk\"></HierarchyEntry></HierarchyEntry><HierarchyEntry "
              "name=\"Night\"></HierarchyEntry></HierarchyEntry></HierarchyTable>");
}

TEST_F(SettingHierarchyTest, TextOfMaps) {
    struct Row {
        const char* fault;
        SettingHierarchyMap map;
        std::string text;
    };
    const Row rows[] = {
        {"an orphan (its parent is not in the map) would be written somewhere",
         {{"Base", "Default"}, {"Lost", "Gone"}},
         "<HierarchyTable><HierarchyEntry name=\"Base\"></HierarchyEntry></HierarchyTable>"},
        {"special characters written raw make the file unreadable",
         {{"Base", "Default"}, {"a&b<c>\"d\"", "Base"}},
         "<HierarchyTable><HierarchyEntry name=\"Base\"><HierarchyEntry "
         "name=\"a&#38;b&#60;c&#62;&#34;d&#34;\"></HierarchyEntry></HierarchyEntry></HierarchyTable>"},
        {"children out of key order",
         {{"Base", "Default"}, {"b", "Base"}, {"a", "Base"}},
         "<HierarchyTable><HierarchyEntry name=\"Base\"><HierarchyEntry name=\"a\"></HierarchyEntry>"
         "<HierarchyEntry name=\"b\"></HierarchyEntry></HierarchyEntry></HierarchyTable>"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(zk::BuildSettingHierarchyText(row.map), row.text) << row.fault;
}

TEST_F(SettingHierarchyTest, ACycleOrEndlessNestingIsRefusedNotFollowed) {
    SettingHierarchyMap cycle = {{"Base", "X"}, {"X", "Base"}};
    EXPECT_THROW(zk::BuildSettingHierarchyText(cycle), zk::EInvalidFileContent);
    SettingHierarchyMap deep = {{"Base", "Default"}};
    std::string parent = "Base";
    for (int i = 0; i < 100; ++i) {
        deep["S" + std::to_string(i)] = parent;
        parent = "S" + std::to_string(i);
    }
    EXPECT_THROW(zk::BuildSettingHierarchyText(deep), zk::EInvalidFileContent);
    EXPECT_THROW(zk::CheckSettingHierarchy({{"Base", "X"}, {"X", "Base"}}, "S"), zk::EInvalidFileContent);
    EXPECT_THROW(zk::CheckSettingHierarchy({{"Base", ""}, {"Day", "Gone"}}, "S"), zk::EInvalidFileContent);
    EXPECT_NO_THROW(zk::CheckSettingHierarchy(kExampleRead, "S"));
}

TEST_F(SettingHierarchyTest, FileNameRule) {
    struct Row {
        const char* name;
        const char* file;
    };
    const Row rows[] = {
        {"a.b", "a.b"},     {"dir.x/name", "dir.x/name.xml"}, {"a.", "a..xml"}, {".a", ".a.xml"},
        {"Day", "Day.xml"}, {"dir\\cam.cfg", "dir\\cam.cfg"}, {"a..b", "a..b"}, {"", ""}};
    for (const Row& row : rows)
        EXPECT_EQ(zk::SettingFileName(row.name), row.file) << row.name;
}

TEST_F(SettingHierarchyTest, FileNamesStayInsideTheSettingsFolder) {
    const std::string folder = zkos::DataDirectory() + "/Settings/";
    for (const std::string& name :
         {std::string("../../x"), std::string("a/../../b"), std::string("x\0y", 3)}) {
        const std::string path = zk::SettingFilePath(name);
        EXPECT_EQ(path.rfind(folder, 0), 0u) << path;
        EXPECT_EQ(path.find('/', folder.size()), std::string::npos) << path;
    }
}

TEST_F(SettingHierarchyTest, EachFormStoresAndReadsTheExample) {
    for (const int32_t flags : {0, 0x4000, 1}) {
        SCOPED_TRACE(flags);
        const std::string name = "Example" + std::to_string(flags);
        SaveTwoLevelSetting(name, flags);
        processor_.store(name, kExample, flags, 1);
        EXPECT_EQ(Query(name, flags), kExampleRead);
        // The store still reads the setting with the hierarchy inside.
        const prop::Handle copy = prop::LoadSettingAsList(prop::kRoot, name, flags);
        EXPECT_NE(prop::Find(copy, "Gain"), prop::kInvalid);
        prop::Remove(copy);
        // Stored twice: one hierarchy, the second.
        processor_.store(name, {{"Base", "Default"}, {"Night", "Base"}}, flags, 1);
        EXPECT_EQ(Query(name, flags), (SettingHierarchyMap{{"Base", ""}, {"Night", "Base"}}));
    }
}

TEST_F(SettingHierarchyTest, NamesWithMarkupCharactersRoundTrip) {
    const SettingHierarchyMap map = {{"Base", "Default"}, {"a&b", "Base"}, {"<x>", "a&b"}, {"\"q\"", "Base"}};
    SaveTwoLevelSetting("Markup", 0);
    processor_.store("Markup", map, 0, 1);
    EXPECT_EQ(Query("Markup", 0),
              (SettingHierarchyMap{{"Base", ""}, {"a&b", "Base"}, {"<x>", "a&b"}, {"\"q\"", "Base"}}));
}

TEST_F(SettingHierarchyTest, AFileWithOnePropListIsLeftUnchanged) {
    const std::string path = zk::SettingFilePath("Flat");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string before = zktest::ReadFile(zktest::FixturesDirectory() + "/settings/one-proplist.xml");
    zktest::WriteFile(path, before);
    processor_.store("Flat", kExample, 0, 1);
    EXPECT_EQ(zktest::ReadFile(path), before);
}

TEST_F(SettingHierarchyTest, AFileWithAZeroByteIsNotCutAndNotRewritten) {
    SaveTwoLevelSetting("Zero", 0);
    const std::string path = zk::SettingFilePath("Zero");
    std::string text = zktest::ReadFile(path);
    text.insert(text.size() / 2, std::string("\0tail", 5));
    zktest::WriteFile(path, text);
    const std::string logged = log_.Capture([&] { processor_.store("Zero", kExample, 0, 1); });
    EXPECT_NE(logged.find("holds a zero byte"), std::string::npos) << logged;
    EXPECT_EQ(zktest::ReadFile(path), text) << "byte for byte";
}

// The file-size limit makes every write beyond its first bytes fail, also
// for a user whom folder permissions do not stop.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(SettingHierarchyTest, AFailedWriteKeepsTheOldFile) {
    SaveTwoLevelSetting("Limited", 0);
    const std::string path = zk::SettingFilePath("Limited");
    const std::string before = zktest::ReadFile(path);
    const std::string folder = std::filesystem::path(path).parent_path();
    log_.Start();
    {
        // Room for the log line, not for the longer new text.
        FileSizeLimit limit(before.size() + 8);
        processor_.store("Limited", kExample, 0, 1);
    }
    const std::string logged = log_.Text();
    EXPECT_NE(logged.find("Failed to write block 1 to file " + path), std::string::npos) << logged;
    EXPECT_EQ(zktest::ReadFile(path), before) << "byte for byte";
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left";
}

TEST_F(SettingHierarchyTest, ASaveIntoAnUnwritableFolderKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder; the file-size limit covers the failed write";
    SaveTwoLevelSetting("Locked", 0);
    const std::string path = zk::SettingFilePath("Locked");
    const std::string before = zktest::ReadFile(path);
    const std::string folder = std::filesystem::path(path).parent_path();
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    log_.Start();
    processor_.store("Locked", kExample, 0, 1);
    const std::string logged = log_.Text();
    ::chmod(folder.c_str(), 0755);
    EXPECT_NE(logged.find("Cannot open file " + path + " for writing"), std::string::npos) << logged;
    EXPECT_EQ(zktest::ReadFile(path), before);
}

TEST_F(SettingHierarchyTest, BadFilesAreRefusedOrLoggedAsTheyDeserve) {
    struct Row {
        const char* fixture;
        int code;                // 0: read
        const char* logged;      // a line the reader writes
        SettingHierarchyMap map; // read when code is 0
    };
    const Row rows[] = {
        {"not-xml.xml", -2035, "ERROR!!! XML error", {}},
        {"truncated.xml", -2035, "ERROR!!! XML error", {}},
        {"nul.xml", -2035, "ERROR!!! XML error", {}},
        {"cycle.xml", -2035, nullptr, {}},
        {"two-tables.xml",
         0,
         "ERROR!!! more than one hierarchy tables detected",
         {{"Base", ""}, {"Day", "Base"}, {"Night", ""}}},
        {"unnamed-entry.xml",
         0,
         "ERROR: HierarchyEntry element without a name attribute detected",
         {{"Base", ""}, {"Night", "Base"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        const std::string path = zk::SettingFilePath(row.fixture);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        zktest::WriteFile(path, zktest::ReadFile(zktest::FixturesDirectory() + "/settings/" + row.fixture));
        int code = 0;
        std::string message;
        SettingHierarchyMap map;
        log_.Start();
        try {
            map = Query(row.fixture, 0);
        } catch (const zk::Ezk& e) {
            code = e.getErrorCode();
            message = e.getMessage();
        }
        const std::string logged = log_.Text();
        EXPECT_EQ(code, row.code) << message;
        if (row.code != 0) {
            EXPECT_NE(message.find(row.fixture), std::string::npos) << message;
        } else {
            EXPECT_EQ(map, row.map);
        }
        if (row.logged) {
            EXPECT_NE(logged.find(row.logged), std::string::npos) << logged;
        }
    }
}

TEST_F(SettingHierarchyTest, TenThousandNestedEntriesAreRefusedWithoutRecursion) {
    std::string text = "<?xml version=\"1.0\"?><PropList name=\"DriverData\"><HierarchyTable>";
    for (int i = 0; i < 10000; ++i)
        text += "<HierarchyEntry name=\"S" + std::to_string(i) + "\">";
    for (int i = 0; i < 10000; ++i)
        text += "</HierarchyEntry>";
    text += "</HierarchyTable><PropList name=\"Inner\"></PropList></PropList>";
    const std::string path = zk::SettingFilePath("Deep");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    zktest::WriteFile(path, text);
    EXPECT_THROW(Query("Deep", 0), zk::EInvalidFileContent);
}

TEST_F(SettingHierarchyTest, AMissingFileOrDataBlockCannotBeAccessed) {
    EXPECT_THROW(Query("NoSuchFile", 0), zk::ECantAccessData);
    EXPECT_THROW(Query("NoSuchBlock", 0x4000), zk::ECantAccessData);
}

TEST_F(SettingHierarchyTest, RegistryScopesAndMissingTrees) {
    processor_.store("Scoped", kExample, 1, 0);
    EXPECT_EQ(Query("Scoped", 1, 0), kExampleRead);
    EXPECT_THROW(Query("Scoped", 1, 1), zk::ECantAccessData) << "no user settings at all";
    processor_.store("Other", kExample, 1, 1);
    log_.Start();
    const SettingHierarchyMap user = Query("Scoped", 1, 1);
    const std::string logged = log_.Text();
    EXPECT_TRUE(user.empty()) << "scope 0 is not found with scope 1";
    EXPECT_NE(logged.find("Could not open key"), std::string::npos) << logged;

    // The tree below the hierarchy key, as the registry store keeps it.
    zkos::RegistryKey key;
    ASSERT_EQ(zkos::RegistryKey::Open(zkos::RegistryRoot::LocalMachine,
                                      "SOFTWARE\\QUORVAL\\Settings\\Scoped_SettingHierarchy\\Base\\Day\\Dusk",
                                      key),
              zkos::kRegistrySuccess);

    EXPECT_FALSE(processor_.deleteHierarchy("Scoped", 0, 0)) << "only with bit 0 or bit 1";
    EXPECT_TRUE(processor_.deleteHierarchy("Scoped", 1, 0));
    EXPECT_TRUE(Query("Scoped", 1, 0).empty());
}

TEST_F(SettingHierarchyTest, RegistryTreesThatLoopOrNestEndlesslyAreRefused) {
    const std::string root = "SOFTWARE\\QUORVAL\\Settings\\";
    zkos::RegistryKey key;
    // One name twice in the tree (a loop once read as a map).
    ASSERT_EQ(zkos::RegistryKey::Create(zkos::RegistryRoot::CurrentUser,
                                        root + "Loop_SettingHierarchy\\Base\\X\\Base", key),
              zkos::kRegistrySuccess);
    EXPECT_THROW(Query("Loop", 1), zk::EInvalidFileContent);
    std::string deep = root + "Deep_SettingHierarchy\\Base";
    for (int i = 0; i < 80; ++i)
        deep += "\\S" + std::to_string(i);
    ASSERT_EQ(zkos::RegistryKey::Create(zkos::RegistryRoot::CurrentUser, deep, key), zkos::kRegistrySuccess);
    EXPECT_THROW(Query("Deep", 1), zk::EInvalidFileContent);
}

TEST_F(SettingHierarchyTest, RegistryNamesStayInsideTheirRoot) {
    processor_.store("../../x", {{"Base", "Default"}, {"../..", "Base"}, {"a/b", "Base"}}, 1, 1);
    EXPECT_EQ(Query("../../x", 1), (SettingHierarchyMap{{"Base", ""}, {"../..", "Base"}, {"a/b", "Base"}}));
    const std::string data = zkos::DataDirectory();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
        const std::string path = entry.path().string();
        EXPECT_TRUE(path.rfind(data + "/Registry", 0) == 0 || path.rfind(data + "/Logs", 0) == 0) << path;
    }
}

TEST_F(SettingHierarchyTest, AVolatileRegistryHierarchyReadsBack) {
    processor_.store("Temporary", kExample, 1 | 4, 1);
    EXPECT_EQ(Query("Temporary", 1), kExampleRead);
}

} // namespace
