#include "driver/CameraFeatureSet.h"

#include "driver/DeviceFuncObj.h"

namespace zk {

CCameraFeatureSet::~CCameraFeatureSet() = default;

CCameraFeatureSet* AsCameraFeatureSet(CDeviceFuncObj* device) {
    return dynamic_cast<CCameraFeatureSet*>(device);
}

const CCameraFeatureSet* AsCameraFeatureSet(const CDeviceFuncObj* device) {
    return dynamic_cast<const CCameraFeatureSet*>(device);
}

} // namespace zk
