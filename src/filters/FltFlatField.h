// Flat-field correction ("FlatField"): the calibration average becomes a gain
// image (fixed point, 1 << bit depth = 1.0) that brings every pixel to the
// mean of the calibration area (per Bayer colour for Bayer data). In state
// On every pixel of the correction area is multiplied by its gain, the gain
// image optionally read mirrored; mode 1 also normalises to the smallest
// gain of the last grey calibration. Gains are stored in binary-data entry 1.
#pragma once

#include "filters/FltPixelCorrectionBase.h"

namespace zk {

class CFltFlatField : public CFltPixelCorrectionBase {
public:
    enum AoiMode : uint32_t { amFull = 1, amUseAoi = 2 };

    explicit CFltFlatField(CImageLayout2D* correction);

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return false; }
    void CalculateCorrectionImageBayer(const CorrectionAoi& aoi, LogMsgWriter* log, int parity,
                                       uint32_t valueRange) override;
    void CalculateCorrectionImageGrey(const CorrectionAoi& aoi, LogMsgWriter* log,
                                      uint32_t valueRange) override;
    CorrectionAoi GetCalibrationAoi() const override;
    void StoreCorrectionData(CDriverDataBlock& dataBlock, const void* block, uint64_t size) override;

    uint64_t GetAoiMean(const CorrectionAoi& aoi) const;
    static CorrectionAoi IntersectAoi(const CorrectionAoi& a, const CorrectionAoi& b);

    // Mode 0 (p = pixel * gain >> b, limited to the range) and mode 1 (p
    // limited to the minimum gain, scaled to the range).
    static void ParallelCorrect8(const uint8_t* image, int imagePitch, const uint32_t* gain, int gainPitch,
                                 uint8_t* destination, int destinationPitch, int width, int height, int bits,
                                 bool reverseX, bool reverseY);
    static void ParallelCorrect16(const uint16_t* image, int imagePitch, const uint32_t* gain, int gainPitch,
                                  uint16_t* destination, int destinationPitch, int width, int height,
                                  int bits, bool reverseX, bool reverseY);
    static void ParallelCorrectMode1_8(const uint8_t* image, int imagePitch, const uint32_t* gain,
                                       int gainPitch, uint8_t* destination, int destinationPitch, int width,
                                       int height, int bits, uint32_t minimumGain, bool reverseX,
                                       bool reverseY);
    static void ParallelCorrectMode1_16(const uint16_t* image, int imagePitch, const uint32_t* gain,
                                        int gainPitch, uint16_t* destination, int destinationPitch, int width,
                                        int height, int bits, uint32_t minimumGain, bool reverseX,
                                        bool reverseY);

    uint32_t correctionMode = 0;
    bool reverseX = false;
    bool reverseY = false;
    // The owner's cell, shared by the filters of all its settings.
    uint32_t* minimumGain = nullptr;
    uint32_t correctionAoiMode = amFull;
    CorrectionAoi correctionAoi;
    uint32_t calibrationAoiMode = amFull;
    CorrectionAoi calibrationAoi;

private:
    void CorrectLineScan(CImageLayout2D* image, const CorrectionAoi& area, int dx);
};

} // namespace zk
