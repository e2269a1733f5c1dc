// The pixel-format conversion filter ("FormatConvert"): converts an image of
// any of the driver's formats into the output format its step asks for.
//
// Pairs that differ only in byte or channel order, in bit depth within one
// family or in the plane count of planar RGB are converted in the input's
// own buffer (NeedsOutputBuffer says so); every other pair gets an output
// buffer for the request. DoExecute dispatches on the source format: the
// 8-bit RGB, planar, mono and packed 10-bit BGR sources are converted by the
// tables in FltFormatConvert.cpp, the others by the source handlers
// (FltFormatConvertHandlers*.cpp). The pixel routines live one family per
// file (FltFormatConvert<Family>.cpp) and work on whole layouts over the
// region size set at the start of every conversion.
//
// Thread safety: one request at a time, on the thread that processes
// requests; the intermediate layouts are shared by every filter of a step
// under that rule. Routines split lines over the OpenMP team.
#pragma once

#include "filters/FltBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zk {

class BufferInstallationScope;

class CFltFormatConvert : public CFltBase {
public:
    // `intermediates` is the step's vector of two scratch layouts (i0 and
    // i1), not owned; it must outlive the filter.
    explicit CFltFormatConvert(std::vector<CImageLayout2D*>* intermediates);
    ~CFltFormatConvert() override;

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override;

    int GetSourceFormat() const { return sourceFormat_; }
    void SetSourceFormat(int format) { sourceFormat_ = format; }

    // The in-place rules for a pair (what NeedsOutputBuffer decides for the
    // source format field and the output format of an active filter).
    static bool PairNeedsOutputBuffer(int source, int destination);

    // Always throws EImageProcessing: "Cannot convert 'S' to 'D' in line N"
    // under `function`.
    [[noreturn]] static void RaiseCannotConvert(const char* function, int line, int source, int destination);

    // ---- pixel routines ----------------------------------------------------------------
    // Mono depth (FltFormatConvertMonoRGB.cpp).
    void Mono8ToMono16(CImageLayout2D& s, CImageLayout2D& d, int width, int height, unsigned shift);
    void Mono16ToMono8(CImageLayout2D& s, CImageLayout2D& d, int width, int height, unsigned shift);
    void Mono16ToMono16(CImageLayout2D& l, int width, int height, int shift, int newFormat);
    void Mono32ToMono16(CImageLayout2D& s, CImageLayout2D& d, int width, int height, int shift);
    // Mono to colour.
    void Mono16ToRGB16Packed(CImageLayout2D& s, CImageLayout2D& d);
    void Mono8ToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d);
    void Mono8ToRGBx888Packed(CImageLayout2D& s, CImageLayout2D& d);
    void Mono8ToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d);
    // RGB reordering.
    void RGB888PackedToBGR888Packed(CImageLayout2D& l);
    void RGB888PackedToRGBx888Packed(CImageLayout2D& s, CImageLayout2D& d);
    void RGBx888PackedToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d);
    void RGB888PackedToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d);
    void RGBx888PackedToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d);
    void RGBx888PlanarToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d);
    void RGBx888PlanarToBGR888Packed(CImageLayout2D& s, CImageLayout2D& d);
    void RGBx888PlanarToRGBx888Packed(CImageLayout2D& s, CImageLayout2D& d);
    void CopyPlanes(CImageLayout2D& s, CImageLayout2D& d);
    // RGB to mono; `order` makes the swapped source red, green, blue.
    void RGBPackedToMonoNoAlpha(CImageLayout2D& s, CImageLayout2D& d, CDriver* driver, const int order[3]);
    void RGBx888PackedToMono8(CImageLayout2D& s, CImageLayout2D& d);

    // BGR888Packed (red, green, blue bytes) sources (FltFormatConvertBGR888.cpp).
    void BGR888PackedToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d);
    void BGR888PackedToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d);
    void BGR888PackedToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d);
    void BGR888PackedToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d);
    // RGB888Packed (blue, green, red bytes) to YUV444Packed, or with `uyv`
    // to YUV444_UYVPacked, in one pass; the source stays as it came.
    void RGB888PackedToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, bool uyv);

    // Packed bit layouts (FltFormatConvertPacked.cpp).
    using PixelWriter = void (*)(unsigned char* data, std::int64_t n, std::uint16_t value);
    using PixelPacker = void (CFltFormatConvert::*)(CImageLayout2D& s, CImageLayout2D& d, int width,
                                                    int height);
    using Unpacker = void (CFltFormatConvert::*)(CImageLayout2D& s, CImageLayout2D& d, int width, int height);
    using LumaExtractor = void (CFltFormatConvert::*)(CImageLayout2D& s, CImageLayout2D& d);
    static void WriteMono12Packed_V1Pixel(unsigned char* data, std::int64_t n, std::uint16_t value);
    static void WriteMono12Packed_V2Pixel(unsigned char* data, std::int64_t n, std::uint16_t value);
    void Mono12ToMono12Packed(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                              PixelWriter writer);
    void PackMono12Packed_V1(CImageLayout2D& s, CImageLayout2D& d, int width, int height);
    void PackMono12Packed_V2(CImageLayout2D& s, CImageLayout2D& d, int width, int height);
    void UnpackMono12Packed_V1ToMono12(CImageLayout2D& s, CImageLayout2D& d, int width, int height);
    void UnpackMono12Packed_V2ToMono12(CImageLayout2D& s, CImageLayout2D& d, int width, int height);
    void Mono8ToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void Mono16ToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void RGB16ToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void BGR101010Packed_V2ToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void BGR888PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void RGB888PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void RGBx888PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void RGBx888PlanarToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void YUV422PlanarToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void YUVPackedToMono12Packed(CDriver* driver, CImageLayout2D& s, LumaExtractor luma, PixelPacker packer);
    void YUV422_10PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, PixelPacker packer);
    void YUV444PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, const int m[3], PixelPacker packer);
    void YUV444_10PackedToMono12Packed(CDriver* driver, CImageLayout2D& s, const int m[3],
                                       PixelPacker packer);
    void PackToBGR101010Packed_V2(CImageLayout2D& s, CImageLayout2D& d, int width, int height, const int m[3],
                                  int k);
    void PackToBGR101010Packed_V2_FromMono8(CImageLayout2D& s, CImageLayout2D& d, int width, int height);
    void PackToBGR101010Packed_V2_FromRGB888(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                                             const int m[3], int k);
    void UnpackBGR101010Packed_V2(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                                  const int m[3]);
    void UnpackBGR101010Packed_V2_ToRGB888(CImageLayout2D& s, CImageLayout2D& d, int width, int height,
                                           const int m[3]);

    // YUV layout moves (FltFormatConvertYUV.cpp).
    void PrepareUVMonoBuffer(std::uint64_t size, bool fill, CImageLayout2D& layout);
    void Mono8ToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d);
    void Mono8ToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d);
    void Mono8ToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, const int m[3], int width, int height);
    void Mono16ToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, const int m[3], int width, int height);
    void Mono16ToYUV444Packed_8u(CDriver* driver, CImageLayout2D& s, const int m[3]);
    void MonoToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d, int flag);
    void Mono8ToYUV411_UYYVYY_Packed(CImageLayout2D& s, CImageLayout2D& d);
    void YUV422PackedToMono(CImageLayout2D& s, CImageLayout2D& d);
    void YUV444PackedToMono_8u(CImageLayout2D& s, CImageLayout2D& d, int p);
    void YUV444PackedToMono_16u(CImageLayout2D& s, CImageLayout2D& d, int p);
    void YUV411_UYYVYY_PackedToMono(CImageLayout2D& s, CImageLayout2D& d);
    void YUV422PackedToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d);
    void YUV422PlanarToYUV422Packed_8u(CImageLayout2D& s, CImageLayout2D& d, int flag);
    void YUV422PlanarToYUV422Packed_16u(CImageLayout2D& s, CImageLayout2D& d, int flag);
    void YUV422PackedToYUV444Packed_8u(CImageLayout2D& s, CImageLayout2D& d, int flag, const int m[3]);
    void YUV422PackedToYUV444Packed_16u(CImageLayout2D& s, CImageLayout2D& d, int flag, const int m[3]);
    void YUV422PlanarToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, const int a[3], const int m[3]);
    void YUV444PackedToYUV422Packed_8u(CImageLayout2D& s, CImageLayout2D& d, const int m[3], const int o[4]);
    void YUV444PackedToYUV422Packed_16u(CImageLayout2D& s, CImageLayout2D& d, const int m[3], const int o[4]);
    void YUV411PackedToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d, int sourceFlag, int flag);
    void YUV411PackedToYUV444Packed(CImageLayout2D& s, CImageLayout2D& d, int sourceFlag, const int m[3]);
    void YUV411_UYYVYY_PackedToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d);
    void YUV422PackedToYUV411_UYYVYY_Packed(CImageLayout2D& s, CImageLayout2D& d, int flag);
    void YUV422PlanarToYUV411_UYYVYY_Packed(CImageLayout2D& s, CImageLayout2D& d);
    void YUV444PackedToYUV411_UYYVYY_Packed(CImageLayout2D& s, CImageLayout2D& d, int flag);
    void YUV422PackedFormatFlip(CImageLayout2D& l, bool relabel);

    // Colour space (FltFormatConvertColorSpace.cpp).
    using PixelFunction8 = void (*)(int a, int b, int c, std::uint8_t* out0, std::uint8_t* out1,
                                    std::uint8_t* out2, int offset, int max);
    using PixelFunction16 = void (*)(int a, int b, int c, std::uint16_t* out0, std::uint16_t* out1,
                                     std::uint16_t* out2, int offset, int max);
    static void YUVToRGBPixel_8u(int y, int u, int v, std::uint8_t* red, std::uint8_t* green,
                                 std::uint8_t* blue, int offset, int max);
    static void YUVToRGBPixel_16u(int y, int u, int v, std::uint16_t* red, std::uint16_t* green,
                                  std::uint16_t* blue, int offset, int max);
    static void RGBToYUVPixel_16u(int red, int green, int blue, std::uint16_t* y, std::uint16_t* u,
                                  std::uint16_t* v, int offset, int max);
    void RGB888PackedToYUV422Packed(CImageLayout2D& s, CImageLayout2D& d);
    void RGB888PackedToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d);
    void RGBx888PlanarToYUV422Planar(CImageLayout2D& s, CImageLayout2D& d);
    void YUV422PackedToBGR888Packed(CImageLayout2D& s, CImageLayout2D& d);
    // `uyvy`: the source's pairs are U, Y0, V, Y1 (YUV422_UYVYPacked data).
    void YUV422PackedToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d, bool uyvy = false);
    void YUV422PlanarToBGR888Packed(CImageLayout2D& s, CImageLayout2D& d);
    void YUV422PlanarToRGB888Packed(CImageLayout2D& s, CImageLayout2D& d);
    void YUV422PlanarToRGBx888Packed(CImageLayout2D& s, CImageLayout2D& d, CDriver* driver);
    void YUV422PlanarToRGBx888Planar(CImageLayout2D& s, CImageLayout2D& d);
    void ColorSpaceConversionPacked_16u_UYV(CImageLayout2D& s, CImageLayout2D& d, int k, int n,
                                            PixelFunction16 f);
    void ColorSpaceConversionPacked_16u(CImageLayout2D& s, CImageLayout2D& d, int k, int n,
                                        PixelFunction16 f);
    void ColorSpaceConversionPacked_8u_ChannelMap(CImageLayout2D& s, CImageLayout2D& d, const int m[3],
                                                  const int o[3], int k, int n, PixelFunction8 f);
    void ColorSpaceConversionPacked_16u_ChannelMap(CImageLayout2D& s, CImageLayout2D& d, const int m[3],
                                                   const int o[3], int k, int n, PixelFunction16 f);
    void YUV422PackedToRGBPacked(CImageLayout2D& s, CImageLayout2D& d, int flag);

    // ---- source handlers (FltFormatConvertHandlers.cpp, FltFormatConvertYUVHandlers.cpp) -------
    void Handle2ByteMonoConversions(CDriver* driver, CImageLayout2D& s);
    void HandleMono12PackedConversions(CDriver* driver, CImageLayout2D& s, int sourceFormat,
                                       Unpacker unpacker);
    void Handle2ByteRGBConversions(CDriver* driver, CImageLayout2D& s);
    void HandleYUV411_UYYVYYPackedConversions(CDriver* driver, CImageLayout2D& s);
    void HandleYUV422PackedConversions(CDriver* driver, CImageLayout2D& s);
    void HandleYUV422_10PackedConversions(CDriver* driver, CImageLayout2D& s);
    void HandleYUV444PackedConversions(CDriver* driver, CImageLayout2D& s, const int m[3]);
    void HandleYUV444_10PackedConversions(CDriver* driver, CImageLayout2D& s, const int m[3]);

    // The region of the current conversion.
    int RegionWidth() const { return regionSize_->width; }
    int RegionHeight() const { return regionSize_->height; }
    void SetRegionSize(int width, int height) { *regionSize_ = {width, height}; }

protected:
    // Scratch layout i0 (index 0) or i1 with a locked buffer of `format`
    // and the region's size until the scope goes away.
    CImageLayout2D& Scratch(int index);
    std::unique_ptr<BufferInstallationScope> InstallScratch(CDriver* driver, int index, int format);

    CImageLayout2D& Out();
    int Destination() const { return GetOutputFormat(); }

    // ---- rows that several source tables share (FltFormatConvert.cpp) ---------------------
    // Each returns false, touching nothing, for a destination it has no row
    // for. `slot`: the scratch layout the row may use.
    using Fill = std::function<void(CImageLayout2D&)>;
    using ToYUV422 = void (CFltFormatConvert::*)(CImageLayout2D& s, CImageLayout2D& d);
    // `fill` writes the 8-bit data into scratch `slot` (of `format`); the
    // output takes it widened, `elements` samples a pixel, shifted left by
    // `shift`.
    void WidenFromScratch(CDriver* driver, int slot, int format, int elements, unsigned shift,
                          const Fill& fill);
    // Mono8 from `toMono8`, the 2-byte mono forms widened from it.
    bool ToMonoRows(CDriver* driver, int slot, const Fill& toMono8);
    // RGBx888Packed, both RGB planar forms, the 2-byte RGB forms and
    // BGR101010Packed_V2 from RGB888Packed data; HasRGB888Row: whether
    // `format` is one of them.
    bool FromRGB888Rows(CImageLayout2D& rgb);
    static bool HasRGB888Row(int format);
    // The 8- and 10-bit packed 4:2:2 forms and 4:1:1 from the YUV422Packed
    // data `toYUV422` writes of `src`.
    bool ToYUV422PackedRows(CDriver* driver, int slot, ToYUV422 toYUV422, CImageLayout2D& src);
    // The 8- and 10-bit packed 4:4:4 forms from BGR888Packed data.
    bool ToYUV444FromBGR888Rows(CDriver* driver, CImageLayout2D& bgr, int slot);

private:
    void ConvertMono8(CDriver* driver, CImageLayout2D& in);
    void ConvertRGBx888Packed(CDriver* driver, CImageLayout2D& in);
    void ConvertRGBPlanar(CDriver* driver, CImageLayout2D& in);
    void ConvertRGB888Packed(CDriver* driver, CImageLayout2D& in);
    void ConvertBGR888Packed(CDriver* driver, CImageLayout2D& in);
    void ConvertYUV422Planar(CDriver* driver, CImageLayout2D& in);
    void ConvertBGR101010Packed_V2(CDriver* driver, CImageLayout2D& in);
    void Dispatch(CDriver* driver, CImageLayout2D& in);

    struct RegionSize {
        int width;
        int height;
    };
    int sourceFormat_;
    std::vector<CImageLayout2D*>* intermediates_;
    std::unique_ptr<RegionSize> regionSize_;
    std::uint64_t chromaBufferSize_ = 0;
    unsigned char* chromaBuffer_ = nullptr;
    bool chromaBufferFilled_ = false;

public:
    // For tests: the chroma buffer's state.
    std::uint64_t ChromaBufferSize() const { return chromaBufferSize_; }
    bool ChromaBufferFilled() const { return chromaBufferFilled_; }
};

} // namespace zk
