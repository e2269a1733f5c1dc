// The primitives that OpenCV also computes, against OpenCV: deinterleave
// and interleave against split and merge, the channel swap against the
// BGR/RGB conversion, mirroring against flip and the 8-bit LUT against LUT.
#include "ipp/ipp.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Seeded random images go through each ipp primitive and its OpenCV counterpart, and the two
// results must agree byte for byte. The planes that cv::split makes serve later as merge input,
// mono image and LUT source. In-place primitives work on clones, so bgr and cvPlanes stay
// unchanged for the checks that follow. The seed comes from width and height, so a failing size
// can be repeated with the same pixels.
cv::Mat Random(int w, int h, int type, int seed) {
    cv::Mat m(h, w, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Size and type are compared first because cv::norm throws on mismatched arrays; && stops before
// that and gives a plain false.
bool Equal(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(IppAgainstOpenCV, SplitMergeSwapFlipAndLut) {
    for (int w : {1, 7, 16, 33, 257}) {
        for (int h : {1, 5}) {
            SCOPED_TRACE(::testing::Message() << w << " x " << h);
            const cv::Mat bgr = Random(w, h, CV_8UC3, w * 10 + h);
            std::vector<cv::Mat> cvPlanes;
            cv::split(bgr, cvPlanes);
            cv::Mat p[3] = {cv::Mat(h, w, CV_8UC1), cv::Mat(h, w, CV_8UC1), cv::Mat(h, w, CV_8UC1)};
            Ipp8u* planes[3] = {p[0].data, p[1].data, p[2].data};
            // One step serves all three destination planes, which holds because they are allocated
            // with the same width and type.
            ASSERT_EQ(ippiCopy_8u_C3P3R(bgr.data, int(bgr.step), planes, int(p[0].step), {w, h}), 0);
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(Equal(p[c], cvPlanes[c])) << "split plane " << c;

            cv::Mat merged;
            cv::merge(cvPlanes, merged);
            cv::Mat ours(h, w, CV_8UC3);
            const Ipp8u* cplanes[3] = {p[0].data, p[1].data, p[2].data};
            ASSERT_EQ(ippiCopy_8u_P3C3R(cplanes, int(p[0].step), ours.data, int(ours.step), {w, h}), 0);
            EXPECT_TRUE(Equal(ours, merged)) << "merge";

            cv::Mat rgb;
            cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
            cv::Mat swapped = bgr.clone();
            // Destination channel k takes source channel order[k], so 2, 1, 0 exchanges the outer
            // two and leaves the middle one.
            const int order[3] = {2, 1, 0};
            ASSERT_EQ(ippiSwapChannels_8u_C3IR(swapped.data, int(swapped.step), {w, h}, order), 0);
            EXPECT_TRUE(Equal(swapped, rgb)) << "BGR to RGB";

            // OpenCV's code 0 reverses the order of the rows, 1 reverses each row, and -1 does
            // both.
            for (auto [axis, code] :
                 {std::pair{ippAxsHorizontal, 0}, {ippAxsVertical, 1}, {ippAxsBoth, -1}}) {
                cv::Mat flipped;
                cv::flip(bgr, flipped, code);
                cv::Mat mirrored = bgr.clone();
                ASSERT_EQ(ippiMirror_8u_C3IR(mirrored.data, int(mirrored.step), {w, h}, axis), 0);
                EXPECT_TRUE(Equal(mirrored, flipped)) << "flip " << code;
                const cv::Mat mono = cvPlanes[0];
                // flipped still holds the three-channel result here; cv::flip reallocates it to
                // the type of mono.
                cv::flip(mono, flipped, code);
                cv::Mat m1 = mono.clone();
                ASSERT_EQ(ippiMirror_8u_C1IR(m1.data, int(m1.step), {w, h}, axis), 0);
                EXPECT_TRUE(Equal(m1, flipped)) << "mono flip " << code;
            }

            // A direct table: 257 levels so that 255 has its own entry.
            std::vector<Ipp32s> levels(257), values(257);
            cv::Mat table(1, 256, CV_8UC1);
            for (int i = 0; i < 257; ++i) {
                levels[i] = i;
                // 37 is odd, so the 256 entries are all different and a lookup one entry off
                // changes the result: i = 7 gives 270 % 256 = 14, i = 8 gives 51.
                values[i] = (i * 37 + 11) % 256;
                if (i < 256)
                    table.at<uchar>(i) = uchar(values[i]);
            }
            const Ipp32s* v[1] = {values.data()};
            const Ipp32s* l[1] = {levels.data()};
            int n[1] = {257}, size = 0;
            // The order matters: the size is needed for the allocation, Init fills the spec from
            // the tables, and the spec must live until the lookup has run.
            ASSERT_EQ(ippiLUT_GetSize(ippNearest, ipp8u, ippC1, {w, h}, n, &size), 0);
            auto* spec = static_cast<IppiLUT_Spec*>(ippMalloc(size));
            ASSERT_EQ(ippiLUT_Init_8u(ippNearest, ippC1, {w, h}, v, l, n, spec), 0);
            cv::Mat looked;
            cv::LUT(cvPlanes[1], table, looked);
            cv::Mat mine = cvPlanes[1].clone();
            ASSERT_EQ(ippiLUT_8u_C1IR(mine.data, int(mine.step), {w, h}, spec), 0);
            ippFree(spec);
            EXPECT_TRUE(Equal(mine, looked)) << "LUT";
        }
    }
}

} // namespace
