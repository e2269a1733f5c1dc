// The polarised data extraction step ("PolarizedDataExtraction"):
// re-arranges or reduces the pixels of windows (2 x 2 groups of four
// polariser angles by default) into a single-channel image, through
// CFltPolarizedDataExtraction. The steps behind it see the mono format of
// the same depth.
//
// Thread safety: the handlers run on the thread that writes a property and
// touch only the store; Prepare reads the store and the request's own
// filter. The work layout is shared by the filters of all requests, which
// the chain executes one after the other.
#pragma once

#include "driver/ImageLayout.h"
#include "filters/FltPolarizedDataExtraction.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>

namespace zk {

class CImageProcFuncPolarizedDataExtraction : public CImageProcFunc {
public:
    static constexpr uint16_t kPosition = 7;
    enum : uint16_t {
        kEnable = 0,
        kMode = 1,
        kWindowWidth = 2,
        kWindowHeight = 3,
        kChannelIndex = 4,
        kInterpolationMode = 5,
        kLowerLimit = 6,
        kUpperLimit = 7
    };

    using CData = CStepFilterData<CFltPolarizedDataExtraction>;

    explicit CImageProcFuncPolarizedDataExtraction(CDriver* driver);
    ~CImageProcFuncPolarizedDataExtraction() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    void Close() override;
    CFuncObjData* CreateData() override;

    // Visibility by enable and mode; logs a store failure and returns 0.
    int32_t PropertyChanged(uint32_t component);
    // The channel index's maximum follows the window (and its value stays
    // inside it); logs a store failure and returns 0.
    int32_t WindowChanged(uint32_t component);

private:
    CFltPolarizedDataExtraction& Filter(CProcHead* request);

    CImageLayout2D workLayout_;
    uint32_t windowHandler_ = 0xFFFFFFFFu;
};

} // namespace zk
