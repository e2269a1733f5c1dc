#include "FirmwarePackages.h"

#include <zip.h>
#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace fwtest {
namespace {

void Put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

uint32_t Crc(const std::string& data) {
    return uint32_t(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

} // namespace

void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create " + path);
    for (const ZipEntry& e : entries) {
        zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
        if (!source || zip_file_add(archive, e.name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + e.name);
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteStoredZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    std::string file;
    std::string directory;
    for (const ZipEntry& e : entries) {
        const uint32_t size = e.statedSize.value_or(uint32_t(e.data.size()));
        const uint32_t crc = e.statedCrc.value_or(Crc(e.data));
        const uint32_t offset = uint32_t(file.size());
        Put32(file, 0x04034b50);
        Put16(file, 10);   // version needed
        Put16(file, 0);    // flags
        Put16(file, 0);    // stored
        Put16(file, 0);    // time
        Put16(file, 0x21); // date
        Put32(file, crc);
        Put32(file, size); // compressed
        Put32(file, size); // uncompressed
        Put16(file, uint32_t(e.name.size()));
        Put16(file, 0);
        file += e.name;
        file += e.data;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 10);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, uint32_t(e.name.size()));
        Put16(directory, 0); // extra
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, offset);
        directory += e.name;
    }
    const uint32_t directoryOffset = uint32_t(file.size());
    file += directory;
    Put32(file, 0x06054b50);
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, uint32_t(entries.size()));
    Put16(file, uint32_t(entries.size()));
    Put32(file, uint32_t(directory.size()));
    Put32(file, directoryOffset);
    Put16(file, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), std::streamsize(file.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string Description(const std::vector<FileSpec>& files, const std::string& version) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PackageDescription Version=\"" + version + "\">\n";
    for (const FileSpec& f : files) {
        xml += "  <File Name=\"" + f.name + "\" Type=\"" + f.type + "\" Description=\"firmware\" Version=\"" +
               f.version + "\">\n";
        for (const KeySpec& k : f.keys)
            xml += "    <SuitableProductKey Name=\"" + k.name + "\" RevisionMin=\"" + k.revisionMin +
                   "\" RevisionMax=\"" + k.revisionMax + "\"/>\n";
        xml += "  </File>\n";
    }
    return xml + "</PackageDescription>\n";
}

std::string FirmwareBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

} // namespace fwtest
