/*
 * Turns a raw Bayer mosaic into a grey, plane-split, RGB or YUV 4:2:2 image, with the pixel work
 * left to a conversion engine and, for the homogeneity-directed mode, to IPP. The setters only
 * store values and mark them as changed; DoExecute brings them to the engine when the next frame
 * runs. The engine is shared with other filters, so parity, gains and sharpening have to be in
 * place on it before a frame is converted. A white balance calibration is a one-time detour in
 * that path: it converts the frame with unity gains, measures it and keeps the resulting gains for
 * this and later frames.
 */
#include "filters/FltBayer.h"

#include "driver/BufferInstallationScope.h"
#include "driver/Driver.h"
#include "filters/FltGainOffsetKnee.h"
#include "filters/bayer/BayerMosaicConversion.h"
#include "foundation/LogMsgWriter.h"
#include "ipp/ipp.h"
#include "ipp/ipp_demosaic.h"

#include <cstdio>

namespace zk {

namespace {

// Key of the layout attribute that holds the mosaic's parity. Values 0 to 3 mark a Bayer image; a
// missing attribute or any other value means there is nothing to convert.
constexpr int kParityAttribute = 0;

bool IsMonoFormat(int f) {
    return f == ibpfMono8 || f == ibpfMono10 || f == ibpfMono12 || f == ibpfMono14 || f == ibpfMono16;
}

// The range test relies on the 10 to 16 bit packed RGB formats having consecutive enum values; a
// format inserted between them would count as colour too.
bool IsColourFormat(int f) {
    return f == ibpfRGBx888Packed || f == ibpfYUV422Packed || f == ibpfRGBx888Planar ||
           f == ibpfRGB888Packed || (f >= ibpfRGB101010Packed && f <= ibpfRGB161616Packed) ||
           f == ibpfRGB888Planar;
}

// Text beyond 127 characters is cut off. The format string must consume exactly one int.
std::string Format(const char* format, int value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// Both pointers are kept and not released here, so engine and scratch layouts must outlive their
// use by the filter. The engine is dereferenced without a null check; the scratch list may be
// null, see Scratch.
CFltBayer::CFltBayer(BayerMosaicConversion* engine, std::vector<CImageLayout2D*>* scratchLayouts)
    : CFltBase("BayerConversion", true)
    , engine_(engine)
    , scratchLayouts_(scratchLayouts) {
    for (int f : {ibpfMono8, ibpfMono10, ibpfMono12, ibpfMono14, ibpfMono16})
        AddSupportedFormat(f);
    SetOutputFormat(ibpfRGBx888Packed);
}

// A supported pixel format is not enough: without a parity from 0 to 3 a mono image is ordinary
// grey data, and DoExecute would hand it on untouched.
bool CFltBayer::IsInputFormatSupported(const CImageLayout2D* layout) const {
    int parity = -1;
    if (!layout || !layout->GetAttribute(kParityAttribute, parity) || parity < 0 || parity > 3)
        return false;
    return CFltBase::IsInputFormatSupported(layout);
}

// Only a value that differs raises gainsChanged_, so repeating the same settings for every frame
// costs nothing. A calibration overwrites wbGain_ and resets the mode to 0: passing mode 1 again
// therefore starts a new calibration, and passing the old gains again replaces the measured ones.
void CFltBayer::SetWhiteBalance(uint32_t calibrationMode, double gainRed, double gainGreen, double gainBlue,
                                double offset, double totalGain) {
    const auto set = [this](auto& field, auto value) {
        if (field != value) {
            field = value;
            gainsChanged_ = true;
        }
    };
    set(calibrationMode_, calibrationMode);
    set(wbGain_[0], gainRed);
    set(wbGain_[1], gainGreen);
    set(wbGain_[2], gainBlue);
    set(wbOffset_, offset);
    set(totalGain_, totalGain);
}

// Reads the engine rather than wbGain_, so after SyncEngine the values include totalGain_. The
// null arguments skip the offsets and the bit depth.
void CFltBayer::GetGains(double* red, double* green, double* blue) const {
    engine_->GetGainOffset(red, nullptr, green, nullptr, blue, nullptr, nullptr);
}

// Keeps the kind of output, mono or colour, and lets its bit depth follow the input. With
// RGBx888Packed selected, a Mono12 input switches to RGB121212Packed, and a later Mono8 input
// switches back to RGBx888Packed. Deep input also turns planar and YUV outputs into packed RGB, as
// only that colour kind is chosen for more than 8 bits.
void CFltBayer::AdaptOutputFormatToInput(int f) {
    const int o = GetOutputFormat();
    int n = o;
    const bool mono = IsMonoFormat(o), colour = IsColourFormat(o);
    switch (f) {
    // Only deep outputs are reduced here; an output that already has 8 bits, planar and YUV
    // included, stays as selected.
    case ibpfMono8:
        if (o == ibpfMono16 || o == ibpfMono10 || o == ibpfMono12 || o == ibpfMono14)
            n = ibpfMono8;
        else if (o >= ibpfRGB101010Packed && o <= ibpfRGB161616Packed)
            n = ibpfRGBx888Packed;
        break;
    case ibpfMono10:
        n = mono ? ibpfMono10 : colour ? ibpfRGB101010Packed : o;
        break;
    case ibpfMono12:
        n = mono ? ibpfMono12 : colour ? ibpfRGB121212Packed : o;
        break;
    case ibpfMono14:
        n = mono ? ibpfMono14 : colour ? ibpfRGB141414Packed : o;
        break;
    case ibpfMono16:
        n = mono ? ibpfMono16 : colour ? ibpfRGB161616Packed : o;
        break;
    default:
        break;
    }
    // SetOutputFormat also resets the own layout and makes it the current output, so an unchanged
    // format must not reach it: a current output redirected to another layout would be lost.
    if (n != o)
        SetOutputFormat(n);
}

// Derives the measuring window from the size of the current output and stores it in the wbAoi
// fields. Without a current output the fields keep their values.
void CFltBayer::UpdateWhiteBalanceAoi() {
    const CImageLayout2D* out = GetCurrentOutput();
    if (!out)
        return;
    const int w = out->GetWidth(), h = out->GetHeight();
    switch (wbAoiMode) {
    // Half the size in each direction, with the rest split around it: a width of 640 gives 320
    // columns from x = 160, a width of 5 gives 2 columns from x = 1.
    case wbamCentered:
        wbAoiWidth = w / 2;
        wbAoiHeight = h / 2;
        wbAoiX = (w - w / 2) / 2;
        wbAoiY = (h - h / 2) / 2;
        break;
    case wbamFull:
        wbAoiX = 0;
        wbAoiY = 0;
        wbAoiWidth = w;
        wbAoiHeight = h;
        break;
    // The origin is clamped before the size because the size is computed from it: in a 640 wide
    // image, x = 700 with width 100 becomes x = 639 with width 1. Negative origins pass through
    // here and are rejected by SetNewGainOffset.
    case wbamUseAoi:
        if (wbAoiX >= w)
            wbAoiX = w - 1;
        if (wbAoiY >= h)
            wbAoiY = h - 1;
        if (wbAoiX + wbAoiWidth >= w)
            wbAoiWidth = w - wbAoiX;
        if (wbAoiY + wbAoiHeight >= h)
            wbAoiHeight = h - wbAoiY;
        break;
    default:
        break;
    }
}

// With calibration mode 1, measures new white balance gains on this frame first; in any case it
// then writes the gains in force to the engine. The parity must already be set on the engine,
// since the measurement converts the mosaic.
void CFltBayer::SetNewGainOffset(const CImageLayout2D& input, LogMsgWriter* log) {
    if (calibrationMode_ == 1) {
        CImage src(input);
        const int d = input.GetLayoutChannelBitDepth();
        const CImageLayout2D* out = GetCurrentOutput();
        // A negative size is raised to 0 before the cast, which would otherwise wrap it to a huge
        // unsigned value.
        const uint32_t w = out ? static_cast<uint32_t>(std::max(0, out->GetWidth())) : 0;
        const uint32_t h = out ? static_cast<uint32_t>(std::max(0, out->GetHeight())) : 0;
        const bool eight = d == 8;
        if (eight || d == 10 || d == 12 || d == 14 || d == 16) {
            CImage scratch;
            scratch.width = w;
            scratch.height = h;
            // 8 bit data uses four bytes per pixel, deeper data three 16 bit samples. At 12 bits
            // that is 36 significant bits in a pitch of 6 bytes, so a 640 pixel line takes 3840
            // bytes.
            scratch.pixelPitch = eight ? 4 : 6;
            scratch.bitsPerPixel = static_cast<uint16_t>(eight ? 32 : 3 * d);
            scratch.channelCount = eight ? 4 : 3;
            scratch.linePitch = scratch.pixelPitch * w;
            scratch.Allocate();
            // Unity gains keep the gains in force out of the measurement, while the offset still
            // applies. The engine holds these values only until SyncEngine at the end of this
            // method.
            engine_->SetGainOffset(1.0, wbOffset_, 1.0, wbOffset_, 1.0, wbOffset_, d);
            if (!src.data || !scratch.data) {
                if (log)
                    log->writeError(
                        "%s: ERROR!!! Invalid image buffer pointer (imSrc.pData: %p, imDst.pData: "
                        "%p).\n",
                        "zk::CFltBayer::SetNewGainOffset", static_cast<void*>(src.data),
                        static_cast<void*>(scratch.data));
            } else {
                if (eight)
                    engine_->LinearRGBx888_8u(src, scratch);
                else
                    engine_->LinearRGB_16u(src, scratch);
                UpdateWhiteBalanceAoi();
                if (wbAoiWidth <= 0 || wbAoiHeight <= 0 || wbAoiX < 0 || wbAoiY < 0) {
                    // An empty AOI has no means: the gains stay as they are.
                    if (log)
                        log->writeError(
                            "%s: ERROR!!! The white balance AOI (%d, %d, %dx%d) holds no pixels, the "
                            "gains are kept.\n",
                            "zk::CFltBayer::SetNewGainOffset", wbAoiX, wbAoiY, wbAoiWidth, wbAoiHeight);
                } else {
                    // The results go straight into wbGain_, without totalGain_, which SyncEngine
                    // multiplies in afterwards.
                    BayerMosaicConversion::CalculateWhiteBalanceGains(
                        scratch, static_cast<uint32_t>(wbAoiX), static_cast<uint32_t>(wbAoiY),
                        static_cast<uint32_t>(wbAoiWidth), static_cast<uint32_t>(wbAoiHeight), &wbGain_[0],
                        &wbGain_[1], &wbGain_[2]);
                    // Set only when gains were really measured; a missing buffer or an empty
                    // window leaves the flag alone.
                    whiteBalanceResultReady = true;
                }
            }
        }
        // Calibration runs once per request, even when it failed or the bit depth was not one of
        // those handled above.
        calibrationMode_ = 0;
    }
    gainsChanged_ = false;
    SyncEngine(input.GetLayoutChannelBitDepth());
}

// Applies the engine's gains to the mosaic itself, ahead of the adaptive modes. SyncEngine must
// have run before, or the gains could be those of another filter.
void CFltBayer::ApplyGain(CDriver* driver, CImageLayout2D& layout, int parity) {
    double gains[4];
    engine_->GetGainOffset(&gains[0], nullptr, &gains[1], nullptr, &gains[2], nullptr, nullptr);
    // A Bayer cell has two green sites, so the fourth entry repeats the green gain.
    gains[3] = gains[1];
    const int depth = layout.GetLayoutChannelBitDepth();
    if (depth == 8) {
        CFltGainOffsetKnee::ApplyGain_T_C4_Bayer_2Channels(layout, parity, gains);
    } else if (depth == 10 || depth == 12 || depth == 14 || depth == 16) {
        CFltGainOffsetKnee::ApplyGain_T_C4_Bayer_2Channels_16u(layout, parity, gains);
    } else if (LogMsgWriter* log = driver ? driver->GetLogWriter() : nullptr) {
        log->writeError("%s: ERROR!!! Unsupported channel bit depth: %d.\n", "zk::CFltBayer::ApplyGain",
                        depth);
    }
}

// Prefers the layout supplied from outside and falls back to the filter's own when the list, the
// entry or the pointer is missing. DemosaicAhd uses 0 for the RGB intermediate and 1 for the work
// area.
CImageLayout2D& CFltBayer::Scratch(size_t i) {
    if (scratchLayouts_ && scratchLayouts_->size() > i && (*scratchLayouts_)[i])
        return *(*scratchLayouts_)[i];
    return ownScratch_[i];
}

// Runs IPP's homogeneity-directed demosaicing and reverses the channel order of its result.
// Depending on the output format this needs no intermediate image (RGB888Packed) or one (all
// others).
void CFltBayer::DemosaicAhd(CDriver* driver, CImageLayout2D& input, CImageLayout2D& output, int parity) {
    static constexpr IppiBayerGrid kGrid[4] = {ippiBayerGRBG, ippiBayerRGGB, ippiBayerBGGR, ippiBayerGBRG};
    const IppiBayerGrid grid = parity >= 0 && parity < 4 ? kGrid[parity] : ippiBayerGRBG;
    if (!driver)
        RaiseInternalException("zk::CFltBayer::DoExecute", "no driver for the scratch buffers");
    // Any status other than ippStsNoErr raises, which includes IPP's positive warning codes.
    const auto check = [](IppStatus status, const char* name) {
        if (status != ippStsNoErr)
            RaiseInternalExceptionWithCode("zk::CFltBayer::DoExecute", status, std::string("(") + name + ")");
    };
    const int w = input.GetWidth(), h = input.GetHeight();
    const int format = output.GetPixelFormat();
    // Every format other than the two 8 bit ones is treated as 16 bit samples, so the caller may
    // only pass packed RGB formats.
    const bool wide = format != ibpfRGB888Packed && format != ibpfRGBx888Packed;
    const IppiRect roi{0, 0, w, h};
    const IppiSize size{w, h};
    // Swaps the first and third channel and leaves green in place.
    static constexpr int kOrder[3] = {2, 1, 0};
    CImageLayout2D& work = Scratch(1);
    // The work area depends on the image width only: a 640 pixel wide image needs 646 x 30
    // samples, whatever its height.
    BufferInstallationScope workScope(*driver, work, wide ? ibpfMono16 : ibpfMono8, w + 6, 30);
    if (format == ibpfRGB888Packed) {
        check(ippiDemosaicAHD_8u_C1C3R(input.GetBufferPointer(), roi, size, input.GetLinePitch(0),
                                       output.GetBufferPointer(), output.GetLinePitch(0), grid,
                                       work.GetBufferPointer(), work.GetLinePitch(0)),
              "ippiDemosaicAHD_8u_C1C3R");
        check(ippiSwapChannels_8u_C3IR(output.GetBufferPointer(), output.GetLinePitch(0), size, kOrder),
              "ippiSwapChannels_8u_C3IR");
        return;
    }
    CImageLayout2D& rgb = Scratch(0);
    // The primitive writes three channels, so a four channel output needs this intermediate; for
    // 16 bit data it serves as the source of the channel swap instead.
    BufferInstallationScope rgbScope(*driver, rgb, wide ? format : ibpfRGB888Packed, w, h);
    if (!wide) {
        check(ippiDemosaicAHD_8u_C1C3R(input.GetBufferPointer(), roi, size, input.GetLinePitch(0),
                                       rgb.GetBufferPointer(), rgb.GetLinePitch(0), grid,
                                       work.GetBufferPointer(), work.GetLinePitch(0)),
              "ippiDemosaicAHD_8u_C1C3R");
        check(ippiSwapChannels_8u_C3IR(rgb.GetBufferPointer(), rgb.GetLinePitch(0), size, kOrder),
              "ippiSwapChannels_8u_C3IR");
        // The AC4 copy writes the three colour channels and leaves the fourth byte of each output
        // pixel as it was.
        check(ippiCopy_8u_C3AC4R(rgb.GetBufferPointer(), rgb.GetLinePitch(0), output.GetBufferPointer(),
                                 output.GetLinePitch(0), size),
              "ippiCopy_8u_C3AC4R");
        return;
    }
    check(ippiDemosaicAHD_16u_C1C3R(reinterpret_cast<const Ipp16u*>(input.GetBufferPointer()), roi, size,
                                    input.GetLinePitch(0), reinterpret_cast<Ipp16u*>(rgb.GetBufferPointer()),
                                    rgb.GetLinePitch(0), grid,
                                    reinterpret_cast<Ipp16u*>(work.GetBufferPointer()), work.GetLinePitch(0)),
          "ippiDemosaicAHD_16u_C1C3R");
    check(ippiSwapChannels_16u_C3R(reinterpret_cast<const Ipp16u*>(rgb.GetBufferPointer()),
                                   rgb.GetLinePitch(0), reinterpret_cast<Ipp16u*>(output.GetBufferPointer()),
                                   output.GetLinePitch(0), size, kOrder),
          "ippiSwapChannels_16u_C3R");
}

// Reads the engine's values back and writes only on a difference, which catches another filter's
// values as well as a new bit depth. The gains are products: a total gain of 2 with a red gain of
// 1.5 asks for 3.0.
void CFltBayer::SyncEngine(int bits) {
    const double want[3] = {totalGain_ * wbGain_[0], totalGain_ * wbGain_[1], totalGain_ * wbGain_[2]};
    double g[3], o[3];
    int b = 0;
    engine_->GetGainOffset(&g[0], &o[0], &g[1], &o[1], &g[2], &o[2], &b);
    bool same = b == bits;
    for (int c = 0; c < 3; ++c)
        same = same && g[c] == want[c] && o[c] == wbOffset_;
    if (!same)
        engine_->SetGainOffset(want[0], wbOffset_, want[1], wbOffset_, want[2], wbOffset_, bits);
}

// Converts one frame. The order matters: the output format is settled before the buffer is
// requested, parity before calibration, and gains before any pixel work. An exception after the
// buffer was installed makes the guard release it.
CImageLayout2D* CFltBayer::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    LogMsgWriter* log = driver ? driver->GetLogWriter() : nullptr;
    int parity = -1;
    // Not a Bayer image: the input goes down the chain as the current output, and this is no
    // failure.
    if (!input || !input->GetAttribute(kParityAttribute, parity) || parity < 0 || parity > 3) {
        SetCurrentOutput(input);
        return input;
    }
    const int width = input->GetWidth(), height = input->GetHeight();
    if (width < 2 || height < 2) {
        if (log)
            log->writeError(
                "%s: ERROR!!! In oder to convert a Bayer image it should at least have a width and "
                "height of 2. Here we got: %ux%u.\n",
                "zk::CFltBayer::DoExecute", static_cast<unsigned>(width), static_cast<unsigned>(height));
        SetCurrentOutput(input);
        // Nothing was converted: the frame reports a failure, not success.
        throw EImageProcessing("Bayer image below 2x2");
    }
    AdaptOutputFormatToInput(input->GetPixelFormat());
    const int format = GetOutputFormat();
    // Plane splitting needs an even line width, so an odd one is rounded up: 641 becomes 642.
    const int outWidth = rawToPlanes == 1 ? (width + 1) / 2 * 2 : width;
    OutputBuffer out(*this, driver, request, format, outWidth, height);
    CImageLayout2D* output = out.Layout();
    if (output != input)
        output->CopyAttributes(*input);

    engine_->SetBayerParity(static_cast<uint32_t>(parity));
    const int depth = input->GetLayoutChannelBitDepth();
    if (gainsChanged_)
        SetNewGainOffset(*input, log);
    // The sharpening table depends on the bit depth. The flag stays pending while other algorithms
    // run, as only the block for the edge sensing plus mode clears it.
    if (depth != lastBitDepth_)
        sharpeningChanged = true;
    // The engine is shared by the filters of every setting: it gets this
    // filter's values back whenever it holds another's.
    SyncEngine(depth);
    if (algorithm == bcmAdaptiveEdgeSensingPlus) {
        // The sharpening table follows the bit depth, and another filter
        // on the shared engine may have built it with its own settings.
        int32_t threshold = 0;
        double gain = 0.0;
        uint64_t entries = 0;
        engine_->GetSharpenParameters(&threshold, &gain);
        engine_->GetSharpenTable(&entries);
        // The expected table length is two entries per possible sample value: 512 at 8 bits, 8192
        // at 12 bits.
        if (sharpeningChanged || threshold != sharpeningThreshold || gain != sharpeningGain ||
            entries != (uint64_t(2) << depth)) {
            engine_->SetSharpenParameters(sharpeningThreshold, sharpeningGain, depth);
            sharpeningChanged = false;
        }
    }
    // This fallback changes the algorithm field itself, so later, larger frames stay linear too
    // until the field is set again. The fallbacks below change only the local mode.
    if (algorithm == bcmAdaptiveHomogeneityDirected && (width < 5 || height < 6))
        algorithm = bcmLinearInterpolation;
    lastBitDepth_ = depth;
    engine_->SetYUVParameters(factorU, factorV);

    // Created after the output buffer is installed, because the engine works through these two
    // images.
    CImage src(*input);
    CImage dst(*output);
    int mode = algorithm;
    // Below 4 columns the packed modes have no two cells per line; the
    // adaptive modes need 5 x 5.
    if ((mode == bcmPackedInterpolation || mode == bcmLinearPacked) && width < 4)
        mode = bcmLinearInterpolation;
    if ((mode == bcmAdaptiveEdgeSensing || mode == bcmAdaptiveEdgeSensingPlus ||
         mode == bcmAdaptiveHomogeneityDirected) &&
        (width < 5 || height < 5))
        mode = bcmLinearInterpolation;

    switch (format) {
    case ibpfMono8:
        if (rawToPlanes == 1)
            engine_->SplitPlanes_8u(src, dst);
        else
            engine_->LinearMono_8u(src, dst);
        break;
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16:
        if (rawToPlanes == 1)
            engine_->SplitPlanes_16u(src, dst);
        else
            engine_->LinearMono_16u(src, dst);
        break;
    case ibpfRGBx888Packed:
    case ibpfRGB888Packed:
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed: {
        const bool wide = format != ibpfRGBx888Packed && format != ibpfRGB888Packed;
        switch (mode) {
        case bcmAdaptiveEdgeSensing:
            // ApplyGain gets the input layout and no destination, so the gains act on the source
            // pixels; it has to come before the conversion that reads them through src.
            ApplyGain(driver, *input, parity);
            engine_->EdgeSensingRGB(src, dst);
            break;
        case bcmAdaptiveEdgeSensingPlus:
            ApplyGain(driver, *input, parity);
            engine_->EdgeSensingPlusRGB(src, dst);
            break;
        case bcmAdaptiveHomogeneityDirected:
            ApplyGain(driver, *input, parity);
            DemosaicAhd(driver, *input, *output, parity);
            break;
        case bcmPackedInterpolation:
            if (wide)
                engine_->PackedInterpolationRGB_16u(src, dst);
            else
                engine_->PackedInterpolationRGB_8u(src, dst);
            // The packed modes yield one output line per pair of input lines: 480 lines become
            // 240, and so do 481. The buffer was requested for the full height, only the reported
            // height shrinks.
            output->SetHeight(height / 2);
            break;
        case bcmLinearPacked:
            if (wide)
                engine_->LinearPackedRGB_16u(src, dst);
            else
                engine_->LinearPackedRGB_8u(src, dst);
            output->SetHeight(height / 2);
            break;
        // Takes linear interpolation, the small-image fallbacks and any unknown algorithm value.
        default:
            if (wide)
                engine_->LinearRGB_16u(src, dst);
            else if (format == ibpfRGBx888Packed)
                engine_->LinearRGBx888_8u(src, dst);
            else
                engine_->LinearRGB888_8u(src, dst);
            break;
        }
        break;
    }
    // The mode plays no part here; the conversion is controlled by yuv and the factors set above.
    case ibpfYUV422Packed:
        engine_->ConvertToYUV422(src, dst, yuv);
        break;
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
        // Planar output exists for the two packed modes only. An odd height is first cut to an
        // even one, so 481 lines are converted as 480 and reported as 240. An image narrower than
        // 4 columns has fallen back to linear by now and ends in the exception.
        output->SetHeight(height / 2 * 2);
        if (mode == bcmPackedInterpolation) {
            dst.height = static_cast<uint32_t>(height / 2 * 2);
            engine_->PackedInterpolationPlanar_8u(src, dst);
            output->SetHeight(height / 2);
        } else if (mode == bcmLinearPacked) {
            dst.height = static_cast<uint32_t>(height / 2 * 2);
            engine_->LinearPackedPlanar_8u(src, dst);
            output->SetHeight(height / 2);
        } else {
            // The output guard releases the buffer.
            RaiseInternalException("zk::CFltBayer::DoExecute",
                                   Format("Invalid Bayer conversion mode selected (%d)", algorithm));
        }
        break;
    default:
        throw EInvalidOutputFormat("Invalid output format(" + CImageLayout2D::GetPixelFormatAsString(format) +
                                   ") reached filter " + GetName());
    }
    // Must follow the last conversion step, since src reads from the input's buffer until then.
    input->UnlockBuffer();
    // CopyAttributes may have brought the parity along. The result is no mosaic any more, and with
    // the attribute left in place a further Bayer filter would convert it again.
    output->RemoveAttribute(kParityAttribute);
    return out.Commit();
}

} // namespace zk
