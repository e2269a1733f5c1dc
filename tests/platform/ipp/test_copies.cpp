// Copies between channel layouts, fills, channel swaps, depth conversion,
// shifts, thresholds and mirroring, against references written here, on
// every SIMD target, over widths 1 to 17 and longer, padded lines and a
// region offset into the image.
#include "ImageFixture.h"

#include "ipp/ipp.h"

#include <algorithm>
#include <string>

namespace {

using ipptest::ForEachTarget;
using ipptest::Img;
using ipptest::Same;
using ipptest::Widths;

// The tests build images from seeds, copy the destination as the expected image, write the
// reference samples into that copy with plain loops, then call the ippi function and compare the
// two with Same. The copy is taken before the call, so channels that a function has to leave alone
// are still expected to hold their earlier values. The Run templates hold this sequence for
// functions with a common signature, and the TEST bodies hand them function pointers and channel
// counts. The fill, shift and threshold tests call their functions directly, without
// ForEachTarget.
constexpr int kHeight = 3;

// ---- copies from interleaved to interleaved -----------------------------------------------

// srcCh / dstCh elements per pixel; `count` elements copied from `srcAt` to
// `dstAt` of each pixel.
template <class T>
struct StridedCopy {
    const char* name; // the fault: which function, which layout
    // In a row, srcAt + count must not exceed srcCh, nor dstAt + count dstCh; otherwise the
    // reference loop would address elements beyond the pixel. C4C1R channel 3 is at the limit: 3 +
    // 1 = 4.
    int srcCh, dstCh, srcAt, dstAt, count;
    // The order is source, source step, destination, destination step, size. Steps are in bytes,
    // as usual in IPP, for 16-bit samples too.
    IppStatus (*fn)(const T*, int, T*, int, IppiSize);
};

template <class T>
void RunStrided(const StridedCopy<T>& row) {
    SCOPED_TRACE(row.name);
    // The ASSERT macros return from the lambda, so a failure skips the remaining widths of that
    // call.
    ForEachTarget([&] {
        for (int w : Widths()) {
            SCOPED_TRACE(w);
            // The two seeds differ so that source and destination hold different samples; with
            // equal contents, a function that wrote nothing would pass.
            Img<T> src(w, kHeight, row.srcCh, 1), dst(w, kHeight, row.dstCh, 2);
            Img<T> expect = dst;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < row.count; ++c)
                        expect.At(x, y, row.dstAt + c) = src.At(x, y, row.srcAt + c);
            // Roi is given the channel offset, so a single-channel function starts at the right
            // element while the step remains that of the whole image. With srcAt 2 and three
            // channels, the function reads elements 2, 5, 8 and so on of the line.
            ASSERT_EQ(row.fn(src.Roi(row.srcAt), src.step, dst.Roi(row.dstAt), dst.step, {w, kHeight}),
                      ippStsNoErr);
            ASSERT_TRUE(Same(expect, dst));
        }
    });
}

TEST(IppCopy, InterleavedLayouts8u) {
    // Columns after the name are srcCh, dstCh, srcAt, dstAt and count. Where count is less than
    // dstCh, the row also checks that the other destination elements survive: C3AC4R writes
    // elements 0 to 2 and element 3 keeps its old value.
    const StridedCopy<Ipp8u> rows[] = {
        {"C1R copies one element per pixel", 1, 1, 0, 0, 1, ippiCopy_8u_C1R},
        {"C3R copies three", 3, 3, 0, 0, 3, ippiCopy_8u_C3R},
        {"C4R copies all four", 4, 4, 0, 0, 4, ippiCopy_8u_C4R},
        {"C3AC4R leaves the fourth byte", 3, 4, 0, 0, 3, ippiCopy_8u_C3AC4R},
        {"AC4C3R drops the fourth byte", 4, 3, 0, 0, 3, ippiCopy_8u_AC4C3R},
        {"C3C1R channel 0", 3, 1, 0, 0, 1, ippiCopy_8u_C3C1R},
        {"C3C1R channel 2 (pointer at the element)", 3, 1, 2, 0, 1, ippiCopy_8u_C3C1R},
        {"C4C1R channel 3", 4, 1, 3, 0, 1, ippiCopy_8u_C4C1R},
        {"C1C3R into channel 1 leaves the others", 1, 3, 0, 1, 1, ippiCopy_8u_C1C3R},
        {"C1C4R into channel 3", 1, 4, 0, 3, 1, ippiCopy_8u_C1C4R},
    };
    for (const auto& row : rows)
        RunStrided(row);
}

TEST(IppCopy, InterleavedLayouts16u) {
    // The single-channel rows use offsets 0, 1 and 2, so an offset counted in bytes instead of
    // 16-bit elements would pick up wrong samples.
    const StridedCopy<Ipp16u> rows[] = {
        {"16u C1R", 1, 1, 0, 0, 1, ippiCopy_16u_C1R},
        {"16u C3R", 3, 3, 0, 0, 3, ippiCopy_16u_C3R},
        {"16u C3C1R channel 1", 3, 1, 1, 0, 1, ippiCopy_16u_C3C1R},
        {"16u C4C1R channel 2", 4, 1, 2, 0, 1, ippiCopy_16u_C4C1R},
        {"16u C1C3R into channel 2", 1, 3, 0, 2, 1, ippiCopy_16u_C1C3R},
        {"16u C1C4R into channel 0", 1, 4, 0, 0, 1, ippiCopy_16u_C1C4R},
    };
    for (const auto& row : rows)
        RunStrided(row);
}

// ---- planes ---------------------------------------------------------------------------------

template <class T, int C, class Fn>
void RunToPlanes(Fn fn) {
    ForEachTarget([&] {
        for (int w : Widths()) {
            SCOPED_TRACE(w);
            Img<T> src(w, kHeight, C, 3);
            std::vector<Img<T>> planes, expect;
            for (int c = 0; c < C; ++c)
                planes.emplace_back(w, kHeight, 1, 10 + c);
            // The copy waits until all planes exist and comes before the call, so it records their
            // contents untouched.
            expect = planes;
            // Four entries serve both C of 3 and C of 4; with three planes the last pointer stays
            // null.
            T* p[4] = {};
            for (int c = 0; c < C; ++c) {
                // Plane pointers are taken only after the vector has stopped growing, since a
                // later emplace_back could move the images.
                p[c] = planes[c].Roi();
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < w; ++x)
                        expect[c].At(x, y) = src.At(x, y, c);
            }
            // One step is passed for all planes, which works because they are created with the
            // same width and element type.
            ASSERT_EQ(fn(src.Roi(), src.step, p, planes[0].step, IppiSize{w, kHeight}), ippStsNoErr);
            for (int c = 0; c < C; ++c)
                ASSERT_TRUE(Same(expect[c], planes[c])) << "plane " << c;
        }
    });
}

TEST(IppCopy, InterleavedToPlanesPutsChannelKIntoPlaneK) {
    RunToPlanes<Ipp8u, 3>(ippiCopy_8u_C3P3R);
    RunToPlanes<Ipp8u, 4>(ippiCopy_8u_C4P4R);
    RunToPlanes<Ipp16u, 3>(ippiCopy_16u_C3P3R);
}

template <class T, int C, class Fn>
void RunFromPlanes(Fn fn, bool samePlane) {
    ForEachTarget([&] {
        for (int w : Widths()) {
            SCOPED_TRACE(w);
            Img<T> dst(w, kHeight, C, 4);
            Img<T> expect = dst;
            std::vector<Img<T>> planes;
            // A different seed for each plane makes planes that end up in the wrong channel
            // visible.
            for (int c = 0; c < C; ++c)
                planes.emplace_back(w, kHeight, 1, 20 + c);
            const T* p[4] = {};
            for (int c = 0; c < C; ++c) {
                // With samePlane, all channels read plane 0, so a sample of 7 there must come out
                // as the pixel 7, 7, 7. The other planes are still created but not used.
                const Img<T>& plane = planes[samePlane ? 0 : c];
                // The cast only removes the const added by the reference above; the images in the
                // vector are not const, so access through it is well defined.
                p[c] = &const_cast<Img<T>&>(plane).At(0, 0);
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < w; ++x)
                        expect.At(x, y, c) = const_cast<Img<T>&>(plane).At(x, y);
            }
            ASSERT_EQ(fn(p, planes[0].step, dst.Roi(), dst.step, IppiSize{w, kHeight}), ippStsNoErr);
            ASSERT_TRUE(Same(expect, dst));
        }
    });
}

TEST(IppCopy, PlanesToInterleavedPutsPlaneKIntoChannelK) {
    RunFromPlanes<Ipp8u, 3>(ippiCopy_8u_P3C3R, false);
    RunFromPlanes<Ipp8u, 4>(ippiCopy_8u_P4C4R, false);
    RunFromPlanes<Ipp16u, 3>(ippiCopy_16u_P3C3R, false);
    // Mono to colour passes one plane three times.
    RunFromPlanes<Ipp8u, 3>(ippiCopy_8u_P3C3R, true);
}

// ---- fill ---------------------------------------------------------------------------------------

TEST(IppSet, FillsTheRegionOrOneChannel) {
    for (int w : Widths()) {
        SCOPED_TRACE(w);
        Img<Ipp8u> a(w, kHeight, 1, 5);
        Img<Ipp8u> ea = a;
        ea.Fill([](int, int, int) { return Ipp8u{128}; });
        ASSERT_EQ(ippiSet_8u_C1R(128, a.Roi(), a.step, {w, kHeight}), ippStsNoErr);
        EXPECT_TRUE(Same(ea, a));

        Img<Ipp16u> b(w, kHeight, 1, 6);
        Img<Ipp16u> eb = b;
        eb.Fill([](int, int, int) { return Ipp16u{4095}; });
        ASSERT_EQ(ippiSet_16u_C1R(4095, b.Roi(), b.step, {w, kHeight}), ippStsNoErr);
        EXPECT_TRUE(Same(eb, b));

        // The pointer from Roi(c) selects the channel, and the function must then write only every
        // third element: for c = 2 these are elements 2, 5, 8 and so on. The other two channels
        // keep their seeded values in the reference.
        for (int c = 0; c < 3; ++c) {
            Img<Ipp8u> d(w, kHeight, 3, 7);
            Img<Ipp8u> ed = d;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < w; ++x)
                    ed.At(x, y, c) = 128;
            ASSERT_EQ(ippiSet_8u_C3CR(128, d.Roi(c), d.step, {w, kHeight}), ippStsNoErr);
            EXPECT_TRUE(Same(ed, d)) << "8u channel " << c;

            Img<Ipp16u> e(w, kHeight, 3, 8);
            Img<Ipp16u> ee = e;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < w; ++x)
                    ee.At(x, y, c) = 1000;
            ASSERT_EQ(ippiSet_16u_C3CR(1000, e.Roi(c), e.step, {w, kHeight}), ippStsNoErr);
            EXPECT_TRUE(Same(ee, e)) << "16u channel " << c;
        }
    }
}

// ---- channel swaps -----------------------------------------------------------------------------

TEST(IppSwapChannels, DestinationChannelCTakesSourceChannelOrderC) {
    // The rotations settle the direction of the mapping, which 2, 1, 0 cannot, being its own
    // inverse. With 1, 2, 0 the pixel (10, 20, 30) becomes (20, 30, 10); read the other way round
    // it would be (30, 10, 20). Orders with repeated entries check that a source channel may be
    // used more than once.
    const int orders3[][3] = {{2, 1, 0}, {0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 0, 0}, {1, 0, 1}};
    ForEachTarget([&] {
        for (const auto& order : orders3)
            for (int w : Widths()) {
                SCOPED_TRACE(::testing::Message()
                             << "order " << order[0] << order[1] << order[2] << " width " << w);
                Img<Ipp8u> src(w, kHeight, 3, 9), dst(w, kHeight, 3, 10), ac4src(w, kHeight, 4, 11),
                    ac4dst(w, kHeight, 4, 12);
                Img<Ipp16u> src16(w, kHeight, 3, 13), dst16(w, kHeight, 3, 14);
                // inPlace starts with the samples of src, so its reference can be read from src.
                // The in-place form has to read a whole pixel before writing it: with order 1, 0,
                // 1 the pixel (10, 20, 30) must give (20, 10, 20), but writing channel 0 first
                // would make channel 1 come out as 20.
                Img<Ipp8u> inPlace = src, expect = dst, expectIn = src, expectAc4 = ac4dst;
                Img<Ipp16u> expect16 = dst16;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < 3; ++c) {
                            expect.At(x, y, c) = src.At(x, y, order[c]);
                            expectIn.At(x, y, c) = src.At(x, y, order[c]);
                            expectAc4.At(x, y, c) = ac4src.At(x, y, order[c]);
                            expect16.At(x, y, c) = src16.At(x, y, order[c]);
                        }
                ASSERT_EQ(
                    ippiSwapChannels_8u_C3R(src.Roi(), src.step, dst.Roi(), dst.step, {w, kHeight}, order),
                    0);
                EXPECT_TRUE(Same(expect, dst)) << "C3R";
                ASSERT_EQ(ippiSwapChannels_8u_C3IR(inPlace.Roi(), inPlace.step, {w, kHeight}, order), 0);
                EXPECT_TRUE(Same(expectIn, inPlace)) << "C3IR in place";
                ASSERT_EQ(ippiSwapChannels_8u_AC4R(ac4src.Roi(), ac4src.step, ac4dst.Roi(), ac4dst.step,
                                                   {w, kHeight}, order),
                          0);
                EXPECT_TRUE(Same(expectAc4, ac4dst)) << "AC4R leaves the fourth byte";
                ASSERT_EQ(ippiSwapChannels_16u_C3R(src16.Roi(), src16.step, dst16.Roi(), dst16.step,
                                                   {w, kHeight}, order),
                          0);
                EXPECT_TRUE(Same(expect16, dst16)) << "16u C3R";
            }
        // In the C4IR form the fourth element takes part in the swap, unlike AC4R, so these orders
        // have four entries and the reference loop covers all four channels.
        const int orders4[][4] = {{3, 2, 1, 0}, {2, 1, 0, 3}, {0, 1, 2, 3}};
        for (const auto& order : orders4)
            for (int w : Widths()) {
                Img<Ipp8u> img(w, kHeight, 4, 15);
                Img<Ipp8u> expect = img;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < 4; ++c)
                            expect.At(x, y, c) = img.At(x, y, order[c]);
                ASSERT_EQ(ippiSwapChannels_8u_C4IR(img.Roi(), img.step, {w, kHeight}, order), 0);
                EXPECT_TRUE(Same(expect, img)) << "C4IR width " << w;
            }
    });
    // The entry 3 is the first value outside the valid range 0 to 2 for three channels. Only the
    // returned status is checked here.
    int bad[3] = {0, 3, 1};
    Img<Ipp8u> img(4, 1, 3, 1);
    EXPECT_EQ(ippiSwapChannels_8u_C3IR(img.Roi(), img.step, {4, 1}, bad), ippStsBadArgErr)
        << "an order entry beyond the channels would read the next pixel";
}

// ---- depth, shifts, thresholds ----------------------------------------------------------------

TEST(IppDepth, WidensAndNarrowsWithSaturation) {
    ForEachTarget([&] {
        for (int w : Widths()) {
            SCOPED_TRACE(w);
            Img<Ipp8u> src8(w, kHeight, 1, 16);
            Img<Ipp16u> dst16(w, kHeight, 1, 17);
            Img<Ipp16u> e16 = dst16;
            // Widening keeps the value and does not scale it: 200 stays 200.
            e16.Fill([&](int x, int y, int) { return Ipp16u{src8.At(x, y)}; });
            ASSERT_EQ(ippiConvert_8u16u_C1R(src8.Roi(), src8.step, dst16.Roi(), dst16.step, {w, kHeight}), 0);
            EXPECT_TRUE(Same(e16, dst16));

            Img<Ipp16u> src16(w, kHeight, 1, 18); // random: mostly above 255
            // The two samples on either side of the limit are planted in opposite corners. With
            // three lines they never fall on the same pixel, even at width 1. Both must give 255;
            // plain truncation would turn 256 into 0.
            src16.At(0, 0) = 255;
            src16.At(w - 1, kHeight - 1) = 256;
            Img<Ipp8u> dst8(w, kHeight, 1, 19);
            Img<Ipp8u> e8 = dst8;
            // The minimum is taken as int before the cast, since narrowing first would wrap the
            // value.
            e8.Fill([&](int x, int y, int) { return Ipp8u(std::min<int>(src16.At(x, y), 255)); });
            ASSERT_EQ(ippiConvert_16u8u_C1R(src16.Roi(), src16.step, dst8.Roi(), dst8.step, {w, kHeight}), 0);
            EXPECT_TRUE(Same(e8, dst8));
        }
    });
}

TEST(IppShift, LogicalShiftsTruncateToSixteenBits) {
    // The counts include 15, the last that can leave a bit standing, and 16 and 40, which must
    // clear the sample.
    for (Ipp32u count : {0u, 1u, 4u, 15u, 16u, 40u}) {
        for (int w : {1, 7, 17}) {
            Img<Ipp16u> l(w, kHeight, 1, 20), r(w, kHeight, 1, 21);
            Img<Ipp16u> el = l, er = r;
            el.Fill([&](int x, int y, int) {
                // Counts above 15 are handled apart because C++ leaves a shift of a 32-bit value
                // by 32 or more undefined. The mask drops the bits pushed out at the top: 0x1234
                // shifted by 4 is 0x12340, which becomes 0x2340.
                return Ipp16u(count > 15 ? 0 : (uint32_t(l.At(x, y)) << count) & 0xFFFF);
            });
            // The samples are unsigned, so zeros come in from the left: 0xABCD shifted by 4 gives
            // 0x0ABC.
            er.Fill([&](int x, int y, int) { return Ipp16u(count > 15 ? 0 : r.At(x, y) >> count); });
            ASSERT_EQ(ippiLShiftC_16u_C1IR(count, l.Roi(), l.step, {w, kHeight}), 0);
            ASSERT_EQ(ippiRShiftC_16u_C1IR(count, r.Roi(), r.step, {w, kHeight}), 0);
            EXPECT_TRUE(Same(el, l)) << "left by " << count;
            EXPECT_TRUE(Same(er, r)) << "right by " << count;
        }
    }
}

TEST(IppThreshold, ClampsEachChannelToItsLimit) {
    for (int w : Widths()) {
        Img<Ipp16u> a(w, kHeight, 1, 22), b(w, kHeight, 3, 23);
        Img<Ipp16u> ea = a, eb = b;
        // The limits differ so that mixed-up channels show. 40000 lies above 32767 and would be
        // negative in a signed 16-bit comparison; 0 forces the whole third channel to 0.
        const Ipp16u t3[3] = {100, 40000, 0};
        // Only samples above the limit change: 5000 becomes 4095, while 4095 and below stay.
        ea.Fill([&](int x, int y, int) { return std::min<Ipp16u>(a.At(x, y), 4095); });
        eb.Fill([&](int x, int y, int c) { return std::min<Ipp16u>(b.At(x, y, c), t3[c]); });
        ASSERT_EQ(ippiThreshold_GT_16u_C1IR(a.Roi(), a.step, {w, kHeight}, 4095), 0);
        ASSERT_EQ(ippiThreshold_GT_16u_C3IR(b.Roi(), b.step, {w, kHeight}, t3), 0);
        EXPECT_TRUE(Same(ea, a));
        EXPECT_TRUE(Same(eb, b));
    }
}

// ---- mirror -----------------------------------------------------------------------------------------

template <class T>
void RunMirror(const char* name, int ch, int moved, IppStatus (*fn)(T*, int, IppiSize, IppiAxis)) {
    SCOPED_TRACE(name);
    ForEachTarget([&] {
        // Odd and even heights differ in the middle: with three lines the middle one is its own
        // partner, with four there is none. A single line must come through a horizontal mirror
        // unchanged.
        for (IppiAxis axis : {ippAxsHorizontal, ippAxsVertical, ippAxsBoth})
            for (int h : {1, 2, 3, 4})
                for (int w : Widths()) {
                    SCOPED_TRACE(::testing::Message() << "axis " << axis << " " << w << " x " << h);
                    Img<T> img(w, h, ch, 24 + w);
                    Img<T> expect = img;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            // The horizontal axis swaps lines and keeps x, the vertical axis
                            // reverses the pixels of a line and keeps y, and both does the two
                            // together. At 5 x 3 with both axes, pixel (0, 0) comes from (4, 2)
                            // and (2, 1) stays in place.
                            const int sx = axis == ippAxsHorizontal ? x : w - 1 - x;
                            const int sy = axis == ippAxsVertical ? y : h - 1 - y;
                            // Only the first `moved` channels follow the mirror. For AC4 that is
                            // three of four, so the fourth element stays at its old position in
                            // the reference.
                            for (int c = 0; c < moved; ++c)
                                expect.At(x, y, c) = img.At(sx, sy, c);
                        }
                    // The function works in place and overwrites img, so the reference has to be
                    // complete before this call.
                    ASSERT_EQ(fn(img.Roi(), img.step, {w, h}, axis), ippStsNoErr);
                    ASSERT_TRUE(Same(expect, img));
                }
    });
}

TEST(IppMirror, ReversesLinesPixelsOrBoth) {
    RunMirror<Ipp8u>("8u C1", 1, 1, ippiMirror_8u_C1IR);
    RunMirror<Ipp16u>("16u C1", 1, 1, ippiMirror_16u_C1IR);
    RunMirror<Ipp8u>("8u C3", 3, 3, ippiMirror_8u_C3IR);
    RunMirror<Ipp16u>("16u C3", 3, 3, ippiMirror_16u_C3IR);
    RunMirror<Ipp8u>("8u AC4: the fourth byte stays", 4, 3, ippiMirror_8u_AC4IR);
    RunMirror<Ipp8u>("8u C4", 4, 4, ippiMirror_8u_C4IR);
    RunMirror<Ipp16u>("16u C4", 4, 4, ippiMirror_16u_C4IR);
}

} // namespace
