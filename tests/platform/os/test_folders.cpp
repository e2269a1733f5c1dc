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

namespace {

struct EncodeCase {
    const char* name;
    const char* encoded;
    const char* guards;
};

const EncodeCase kEncodeCases[] = {
    {"cam01", "cam01", "plain names stay readable"},
    {"", "%", "the empty name still names a file"},
    {".", "%2E", "the current folder"},
    {"..", "%2E.", "the parent folder"},
    {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd", "climbing out of the folder"},
    {"a/b\\c", "a%2Fb%5Cc", "both separators"},
    {"100%", "100%25", "the escape character itself"},
    {"x\ny", "x%0Ay", "control characters"},
    {"S\xC3\xA9rie", "S%C3%A9rie", "bytes above 127"},
};

TEST(Folders, EncodePathComponentKeepsNamesInTheirFolder) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(c.guards);
        const std::string encoded = zkos::EncodePathComponent(c.name);
        EXPECT_EQ(encoded, c.encoded);
        EXPECT_EQ(encoded.find('/'), std::string::npos);
        std::string back;
        ASSERT_TRUE(zkos::DecodePathComponent(encoded, back));
        EXPECT_EQ(back, c.name);
    }
}

TEST(Folders, DecodeRefusesWhatEncodeCannotProduce) {
    std::string out;
    for (const char* bad : {"%4", "%zz", "%41", "a/b", ".hidden", "%2e"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(zkos::DecodePathComponent(bad, out));
    }
}

} // namespace
