// The software gain and exposure controller of a camera device element: the
// mean grey value of an area of interest, an incremental PID controller
// against the desired grey value, and the correction factor it yields.
//
//   output(k) = output(k-1) + q0 e(k) + q1 e(k-1) + q2 e(k-2),  e = set point - mean
//   factor    = set point / (set point - output)
//
// Thread safety: none of its own; the camera device element uses it under
// the lock that also guards its exposure and gain.
#pragma once

#include <cstdint>

namespace zk {

class CImageLayout2D;

class CAutoGain {
public:
    CAutoGain();
    virtual ~CAutoGain() = default;
    CAutoGain(const CAutoGain&) = delete;
    CAutoGain& operator=(const CAutoGain&) = delete;

    // Each setter recomputes the coefficients and clears the errors and
    // outputs when the value changes; an integral time of 0 and a sample
    // time of 0 or less are ignored.
    void SetProportionalGain(double kp);
    void SetIntegralTime(double ti);
    void SetDerivativeTime(double td);
    void SetSampleTime(double t);
    void SetSetPoint(double setPoint) { setPoint_ = setPoint; }
    void SetAOI(int32_t x, int32_t y, int32_t width, int32_t height);

    // Measures the mean over the AOI (clipped to the image first), runs one
    // controller step and returns the correction factor. 1.0, without a
    // step, for an AOI that is empty after clipping, a layout without data
    // and a format that is neither 1 nor 2 bytes per pixel nor packed 12-bit.
    double Calculate(const CImageLayout2D& layout);

    // The frame count before it is incremented.
    uint32_t CountFrame() { return frameCounter_++; }
    uint32_t GetFrameCounter() const { return frameCounter_; }

    double GetProportionalGain() const { return kp_; }
    double GetIntegralTime() const { return ti_; }
    double GetDerivativeTime() const { return td_; }
    double GetSampleTime() const { return t_; }
    double GetSetPoint() const { return setPoint_; }
    double GetQ0() const { return q0_; }
    double GetQ1() const { return q1_; }
    double GetQ2() const { return q2_; }
    double GetOutput() const { return output_; }
    int32_t GetLastMean() const { return lastMean_; }
    int32_t GetAoiX() const { return aoiX_; }
    int32_t GetAoiY() const { return aoiY_; }
    int32_t GetAoiWidth() const { return aoiWidth_; }
    int32_t GetAoiHeight() const { return aoiHeight_; }

private:
    void UpdateCoefficients();

    double e0_ = 0.0;
    double e1_ = 0.0;
    double e2_ = 0.0;
    double output_ = 0.0;
    double previousOutput_ = 0.0;
    double q0_ = 0.0;
    double q1_ = 0.0;
    double q2_ = 0.0;
    double t_ = 1.0;
    double kp_ = 0.0;
    double ti_ = 100.0;
    double td_ = 0.0;
    double setPoint_ = 0.0;
    int32_t aoiX_ = 0;
    int32_t aoiY_ = 0;
    int32_t aoiWidth_ = 0;
    int32_t aoiHeight_ = 0;
    int32_t lastMean_ = 0;
    uint32_t frameCounter_ = 0;
};

// The mean sample value of a w x h region whose first line starts at `data`
// with `pitch` bytes from line to line: 8-bit, 16-bit (machine order) and
// packed 12-bit samples. For the packed forms `data` is the line start and
// `x` the first pixel; a line holds `lineBytes` bytes of its own, and a
// half pixel beyond them reads as 0. Exposed for the benchmarks.
double MeanOfRegion8u(const unsigned char* data, int64_t pitch, int32_t w, int32_t h);
double MeanOfRegion16u(const unsigned char* data, int64_t pitch, int32_t w, int32_t h);
double MeanOfRegionMono12Packed(const unsigned char* data, int64_t pitch, int64_t lineBytes, int32_t x,
                                int32_t w, int32_t h, bool v2);

} // namespace zk
