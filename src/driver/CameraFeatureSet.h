// What the driver object needs of a camera feature set: the device function
// objects of the "DeviceSpecific" interface layout (the maker's own camera
// lines) implement this interface beside their device function object class.
// The driver asks for it to decide whether it offers several settings, the
// request information entry 7 and the "IOSubSystem" recommended list, and
// hands the feature set the setting "Base" once that exists.
//
// The feature sets' request queues are zk::CQueue of zk::CRQItem (Queue.h,
// RQItem.h): the request head goes in the item's `first`, everything else is
// zero.
//
// Thread safety: OnBaseSettingCreated runs on the thread that opens the
// device, before the worker thread starts.
#pragma once

#include <cstdint>

namespace zk {

class CDeviceFuncObj;

class CCameraFeatureSet {
public:
    virtual ~CCameraFeatureSet();

    // The handle of the setting "Base" (its list in "Setting").
    virtual void OnBaseSettingCreated(uint32_t baseSetting) = 0;

protected:
    CCameraFeatureSet() = default;
    CCameraFeatureSet(const CCameraFeatureSet&) = default;
    CCameraFeatureSet& operator=(const CCameraFeatureSet&) = default;
};

// The camera feature set a device function object is, or null.
CCameraFeatureSet* AsCameraFeatureSet(CDeviceFuncObj* device);
const CCameraFeatureSet* AsCameraFeatureSet(const CDeviceFuncObj* device);

} // namespace zk
