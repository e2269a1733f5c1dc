// Rotation by an arbitrary angle about the image's middle into a buffer as
// large as the rotated image's bounding box (nearest neighbour; uncovered
// pixels are 0 in every channel).
#pragma once

#include "filters/FltBase.h"

namespace zk {

class CFltRotate : public CFltBase {
public:
    CFltRotate();
    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return IsActive(); }

    // The size DoExecute gives an input of the layout's size at the current
    // angle, through the pointers that are not null.
    void GetOutputDimension(const CImageLayout2D* layout, int* width, int* height) const;
    // Releases each block that is not null and clears its pointer.
    static void FreeWarpBuffers(unsigned char*& spec, unsigned char*& buffer);

    // Degrees, counter-clockwise; written by the owning step.
    double angle = 0.0;

private:
    struct Geometry {
        double coeffs[2][3];
        int width;
        int height;
    };
    // The transform moved so that the bounding box starts at (0, 0), and
    // the box's size.
    static Geometry ComputeGeometry(int w, int h, double angle, const char* function);
};

} // namespace zk
