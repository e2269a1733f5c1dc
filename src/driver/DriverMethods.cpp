// The driver object's method entries, and the handlers of the request
// controls, settings and area-of-interest lists.
#include "driver/Driver.h"
#include "driver/DriverMethodEntries.h"
#include "driver/ProcHead.h"
#include "driver/TreeUtilities.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

namespace zk {

// ---- entries ------------------------------------------------------------------------

#define ZK_ENTRY_FULL(Name, Member)                                                                          \
    int32_t Name(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {           \
        return ObjectHandlerCall(&CDriver::Member, c, p, n, r);                                              \
    }
#define ZK_ENTRY_VALUE(Name, Member)                                                                         \
    int32_t Name(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {           \
        return ObjectHandlerCallEx(&CDriver::Member, c, p, n, r);                                            \
    }

// The virtual handler runs as the object's own (derived) operation.
ZK_ENTRY_VALUE(DriverAOIPropChangedStub, DriverAOIPropChanged)
ZK_ENTRY_VALUE(DriverRequestControlPropChangedStub, DriverRequestControlPropChanged)
ZK_ENTRY_FULL(DriverUpdateSystemSettingsStub, UpdateSystemSettings)
ZK_ENTRY_VALUE(MemoryInitFeatureChangedStub, MemoryInitFeatureChanged)
ZK_ENTRY_FULL(MemoryInitPatternLoadStub, MemoryInitPatternLoad)
ZK_ENTRY_FULL(DriverCreateRequestControlStub, DriverCreateRequestControl)
ZK_ENTRY_FULL(DriverCreateSettingStub, DriverCreateSetting)
ZK_ENTRY_FULL(GetInstanceStub, GetInstance)
ZK_ENTRY_VALUE(ImageRequestConfigureStub, ImageRequestConfigure)
ZK_ENTRY_VALUE(ImageRequestResultQueueElementCountStub, ImageRequestResultQueueElementCount)
ZK_ENTRY_FULL(ImageRequestResetStub, ImageRequestReset)
ZK_ENTRY_VALUE(ImageRequestSingleStub, ImageRequestSingle)
ZK_ENTRY_VALUE(ImageRequestUnlockStub, ImageRequestUnlock)
ZK_ENTRY_FULL(ImageRequestWaitForStub, ImageRequestWaitFor)
ZK_ENTRY_FULL(LoadDocFileStub, LoadDocFile)
ZK_ENTRY_FULL(DriverLoadSettingsStub, DriverLoadSettings)
ZK_ENTRY_FULL(LoadSettingsFromDefaultStub, LoadSettingsFromDefault)
ZK_ENTRY_FULL(SaveDocFileStub, SaveDocFile)
ZK_ENTRY_FULL(DriverSaveSettingsStub, DriverSaveSettings)
ZK_ENTRY_FULL(SaveSettingsToDefaultStub, SaveSettingsToDefault)
ZK_ENTRY_FULL(SaveSystemToDefaultStub, SaveSystemToDefault)
ZK_ENTRY_FULL(ResetStatisticsStub, ResetStatistics)
ZK_ENTRY_FULL(AcquisitionStartStub, AcquisitionStart)
ZK_ENTRY_FULL(AcquisitionStopStub, AcquisitionStop)

#undef ZK_ENTRY_FULL
#undef ZK_ENTRY_VALUE

namespace {

constexpr int32_t kMissingParameter = -2112;

uint32_t At(uint32_t h, uint16_t position) {
    return (h & 0xFFFF0000u) | position;
}

void SetLastErrorNoThrow(int32_t code, const std::string& text) noexcept {
    zkPropLib::SetLastError(code, text.c_str());
}

} // namespace

int32_t CDriver::GetInstance(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue* result) {
    result->kind = ZKPROP_KIND_POINTER;
    result->v.p = this;
    return 0;
}

// ---- request controls and settings ------------------------------------------------------

uint32_t CDriver::CreateRequestControlFrom(uint32_t& out, const std::string& name,
                                           const std::string& source) {
    uint32_t from = requestCtrlTemplate_;
    if (!source.empty())
        GetComponentHandleByName(requestCtrlList_, from, source);
    return CopyListIntoParent(requestCtrlList_, out, from, name, 0xFFFF);
}

uint32_t CDriver::CreateSettingBasedOn(uint32_t& out, const std::string& name,
                                       const std::string& parentName) {
    uint32_t source = settingTemplate_;
    if (!parentName.empty())
        GetComponentHandleByName(settingList_, source, parentName);
    CreateDerivedList(settingList_, out, source, name, 0xFFFF);
    try {
        if (!parentName.empty())
            WriteStringProperty(At(GetFirstChild(out), 0), parentName);
        AddSettingChoice(name, static_cast<int32_t>(out));
    } catch (const Ezk&) {
        // A setting that cannot be named is no setting: nothing stays behind.
        RemoveComponentIfExists(out);
        RemoveSettingChoice(name);
        out = kInvalidHandle;
        throw;
    }
    return out;
}

void CDriver::AddSettingChoice(const std::string& name, int32_t value) {
    CProcHead::ForgetSettingLayouts();
    // Request controls and requests are copies of their templates, so the
    // ones that exist already get the choice too; otherwise a setting made
    // after them (the base setting among them) could not be named there.
    auto addToRequest = [&](uint32_t request) {
        const uint32_t info = GetListEntryHandle(GetListID(request), CProcHead::kInfo);
        if (info != kInvalidHandle)
            AddTranslationEntry(At(GetFirstChild(info), CProcHead::kSettingUsed), name, value);
    };
    AddTranslationEntry(requestCtrlSetting_, name, value);
    addToRequest(requestTemplate_);
    for (const uint32_t list : {requestCtrlList_, requests_}) {
        if (list == kInvalidHandle)
            continue;
        for (uint32_t h = GetFirstChild(list); h != kInvalidHandle && IsComponentValid(h);
             h = GetNextSibling(h)) {
            if (list == requestCtrlList_)
                AddTranslationEntry(At(GetFirstChild(h), kCtrlSetting), name, value);
            else
                addToRequest(h);
        }
    }
}

namespace {

// Steps 2 to 6 of the two creation methods; `create` makes the component.
template <typename Create>
int32_t CreateByName(LogMsgWriter* log, const char* function, const char* sourceMissing, zkPropValue* params,
                     int32_t count, Create&& create) {
    const char* name = count > 1 ? params[1].v.s : nullptr;
    const char* source = count > 2 ? params[2].v.s : nullptr;
    if (!name || !source) {
        const std::string text =
            FormatString("At least one input parameter is invalid(unassigned): %p %p",
                         static_cast<const void*>(name), static_cast<const void*>(source));
        log->writeError("%s(%d): %s.\n", function, __LINE__, text.c_str());
        SetLastErrorNoThrow(kMissingParameter, text);
        return kMissingParameter;
    }
    if (*source == '\0') {
        log->writeError("%s(%d): %s.\n", function, __LINE__, sourceMissing);
        SetLastErrorNoThrow(kMissingParameter, sourceMissing);
        return kMissingParameter;
    }
    try {
        const uint32_t h = create(std::string(name), std::string(source));
        if (count > 3) {
            params[3].kind = ZKPROP_KIND_HANDLE;
            params[3].v.i64 = 0;
            params[3].v.h = h;
        }
        return 0;
    } catch (const Ezk& e) {
        log->writeError("%s(%d): %s.\n", function, __LINE__, e.getMessage().c_str());
        SetLastErrorNoThrow(e.getErrorCode(), e.getMessage());
        return e.getErrorCode();
    }
}

} // namespace

int32_t CDriver::DriverCreateRequestControl(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                            zkPropValue*) {
    return CreateByName(logWriter_, "zk::DriverCreateRequestControl",
                        "The name of the source request control must be specified", params, count,
                        [this](const std::string& name, const std::string& source) {
                            uint32_t h = kInvalidHandle;
                            return CreateRequestControlFrom(h, name, source);
                        });
}

int32_t CDriver::DriverCreateSetting(const zkPropCallContext*, zkPropValue* params, int32_t count,
                                     zkPropValue*) {
    return CreateByName(logWriter_, "zk::DriverCreateSetting",
                        "The name of the source setting must be specified", params, count,
                        [this](const std::string& name, const std::string& source) {
                            uint32_t h = kInvalidHandle;
                            return CreateSettingBasedOn(h, name, source);
                        });
}

int32_t CDriver::DriverRequestControlPropChanged(uint32_t handle) {
    try {
        const int32_t mode = ReadIntProperty(At(handle, kCtrlMode));
        // Visibility of Setting, ResultQueue and RequestToUse by Mode.
        bool shown[3];
        switch (mode) {
        case 0: // Manual
        case 3: // Trial
            shown[0] = shown[1] = shown[2] = true;
            break;
        case 1: // Live
        case 2: // Counting
            shown[0] = shown[1] = shown[2] = false;
            break;
        case 4: // UpdateBufferLayout
            shown[0] = true;
            shown[1] = shown[2] = false;
            break;
        default:
            return 0;
        }
        const uint16_t entries[3] = {kCtrlSetting, kCtrlResultQueue, kCtrlRequestToUse};
        for (int i = 0; i < 3; ++i)
            ChangeComponentFlags(GetListEntryHandle(handle, entries[i]), shown[i] ? 0 : 1,
                                 ZKPROP_FLAG_INVISIBLE);
        return 0;
    } catch (const Ezk& e) {
        logWriter_->writeWarning("%s(%d): %s.\n", "zk::CDriver::DriverRequestControlPropChanged", __LINE__,
                                 e.getMessage().c_str());
        SetLastErrorNoThrow(e.getErrorCode(), e.getMessage());
        return e.getErrorCode();
    }
}

int32_t CDriver::DriverAOIPropChanged(uint32_t aoiList) {
    try {
        const uint32_t first = GetFirstChild(aoiList);
        int32_t v[4];
        for (uint16_t i = 0; i < 4; ++i)
            v[i] = ReadIntProperty(GetListEntryHandle(first, i));
        SetComponentAttribute25(aoiList, FormatString("X:%d Y:%d W:%d H:%d", v[0], v[1], v[2], v[3]));
        return 0;
    } catch (const Ezk& e) {
        logWriter_->writeWarning("%s(%d): %s.\n", "zk::CDriver::DriverAOIPropChanged", __LINE__,
                                 e.getMessage().c_str());
        SetLastErrorNoThrow(e.getErrorCode(), e.getMessage());
        return e.getErrorCode();
    }
}

} // namespace zk
