// The colour twist: a 3 x 4 matrix (three colour weights and an offset per
// output colour) applied to RGB images in place.
//
// Colour indices are blue 0, green 1, red 2 whatever the memory order of the
// format; for BGR888Packed (red first in memory) the matrix is mirrored, so
// one matrix has the same effect on each colour in both byte orders. Mono
// images pass unchanged.
#pragma once

#include "filters/FltBase.h"

#include <cstdint>

namespace zk {

class CFltColorTwist : public CFltBase {
public:
    CFltColorTwist();
    ~CFltColorTwist() override = default;

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return false; }

    // M[i][j]: weight of input colour j for output colour i (j = 0 .. 2), and
    // the offset M[i][3]. Written by the owning step, read at the start of
    // every DoExecute; all zero at construction.
    double matrix[3][4];
};

// The rows of a rows x columns matrix over one contiguous block: rows[r]
// points at element r x columns. Null for 0 rows; the rows are null when
// columns is 0. The numbers are not initialised. The caller owns both
// arrays: delete[] rows[0], then delete[] rows.
double** AllocateMatrix(uint32_t rows, uint32_t columns);

} // namespace zk
