/*
 * Turns a calibration average into per-pixel gains and multiplies image samples by them in place.
 * The two CalculateCorrectionImage methods overwrite the averages in the correction image with
 * gains, so each has to take its means before it rewrites a line. DoExecute works out the area to
 * correct in the coordinates that include the image offsets, converts it to positions in both
 * buffers, and picks a path by line-scan mode, correction mode, sample size and gain width. These
 * paths end in Correct, which turns the mirror flags into template arguments and hands blocks of
 * lines to CorrectBody. The smallest gain found by the grey calibration goes through the shared
 * minimumGain cell to mode 1.
 */
#include "filters/FltFlatField.h"

#include "driver/Driver.h"
#include "filters/DriverDataBlock.h"
#include "filters/FltCorrectionRows.h"
#include "foundation/LogMsgWriter.h"

#include <algorithm>

namespace zk {

namespace {

constexpr const char* kCorrectFunction = "zk::CFltFlatField::ParallelCorrect";

// One line of the area; the gain line is read mirrored with RX.
template <class T, bool Mode1, bool RX>
void CorrectLineScalar(const T* __restrict in, const uint32_t* __restrict g, T* out, int width, int bits,
                       uint64_t max, uint32_t minimumGain) {
#pragma omp simd
    for (int x = 0; x < width; ++x) {
        // The mirror is taken within the corrected width, not the whole correction image: with
        // width 4, x = 0 reads g[3] and x = 3 reads g[0].
        const int gx = RX ? width - 1 - x : x;
        // The product needs 64 bits, since a 16-bit sample times a 32-bit gain can take 48. With 8
        // bits a gain of 256 is 1.0, so sample 100 with gain 384 gives 38400 >> 8 = 150.
        const uint64_t p = (uint64_t(in[x]) * g[gx]) >> bits;
        if constexpr (Mode1) {
            // A full-scale sample at the pixel with the smallest gain comes out just below that
            // gain: 255 * 192 >> 8 = 191. Values from the minimum gain upwards are therefore cut
            // to it and become full scale. With minimum gain 192 and 8 bits, p = 96 gives 255 * 96
            // / 192 = 127 and p = 250 gives 255. The minimum gain must not be 0 because it is the
            // divisor.
            const uint64_t q = std::min<uint64_t>(minimumGain, p);
            out[x] = static_cast<T>(max * q / minimumGain);
        } else {
            // The limit has to come before the narrowing cast: a result of 300 in 8 bits becomes
            // 255 here, where the bare cast would wrap it to 44.
            out[x] = static_cast<T>(std::min(p, max));
        }
    }
}

// `inReach` and `gainReach`: the samples from `in` and `g` to the end of the
// block's last line, which the row may prefetch.
template <class T, bool Mode1, bool RX>
void CorrectLine(const T* in, const uint16_t* g, T* out, int width, int bits, uint64_t, uint32_t,
                 size_t inReach, size_t gainReach) {
    static_assert(!Mode1, "16-bit gains serve mode 0 only");
    if constexpr (sizeof(T) == 1)
        correctionrows::FlatField16_8u(in, g, out, static_cast<size_t>(width), bits, RX, inReach, gainReach);
    else
        correctionrows::FlatField16_16u(in, g, out, static_cast<size_t>(width), bits, RX, inReach, gainReach);
}

// Overload for 32-bit gains; the type of the gain pointer selects between the two. Mode 1 takes
// the scalar loop, which needs max and minimumGain but no reach. Mode 0 goes to the row functions,
// which take the reach values instead.
template <class T, bool Mode1, bool RX>
void CorrectLine(const T* in, const uint32_t* g, T* out, int width, int bits, uint64_t max,
                 uint32_t minimumGain, size_t inReach, size_t gainReach) {
    if constexpr (Mode1)
        CorrectLineScalar<T, Mode1, RX>(in, g, out, width, bits, max, minimumGain);
    else if constexpr (sizeof(T) == 1)
        correctionrows::FlatField_8u(in, g, out, static_cast<size_t>(width), bits, RX, inReach, gainReach);
    else
        correctionrows::FlatField_16u(in, g, out, static_cast<size_t>(width), bits, RX, inReach, gainReach);
}

// The samples from line y to the end of line last (lines `pitch` bytes
// apart, forward); just the line otherwise.
template <class S>
size_t Reach(int pitch, int width, int y, int last) {
    // With a zero or negative pitch, or one that is no whole number of samples, the following
    // lines can't be counted as samples ahead of this one, so the reach ends with the line itself.
    // CorrectLineScan passes a gain pitch of 0 and lands here.
    if (pitch <= 0 || pitch % int(sizeof(S)) != 0)
        return size_t(width);
    return size_t(last - y) * size_t(pitch / int(sizeof(S))) + size_t(width);
}

// One loop body per sample type, mode and mirroring; the flags are resolved
// once per call.
template <class T, bool Mode1, bool RX, bool RY, class G>
void CorrectBody(const T* image, int imagePitch, const G* gain, int gainPitch, T* destination,
                 int destinationPitch, int width, int height, int bits, uint32_t minimumGain) {
    // The same bit count gives the limit and the fixed-point shift: 12 bits give 4095 and a gain
    // of 4096 for 1.0. The gains must have been calculated for this bit depth.
    const uint64_t max = (uint64_t(1) << bits) - 1;
    CFltBase::ForEachLineBlock(kCorrectFunction, width, height, [=](int first, int count) {
        const int last = first + count - 1;
        for (int y = first; y < first + count; ++y) {
            const int gy = RY ? height - 1 - y : y;
            // Mirrored gain lines are walked backwards, so the memory after the current one isn't
            // what the block reads next, and for y = 0 it lies beyond the last gain line of the
            // area. The reach is therefore one line.
            const size_t gainReach = RY ? size_t(width) : Reach<G>(gainPitch, width, y, last);
            // Pitches are in bytes, hence the detour through unsigned char pointers. The 64-bit
            // line offset keeps large images from overflowing int.
            CorrectLine<T, Mode1, RX>(
                reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(image) +
                                           int64_t(y) * imagePitch),
                reinterpret_cast<const G*>(reinterpret_cast<const unsigned char*>(gain) +
                                           int64_t(gy) * gainPitch),
                reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(destination) +
                                     int64_t(y) * destinationPitch),
                width, bits, max, minimumGain, Reach<T>(imagePitch, width, y, last), gainReach);
        }
        return LineBlockStatus{};
    });
}

// Chooses one of four instantiations so that the pixel loops carry no test of the mirror flags. G
// follows from the gain pointer passed in: uint32_t for the correction image, uint16_t for the
// narrow copy.
template <class T, bool Mode1, class G = uint32_t>
void Correct(const T* image, int imagePitch, const G* gain, int gainPitch, T* destination,
             int destinationPitch, int width, int height, int bits, uint32_t minimumGain, bool reverseX,
             bool reverseY) {
    if (reverseX && reverseY)
        CorrectBody<T, Mode1, true, true>(image, imagePitch, gain, gainPitch, destination, destinationPitch,
                                          width, height, bits, minimumGain);
    else if (reverseX)
        CorrectBody<T, Mode1, true, false>(image, imagePitch, gain, gainPitch, destination, destinationPitch,
                                           width, height, bits, minimumGain);
    else if (reverseY)
        CorrectBody<T, Mode1, false, true>(image, imagePitch, gain, gainPitch, destination, destinationPitch,
                                           width, height, bits, minimumGain);
    else
        CorrectBody<T, Mode1, false, false>(image, imagePitch, gain, gainPitch, destination, destinationPitch,
                                            width, height, bits, minimumGain);
}

} // namespace

void CFltFlatField::ParallelCorrect8(const uint8_t* image, int imagePitch, const uint32_t* gain,
                                     int gainPitch, uint8_t* destination, int destinationPitch, int width,
                                     int height, int bits, bool rx, bool ry) {
    // The 0 stands in the place of the minimum gain, which mode 0 never reads.
    Correct<uint8_t, false>(image, imagePitch, gain, gainPitch, destination, destinationPitch, width, height,
                            bits, 0, rx, ry);
}

void CFltFlatField::ParallelCorrect16(const uint16_t* image, int imagePitch, const uint32_t* gain,
                                      int gainPitch, uint16_t* destination, int destinationPitch, int width,
                                      int height, int bits, bool rx, bool ry) {
    Correct<uint16_t, false>(image, imagePitch, gain, gainPitch, destination, destinationPitch, width, height,
                             bits, 0, rx, ry);
}

void CFltFlatField::ParallelCorrectMode1_8(const uint8_t* image, int imagePitch, const uint32_t* gain,
                                           int gainPitch, uint8_t* destination, int destinationPitch,
                                           int width, int height, int bits, uint32_t minimumGain, bool rx,
                                           bool ry) {
    // minimumGain is used as a divisor, so callers must pass a value other than 0; DoExecute
    // changes to mode 0 when it has none.
    Correct<uint8_t, true>(image, imagePitch, gain, gainPitch, destination, destinationPitch, width, height,
                           bits, minimumGain, rx, ry);
}

void CFltFlatField::ParallelCorrectMode1_16(const uint16_t* image, int imagePitch, const uint32_t* gain,
                                            int gainPitch, uint16_t* destination, int destinationPitch,
                                            int width, int height, int bits, uint32_t minimumGain, bool rx,
                                            bool ry) {
    Correct<uint16_t, true>(image, imagePitch, gain, gainPitch, destination, destinationPitch, width, height,
                            bits, minimumGain, rx, ry);
}

CFltFlatField::CFltFlatField(CImageLayout2D* correction)
    : CFltPixelCorrectionBase(correction, "FlatField", false) {}

CorrectionAoi CFltFlatField::GetCalibrationAoi() const {
    // Any mode value other than amFull selects the stored area, which is returned as set, without
    // clipping it to the correction image.
    if (calibrationAoiMode == amFull)
        return {0, 0, static_cast<uint32_t>(correction_->GetWidth()),
                static_cast<uint32_t>(correction_->GetHeight())};
    return calibrationAoi;
}

void CFltFlatField::StoreCorrectionData(CDriverDataBlock& dataBlock, const void* block, uint64_t size) {
    dataBlock.Write(kFlatFieldEntry, block, size);
}

// Truncated integer mean of the values now in the correction image, so it has to run while they
// are still averages and not gains. The area is not clipped and must lie inside the image. An
// empty area gives 0.
uint64_t CFltFlatField::GetAoiMean(const CorrectionAoi& aoi) const {
    uint64_t sum = 0;
    for (uint32_t y = aoi.y; y < aoi.y + aoi.height; ++y) {
        const uint32_t* line = CorrectionLine(static_cast<int>(y));
        for (uint32_t x = aoi.x; x < aoi.x + aoi.width; ++x)
            sum += line[x];
    }
    const uint64_t count = uint64_t(aoi.width) * aoi.height;
    return sum / (count == 0 ? 1 : count);
}

CorrectionAoi CFltFlatField::IntersectAoi(const CorrectionAoi& a, const CorrectionAoi& b) {
    CorrectionAoi r;
    r.x = std::max(a.x, b.x);
    r.y = std::max(a.y, b.y);
    // The edges are added in 64 bits so that a large position plus size can't wrap. Columns 100 to
    // 299 and 250 to 349 meet at x = 250 with right edge 300, so the width is 50. Areas that don't
    // meet get size 0 instead of a wrapped unsigned difference.
    const uint64_t right = std::min(uint64_t(a.x) + a.width, uint64_t(b.x) + b.width);
    const uint64_t bottom = std::min(uint64_t(a.y) + a.height, uint64_t(b.y) + b.height);
    r.width = right > r.x ? static_cast<uint32_t>(right - r.x) : 0;
    r.height = bottom > r.y ? static_cast<uint32_t>(bottom - r.y) : 0;
    return r;
}

void CFltFlatField::CalculateCorrectionImageGrey(const CorrectionAoi& passed, LogMsgWriter* log,
                                                 uint32_t valueRange) {
    CorrectionChanged();
    // Marks the minimum as unknown before anything can fail. If the buffer is missing the marker
    // stays, and DoExecute then treats mode 1 as mode 0.
    if (minimumGain)
        *minimumGain = 0xFFFFFFFFu;
    // In full mode the passed area is ignored; the Bayer variant uses the area it is given in
    // either case.
    const CorrectionAoi aoi = calibrationAoiMode == amFull
                                  ? CorrectionAoi{0, 0, static_cast<uint32_t>(correction_->GetWidth()),
                                                  static_cast<uint32_t>(correction_->GetHeight())}
                                  : passed;
    if (!correction_->GetBufferPointer()) {
        log->writeError("%s: ERROR! Invalid data pointer.\n",
                        "zk::CFltFlatField::CalculateCorrectionImageGrey");
        return;
    }
    // The mean must be complete before the loop below replaces the averages it is built from. A
    // mean of 0 is raised to 1, as otherwise every gain would be 0 and the corrected image black.
    uint64_t m = GetAoiMean(aoi);
    if (m == 0)
        m = 1;
    uint32_t smallest = 0xFFFFFFFFu;
    const int w = correction_->GetWidth(), h = correction_->GetHeight();
    for (int y = 0; y < h; ++y) {
        uint32_t* line = CorrectionLine(y);
        for (int x = 0; x < w; ++x) {
            // With range 256 and mean 120, a pixel of 80 gets 120 * 256 / 80 = 384 (1.5) and a
            // pixel of 160 gets 192 (0.75). A dark pixel of 0 is divided by 1 instead, and results
            // beyond 32 bits are held at the largest value.
            const uint64_t gain = m * valueRange / (line[x] == 0 ? 1 : line[x]);
            line[x] = static_cast<uint32_t>(std::min<uint64_t>(gain, 0xFFFFFFFFu));
            // Taken over the whole correction image, not just the calibration area, because mode 1
            // may meet any of these gains.
            smallest = std::min(smallest, line[x]);
        }
    }
    if (minimumGain)
        *minimumGain = smallest;
}

// Same gain formula as the grey variant, but with a separate mean for red, green and blue, so each
// colour is evened out without shifting the balance between them. A missing buffer ends it without
// a log entry. The minimumGain cell is left as it was.
void CFltFlatField::CalculateCorrectionImageBayer(const CorrectionAoi& aoi, LogMsgWriter*, int parity,
                                                  uint32_t valueRange) {
    CorrectionChanged();
    if (!correction_->GetBufferPointer())
        return;
    // Index by phase: 0 and 3 green, 1 red, 2 blue.
    auto colour = [](int phase) { return phase == 1 ? 0 : (phase == 2 ? 2 : 1); };
    uint64_t sums[3] = {0, 0, 0}, counts[3] = {0, 0, 0};
    for (uint32_t y = aoi.y; y < aoi.y + aoi.height; ++y) {
        const uint32_t* line = CorrectionLine(static_cast<int>(y));
        for (uint32_t x = aoi.x; x < aoi.x + aoi.width; ++x) {
            // Bit 0 of the phase flips with the column and bit 1 with the line. Parity 0 gives
            // green, red on even lines and blue, green on odd ones; parity 1 starts with red. x
            // and y count from the corner of the correction image, so an area with an odd start
            // still sorts its pixels correctly.
            const int c = colour(parity ^ int(x & 1) ^ int((y & 1) << 1));
            sums[c] += line[x];
            ++counts[c];
        }
    }
    uint64_t means[3];
    for (int c = 0; c < 3; ++c) {
        // A colour with no samples, as in an area one pixel wide, gets mean 0 and is then raised
        // to 1, which avoids both a division by zero and gains of 0.
        means[c] = sums[c] / (counts[c] == 0 ? 1 : counts[c]);
        if (means[c] == 0)
            means[c] = 1;
    }
    const int w = correction_->GetWidth(), h = correction_->GetHeight();
    for (int y = 0; y < h; ++y) {
        uint32_t* line = CorrectionLine(y);
        for (int x = 0; x < w; ++x) {
            // Must use the same phase formula as the summing loop, or pixels would be scaled to
            // the mean of another colour.
            const uint64_t m = means[colour(parity ^ (x & 1) ^ ((y & 1) << 1))];
            const uint64_t gain = m * valueRange / (line[x] == 0 ? 1 : line[x]);
            line[x] = static_cast<uint32_t>(std::min<uint64_t>(gain, 0xFFFFFFFFu));
        }
    }
}

// Corrects line by line, because GetCorrectionLine picks the gain line for each image line and no
// fixed gain pitch describes that. It works with mode 0 and the 32-bit gains whatever
// correctionMode says, and applies reverseX but not reverseY.
void CFltFlatField::CorrectLineScan(CImageLayout2D* image, const CorrectionAoi& area, int dx) {
    const int inX = Attribute(image, kAttributeOffsetX), inY = Attribute(image, kAttributeOffsetY);
    const int firstLine = static_cast<int>(int64_t(area.y) - inY);
    const int firstColumn = static_cast<int>(int64_t(area.x) - inX);
    const int bits = CImageLayout2D::GetChannelBitDepth(image->GetPixelFormat(), 0);
    const int bytesPerPixel = image->GetLayoutBytesPerPixel();
    const int pitch = image->GetLinePitch(0);
    unsigned char* data = image->GetBufferPointer();
    const int width = static_cast<int>(area.width);
    for (int y = 0; y < static_cast<int>(area.height); ++y) {
        const int line = firstLine + y;
        const uint32_t* gain = CorrectionLine(GetCorrectionLine(image, line)) + dx;
        unsigned char* start = data + int64_t(line) * pitch + int64_t(firstColumn) * bytesPerPixel;
        // Height 1 means the gain pitch of 0 is never used to step to another line.
        if (bytesPerPixel == 1)
            Correct<uint8_t, false>(start, pitch, gain, 0, start, pitch, width, 1, bits, 0, reverseX, false);
        else
            Correct<uint16_t, false>(reinterpret_cast<uint16_t*>(start), pitch, gain, 0,
                                     reinterpret_cast<uint16_t*>(start), pitch, width, 1, bits, 0, reverseX,
                                     false);
    }
}

CImageLayout2D* CFltFlatField::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    CheckInputFormat(input);
    // In any state other than stOn the base class does the work, and its result, which need not be
    // the input, becomes the current output.
    if (state_ != stOn) {
        CImageLayout2D* out = CFltPixelCorrectionBase::DoExecute(driver, request, input);
        SetCurrentOutput(out);
        return out;
    }
    CheckSrcLayoutIntersection(input);
    if (GetLineScanMode(correction_) != GetLineScanMode(input))
        throw EInvalidInputFormat(GetName());
    // Set before the early returns below, since from here on the input itself is the output and is
    // changed in place.
    SetCurrentOutput(input);
    const int bytesPerPixel = input->GetLayoutBytesPerPixel();
    if (bytesPerPixel != 1 && bytesPerPixel != 2) {
        driver->GetLogWriter()->writeError(
            "%s: Invalid value for parameter bytesPerPixel during calculation: %d. Can't process data\n",
            "zk::CFltFlatField::DoExecute", bytesPerPixel);
        throw EInvalidInputFormat(GetName());
    }
    const int inX = Attribute(input, kAttributeOffsetX), inY = Attribute(input, kAttributeOffsetY);
    const CorrectionAoi imageRect{static_cast<uint32_t>(inX), static_cast<uint32_t>(inY),
                                  static_cast<uint32_t>(input->GetWidth()),
                                  static_cast<uint32_t>(input->GetHeight())};
    const CorrectionAoi area =
        correctionAoiMode == amFull ? imageRect : IntersectAoi(correctionAoi, imageRect);
    // Tested before the buffers, so an image outside the correction area passes through unchanged
    // even when a buffer is missing.
    if (area.width == 0 || area.height == 0)
        return input;
    if (!input->GetBufferPointer() || !correction_->GetBufferPointer())
        RaiseInternalException("zk::CFltFlatField::DoExecute",
                               GetName() + ": Cannot process data. A buffer pointer is zero");
    // Column of the area within the correction image, which has an offset of its own: area x 640
    // with correction offset 512 gives 128. The subtraction is done in 64 bits because area.x is
    // unsigned.
    const int dx = static_cast<int>(int64_t(area.x) - Attribute(correction_, kAttributeOffsetX));
    if (GetLineScanMode(input) == 1) {
        CorrectLineScan(input, area, dx);
        return input;
    }
    const int dy = static_cast<int>(int64_t(area.y) - Attribute(correction_, kAttributeOffsetY));
    const int pitch = input->GetLinePitch(0);
    unsigned char* start =
        input->GetBufferPointer() + (int64_t(area.y) - inY) * pitch + (int64_t(area.x) - inX) * bytesPerPixel;
    const uint32_t* gain = CorrectionLine(dy) + dx;
    const int gainPitch = correction_->GetLinePitch(0);
    const int bits = CImageLayout2D::GetChannelBitDepth(input->GetPixelFormat(), 0);
    const int w = static_cast<int>(area.width), h = static_cast<int>(area.height);
    // A local copy, so that falling back to mode 0 leaves the setting alone and mode 1 takes
    // effect again once a minimum gain exists.
    uint32_t mode = correctionMode;
    const uint32_t minGain = minimumGain ? *minimumGain : 0;
    // Without a grey calibration there is no minimum gain to normalise to.
    if (mode == 1 && (minGain == 0 || minGain == 0xFFFFFFFFu))
        mode = 0;
    // The copy holds 16-bit gains, which CorrectLine accepts in mode 0 only. When there is none,
    // the 32-bit gains of the correction image are used.
    const CCorrectionCopy* copy = mode == 0 ? CurrentCorrectionCopy() : nullptr;
    if (copy) {
        // The line step is applied in bytes before the cast; dx is added after it and so counts
        // 16-bit gains.
        const uint16_t* gain16 =
            reinterpret_cast<const uint16_t*>(copy->data.data() + int64_t(dy) * copy->pitch) + dx;
        const int gain16Pitch = static_cast<int>(copy->pitch);
        if (bytesPerPixel == 1)
            Correct<uint8_t, false>(start, pitch, gain16, gain16Pitch, start, pitch, w, h, bits, 0, reverseX,
                                    reverseY);
        else
            Correct<uint16_t, false>(reinterpret_cast<uint16_t*>(start), pitch, gain16, gain16Pitch,
                                     reinterpret_cast<uint16_t*>(start), pitch, w, h, bits, 0, reverseX,
                                     reverseY);
    } else if (mode == 0) {
        if (bytesPerPixel == 1)
            ParallelCorrect8(start, pitch, gain, gainPitch, start, pitch, w, h, bits, reverseX, reverseY);
        else
            ParallelCorrect16(reinterpret_cast<uint16_t*>(start), pitch, gain, gainPitch,
                              reinterpret_cast<uint16_t*>(start), pitch, w, h, bits, reverseX, reverseY);
    } else if (mode == 1) {
        if (bytesPerPixel == 1)
            ParallelCorrectMode1_8(start, pitch, gain, gainPitch, start, pitch, w, h, bits, minGain, reverseX,
                                   reverseY);
        else
            ParallelCorrectMode1_16(reinterpret_cast<uint16_t*>(start), pitch, gain, gainPitch,
                                    reinterpret_cast<uint16_t*>(start), pitch, w, h, bits, minGain, reverseX,
                                    reverseY);
    }
    // A correctionMode above 1 matches no branch, so the image comes back uncorrected.
    return input;
}

} // namespace zk
