// The HDR features of a camera device element: the "HDRControl" list and the
// visibility of its elements.
#include "driver/CameraDeviceFuncObj.h"
#include "driver/Driver.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

namespace zk {
namespace {

constexpr uint16_t kHDREnable = 0;
constexpr uint16_t kHDRMode = 1;
constexpr uint16_t kHDRKneePointCount = 2;
constexpr uint16_t kHDRKneePoints = 3;
constexpr int32_t kHDRModeUser = 100;
constexpr uint16_t kNextFree = 0xFFFF;
constexpr int32_t kGuru = 2;

uint32_t At(uint32_t h, uint16_t position) {
    return (h & 0xFFFF0000u) | position;
}

uint32_t NewInt(uint32_t list, const char* name, uint32_t flags, uint16_t index) {
    uint32_t h = kInvalidHandle;
    return CreateProperty(list, h, name, ZKPROP_KIND_INT32, flags, 1, "", index);
}

uint32_t NewList(uint32_t parent, const std::string& name, uint16_t index) {
    uint32_t h = kInvalidHandle;
    return CreateList(parent, h, name, 0, 3, index);
}

void SetHidden(uint32_t h, bool hidden) {
    ChangeComponentFlags(h, hidden ? 1 : 0, ZKPROP_FLAG_INVISIBLE);
}

void SetGuru(uint32_t* h, int32_t visibility) {
    SetComponentVisibility(*h, visibility);
}

} // namespace

int32_t CCameraDeviceFuncObj::HDRPropChangedStub(const zkPropCallContext* call, zkPropValue* params,
                                                 int32_t count, zkPropValue* result) noexcept {
    return ObjectHandlerCallEx(&CCameraDeviceFuncObj::OnHDRPropertyChanged, call, params, count, result);
}

void CCameraDeviceFuncObj::RegisterHDRFeatures(uint16_t listIndex, int32_t kneePointMax, int32_t presetCount,
                                               uint32_t flags) {
    uint32_t hdr = kInvalidHandle;
    try {
        hdr = NewList(cameraList_, "HDRControl", listIndex);
        const uint32_t enable = NewInt(hdr, "HDREnable", 7, kHDREnable);
        AddTranslationEntry(enable, "Off", 0);
        AddTranslationEntry(enable, "On", 1);
        WriteIntProperty(enable, 0);
        SetComponentRepresentation(enable, 3);

        const uint32_t mode = NewInt(hdr, "HDRMode", 7, kHDRMode);
        for (int32_t i = 0; i < presetCount; ++i)
            AddTranslationEntry(mode, FormatString("Fixed%d", i), i);
        if ((flags & 1u) != 0)
            AddTranslationEntry(mode, "User", kHDRModeUser);
        WriteIntProperty(mode, 0);

        const bool withKnees = kneePointMax > 0;
        const uint32_t count = NewInt(hdr, "HDRKneePointCount", withKnees ? 7 : 5, kHDRKneePointCount);
        WriteIntProperty(count, withKnees ? kneePointMax : 0, ZKPROP_INDEX_MAX);
        WriteIntProperty(count, withKnees ? 1 : 0, ZKPROP_INDEX_MIN);
        WriteIntProperty(count, withKnees ? 1 : 0);
        if (withKnees) {
            const uint32_t knees = NewList(hdr, "HDRKneePoints", kHDRKneePoints);
            for (int32_t i = 0; i < kneePointMax; ++i) {
                const uint32_t knee = NewList(knees, FormatString("HDRKneePoint-%d", i), kNextFree);
                NewInt(knee, "HDRExposure_ppm", 7, 0);
                NewInt(knee, "HDRControlVoltage_mV", 7, 1);
            }
        }
        ForEachComponentInTree(hdr, &SetGuru, kGuru);
        hdrControlList_ = hdr;
        OnHDRFeaturesRegistered(hdr);

        zkPropValue instance{};
        instance.kind = ZKPROP_KIND_POINTER;
        instance.v.p = this;
        uint32_t method = kInvalidHandle;
        CreateMethodInList(GetDriver()->GetCallbacksList(), method, "CameraDeviceHDRPropChangedStub@ii",
                           &CCameraDeviceFuncObj::HDRPropChangedStub, instance, 1, 1, kNextFree);
        for (const uint32_t h : {enable, mode, count})
            ApplyComponentOperation3(h, method, 0);
        OnHDRPropertyChanged(enable);
    } catch (const Ezk& e) {
        if (LogMsgWriter* log = GetLogWriter())
            log->writeError("%s: Failed to setup HDR related features. Exception handled: %s(%d)\n",
                            "zk::CCameraDeviceFuncObj::RegisterHDRFeatures", e.getMessage().c_str(),
                            e.getErrorCode());
        RemoveComponentIfValid(hdr);
        hdrControlList_ = kInvalidHandle;
    }
}

int32_t CCameraDeviceFuncObj::OnHDRPropertyChanged(uint32_t handle) {
    const bool enabled = ReadIntProperty(At(handle, kHDREnable)) == 1;
    const int32_t mode = ReadIntProperty(At(handle, kHDRMode));
    const uint32_t count = At(handle, kHDRKneePointCount);
    const int32_t kneeCount = ReadIntProperty(count);
    const bool withKnees = kneeCount > 0;
    const uint32_t knees = At(handle, kHDRKneePoints);

    bool allHidden = true;
    if (!enabled) {
        SetHidden(At(handle, kHDRMode), true);
        SetHidden(count, true);
    } else {
        SetHidden(At(handle, kHDRMode), false);
        allHidden = mode != kHDRModeUser;
        SetHidden(count, allHidden);
    }
    if (!withKnees || !IsComponentValid(knees))
        return 0;
    SetHidden(knees, allHidden);
    const int32_t maximum = ReadIntProperty(count, ZKPROP_INDEX_MAX);
    int32_t i = 0;
    for (uint32_t knee = GetFirstChild(knees);
         i < maximum && knee != kInvalidHandle && IsComponentValid(knee); knee = GetNextSibling(knee), ++i) {
        const bool hidden = allHidden || i + 1 > kneeCount;
        SetHidden(knee, hidden);
        const uint32_t first = GetFirstChild(knee);
        SetHidden(At(first, 0), hidden);
        SetHidden(At(first, 1), hidden);
    }
    return 0;
}

} // namespace zk
