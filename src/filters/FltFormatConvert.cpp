/*
 * Converts an image from the pixel format it arrives in to the filter's output format. DoExecute
 * sets the region size, checks the pair and the input's data size, decides whether an output
 * buffer is installed, and passes the image to Dispatch, which picks a conversion table by source
 * format. The tables call the pixel routines directly or through shared rows, which read the
 * region size, the current output and two scratch layouts. PairNeedsOutputBuffer and the tables
 * must agree: for a pair it calls in-place no output buffer is installed, so the table has to
 * leave the result in the input's own pixels, and DoExecute then changes the label.
 */
#include "filters/FltFormatConvert.h"

#include "driver/BufferInstallationScope.h"
#include "driver/Driver.h"
#include "filters/FltFormatConvertCommon.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"

#include <cstdlib>
#include <exception>
#include <new>

namespace zk {

using namespace fcv;

namespace {

constexpr char kDoExecute[] = "zk::CFltFormatConvert::DoExecute";

// Tests the numeric value, so the result depends on the order of the enumerators; 19 lies inside
// the range but is refused.
bool IsFormat(int f) {
    return f >= ibpfMono8 && f <= ibpfRGB888Planar && f != 19;
}

// Also true when s and d are the same member of the pair, so a format compared with itself counts
// as in-place.
bool BothIn(int s, int d, int a, int b) {
    return (s == a || s == b) && (d == a || d == b);
}

bool IsMono12Packed(int f) {
    return f == ibpfMono12Packed_V1 || f == ibpfMono12Packed_V2;
}

// Bytes the layout's geometry, format and pitches need, or -1 when a pitch
// is below the format's own.
std::int64_t RequiredBytes(const CImageLayout2D& l) {
    const int f = l.GetPixelFormat();
    const int w = l.GetWidth();
    const int h = l.GetHeight();
    // The packed 12-bit forms are sized as a whole from width and height; their line pitch plays
    // no part in this check.
    if (IsMono12Packed(f))
        return static_cast<std::int64_t>(CImageLayout2D::GetBufferSizeForFormat(f, w, h));
    const int planes = CImageLayout2D::IsPlanarFormat(f) ? CImageLayout2D::GetChannelCount(f) : 1;
    std::int64_t need = 0;
    for (int c = 0; c < planes; ++c) {
        const int own = CImageLayout2D::GetDefaultLinePitch(f, w, c);
        const int pitch = l.GetLinePitch(c);
        if (pitch < own)
            return -1;
        // Plane offsets follow from the actual pitch of plane 0, not the default one, so a padded
        // planar image is measured as it really lies in memory.
        const std::int64_t offset =
            CImageLayout2D::GetChannelOffset(f, l.GetLinePitch(0), h, CImageLayout2D::GetChannelCount(f), c);
        // The last line counts without its padding: with a pitch of 12, 10 bytes of its own and 4
        // lines, the plane ends at 12 * 3 + 10 = 46, not 48. The 64-bit operand keeps the product
        // from overflowing an int.
        const std::int64_t end = offset + std::int64_t(pitch) * (h - 1) + own;
        // Taking the largest end makes the result independent of the order in which the planes
        // lie.
        if (end > need)
            need = end;
    }
    return need;
}

} // namespace

CFltFormatConvert::CFltFormatConvert(std::vector<CImageLayout2D*>* intermediates)
    : CFltBase("FormatConvert", true)
    , sourceFormat_(ibpfAuto)
    , intermediates_(intermediates)
    , regionSize_(std::make_unique<RegionSize>(RegionSize{0, 0})) {
    // ibpfMono32 and ibpfYUV444Planar are not registered, in line with CheckPairBeforeConversion,
    // which refuses both as source and as destination. A format added here also needs a case in
    // Dispatch.
    for (int f : {ibpfMono8,
                  ibpfMono10,
                  ibpfMono12,
                  ibpfMono12Packed_V1,
                  ibpfMono12Packed_V2,
                  ibpfMono14,
                  ibpfMono16,
                  ibpfBGR888Packed,
                  ibpfBGR101010Packed_V2,
                  ibpfRGB888Packed,
                  ibpfRGBx888Packed,
                  ibpfRGB888Planar,
                  ibpfRGBx888Planar,
                  ibpfYUV411_UYYVYY_Packed,
                  ibpfYUV422Packed,
                  ibpfYUV422_UYVYPacked,
                  ibpfYUV422_10Packed,
                  ibpfYUV422_UYVY_10Packed,
                  ibpfYUV422Planar,
                  ibpfYUV444_UYVPacked,
                  ibpfYUV444_UYV_10Packed,
                  ibpfYUV444Packed,
                  ibpfYUV444_10Packed,
                  ibpfRGB101010Packed,
                  ibpfRGB121212Packed,
                  ibpfRGB141414Packed,
                  ibpfRGB161616Packed})
        AddSupportedFormat(f);
    SetOutputFormat(ibpfRGBx888Packed);
}

// The buffer is released with free, so whatever fills chromaBuffer_ has to allocate it with the
// malloc family; a null pointer is fine. The scratch layouts belong to the step and are left
// alone.
CFltFormatConvert::~CFltFormatConvert() {
    std::free(chromaBuffer_);
}

// A false result commits the conversion to the input's buffer. DoExecute asks with the input's
// real format, NeedsOutputBuffer with the source format field, so the two answers agree as long as
// that field matches the image.
bool CFltFormatConvert::PairNeedsOutputBuffer(int s, int d) {
    if (BothIn(s, d, ibpfYUV422Packed, ibpfYUV422_UYVYPacked) ||
        BothIn(s, d, ibpfYUV422_10Packed, ibpfYUV422_UYVY_10Packed) ||
        BothIn(s, d, ibpfYUV444_UYVPacked, ibpfYUV444Packed))
        return false;
    // Here a format is paired with itself alone, unlike the 8-bit 4:4:4 pair above, which covers
    // both directions.
    if ((s == ibpfYUV444_UYV_10Packed || s == ibpfYUV444_10Packed) && d == s)
        return false;
    if (BothIn(s, d, ibpfRGB888Packed, ibpfBGR888Packed))
        return false;
    // These two hold in one direction. Plane 0 of the planar 4:2:2 image already is the mono
    // image, and planar RGB just loses its fourth plane; the way back needs planes that the input
    // buffer does not have.
    if ((s == ibpfYUV422Planar && d == ibpfMono8) || (s == ibpfRGBx888Planar && d == ibpfRGB888Planar))
        return false;
    if (IsFormat(s) && IsFormat(d)) {
        // Two-byte mono samples keep their size when the depth changes, so they can be shifted
        // where they are. The packed 12-bit forms have another row size and are excluded.
        if (CImageLayout2D::IsMono16BitFormat(s) && CImageLayout2D::IsMono16BitFormat(d) &&
            !IsMono12Packed(s) && !IsMono12Packed(d))
            return false;
        // The same holds for two-byte RGB samples; ibpfBGR101010Packed_V2 is excluded because its
        // samples are bit-packed and have to be unpacked into separate 16-bit values.
        if (CImageLayout2D::IsRGB9To16BitFormat(s) && CImageLayout2D::IsRGB9To16BitFormat(d) &&
            s != ibpfBGR101010Packed_V2 && d != ibpfBGR101010Packed_V2)
            return false;
    }
    return s != d;
}

bool CFltFormatConvert::NeedsOutputBuffer() const {
    // An inactive filter asks for no buffer, whatever its two format fields say.
    if (!IsActive())
        return false;
    return PairNeedsOutputBuffer(sourceFormat_, GetOutputFormat());
}

// The line is the caller's __LINE__, so the message tells which table refused the pair; the number
// moves when lines are added above the call.
void CFltFormatConvert::RaiseCannotConvert(const char* function, int line, int source, int destination) {
    RaiseInternalException(function, FormatString("Cannot convert '%s' to '%s' in line %d",
                                                  PixelFormatName(source).c_str(),
                                                  PixelFormatName(destination).c_str(), line));
}

// Does no checking of its own: call it after InstallScratch, which verifies the vector and the
// entry, and while the returned scope is alive.
CImageLayout2D& CFltFormatConvert::Scratch(int index) {
    return *(*intermediates_)[static_cast<size_t>(index)];
}

// The caller must keep the returned scope in a variable until the last use of the scratch pixels;
// a discarded result would release the buffer at once. The buffer has the region's size, so
// SetRegionSize has to come first.
std::unique_ptr<BufferInstallationScope> CFltFormatConvert::InstallScratch(CDriver* driver, int index,
                                                                           int format) {
    // Both entries must exist even if a conversion uses just one; index has to be 0 or 1, since
    // the size test covers no more than that.
    if (!intermediates_ || intermediates_->size() < 2 || !(*intermediates_)[static_cast<size_t>(index)])
        RaiseInternalException(kDoExecute, "Intermediate image layouts missing");
    return std::make_unique<BufferInstallationScope>(*driver, Scratch(index), format, RegionWidth(),
                                                     RegionHeight());
}

// Falls back to the filter's own output layout and makes it current. Tables call this for in-place
// pairs too, where DoExecute has installed no buffer for it and afterwards puts the input back as
// current output.
CImageLayout2D& CFltFormatConvert::Out() {
    if (!GetCurrentOutput())
        SetCurrentOutput(&GetOwnOutputLayout());
    return *GetCurrentOutput();
}

// Refusals and width needs that the routines further down would find only
// after the input was flipped, swapped or shifted in place: found first,
// so a failed conversion passes the input on as it arrived.
static void CheckPairBeforeConversion(const CImageLayout2D& in, int d) {
    const int s = in.GetPixelFormat();
    // An unknown source format is not caught here; it reaches the default case of Dispatch, which
    // refuses it before a pixel routine runs.
    if (d == ibpfMono32 || d == ibpfYUV444Planar || s == ibpfMono32 || s == ibpfYUV444Planar || !IsFormat(d))
        CFltFormatConvert::RaiseCannotConvert(kDoExecute, __LINE__, s, d);
    const int w = in.GetWidth();
    const bool toMono = d == ibpfMono8 || IsMono2(d) || IsMono12Packed(d);
    // 4:1:1 data shares one U and one V among four pixels, so narrower images fail unless just
    // luma is wanted or the target is planar 4:2:2. A width of 3 passes for ibpfMono8, but for
    // ibpfRGB888Packed it raises the error under the YUV422Packed routine's name.
    if (s == ibpfYUV411_UYYVYY_Packed && w < 4 && !toMono && d != ibpfYUV422Planar)
        RaiseWidth(IsYUV444Packed(d) ? "zk::CFltFormatConvert::YUV411PackedToYUV444Packed"
                                     : "zk::CFltFormatConvert::YUV411PackedToYUV422Packed",
                   4);
    if (w >= 2)
        return;
    // One pixel has no chroma sample of a 4:2:2 plane to compute.
    if (d == ibpfYUV422Planar && CImageLayout2D::IsRGBFormat(s))
        RaiseWidth("zk::CFltFormatConvert::RGB888PackedToYUV422Planar", 2);
    if (s == ibpfYUV422Planar && CImageLayout2D::IsRGBFormat(d))
        RaiseWidth("zk::CFltFormatConvert::YUV422PlanarToRGB888Packed", 2);
    if (IsYUV422Packed(s) && IsYUV444Packed(d))
        RaiseWidth("zk::CFltFormatConvert::YUV422PackedToYUV444Packed", 2);
    // The excepted sources may go to 4:1:1 at width 1; ibpfMono8 and ibpfYUV422Planar, for
    // instance, have routines of their own for it. RGB sources pass through ibpfYUV422Packed, and
    // that reduction needs two pixels.
    if (d == ibpfYUV411_UYYVYY_Packed && s != ibpfMono8 && !IsMono2(s) && !IsMono12Packed(s) &&
        s != ibpfYUV422Planar && !IsYUV444Packed(s))
        RaiseWidth("zk::CFltFormatConvert::YUV422PackedToYUV411_UYYVYY_Packed", 2);
    if ((s == ibpfYUV422_10Packed || s == ibpfYUV422_UYVY_10Packed) &&
        (IsRGB2(d) || d == ibpfBGR101010Packed_V2))
        RaiseWidth("zk::CFltFormatConvert::YUV422PackedToRGBPacked", 2);
}

// Returns either the input layout, relabelled after an in-place conversion, or the current output
// with a buffer installed for this request. On failure it throws and unlocks an output buffer it
// had installed.
CImageLayout2D* CFltFormatConvert::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    const int d = GetOutputFormat();
    // Equal formats pass straight through: the data size is not checked, the region size is not
    // updated and the attributes stay.
    if (input->GetPixelFormat() == d) {
        SetCurrentOutput(input);
        return input;
    }
    // Must precede everything below, because scratch buffers and tables take their size from the
    // region instead of from the layouts.
    SetRegionSize(input->GetWidth(), input->GetHeight());
    // Stands outside the try blocks because both the tail and the outer handlers need to know
    // whether there is an output buffer to finish or unlock.
    bool installed = false;
    try {
        // The inner block turns standard exceptions into the filter's internal error, so that the
        // outer handlers can log and clean up after those as well. std::bad_alloc has to be caught
        // before std::exception, its base class.
        try {
            CheckPairBeforeConversion(*input, d);
            const std::int64_t need = RequiredBytes(*input);
            // A missing buffer, a pitch below the format's own (need is -1) and too few bytes all
            // end in the same message. The check runs before an output buffer is installed, so
            // there is nothing to unlock yet.
            if (!input->GetBufferPointer() || need < 0 || std::uint64_t(need) > input->GetDataSize())
                RaiseInternalException(
                    kDoExecute,
                    FormatString("Input data of %llu bytes too short for a %dx%d '%s' image",
                                 static_cast<unsigned long long>(input->GetDataSize()), input->GetWidth(),
                                 input->GetHeight(), PixelFormatName(input->GetPixelFormat()).c_str()));
            // The input's own format decides, so a source format field the
            // step forgot to set cannot send a buffered pair down the
            // in-place path.
            if (PairNeedsOutputBuffer(input->GetPixelFormat(), d)) {
                CImageLayout2D* out = &Out();
                driver->InstallBuffer(request, out, d, input->GetWidth(), input->GetHeight(), 1, 0, 0, 0);
                SetCurrentOutput(out);
                // Set after InstallBuffer has returned: if that call throws, the handlers must not
                // unlock a buffer that was not installed.
                installed = true;
                if (out != input)
                    out->CopyAttributes(*input);
            }
            Dispatch(driver, *input);
        } catch (const Ezk&) {
            throw;
        } catch (const std::bad_alloc&) {
            RaiseInternalException(kDoExecute, "Out of memory");
        } catch (const std::exception& e) {
            RaiseInternalException(kDoExecute, e.what());
        }
        CImageLayout2D* out;
        if (!installed) {
            // The pixels stay where they are: every line pitch both formats
            // have is kept (a padded input stays padded).
            int pitches[4];
            // The pitches are saved first because the next two calls replace them with those of
            // the new format. For a 100 pixel wide ibpfMono16 image padded to 256 bytes a line,
            // the default would be 200 and the saved 256 is put back.
            for (int c = 0; c < 4; ++c)
                pitches[c] = input->GetLinePitch(c);
            input->SetPixelFormat(d);
            input->UpdateDefaultLinePitches();
            // Restoring requires a pitch above zero on both sides, so a plane that just one of the
            // formats has, such as the fourth of ibpfRGBx888Planar, does not get a stale value.
            for (int c = 0; c < 4; ++c)
                if (pitches[c] > 0 && input->GetLinePitch(c) > 0)
                    input->SetLinePitch(pitches[c], c);
            // The table may have called Out() and made the filter's own layout current, so the
            // input is set explicitly.
            SetCurrentOutput(input);
            out = input;
        } else {
            // With the result in another buffer the input's pixels are no longer needed. After an
            // in-place conversion the input is the result and stays locked.
            input->UnlockBuffer();
            out = GetCurrentOutput();
        }
        // Attribute 0 does not stay on an image with several channels, whether it came along
        // through CopyAttributes or was already on the relabelled input.
        if (CImageLayout2D::GetChannelCount(out->GetPixelFormat()) > 1)
            out->RemoveAttribute(0);
        return out;
    } catch (const EFilter& e) {
        // EFilter errors are logged here before they go on; other Ezk errors take the handler
        // below, with the same cleanup but no log entry. The bare throw keeps the exception's
        // original type.
        if (LogMsgWriter* log = driver ? driver->GetLogWriter() : nullptr)
            log->writeError("%s: ERROR!!! internal error: %d(%s).\n", kDoExecute, e.getErrorCode(),
                            e.getMessage().c_str());
        if (installed)
            GetCurrentOutput()->UnlockBuffer();
        throw;
    } catch (const Ezk&) {
        if (installed)
            GetCurrentOutput()->UnlockBuffer();
        throw;
    }
}

// Chooses by the layout's current label, so in must still carry the format its pixels have. Source
// orders that share a handler are told apart by an argument: a channel map or an unpacker.
void CFltFormatConvert::Dispatch(CDriver* driver, CImageLayout2D& in) {
    const int d = Destination();
    switch (in.GetPixelFormat()) {
    case ibpfMono8:
        return ConvertMono8(driver, in);
    case ibpfRGBx888Packed:
        return ConvertRGBx888Packed(driver, in);
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
        return ConvertRGBPlanar(driver, in);
    case ibpfRGB888Packed:
        return ConvertRGB888Packed(driver, in);
    case ibpfBGR888Packed:
        return ConvertBGR888Packed(driver, in);
    case ibpfYUV422Planar:
        return ConvertYUV422Planar(driver, in);
    case ibpfBGR101010Packed_V2:
        return ConvertBGR101010Packed_V2(driver, in);
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16:
        return Handle2ByteMonoConversions(driver, in);
    case ibpfMono12Packed_V2:
        return HandleMono12PackedConversions(driver, in, ibpfMono12Packed_V2,
                                             &CFltFormatConvert::UnpackMono12Packed_V2ToMono12);
    case ibpfMono12Packed_V1:
        return HandleMono12PackedConversions(driver, in, ibpfMono12Packed_V1,
                                             &CFltFormatConvert::UnpackMono12Packed_V1ToMono12);
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
        return Handle2ByteRGBConversions(driver, in);
    case ibpfYUV422Packed:
        return HandleYUV422PackedConversions(driver, in);
    case ibpfYUV422_UYVYPacked:
        // Decoded as it is, without flipping the source first.
        if (d == ibpfRGB888Packed)
            return YUV422PackedToRGB888Packed(in, Out(), true);
        // For most destinations the input is brought into ibpfYUV422Packed order in its own
        // buffer. The 10-bit UYVY form and the packed 4:4:4 forms are left out, and the handler
        // gets those with the data and label unchanged.
        if (d != ibpfYUV422_UYVY_10Packed && !IsYUV444Packed(d)) {
            YUV422PackedFormatFlip(in, false);
            // The flip was told not to relabel, so the label is set here; the handler must see the
            // order the data now has.
            in.SetPixelFormat(ibpfYUV422Packed);
        }
        return HandleYUV422PackedConversions(driver, in);
    case ibpfYUV422_10Packed:
        return HandleYUV422_10PackedConversions(driver, in);
    case ibpfYUV422_UYVY_10Packed:
        // Data for mono, RGB and planar destinations is flipped, while packed YUV destinations get
        // it as it came. The label stays ibpfYUV422_UYVY_10Packed in both cases, so the order has
        // to be derived from the destination as well.
        if (!(CImageLayout2D::IsYUVFormat(d) && !CImageLayout2D::IsPlanarFormat(d)))
            YUV422PackedFormatFlip(in, false);
        return HandleYUV422_10PackedConversions(driver, in);
    case ibpfYUV444_UYVPacked:
        return HandleYUV444PackedConversions(driver, in, kMapUYV);
    case ibpfYUV444Packed:
        return HandleYUV444PackedConversions(driver, in, kMapYUV);
    case ibpfYUV444_UYV_10Packed:
        return HandleYUV444_10PackedConversions(driver, in, kMapUYV);
    case ibpfYUV444_10Packed:
        return HandleYUV444_10PackedConversions(driver, in, kMapYUV);
    case ibpfYUV411_UYYVYY_Packed:
        return HandleYUV411_UYYVYYPackedConversions(driver, in);
    default:
        RaiseCannotConvert(kDoExecute, __LINE__, in.GetPixelFormat(), d);
    }
}

// ---- rows that several source tables share ---------------------------------------------------

void CFltFormatConvert::WidenFromScratch(CDriver* driver, int slot, int format, int elements, unsigned shift,
                                         const Fill& fill) {
    auto scope = InstallScratch(driver, slot, format);
    fill(Scratch(slot));
    // The packed samples are treated as one long mono row. With 3 elements and a width of 100, 300
    // samples a line are widened; a shift of 2 turns 255 into 1020.
    Mono8ToMono16(Scratch(slot), Out(), elements * RegionWidth(), RegionHeight(), shift);
}

// ibpfMono8 is written straight to the output without touching the slot. For ibpfMono12 the shift
// is 12 - 8 = 4, so 255 becomes 4080. The packed 12-bit forms have no row here and give false.
bool CFltFormatConvert::ToMonoRows(CDriver* driver, int slot, const Fill& toMono8) {
    const int d = Destination();
    if (d == ibpfMono8)
        toMono8(Out());
    else if (IsMono2(d))
        WidenFromScratch(driver, slot, ibpfMono8, 1, unsigned(Depth(d) - 8), toMono8);
    else
        return false;
    return true;
}

// Has to list the same destinations as FromRGB888Rows. It lets a caller ask before it spends work
// on producing RGB888Packed data.
bool CFltFormatConvert::HasRGB888Row(int format) {
    switch (format) {
    case ibpfRGBx888Packed:
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
    case ibpfBGR101010Packed_V2:
        return true;
    default:
        return false;
    }
}

bool CFltFormatConvert::FromRGB888Rows(CImageLayout2D& rgb) {
    const int d = Destination();
    CImageLayout2D& out = Out();
    switch (d) {
    case ibpfRGBx888Packed:
        RGB888PackedToRGBx888Packed(rgb, out);
        return true;
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
        RGB888PackedToRGBx888Planar(rgb, out);
        return true;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
        Mono8ToMono16(rgb, out, 3 * RegionWidth(), RegionHeight(), unsigned(Depth(d) - 8));
        return true;
    case ibpfBGR101010Packed_V2:
        // ibpfRGB888Packed stores blue, green, red, hence the reversing map; 3 is the number of
        // bytes from one pixel to the next.
        PackToBGR101010Packed_V2_FromRGB888(rgb, out, RegionWidth(), RegionHeight(), kReverse, 3);
        return true;
    default:
        return false;
    }
}

// src must be in the format that the toYUV422 routine reads. If src is itself a scratch layout,
// slot has to name the other one.
bool CFltFormatConvert::ToYUV422PackedRows(CDriver* driver, int slot, ToYUV422 toYUV422,
                                           CImageLayout2D& src) {
    const int d = Destination();
    CImageLayout2D& out = Out();
    switch (d) {
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked:
        (this->*toYUV422)(src, out);
        // The routine writes Y-first pairs, and these are swapped within the output. No
        // relabelling is needed, as the output was installed with the destination format.
        if (d == ibpfYUV422_UYVYPacked)
            YUV422PackedFormatFlip(out, false);
        return true;
    case ibpfYUV411_UYYVYY_Packed: {
        auto scope = InstallScratch(driver, slot, ibpfYUV422Packed);
        (this->*toYUV422)(src, Scratch(slot));
        YUV422PackedToYUV411_UYYVYY_Packed(Scratch(slot), out, 1);
        return true;
    }
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
        // 4:2:2 data averages two samples a pixel, one luma and one chroma. The pairs are swapped
        // while still 8-bit in the scratch, so the widened output comes out in its final order.
        WidenFromScratch(driver, slot, ibpfYUV422Packed, 2, 2, [&](CImageLayout2D& i) {
            (this->*toYUV422)(src, i);
            if (d == ibpfYUV422_UYVY_10Packed)
                YUV422PackedFormatFlip(i, false);
        });
        return true;
    default:
        return false;
    }
}

// The source is read and not reordered: the channel swap for the UYV forms works on the converted
// data.
bool CFltFormatConvert::ToYUV444FromBGR888Rows(CDriver* driver, CImageLayout2D& bgr, int slot) {
    const int d = Destination();
    auto toYUV444 = [&](CImageLayout2D& yuv, bool uyv) {
        BGR888PackedToYUV444Packed(bgr, yuv);
        if (uyv)
            CheckIpp(
                kDoExecute,
                ippiSwapChannels_8u_C3IR(Data(yuv), Pitch(yuv), Size(RegionWidth(), RegionHeight()), kMapUYV),
                "ippiSwapChannels_8u_C3IR");
    };
    switch (d) {
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        toYUV444(Out(), d == ibpfYUV444_UYVPacked);
        return true;
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        // The scratch is labelled ibpfYUV444Packed even when it is filled in UYV order; both have
        // three bytes a pixel, and the widening keeps the order.
        WidenFromScratch(driver, slot, ibpfYUV444Packed, 3, 2,
                         [&](CImageLayout2D& i) { toYUV444(i, d == ibpfYUV444_UYV_10Packed); });
        return true;
    default:
        return false;
    }
}

// ---- the tables of the 8-bit sources ----------------------------------------------------------

void CFltFormatConvert::ConvertMono8(CDriver* driver, CImageLayout2D& in) {
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    if (IsMono2(d))
        return Mono8ToMono16(in, out, w, h, unsigned(Depth(d) - 8));
    switch (d) {
    case ibpfRGBx888Packed:
        return Mono8ToRGBx888Packed(in, out);
    case ibpfYUV422Packed:
        return Mono8ToYUV422Packed(in, out);
    case ibpfYUV422_UYVYPacked:
        Mono8ToYUV422Packed(in, out);
        return YUV422PackedFormatFlip(out, false);
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
        return Mono8ToRGBx888Planar(in, out);
    case ibpfRGB888Packed:
    // One routine serves both orders, because a gray pixel has three equal samples.
    case ibpfBGR888Packed:
        return Mono8ToRGB888Packed(in, out);
    case ibpfYUV422Planar:
        return Mono8ToYUV422Planar(in, out);
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
        return WidenFromScratch(driver, 0, ibpfRGB888Packed, 3, unsigned(Depth(d) - 8),
                                [&](CImageLayout2D& i0) { Mono8ToRGB888Packed(in, i0); });
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
        return WidenFromScratch(driver, 0, ibpfYUV422Packed, 2, 2, [&](CImageLayout2D& i0) {
            Mono8ToYUV422Packed(in, i0);
            if (d == ibpfYUV422_UYVY_10Packed)
                YUV422PackedFormatFlip(i0, false);
        });
    case ibpfBGR101010Packed_V2:
        return PackToBGR101010Packed_V2_FromMono8(in, out, w, h);
    case ibpfYUV444_UYVPacked:
        return Mono8ToYUV444Packed(in, out, kMapUYV, w, h);
    case ibpfYUV444Packed:
        return Mono8ToYUV444Packed(in, out, kMapYUV, w, h);
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        // The scratch is installed in the two-byte destination format, so its rows are larger than
        // the 8-bit samples written to them need.
        return WidenFromScratch(driver, 0, d, 3, 2, [&](CImageLayout2D& i0) {
            Mono8ToYUV444Packed(in, i0, d == ibpfYUV444_10Packed ? kMapYUV : kMapUYV, w, h);
        });
    case ibpfMono12Packed_V2:
        // The packed 12-bit routines take no destination layout as argument; the member function
        // passed in decides which of the two bit layouts is written.
        return Mono8ToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return Mono8ToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V1);
    case ibpfYUV411_UYYVYY_Packed:
        return Mono8ToYUV411_UYYVYY_Packed(in, out);
    default:
        RaiseCannotConvert(kDoExecute, __LINE__, in.GetPixelFormat(), d);
    }
}

void CFltFormatConvert::ConvertRGBx888Packed(CDriver* driver, CImageLayout2D& in) {
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    if (ToMonoRows(driver, 0, [&](CImageLayout2D& mono) { RGBx888PackedToMono8(in, mono); }))
        return;
    switch (d) {
    case ibpfRGB888Packed:
        return RGBx888PackedToRGB888Packed(in, out);
    // Dropping the fourth byte and swapping red and blue both happen in the output, so the input
    // stays as it arrived.
    case ibpfBGR888Packed:
        RGBx888PackedToRGB888Packed(in, out);
        return RGB888PackedToBGR888Packed(out);
    case ibpfRGBx888Planar:
        return RGBx888PackedToRGBx888Planar(in, out);
    case ibpfBGR101010Packed_V2:
        // Packs straight from the four-byte pixels, hence the step of 4, and needs no scratch
        // layout.
        return PackToBGR101010Packed_V2_FromRGB888(in, out, w, h, kReverse, 4);
    case ibpfMono12Packed_V2:
        return RGBx888PackedToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return RGBx888PackedToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V1);
    default:
        break;
    }
    if (!IsFormat(d) || d == ibpfMono32 || d == ibpfYUV444Planar)
        RaiseCannotConvert(kDoExecute, __LINE__, in.GetPixelFormat(), d);
    // Every other destination goes on from RGB888Packed data in i0.
    auto s0 = InstallScratch(driver, 0, ibpfRGB888Packed);
    CImageLayout2D& i0 = Scratch(0);
    RGBx888PackedToRGB888Packed(in, i0);
    if (FromRGB888Rows(i0) ||
        ToYUV422PackedRows(driver, 1, &CFltFormatConvert::RGB888PackedToYUV422Packed, i0))
        return;
    if (d == ibpfYUV422Planar)
        return RGB888PackedToYUV422Planar(i0, out);
    if (IsYUV444Packed(d)) {
        // ToYUV444FromBGR888Rows expects the opposite byte order. Swapping i0 in place is possible
        // because it is a private copy and the rows that need RGB888Packed order have already
        // declined.
        RGB888PackedToBGR888Packed(i0);
        if (ToYUV444FromBGR888Rows(driver, i0, 1))
            return;
    }
    RaiseCannotConvert(kDoExecute, __LINE__, in.GetPixelFormat(), d);
}

void CFltFormatConvert::ConvertRGBPlanar(CDriver* driver, CImageLayout2D& in) {
    const int d = Destination();
    const int s = in.GetPixelFormat();
    CImageLayout2D& out = Out();
    switch (d) {
    case ibpfRGBx888Packed:
        if (s == ibpfRGBx888Planar)
            return RGBx888PlanarToRGBx888Packed(in, out);
        {
            // ibpfRGB888Planar has three planes, while the packing routine works on the four-plane
            // form, so the planes are first copied into a scratch layout of that form.
            auto s0 = InstallScratch(driver, 0, ibpfRGBx888Planar);
            CopyPlanes(in, Scratch(0));
            return RGBx888PlanarToRGBx888Packed(Scratch(0), out);
        }
    case ibpfRGBx888Planar:
        return CopyPlanes(in, out); // from RGB888Planar
    case ibpfRGB888Planar:
        return; // from RGBx888Planar: the tail relabels the input
    case ibpfRGB888Packed:
        return RGBx888PlanarToRGB888Packed(in, out);
    case ibpfBGR888Packed:
        return RGBx888PlanarToBGR888Packed(in, out);
    case ibpfYUV422Planar:
        return RGBx888PlanarToYUV422Planar(in, out);
    case ibpfMono12Packed_V2:
        return RGBx888PlanarToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return RGBx888PlanarToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V1);
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed: {
        auto s0 = InstallScratch(driver, 0, ibpfBGR888Packed);
        RGBx888PlanarToBGR888Packed(in, Scratch(0));
        // The result can be ignored: the four destinations of this case are exactly the ones that
        // function has rows for.
        ToYUV444FromBGR888Rows(driver, Scratch(0), 1);
        return;
    }
    default:
        break;
    }
    if (!IsFormat(d) || d == ibpfMono32 || d == ibpfYUV444Planar)
        RaiseCannotConvert(kDoExecute, __LINE__, s, d);
    auto s0 = InstallScratch(driver, 0, ibpfRGB888Packed);
    CImageLayout2D& i0 = Scratch(0);
    RGBx888PlanarToRGB888Packed(in, i0);
    // i0 occupies slot 0, so both helpers that need a scratch layout are given slot 1. The calls
    // are tried in turn, and the first that knows the destination ends the chain.
    if (ToMonoRows(driver, 1,
                   [&](CImageLayout2D& mono) { RGBPackedToMonoNoAlpha(i0, mono, driver, kReverse); }) ||
        FromRGB888Rows(i0) ||
        ToYUV422PackedRows(driver, 1, &CFltFormatConvert::RGB888PackedToYUV422Packed, i0))
        return;
    RaiseCannotConvert(kDoExecute, __LINE__, s, d);
}

void CFltFormatConvert::ConvertRGB888Packed(CDriver* driver, CImageLayout2D& in) {
    const int d = Destination();
    CImageLayout2D& out = Out();
    // The source is the input itself, so slot 0 is free for the helpers, unlike in the tables that
    // first convert into a scratch layout.
    if (ToMonoRows(driver, 0,
                   [&](CImageLayout2D& mono) { RGBPackedToMonoNoAlpha(in, mono, driver, kReverse); }) ||
        FromRGB888Rows(in) ||
        ToYUV422PackedRows(driver, 0, &CFltFormatConvert::RGB888PackedToYUV422Packed, in))
        return;
    switch (d) {
    case ibpfBGR888Packed:
        // An in-place pair: red and blue are swapped in the input, and DoExecute then puts the new
        // label on it.
        return RGB888PackedToBGR888Packed(in);
    case ibpfYUV422Planar:
        return RGB888PackedToYUV422Planar(in, out);
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        return RGB888PackedToYUV444Packed(in, out, d == ibpfYUV444_UYVPacked);
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        return WidenFromScratch(driver, 0, ibpfYUV444Packed, 3, 2, [&](CImageLayout2D& i0) {
            RGB888PackedToYUV444Packed(in, i0, d == ibpfYUV444_UYV_10Packed);
        });
    case ibpfMono12Packed_V2:
        return RGB888PackedToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return RGB888PackedToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V1);
    default:
        RaiseCannotConvert(kDoExecute, __LINE__, in.GetPixelFormat(), d);
    }
}

void CFltFormatConvert::ConvertBGR888Packed(CDriver* driver, CImageLayout2D& in) {
    // ibpfBGR888Packed already has its bytes in red, green, blue order, so the routines that take
    // a channel map get the identity here.
    static constexpr int kSame[3] = {0, 1, 2};
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    if (ToMonoRows(driver, 0,
                   [&](CImageLayout2D& mono) { RGBPackedToMonoNoAlpha(in, mono, driver, kSame); }) ||
        ToYUV422PackedRows(driver, 0, &CFltFormatConvert::BGR888PackedToYUV422Packed, in) ||
        ToYUV444FromBGR888Rows(driver, in, 0))
        return;
    switch (d) {
    case ibpfRGB888Packed:
        // Exchanging the first and third byte undoes itself, so the routine for the opposite
        // direction serves here too.
        return RGB888PackedToBGR888Packed(in);
    case ibpfRGBx888Packed:
        // Reorders the input's own pixels although the result goes to an output buffer. Afterwards
        // the input holds RGB888Packed data under its old label and must not be read as
        // ibpfBGR888Packed again.
        RGB888PackedToBGR888Packed(in);
        return RGB888PackedToRGBx888Packed(in, out);
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
        return BGR888PackedToRGBx888Planar(in, out);
    case ibpfYUV422Planar:
        return BGR888PackedToYUV422Planar(in, out);
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
        // The input is swapped in place here as well, then its 3 * w bytes a line are widened into
        // the output.
        RGB888PackedToBGR888Packed(in);
        return Mono8ToMono16(in, out, 3 * w, h, unsigned(Depth(d) - 8));
    case ibpfBGR101010Packed_V2:
        return PackToBGR101010Packed_V2_FromRGB888(in, out, w, h, kSame, 3);
    case ibpfMono12Packed_V2:
        return BGR888PackedToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return BGR888PackedToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V1);
    default:
        RaiseCannotConvert(kDoExecute, __LINE__, in.GetPixelFormat(), d);
    }
}

void CFltFormatConvert::ConvertYUV422Planar(CDriver* driver, CImageLayout2D& in) {
    static constexpr int kPlanes[3] = {0, 1, 2};
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    switch (d) {
    case ibpfMono8:
        // No pixel is touched: plane 0 is the luma image, and DoExecute sets the pitches for the
        // new label.
        in.SetPixelFormat(ibpfMono8);
        return;
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16:
        // The new label makes the layout a single-plane image, so the widening reads just the luma
        // plane; the chroma planes are ignored.
        in.SetPixelFormat(ibpfMono8);
        return Mono8ToMono16(in, out, w, h, unsigned(Depth(d) - 8));
    case ibpfRGBx888Packed:
        return YUV422PlanarToRGBx888Packed(in, out, driver);
    case ibpfYUV422Packed:
        // The last argument selects the order: 1 puts luma first, 0 gives the UYVY form.
        return YUV422PlanarToYUV422Packed_8u(in, out, 1);
    case ibpfYUV422_UYVYPacked:
        return YUV422PlanarToYUV422Packed_8u(in, out, 0);
    case ibpfRGBx888Planar:
    case ibpfRGB888Planar:
        return YUV422PlanarToRGBx888Planar(in, out);
    case ibpfRGB888Packed:
        return YUV422PlanarToRGB888Packed(in, out);
    case ibpfBGR888Packed:
        return YUV422PlanarToBGR888Packed(in, out);
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
    case ibpfBGR101010Packed_V2: {
        auto s0 = InstallScratch(driver, 0, ibpfRGB888Packed);
        YUV422PlanarToRGB888Packed(in, Scratch(0));
        FromRGB888Rows(Scratch(0));
        return;
    }
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
        YUV422PlanarToYUV422Packed_16u(in, out, d == ibpfYUV422_10Packed ? 1 : 0);
        // Second step within the output: its 2 * w samples a line are raised from 8 to 10 bits by
        // a shift of 2, so 200 becomes 800. This way no scratch layout is needed.
        return Mono16ToMono16(out, 2 * w, h, 2, d);
    case ibpfYUV444_UYVPacked:
        return YUV422PlanarToYUV444Packed(in, out, kPlanes, kMapUYV);
    case ibpfYUV444Packed:
        return YUV422PlanarToYUV444Packed(in, out, kPlanes, kMapYUV);
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        // The scratch is labelled UYV for both destinations; it is the map passed to the routine
        // that sets the real order, and the widening does not change it.
        return WidenFromScratch(driver, 0, ibpfYUV444_UYVPacked, 3, 2, [&](CImageLayout2D& i0) {
            YUV422PlanarToYUV444Packed(in, i0, kPlanes, d == ibpfYUV444_10Packed ? kMapYUV : kMapUYV);
        });
    case ibpfMono12Packed_V2:
        return YUV422PlanarToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V2);
    case ibpfMono12Packed_V1:
        return YUV422PlanarToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V1);
    case ibpfYUV411_UYYVYY_Packed:
        return YUV422PlanarToYUV411_UYYVYY_Packed(in, out);
    default:
        RaiseCannotConvert(kDoExecute, __LINE__, in.GetPixelFormat(), d);
    }
}

void CFltFormatConvert::ConvertBGR101010Packed_V2(CDriver* driver, CImageLayout2D& in) {
    const int d = Destination();
    const int w = RegionWidth(), h = RegionHeight();
    CImageLayout2D& out = Out();
    if (d == ibpfMono8) {
        auto s0 = InstallScratch(driver, 0, ibpfRGB888Packed);
        UnpackBGR101010Packed_V2_ToRGB888(in, Scratch(0), w, h, kReverse);
        return RGBPackedToMonoNoAlpha(Scratch(0), out, driver, kReverse);
    }
    if (IsRGB2(d)) {
        UnpackBGR101010Packed_V2(in, out, w, h, kReverse);
        // Unpacking gives 10-bit samples, which is final for ibpfRGB101010Packed. For the deeper
        // forms they are shifted in the output by the difference: 6 for 16 bits, so 1023 becomes
        // 65472.
        if (Depth(d) != 10)
            Mono16ToMono16(out, 3 * w, h, Depth(d) - 10, d);
        return;
    }
    if (d == ibpfMono12Packed_V2)
        return BGR101010Packed_V2ToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V2);
    if (d == ibpfMono12Packed_V1)
        return BGR101010Packed_V2ToMono12Packed(driver, in, &CFltFormatConvert::PackMono12Packed_V1);
    // The remaining destinations are handled as if the source were ibpfRGB101010Packed. Slot 1
    // holds the unpacked image and leaves slot 0 free for the handler; s1 has to stay alive until
    // the handler returns.
    auto s1 = InstallScratch(driver, 1, ibpfRGB101010Packed);
    UnpackBGR101010Packed_V2(in, Scratch(1), w, h, kReverse);
    Handle2ByteRGBConversions(driver, Scratch(1));
}

} // namespace zk
