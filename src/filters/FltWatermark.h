// Draws a cross-hair into the image in place: a vertical band over the full
// height and a horizontal band over the full width, by brightening (with
// wrap-around), inverting or overwriting the samples under it.
#pragma once

#include "filters/FltBase.h"

#include <cstdint>
#include <vector>

namespace zk {

class CFltWatermark : public CFltBase {
public:
    CFltWatermark();
    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return false; }

    // The first min(size, 4) values become channel colours 0 .. 3.
    void SetChannelColors(const std::vector<int32_t>& values);
    // Both bands over `channelCount` samples of each pixel, pixels
    // `pixelPitch` bytes apart.
    void DrawCrossHair(uint8_t* data, int x0, int y0, int width, int height, int linePitch, int channelCount,
                       int pixelPitch, int bitDepth) const;
    void DrawCrossHair(uint16_t* data, int x0, int y0, int width, int height, int linePitch, int channelCount,
                       int pixelPitch, int bitDepth) const;

    // Written by the owning step before each request.
    int32_t layout = 0;       // 0 cross-hair; anything else draws nothing
    int32_t positionMode = 0; // 0 centred, 1 user, else (0, 0)
    int32_t userX = 0;
    int32_t userY = 0;
    int32_t colorMode = 0; // 0 standard, 1 inverted, 2 user, else standard
    uint32_t channelColors[4] = {0, 0, 0, 0};
    int32_t thicknessMode = 0; // 0 one pixel, 1 user
    int32_t thickness = 1;

private:
    template <class T>
    void Draw(T* data, int x0, int y0, int width, int height, int linePitch, int channelCount, int pixelPitch,
              int bitDepth, int firstColour) const;
};

} // namespace zk
