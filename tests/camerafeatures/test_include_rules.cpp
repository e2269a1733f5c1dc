// The feature sets hang below the core: the core's folders never include
// them, and they include nothing beyond the folders they build on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::pair<std::string, std::string>> ProjectIncludes(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZK_SOURCE_DIR) / "src" / folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const size_t hash = line.find_first_not_of(" \t");
            if (hash == std::string::npos || line.compare(hash, 8, "#include") != 0)
                continue;
            const size_t open = line.find('"', hash);
            const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close != std::string::npos)
                found.emplace_back(entry.path().filename().string(), line.substr(open + 1, close - open - 1));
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
