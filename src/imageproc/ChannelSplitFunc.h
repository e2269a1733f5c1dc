// The channel split step ("ChannelSplit"): re-arranges the channels of a
// multi-channel image into one mono buffer (one below the other, side by
// side, or one channel alone), optionally deinterlaced, through
// CFltChannelSplit. The steps behind it see the mono format of the same
// depth.
//
// Thread safety: the handler runs on the thread that writes a property and
// touches only the store; Prepare reads the store and the request's own
// filter.
#pragma once

#include "filters/FltChannelSplit.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>

namespace zk {

class CImageProcFuncChannelSplit : public CImageProcFunc {
public:
    static constexpr uint16_t kPosition = 24;
    enum : uint16_t { kEnable = 0, kMode = 1, kChannelIndex = 2, kDeinterlace = 3 };

    using CData = CStepFilterData<CFltChannelSplit>;

    explicit CImageProcFuncChannelSplit(CDriver* driver);
    ~CImageProcFuncChannelSplit() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    // Gives the request's layout the mono format and the geometry the split
    // delivers, so a layout request shows what arrives.
    int32_t SetupRequestBuffer(CProcHead* request) override;
    CFuncObjData* CreateData() override;

    // Visibility of mode, channel index and deinterlacing; logs a store
    // failure and returns 0.
    int32_t PropertyChanged(uint32_t component);

private:
    CFltChannelSplit& Filter(CProcHead* request);
};

} // namespace zk
