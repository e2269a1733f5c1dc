// An enumeration feature: an integer value named by its entries.
#pragma once

#include "genapi/IValue.h"

namespace GenApi_3_1 {

struct IEnumEntry;

struct IEnumeration : virtual public IValue {
    // Symbolic names of the available entries.
    virtual void GetSymbolics(StringList_t& Symbolics) = 0;
    // Every entry node, available or not.
    virtual void GetEntries(NodeList_t& Entries) = 0;
    virtual void SetIntValue(int64_t Value, bool Verify = true) = 0;
    virtual int64_t GetIntValue(bool Verify = false, bool IgnoreCache = false) = 0;
    // Null when no entry has that name or value.
    virtual IEnumEntry* GetEntryByName(const gcstring& Symbolic) = 0;
    virtual IEnumEntry* GetEntry(int64_t IntValue) = 0;
    // Throws when the current value is no entry's.
    virtual IEnumEntry* GetCurrentEntry(bool Verify = false, bool IgnoreCache = false) = 0;
};

} // namespace GenApi_3_1
