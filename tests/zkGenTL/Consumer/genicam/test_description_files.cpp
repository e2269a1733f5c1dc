// Description files on the host: name checks, whole-file reads, cached
// copies that cannot leave their folder, and the cache folder.
#include "GenICamTestSupport.h"
#include "TestSupport.h"
#include "os/Folders.h"
#include "zkGenTL/Consumer/GenICamDescriptionFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace {

struct NameCase {
    const char* fault;
    const char* name;
    bool valid;
    bool zipped;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.fault;
}

class ValidateFilename : public ::testing::TestWithParam<NameCase> {};

TEST_P(ValidateFilename, AcceptsAnyExtensionAndTellsZip) {
    zkgenicamtest::LogCapture log;
    bool zipped = !GetParam().zipped;
    bool valid = false;
    const std::string text =
        log.Capture([&] { valid = zk::ValidateFilename(GetParam().name, zipped, log.writer()); });
    EXPECT_EQ(valid, GetParam().valid);
    if (valid) {
        EXPECT_EQ(zipped, GetParam().zipped);
        EXPECT_EQ(text, "");
    } else {
        EXPECT_NE(
            text.find(std::string("zk::ValidateFilename: Invalid file extension: ") + GetParam().name + "."),
            std::string::npos)
            << text;
    }
}

const NameCase kNames[] = {
    {"plain xml", "cam.xml", true, false},
    {"zip in upper case is zipped", "CAM.ZIP", true, true},
    {"any other extension is plain", "cam.txt", true, false},
    {"the empty extension passes", "cam.", true, false},
    {"only the last dot counts", "cam.zip.xml", true, false},
    {"no dot is refused", "camera", false, false},
    {"the empty name is refused", "", false, false},
};

INSTANTIATE_TEST_SUITE_P(Names, ValidateFilename, ::testing::ValuesIn(kNames));

TEST(ReadDescriptionDataFromFile, ReadsWholeFilesAndEmptyOnes) {
    const std::string dir = zktest::MakeTempDirectory("read");
    zktest::WriteFile(dir + "/cam.xml", std::string("<a>\0b</a>", 9));
    zk::ByteBuffer buffer;
    ASSERT_TRUE(zk::ReadDescriptionDataFromFile(dir + "/cam.xml", buffer, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()),
              std::string("<a>\0b</a>", 9));

    zktest::WriteFile(dir + "/empty.xml", "");
    EXPECT_TRUE(zk::ReadDescriptionDataFromFile(dir + "/empty.xml", buffer, nullptr));
    EXPECT_EQ(buffer.size(), 0u);
}

TEST(ReadDescriptionDataFromFile, AMissingFileOrAFolderFailsWithItsPathMadeSafe) {
    zkgenicamtest::LogCapture log;
    const std::string dir = zktest::MakeTempDirectory("read\"&>");
    zk::ByteBuffer buffer(10);
    bool ok = true;
    std::string text = log.Capture(
        [&] { ok = zk::ReadDescriptionDataFromFile(dir + "/missing.xml", buffer, log.writer()); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(buffer.size(), 0u);
    std::string shown = dir;
    for (char& c : shown)
        if (c == '"' || c == '&' || c == '>')
            c = '#';
    EXPECT_NE(text.find("zk::ReadDescriptionDataFromFile: Cannot open file '" + shown + "/missing.xml'."),
              std::string::npos)
        << text;

    text = log.Capture([&] { ok = zk::ReadDescriptionDataFromFile(dir, buffer, log.writer()); });
    EXPECT_FALSE(ok) << "a folder is no description";
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

TEST(WriteDescriptionDataToDirectory, NamesWithSeparatorsStayInTheFolder) {
    const std::string root = zktest::MakeTempDirectory("cache");
    const std::string folder = root + "/genicam"; // does not exist yet
    const std::string data("PK\x03\x04zip", 7);
    ASSERT_TRUE(
        zk::WriteDescriptionDataToDirectory(folder, "../vendor\\model/cam.zip", data.data(), data.size()));
    EXPECT_EQ(Names(folder), std::vector<std::string>{"..@vendor@model@cam.zip"});
    EXPECT_EQ(Names(root), std::vector<std::string>{"genicam"}) << "nothing was written beside the folder";
    EXPECT_EQ(zktest::ReadFile(folder + "/..@vendor@model@cam.zip"), data);

    EXPECT_FALSE(zk::WriteDescriptionDataToDirectory(folder, "..", data.data(), data.size()));
    EXPECT_FALSE(zk::WriteDescriptionDataToDirectory("", "cam.xml", data.data(), data.size()));
    EXPECT_TRUE(zk::WriteDescriptionDataToDirectory(folder, "empty.xml", nullptr, 0));
    EXPECT_EQ(zktest::ReadFile(folder + "/empty.xml"), "");
}

TEST(GetDescriptionFileCacheDirectory, FollowsTheCustomFolderOrTheInstallation) {
    EXPECT_EQ(zk::GetDescriptionFileCacheDirectory("D:\\data\\"), "D:\\data\\genicam");
    EXPECT_EQ(zk::GetDescriptionFileCacheDirectory("D:/data"), "D:/data/genicam");
    EXPECT_EQ(zk::GetDescriptionFileCacheDirectory("/srv/cams/"), "/srv/cams/genicam");
    EXPECT_EQ(zk::GetDescriptionFileCacheDirectory(""), zkos::DataDirectory() + "/GenICam");
}

} // namespace
