#include "os/Folders.h"
#include "os/Registry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace zkos;
namespace fs = std::filesystem;

std::vector<std::string> SubKeys(const RegistryKey& key) {
    std::vector<std::string> names;
    std::string name;
    for (uint32_t i = 0; key.EnumerateSubKey(i, name) == kRegistrySuccess; ++i)
        names.push_back(name);
    return names;
}

TEST(Registry, KeysAreCreatedWithTheirPathAndOpenedAgain) {
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::CurrentUser, "SOFTWARE\\QUORVAL\\Settings\\", key), 0);
    EXPECT_TRUE(key.IsWritable());
    RegistryKey child;
    ASSERT_EQ(key.CreateSubKey("Day_SettingHierarchy\\Base\\Dusk", child), 0);
    RegistryKey opened;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser,
                                "software\\quorval\\SETTINGS\\day_settinghierarchy\\base", opened),
              0)
        << "names are compared without regard to case";
    EXPECT_FALSE(opened.IsWritable());
    EXPECT_EQ(SubKeys(opened), std::vector<std::string>{"Dusk"}) << "the first spelling is kept";
    RegistryKey missing;
    EXPECT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser, "SOFTWARE\\Nothing", missing),
              kRegistryFileNotFound);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, "SOFTWARE\\QUORVAL", missing),
              kRegistryFileNotFound)
        << "each scope has a root of its own";
}

TEST(Registry, SubKeysEnumerateInNameOrderUntilNoMoreItems) {
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::CurrentUser, "Enum", key), 0);
    for (const char* name : {"b", "C", "a"}) {
        RegistryKey child;
        ASSERT_EQ(key.CreateSubKey(name, child), 0);
    }
    EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"a", "b", "C"}));
    std::string name;
    EXPECT_EQ(key.EnumerateSubKey(3, name), kRegistryNoMoreItems);
}

TEST(Registry, DeleteTreeRemovesAKeyWithEverythingBelow) {
    RegistryKey root;
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::CurrentUser, "Tree", root), 0);
    RegistryKey deep;
    ASSERT_EQ(root.CreateSubKey("X\\Y\\Z", deep), 0);
    ASSERT_EQ(deep.SetValue("v", kRegistryString, "1"), 0);
    EXPECT_EQ(root.DeleteTree("x"), 0);
    EXPECT_TRUE(SubKeys(root).empty());
    EXPECT_EQ(deep.SetValue("v", kRegistryString, "2"), kRegistryKeyDeleted)
        << "an open key of a deleted tree";
    EXPECT_EQ(root.DeleteTree("X"), kRegistryFileNotFound);
    RegistryKey reader;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser, "Tree", reader), 0);
    EXPECT_EQ(reader.DeleteTree(""), kRegistryAccessDenied);
}

TEST(Registry, ValuesKeepTypeAndBytesAndReadOnlyKeysRefuseChanges) {
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::LocalMachine, "Values", key), 0);
    const std::string bytes("\0\x01\xff<xml/>", 10);
    ASSERT_EQ(key.SetValue("Setting", kRegistryBinary, bytes), 0);
    ASSERT_EQ(key.SetValue("", kRegistryString, "default"), 0);
    uint32_t type = 0;
    std::string data;
    ASSERT_EQ(key.GetValue("SETTING", type, data), 0);
    EXPECT_EQ(type, kRegistryBinary);
    EXPECT_EQ(data, bytes);
    std::string name;
    ASSERT_EQ(key.EnumerateValue(1, name), 0);
    EXPECT_EQ(name, "Setting");
    RegistryKey reader;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::LocalMachine, "Values", reader), 0);
    EXPECT_EQ(reader.SetValue("x", kRegistryString, "y"), kRegistryAccessDenied);
    EXPECT_EQ(reader.DeleteValue("Setting"), kRegistryAccessDenied);
    EXPECT_EQ(key.DeleteValue("Setting"), 0);
    EXPECT_EQ(key.GetValue("Setting", type, data), kRegistryFileNotFound);
    EXPECT_EQ(key.DeleteValue("Setting"), kRegistryFileNotFound);
}

TEST(Registry, HostileNamesStayInsideTheirRoot) {
    const std::string root = RegistryRootFolder(RegistryRoot::CurrentUser);
    RegistryKey base;
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::CurrentUser, "Hostile", base), 0);
    const std::string names[] = {"..",     ".",      "../../../etc",
                                 "/",      "a/b",    "/tmp/x",
                                 "%2E%2E", ".name",  std::string("nul\0inside", 10),
                                 "=value", "Ünïcødé"};
    std::set<std::string> folders;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RegistryKey key;
        ASSERT_EQ(base.CreateSubKey(name, key), 0);
        EXPECT_EQ(key.Folder().rfind(base.Folder() + "/", 0), 0u) << key.Folder();
        EXPECT_EQ(key.Folder().find('/', base.Folder().size() + 1), std::string::npos) << "one folder deep";
        folders.insert(key.Folder());
        ASSERT_EQ(key.SetValue(name, kRegistryString, name), 0);
    }
    EXPECT_EQ(folders.size(), std::size(names)) << "distinct names, distinct keys";
    std::vector<std::string> listed = SubKeys(base);
    EXPECT_EQ(listed.size(), std::size(names)) << "the key's own files are not subkeys";
    EXPECT_EQ(base.Folder().rfind(root + "/", 0), 0u);
    RegistryKey tooLong;
    EXPECT_EQ(base.CreateSubKey(std::string(256, 'k'), tooLong), kRegistryInvalidParameter);
    EXPECT_EQ(base.CreateSubKey(std::string(200, '/'), tooLong), kRegistryNameTooLong)
        << "an encoding that cannot be a file name is refused, not cut";
}

TEST(Registry, VolatileKeysVanishAfterABootAndKeepStableChildrenOut) {
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(RegistryRoot::CurrentUser, "Run\\Volatile", key, true), 0);
    RegistryKey child;
    EXPECT_EQ(key.CreateSubKey("Stable", child, false), kRegistryChildMustBeVolatile);
    ASSERT_EQ(key.CreateSubKey("AlsoVolatile", child, true), 0);
    RegistryKey again;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser, "Run\\Volatile\\AlsoVolatile", again), 0);
    // The boot the key was made in is over.
    std::ofstream(key.Folder() + "/.volatile", std::ios::trunc) << "an earlier boot";
    EXPECT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser, "Run\\Volatile", again), kRegistryFileNotFound);
    RegistryKey run;
    ASSERT_EQ(RegistryKey::Open(RegistryRoot::CurrentUser, "Run", run), 0);
    EXPECT_TRUE(SubKeys(run).empty());
}

TEST(Registry, WithoutADataFolderNothingIsFound) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "");
    zktest::ScopedEnv xdg("XDG_DATA_HOME", "");
    zktest::ScopedEnv home("HOME", "");
    RegistryKey key;
    EXPECT_EQ(RegistryKey::Create(RegistryRoot::CurrentUser, "X", key), kRegistryPathNotFound);
    EXPECT_EQ(RegistryErrorText(kRegistryPathNotFound), "The system cannot find the path specified");
    EXPECT_EQ(RegistryErrorText(12345), "Unknown error 12345");
}

} // namespace
