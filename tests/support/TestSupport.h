// Helpers every test program may use.
#pragma once

#include <string>

namespace zktest {

// The folder this test process was given for its own files (below the
// system's temporary folder, removed when the process ends unless
// ZK_KEEP_TEST_DIRS is set). HALVORA_ACQUIRE_DATA_DIR, XDG_RUNTIME_DIR and
// XDG_DATA_HOME point below it while the tests run.
const std::string& ProcessDirectory();

// A fresh, empty folder below ProcessDirectory().
std::string MakeTempDirectory(const std::string& hint = "tmp");

// Paths the build gives to every test (compile definitions of zk_testmain).
std::string BuildDirectory();    // the build tree's root
std::string ProducerDirectory(); // where the simulated producers (*.cti) are built
std::string FixturesDirectory(); // tests/fixtures in the source tree
std::string GenICamXmlDirectory(); // real cameras' description files

// Reads a whole file; throws std::runtime_error when it cannot.
std::string ReadFile(const std::string& path);
// Writes a whole file, creating or truncating it; throws on failure.
void WriteFile(const std::string& path, const std::string& contents);

// Sets an environment variable for the life of the object, restoring the old
// value (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_;
};

} // namespace zktest
