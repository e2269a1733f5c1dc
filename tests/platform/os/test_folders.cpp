#include "os/Folders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(Folders, DataDirectoryFollowsTheVariable) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "/srv/acquire");
    EXPECT_EQ(zkos::DataDirectory(), "/srv/acquire");
}

TEST(Folders, EmptyVariableFallsBackToTheUsersDataFolder) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "");
    zktest::ScopedEnv xdg("XDG_DATA_HOME", "/home/u/.data");
    EXPECT_EQ(zkos::DataDirectory(), "/home/u/.data/QUORVAL/Halvora acquire");
}

TEST(Folders, WithoutXdgDataHomeTheHomeFolderIsUsed) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "");
    zktest::ScopedEnv xdg("XDG_DATA_HOME", "");
    zktest::ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(zkos::CommonDocumentsDirectory(), "/home/u/.local/share");
    EXPECT_EQ(zkos::DataDirectory(), "/home/u/.local/share/QUORVAL/Halvora acquire");
}

TEST(Folders, NothingKnownGivesNoFolderRatherThanTheRoot) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "");
    zktest::ScopedEnv xdg("XDG_DATA_HOME", "");
    zktest::ScopedEnv home("HOME", "");
    EXPECT_EQ(zkos::DataDirectory(), "");
}

TEST(Folders, RuntimeDirectoryDefaultsToTmp) {
    zktest::ScopedEnv run("XDG_RUNTIME_DIR", "");
    EXPECT_EQ(zkos::RuntimeDirectory(), "/tmp");
}

TEST(Folders, CreateDirectoriesMakesEveryLevel) {
    const std::string base = zktest::MakeTempDirectory("folders");
    const std::string deep = base + "/a/b/c";
    ASSERT_TRUE(zkos::CreateDirectories(deep));
    struct stat st {};
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(zkos::CreateDirectories(deep)) << "an existing folder is fine";

    zktest::WriteFile(base + "/file", "x");
    EXPECT_FALSE(zkos::CreateDirectories(base + "/file/below"));
    EXPECT_FALSE(zkos::CreateDirectories(""));
}

} // namespace
