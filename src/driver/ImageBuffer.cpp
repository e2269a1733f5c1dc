/*
 * Builds the template list that describes a captured image and keeps one derived list per
 * CImageBuffer in step with the layout attached to it. SetFromLayout copies the layout's values
 * into cached members and marks the changed ones in dirty_; UpdateProps then writes the cache into
 * a buffer part list, the marked values into the image list, and clears the marks. Without a
 * layout, UpdateProps first puts reset values into the cache. Entries are found by position, so
 * the template's order has to match the Entry enum.
 */
#include "driver/ImageBuffer.h"

#include "driver/Buffer.h"
#include "driver/ImageLayout.h"
#include "driver/PropertyValues.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <algorithm>
#include <utility>

namespace zk {
namespace {

// Each bit is 1 shifted by the entry's position in CImageBuffer::Entry: kWidth is 7, so kBitWidth
// is 1 << 7 = 0x80. MemoryMode, position 0, has no bit because this class does not write it after
// the template is built.
enum Bit : uint32_t {
    kBitData = 0x2,
    kBitSize = 0x4,
    kBitFooter = 0x8,
    kBitFooterSize = 0x10,
    kBitWidthTotal = 0x20,
    kBitHeightTotal = 0x40,
    kBitWidth = 0x80,
    kBitHeight = 0x100,
    kBitOffsetX = 0x200,
    kBitOffsetY = 0x400,
    kBitPixelFormat = 0x800,
    kBitBytesPerPixel = 0x1000,
    kBitBayerParity = 0x2000,
    kBitChannelCount = 0x4000,
    kBitChannelDesc = 0x8000,
    kBitPixelPitch = 0x10000,
    kBitLinePitch = 0x20000,
    kBitChannelBitDepth = 0x40000,
    kBitChannelOffset = 0x80000,
    kBitsPerChannel = 0xFC000
};

struct TemplateEntry {
    const char* name;
    int32_t kind;
    uint32_t flags;
    int32_t visibility; // -1: not set
    const char* documentation;
};

// The "ImageBuffer" template in position order (PixelFormat, position 11,
// has a creator of its own).
const TemplateEntry kTemplate[] = {
    {"MemoryMode", ZKPROP_KIND_INT32, 5, 2, "The memory mode this request is configured for"},
    {"Data", ZKPROP_KIND_POINTER, 5, 1, "The address of the first byte of captured data in memory"},
    {"Size", ZKPROP_KIND_INT32, 5, 1, "The size of the captured image(in bytes)"},
    {"Footer", ZKPROP_KIND_POINTER, 5, 2, "The base address of the image footer(0 if there is no footer)"},
    {"FooterSize", ZKPROP_KIND_INT32, 5, 2,
     "The size of the image footer(in bytes)(0 if there is no footer)"},
    {"WidthTotal", ZKPROP_KIND_INT32, 5, 1,
     "If this buffer is part of a larger image, this property will contain the full image width"},
    {"HeightTotal", ZKPROP_KIND_INT32, 5, 1,
     "If this buffer is part of a larger image, this property will contain the full image height"},
    {"Width", ZKPROP_KIND_INT32, 5, -1, "The width of the image(in pixel)"},
    {"Height", ZKPROP_KIND_INT32, 5, -1, "The height of the image(in pixel)"},
    {"OffsetX", ZKPROP_KIND_INT32, 5, -1, "The horizontal offset from the origin to the AOI(in pixel)"},
    {"OffsetY", ZKPROP_KIND_INT32, 5, -1, "The vertical offset from the origin to the AOI(in pixel)"},
    {nullptr, 0, 0, -1, nullptr},
    {"BytesPerPixel", ZKPROP_KIND_INT32, 5, 1, "The size of a single pixel(in bytes)"},
    {"BayerMosaicParity", ZKPROP_KIND_INT32, 5, 1, "The type of color filter that is applied to the image"},
    {"ChannelCount", ZKPROP_KIND_INT32, 5, -1, "The number of channels of the image"},
    {"ChannelDesc", ZKPROP_KIND_TEXT, 69, -1, "A string describing each channel of the image"},
    {"PixelPitch", ZKPROP_KIND_INT32, 69, 1,
     "The distance between two consecutive pixels of the image(in bytes)"},
    {"LinePitch", ZKPROP_KIND_INT32, 69, 1,
     "The distance between two consecutive lines of the image(in bytes)"},
    {"ChannelBitDepth", ZKPROP_KIND_INT32, 69, 1,
     "The amount of bits occupied by each pixel in a channel(in bits)"},
    {"ChannelOffset", ZKPROP_KIND_INT32, 69, 1,
     "The offset of a channel relative to the first byte of the first channel of the image(in bytes)"},
};

// The names of the driver's pixel formats without "ibpf", in the order the
// translation table lists them.
const std::pair<const char*, int32_t> kPixelFormatNames[] = {
    {"Raw", 0},
    {"Mono8", 1},
    {"Mono10", 6},
    {"Mono12", 7},
    {"Mono12Packed_V1", 28},
    {"Mono12Packed_V2", 18},
    {"Mono14", 8},
    {"Mono16", 2},
    {"BGR888Packed", 22},
    {"BGR101010Packed_V2", 23},
    {"RGB888Packed", 9},
    {"RGB101010Packed", 13},
    {"RGB121212Packed", 14},
    {"RGB141414Packed", 15},
    {"RGB161616Packed", 16},
    {"RGBx888Packed", 3},
    {"RGB888Planar", 30},
    {"RGBx888Planar", 5},
    {"YUV411_UYYVYY_Packed", 29},
    {"YUV422Packed", 4},
    {"YUV422_UYVYPacked", 17},
    {"YUV422_10Packed", 20},
    {"YUV422_UYVY_10Packed", 21},
    {"YUV444_UYVPacked", 24},
    {"YUV444_UYV_10Packed", 25},
    {"YUV444Packed", 26},
    {"YUV444_10Packed", 27},
    {"YUV422Planar", 12},
};

// Positions of a buffer part list, in the order CImageBuffer keeps them.
constexpr uint16_t kBufferPartPositions[] = {0, 1, 3, 4, 5, 6, 7, 8, 10, 9, 15, 11, 12, 16, 14, 13};

// Names the mosaic values. -1 has to be among them because it is the start value in the template
// and what SetFromLayout and ResetCache fall back to.
void AddBayerParityTranslations(uint32_t property) {
    AddTranslationEntry(property, "Undefined", -1);
    AddTranslationEntry(property, "Green-red", 0);
    AddTranslationEntry(property, "Red-green", 1);
    AddTranslationEntry(property, "Blue-green", 2);
    AddTranslationEntry(property, "Green-blue", 3);
}

// Builds the handle of a sibling without a search: the upper 16 bits of the first child are kept
// and the lower 16 replaced by the position, so 0x00120000 with position 7 gives 0x00120007. A
// position with no component behind it yields kInvalidHandle.
uint32_t EntryOrInvalid(uint32_t first, uint16_t position) {
    const uint32_t h = (first & 0xFFFF0000u) | position;
    return IsComponentValid(h) ? h : kInvalidHandle;
}

} // namespace

uint32_t CImageBuffer::CreatePixelFormatProperty(uint32_t list, uint16_t index) {
    uint32_t h = kInvalidHandle;
    CreateProperty(list, h, "PixelFormat", ZKPROP_KIND_INT32, 5, 1, "", index);
    for (const auto& [name, value] : kPixelFormatNames)
        AddTranslationEntry(h, name, value);
    WriteIntProperty(h, 0);
    SetComponentDocString(h, "The pixel format of this buffer");
    return h;
}

uint32_t CImageBuffer::CreateDescriptionList(uint32_t templateRoot) {
    uint32_t list = kInvalidHandle;
    CreateList(templateRoot, list, "ImageBuffer", 0, 1, 0xFFFF);
    SetComponentDocString(list, "The list contains features describing the captured image data");
    // The loop counter is the position in the list, the index into kTemplate and the Entry value
    // all at once, so the enum, the table and the dirty bits have to change together.
    for (uint16_t position = 0; position < kEntryCount; ++position) {
        // The table has an empty row here that only keeps the later rows at their index; reading
        // it would pass a null name to CreateProperty.
        if (position == kPixelFormat) {
            CreatePixelFormatProperty(list, position);
            continue;
        }
        const TemplateEntry& e = kTemplate[position];
        uint32_t h = kInvalidHandle;
        CreateProperty(list, h, e.name, e.kind, e.flags, 1, "", position);
        if (position == kMemoryMode) {
            AddTranslationEntry(h, "Auto", 0);
            AddTranslationEntry(h, "User", 1);
        } else if (position == kBayerMosaicParity) {
            AddBayerParityTranslations(h);
        }
        // ChannelDesc is the one text entry and matches neither branch, so it gets no start value
        // here. Of the integers, the mosaic parity starts at -1, the channel count at 1 and the
        // rest at 0.
        if (e.kind == ZKPROP_KIND_POINTER)
            WritePointerProperty(h, nullptr);
        else if (e.kind == ZKPROP_KIND_INT32)
            WriteIntProperty(h, position == kBayerMosaicParity ? -1 : position == kChannelCount ? 1 : 0);
        if (e.visibility >= 0)
            SetComponentVisibility(h, e.visibility);
        SetComponentDocString(h, e.documentation);
    }
    return list;
}

// Derives the list and resolves its entry handles once, so later writes need no lookup. The log
// writer is kept as a plain pointer and used when an update fails, so it has to outlive the
// updates.
CImageBuffer::CImageBuffer(uint32_t templateList, uint32_t parent, const std::string& name,
                           LogMsgWriter* logWriter, uint16_t index)
    : list_(kInvalidHandle)
    , bufferPart_(kInvalidHandle)
    , logWriter_(logWriter) {
    entries_.fill(kInvalidHandle);
    partEntries_.fill(kInvalidHandle);
    CreateDerivedList(parent, list_, templateList, name, index);
    const uint32_t first = GetFirstChild(list_);
    for (uint16_t position = 0; position < kEntryCount; ++position)
        entries_[position] = EntryOrInvalid(first, position);
}

CImageBuffer::~CImageBuffer() = default;

// Fills the cache only; nothing reaches the property store until UpdateProps runs. With a null
// layout the cache keeps its old values, and the next UpdateProps replaces them through
// ResetCache.
void CImageBuffer::SetFromLayout(CImageLayout2D* layout) {
    layout_ = layout;
    if (!layout)
        return;
    const CBuffer* buffer = layout->GetBuffer();
    if (buffer)
        Set<void*>(data_, align(*buffer), kBitData);
    Set<uint64_t>(size_, layout->GetDataSize(), kBitSize);
    void* footer = nullptr;
    if (buffer && data_)
        footer = static_cast<unsigned char*>(data_) + layout->GetDataSize();
    Set<void*>(footer_, footer, kBitFooter);
    // The bytes a layout's buffer holds behind the image are its footer.
    Set<uint64_t>(footerSize_, layout->GetDataOffset(), kBitFooterSize);

    int value = 0;
    Set(offsetX_, layout->GetAttribute(kAttributeOffsetX, value) ? value : 0, kBitOffsetX);
    value = 0;
    Set(offsetY_, layout->GetAttribute(kAttributeOffsetY, value) ? value : 0, kBitOffsetY);
    Set(width_, layout->GetWidth(), kBitWidth);
    Set(height_, layout->GetHeight(), kBitHeight);
    // The width is loaded first because GetAttribute leaves the value alone when the key is
    // missing: a 640 pixel wide layout without the attribute gets a WidthTotal of 640. The height
    // below works the same way.
    value = layout->GetWidth();
    layout->GetAttribute(kAttributeWidthTotal, value);
    Set(widthTotal_, value, kBitWidthTotal);
    value = layout->GetHeight();
    layout->GetAttribute(kAttributeHeightTotal, value);
    Set(heightTotal_, value, kBitHeightTotal);

    const int format = layout->GetPixelFormat();
    const int channels = layout->GetLayoutChannelCount();
    // A new count makes all per-channel properties dirty, not only those whose value changes.
    // WriteImageList resizes their value lists, and Set would see no change for a channel whose
    // cached value happens to be the same as before, leaving its slot unwritten.
    if (channelCount_ != channels) {
        channelCount_ = channels;
        dirty_ |= kBitsPerChannel;
    }
    Set(pixelFormat_, format, kBitPixelFormat);
    Set(bytesPerPixel_, layout->GetLayoutBytesPerPixel(), kBitBytesPerPixel);
    // One bit covers all channels of a property, so a change in a single channel rewrites the
    // values of each published channel.
    for (int i = 0; i < std::min(channels, kMaxChannels); ++i) {
        Set(linePitch_[i], layout->GetLinePitch(i), kBitLinePitch);
        Set(channelDesc_[i], CImageLayout2D::GetChannelDesc(format, i), kBitChannelDesc);
        Set(channelOffset_[i], GetLayoutChannelOffset(*layout, i), kBitChannelOffset);
        Set(channelBitDepth_[i], CImageLayout2D::GetChannelBitDepth(format, i), kBitChannelBitDepth);
        Set(pixelPitch_[i], CImageLayout2D::GetPixelPitch(format, i), kBitPixelPitch);
    }
    value = -1;
    layout->GetAttribute(kAttributeBayerParity, value);
    Set(bayerParity_, value, kBitBayerParity);
}

void CImageBuffer::ResetCache() {
    if (ReadIntProperty(entries_[kMemoryMode]) == 1) {
        // A user buffer keeps the address and size the application gave. The
        // cache learns them, so that a later switch back to an automatic
        // buffer clears them in the store too.
        data_ = ReadPointerProperty(entries_[kData]);
        size_ = static_cast<uint64_t>(ReadInt64Property(entries_[kSize]));
    } else {
        Set<void*>(data_, nullptr, kBitData);
        Set<uint64_t>(size_, 0, kBitSize);
    }
    Set<void*>(footer_, nullptr, kBitFooter);
    Set<uint64_t>(footerSize_, 0, kBitFooterSize);
    Set(offsetX_, 0, kBitOffsetX);
    Set(offsetY_, 0, kBitOffsetY);
    Set(width_, 0, kBitWidth);
    Set(height_, 0, kBitHeight);
    Set(widthTotal_, 0, kBitWidthTotal);
    Set(heightTotal_, 0, kBitHeightTotal);
    // The cached count starts at 0, so the first reset or the first layout marks the per-channel
    // properties even when the published count is already 1.
    if (channelCount_ != 1) {
        channelCount_ = 1;
        dirty_ |= kBitsPerChannel;
    }
    Set(pixelFormat_, 0, kBitPixelFormat);
    Set(bytesPerPixel_, 0, kBitBytesPerPixel);
    // Only channel 0 is reset, since one channel is published from here on. Old values in the
    // higher slots are not published, and a later rise of the count marks everything for
    // rewriting.
    Set(pixelPitch_[0], 0, kBitPixelPitch);
    Set(linePitch_[0], 0, kBitLinePitch);
    Set(channelOffset_[0], 0, kBitChannelOffset);
    Set(channelBitDepth_[0], 0, kBitChannelBitDepth);
    Set(channelDesc_[0], std::string(), kBitChannelDesc);
    Set(bayerParity_, -1, kBitBayerParity);
}

// Keeps loops over the channels inside the cache arrays: 3 gives 3, 6 would give 4.
int32_t CImageBuffer::PublishedChannels() const {
    return std::clamp(channelCount_, 0, kMaxChannels);
}

void CImageBuffer::UpdateProps(uint32_t bufferPart) {
    try {
        if (!layout_)
            ResetCache();
        // The part list is written in full, independent of the dirty bits, as those only record
        // what the image list is behind on; a different part can be passed on each call.
        WriteBufferPart(bufferPart);
        WriteImageList();
        dirty_ = 0;
    } catch (const Ezk& e) {
        // The exception ends here, so the caller gets no sign of the failure apart from the log.
        logWriter_->writeError("%s: ERROR!!! Writing image buffer properties failed(%s/%d)\n",
                               "zk::CImageBuffer::UpdateProps", e.getMessage().c_str(), e.getErrorCode());
    }
}

void CImageBuffer::WriteBufferPart(uint32_t bufferPart) {
    // Handles are looked up again only when another part is passed. The old ones are cleared
    // first, so a part that does not exist leaves no handles of the previous part behind.
    if (bufferPart != bufferPart_) {
        bufferPart_ = bufferPart;
        partEntries_.fill(kInvalidHandle);
        if (IsComponentValid(bufferPart)) {
            const uint32_t first = GetFirstChild(bufferPart);
            // The enum order differs from the list order, hence the table: kPartPixelFormat is 2
            // and maps to position 3, kPartBayerMosaicParity is 8 and maps to position 10.
            for (uint16_t i = 0; i < kPartEntryCount; ++i)
                partEntries_[i] = EntryOrInvalid(first, kBufferPartPositions[i]);
        }
    }
    if (bufferPart == kInvalidHandle || !IsComponentValid(bufferPart))
        return;
    const auto& p = partEntries_;
    WriteIntProperty(p[kPartPixelFormat], pixelFormat_);
    WritePointerProperty(p[kPartAddress], data_);
    WriteInt64Property(p[kPartDataSize], static_cast<int64_t>(size_));
    WriteInt64Property(p[kPartOffsetX], offsetX_);
    WriteInt64Property(p[kPartOffsetY], offsetY_);
    WriteInt64Property(p[kPartWidth], width_);
    WriteInt64Property(p[kPartHeight], height_);
    WriteInt64Property(p[kPartBytesPerPixel], bytesPerPixel_);
    WriteInt64Property(p[kPartChannelCount], channelCount_);
    const int32_t channels = PublishedChannels();
    for (const auto entry :
         {kPartPixelPitch, kPartLinePitch, kPartChannelOffset, kPartChannelBitDepth, kPartChannelDesc})
        CPropertyAccess::SetValueCount(p[entry], channelCount_);
    for (int32_t i = 0; i < channels; ++i) {
        WriteInt64Property(p[kPartPixelPitch], pixelPitch_[i], i);
        WriteInt64Property(p[kPartLinePitch], linePitch_[i], i);
        WriteInt64Property(p[kPartChannelOffset], channelOffset_[i], i);
        WriteInt64Property(p[kPartChannelBitDepth], channelBitDepth_[i], i);
        WriteStringProperty(p[kPartChannelDesc], channelDesc_[i], i);
    }
    WriteInt64Property(p[kPartBayerMosaicParity], bayerParity_);
}

void CImageBuffer::WriteImageList() {
    const auto& e = entries_;
    const uint32_t d = dirty_;
    if (d & kBitPixelFormat)
        WriteIntProperty(e[kPixelFormat], pixelFormat_);
    if (d & kBitData)
        WritePointerProperty(e[kData], data_);
    if (d & kBitSize)
        WriteInt64Property(e[kSize], static_cast<int64_t>(size_));
    if (d & kBitFooter)
        WritePointerProperty(e[kFooter], footer_);
    if (d & kBitFooterSize)
        WriteInt64Property(e[kFooterSize], static_cast<int64_t>(footerSize_));
    const std::pair<uint32_t, std::pair<Entry, const int32_t*>> plain[] = {
        {kBitOffsetX, {kOffsetX, &offsetX_}},
        {kBitOffsetY, {kOffsetY, &offsetY_}},
        {kBitWidth, {kWidth, &width_}},
        {kBitHeight, {kHeight, &height_}},
        {kBitWidthTotal, {kWidthTotal, &widthTotal_}},
        {kBitHeightTotal, {kHeightTotal, &heightTotal_}},
        {kBitBytesPerPixel, {kBytesPerPixel, &bytesPerPixel_}},
    };
    for (const auto& [bit, target] : plain)
        if (d & bit)
            WriteIntProperty(e[target.first], *target.second);
    // The count bit is only raised together with the other per-channel bits, so resizing the value
    // lists here is followed by a rewrite of every published channel below.
    if (d & kBitChannelCount) {
        WriteIntProperty(e[kChannelCount], channelCount_);
        for (const auto entry : {kPixelPitch, kLinePitch, kChannelOffset, kChannelBitDepth, kChannelDesc})
            CPropertyAccess::SetValueCount(e[entry], channelCount_);
    }
    for (int32_t i = 0; i < PublishedChannels(); ++i) {
        if (d & kBitPixelPitch)
            WriteIntProperty(e[kPixelPitch], pixelPitch_[i], i);
        if (d & kBitLinePitch)
            WriteIntProperty(e[kLinePitch], linePitch_[i], i);
        if (d & kBitChannelOffset)
            WriteIntProperty(e[kChannelOffset], channelOffset_[i], i);
        if (d & kBitChannelBitDepth)
            WriteIntProperty(e[kChannelBitDepth], channelBitDepth_[i], i);
        if (d & kBitChannelDesc)
            WriteStringProperty(e[kChannelDesc], channelDesc_[i], i);
    }
    if (d & kBitBayerParity)
        WriteIntProperty(e[kBayerMosaicParity], bayerParity_);
}

void CImageBuffer::SetWriteFlags(bool on) {
    for (const auto entry : {kMemoryMode, kData, kSize})
        ChangeComponentFlags(entries_[entry], on ? 1 : 0, ZKPROP_FLAG_WRITABLE);
}

void CImageBuffer::SetListVisibility(bool visible) {
    // The flag means hidden, so the argument is inverted: visible clears it and hidden sets it.
    ChangeComponentFlags(list_, visible ? 0 : 1, ZKPROP_FLAG_INVISIBLE);
}

// The layout is handed back without being deleted, as this class does not own it. The cache still
// describes the old image until UpdateProps runs.
CImageLayout2D* CImageBuffer::DetachLayout() {
    CImageLayout2D* layout = layout_;
    layout_ = nullptr;
    return layout;
}

// Passes the line pitch of channel 0, from which the start of the later planes is worked out. A
// channel that a planar format lacks gives -1.
int32_t GetLayoutChannelOffset(const CImageLayout2D& layout, int channel) {
    const int64_t offset =
        CImageLayout2D::GetChannelOffset(layout.GetPixelFormat(), layout.GetLinePitch(0), layout.GetHeight(),
                                         layout.GetLayoutChannelCount(), channel);
    return static_cast<int32_t>(offset);
}

} // namespace zk
