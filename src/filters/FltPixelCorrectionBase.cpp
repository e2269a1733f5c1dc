/*
 * Builds a correction image from calibration images and writes it back into image buffers on
 * request. DoExecute works in place: depending on state_, it adds the input to 32-bit sums in
 * correction_, overwrites the input with correction data, or leaves the pixels alone. Once the
 * last image is summed, FinishCalibration turns the sums into averages, has the correction values
 * calculated from them and stores them as a block of 16-bit samples behind a header.
 * CurrentCorrectionCopy keeps a narrower copy of correction_ and rebuilds it when the version,
 * buffer or geometry differs, so code that changes the samples has to call CorrectionChanged.
 */
#include "filters/FltPixelCorrectionBase.h"

#include "driver/Driver.h"
#include "filters/DriverDataBlock.h"
#include "foundation/LogMsgWriter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zk {

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer text is cut to 511 characters plus the terminator; vsnprintf never writes past the
    // array.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

// The two buffers must not overlap, as __restrict and the simd loop rely on it. A 32-bit sum holds
// 65537 images of full-scale 16-bit samples (65537 x 65535 = 4294967295); one more would wrap it.
template <class T>
void SumLine(const T* __restrict in, uint32_t* __restrict sum, int width) {
#pragma omp simd
    for (int x = 0; x < width; ++x)
        sum[x] += in[x];
}

// `lines` is the height of the correction image, not of the input. A line-scan input therefore
// adds just its first line, or its first two with a Bayer parity, and no two values of y write to
// the same sum line, which keeps the line blocks independent of each other.
template <class T>
void SumLines(const CImageLayout2D* image, CImageLayout2D* correction, int lines, int width) {
    const unsigned char* const src = image->GetBufferPointer();
    const int64_t srcPitch = image->GetLinePitch(0);
    unsigned char* const dst = correction->GetBufferPointer();
    const int64_t dstPitch = correction->GetLinePitch(0);
    CFltBase::ForEachLineBlock(
        "zk::CFltPixelCorrectionBase::SumCorrectionData", width, lines, [=](int first, int count) {
            for (int y = first; y < first + count; ++y)
                SumLine(reinterpret_cast<const T*>(src + y * srcPitch),
                        reinterpret_cast<uint32_t*>(
                            dst + CFltPixelCorrectionBase::GetCorrectionLine(image, y) * dstPitch),
                        width);
            return LineBlockStatus{};
        });
}

// dx and dy are the position of the image inside the correction image. Nothing is checked here, so
// CheckSrcLayoutIntersection has to have accepted the image before.
template <class T>
void CopyLines(CImageLayout2D* image, const CImageLayout2D* correction, int dx, int dy) {
    unsigned char* dst = image->GetBufferPointer();
    const int dstPitch = image->GetLinePitch(0);
    const unsigned char* src = correction->GetBufferPointer();
    const int srcPitch = correction->GetLinePitch(0);
    const int width = image->GetWidth();
    CFltBase::ForEachLineBlock(
        "zk::CFltPixelCorrectionBase::CopyCorrectionImage", width, image->GetHeight(),
        [&](int first, int count) {
            for (int y = first; y < first + count; ++y) {
                T* out = reinterpret_cast<T*>(dst + int64_t(y) * dstPitch);
                const uint32_t* in = reinterpret_cast<const uint32_t*>(
                    src + int64_t(dy + CFltPixelCorrectionBase::GetCorrectionLine(image, y)) * srcPitch);
                // The cast keeps the low 8 or 16 bits: a correction value of 300 arrives as 44 in
                // an 8-bit image.
                for (int x = 0; x < width; ++x)
                    out[x] = static_cast<T>(in[dx + x]);
            }
            return LineBlockStatus{};
        });
}

} // namespace

// signedSamples tells how the 32-bit samples are read once the correction values are calculated:
// it selects the ranges in CurrentCorrectionCopy and the saturation in FinishCalibration. The sums
// themselves are unsigned in both cases.
CFltPixelCorrectionBase::CFltPixelCorrectionBase(CImageLayout2D* correction, const std::string& name,
                                                 bool signedSamples)
    : CFltBase(name, false)
    , correction_(correction)
    , signedSamples_(signedSamples) {
    for (int format : {ibpfMono8, ibpfMono10, ibpfMono12, ibpfMono14, ibpfMono16})
        AddSupportedFormat(format);
}

// The lookup result is ignored on purpose of the preset: 0 stands for an attribute that
// GetAttribute does not write.
int CFltPixelCorrectionBase::Attribute(const CImageLayout2D* layout, int key) {
    int value = 0;
    layout->GetAttribute(key, value);
    return value;
}

int CFltPixelCorrectionBase::GetLineScanMode(const CImageLayout2D* layout) {
    return Attribute(layout, kAttributeLineScan);
}

int CFltPixelCorrectionBase::GetCorrectionLine(const CImageLayout2D* image, int line) {
    if (GetLineScanMode(image) != 1)
        return line;
    return image->HasAttribute(kAttributeBayerParity) ? (line & 1) : 0;
}

// The pitch counts bytes, so it is applied before the cast to 32-bit samples. The line number is
// not checked against the height.
uint32_t* CFltPixelCorrectionBase::CorrectionLine(int line) const {
    return reinterpret_cast<uint32_t*>(correction_->GetBufferPointer() +
                                       int64_t(line) * correction_->GetLinePitch(0));
}

CImageLayout2D* CFltPixelCorrectionBase::DoExecute(CDriver* driver, CProcHead*, CImageLayout2D* input) {
    SetCurrentOutput(input);
    // The first image differs from the later ones just in clearing the sums. The last one is
    // summed like any other; averaging is left to FinishCalibration.
    switch (state_) {
    case stCalibrate:
    case stCalibrateLast:
        SumCorrectionData(input, driver, false);
        break;
    case stCalibrateFirst:
        SumCorrectionData(input, driver, true);
        break;
    case stTransmitCorrectionData:
        CopyCorrectionImage(driver, input);
        break;
    default:
        break;
    }
    return input;
}

// Returns the correction data in the narrowest supported sample type, or null if there is no copy
// object, no buffer or no type that holds all values. Callers need a path for null that reads the
// 32-bit samples.
const CCorrectionCopy* CFltPixelCorrectionBase::CurrentCorrectionCopy() {
    const unsigned char* const buffer = correction_->GetBufferPointer();
    if (!copy_ || !buffer)
        return nullptr;
    CCorrectionCopy& c = *copy_;
    const int w = correction_->GetWidth(), h = correction_->GetHeight();
    const int64_t pitch = correction_->GetLinePitch(0);
    // Pointer and geometry can stay the same while the samples change, so the version is compared
    // as well. An earlier result of "does not fit" is also reused, without scanning the image
    // again.
    if (c.builtVersion == c.Version() && c.builtBuffer == buffer && c.builtWidth == w && c.builtHeight == h &&
        c.builtPitch == pitch)
        return c.sampleBytes ? &c : nullptr;
    // Marks the copy as stale while it is being rebuilt, so that an exception from the resize
    // below does not leave a half-built copy that passes for a current one.
    c.builtVersion = ~uint64_t(0);
    c.sampleBytes = 0;
    c.data.clear();
    if (w > 0 && h > 0 && pitch >= int64_t(w) * 4) {
        int64_t lo = 0, hi = 0;
        for (int y = 0; y < h; ++y) {
            const uint32_t* line = CorrectionLine(y);
            for (int x = 0; x < w; ++x) {
                const int64_t v = signedSamples_ ? int64_t(static_cast<int32_t>(line[x])) : int64_t(line[x]);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        // Signed values from -100 to 90 take 1 byte each, -100 to 200 take 2, and a single 40000
        // rules the copy out. Unsigned data take 2 bytes even if all values are below 256.
        if (signedSamples_ && lo >= -128 && hi <= 127)
            c.sampleBytes = 1;
        else if (signedSamples_ && lo >= -32768 && hi <= 32767)
            c.sampleBytes = 2;
        else if (!signedSamples_ && hi <= 0xFFFF)
            c.sampleBytes = 2;
        // Lines are packed without padding: 640 samples of 2 bytes give a pitch of 1280. If
        // nothing fits, the pitch and the data size are 0 and the loop below does not run.
        c.pitch = int64_t(w) * c.sampleBytes;
        c.data.resize(size_t(c.pitch) * size_t(h));
        for (int y = 0; c.sampleBytes && y < h; ++y) {
            const uint32_t* line = CorrectionLine(y);
            unsigned char* out = c.data.data() + int64_t(y) * c.pitch;
            if (c.sampleBytes == 1)
                for (int x = 0; x < w; ++x)
                    reinterpret_cast<int8_t*>(out)[x] = static_cast<int8_t>(static_cast<int32_t>(line[x]));
            else if (signedSamples_)
                for (int x = 0; x < w; ++x)
                    reinterpret_cast<int16_t*>(out)[x] = static_cast<int16_t>(static_cast<int32_t>(line[x]));
            else
                for (int x = 0; x < w; ++x)
                    reinterpret_cast<uint16_t*>(out)[x] = static_cast<uint16_t>(line[x]);
        }
    }
    c.builtBuffer = buffer;
    c.builtWidth = w;
    c.builtHeight = h;
    c.builtPitch = pitch;
    c.builtVersion = c.Version();
    return c.sampleBytes ? &c : nullptr;
}

// Runs for each calibration image and shapes correction_ after it: same width, 32-bit samples, and
// as many lines as GetCorrectionLine can return. A line-scan image of 1000 lines gets 1 correction
// line, or 2 with a Bayer parity.
void CFltPixelCorrectionBase::PrepareCorrectionLayout(CImageLayout2D* image, CDriver* driver) {
    CorrectionChanged();
    if (correction_->GetBuffer())
        correction_->UnlockBuffer();
    int lines = image->GetHeight();
    if (GetLineScanMode(image) == 1) {
        lines = 1;
        int parity = 0;
        if (image->GetAttribute(kAttributeBayerParity, parity)) {
            correction_->SetAttribute(kAttributeBayerParity, parity);
            lines = 2;
        } else {
            correction_->RemoveAttribute(kAttributeBayerParity);
        }
        correction_->SetAttribute(kAttributeLineScan, 1);
    } else {
        // An area calibration after a line-scan one: the sums are an area image again.
        correction_->RemoveAttribute(kAttributeLineScan);
    }
    driver->InstallLayoutBuffer(correction_, ibpfMono32, image->GetWidth(), lines, 0, 0, 0, 0, true);
}

void CFltPixelCorrectionBase::SumCorrectionData(CImageLayout2D* image, CDriver* driver, bool clear) {
    // Checked before correction_ is touched, so a rejected image leaves the sums gathered so far
    // as they were.
    const int bytesPerPixel = image->GetLayoutBytesPerPixel();
    if (bytesPerPixel != 1 && bytesPerPixel != 2) {
        driver->GetLogWriter()->writeError(
            "%s: Invalid value for parameter bytesPerPixel during calibration: %d. Cannot process data\n",
            "zk::CFltPixelCorrectionBase::SumCorrectionData", bytesPerPixel);
        throw EInvalidInputFormat(GetName());
    }
    // SumLines reads as many image lines as the correction image has, so a Bayer line-scan image
    // of one line would be read past its end.
    if (GetLineScanMode(image) == 1 &&
        image->GetHeight() < (image->HasAttribute(kAttributeBayerParity) ? 2 : 1)) {
        driver->GetLogWriter()->writeError("%s: A line-scan Bayer calibration image needs 2 lines, got %d.\n",
                                           "zk::CFltPixelCorrectionBase::SumCorrectionData",
                                           image->GetHeight());
        throw EInvalidInputFormat(GetName());
    }
    CorrectionChanged();
    PrepareCorrectionLayout(image, driver);
    // Has to follow PrepareCorrectionLayout, which installs the correction buffer tested here.
    if (!image->GetBufferPointer() || !correction_->GetBufferPointer())
        RaiseInternalException("zk::CFltPixelCorrectionBase::SumCorrectionData",
                               GetName() + ": Cannot process data. A buffer pointer is zero");
    if (clear)
        std::memset(correction_->GetBufferPointer(), 0, correction_->GetDataSize());
    if (bytesPerPixel == 1)
        SumLines<uint8_t>(image, correction_, correction_->GetHeight(), correction_->GetWidth());
    else
        SumLines<uint16_t>(image, correction_, correction_->GetHeight(), correction_->GetWidth());
}

// Divides each sum by the number of images, rounding down: 1003 over 4 images becomes 250. A count
// of 0 is logged and leaves the sums undivided.
void CFltPixelCorrectionBase::AverageCorrectionLayout(LogMsgWriter* log, uint32_t count) {
    if (count == 0) {
        log->writeError("%s: Invalid parameter: Calibration end count %d.\n",
                        "zk::CFltPixelCorrectionBase::AverageCorrectionLayout", 0);
        return;
    }
    if (!correction_->GetBufferPointer())
        return;
    // The division rewrites the samples in the same buffer at the same size, a change that
    // CurrentCorrectionCopy can't see from pointer and geometry.
    CorrectionChanged();
    const int width = correction_->GetWidth();
    ForEachLineBlock("zk::CFltPixelCorrectionBase::AverageCorrectionLayout", width, correction_->GetHeight(),
                     [&](int first, int lines) {
                         for (int y = first; y < first + lines; ++y) {
                             uint32_t* line = CorrectionLine(y);
                             for (int x = 0; x < width; ++x)
                                 line[x] /= count;
                         }
                         return LineBlockStatus{};
                     });
}

// The order matters: the calculation works on averages, and the offsets must be set before the
// attributes are written to the header.
void CFltPixelCorrectionBase::FinishCalibration(CDriver* driver, CImageLayout2D* image, uint32_t count) {
    CorrectionChanged();
    LogMsgWriter* log = driver->GetLogWriter();
    AverageCorrectionLayout(log, count);
    const uint32_t w = static_cast<uint32_t>(std::max(0, correction_->GetWidth()));
    const uint32_t h = static_cast<uint32_t>(std::max(0, correction_->GetHeight()));
    CorrectionAoi aoi = GetCalibrationAoi();
    // Moves the area into the image: with a limit of 640, start 600 and size 100 become 600 and
    // 40, and start 700 becomes 639 with size 1. The sum is taken in 64 bits so that a huge size
    // can't wrap and slip through. A limit of 0 gives an empty area.
    auto clamp = [](uint32_t& start, uint32_t& size, uint32_t limit) {
        if (start >= limit)
            start = limit == 0 ? 0 : limit - 1;
        if (uint64_t(start) + size >= limit)
            size = limit - start;
    };
    clamp(aoi.x, aoi.width, w);
    clamp(aoi.y, aoi.height, h);
    // Number of grey levels of the image's first channel, 4096 for 12 bits, hence one more than
    // the largest sample.
    const uint32_t range = 1u << CImageLayout2D::GetChannelBitDepth(image->GetPixelFormat(), 0);
    int parity = 0;
    if (image->GetAttribute(kAttributeBayerParity, parity))
        CalculateCorrectionImageBayer(aoi, log, parity, range);
    else
        CalculateCorrectionImageGrey(aoi, log, range);
    // Records where on the sensor the correction image lies. CheckSrcLayoutIntersection and
    // CopyCorrectionImage later subtract these offsets from those of an image.
    correction_->SetAttribute(kAttributeOffsetX, Attribute(image, kAttributeOffsetX));
    correction_->SetAttribute(kAttributeOffsetY, Attribute(image, kAttributeOffsetY));

    const std::map<int, int>& attributes = correction_->GetAttributes();
    // The header has a fixed number of attribute slots. With more attributes nothing is stored,
    // although correction_ already holds the calculated values.
    if (attributes.size() > CorrectionDataHeader::kMaxAttributes) {
        log->writeError("%s: Too many attributes(%zu) detected while there is only storage space for %zu\n",
                        GetName().c_str(), attributes.size(), size_t(CorrectionDataHeader::kMaxAttributes));
        return;
    }
    CorrectionDataHeader header;
    header.width = w;
    header.height = h;
    header.pixelFormat = static_cast<uint32_t>(correction_->GetPixelFormat());
    header.attributeCount = static_cast<uint32_t>(attributes.size());
    size_t i = 0;
    for (const auto& [key, value] : attributes) {
        header.attributes[i][0] = key;
        header.attributes[i][1] = value;
        ++i;
    }
    // The 2ull makes the size a 64-bit product. 640 x 480 samples take 614400 bytes after the
    // header.
    std::vector<unsigned char> block(CorrectionDataHeader::kSize + 2ull * w * h);
    header.WriteTo(block.data());
    unsigned char* out = block.data() + CorrectionDataHeader::kSize;
    const unsigned char* base = correction_->GetBufferPointer();
    for (uint32_t y = 0; base && y < h; ++y) {
        const uint32_t* line = CorrectionLine(static_cast<int>(y));
        for (uint32_t x = 0; x < w; ++x, out += 2) {
            // Values that do not fit 16 bits are saturated, never wrapped.
            uint16_t sample;
            // A signed 40000 is stored as 32767 and -40000 as -32768, in two's complement; an
            // unsigned 70000 is stored as 65535.
            if (signedSamples_) {
                const int32_t v = static_cast<int32_t>(line[x]);
                sample = static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)));
            } else {
                sample = static_cast<uint16_t>(std::min<uint32_t>(line[x], 0xFFFF));
            }
            // Low byte first whatever the byte order of the host, so 0x1234 is stored as 34 12.
            out[0] = static_cast<unsigned char>(sample);
            out[1] = static_cast<unsigned char>(sample >> 8);
        }
    }
    CDriverDataBlock dataBlock(driver);
    StoreCorrectionData(dataBlock, block.data(), block.size());
}

// Raises an exception unless the image lies completely inside the correction image; a partial
// overlap is not enough.
void CFltPixelCorrectionBase::CheckSrcLayoutIntersection(CImageLayout2D* image) {
    const int inX = Attribute(image, kAttributeOffsetX), inY = Attribute(image, kAttributeOffsetY);
    const int corrX = Attribute(correction_, kAttributeOffsetX),
              corrY = Attribute(correction_, kAttributeOffsetY);
    // Correction data can be present without a width and height. They then take the size of the
    // image, provided the byte count matches exactly: 640 x 480 samples of 4 bytes need 1228800
    // bytes.
    if (correction_->GetWidth() == 0 && correction_->GetHeight() == 0 && correction_->GetDataSize() != 0) {
        const uint64_t wanted = uint64_t(CImageLayout2D::GetBytesPerPixel(correction_->GetPixelFormat())) *
                                uint64_t(image->GetWidth()) * uint64_t(image->GetHeight());
        if (wanted == correction_->GetDataSize()) {
            CorrectionChanged();
            correction_->Allocate(correction_->GetPixelFormat(), image->GetWidth(), image->GetHeight());
        }
    }
    const int64_t cw = correction_->GetWidth(), ch = correction_->GetHeight();
    // With the correction image at offset 100 and 640 wide, an image at offset 200 may be up to
    // 540 wide: 540 - 100 + 200 = 640.
    const bool fitsX = inX >= corrX && int64_t(image->GetWidth()) - corrX + inX <= cw;
    const bool fitsY = inY >= corrY && int64_t(image->GetHeight()) - corrY + inY <= ch;
    bool fits;
    if (GetLineScanMode(image) == 1)
        // Line-scan images read correction line 0, Bayer data lines 0 and 1.
        fits = fitsX && ch >= (image->HasAttribute(kAttributeBayerParity) ? 2 : 1);
    else
        fits = fitsX && fitsY;
    if (!fits)
        RaiseInternalException(
            "zk::CFltPixelCorrectionBase::CheckSrcLayoutIntersection",
            Format("%s: Cannot process data. The ROI of the input image(%d, %d(%dx%d)) does not "
                   "intersect with the ROI of the correction image(%d, %d(%dx%d))",
                   GetName().c_str(), inX, inY, image->GetWidth(), image->GetHeight(), corrX, corrY,
                   correction_->GetWidth(), correction_->GetHeight()));
}

void CFltPixelCorrectionBase::CopyCorrectionImage(CDriver* driver, CImageLayout2D* image) {
    // Comes first because it may reallocate correction_, and because it ensures that dx and dy are
    // not negative and that the copied area stays inside the correction image.
    CheckSrcLayoutIntersection(image);
    const bool lineScan = GetLineScanMode(image) == 1;
    const int dx = Attribute(image, kAttributeOffsetX) - Attribute(correction_, kAttributeOffsetX);
    // Line-scan images find their line through GetCorrectionLine alone; a vertical offset would
    // lead past the one or two correction lines.
    const int dy =
        lineScan ? 0 : Attribute(image, kAttributeOffsetY) - Attribute(correction_, kAttributeOffsetY);
    if (!image->GetBufferPointer() || !correction_->GetBufferPointer())
        RaiseInternalException(
            "zk::CFltPixelCorrectionBase::CopyCorrectionImage",
            Format("%s: Cannot process data. Either the destination buffer pointer(%p) or the "
                   "correction image buffer pointer(%p) is zero",
                   GetName().c_str(), static_cast<void*>(image->GetBufferPointer()),
                   static_cast<void*>(correction_->GetBufferPointer())));
    const int bytesPerPixel = image->GetLayoutBytesPerPixel();
    if (bytesPerPixel == 1)
        CopyLines<uint8_t>(image, correction_, dx, dy);
    else if (bytesPerPixel == 2)
        CopyLines<uint16_t>(image, correction_, dx, dy);
    else {
        driver->GetLogWriter()->writeError("%s: Invalid value for parameter bytesPerPixel during copying "
                                           "correction data: %d. Can't process data\n",
                                           "zk::CFltPixelCorrectionBase::CopyCorrectionImage", bytesPerPixel);
        throw EInvalidInputFormat(GetName());
    }
}

} // namespace zk
