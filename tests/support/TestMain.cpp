// The main() of every test program: gives the process a private folder and
// points the data, runtime and user-data folders below it, so tests running in
// parallel never share log files, settings, registry keys or lock files.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace zktest {
namespace {

std::string CreateProcessDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string((tmp && *tmp) ? tmp : "/tmp") + "/zktest.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    for (const char* sub : {"/data", "/run", "/home"})
        std::filesystem::create_directory(pattern + sub);
    ::setenv("HALVORA_ACQUIRE_DATA_DIR", (pattern + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (pattern + "/run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (pattern + "/home").c_str(), 1);
    return pattern;
}

} // namespace

const std::string& ProcessDirectory() {
    static const std::string dir = CreateProcessDirectory();
    return dir;
}

} // namespace zktest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const std::string dir = zktest::ProcessDirectory();
    const pid_t owner = ::getpid();
    const int rc = RUN_ALL_TESTS();
    // A forked child that returns here must not remove its parent's folder.
    if (::getpid() == owner && !std::getenv("ZK_KEEP_TEST_DIRS")) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return rc;
}
