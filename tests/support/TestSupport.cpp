/*
 * Gives tests numbered folders, the build's paths, whole-file reads and writes that throw on
 * failure, and temporary environment changes. New folders lie below ProcessDirectory, so they go
 * when that folder is removed.
 */
#include "TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace zktest {

std::string MakeTempDirectory(const std::string& hint) {
    // One counter serves all hints, so "a" and then "b" give "a.0" and "b.1"; being atomic, it
    // gives threads different numbers.
    static std::atomic<unsigned> counter{0};
    const std::string path = ProcessDirectory() + "/" + hint + "." + std::to_string(counter++);
    if (::mkdir(path.c_str(), 0700) != 0)
        throw std::runtime_error("cannot create " + path);
    return path;
}

std::string BuildDirectory() { return ZK_BUILD_DIR; }
std::string ProducerDirectory() { return ZK_PRODUCER_DIR; }
std::string FixturesDirectory() { return ZK_FIXTURES_DIR; }
std::string GenICamXmlDirectory() { return ZK_GENICAM_XML_DIR; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets the fail bit of `s`, yet str() still returns the empty text, so this is
    // not an error.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(contents.data(), static_cast<std::streamsize>(contents.size())))
        throw std::runtime_error("cannot write " + path);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer. hadOld_ tells a
    // variable set to empty text from one that was absent.
    const char* old = std::getenv(name.c_str());
    hadOld_ = old != nullptr;
    if (old)
        old_ = old;
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (hadOld_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

} // namespace zktest
