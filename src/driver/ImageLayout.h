// Image layouts: how one image lies in memory (pixel format, geometry,
// per-channel line pitches, attributes) and the buffer that holds it, with
// what the driver knows about each of its pixel formats.
//
// A layout owns its buffer. It is used by one request (one thread) at a
// time; the static queries may be used from any thread.
#pragma once

#include "driver/ImageBufferPixelFormat.h"
#include "foundation/Ezk.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zk {

class CBuffer;

class EImageLayout : public Ezk {
public:
    static constexpr int kCode = -4070;
    explicit EImageLayout(const std::string& message)
        : Ezk(message, kCode) {}
};

class CImageLayout {
public:
    CImageLayout() = default;
    virtual ~CImageLayout();
    CImageLayout(const CImageLayout&) = delete;
    CImageLayout& operator=(const CImageLayout&) = delete;

    CBuffer* GetBuffer() const { return buffer_; }
    // Takes ownership of the buffer; a different buffer held before is
    // deleted.
    void AttachBuffer(CBuffer* buffer);
    // Returns the buffer and forgets it without unlocking it.
    CBuffer* DetachBuffer();
    // Removes one user of the buffer when it has one; forgets the buffer when
    // that deleted it.
    void UnlockBuffer();
    // Start of the pixel data (see align); null without a buffer or area.
    unsigned char* GetBufferPointer() const;

    // Bytes of the image.
    std::uint64_t GetDataSize() const { return size_; }
    void SetDataSize(std::uint64_t size) { size_ = size; }
    // Bytes the buffer holds beyond the image; the buffer is always grown to
    // data size + data offset.
    std::uint64_t GetDataOffset() const { return dataOffset_; }
    void SetDataOffset(std::uint64_t offset) { dataOffset_ = offset; }

protected:
    CBuffer* buffer_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t dataOffset_ = 0;
};

class CImageLayout2D : public CImageLayout {
public:
    // An empty image (0 x 0, no buffer) of the format. Throws EImageLayout
    // for a value that is no format (Auto and Raw included).
    explicit CImageLayout2D(int pixelFormat);
    ~CImageLayout2D() override;

    // Sets format and geometry, the default line pitches and the data size,
    // and grows the buffer (when there is one) to data size + data offset.
    // Returns whether the buffer's area was replaced. Throws EImageLayout for
    // an unknown format or a geometry whose size does not fit in 32 bits
    // (negative values included); the layout is then unchanged. When the
    // buffer cannot grow, its error passes on and the layout describes the
    // new image over an empty buffer (GetBufferPointer gives null).
    bool Allocate(int pixelFormat, int width, int height);
    void UpdateDefaultLinePitches();

    // -1 for a channel outside 0 .. channel count - 1.
    int GetLinePitch(int channel) const;
    // Ignored for a channel outside 0 .. channel count - 1.
    void SetLinePitch(int pitch, int channel);

    // The fields themselves; the setters relabel the layout without
    // recomputing anything (Allocate does that).
    int GetPixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(int pixelFormat) { pixelFormat_ = pixelFormat; }
    int GetWidth() const { return width_; }
    void SetWidth(int width) { width_ = width; }
    int GetHeight() const { return height_; }
    void SetHeight(int height) { height_ = height; }

    int GetLayoutBytesPerPixel() const;
    int GetLayoutChannelCount() const;
    int GetLayoutChannelBitDepth() const;
    // The largest sample value of the layout's format.
    int GetMaxValue() const;

    // False (value unchanged) when the key is absent.
    bool GetAttribute(int key, int& value) const;
    // Inserts the key when absent.
    void SetAttribute(int key, int value);
    bool HasAttribute(int key) const;
    // Whether the key was present.
    bool RemoveAttribute(int key);
    void CopyAttributes(const CImageLayout2D& other);
    // Every attribute, in ascending key order.
    const std::map<int, int>& GetAttributes() const { return attributes_; }

    // What the driver knows about a pixel format. Each throws EImageLayout
    // ("An unhandled format was encountered in '<function>': <value>") for a
    // value without an entry: -1, 0, 19 and anything outside 1 .. 30. Only
    // the two name queries know Auto and Raw.
    static int GetBytesPerPixel(int pixelFormat);
    static double GetBytesPerPixelAccurate(int pixelFormat);
    static int GetChannelCount(int pixelFormat);
    static int GetChannelBitDepth(int pixelFormat, int channel = 0);
    static bool IsPlanarFormat(int pixelFormat);
    static bool IsRGBFormat(int pixelFormat);
    static bool IsYUVFormat(int pixelFormat);
    static bool IsMono16BitFormat(int pixelFormat);
    static bool IsRGB9To16BitFormat(int pixelFormat);
    static std::string GetPixelFormatAsString(int pixelFormat);
    static std::string GetPixelFormatAsString_Stripped(int pixelFormat);
    // Bytes from one sample of the channel to the next.
    static int GetPixelPitch(int pixelFormat, int channel);
    // Bytes per line without padding; -1 for a plane the format lacks.
    static int GetDefaultLinePitch(int pixelFormat, int width, int channel);
    // Byte offset of the channel's data from the image start; -1 for a plane
    // the format lacks.
    static std::int64_t GetChannelOffset(int pixelFormat, int linePitch, int height, int channelCount,
                                         int channel);
    // "R", "Y", ... or the short name of a mono format. Throws EImageLayout
    // for a channel a multi-channel format lacks.
    static std::string GetChannelDesc(int pixelFormat, int channel);
    // Exact bytes per pixel x width x height, rounded. Throws EImageLayout
    // for negative geometry or a size beyond 64 bits.
    static std::uint64_t GetBufferSizeForFormat(int pixelFormat, int width, int height);

private:
    int pixelFormat_;
    int width_ = 0;
    int height_ = 0;
    std::map<int, int> attributes_;
    std::vector<std::uint32_t> linePitches_;
};

} // namespace zk
