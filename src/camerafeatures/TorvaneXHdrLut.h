// The X line's HDR, dual knee point and hardware LUT: the device nodes behind
// them, looked up once when the X feature set is built, and the small pieces
// of the LUT upload that stand on their own.
//
// Two HDR families exist: the standard one (HDREnable, HDRMode and up to
// eight knee points selected by HDRParameterIndex) and the maker's dual knee
// point (zkHDREnable, zkHDRPreset, zkHDRSelector and two knee points). The
// standard family is used whenever it is complete.
//
// Thread safety: the node sets are built on the opening thread before the
// request thread sees them and are read-only afterwards.
#pragma once

#include "genapi/GenApi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zk {

class CXHDRNodeSet {
public:
    explicit CXHDRNodeSet(GenApi::CNodeMapRef& map);

    bool AnyComplete() const { return standardComplete || makerComplete; }

    GenApi::CBooleanPtr enable;
    GenApi::CEnumerationPtr mode;
    GenApi::CIntegerPtr parameterIndex, voltage, exposure;
    bool standardComplete = false; // all five above

    GenApi::CBooleanPtr makerEnable;
    GenApi::CEnumerationPtr makerPreset, makerSelector;
    GenApi::CIntegerPtr makerVoltage1, makerVoltage2, makerExposure1, makerExposure2;
    bool makerComplete = false; // all seven above
};

class CXLUTNodeSet {
public:
    explicit CXLUTNodeSet(GenApi::CNodeMapRef& map);

    GenApi::CEnumerationPtr selector;
    GenApi::CBooleanPtr enable;
    GenApi::CIntegerPtr index, value;
    GenApi::CRegisterPtr valueAll;
    bool complete = false;     // all five above
    int64_t lutCount = 0;      // LUTSelector's entries; 0 when it is not readable
    int64_t indexMaximum = -1; // LUTIndex's maximum; -1 when it is not readable
};

// Positions of the X line's HDR values in a setting's parameter block.
struct XParameterLayout {
    static constexpr size_t kHDREnable = 813;     // byte
    static constexpr size_t kHDRMode = 814;       // int64: preset number, 100 "User"
    static constexpr size_t kKneeVoltages = 822;  // 4 x int64, mV
    static constexpr size_t kKneeExposures = 854; // 4 x int64, ppm
    static constexpr size_t kKneePoints = 4;
    static constexpr size_t kEnd = 886;
};

constexpr int kHardwareLUTs = 4;             // tables a request carries
constexpr size_t kHardwareLUTEntries = 4096; // entries of a table, at most
constexpr int64_t kHDRModeUser = 100;

// The LUTSelector entry that LUT `index` is written under ("Luminance" on a
// device with one LUT, else "Green", "Red", "Green", "Blue"), and the older
// firmware's name to fall back to ("" for none). Null for an index of 4 or
// more.
const char* LUTSelectorName(int index, int64_t lutCount, const char** alternative);

// The entries of one table as LUTValueAll takes them: each 32-bit value
// most significant byte first, in a buffer of its own.
std::vector<uint32_t> ToLUTValueAllEntries(const uint32_t* entries, size_t count);

// The setting's "HDRMode" text for the device's zkHDRPreset entry:
// "zkDualKneePoint<n>" gives "Fixed<n>", "zkDualKneePointUser" gives "User".
std::string HDRModeFromMakerPreset(const std::string& preset);
// The zkHDRPreset entry for a setting's HDR mode (100: the user preset).
std::string MakerPresetFromHDRMode(int64_t mode);

} // namespace zk
