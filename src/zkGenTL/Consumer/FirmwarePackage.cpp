/*
 * Reads a firmware package and chooses the files in it that fit a device. ZipArchiveReader lists
 * the archive's entries and returns one as text or bytes after checking its size and checksum.
 * PackageDescriptionFileParser turns the description's XML into file records, each with the
 * product keys and revision ranges it suits. SelectSuitableFiles narrows such records by product
 * and revision, and FilterByVersionRules by the installed version; both take and return a list in
 * the same order, so one can feed the other.
 */
#include "zkGenTL/Consumer/FirmwarePackage.h"

#include "foundation/FormatString.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace zk {
namespace {

// A decimal number as strtol reads it: leading blanks and a sign, then
// digits up to the first other character; no digits give 0.
int32_t DecimalPart(const std::string& text) {
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

using Attributes = std::map<std::string, std::string>;

// The array holds names and values in turn and ends with a null pointer. A null array gives an
// empty map, and a last name without a value is dropped.
Attributes CollectAttributes(const char** attributes) {
    Attributes map;
    for (size_t i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
        map.emplace(attributes[i], attributes[i + 1]); // a repeated attribute keeps its first value
    return map;
}

// The pointer leads into the map and is valid only while the map lives. Null means the attribute
// is absent, which differs from one that is present but empty.
const std::string* Find(const Attributes& map, const char* name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

void ArrayHolder::Resize(uint64_t newCount) {
    // A block of the right size is kept with its contents. Otherwise the contents are lost and the
    // new bytes are not initialised, so the caller has to fill them.
    if (newCount == count && (data || count == 0))
        return;
    // The new block is allocated before the old one is freed; if the allocation throws, data and
    // count still belong together.
    data.reset(newCount ? new unsigned char[newCount] : nullptr);
    count = newCount;
}

VersionInfo ParseVersionString(const std::string& text) {
    VersionInfo version;
    int32_t* fields[] = {&version.major, &version.minor, &version.subMinor, &version.build};
    size_t field = 0;
    size_t start = 0;
    while (start <= text.size() && field < 4) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos)
            dot = text.size();
        // An empty part takes no field, so '1..3' gives major 1 and minor 3. Fields without a part
        // keep their VersionInfo defaults, and parts after the fourth are ignored.
        if (dot > start)
            *fields[field++] = DecimalPart(text.substr(start, dot - start));
        // After the last part this is one past the text's length, which ends the loop.
        start = dot + 1;
    }
    return version;
}

// ---- the archive -----------------------------------------------------------------------------

std::unique_ptr<ZipArchiveReader> ZipArchiveReader::Create(const std::string& path) {
    // The caller gets a reader in every case, not a null pointer. After a failed open archive_ is
    // null and openError_ holds libzip's code; an empty path leaves archive_ null without trying
    // to open anything.
    std::unique_ptr<ZipArchiveReader> reader(new ZipArchiveReader());
    if (path.empty())
        return reader;
    int error = 0;
    reader->archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!reader->archive_) {
        reader->openError_ = error;
        return reader;
    }
    const zip_int64_t entries = zip_get_num_entries(reader->archive_, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry without a readable name is left out, so positions in entryNames_ need not equal
        // the archive's own indexes.
        if (zip_stat_index(reader->archive_, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_NAME) && st.name)
            reader->entryNames_.emplace_back(st.name);
    }
    return reader;
}

ZipArchiveReader::~ZipArchiveReader() {
    // zip_discard frees the archive without writing anything back, which suits a reader that
    // opened it read-only.
    if (archive_)
        zip_discard(archive_);
}

bool ZipArchiveReader::HasEntry(const std::string& name) const {
    // The match is exact, including case and any folder part. After a failed open the list is
    // empty and the answer is false.
    return std::find(entryNames_.begin(), entryNames_.end(), name) != entryNames_.end();
}

bool ZipArchiveReader::EntrySize(const std::string& name, uint64_t& size, uint32_t& crc, bool& hasCrc) {
    size = 0;
    if (!archive_)
        return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive_, name.c_str(), ZIP_FL_UNCHANGED, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    size = st.size;
    hasCrc = (st.valid & ZIP_STAT_CRC) != 0;
    crc = st.crc;
    // The size is already handed out when the limit refuses the entry, so ReadEntryAsBytes can
    // still report how large it is. Both readers ask here before they allocate, which keeps a huge
    // stated size from being reserved.
    return size <= kMaxEntrySize;
}

bool ZipArchiveReader::ReadInto(const std::string& name, unsigned char* out, uint64_t size, uint32_t crc,
                                bool hasCrc) {
    // The archive must be open and 'out' must have room for 'size' bytes; both callers ensure this
    // through EntrySize and their own allocation.
    zip_file_t* file = zip_fopen(archive_, name.c_str(), ZIP_FL_UNCHANGED);
    if (!file)
        return false;
    uint64_t done = 0;
    bool ok = true;
    while (done < size) {
        const zip_int64_t n = zip_fread(file, out + done, size - done);
        // Zero has to count as a failure too: at an early end of the data the loop would otherwise
        // never finish.
        if (n <= 0) {
            ok = false; // short (or failed) read: the entry is not taken
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    if (ok) {
        // Nothing may follow the stated size; libzip checks the CRC at the end.
        unsigned char extra = 0;
        ok = zip_fread(file, &extra, 1) == 0;
    }
    zip_fclose(file);
    if (ok && hasCrc) {
        // zlib takes the length as uInt, so a large block is summed in pieces of at most 1 GiB:
        // 2.5 GiB takes three calls. With size 0 the loop is skipped, the sum stays 0 and a null
        // 'out' is not touched.
        uLong sum = crc32(0L, Z_NULL, 0);
        uint64_t at = 0;
        while (at < size) {
            const uInt piece = static_cast<uInt>(std::min<uint64_t>(size - at, 1u << 30));
            sum = crc32(sum, out + at, piece);
            at += piece;
        }
        ok = static_cast<uint32_t>(sum) == crc;
    }
    return ok;
}

bool ZipArchiveReader::ReadEntryAsText(const std::string& name, std::string& text) {
    uint64_t size = 0;
    uint32_t crc = 0;
    bool hasCrc = false;
    // A missing or too large entry leaves 'text' as it was; a failed read further down empties it.
    if (!EntrySize(name, size, crc, hasCrc))
        return false;
    text.assign(static_cast<size_t>(size), '\0');
    if (!ReadInto(name, reinterpret_cast<unsigned char*>(text.data()), size, crc, hasCrc)) {
        text.clear();
        return false;
    }
    return true;
}

bool ZipArchiveReader::ReadEntryAsBytes(const std::string& name, ArrayHolder& block, uint64_t* count) {
    uint64_t size = 0;
    uint32_t crc = 0;
    bool hasCrc = false;
    const bool sized = EntrySize(name, size, crc, hasCrc);
    // Set before the result is tested, so the caller learns the size of an entry that is too
    // large, and gets 0 for one that is not found.
    if (count)
        *count = size;
    if (!sized)
        return false;
    block.Resize(size);
    // After a failed read the block keeps its new size and may hold part of the entry, so its
    // contents count only when the result is true.
    return ReadInto(name, block.data.get(), size, crc, hasCrc);
}

// ---- the description -------------------------------------------------------------------------

PackageDescriptionFileParser::PackageDescriptionFileParser() {
    // A constructor cannot return the result, so it is kept and Parse refuses to work when it is
    // false.
    created_ = create();
}

void PackageDescriptionFileParser::onPostCreate() {
    // Presets version 1.0 because OnStartElement checks the version before it looks at any
    // element. Without this the root element, which brings the real version, might be refused
    // itself.
    descriptionVersion_ = VersionInfo{1, 0, -1, 0};
    enableStartElementHandler();
}

bool PackageDescriptionFileParser::Parse(const std::string& text) {
    // The length is passed on as an int, so a longer text is refused before the cast.
    if (!created_ || text.size() > static_cast<size_t>(INT32_MAX))
        return false;
    return parse(text.data(), static_cast<int>(text.size()), true) && getErrorCode() == 0;
}

void PackageDescriptionFileParser::OnStartElement(const char* name, const char** attributes) {
    // Runs for each element. A root with version 2.0 is still accepted and stored; the next
    // element then fails here and sets the error, so no file is recorded.
    if (descriptionVersion_.major != 1 || descriptionVersion_.minor != 0) {
        lastError_ = FormatString("Unsupported package description version: %ld.%ld",
                                  static_cast<long>(descriptionVersion_.major),
                                  static_cast<long>(descriptionVersion_.minor));
        return;
    }
    const Attributes map = CollectAttributes(attributes);
    const std::string element = name ? name : "";
    if (element == "PackageDescription") {
        if (const std::string* version = Find(map, "Version")) {
            descriptionVersion_ = ParseVersionString(*version);
        } else {
            lastError_ = "Version information tag is missing in package format description";
            descriptionVersion_ = VersionInfo();
        }
    } else if (element == "File") {
        // All four attributes must be present, though they may be empty. Otherwise no record is
        // added and lastError_ says why.
        const std::string* description = Find(map, "Description");
        const std::string* fileName = Find(map, "Name");
        const std::string* type = Find(map, "Type");
        const std::string* version = Find(map, "Version");
        if (description && fileName && type && version) {
            FirmwareFileDescription file;
            file.Name = *fileName;
            file.Type = *type;
            file.Description = *description;
            file.Version = ParseVersionString(*version);
            files_.push_back(std::move(file));
        } else {
            lastError_ = "At least one required attribute for the file tag is missing";
        }
    } else if (element == "SuitableProductKey") {
        // A key belongs to the file recorded last, so at least one file must come before it.
        if (files_.empty()) {
            lastError_ = "Orphaned 'SuitableProductKey' tag detected";
            return;
        }
        const std::string* keyName = Find(map, "Name");
        const std::string* maximum = Find(map, "RevisionMax");
        const std::string* minimum = Find(map, "RevisionMin");
        // emplace keeps the first key when a file names the same one twice.
        if (keyName && maximum && minimum)
            files_.back().ProductKeys.emplace(
                *keyName,
                SuitableProductKey{*keyName, ParseVersionString(*minimum), ParseVersionString(*maximum)});
    }
}

// ---- the choice --------------------------------------------------------------------------------

std::vector<SuitableProductKey> MatchProductKeys(const FirmwareFileDescription& file,
                                                 const std::string& product,
                                                 const std::string& manufacturerInfo) {
    // Keys found through the manufacturer info come first, and a key that passes both searches is
    // listed twice. SelectSuitableFiles does not mind, as it stops at the first fitting key.
    std::vector<SuitableProductKey> matches;
    if (!manufacturerInfo.empty()) {
        for (const auto& [keyName, key] : file.ProductKeys) {
            std::string text = keyName;
            // The '*' has to be the last character, since that is the one removed. 'ABC*' becomes
            // 'ABC' and is found anywhere in the info, as in 'X-ABC2'; a lone '*' becomes empty
            // and matches nothing.
            if (text.find('*') != std::string::npos)
                text.pop_back();
            if (!text.empty() && manufacturerInfo.find(text) != std::string::npos)
                matches.push_back(key);
        }
    }
    for (const auto& [keyName, key] : file.ProductKeys) {
        std::string text = keyName;
        if (text.find('*') != std::string::npos)
            text.pop_back();
        if (!text.empty() && product.find(keyName) != std::string::npos)
            matches.push_back(key);
    }
    return matches;
}

std::vector<FirmwareFileDescription> SelectSuitableFiles(const std::vector<FirmwareFileDescription>& files,
                                                         const std::string& product,
                                                         const std::string& manufacturerInfo,
                                                         const VersionInfo& revision) {
    std::vector<FirmwareFileDescription> suitable;
    for (const FirmwareFileDescription& file : files) {
        if (file.Type != "Firmware")
            continue;
        for (const SuitableProductKey& key : MatchProductKeys(file, product, manufacturerInfo)) {
            // One key whose range holds the revision is enough, and the break keeps a file with
            // several such keys from being added twice.
            if (revision.IsWithin(key.RevisionMin, key.RevisionMax)) {
                suitable.push_back(file);
                break;
            }
        }
    }
    return suitable;
}

bool IsBreakingVersionChange(const VersionInfo& current, const VersionInfo& candidate, bool& dropUserSets) {
    // Comes before the test for major 0, so the same version again never asks for the user sets to
    // be dropped.
    if (current == candidate)
        return false;
    if (current.major == 0) {
        // The flag is only ever set here, never cleared, so the caller must start it at false.
        // Leaving a 0.x version is not treated as breaking.
        dropUserSets = true;
        return false;
    }
    // True when exactly one of the two versions lies below the boundary, so crossing it counts in
    // both directions, upgrade or downgrade.
    return (current < kBreakingChangeBoundary) != (candidate < kBreakingChangeBoundary);
}

std::vector<FirmwareFileDescription> FilterByVersionRules(const std::vector<FirmwareFileDescription>& files,
                                                          const VersionInfo& current,
                                                          const VersionRules& rules, bool& dropUserSets) {
    std::vector<FirmwareFileDescription> allowed;
    for (const FirmwareFileDescription& file : files) {
        // A newer file always qualifies; the same or an older version needs its own rule. With 2.1
        // installed, 2.0 passes only with forceDowngrade.
        const bool candidate = file.Version > current                                         //
                               || (file.Version == current && rules.forceOverrideSameVersion) //
                               || (file.Version < current && rules.forceDowngrade);
        if (!candidate)
            continue;
        // The call stands before the '&&' so that it runs even when breaking changes are forced;
        // swapped, dropUserSets would not be set then. Files skipped above do not affect the flag,
        // but one remaining candidate is enough to set it for the whole list.
        if (IsBreakingVersionChange(current, file.Version, dropUserSets) && !rules.forceBreakingChange)
            continue;
        allowed.push_back(file);
    }
    return allowed;
}

} // namespace zk
