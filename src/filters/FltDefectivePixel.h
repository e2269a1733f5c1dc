// Defective-pixel correction ("DefectivePixel"): finds hot, cold and leaky
// pixels in calibration images and replaces the listed pixels in every later
// image from their neighbours.
//
// The list belongs to the owner: two vectors of sensor coordinates (entry i
// of both is one pixel), the lock that guards them and the maximum count.
// Every change of the list, and the whole replacement, runs under the lock.
//
// The stored list (binary-data entry 0, behind the "DAED" prefix): a 16-byte
// header {bits per value (12), value count (2 x pixels), 12 reserved bytes},
// then the values x0, y0, x1, y1, ... packed at 12 bits into 32-bit words.
#pragma once

#include "filters/BitAlign.h"
#include "filters/FltBase.h"

#include <cstdint>
#include <vector>

namespace zk {

class CCriticalSection;
class LogMsgWriter;

// True when some index holds x in `xs` and y in `ys`.
bool IsPixelInList(int32_t x, int32_t y, const std::vector<int32_t>& xs, const std::vector<int32_t>& ys);
// Sorts the pairs by y, then x; empty lists or lists of different length stay.
void SortPixelList(std::vector<int32_t>& xs, std::vector<int32_t>& ys);

class CFltDefectivePixel : public CFltBase {
public:
    enum Mode : uint32_t {
        dpmOff = 0,
        dpm3x1Average = 1,
        dpm3x3Median = 2,
        dpmResetCalibrationData = 3,
        dpmCalibrateLeakyPixel = 4,
        dpmCalibrateColdPixel = 5,
        dpmCalibrateHotPixel = 6,
        dpmCalibrateHotAndColdPixel = 7,
        dpmReplaceDefectivePixelAfter3x3Filter = 8
    };

    CFltDefectivePixel(CCriticalSection* lock, std::vector<int32_t>* xs, std::vector<int32_t>* ys,
                       uint32_t* maximumCount);

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return false; }
    // In the replacing modes inactive while the list is empty.
    bool IsActive() const override;

    // False when the list is full (nothing added); true when the pixel is
    // listed already or was appended.
    bool AddPixel(int32_t x, int32_t y);
    // Adds the pixels of a stored block (a null block or one of 16 bytes or
    // less is ignored) and sorts the list. The list is never emptied here.
    void MergePixelBlock(const void* block, uint64_t size);
    // The stored block of a list. False, with an error logged and `block`
    // untouched, when a coordinate does not fit 12 bits (0..4095) or the
    // list is too long for the value count.
    static bool BuildPixelBlock(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys,
                                std::vector<unsigned char>& block, LogMsgWriter* log);
    void DetectDefectivePixels(CImageLayout2D* image, LogMsgWriter* log);

    uint32_t mode = dpmOff;
    uint8_t leakyLimit = 0;
    uint32_t deviation = 15;

private:
    void Replace(CImageLayout2D* image);

    CBitAlign bitAlign_;
    CCriticalSection* lock_;
    std::vector<int32_t>* xs_;
    std::vector<int32_t>* ys_;
    uint32_t* maximumCount_;
};

} // namespace zk
