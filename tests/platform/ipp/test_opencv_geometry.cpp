// The geometry primitives where OpenCV computes the same: the sharpening
// filter against filter2D with the 3 x 3 kernel and a replicated border,
// linear resizing against resize(INTER_LINEAR) (both map pixel centres), and
// HLS to BGR against cvtColor(HLS2BGR_FULL), each within 1 LSB.
#include "ipp/ipp.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each size runs three independent comparisons on seeded random images: sharpening, resizing to
// two larger sizes, and HLS conversion into separate planes. A failed status stops the test, since
// the pixels after it would mean nothing, while a pixel difference is recorded and the run goes
// on.
cv::Mat Random(int w, int h, int type, int seed) {
    cv::Mat m(h, w, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Gives the largest absolute difference of a single sample, so one bad pixel is enough to exceed
// the limit.
double MaxDiff(const cv::Mat& a, const cv::Mat& b) {
    return cv::norm(a, b, cv::NORM_INF);
}

TEST(GeometryAgainstOpenCV, SharpenResizeAndHls) {
    // At 1 x 1 every neighbour the filter reads comes from the replicated border.
    for (auto [w, h] : {std::pair{1, 1}, {3, 3}, {7, 5}, {33, 17}, {257, 9}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        const cv::Mat src = Random(w, h, CV_8UC1, w + h);
        cv::Mat ours(h, w, CV_8UC1), theirs;
        // The weights sum to (16 - 8) / 8 = 1, so flat areas keep their value; a pixel of 110
        // among 100s becomes (1760 - 800) / 8 = 120.
        const cv::Mat kernel = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 16, -1, -1, -1, -1) / 8.0f;
        cv::filter2D(src, theirs, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        std::vector<Ipp8u> buffer(64);
        ASSERT_EQ(ippiFilterSharpenBorder_8u_C1R(src.data, int(src.step), ours.data, int(ours.step), {w, h},
                                                 ippMskSize3x3, ippBorderRepl, 0, buffer.data()),
                  ippStsNoErr);
        EXPECT_LE(MaxDiff(ours, theirs), 1) << "sharpen";

        // The second size gives uneven ratios: 7 x 5 becomes 21 / 2 + 1 = 11 by 8.
        for (auto [dw, dh] : {std::pair{2 * w, 2 * h}, {w * 3 / 2 + 1, h + 3}}) {
            cv::Mat up(dh, dw, CV_8UC1), cvUp;
            cv::resize(src, cvUp, up.size(), 0, 0, cv::INTER_LINEAR);
            int specSize = 0, initSize = 0, bufSize = 0;
            ASSERT_EQ(ippiResizeGetSize_8u({w, h}, {dw, dh}, ippLinear, 0, &specSize, &initSize),
                      ippStsNoErr);
            std::vector<Ipp8u> spec(static_cast<size_t>(specSize));
            // rs points into the vector's storage, so spec must not be resized or destroyed while
            // rs is in use.
            auto* rs = reinterpret_cast<IppiResizeSpec_32f*>(spec.data());
            ASSERT_EQ(ippiResizeLinearInit_8u({w, h}, {dw, dh}, rs), ippStsNoErr);
            // The work buffer size is asked of the spec, so this has to follow the Init call.
            ASSERT_EQ(ippiResizeGetBufferSize_8u(rs, {dw, dh}, 1, &bufSize), ippStsNoErr);
            std::vector<Ipp8u> work(static_cast<size_t>(bufSize));
            // Offset 0, 0 with the full destination size produces the whole image in one call.
            ASSERT_EQ(ippiResizeLinear_8u_C1R(src.data, int(src.step), up.data, int(up.step), {0, 0},
                                              {dw, dh}, ippBorderRepl, nullptr, rs, work.data()),
                      ippStsNoErr);
            EXPECT_LE(MaxDiff(up, cvUp), 1) << "linear resize to " << dw << " x " << dh;
        }

        const cv::Mat hls = Random(w, h, CV_8UC3, 3 * w + h);
        cv::Mat bgr;
        // The FULL variant spreads hue over the whole byte range, where plain 8-bit HLS2BGR uses 0
        // to 179.
        cv::cvtColor(hls, bgr, cv::COLOR_HLS2BGR_FULL);
        std::vector<cv::Mat> cvPlanes;
        cv::split(bgr, cvPlanes);
        cv::Mat p[3] = {cv::Mat(h, w, CV_8UC1), cv::Mat(h, w, CV_8UC1), cv::Mat(h, w, CV_8UC1)};
        Ipp8u* planes[3] = {p[0].data, p[1].data, p[2].data};
        ASSERT_EQ(ippiHLSToBGR_8u_C3P3R(hls.data, int(hls.step), planes, int(p[0].step), {w, h}),
                  ippStsNoErr);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(MaxDiff(p[c], cvPlanes[c]), 1) << "HLS plane " << c;
    }
}

} // namespace
