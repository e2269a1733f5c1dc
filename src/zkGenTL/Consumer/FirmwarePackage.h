// A firmware update package: a ZIP archive ("*.zku") holding firmware files
// and "packageDescription.xml", which names each file's kind, version and the
// products and hardware revisions it suits.
//
// ZipArchiveReader reads the archive (read-only); PackageDescriptionFileParser
// reads the description; the free functions below choose among the files by
// product key and by the user's version rules. Nothing here touches a device
// or the property store, so every rule is tested on its own.
//
// Thread safety: none of these objects is shared between threads.
#pragma once

#include "foundation/ExpatImpl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct zip zip_t;

namespace zk {

// A byte block of a known count (the content of a firmware file).
struct ArrayHolder {
    uint64_t count = 0;
    std::unique_ptr<unsigned char[]> data;

    // Reallocates only when the count changes.
    void Resize(uint64_t newCount);
};

// Major, minor, sub-minor and build; unset is -1, -1, -1, 0. Compared field
// by field as signed numbers, so 1.2 (1, 2, -1, 0) is below 1.2.0.0.
struct VersionInfo {
    int32_t major = -1;
    int32_t minor = -1;
    int32_t subMinor = -1;
    int32_t build = 0;

    friend bool operator==(const VersionInfo&, const VersionInfo&) = default;
    friend auto operator<=>(const VersionInfo&, const VersionInfo&) = default;
    // minimum <= this <= maximum.
    bool IsWithin(const VersionInfo& minimum, const VersionInfo& maximum) const {
        return minimum <= *this && *this <= maximum;
    }
};

// Dotted text, up to four decimal parts; empty parts do not count, a part
// without digits is 0, missing parts stay unset.
VersionInfo ParseVersionString(const std::string& text);

struct SuitableProductKey {
    std::string Name;
    VersionInfo RevisionMin;
    VersionInfo RevisionMax;
};

struct FirmwareFileDescription {
    std::string Name;
    std::string Type;
    std::string Description;
    VersionInfo Version;
    // By name; a second key of the same name is not stored.
    std::map<std::string, SuitableProductKey> ProductKeys;
};

// The archive, opened read-only for its lifetime.
class ZipArchiveReader {
public:
    // No entry is read into memory that claims more than this: no firmware
    // file or description comes close, and a forged size cannot exhaust it.
    static constexpr uint64_t kMaxEntrySize = 64ull << 20;

    // Opens the archive (nothing for an empty path); never null.
    static std::unique_ptr<ZipArchiveReader> Create(const std::string& path);
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    bool IsOpen() const { return archive_ != nullptr; }
    // libzip's error code of a failed open (0 otherwise).
    int GetOpenError() const { return openError_; }
    // One per entry whose status could be read, in index order.
    const std::vector<std::string>& GetEntryNames() const { return entryNames_; }
    bool HasEntry(const std::string& name) const;

    // The whole entry. True only when every byte of the stated size was read
    // and the entry's CRC matched; false for an entry above kMaxEntrySize
    // (refused before anything is allocated).
    bool ReadEntryAsText(const std::string& name, std::string& text);
    // The same into a block; `count` (may be null) receives the bytes read,
    // or the entry's size on failure.
    bool ReadEntryAsBytes(const std::string& name, ArrayHolder& block, uint64_t* count = nullptr);

private:
    ZipArchiveReader() = default;
    // The entry's size, when its status can be read and it is small enough.
    bool EntrySize(const std::string& name, uint64_t& size, uint32_t& crc, bool& hasCrc);
    bool ReadInto(const std::string& name, unsigned char* out, uint64_t size, uint32_t crc, bool hasCrc);

    zip_t* archive_ = nullptr;
    int openError_ = 0;
    std::vector<std::string> entryNames_;
};

// Reads "packageDescription.xml": its "PackageDescription" version (only
// 1.0.x is understood), the "File" elements with all four attributes and
// the "SuitableProductKey" elements of the file read last. Errors do not
// stop the parse; the last one is kept.
class PackageDescriptionFileParser : public CExpatImpl {
public:
    PackageDescriptionFileParser();

    // Parses the whole text in one final block; false when Expat failed.
    bool Parse(const std::string& text);
    const std::string& GetLastError() const { return lastError_; }
    const std::vector<FirmwareFileDescription>& GetFiles() const { return files_; }
    const VersionInfo& GetDescriptionVersion() const { return descriptionVersion_; }
    bool IsCreated() const { return created_; }

    void OnStartElement(const char* name, const char** attributes) override;
    void onPostCreate() override;

private:
    std::string lastError_;
    std::vector<FirmwareFileDescription> files_;
    VersionInfo descriptionVersion_;
    bool created_ = false;
};

// The file's product keys that match the device, in name order: first
// those whose name (a trailing '*' dropped) occurs in the manufacturer
// information, when that is not empty, then those whose whole name occurs in
// the product text. A key that is empty once its '*' is dropped matches
// nothing: it would suit every device.
std::vector<SuitableProductKey> MatchProductKeys(const FirmwareFileDescription& file,
                                                 const std::string& product,
                                                 const std::string& manufacturerInfo);

// The first key of the file that matches the device and whose revision
// range holds `revision`, for a file of Type "Firmware"; the files that
// have one, in document order.
std::vector<FirmwareFileDescription> SelectSuitableFiles(const std::vector<FirmwareFileDescription>& files,
                                                         const std::string& product,
                                                         const std::string& manufacturerInfo,
                                                         const VersionInfo& revision);

// The version boundary that no update may cross without being asked to.
inline constexpr VersionInfo kBreakingChangeBoundary{1, 1, 86, 0};

// Whether going from `current` to `candidate` crosses the boundary; false
// for equal versions and for a current major version 0, for which
// `dropUserSets` is set (user sets cannot be carried over from it).
bool IsBreakingVersionChange(const VersionInfo& current, const VersionInfo& candidate, bool& dropUserSets);

struct VersionRules {
    bool forceOverrideSameVersion = true;
    bool forceDowngrade = false;
    bool forceBreakingChange = false;
};

// The files the rules allow, in order: newer ones, equal ones with
// forceOverrideSameVersion, older ones with forceDowngrade, and of those
// only the ones that are no breaking change unless forceBreakingChange.
// `dropUserSets` is set when a candidate reached the breaking-change test
// with a current major version 0.
std::vector<FirmwareFileDescription> FilterByVersionRules(const std::vector<FirmwareFileDescription>& files,
                                                          const VersionInfo& current,
                                                          const VersionRules& rules, bool& dropUserSets);

} // namespace zk
