// Which OpenCV Bayer code matches each parity, so that the benchmark's
// baseline converts the same pattern: one red sample in a black mosaic
// lands in the red channel of both conversions, and the pixels around it
// get the same red (OpenCV differs from the kernels at green sites' green,
// so it is no oracle for the rest).
#include "filters/bayer/BayerKernels.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

TEST(BayerOpenCVCodes, ParityOneIsBayerBG) {
    struct Row {
        int parity;
        int code;
    };
    const Row rows[] = {{0, cv::COLOR_BayerGB2BGR},
                        {1, cv::COLOR_BayerBG2BGR},
                        {2, cv::COLOR_BayerRG2BGR},
                        {3, cv::COLOR_BayerGR2BGR}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parity);
        cv::Mat src(8, 8, CV_8UC1, cv::Scalar(0));
        // The red site nearest (4, 4): phase 1.
        int rx = 4, ry = 4;
        for (int y = 4; y < 6; ++y)
            for (int x = 4; x < 6; ++x)
                if ((row.parity ^ ((y & 1) ? 2 : 0) ^ (x & 1)) == 1) {
                    rx = x;
                    ry = y;
                }
        src.at<uint8_t>(ry, rx) = 200;
        cv::Mat ours(8, 8, CV_8UC3), theirs;
        zk::BayerLinear_8u(row.parity, 8, 8, src.data, 8, ours.data, 24, 3);
        cv::cvtColor(src, theirs, row.code);
        EXPECT_EQ(ours.at<cv::Vec3b>(ry, rx)[2], 200);
        EXPECT_EQ(theirs.at<cv::Vec3b>(ry, rx)[2], 200);
        EXPECT_EQ(theirs.at<cv::Vec3b>(ry, rx)[0], 0);
        EXPECT_EQ(theirs.at<cv::Vec3b>(ry, rx + 1)[2], ours.at<cv::Vec3b>(ry, rx + 1)[2]);
        EXPECT_EQ(theirs.at<cv::Vec3b>(ry + 1, rx + 1)[2], ours.at<cv::Vec3b>(ry + 1, rx + 1)[2]);
    }
}

} // namespace
