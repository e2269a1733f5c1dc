/*
 * Turns a setting's name and storage form into a file path or a registry key, and reads, writes,
 * deletes or looks up the text kept there. The file and data block forms share the same helpers
 * and differ in folder, file name and a closing NUL byte. DeleteStored relies on StoredExists to
 * check the name and report a missing setting before it removes anything. Failures pass through
 * Fail, so a caller gets a code together with a text that names the setting.
 */
#include "SettingsStorage.h"

#include "LastError.h"
#include "SettingsXml.h"
#include "os/Folders.h"
#include "os/Registry.h"
#include "propstore/zkPropHandling.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zkprop {
namespace {

const char kSettingsKey[] = "SOFTWARE\\QUORVAL\\Settings\\";
const char kSettingValue[] = "Setting";
// Compared with the length after encoding, not with the length of the name as given.
constexpr size_t kMaxFileName = 255;

// The file name of a setting: the name followed by ".xml", unless the part
// after its last separator already has an extension (two or more non-empty
// pieces between dots).
std::string FileNameOf(const std::string& name) {
    // Dots in folder names must not count, so only the last part is looked at. "a.b/c" has the one
    // piece "c" and becomes "a.b/c.xml"; "net.conf" has two and stays; ".hidden" has one and
    // becomes ".hidden.xml".
    const size_t slash = name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    int pieces = 0;
    bool inPiece = false;
    for (char c : last) {
        if (c == '.') {
            inPiece = false;
        } else if (!inPiece) {
            inPiece = true;
            ++pieces;
        }
    }
    return pieces >= 2 ? name : name + ".xml";
}

// The name is encoded as one path component rather than split into folders. path is set only on
// success.
int32_t EncodedIn(const std::string& folderName, const std::string& name, std::string& path) {
    const std::string data = zkos::DataDirectory();
    if (data.empty())
        return Fail(ZKPROP_E_CANT_ACCESS_DATA, "Can't access data '" + name + "': no data folder is known");
    const std::string encoded = zkos::EncodePathComponent(name);
    if (encoded.size() > kMaxFileName)
        return Fail(ZKPROP_E_INVALID_INPUT, "The name '" + name + "' is too long to be stored");
    path = data + "/" + folderName + "/" + encoded;
    return 0;
}

// On failure data may hold the part read so far, so callers must look at the return code first.
int32_t ReadFile(const std::string& path, const std::string& name, std::string& data) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // Only a missing file counts as not found; a file that exists but cannot be opened, for
        // lack of rights for example, is an access error.
        if (errno == ENOENT)
            return Fail(ZKPROP_E_NOT_FOUND, "Setting '" + name + "' not found (" + path + ")");
        return Fail(ZKPROP_E_CANT_ACCESS_DATA,
                    "Can't access data '" + name + "': " + path + ": " + std::strerror(errno));
    }
    data.clear();
    char buffer[65536];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        data.append(buffer, n);
        // Tested after each block, so a file of exactly kMaxSettingBytes still passes and an
        // oversized one is given up at most one buffer past the limit.
        if (data.size() > kMaxSettingBytes) {
            tooLarge = true;
            break;
        }
    }
    // The error flag belongs to the stream and must be read before fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (tooLarge)
        return Fail(ZKPROP_E_INVALID_FILE_CONTENT,
                    "Invalid setting content: " + path + " is larger than 64 MiB");
    if (failed)
        return Fail(ZKPROP_E_CANT_ACCESS_DATA, "Can't access data '" + name + "': cannot read " + path);
    return 0;
}

// A temporary file beside the target, flushed to disk and renamed into place,
// so that a crash or a full disk never leaves a part of a setting.
int32_t WriteFileAtomically(const std::string& path, const std::string& name, const std::string& data) {
    // A slash at position 0 means the file lies directly in the root folder, which needs no
    // creating.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !zkos::CreateDirectories(path.substr(0, slash)))
        return Fail(ZKPROP_E_CANT_ACCESS_DATA,
                    "Can't access data '" + name + "': cannot create the folder of " + path);
    static std::atomic<unsigned> counter{0};
    // The process id keeps processes apart and the counter keeps threads and repeated writes
    // apart, so two writers of one setting do not share a temporary file. It lies in the target's
    // folder because rename cannot cross file systems.
    const std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Fail(ZKPROP_E_CANT_ACCESS_DATA,
                    "Can't access data '" + name + "': " + temp + ": " + std::strerror(errno));
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        // A signal may interrupt write before it takes any byte; the same range is then tried
        // again. A short write just moves done forward.
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    // Must come before the rename, or after a crash the final name could stand for data that never
    // reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is closed even when an earlier
    // step failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        // Copied before unlink, which may overwrite errno.
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return Fail(ZKPROP_E_CANT_ACCESS_DATA,
                    "Can't access data '" + name + "': cannot write " + path + ": " + why);
    }
    return 0;
}

bool FileExists(const std::string& path) {
    // A folder or device of that name does not count as a stored setting.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Scope 0 is the machine's root; every other value means the current user.
zkos::RegistryRoot RootOf(int32_t scope) {
    return scope == 0 ? zkos::RegistryRoot::LocalMachine : zkos::RegistryRoot::CurrentUser;
}

int32_t RegistryKeyOf(const std::string& name, std::string& key) {
    // An empty name, or one made of backslashes alone, would address the settings key itself
    // instead of a key below it.
    if (name.find_first_not_of('\\') == std::string::npos)
        return Fail(ZKPROP_E_INVALID_INPUT, "A setting in the registry needs a name");
    key = kSettingsKey + name;
    return 0;
}

// Called with a nonzero registry code only; codes not listed here become an access error.
int32_t RegistryFailure(long rc, const std::string& name) {
    if (rc == zkos::kRegistryFileNotFound || rc == zkos::kRegistryPathNotFound)
        return Fail(ZKPROP_E_NOT_FOUND, "Setting '" + name + "' not found in the registry");
    if (rc == zkos::kRegistryInvalidParameter || rc == zkos::kRegistryNameTooLong)
        return Fail(ZKPROP_E_INVALID_INPUT, "The name '" + name + "' cannot be stored in the registry: " +
                                                zkos::RegistryErrorText(rc));
    return Fail(ZKPROP_E_CANT_ACCESS_DATA,
                "Can't access data '" + name + "': " + zkos::RegistryErrorText(rc));
}

} // namespace

StorageForm FormOf(int32_t flags) {
    // The registry bit is tested first, so it wins when both bits are set: 0x4001 gives Registry.
    if (flags & ZKPROP_STORAGE_REGISTRY)
        return StorageForm::Registry;
    if (flags & ZKPROP_STORAGE_DATA_BLOCK)
        return StorageForm::DataBlock;
    return StorageForm::File;
}

int32_t SettingFilePath(const std::string& name, std::string& path) {
    const std::string file = FileNameOf(name);
    // An absolute name is used as a path as it stands, neither encoded nor placed below the data
    // folder, but it still gets its extension: "/etc/x" becomes "/etc/x.xml".
    if (!name.empty() && name[0] == '/') {
        path = file; // the driver's own configuration files
        return 0;
    }
    return EncodedIn("Settings", file, path);
}

// Hands back the bytes as stored, including NUL bytes; cutting at a NUL is left to ReadStored.
int32_t ReadBlock(const std::string& name, std::string& data) {
    std::string path;
    if (int32_t rc = EncodedIn("DataBlocks", name, path))
        return rc;
    const int32_t rc = ReadFile(path, name, data);
    // Failing again replaces the text set by ReadFile, which speaks of a setting.
    if (rc == ZKPROP_E_NOT_FOUND)
        return Fail(ZKPROP_E_NOT_FOUND, "Data block '" + name + "' not found");
    return rc;
}

int32_t WriteBlock(const std::string& name, const std::string& data) {
    std::string path;
    if (int32_t rc = EncodedIn("DataBlocks", name, path))
        return rc;
    return WriteFileAtomically(path, name, data);
}

namespace {

// The file that holds a setting stored as a file or as a data block.
int32_t StoredFilePath(const std::string& name, StorageForm form, std::string& path) {
    return form == StorageForm::File ? SettingFilePath(name, path) : EncodedIn("DataBlocks", name, path);
}

// Reads a setting's value from the registry.
int32_t ReadRegistrySetting(const std::string& name, int32_t scope, std::string& text) {
    std::string keyPath;
    if (int32_t rc = RegistryKeyOf(name, keyPath))
        return rc;
    zkos::RegistryKey key;
    if (long rc = zkos::RegistryKey::Open(RootOf(scope), keyPath, key))
        return RegistryFailure(rc, name);
    // GetValue reports the value's type here, but it is not checked, so a value of another type is
    // taken as text too.
    uint32_t type = 0;
    if (long rc = key.GetValue(kSettingValue, type, text))
        return RegistryFailure(rc, name);
    return 0;
}

} // namespace

int32_t ReadStored(const std::string& name, StorageForm form, int32_t scope, std::string& text) {
    switch (form) {
    case StorageForm::File: {
        std::string path;
        if (int32_t rc = SettingFilePath(name, path))
            return rc;
        return ReadFile(path, name, text);
    }
    case StorageForm::DataBlock: {
        if (int32_t rc = ReadBlock(name, text))
            return rc;
        // Undoes the NUL added by WriteStored: the four bytes "abc" and NUL give "abc". A block
        // without a NUL is taken whole.
        const size_t nul = text.find('\0');
        if (nul != std::string::npos)
            text.resize(nul);
        return 0;
    }
    case StorageForm::Registry:
        return ReadRegistrySetting(name, scope, text);
    }
    return Fail(ZKPROP_E_INVALID_INPUT, "Unknown storage");
}

int32_t WriteStored(const std::string& name, StorageForm form, int32_t scope, const std::string& text) {
    switch (form) {
    case StorageForm::File: {
        std::string path;
        if (int32_t rc = SettingFilePath(name, path))
            return rc;
        return WriteFileAtomically(path, name, text);
    }
    case StorageForm::DataBlock:
        return WriteBlock(name, text + std::string(1, '\0'));
    case StorageForm::Registry: {
        std::string keyPath;
        if (int32_t rc = RegistryKeyOf(name, keyPath))
            return rc;
        zkos::RegistryKey key;
        if (long rc = zkos::RegistryKey::Create(RootOf(scope), keyPath, key))
            return RegistryFailure(rc, name);
        if (long rc = key.SetValue(kSettingValue, zkos::kRegistryBinary, text))
            return RegistryFailure(rc, name);
        return 0;
    }
    }
    return Fail(ZKPROP_E_INVALID_INPUT, "Unknown storage");
}

int32_t DeleteStored(const std::string& name, StorageForm form, int32_t scope) {
    // Gives a missing setting the same not-found answer in each form, and refuses a registry name
    // without a key of its own before DeleteTree sees it.
    if (int32_t rc = StoredExists(name, form, scope))
        return rc;
    switch (form) {
    case StorageForm::File:
    case StorageForm::DataBlock: {
        std::string path;
        if (int32_t rc = StoredFilePath(name, form, path))
            return rc;
        if (::unlink(path.c_str()) != 0)
            return Fail(ZKPROP_E_CANT_ACCESS_DATA, "Can't access data '" + name + "': cannot delete " + path +
                                                       ": " + std::strerror(errno));
        return 0;
    }
    case StorageForm::Registry: {
        zkos::RegistryKey settings;
        // Opens the parent key, because DeleteTree takes the name relative to it.
        if (long rc = zkos::RegistryKey::Create(RootOf(scope), kSettingsKey, settings))
            return RegistryFailure(rc, name);
        if (long rc = settings.DeleteTree(name))
            return RegistryFailure(rc, name);
        return 0;
    }
    }
    return Fail(ZKPROP_E_INVALID_INPUT, "Unknown storage");
}

int32_t StoredExists(const std::string& name, StorageForm form, int32_t scope) {
    switch (form) {
    case StorageForm::File:
    case StorageForm::DataBlock: {
        std::string path;
        if (int32_t rc = StoredFilePath(name, form, path))
            return rc;
        if (!FileExists(path))
            return Fail(ZKPROP_E_NOT_FOUND, "Setting '" + name + "' not found");
        return 0;
    }
    case StorageForm::Registry: {
        // Reads the value and drops it: a key that lacks the value counts as not found.
        std::string data;
        return ReadRegistrySetting(name, scope, data);
    }
    }
    return Fail(ZKPROP_E_INVALID_INPUT, "Unknown storage");
}

} // namespace zkprop
