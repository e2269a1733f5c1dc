// The common base of the calibration-based pixel corrections (dark current,
// flat field).
//
// The owner sets the state before every request. While calibrating, each
// image is added into 32-bit sums held in the owner's correction layout;
// FinishCalibration averages them, lets the derived class turn the average
// into its correction image and stores that as a "DAED" block (correction
// header, then 16-bit samples) in the derived class's binary-data entry.
//
// Layout attributes used: 0 Bayer parity, 1 and 2 the image's X and Y offset
// on the sensor, 5 line scan (1: every image line uses the same correction
// line, two alternating ones for Bayer data). An absent attribute reads 0.
//
// Thread safety: one thread drives the filter; the pixel loops run on the
// OpenMP team, one line per thread.
#pragma once

#include "filters/FltBase.h"

#include <cstdint>
#include <string>

namespace zk {

class CDriverDataBlock;
class LogMsgWriter;

// A rectangle in pixels.
struct CorrectionAoi {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

constexpr int kAttributeBayerParity = 0;
constexpr int kAttributeOffsetX = 1;
constexpr int kAttributeOffsetY = 2;
constexpr int kAttributeLineScan = 5;

class CFltPixelCorrectionBase : public CFltBase {
public:
    enum State : uint32_t {
        stOff = 0,
        stOn = 1,
        stCalibrate = 2,
        stTransmitCorrectionData = 3,
        stCalibrateLast = 4,
        stCalibrateFirst = 5
    };

    // `correction` belongs to the owner and outlives the filter.
    // `signedSamples`: the correction values are signed (stored samples are
    // saturated to int16, else to uint16).
    CFltPixelCorrectionBase(CImageLayout2D* correction, const std::string& name, bool signedSamples);

    // States other than On: calibrate, transmit or nothing; the image is
    // passed on (unchanged unless transmitting).
    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;

    virtual void CalculateCorrectionImageBayer(const CorrectionAoi& aoi, LogMsgWriter* log, int parity,
                                               uint32_t valueRange) = 0;
    virtual void CalculateCorrectionImageGrey(const CorrectionAoi& aoi, LogMsgWriter* log,
                                              uint32_t valueRange) = 0;
    virtual CorrectionAoi GetCalibrationAoi() const = 0;
    virtual void StoreCorrectionData(CDriverDataBlock& dataBlock, const void* block, uint64_t size) = 0;

    void SumCorrectionData(CImageLayout2D* image, CDriver* driver, bool clear);
    // Count 0 is logged and leaves the sums as they are.
    void AverageCorrectionLayout(LogMsgWriter* log, uint32_t count);
    void FinishCalibration(CDriver* driver, CImageLayout2D* image, uint32_t count);
    // Throws EImageProcessing unless the image lies inside the correction
    // image (line-scan images: horizontally, with enough correction lines).
    void CheckSrcLayoutIntersection(CImageLayout2D* image);
    void CopyCorrectionImage(CDriver* driver, CImageLayout2D* image);
    void PrepareCorrectionLayout(CImageLayout2D* image, CDriver* driver);

    static int GetLineScanMode(const CImageLayout2D* layout);
    static int GetCorrectionLine(const CImageLayout2D* image, int line);
    static int Attribute(const CImageLayout2D* layout, int key);

    uint32_t GetState() const { return state_; }
    void SetState(uint32_t state) { state_ = state; }
    CImageLayout2D* GetCorrectionLayout() const { return correction_; }

protected:
    // The correction value at (line, column) of the correction image.
    uint32_t* CorrectionLine(int line) const;

    CImageLayout2D* correction_;
    uint32_t state_ = stOff;
    bool signedSamples_;
};

} // namespace zk
