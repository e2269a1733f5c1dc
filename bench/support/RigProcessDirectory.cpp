// The folder the tests' rig keeps its files in, for benchmark programs that
// open cameras with that rig: made once per run, with the driver's data
// folder and the runtime folders pointing below it.
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace zktest {
const std::string& ProcessDirectory() {
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string((tmp && *tmp) ? tmp : "/tmp") + "/zkbench.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        for (const char* sub : {"/data", "/run", "/home"})
            std::filesystem::create_directory(pattern + sub);
        ::setenv("HALVORA_ACQUIRE_DATA_DIR", (pattern + "/data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (pattern + "/run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (pattern + "/home").c_str(), 1);
        return pattern;
    }();
    return dir;
}
} // namespace zktest
