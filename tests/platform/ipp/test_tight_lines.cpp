// Images whose lines have no padding may be walked as one long line. Each
// primitive that does so must give what it gives line by line: widths that
// are no multiple of a vector put vector steps across line ends, where a
// wrong length, a pattern that restarts at the wrong place or a pixel pair
// split between lines shows up.
#include "ImageFixture.h"

#include "ipp/ipp.h"

#include <functional>
#include <random>
#include <vector>

namespace {

using ipptest::ForEachTarget;

// src and dst point at the first line; steps in bytes.
using Call = std::function<IppStatus(Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize roi)>;

struct TightCase {
    const char* name;
    int srcBytes, dstBytes; // per pixel (dstBytes 0: in place)
    int planes;             // > 1: planar source, planes one after another
    Call call;
};

const Ipp32f kTwist[3][4] = {{0.9f, 0.1f, 0.0f, 1.0f}, {0.0f, 1.1f, 0.0f, -2.0f}, {0.05f, 0.05f, 0.9f, 0.5f}};

std::vector<TightCase> Cases(int w, int h) {
    const int plane = w * h;
    return {
        {"Convert 8u16u", 1, 2, 1,
         [](Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize r) {
             return ippiConvert_8u16u_C1R(s, ss, reinterpret_cast<Ipp16u*>(d), ds, r);
         }},
        {"Convert 16u8u", 2, 1, 1,
         [](Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize r) {
             return ippiConvert_16u8u_C1R(reinterpret_cast<Ipp16u*>(s), ss, d, ds, r);
         }},
        {"SwapChannels 8u C3R", 3, 3, 1,
         [](Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize r) {
             const int order[3] = {2, 0, 1};
             return ippiSwapChannels_8u_C3R(s, ss, d, ds, r, order);
         }},
        {"Copy 8u P3C3R", 1, 3, 3,
         [plane](Ipp8u* s, int ss, Ipp8u* d, int ds, IppiSize r) {
             const Ipp8u* planes[3] = {s, s + plane, s + 2 * plane};
             return ippiCopy_8u_P3C3R(planes, ss, d, ds, r);
         }},
        {"RGBToYUV 8u", 3, 3, 1, ippiRGBToYUV_8u_C3R},
        {"YUVToRGB 8u", 3, 3, 1, ippiYUVToRGB_8u_C3R},
        {"YUV422ToRGB 8u C2C3R (pairs within a line)", 2, 3, 1, ippiYUV422ToRGB_8u_C2C3R},
        {"RGBToGray 8u C3", 3, 1, 1, ippiRGBToGray_8u_C3C1R},
        {"RGBToGray 8u AC4", 4, 1, 1, ippiRGBToGray_8u_AC4C1R},
        {"ColorTwist 8u C3IR", 3, 0, 1,
         [](Ipp8u* s, int ss, Ipp8u*, int, IppiSize r) {
             return ippiColorTwist32f_8u_C3IR(s, ss, r, kTwist);
         }},
        {"ColorTwist 8u AC4IR", 4, 0, 1,
         [](Ipp8u* s, int ss, Ipp8u*, int, IppiSize r) {
             return ippiColorTwist32f_8u_AC4IR(s, ss, r, kTwist);
         }},
        {"AddC 8u C3 (the constants' period per line)", 3, 0, 1,
         [](Ipp8u* s, int ss, Ipp8u*, int, IppiSize r) {
             const Ipp8u v[3] = {3, 200, 17};
             return ippiAddC_8u_C3IRSfs(v, s, ss, r, 0);
         }},
        {"MulC 8u AC4 (byte 3 kept)", 4, 0, 1,
         [](Ipp8u* s, int ss, Ipp8u*, int, IppiSize r) {
             const Ipp8u v[3] = {3, 2, 5};
             return ippiMulC_8u_AC4IRSfs(v, s, ss, r, 2);
         }},
    };
}

TEST(IppTightLines, WholeImageGivesWhatLineByLineGives) {
    constexpr int h = 4;
    ForEachTarget([&] {
        for (int w : {3, 6, 7, 13, 34, 45}) {
            for (const TightCase& c : Cases(w, h)) {
                SCOPED_TRACE(::testing::Message() << c.name << ", width " << w);
                std::mt19937 rng(static_cast<uint32_t>(w));
                const int ss = w * c.srcBytes, srcSize = ss * h * c.planes;
                const int ds = w * c.dstBytes, dstSize = ds * h;
                std::vector<Ipp8u> src(srcSize), whole(dstSize, 0xA5), lines(dstSize, 0xA5);
                for (auto& b : src)
                    b = static_cast<Ipp8u>(rng());
                if (c.srcBytes == 2 && c.dstBytes == 1) // 16-bit samples on both sides of 255
                    for (size_t i = 1; i < src.size(); i += 2)
                        src[i] &= 0x01;
                std::vector<Ipp8u> wholeSrc = src, linesSrc = src;
                ASSERT_EQ(c.call(wholeSrc.data(), ss, whole.data(), ds, {w, h}), ippStsNoErr);
                for (int y = 0; y < h; ++y)
                    ASSERT_EQ(c.call(linesSrc.data() + y * ss, ss, lines.data() + y * ds, ds, {w, 1}),
                              ippStsNoErr);
                EXPECT_EQ(whole, lines);
                EXPECT_EQ(wholeSrc, linesSrc) << "in place";
            }
        }
    });
}

} // namespace
