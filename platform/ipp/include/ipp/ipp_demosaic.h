// Adaptive homogeneity-directed demosaicing of a Bayer mosaic into packed
// R,G,B. Kept apart from ipp.h: it is the one primitive of the Bayer
// filter's own.
//
// For every pixel two candidates are formed, one with green interpolated
// along the line and one along the column (the Hamilton-Adams rule), red
// and blue from colour differences to each candidate's green. The
// candidate whose neighbours along the cross differ least from it in
// luminance and chroma (within the smaller of the two directions' local
// ranges) is taken; a tie averages both. Every raw sample stays in its own
// channel. Borders read mirrored samples. The work buffer is checked but
// not needed: each call keeps its own few rows of greens and candidates
// (each computed once per pixel), so calls on separate areas may run in
// parallel.
#pragma once

#include "ipp/ipp.h"


// The 2 x 2 pattern at the top-left of the area.
enum IppiBayerGrid { ippiBayerBGGR = 0, ippiBayerRGGB = 1, ippiBayerGBRG = 2, ippiBayerGRBG = 3 };

// srcRoi lies within srcSize (pixels); the destination holds
// srcRoi.width x srcRoi.height pixels. Status: -8 a null pointer, -6 a ROI
// below 1 or outside the source, -16 a step below one line, -5 a grid
// outside 0 to 3.
IppStatus ippiDemosaicAHD_8u_C1C3R(const Ipp8u* pSrc, IppiRect srcRoi, IppiSize srcSize, int srcStep,
                                   Ipp8u* pDst, int dstStep, IppiBayerGrid grid, Ipp8u* pBuffer,
                                   int bufferStep);
IppStatus ippiDemosaicAHD_16u_C1C3R(const Ipp16u* pSrc, IppiRect srcRoi, IppiSize srcSize, int srcStep,
                                    Ipp16u* pDst, int dstStep, IppiBayerGrid grid, Ipp16u* pBuffer,
                                    int bufferStep);
