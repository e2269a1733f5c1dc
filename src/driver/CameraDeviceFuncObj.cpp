#include "driver/CameraDeviceFuncObj.h"

#include "driver/AutoGain.h"
#include "foundation/PropertyAccess.h"

namespace zk {

CCameraDeviceFuncObj::CCameraDeviceFuncObj(CDriver* driver)
    : CDeviceFuncObj(driver)
    , autoGain_(std::make_unique<CAutoGain>()) {}

CCameraDeviceFuncObj::~CCameraDeviceFuncObj() {
    autoGain_.reset();
}

void CCameraDeviceFuncObj::RegisterAutoControlModes(uint32_t, uint32_t, uint32_t) {}

void CCameraDeviceFuncObj::OnHDRFeaturesRegistered(uint32_t) {}

void CCameraDeviceFuncObj::ConfigureDeviceAutoControl(uint32_t, uint32_t, bool&, uint32_t, bool&) {}

bool CCameraDeviceFuncObj::IsDeviceAutoControlMode(uint32_t cameraListEntry) {
    const uint32_t mode = (cameraListEntry & 0xFFFF0000u) | autoControlModeIndex_;
    return ReadIntProperty(mode) != 0;
}

void CCameraDeviceFuncObj::SetAutoControlIndexes(uint16_t parameters, uint16_t mode, uint16_t gain,
                                                 uint16_t expose) {
    autoControlParametersIndex_ = parameters;
    autoControlModeIndex_ = mode;
    autoGainControlIndex_ = gain;
    autoExposeControlIndex_ = expose;
}

} // namespace zk
