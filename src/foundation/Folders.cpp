/*
 * Resolves the driver's folders and lists the entries of a folder that match a wildcard. The log
 * and GenICam folders both grow out of the string form of GetDataDirectory, and their buffer forms
 * wrap the string forms and copy all or nothing. The buffer form of GetDataDirectory asks the
 * environment itself, whereas the string form passes on what zkos::DataDirectory returns.
 */
#include "foundation/Folders.h"

#include "foundation/StringUtilities.h"
#include "os/Folders.h"

#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <memory>

namespace zk {
namespace {

// Copies `text` when it fits, terminator included.
bool CopyIfFits(const std::string& text, char* buffer, size_t size) {
    // The + 1 is the terminator: a text of 4 characters needs a size of 5.
    if (!buffer || text.size() + 1 > size)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

bool GetDataDirectory(char* buffer, size_t size) {
    std::string value;
    if (GetEnvironmentString("HALVORA_ACQUIRE_DATA_DIR", &value)) {
        if (!buffer || size == 0)
            return false;
        // One byte stays free for the terminator: with a size of 4, "/data" becomes "/da". The
        // zero check above also keeps size - 1 from wrapping round.
        const size_t n = value.size() < size - 1 ? value.size() : size - 1;
        std::memcpy(buffer, value.data(), n);
        buffer[n] = '\0';
        return true;
    }
    return GetCommonDocumentsDirectory(buffer, size);
}

std::string GetDataDirectory() {
    return zkos::DataDirectory();
}

bool GetCommonDocumentsDirectory(char* buffer, size_t size) {
    const std::string docs = zkos::CommonDocumentsDirectory();
    if (docs.empty())
        return false;
    // A true result does not say which of the two folders was copied.
    return CopyIfFits(zkos::ProductDataDirectory(), buffer, size) || CopyIfFits(docs, buffer, size);
}

std::string GetLogDirectory() {
    const std::string data = GetDataDirectory();
    return data.empty() ? std::string() : data + "/Logs";
}

bool GetLogDirectory(char* buffer, size_t size) {
    const std::string dir = GetLogDirectory();
    return !dir.empty() && CopyIfFits(dir, buffer, size);
}

std::string GetGenICamDirectory() {
    const std::string data = GetDataDirectory();
    return data.empty() ? std::string() : data + "/GenICam";
}

bool GetGenICamDirectory(char* buffer, size_t size) {
    const std::string dir = GetGenICamDirectory();
    return !dir.empty() && CopyIfFits(dir, buffer, size);
}

char GetPathSeparator() {
    return '/';
}

std::vector<std::string> ListFiles(const std::string& pattern) {
    std::vector<std::string> names;
    const size_t slash = pattern.rfind('/');
    // A slash at index 0 is the root itself; substr(0, 0) would hand opendir an empty path.
    const std::string folder = slash == std::string::npos
                                   ? std::string(".")
                                   : (slash == 0 ? std::string("/") : pattern.substr(0, slash));
    const std::string wildcard = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // A pattern that ends in a slash has no last component and matches nothing.
    if (wildcard.empty())
        return names;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Windows patterns know no escape character and ignore case.
        if (::fnmatch(wildcard.c_str(), name, FNM_NOESCAPE | FNM_CASEFOLD) == 0)
            names.emplace_back(name);
    }
    return names;
}

} // namespace zk
