// The registry store: the registry keys and values the driver and the
// property store use, kept as folders and files below the data folder.
//
// Layout (see platform/os/README.md):
//   <data folder>/Registry/HKEY_CURRENT_USER/   user scope
//   <data folder>/Registry/HKEY_LOCAL_MACHINE/  machine scope
// A key path is split at '\' (empty parts are skipped); every key is a folder
// named by its name, lower-cased (names are compared without regard to ASCII
// case) and encoded with EncodePathComponent, so that no name can leave its
// folder. The spelling of the first creation is kept and enumerated.
//
// Results are Win32-style codes (kRegistry*), 0 on success; RegistryErrorText
// gives the message of a code. Nothing here throws.
#pragma once

#include <cstdint>
#include <string>

namespace zkos {

enum class RegistryRoot { CurrentUser, LocalMachine };

constexpr long kRegistrySuccess = 0;
constexpr long kRegistryFileNotFound = 2;      // the key or value does not exist
constexpr long kRegistryPathNotFound = 3;      // no data folder, or a key on the way is missing
constexpr long kRegistryAccessDenied = 5;      // a write through a key opened for reading
constexpr long kRegistryInvalidHandle = 6;     // the key object is not open
constexpr long kRegistryInvalidParameter = 87; // a name longer than 255 characters
constexpr long kRegistryMoreData = 234;
constexpr long kRegistryNameTooLong = 206; // the encoded name does not fit a file name
constexpr long kRegistryNoMoreItems = 259;
constexpr long kRegistryIoFailed = 1016;
constexpr long kRegistryKeyDeleted = 1018;
constexpr long kRegistryChildMustBeVolatile = 1021;

// Value types (the Win32 numbers).
constexpr uint32_t kRegistryString = 1;
constexpr uint32_t kRegistryBinary = 3;
constexpr uint32_t kRegistryDword = 4;
constexpr uint32_t kRegistryQword = 11;

// One open key. Move-only; closing (or destroying) it releases nothing on
// disk. A key opened for reading refuses every change with
// kRegistryAccessDenied.
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() = default;
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Creates `path` below the root, with every missing key on the way, or
    // opens it when it exists; full access. A volatile key (and everything
    // created below it) vanishes at the next boot of the system; a key that
    // is not volatile cannot be created below a volatile one.
    static long Create(RegistryRoot root, const std::string& path, RegistryKey& key, bool isVolatile = false);
    // Opens an existing key for reading.
    static long Open(RegistryRoot root, const std::string& path, RegistryKey& key);

    // The same, relative to this key.
    long CreateSubKey(const std::string& path, RegistryKey& key, bool isVolatile = false) const;
    long OpenSubKey(const std::string& path, RegistryKey& key) const;

    // The name of subkey `index` in the order of their names (ASCII case
    // ignored); kRegistryNoMoreItems past the last.
    long EnumerateSubKey(uint32_t index, std::string& name) const;
    // Deletes the subkey at `path` with everything below it; an empty path
    // deletes this key's subkeys and values (the key itself stays).
    long DeleteTree(const std::string& path) const;

    long SetValue(const std::string& name, uint32_t type, const std::string& data) const;
    long GetValue(const std::string& name, uint32_t& type, std::string& data) const;
    long DeleteValue(const std::string& name) const;
    // The name of value `index` in the order of their names.
    long EnumerateValue(uint32_t index, std::string& name) const;

    void Close();
    bool IsOpen() const { return !folder_.empty(); }
    bool IsWritable() const { return writable_; }
    // The folder that holds the key (for tests and diagnostics).
    const std::string& Folder() const { return folder_; }

private:
    long OpenPath(const std::string& path, RegistryKey& key, bool create, bool writable,
                  bool isVolatile) const;

    std::string folder_;
    bool writable_ = false;
    bool volatile_ = false;
};

// The folder of a root: DataDirectory() + "/Registry/HKEY_CURRENT_USER" or
// "/Registry/HKEY_LOCAL_MACHINE"; empty when the data folder is unknown.
std::string RegistryRootFolder(RegistryRoot root);

// The system message of a result code ("Unknown error <n>" for others).
std::string RegistryErrorText(long code);

} // namespace zkos
