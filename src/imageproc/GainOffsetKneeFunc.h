// The host gain/offset step ("GainOffsetKnee"): a master offset for every
// channel and a gain and an offset per channel ("Channel-0" .. "Channel-3"),
// applied in place by CFltGainOffsetKnee behind the flat-field correction.
// While the step is off, its handler hides everything but the switch.
//
// Thread safety: Prepare reads the store and the request's own filter; the
// handler runs on the thread that writes "GainOffsetKneeEnable".
#pragma once

#include "filters/FltGainOffsetKnee.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>
#include <vector>

namespace zk {

class CImageProcFuncGainOffsetKnee : public CImageProcFunc {
public:
    static constexpr uint16_t kPosition = 6;
    // Positions in "GainOffsetKnee" and in each channel list.
    enum : uint16_t { kEnable = 0, kMasterOffset = 1, kChannels = 2 };
    enum : uint16_t { kGain = 0, kOffset = 1 };
    static constexpr int kChannelCount = 4;

    class CData : public CFuncObjData {
    public:
        explicit CData(CImageProcFuncGainOffsetKnee& step);
        ~CData() override;
        CFltGainOffsetKnee* filter;
        // The acceptable formats before this step's Prepare narrowed them
        // (kept so the list reuses its memory from request to request).
        std::vector<int32_t> previousFormats;
        // The switches its Prepare read, while the setting is unchanged.
        KeptSettings kept;
    };

    explicit CImageProcFuncGainOffsetKnee(CDriver* driver);
    ~CImageProcFuncGainOffsetKnee() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;

    // Hides or shows the step's settings by the switch; logs a store
    // failure and returns 0.
    int32_t PropertyChanged(uint32_t component);
};

} // namespace zk
