// The feature sets hang below the core: the core's folders never include
// them, and they include nothing beyond the folders they build on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> ProjectIncludes(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    static const std::regex include("^\\s*#\\s*include\\s*\"([^\"]+)\"");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZK_SOURCE_DIR) / "src" / folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, m, include))
                found.emplace_back(entry.path().filename().string(), m[1]);
        }
    }
    return found;
}

TEST(IncludeRules, TheCoreNeverIncludesTheFeatureSets) {
    for (const char* folder : {"driver", "zkGenTL/Consumer", "discovery", "foundation"}) {
        for (const auto& [file, header] : ProjectIncludes(folder))
            EXPECT_NE(header.rfind("camerafeatures/", 0), 0u)
                << folder << "/" << file << " includes " << header;
    }
}

TEST(IncludeRules, TheFeatureSetsUseOnlyTheFoldersTheyBuildOn) {
    const std::vector<std::string> allowed = {"camerafeatures/", "driver/",     "zkGenTL/Consumer/",
                                              "discovery/",      "foundation/", "genapi/",
                                              "gentl/",          "propstore/"};
    const auto includes = ProjectIncludes("camerafeatures");
    ASSERT_FALSE(includes.empty());
    for (const auto& [file, header] : includes) {
        bool ok = false;
        for (const std::string& prefix : allowed)
            ok = ok || header.rfind(prefix, 0) == 0;
        EXPECT_TRUE(ok) << file << " includes " << header;
    }
}

} // namespace
