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

std::string EncodePathComponent(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    if (name.empty())
        return "%";
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || (c == '.' && i > 0);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool DecodePathComponent(const std::string& encoded, std::string& name) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    name.clear();
    if (encoded == "%")
        return true;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            name += encoded[i];
            continue;
        }
        if (i + 2 >= encoded.size())
            return false;
        const int hi = hex(encoded[i + 1]), lo = hex(encoded[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        name += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return EncodePathComponent(name) == encoded;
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
