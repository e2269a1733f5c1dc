#include "os/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace zkos {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return (value && *value) ? std::string(value) : std::string();
}

} // namespace

std::string CommonDocumentsDirectory() {
    std::string dir = Env("XDG_DATA_HOME");
    if (!dir.empty())
        return dir;
    const std::string home = Env("HOME");
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string ProductDataDirectory() {
    const std::string docs = CommonDocumentsDirectory();
    return docs.empty() ? std::string() : docs + "/QUORVAL/Halvora acquire";
}

std::string DataDirectory() {
    std::string dir = Env("HALVORA_ACQUIRE_DATA_DIR");
    return dir.empty() ? ProductDataDirectory() : dir;
}

std::string RuntimeDirectory() {
    std::string dir = Env("XDG_RUNTIME_DIR");
    return dir.empty() ? std::string("/tmp") : dir;
}

bool CreateDirectories(const std::string& path) {
    if (path.empty())
        return false;
    std::string partial;
    partial.reserve(path.size());
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        if (i < path.size())
            partial += path[i];
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace zkos
