// The device element of a device with a sensor: adds the camera auto control
// and the HDR features, and the hooks through which a camera class completes
// them.
#pragma once

#include "driver/DeviceFuncObj.h"

#include <cstdint>
#include <memory>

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
};

} // namespace zk
