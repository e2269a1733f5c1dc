/*
 * Cuts a mono image into windows and writes their samples, or values computed per window or 2 x 2
 * group, to an output layout. DoExecute checks the settings, derives the output size and format,
 * obtains the output buffer and calls Rearrange for 8- or 16-bit samples. Rearrange switches on
 * the mode again and writes at offsets that rely on the sizes DoExecute chose, so both switches
 * must change together. Interpolated modes go through InterpolateChannel, the degree and the
 * full-scale 8-bit angle through polarizedrows, and the pseudo-colour through the scratch layout
 * and IPP.
 */
#include "filters/FltPolarizedDataExtraction.h"

#include "driver/BufferInstallationScope.h"
#include "driver/ImageBuffer.h"
#include "filters/FltPolarizedRows.h"
#include "foundation/FormatString.h"
#include "ipp/ipp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk {

namespace {

const double kPi = 2.0 * std::acos(0.0);

// The pitch counts bytes, so the line is found on the byte pointer before the cast to T; widening
// the pitch first keeps the product out of 32-bit int range on large images.
template <class T>
T* Line(unsigned char* base, int pitch, int y) {
    return reinterpret_cast<T*>(base + static_cast<std::ptrdiff_t>(pitch) * y);
}

// Named by line, then column: p01 is the right sample of the upper line. The polarisation modes
// use the diagonal differences s1 = p11 - p00 and s2 = p01 - p10.
struct Group {
    double p00, p01, p10, p11;
};

// Reads two samples on each of two lines, so x + 1 and y + 1 must lie inside the image; the
// callers' loop conditions ensure this.
template <class T>
Group GroupAt(const CImageLayout2D* in, int x, int y) {
    const T* a = Line<T>(in->GetBufferPointer(), in->GetLinePitch(0), y);
    const T* b = Line<T>(in->GetBufferPointer(), in->GetLinePitch(0), y + 1);
    return {double(a[x]), double(a[x + 1]), double(b[x]), double(b[x + 1])};
}

} // namespace

CFltPolarizedDataExtraction::CFltPolarizedDataExtraction(CImageLayout2D* scratchLayout)
    : CFltBase("PolarizedDataExtraction", false)
    , scratch_(scratchLayout) {
    for (int f : {ibpfMono8, ibpfMono10, ibpfMono12, ibpfMono14, ibpfMono16})
        AddSupportedFormat(f);
}

CImageLayout2D* CFltPolarizedDataExtraction::DoExecute(CDriver* driver, CProcHead* request,
                                                       CImageLayout2D* input) {
    const Settings s = settings;
    const int w = input->GetWidth(), h = input->GetHeight();
    const int format = input->GetPixelFormat();
    SetOutputFormat(format);
    // Whatever would leave the output unwritten is refused before anything
    // is installed.
    if (s.mode > kPseudoColorRepresentation)
        ThrowImageProcessingException(
            FormatString("Unknown polarisation mode %u in filter %s", s.mode, GetName().c_str()));
    if (s.windowWidth < 1 || s.windowHeight < 1)
        ThrowImageProcessingException(FormatString("Invalid window(width: %d, height: %d) in filter %s",
                                                   s.windowWidth, s.windowHeight, GetName().c_str()));
    // The effective window lies inside the image; sizes and loops use it.
    const int ew = std::min(w, s.windowWidth), eh = std::min(h, s.windowHeight);
    // This test and the one for the group modes compare enum values, so the order of Mode matters:
    // the first three modes produce sub-images, the last three work on 2 x 2 groups.
    const bool subImageMode = s.mode <= kExtractSingle;
    const bool interpolate = subImageMode && s.interpolationMode == 1;
    // Modes outside the first three ignore the interpolation setting, so a value above 1 is
    // refused only here.
    if (subImageMode && s.interpolationMode > 1)
        ThrowImageProcessingException(FormatString("Unknown interpolation mode %u in filter %s",
                                                   s.interpolationMode, GetName().c_str()));
    if (interpolate && input->HasAttribute(0))
        throw EInvalidInputFormat(
            FormatString("Linear interpolation for Bayer images is currently not supported by filter %s",
                         GetName().c_str()));
    const bool groups = s.mode >= kAngleOfPolarization;
    // With a width or height of 1, an interpolated position may have no sample to read, and
    // halving for the groups would give an empty output.
    if ((interpolate || groups) && (w < 2 || h < 2))
        ThrowImageProcessingException(FormatString(
            "Filter %s needs an input image with at least 2x2 pixels in this mode", GetName().c_str()));

    int ow = 0, oh = 0, outFormat = format;
    // Without interpolation there are ew * eh sub-images of (w / ew) x (h / eh) samples. For 8 x 6
    // pixels and 2 x 2 windows, kVertical stacks four of 4 x 3 into 4 x 12, and kHorizontal sets
    // them side by side as 16 x 3. With interpolation each of the four sub-images has the full
    // input size.
    switch (s.mode) {
    case kVertical:
        ow = interpolate ? w : w / ew;
        oh = interpolate ? 4 * h : h * ew;
        break;
    case kHorizontal:
        ow = interpolate ? 4 * w : w * eh;
        oh = interpolate ? h : h / eh;
        break;
    case kExtractSingle:
        ow = interpolate ? w : w / ew;
        oh = interpolate ? h : h / eh;
        break;
    case kMinimumValue:
    case kMeanValue:
        ow = w / ew;
        oh = h / eh;
        break;
    case k2By2:
        ow = w;
        oh = h;
        break;
    default:
        ow = w / 2;
        oh = h / 2;
        if (s.mode == kPseudoColorRepresentation)
            outFormat = ibpfRGB888Planar;
        break;
    }
    SetOutputFormat(outFormat);
    OutputBuffer out(*this, driver, request, outFormat, ow, oh);
    CImageLayout2D* output = out.Layout();
    if (output != input)
        output->CopyAttributes(*input);
    // The result is planar RGB and no longer a mosaic, so the Bayer parity copied from the input
    // must not stay on it.
    if (s.mode == kPseudoColorRepresentation)
        output->RemoveAttribute(0);
    // Partial windows leave parts of the sub-image layouts without a
    // sample: they are 0, not what the buffer held.
    if ((s.mode == kVertical || s.mode == kHorizontal || s.mode == k2By2) && !interpolate &&
        (w % ew != 0 || h % eh != 0))
        std::memset(output->GetBufferPointer(), 0, output->GetDataSize());
    // Mono8 is the one supported format with one-byte samples; the other four are read and written
    // as 16-bit values.
    if (format == ibpfMono8)
        Rearrange<uint8_t>(driver, input, output, ew, eh);
    else
        Rearrange<uint16_t>(driver, input, output, ew, eh);
    input->UnlockBuffer();
    return out.Commit();
}

// Pixels on the wanted position are copied and the others get the mean of their direct neighbours
// on that position. For position (0, 0), pixel (1, 1) averages (0, 0), (2, 0), (0, 2) and (2, 2):
// 10, 20, 30 and 41 sum to 101 and give 25, as the shift rounds down.
template <class T>
void CFltPolarizedDataExtraction::InterpolateChannel(const CImageLayout2D* input, T* destination,
                                                     int destinationPitch, int px, int py) {
    const int w = input->GetWidth(), h = input->GetHeight(), pitch = input->GetLinePitch(0);
    unsigned char* base = input->GetBufferPointer();
    // The mosaic repeats every two pixels here whatever the window size, so any nonzero coordinate
    // counts as 1.
    const int wantX = px != 0 ? 1 : 0, wantY = py != 0 ? 1 : 0;
    auto at = [&](int x, int y) { return uint32_t(Line<T>(base, pitch, y)[x]); };
    for (int y = 0; y < h; ++y) {
        T* out = reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(destination) +
                                      static_cast<std::ptrdiff_t>(destinationPitch) * y);
        const bool onY = (y & 1) == wantY;
        for (int x = 0; x < w; ++x) {
            const bool onX = (x & 1) == wantX;
            // The nearest samples of the position that exist: along x when
            // the column is off, along y when the line is off.
            int xs[2], ys[2], nx = 0, ny = 0;
            if (onX) {
                xs[nx++] = x;
            } else {
                // At the image border one neighbour is missing and the remaining one is used
                // alone. As width and height are at least 2, one always exists, so nx and ny are 1
                // or 2.
                if (x > 0)
                    xs[nx++] = x - 1;
                if (x + 1 < w)
                    xs[nx++] = x + 1;
            }
            if (onY) {
                ys[ny++] = y;
            } else {
                if (y > 0)
                    ys[ny++] = y - 1;
                if (y + 1 < h)
                    ys[ny++] = y + 1;
            }
            uint32_t sum = 0;
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    sum += at(xs[i], ys[j]);
            const int count = nx * ny; // 1, 2 or 4
            out[x] = static_cast<T>(count == 4 ? sum >> 2 : count == 2 ? sum >> 1 : sum);
        }
    }
}

template <class T>
void CFltPolarizedDataExtraction::Rearrange(CDriver* driver, CImageLayout2D* input, CImageLayout2D* output,
                                            int ew, int eh) {
    const Settings s = settings;
    const int w = input->GetWidth(), h = input->GetHeight();
    const int ip = input->GetLinePitch(0), op = output->GetLinePitch(0);
    unsigned char* ib = input->GetBufferPointer();
    unsigned char* ob = output->GetBufferPointer();
    const bool interpolate = s.mode <= kExtractSingle && s.interpolationMode == 1;
    if (interpolate) {
        // Pairs of (px, py) in line order, matching the index k = r * ew + c that numbers the
        // sub-images of a 2 x 2 window without interpolation.
        static constexpr int kPositions[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        if (s.mode == kExtractSingle) {
            InterpolateChannel<T>(input, reinterpret_cast<T*>(ob), op, std::clamp(s.channelX, 0, ew - 1),
                                  std::clamp(s.channelY, 0, eh - 1));
            return;
        }
        for (int k = 0; k < 4; ++k) {
            // Sub-image k starts k * h lines down or k * w samples to the right; both use the
            // output's own pitch, so InterpolateChannel needs no knowledge of the arrangement.
            T* start = s.mode == kVertical ? Line<T>(ob, op, k * h) : Line<T>(ob, op, 0) + k * w;
            InterpolateChannel<T>(input, start, op, kPositions[k][0], kPositions[k][1]);
        }
        return;
    }
    const int sw = w / ew, sh = h / eh; // complete windows per line and column
    switch (s.mode) {
    case kVertical:
    case kHorizontal:
    case k2By2:
        // Only complete windows are visited. Each pass of the inner loops gathers one window
        // position (c, r) from a whole line of windows.
        for (int y = 0; y + eh <= h; y += eh)
            for (int r = 0; r < eh; ++r)
                for (int c = 0; c < ew; ++c) {
                    const int k = r * ew + c;
                    const T* src = Line<T>(ib, ip, y + r) + c;
                    T* dst;
                    if (s.mode == kVertical)
                        dst = Line<T>(ob, op, k * sh + y / eh);
                    else if (s.mode == kHorizontal)
                        dst = Line<T>(ob, op, y / eh) + (static_cast<int64_t>(k) * w) / ew;
                    else
                        dst = Line<T>(ob, op, r * sh + y / eh) + c * sw;
                    for (int n = 0; n < sw; ++n)
                        dst[n] = src[static_cast<std::ptrdiff_t>(n) * ew];
                }
        break;
    case kExtractSingle: {
        // Clamping keeps a channel position outside the window from reading into a neighbouring
        // window or past the image.
        const int cx = std::clamp(s.channelX, 0, ew - 1), cy = std::clamp(s.channelY, 0, eh - 1);
        for (int i = 0; i < sh; ++i) {
            const T* src = Line<T>(ib, ip, eh * i + cy) + cx;
            T* dst = Line<T>(ob, op, i);
            for (int x = 0; x < sw; ++x)
                dst[x] = src[static_cast<std::ptrdiff_t>(x) * ew];
        }
        break;
    }
    case kMinimumValue:
    case kMeanValue:
        for (int i = 0; i < sh; ++i) {
            T* dst = Line<T>(ob, op, i);
            for (int x = 0; x < sw; ++x) {
                // Starts at the largest value of T, so the first sample of the window always
                // replaces or equals it.
                uint32_t minimum = static_cast<T>(~T{0});
                uint64_t sum = 0, count = 0;
                for (int r = 0; r < eh; ++r) {
                    const T* src = Line<T>(ib, ip, eh * i + r) + static_cast<std::ptrdiff_t>(ew) * x;
                    for (int c = 0; c < ew; ++c) {
                        const uint32_t v = src[c];
                        minimum = std::min(minimum, v);
                        // Both limits are inclusive and affect the mean only; the minimum takes in
                        // every sample. With 10, 20, 30, 250 and an upper limit of 200, the mean
                        // is 60 / 3 = 20 and the minimum 10.
                        if (v >= s.lowerLimit && v <= s.upperLimit) {
                            sum += v;
                            ++count;
                        }
                    }
                }
                // A window without a sample inside the limits has a mean of 0, which also avoids a
                // division by zero.
                dst[x] = static_cast<T>(s.mode == kMinimumValue ? minimum : count ? sum / count : 0);
            }
        }
        break;
    case kAngleOfPolarization:
    case kDegreeOfPolarization: {
        // Results are scaled to the full range of the output format, so a 12-bit format does not
        // use all 16 bits of T.
        const double m = output->GetMaxValue();
        const size_t groups = static_cast<size_t>(w / 2);
        // Each pair of lines prefetches the next one (none after the last).
        auto ahead = [&](int y) { return y + 4 <= h ? 2 * static_cast<std::ptrdiff_t>(ip) : 0; };
        if (s.mode == kDegreeOfPolarization) {
            for (int y = 0; y + 2 <= h; y += 2) {
                const T* a = Line<T>(ib, ip, y);
                const T* b = Line<T>(ib, ip, y + 1);
                T* dst = Line<T>(ob, op, y / 2);
                if constexpr (sizeof(T) == 1)
                    polarizedrows::Degree_8u(a, b, dst, groups, m, ahead(y));
                else
                    polarizedrows::Degree_16u(a, b, dst, groups, m, ahead(y));
            }
            break;
        }
        if constexpr (sizeof(T) == 1) {
            // The table behind Angle_8u holds angles scaled to 255, so it serves only this
            // maximum; otherwise the loop below computes each angle.
            if (m == 255.0) {
                for (int y = 0; y + 2 <= h; y += 2)
                    polarizedrows::Angle_8u(Line<uint8_t>(ib, ip, y), Line<uint8_t>(ib, ip, y + 1),
                                            Line<uint8_t>(ob, op, y / 2), groups, ahead(y));
                break;
            }
        }
        for (int y = 0; y + 2 <= h; y += 2) {
            T* dst = Line<T>(ob, op, y / 2);
            for (int x = 0; x + 1 < w; x += 2) {
                const Group g = GroupAt<T>(input, x, y);
                const double s1 = g.p11 - g.p00, s2 = g.p01 - g.p10;
                double v;
                if (s.mode == kAngleOfPolarization) {
                    // atan2 gives -pi to pi, which is shifted and scaled to 0 to 1. A group of
                    // equal samples has angle 0, hence v = 0.5, and at a maximum of 255 is stored
                    // as 127 because 127.5 is truncated.
                    v = (std::atan2(s2, s1) + kPi) / (2 * kPi);
                } else {
                    const double intensity = g.p11 + g.p00;
                    v = intensity == 0 ? (g.p01 != g.p10 ? 1.0 : 0.0)
                                       : std::clamp(std::sqrt(s1 * s1 + s2 * s2) / intensity, 0.0, 1.0);
                }
                dst[x / 2] = static_cast<T>(std::min(m, std::trunc(v * m)));
            }
        }
        break;
    }
    case kPseudoColorRepresentation: {
        const int gw = w / 2, gh = h / 2;
        // The packed scratch image receives one H, L, S byte triple per group. It must stay
        // installed until the IPP call below has read it.
        BufferInstallationScope scope(*driver, *scratch_, ibpfRGB888Packed, gw, gh, 1);
        // Dividing by the input maximum makes lightness independent of bit depth, while the degree
        // and the angle are ratios and do not change.
        const double maxIn = input->GetMaxValue();
        unsigned char* sb = scratch_->GetBufferPointer();
        const int sp = scratch_->GetLinePitch(0);
        for (int y = 0; y + 2 <= h; y += 2) {
            uint8_t* hls = sb + static_cast<std::ptrdiff_t>(sp) * (y / 2);
            for (int x = 0; x + 1 < w; x += 2, hls += 3) {
                const Group g = GroupAt<T>(input, x, y);
                const double s1 = (g.p11 - g.p00) / maxIn, s2 = (g.p01 - g.p10) / maxIn;
                const double l = (g.p00 + g.p11) / maxIn; // 0 .. 2
                // A black group has no degree (and no NaN).
                const double sat = l > 0 ? std::clamp(std::sqrt(s1 * s1 + s2 * s2) / l, 0.0, 1.0) : 0.0;
                const double hue = (std::atan2(s2, s1) + kPi) / (2 * kPi); // 0 .. 1
                // Hue 0 .. 255 for the full turn, lightness from the
                // intensity (both samples at full scale give white),
                // saturation from the degree.
                hls[0] = static_cast<uint8_t>(std::nearbyint(hue * 255.0));
                hls[1] = static_cast<uint8_t>(std::min(255.0, std::nearbyint(l / 2 * 255.0)));
                hls[2] = static_cast<uint8_t>(std::nearbyint(sat * 255.0));
            }
        }
        // IPP writes its planes in the order blue, green, red, whereas the output holds red first,
        // so the channel offsets are passed in reverse. All three planes share the line pitch op.
        Ipp8u* planes[3] = {ob + GetLayoutChannelOffset(*output, 2), ob + GetLayoutChannelOffset(*output, 1),
                            ob + GetLayoutChannelOffset(*output, 0)};
        const IppStatus st = ippiHLSToBGR_8u_C3P3R(sb, sp, planes, op, {gw, gh});
        // Any status other than ippStsNoErr raises, which includes IPP's positive warning codes.
        if (st != ippStsNoErr)
            RaiseInternalExceptionWithCode("zk::CFltPolarizedDataExtraction::Rearrange", st,
                                           "(ippiHLSToBGR_8u_C3P3R)");
        break;
    }
    // DoExecute has already refused modes beyond the last enum value.
    default:
        break;
    }
}

} // namespace zk
