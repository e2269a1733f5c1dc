#include "os/Registry.h"

#include "os/Folders.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zkos {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxKeyName = 255;     // characters of one key name
constexpr size_t kMaxValueName = 16383; // characters of one value name
constexpr size_t kMaxFileName = 255;    // bytes of one encoded name
const char kNameFile[] = ".name";
const char kVolatileFile[] = ".volatile";

std::string Lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadWhole(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    data = buffer.str();
    return !in.bad();
}

// Writes to a temporary file beside the target and renames it into place, so
// that readers see the old or the new contents, never a part.
bool WriteWhole(const std::string& path, const std::string& data) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = path.substr(0, path.rfind('/') + 1) + ".tmp." + std::to_string(::getpid()) +
                             "." + std::to_string(counter.fetch_add(1));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            ::unlink(temp.c_str());
            return false;
        }
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// The boot of the system a volatile key belongs to.
const std::string& BootId() {
    static const std::string id = [] {
        std::string text;
        ReadWhole("/proc/sys/kernel/random/boot_id", text);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }();
    return id;
}

bool IsVolatileFolder(const std::string& folder) {
    struct stat st {};
    return ::stat((folder + "/" + kVolatileFile).c_str(), &st) == 0;
}

// A volatile key of an earlier boot no longer exists: remove what is left.
bool ExpiredVolatile(const std::string& folder) {
    std::string stamp;
    if (!ReadWhole(folder + "/" + kVolatileFile, stamp))
        return false;
    return stamp != BootId();
}

long SplitPath(const std::string& path, std::vector<std::string>& parts) {
    parts.clear();
    std::string part;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (!part.empty()) {
                if (part.size() > kMaxKeyName)
                    return kRegistryInvalidParameter;
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += path[i];
        }
    }
    return kRegistrySuccess;
}

long EncodedName(const std::string& name, std::string& encoded) {
    encoded = EncodePathComponent(Lower(name));
    return encoded.size() > kMaxFileName ? kRegistryNameTooLong : kRegistrySuccess;
}

long EncodedValueFile(const std::string& name, std::string& file) {
    if (name.size() > kMaxValueName)
        return kRegistryInvalidParameter;
    // '=' is always encoded by EncodePathComponent, so value files never
    // collide with key folders, and neither starts with '.'.
    file = "=" + EncodePathComponent(Lower(name));
    return file.size() > kMaxFileName ? kRegistryNameTooLong : kRegistrySuccess;
}

// The spelling a key was created with.
std::string DisplayName(const std::string& folder, const std::string& entry) {
    std::string name;
    if (ReadWhole(folder + "/" + entry + "/" + kNameFile, name))
        return name;
    DecodePathComponent(entry, name);
    return name;
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return v;
}

// A value file: type, name length, name, data.
bool ParseValueFile(const std::string& bytes, uint32_t& type, std::string& name, std::string& data) {
    if (bytes.size() < 8)
        return false;
    type = GetU32(bytes, 0);
    const uint32_t nameLength = GetU32(bytes, 4);
    if (bytes.size() - 8 < nameLength)
        return false;
    name = bytes.substr(8, nameLength);
    data = bytes.substr(8 + nameLength);
    return true;
}

long EnumerateSorted(const std::string& folder, bool keys, uint32_t index, std::string& name) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string entryName = entry.path().filename().string();
        if (entryName.empty() || entryName[0] == '.')
            continue;
        const bool isKey = entryName[0] != '=';
        if (isKey != keys)
            continue;
        const std::string path = folder + "/" + entryName;
        if (keys) {
            if (!IsFolder(path) || ExpiredVolatile(path))
                continue;
            names.push_back(DisplayName(folder, entryName));
        } else {
            std::string bytes, valueName, data;
            uint32_t type = 0;
            if (ReadWhole(path, bytes) && ParseValueFile(bytes, type, valueName, data))
                names.push_back(valueName);
        }
    }
    if (ec)
        return kRegistryIoFailed;
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    if (index >= names.size())
        return kRegistryNoMoreItems;
    name = names[index];
    return kRegistrySuccess;
}

} // namespace

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : folder_(std::move(other.folder_))
    , writable_(other.writable_)
    , volatile_(other.volatile_) {
    other.Close();
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    if (this != &other) {
        folder_ = std::move(other.folder_);
        writable_ = other.writable_;
        volatile_ = other.volatile_;
        other.Close();
    }
    return *this;
}

std::string RegistryRootFolder(RegistryRoot root) {
    const std::string data = DataDirectory();
    if (data.empty())
        return std::string();
    return data + (root == RegistryRoot::CurrentUser ? "/Registry/HKEY_CURRENT_USER"
                                                     : "/Registry/HKEY_LOCAL_MACHINE");
}

long RegistryKey::Create(RegistryRoot root, const std::string& path, RegistryKey& key, bool isVolatile) {
    key.Close();
    RegistryKey base;
    base.folder_ = RegistryRootFolder(root);
    if (base.folder_.empty())
        return kRegistryPathNotFound;
    if (!CreateDirectories(base.folder_))
        return kRegistryIoFailed;
    base.writable_ = true;
    return base.OpenPath(path, key, true, true, isVolatile);
}

long RegistryKey::Open(RegistryRoot root, const std::string& path, RegistryKey& key) {
    key.Close();
    RegistryKey base;
    base.folder_ = RegistryRootFolder(root);
    if (base.folder_.empty())
        return kRegistryPathNotFound;
    if (!IsFolder(base.folder_))
        return kRegistryFileNotFound;
    return base.OpenPath(path, key, false, false, false);
}

long RegistryKey::CreateSubKey(const std::string& path, RegistryKey& key, bool isVolatile) const {
    if (!IsOpen())
        return kRegistryInvalidHandle;
    if (!writable_)
        return kRegistryAccessDenied;
    return OpenPath(path, key, true, true, isVolatile);
}

long RegistryKey::OpenSubKey(const std::string& path, RegistryKey& key) const {
    if (!IsOpen())
        return kRegistryInvalidHandle;
    return OpenPath(path, key, false, false, false);
}

long RegistryKey::OpenPath(const std::string& path, RegistryKey& key, bool create, bool writable,
                           bool isVolatile) const {
    if (!IsFolder(folder_))
        return kRegistryKeyDeleted;
    std::vector<std::string> parts;
    if (long rc = SplitPath(path, parts))
        return rc;
    std::string current = folder_;
    bool currentVolatile = volatile_;
    for (const std::string& part : parts) {
        std::string encoded;
        if (long rc = EncodedName(part, encoded))
            return rc;
        const std::string next = current + "/" + encoded;
        if (IsFolder(next) && ExpiredVolatile(next)) {
            std::error_code ec;
            fs::remove_all(next, ec);
        }
        if (!IsFolder(next)) {
            if (!create)
                return kRegistryFileNotFound;
            if (currentVolatile && !isVolatile)
                return kRegistryChildMustBeVolatile;
            if (::mkdir(next.c_str(), 0755) != 0 && errno != EEXIST)
                return kRegistryIoFailed;
            if (isVolatile && !WriteWhole(next + "/" + kVolatileFile, BootId()))
                return kRegistryIoFailed;
            if (!WriteWhole(next + "/" + kNameFile, part))
                return kRegistryIoFailed;
        }
        current = next;
        currentVolatile = IsVolatileFolder(current);
    }
    key.folder_ = current;
    key.writable_ = writable;
    key.volatile_ = currentVolatile;
    return kRegistrySuccess;
}

long RegistryKey::EnumerateSubKey(uint32_t index, std::string& name) const {
    if (!IsOpen())
        return kRegistryInvalidHandle;
    if (!IsFolder(folder_))
        return kRegistryKeyDeleted;
    return EnumerateSorted(folder_, true, index, name);
}

long RegistryKey::DeleteTree(const std::string& path) const {
    if (!IsOpen())
        return kRegistryInvalidHandle;
    if (!writable_)
        return kRegistryAccessDenied;
    if (!IsFolder(folder_))
        return kRegistryKeyDeleted;
    std::error_code ec;
    std::vector<std::string> parts;
    if (long rc = SplitPath(path, parts))
        return rc;
    if (parts.empty()) {
        for (const auto& entry : fs::directory_iterator(folder_, ec)) {
            const std::string entryName = entry.path().filename().string();
            if (!entryName.empty() && entryName[0] != '.')
                fs::remove_all(entry.path(), ec);
        }
        return ec ? kRegistryIoFailed : kRegistrySuccess;
    }
    RegistryKey target;
    if (long rc = OpenPath(path, target, false, false, false))
        return rc;
    fs::remove_all(target.folder_, ec);
    return ec ? kRegistryIoFailed : kRegistrySuccess;
}

long RegistryKey::SetValue(const std::string& name, uint32_t type, const std::string& data) const {
    if (!IsOpen())
        return kRegistryInvalidHandle;
    if (!writable_)
        return kRegistryAccessDenied;
    std::string file;
    if (long rc = EncodedValueFile(name, file))
        return rc;
    if (!IsFolder(folder_))
        return kRegistryKeyDeleted;
    std::string bytes;
    PutU32(bytes, type);
    PutU32(bytes, static_cast<uint32_t>(name.size()));
    bytes += name;
    bytes += data;
    return WriteWhole(folder_ + "/" + file, bytes) ? kRegistrySuccess : kRegistryIoFailed;
}

long RegistryKey::GetValue(const std::string& name, uint32_t& type, std::string& data) const {
    if (!IsOpen())
        return kRegistryInvalidHandle;
    std::string file;
    if (long rc = EncodedValueFile(name, file))
        return rc;
    if (!IsFolder(folder_))
        return kRegistryKeyDeleted;
    std::string bytes, storedName;
    if (!ReadWhole(folder_ + "/" + file, bytes))
        return kRegistryFileNotFound;
    if (!ParseValueFile(bytes, type, storedName, data))
        return kRegistryIoFailed;
    return kRegistrySuccess;
}

long RegistryKey::DeleteValue(const std::string& name) const {
    if (!IsOpen())
        return kRegistryInvalidHandle;
    if (!writable_)
        return kRegistryAccessDenied;
    std::string file;
    if (long rc = EncodedValueFile(name, file))
        return rc;
    if (!IsFolder(folder_))
        return kRegistryKeyDeleted;
    if (::unlink((folder_ + "/" + file).c_str()) != 0)
        return errno == ENOENT ? kRegistryFileNotFound : kRegistryIoFailed;
    return kRegistrySuccess;
}

long RegistryKey::EnumerateValue(uint32_t index, std::string& name) const {
    if (!IsOpen())
        return kRegistryInvalidHandle;
    if (!IsFolder(folder_))
        return kRegistryKeyDeleted;
    return EnumerateSorted(folder_, false, index, name);
}

void RegistryKey::Close() {
    folder_.clear();
    writable_ = false;
    volatile_ = false;
}

std::string RegistryErrorText(long code) {
    switch (code) {
    case kRegistrySuccess:
        return "The operation completed successfully";
    case kRegistryFileNotFound:
        return "The system cannot find the file specified";
    case kRegistryPathNotFound:
        return "The system cannot find the path specified";
    case kRegistryAccessDenied:
        return "Access is denied";
    case kRegistryInvalidHandle:
        return "The handle is invalid";
    case kRegistryInvalidParameter:
        return "The parameter is incorrect";
    case kRegistryNameTooLong:
        return "The filename or extension is too long";
    case kRegistryMoreData:
        return "More data is available";
    case kRegistryNoMoreItems:
        return "No more data is available";
    case kRegistryIoFailed:
        return "An I/O operation initiated by the registry failed unrecoverably";
    case kRegistryKeyDeleted:
        return "Illegal operation attempted on a registry key that has been marked for deletion";
    case kRegistryChildMustBeVolatile:
        return "Cannot create a stable subkey under a volatile parent key";
    default:
        return "Unknown error " + std::to_string(code);
    }
}

} // namespace zkos
