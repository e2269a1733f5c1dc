// The device element of a device with a sensor: adds the camera auto control
// and the HDR features, and the hooks through which a camera class completes
// them.
//
// Auto control: the camera class registers the features once in its camera
// list, configures the limits per setting and attaches its change handler
// (which calls UpdateAutoControlAOI). ReadAutoControlParameters copies a
// request's setting into the request's data when the request is prepared;
// RunAutoControl runs one controller step on the delivery thread and leaves
// the exposure and gain to apply in GetAutoControlExposure_us and
// GetAutoControlGain_dB.
//
// Thread safety: the controller, the AGC and AEC states, the exposure, the
// gain and the remaining correction are shared by the delivery thread and
// the change handlers and guarded by one lock, which is never held while the
// property store is called (the store's own lock may be held by a caller of
// a change handler).
#pragma once

#include "driver/DeviceFuncObj.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace zk {

class CAutoGain;

class CCameraDeviceFuncObj : public CDeviceFuncObj {
public:
    // The auto-control values of a request's setting.
    class CCameraDeviceData : public CDeviceFuncData {
    public:
        int32_t autoControlMode = -1;
        int32_t agc = -1;
        int32_t aec = -1;
        double desiredGreyValue = -1.0;
        uint32_t aoiMode = 0;
        uint32_t aoiX = 0;
        uint32_t aoiY = 0;
        uint32_t aoiWidth = 0;
        uint32_t aoiHeight = 0;
        double controllerGain = 0.5;
        double integralTime_ms = 850.0;
        double derivativeTime_ms = 0.0;
        uint32_t controllerDelay_images = 0;
        int32_t controllerSpeed = -1;
    };

    explicit CCameraDeviceFuncObj(CDriver* driver);
    ~CCameraDeviceFuncObj() override;

    // Called last when the auto-control parameters are registered, so that
    // the camera class adds its own modes.
    virtual void RegisterAutoControlModes(uint32_t autoControlMode, uint32_t autoGainControl,
                                          uint32_t autoExposeControl);
    // Called when the HDR features exist, before their change handler is attached.
    virtual void OnHDRFeaturesRegistered(uint32_t hdrControlList);
    // The device's own auto control, used instead of the software controller
    // while IsDeviceAutoControlMode is true.
    virtual void ConfigureDeviceAutoControl(uint32_t cameraListEntry, uint32_t gainProperty, bool& agcOn,
                                            uint32_t exposureProperty, bool& aecOn);
    // True when the AutoControlMode of the setting that `cameraListEntry`
    // belongs to (its list bits select the setting) is not 0 ("Standard",
    // the driver's software control).
    virtual bool IsDeviceAutoControlMode(uint32_t cameraListEntry);

    // The list of the default setting that holds the auto-control and HDR
    // elements, and the positions of the auto-control elements in it.
    uint32_t GetCameraList() const { return cameraList_; }
    void SetCameraList(uint32_t list) { cameraList_ = list; }
    void SetAutoControlIndexes(uint16_t parameters, uint16_t mode, uint16_t gain, uint16_t expose);
    CAutoGain* GetAutoGain() const { return autoGain_.get(); }

    // ---- camera auto control ----------------------------------------------------
    // Creates the auto-control features in the camera list: the list
    // "AutoControlParameters" at `listIndex` (with a copy of `aoiList` as
    // "Aoi", or of the driver's AOI template when `aoiList` is not valid),
    // "AutoControlMode", "AutoGainControl" and "AutoExposeControl" at their
    // indexes; then RegisterAutoControlModes. Throws EInvalidListID when a
    // list cannot be made (nothing of it is left).
    void RegisterAutoControlParameters(uint16_t listIndex, uint16_t autoControlModeIndex,
                                       uint16_t autoGainControlIndex, uint16_t autoExposeControlIndex,
                                       uint32_t aoiList);
    // Sets the four limits of the setting whose camera list is `cameraList`
    // from the gain and exposure properties (either may be invalid: its
    // limits count as missing).
    void ConfigureAutoControlParameters(uint32_t cameraList, uint32_t gainProperty,
                                        uint32_t exposureProperty);
    // Makes `method` the changed method of AutoControlMode, AutoGainControl,
    // AutoExposeControl, AoiMode and ControllerSpeed.
    void AttachAutoControlChangedHandler(uint32_t method);
    // The change handling: `handle` is a component of a setting's camera list
    // or of its AutoControlParameters list. Hands over the gain and exposure
    // when AGC or AEC is switched, reports whether each is on, and shows or
    // hides the parameters.
    void UpdateAutoControlAOI(uint32_t handle, uint32_t gainProperty, bool& agcOn, uint32_t exposureProperty,
                              bool& aecOn);
    // Copies the request's setting into its CCameraDeviceData; the desired
    // grey value is scaled to the channel bit depth of `pixelFormat`.
    int32_t ReadAutoControlParameters(CProcHead* request, int32_t pixelFormat);
    // One control step after a delivered image; `requestCount` is the number
    // of request objects of the driver.
    void RunAutoControl(CProcHead* request, int32_t requestCount);
    // The correction factor of the request's image (1.0 without layout or
    // data, 0.0 when the calculation failed).
    double GetAutoControllerValue(CProcHead* request);
    // What the software controller works with (the camera class applies
    // them to the device).
    int32_t GetAutoControlExposure_us() const;
    double GetAutoControlGain_dB() const;
    double GetRemainingCorrection() const;
    // Seeds the exposure and gain the controller starts from (a camera class
    // sets them from the device before the first image).
    void SetAutoControlValues(int32_t exposure_us, double gain_dB);

    // ---- HDR ---------------------------------------------------------------------
    // Builds "HDRControl" at `listIndex` of the camera list with up to
    // `kneePointMax` knee points and `presetCount` fixed presets ("User" with
    // flag bit 0), all guru; attaches OnHDRPropertyChanged. A failure is
    // logged and leaves no HDRControl list.
    void RegisterHDRFeatures(uint16_t listIndex, int32_t kneePointMax, int32_t presetCount, uint32_t flags);
    // Shows and hides the HDR elements of the changed property's HDRControl
    // list by HDREnable, HDRMode and HDRKneePointCount.
    int32_t OnHDRPropertyChanged(uint32_t handle);
    // The HDRControl list of the default setting (~0 without one).
    uint32_t GetHDRControlList() const { return hdrControlList_; }

    static int32_t HDRPropChangedStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                      zkPropValue* result) noexcept;

protected:
    uint32_t cameraList_ = 0;
    uint32_t autoControlModeProperty_ = 0;
    uint32_t autoGainControlProperty_ = 0;
    uint32_t autoExposeControlProperty_ = 0;
    uint32_t aoiModeProperty_ = 0;
    uint32_t controllerSpeedProperty_ = 0;
    uint16_t autoControlParametersIndex_ = 0;
    uint16_t autoControlModeIndex_ = 0;
    uint16_t autoGainControlIndex_ = 0;
    uint16_t autoExposeControlIndex_ = 0;
    std::unique_ptr<CAutoGain> autoGain_;
    double remainingCorrection_ = 1.0;
    uint32_t agcState_ = 0;
    double gain_dB_ = 1.0;
    uint32_t aecState_ = 0;
    int32_t exposure_us_ = 20000;
    uint32_t hdrControlList_ = 0xFFFFFFFFu;

private:
    // The first entry of the camera list of the request's setting (the
    // default setting's for a request without one).
    uint32_t CameraListOf(const CProcHead* request) const;
    // The first entry of the camera list that `handle` (in a camera list or
    // an AutoControlParameters list) belongs to.
    uint32_t CameraListOfComponent(uint32_t handle) const;
    double CalculateLocked(CProcHead* request, const CCameraDeviceData& data);

    // Guards autoGain_, the states, the exposure, the gain and the
    // remaining correction.
    mutable std::mutex autoControlLock_;
};

} // namespace zk
