// The driver object's settings management: stored settings with their
// hierarchy, the restore at opening, the system settings, the documentation
// file, and the small pass-throughs to the device function object.
#include "discovery/DeviceBase.h"
#include "driver/DeviceFuncObj.h"
#include "driver/Driver.h"
#include "driver/DriverRequestEngine.h"
#include "driver/SettingHierarchy.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <set>

namespace zk {
namespace {

// Stands for a method call with nothing beyond params[0]. The settings handlers also log it and
// record it as the last error, whereas the documentation file handlers just return it.
constexpr int32_t kNoParameters = -2112;
constexpr int32_t kWrongParameterCount = -2113;
// Errors with this code are treated apart: LoadSettings tries again without the hierarchy, and
// LoadSystem and LoadDocFile leave them out of the log.
constexpr int32_t kCantAccessData = ECantAccessData::kCode;
// Added to the flags just for the load of the values. The existence check, the hierarchy query and
// the probe copy get the caller's flags without it.
constexpr int32_t kDeviceLoad = 0x8000;
constexpr int32_t kDocFileFlags = 192;

// Keeps the upper 16 bits of a handle and replaces the lower 16 with the position, so the handle
// of a list's first child leads to its other entries without a search by name. At(0x00120000, 5)
// gives 0x00120005.
uint32_t At(uint32_t h, uint16_t position) {
    return (h & 0xFFFF0000u) | position;
}

void SetLastErrorNoThrow(int32_t code, const std::string& text) noexcept {
    zkPropLib::SetLastError(code, text.c_str());
}

// The storage mode handed to the store for the flags.
int32_t StorageMode(int32_t flags) {
    // Bit 0 wins over 0x4000, and of the other bits just bit 1 survives beside it: flags 3 give 3,
    // flags 0x4001 give 1. Without bit 0, flags 0x4002 give 0x4000 and flags 2 give 0x1000.
    if (flags & 1)
        return (flags & 2) | 1;
    if (flags & 0x4000)
        return 0x4000;
    return 0x1000;
}

// True exactly where StorageMode falls through to 0x1000. The two tests have to stay in step, or
// CheckSettingName would check the wrong kind of name.
bool IsFileForm(int32_t flags) {
    return (flags & 1) == 0 && (flags & 0x4000) == 0;
}

// A setting name that begins with '/' would be taken by the store as a
// path of its own; setting names stay inside the settings folder.
void CheckSettingName(const std::string& name, int32_t flags) {
    // An empty name passes, and so does a leading '/' when the flags select one of the other two
    // storage modes.
    if (IsFileForm(flags) && !name.empty() && name[0] == '/')
        throw EInvalidInputParameter("The setting name '" + name +
                                     "' is a path; a setting is named without a leading '/'");
}

// The store's settings bracket (303/304) for a scope.
class SettingAccess {
public:
    // A constructor that throws leaves no object behind, so the destructor does not close a
    // bracket that was never opened.
    SettingAccess() {
        if (const int32_t status = zkPropLib::BeginSettingAccess(~0u); status != 0) {
            const uint32_t none = kInvalidHandle;
            ThrowComponentException(none, status);
        }
    }
    ~SettingAccess() { zkPropLib::EndSettingAccess(); }
    SettingAccess(const SettingAccess&) = delete;
    SettingAccess& operator=(const SettingAccess&) = delete;
};

// An argument text of a method call ("" for a null text or another kind).
std::string ArgText(const zkPropValue& value) {
    return value.kind == ZKPROP_KIND_TEXT && value.v.s ? std::string(value.v.s) : std::string();
}

// A 64-bit argument is cut to its low 32 bits, so 0x100000001 arrives as 1.
int32_t ArgInt(const zkPropValue& value) {
    return value.kind == ZKPROP_KIND_INT64 ? static_cast<int32_t>(value.v.i64) : value.v.i32;
}

// The checks of "LoadSettings@isii" and "SaveSettings@isii": 0 when the call
// carries a name, flags and scope.
int32_t CheckSettingArguments(LogMsgWriter* log, const char* function, const zkPropValue* params,
                              int32_t count) {
    // The count includes params[0], which is not an argument of the caller; the handlers read from
    // params[1] on. A count of 1 therefore means that no argument was given.
    if (!params || count <= 1) {
        const char* text = "No parameters specified";
        log->writeError("%s(%d): %s.\n", function, __LINE__, text);
        SetLastErrorNoThrow(kNoParameters, text);
        return kNoParameters;
    }
    // A count of 4 passes. A count of 3 is reported as "got: 2, need: 3", since params[0] is taken
    // off first.
    if (count - 1 != 3) {
        const std::string text = FormatString("Invalid parameter count(got: %d, need: %d)", count - 1, 3);
        log->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        SetLastErrorNoThrow(kWrongParameterCount, text);
        return kWrongParameterCount;
    }
    return 0;
}

// Keeps the request controls' choice of setting while a stored setting is
// applied: the choice is a setting's handle, which means nothing to another
// driver object, so a stored one would point at no setting or at the wrong
// one. The rebuild has pointed each control at the setting of its name.
class SettingChoicesKept {
public:
    // Protects the properties by taking their writable flag away for the lifetime of the object.
    // Invalid handles may be in the list and are skipped. So are properties that are already
    // read-only: they are not recorded, so the destructor does not make them writable.
    explicit SettingChoicesKept(const std::vector<uint32_t>& properties) {
        for (const uint32_t h : properties) {
            if (h == kInvalidHandle || !IsComponentValid(h) ||
                (GetComponentFlags(h) & ZKPROP_FLAG_WRITABLE) == 0)
                continue;
            ChangeComponentFlags(h, 0, ZKPROP_FLAG_WRITABLE);
            // Recorded after the flag has been changed, so the list names nothing that still has
            // its flag.
            kept_.push_back(h);
        }
    }
    ~SettingChoicesKept() {
        for (const uint32_t h : kept_) {
            // The try block is inside the loop so that one failing control does not keep the later
            // ones read-only. An exception that left the destructor would also end the program.
            try {
                ChangeComponentFlags(h, 1, ZKPROP_FLAG_WRITABLE);
            } catch (const Ezk&) {
                // A control deleted meanwhile has nothing to restore.
            }
        }
    }
    SettingChoicesKept(const SettingChoicesKept&) = delete;
    SettingChoicesKept& operator=(const SettingChoicesKept&) = delete;

private:
    std::vector<uint32_t> kept_;
};

} // namespace

// Gathers the driver's own choice of setting and that of each request control. The first entry is
// added unchecked; SettingChoicesKept sorts out handles that are not valid.
std::vector<uint32_t> CDriver::SettingChoiceProperties() const {
    std::vector<uint32_t> properties{requestCtrlSetting_};
    if (requestCtrlList_ != kInvalidHandle)
        for (uint32_t c = GetFirstChild(requestCtrlList_); c != kInvalidHandle && IsComponentValid(c);
             c = GetNextSibling(c))
            properties.push_back(At(GetFirstChild(c), kCtrlSetting));
    return properties;
}

// ---- restore at opening ------------------------------------------------------------------

void CDriver::AutoLoadSettings() {
    static const char* const kFunction = "zk::CDriver::AutoLoadSettings";
    std::string loaded = "none";
    try {
        // Starting at 0 makes restoring the default; a device value other than 0 turns it off.
        int32_t loadMode = 0;
        ReadDeviceInt(DeviceBase::kLoadSettings, loadMode);
        if (loadMode != 0) {
            logWriter_->writeLoggerMessage("%s: No settings restored. Using Driver default.\n", kFunction);
        } else {
            // Goes from the most specific name to the most general, and the first hit ends the
            // search. As a stage tries two scopes, four names including "Default" make at most
            // eight attempts. A product setting with system wide scope thus wins over a family
            // setting with user scope.
            const std::pair<uint16_t, const char*> stages[] = {{DeviceBase::kSerial, "Device"},
                                                               {DeviceBase::kProduct, "Product"},
                                                               {DeviceBase::kFamily, "Product family"}};
            bool restored = false;
            for (const auto& [position, stage] : stages) {
                if (AutoLoadSettingsStage(ReadDeviceText(position), stage)) {
                    loaded = ReadDeviceText(position);
                    restored = true;
                    break;
                }
            }
            if (!restored) {
                if (AutoLoadSettingsStage("Default", "Default"))
                    loaded = "Default";
                else
                    logWriter_->writeLoggerMessage("%s: No settings found. Using Driver default.\n",
                                                   kFunction);
            }
        }
    } catch (const Ezk& e) {
        // The error stops here, so opening the driver goes on, and the name of the loaded setting
        // is still published below.
        logWriter_->writeError("%s(%d): %s.\n", kFunction, __LINE__, e.getMessage().c_str());
    }
    if (info_ != kInvalidHandle)
        TryWriteStringProperty(At(GetFirstChild(info_), kInfoLoadedSettings), loaded);
}

// Tries user scope (1) before system wide scope (0), so a user's own setting hides the shared one
// of the same name. Any status other than 0 counts as a miss, including a setting that exists but
// fails to load, and the search moves on. Notification is off for these loads.
bool CDriver::AutoLoadSettingsStage(const std::string& name, const std::string& stage) {
    static const char* const kFunction = "zk::CDriver::AutoLoadSettingsStage";
    if (LoadSettings(name, 1, 1, false) == 0) {
        logWriter_->writeLoggerMessage("%s: %s specific setting with user scope restored(%s).\n", kFunction,
                                       stage.c_str(), name.c_str());
        return true;
    }
    if (LoadSettings(name, 1, 0, false) == 0) {
        logWriter_->writeLoggerMessage("%s: %s specific setting with system wide scope restored(%s).\n",
                                       kFunction, stage.c_str(), name.c_str());
        return true;
    }
    return false;
}

// ---- load and save -----------------------------------------------------------------------

int32_t CDriver::SettingCount() const {
    // The base setting is counted too, so a result of 1 means that no derived setting exists.
    int32_t count = 0;
    for (uint32_t h = GetFirstChild(settingList_); h != kInvalidHandle && IsComponentValid(h);
         h = GetNextSibling(h))
        ++count;
    return count;
}

// Works in a fixed order: check the name, ask whether the setting exists, read its hierarchy,
// rebuild the list of settings if needed, then load the values. Failures raised as Ezk come back
// as an error code and do not leave the method.
int32_t CDriver::LoadSettings(const std::string& name, int32_t flags, int32_t scope, bool notify) {
    static const char* const kFunction = "zk::CDriver::LoadSettings";
    try {
        // Has its own try block, so that a bad name is reported with its own text and the store is
        // not asked for it.
        CheckSettingName(name, flags);
    } catch (const Ezk& e) {
        logWriter_->writeError("%s(%d): %s.\n", kFunction, __LINE__, e.getMessage().c_str());
        SetLastErrorNoThrow(e.getErrorCode(), e.getMessage());
        return e.getErrorCode();
    }
    // A setting that does not exist is returned as a plain status, with nothing logged here.
    // AutoLoadSettings relies on this, as most of its attempts may be misses.
    if (const int32_t status = zkPropLib::SettingExists(name.c_str(), StorageMode(flags), scope, 1);
        status != 0)
        return status;
    try {
        // Holds the name of each stored setting with the name of the one it is based on. With a
        // single entry nothing is derived, so the present settings are left as they are.
        SettingHierarchyMap map;
        SettingHierarchyProcessor(logWriter_).query(name, map, flags, scope);
        // Also a driver object that holds only "Base" (just opened) gets the
        // stored settings derived from it back, when it can hold them.
        if (map.size() > 1 && SupportsSettingHierarchy() && SettingCount() >= 1) {
            // Nothing is deleted before the stored setting is known to load.
            CheckStoredSetting(name, flags, scope);
            RebuildSettings(map);
        }
        int32_t result = 0;
        {
            // Made after the rebuild, because the rebuild itself writes these properties. The
            // inner scope ends before the notification, so by then the flags are back.
            const SettingChoicesKept kept(SettingChoiceProperties());
            if (deviceFuncObj_)
                result = deviceFuncObj_->LoadSettings(driverData_, name, flags | kDeviceLoad, scope);
            else
                ListCall113ByName(driverData_, name, flags | kDeviceLoad, scope);
        }
        if (notify)
            ForEachFuncObj();
        return result;
    } catch (const Ezk& e) {
        // Data that can't be accessed, whether in the hierarchy query or in a later step, leads to
        // a second attempt that does without the hierarchy.
        if (e.getErrorCode() == kCantAccessData)
            return LoadSettingsWithoutHierarchy(name, flags, scope, notify);
        // The caller learns which setting failed and why.
        const std::string text =
            FormatString("Failed to load settings from %s(0x%08x/0x%08x). Message: %s(%d)", name.c_str(),
                         flags, scope, e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", kFunction, __LINE__, text.c_str());
        SetLastErrorNoThrow(e.getErrorCode(), text);
        return e.getErrorCode();
    }
}

// Loads into the list of settings instead of the whole driver data and rebuilds nothing, so the
// present settings stay in the list. The existence check is repeated because the method makes its
// own start with the store.
int32_t CDriver::LoadSettingsWithoutHierarchy(const std::string& name, int32_t flags, int32_t scope,
                                              bool notify) {
    try {
        const int32_t status = zkPropLib::SettingExists(name.c_str(), StorageMode(flags), scope, 1);
        if (status != 0)
            return status;
        int32_t result = 0;
        if (deviceFuncObj_)
            result = deviceFuncObj_->LoadSettings(settingList_, name, flags | kDeviceLoad, scope);
        else
            ListCall113ByName(settingList_, name, flags | kDeviceLoad, scope);
        if (notify)
            ForEachFuncObj();
        return result;
    } catch (const Ezk& e) {
        const std::string text =
            FormatString("Failed to load settings from %s(0x%08x/0x%08x). Message: %s(%d)", name.c_str(),
                         flags, scope, e.getMessage().c_str(), e.getErrorCode());
        // The code for inaccessible data is not logged but is still recorded as the last error, so
        // the caller can ask for the reason.
        if (e.getErrorCode() != kCantAccessData)
            logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::LoadSettings", __LINE__, text.c_str());
        SetLastErrorNoThrow(e.getErrorCode(), text);
        return e.getErrorCode();
    }
}

// Reports a failure by exception. It then passes to the handler in LoadSettings before
// RebuildSettings has removed anything, so the current settings survive a damaged store entry.
void CDriver::CheckStoredSetting(const std::string& name, int32_t flags, int32_t scope) {
    // The store checks the whole stored text before it builds anything, so a
    // copy made from it and removed again proves that the load will read it.
    uint32_t probe = kInvalidHandle;
    ListCall116ByName(invisibleList_, probe, name, flags, scope, 0xFFFF);
    // The copy has to go again: the list it was put in is also the one SaveDocFile writes out.
    RemoveComponentIfExists(probe);
}

// Replaces the derived settings in four steps: remember the request controls' choices by name,
// remove the old settings, create those of the map, then point the controls at the new handles.
// Names are used because a removed setting's handle means nothing afterwards.
void CDriver::RebuildSettings(const SettingHierarchyMap& map) {
    // No request control, request or setting operation of another thread
    // sees a setting half deleted: the store's settings bracket and the
    // request lock are held until the new settings are in place.
    SettingAccess settingAccess;
    std::lock_guard<CCriticalSection> requestLock(engine_->freeListLock);

    // The setting each request control names, by name.
    std::vector<std::pair<uint32_t, std::string>> controls;
    if (requestCtrlList_ != kInvalidHandle) {
        for (uint32_t c = GetFirstChild(requestCtrlList_); c != kInvalidHandle && IsComponentValid(c);
             c = GetNextSibling(c)) {
            const uint32_t setting = At(GetFirstChild(c), kCtrlSetting);
            if (!IsComponentValid(setting))
                continue;
            // The choice is stored as an integer that holds a handle. A value of 0, a handle that
            // is no longer valid or one that is not a list is not remembered, and that control is
            // left untouched at the end.
            const uint32_t value = static_cast<uint32_t>(ReadIntProperty(setting));
            if (value != 0 && IsComponentValid(value) && GetComponentType(value) == kComponentTypeList)
                controls.emplace_back(setting, GetComponentName(value));
        }
    }

    // Collected first and removed later, because removing a setting during the walk would
    // invalidate the handle from which the next sibling is found. The names are copied since they
    // are still needed once the component is gone.
    std::vector<std::pair<uint32_t, std::string>> derived;
    for (uint32_t h = GetFirstChild(settingList_); h != kInvalidHandle && IsComponentValid(h);
         h = GetNextSibling(h)) {
        // A setting based on "Default" is a root and is kept; the new settings are built below it.
        if (ReadStringValue(At(GetFirstChild(h), kSettingBasedOn)) != "Default")
            derived.emplace_back(h, GetComponentName(h));
    }
    // A derived setting goes before the setting it is based on, which was
    // made before it.
    for (auto it = derived.rbegin(); it != derived.rend(); ++it) {
        RemoveComponentIfExists(it->first);
        RemoveSettingChoice(it->second);
    }

    // Starts at "Base", so a map entry whose chain of parents does not lead there is not created.
    CreateSettingHierarchy(map, "Base");

    for (const auto& [property, settingName] : controls) {
        // The base setting is the fallback for a control whose former setting is not among the new
        // ones.
        uint32_t setting = baseSetting_;
        if (HasComponentNamed(settingList_, settingName))
            GetComponentHandleByName(settingList_, setting, settingName);
        if (setting != kInvalidHandle)
            WriteIntProperty(property, static_cast<int32_t>(setting));
    }
}

// Takes the name out of the choices offered by every property that can refer to a setting: the
// driver's own, those of the request controls, and the "used" entry of the template and of each
// request. A name left behind would offer a setting that is gone.
void CDriver::RemoveSettingChoice(const std::string& name) {
    // The removed setting's list numbers may come back in the next one.
    CProcHead::ForgetSettingLayouts();
    auto remove = [&](uint32_t property) {
        if (property != kInvalidHandle && IsComponentValid(property))
            zkPropLib::RemoveTranslationEntry(property, name.c_str(), ZKPROP_ACCESS_DRIVER);
    };
    // A request keeps the property one level deeper, in its info list, which is looked up first. A
    // request without that list is skipped.
    auto removeFromRequest = [&](uint32_t request) {
        const uint32_t info = GetListEntryHandle(GetListID(request), CProcHead::kInfo);
        if (info != kInvalidHandle)
            remove(At(GetFirstChild(info), CProcHead::kSettingUsed));
    };
    remove(requestCtrlSetting_);
    removeFromRequest(requestTemplate_);
    for (const uint32_t list : {requestCtrlList_, requests_}) {
        if (list == kInvalidHandle)
            continue;
        for (uint32_t h = GetFirstChild(list); h != kInvalidHandle && IsComponentValid(h);
             h = GetNextSibling(h)) {
            if (list == requestCtrlList_)
                remove(At(GetFirstChild(h), kCtrlSetting));
            else
                removeFromRequest(h);
        }
    }
}

void CDriver::CreateSettingHierarchy(const SettingHierarchyMap& map, const std::string& parent) {
    CreateSettingLevel(map, parent, 1);
}

// Creates the settings directly below the parent and descends into each before taking the next. A
// parent thus exists before anything is based on it, whatever the order of the map. With A based
// on "Base" and B based on A, the first level creates A and the second B.
void CDriver::CreateSettingLevel(const SettingHierarchyMap& map, const std::string& parent, size_t depth) {
    // The top level counts as depth 1. The limit also ends a recursion that would otherwise run
    // round a cycle until the stack is used up.
    if (depth > kMaxSettingHierarchyDepth)
        throw EInvalidFileContent(
            FormatString("The setting hierarchy below '%s' is nested deeper than %zu levels "
                         "or holds a cycle",
                         parent.c_str(), kMaxSettingHierarchyDepth));
    for (const auto& [name, entryParent] : map) {
        // An entry that names itself as its parent is skipped, since it would be its own child at
        // each level.
        if (entryParent != parent || name == parent)
            continue;
        uint32_t h = kInvalidHandle;
        CreateSettingBasedOn(h, name, parent);
        CreateSettingLevel(map, name, depth + 1);
    }
}

// Stores the values first and the hierarchy after them, so a failure while saving the values
// leaves the stored hierarchy untouched. A bad name is reported through the same handler as a
// store error.
int32_t CDriver::SaveSettings(const std::string& name, int32_t flags, int32_t scope) {
    try {
        CheckSettingName(name, flags);
        int32_t result = 0;
        if (deviceFuncObj_)
            result = deviceFuncObj_->SaveSettings(driverData_, name, flags, scope);
        else
            ListCall106ByName(driverData_, name, flags, scope);
        // A lone base setting needs no hierarchy; LoadSettings likewise rebuilds nothing for a map
        // of one entry.
        if (SettingCount() < 2)
            return result;
        SettingHierarchyMap map;
        // The base setting goes into the map as well, so two derived settings make three entries.
        // This is what lets LoadSettings test for more than one.
        for (uint32_t h = GetFirstChild(settingList_); h != kInvalidHandle && IsComponentValid(h);
             h = GetNextSibling(h))
            map[GetComponentName(h)] = ReadStringValue(At(GetFirstChild(h), kSettingBasedOn));
        SettingHierarchyProcessor(logWriter_).store(name, map, flags, scope);
        return result;
    } catch (const Ezk& e) {
        const std::string text =
            FormatString("Failed to save settings to %s(0x%08x/0x%08x). Message: %s(%d)", name.c_str(), flags,
                         scope, e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::SaveSettings", __LINE__, text.c_str());
        SetLastErrorNoThrow(e.getErrorCode(), text);
        return e.getErrorCode();
    }
}

// ---- system settings and the documentation file ---------------------------------------------

int32_t CDriver::LoadSystem(const std::string& baseName) {
    // The suffix keeps the system settings apart from driver settings saved under the same name:
    // the family name serves both SaveSettingsToDefault and SaveSystemToDefault. SaveSystem has to
    // build the name in the same way.
    const std::string name = baseName + "_SYS";
    if (const int32_t status = zkPropLib::SettingExists(name.c_str(), 1, 1, 1); status != 0)
        return status;
    try {
        ListCall113ByName(system_, name, 1, 1);
        return 0;
    } catch (const Ezk& e) {
        // Inaccessible data is returned as a code alone, without a log entry or a new last error.
        // LoadDocFile differs in that it still records the last error.
        if (e.getErrorCode() != kCantAccessData) {
            const std::string text = FormatString("Failed to load system settings from %s(%s/%d)",
                                                  baseName.c_str(), e.getMessage().c_str(), e.getErrorCode());
            logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::LoadSystem", __LINE__, text.c_str());
            SetLastErrorNoThrow(e.getErrorCode(), text);
        }
        return e.getErrorCode();
    }
}

int32_t CDriver::SaveSystem(const std::string& baseName) {
    const std::string name = baseName + "_SYS";
    try {
        ListCall106ByName(system_, name, 1, 1);
        return 0;
    } catch (const Ezk& e) {
        const std::string text = FormatString("Failed to save system settings to %s(%s/%d)", name.c_str(),
                                              e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::SaveSystem", __LINE__, text.c_str());
        SetLastErrorNoThrow(e.getErrorCode(), text);
        return e.getErrorCode();
    }
}

int32_t CDriver::LoadDocFile(const std::string& fileName) {
    try {
        // The documentation file may hold choices of settings as handles of another driver object,
        // so the present ones are protected here as in LoadSettings.
        const SettingChoicesKept kept(SettingChoiceProperties());
        ListCall113ByName(invisibleList_, fileName, kDocFileFlags, 0);
        return 0;
    } catch (const Ezk& e) {
        const std::string text = FormatString("Failed to load doc file to %s(%s/%d)", fileName.c_str(),
                                              e.getMessage().c_str(), e.getErrorCode());
        if (e.getErrorCode() != kCantAccessData)
            logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::LoadDocFile", __LINE__, text.c_str());
        SetLastErrorNoThrow(e.getErrorCode(), text);
        return e.getErrorCode();
    }
}

int32_t CDriver::SaveDocFile(const std::string& fileName) {
    try {
        ListCall106ByName(invisibleList_, fileName, kDocFileFlags, 0);
        return 0;
    } catch (const Ezk& e) {
        const std::string text = FormatString("Failed to store doc file to %s(%s/%d)", fileName.c_str(),
                                              e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::SaveDocFile", __LINE__, text.c_str());
        SetLastErrorNoThrow(e.getErrorCode(), text);
        return e.getErrorCode();
    }
}

// ---- method handlers -------------------------------------------------------------------------

int32_t CDriver::DriverLoadSettings(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                    zkPropValue*) {
    if (const int32_t status = CheckSettingArguments(logWriter_, "zk::DriverLoadSettings", params, count))
        return status;
    // The arguments are name, flags and scope, in that order. A load asked for by the application
    // notifies the function objects, unlike the restore at opening.
    return LoadSettings(ArgText(params[1]), ArgInt(params[2]), ArgInt(params[3]), true);
}

int32_t CDriver::DriverSaveSettings(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                    zkPropValue*) {
    if (const int32_t status = CheckSettingArguments(logWriter_, "zk::DriverSaveSettings", params, count))
        return status;
    return SaveSettings(ArgText(params[1]), ArgInt(params[2]), ArgInt(params[3]));
}

int32_t CDriver::LoadSettingsFromDefault(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    // Uses the family name with user scope, the same place SaveSettingsToDefault writes to.
    return LoadSettings(ReadDeviceText(DeviceBase::kFamily), 1, 1, true);
}

int32_t CDriver::SaveSettingsToDefault(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    // The device's own setting would be found first at the next opening.
    const std::string serial = ReadDeviceText(DeviceBase::kSerial);
    zkPropLib::ProcessSettingFile(serial.c_str(), 1, 1, 1);
    // The hierarchy is held apart from the values, so it needs a removal of its own under the same
    // name and scope.
    SettingHierarchyProcessor(logWriter_).deleteHierarchy(serial, 1, 1);
    return SaveSettings(ReadDeviceText(DeviceBase::kFamily), 1, 1);
}

int32_t CDriver::SaveSystemToDefault(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    return SaveSystem(ReadDeviceText(DeviceBase::kFamily));
}

int32_t CDriver::LoadDocFile(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    // Arguments beyond the first are ignored here, whereas the settings handlers insist on an
    // exact count.
    if (!params || count <= 1)
        return kNoParameters;
    return LoadDocFile(ArgText(params[1]));
}

int32_t CDriver::SaveDocFile(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    if (!params || count <= 1)
        return kNoParameters;
    return SaveDocFile(ArgText(params[1]));
}

// ---- pass-throughs ---------------------------------------------------------------------------

int32_t CDriver::GetDefectivePixelMaxCount(uint32_t& count) {
    // Without a device function object the default limit is reported as a success, while reading
    // or writing the pixel data returns kNotAvailable.
    if (!deviceFuncObj_) {
        count = CDeviceFuncObj::kDefaultDefectivePixelMaxCount;
        return 0;
    }
    return deviceFuncObj_->GetDefectivePixelMaxCount(count);
}

int32_t CDriver::ReadDefectivePixelData(std::vector<int32_t>& x, std::vector<int32_t>& y) {
    return deviceFuncObj_ ? deviceFuncObj_->ReadDefectivePixelDataFromDevice(x, y)
                          : CDeviceFuncObj::kNotAvailable;
}

int32_t CDriver::WriteDefectivePixelData(const std::vector<int32_t>& x, const std::vector<int32_t>& y) {
    return deviceFuncObj_ ? deviceFuncObj_->WriteDataDefectivePixelToDevice(x, y)
                          : CDeviceFuncObj::kNotAvailable;
}

bool CDriver::IsDefectivePixelDataSupported() {
    return deviceFuncObj_ && deviceFuncObj_->IsDefectivePixelDataSupported();
}

bool CDriver::IsDefectivePixelCorrectionActive() {
    return deviceFuncObj_ && deviceFuncObj_->IsDefectivePixelCorrectionActive();
}

// Returns 0 when there is no device function object to ask.
int32_t CDriver::GetDeviceBayerSetting(uint32_t setting) const {
    return deviceFuncObj_ ? static_cast<int32_t>(deviceFuncObj_->GetRawFormat(setting)) : 0;
}

uint32_t CDriver::GetDeviceColorCorrectionMode() const {
    return deviceFuncObj_ ? deviceFuncObj_->GetColorCorrectionCode()
                          : CDeviceFuncObj::kDefaultColorCorrection;
}

void CDriver::SetStreamBufferSize(uint32_t stream, uint32_t size) {
    // A stream beyond the table is ignored without an error. Relaxed order is enough because each
    // size stands alone and no other data is published through it.
    if (stream < streamBufferSizes_.size())
        streamBufferSizes_[stream].store(size, std::memory_order_relaxed);
}

uint32_t CDriver::GetStreamBufferSize(uint32_t stream) const {
    // An unknown stream also gives 0, so the result does not tell it from a stored size of 0.
    return stream < streamBufferSizes_.size() ? streamBufferSizes_[stream].load(std::memory_order_relaxed)
                                              : 0;
}

} // namespace zk
