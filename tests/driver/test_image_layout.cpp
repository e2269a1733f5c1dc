// Image layouts: every pixel format's sizes, pitches and channels, the
// allocation arithmetic and its limits, attributes and the layout's buffer.
#include "driver/Buffer.h"
#include "driver/EBuffer.h"
#include "driver/ImageLayout.h"

#include "EzkMatchers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using zk::CImageLayout2D;
using L = zk::CImageLayout2D;

// What each format must report, written out from the format table by hand
// so that a wrong entry in the implementation's table shows up as its row.
// Geometry for the sizes and pitches: width 101, height 3 (an odd number of
// pixels, 303, and an odd width).
struct FormatRow {
    int format;
    const char* name;
    // Whole bytes per pixel: the formats that take 1.5 bytes report 2 here and 1.5 in the exact
    // value below.
    int bytesPerPixel;
    double exactBytesPerPixel;
    int channels;
    int bits;
    // planar is also true for mono formats with whole bytes per pixel, whose single channel is one
    // plane; the mono formats of 1.5 bytes report false.
    bool planar, rgb, yuv;
    // The distance in bytes between two samples of the same channel. In YUV422Packed, Y recurs
    // every 2 bytes, U and V every 4.
    std::vector<int> pixelPitch;   // per channel
    // For formats of 1.5 bytes the pitch rounds down: 101 x 1.5 = 151.5 becomes 151.
    std::vector<int> linePitch101; // per channel, width 101
    // Mono12Packed_V2 shows how this differs from the size below: (3 x 303 + 1) / 2 = 455, plus 1
    // for the odd pixel count, gives 456, while the other function computes 303 x 1.5 + 0.5 = 455.
    std::uint64_t allocate101x3;   // CImageLayout2D::Allocate's data size
    std::uint64_t bufferSize101x3; // GetBufferSizeForFormat
    const char* channelDescs;      // one letter per channel; null: the name for every channel
};

const std::vector<FormatRow> kFormatRows = {
    {1, "Mono8", 1, 1.0, 1, 8, true, false, false, {1}, {101}, 303, 303, nullptr},
    {2, "Mono16", 2, 2.0, 1, 16, true, false, false, {2}, {202}, 606, 606, nullptr},
    {3, "RGBx888Packed", 4, 4.0, 3, 8, false, true, false, {4, 4, 4}, {404, 404, 404}, 1212, 1212, "RGB"},
    {4, "YUV422Packed", 2, 2.0, 3, 8, false, false, true, {2, 4, 4}, {202, 202, 202}, 606, 606, "YUV"},
    // Allocate keeps room for a fourth plane; the exact size does not.
    {5, "RGBx888Planar", 3, 3.0, 3, 8, true, true, false, {1, 1, 1}, {101, 101, 101}, 1212, 909, "RGB"},
    {6, "Mono10", 2, 2.0, 1, 10, true, false, false, {2}, {202}, 606, 606, nullptr},
    {7, "Mono12", 2, 2.0, 1, 12, true, false, false, {2}, {202}, 606, 606, nullptr},
    {8, "Mono14", 2, 2.0, 1, 14, true, false, false, {2}, {202}, 606, 606, nullptr},
    {9, "RGB888Packed", 3, 3.0, 3, 8, false, true, false, {3, 3, 3}, {303, 303, 303}, 909, 909, "RGB"},
    {10, "YUV444Planar", 3, 3.0, 3, 8, true, false, true, {1, 1, 1}, {101, 101, 101}, 909, 909, "YUV"},
    {11, "Mono32", 4, 4.0, 1, 32, true, false, false, {4}, {404}, 1212, 1212, nullptr},
    // Chroma planes of half the luma width.
    {12, "YUV422Planar", 2, 2.0, 3, 8, true, false, true, {1, 1, 1}, {101, 50, 50}, 606, 606, "YUV"},
    {13, "RGB101010Packed", 6, 6.0, 3, 10, false, true, false, {6, 6, 6}, {606, 606, 606}, 1818, 1818, "RGB"},
    {14, "RGB121212Packed", 6, 6.0, 3, 12, false, true, false, {6, 6, 6}, {606, 606, 606}, 1818, 1818, "RGB"},
    {15, "RGB141414Packed", 6, 6.0, 3, 14, false, true, false, {6, 6, 6}, {606, 606, 606}, 1818, 1818, "RGB"},
    {16, "RGB161616Packed", 6, 6.0, 3, 16, false, true, false, {6, 6, 6}, {606, 606, 606}, 1818, 1818, "RGB"},
    {17, "YUV422_UYVYPacked", 2, 2.0, 3, 8, false, false, true, {4, 2, 4}, {202, 202, 202}, 606, 606, "UYV"},
    // 1.5 bytes per pixel: Allocate adds a byte for an odd pixel count.
    {18, "Mono12Packed_V2", 2, 1.5, 1, 12, false, false, false, {2}, {151}, 456, 455, nullptr},
    {20, "YUV422_10Packed", 4, 4.0, 3, 10, false, false, true, {4, 8, 8}, {404, 404, 404}, 1212, 1212, "YUV"},
    {21,
     "YUV422_UYVY_10Packed",
     4,
     4.0,
     3,
     10,
     false,
     false,
     true,
     {8, 4, 8},
     {404, 404, 404},
     1212,
     1212,
     "UYV"},
    {22, "BGR888Packed", 3, 3.0, 3, 8, false, true, false, {3, 3, 3}, {303, 303, 303}, 909, 909, "BGR"},
    {23,
     "BGR101010Packed_V2",
     4,
     4.0,
     3,
     10,
     false,
     true,
     false,
     {4, 4, 4},
     {404, 404, 404},
     1212,
     1212,
     "BGR"},
    {24, "YUV444_UYVPacked", 3, 3.0, 3, 8, false, false, true, {3, 3, 3}, {303, 303, 303}, 909, 909, "UYV"},
    {25,
     "YUV444_UYV_10Packed",
     6,
     6.0,
     3,
     10,
     false,
     false,
     true,
     {6, 6, 6},
     {606, 606, 606},
     1818,
     1818,
     "UYV"},
    {26, "YUV444Packed", 3, 3.0, 3, 8, false, false, true, {3, 3, 3}, {303, 303, 303}, 909, 909, "YUV"},
    {27, "YUV444_10Packed", 6, 6.0, 3, 10, false, false, true, {6, 6, 6}, {606, 606, 606}, 1818, 1818, "YUV"},
    {28, "Mono12Packed_V1", 2, 1.5, 1, 12, false, false, false, {2}, {151}, 456, 455, nullptr},
    {29,
     "YUV411_UYYVYY_Packed",
     2,
     1.5,
     3,
     8,
     false,
     false,
     true,
     {6, 1, 6},
     {151, 151, 151},
     456,
     455,
     "UYV"},
    {30, "RGB888Planar", 3, 3.0, 3, 8, true, true, false, {1, 1, 1}, {101, 101, 101}, 909, 909, "RGB"},
};

TEST(PixelFormats, EveryFormatReportsItsTableEntry) {
    ASSERT_EQ(kFormatRows.size(), 29u) << "30 values, 19 is not a format";
    for (const FormatRow& row : kFormatRows) {
        SCOPED_TRACE(row.name);
        const int f = row.format;
        EXPECT_EQ(L::GetPixelFormatAsString_Stripped(f), row.name);
        EXPECT_EQ(L::GetPixelFormatAsString(f), std::string("ibpf") + row.name);
        EXPECT_EQ(L::GetBytesPerPixel(f), row.bytesPerPixel);
        EXPECT_DOUBLE_EQ(L::GetBytesPerPixelAccurate(f), row.exactBytesPerPixel);
        EXPECT_EQ(L::GetChannelCount(f), row.channels);
        EXPECT_EQ(L::GetChannelBitDepth(f, 0), row.bits);
        EXPECT_EQ(L::GetChannelBitDepth(f, 2), row.bits) << "the channel does not matter";
        EXPECT_EQ(L::IsPlanarFormat(f), row.planar);
        EXPECT_EQ(L::IsRGBFormat(f), row.rgb);
        EXPECT_EQ(L::IsYUVFormat(f), row.yuv);
        // The expectation follows the whole bytes per pixel, so the Mono12Packed formats count as
        // 16-bit as well: they report 2 bytes despite using 1.5.
        EXPECT_EQ(L::IsMono16BitFormat(f), row.channels == 1 && row.bytesPerPixel == 2);
        // BGR101010Packed_V2 belongs here too, although its three channels of 10 bits share 4
        // bytes.
        EXPECT_EQ(L::IsRGB9To16BitFormat(f), row.rgb && row.bits >= 9);
        EXPECT_EQ(L::GetBufferSizeForFormat(f, 101, 3), row.bufferSize101x3);
        for (int c = 0; c < row.channels; ++c) {
            EXPECT_EQ(L::GetPixelPitch(f, c), row.pixelPitch[c]) << "channel " << c;
            EXPECT_EQ(L::GetDefaultLinePitch(f, 101, c), row.linePitch101[c]) << "channel " << c;
            // Mono formats have no channel letters; their single channel is described by the name
            // of the format.
            const std::string desc = row.channelDescs ? std::string(1, row.channelDescs[c]) : row.name;
            EXPECT_EQ(L::GetChannelDesc(f, c), desc) << "channel " << c;
        }

        CImageLayout2D layout(f);
        EXPECT_EQ(layout.GetPixelFormat(), f);
        // Allocate returns whether the buffer grew. Without a buffer it still takes over the
        // format, the geometry and the pitches, which the checks below read, so the table can be
        // tested without any image memory.
        EXPECT_FALSE(layout.Allocate(f, 101, 3)) << "no buffer: nothing to grow";
        EXPECT_EQ(layout.GetDataSize(), row.allocate101x3);
        EXPECT_EQ(layout.GetLayoutChannelCount(), row.channels);
        EXPECT_EQ(layout.GetLayoutBytesPerPixel(), row.bytesPerPixel);
        EXPECT_EQ(layout.GetLayoutChannelBitDepth(), row.bits);
        // Shifting 1 by 32 is undefined for a 32-bit int, so Mono32 is capped at INT_MAX. For the
        // other depths the formula holds: 10 bits give 1023.
        EXPECT_EQ(layout.GetMaxValue(), row.bits == 32 ? INT_MAX : (1 << row.bits) - 1);
        for (int c = 0; c < row.channels; ++c)
            EXPECT_EQ(layout.GetLinePitch(c), row.linePitch101[c]) << "channel " << c;
        // The first index past the channels: -1 marks a pitch that does not exist.
        EXPECT_EQ(layout.GetLinePitch(row.channels), -1);
    }
}

TEST(PixelFormats, ValuesWithoutAnEntryAreRefusedByName) {
    using Query = std::function<void(int)>;
    // Each query is paired with the name expected in the message. That must be the function
    // called, not a helper it uses, or the text would point to the wrong place. The Allocate entry
    // builds a valid Mono8 layout first, so that the exception can only come from Allocate.
    const std::vector<std::pair<const char*, Query>> queries = {
        {"zk::CImageLayout2D::GetBytesPerPixel", [](int f) { L::GetBytesPerPixel(f); }},
        {"zk::CImageLayout2D::GetBytesPerPixelAccurate", [](int f) { L::GetBytesPerPixelAccurate(f); }},
        {"zk::CImageLayout2D::GetChannelCount", [](int f) { L::GetChannelCount(f); }},
        {"zk::CImageLayout2D::GetChannelBitDepth", [](int f) { L::GetChannelBitDepth(f, 0); }},
        {"zk::CImageLayout2D::IsPlanarFormat", [](int f) { L::IsPlanarFormat(f); }},
        {"zk::CImageLayout2D::IsRGBFormat", [](int f) { L::IsRGBFormat(f); }},
        {"zk::CImageLayout2D::IsYUVFormat", [](int f) { L::IsYUVFormat(f); }},
        {"zk::CImageLayout2D::IsMono16BitFormat", [](int f) { L::IsMono16BitFormat(f); }},
        {"zk::CImageLayout2D::IsRGB9To16BitFormat", [](int f) { L::IsRGB9To16BitFormat(f); }},
        {"zk::CImageLayout2D::GetPixelPitch", [](int f) { L::GetPixelPitch(f, 0); }},
        {"zk::CImageLayout2D::GetDefaultLinePitch", [](int f) { L::GetDefaultLinePitch(f, 10, 0); }},
        {"zk::CImageLayout2D::GetChannelOffset", [](int f) { L::GetChannelOffset(f, 10, 10, 1, 0); }},
        {"zk::CImageLayout2D::GetChannelDesc", [](int f) { L::GetChannelDesc(f, 0); }},
        {"zk::CImageLayout2D::GetBufferSizeForFormat", [](int f) { L::GetBufferSizeForFormat(f, 1, 1); }},
        {"zk::CImageLayout2D::Allocate", [](int f) { CImageLayout2D(1).Allocate(f, 4, 4); }},
    };
    // The values cover both ends of the range: a negative one, 0, the gap at 19, the first value
    // past 30 and the extreme INT_MIN.
    for (const auto& [function, query] : queries)
        for (int value : {-1, 0, 19, 31, INT_MIN}) {
            SCOPED_TRACE(std::string(function) + " " + std::to_string(value));
            zktest::ExpectEzk<zk::EImageLayout>([&] { query(value); }, -4070,
                                                std::string("An unhandled format was encountered in '") +
                                                    function + "': " + std::to_string(value));
        }
}

// The name functions accept two values that the size and channel queries have no entry for.
// Constructing a layout with Raw therefore throws, because the constructor needs the channel
// count.
TEST(PixelFormats, OnlyTheNamesKnowAutoAndRaw) {
    EXPECT_EQ(L::GetPixelFormatAsString(zk::ibpfAuto), "ibpfAuto");
    EXPECT_EQ(L::GetPixelFormatAsString_Stripped(zk::ibpfAuto), "Auto");
    EXPECT_EQ(L::GetPixelFormatAsString(zk::ibpfRaw), "ibpfRaw");
    EXPECT_EQ(L::GetPixelFormatAsString_Stripped(zk::ibpfRaw), "Raw");
    zktest::ExpectEzk<zk::EImageLayout>([] { L::GetPixelFormatAsString_Stripped(19); }, -4070,
                                        "An unhandled format was encountered in "
                                        "'zk::CImageLayout2D::GetPixelFormatAsString_Stripped': 19");
    EXPECT_THROW(CImageLayout2D layout(zk::ibpfRaw), zk::EImageLayout) << "Raw has no channel count";
}

TEST(PixelFormats, ChannelDescriptionsOfMissingChannels) {
    EXPECT_EQ(L::GetChannelDesc(zk::ibpfMono8, 7), "Mono8") << "mono formats ignore the channel";
    zktest::ExpectEzk<zk::EImageLayout>(
        [] { L::GetChannelDesc(zk::ibpfRGB888Packed, 3); }, -4070,
        "Invalid channel(3) encountered in 'zk::CImageLayout2D::GetChannelDesc' "
        "for format 'ibpfRGB888Packed'");
    // Offsets treat this format as four planes but descriptions as three channels: channel 3 has
    // an offset and no letter.
    EXPECT_THROW(L::GetChannelDesc(zk::ibpfRGBx888Planar, 3), zk::EImageLayout)
        << "the padding plane has no description";
    EXPECT_THROW(L::GetChannelDesc(zk::ibpfYUV422Packed, -1), zk::EImageLayout);
}

TEST(PixelFormats, DefaultLinePitchOfPlanesTheFormatLacks) {
    EXPECT_EQ(L::GetDefaultLinePitch(zk::ibpfYUV422Planar, 101, 1), 50);
    // A plane the format lacks yields -1 here, whereas an unknown format throws; a caller has to
    // expect both.
    EXPECT_EQ(L::GetDefaultLinePitch(zk::ibpfYUV422Planar, 101, 3), -1);
    EXPECT_EQ(L::GetDefaultLinePitch(zk::ibpfYUV422Planar, 101, -1), -1);
}

TEST(PixelFormats, ChannelOffsets) {
    struct Row {
        // count is the channel count handed in by the caller. For YUV422Planar it limits the valid
        // channels, so with a count of 2 the V plane is refused.
        int format, pitch, height, count, channel;
        // The result needs 64 bits: 2 x 40000 x 60000 = 4800000000 is beyond 2^32, so the
        // calculation must widen before it multiplies.
        std::int64_t expected;
        const char* guards;
    };
    // With YUV422Planar at pitch 100 and height 10, Y takes 1000 bytes and U 500, so V begins at 3
    // x 1000 / 2 = 1500. An offset of 0 is a valid answer for packed and mono formats, which is
    // why a missing plane is reported as -1.
    const Row rows[] = {
        {zk::ibpfRGBx888Planar, 100, 10, 3, 2, 2000, "planes follow one another"},
        {zk::ibpfRGBx888Planar, 100, 10, 3, 3, 3000, "the fourth plane of RGBx888Planar is addressable"},
        {zk::ibpfRGBx888Planar, 100, 10, 3, 4, -1, "no fifth plane"},
        {zk::ibpfRGB888Planar, 100, 10, 3, 2, 2000, "planes follow one another"},
        {zk::ibpfRGB888Planar, 100, 10, 3, 3, -1, "RGB888Planar has no fourth plane"},
        {zk::ibpfYUV444Planar, 100, 10, 3, 1, 1000, "planes follow one another"},
        {zk::ibpfYUV444Planar, 100, 10, 3, -1, -1, "negative channels have no plane"},
        {zk::ibpfYUV422Planar, 100, 10, 3, 1, 1000, "U follows the full-size Y plane"},
        {zk::ibpfYUV422Planar, 100, 10, 3, 2, 1500, "V follows the half-size U plane"},
        {zk::ibpfYUV422Planar, 101, 3, 3, 2, 454, "(3 x pitch x height) / 2 rounds down"},
        {zk::ibpfYUV422Planar, 100, 10, 3, 3, -1, "only three planes"},
        {zk::ibpfYUV422Planar, 100, 10, 2, 2, -1, "a channel at the channel count has no plane"},
        {zk::ibpfRGB888Packed, 300, 10, 3, 2, 0, "packed formats keep every channel in one plane"},
        {zk::ibpfMono8, 100, 10, 1, 5, 0, "mono formats have one plane"},
        {zk::ibpfRGB888Planar, 40000, 60000, 3, 2, 4800000000ll, "large planes do not overflow 32 bits"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(L::GetChannelOffset(row.format, row.pitch, row.height, row.count, row.channel),
                  row.expected)
            << row.guards;
}

TEST(ImageLayout, AllocateTheExamplesOfPackedFormats) {
    CImageLayout2D layout(zk::ibpfMono8);
    layout.Allocate(zk::ibpfMono12Packed_V2, 3, 1);
    EXPECT_EQ(layout.GetDataSize(), 6u) << "(3 x 3 + 1) / 2 + 1 for the odd pixel count";
    layout.Allocate(zk::ibpfMono12Packed_V2, 2, 2);
    // An even pixel count gets no extra byte: (3 x 4 + 1) / 2 = 6.
    EXPECT_EQ(layout.GetDataSize(), 6u);
    layout.Allocate(zk::ibpfYUV411_UYYVYY_Packed, 4, 1);
    // The YUV411 format follows the same arithmetic: four pixels at 1.5 bytes give 6.
    EXPECT_EQ(layout.GetDataSize(), 6u);
    EXPECT_EQ(layout.GetPixelFormat(), zk::ibpfYUV411_UYYVYY_Packed);
    EXPECT_EQ(layout.GetWidth(), 4);
    EXPECT_EQ(layout.GetHeight(), 1);
}

TEST(ImageLayout, GeometryThatOverflowsIsRefusedAndLeavesTheLayoutAlone) {
    struct Row {
        int format, width, height;
        // The message prints the geometry as unsigned 32-bit values, so -1 appears as 4294967295
        // and INT_MIN as 2147483648.
        const char* text;
        const char* guards;
    };
    // The rows reach their limits at different steps. 65536 x 32768 is 2^31 pixels and fits, but
    // three times that does not. 65536 x 43691 x 1.5 = 4295000064 is just above 2^32 = 4294967296.
    // 715827883 x 3 = 2147483649 fits an unsigned 32-bit size but not a signed pitch.
    const Row rows[] = {
        {zk::ibpfMono8, 65536, 65536, "65536x65536", "width x height beyond 32 bits"},
        {zk::ibpfRGB888Packed, 65536, 32768, "65536x32768", "the byte size beyond 32 bits after the factor"},
        {zk::ibpfMono12Packed_V1, 65536, 43691, "65536x43691", "the packed size beyond 32 bits"},
        {zk::ibpfMono8, -1, -1, "4294967295x4294967295", "the all-ones values of an unread geometry"},
        {zk::ibpfMono8, -1, 1, "4294967295x1", "a negative width that fits 32 bits as unsigned"},
        {zk::ibpfMono16, 10, INT_MIN, "10x2147483648", "a negative height"},
        {zk::ibpfRGB888Packed, 715827883, 1, "715827883x1", "a line pitch beyond a signed 32-bit value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.guards);
        CImageLayout2D layout(zk::ibpfMono8);
        layout.AttachBuffer(new zk::CPoolBuffer(0));
        // A valid image of 8 x 2 comes first, so that the refused call has a state it could
        // damage.
        layout.Allocate(zk::ibpfMono8, 8, 2);
        zktest::ExpectEzk<zk::EImageLayout>(
            [&] { layout.Allocate(row.format, row.width, row.height); }, -4070,
            std::string("The requested size(") + row.text + ") is larger than this buffer can store");
        // Allocate must finish its checks before it changes a member or the buffer; otherwise the
        // layout would describe an image that its memory does not hold.
        EXPECT_EQ(layout.GetPixelFormat(), zk::ibpfMono8);
        EXPECT_EQ(layout.GetWidth(), 8);
        EXPECT_EQ(layout.GetHeight(), 2);
        EXPECT_EQ(layout.GetDataSize(), 16u);
        EXPECT_EQ(layout.GetBuffer()->GetCapacity(), 16u) << "nothing was allocated";
    }
}

TEST(ImageLayout, TheLargestGeometryThatFitsIsAccepted) {
    CImageLayout2D layout(zk::ibpfMono8);
    // 65535 x 65535 = 4294836225 is still below 2^32 = 4294967296, while 65536 x 65536 in the test
    // above is not.
    EXPECT_FALSE(layout.Allocate(zk::ibpfMono8, 65535, 65535)); // no buffer: no memory taken
    EXPECT_EQ(layout.GetDataSize(), 65535ull * 65535ull);
}

TEST(ImageLayout, GetBufferSizeForFormatRefusesImpossibleGeometry) {
    // This function counts in 64 bits and so accepts sizes that Allocate refuses. Six times this
    // value, about 2.8e19, passes the limit of 2^64, about 1.8e19.
    EXPECT_EQ(L::GetBufferSizeForFormat(zk::ibpfMono8, INT_MAX, INT_MAX), 4611686014132420609ull)
        << "(2^31 - 1)^2 fits 64 bits";
    EXPECT_THROW(L::GetBufferSizeForFormat(zk::ibpfRGB161616Packed, INT_MAX, INT_MAX), zk::EImageLayout)
        << "6 x (2^31 - 1)^2 does not";
    EXPECT_THROW(L::GetBufferSizeForFormat(zk::ibpfMono8, -1, 10), zk::EImageLayout);
    EXPECT_THROW(L::GetBufferSizeForFormat(zk::ibpfMono8, 10, -1), zk::EImageLayout);
    EXPECT_EQ(L::GetBufferSizeForFormat(zk::ibpfMono12Packed_V1, 1, 1), 2u) << "1.5 + 0.5, truncated";
    // 3 + 0.5 is truncated to 3: the added half rounds odd pixel counts up and leaves even ones
    // unchanged.
    EXPECT_EQ(L::GetBufferSizeForFormat(zk::ibpfMono12Packed_V1, 2, 1), 3u);
}

TEST(ImageLayout, AllocateGrowsTheBufferToSizePlusOffset) {
    CImageLayout2D layout(zk::ibpfMono8);
    // The 64 is the alignment of the buffer's start. The layout owns the buffer after
    // AttachBuffer; the local pointer is kept just to look at it.
    auto* buffer = new zk::CPoolBuffer(64);
    layout.AttachBuffer(buffer);
    layout.SetDataOffset(100);
    EXPECT_TRUE(layout.Allocate(zk::ibpfRGB888Packed, 10, 10));
    // 300 bytes of image, 100 of offset and 63 to spare, so that a start aligned to 64 bytes can
    // be found wherever the memory begins.
    EXPECT_EQ(buffer->GetCapacity(), 300u + 100u + 63u);
    EXPECT_FALSE(layout.Allocate(zk::ibpfMono8, 10, 10)) << "smaller images fit the area";
    EXPECT_EQ(layout.GetDataSize(), 100u);
    EXPECT_EQ(layout.GetLinePitch(0), 10);
    EXPECT_EQ(layout.GetLinePitch(1), -1) << "the pitch array follows the channel count";
    // The pointer is the aligned start of the buffer; the data offset of 100 is not added.
    EXPECT_EQ(layout.GetBufferPointer(), zk::align(*buffer));
    EXPECT_TRUE(zk::isAligned(reinterpret_cast<std::uintptr_t>(layout.GetBufferPointer()), 64));
}

TEST(ImageLayout, ABufferThatCannotGrowLeavesNoImageStart) {
    // An application buffer too small for the image: the layout must not
    // hand out the start of memory that cannot hold it.
    std::vector<unsigned char> memory(50);
    // memory is declared before the layout, so it still exists when the layout deletes the buffer
    // object that refers to it.
    CImageLayout2D layout(zk::ibpfMono8);
    layout.AttachBuffer(new zk::CUserSuppliedBuffer(memory.data(), memory.size()));
    EXPECT_TRUE(layout.Allocate(zk::ibpfMono8, 5, 10));
    EXPECT_EQ(layout.GetBufferPointer(), memory.data());
    // 10 x 10 needs 100 bytes, but the supplied memory ends at 50 and cannot be enlarged. The
    // failed call also drops the capacity to 0, and GetBufferPointer then answers null rather than
    // the old start.
    EXPECT_THROW(layout.Allocate(zk::ibpfMono8, 10, 10), zk::EMaxBufferSizeExceeded);
    EXPECT_EQ(layout.GetBufferPointer(), nullptr);
    EXPECT_EQ(layout.GetBuffer()->GetCapacity(), 0u);
}

TEST(ImageLayout, LinePitchesOutsideTheChannelsAreIgnored) {
    CImageLayout2D layout(zk::ibpfRGB888Planar);
    layout.Allocate(zk::ibpfRGB888Planar, 10, 10);
    layout.SetLinePitch(32, 1);
    // The channels are 0 to 2, so this call and the next change nothing. Unchecked, they would
    // write outside the pitch array.
    layout.SetLinePitch(99, 3);
    layout.SetLinePitch(99, -1);
    EXPECT_EQ(layout.GetLinePitch(0), 10);
    EXPECT_EQ(layout.GetLinePitch(1), 32);
    EXPECT_EQ(layout.GetLinePitch(2), 10);
    EXPECT_EQ(layout.GetLinePitch(3), -1);
    EXPECT_EQ(layout.GetLinePitch(-1), -1);
    // A relabel followed by the recomputation resizes the pitches.
    layout.SetPixelFormat(zk::ibpfMono16);
    // The pitches are recomputed from the width of 10 that Allocate stored: 10 x 2 = 20 for
    // Mono16. The array shrinks from three entries to one at the same time.
    layout.UpdateDefaultLinePitches();
    EXPECT_EQ(layout.GetLinePitch(0), 20);
    EXPECT_EQ(layout.GetLinePitch(1), -1);
}

TEST(ImageLayout, Attributes) {
    CImageLayout2D a(zk::ibpfMono8);
    int value = 42;
    EXPECT_FALSE(a.GetAttribute(0, value));
    EXPECT_EQ(value, 42) << "an absent key leaves the value alone";
    a.SetAttribute(0, 2);
    a.SetAttribute(1, 16);
    a.SetAttribute(1, 17);
    EXPECT_TRUE(a.GetAttribute(1, value));
    EXPECT_EQ(value, 17);
    EXPECT_TRUE(a.HasAttribute(0));
    // The return value says whether the key was there, so removing it a second time gives false.
    EXPECT_TRUE(a.RemoveAttribute(0));
    EXPECT_FALSE(a.RemoveAttribute(0));
    EXPECT_FALSE(a.HasAttribute(0));

    CImageLayout2D b(zk::ibpfMono8);
    b.SetAttribute(5, 1);
    b.CopyAttributes(a);
    EXPECT_FALSE(b.HasAttribute(5)) << "the copy replaces the map";
    EXPECT_TRUE(b.GetAttribute(1, value));
    EXPECT_EQ(value, 17);
    // A copy that cleared its target first would empty the source along with it.
    b.CopyAttributes(b);
    EXPECT_TRUE(b.HasAttribute(1)) << "copying onto itself keeps the map";
}

TEST(ImageLayout, UnlockBufferForgetsABufferThatReleasedItself) {
    // The counters are not tied to this layout, so the test compares with the value taken
    // beforehand rather than with 0.
    const auto before = zk::GetBufferCounters();
    CImageLayout2D layout(zk::ibpfMono8);
    auto* buffer = new zk::CPoolBuffer(0);
    buffer->SetReleaseWhenUnlocked(1);
    // The user must exist before UnlockBuffer is called: taking away the last one makes a buffer
    // with the release flag delete itself. The layout then has to clear its pointer, or its
    // destructor would delete the buffer a second time.
    buffer->Lock();
    layout.AttachBuffer(buffer);
    layout.Allocate(zk::ibpfMono8, 4, 4);
    layout.UnlockBuffer();
    EXPECT_EQ(layout.GetBuffer(), nullptr);
    EXPECT_EQ(layout.GetBufferPointer(), nullptr);
    EXPECT_EQ(zk::GetBufferCounters().liveBuffers, before.liveBuffers);
}

TEST(ImageLayout, UnlockBufferKeepsBuffersThatStay) {
    CImageLayout2D layout(zk::ibpfMono8);
    auto* buffer = new zk::CPoolBuffer(0);
    layout.AttachBuffer(buffer);
    buffer->Lock();
    layout.UnlockBuffer();
    EXPECT_EQ(layout.GetBuffer(), buffer) << "no release flag: the buffer stays with its contents";
    EXPECT_EQ(buffer->GetUsers(), 0);

    // Setting the flag on an unused buffer releases nothing by itself. The release hangs on the
    // step from one user to none, which an unlock without a user does not make.
    buffer->SetReleaseWhenUnlocked(1);
    layout.UnlockBuffer();
    EXPECT_EQ(layout.GetBuffer(), buffer) << "without a user there is nothing to unlock";
}

TEST(ImageLayout, DetachAndAttachHandOverOwnership) {
    const auto before = zk::GetBufferCounters();
    {
        CImageLayout2D layout(zk::ibpfMono8);
        auto* first = new zk::CPoolBuffer(0);
        layout.AttachBuffer(first);
        // DetachBuffer gives the ownership back to the caller, hence the delete below.
        EXPECT_EQ(layout.DetachBuffer(), first);
        EXPECT_EQ(layout.GetBuffer(), nullptr);
        delete first;

        layout.AttachBuffer(new zk::CPoolBuffer(0));
        layout.AttachBuffer(new zk::CPoolBuffer(0)); // the first one is deleted
        EXPECT_EQ(zk::GetBufferCounters().liveBuffers - before.liveBuffers, 1);
        // Deleting the old buffer without comparing it to the new one would leave the layout with
        // a pointer to freed memory.
        layout.AttachBuffer(layout.GetBuffer()); // the same one again: kept
        EXPECT_EQ(zk::GetBufferCounters().liveBuffers - before.liveBuffers, 1);
    }
    EXPECT_EQ(zk::GetBufferCounters().liveBuffers, before.liveBuffers) << "the layout deletes its buffer";
}

} // namespace
