// The device part of a setting in the "GenICam" interface layout: the state
// of the camera's features as feature-bag text of our GenApi engine, held by
// one string property that takes the place of the list "GenICam" in the
// stored setting. Settings stored with one property per feature (values of
// selected features "unrolled" per selector value) still load.
//
// Both temporary copies of a setting live below "Invisible" for the length of
// one call and are removed on every path. They are full copies, not lists
// derived from the setting: a derived copy would store every value the
// application set as "inherited", and loading it would bring back the
// template's values instead.
#include "zkGenTL/Consumer/GenICamFunc.h"

#include "discovery/DeviceBase.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/TreeUtilities.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "genapi/Persistence.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/GenTLPort.h"

#include <set>
#include <sstream>

namespace zk {
namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;
constexpr uint16_t kNextFree = 0xFFFF;
constexpr int32_t kOldEntryPoint = -2127;
constexpr int32_t kStreaming = -2128;
constexpr int32_t kUserSetsNotSaved = -2136;
// Added to the caller's flags for each ListCall113ByName in LoadSettings.
constexpr int32_t kDeviceLoad = 0x8000;
constexpr int32_t kUserSets = 0x80000;
constexpr int32_t kSequencerSets = 0x40000;
constexpr const char* kUnrolled = "GenICamUnrolled";

// Removes a temporary copy when the call ends, however it ends.
class TemporaryCopy {
public:
    TemporaryCopy() = default;
    ~TemporaryCopy() {
        // The handle is still kInvalid if no copy was made, and the copy may already have been
        // removed elsewhere; both cases pass quietly.
        if (handle != kInvalid && IsComponentValid(handle))
            RemoveComponentIfValid(handle);
    }
    // Two holders of one handle would both try to remove the same list.
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    // Public because the copy functions fill it by reference. Once it is set, a later step that
    // throws still leads to the removal of the copy.
    uint32_t handle = kInvalid;
};

// The remote-device port raises no access error while a bag is applied, so
// one refused value does not end the load; the previous state comes back
// when the scope ends.
class SilentPort {
public:
    // A null port is accepted, and the guard then does nothing. Putting back the former state
    // instead of `true` keeps a port quiet that was quiet before.
    explicit SilentPort(GenTLPort* port)
        : port_(port)
        , previous_(port ? port->GetReportErrors() : true) {
        if (port_)
            port_->SetReportErrors(false);
    }
    ~SilentPort() {
        if (port_)
            port_->SetReportErrors(previous_);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

private:
    GenTLPort* port_;
    bool previous_;
};

// Node-driven property updates off while the unrolled tree is built, so that
// building it writes nothing to the device.
class NodeUpdatesOff {
public:
    // Unlike SilentPort this needs a valid adapter. EnableNodeUpdates returns whether updates were
    // off already, and the destructor turns them on again only if they were not, so guards can be
    // nested.
    explicit NodeUpdatesOff(GenICamAdapter* adapter)
        : adapter_(adapter)
        , wasOff_(adapter->EnableNodeUpdates(false)) {}
    ~NodeUpdatesOff() { adapter_->EnableNodeUpdates(!wasOff_); }
    NodeUpdatesOff(const NodeUpdatesOff&) = delete;
    NodeUpdatesOff& operator=(const NodeUpdatesOff&) = delete;

private:
    GenICamAdapter* adapter_;
    bool wasOff_;
};

// Reduces the flags to the storage place that LookUpString expects. Bit 1 wins, and bit 2 counts
// only along with it: 3 gives 3, 0x4001 gives 1, 0xC4000 gives 0x4000, and both 0 and 2 give
// 0x1000.
int32_t StorageMode(int32_t flags) {
    if (flags & 1)
        return (flags & 2) | 1;
    if (flags & 0x4000)
        return 0x4000;
    return 0x1000;
}

// Any failure, including an invalid `list`, yields kInvalid, so calls can be nested and one
// missing link makes the whole path invalid.
uint32_t ByName(uint32_t list, const std::string& name) {
    if (list == kInvalid || !IsComponentValid(list) || !HasComponentNamed(list, name))
        return kInvalid;
    uint32_t h = kInvalid;
    GetComponentHandleByName(list, h, name);
    return IsComponentValid(h) ? h : kInvalid;
}

// "Camera" of a setting or of its copy: "ImagingSubsystem/Setting/Base" and
// the entry at position 1 there.
uint32_t SettingCameraList(uint32_t setting) {
    const uint32_t base = ByName(ByName(ByName(setting, "ImagingSubsystem"), "Setting"), "Base");
    if (base == kInvalid)
        return kInvalid;
    const uint32_t first = GetFirstChild(base);
    if (first == kInvalid)
        return kInvalid;
    // If the first entry is 0x00420000, the camera list is 0x00420001. It has to exist and be a
    // list, because the position alone proves neither.
    const uint32_t camera = (first & 0xFFFF0000u) | 1u;
    return IsComponentValid(camera) && GetComponentType(camera) == kComponentTypeList ? camera : kInvalid;
}

void SetLastErrorNoThrow(int32_t code, const std::string& text) noexcept {
    zkPropLib::SetLastError(code, text.c_str());
}

// "Feature {Selector=value, ...}" as the bag's error lines name an entry.
std::string EntryKey(const GenApi::CFeatureBag::Entry& entry) {
    std::string key = entry.feature;
    if (!entry.selectors.empty()) {
        key += " {";
        for (size_t i = 0; i < entry.selectors.size(); ++i) {
            if (i)
                key += ", ";
            key += entry.selectors[i].first + "=" + entry.selectors[i].second;
        }
        key += "}";
    }
    return key;
}

// The key has to end where the line ends or at a colon. Thus "Gain" matches "Gain: ..." but
// neither "GainAuto: ..." nor "Gain {GainSelector=All}: ...", which are other entries.
bool Named(const GenApi::gcstring_vector& errors, const std::string& key) {
    for (const std::string& e : errors)
        if (e.compare(0, key.size(), key) == 0 && (e.size() == key.size() || e[key.size()] == ':'))
            return true;
    return false;
}

// Finds the entries of `bag` that the device refused although the node map
// took them (the port raised nothing): their value as the device reads it
// differs from the bag's. Adds one error line per entry; the selectors get
// their values back.
void FindRefusedEntries(GenApi::INodeMap* map, const GenApi::CFeatureBag& bag,
                        GenApi::gcstring_vector& errors) {
    std::vector<std::pair<GenApi::CValuePtr, std::string>> selectors;
    std::set<std::string> saved;
    // Remembers the present value of a selector once, however many entries use it. A name is
    // marked as seen even if its node cannot be read, so it is not tried again.
    auto keep = [&](const std::string& name) {
        if (!saved.insert(name).second)
            return;
        GenApi::CValuePtr node = map->GetNode(name.c_str());
        if (node.IsValid() && GenApi::IsReadable(node))
            selectors.emplace_back(node, std::string(node->ToString()));
    };
    // Saves the selectors of all entries before the next loop changes the first one. Saving them
    // on the way could record a value that this function had set itself.
    for (const auto& entry : bag.Entries())
        for (const auto& [selector, value] : entry.selectors)
            keep(selector);
    for (const auto& entry : bag.Entries()) {
        const std::string key = EntryKey(entry);
        // An entry that already has an error line is not reported twice, as the caller compares
        // the number of lines with the number of entries.
        if (Named(errors, key))
            continue;
        try {
            // The selectors have to be set before the feature is read, or the value of another
            // selector position would be compared.
            for (const auto& [selector, value] : entry.selectors) {
                GenApi::CValuePtr node = map->GetNode(selector.c_str());
                if (node.IsValid())
                    node->FromString(value.c_str(), false);
            }
            GenApi::CValuePtr node = map->GetNode(entry.feature.c_str());
            if (!node.IsValid() || !GenApi::IsReadable(node))
                continue;
            // The second argument bypasses the cache, which may still hold the value that was
            // written and refused.
            const std::string now = node->ToString(false, true);
            // The comparison is one of texts, so a value the device has adjusted counts as refused
            // too: 100.5 in the bag and 100 on the device give an error line.
            if (now != entry.value)
                errors.push_back(key + ": the device refused the value " + entry.value + " (it holds " + now +
                                 ")");
        } catch (const GenICam::GenericException& e) {
            // One failing entry becomes an error line, and the check goes on with the next.
            errors.push_back(key + ": " + e.GetDescription());
        }
    }
    for (auto it = selectors.rbegin(); it != selectors.rend(); ++it) {
        try {
            it->first->FromString(it->second.c_str(), false);
        } catch (const GenICam::GenericException&) {
            // A selector that cannot be set back keeps the last value checked.
        }
    }
}

// A single bag's text that ends before its end line (a file cut short): its
// complete lines with the end line they lack, so what was stored in full
// still loads. The last line, which may be cut, is dropped. False for any
// other text.
bool CompleteTruncatedBag(const std::string& text, std::string& completed) {
    // Has to equal the first line of a stored single bag to the letter, or a text that was cut
    // short is not recognised.
    static const std::string kHeader = "# zkGenApi feature bag, format 1\n";
    if (text.compare(0, kHeader.size(), kHeader) != 0 ||
        text.find("\n# end of feature bag: ") != std::string::npos)
        return false;
    // Cuts after the last line break: an ending of "...\nHei" loses "Hei", while a text that ends
    // in a line break keeps all its lines. The header was matched above, so there is at least one
    // line break to find.
    completed = text.substr(0, text.rfind('\n') + 1);
    size_t entries = 0;
    std::istringstream lines(completed);
    std::string line;
    // Counts the lines that are neither empty nor start with '#'. A header, two full entries and a
    // cut third one give "2 entries" in the added end line.
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#')
            ++entries;
    completed += "# end of feature bag: " + std::to_string(entries) + " entries\n";
    return true;
}

} // namespace

// Returns 0 if the caller may go on, otherwise the code that the caller returns unchanged. It asks
// the node itself and not tlLocked_; a device without a readable TLParamsLocked is never refused.
// `line` serves only the log.
int32_t CGenICamFunc::RefuseWhileStreaming(const char* function, int line, const char* text) {
    if (!tlParamsLocked_.IsValid() || !GenApi::IsReadable(tlParamsLocked_) ||
        tlParamsLocked_->GetValue() == 0)
        return 0;
    GetLogWriter()->writeError("%s(%d): %s.\n", function, line, text);
    SetLastErrorNoThrow(kStreaming, text);
    return kStreaming;
}

// A copy of the setting below "Invisible" (the caller removes it).
static void CopySetting(CDriver* driver, uint32_t setting, uint32_t& copy) {
    CopyListIntoParent(driver->GetInvisibleList(), copy, setting, "", kNextFree);
}

// Leaves bagProperty at kInvalid, without throwing, if the copy has no "Camera" list. Callers have
// to test it: SaveSettings returns an error code, LoadSettings throws. `copy` is set in that case
// too, and its holder removes it.
void CGenICamFunc::CreateFeatureBagSettingCopy(uint32_t setting, uint32_t& bagProperty, uint32_t& copy) {
    bagProperty = kInvalid;
    CopySetting(GetDriver(), setting, copy);
    // The stored copy is identified as the setting is.
    SetComponentAttribute25(copy, GetComponentAttribute25(setting));
    const uint32_t camera = SettingCameraList(copy);
    if (camera == kInvalid)
        return;
    const uint32_t genICam = ByName(camera, "GenICam");
    // The list goes before the property comes, so the stored copy holds the features once, as
    // text.
    if (genICam != kInvalid)
        DeleteList(genICam);
    CreateProperty(camera, bagProperty, kFeatureBagProperty, ZKPROP_KIND_TEXT, 7, 1, "", kNextFree);
    SetComponentDocString(bagProperty,
                          "This property contains all features that have been extracted from the "
                          "GenICam description file for this device in a GenApi compatible format");
    WriteStringProperty(bagProperty, "", -4);
}

// Throws EInvalidListID if there is no "Camera" list, where CreateFeatureBagSettingCopy just
// returns. The caller's TemporaryCopy then removes what was copied so far.
void CGenICamFunc::CreateUnrolledSettingCopy(uint32_t setting, uint32_t& copy) {
    CopySetting(GetDriver(), setting, copy);
    const uint32_t camera = SettingCameraList(copy);
    if (camera == kInvalid)
        throw EInvalidListID();
    const uint32_t genICam = ByName(camera, "GenICam");
    if (genICam != kInvalid)
        DeleteList(genICam);
    GenICamAdapterRemoteDevice* adapter = GetRemoteDeviceAdapter();
    // Taken by value, so the names added below do not reach the adapter's own set.
    GenICamAdapter::NameSet excluded = adapter->GetIgnoredFeatureNames();
    excluded.insert(adapter->GetHiddenFeatureNames().begin(), adapter->GetHiddenFeatureNames().end());
    excluded.insert({"TransportLayerControl", "FileAccessControl", "GenICamControl"});
    uint32_t unrolled = kInvalid;
    try {
        CreateList(camera, unrolled, kUnrolled, 0, 3, kNextFree);
    } catch (const Ezk&) {
        // Removes a list that was begun and reports the failure as EInvalidListID, whatever the
        // cause was.
        RemoveComponentIfValid(unrolled);
        throw EInvalidListID();
    }
    SetComponentDocString(unrolled,
                          "This list contains all features that have been extracted from the GenICam "
                          "description file of the device");
    SetComponentAttribute25(unrolled, "Features extracted from the GenICam description file of the device");
    // Needs its name: an unnamed guard would end with this statement, and updates would be on
    // again while the tree is built.
    const NodeUpdatesOff off(adapter);
    adapter->CreateFeatureTree(unrolled, GetPropertyChangedMethod(), true, excluded);
}

// Works on a temporary copy, so the caller's list keeps its "GenICam" entry. The device's state
// becomes text, the text goes into the copy's bag property, and the copy is then stored under
// `name`.
int32_t CGenICamFunc::SaveSettings(uint32_t list, const std::string& name, int32_t flags, int32_t mode) {
    static const char* const kFunction = "zk::CGenICamFunc::SaveSettings";
    // Comes before the copy is made, so a refused call leaves the tree untouched.
    if (const int32_t refused = RefuseWhileStreaming(kFunction, 1023,
                                                     "This device interface layout(GenICam) does not support "
                                                     "saving of a setting while streaming is active"))
        return refused;
    TemporaryCopy copy;
    uint32_t bagProperty = kInvalid;
    CreateFeatureBagSettingCopy(list, bagProperty, copy.handle);
    // This is the case of a copy without a "Camera" list.
    if (bagProperty == kInvalid) {
        const char* text =
            "Internal error: This branch should be unreachable as only during load operations the "
            "old backward compatible setting entry point will be used";
        GetLogWriter()->writeError("%s(%d): %s.\n", kFunction, 1056, text);
        SetLastErrorNoThrow(kOldEntryPoint, text);
        return kOldEntryPoint;
    }
    try {
        GenApi::INodeMap* map = GetRemoteDeviceAdapter()->GetNodeMap()._Ptr;
        std::ostringstream out;
        // Without either bit a single bag is enough. 0x84000 selects a bagger with the user sets,
        // 0xC4000 one with user and sequencer sets. The two texts are read differently, which is
        // why LoadFromFeatureBagText tries both.
        if ((flags & (kUserSets | kSequencerSets)) == 0) {
            GenApi::CFeatureBag bag;
            const long long count = bag.StoreToBag(map, -1, nullptr);
            GetLogWriter()->writeInformation("%s: %lld entries have been stored in the feature bag.\n",
                                             kFunction, count);
            out << bag;
        } else {
            GenApi::CFeatureBagger bagger;
            const size_t count =
                bagger.Bag(map, true, (flags & kUserSets) != 0, (flags & kSequencerSets) != 0, -1);
            GetLogWriter()->writeInformation("%s: %zu bags have been stored by the bagger.\n", kFunction,
                                             count);
            out << bagger;
        }
        WriteStringProperty(bagProperty, out.str());
    } catch (const GenICam::GenericException& e) {
        GetLogWriter()->writeError("%s(%d): %s\n", kFunction, 1069, e.GetDescription());
        throw ECantSerializeData(FormatGenApiExceptionText(e));
    }
    // Storing comes last: if the features cannot be turned into text, the exception leaves before
    // anything is written under `name`.
    ListCall106ByName(copy.handle, name, flags, mode);
    return 0;
}

// Reads the text as a bagger, then as a single bag, and last as a single bag cut short, until one
// attempt succeeds. Entries that fail are collected in `errors` and do not end the load; a text
// that no attempt can read leaves as a GenApi exception, which LoadSettings turns into
// ECantSerializeData.
int32_t CGenICamFunc::LoadFromFeatureBagText(const std::string& text) {
    static const char* const kFunction = "zk::CGenICamFunc::LoadSettings";
    GenApi::INodeMap* map = GetRemoteDeviceAdapter()->GetNodeMap()._Ptr;
    GenTLPort* port = GetRemoteDevicePort();
    GenApi::gcstring_vector errors;
    GenApi::CFeatureBag current; // the bag that holds the device's state
    size_t entries = 0;
    {
        // The scope also covers FindRefusedEntries, which writes selectors and must not be ended
        // by an access error either.
        const SilentPort silent(port);
        // Only the difference counts, since the counter may include failures from before this
        // load. Without a port the check for refused entries is left out.
        const uint64_t failedBefore = port ? port->GetFailedWriteCount() : 0;
        try {
            GenApi::CFeatureBagger bagger;
            std::istringstream in(text);
            in >> bagger;
            bagger.UnBag(map, false, &errors);
            for (size_t i = 0; i < bagger.GetNumBags(); ++i) {
                entries += bagger.GetBag(i).GetNumEntries();
                // `entries` counts all bags, but only the bag "All" is kept for comparison with
                // the device. If there is none, `current` stays empty and nothing is compared.
                if (bagger.GetBag(i).GetBagName() == "All")
                    current = bagger.GetBag(i);
            }
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", kFunction, 852, e.GetDescription());
            // The whole text is loaded again as a single bag, so lines from the first attempt
            // would count entries twice. `entries` needs no reset, as it is assigned anew below.
            errors.clear();
            try {
                std::istringstream in(text);
                in >> current;
            } catch (const GenICam::GenericException& truncated) {
                std::string completed;
                // Passes on the exception of the single-bag attempt, not the bagger's, which was
                // logged above.
                if (!CompleteTruncatedBag(text, completed))
                    throw;
                GetLogWriter()->writeError("%s: %s; the complete entries before the cut are loaded.\n",
                                           kFunction, truncated.GetDescription());
                std::istringstream in(completed);
                in >> current;
            }
            current.LoadFromBag(map, false, &errors);
            entries = current.GetNumEntries();
        }
        // The port kept quiet about refused writes; the device's values tell
        // which entries they were.
        if (port && port->GetFailedWriteCount() != failedBefore)
            FindRefusedEntries(map, current, errors);
    }
    // Caches may hold values that the device refused.
    GetRemoteDeviceAdapter()->InvalidateNodes();
    LogFeatureBagErrors(errors);
    // Only a complete failure is an error: with 10 entries, 10 error lines throw, while 9 are
    // merely logged and the load returns 0. A bag without entries passes as well.
    if (entries > 0 && errors.size() >= entries)
        throw ECantSerializeData(
            FormatString("%s: not one of the %zu stored features could be restored", kFunction, entries));
    return 0;
}

// Loads in one of two ways, chosen by the string stored with the setting: from feature-bag text,
// or property by property through an unrolled copy. Both end with the values on the device or in
// the live tree, and the temporary copy is gone before the call returns.
int32_t CGenICamFunc::LoadSettings(uint32_t list, const std::string& name, int32_t flags, int32_t mode) {
    static const char* const kFunction = "zk::CGenICamFunc::LoadSettings";
    if (list == GetDriver()->GetSettingList() || GetComponentName(list) == "Setting") {
        SetLastErrorNoThrow(kOldEntryPoint,
                            "Check for old way of storing settings detected. This interface was not "
                            "available at that time thus does not support it");
        return kOldEntryPoint;
    }
    if (const int32_t refused = RefuseWhileStreaming(kFunction, 822,
                                                     "This device interface layout(GenICam) does not support "
                                                     "importing a setting while streaming is active"))
        return refused;
    std::string stored;
    const bool found = LookUpString(name, StorageMode(flags), mode, stored) == 0;
    // The bag path needs a stored string equal to the driver's own. If it is missing or different,
    // the setting is taken as one with a property per feature.
    const std::string expected = GetComponentAttribute25(GetDriver()->GetDriverHandle());
    if (found && stored == expected) {
        // Two loads are needed. This one fills the caller's list, which has no bag property; the
        // one into the copy below serves to fetch the bag's text.
        ListCall113ByName(list, name, flags | kDeviceLoad, mode);
        TemporaryCopy copy;
        uint32_t bagProperty = kInvalid;
        CreateFeatureBagSettingCopy(list, bagProperty, copy.handle);
        if (bagProperty == kInvalid)
            throw EInvalidListID();
        ListCall113ByName(copy.handle, name, flags | kDeviceLoad, mode);
        try {
            return LoadFromFeatureBagText(ReadStringValue(bagProperty));
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", kFunction, 899, e.GetDescription());
            throw ECantSerializeData(FormatGenApiExceptionText(e));
        }
    }

    // Stored with one property per feature.
    GetDriver()->CreateDeviceDataList();
    // The device data lists made just above have to give way to the interface layout lists again
    // on both ways out, so CreateInterfaceLayoutLists stands in the handler and after it.
    try {
        ListCall113ByName(list, name, flags | kDeviceLoad, mode);
        GetLogWriter()->writeInformation("%s: No FeatureBag content detected. Will attempt 'legacy' loading. "
                                         "This may cause some settings which "
                                         "are stored under selectors, not to be loaded as intended. See "
                                         "documentation for the 'loadSetting' "
                                         "function for details.\n",
                                         kFunction);
        // Declared inside the try block, so the copy is removed before CreateInterfaceLayoutLists
        // runs, after an exception as well.
        TemporaryCopy copy;
        CreateUnrolledSettingCopy(list, copy.handle);
        ListCall113ByName(copy.handle, name, flags | kDeviceLoad, mode);
        // The target is the live feature tree of the caller's setting, the source the unrolled
        // tree with the loaded values. Writing to the target is what applies them.
        const uint32_t target = ByName(SettingCameraList(list), "GenICam");
        const uint32_t source = ByName(SettingCameraList(copy.handle), kUnrolled);
        if (target == kInvalid || source == kInvalid)
            throw EInvalidListID();
        // The update function expects the first entry of a list, not the list itself; an empty
        // list has none and there is nothing to apply.
        const uint32_t first = GetFirstChild(source);
        if (first != kInvalid)
            UpdateSettingFromUnrolledRepresentation(target, first);
    } catch (...) {
        GetDriver()->CreateInterfaceLayoutLists();
        throw;
    }
    GetDriver()->CreateInterfaceLayoutLists();
    return 0;
}

// Walks `source` and the siblings after it and writes each value to the entry of the same name in
// `target`. Entries the target lacks are logged and skipped. Plain lists are followed by
// recursion, with the matching list as the new target.
void CGenICamFunc::UpdateSettingFromUnrolledRepresentation(uint32_t target, uint32_t source) {
    static const char* const kFunction = "zk::CGenICamFunc::UpdateSettingFromUnrolledRepresentation";
    // A value the target refuses is skipped; the others still load.
    auto copyValue = [](uint32_t from, uint32_t to) { TryWriteStringProperty(to, ReadStringProperty(from)); };
    for (uint32_t entry = source; entry != kInvalid && IsComponentValid(entry);
         entry = GetNextSibling(entry)) {
        const std::string name = GetComponentName(entry);
        const uint32_t found = ByName(target, name);
        if (found == kInvalid) {
            GetLogWriter()->writeError(
                "%s: Internal error! Feature %s detected, that can only be found in the "
                "unrolled representation of the setting. Skipped.\n",
                kFunction, name.c_str());
            continue;
        }
        // A property of the live tree holds its GenApi value node.
        const bool isList = GetComponentType(entry) == kComponentTypeList;
        // A list gets a null pointer here, so the selector test below fails for it and it is
        // treated as a plain category.
        GenApi::IValue* value = GetComponentType(found) == kComponentTypeList
                                    ? nullptr
                                    : static_cast<GenApi::IValue*>(GetComponentPointerAttribute(found));
        GenApi::CSelectorPtr selector = value;
        // In the unrolled tree a selector is a list with one sublist per selector value, while the
        // live tree has a single property for it. For example, "GainSelector" holds "AnalogAll"
        // and "DigitalAll", each with its own "Gain", and both are written to the one live "Gain".
        if (isList && selector.IsValid() && selector->IsSelector()) {
            GenApi::CValuePtr selectorValue = value;
            const std::string saved = selectorValue.IsValid() ? std::string(selectorValue->ToString()) : "";
            for (uint32_t sub = GetFirstChild(entry); sub != kInvalid && IsComponentValid(sub);
                 sub = GetNextSibling(sub)) {
                if (GetComponentType(sub) != kComponentTypeList)
                    continue;
                // The sublist's name is the selector value. It has to be set before the items are
                // written, or they would all land on the same selector position and the last would
                // win.
                if (selectorValue.IsValid())
                    selectorValue->FromString(GetComponentName(sub).c_str());
                for (uint32_t item = GetFirstChild(sub); item != kInvalid && IsComponentValid(item);
                     item = GetNextSibling(item)) {
                    if (GetComponentType(item) == kComponentTypeList) {
                        UpdateSettingFromUnrolledRepresentation(target, item);
                        continue;
                    }
                    const std::string itemName = GetComponentName(item);
                    const uint32_t to = ByName(target, itemName);
                    if (to == kInvalid) {
                        GetLogWriter()->writeError("%s: Internal error! Feature %s (selected by %s) "
                                                   "detected, that can only be found in "
                                                   "the unrolled representation of the setting. Skipped.\n",
                                                   kFunction, itemName.c_str(), name.c_str());
                        continue;
                    }
                    copyValue(item, to);
                }
            }
            // Puts the selector back to its value from before the walk, so loading does not leave
            // it at the last sublist. An empty saved text means there was nothing to restore.
            if (selectorValue.IsValid() && !saved.empty())
                selectorValue->FromString(saved.c_str());
            continue;
        }
        if (isList) {
            const uint32_t first = GetFirstChild(entry);
            if (first != kInvalid)
                UpdateSettingFromUnrolledRepresentation(found, first);
        } else {
            copyValue(entry, found);
        }
    }
}

// Joins the lines into one message at information level, because single refused features do not
// make a load fail.
void CGenICamFunc::LogFeatureBagErrors(const GenApi::gcstring_vector& errors) {
    if (errors.empty())
        return;
    std::string text;
    for (const std::string& e : errors)
        text += e + "\n";
    GetLogWriter()->writeInformation(
        "%s: Loading from the feature bag resulted in the following errors: %s.\n",
        "zk::CGenICamFunc::LogFeatureBagErrors", text.c_str());
}

// `name` is set even if saving fails. The counter belongs to this object and is raised before use,
// so the first name for serial "123" is "123_1" and a second call gives "123_2".
int32_t CGenICamFunc::SaveUserSets(std::string& name) {
    // Serial and a counter: no address reaches stored settings, and the name
    // of a copy left behind by a failed update is known again.
    const std::string serial = ReadStringProperty(GetDriver()->GetDevice()->GetEntry(DeviceBase::kSerial));
    name = FormatString("%s_%u", serial.c_str(), ++userSetSaves_);
    // 0xC4000 is 0x80000 + 0x40000 + 0x4000, thus user sets and sequencer sets. If that returns an
    // error, 0x84000 tries again without the sequencer sets, so a device that cannot store those
    // still keeps its user sets.
    if (GetDriver()->SaveSettings(name, 0xC4000, 1) == 0)
        return 0;
    if (GetDriver()->SaveSettings(name, 0x84000, 1) == 0)
        return 0;
    return kUserSetsNotSaved;
}

} // namespace zk
