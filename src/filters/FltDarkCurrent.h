// Dark-current correction ("DarkCurrent"): the calibration average minus its
// mean dark level (per Bayer colour for Bayer data) is subtracted from every
// image, clamped to the pixel range. The correction values are signed; they
// are stored in binary-data entry 2.
#pragma once

#include "filters/FltPixelCorrectionBase.h"

#include <array>
#include <vector>

namespace zk {

class CFltDarkCurrent : public CFltPixelCorrectionBase {
public:
    explicit CFltDarkCurrent(CImageLayout2D* correction);

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return false; }
    void CalculateCorrectionImageBayer(const CorrectionAoi& aoi, LogMsgWriter* log, int parity,
                                       uint32_t valueRange) override;
    void CalculateCorrectionImageGrey(const CorrectionAoi& aoi, LogMsgWriter* log,
                                      uint32_t valueRange) override;
    CorrectionAoi GetCalibrationAoi() const override;
    void StoreCorrectionData(CDriverDataBlock& dataBlock, const void* block, uint64_t size) override;

    // The mean of the first `valueRange` bins of histogram `index` (0 grey,
    // 1 red, 2 green, 3 blue); 0 for an empty one.
    uint32_t GetHistogramMean(int index, uint32_t valueRange) const;

private:
    void PrepareHistogram(int index, uint32_t valueRange);

    std::array<std::vector<uint32_t>, 4> histograms_;
};

} // namespace zk
