// A camera device element for the auto-control and HDR tests: it builds a
// "Camera" list in the setting "Base" with "Gain_dB" and "Expose_us", the
// auto-control features and their change handler, as a camera feature set
// does, and renders images whose mean grey follows its exposure x gain, so
// that the software controller runs in a closed loop.
#pragma once

#include "DriverTestSupport.h"
#include "driver/CameraDeviceFuncObj.h"
#include "driver/ImageLayout.h"
#include "driver/ProcHead.h"

#include <memory>

namespace drivertest {

class TestCamera : public zk::CCameraDeviceFuncObj {
public:
    // Positions in "Camera", as the camera feature sets use them.
    static constexpr uint16_t kAutoControlMode = 2;
    static constexpr uint16_t kAutoExposeControl = 3;
    static constexpr uint16_t kAutoGainControl = 4;
    static constexpr uint16_t kAutoControlParameters = 5;
    static constexpr uint16_t kGain = 6;
    static constexpr uint16_t kExpose = 12;
    static constexpr uint16_t kHDRControl = 22;

    explicit TestCamera(zk::CDriver* driver)
        : CCameraDeviceFuncObj(driver) {}

    int32_t Execute(zk::CProcHead*) override { return 0; }
    CFuncObjData* CreateData() override { return new CCameraDeviceData(); }
    uint32_t GetRawFormat(uint32_t) override { return zk::ibpfMono8; }
    void OnHDRFeaturesRegistered(uint32_t list) override {
        hdrRegistered = list;
        if (failHDRCompletion)
            throw zk::EInvalidListID();
    }

    // Builds "Camera" in the base setting with gain (0 to 24 dB) and exposure
    // (10 to 1000000 us, now `exposure_us`), the auto-control features with
    // the limits they give, and the change handler.
    void Build(int32_t exposure_us = 2000);

    Handle Camera() const { return camera_; }
    Handle Entry(uint16_t i) const { return Child(camera_, i); }
    Handle Parameters() const { return Entry(kAutoControlParameters); }
    Handle Parameter(uint16_t i) const { return Child(Parameters(), i); }
    Handle Gain() const { return Entry(kGain); }
    Handle Expose() const { return Entry(kExpose); }
    // What the change handler reported last.
    bool agcOn = false;
    bool aecOn = false;
    int handlerCalls = 0;
    uint32_t hdrRegistered = 0;
    bool failHDRCompletion = false; // OnHDRFeaturesRegistered throws

    int32_t OnAutoControlChanged(uint32_t handle);

private:
    Handle camera_ = 0;
};

// A test driver with a TestCamera and one request, whose layout the
// closed loop fills.
class CameraRig {
public:
    // `log`: the device's log writer (null: the library's).
    explicit CameraRig(int32_t exposure_us = 2000, zk::LogMsgWriter* log = nullptr);
    ~CameraRig();

    TestCamera& Camera() { return *camera_; }
    TestDriver& Driver() { return *driver_; }
    zk::CProcHead& Request() { return *request_; }
    zk::CImageLayout2D& Layout() { return layout_; }

    // Gives the request an image of the format whose pixels are `grey` (held
    // to the format's range) in a 2x2 checker of +-`spread`, so the mean is
    // `grey` while the pixels differ.
    void Render(int format, int width, int height, double grey, int spread = 0);
    // The scene: grey = brightness x exposure x 10^(gain / 20), at most 255.
    double SceneGrey(double brightness) const;
    // One image of the closed loop: render the scene at the controller's
    // exposure and gain, read the setting, run the control step. Returns the
    // mean grey of the image.
    double Step(double brightness, int32_t requestCount = 1);

private:
    DeviceOptions Options(zk::LogMsgWriter* log);

    TestDevice device_;
    TestCamera* camera_ = nullptr;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
    zk::CImageLayout2D layout_{zk::ibpfMono8};
};

} // namespace drivertest
