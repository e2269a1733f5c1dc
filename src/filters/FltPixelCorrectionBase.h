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
#include <vector>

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

// A narrow working copy of a correction image (8- or 16-bit samples when
// every value fits), shared by the filters of one owner so that the pixel
// loops read fewer bytes. Every write of the correction image must be
// followed by Changed() before the next correction (the filters' own writes
// and GetCorrectionLayout() do it); a copy whose version, buffer or geometry
// differs from the image's is rebuilt before use. Guarded like the
// correction image itself.
class CCorrectionCopy {
public:
    void Changed() { ++version_; }
    uint64_t Version() const { return version_; }

    // Filled by the filters: what the copy was built from, and the copy.
    uint64_t builtVersion = ~uint64_t(0);
    const unsigned char* builtBuffer = nullptr;
    int builtWidth = -1;
    int builtHeight = -1;
    int64_t builtPitch = -1;
    // 1 or 2: bytes per sample; 0: the values do not fit, use the image.
    int sampleBytes = 0;
    int64_t pitch = 0;
    std::vector<unsigned char> data;

private:
    uint64_t version_ = 0;
};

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
    // Writable access counts as a change of the correction image.
    CImageLayout2D* GetCorrectionLayout() {
        CorrectionChanged();
        return correction_;
    }
    const CImageLayout2D* GetCorrectionLayout() const { return correction_; }

    // `copy` (owned by the owner of the correction image, may be shared by
    // several filters) lets the corrections use a narrow copy; without one
    // they read the 32-bit image. The owner calls copy->Changed() after each
    // write of the correction image it makes itself.
    void AttachCorrectionCopy(CCorrectionCopy* copy) { copy_ = copy; }
    void CorrectionChanged() {
        if (copy_)
            copy_->Changed();
    }

protected:
    // The narrow copy of the current correction image, rebuilt if stale;
    // nullptr without an attached copy or when the values do not fit
    // (signed samples: int8 or int16, else uint16).
    const CCorrectionCopy* CurrentCorrectionCopy();

    // The correction value at (line, column) of the correction image.
    uint32_t* CorrectionLine(int line) const;

    CImageLayout2D* correction_;
    uint32_t state_ = stOff;
    bool signedSamples_;
    CCorrectionCopy* copy_ = nullptr;
};

} // namespace zk
