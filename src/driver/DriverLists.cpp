// Small lists and pulses of a driver object: the lists a generic user
// interface should offer, the digital I/O list of the camera feature sets,
// the change pulse of the setting template, and the dump of all requests.
#include "driver/Driver.h"
#include "driver/DriverRequestEngine.h"
#include "driver/PropertyValues.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

namespace zk {
namespace {

constexpr int32_t kGuru = 2;
constexpr uint16_t kTriggeredEntry = 10;

uint32_t At(uint32_t first, uint16_t position) {
    return (first & 0xFFFF0000u) | position;
}

// The entry at `position` of the list whose first entry is `first`, or the
// invalid handle when the slot is empty.
uint32_t ExistingEntry(uint32_t first, uint16_t position) {
    if (first == kInvalidHandle)
        return kInvalidHandle;
    const uint32_t h = At(first, position);
    return IsComponentValid(h) ? h : kInvalidHandle;
}

int32_t SetHold(uint32_t h, int32_t on) {
    zkPropValue value{};
    value.kind = ZKPROP_KIND_INT32;
    value.v.i32 = on;
    return zkPropLib::SetComponentAttribute(h, ZKPROP_ATTR_HOLD, &value, 1, ZKPROP_ACCESS_DRIVER);
}

} // namespace

uint32_t CDriver::CreateRecommendedListsForUIs(uint32_t& out) {
    CreateProperty(info_, out, "RecommendedListsForUIs", ZKPROP_KIND_TEXT, 65, 1, "", kInfoRecommendedLists);
    SetComponentDocString(out, "This property contains a list of categories that are recommended to be "
                               "accessible by a dynamically created user interface");
    SetComponentDisplayName(out, "Recommended Lists For User Interfaces");
    SetComponentVisibility(out, kGuru);
    std::vector<std::string> names = {"ImagingSubsystem/Setting", "ImagingSubsystem/ImageRequestCtrl", "Info",
                                      "Statistics", "System"};
    AdjustRecommendedLists(names);
    WriteStringArrayProperty(out, names, 0);
    return out;
}

uint32_t CDriver::CreateDigitalIOList(uint32_t& out, uint32_t parent) {
    if (parent == kInvalidHandle || !IsComponentValid(parent))
        throw EInvalidListID();
    uint32_t list = kInvalidHandle;
    CreateList(parent, list, "IOSubSystem", 0, 3, kIOSubSystem);
    try {
        SetComponentDisplayName(list, "Digital I/O");
        SetComponentDocString(list, "Digital I/O related features");
    } catch (...) {
        RemoveComponentIfExists(list);
        throw;
    }
    out = list;
    return out;
}

int32_t CDriver::TriggerListUpdate() {
    // A template, list or entry that is not there is no error: there is
    // nothing to notify then.
    if (settingTemplate_ == kInvalidHandle)
        return 0;
    const uint32_t settingFirst = GetFirstChild(settingTemplate_);
    if (settingFirst == kInvalidHandle || !IsComponentValid(settingFirst))
        return 0;
    const uint32_t imageProcessing = ExistingEntry(settingFirst, kSettingImageProcessing);
    if (imageProcessing == kInvalidHandle || GetComponentType(imageProcessing) != kComponentTypeList)
        return 0;
    const uint32_t entry = ExistingEntry(GetFirstChild(imageProcessing), kTriggeredEntry);
    if (entry == kInvalidHandle)
        return 0;
    // Releasing a hold calls the entry's changed methods once, even though
    // no value was written.
    SetHold(entry, 1);
    return SetHold(entry, 0);
}

void CDriver::DumpRequestsToLogFile() {
    // Under the free-list lock: a request array that shrinks meanwhile
    // would leave the walk with deleted heads.
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    for (const auto& request : engine_->requests)
        request->DumpToLogFile();
}

} // namespace zk
