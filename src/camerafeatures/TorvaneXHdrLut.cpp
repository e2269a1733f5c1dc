// The X line's HDR, dual knee point and hardware LUT: the node sets, the
// hardware choice in the LUT step, "HDRControl" filled from the device, and
// the X form of reading, comparing and writing a setting.
//
// A hardware LUT table is recorded as applied only once its LUTValueAll
// write went through, and the record holds what the device was given: a
// failed selector or register write is tried again with the next request, a
// table changed while the LUT was off is written when it is switched on,
// and after ResetAppliedSetting every table (all-zero ones too) is written.
#include "camerafeatures/TorvaneModelLines.h"

#include "camerafeatures/TorvaneXHdrLut.h"
#include "driver/Driver.h"
#include "driver/ProcHead.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <limits>

namespace zk {
namespace {

// Stands for "no handle" throughout these helpers. A lookup that fails returns it, and IsList and
// CopyKneeValue test for it before they touch the store, so a failed lookup can be passed on
// without a check at each step.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Positions in "Camera", in "HDRControl" and in a knee point list.
constexpr uint16_t kBurstFrameCount = 21;
// Registration and reading share this position: RegisterHDRControl hands it to
// RegisterHDRFeatures, and ReadHDRAndLUT looks for the list there. Change it in one place only.
constexpr uint16_t kHDRControl = 22;
// A list position, not to be mixed up with XParameterLayout::kHDREnable, which is a byte offset in
// the parameter block. ReadHDRAndLUT uses both on one line and tells them apart only by the X::
// prefix.
constexpr uint16_t kHDREnable = 0;
constexpr uint16_t kHDRMode = 1;
constexpr uint16_t kHDRKneePointCount = 2;
constexpr uint16_t kHDRKneePoints = 3;
// In a knee point list the exposure comes first, whereas the parameter block stores the four
// voltages ahead of the four exposures.
constexpr uint16_t kKneeExposure = 0;
constexpr uint16_t kKneeVoltage = 1;
// Positions in "LUTOperations".
constexpr uint16_t kLUTEnable = 0;
constexpr uint16_t kLUTImplementation = 3;
// Zero is a real value here, so a reader must not use 0 as its fallback for a missing entry.
// ReadHDRAndLUT falls back to -1 for that reason.
constexpr int32_t kImplementationHardware = 0;
// Input bits sit in the upper 16 bits and output bits in the lower: 0xA000A is 10 and 10, 0xC000A
// is 12 and 10.
constexpr uint32_t kMapping10To10 = 0xA000A;
constexpr uint32_t kMapping12To10 = 0xC000A;
constexpr const char* kUpdateSensorCustom = "zk::CTorvaneXFunc::UpdateSensorCustom";

// Turns the handle of one entry into that of a sibling: the upper 16 bits stay, the lower 16
// become the position. With 0x00120003 and position 22 the result is 0x00120016. Nothing checks
// that such an entry exists, so callers read it through the fallback helpers or test it first.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

// The tests run from cheap to specific and stop at the first failure, so the type is asked only of
// a handle the store knows.
bool IsList(uint32_t h) {
    return h != kNone && IsComponentValid(h) && GetComponentType(h) == kComponentTypeList;
}

// Store reads that give the fallback for a missing entry instead of throwing.
bool ReadSlot(uint32_t h, int32_t kind, zkPropSlot& slot) {
    // Asks for exactly one value. The kind must match the slot member the caller reads afterwards,
    // i32 for ZKPROP_KIND_INT32 and i64 for ZKPROP_KIND_INT64.
    zkPropValueBuffer buffer{kind, 0, 1, &slot};
    return zkPropLib_ReadValues(h, &buffer, 0, 1, nullptr, 0, ZKPROP_ACCESS_DRIVER) == 0;
}

int32_t IntOr(uint32_t h, int32_t fallback) {
    zkPropSlot slot{};
    return ReadSlot(h, ZKPROP_KIND_INT32, slot) ? slot.i32 : fallback;
}

int64_t Int64Or(uint32_t h, int64_t fallback) {
    zkPropSlot slot{};
    return ReadSlot(h, ZKPROP_KIND_INT64, slot) ? slot.i64 : fallback;
}

// Device integers are 64 bits wide, the integer properties written here 32. Values outside the
// range stop at its end instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Counts the entries as listed, without asking whether each is available at the moment. An
// unreadable or absent node gives 0, so a caller that subtracts one must cope with -1.
int64_t EntryCount(const GenApi::CEnumerationPtr& node) {
    if (!GenApi::IsReadable(node))
        return 0;
    GenApi::NodeList_t entries;
    node->GetEntries(entries);
    return static_cast<int64_t>(entries.size());
}

// Selects the entry by name; false (with the reason) when the device has no
// such entry or refuses it.
bool TrySetEntry(const GenApi::CEnumerationPtr& node, const std::string& name, std::string& error) {
    // Device errors end here as a false result, because SelectLUT needs to go on with a second
    // name after a refusal. The error text is set only on failure.
    try {
        GenApi::IEnumEntry* entry = node->GetEntryByName(name.c_str());
        if (!entry || !GenApi::IsAvailable(entry)) {
            error = "the device offers no entry " + name;
            return false;
        }
        // The name serves only to find the entry; what is written is its numeric value, with
        // verification switched on.
        node->SetIntValue(entry->GetValue(), true);
        return true;
    } catch (const GenICam::GenericException& e) {
        error = e.GetDescription();
        return false;
    }
}

// Writes an entry the store already checked; a refusal passes on.
void SetEntry(const GenApi::CEnumerationPtr& node, const std::string& name) {
    // A node that is not writable is passed over quietly, while a name the device does not know
    // raises an exception. WriteHDR does not catch it, so its caller sees it.
    if (!GenApi::IsWritable(node))
        return;
    GenApi::IEnumEntry* entry = node->GetEntryByName(name.c_str());
    if (!entry)
        throw GenICam::InvalidArgumentException(("no entry " + name).c_str(), __FILE__, __LINE__);
    node->SetIntValue(entry->GetValue(), true);
}

void SetIfWritable(const GenApi::CIntegerPtr& node, int64_t value) {
    if (GenApi::IsWritable(node))
        node->SetValue(value, true);
}

// A knee point value of the setting: the node's value and limits, in the
// order the family's description gives.
void CopyKneeValue(uint32_t property, const GenApi::CIntegerPtr& node, bool valueFirst) {
    // The property is kNone when the setting has fewer knee point lists than the index asked for;
    // the knee lambda in InitHDRPropertiesFromDevice returns it in that case.
    if (property == kNone || !IsComponentValid(property) || !node.IsValid())
        return;
    auto value = [&] {
        if (GenApi::IsReadable(node))
            WriteIntProperty(property, ClampToInt32(node->GetValue()));
    };
    // Minimum and maximum are written through the index argument of the same property, so they
    // change its range and not its value.
    auto limits = [&] {
        WriteIntProperty(property, ClampToInt32(node->GetMin()), ZKPROP_INDEX_MIN);
        WriteIntProperty(property, ClampToInt32(node->GetMax()), ZKPROP_INDEX_MAX);
    };
    // The standard family passes true, the maker's family false.
    if (valueFirst) {
        value();
        limits();
    } else {
        limits();
        value();
    }
}

// The knee point lists of "HDRKneePoints", in list order.
std::vector<uint32_t> KneePointLists(uint32_t hdrFirst) {
    std::vector<uint32_t> lists;
    // The argument may be any entry of "HDRControl", since At keeps only the part that names the
    // list. Without a knee point list the result is empty, so callers compare their index with
    // size() before use.
    const uint32_t knees = At(hdrFirst, kHDRKneePoints);
    if (!IsList(knees))
        return lists;
    for (uint32_t k = GetFirstChild(knees); k != kNone && IsComponentValid(k); k = GetNextSibling(k))
        lists.push_back(k);
    return lists;
}

// A missing table equals nothing, not even another missing one. An applied record without a table
// therefore makes any requested table count as changed. The pointer test comes first because
// ReadHDRAndLUT hands an unchanged table on as the same object, which spares comparing up to 4096
// entries.
bool SameTable(const std::shared_ptr<const std::vector<uint32_t>>& a,
               const std::shared_ptr<const std::vector<uint32_t>>& b) {
    return a && b && (a == b || *a == *b);
}

// Lookups can be chained without checks in between: if "ImageProcessing" is not found, the search
// for "LUTOperations" gets kNone, fails IsList and returns kNone as well.
uint32_t FindByName(uint32_t list, const char* name) {
    uint32_t h = kNone;
    if (IsList(list) && HasComponentNamed(list, name))
        GetComponentHandleByName(list, h, name);
    return h;
}

} // namespace

// ---- free pieces -------------------------------------------------------------------------

const char* LUTSelectorName(int index, int64_t lutCount, const char** alternative) {
    *alternative = "";
    // Index 0 and index 2 share the entry "Green" and differ only in the fallback, "GreenRed" or
    // "GreenBlue". The alternative was cleared beforehand, so a caller can test it for emptiness
    // whichever case is taken.
    switch (index) {
    case 0:
        if (lutCount == 1)
            return "Luminance";
        *alternative = "GreenRed";
        return "Green";
    case 1:
        return "Red";
    case 2:
        *alternative = "GreenBlue";
        return "Green";
    case 3:
        return "Blue";
    // Negative indices end here too; SelectLUT logs the null result as an invalid index.
    default:
        return nullptr;
    }
}

std::vector<uint32_t> ToLUTValueAllEntries(const uint32_t* entries, size_t count) {
    std::vector<uint32_t> out(count);
    // On a big-endian host the values already lie in memory with the most significant byte first,
    // so a plain copy is enough.
    if constexpr (std::endian::native == std::endian::big) {
        std::copy(entries, entries + count, out.begin());
    } else {
        // Two entries at a time: one 64-bit swap reverses both and their
        // order, which the rotation puts back.
        uint32_t* o = out.data();
        size_t i = 0;
        // For entries A and B, a little-endian load gives B in the upper half and A in the lower.
        // The swap leaves reversed A on top and reversed B below; the rotation exchanges the
        // halves, so A is stored first again. The value 0x000003FF ends up in memory as 00 00 03
        // FF. The copies through memcpy are needed because a 32-bit array need not be aligned for
        // 64-bit access.
        for (; i + 2 <= count; i += 2) {
            uint64_t pair;
            std::memcpy(&pair, entries + i, sizeof pair);
            pair = __builtin_bswap64(pair);
            pair = (pair >> 32) | (pair << 32);
            std::memcpy(o + i, &pair, sizeof pair);
        }
        // Takes the last entry of an odd count: with 5 entries the pair loop stops at index 4 and
        // this loop swaps that one.
        for (; i < count; ++i)
            o[i] = __builtin_bswap32(entries[i]);
    }
    return out;
}

std::string HDRModeFromMakerPreset(const std::string& preset) {
    static const std::string kPrefix = "zkDualKneePoint";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // name without the prefix is kept whole.
    const std::string rest = preset.rfind(kPrefix, 0) == 0 ? preset.substr(kPrefix.size()) : preset;
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold.
    if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0])))
        return "Fixed" + rest;
    return rest;
}

// Undoes HDRModeFromMakerPreset for the write path: mode 3 gives "zkDualKneePoint3". The number is
// not checked against the device here; SetEntry throws if there is no such entry.
std::string MakerPresetFromHDRMode(int64_t mode) {
    if (mode == kHDRModeUser)
        return "zkDualKneePointUser";
    return FormatString("zkDualKneePoint%lld", static_cast<long long>(mode));
}

// ---- node sets ---------------------------------------------------------------------------

CXHDRNodeSet::CXHDRNodeSet(GenApi::CNodeMapRef& map) {
    enable = GetNodeIfImplemented(map, "HDREnable");
    mode = GetNodeIfImplemented(map, "HDRMode");
    parameterIndex = GetNodeIfImplemented(map, "HDRParameterIndex");
    voltage = GetNodeIfImplemented(map, "HDRVoltage_mV");
    exposure = GetNodeIfImplemented(map, "HDRExposure_ppm");
    // A family counts only when all its nodes exist. Later code picks the family by this flag and
    // then uses the nodes without testing each for presence; whether a node can be read or written
    // is still asked at the time of use, as that can change.
    standardComplete = enable.IsValid() && mode.IsValid() && parameterIndex.IsValid() && voltage.IsValid() &&
                       exposure.IsValid();
    makerEnable = GetNodeIfImplemented(map, "zkHDREnable");
    makerPreset = GetNodeIfImplemented(map, "zkHDRPreset");
    makerSelector = GetNodeIfImplemented(map, "zkHDRSelector");
    makerVoltage1 = GetNodeIfImplemented(map, "zkHDRVoltage1");
    makerVoltage2 = GetNodeIfImplemented(map, "zkHDRVoltage2");
    makerExposure1 = GetNodeIfImplemented(map, "zkHDRExposure1");
    makerExposure2 = GetNodeIfImplemented(map, "zkHDRExposure2");
    makerComplete = makerEnable.IsValid() && makerPreset.IsValid() && makerSelector.IsValid() &&
                    makerVoltage1.IsValid() && makerVoltage2.IsValid() && makerExposure1.IsValid() &&
                    makerExposure2.IsValid();
}

CXLUTNodeSet::CXLUTNodeSet(GenApi::CNodeMapRef& map) {
    selector = GetNodeIfImplemented(map, "LUTSelector");
    enable = GetNodeIfImplemented(map, "LUTEnable");
    index = GetNodeIfImplemented(map, "LUTIndex");
    value = GetNodeIfImplemented(map, "LUTValue");
    valueAll = GetNodeIfImplemented(map, "LUTValueAll");
    complete =
        selector.IsValid() && enable.IsValid() && index.IsValid() && value.IsValid() && valueAll.IsValid();
    // The count and the index maximum are taken once and kept. The reading, comparing and writing
    // steps all work from these stored numbers, so they agree on how many tables there are and how
    // long each is.
    lutCount = EntryCount(selector);
    if (GenApi::IsReadable(index))
        indexMaximum = index->GetMax();
}

// ---- construction --------------------------------------------------------------------------

void CTorvaneXFunc::BuildHDRAndLUTNodeSets() {
    // Has to run before the other HDR and LUT methods, which dereference both node sets without a
    // null check.
    GenApi::CNodeMapRef& map = NodeMap();
    hdrNodes_ = std::make_unique<CXHDRNodeSet>(map);
    lutNodes_ = std::make_unique<CXLUTNodeSet>(map);
    // Later loops run to the smaller of lutCount and kHardwareLUTs, so further selector entries
    // are never written by this class; the warning is the only sign of that.
    if (lutNodes_->complete && lutNodes_->lutCount > kHardwareLUTs)
        GetLogWriter()->writeWarning(
            "%s: The device offers %d LUTs; only the first %d of LUTSelector are used.\n",
            "zk::CTorvaneXFunc::CTorvaneXFunc", static_cast<int>(lutNodes_->lutCount), kHardwareLUTs);
}

void CTorvaneXFunc::RegisterHDRControl() {
    const CXHDRNodeSet& h = *hdrNodes_;
    try {
        int64_t kneePoints = 0, presets = 0;
        if (h.standardComplete) {
            // The index counts from zero, so a maximum of 3 means four knee points. One
            // enumeration entry is the user preset rather than a fixed one, hence the subtraction:
            // five entries give four presets.
            kneePoints = h.parameterIndex->GetMax() + 1;
            presets = EntryCount(h.mode) - 1;
        } else if (h.makerComplete) {
            kneePoints = 2;
            presets = EntryCount(h.makerPreset) - 1;
        } else {
            // With neither family complete, no "HDRControl" is registered by this method.
            return;
        }
        // A knee point list per index the device selects; a hundred presets
        // would collide with "User".
        RegisterHDRFeatures(kHDRControl, static_cast<int32_t>(std::clamp<int64_t>(kneePoints, 0, 64)),
                            static_cast<int32_t>(std::clamp<int64_t>(presets, 0, kHDRModeUser)), 1);
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", "zk::CTorvaneXFunc::CreateBaseCustom", __LINE__,
                                   e.GetDescription());
    }
}

void CTorvaneXFunc::RegisterHardwareLUT() {
    static const char* const kFunction = "zk::CTorvaneXFunc::RegisterHardwareLUT";
    const CXLUTNodeSet& l = *lutNodes_;
    if (!l.complete)
        return;
    // Only store errors are caught, because this step asks the device nothing: the LUT data was
    // read when the node set was built.
    try {
        const uint32_t processing = FindByName(GetDriver()->GetBaseSetting(), "ImageProcessing");
        const uint32_t operations = FindByName(processing, "LUTOperations");
        if (operations == kNone)
            return;
        // Keeps the position alone, since a handle found in the base setting belongs to that
        // setting. ReadHDRAndLUT joins the position with the image processing list of the request
        // at hand, and takes kNone to mean that the list was not found.
        lutOperationsPosition_ = operations & 0xFFFFu;
        const uint32_t implementation = FindByName(operations, "LUTImplementation");
        const uint32_t mapping = FindByName(operations, "LUTMappingHardware");
        if (implementation == kNone || mapping == kNone)
            return;
        uint32_t hardwareMapping = 0;
        const char* name = nullptr;
        // A highest index of 1023 means 1024 entries and thus 10-bit input; 4095 means 4096
        // entries and 12-bit input.
        if (l.indexMaximum == 1023) {
            hardwareMapping = kMapping10To10;
            name = "10To10";
        } else if (l.indexMaximum == 4095) {
            hardwareMapping = kMapping12To10;
            name = "12To10";
        } else {
            return; // a range the hardware LUT has no mapping for
        }
        // Reached only after the index range has matched a mapping. For any other range this
        // method leaves "Hardware" out of the choices.
        AddTranslationEntry(implementation, "Hardware", kImplementationHardware);
        AddTranslationEntry(mapping, name, static_cast<int32_t>(hardwareMapping));
        // The one mapping the device offers is the one a hardware table is made for.
        WriteIntProperty(mapping, static_cast<int32_t>(hardwareMapping), ZKPROP_INDEX_DEFAULT);
        WriteIntProperty(mapping, static_cast<int32_t>(hardwareMapping));
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR!!! An exception occurred: %s(%d)\n", kFunction,
                                   e.getMessage().c_str(), e.getErrorCode());
    }
}

void CTorvaneXFunc::InitHDRPropertiesFromDevice(uint32_t hdrControlList) {
    static const char* const kFunction = "zk::CTorvaneXFunc::InitHDRPropertiesFromDevice";
    const CXHDRNodeSet& h = *hdrNodes_;
    // Past this point at least one family is complete, so the else branch below can rely on the
    // maker's nodes.
    if (!IsList(hdrControlList) || !h.AnyComplete())
        return;
    try {
        const uint32_t first = GetFirstChild(hdrControlList);
        const std::vector<uint32_t> knees = KneePointLists(first);
        // Guards the index before the list is used, because the device or the maker's fixed pair
        // may ask for a knee point that the setting has no list for.
        auto knee = [&](size_t i, uint16_t position) {
            return i < knees.size() ? At(GetFirstChild(knees[i]), position) : kNone;
        };
        if (h.standardComplete) {
            if (GenApi::IsReadable(h.enable))
                WriteIntProperty(At(first, kHDREnable), h.enable->GetValue() ? 1 : 0);
            if (GenApi::IsReadable(h.mode))
                if (GenApi::IEnumEntry* entry = h.mode->GetCurrentEntry())
                    TryWriteStringProperty(At(first, kHDRMode), entry->GetSymbolic().c_str());
            const int32_t count = ReadIntProperty(At(first, kHDRKneePointCount), ZKPROP_INDEX_MAX);
            for (int32_t i = 0; i < count; ++i) {
                // The voltage and exposure nodes show the knee point selected by this index, so it
                // must be moved before the two copies. Afterwards the device stays on the last
                // index; WriteHDR sets it anew for each knee point it writes.
                SetIfWritable(h.parameterIndex, i);
                CopyKneeValue(knee(static_cast<size_t>(i), kKneeVoltage), h.voltage, true);
                CopyKneeValue(knee(static_cast<size_t>(i), kKneeExposure), h.exposure, true);
            }
        } else {
            if (GenApi::IsReadable(h.makerEnable))
                WriteIntProperty(At(first, kHDREnable), h.makerEnable->GetValue() ? 1 : 0);
            if (GenApi::IsReadable(h.makerPreset))
                if (GenApi::IEnumEntry* entry = h.makerPreset->GetCurrentEntry())
                    TryWriteStringProperty(At(first, kHDRMode),
                                           HDRModeFromMakerPreset(entry->GetSymbolic().c_str()));
            // The maker's family has separate nodes for the two knee points, so nothing needs to
            // be selected before reading.
            CopyKneeValue(knee(0, kKneeVoltage), h.makerVoltage1, false);
            CopyKneeValue(knee(0, kKneeExposure), h.makerExposure1, false);
            CopyKneeValue(knee(1, kKneeVoltage), h.makerVoltage2, false);
            CopyKneeValue(knee(1, kKneeExposure), h.makerExposure2, false);
        }
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: ERROR!!! An exception occurred: %s(%d)\n", kFunction,
                                   e.getMessage().c_str(), e.getErrorCode());
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kFunction, __LINE__, e.GetDescription());
    }
}

// ---- reading a setting -------------------------------------------------------------------

void CTorvaneXFunc::ReadSettingValues(CTorvaneData& data, CProcHead* request) {
    using X = XParameterLayout;
    // The knee points of a fixed preset and unchanged tables keep what the
    // setting held before.
    unsigned char kneesBefore[X::kEnd - X::kKneeVoltages];
    // Saved before the base class refills the setting. The region is 886 - 822 = 64 bytes: four
    // voltages and four exposures of 8 bytes each.
    std::memcpy(kneesBefore, data.setting.parameters.bytes + X::kKneeVoltages, sizeof kneesBefore);
    // Copies shared pointers, not table contents, and keeps the old tables alive for the
    // comparison in ReadHDRAndLUT.
    const CHardwareLUT lutBefore = data.setting.lut;
    CTorvaneStandardFunc::ReadSettingValues(data, request);
    // The LUT counts as off unless ReadHDRAndLUT gets as far as finding it enabled in hardware, so
    // every early return there leaves it off.
    data.setting.lut.enable = 0;
    const uint32_t c = CameraFirstOf(request->GetSettingFirstEntry());
    if (c == kNone)
        return;
    ReadHDRAndLUT(data, request, c, kneesBefore, lutBefore);
}

void CTorvaneXFunc::ReadHDRAndLUT(CTorvaneData& data, CProcHead* request, uint32_t c,
                                  const unsigned char* kneesBefore, const CHardwareLUT& lutBefore) {
    using L = ParameterLayout;
    using X = XParameterLayout;
    CAppliedSetting& s = data.setting;
    // A missing entry is stored as -1, which WriteBurstFrameCount takes as nothing to write.
    if (GetSensorNodes().burstFrameCount.IsValid())
        s.Set<int64_t>(L::kBurstFrameCount, Int64Or(At(c, kBurstFrameCount), -1));

    const uint32_t hdr = At(c, kHDRControl);
    if (hdrNodes_->AnyComplete() && IsList(hdr)) {
        const uint32_t first = GetFirstChild(hdr);
        s.Set<unsigned char>(X::kHDREnable, IntOr(At(first, kHDREnable), 0) != 0 ? 1 : 0);
        const int64_t mode = Int64Or(At(first, kHDRMode), 0);
        s.Set<int64_t>(X::kHDRMode, mode);
        if (mode == kHDRModeUser) {
            const int32_t count = IntOr(At(first, kHDRKneePointCount), 0);
            const std::vector<uint32_t> knees = KneePointLists(first);
            // All four slots are filled, not just the ones in use. With a count of 2, slots 2 and
            // 3 become zero, so values from an earlier, larger count cannot linger and look like a
            // change.
            for (size_t i = 0; i < X::kKneePoints; ++i) {
                int64_t exposure = 0, voltage = 0;
                if (static_cast<int64_t>(i) < count && i < knees.size()) {
                    const uint32_t k = GetFirstChild(knees[i]);
                    exposure = Int64Or(At(k, kKneeExposure), 0);
                    voltage = Int64Or(At(k, kKneeVoltage), 0);
                }
                // Offsets are in bytes, 8 per value: knee point 2 has its exposure at 854 + 16 =
                // 870 and its voltage at 822 + 16 = 838.
                s.Set<int64_t>(X::kKneeExposures + 8 * i, exposure);
                s.Set<int64_t>(X::kKneeVoltages + 8 * i, voltage);
            }
        } else {
            // A fixed preset does not use the setting's knee points, so the previous ones go back
            // in, voltages and exposures in a single copy because they lie next to each other.
            std::memcpy(s.parameters.bytes + X::kKneeVoltages, kneesBefore, X::kEnd - X::kKneeVoltages);
        }
    }

    const CXLUTNodeSet& l = *lutNodes_;
    const uint32_t processing = request->GetSettingImageProcessingFirstEntry();
    if (!l.complete || lutOperationsPosition_ == kNone || processing == kNone)
        return;
    const uint32_t operations = At(processing, static_cast<uint16_t>(lutOperationsPosition_));
    if (!IsList(operations))
        return;
    const uint32_t first = GetFirstChild(operations);
    // Both conditions must hold; a LUT that is enabled but not set to hardware leaves the hardware
    // LUT off.
    if (IntOr(At(first, kLUTEnable), 0) != 1 ||
        IntOr(At(first, kLUTImplementation), -1) != kImplementationHardware)
        return;
    s.lut.enable = 1;
    // Whole entries of the block and of the device's LUTIndex range only.
    const size_t deviceEntries = static_cast<size_t>(
        std::clamp<int64_t>(l.indexMaximum + 1, 0, static_cast<int64_t>(kHardwareLUTEntries)));
    const int count = static_cast<int>(std::min<int64_t>(l.lutCount, kHardwareLUTs));
    for (int i = 0; i < count; ++i) {
        const std::vector<int32_t>& values = request->GetLUT(i).values;
        // An empty value list stands for a table of zeros over the whole device range. A longer
        // list is cut: 4096 values for a device with 1024 entries give a table of 1024. A shorter
        // list keeps its own length.
        const size_t n = values.empty() ? deviceEntries : std::min(values.size(), deviceEntries);
        const auto& before = lutBefore.tables[static_cast<size_t>(i)];
        // Equal content means the old object is kept, which lets SameTable finish on the pointer
        // alone. The store holds signed and the table unsigned integers, so the comparison is of
        // bit patterns.
        if (before && before->size() == n &&
            (values.empty() ? std::all_of(before->begin(), before->end(), [](uint32_t v) { return v == 0; })
                            : std::memcmp(before->data(), values.data(), n * sizeof(uint32_t)) == 0)) {
            s.lut.tables[static_cast<size_t>(i)] = before;
            continue;
        }
        // A fresh table is built instead of altering the old one, because the applied record may
        // share that object and would then seem to match data the device never got.
        auto table = std::make_shared<std::vector<uint32_t>>(n, 0u);
        if (!values.empty())
            std::memcpy(table->data(), values.data(), n * sizeof(uint32_t));
        s.lut.tables[static_cast<size_t>(i)] = std::move(table);
    }
}

// ---- comparing ---------------------------------------------------------------------------

bool CTorvaneXFunc::IsCustomSettingUnchanged(const CAppliedSetting& setting, const CAppliedSetting& applied) {
    const CXLUTNodeSet& l = *lutNodes_;
    if (l.complete) {
        if (setting.lut.enable != applied.lut.enable)
            return false;
        // Tables are looked at only while the LUT is on. A change made while it is off does not
        // cause a write by itself; it shows up in this comparison once the LUT is enabled.
        if (setting.lut.enable == 1) {
            const int count = static_cast<int>(std::min<int64_t>(l.lutCount, kHardwareLUTs));
            for (int i = 0; i < count; ++i) {
                const auto& table = setting.lut.tables[static_cast<size_t>(i)];
                // A null table means the request brought none for this LUT, which is no reason to
                // write.
                if (table && !SameTable(table, applied.lut.tables[static_cast<size_t>(i)]))
                    return false;
            }
        }
    }
    // The LUT checks can only add a reason to write. Where they find none, the base class decides
    // about everything else.
    return CTorvaneStandardFunc::IsCustomSettingUnchanged(setting, applied);
}

// ---- writing -----------------------------------------------------------------------------

void CTorvaneXFunc::UpdateSensorCustom(const CAppliedSetting& setting, CAppliedSetting& applied) {
    // Each step compares with the applied record and writes only differences. Device errors from
    // the first two steps are not caught here and keep the later ones from running, whereas
    // WriteHardwareLUT catches those of its own writes and lets the base class go on.
    WriteBurstFrameCount(setting, applied);
    WriteHDR(setting, applied);
    WriteHardwareLUT(setting, applied);
    CTorvaneStandardFunc::UpdateSensorCustom(setting, applied);
}

void CTorvaneXFunc::WriteBurstFrameCount(const CAppliedSetting& setting, const CAppliedSetting& applied) {
    using L = ParameterLayout;
    const CSensorNodeSet& n = GetSensorNodes();
    const int64_t count = setting.Get<int64_t>(L::kBurstFrameCount);
    if (count < 0 || count == applied.Get<int64_t>(L::kBurstFrameCount) ||
        GetFrameBurstStartSelectorValue() < 0)
        return;
    // The trigger selector goes to the frame burst start entry before the count is written. A
    // negative selector value has already ended the method above.
    if (GenApi::IsWritable(n.triggerSelector))
        n.triggerSelector->SetIntValue(GetFrameBurstStartSelectorValue(), true);
    SetIfWritable(n.burstFrameCount, count);
}

void CTorvaneXFunc::WriteHDR(const CAppliedSetting& setting, CAppliedSetting& applied) {
    using X = XParameterLayout;
    const CXHDRNodeSet& h = *hdrNodes_;
    if (!h.AnyComplete())
        return;
    // Compared with what the device was given, not with the setting last
    // recorded: a mode or knee point changed while HDR was off is written
    // when it is switched on.
    CWrittenHDR& w = applied.hdr;
    // Brought to 0 or 1, so that the comparison with the record does not depend on which nonzero
    // value the byte holds.
    const int32_t enable = setting.Get<unsigned char>(X::kHDREnable) != 0 ? 1 : 0;
    const int64_t mode = setting.Get<int64_t>(X::kHDRMode);
    auto exposure = [&](size_t i) { return setting.Get<int64_t>(X::kKneeExposures + 8 * i); };
    auto voltage = [&](size_t i) { return setting.Get<int64_t>(X::kKneeVoltages + 8 * i); };
    const bool standard = h.standardComplete;
    if (enable != w.enable) {
        const GenApi::CBooleanPtr& node = standard ? h.enable : h.makerEnable;
        if (GenApi::IsWritable(node))
            node->SetValue(enable != 0, true);
        w.enable = enable;
    }
    // While HDR is off, mode and knee points are neither written nor recorded, which keeps them
    // different from the record until HDR is on.
    if (enable == 0)
        return;
    if (mode != w.mode) {
        if (standard)
            SetEntry(h.mode, mode == kHDRModeUser ? std::string("User")
                                                  : FormatString("Fixed%lld", static_cast<long long>(mode)));
        else
            SetEntry(h.makerPreset, MakerPresetFromHDRMode(mode));
        // Set only after SetEntry has returned. If it throws, the old mode stays recorded and the
        // next request tries again.
        w.mode = mode;
    }
    // Knee points belong to the user mode alone; a fixed preset is complete once the mode is set.
    if (mode != kHDRModeUser)
        return;
    if (standard) {
        // Limited to the four knee points a setting can hold. A device whose index runs to 7 has
        // eight, and the last four are left alone.
        const size_t n = static_cast<size_t>(
            std::clamp<int64_t>(h.parameterIndex->GetMax() + 1, 0, static_cast<int64_t>(X::kKneePoints)));
        for (size_t i = 0; i < n; ++i) {
            if (exposure(i) == w.exposure[i] && voltage(i) == w.voltage[i])
                continue;
            // The index must come first, since it decides which knee point the next two writes
            // reach.
            SetIfWritable(h.parameterIndex, static_cast<int64_t>(i));
            SetIfWritable(h.exposure, exposure(i));
            SetIfWritable(h.voltage, voltage(i));
            // Both values are recorded after both writes. If the voltage write throws, the
            // exposure counts as unwritten too and the pair is sent again.
            w.exposure[i] = exposure(i);
            w.voltage[i] = voltage(i);
        }
        return;
    }
    // Done before the four values, so that they go to the user preset and not to another one the
    // selector may point at.
    SetEntry(h.makerSelector, "zkDualKneePointUser");
    // Holds references: the node belongs to the node set and `written` points into the applied
    // record, so the assignment in the loop updates that record directly.
    struct Knee {
        const GenApi::CIntegerPtr& node;
        int64_t value;
        int64_t& written;
    };
    for (const Knee& k :
         {Knee{h.makerExposure1, exposure(0), w.exposure[0]}, Knee{h.makerVoltage1, voltage(0), w.voltage[0]},
          Knee{h.makerExposure2, exposure(1), w.exposure[1]},
          Knee{h.makerVoltage2, voltage(1), w.voltage[1]}}) {
        if (k.value == k.written)
            continue;
        SetIfWritable(k.node, k.value);
        k.written = k.value;
    }
}

bool CTorvaneXFunc::SelectLUT(int index) {
    const CXLUTNodeSet& l = *lutNodes_;
    const char* alternative = "";
    const char* name = LUTSelectorName(index, l.lutCount, &alternative);
    if (!name) {
        GetLogWriter()->writeError("%s(%d): Invalid LUT index(%d).\n", kUpdateSensorCustom, __LINE__, index);
        return false;
    }
    std::string error;
    if (TrySetEntry(l.selector, name, error))
        return true;
    if (*alternative != '\0') {
        GetLogWriter()->writeWarning(
            "%s(%d): Deprecated LUT selector value detected: '%s'. Please update your devices firmware.\n",
            kUpdateSensorCustom, __LINE__, alternative);
        // Replacing the name makes the final error message show the entry that was tried last,
        // together with its own error text.
        name = alternative;
        if (TrySetEntry(l.selector, name, error))
            return true;
    }
    GetLogWriter()->writeError("%s(%d): Internal error. Could not write LUT selector value '%s'(%s).\n",
                               kUpdateSensorCustom, __LINE__, name, error.c_str());
    return false;
}

void CTorvaneXFunc::WriteHardwareLUT(const CAppliedSetting& setting, CAppliedSetting& applied) {
    const CXLUTNodeSet& l = *lutNodes_;
    if (!l.complete)
        return;
    const int32_t enable = setting.lut.enable == 1 ? 1 : 0;
    const bool enableChanged = enable != applied.lut.enable;
    // Turns false if any LUT could not be selected or switched. The enable state then stays
    // unrecorded, and the next request switches all LUTs again. Tables are recorded one by one, so
    // those that got through are not sent twice.
    bool enableWritten = true;
    const int count = static_cast<int>(std::min<int64_t>(l.lutCount, kHardwareLUTs));
    for (int i = 0; i < count; ++i) {
        const auto& table = setting.lut.tables[static_cast<size_t>(i)];
        auto& written = applied.lut.tables[static_cast<size_t>(i)];
        // With the LUT off, tables never count as changed, so the record goes on describing what
        // the device last received.
        const bool tableChanged = enable == 1 && table && !SameTable(table, written);
        if (!enableChanged && !tableChanged)
            continue;
        if (!SelectLUT(i)) {
            enableWritten = false; // tried again with the next request
            continue;
        }
        try {
            // LUTEnable is written once per selected LUT, which is why this stands inside the
            // loop, after the selector.
            if (enableChanged && GenApi::IsWritable(l.enable))
                l.enable->SetValue(enable == 1, true);
        } catch (const GenICam::GenericException& e) {
            enableWritten = false;
            GetLogWriter()->writeError("%s(%d): %s\n", kUpdateSensorCustom, __LINE__, e.GetDescription());
        }
        if (!tableChanged)
            continue;
        try {
            // The register's length caps the upload. A table of 1024 entries is 4096 bytes; a
            // register of 2048 bytes would take its first 512 entries. Dividing by the entry size
            // below drops a partial entry.
            const size_t bytes =
                std::min<size_t>(table->size() * sizeof(uint32_t),
                                 static_cast<size_t>(std::max<int64_t>(l.valueAll->GetLength(), 0)));
            const std::vector<uint32_t> buffer =
                ToLUTValueAllEntries(table->data(), bytes / sizeof(uint32_t));
            l.valueAll->Set(reinterpret_cast<const uint8_t*>(buffer.data()),
                            static_cast<int64_t>(buffer.size() * sizeof(uint32_t)), true);
            written = table; // the device holds this table now
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", kUpdateSensorCustom, __LINE__, e.GetDescription());
        }
    }
    if (enableWritten)
        applied.lut.enable = enable;
    // What the device holds is known now, whatever the later writes do.
    const CHardwareLUT lut = applied.lut;
    // Copies the LUT part alone into the stored record, so the other fields there are not touched
    // by this step.
    UpdateAppliedSetting([&lut](CAppliedSetting& a) { a.lut = lut; });
}

} // namespace zk
