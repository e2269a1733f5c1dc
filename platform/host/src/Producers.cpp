/*
 * Finds out which GenTL producers on a search path can deliver devices, and why the others cannot.
 * SurveyProducers splits the path, collects the ".cti" files of each folder and passes each to
 * Examine. That function goes from cheap file checks to loading the library, checking its exports
 * and finally counting devices through the producer's own functions. An empty reason means usable;
 * any other text goes into the list of problems.
 */
#include "host/Producers.h"

#include "gentl/GenTL.h"
#include "gentl/GenTLFunctionList.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zkhost {
namespace {

using namespace GenTL;

// Both ':' and ';' separate folders, and empty parts are dropped: "/a::/b;" gives "/a" and "/b".
std::vector<std::string> SplitPath(const std::string& value) {
    std::vector<std::string> folders;
    std::string current;
    for (char c : value) {
        if (c == ':' || c == ';') {
            if (!current.empty())
                folders.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        folders.push_back(current);
    return folders;
}

// Compares the last four characters without regard to case, so "Producer.CTI" counts as well.
bool EndsWithCti(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".cti";
}

// `folder` must not be empty because of back(); SplitPath returns no empty folder.
std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The GenTL 1.0 functions every producer exports; the driver skips a
// producer that lacks one.
#define ZK_NAME_OF(f) #f,
// The list macro applies ZK_NAME_OF to each function, which turns the names into strings for
// dlsym.
const char* const kRequiredExports[] = {ZK_GENTL_MANDATORY_FUNCTIONS(ZK_NAME_OF)};
#undef ZK_NAME_OF

// A loaded producer, unloaded on every way out.
class Library {
public:
    explicit Library(const std::string& path)
        : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle_)
            ::dlclose(handle_);
    }
    // A copy would close the same handle a second time.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    void* handle() const { return handle_; }
    template <class F>
    F Get(const char* name) const {
        return reinterpret_cast<F>(::dlsym(handle_, name));
    }

private:
    void* handle_;
};

// How many devices the producer's interfaces list; a reason when it cannot say.
std::string CountDevices(const Library& lib, uint32_t& devices) {
    // The functions looked up here are called without a null test, so the exports must have been
    // checked first, as Examine does.
    devices = 0;
    auto initLib = lib.Get<PGCInitLib>("GCInitLib");
    auto closeLib = lib.Get<PGCCloseLib>("GCCloseLib");
    auto tlOpen = lib.Get<PTLOpen>("TLOpen");
    auto tlClose = lib.Get<PTLClose>("TLClose");
    auto update = lib.Get<PTLUpdateInterfaceList>("TLUpdateInterfaceList");
    auto numInterfaces = lib.Get<PTLGetNumInterfaces>("TLGetNumInterfaces");
    auto interfaceId = lib.Get<PTLGetInterfaceID>("TLGetInterfaceID");
    auto openInterface = lib.Get<PTLOpenInterface>("TLOpenInterface");
    auto ifClose = lib.Get<PIFClose>("IFClose");
    auto updateDevices = lib.Get<PIFUpdateDeviceList>("IFUpdateDeviceList");
    auto numDevices = lib.Get<PIFGetNumDevices>("IFGetNumDevices");
    GC_ERROR rc = initLib();
    // Nothing was initialised, so there is nothing to close; from here on each path reaches
    // closeLib.
    if (rc != GC_ERR_SUCCESS)
        return "GCInitLib failed (GenTL error " + std::to_string(rc) + ")";
    std::string reason;
    TL_HANDLE tl = nullptr;
    rc = tlOpen(&tl);
    if (rc != GC_ERR_SUCCESS) {
        reason = "TLOpen failed (GenTL error " + std::to_string(rc) + ")";
    } else {
        bool8_t changed = 0;
        uint32_t count = 0;
        // The timeout is in milliseconds. If either call fails, `count` is not used and the total
        // stays 0, which Examine reports as "no devices".
        if (update(tl, &changed, 1000) == GC_ERR_SUCCESS && numInterfaces(tl, &count) == GC_ERR_SUCCESS) {
            for (uint32_t i = 0; i < count; ++i) {
                char id[512] = {};
                // The size is both input and output, so it is set to the full buffer again for
                // each interface.
                size_t size = sizeof id;
                IF_HANDLE iface = nullptr;
                // An interface that cannot be opened is skipped and does not spoil the rest:
                // counts of 2, a failure and 1 add up to 3.
                if (interfaceId(tl, i, id, &size) != GC_ERR_SUCCESS ||
                    openInterface(tl, id, &iface) != GC_ERR_SUCCESS)
                    continue;
                uint32_t n = 0;
                if (updateDevices(iface, &changed, 1000) == GC_ERR_SUCCESS &&
                    numDevices(iface, &n) == GC_ERR_SUCCESS)
                    devices += n;
                ifClose(iface);
            }
        }
        // Handles are closed from the inside out: each interface, then the transport layer, then
        // the library, all before the caller unloads the file.
        tlClose(tl);
    }
    closeLib();
    return reason;
}

// Why the file `path` gives no devices; empty when it gives some.
std::string Examine(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // stat follows links, so a name that was just listed in its folder but leads to ENOENT is
        // taken for a dangling link.
        if (errno == ELOOP)
            return "a symbolic link loop";
        if (errno == ENOENT)
            return "a symbolic link to nothing";
        return std::string("cannot be read: ") + std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode))
        return "a folder, not a shared library";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (info.st_size == 0)
        return "an empty file, not a shared library";
    if (::access(path.c_str(), R_OK) != 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    Library lib(path);
    if (!lib.handle()) {
        const char* why = ::dlerror();
        std::string detail = why ? why : "";
        // dlerror repeats the path; the user sees it already.
        const std::string prefix = path + ": ";
        // rfind with position 0 tests for a prefix: "/a/x.cti: invalid ELF header" is cut to
        // "invalid ELF header".
        if (detail.rfind(prefix, 0) == 0)
            detail.erase(0, prefix.size());
        return "not a shared library" + (detail.empty() ? std::string() : " (" + detail + ")");
    }
    for (const char* name : kRequiredExports) {
        ::dlerror();
        if (!::dlsym(lib.handle(), name))
            return std::string("lacks the export ") + name;
    }
    uint32_t devices = 0;
    const std::string reason = CountDevices(lib, devices);
    if (!reason.empty())
        return reason;
    return devices == 0 ? "no devices" : "";
}

} // namespace

ProducerSurvey SurveyProducers(const std::string& searchPath) {
    ProducerSurvey survey;
    const std::vector<std::string> folders = SplitPath(searchPath);
    // Also true for a path that holds nothing but separators, such as ":".
    survey.pathEmpty = folders.empty();
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            // A folder that cannot be opened becomes a problem of its own, and the search goes on
            // with the next one.
            survey.problems.push_back({folder, std::string("cannot be searched: ") + std::strerror(errno)});
            continue;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            if (EndsWithCti(entry->d_name))
                names.emplace_back(entry->d_name);
        ::closedir(dir);
        // readdir gives no fixed order; sorting makes the result repeatable within a folder, while
        // the folders keep the order of the path.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string path = JoinPath(folder, name);
            const std::string reason = Examine(path);
            if (reason.empty())
                survey.usable.push_back(path);
            else
                survey.problems.push_back({path, reason});
        }
    }
    return survey;
}

ProducerSurvey SurveyProducers() {
    const char* value = std::getenv("GENICAM_GENTL64_PATH");
    // An unset variable is treated like an empty one, so the survey comes back with pathEmpty set.
    return SurveyProducers(value ? value : "");
}

} // namespace zkhost
