// The mirror filter: global and per-channel modes on every format, against
// an element-wise reference that moves each channel's samples by the mode
// written out here; the Bayer parity after every flip on even and odd
// sizes; the packed YUV examples; the YUV411 output buffer; and cv::flip.
#include "ColourFilterFixture.h"

#include "driver/Buffer.h"
#include "filters/FltMirror.h"

#include <string>

#ifdef ZK_TEST_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using namespace colourtest;
using M = zk::CFltMirror;

// The modes are bit flags: BOTH has the two set together, and Reference clears one with a mask
// without touching the other.
constexpr uint32_t TD = M::kTopDown, LR = M::kLeftRight, BOTH = 3;

// One channel of an image: where its samples lie and which mode moves them.
struct Channel {
    size_t base;   // byte offset of sample (0, 0)
    int bytes;     // bytes per sample
    int stride;    // bytes from one sample to the next
    int pitch;     // bytes from one line to the next
    int width;     // samples per line
    int maskWidth; // the width that decides whether a left-right flip happens
    int modeIndex; // which channel mode applies
};

// Translates a format into byte positions, so that Reference can move samples without knowing
// formats. The global flag changes only the luma entry of the packed YUV422 formats.
std::vector<Channel> ChannelsOf(const zk::CImageLayout2D& image, bool global) {
    const int f = image.GetPixelFormat(), w = image.GetWidth(), h = image.GetHeight();
    const int pitch = image.GetLinePitch(0);
    std::vector<Channel> ch;
    auto packed = std::initializer_list<int>{};
    (void)packed;
    // p is the position in memory, e the bytes per sample and group the bytes per pixel. modes[p]
    // names the channel mode that moves the sample at that position.
    auto add3 = [&](int e, int group, const int modes[3]) {
        for (int p = 0; p < 3; ++p)
            ch.push_back({size_t(p * e), e, group, pitch, w, w, modes[p]});
    };
    // From memory position to mode index, where mode 0 belongs to red or Y. In kRGB memory 0 is
    // blue and takes mode 2; in kUYV memory 0 is U and takes mode 1.
    static const int kRGB[3] = {2, 1, 0}, kBGR[3] = {0, 1, 2}, kUYV[3] = {1, 0, 2};
    switch (f) {
    case zk::ibpfMono8:
        ch.push_back({0, 1, 1, pitch, w, w, 0});
        break;
    case zk::ibpfMono10:
    case zk::ibpfMono12:
    case zk::ibpfMono14:
    case zk::ibpfMono16:
        ch.push_back({0, 2, 2, pitch, w, w, 0});
        break;
    case zk::ibpfRGB888Packed:
        add3(1, 3, kRGB);
        break;
    case zk::ibpfRGBx888Packed:
        // A stride of 4 with three channels leaves the fourth byte in no channel, so the reference
        // expects it where it was.
        add3(1, 4, kRGB);
        break;
    case zk::ibpfBGR888Packed:
    case zk::ibpfYUV444Packed:
        add3(1, 3, kBGR);
        break;
    case zk::ibpfYUV444_UYVPacked:
        add3(1, 3, kUYV);
        break;
    case zk::ibpfRGB101010Packed:
    case zk::ibpfRGB121212Packed:
    case zk::ibpfRGB141414Packed:
    case zk::ibpfRGB161616Packed:
        add3(2, 6, kRGB);
        break;
    case zk::ibpfYUV444_10Packed:
        add3(2, 6, kBGR);
        break;
    case zk::ibpfYUV444_UYV_10Packed:
        add3(2, 6, kUYV);
        break;
    case zk::ibpfYUV422Packed:
    case zk::ibpfYUV422_UYVYPacked:
    case zk::ibpfYUV422_10Packed:
    case zk::ibpfYUV422_UYVY_10Packed: {
        // Bytes per sample. The offsets and strides below are multiples of it, so the 8-bit and
        // 10-bit layouts share the same entries.
        const int e = (f == zk::ibpfYUV422_10Packed || f == zk::ibpfYUV422_UYVY_10Packed) ? 2 : 1;
        const bool yuyv = f == zk::ibpfYUV422Packed || f == zk::ibpfYUV422_10Packed;
        // The whole-image flip moves macro-pixels: it needs two of them.
        const int groups = w >> 1;
        // Luma lies in every second sample. In a whole-image flip its left-right move also depends
        // on the number of macro-pixels: width 2 has one, so both luma samples stay. With a mode
        // of its own, luma flips from width 2 on.
        ch.push_back({size_t(yuyv ? 0 : e), e, 2 * e, pitch, w, global ? groups : w, 0});
        // U and V come once per macro-pixel, four samples apart. An odd width leaves the chroma
        // sample of the last pixel outside: with width 7, three U samples trade places and the
        // fourth stays.
        ch.push_back({size_t(yuyv ? e : 0), e, 4 * e, pitch, groups, groups, 1});
        ch.push_back({size_t(yuyv ? 3 * e : 2 * e), e, 4 * e, pitch, groups, groups, 2});
        break;
    }
    case zk::ibpfRGB888Planar:
    case zk::ibpfRGBx888Planar:
        // The planes follow each other, each pitch * h bytes long. Bytes after the third plane
        // belong to no channel and are expected to stay.
        for (int i = 0; i < 3; ++i)
            ch.push_back({size_t(i) * pitch * h, 1, 1, pitch, w, w, i});
        break;
    case zk::ibpfYUV422Planar: {
        // Rounded down, so an odd width leaves chroma lines shorter than half the luma line: width
        // 7 gives 3 samples.
        const int cp = w / 2; // the chroma line pitch
        ch.push_back({0, 1, 1, pitch, w, w, 0});
        ch.push_back({size_t(pitch) * h, 1, 1, cp, cp, w, 1});
        // V starts after one and a half luma planes, with the division last. For a pitch of 7 and
        // height 3, U starts at byte 21 and V at 63 / 2 = 31, while the three U lines of 3 bytes
        // end at byte 29.
        ch.push_back({size_t(pitch) * h * 3 / 2, 1, 1, cp, cp, w, 2});
        break;
    }
    default:
        // Without this failure an unlisted format would have no channels, and the reference would
        // simply be the unchanged input.
        ADD_FAILURE() << "no reference for format " << f;
    }
    return ch;
}

std::vector<uint8_t> Reference(const zk::CImageLayout2D& image, const std::vector<uint8_t>& in,
                               const uint32_t modes[3], bool global) {
    // Starting from a copy keeps the bytes that no channel covers. As samples are read from in and
    // written to out, no move can pick up one already moved.
    std::vector<uint8_t> out = in;
    const int h = image.GetHeight();
    for (const Channel& c : ChannelsOf(image, global)) {
        uint32_t mode = modes[c.modeIndex];
        // The flip is dropped by maskWidth and not by width: a packed YUV422 image of width 2 has
        // two luma samples but a single macro-pixel, and must stay as it is.
        if (c.maskWidth < 2)
            mode &= ~LR;
        if (h < 2)
            mode &= ~TD;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Each target position looks up its source: with width 5, x = 0 takes sample 4 and
                // the middle sample 2 takes itself.
                const int sx = (mode & LR) ? c.width - 1 - x : x;
                const int sy = (mode & TD) ? h - 1 - y : y;
                const size_t d = c.base + size_t(y) * c.pitch + size_t(x) * c.stride;
                const size_t s = c.base + size_t(sy) * c.pitch + size_t(sx) * c.stride;
                // The bytes of a sample move together in their order, so 16-bit values are not
                // byte-swapped by a left-right flip.
                for (int b = 0; b < c.bytes; ++b)
                    out[d + b] = in[s + b];
            }
    }
    return out;
}

class Mirror : public FilterFixture {
protected:
    // The filters get a pointer to this layout for their per-channel work. As a member of the
    // fixture it outlives the filters made in the test bodies.
    zk::CImageLayout2D scratch_{zk::ibpfMono8};
};

// Three equal modes stand for a flip of the whole image, differing ones for a flip per channel.
// The order is red, green, blue or Y, U, V, whatever the order in memory.
struct MirrorCase {
    const char* guards;
    int format, width, height;
    uint32_t modes[3];
};

TEST_F(Mirror, EveryFormatGlobalAndPerChannel) {
    const MirrorCase cases[] = {
        {"Mono8 top-down", zk::ibpfMono8, 5, 3, {TD, TD, TD}},
        {"Mono8 both on odd sizes", zk::ibpfMono8, 7, 5, {BOTH, BOTH, BOTH}},
        {"width 1, height 10, left-right: unchanged", zk::ibpfMono8, 1, 10, {LR, LR, LR}},
        {"width 10, height 1, both: only left-right", zk::ibpfMono8, 10, 1, {BOTH, BOTH, BOTH}},
        {"Mono12 left-right", zk::ibpfMono12, 5, 4, {LR, LR, LR}},
        {"Mono16 both", zk::ibpfMono16, 3, 3, {BOTH, BOTH, BOTH}},
        {"RGB888Packed both", zk::ibpfRGB888Packed, 5, 3, {BOTH, BOTH, BOTH}},
        {"RGBx888Packed keeps its fourth byte in place", zk::ibpfRGBx888Packed, 5, 3, {BOTH, BOTH, BOTH}},
        {"BGR888Packed left-right", zk::ibpfBGR888Packed, 4, 2, {LR, LR, LR}},
        {"RGB121212Packed top-down", zk::ibpfRGB121212Packed, 3, 5, {TD, TD, TD}},
        {"YUV444_UYV_10Packed both", zk::ibpfYUV444_UYV_10Packed, 3, 3, {BOTH, BOTH, BOTH}},
        {"YUV422Packed both, even width", zk::ibpfYUV422Packed, 6, 3, {BOTH, BOTH, BOTH}},
        {"YUV422_UYVYPacked left-right", zk::ibpfYUV422_UYVYPacked, 8, 2, {LR, LR, LR}},
        {"YUV422_10Packed both", zk::ibpfYUV422_10Packed, 4, 3, {BOTH, BOTH, BOTH}},
        {"YUV422_UYVY_10Packed left-right", zk::ibpfYUV422_UYVY_10Packed, 6, 1, {LR, LR, LR}},
        {"YUV422Packed of width 2: one macro-pixel, no left-right flip",
         zk::ibpfYUV422Packed,
         2,
         3,
         {LR, LR, LR}},
        {"RGB888Planar, a mode per plane", zk::ibpfRGB888Planar, 5, 3, {TD, LR, BOTH}},
        {"RGBx888Planar, one mode", zk::ibpfRGBx888Planar, 4, 3, {BOTH, BOTH, BOTH}},
        {"YUV422Planar odd width: the chroma stays within its pitch",
         zk::ibpfYUV422Planar,
         7,
         3,
         {BOTH, LR, LR}},
        {"YUV422Planar even width", zk::ibpfYUV422Planar, 6, 2, {LR, BOTH, TD}},
        {"RGBx888Packed red top-down alone", zk::ibpfRGBx888Packed, 5, 3, {TD, 0, 0}},
        {"RGB888Packed blue (memory 0) left-right alone", zk::ibpfRGB888Packed, 5, 3, {0, 0, LR}},
        {"BGR888Packed per channel", zk::ibpfBGR888Packed, 5, 4, {LR, TD, 0}},
        {"YUV444Packed per channel", zk::ibpfYUV444Packed, 3, 3, {BOTH, 0, TD}},
        {"YUV444_UYVPacked per channel", zk::ibpfYUV444_UYVPacked, 4, 3, {LR, TD, 0}},
        {"RGB101010Packed per channel", zk::ibpfRGB101010Packed, 5, 3, {0, BOTH, LR}},
        {"RGB161616Packed per channel", zk::ibpfRGB161616Packed, 3, 5, {TD, 0, BOTH}},
        {"YUV444_10Packed per channel", zk::ibpfYUV444_10Packed, 3, 2, {LR, 0, 0}},
        {"YUV444_UYV_10Packed per channel", zk::ibpfYUV444_UYV_10Packed, 2, 2, {0, LR, TD}},
        {"YUV422Packed luma alone", zk::ibpfYUV422Packed, 6, 3, {LR, 0, 0}},
        {"YUV422Packed chroma per channel", zk::ibpfYUV422Packed, 8, 3, {0, BOTH, TD}},
        {"YUV422_UYVYPacked per channel, odd width", zk::ibpfYUV422_UYVYPacked, 7, 3, {TD, LR, 0}},
        {"YUV422_10Packed per channel", zk::ibpfYUV422_10Packed, 6, 2, {BOTH, 0, LR}},
        {"YUV422_UYVY_10Packed per channel", zk::ibpfYUV422_UYVY_10Packed, 4, 3, {0, TD, BOTH}},
        {"a large image", zk::ibpfRGB888Packed, 301, 203, {BOTH, BOTH, BOTH}},
        {"a large image per channel", zk::ibpfRGB121212Packed, 211, 101, {LR, TD, BOTH}},
    };
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(c.guards);
        auto image = Image(c.format, c.width, c.height);
        const size_t size = c.format == zk::ibpfRGBx888Planar ? image->GetDataSize() : image->GetDataSize();
        const std::vector<uint8_t> in = Pattern8(size, unsigned(c.width));
        // The whole data size is filled, including bytes that must not move, so the comparison
        // after the run notices a change in those too.
        std::memcpy(image->GetBufferPointer(), in.data(), size);
        // This repeats the choice between whole-image and per-channel work, on which the luma rule
        // for narrow packed YUV422 images depends.
        const bool global = c.modes[0] == c.modes[1] && c.modes[1] == c.modes[2];
        // Reference takes only the geometry from the image; the samples come from in, which the
        // filter does not touch.
        const std::vector<uint8_t> expected = Reference(*image, in, c.modes, global);
        M filter(&scratch_);
        filter.SetChannelModes(c.modes);
        filter.SetOutputFormat(c.format);
        // SetActive returns whether the filter needs an output buffer of its own. False goes with
        // Run returning the very image it was given.
        EXPECT_FALSE(filter.SetActive(true)) << "in place";
        int32_t result = 0;
        EXPECT_EQ(Run(filter, image.get(), result), image.get());
        EXPECT_EQ(result, zk::iprApplied);
        EXPECT_EQ(Bytes(*image), expected);
        // Checked after each run because all cases share the one scratch layout.
        EXPECT_EQ(scratch_.GetBuffer(), nullptr) << "the scratch buffer goes back";
    }
}

// The expected bytes are spelled out instead of taken from Reference, whose chroma entries skip
// the last pixel of an odd width. Here a top-down flip must move that pixel's chroma with its
// line.
TEST_F(Mirror, PackedYUVExamplesAndOddWidths) {
    struct Example {
        const char* guards;
        int format, width, height;
        uint32_t mode;
        // In the first example luma 10 11 12 13 is reversed as a whole, while U 20 21 and V 30 31
        // are each reversed on their own places, so no U ends up where a V belongs.
        std::vector<uint8_t> in, out;
    } cases[] = {
        {"YUYV one line",
         zk::ibpfYUV422Packed,
         4,
         1,
         LR,
         // Y0 U0 Y1 V0 Y2 U1 Y3 V1
         {10, 20, 11, 30, 12, 21, 13, 31},
         {13, 21, 12, 31, 11, 20, 10, 30}},
        {"UYVY one line",
         zk::ibpfYUV422_UYVYPacked,
         4,
         1,
         LR,
         // U0 Y0 V0 Y1 U1 Y2 V1 Y3
         {20, 10, 30, 11, 21, 12, 31, 13},
         {21, 13, 31, 12, 20, 11, 30, 10}},
        {"width 3 left-right: fewer than two macro-pixels, unchanged",
         zk::ibpfYUV422Packed,
         3,
         1,
         LR,
         {1, 2, 3, 4, 5, 6},
         {1, 2, 3, 4, 5, 6}},
        {"width 3 top-down moves the lone last pixel with its line",
         zk::ibpfYUV422Packed,
         3,
         2,
         TD,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"width 1 top-down flips the lines",
         zk::ibpfYUV422_UYVYPacked,
         1,
         3,
         TD,
         {1, 2, 3, 4, 5, 6},
         {5, 6, 3, 4, 1, 2}},
        {"10-bit YUYV one line", zk::ibpfYUV422_10Packed, 4, 1, LR,
         AsBytes({100, 200, 101, 300, 102, 201, 103, 301}),
         AsBytes({103, 201, 102, 301, 101, 200, 100, 300})},
    };
    for (const Example& c : cases) {
        SCOPED_TRACE(c.guards);
        auto image = Image(c.format, c.width, c.height, c.in);
        M filter(&scratch_);
        // Three equal modes select the whole-image flip, which at width 3 finds one macro-pixel
        // and leaves even the luma in place.
        const uint32_t modes[3] = {c.mode, c.mode, c.mode};
        filter.SetChannelModes(modes);
        filter.SetActive(true);
        int32_t result = 0;
        Run(filter, image.get(), result);
        EXPECT_EQ(result, zk::iprApplied);
        EXPECT_EQ(Bytes(*image), c.out);
    }
}

// A flip changes the parity only along an even size. Left-right on an even width swaps 0 with 1
// and 2 with 3; top-down on an even height swaps 0 with 2 and 1 with 3. On an odd size the pattern
// mirrors onto itself: for 5 x 4 with both flips only the height counts, and 2 becomes 0.
TEST_F(Mirror, BayerParityFollowsTheFlip) {
    struct ParityCase {
        int width, height;
        uint32_t mode;
        // The value 9 is no parity: it becomes -1 when a flip would change the pattern (width 6)
        // and stays 9 when none does (5 x 5).
        int before, after;
    } cases[] = {
        {640, 2, LR, 0, 1}, {641, 2, LR, 0, 0}, {6, 4, BOTH, 0, 3}, {6, 4, TD, 0, 2}, {6, 4, TD, 1, 3},
        {6, 5, TD, 1, 1},   {5, 4, BOTH, 2, 0}, {5, 5, BOTH, 3, 3}, {6, 4, LR, 2, 3}, {6, 4, LR, 3, 2},
        {6, 4, BOTH, 1, 2}, {6, 4, BOTH, 2, 1}, {6, 4, LR, 9, -1},  {5, 5, LR, 9, 9}, {1, 4, LR, 0, 0},
        {4, 1, TD, 0, 0},   {2, 2, BOTH, 3, 0},
    };
    for (const ParityCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " mode " << c.mode << " parity " << c.before);
        for (int format : {zk::ibpfMono8, zk::ibpfMono16}) {
            auto image = Image(format, c.width, c.height);
            // Attribute 0 carries the parity into the filter and the updated one out again; the
            // pixel values play no part here.
            image->SetAttribute(0, c.before);
            M filter(&scratch_);
            const uint32_t modes[3] = {c.mode, c.mode, c.mode};
            filter.SetChannelModes(modes);
            filter.SetActive(true);
            int32_t result = 0;
            Run(filter, image.get(), result);
            // A start value that is no expected result, so an attribute that is not written cannot
            // look like a match.
            int parity = -7;
            EXPECT_TRUE(image->GetAttribute(0, parity));
            EXPECT_EQ(parity, c.after);
        }
    }
    EXPECT_EQ(M::GetMirroredBayerParity(0, true, true), 3);
    // With no flip requested, even an unknown parity comes back unchanged.
    EXPECT_EQ(M::GetMirroredBayerParity(-1, false, false), -1);
}

TEST_F(Mirror, YUV411IsWrittenIntoAnOutputBuffer) {
    // U Y0 Y1 V Y2 Y3 for four pixels, two groups per line of width 8.
    const std::vector<uint8_t> in = {1, 10, 11, 2, 12, 13, 3, 14, 15, 4, 16, 17,
                                     5, 20, 21, 6, 22, 23, 7, 24, 25, 8, 26, 27};
    // Left-right on the first line: the second group comes first, its luma 14 15 16 17 turns into
    // 17 16 15 14, and its U 3 and V 4 keep their places within the group. Swapping chroma as well
    // would put V data into U.
    struct Yuv411Case {
        const char* guards;
        uint32_t mode;
        std::vector<uint8_t> out;
    } cases[] = {
        {"left-right reverses groups and luma, chroma stays",
         LR,
         {3, 17, 16, 4, 15, 14, 1, 13, 12, 2, 11, 10, 7, 27, 26, 8, 25, 24, 5, 23, 22, 6, 21, 20}},
        {"top-down swaps the lines", TD, {5, 20, 21, 6, 22, 23, 7, 24, 25, 8, 26, 27,
                                          1, 10, 11, 2, 12, 13, 3, 14, 15, 4, 16, 17}},
        {"off copies the image unchanged", 0, in},
    };
    for (const Yuv411Case& c : cases) {
        SCOPED_TRACE(c.guards);
        auto image = Image(zk::ibpfYUV411_UYYVYY_Packed, 8, 2, in);
        // A marker on the input, to see that attributes reach the separate output image.
        image->SetAttribute(1, 42);
        M filter(&scratch_);
        const uint32_t modes[3] = {c.mode, c.mode, c.mode};
        filter.SetChannelModes(modes);
        filter.SetOutputFormat(zk::ibpfYUV411_UYYVYY_Packed);
        EXPECT_TRUE(filter.SetActive(true)) << "a buffer of its own";
        int32_t result = 0;
        zk::CImageLayout2D* out = Run(filter, image.get(), result);
        EXPECT_EQ(result, zk::iprApplied);
        // Holds for mode 0 as well: this format gets a separate output even when nothing is
        // flipped. The test stops here if not, since the checks below take out and image for two
        // buffers.
        ASSERT_NE(out, image.get());
        EXPECT_EQ(out->GetPixelFormat(), zk::ibpfYUV411_UYYVYY_Packed);
        EXPECT_EQ(Bytes(*out), c.out);
        int attribute = 0;
        EXPECT_TRUE(out->GetAttribute(1, attribute));
        EXPECT_EQ(attribute, 42) << "the attributes are copied";
        EXPECT_EQ(Bytes(*image), in) << "the input is not touched";
        // The test unlocks the output buffer itself, and only after the last read of its bytes.
        out->UnlockBuffer();
    }
    // A 1 x 1 image is copied unchanged.
    auto tiny = Image(zk::ibpfYUV411_UYYVYY_Packed, 1, 1, {7, 8});
    M filter(&scratch_);
    const uint32_t modes[3] = {BOTH, BOTH, BOTH};
    filter.SetChannelModes(modes);
    filter.SetActive(true);
    int32_t result = 0;
    zk::CImageLayout2D* out = Run(filter, tiny.get(), result);
    EXPECT_EQ(result, zk::iprApplied);
    ASSERT_NE(out, tiny.get());
    EXPECT_EQ(out->GetBufferPointer()[0], 7);
    out->UnlockBuffer();
}

TEST_F(Mirror, RefusedInputsLeaveTheImageAndNoBuffer) {
    auto mono = Image(zk::ibpfMono8, 5, 3, Pattern8(15));
    M filter(&scratch_);
    // The modes differ, which asks for per-channel work, and a mono image has no three channels to
    // apply it to.
    const uint32_t modes[3] = {TD, 0, 0};
    filter.SetChannelModes(modes);
    filter.SetActive(true);
    int32_t result = 0;
    log_.Start();
    EXPECT_EQ(Run(filter, mono.get(), result), mono.get());
    EXPECT_EQ(result, zk::iprFailed) << "channel modes on mono data";
    EXPECT_NE(log_.Text().find("Mirror(Mirror/-4000)"), std::string::npos) << log_.Text();
    EXPECT_EQ(Bytes(*mono), Pattern8(15));
    // The scratch layout must be without a buffer after a refusal too, not only after a successful
    // run.
    EXPECT_EQ(scratch_.GetBuffer(), nullptr);

    M noScratch(nullptr);
    // Three different modes cannot be done as one whole-image flip, so the filter needs the
    // scratch layout that it was not given.
    const uint32_t split[3] = {TD, LR, 0};
    noScratch.SetChannelModes(split);
    noScratch.SetActive(true);
    auto rgb = Image(zk::ibpfRGB888Packed, 3, 3, Pattern8(27));
    Run(noScratch, rgb.get(), result);
    EXPECT_EQ(result, zk::iprFailed) << "no scratch layout: a clear failure, no crash";
    EXPECT_EQ(Bytes(*rgb), Pattern8(27));
}

#ifdef ZK_TEST_OPENCV
TEST_F(Mirror, AgreesWithCvFlip) {
    struct FlipCase {
        int format, cvType;
        uint32_t mode;
        // OpenCV's code for the same flip: 0 turns the image top-down, 1 left-right, and a
        // negative value does both.
        int flipCode;
    } cases[] = {{zk::ibpfMono8, CV_8UC1, TD, 0},
                 {zk::ibpfMono8, CV_8UC1, LR, 1},
                 {zk::ibpfMono8, CV_8UC1, BOTH, -1},
                 {zk::ibpfRGB888Packed, CV_8UC3, LR, 1},
                 {zk::ibpfRGB161616Packed, CV_16UC3, BOTH, -1},
                 {zk::ibpfMono16, CV_16UC1, TD, 0}};
    for (const FlipCase& c : cases) {
        SCOPED_TRACE(c.format);
        // Both sizes are odd, so there is a middle column and a middle line that must stay in
        // place.
        const int w = 37, h = 19;
        auto image = Image(c.format, w, h);
        const std::vector<uint8_t> in = Pattern8(image->GetDataSize());
        std::memcpy(image->GetBufferPointer(), in.data(), in.size());
        cv::Mat src(h, w, c.cvType, image->GetBufferPointer(), image->GetLinePitch(0));
        cv::Mat expected;
        // The expected image is made before Run, because src shares the image's buffer and
        // afterwards holds the filter's result.
        cv::flip(src.clone(), expected, c.flipCode);
        M filter(&scratch_);
        const uint32_t modes[3] = {c.mode, c.mode, c.mode};
        filter.SetChannelModes(modes);
        filter.SetActive(true);
        int32_t result = 0;
        Run(filter, image.get(), result);
        EXPECT_EQ(cv::norm(src, expected, cv::NORM_INF), 0.0);
    }
}
#endif

} // namespace
