// The driver object of a device of the GenTL enumerator.
//
// On top of the generic construction of zk::CDriver it opens the device in
// this order: registers itself with the device, lets the device read its
// description-file locations, creates the device function object by the
// device's interface layout and links the processing chain behind it, sets
// up the acquisition start and stop, builds "RecommendedListsForUIs", the
// default request, the base lists and the setting "Base", adds
// "MissingPacketsRecovered" to "Statistics", lets the device function object
// reach the base setting's "Camera" list, builds the request array, loads
// the system and the stored settings, starts the worker, marks the device
// "Present" and binds the system settings to their change handler.
//
// Interface layouts: 2 "GenICam" gives the GenICam device function object;
// 1 "DeviceSpecific" (deprecated for GenICam compliant devices) gives the S
// model line's camera feature set for family code 0x10002, the X model
// line's for 0x10003, 0x10005, 0x10006, 0x10007 and 0x10009, and the
// GenICam device function object for any other; every other layout fails
// with EInternalError "Unsupported interface layout" (-2124).
//
// Failure: a zk::Ezk from any step after the base construction runs Cleanup
// and passes on unchanged; a GenICam exception is logged and becomes an
// EInternalError (-2124) with its description. The base part then removes
// every list the driver built and releases the device.
//
// Thread safety: construction and destruction run on the host thread that
// opens and closes the device; the worker runs from the start of the worker
// thread until Cleanup. UpdateDeviceStatistics runs on the worker and on the
// thread that resets the statistics.
#pragma once

#include "driver/Driver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zk {

class CGenTLDeviceFunctions;
class CTorvaneDeviceFuncObjects;
class TorvaneDriverDevice;

class CTorvane : public CDriver {
public:
    // Device types that open without loading stored settings while their
    // firmware version begins with "0.".
    static constexpr uint32_t kFamilyNoAutoLoadWithEarlyFirmware = 0x20000;
    static constexpr uint16_t kStatisticsMissingPacketsRecovered = 16;

    // Opens `device` (which must outlive the object) with the device
    // function objects of `functions`.
    explicit CTorvane(DeviceBase* device);
    CTorvane(DeviceBase* device, const CTorvaneDeviceFuncObjects& functions);
    ~CTorvane() override;

    // Only a camera feature set offers settings derived from "Base".
    bool SupportsSettingHierarchy() const override;
    // Only a camera feature set offers several settings; otherwise throws
    // EFeatureNotAvailable (-2127).
    uint32_t CreateSettingBasedOn(uint32_t& out, const std::string& name,
                                  const std::string& parentName) override;
    // 3, 5, 6 and 8; 7 only with a camera feature set.
    bool IsRequestInfoSupported(uint16_t infoId) const override;
    CProcHead* CreateProcHead(uint32_t requestList) override;
    void RegisterAdditionalRequestInfo(uint32_t requestTemplate, RequestInfoMap& entries) override;
    void UpdateDeviceSystemSettings() override;
    // With a camera feature set "IOSubSystem" goes just before the first
    // "Info" (at the end without one).
    void AdjustRecommendedLists(std::vector<std::string>& names) override;
    // Reset: the device's stream statistics. Otherwise "LostImagesCount"
    // becomes the device's lost-buffer total, and the request's resends and
    // recovered packets are added to "RetransmitCount" and
    // "MissingPacketsRecovered".
    void UpdateDeviceStatistics(int32_t result, CProcHead* request, bool reset) override;

    uint32_t GetMissingPacketsRecoveredProperty() const { return missingPacketsRecovered_; }
    uint32_t GetRecommendedListsProperty() const { return recommendedLists_; }

    // Ends the worker and closes every chain element; a closing element's
    // zk::Ezk is logged and the others are still closed. The device forgets
    // this driver object. Safe to run more than once.
    void Cleanup() noexcept;

private:
    void Open(const CTorvaneDeviceFuncObjects& functions);
    CDeviceFuncObj* CreateDeviceFuncObj(const CTorvaneDeviceFuncObjects& functions);
    bool SetUpAcquisitionStartStop();
    void CreateMissingPacketsRecovered();
    void InitBaseSettingAccess();
    bool ShouldLoadStoredSettings() const;
    void BindSystemSettings(bool userStartStop);

    TorvaneDriverDevice* torvaneDevice_ = nullptr;
    // The GenTL functions of the device function object, found once it is
    // made (before the worker starts; the object lives until the base
    // part's clean-up), so that the per-request statistics need no cast.
    CGenTLDeviceFunctions* gentl_ = nullptr;
    uint32_t missingPacketsRecovered_ = 0xFFFFFFFFu;
    // The LostImagesCount value written last (-1: none since the last reset
    // of the statistics), so that an unchanged count is not written again.
    int32_t lostImagesWritten_ = -1;
    uint32_t recommendedLists_ = 0xFFFFFFFFu;
    bool cleanedUp_ = false;
};

} // namespace zk
