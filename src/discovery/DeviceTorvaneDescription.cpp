// The description-file locations of a GenTL device, the choice between
// them, the SHA-1-checked cache and the "Download@i" method.
//
// Each location sub-list "XMLLocation<i>" sits at position i of
// "DescriptionFileLocations", i being the URL's index in the device's URL
// list, so the selection value 100 + i, the refresh and the method handle
// all reach the same sub-list even when URLs before it were skipped.
#include "discovery/DeviceTorvane.h"

#include "discovery/DeviceProperties.h"
#include "foundation/CSHA1.h"
#include "foundation/Folders.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "foundation/StringUtilities.h"
#include "zkGenTL/Consumer/GenICamDescriptionFiles.h"
#include "zkGenTL/Consumer/GenICamURLParser.h"
#include "zkGenTL/Consumer/GenTLInfoQueries.h"
#include "zkGenTL/Consumer/GenTLNames.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zk {
namespace {

constexpr const char* kSelected = "zk::DeviceTorvane::GetSelectedDeviceDescription";
constexpr const char* kFromDevice = "zk::DeviceTorvane::ReadDescriptionDataFromDevice";
constexpr const char* kSublists = "zk::DeviceTorvane::UpdateXMLDescriptionSublists";
constexpr uint32_t kSubListFlags = 3;
constexpr uint32_t kHashFlags = 2053;
constexpr uint32_t kDestinationFlags = 7;
constexpr int32_t kVisibilityExpert = 1;
constexpr int32_t kRepresentationFileName = 8;
constexpr int32_t kRepresentationDirectory = 9;
constexpr int32_t kDownloadFailed = -2122;

bool IsUsable(const GenICamURLRecord& r) {
    if (r.scheme == GenICamURLRecord::kSchemeNotSet || r.fileName.empty())
        return false;
    return !(r.scheme == GenICamURLRecord::kSchemeLocal && r.length == 0);
}

// A name from the device as one file name inside a chosen folder: the
// separators become '@' (as for cached copies), and names that stand for a
// folder are refused (empty result).
std::string SafeFileName(const std::string& name) {
    const std::string safe = MakeCachedDescriptionFileName(name);
    return safe == "." || safe == ".." ? std::string() : safe;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

// ---- the location list ---------------------------------------------------------------

void DeviceTorvane::UpdateDescriptionURLInfo() {
    const uint32_t state = GetEntry(kState);
    const ScopedOpen open(*this, kAccessRead);
    if (!m_hDev) {
        WriteIntProperty(state, IsInUse() ? kStatePresent : kStateUnreachable);
        return;
    }
    const uint32_t locations = GetEntry(kDescriptionFileLocations);
    if (IsComponentValid(locations) && GetComponentParam12(locations) == 0) {
        FillLocationList(locations);
        SetComponentVisibility(locations, kVisibilityExpert);
        ForEachComponentInTreeFn(locations,
                                 [](uint32_t* h) { SetComponentVisibility(*h, kVisibilityExpert); });
    }
    WriteIntProperty(state, kStatePresent);
}

bool DeviceTorvane::ReadURLRecords(std::vector<GenICamURLRecord>& records) {
    std::string urls;
    if (GetPortURL(GetLogWriter(), adapter_, m_hPort, urls) != GenTL::GC_ERR_SUCCESS)
        return false;
    GenICamURLParserDevice parser(GetLogWriter());
    parser.Parse(urls);
    records = parser.GetRecords();
    return true;
}

std::string DeviceTorvane::ReadURLSHA1(uint32_t index) {
    if (!makerExtensions_)
        return std::string();
    return GetPortURLStringInfo(GetLogWriter(), adapter_, m_hPort, GenTL::URL_INFO_FILE_SHA1_HASH, index,
                                true);
}

void DeviceTorvane::FillLocationList(uint32_t locations) {
    std::vector<GenICamURLRecord> records;
    if (!ReadURLRecords(records))
        return;
    const size_t count = std::min<size_t>(records.size(), kMaxLocations);
    for (uint32_t i = 0; i < count; ++i)
        if (IsUsable(records[i]))
            CreateXMLLocationSublist(locations, i, records[i], ReadURLSHA1(i));
}

uint32_t DeviceTorvane::CreateFileLocationProperty(uint32_t list) {
    return AddTranslationEntries(
        CreateDeviceProperty(list, kFileLocation, {"FileLocation", kKindInt32, kFlagsReadOnly}),
        {{"DeviceMemory", kLocationDeviceMemory},
         {"LocalDirectory", kLocationLocalDirectory},
         {"Web", kLocationWeb}});
}

void DeviceTorvane::CreateXMLLocationSublist(uint32_t parent, uint32_t index, const GenICamURLRecord& record,
                                             const std::string& sha1) {
    const std::string name = "XMLLocation" + std::to_string(index);
    uint32_t list = kInvalidHandle;
    CreateList(parent, list, name, 0, kSubListFlags, static_cast<uint16_t>(index));
    SetComponentDocString(list, "GenICam description file which is used to open the device");

    const uint32_t location = CreateFileLocationProperty(list);
    WriteIntProperty(location, static_cast<int32_t>(record.scheme));
    SetComponentDocString(location,
                          "Location of the GenICam description file which is used to open the device");
    WriteStringProperty(
        CreateDeviceProperty(list, kFileName,
                             {"FileName", kKindText, kFlagsReadOnly,
                              "Name of the GenICam description file which is used to open the "
                              "device",
                              "", -1, kRepresentationFileName}),
        record.fileName);
    const bool deviceMemory = record.scheme == GenICamURLRecord::kSchemeLocal;
    if (deviceMemory) {
        WriteInt64Property(
            CreateDeviceProperty(list, kFileAddress,
                                 {"FileAddress", kKindInt64, kFlagsReadOnly,
                                  "The memory address of the GenICam description file which is "
                                  "used to open the device",
                                  "0x%x", kVisibilityExpert}),
            static_cast<int64_t>(record.address));
        WriteInt64Property(CreateDeviceProperty(list, kFileSize,
                                                {"FileSize_bytes", kKindInt64, kFlagsReadOnly,
                                                 "The size of the GenICam description file which is used to "
                                                 "open the device in bytes",
                                                 "", kVisibilityExpert}),
                           static_cast<int64_t>(record.length));
        zkPropValue self{};
        self.kind = ZKPROP_KIND_POINTER;
        self.v.p = this;
        uint32_t method = kInvalidHandle;
        CreateMethodInList(list, method, "Download@i", &DownloadStub, self, 1, 1, kDownload);
        SetComponentDocString(method,
                              "Downloads the selected GenICam description file which is used to open the "
                              "device");
        WriteStringProperty(CreateDeviceProperty(list, kDestinationDirectory,
                                                 {"DestinationDirectory", kKindText, kDestinationFlags,
                                                  "Defines the location where the GenICam description file "
                                                  "which is used to open the device will be cached",
                                                  "", -1, kRepresentationDirectory}),
                            GetDeviceCacheDirectory());
    }
    const uint32_t schemaFlags = record.schemaVersionPresent ? kFlagsReadOnly : kFlagsHiddenReadOnly;
    const uint32_t fileFlags = record.fileVersionPresent ? kFlagsReadOnly : kFlagsHiddenReadOnly;
    const struct {
        uint16_t position;
        const char* name;
        uint32_t flags;
        uint32_t value;
        const char* documentation;
    } versions[] = {
        {kFileSchemaVersionMajor, "FileSchemaVersionMajor", schemaFlags, record.schemaVersionMajor,
         "This property defines the major schema version this XML file is compliant with"},
        {kFileSchemaVersionMinor, "FileSchemaVersionMinor", schemaFlags, record.schemaVersionMinor,
         "This property defines the minor schema version this XML file is compliant with"},
        {kFileVersionMajor, "FileVersionMajor", fileFlags, record.fileVersionMajor,
         "This property contains the major version of this XML file"},
        {kFileVersionMinor, "FileVersionMinor", fileFlags, record.fileVersionMinor,
         "This property contains the minor version of this XML file"},
        {kFileVersionSubMinor, "FileVersionSubMinor", fileFlags, record.fileVersionSubMinor,
         "This property contains the sub-minor version of this XML file"},
    };
    for (const auto& v : versions)
        WriteIntProperty(
            CreateDeviceProperty(list, v.position,
                                 {v.name, kKindInt32, v.flags, v.documentation, "", kVisibilityExpert}),
            static_cast<int32_t>(v.value));
    if (!sha1.empty())
        WriteStringPropertyEx(CreateDeviceProperty(list, kFileSHA1Hash,
                                                   {"FileSHA1Hash", kKindText, kHashFlags,
                                                    "This property contains the SHA1 hash for this XML file",
                                                    "", kVisibilityExpert}),
                              sha1.data(), static_cast<int64_t>(sha1.size()));
    if (deviceMemory || record.scheme == GenICamURLRecord::kSchemeFile) {
        const uint32_t toUse = GetEntry(kDescriptionToUse);
        const int32_t value = kDescriptionLocationBase + static_cast<int32_t>(index);
        AddTranslationEntry(toUse, name, value);
        if (ReadIntProperty(toUse) == kDescriptionCustomFile)
            WriteIntProperty(toUse, value);
    }
}

void DeviceTorvane::UpdateXMLDescriptionSublists() {
    const uint32_t locations = GetEntry(kDescriptionFileLocations);
    if (!IsComponentValid(locations) || GetComponentParam12(locations) == 0)
        return;
    const ScopedOpen open(*this, kAccessRead);
    if (!m_hDev) {
        GetLogWriter()->writeError("%s(%d): No access to device.\n", kSublists, 2198);
        return;
    }
    std::vector<GenICamURLRecord> records;
    if (!ReadURLRecords(records))
        return;
    const size_t count = std::min<size_t>(records.size(), kMaxLocations);
    for (uint32_t i = 0; i < count; ++i) {
        const GenICamURLRecord& r = records[i];
        if (!IsUsable(r) || r.scheme != GenICamURLRecord::kSchemeLocal)
            continue;
        const uint32_t list = GetLocationSublist(i);
        if (list == kInvalidHandle)
            continue; // a location that was not there when the list was made
        const int32_t stored = ReadIntProperty(EntryAt(list, kFileLocation));
        if (stored != kLocationDeviceMemory) {
            GetLogWriter()->writeError(
                "%s(%d): URL location changed from %d to %d. Skipped update. Close and "
                "reopen the device manager.\n",
                kSublists, 2226, stored, static_cast<int32_t>(r.scheme));
        } else {
            WriteInt64Property(EntryAt(list, kFileAddress), static_cast<int64_t>(r.address));
            WriteInt64Property(EntryAt(list, kFileSize), static_cast<int64_t>(r.length));
            WriteStringProperty(EntryAt(list, kFileName), r.fileName);
            WriteIntProperty(EntryAt(list, kFileSchemaVersionMajor),
                             static_cast<int32_t>(r.schemaVersionMajor));
            WriteIntProperty(EntryAt(list, kFileSchemaVersionMinor),
                             static_cast<int32_t>(r.schemaVersionMinor));
            WriteIntProperty(EntryAt(list, kFileVersionMajor), static_cast<int32_t>(r.fileVersionMajor));
            WriteIntProperty(EntryAt(list, kFileVersionMinor), static_cast<int32_t>(r.fileVersionMinor));
            WriteIntProperty(EntryAt(list, kFileVersionSubMinor),
                             static_cast<int32_t>(r.fileVersionSubMinor));
        }
        const uint32_t hash = EntryAt(list, kFileSHA1Hash);
        if (hash != kInvalidHandle) {
            const std::string sha1 = ReadURLSHA1(i);
            WriteStringPropertyEx(hash, sha1.data(), static_cast<int64_t>(sha1.size()));
        }
    }
}

uint32_t DeviceTorvane::GetLocationSublist(uint32_t index) const {
    if (index >= kMaxLocations)
        return kInvalidHandle;
    const uint32_t list = EntryAt(GetEntry(kDescriptionFileLocations), static_cast<uint16_t>(index));
    return list != kInvalidHandle && GetComponentType(list) == kComponentTypeList ? list : kInvalidHandle;
}

// ---- the selected description --------------------------------------------------------

std::optional<DeviceTorvane::Digest> DeviceTorvane::ExpectedDigest(uint32_t subList, int32_t selection,
                                                                   bool logBadLength) const {
    Digest digest{};
    const uint32_t hash = EntryAt(subList, kFileSHA1Hash);
    if (hash != kInvalidHandle) {
        const int64_t size = GetComponentParam36(hash, 0);
        if (size != static_cast<int64_t>(digest.size())) {
            if (logBadLength)
                GetLogWriter()->writeError(
                    "%s: Invalid SHA1 hash length(%d bytes) detected while expecting %d "
                    "bytes at XML description location %d.\n",
                    kSelected, static_cast<int32_t>(size), 20, selection);
            return std::nullopt;
        }
        if (zkPropLib::ReadBinaryValue(hash, digest.data(), size, 0, ZKPROP_ACCESS_DRIVER) != 0)
            return std::nullopt;
        return digest;
    }
    if (!IsMakerVendor(ReadStringProperty(GetEntry(kManufacturer))))
        return std::nullopt;
    // The maker's devices name the digest in the file name: "<name>.<40 hex digits>.<ext>".
    std::vector<std::string> pieces;
    Tokenize(ReadStringProperty(EntryAt(subList, kFileName)), ".", pieces);
    if (pieces.size() < 3 || pieces[pieces.size() - 2].size() != 2 * digest.size())
        return std::nullopt;
    const std::string& hex = pieces[pieces.size() - 2];
    for (size_t i = 0; i < digest.size(); ++i) {
        const int32_t high = HexDigitValue(hex[2 * i]);
        const int32_t low = HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

bool DeviceTorvane::CheckSHA1Hash(const unsigned char* data, size_t length, const Digest& expected) {
    CSHA1 sha;
    if (length)
        sha.update(data, static_cast<uint32_t>(length));
    sha.final();
    unsigned char digest[20] = {};
    sha.getDigest(digest);
    return std::memcmp(digest, expected.data(), expected.size()) == 0;
}

void DeviceTorvane::TryToUseLocalDeviceDescription(const std::string& fileName, ByteBuffer& buffer,
                                                   const Digest& expected) {
    constexpr const char* function = "zk::DeviceTorvane::TryToUseLocalDeviceDescription";
    buffer.resize(0);
    const std::string folder = GetDeviceCacheDirectory();
    const std::string name = SafeFileName(fileName);
    if (folder.empty() || name.empty())
        return;
    const std::string path = folder + "/" + name;
    if (!ReadDescriptionDataFromFile(path, buffer, GetLogWriter()))
        return;
    if (!CheckSHA1Hash(buffer.data(), buffer.size(), expected)) {
        GetLogWriter()->writeError(
            "%s: The SHA1 hash from the cached file '%s' did not match the one reported by "
            "the device.\n",
            function, path.c_str());
        buffer.resize(0);
        return;
    }
    GetLogWriter()->writeInformation("%s: Skipping file download. Will use cached file '%s' instead.\n",
                                     function, path.c_str());
}

bool DeviceTorvane::GetSelectedDeviceDescription(std::string& data, bool& zipped) {
    const int32_t selection = ReadIntProperty(GetEntry(kDescriptionToUse));
    zipped = false;
    data.clear();
    ByteBuffer buffer;
    const uint32_t index = static_cast<uint32_t>(selection - kDescriptionLocationBase);
    if (index < kMaxLocations) {
        const uint32_t list = GetLocationSublist(index);
        if (list == kInvalidHandle) {
            GetLogWriter()->writeError("%s: ERROR!!! Unhandled device description location(%d)\n", kSelected,
                                       selection);
            return false;
        }
        const std::string fileName = ReadStringProperty(EntryAt(list, kFileName));
        if (!ValidateFilename(fileName, zipped, GetLogWriter()))
            return false;
        const std::optional<Digest> expected = ExpectedDigest(list, selection, true);
        bool cached = false;
        if (expected) {
            TryToUseLocalDeviceDescription(fileName, buffer, *expected);
            cached = buffer.size() != 0;
        }
        if (!cached) {
            GetLogWriter()->writeInformation(
                "%s: Downloading a fresh copy of '%s'(description location %d).\n", kSelected,
                fileName.c_str(), selection);
            if (!GetDescriptionData(index, buffer))
                return false;
            // A mismatch may be a transfer fault: one more read; data that
            // still does not match is corrupt and not used.
            if (expected && !CheckSHA1Hash(buffer.data(), buffer.size(), *expected)) {
                GetLogWriter()->writeError(
                    "%s: SHA1 hash mismatch detected at XML description location %d.\n", kSelected,
                    selection);
                if (!GetDescriptionData(index, buffer) ||
                    !CheckSHA1Hash(buffer.data(), buffer.size(), *expected)) {
                    GetLogWriter()->writeError(
                        "%s: The description at XML description location %d does not match "
                        "its SHA1 hash and is not used.\n",
                        kSelected, selection);
                    return false;
                }
            }
        }
    } else if (selection != kDescriptionCustomFile) {
        GetLogWriter()->writeError("%s: ERROR!!! Unhandled device description location(%d)\n", kSelected,
                                   selection);
        return false;
    } else {
        const std::string fileName = ReadStringProperty(GetEntry(kCustomDescriptionFileName));
        if (!ValidateFilename(fileName, zipped, GetLogWriter()) ||
            !ReadDescriptionDataFromFile(fileName, buffer, GetLogWriter()))
            return false;
    }
    data.assign(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    if (!zipped)
        data.push_back('\0');
    return true;
}

// ---- reading a location --------------------------------------------------------------

bool DeviceTorvane::GetDescriptionData(uint32_t index, ByteBuffer& buffer) {
    constexpr const char* function = "zk::DeviceTorvane::GetDescriptionData";
    const uint32_t list = GetLocationSublist(index);
    if (list == kInvalidHandle) {
        GetLogWriter()->writeError("%s: ERROR Invalid index parameter(%d).\n", function,
                                   static_cast<int32_t>(index));
        return false;
    }
    const uint32_t location = EntryAt(list, kFileLocation);
    if (location == kInvalidHandle)
        return false;
    switch (ReadIntProperty(location)) {
    case kLocationDeviceMemory:
        return ReadDescriptionDataFromDevice(index, buffer);
    case kLocationLocalDirectory:
        return ReadLocalDirectoryFile(list, buffer);
    default:
        GetLogWriter()->writeError("%s: ERROR Can't obtain file %s from %s.\n", function,
                                   ReadStringProperty(EntryAt(list, kFileName)).c_str(),
                                   ReadStringProperty(location).c_str());
        return false;
    }
}

// A host file: as named (also as an absolute path), then in the cache
// folder, then there under another letter case.
bool DeviceTorvane::ReadLocalDirectoryFile(uint32_t list, ByteBuffer& buffer) {
    const std::string fileName = ReadStringProperty(EntryAt(list, kFileName));
    if (ReadDescriptionDataFromFile(fileName, buffer, GetLogWriter()))
        return true;
    // The URL parser drops the leading '/' of "file:///path" (a drive letter
    // follows it on Windows); here that path is absolute.
    if (!fileName.empty() && fileName.front() != '/' && fileName.find(':') == std::string::npos &&
        ReadDescriptionDataFromFile("/" + fileName, buffer, GetLogWriter()))
        return true;
    const std::string folder = GetDeviceCacheDirectory();
    if (ReadDescriptionDataFromFile(folder + "/" + fileName, buffer, GetLogWriter()))
        return true;
    for (const std::string& name : ListFiles(folder + "/*"))
        if (CompareNoCase(name, fileName) == 0)
            return ReadDescriptionDataFromFile(folder + "/" + name, buffer, GetLogWriter());
    return false;
}

bool DeviceTorvane::ReadDescriptionDataFromDevice(uint32_t index, ByteBuffer& buffer) {
    const uint32_t list = GetLocationSublist(index);
    if (list == kInvalidHandle) {
        GetLogWriter()->writeError("%s: ERROR Invalid index parameter(%d).\n", kFromDevice,
                                   static_cast<int32_t>(index));
        return false;
    }
    if (EntryAt(list, kFileLocation) == kInvalidHandle || EntryAt(list, kDownload) == kInvalidHandle) {
        GetLogWriter()->writeError(
            "%s: ERROR This choice index(%d) does not specify a file in device memory.\n", kFromDevice,
            static_cast<int32_t>(index));
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(ReadInt64Property(EntryAt(list, kFileSize)));
    if (size == 0 || size > kMaxDescriptionSize) {
        GetLogWriter()->writeError(
            "%s: ERROR The file size %llu at choice index(%d) is out of range (1 to %llu "
            "bytes).\n",
            kFromDevice, static_cast<unsigned long long>(size), static_cast<int32_t>(index),
            static_cast<unsigned long long>(kMaxDescriptionSize));
        buffer.resize(0);
        return false;
    }
    const uint64_t address = static_cast<uint64_t>(ReadInt64Property(EntryAt(list, kFileAddress)));
    GenTL::GC_ERROR rc = GenTL::GC_ERR_SUCCESS;
    size_t read = static_cast<size_t>(size);
    {
        const ScopedOpen open(*this, kAccessRead);
        if (!m_hDev) {
            buffer.resize(0);
            return false;
        }
        buffer.resize(static_cast<size_t>(size));
        rc = adapter_->pGCReadPort_(m_hPort, address, buffer.data(), &read);
        if (rc != GenTL::GC_ERR_SUCCESS || read != size)
            GetLogWriter()->writeError("%s: ERROR while calling GCReadPort( port: %p, fileAddress: 0x%llx, "
                                       "fileBuffer: %p, fileBufferSize: %d ): %s.\n",
                                       kFromDevice, m_hPort, static_cast<unsigned long long>(address),
                                       static_cast<void*>(buffer.data()), static_cast<int32_t>(size),
                                       GCErrorToString(rc != GenTL::GC_ERR_SUCCESS ? rc : GenTL::GC_ERR_IO));
    }
    if (rc != GenTL::GC_ERR_SUCCESS || read != size) {
        buffer.resize(0);
        return false;
    }
    // The cache keeps exactly the bytes the digest covers, and only data
    // whose digest, when known, matches.
    const std::optional<Digest> expected =
        ExpectedDigest(list, kDescriptionLocationBase + int32_t(index), false);
    if (!expected || CheckSHA1Hash(buffer.data(), buffer.size(), *expected))
        WriteDescriptionDataToDirectory(GetDeviceCacheDirectory(),
                                        ReadStringProperty(EntryAt(list, kFileName)), buffer.data(),
                                        buffer.size());
    return true;
}

std::string DeviceTorvane::GetDeviceCacheDirectory() const {
    return GetDescriptionFileCacheDirectory(ReadStringProperty(GetEntry(kCustomDataDirectory)));
}

// ---- "Download@i" --------------------------------------------------------------------

int32_t DeviceTorvane::DownloadStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                    zkPropValue* result) {
    return ObjectHandlerCall(&DeviceTorvane::DownloadCall, call, params, count, result);
}

// The method's handle is the store's own record of the call, not an
// argument a caller could choose.
int32_t DeviceTorvane::DownloadCall(const zkPropCallContext* call, zkPropValue*, int32_t, zkPropValue*) {
    return call ? DoDownload(call->method) : kDownloadFailed;
}

int32_t DeviceTorvane::DoDownload(uint32_t methodHandle) {
    const uint32_t list = GetOwnerList(methodHandle);
    std::string path = ReadStringProperty(EntryAt(list, kDestinationDirectory));
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += "/";
    const std::string fileName = ReadStringProperty(EntryAt(list, kFileName));
    const std::string name = SafeFileName(fileName);
    if (name.empty()) {
        GetLogWriter()->writeError("%s: Could not open file %s\n", "zk::DeviceTorvane::DoDownload",
                                   (path + fileName).c_str());
        return kDownloadFailed;
    }
    path += name;
    ByteBuffer buffer;
    if (!ReadDescriptionDataFromDevice(list & 0xFFFFu, buffer))
        return kDownloadFailed;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        GetLogWriter()->writeError("%s: Could not open file %s\n", "zk::DeviceTorvane::DoDownload",
                                   path.c_str());
        return kDownloadFailed;
    }
    if (std::fwrite(buffer.data(), 1, buffer.size(), file.get()) != buffer.size() ||
        std::fflush(file.get()) != 0) {
        GetLogWriter()->writeError("%s: Could not write file %s\n", "zk::DeviceTorvane::DoDownload",
                                   path.c_str());
        return kDownloadFailed;
    }
    return 0;
}

// ---- companions ----------------------------------------------------------------------

uint32_t DeviceTorvane::ConvertToDeviceByteOrder(uint32_t value) const {
    if (tlType_ != "GEV")
        return value;
    return ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

void DeviceTorvane::UpdatePacketSizeNegotiationSupport(uint32_t firmwareVersion) {
    bool unsupported = false;
    if (familyCode_ == 0x10002)
        unsupported = static_cast<int32_t>(firmwareVersion) <= 0x10013;
    else if ((familyCode_ >= 0x30001 && familyCode_ <= 0x30003) || familyCode_ == 0x40000 ||
             familyCode_ == 0x50000)
        unsupported = true;
    else
        unsupported = tlType_ == "U3V";
    if (unsupported)
        packetSizeNegotiationSupported_ = false;
}

} // namespace zk
