// Firmware update packages made in the test: ZIP archives written with
// libzip, and hand-made archives of stored entries whose stated size or CRC
// lie (a short, a corrupt or a huge entry), which libzip cannot write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fwtest {

struct ZipEntry {
    ZipEntry(std::string entryName, std::string bytes, std::optional<uint32_t> size = std::nullopt,
             std::optional<uint32_t> crc = std::nullopt)
        : name(std::move(entryName))
        , data(std::move(bytes))
        , statedSize(size)
        , statedCrc(crc) {}
    std::string name;
    std::string data;
    // Hand-made archives only: what the headers state instead of the truth.
    std::optional<uint32_t> statedSize;
    std::optional<uint32_t> statedCrc;
};

// A ZIP archive with libzip (deflated entries).
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries);
// A ZIP archive of stored entries, byte by byte.
void WriteStoredZip(const std::string& path, const std::vector<ZipEntry>& entries);

struct KeySpec {
    std::string name;
    std::string revisionMin = "0";
    std::string revisionMax = "99";
};

struct FileSpec {
    std::string name;
    std::string version;
    std::vector<KeySpec> keys;
    std::string type = "Firmware";
};

// "packageDescription.xml" of version 1.0 with these files.
std::string Description(const std::vector<FileSpec>& files, const std::string& version = "1.0");

// Bytes that differ from block to block, so a lost or repeated block shows.
std::string FirmwareBytes(size_t size, uint32_t seed = 1);

} // namespace fwtest
