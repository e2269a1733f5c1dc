// The soft scaler step ("SoftScaler"): resizes the image on the host to
// "ImageWidth" x "ImageHeight", from the whole image or from "ScalerAoi",
// through CFltSoftScaler. Its properties stand directly in the setting's
// "ImageDestination" list, behind "PixelFormat".
//
// Thread safety: the handler runs on the thread that writes a property and
// touches only the store; Prepare and SetupRequestBuffer run on the thread
// that queues the request and use the request's own filter.
#pragma once

#include "filters/FltSoftScaler.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>

namespace zk {

class CSoftScalerFunc : public CImageProcFunc {
public:
    // In "ImageDestination".
    enum : uint16_t {
        kScalerMode = 1,
        kInterpolationMode = 2,
        kAoiEnable = 3,
        kAoi = 4,
        kImageWidth = 5,
        kImageHeight = 6
    };
    static constexpr int32_t kNoCallInformation = -2021;

    using CData = CStepFilterData<CFltSoftScaler>;

    explicit CSoftScalerFunc(CDriver* driver);
    ~CSoftScalerFunc() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    // Gives the request's layout the scaled size when the filter scales.
    int32_t SetupRequestBuffer(CProcHead* request) override;
    CFuncObjData* CreateData() override;

    // Visibility of the scaler's properties in the setting of `component`;
    // a store failure throws.
    void ScalerModeChanged(uint32_t component);

private:
    CFltSoftScaler& Filter(CProcHead* request);
};

} // namespace zk
