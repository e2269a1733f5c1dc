/*
 * Closes the loop around the automatic gain and exposure control without a real camera. TestCamera
 * publishes the gain and exposure settings, and CameraRig renders a grey picture whose level
 * follows from them. Each Step renders, reads the control's parameters and runs the control, whose
 * changes show in the next picture.
 */
#include "TestCamera.h"

#include "driver/Buffer.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "propstore/PropClient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace drivertest {
namespace {

namespace prop = zk::prop;

// The store calls a plain function; the object it forwards to is the `this` that Build gives to
// CreateMethod.
int32_t AutoControlChangedStub(const zkPropCallContext* c, zkPropValue* p, int32_t n,
                               zkPropValue* r) noexcept {
    return zk::ObjectHandlerCallEx(&TestCamera::OnAutoControlChanged, c, p, n, r);
}

} // namespace

void TestCamera::Build(int32_t exposure_us) {
    camera_ = prop::CreateList(GetDriver()->GetBaseSetting(), "Camera");
    SetCameraList(camera_);
    const Handle gain = prop::CreateProperty(camera_, "Gain_dB", ZKPROP_KIND_DOUBLE, 7, 1, "", kGain);
    // The limits and the step are written before the value, here 0 to 24 dB in steps of 0.1.
    prop::WriteDouble(gain, 24.0, ZKPROP_INDEX_MAX);
    prop::WriteDouble(gain, 0.0, ZKPROP_INDEX_MIN);
    prop::WriteDouble(gain, 0.1, ZKPROP_INDEX_STEP);
    prop::WriteDouble(gain, 0.0);
    const Handle expose = prop::CreateProperty(camera_, "Expose_us", ZKPROP_KIND_INT32, 7, 1, "", kExpose);
    prop::WriteInt(expose, 1000000, ZKPROP_INDEX_MAX);
    prop::WriteInt(expose, 10, ZKPROP_INDEX_MIN);
    prop::WriteInt(expose, 1, ZKPROP_INDEX_STEP);
    prop::WriteInt(expose, exposure_us);
    RegisterAutoControlParameters(kAutoControlParameters, kAutoControlMode, kAutoGainControl,
                                  kAutoExposeControl, prop::kInvalid);
    ConfigureAutoControlParameters(camera_, gain, expose);
    const Handle method = prop::CreateMethod(camera_, "AutoControlChanged@ii", &AutoControlChangedStub, this);
    AttachAutoControlChangedHandler(method);
}

int32_t TestCamera::OnAutoControlChanged(uint32_t handle) {
    ++handlerCalls;
    UpdateAutoControlAOI(handle, Gain(), agcOn, Expose(), aecOn);
    return 0;
}

DeviceOptions CameraRig::Options(zk::LogMsgWriter* log) {
    DeviceOptions options;
    options.log = log;
    return options;
}

CameraRig::CameraRig(int32_t exposure_us, zk::LogMsgWriter* log)
    : device_(Options(log)) {
    DriverOptions options;
    options.device = [this](zk::CDriver* driver) {
        camera_ = new TestCamera(driver);
        return camera_;
    };
    driver_ = std::make_unique<TestDriver>(device_, options);
    // Build needs the setting "Base", which TestDriver creates only after it has made the device
    // element, so it cannot run in the factory above.
    camera_->Build(exposure_us);
    request_ = driver_->AddRequest(0);
    layout_.AttachBuffer(new zk::CPoolBuffer(64));
}

CameraRig::~CameraRig() {
    // The layout is detached before the request goes, and the request goes before the driver that
    // made it.
    request_->SetImageLayout(nullptr);
    request_.reset();
    driver_.reset();
}

void CameraRig::Render(int format, int width, int height, double grey, int spread) {
    layout_.Allocate(format, width, height);
    unsigned char* d = layout_.GetBufferPointer();
    const int pitch = layout_.GetLinePitch(0);
    const int maximum = format == zk::ibpfMono16 ? 65535 : 255;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sign = ((x + y) & 1) ? 1 : -1;
            // Neighbouring pixels lie above and below the grey level: grey 100 with spread 8 gives
            // 92 and 108, mean 100. Clamping would shift that mean.
            const int v = std::clamp(static_cast<int>(std::lround(grey)) + sign * spread, 0, maximum);
            if (format == zk::ibpfMono16) {
                const uint16_t w = static_cast<uint16_t>(v);
                std::memcpy(d + y * pitch + 2 * x, &w, 2);
            } else {
                d[y * pitch + x] = static_cast<unsigned char>(v);
            }
        }
    }
    request_->SetImageLayout(&layout_);
}

double CameraRig::SceneGrey(double brightness) const {
    // Gain acts as an amplitude factor, so 20 dB is tenfold: brightness 0.01 at 1000 µs gives 10
    // at 0 dB and 100 at 20 dB. The cap at 255 imitates a saturated pixel.
    const double grey = brightness * camera_->GetAutoControlExposure_us() *
                        std::pow(10.0, camera_->GetAutoControlGain_dB() / 20.0);
    return std::min(grey, 255.0);
}

double CameraRig::Step(double brightness, int32_t requestCount) {
    const double grey = std::round(SceneGrey(brightness));
    // The spread is used only from 8 to 247, where both values stay within 0 to 255 and the mean
    // stays exact; outside that the picture is flat.
    Render(zk::ibpfMono8, 64, 48, grey, grey >= 8 && grey <= 247 ? 8 : 0);
    camera_->ReadAutoControlParameters(request_.get(), zk::ibpfMono8);
    camera_->RunAutoControl(request_.get(), requestCount);
    // This is the level before the control acted; its effect appears in the next call.
    return grey;
}

} // namespace drivertest
