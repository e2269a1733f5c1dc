/*
 * Subtracts a stored signed correction image from each input in place, and turns a calibration
 * average into that correction image by taking out its mean level. The calibration methods run in
 * two passes: the first counts samples in histograms_, the second subtracts the mean read back
 * from there. DoExecute checks the formats, works out how far the input is shifted against the
 * correction image and picks the pixel type; the Subtract templates then pick the value type and
 * hand blocks of lines to correctionrows.
 */
#include "filters/FltDarkCurrent.h"

#include "driver/Driver.h"
#include "filters/DriverDataBlock.h"
#include "filters/FltCorrectionRows.h"
#include "foundation/LogMsgWriter.h"

#include <algorithm>

namespace zk {

namespace {

// Histogram of the colour of Bayer phase `phase` (0 and 3 green, 1 red, 2 blue).
int HistogramOfPhase(int phase) {
    // The results index histograms_, where 0 is the grey histogram, so the colours start at 1. The
    // mask keeps the two phase bits.
    switch (phase & 3) {
    case 1:
        return 1;
    case 2:
        return 3;
    default:
        return 2;
    }
}

template <class T, class V>
void SubtractRows(T* pixel, int64_t pitch, const V* value, int64_t valuePitch, int width, int lines,
                  int32_t max) {
    correctionrows::Subtract(pixel, pitch, value, valuePitch, size_t(width), size_t(lines), max);
}

// `corr` holds correction values of type V, `corrPitch` bytes a line. Each
// block of lines is one call: area images take correction line dy + y,
// line-scan images one line for all (grey) or two alternating ones (Bayer),
// so a block splits into its even and its odd lines there.
template <class T, class V>
void Subtract(CImageLayout2D* image, const unsigned char* corr, int64_t corrPitch, int dx, int dy,
              int32_t max) {
    unsigned char* const data = image->GetBufferPointer();
    const int64_t pitch = image->GetLinePitch(0);
    const int width = image->GetWidth();
    const bool lineScan = CFltPixelCorrectionBase::GetLineScanMode(image) == 1;
    const bool alternating = lineScan && image->HasAttribute(kAttributeBayerParity);
    auto pixels = [=](int y) { return reinterpret_cast<T*>(data + y * pitch); };
    auto values = [=](int line) { return reinterpret_cast<const V*>(corr + (dy + line) * corrPitch) + dx; };
    CFltBase::ForEachLineBlock(
        "zk::CFltDarkCurrent::DoExecute", width, image->GetHeight(), [=](int first, int count) {
            if (!lineScan) {
                SubtractRows(pixels(first), pitch, values(first), corrPitch, width, count, max);
            } else if (!alternating) {
                SubtractRows(pixels(first), pitch, values(0), 0, width, count, max);
            } else {
                for (int start = first; start < first + count && start < first + 2; ++start)
                    SubtractRows(pixels(start), 2 * pitch, values(start & 1), 0, width,
                                 (first + count - start + 1) / 2, max);
            }
            return LineBlockStatus{};
        });
}

template <class T>
void Subtract(CImageLayout2D* image, const CImageLayout2D* correction, const CCorrectionCopy* copy, int dx,
              int dy, int32_t max) {
    // Without a narrow copy the correction image itself is read, its 32-bit samples taken as
    // signed. A copy brings its own pitch, which must go along with its data.
    if (!copy)
        Subtract<T, int32_t>(image, correction->GetBufferPointer(), correction->GetLinePitch(0), dx, dy, max);
    else if (copy->sampleBytes == 1)
        Subtract<T, int8_t>(image, copy->data.data(), copy->pitch, dx, dy, max);
    else
        Subtract<T, int16_t>(image, copy->data.data(), copy->pitch, dx, dy, max);
}

} // namespace

CFltDarkCurrent::CFltDarkCurrent(CImageLayout2D* correction)
    : CFltPixelCorrectionBase(correction, "DarkCurrent", true) {}

CorrectionAoi CFltDarkCurrent::GetCalibrationAoi() const {
    return {0, 0, static_cast<uint32_t>(correction_->GetWidth()),
            static_cast<uint32_t>(correction_->GetHeight())};
}

void CFltDarkCurrent::StoreCorrectionData(CDriverDataBlock& dataBlock, const void* block, uint64_t size) {
    dataBlock.Write(kDarkCurrentEntry, block, size);
}

// Makes the first `valueRange` bins zero. The vector grows but does not shrink, so bins above the
// range may still hold counts of an earlier, deeper calibration; GetHistogramMean must be given
// the same range to leave them out.
void CFltDarkCurrent::PrepareHistogram(int index, uint32_t valueRange) {
    std::vector<uint32_t>& histogram = histograms_[index];
    if (histogram.size() < valueRange)
        histogram.resize(valueRange);
    std::fill(histogram.begin(), histogram.begin() + valueRange, 0u);
}

// The division drops the fraction: three samples of 10 and one of 11 give 41 / 4 = 10.
uint32_t CFltDarkCurrent::GetHistogramMean(int index, uint32_t valueRange) const {
    const std::vector<uint32_t>& histogram = histograms_[index];
    // 64-bit sums: a large 16-bit image overflows 32 bits.
    uint64_t sum = 0, count = 0;
    for (uint32_t v = 0; v < valueRange && v < histogram.size(); ++v) {
        sum += uint64_t(v) * histogram[v];
        count += histogram[v];
    }
    return count == 0 ? 0 : static_cast<uint32_t>(sum / count);
}

// Expects the averaged samples in the correction image and overwrites them with signed
// differences, so a second run on the same data would work on differences instead of averages.
void CFltDarkCurrent::CalculateCorrectionImageGrey(const CorrectionAoi&, LogMsgWriter*, uint32_t valueRange) {
    CorrectionChanged();
    if (!correction_->GetBufferPointer() || valueRange == 0)
        return;
    PrepareHistogram(0, valueRange);
    std::vector<uint32_t>& histogram = histograms_[0];
    const int w = correction_->GetWidth(), h = correction_->GetHeight();
    for (int y = 0; y < h; ++y) {
        const uint32_t* line = CorrectionLine(y);
        for (int x = 0; x < w; ++x)
            // Values beyond the depth count into the last bin.
            ++histogram[std::min(line[x], valueRange - 1)];
    }
    // The mean has to be complete before the next loop, which overwrites the samples it was
    // counted from.
    const int32_t mean = static_cast<int32_t>(GetHistogramMean(0, valueRange));
    for (int y = 0; y < h; ++y) {
        // A sample of 90 with mean 100 becomes -10, stored as its 32-bit pattern and read back as
        // int32_t when images are corrected. The sample goes in unclamped here; the limit to the
        // last bin affects the mean alone.
        uint32_t* line = CorrectionLine(y);
        for (int x = 0; x < w; ++x)
            line[x] = static_cast<uint32_t>(static_cast<int32_t>(line[x]) - mean);
    }
}

void CFltDarkCurrent::CalculateCorrectionImageBayer(const CorrectionAoi&, LogMsgWriter*, int parity,
                                                    uint32_t valueRange) {
    CorrectionChanged();
    if (!correction_->GetBufferPointer() || valueRange == 0)
        return;
    for (int i = 1; i <= 3; ++i)
        PrepareHistogram(i, valueRange);
    const int w = correction_->GetWidth(), h = correction_->GetHeight();
    for (int y = 0; y < h; ++y) {
        const uint32_t* line = CorrectionLine(y);
        for (int x = 0; x < w; ++x) {
            // With parity 0, pixel (1, 0) has phase 1 (red), (0, 1) phase 2 (blue), and (0, 0) and
            // (1, 1) are green. The subtracting loop below must use the same formula, or a pixel
            // would lose the mean of another colour.
            const int phase = parity ^ (x & 1) ^ ((y & 1) << 1);
            ++histograms_[HistogramOfPhase(phase)][std::min(line[x], valueRange - 1)];
        }
    }
    int32_t means[4] = {0, 0, 0, 0};
    for (int i = 1; i <= 3; ++i)
        means[i] = static_cast<int32_t>(GetHistogramMean(i, valueRange));
    for (int y = 0; y < h; ++y) {
        uint32_t* line = CorrectionLine(y);
        for (int x = 0; x < w; ++x) {
            const int phase = parity ^ (x & 1) ^ ((y & 1) << 1);
            line[x] = static_cast<uint32_t>(static_cast<int32_t>(line[x]) - means[HistogramOfPhase(phase)]);
        }
    }
}

CImageLayout2D* CFltDarkCurrent::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    CheckInputFormat(input);
    // In any state but stOn the base class decides what becomes of the image, and its result is
    // recorded as the current output.
    if (state_ != stOn) {
        CImageLayout2D* out = CFltPixelCorrectionBase::DoExecute(driver, request, input);
        SetCurrentOutput(out);
        return out;
    }
    SetCurrentOutput(input);
    CheckSrcLayoutIntersection(input);
    if (GetLineScanMode(input) != GetLineScanMode(correction_))
        throw EInvalidInputFormat(GetName());
    const bool lineScan = GetLineScanMode(input) == 1;
    // Shift of the input against the correction image, in pixels: an input at offset 64 and a
    // correction at offset 16 give dx = 48, so sample 0 meets correction sample 48.
    const int dx = Attribute(input, kAttributeOffsetX) - Attribute(correction_, kAttributeOffsetX);
    const int dy =
        lineScan ? 0 : Attribute(input, kAttributeOffsetY) - Attribute(correction_, kAttributeOffsetY);
    const int32_t max = input->GetMaxValue();
    if (!input->GetBufferPointer() || !correction_->GetBufferPointer())
        RaiseInternalException("zk::CFltDarkCurrent::DoExecute",
                               GetName() + ": Cannot process data. A buffer pointer is zero");
    const int bytesPerPixel = input->GetLayoutBytesPerPixel();
    if (bytesPerPixel == 1)
        Subtract<uint8_t>(input, correction_, CurrentCorrectionCopy(), dx, dy, max);
    else if (bytesPerPixel == 2)
        Subtract<uint16_t>(input, correction_, CurrentCorrectionCopy(), dx, dy, max);
    else {
        driver->GetLogWriter()->writeError(
            "%s: Invalid value for parameter bytesPerPixel during calculation: %d. Can't process data\n",
            "zk::CFltDarkCurrent::DoExecute", bytesPerPixel);
        throw EInvalidInputFormat(GetName());
    }
    return input;
}

} // namespace zk
