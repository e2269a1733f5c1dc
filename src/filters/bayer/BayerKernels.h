// The Bayer demosaicing kernels of the mosaic engine: plain functions over
// pointers, pitches (bytes) and sizes that check nothing and report
// nothing. The caller passes areas of at least 2 x 2 samples.
//
// Bayer parity (the colour of the top-left sample): 0 green on a red line,
// 1 red, 2 blue, 3 green on a blue line. The phase of sample (x, y) is
// parity ^ (y odd ? 2 : 0) ^ (x odd ? 1 : 0) with the same numbering.
// Colour outputs hold blue, green, red in channels 0, 1, 2.
#pragma once

#include <cstdint>

namespace zk {

#if defined(ZK_SANITIZER_THREAD)
// ThreadSanitizer does not see the synchronisation inside libgomp; the
// sanitizer build runs the kernels' lines on the calling thread.
inline constexpr bool kBayerParallel = false;
#else
inline constexpr bool kBayerParallel = true;
#endif

// Bilinear interpolation; borders mirror through the centre pixel.
// pixelStep is 3 or 4 bytes (the fourth byte is left alone).
void BayerLinear_8u(int parity, int width, int height, const uint8_t* src, int srcPitch, uint8_t* dst,
                    int dstPitch, int pixelStep);
// pixelStep counts 16-bit words (3).
void BayerLinear_16u(int parity, int width, int height, const uint16_t* src, int srcPitch, uint16_t* dst,
                     int dstPitch, int pixelStep);

// As above, each channel then looked up in its own gain table. The tables
// hold maxSample + 1 entries; samples above maxSample are read as
// maxSample, so data with bits above the tables' depth never indexes past
// them.
void BayerLinearLUT_8u(int parity, const uint16_t* lutRed, const uint16_t* lutGreen, const uint16_t* lutBlue,
                       int width, int height, const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                       int pixelStep, uint32_t maxSample = 255);
void BayerLinearLUT_16u(int parity, const uint16_t* lutRed, const uint16_t* lutGreen, const uint16_t* lutBlue,
                        int width, int height, const uint16_t* src, int srcPitch, uint16_t* dst, int dstPitch,
                        int pixelStep, uint32_t maxSample = 65535);

// Luminance (wR*R + wG*G + wB*B) >> 5 with w = trunc(g * {0.299, 0.587,
// 0.114} * 32), clamped at 2^bitsPerPixel - 1.
void BayerLinearToMono_8u(int parity, float gainRed, float gainGreen, float gainBlue, int width, int height,
                          const uint8_t* src, int bitsPerPixel, int srcPitch, uint8_t* dst, int dstPitch);
void BayerLinearToMono_16u(int parity, float gainRed, float gainGreen, float gainBlue, int width, int height,
                           const uint16_t* src, int bitsPerPixel, int srcPitch, uint16_t* dst, int dstPitch);

// The raw samples rearranged into four quadrants: red top left, blue top
// right, green of the red lines bottom left, green of the blue lines
// bottom right. Runs on the calling thread.
void BayerSplitPlanes_8u(int parity, int width, int height, const uint8_t* src, int srcPitch, uint8_t* dst,
                         int dstPitch);
void BayerSplitPlanes_16u(int parity, int width, int height, const uint16_t* src, int srcPitch, uint16_t* dst,
                          int dstPitch);

// Packed interpolation: one colour per 2 x 2 cell, the pixels between cell
// centres averaged; H / 2 output lines of W pixels. Gains are fixed point
// with 5 fractional bits (g32), results clamped at max. Pixel steps in
// bytes. The last columns of a line repeat the last cell's colour.
void BayerPacked_8u(int parity, int width, int firstRow, int height, const uint8_t* src, int srcPitch,
                    uint8_t* dst, int dstPitch, int pixelStep);
void BayerPackedGain_8u(int parity, int width, int firstRow, int height, int32_t gainRed32,
                        int32_t gainGreen32, int32_t gainBlue32, const uint8_t* src, int srcPitch,
                        uint8_t* dst, int dstPitch, uint32_t max, int pixelStep);
void BayerPacked_16u(int parity, int width, int firstRow, int height, const uint16_t* src, int srcPitch,
                     uint16_t* dst, int dstPitch, int pixelStep);
void BayerPackedGain_16u(int parity, int width, int firstRow, int height, int32_t gainRed32,
                         int32_t gainGreen32, int32_t gainBlue32, const uint16_t* src, int srcPitch,
                         uint16_t* dst, int dstPitch, uint32_t max, int pixelStep);
// Planes red, green, blue at dst, dst + planeSize, dst + 2 planeSize.
void BayerPackedGainPlanar_8u(int parity, int width, int firstRow, int height, int32_t gainRed32,
                              int32_t gainGreen32, int32_t gainBlue32, const uint8_t* src, int srcPitch,
                              uint8_t* dst, int dstPitch, uint32_t max, int planeSize);

// Linear packed: output line j from source lines 2j and 2j + 1 (line 2j - 1
// only at the border columns); H / 2 output lines of W pixels.
void BayerLinearPacked_8u(int parity, int width, int height, const uint8_t* src, int srcPitch, uint8_t* dst,
                          int dstPitch, int pixelStep);
void BayerLinearPackedGain_8u(int parity, float gainRed, float gainGreen, float gainBlue, int width,
                              int height, const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                              int bits, int pixelStep);
void BayerLinearPacked_16u(int parity, int width, int height, const uint16_t* src, int srcPitch,
                           uint16_t* dst, int dstPitch, int pixelStep);
void BayerLinearPackedGain_16u(int parity, float gainRed, float gainGreen, float gainBlue, int width,
                               int height, const uint16_t* src, int srcPitch, uint16_t* dst, int dstPitch,
                               int bits, int pixelStep);
void BayerLinearPackedGainPlanar_8u(int parity, float gainRed, float gainGreen, float gainBlue, int width,
                                    int height, const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                                    int bits);

// Edge sensing: a two-pixel frame by bilinear means of the neighbours
// inside the image, green inside it by the edge-sensing rule (or, Plus,
// the gradient-corrected rule), red and blue from colour differences to
// green, and (Plus, when sharpenOn) a sharpening term from the engine's
// table (2^(bits+1) entries). The channel pointers address samples of the
// source's size; the pixel step is in bytes. Needs at least 5 x 5 samples.
void BayerEdgeSensing(const void* src, int srcPitch, int bits, int parity, void* dstRed, void* dstGreen,
                      void* dstBlue, int dstPitch, int pixelStep, int width, int height, uint64_t reserved,
                      int maxBlocks);
void BayerEdgeSensingPlus(const void* src, int srcPitch, int bits, int parity, void* dstRed, void* dstGreen,
                          void* dstBlue, int dstPitch, int pixelStep, const int32_t* sharpenTable,
                          bool sharpenOn, int width, int height, uint64_t reserved, int maxBlocks);

} // namespace zk
