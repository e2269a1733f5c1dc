// Feature bags: the state of a node map's features as text, to store and to
// restore.
//
// CFeatureBag holds one state: every streamable feature that is readable and
// writable, under each value of the selectors that select it. Loading writes
// the values back in an order that respects what the features' limits and
// access depend on, retries what a later write made possible, and lists what
// could not be written. CFeatureBagger holds several bags: the current state
// ("All"), and optionally every user set ("UserSet.<name>") and sequencer set
// ("SequencerSet.<index>").
//
// The text format is this engine's own (see README.md); a bag begins with the
// line "# zkGenApi feature bag, format 1", a bagger with "# zkGenApi feature
// bagger, format 1". Each reader refuses the other's text, a text without its
// end line (truncated) or with a malformed line, with a RuntimeException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "genapi/GCTypes.h"

namespace GenApi_3_1 {

struct INodeMap;
class CFeatureBagger;

class CFeatureBag {
public:
    explicit CFeatureBag(const gcstring& BagName = "All");

    // Stores the node map's state; returns the number of entries. At most
    // MaxNumPersistScriptEntries entries (all for -1); only the features named
    // in pFeatureFilter when it is given.
    int64_t StoreToBag(INodeMap* pNodeMap, const int MaxNumPersistScriptEntries = -1,
                       gcstring_vector* pFeatureFilter = nullptr);
    // Writes the values back; with Verify reads each back and compares. Every
    // entry that could not be restored adds a line to pErrorList. True when
    // nothing failed.
    bool LoadFromBag(INodeMap* pNodeMap, bool Verify = true, gcstring_vector* pErrorList = nullptr) const;

    gcstring ToString() const;
    void FromString(const gcstring& Text);
    const gcstring& GetBagName() const { return m_Name; }
    void SetBagName(const gcstring& BagName) { m_Name = BagName; }
    // A comment written after the first line.
    void SetInfo(const gcstring& Info) { m_Info = Info; }
    const gcstring& GetInfo() const { return m_Info; }
    size_t GetNumEntries() const { return m_Entries.size(); }

    struct Entry {
        gcstring feature;
        std::vector<std::pair<gcstring, gcstring>> selectors; // outermost first
        gcstring value;
    };
    const std::vector<Entry>& Entries() const { return m_Entries; }

    friend std::ostream& operator<<(std::ostream& out, const CFeatureBag& bag);
    friend std::istream& operator>>(std::istream& in, CFeatureBag& bag);

private:
    friend class CFeatureBagger;
    friend std::istream& operator>>(std::istream& in, CFeatureBagger& bagger);
    void Read(std::istream& in, size_t& line);

    gcstring m_Name;
    gcstring m_Info;
    std::vector<Entry> m_Entries;
};

class CFeatureBagger {
public:
    CFeatureBagger() = default;

    // Returns the number of bags. Bagging user or sequencer sets loads each set
    // into the device and afterwards restores the state the device had.
    size_t Bag(INodeMap* pNodeMap, bool BagCurrentSettings = true, bool BagAllUserSets = false,
               bool BagAllSequencerSets = false, int MaxNumPersistSkriptEntries = -1);
    // Restores every set bag (loading it, then saving it into its set), then
    // the current state. True when nothing failed.
    bool UnBag(INodeMap* pNodeMap, bool Verify = true, gcstring_vector* pErrorList = nullptr);

    size_t GetNumBags() const { return m_Bags.size(); }
    const CFeatureBag& GetBag(size_t Index) const { return m_Bags.at(Index); }
    void SetInfo(const gcstring& Info) { m_Info = Info; }

    // Time a UserSetLoad, UserSetSave or sequencer command may take.
    void SetCommandTimeout(uint32_t Milliseconds) { m_TimeoutMs = Milliseconds; }

    friend std::ostream& operator<<(std::ostream& out, const CFeatureBagger& bagger);
    friend std::istream& operator>>(std::istream& in, CFeatureBagger& bagger);

private:
    gcstring m_Info;
    std::vector<CFeatureBag> m_Bags;
    uint32_t m_TimeoutMs = 10000;
};

} // namespace GenApi_3_1
