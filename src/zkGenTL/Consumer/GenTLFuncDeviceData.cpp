// What zk::CGenTLFunc knows of the device's pixel formats and sensor, and
// the defective-pixel list kept in the device.
#include "zkGenTL/Consumer/GenTLFunc.h"

#include "discovery/DeviceBase.h"
#include "driver/Driver.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/PixelFormatNames.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <utility>

namespace zk {
namespace {

// Translates between what the device's feature nodes report and the numbers the driver works with.
// Pixel format entries are collected into pixelFormats_ by name, while the raw format of a request
// is worked out from the current format's name or code. The sensor code comes first from the
// product name and, if that gives nothing, from the sensor-name feature. The defective-pixel
// methods work on nodes that BindDefectivePixelFeatures must have fetched beforehand, and move one
// selected list entry at a time. GenICam exceptions of the sensor, raw format and defective-pixel
// reads and writes are logged here and turned into a plain result.
constexpr uint32_t kNoSensor = 0x11000;
constexpr int32_t kGenApiFailure = -2122;
// Returned when the upload stored fewer pixels than were passed; the pixels that fitted are in the
// device.
constexpr int32_t kValuesSkipped = -2147;
constexpr uint32_t kPfncNamespace = 4;

// The maker's product-model patterns and their sensor codes. The models of
// the maker's families are not part of this build: the table is empty, so
// the sensor comes from the device's sensor-name feature.
const std::vector<std::pair<std::string, uint32_t>>& ProductModelTable() {
    static const std::vector<std::pair<std::string, uint32_t>> table;
    return table;
}
// At most one of these is cut from the front of a product name, since the search stops at the
// first hit.
const char* const kFamilyPrefixes[] = {"zkTorvane-", "zkVela-", "zkCarina-"};

// Takes the text by value, so the caller's string stays as it is; the length does not change.
std::string Hashed(std::string text) {
    for (char& c : text)
        if (c == '"' || c == '>' || c == '&')
            c = '#';
    return text;
}

} // namespace

// Built on the first call and shared afterwards; the initialisation of a local static is
// thread-safe in C++11 and later.
const std::map<std::string, uint32_t>& GetSensorTable() {
    // Chips whose code this build does not know map to "no sensor".
    static const std::map<std::string, uint32_t> table = [] {
        const char* const names[] = {
            "ICX424",    "ICX274",    "ICX445",    "MT9V034",   "ICX414",  "ICX267",  "ICX424_3CCD",
            "ICX655",    "MT9M023",   "ICX625",    "MT9P031",   "MT9M021", "ICX415",  "EV76C560",
            "CMV2000",   "CMV4000",   "ICX674",    "ICX694",    "MT9M024", "MT9J003", "ICX814",
            "ICX674_2T", "ICX694_2T", "ICX814_2T", "EV76C570",  "MT9F002", "MT9M031", "MT9M034",
            "AR0331",    "IMX174",    "ICX834",    "ICX834_2T", "ICX695",  "ICX815",  "EV76C570_AxT6",
            "IMX249",    "IMX250",    "IMX252",    "IMX250_",   "IMX264",  "IMX265",  "IMX255",
            "IMX267",    "IMX253",    "IMX287",    "IMX273",    "IMX252_", "IMX304",  "IMX253_",
            "IMX255_",   "IMX420",    "IMX428",    "IMX178",    "IMX425",  "IMX432",  "IMX250_POL",
            "IMX342",    "IMX226",    "IMX183",    "IMX430",    "IMX367",  "IMX387",  "IMX540",
            "IMX541",    "IMX542",    "IMX530",    "IMX531",    "IMX532"};
        std::map<std::string, uint32_t> t;
        // Gives each name the "no sensor" code first; the twelve assignments below then replace
        // the known ones. IMX174 is thus found with 0x11000, whereas a name missing from the list
        // is not found at all.
        for (const char* name : names)
            t[name] = kNoSensor;
        t["ICX424"] = 0x20010007;
        t["ICX274"] = 0x2001000C;
        t["ICX445"] = 0x2001000A;
        t["MT9V034"] = 0x20010001;
        t["ICX414"] = 0x20010008;
        t["ICX267"] = 0x2001000B;
        t["ICX424_3CCD"] = 0x20010007;
        t["ICX655"] = 0x2001000D;
        t["MT9M023"] = 0x20010003;
        t["MT9M024"] = 0x20010003;
        t["ICX674_2T"] = 0x2001000E;
        t["ICX674"] = 0x2001000E;
        return t;
    }();
    return table;
}

// ---- pixel formats ---------------------------------------------------------------------------

void CGenTLFunc::AddPixelFormatHashTableEntry(GenApi::IEnumEntry* entry) {
    const char* const function = "zk::CGenTLFunc::AddPixelFormatHashTableEntry";
    // AddPixelFormatEntries passes null for a node that is not a valid enum entry. It is logged
    // and skipped, so one bad entry does not stop the others.
    if (!entry) {
        GetLogWriter()->writeError(
            "%s: ERROR: NULL-pointer as 'pEnumEntry' passed to this function. This might be due to a value "
            "currently set in the device register that has no corresponding enum entry. This might be a BUG "
            "in the devices firmware.\n",
            function);
        return;
    }
    const std::string name(entry->GetSymbolic().c_str());
    const int32_t pfnc = GenTLPixelFormatFromString(kPfncNamespace, name);
    if (pfnc == -1) {
        // The log text refers to the public GenICam Pixel Format Naming
        // Convention (PFNC), whose codes the table holds.
        if (GenApi::IsAvailable(entry->GetNode()))
            GetLogWriter()->writeError("%s: ERROR: Could not convert pixel format '%s' to a numerical value "
                                       "matching the specification.\n",
                                       function, name.c_str());
        // A name without a PFNC code stays out of the table. The error is logged only for an entry
        // that is available, so formats the device declares but does not offer do not fill the
        // log.
        return;
    }
    // The first value is the one the device declares, the second the PFNC code; the two may
    // differ. Adding a name again overwrites its pair.
    pixelFormats_[name] = {entry->GetValue(), static_cast<uint32_t>(pfnc)};
}

// The PixelFormat node must be bound before this is called, as it is used without a check. Entries
// already in pixelFormats_ are not removed first.
void CGenTLFunc::AddPixelFormatEntries() {
    GenApi::NodeList_t entries;
    features_.PixelFormat->GetEntries(entries);
    for (GenApi::INode* node : entries) {
        // The smart pointer casts the node to an enum entry and is invalid if the node is of
        // another kind.
        GenApi::CEnumEntryPtr entry(node);
        AddPixelFormatHashTableEntry(entry.IsValid() ? static_cast<GenApi::IEnumEntry*>(entry) : nullptr);
    }
    LogPixelFormatHashTable();
}

void CGenTLFunc::LogPixelFormatHashTable() {
    std::string text;
    for (const auto& [name, values] : pixelFormats_) {
        if (!text.empty())
            text += ", ";
        text += name;
        // The numbers are added only where they disagree. Mono8 declared as 0x01080001 is logged
        // as "Mono8"; declared as 1 it becomes "Mono8(declared as 0x1, PFNC value: 0x01080001)".
        if (values.first != static_cast<int64_t>(values.second)) {
            // The longest text is 56 characters, with 16 digits for the 64-bit value and 8 for the
            // code, so it is not cut off.
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "(declared as 0x%llx, PFNC value: 0x%08x)",
                          static_cast<unsigned long long>(values.first), values.second);
            text += buffer;
        }
    }
    if (!text.empty())
        GetLogWriter()->writeInformation("%s: Current pixel format hash table content: %s.\n",
                                         "zk::CGenTLFunc::LogPixelFormatHashTable", text.c_str());
}

// Lowers the caller's string in place and then looks for known parts in it. Going through unsigned
// char matters because tolower is undefined for negative values other than EOF.
int32_t CGenTLFunc::GetRawFormatFromGenICamPixelFormat(std::string& name, LogMsgWriter* log) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::pair<const char*, int32_t> parts[] = {
        {"mono", 1}, {"coord", 1}, {"confidence", 1}, {"bayer", 2}, {"scf", 2},
        {"rgb", 4},  {"bgr", 4},   {"yuv", 5},        {"uyv", 5},   {"ycbcr", 5}};
    // The first part in table order wins, wherever it stands in the name. "BayerRG8" has become
    // "bayerrg8", contains neither "mono" nor "coord" nor "confidence", and gives 2.
    for (const auto& [part, format] : parts)
        if (name.find(part) != std::string::npos)
            return format;
    // A caller that expects unknown names can pass a null log and just gets 0.
    if (log)
        log->writeError("%s: Unhandled pixel format detected: '%s'.\n",
                        "zk::CGenTLFunc::GetRawFormatFromGenICamPixelFormat", name.c_str());
    return 0;
}

int32_t CGenTLFunc::GetRawFormatFromGenICamPixelFormat(uint32_t code, LogMsgWriter* log) {
    // The order of the tests matters. PFNC codes mark Bayer formats as single-component like mono
    // ones (BayerRG8 is 0x01080009, Mono8 0x01080001), and YCbCr formats as colour like RGB ones.
    // The narrower class is therefore asked for before the wider one.
    if (GenTLPixelFormatIsBayer(kPfncNamespace, code))
        return 2;
    if (GenTLPixelFormatIsYCbCrClass(kPfncNamespace, code))
        return 5;
    if (GenTLPixelFormatIsRGBClass(kPfncNamespace, code))
        return 4;
    if (GenTLPixelFormatIsMonoClass(kPfncNamespace, code))
        return 1;
    if (log)
        log->writeError("%s: Unhandled pixel format detected: 0x%x.\n",
                        "zk::CGenTLFunc::GetRawFormatFromGenICamPixelFormat", code);
    return 0;
}

int32_t CGenTLFunc::GetRawFormatFromCurrentPixelFormat(bool byName) {
    const char* const function = "zk::CGenTLFunc::GetRawFormatFromGenICamPixelFormat";
    try {
        // 0 stands for "format unknown"; a missing node, an unreadable one, a value without an
        // entry and an exception all end in it.
        if (!features_.PixelFormat.IsValid() || !GenApi::IsReadable(features_.PixelFormat))
            return 0;
        if (byName) {
            GenApi::IEnumEntry* entry = features_.PixelFormat->GetCurrentEntry();
            if (!entry)
                return 0;
            // A copy is needed here because the overload for names changes its argument to lower
            // case.
            std::string name(entry->GetSymbolic().c_str());
            return GetRawFormatFromGenICamPixelFormat(name, GetLogWriter());
        }
        // The integer value of the feature is used directly as the format code, without a lookup
        // in pixelFormats_.
        return GetRawFormatFromGenICamPixelFormat(static_cast<uint32_t>(features_.PixelFormat->GetIntValue()),
                                                  GetLogWriter());
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", function, __LINE__, e.GetDescription());
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s: %s(%d).\n", function, e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

// ---- sensor --------------------------------------------------------------------------------

void CGenTLFunc::SetSensorTypeFromProductName() {
    const uint32_t h = GetDriver()->GetDevice()->GetEntry(DeviceBase::kProduct);
    // 0xFFFFFFFF is the handle of a property that does not exist. Without a product name the
    // sensor code stays as it was.
    if (h == 0xFFFFFFFFu || !IsComponentValid(h))
        return;
    std::string product = ReadStringProperty(h);
    // rfind with position 0 tests whether the name starts with the prefix: "zkVela-abc" is reduced
    // to "abc", while "abc-zkVela-" is left alone.
    for (const char* prefix : kFamilyPrefixes)
        if (product.rfind(prefix, 0) == 0) {
            product.erase(0, std::char_traits<char>::length(prefix));
            break;
        }
    // An empty remainder names no model (MatchesWildcardPattern matches it
    // with nothing).
    for (const auto& [pattern, code] : ProductModelTable())
        if (MatchesWildcardPattern(product, pattern, '*') == 0) {
            SetColorCorrectionCode(code);
            return;
        }
}

void CGenTLFunc::SetupSensorType() {
    SetSensorTypeFromProductName();
    // The feature is consulted only while the code still says "no sensor"; a code set from the
    // product name, or one set earlier, is kept. Without an adapter there is no node map to ask.
    if (GetColorCorrectionCode() != kNoSensor || !adapter_)
        return;
    try {
        GenApi::CEnumerationPtr sensor =
            GetNodeOrAlternative(adapter_->GetNodeMap(), "zkDeviceSensorName", "SensorName");
        if (!sensor.IsValid() || !GenApi::IsReadable(sensor))
            return;
        // The current entry is null when the register holds a value for which the enumeration has
        // no entry.
        GenApi::IEnumEntry* entry = sensor->GetCurrentEntry();
        if (!entry)
            return;
        const auto& table = GetSensorTable();
        // A name missing from the table leaves the code at "no sensor", as does a listed chip
        // without a code of its own.
        const auto it = table.find(std::string(entry->GetSymbolic().c_str()));
        if (it != table.end())
            SetColorCorrectionCode(it->second);
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", "zk::CGenTLFunc::SetupSensorType", __LINE__,
                                   e.GetDescription());
    }
}

// ---- defective pixels ------------------------------------------------------------------------

void CGenTLFunc::BindDefectivePixelFeatures() {
    // Needs adapter_ to be set. The pointers are kept for the methods below, which test them with
    // IsValid before use.
    GenApi::CNodeMapRef& map = adapter_->GetNodeMap();
    defectivePixelSelector_ = GetNodeIfImplemented(map, "zkDefectivePixelSelector");
    defectivePixelOffsetX_ = GetNodeIfImplemented(map, "zkDefectivePixelOffsetX");
    defectivePixelOffsetY_ = GetNodeIfImplemented(map, "zkDefectivePixelOffsetY");
    defectivePixelCount_ = GetNodeIfImplemented(map, "zkDefectivePixelCount");
    defectivePixelEnable_ = GetNodeIfImplemented(map, "zkDefectivePixelEnable");
}

// The enable switch is not required, so a device may offer its list without one. This tests
// whether the nodes exist, not whether they can be accessed; an access that fails shows up as a
// GenICam exception in the calling method.
bool CGenTLFunc::IsDefectivePixelDataSupported() {
    return defectivePixelSelector_.IsValid() && defectivePixelOffsetX_.IsValid() &&
           defectivePixelOffsetY_.IsValid() && defectivePixelCount_.IsValid();
}

// A missing or unreadable switch and a failed read all count as "not active". The value may come
// from the node's cache, as the second argument of GetValue does not ask to bypass it.
bool CGenTLFunc::IsDefectivePixelCorrectionActive() {
    try {
        return defectivePixelEnable_.IsValid() && GenApi::IsReadable(defectivePixelEnable_) &&
               defectivePixelEnable_->GetValue(false, false);
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s.\n", "zk::CGenTLFunc::IsDefectivePixelCorrectionActive",
                                   __LINE__, Hashed(e.GetDescription()).c_str());
        return false;
    }
}

namespace {

// A GenICam exception of a defective-pixel operation: logged, the store's
// last error, -2122.
int32_t DefectivePixelFailure(LogMsgWriter* log, const char* function, int line,
                              const GenICam::GenericException& e) {
    // The same cleaned text goes to the log and to the last error, so both can be matched.
    const std::string text = Hashed(e.GetDescription());
    log->writeError("%s(%d): %s.\n", function, line, text.c_str());
    detail::SetGuardLastError(kGenApiFailure, text);
    return kGenApiFailure;
}

} // namespace

int32_t CGenTLFunc::GetDefectivePixelMaxCount(uint32_t& count) {
    if (!IsDefectivePixelDataSupported())
        return kNotAvailable;
    try {
        // A negative maximum is raised to 0 before the cast, since -1 would turn into 4294967295.
        // On failure the caller's count is not touched.
        count = static_cast<uint32_t>(std::max<int64_t>(defectivePixelCount_->GetMax(), 0));
        return 0;
    } catch (const GenICam::GenericException& e) {
        return DefectivePixelFailure(GetLogWriter(), "zk::CGenTLFunc::GetDefectivePixelMaxCount", __LINE__,
                                     e);
    }
}

// Appends to the lists without clearing them, so the caller decides what they start with. They are
// complete only if 0 is returned; after an exception they hold the entries read up to then.
int32_t CGenTLFunc::ReadDefectivePixelDataFromDevice(std::vector<int32_t>& x, std::vector<int32_t>& y) {
    if (!IsDefectivePixelDataSupported())
        return kNotAvailable;
    try {
        if (defectivePixelCount_->GetValue() < 1)
            return 0;
        // The loop runs over the whole selector range, including the maximum: a maximum of 3 reads
        // the entries 0 to 3. The stored count only decides whether there is anything to read.
        const int64_t maximum = defectivePixelSelector_->GetMax();
        // Remembers the selected entry, so that reading the list does not change what the user had
        // selected.
        const int64_t noted = defectivePixelSelector_->GetValue();
        for (int64_t i = 0; i <= maximum; ++i) {
            // The two offset nodes show the entry the selector points to, so the selector must be
            // set before they are read.
            defectivePixelSelector_->SetValue(i, true);
            const int64_t px = defectivePixelOffsetX_->GetValue();
            const int64_t py = defectivePixelOffsetY_->GetValue();
            // An entry with a negative offset holds no pixel.
            if (px >= 0 && py >= 0) {
                // Both values are added together, which keeps the lists equally long and x[i]
                // belonging to y[i]. An entry (-1, 5) adds nothing to either.
                x.push_back(static_cast<int32_t>(px));
                y.push_back(static_cast<int32_t>(py));
            }
        }
        defectivePixelSelector_->SetValue(noted, true);
        return 0;
    } catch (const GenICam::GenericException& e) {
        return DefectivePixelFailure(GetLogWriter(), "zk::CGenTLFunc::ReadDefectivePixelDataFromDevice",
                                     __LINE__, e);
    }
}

int32_t CGenTLFunc::WriteDataDefectivePixelToDevice(const std::vector<int32_t>& x,
                                                    const std::vector<int32_t>& y) {
    const char* const function = "zk::CGenTLFunc::WriteDataDefectivePixelToDevice";
    if (!IsDefectivePixelDataSupported())
        return kNotAvailable;
    try {
        const uint64_t n = x.size();
        const uint64_t maximum = static_cast<uint64_t>(std::max<int64_t>(defectivePixelCount_->GetMax(), 0));
        // Only whole pairs are written: a shorter Y list limits the count as
        // much as the device's maximum does.
        const uint64_t pairs = std::min<uint64_t>(n, y.size());
        // The count is set before the entries and read back, because the device's answer limits
        // the loop. With 5 X values, 4 Y values and a maximum of 3, there are 4 pairs, 3 is
        // written, and if the device confirms it the entries 0 to 2 follow.
        defectivePixelCount_->SetValue(static_cast<int64_t>(std::min(pairs, maximum)), true);
        // The device may answer another count than written: never beyond the lists.
        const uint64_t count = std::min<uint64_t>(
            static_cast<uint64_t>(std::max<int64_t>(defectivePixelCount_->GetValue(), 0)), pairs);
        // An empty list has just set the device's count to 0, which clears it; there is no entry
        // to select. With values passed but a count of 0, the method goes on and reports them as
        // skipped.
        if (count == 0 && n == 0)
            return 0;
        const int64_t noted = defectivePixelSelector_->GetValue();
        for (uint64_t i = 0; i < count; ++i) {
            defectivePixelSelector_->SetValue(static_cast<int64_t>(i), true);
            defectivePixelOffsetX_->SetValue(x[i], true);
            defectivePixelOffsetY_->SetValue(y[i], true);
        }
        // A shorter list may have lowered the selector's maximum. If entry 7 was selected and the
        // maximum is now 2, restoring it would be out of range, so the selector stays on the last
        // entry written.
        if (noted <= defectivePixelSelector_->GetMax())
            defectivePixelSelector_->SetValue(noted, true);
        // The longer list counts as what was passed, so an unpaired value is reported too. In the
        // example above, 3 stored of 5 passed gives -2147.
        const uint64_t passed = std::max<uint64_t>(n, y.size());
        if (count < passed) {
            GetLogWriter()->writeInformation(
                "%s(%s, %d): The device supports storing %u values in non-volatile memory only while %u "
                "values "
                "have been passed to the upload function. Excessive values have been skipped!\n",
                function, __FILE__, __LINE__, static_cast<unsigned>(count), static_cast<unsigned>(passed));
            return kValuesSkipped;
        }
        return 0;
    } catch (const GenICam::GenericException& e) {
        return DefectivePixelFailure(GetLogWriter(), function, __LINE__, e);
    }
}

} // namespace zk
