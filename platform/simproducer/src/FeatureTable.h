// The feature table of a simulated module or camera: one row per feature,
// from which both its GenICam description file (DescriptionWriter) and its
// register layout (addresses, lengths, selectors) are derived, so the two can
// never disagree. Tests edit rows through the control API: remove a feature,
// rename it, make it read-only, add one.
//
// A row has a stable id, which the behaviour code uses, and a name, which is
// what the description file shows; renaming changes only the name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zksim {

enum class Kind {
    Category,
    Integer,       // Integer over an IntReg (or a fixed Value when `constant`)
    MaskedInteger, // Integer over a MaskedIntReg (a bit field of a register)
    Float,         // Float over a FloatReg (8 bytes)
    Boolean,       // Boolean over an IntReg, or a MaskedIntReg when `bit` >= 0
    Enumeration,   // Enumeration over an IntReg
    Command,       // Command over an IntReg that reads back the command value while it runs
    String,        // StringReg
    Register,      // Register (raw bytes)
    IntSwissKnife, // computed integer (Formula over other features)
    Port,          // a chunk port (ChunkID) or an event port (EventID)
};

enum class Access { RO, WO, RW };
enum class Visibility { Beginner, Expert, Guru, Invisible };

struct EnumEntryDef {
    std::string name;
    int64_t value = 0;
    bool implemented = true;
    bool available = true;
};

struct FeatureDef {
    std::string id;   // stable identity, used by behaviour code
    std::string name; // name in the description file
    Kind kind = Kind::Integer;
    std::string category; // id of the parent category; empty: not listed in any category
    Access access = Access::RW;
    Visibility visibility = Visibility::Beginner;
    bool present = true;           // false: left out of the description (the register stays)
    bool standardNameSpace = true; // SFNC feature (NameSpace="Standard")
    std::string displayName, toolTip, description, unit, representation;

    // Register placement. Address 0 with `fixedAddress` false: assigned by the table.
    uint64_t address = 0;
    bool fixedAddress = false;
    uint32_t length = 4;           // bytes of one element
    std::string port;              // id of a Port row; empty: the module's own port
    std::string sharesAddressWith; // id of a row whose registers this one views (LUTValueAll over LUTValue)
    std::vector<std::string> selectors; // ids of the features selecting this one, outermost first
    // A masked field in value bit numbers (0 = least significant bit of the
    // register's value); the description shows them in the register's own
    // numbering, which counts from the most significant bit when big endian.
    int lsb = -1, msb = -1, bit = -1;
    bool isSigned = false;
    bool noCache = false;     // the device changes the value on its own
    bool streamable = false;  // part of a user set and of a feature bag
    bool lockedByTL = false;  // read-only while TLParamsLocked is 1 and while acquiring
    uint32_t pollingTime = 0; // ms; 0: no polling

    // Values.
    int64_t minimum = 0, maximum = 0, increment = 1;
    bool hasRange = false;
    // Values inside the range that the device refuses all the same (as a
    // camera's firmware may), which a node map cannot know beforehand.
    std::vector<int64_t> refusedValues;
    std::string pMin, pMax; // ids of features giving the range (instead of the literal)
    double fMinimum = 0, fMaximum = 0, fIncrement = 0;
    int64_t intDefault = 0;
    double floatDefault = 0;
    std::string stringDefault;
    bool constant = false; // Integer with a fixed Value, no register
    std::vector<EnumEntryDef> entries;
    int64_t commandValue = 1;
    uint32_t pendingReads = 0; // reads of a command register that still report it running

    // IntSwissKnife.
    std::string formula;                                        // with the variable names below
    std::vector<std::pair<std::string, std::string>> variables; // (name in the formula, feature id)

    // Port.
    std::string chunkId; // hex digits, no prefix
    std::string eventId; // hex digits, no prefix

    // Number of elements: the product of the selectors' value counts.
    uint32_t elementCount = 1;
    bool IsRegisterBacked() const;
};

// A row a frequent caller looks up once: FeatureTable::Get(RowRef&) finds
// it again only after the table changed (a row added may move them all).
struct RowRef {
    explicit RowRef(std::string rowId)
        : id(std::move(rowId)) {}
    std::string id;
    const FeatureDef* row = nullptr;
    uint64_t revision = 0; // of the table when `row` was found; 0: not yet
};

class FeatureTable {
public:
    // Builders: each appends a row and returns it for further settings.
    FeatureDef& Category(const std::string& id, const std::string& parent);
    FeatureDef& Add(Kind kind, const std::string& id, const std::string& category);
    // Appends a row made elsewhere (its id must be new).
    FeatureDef& Append(FeatureDef row);

    FeatureDef* Find(const std::string& id);
    const FeatureDef* Find(const std::string& id) const;
    FeatureDef& Get(const std::string& id); // throws std::out_of_range
    const FeatureDef& Get(const std::string& id) const;
    const FeatureDef& Get(RowRef& ref) const; // throws std::out_of_range
    const std::vector<FeatureDef>& rows() const { return rows_; }
    std::vector<FeatureDef>& rows() { return rows_; }

    // True when the row exists and is described.
    bool IsPresent(const std::string& id) const;
    // The name the description uses for a present row, empty otherwise.
    std::string NameOf(const std::string& id) const;

    // Assigns addresses to every register-backed row without a fixed one,
    // from `base` upwards, and the element counts from the selectors.
    void Layout(uint64_t base);
    uint64_t layoutEnd() const { return layoutEnd_; }

    // The row whose register holds `address`, and the element index there.
    // Several rows may share a register (bit fields); all are returned.
    struct Hit {
        size_t row;
        uint32_t element;
    };
    std::vector<Hit> RowsAt(uint64_t address, uint64_t size) const;

    // Address of one element of a row.
    uint64_t ElementAddress(const FeatureDef& row, uint32_t element) const;

    // Changes made after Layout bump the revision, so descriptions are
    // generated again.
    uint64_t revision() const { return revision_; }
    void Touch() { ++revision_; }

    // Control-API edits; false when the row does not exist.
    bool Remove(const std::string& idOrName);
    bool Rename(const std::string& idOrName, const std::string& newName);
    bool SetAccess(const std::string& idOrName, Access access);
    FeatureDef* FindByIdOrName(const std::string& idOrName);

private:
    std::vector<FeatureDef> rows_;
    std::map<std::string, size_t> byId_;
    struct Span {
        uint64_t begin, end;
        size_t row;
    };
    std::vector<Span> spans_; // sorted by begin
    uint64_t layoutEnd_ = 0;
    uint64_t revision_ = 1;
};

} // namespace zksim
