/*
 * Holds a module loaded through dlopen for the lifetime of a CLibrary object and answers for its
 * symbols, path and version. The path comes from the loader's own record of the handle, and the
 * version is read from the file at that path. The free functions answer by module name, through a
 * temporary CLibrary, or for the module containing this code.
 */
#include "foundation/CLibrary.h"

#include "os/ModuleVersion.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace zk {
namespace {

std::string Absolute(const char* path) {
    if (!path || !*path)
        return std::string();
    char resolved[PATH_MAX];
    // If the path cannot be resolved it is returned as given, so the result may still be relative.
    return ::realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned count.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

} // namespace

CLibrary::CLibrary(const std::string& name, bool appendExtension)
    : name_(name) {
    // Only the last three characters count: "libx.so.1" becomes "libx.so.1.so" when appending.
    const bool hasExtension = name_.size() >= 3 && name_.compare(name_.size() - 3, 3, ".so") == 0;
    if (appendExtension && !hasExtension)
        name_ += ".so";
    handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
}

CLibrary::~CLibrary() {
    if (handle_)
        ::dlclose(handle_);
}

void* CLibrary::resolve(const std::string& symbol) const {
    return handle_ ? ::dlsym(handle_, symbol.c_str()) : nullptr;
}

std::string CLibrary::getFullPath() const {
    if (!handle_)
        return std::string();
    link_map* map = nullptr;
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return std::string();
    // The main program's entry has an empty name.
    return (map->l_name && *map->l_name) ? Absolute(map->l_name) : ProgramPath();
}

const CLibrary::Version& CLibrary::getVersion() {
    if (!versionRead_ && handle_) {
        // Set before the read, so a file without a version is not read again on each call.
        versionRead_ = true;
        if (const auto v = zkos::ReadModuleVersion(getFullPath()))
            version_ = *v;
    }
    return version_;
}

std::string GetModuleVersionString(const std::string& moduleName) {
    CLibrary library(moduleName, true);
    if (!library.isLoaded())
        return "unknown";
    const CLibrary::Version& v = library.getVersion();
    if (v[0] < 0)
        return "unknown";
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

std::string GetOwnModulePath() {
    // The address of this very function identifies the module it was linked into.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&GetOwnModulePath), &info) == 0 || !info.dli_fname)
        return ProgramPath();
    const std::string path = Absolute(info.dli_fname);
    return path.empty() ? ProgramPath() : path;
}

std::string GetOwnModuleName() {
    const std::string path = GetOwnModulePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace zk
