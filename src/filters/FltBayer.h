// The Bayer conversion filter ("BayerConversion"): a mono layout with a
// Bayer parity attribute in, a colour, luminance or four-plane image in a
// buffer of its own out. The demosaicing is done by the processing step's
// shared engine; each filter (one per setting) keeps its own white-balance
// values and hands them, its bit depth and its parity to the engine before
// every conversion whenever the engine holds another filter's.
//
// Thread safety: one request at a time on the step's processing thread.
#pragma once

#include "filters/FltBase.h"

#include <cstdint>
#include <vector>

namespace zk {

class BayerMosaicConversion;
class LogMsgWriter;

class CFltBayer : public CFltBase {
public:
    enum TBayerConversionMode {
        bcmLinearInterpolation = 0,
        bcmAdaptiveEdgeSensing = 1,
        bcmAuto = 2,
        bcmPackedInterpolation = 3,
        bcmLinearPacked = 4,
        bcmAdaptiveEdgeSensingPlus = 5,
        bcmAdaptiveHomogeneityDirected = 6,
    };
    enum TWBAoiMode { wbamCentered = 0, wbamFull = 1, wbamUseAoi = 2 };

    CFltBayer(BayerMosaicConversion* engine, std::vector<CImageLayout2D*>* scratchLayouts);

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    // False without a Bayer parity attribute (or with one outside 0 to 3).
    bool IsInputFormatSupported(const CImageLayout2D* layout) const override;
    bool NeedsOutputBuffer() const override { return IsActive(); }

    void SetWhiteBalance(uint32_t calibrationMode, double gainRed, double gainGreen, double gainBlue,
                         double offset, double totalGain);
    void GetGains(double* red, double* green, double* blue) const;
    void AdaptOutputFormatToInput(int inputFormat);
    void UpdateWhiteBalanceAoi();
    // Multiplies the mosaic in place by the engine's gains.
    void ApplyGain(CDriver* driver, CImageLayout2D& layout, int parity);

    // The step's fields.
    int rawToPlanes = 0;
    int algorithm = bcmLinearInterpolation;
    bool sharpeningChanged = true;
    double sharpeningGain = 10.0;
    int32_t sharpeningThreshold = 10;
    int wbAoiMode = wbamCentered;
    int wbAoiX = 0, wbAoiY = 0, wbAoiWidth = 0, wbAoiHeight = 0;
    double factorU = 1.0, factorV = 1.0;
    bool yuv = false;
    bool whiteBalanceResultReady = false;

    uint32_t GetCalibrationMode() const { return calibrationMode_; }
    double GetWhiteBalanceGain(int channel) const { return wbGain_[channel]; }

private:
    void SetNewGainOffset(const CImageLayout2D& input, LogMsgWriter* log);
    // Adaptive homogeneity-directed demosaicing into `output` (R,G,B from
    // the primitive, swapped to B,G,R) through the scratch layouts.
    void DemosaicAhd(CDriver* driver, CImageLayout2D& input, CImageLayout2D& output, int parity);
    CImageLayout2D& Scratch(size_t i);
    // Gives the engine this filter's gains, offset and bit depth when it
    // holds other values (another setting's filter ran in between).
    void SyncEngine(int bits);

    BayerMosaicConversion* engine_;
    std::vector<CImageLayout2D*>* scratchLayouts_;
    bool gainsChanged_ = false;
    int lastBitDepth_ = 8;
    double wbGain_[3] = {1.0, 1.0, 1.0};
    double wbOffset_ = 0.0;
    double totalGain_ = 1.0;
    uint32_t calibrationMode_ = 0;
    // What this filter last handed to the engine.
    bool applied_ = false;
    double appliedGain_[3] = {1.0, 1.0, 1.0};
    double appliedOffset_ = 0.0;
    int appliedBits_ = 8;
    // Stand-ins when the step hands no scratch layouts.
    CImageLayout2D ownScratch_[2] = {CImageLayout2D(ibpfMono8), CImageLayout2D(ibpfMono8)};
};

} // namespace zk
