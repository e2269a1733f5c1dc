#include "foundation/CLibrary.h"
#include "foundation/CStopWatch.h"
#include "foundation/Folders.h"
#include "foundation/SystemHelpers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

const std::string kPlugins = ZK_TEST_PLUGIN_DIR;

TEST(Folders, LogAndGenICamFoldersFollowTheDataFolder) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "/srv/data");
    char buffer[256];
    ASSERT_TRUE(zk::GetLogDirectory(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/srv/data/Logs");
    ASSERT_TRUE(zk::GetGenICamDirectory(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/srv/data/GenICam");
    EXPECT_EQ(zk::GetLogDirectory(), "/srv/data/Logs");
    EXPECT_EQ(zk::GetPathSeparator(), '/');
}

TEST(Folders, WithoutAnyFolderTheLogFolderIsNotTheRoot) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "");
    zktest::ScopedEnv xdg("XDG_DATA_HOME", "");
    zktest::ScopedEnv home("HOME", "");
    char buffer[256] = "untouched";
    EXPECT_FALSE(zk::GetLogDirectory(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(zk::GetLogDirectory(), "");
    EXPECT_FALSE(zk::GetDataDirectory(buffer, sizeof buffer));
}

TEST(Folders, DefaultDataFolderIsBelowTheUsersDataFolder) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "");
    zktest::ScopedEnv xdg("XDG_DATA_HOME", "/home/u/.data");
    char buffer[256];
    ASSERT_TRUE(zk::GetDataDirectory(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/home/u/.data/QUORVAL/Halvora acquire");
    char small[20];
    ASSERT_TRUE(zk::GetCommonDocumentsDirectory(small, sizeof small));
    EXPECT_STREQ(small, "/home/u/.data") << "the product folder does not fit";
}

TEST(Folders, BuffersAreNeverOverrun) {
    zktest::ScopedEnv data("HALVORA_ACQUIRE_DATA_DIR", "/a/rather/long/data/folder");
    char buffer[12];
    ASSERT_TRUE(zk::GetDataDirectory(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/a/rather/l") << "the variable is cut to the buffer";
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    EXPECT_FALSE(zk::GetLogDirectory(buffer, sizeof buffer)) << "a folder that does not fit is not copied";
    EXPECT_EQ(buffer[0], 'x');
}

TEST(ListFiles, MatchesWithoutRegardToCase) {
    const std::string dir = zktest::MakeTempDirectory("list");
    for (const char* name : {"a.cti", "B.CTI", "c.Cti", "d.cti.bak", "e.txt", ".hidden.cti"})
        zktest::WriteFile(dir + "/" + name, "");
    ASSERT_EQ(::mkdir((dir + "/folder.cti").c_str(), 0755), 0);
    std::vector<std::string> names = zk::ListFiles(dir + "/*.cti");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.cti", "B.CTI", "a.cti", "c.Cti", "folder.cti"}));
    EXPECT_TRUE(zk::ListFiles(dir + "/*.none").empty());
    EXPECT_TRUE(zk::ListFiles(dir + "/missing/*.cti").empty());
    std::vector<std::string> all = zk::ListFiles(dir + "/*");
    EXPECT_EQ(std::count(all.begin(), all.end(), ".."), 0) << "no parent entry";
}

TEST(CLibrary, LoadsResolvesAndReadsItsVersion) {
    zk::CLibrary library(kPlugins + "/zkTestPlugin_versioned", true);
    ASSERT_TRUE(library.isLoaded());
    EXPECT_EQ(library.getName(), kPlugins + "/zkTestPlugin_versioned.so");
    auto answer = reinterpret_cast<int (*)()>(library.resolve("zk_test_plugin_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(library.resolve("no_such_symbol"), nullptr);
    EXPECT_EQ(library.getFullPath(), kPlugins + "/zkTestPlugin_versioned.so");
    EXPECT_EQ(library.getVersion(), (zk::CLibrary::Version{3, 1, 4, 15}));
}

TEST(CLibrary, TheExtensionIsAppendedOnlyWhenMissingExactly) {
    zk::CLibrary exact(kPlugins + "/zkTestPlugin_versioned.so", true);
    EXPECT_TRUE(exact.isLoaded());
    zk::CLibrary upper(kPlugins + "/zkTestPlugin_versioned.SO", true);
    EXPECT_EQ(upper.getName(), kPlugins + "/zkTestPlugin_versioned.SO.so") << "case counts";
    EXPECT_FALSE(upper.isLoaded());
    zk::CLibrary plain(kPlugins + "/zkTestPlugin_versioned.so", false);
    EXPECT_TRUE(plain.isLoaded());
}

TEST(CLibrary, AMissingLibraryIsNotLoaded) {
    zk::CLibrary library("zkNoSuchLibrary", true);
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.resolve("x"), nullptr);
    EXPECT_EQ(library.getFullPath(), "");
    EXPECT_EQ(library.getVersion(), (zk::CLibrary::Version{-1, -1, -1, -1}));
}

TEST(CLibrary, ModuleVersionStrings) {
    EXPECT_EQ(zk::GetModuleVersionString(kPlugins + "/zkTestPlugin_versioned"), "3.1.4.15");
    EXPECT_EQ(zk::GetModuleVersionString(kPlugins + "/zkTestPlugin_unversioned"), "unknown");
    EXPECT_EQ(zk::GetModuleVersionString("zkNoSuchLibrary"), "unknown");
}

TEST(CLibrary, OwnModule) {
    EXPECT_EQ(zk::GetOwnModuleName(), "test_foundation_utilities");
    EXPECT_EQ(zk::GetOwnModulePath().front(), '/');
}

TEST(SystemHelpers, ErrorMessages) {
    EXPECT_EQ(zk::GetSystemErrorMessage(ENOENT), "No such file or directory");
    EXPECT_EQ(zk::GetSystemErrorMessage(987654), "");
}

TEST(SystemHelpers, RemoveCharacters) {
    std::string text = "a\r\nb\nc";
    EXPECT_EQ(zk::RemoveCharacters(text, "\r\n"), 3u);
    EXPECT_EQ(text, "abc");
}

struct DecodeCase {
    const char* text;
    const char* expected;
    const char* guards;
};

const DecodeCase kDecodeCases[] = {
    {"a%20b", "a b", "an escape"},
    {"ab%41", "abA", "an escape at the end"},
    {"ab%4", "ab%4", "too short to be an escape"},
    {"%41%42", "AB", "escapes one after another"},
    {"a%zz00", "a%zz00", "no hex digits: kept, never a NUL"},
    {"%%41", "%A", "a bare '%' before an escape"},
    {"%4g", "%4g", "one hex digit only"},
    {"C%3a/x", "C:/x", "lower-case hex"},
};

TEST(SystemHelpers, DecodeURLString) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.guards);
        const std::string decoded = zk::DecodeURLString(c.text);
        EXPECT_EQ(decoded, c.expected);
        EXPECT_EQ(decoded.find('\0'), std::string::npos);
    }
}

TEST(SystemHelpers, SleepAndStopWatchMeasureAtLeastTheSleep) {
    zk::CStopWatch watch;
    zk::SleepMilliseconds(0);
    zk::SleepMilliseconds(30);
    const double first = watch.restart();
    EXPECT_GE(first, 0.030);
    EXPECT_LT(watch.elapsed(), first + 3600) << "restart started again from now";
}

} // namespace
