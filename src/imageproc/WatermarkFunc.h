// The watermark step ("WatermarkGenerator"): draws a cross-hair into the
// image in place, through CFltWatermark, at the image's centre or at a
// user position, brightened, inverted or in user colours, one pixel or a
// user thickness wide.
//
// Thread safety: the handler runs on the thread that writes a property and
// touches only the store; Prepare reads the store and the request's own
// filter.
#pragma once

#include "filters/FltWatermark.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>

namespace zk {

class CImageProcFuncWatermark : public CImageProcFunc {
public:
    static constexpr uint16_t kPosition = 25;
    enum : uint16_t {
        kEnable = 0,
        kLayout = 1,
        kPositionMode = 2,
        kPositionUserX = 3,
        kPositionUserY = 4,
        kColorMode = 5,
        kColorUser = 6,
        kThicknessMode = 7,
        kThicknessUser = 8
    };

    using CData = CStepFilterData<CFltWatermark>;

    explicit CImageProcFuncWatermark(CDriver* driver);
    ~CImageProcFuncWatermark() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;

    // Visibility by enable and the three modes; logs a store failure and
    // returns 0.
    int32_t PropertyChanged(uint32_t component);

private:
    CFltWatermark& Filter(CProcHead* request);
};

} // namespace zk
