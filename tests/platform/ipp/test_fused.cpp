// The fused chains give, bit for bit, what the chains of primitives they
// replace give, on every SIMD target: widths that end inside a vector,
// padded lines (a write into the padding shows), tight lines walked as one,
// and a source that stays as it came.
#include "ImageFixture.h"

#include "ipp/ipp.h"
#include "ipp/ipp_fused.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

using ipptest::ForEachTarget;
using ipptest::Img;
using ipptest::Same;
using ipptest::Widths;

// More than one line, so the steps between padded lines are put to use; the tight-line test below
// sets its own height.
constexpr int kHeight = 3;

// Runs the fused call and the chain on copies of one source; both
// destinations and the source must match.
template <class S, class D>
void ExpectSameAsChain(int w, int srcCh, int dstCh, const std::function<IppStatus(Img<S>&, Img<D>&)>& fused,
                       const std::function<void(Img<S>&, Img<D>&)>& chain) {
    // The chain's destination is copied from this one before either run, so both start with the
    // same bytes and a byte that only one side writes makes the comparison fail.
    Img<S> src(w, kHeight, srcCh, 21);
    Img<D> dst(w, kHeight, dstCh, 22);
    // The chains reorder their source in place, so they get a copy of their own. The second copy
    // goes to neither call and is what the fused call's source is held against afterwards.
    Img<S> chainSrc = src, before = src;
    Img<D> chainDst = dst;
    // The chain returns void because gtest's ASSERT macros need that. A failed one leaves only the
    // lambda, so the fused call and the comparisons below still run.
    chain(chainSrc, chainDst);
    ASSERT_EQ(fused(src, dst), ippStsNoErr);
    EXPECT_TRUE(Same(chainDst, dst)) << "destination";
    EXPECT_TRUE(Same(before, src)) << "the source is not written";
}

// Swaps the first and third channel: (10, 20, 30) becomes (30, 20, 10). It is its own inverse, so
// the same table turns BGR into RGB before a conversion and RGB into BGR after one.
const int kReverse[3] = {2, 1, 0};
// Exchanges the first two channels and keeps the third, which turns Y, U, V into U, Y, V.
const int kUYV[3] = {1, 0, 2};

TEST(IppFused, EachChainInOnePassGivesTheChainsBytes) {
    ForEachTarget([&] {
        for (int w : Widths()) {
            SCOPED_TRACE(::testing::Message() << "width " << w);
            // The flag goes to the fused call as its last argument, while the chain answers it
            // with an extra swap on the finished destination.
            for (int uyv : {0, 1})
                ExpectSameAsChain<Ipp8u, Ipp8u>(
                    w, 3, 3,
                    [&](Img<Ipp8u>& s, Img<Ipp8u>& d) {
                        return zkippiBGRToYUV_8u_C3R(s.Roi(), s.step, d.Roi(), d.step, {w, kHeight}, uyv);
                    },
                    [&](Img<Ipp8u>& s, Img<Ipp8u>& d) {
                        ASSERT_EQ(ippiSwapChannels_8u_C3IR(s.Roi(), s.step, {w, kHeight}, kReverse), 0);
                        ASSERT_EQ(ippiRGBToYUV_8u_C3R(s.Roi(), s.step, d.Roi(), d.step, {w, kHeight}), 0);
                        if (uyv) {
                            ASSERT_EQ(ippiSwapChannels_8u_C3IR(d.Roi(), d.step, {w, kHeight}, kUYV), 0);
                        }
                    });
            // Red and blue weigh differently in the grey sum, so the chain must reverse the
            // channels first; a fused kernel with the two weights exchanged would differ here.
            ExpectSameAsChain<Ipp8u, Ipp8u>(
                w, 3, 1,
                [&](Img<Ipp8u>& s, Img<Ipp8u>& d) {
                    return zkippiBGRToGray_8u_C3C1R(s.Roi(), s.step, d.Roi(), d.step, {w, kHeight});
                },
                [&](Img<Ipp8u>& s, Img<Ipp8u>& d) {
                    ASSERT_EQ(ippiSwapChannels_8u_C3IR(s.Roi(), s.step, {w, kHeight}, kReverse), 0);
                    ASSERT_EQ(ippiRGBToGray_8u_C3C1R(s.Roi(), s.step, d.Roi(), d.step, {w, kHeight}), 0);
                });
            for (int uyvy : {0, 1})
                ExpectSameAsChain<Ipp8u, Ipp8u>(
                    w, 2, 3,
                    [&](Img<Ipp8u>& s, Img<Ipp8u>& d) {
                        return zkippiYUV422ToBGR_8u_C2C3R(s.Roi(), s.step, d.Roi(), d.step, {w, kHeight},
                                                          uyvy);
                    },
                    [&](Img<Ipp8u>& s, Img<Ipp8u>& d) {
                        // The chain's converter takes Y first, so U Y V Y bytes are exchanged two
                        // by two beforehand. The four-channel swap treats two pixels as one: width
                        // 5 gives 2 such groups for pixels 0 to 3, and pixel 4 is left over.
                        if (uyvy) {
                            const int flip[4] = {1, 0, 3, 2};
                            // At width 1 there is no whole pair, and a region of zero width would
                            // return a size error instead of 0.
                            if (w / 2 > 0) {
                                ASSERT_EQ(ippiSwapChannels_8u_C4IR(s.Roi(), s.step, {w / 2, kHeight}, flip),
                                          0);
                            }
                            // The last pixel of an odd width belongs to no group of four bytes, so
                            // its two bytes are exchanged by hand on each line.
                            if (w & 1)
                                for (int y = 0; y < kHeight; ++y)
                                    std::swap(s.At(w - 1, y, 0), s.At(w - 1, y, 1));
                        }
                        ASSERT_EQ(ippiYUV422ToRGB_8u_C2C3R(s.Roi(), s.step, d.Roi(), d.step, {w, kHeight}),
                                  0);
                        ASSERT_EQ(ippiSwapChannels_8u_C3IR(d.Roi(), d.step, {w, kHeight}, kReverse), 0);
                    });
            // 0 narrows only; 4 and 8 as the depth changes use them; 15 the
            // largest shift; 16 and beyond leave nothing.
            for (Ipp32u shift : {0u, 4u, 8u, 15u, 16u, 40u})
                ExpectSameAsChain<Ipp16u, Ipp8u>(
                    w, 1, 1,
                    [&](Img<Ipp16u>& s, Img<Ipp8u>& d) {
                        return zkippiRShiftConvert_16u8u_C1R(s.Roi(), s.step, d.Roi(), d.step, {w, kHeight},
                                                             shift);
                    },
                    [&](Img<Ipp16u>& s, Img<Ipp8u>& d) {
                        // The shift works in place on the full 16 bits, and the conversion then
                        // saturates: 0x1234 shifted by 4 is 291 and becomes 255, shifted by 8 it
                        // is 18 and stays 18.
                        ASSERT_EQ(ippiRShiftC_16u_C1IR(shift, s.Roi(), s.step, {w, kHeight}), 0);
                        ASSERT_EQ(ippiConvert_16u8u_C1R(s.Roi(), s.step, d.Roi(), d.step, {w, kHeight}), 0);
                    });
        }
    });
}

// Tight lines are walked as one: a vector step across a line end must
// still give each line's bytes.
TEST(IppFused, TightLinesGiveTheLineByLineBytes) {
    ForEachTarget([&] {
        // Three-byte lines of these widths take 3, 15, 21, 39 and 99 bytes. None is a multiple of
        // 16, so line ends fall inside a vector.
        for (int w : {1, 5, 7, 13, 33}) {
            const int h = 5;
            std::vector<Ipp8u> rgb(size_t(3) * w * h), yuv(rgb.size()), yuvLines(rgb.size());
            std::vector<Ipp8u> grey(size_t(w) * h), greyLines(grey.size());
            std::vector<Ipp16u> mono(size_t(w) * h);
            for (size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = Ipp8u(i * 37 + 11);
            // The values wrap at 65536, and with the shift of 6 used below even the five samples
            // of width 1 reach both sides of the saturation: 12304 gives 192, while 16403 gives
            // 256 and is held at 255.
            for (size_t i = 0; i < mono.size(); ++i)
                mono[i] = Ipp16u(i * 4099 + 7);
            // Each step equals the line's own byte count, which leaves no gap between lines.
            ASSERT_EQ(zkippiBGRToYUV_8u_C3R(rgb.data(), 3 * w, yuv.data(), 3 * w, {w, h}, 1), 0);
            ASSERT_EQ(zkippiBGRToGray_8u_C3C1R(rgb.data(), 3 * w, grey.data(), w, {w, h}), 0);
            for (int y = 0; y < h; ++y) {
                // The reference passes one line per call with height 1, so no step can run on into
                // a following line.
                ASSERT_EQ(zkippiBGRToYUV_8u_C3R(rgb.data() + 3 * w * y, 3 * w, yuvLines.data() + 3 * w * y,
                                                3 * w, {w, 1}, 1),
                          0);
                ASSERT_EQ(zkippiBGRToGray_8u_C3C1R(rgb.data() + 3 * w * y, 3 * w, greyLines.data() + w * y, w,
                                                   {w, 1}),
                          0);
            }
            EXPECT_EQ(yuv, yuvLines) << "width " << w;
            EXPECT_EQ(grey, greyLines) << "width " << w;
            {
                // 4:2:2 lines of even widths (pairs never span two lines).
                const int ew = w + (w & 1);
                // An odd width is rounded up, 5 to 6 for example, because two pixels share one U
                // and one V in four bytes.
                std::vector<Ipp8u> yuv422(size_t(2) * ew * h), bgr(size_t(3) * ew * h), bgrLines(bgr.size());
                for (size_t i = 0; i < yuv422.size(); ++i)
                    yuv422[i] = Ipp8u(i * 53 + 3);
                for (int uyvy : {0, 1}) {
                    // Both output buffers serve both byte orders; each round overwrites them
                    // completely before they are compared.
                    ASSERT_EQ(
                        zkippiYUV422ToBGR_8u_C2C3R(yuv422.data(), 2 * ew, bgr.data(), 3 * ew, {ew, h}, uyvy),
                        0);
                    for (int y = 0; y < h; ++y)
                        ASSERT_EQ(zkippiYUV422ToBGR_8u_C2C3R(yuv422.data() + 2 * ew * y, 2 * ew,
                                                             bgrLines.data() + 3 * ew * y, 3 * ew, {ew, 1},
                                                             uyvy),
                                  0);
                    EXPECT_EQ(bgr, bgrLines) << "width " << ew << " uyvy " << uyvy;
                }
            }
            std::vector<Ipp8u> narrow(mono.size()), narrowLines(mono.size());
            // Steps count bytes, hence 2 * w for the 16-bit source, while the pointer offset w * y
            // below counts samples.
            ASSERT_EQ(zkippiRShiftConvert_16u8u_C1R(mono.data(), 2 * w, narrow.data(), w, {w, h}, 6), 0);
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(zkippiRShiftConvert_16u8u_C1R(mono.data() + w * y, 2 * w,
                                                        narrowLines.data() + w * y, w, {w, 1}, 6),
                          0);
            EXPECT_EQ(narrow, narrowLines) << "width " << w;
        }
    });
}

// Each call has just one bad argument, so the expected status can come from that argument alone.
TEST(IppFused, BadArgumentsAreRefusedBeforeAnyWrite) {
    Ipp8u a[48] = {}, b[48] = {};
    Ipp16u m[16] = {};
    EXPECT_EQ(zkippiBGRToYUV_8u_C3R(nullptr, 12, b, 12, {4, 1}, 0), ippStsNullPtrErr);
    EXPECT_EQ(zkippiBGRToGray_8u_C3C1R(a, 12, nullptr, 4, {4, 1}), ippStsNullPtrErr);
    EXPECT_EQ(zkippiRShiftConvert_16u8u_C1R(m, 8, b, 4, {0, 1}, 2), ippStsSizeErr);
    EXPECT_EQ(zkippiBGRToYUV_8u_C3R(a, 0, b, 12, {4, 1}, 0), ippStsStepErr);
    // One check at the end covers the three calls that were given this buffer, since it starts as
    // zeros and nothing resets it in between.
    for (Ipp8u v : b)
        EXPECT_EQ(v, 0);
}

} // namespace
