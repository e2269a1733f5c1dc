// The gain/offset filter ("GainOffsetKnee"): in place, a master offset for
// every channel, then a gain per channel, then an offset per channel, each
// clipped at the channel's largest value. Offsets are percent of the value
// range, gains factors with a resolution of 1/16. Raw Bayer data gets one
// gain and offset per colour position; the Bayer filter applies its white
// balance through ApplyGain_T_C4_Bayer_2Channels.
//
// Thread safety: one request at a time; the line blocks of each routine run
// on the OpenMP team and write disjoint lines.
#pragma once

#include "filters/FltBase.h"

#include <cstdint>

namespace zk {

class CFltGainOffsetKnee : public CFltBase {
public:
    CFltGainOffsetKnee();

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return false; }

    void SetGains(double g0, double g1, double g2, double g3);
    void SetOffsets(double master, double o0, double o1, double o2, double o3);

    // In-place gains of Bayer data: red, green of the red lines, blue,
    // green of the blue lines. 1-byte and 2-byte samples; failures raise
    // EImageProcessing.
    static void ApplyGain_T_C4_Bayer_2Channels(CImageLayout2D& layout, int parity, const double gains[4]);
    static void ApplyGain_T_C4_Bayer_2Channels_16u(CImageLayout2D& layout, int parity, const double gains[4]);

private:
    void Process(CImageLayout2D& layout);

    double gains_[4] = {1.0, 1.0, 1.0, 1.0};
    double masterOffset_ = 0.0;
    double offsets_[4] = {0.0, 0.0, 0.0, 0.0};
};

} // namespace zk
