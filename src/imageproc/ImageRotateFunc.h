// The rotation step ("Rotation"): rotates the image counter-clockwise by
// "RotationAngle" degrees into a buffer as large as the rotated image's
// bounding box, through CFltRotate.
//
// Thread safety: the handler runs on the thread that writes a property and
// touches only the store; Prepare and SetupRequestBuffer run on the thread
// that queues the request and use the request's own filter.
#pragma once

#include "filters/FltRotate.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>

namespace zk {

class CImageRotateFunc : public CImageProcFunc {
public:
    static constexpr uint16_t kPosition = 26;
    enum : uint16_t { kEnable = 0, kAngle = 1 };

    using CData = CStepFilterData<CFltRotate>;

    explicit CImageRotateFunc(CDriver* driver);
    ~CImageRotateFunc() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    // Gives the request's layout the bounding box of the rotated image.
    int32_t SetupRequestBuffer(CProcHead* request) override;
    CFuncObjData* CreateData() override;

    // Shows the angle while the rotation is on; logs a store failure and
    // returns 0.
    int32_t PropertyChanged(uint32_t component);

private:
    CFltRotate& Filter(CProcHead* request);
};

} // namespace zk
