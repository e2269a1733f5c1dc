// The Bayer demosaicing engine shared by the Bayer filters of one
// processing step: its gain tables, sharpening table, bit depth, gains,
// offsets and parity, and the conversions that hand its state to the
// kernels. Conversions convert the common area of source and destination
// and check nothing; the filter validates sizes and formats.
//
// Thread safety: none. The filters of one step call it on the step's
// processing thread, one request at a time; the kernels' OpenMP teams only
// read its tables.
#pragma once

#include <cstdint>
#include <memory>

namespace zk {

class CImageLayout2D;

// A plain image descriptor.
struct TIMAGE {
    virtual ~TIMAGE() = default;
    uint8_t* data = nullptr;
    uint32_t linePitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t pixelPitch = 0;
    uint16_t bitsPerPixel = 0;
    uint16_t channelCount = 0;
};

// A descriptor of a layout's buffer, or of memory it owns when the layout
// has none (or when built by hand with Allocate).
class CImage : public TIMAGE {
public:
    CImage() = default;
    explicit CImage(const CImageLayout2D& layout);
    ~CImage() override;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    // Owned zeroed memory of linePitch x height bytes (at least one byte).
    void Allocate();

private:
    bool ownsData_ = false;
};

class BayerMosaicConversion {
public:
    BayerMosaicConversion();
    virtual ~BayerMosaicConversion();
    BayerMosaicConversion(const BayerMosaicConversion&) = delete;
    BayerMosaicConversion& operator=(const BayerMosaicConversion&) = delete;

    void SetBitDepth(int bits);
    void SetGainOffset(double gainRed, double offsetRed, double gainGreen, double offsetGreen,
                       double gainBlue, double offsetBlue, int bits);
    void GetGainOffset(double* gainRed, double* offsetRed, double* gainGreen, double* offsetGreen,
                       double* gainBlue, double* offsetBlue, int* bits) const;
    void SetBayerParity(uint32_t parity);
    uint32_t GetBayerParity() const;
    void SetSharpenParameters(int32_t threshold, double gain, int bits);
    void GetSharpenParameters(int32_t* threshold, double* gain) const;
    void SetYUVParameters(double factorU, double factorV);
    static bool HasSIMDSupport() { return false; }

    // The tables as the kernels see them (entry counts in `entries`).
    const uint16_t* GetGainTable(int channel, uint64_t* entries) const; // 0 red, 1 green, 2 blue
    const int32_t* GetSharpenTable(uint64_t* entries) const;

    // Means over columns x .. x + width - 1 and lines y .. y + height - 1 of
    // a B,G,R image (8-bit with 3 or 4 bytes per pixel, or three 16-bit
    // words); other layouts give 0. An AOI of no pixels gives 0 as well.
    static bool CalculateChannelMeans(const TIMAGE& image, uint32_t x, uint32_t y, uint32_t width,
                                      uint32_t height, uint32_t* meanRed, uint32_t* meanGreen,
                                      uint32_t* meanBlue);
    // Gains that bring every channel up to the brightest (a mean of 0
    // counts as 1).
    static void CalculateWhiteBalanceGains(const TIMAGE& image, uint32_t x, uint32_t y, uint32_t width,
                                           uint32_t height, double* gainRed, double* gainGreen,
                                           double* gainBlue);

    void LinearRGB888_8u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void LinearRGBx888_8u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void LinearRGB_16u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void LinearMono_8u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void LinearMono_16u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void PackedInterpolationRGB_8u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void PackedInterpolationRGB_16u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void PackedInterpolationPlanar_8u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void LinearPackedRGB_8u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void LinearPackedRGB_16u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void LinearPackedPlanar_8u(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    // Apply no gains: the filter applies them to the mosaic first.
    void EdgeSensingRGB(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void EdgeSensingPlusRGB(const TIMAGE& src, TIMAGE& dst, uint64_t reserved = 0);
    void SplitPlanes_8u(const TIMAGE& src, TIMAGE& dst);
    void SplitPlanes_16u(const TIMAGE& src, TIMAGE& dst);
    // Never selected (HasSIMDSupport is false): converts nothing.
    void ConvertToYUV422(const TIMAGE& src, TIMAGE& dst, bool yuv);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zk
