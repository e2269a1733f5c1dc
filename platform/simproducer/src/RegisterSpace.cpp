/*
 * Gives the bytes behind a port their meaning as features. A port access first brings the
 * description file up to date, then finds the table rows its bytes touch, applies their access
 * rules and calls the behaviour's hooks around the copy. Internal callers use the value helpers
 * instead, which go straight to memory and skip access rules, hooks and command countdowns. Build
 * must come before Relayout or Rebuild, since both reuse the base address it stores. The lock is
 * recursive because the public methods call each other and hooks call back in.
 */
#include "RegisterSpace.h"

#include "Error.h"
#include "Sha1.h"
#include "Zip.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace zksim {
namespace {

// A Boolean without a bit number takes up its whole register and is not masked.
bool IsMasked(const FeatureDef& row) {
    return row.kind == Kind::MaskedInteger || (row.kind == Kind::Boolean && row.bit >= 0);
}

// A single bit number wins over the lsb/msb pair.
void FieldBits(const FeatureDef& row, int& low, int& high) {
    if (row.bit >= 0) {
        low = high = row.bit;
    } else {
        low = row.lsb;
        high = row.msb;
    }
}

// For bits 4 to 7 the width is 4, giving 0xF << 4 = 0xF0. A full 64-bit width is handled apart
// because shifting a 64-bit value by 64 is undefined.
uint64_t FieldMask(int low, int high) {
    const int width = high - low + 1;
    return (width >= 64 ? ~0ull : ((1ull << width) - 1)) << low;
}

// Flipping the sign bit and subtracting it again carries it into the upper bits: the 4-bit value
// 0xF becomes 7, then 7 - 8 = -1. The bits above the field must already be zero.
int64_t SignExtend(uint64_t value, int bits, bool isSigned) {
    if (!isSigned || bits >= 64)
        return static_cast<int64_t>(value);
    const uint64_t sign = 1ull << (bits - 1);
    return static_cast<int64_t>((value ^ sign) - sign);
}

std::string HexNoPrefix(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIX64, v);
    return text;
}

} // namespace

RegisterSpace::RegisterSpace(DescriptionHeader header, std::string fileBaseName, uint64_t descriptionAddress)
    : header_(std::move(header))
    , fileBaseName_(std::move(fileBaseName))
    , descriptionAddress_(descriptionAddress) {}

void RegisterSpace::SetZipped(bool zipped) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    zipped_ = zipped;
    // Makes the cached file look out of date to Description(), for a table whose revision is not
    // 0, so that it is packed again in the new form.
    descriptionRevision_ = 0;
}

void RegisterSpace::Build(uint64_t base) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    featureBase_ = base;
    table_.Layout(base);
    laidOutRows_ = table_.rows().size();
    memory_.AddRegion(base, table_.layoutEnd() - base, true);
    ResetToDefaults();
}

// Old bytes are copied back by offset, so values survive only for rows that the new layout leaves
// at the same distance from the base. Rows count as new by index, so they must be added at the end
// of the table.
void RegisterSpace::Relayout() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The old size and bytes have to be taken before Layout moves the end of the table.
    const uint64_t oldSize = table_.layoutEnd() - featureBase_;
    const uint8_t* old = memory_.Find(featureBase_, oldSize);
    std::vector<uint8_t> keep = old ? std::vector<uint8_t>(old, old + oldSize) : std::vector<uint8_t>();
    const size_t known = laidOutRows_;
    table_.Layout(featureBase_);
    std::vector<uint8_t> bytes(table_.layoutEnd() - featureBase_, 0);
    std::memcpy(bytes.data(), keep.data(), std::min(keep.size(), bytes.size()));
    memory_.SetRegion(featureBase_, std::move(bytes), true);
    for (size_t i = known; i < table_.rows().size(); ++i)
        WriteDefault(table_.rows()[i]);
    laidOutRows_ = table_.rows().size();
}

void RegisterSpace::Rebuild() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    table_.Layout(featureBase_);
    memory_.SetRegion(featureBase_, std::vector<uint8_t>(table_.layoutEnd() - featureBase_, 0), true);
    laidOutRows_ = table_.rows().size();
    ResetToDefaults();
}

void RegisterSpace::ResetToDefaults() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const FeatureDef& row : table_.rows())
        WriteDefault(row);
}

void RegisterSpace::WriteDefault(const FeatureDef& row) {
    // A row that shares another row's address is skipped, so that its default does not overwrite
    // the one written by the row owning the bytes. Rows of another port have no bytes in this
    // memory.
    if (!row.IsRegisterBacked() || !row.port.empty() || !row.sharesAddressWith.empty())
        return;
    if (!memory_.Find(row.address, size_t(row.length) * row.elementCount))
        return; // a fixed register outside the map (a bootstrap block not built)
    for (uint32_t e = 0; e < row.elementCount; ++e) {
        const uint64_t a = table_.ElementAddress(row, e);
        switch (row.kind) {
        case Kind::Float:
            memory_.WriteDouble(a, row.floatDefault, header_.bigEndian);
            break;
        case Kind::String:
            memory_.WriteString(a, row.length, row.stringDefault);
            break;
        case Kind::Register:
            std::memset(memory_.Find(a, row.length), 0, row.length);
            break;
        case Kind::Command:
            SetInt(row, 0, e);
            break;
        case Kind::Enumeration: {
            // A default that names no entry means the first entry.
            int64_t v = row.entries.empty() ? 0 : row.entries.front().value;
            // With entries 1 and 2, a default of 2 is written as it is, while a default of 7
            // leaves v at 1. Without entries 0 is written.
            for (const EnumEntryDef& entry : row.entries) {
                if (entry.value == row.intDefault)
                    v = entry.value;
            }
            SetInt(row, v, e);
            break;
        }
        default:
            SetInt(row, row.intDefault, e);
        }
    }
}

// Takes no lock itself; the overload by id locks before calling it. Rows without bytes in this
// space answer with their default, floats are cut towards zero, and strings and raw registers give
// 0.
int64_t RegisterSpace::GetInt(const FeatureDef& row, uint32_t element) const {
    if (row.kind == Kind::Integer && row.constant)
        return row.intDefault;
    if (!row.IsRegisterBacked() || !row.port.empty())
        return row.intDefault;
    const uint64_t a = table_.ElementAddress(row, element);
    if (row.kind == Kind::Float)
        return static_cast<int64_t>(memory_.ReadDouble(a, header_.bigEndian));
    if (row.kind == Kind::String || row.kind == Kind::Register)
        return 0;
    const uint64_t raw = memory_.ReadUInt(a, row.length, header_.bigEndian);
    if (!IsMasked(row))
        return SignExtend(raw, int(row.length) * 8, row.isSigned);
    int low, high;
    FieldBits(row, low, high);
    // With raw 0xA5 and a field in bits 4 to 7, the mask leaves 0xA0 and the shift gives 10; a
    // signed field gives -6.
    return SignExtend((raw & FieldMask(low, high)) >> low, high - low + 1, row.isSigned);
}

void RegisterSpace::SetInt(const FeatureDef& row, int64_t value, uint32_t element) {
    if (!row.IsRegisterBacked() || !row.port.empty())
        return;
    const uint64_t a = table_.ElementAddress(row, element);
    if (row.kind == Kind::Float) {
        memory_.WriteDouble(a, double(value), header_.bigEndian);
        return;
    }
    if (!IsMasked(row)) {
        memory_.WriteUInt(a, row.length, static_cast<uint64_t>(value), header_.bigEndian);
        return;
    }
    int low, high;
    FieldBits(row, low, high);
    const uint64_t mask = FieldMask(low, high);
    // The register is read first so that fields sharing it keep their bits. Writing 3 to bits 4 to
    // 7 of 0xA5 gives 0x05 | 0x30 = 0x35. Value bits beyond the field are dropped, so 0x13 has the
    // same result.
    const uint64_t raw = memory_.ReadUInt(a, row.length, header_.bigEndian);
    memory_.WriteUInt(a, row.length, (raw & ~mask) | ((static_cast<uint64_t>(value) << low) & mask),
                      header_.bigEndian);
}

int64_t RegisterSpace::GetInt(const std::string& id, uint32_t element) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return GetInt(table_.Get(id), element);
}

void RegisterSpace::SetInt(const std::string& id, int64_t value, uint32_t element) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SetInt(table_.Get(id), value, element);
}

double RegisterSpace::GetFloat(const std::string& id, uint32_t element) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return GetFloat(table_.Get(id), element);
}

double RegisterSpace::GetFloat(const FeatureDef& row, uint32_t element) const {
    if (row.kind != Kind::Float)
        return double(GetInt(row, element));
    return memory_.ReadDouble(table_.ElementAddress(row, element), header_.bigEndian);
}

void RegisterSpace::SetFloat(const std::string& id, double value, uint32_t element) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const FeatureDef& row = table_.Get(id);
    // Rows of other kinds take the value as an integer, without its fraction: 2.9 is stored as 2.
    if (row.kind != Kind::Float) {
        SetInt(row, static_cast<int64_t>(value), element);
        return;
    }
    memory_.WriteDouble(table_.ElementAddress(row, element), value, header_.bigEndian);
}

std::string RegisterSpace::GetString(const std::string& id) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const FeatureDef& row = table_.Get(id);
    return memory_.ReadString(row.address, row.length);
}

void RegisterSpace::SetString(const std::string& id, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const FeatureDef& row = table_.Get(id);
    memory_.WriteString(row.address, row.length, text);
}

// A row whose address lies outside the map makes GetInt throw; falling back to the default lets
// the description still be written.
int64_t RegisterSpace::ValueForFormula(const FeatureDef& row) const {
    try {
        return GetInt(row, 0);
    } catch (const std::exception&) {
        return row.intDefault;
    }
}

const DescriptionFile& RegisterSpace::Description() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The cached file is good while the table's revision is the one it was made from. A file given
    // through ServeDescriptionFile is never generated anew.
    if (plainDescription_ || (descriptionRevision_ == table_.revision() && !description_.stored.empty()))
        return description_;
    DescriptionWriter writer(table_, header_, [this](const FeatureDef& row) { return ValueForFormula(row); });
    DescriptionFile d;
    d.xml = writer.Write();
    d.zipped = zipped_;
    if (zipped_) {
        d.fileName = fileBaseName_ + ".zip";
        d.stored = ZipOneFile(fileBaseName_ + ".xml", d.xml);
    } else {
        d.fileName = fileBaseName_ + ".xml";
        d.stored.assign(d.xml.begin(), d.xml.end());
    }
    d.address = descriptionAddress_;
    // Hash and size cover the stored bytes, so for a zipped file they describe the archive and not
    // the XML inside.
    d.sha1 = Sha1(d.stored.data(), d.stored.size());
    // A 4096-byte cam.xml at address 0x8000 gives "Local:cam.xml;8000;1000".
    d.url = "Local:" + d.fileName + ";" + HexNoPrefix(d.address) + ";" + HexNoPrefix(d.stored.size());
    d.fileMajor = header_.fileMajor;
    d.fileMinor = header_.fileMinor;
    d.fileSubMinor = header_.fileSubMinor;
    memory_.SetRegion(d.address, d.stored, false);
    description_ = std::move(d);
    // The file and its revision are stored before the callback runs, so a callback that asks for
    // Description() gets this file instead of starting another generation.
    descriptionRevision_ = table_.revision();
    if (onDescription_)
        onDescription_(description_);
    return description_;
}

void RegisterSpace::Read(uint64_t address, void* buffer, size_t size, bool raw) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (plainDescription_)
        return PlainRead(address, buffer, size);
    Description(); // the file's region must match the table
    if (!memory_.Find(address, size))
        Fail(GenTL::GC_ERR_INVALID_ADDRESS, "no register at this address and length");
    if (!raw) {
        // One read may cover several rows, and each is checked and prepared in turn. A refusal
        // leaves the caller's buffer untouched, but countdowns and hooks of earlier rows have
        // already run.
        for (const FeatureTable::Hit& hit : table_.RowsAt(address, size)) {
            const FeatureDef& row = table_.rows()[hit.row];
            // Write-only commands stay readable because a client polls them to learn when they are
            // done.
            if (row.access == Access::WO && row.kind != Kind::Command)
                Fail(GenTL::GC_ERR_ACCESS_DENIED, "feature " + row.name + " is write-only");
            if (row.kind == Kind::Command)
                CommandRead(row, hit.element);
            if (behaviour_)
                behaviour_->BeforeRead(*this, row, hit.element);
        }
    }
    // Copied after the hooks so that values they refresh are the ones returned. The address is
    // looked up again because a hook may have replaced the region.
    std::memcpy(buffer, memory_.Find(address, size), size);
}

void RegisterSpace::Write(uint64_t address, const void* buffer, size_t size, bool raw) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (plainDescription_)
        return PlainWrite(address, buffer, size);
    Description();
    uint8_t* p = memory_.Find(address, size);
    if (!p)
        Fail(GenTL::GC_ERR_INVALID_ADDRESS, "no register at this address and length");
    // A raw write also reaches read-only memory, since it returns before the IsWritable test.
    if (raw) {
        std::memcpy(p, buffer, size);
        return;
    }
    if (!memory_.IsWritable(address, size))
        Fail(GenTL::GC_ERR_ACCESS_DENIED, "read-only memory");
    const std::vector<FeatureTable::Hit> hits = table_.RowsAt(address, size);
    // The lock state is read before the new bytes go in, so a write that covers TLParamsLocked
    // itself is judged by the old value. Spaces without that row are never locked.
    const bool tlLocked = table_.Find("TLParamsLocked") && GetInt("TLParamsLocked") != 0;
    // All rows are tested before a byte changes, so a write touching one refused row is refused as
    // a whole.
    for (const FeatureTable::Hit& hit : hits) {
        const FeatureDef& row = table_.rows()[hit.row];
        if (row.access == Access::RO)
            Fail(GenTL::GC_ERR_ACCESS_DENIED, "feature " + row.name + " is read-only");
        if (tlLocked && row.lockedByTL)
            Fail(GenTL::GC_ERR_ACCESS_DENIED, "feature " + row.name + " is locked (TLParamsLocked)");
    }
    const std::vector<uint8_t> old(p, p + size);
    // The new bytes are in place while CheckWrite runs, so the hook can read the proposed values
    // with the usual helpers. If it throws, the old bytes go back through p, so the hook must not
    // replace this region.
    std::memcpy(p, buffer, size);
    try {
        for (const FeatureTable::Hit& hit : hits) {
            if (behaviour_)
                behaviour_->CheckWrite(*this, table_.rows()[hit.row], hit.element);
        }
    } catch (...) {
        std::memcpy(p, old.data(), size);
        throw;
    }
    for (const FeatureTable::Hit& hit : hits) {
        const FeatureDef& row = table_.rows()[hit.row];
        // With command value 1, writing 2 puts the register back to 0 and AfterWrite is not
        // called.
        if (row.kind == Kind::Command && GetInt(row, hit.element) != row.commandValue) {
            SetInt(row, 0, hit.element); // anything but the command value runs nothing
            continue;
        }
        // The countdown is set before AfterWrite, so the hook can change it with
        // SetCommandPending.
        if (row.kind == Kind::Command)
            SetCommandPending(row, hit.element, row.pendingReads);
        if (behaviour_)
            behaviour_->AfterWrite(*this, row, hit.element);
    }
}

// Works by pointer distance, so the row must be a reference into this table and not a copy.
size_t RegisterSpace::RowIndex(const FeatureDef& row) const {
    return static_cast<size_t>(&row - table_.rows().data());
}

void RegisterSpace::SetCommandPending(const FeatureDef& row, uint32_t element, uint32_t reads) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (reads == 0) {
        pending_.erase({RowIndex(row), element});
        SetInt(row, 0, element);
    } else {
        pending_[{RowIndex(row), element}] = reads;
        SetInt(row, row.commandValue, element);
    }
}

// With 2 reads pending, two port reads return the command value and the third returns 0. The
// register keeps the command value until that third read, so GetInt still sees the command running
// in between.
void RegisterSpace::CommandRead(const FeatureDef& row, uint32_t element) {
    auto it = pending_.find({RowIndex(row), element});
    if (it == pending_.end()) {
        SetInt(row, 0, element);
        return;
    }
    SetInt(row, row.commandValue, element);
    if (--it->second == 0)
        pending_.erase(it);
}

} // namespace zksim
