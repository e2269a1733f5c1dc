// The "Image" list of a request: where the request's image data lies and how
// it is laid out (address, size, footer, geometry, pixel format, channels).
//
// The driver builds one template "ImageBuffer" when it is constructed; each
// processing head derives its request's "Image" list from it. The image
// buffer caches the values of the request's current layout with one dirty bit
// per value and writes only the changed values; it can also write the same
// values into one "BufferPart%u" list of the request.
//
// Thread safety: used by the one thread that handles the request at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zk {

class CImageLayout2D;
class LogMsgWriter;

class CImageBuffer {
public:
    // Positions of the entries of an "Image" list.
    enum Entry : uint16_t {
        kMemoryMode = 0,
        kData,
        kSize,
        kFooter,
        kFooterSize,
        kWidthTotal,
        kHeightTotal,
        kWidth,
        kHeight,
        kOffsetX,
        kOffsetY,
        kPixelFormat,
        kBytesPerPixel,
        kBayerMosaicParity,
        kChannelCount,
        kChannelDesc,
        kPixelPitch,
        kLinePitch,
        kChannelBitDepth,
        kChannelOffset,
        kEntryCount
    };
    // Layout attribute keys used here.
    static constexpr int kAttributeBayerParity = 0;
    static constexpr int kAttributeOffsetX = 1;
    static constexpr int kAttributeOffsetY = 2;
    static constexpr int kAttributeWidthTotal = 3;
    static constexpr int kAttributeHeightTotal = 4;
    // Channels beyond the fourth are neither cached nor published.
    static constexpr int kMaxChannels = 4;

    // Builds the "ImageBuffer" template in the template root; returns its handle.
    static uint32_t CreateDescriptionList(uint32_t templateRoot);
    // The "PixelFormat" property with the driver's pixel format names.
    static uint32_t CreatePixelFormatProperty(uint32_t list, uint16_t index);

    // Derives the list `name` from the template at `index` of `parent`.
    CImageBuffer(uint32_t templateList, uint32_t parent, const std::string& name, LogMsgWriter* logWriter,
                 uint16_t index);
    virtual ~CImageBuffer();
    CImageBuffer(const CImageBuffer&) = delete;
    CImageBuffer& operator=(const CImageBuffer&) = delete;

    // Attaches the layout (not owned) and refreshes the cache from it.
    void SetFromLayout(CImageLayout2D* layout);
    // Writes the changes into the "Image" list, and every value into the
    // buffer part list when `bufferPart` exists. A store failure is logged
    // and the dirty values are written again next time.
    void UpdateProps(uint32_t bufferPart);
    // MemoryMode, Data and Size writable (on) or read-only.
    void SetWriteFlags(bool on);
    // Shows or hides the "Image" list.
    void SetListVisibility(bool visible);
    // Returns the attached layout and forgets it; the next UpdateProps then
    // publishes the reset values.
    CImageLayout2D* DetachLayout();

    CImageLayout2D* GetLayout() const { return layout_; }
    uint32_t GetList() const { return list_; }
    uint32_t GetEntry(Entry entry) const { return entries_[entry]; }
    uint32_t GetDirtyMask() const { return dirty_; }

private:
    enum BufferPartEntry : uint16_t {
        kPartAddress,
        kPartDataSize,
        kPartPixelFormat,
        kPartWidth,
        kPartHeight,
        kPartOffsetX,
        kPartOffsetY,
        kPartPaddingX,
        kPartBayerMosaicParity,
        kPartBytesPerPixel,
        kPartChannelBitDepth,
        kPartChannelCount,
        kPartChannelDesc,
        kPartChannelOffset,
        kPartLinePitch,
        kPartPixelPitch,
        kPartEntryCount
    };

    template <typename T>
    void Set(T& cached, T value, uint32_t bit) {
        if (cached != value) {
            cached = value;
            dirty_ |= bit;
        }
    }
    void ResetCache();
    void WriteBufferPart(uint32_t bufferPart);
    void WriteImageList();
    int32_t PublishedChannels() const;

    CImageLayout2D* layout_ = nullptr;
    uint32_t list_;
    std::array<uint32_t, kEntryCount> entries_;
    uint32_t bufferPart_;
    std::array<uint32_t, kPartEntryCount> partEntries_;
    uint32_t dirty_ = 0;

    void* data_ = nullptr;
    uint64_t size_ = 0;
    void* footer_ = nullptr;
    uint64_t footerSize_ = 0;
    int32_t pixelFormat_ = 0;
    int32_t channelCount_ = 0;
    std::array<int32_t, kMaxChannels> pixelPitch_{};
    std::array<int32_t, kMaxChannels> linePitch_{};
    std::array<int32_t, kMaxChannels> channelOffset_{};
    std::array<int32_t, kMaxChannels> channelBitDepth_{};
    std::array<std::string, kMaxChannels> channelDesc_;
    int32_t bytesPerPixel_ = 0;
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t widthTotal_ = 0;
    int32_t heightTotal_ = 0;
    int32_t bayerParity_ = -1; // as published at creation ("Undefined")

    LogMsgWriter* logWriter_;
};

// The byte offset of a channel's data from the image start, for the layout's
// pixel format, line pitch, height and channel count.
int32_t GetLayoutChannelOffset(const CImageLayout2D& layout, int channel);

} // namespace zk
