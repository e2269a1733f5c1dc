/*
 * Knows how each pixel format lies in memory and keeps the geometry of one image together with the
 * buffer it owns. The static queries answer from one table row per format, or from a switch where
 * the channel matters, and throw EImageLayout for a format they do not handle. The layout object
 * adds size, line pitches and attributes and passes its own format to those queries. Allocate
 * checks the request before it changes the layout and then asks the attached buffer for room, so
 * the buffer has to be attached first.
 */
#include "driver/ImageLayout.h"

#include "driver/Buffer.h"

#include <cstdint>
#include <limits>

namespace zk {
namespace {

struct FormatInfo {
    const char* name; // short name, without "ibpf"; null: no format
    int bytesPerPixel;
    int halfBytesPerPixel; // exact bytes per pixel x 2 (the packed 12-bit formats take 1.5)
    int channels;
    int bitsPerChannel;
    bool planar;
    bool rgb;
    bool yuv;
};

// Indexed by format value 0 .. 30; Raw (0) and the gap at 19 carry no data.
constexpr FormatInfo kFormats[] = {
    {nullptr, 0, 0, 0, 0, false, false, false},                // 0 Raw
    {"Mono8", 1, 2, 1, 8, true, false, false},                 // 1
    {"Mono16", 2, 4, 1, 16, true, false, false},               // 2
    {"RGBx888Packed", 4, 8, 3, 8, false, true, false},         // 3
    {"YUV422Packed", 2, 4, 3, 8, false, false, true},          // 4
    {"RGBx888Planar", 3, 6, 3, 8, true, true, false},          // 5
    {"Mono10", 2, 4, 1, 10, true, false, false},               // 6
    {"Mono12", 2, 4, 1, 12, true, false, false},               // 7
    {"Mono14", 2, 4, 1, 14, true, false, false},               // 8
    {"RGB888Packed", 3, 6, 3, 8, false, true, false},          // 9
    {"YUV444Planar", 3, 6, 3, 8, true, false, true},           // 10
    {"Mono32", 4, 8, 1, 32, true, false, false},               // 11
    {"YUV422Planar", 2, 4, 3, 8, true, false, true},           // 12
    {"RGB101010Packed", 6, 12, 3, 10, false, true, false},     // 13
    {"RGB121212Packed", 6, 12, 3, 12, false, true, false},     // 14
    {"RGB141414Packed", 6, 12, 3, 14, false, true, false},     // 15
    {"RGB161616Packed", 6, 12, 3, 16, false, true, false},     // 16
    {"YUV422_UYVYPacked", 2, 4, 3, 8, false, false, true},     // 17
    {"Mono12Packed_V2", 2, 3, 1, 12, false, false, false},     // 18
    {nullptr, 0, 0, 0, 0, false, false, false},                // 19
    {"YUV422_10Packed", 4, 8, 3, 10, false, false, true},      // 20
    {"YUV422_UYVY_10Packed", 4, 8, 3, 10, false, false, true}, // 21
    {"BGR888Packed", 3, 6, 3, 8, false, true, false},          // 22
    {"BGR101010Packed_V2", 4, 8, 3, 10, false, true, false},   // 23
    {"YUV444_UYVPacked", 3, 6, 3, 8, false, false, true},      // 24
    {"YUV444_UYV_10Packed", 6, 12, 3, 10, false, false, true}, // 25
    {"YUV444Packed", 3, 6, 3, 8, false, false, true},          // 26
    {"YUV444_10Packed", 6, 12, 3, 10, false, false, true},     // 27
    {"Mono12Packed_V1", 2, 3, 1, 12, false, false, false},     // 28
    {"YUV411_UYYVYY_Packed", 2, 3, 3, 8, false, false, true},  // 29
    {"RGB888Planar", 3, 6, 3, 8, true, true, false},           // 30
};
// 31 rows, values 0 to 30. A new format needs its row at the index of its enum value and a case in
// the switches below that throw by default.
constexpr int kFormatCount = static_cast<int>(sizeof(kFormats) / sizeof(kFormats[0]));

[[noreturn]] void ThrowUnhandledFormat(const char* function, int pixelFormat) {
    throw EImageLayout(std::string("An unhandled format was encountered in '") + function +
                       "': " + std::to_string(pixelFormat));
}

// The sizes are printed as unsigned numbers, so a width of -1 appears as 4294967295.
[[noreturn]] void ThrowSizeTooLarge(int width, int height) {
    throw EImageLayout("The requested size(" + std::to_string(static_cast<unsigned>(width)) + "x" +
                       std::to_string(static_cast<unsigned>(height)) +
                       ") is larger than this buffer can store");
}

// The range is tested before the table is read, so Auto (-1), Raw, 19 and values from 31 on all
// end in the exception. The returned row lives as long as the program.
const FormatInfo& Lookup(const char* function, int pixelFormat) {
    if (pixelFormat <= 0 || pixelFormat >= kFormatCount || !kFormats[pixelFormat].name)
        ThrowUnhandledFormat(function, pixelFormat);
    return kFormats[pixelFormat];
}

// The names are the only queries that know Auto and Raw.
const char* ShortName(const char* function, int pixelFormat) {
    if (pixelFormat == ibpfAuto)
        return "Auto";
    if (pixelFormat == ibpfRaw)
        return "Raw";
    return Lookup(function, pixelFormat).name;
}

// Bytes per line in 64 bits, so that a wide line cannot overflow.
std::int64_t DefaultLinePitch(const char* function, int pixelFormat, int width, int channel) {
    const std::int64_t w = width;
    switch (pixelFormat) {
    case ibpfMono8:
    case ibpfRGBx888Planar:
    case ibpfYUV444Planar:
    case ibpfRGB888Planar:
        return w;
    case ibpfMono16:
    case ibpfYUV422Packed:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfYUV422_UYVYPacked:
        return 2 * w;
    case ibpfRGBx888Packed:
    case ibpfMono32:
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
    case ibpfBGR101010Packed_V2:
        return 4 * w;
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        return 3 * w;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        return 6 * w;
    case ibpfMono12Packed_V2:
    case ibpfMono12Packed_V1:
    case ibpfYUV411_UYYVYY_Packed:
        return (3 * w) / 2;
    case ibpfYUV422Planar:
        if (channel == 0)
            return w;
        if (channel == 1 || channel == 2)
            return w / 2;
        return -1;
    default:
        ThrowUnhandledFormat(function, pixelFormat);
    }
}

// The factor Allocate applies to width x height; 0 marks the packed
// 12-bit-style formats, which take 1.5 bytes per pixel.
std::uint64_t AllocationFactor(int pixelFormat) {
    switch (pixelFormat) {
    case ibpfMono8:
        return 1;
    case ibpfMono16:
    case ibpfYUV422Packed:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfYUV422Planar:
    case ibpfYUV422_UYVYPacked:
        return 2;
    case ibpfRGBx888Packed:
    case ibpfRGBx888Planar: // room for the fourth plane
    case ibpfMono32:
    case ibpfYUV422_10Packed:
    case ibpfYUV422_UYVY_10Packed:
    case ibpfBGR101010Packed_V2:
        return 4;
    case ibpfRGB888Packed:
    case ibpfYUV444Planar:
    case ibpfBGR888Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
    case ibpfRGB888Planar:
        return 3;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        return 6;
    case ibpfMono12Packed_V2:
    case ibpfMono12Packed_V1:
    case ibpfYUV411_UYYVYY_Packed:
        return 0;
    default:
        ThrowUnhandledFormat("zk::CImageLayout2D::Allocate", pixelFormat);
    }
}

} // namespace

// --- CImageLayout ----------------------------------------------------------

CImageLayout::~CImageLayout() {
    // The layout owns its buffer; DetachBuffer takes it out beforehand if it has to survive.
    delete buffer_;
}

void CImageLayout::AttachBuffer(CBuffer* buffer) {
    // Attaching the buffer that is already held must not delete it. Any other buffer held so far
    // is destroyed, so pointers into it end here.
    if (buffer_ != buffer)
        delete buffer_;
    buffer_ = buffer;
}

CBuffer* CImageLayout::DetachBuffer() {
    CBuffer* buffer = buffer_;
    buffer_ = nullptr;
    return buffer;
}

void CImageLayout::UnlockBuffer() {
    // When Unlock returns true the pointer is dropped without a delete, so the layout no longer
    // touches that buffer. With no users Unlock is not called and the buffer stays attached.
    if (buffer_ && buffer_->GetUsers() > 0 && buffer_->Unlock())
        buffer_ = nullptr;
}

unsigned char* CImageLayout::GetBufferPointer() const {
    return buffer_ ? align(*buffer_) : nullptr;
}

// --- CImageLayout2D: the layout --------------------------------------------

CImageLayout2D::CImageLayout2D(int pixelFormat)
    : pixelFormat_(pixelFormat) {
    // Throws for Auto, Raw and the other values without a table row, so no layout object starts
    // out with such a format.
    UpdateDefaultLinePitches();
}

CImageLayout2D::~CImageLayout2D() = default;

bool CImageLayout2D::Allocate(int pixelFormat, int width, int height) {
    // Negative values are what an unread geometry holds (all bits set); as
    // unsigned numbers they are far beyond any buffer.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (width < 0 || height < 0)
        ThrowSizeTooLarge(width, height);
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    // Both sides are below 2^31, so the product fits 64 bits. Bounding it here also keeps the
    // multiplications below, by 6 at most, from overflowing. A width or height of 0 passes and
    // gives size 0.
    if (pixels > kLimit)
        ThrowSizeTooLarge(width, height);
    const std::uint64_t factor = AllocationFactor(pixelFormat);
    // The 1.5 byte formats round the pixel count up to an even number: 16 pixels take (48 + 1) / 2
    // + 0 = 24 bytes, and 15 pixels take (45 + 1) / 2 + 1 = 24 as well.
    const std::uint64_t size = factor != 0 ? pixels * factor : (3 * pixels + 1) / 2 + (pixels & 1);
    if (size > kLimit)
        ThrowSizeTooLarge(width, height);
    // Published line pitches are signed 32-bit values.
    if (DefaultLinePitch("zk::CImageLayout2D::Allocate", pixelFormat, width, 0) >
        std::numeric_limits<std::int32_t>::max())
        ThrowSizeTooLarge(width, height);

    // No member changes before this point, so a rejected request leaves the previous layout in
    // place.
    pixelFormat_ = pixelFormat;
    width_ = width;
    height_ = height;
    // Works from the format and width just stored and replaces pitches set through SetLinePitch.
    UpdateDefaultLinePitches();
    size_ = size;
    // Without a buffer the geometry is still updated and the result is false. The data offset is
    // added because the buffer has to hold those bytes besides the image.
    return buffer_ ? buffer_->EnsureCapacity(size_ + dataOffset_) : false;
}

void CImageLayout2D::UpdateDefaultLinePitches() {
    // One pitch per channel, also for packed formats, where the channels share a line and get the
    // same value: RGB888Packed at a width of 640 holds 1920 three times.
    const int channels = GetChannelCount(pixelFormat_);
    linePitches_.resize(static_cast<std::size_t>(channels));
    for (int i = 0; i < channels; ++i)
        linePitches_[i] = static_cast<std::uint32_t>(GetDefaultLinePitch(pixelFormat_, width_, i));
}

int CImageLayout2D::GetLinePitch(int channel) const {
    if (channel < 0 || static_cast<std::size_t>(channel) >= linePitches_.size())
        return -1;
    return static_cast<int>(linePitches_[channel]);
}

void CImageLayout2D::SetLinePitch(int pitch, int channel) {
    // A channel the format lacks is ignored without an error; GetLinePitch answers -1 for it.
    if (channel < 0 || static_cast<std::size_t>(channel) >= linePitches_.size())
        return;
    linePitches_[channel] = static_cast<std::uint32_t>(pitch);
}

int CImageLayout2D::GetLayoutBytesPerPixel() const {
    return GetBytesPerPixel(pixelFormat_);
}

int CImageLayout2D::GetLayoutChannelCount() const {
    return GetChannelCount(pixelFormat_);
}

int CImageLayout2D::GetLayoutChannelBitDepth() const {
    return GetChannelBitDepth(pixelFormat_);
}

int CImageLayout2D::GetMaxValue() const {
    const int bits = GetChannelBitDepth(pixelFormat_);
    // 32 bits would give 4294967295, which does not fit an int, so Mono32 is capped at 2147483647.
    // The other formats follow the formula below: 12 bits give 4095.
    if (pixelFormat_ == ibpfMono32)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<int>((std::int64_t(1) << bits) - 1);
}

// The value is written only when the key is found, which lets a caller load its default
// beforehand, as CImageBuffer::SetFromLayout does.
bool CImageLayout2D::GetAttribute(int key, int& value) const {
    const auto it = attributes_.find(key);
    if (it == attributes_.end())
        return false;
    value = it->second;
    return true;
}

void CImageLayout2D::SetAttribute(int key, int value) {
    attributes_[key] = value;
}

bool CImageLayout2D::HasAttribute(int key) const {
    return attributes_.count(key) != 0;
}

bool CImageLayout2D::RemoveAttribute(int key) {
    return attributes_.erase(key) != 0;
}

void CImageLayout2D::CopyAttributes(const CImageLayout2D& other) {
    // Replaces the whole set, so keys that only this layout had are gone afterwards.
    if (&other != this)
        attributes_ = other.attributes_;
}

// --- CImageLayout2D: format knowledge --------------------------------------

int CImageLayout2D::GetBytesPerPixel(int pixelFormat) {
    return Lookup("zk::CImageLayout2D::GetBytesPerPixel", pixelFormat).bytesPerPixel;
}

double CImageLayout2D::GetBytesPerPixelAccurate(int pixelFormat) {
    return Lookup("zk::CImageLayout2D::GetBytesPerPixelAccurate", pixelFormat).halfBytesPerPixel / 2.0;
}

int CImageLayout2D::GetChannelCount(int pixelFormat) {
    return Lookup("zk::CImageLayout2D::GetChannelCount", pixelFormat).channels;
}

// The channel argument is unused because every format in the table has one depth for all its
// channels.
int CImageLayout2D::GetChannelBitDepth(int pixelFormat, int) {
    return Lookup("zk::CImageLayout2D::GetChannelBitDepth", pixelFormat).bitsPerChannel;
}

// True for unpacked mono formats as well, so it does not by itself mean several planes.
bool CImageLayout2D::IsPlanarFormat(int pixelFormat) {
    return Lookup("zk::CImageLayout2D::IsPlanarFormat", pixelFormat).planar;
}

bool CImageLayout2D::IsRGBFormat(int pixelFormat) {
    return Lookup("zk::CImageLayout2D::IsRGBFormat", pixelFormat).rgb;
}

bool CImageLayout2D::IsYUVFormat(int pixelFormat) {
    return Lookup("zk::CImageLayout2D::IsYUVFormat", pixelFormat).yuv;
}

bool CImageLayout2D::IsMono16BitFormat(int pixelFormat) {
    const FormatInfo& info = Lookup("zk::CImageLayout2D::IsMono16BitFormat", pixelFormat);
    // Besides Mono16 this accepts Mono10, Mono12, Mono14 and the two packed 12-bit formats, whose
    // 1.5 bytes are held as 2.
    return info.channels == 1 && info.bytesPerPixel == 2;
}

bool CImageLayout2D::IsRGB9To16BitFormat(int pixelFormat) {
    const FormatInfo& info = Lookup("zk::CImageLayout2D::IsRGB9To16BitFormat", pixelFormat);
    return info.rgb && info.bitsPerChannel >= 9 && info.bitsPerChannel <= 16;
}

std::string CImageLayout2D::GetPixelFormatAsString(int pixelFormat) {
    return std::string("ibpf") + ShortName("zk::CImageLayout2D::GetPixelFormatAsString", pixelFormat);
}

std::string CImageLayout2D::GetPixelFormatAsString_Stripped(int pixelFormat) {
    return ShortName("zk::CImageLayout2D::GetPixelFormatAsString_Stripped", pixelFormat);
}

// The distance between two samples of the same channel, not the size of a pixel: RGB888Planar
// takes 3 bytes per pixel but steps by 1 within a plane.
int CImageLayout2D::GetPixelPitch(int pixelFormat, int channel) {
    switch (pixelFormat) {
    case ibpfMono8:
    case ibpfRGBx888Planar:
    case ibpfYUV444Planar:
    case ibpfYUV422Planar:
    case ibpfRGB888Planar:
        return 1;
    case ibpfMono16:
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono12Packed_V2:
    case ibpfMono12Packed_V1:
        return 2;
    case ibpfRGBx888Packed:
    case ibpfMono32:
    case ibpfBGR101010Packed_V2:
        return 4;
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        return 3;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        return 6;
    // 4:2:2 and 4:1:1 packings: the luma samples are closer together than
    // the chroma samples.
    case ibpfYUV422Packed:
        // Four bytes hold two pixels, so luma, channel 0, repeats every 2 bytes and each chroma
        // channel every 4.
        return channel == 0 ? 2 : 4;
    case ibpfYUV422_UYVYPacked:
        // In this order luma is channel 1, as GetChannelDesc names it.
        return channel == 1 ? 2 : 4;
    case ibpfYUV422_10Packed:
        return channel == 0 ? 4 : 8;
    case ibpfYUV422_UYVY_10Packed:
        return channel == 1 ? 4 : 8;
    case ibpfYUV411_UYYVYY_Packed:
        // Six bytes hold four pixels, with one sample of each chroma channel per group.
        return channel == 1 ? 1 : 6;
    default:
        ThrowUnhandledFormat("zk::CImageLayout2D::GetPixelPitch", pixelFormat);
    }
}

int CImageLayout2D::GetDefaultLinePitch(int pixelFormat, int width, int channel) {
    const std::int64_t pitch =
        DefaultLinePitch("zk::CImageLayout2D::GetDefaultLinePitch", pixelFormat, width, channel);
    return static_cast<int>(pitch);
}

std::int64_t CImageLayout2D::GetChannelOffset(int pixelFormat, int linePitch, int height, int channelCount,
                                              int channel) {
    const std::int64_t plane = std::int64_t(linePitch) * height;
    switch (pixelFormat) {
    // With three channels, 0 to 3 are valid: at a pitch of 640 and 480 lines the fourth plane
    // starts at 3 x 307200 = 921600.
    case ibpfRGBx888Planar:
        // The fourth (padding) plane is addressable.
        return channel >= 0 && channel < channelCount + 1 ? channel * plane : -1;
    case ibpfYUV444Planar:
    case ibpfRGB888Planar:
        return channel >= 0 && channel < channelCount ? channel * plane : -1;
    case ibpfYUV422Planar:
        if (channel < 0 || channel >= channelCount)
            return -1;
        if (channel == 0)
            return 0;
        if (channel == 1)
            return plane;
        // The third plane follows the full luma plane and one chroma plane of half its size:
        // 307200 + 153600 = 460800 for a 640 x 480 image.
        if (channel == 2)
            return (3 * plane) / 2;
        return -1;
    default:
        // Called for its exception alone: an unhandled format throws, any other reaches the 0
        // below.
        Lookup("zk::CImageLayout2D::GetChannelOffset", pixelFormat);
        return 0; // packed and mono formats keep every channel in one plane
    }
}

std::string CImageLayout2D::GetChannelDesc(int pixelFormat, int channel) {
    const FormatInfo& info = Lookup("zk::CImageLayout2D::GetChannelDesc", pixelFormat);
    if (info.channels == 1)
        return info.name;
    const char* letters = nullptr;
    switch (pixelFormat) {
    case ibpfBGR888Packed:
    case ibpfBGR101010Packed_V2:
        letters = "BGR";
        break;
    case ibpfYUV422Packed:
    case ibpfYUV444Planar:
    case ibpfYUV422Planar:
    case ibpfYUV422_10Packed:
    case ibpfYUV444Packed:
    case ibpfYUV444_10Packed:
        letters = "YUV";
        break;
    case ibpfYUV422_UYVYPacked:
    case ibpfYUV422_UYVY_10Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV411_UYYVYY_Packed:
        letters = "UYV";
        break;
    default:
        // Reached only by the RGB and RGBx formats, since the cases above cover the other formats
        // with several channels.
        letters = "RGB";
        break;
    }
    // Has to come before the index below, as letters holds three characters. Channel 1 of a UYV
    // format gives "Y".
    if (channel < 0 || channel > 2)
        throw EImageLayout("Invalid channel(" + std::to_string(channel) +
                           ") encountered in 'zk::CImageLayout2D::GetChannelDesc' for format '" +
                           GetPixelFormatAsString(pixelFormat) + "'");
    return std::string(1, letters[channel]);
}

std::uint64_t CImageLayout2D::GetBufferSizeForFormat(int pixelFormat, int width, int height) {
    const FormatInfo& info = Lookup("zk::CImageLayout2D::GetBufferSizeForFormat", pixelFormat);
    if (width < 0 || height < 0)
        ThrowSizeTooLarge(width, height);
    // exact bytes per pixel x pixels + 0.5, truncated, in integers: with h
    // the half bytes per pixel that is (h x pixels + 1) / 2.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const std::uint64_t halves = static_cast<std::uint64_t>(info.halfBytesPerPixel);
    // Compared by division, because the product itself could wrap: 12 halves times nearly 2^62
    // pixels is beyond 64 bits.
    if (pixels > (std::numeric_limits<std::uint64_t>::max() - 1) / halves)
        ThrowSizeTooLarge(width, height);
    // Can be smaller than what Allocate reserves: 15 pixels at 1.5 bytes give 23 here and 24
    // there, and a 640 x 480 RGBx888Planar image gives 921600 here and 1228800 there, because
    // Allocate includes the fourth plane.
    return (halves * pixels + 1) / 2;
}

} // namespace zk
