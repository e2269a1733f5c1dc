// The register space behind one port: the feature table, the memory it is
// laid out in, the description file generated from the table (placed in
// that memory and named by a "Local:" URL), and the behaviour that reacts to
// reads and writes of features.
//
// Thread-safe: every access takes the space's (recursive) lock, which is also
// held while the behaviour's hooks run, so hooks may use the value helpers.
#pragma once

#include "DescriptionWriter.h"
#include "FeatureTable.h"
#include "RegisterMap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zksim {

class RegisterSpace;

// What a module or camera does when its features are accessed. The hooks run
// with the space locked; a hook that throws zksim::Error refuses the access
// (CheckWrite runs before the bytes are kept).
class RegisterBehaviour {
public:
    virtual ~RegisterBehaviour() = default;
    virtual void BeforeRead(RegisterSpace&, const FeatureDef&, uint32_t /*element*/) {}
    virtual void CheckWrite(RegisterSpace&, const FeatureDef&, uint32_t /*element*/) {}
    virtual void AfterWrite(RegisterSpace&, const FeatureDef&, uint32_t /*element*/) {}
};

struct DescriptionFile {
    std::string fileName; // "<base>.xml" or "<base>.zip"
    std::string xml;
    std::vector<uint8_t> stored; // the bytes in device memory
    bool zipped = false;
    uint64_t address = 0;
    std::array<uint8_t, 20> sha1{};
    std::string url; // "Local:<file>;<address>;<size>", hexadecimal
    uint32_t schemaMajor = 1, schemaMinor = 1;
    uint32_t fileMajor = 1, fileMinor = 0, fileSubMinor = 0;
};

class RegisterSpace {
public:
    RegisterSpace(DescriptionHeader header, std::string fileBaseName, uint64_t descriptionAddress);

    std::recursive_mutex& mutex() const { return mutex_; }
    FeatureTable& table() { return table_; }
    const FeatureTable& table() const { return table_; }
    RegisterMap& memory() { return memory_; }
    DescriptionHeader& header() { return header_; }
    bool bigEndian() const { return header_.bigEndian; }
    void SetBehaviour(RegisterBehaviour* behaviour) { behaviour_ = behaviour; }
    void SetZipped(bool zipped);
    // Called (locked) each time the description file was generated anew.
    void OnDescription(std::function<void(const DescriptionFile&)> callback) {
        onDescription_ = std::move(callback);
    }

    // Lays the table out from `base`, creates its memory region and writes
    // every row's default value.
    void Build(uint64_t base);
    // Writes every row's default value again (a device reset).
    void ResetToDefaults();
    // Lays the table out again after rows were added, keeping the values
    // of the rows that were there.
    void Relayout();
    // Lays the table out again after its rows changed shape (a selector's
    // range, a register's length) and writes every row's default value: a
    // camera built anew, as before it was first opened.
    void Rebuild();

    // Port access. Throws zksim::Error: GC_ERR_INVALID_ADDRESS outside the
    // map, GC_ERR_ACCESS_DENIED for read-only memory or features; a hook may
    // refuse with its own code. `raw` skips feature semantics (test control).
    void Read(uint64_t address, void* buffer, size_t size, bool raw = false);
    void Write(uint64_t address, const void* buffer, size_t size, bool raw = false);

    // The description file, generated again when the table changed.
    const DescriptionFile& Description();

    // Values of rows by id (element 0 unless given). Integer-like rows give
    // their field value (masked, sign-extended); floats their double.
    int64_t GetInt(const std::string& id, uint32_t element = 0) const;
    void SetInt(const std::string& id, int64_t value, uint32_t element = 0);
    double GetFloat(const std::string& id, uint32_t element = 0) const;
    void SetFloat(const std::string& id, double value, uint32_t element = 0);
    std::string GetString(const std::string& id) const;
    void SetString(const std::string& id, const std::string& text);
    int64_t GetInt(const FeatureDef& row, uint32_t element) const;
    double GetFloat(const FeatureDef& row, uint32_t element) const;
    void SetInt(const FeatureDef& row, int64_t value, uint32_t element);
    // A row's current value as a formula would see it.
    int64_t ValueForFormula(const FeatureDef& row) const;

    // A command reads back its command value (still running) for the next
    // `reads` reads of its register, then 0 (done).
    void SetCommandPending(const FeatureDef& row, uint32_t element, uint32_t reads);

    // Serves `xml` as the description file (named `fileName`, ".zip" when
    // the bytes are an archive) instead of the one generated from the table.
    // Port reads and writes then reach plain memory, zero until written and
    // without feature semantics, so any description file can be opened; the
    // table keeps its own memory for the camera's internal use.
    void ServeDescriptionFile(const std::string& fileName, std::vector<uint8_t> bytes);
    bool ServesDescriptionFile() const { return plainDescription_; }

private:
    void PlainRead(uint64_t address, void* buffer, size_t size) const;
    void PlainWrite(uint64_t address, const void* buffer, size_t size);

    void WriteDefault(const FeatureDef& row);
    void CommandRead(const FeatureDef& row, uint32_t element);
    size_t RowIndex(const FeatureDef& row) const;

    mutable std::recursive_mutex mutex_;
    DescriptionHeader header_;
    std::string fileBaseName_;
    uint64_t descriptionAddress_;
    bool zipped_ = false;
    FeatureTable table_;
    RegisterMap memory_;
    RegisterBehaviour* behaviour_ = nullptr;
    uint64_t featureBase_ = 0;
    size_t laidOutRows_ = 0;
    DescriptionFile description_;
    uint64_t descriptionRevision_ = 0;
    std::map<std::pair<size_t, uint32_t>, uint32_t> pending_;
    std::function<void(const DescriptionFile&)> onDescription_; // (row index, element) -> reads left
    bool plainDescription_ = false;
    std::map<uint64_t, std::vector<uint8_t>> plainPages_; // page number -> bytes
};

} // namespace zksim
