// Reorganises or reduces mono images made of small repeating windows (above
// all the 2 x 2 groups of polariser sensors): sub-images stacked, side by
// side or as blocks, one position, the minimum or a limited mean per window,
// one position interpolated to full size, or the angle and degree of
// polarisation per 2 x 2 group, alone or as a pseudo-colour image.
#pragma once

#include "filters/FltBase.h"

#include <cstdint>

namespace zk {

class CFltPolarizedDataExtraction : public CFltBase {
public:
    struct Settings {
        uint32_t mode = 0;              // 0 Vertical .. 8 PseudoColorRepresentation
        uint32_t interpolationMode = 0; // 0 off, 1 linear (modes 0 - 2)
        int32_t windowWidth = 2;
        int32_t windowHeight = 2;
        int32_t channelX = 0;
        int32_t channelY = 0;
        uint32_t lowerLimit = 0;
        uint32_t upperLimit = 0xFFFFFFFFu;
    };
    enum Mode : uint32_t {
        kVertical,
        kHorizontal,
        kExtractSingle,
        kMinimumValue,
        kMeanValue,
        k2By2,
        kAngleOfPolarization,
        kDegreeOfPolarization,
        kPseudoColorRepresentation
    };

    // `scratchLayout`: the owning step's layout for the pseudo-colour
    // intermediate (not owned).
    explicit CFltPolarizedDataExtraction(CImageLayout2D* scratchLayout);
    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return IsActive(); }

    // Written by the owning step before each request.
    Settings settings;

private:
    template <class T>
    void Rearrange(CDriver* driver, CImageLayout2D* input, CImageLayout2D* output, int ew, int eh);
    // A full-size image of position (px, py) of the 2 x 2 mosaic; at least
    // 2 x 2 pixels.
    template <class T>
    static void InterpolateChannel(const CImageLayout2D* input, T* destination, int destinationPitch, int px,
                                   int py);

    CImageLayout2D* scratch_;
};

} // namespace zk
