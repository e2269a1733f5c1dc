// The software controller of the camera auto control: the mean over the
// clipped area of interest for every pixel form it measures, and the
// incremental PID step.
#include "CaseNames.h"

#include "driver/AutoGain.h"
#include "driver/Buffer.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ImageLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace {

// NaN compares unequal to everything, itself included, so the table test asks std::isnan for it,
// and does so before it looks at the sign of the mean: `mean >= 0` is false for NaN and would lead
// on to RegionMean.
constexpr double kNoControl = std::numeric_limits<double>::quiet_NaN();

// An image of the format with a pitch (0: the default); `pixel(x, y)` gives
// each sample, written in the format's own packing.
struct Image {
    int format;
    int width;
    int height;
    int pitch;
    std::function<int(int, int)> pixel;
};

// Packs one 12-bit pixel the way each packed form stores it.
void PutPacked(unsigned char* line, int i, int v, bool v2) {
    // Two 12-bit pixels share three bytes, so pixels 0, 1, 2, 3 start at bytes 0, 1, 3, 4. The
    // middle byte belongs to an even pixel and to the odd one after it, and writing one of them
    // must keep the other's four bits.
    const int offset = i + i / 2;
    unsigned char& b0 = line[offset];
    unsigned char& b1 = line[offset + 1];
    if (!v2) {
        if (i % 2 == 0) {
            // V1, even pixel: the low eight bits fill the first byte and the top four go into the
            // low half of the shared one; 0x123 gives 0x23 and a half byte of 1.
            b0 = static_cast<unsigned char>(v & 0xFF);
            b1 = static_cast<unsigned char>((b1 & 0xF0) | (v >> 8));
        } else {
            b0 = static_cast<unsigned char>((b0 & 0x0F) | ((v & 15) << 4));
            b1 = static_cast<unsigned char>(v >> 4);
        }
    } else {
        if (i % 2 == 0) {
            // V2, even pixel: the top eight bits come first and the low four go into the shared
            // byte; 0x123 gives 0x12 and a half byte of 3. Odd pixels are stored alike in both
            // forms: 0xABC puts C in the upper half of the shared byte and 0xAB in the next.
            b0 = static_cast<unsigned char>(v >> 4);
            b1 = static_cast<unsigned char>((b1 & 0xF0) | (v & 15));
        } else {
            b0 = static_cast<unsigned char>((b0 & 0x0F) | ((v & 15) << 4));
            b1 = static_cast<unsigned char>(v >> 4);
        }
    }
}

void Fill(zk::CImageLayout2D& layout, const Image& image) {
    layout.AttachBuffer(new zk::CPoolBuffer(64));
    layout.Allocate(image.format, image.width, image.height);
    // Allocate has set up the default pitch, so a pitch of the case's own needs the data size
    // worked out again, 9 x 3 = 27 bytes for the 5x3 image, and room for it. The pointer is
    // fetched only afterwards, because growing can replace the area.
    if (image.pitch != 0) {
        layout.SetLinePitch(image.pitch, 0);
        layout.SetDataSize(static_cast<uint64_t>(image.pitch) * image.height);
        layout.GetBuffer()->EnsureCapacity(layout.GetDataSize());
    }
    unsigned char* d = layout.GetBufferPointer();
    const int pitch = layout.GetLinePitch(0);
    if (layout.GetDataSize() == 0)
        return;
    std::memset(d, 0xFF, layout.GetDataSize()); // padding and gaps read as all ones
    const bool packed = image.format == zk::ibpfMono12Packed_V1 || image.format == zk::ibpfMono12Packed_V2;
    for (int y = 0; y < image.height; ++y) {
        unsigned char* line = d + y * pitch;
        if (packed) {
            // Only whole pixels the line holds are written; a cut last pixel
            // keeps its first byte, and the next line's bytes stay its own.
            for (int x = 0; x < image.width; ++x) {
                const int offset = x + x / 2;
                // A whole pixel needs its own byte and the next. In a 7-byte line pixel 4 starts
                // at byte 6, so 6 + 1 < 7 fails and only its first byte is written; with a pitch
                // of 8 it is whole.
                if (offset + 1 < pitch) {
                    PutPacked(line, x, image.pixel(x, y), image.format == zk::ibpfMono12Packed_V2);
                } else if (offset < pitch) {
                    const int v = image.pixel(x, y);
                    line[offset] = static_cast<unsigned char>(
                        image.format == zk::ibpfMono12Packed_V2 ? v >> 4 : v & 0xFF);
                }
            }
            continue;
        }
        for (int x = 0; x < image.width; ++x) {
            const int v = image.pixel(x, y);
            if (zk::CImageLayout2D::GetBytesPerPixel(image.format) == 2) {
                const uint16_t w = static_cast<uint16_t>(v);
                // memcpy writes the sample in the host's byte order and asks no alignment of the
                // line.
                std::memcpy(line + 2 * x, &w, 2);
            } else {
                // Each byte of the pixel gets the same sample, cut to eight bits. Ramp stays
                // within them: its largest value in the table's images is 3 x 7 + 40 x 5 = 221.
                for (int c = 0; c < zk::CImageLayout2D::GetBytesPerPixel(image.format); ++c)
                    line[x * zk::CImageLayout2D::GetBytesPerPixel(image.format) + c] =
                        static_cast<unsigned char>(v);
            }
        }
    }
}

struct CalculateCase {
    const char* fault;
    Image image;
    // Both regions are in the order X, Y, width, height.
    int aoi[4];     // as set
    int clipped[4]; // as measured
    // Zero or more is taken as the mean itself; a negative value asks for RegionMean over
    // `clipped`.
    double mean;    // kNoControl: 1.0 without a controller step
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by its text
// instead of dumping the struct's bytes.
void PrintTo(const CalculateCase& c, std::ostream* os) {
    *os << c.fault;
}

// One column to the right adds 3 and one row down adds 40, so a region shifted by a single column
// or row has another mean.
int Ramp(int x, int y) {
    return 3 * x + 40 * y;
}

// The mean of pixel(x, y) over the clipped region, added up here.
double RegionMean(const CalculateCase& c) {
    // Adds up the samples as the case defines them, not the stored bytes, so the packing has no
    // part in it. For Ramp over {2, 1, 3, 2} the mean is 3 x 3 + 40 x 1.5 = 69. The region must
    // not be empty, or the division below is by zero; the rows with an empty one carry kNoControl.
    double sum = 0.0;
    for (int y = c.clipped[1]; y < c.clipped[1] + c.clipped[3]; ++y)
        for (int x = c.clipped[0]; x < c.clipped[0] + c.clipped[2]; ++x)
            sum += c.image.pixel(x, y);
    return sum / (double(c.clipped[2]) * c.clipped[3]);
}

class CalculateTable : public ::testing::TestWithParam<CalculateCase> {};

TEST_P(CalculateTable, MeasuresTheClippedRegion) {
    const CalculateCase& c = GetParam();
    zk::CImageLayout2D layout(zk::ibpfMono8);
    Fill(layout, c.image);
    zk::CAutoGain controller;
    // The derivative time stays 0, so Q0 is 0.05 / 1700 + 1. The controller is new and has no
    // history, so its single step depends on Q0 alone.
    controller.SetProportionalGain(1.0);
    controller.SetIntegralTime(850.0);
    const double setPoint = c.image.format == zk::ibpfMono8 ? 128.0 : 2048.0;
    controller.SetSetPoint(setPoint);
    // SetAOI knows no image, so the region goes in as the case gives it; the getters are read
    // after Calculate, which fits it to the layout.
    controller.SetAOI(c.aoi[0], c.aoi[1], c.aoi[2], c.aoi[3]);
    const double factor = controller.Calculate(layout);

    EXPECT_EQ(controller.GetAoiX(), c.clipped[0]) << c.fault;
    EXPECT_EQ(controller.GetAoiY(), c.clipped[1]) << c.fault;
    EXPECT_EQ(controller.GetAoiWidth(), c.clipped[2]) << c.fault;
    EXPECT_EQ(controller.GetAoiHeight(), c.clipped[3]) << c.fault;
    if (std::isnan(c.mean)) {
        EXPECT_EQ(factor, 1.0) << c.fault;
        EXPECT_EQ(controller.GetOutput(), 0.0) << c.fault << ": no controller step";
        return;
    }
    const double mean = c.mean >= 0 ? c.mean : RegionMean(c);
    // The first output is Q0 x (set point - mean), and the factor is set point / (set point -
    // output). With a mean of 69 the error is 59, the output about 59.002 and the factor 128 /
    // 68.998, about 1.855.
    const double expected = setPoint / (setPoint - controller.GetQ0() * (setPoint - mean));
    EXPECT_NEAR(factor, expected, 1e-12) << c.fault << ": mean " << mean;
    // The controller reports the mean cut to a whole number: the packed rows with whole pixels
    // average 1652.3 and give 1652.
    EXPECT_EQ(controller.GetLastMean(), static_cast<int>(mean)) << c.fault;
}

// Pixels of the packed rows: 5 wide, every value different in all 12 bits.
int Packed(int x, int y) {
    static const int v[2][5] = {{0x123, 0xABC, 0x0F0, 0x7FF, 0x965}, {0x0F1, 0xFFF, 0x800, 0x3C3, 0x5A5}};
    return v[y % 2][x];
}

// The default pitch of a 5-pixel packed line is 7 bytes: the last pixel has
// only its first byte, the other half reads as 0.
double PackedCutMean(bool v2) {
    // V1 keeps the low byte of the cut pixel, so 0x965 counts as 0x65 and 0x5A5 as 0xA5, and the
    // mean is 1293.9. V2 keeps the top byte, so they count as 0x960 and 0x5A0, and the mean is
    // 1651.3.
    double sum = 0.0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            sum += x < 4 ? Packed(x, y) : (v2 ? (Packed(x, y) >> 4) << 4 : Packed(x, y) & 0xFF);
    return sum / 10.0;
}

// The rows fix two ways of clipping. A width larger than the image starts at X 0 and takes the
// full width. One that fits but reaches over the edge keeps its size and moves back: 12 + 8
// exceeds 16, so X becomes 8, and 3 + 2 exceeds 4, so Y becomes 2.
INSTANTIATE_TEST_SUITE_P(
    Table, CalculateTable,
    ::testing::Values(
        CalculateCase{"mono8 user AOI: only the region counts",
                      {zk::ibpfMono8, 8, 6, 0, Ramp},
                      {2, 1, 3, 2},
                      {2, 1, 3, 2},
                      -1},
        CalculateCase{
            "mono8 AOI in a padded line", {zk::ibpfMono8, 5, 3, 9, Ramp}, {1, 1, 4, 2}, {1, 1, 4, 2}, -1},
        CalculateCase{"mono16 region at an odd X",
                      {zk::ibpfMono16, 7, 4, 0, [](int x, int y) { return 1000 + 300 * x + 7 * y; }},
                      {3, 1, 3, 3},
                      {3, 1, 3, 3},
                      -1},
        CalculateCase{"width beyond the image is measured from X 0",
                      {zk::ibpfMono8, 16, 2, 0, Ramp},
                      {5, 0, 20, 2},
                      {0, 0, 16, 2},
                      -1},
        CalculateCase{"X plus width beyond the image moves X back",
                      {zk::ibpfMono8, 16, 4, 0, Ramp},
                      {12, 3, 8, 2},
                      {8, 2, 8, 2},
                      -1},
        CalculateCase{"zero width user AOI gives no correction",
                      {zk::ibpfMono8, 8, 4, 0, Ramp},
                      {2, 1, 0, 2},
                      {2, 1, 0, 2},
                      kNoControl},
        CalculateCase{"zero height user AOI gives no correction",
                      {zk::ibpfMono8, 8, 4, 0, Ramp},
                      {2, 1, 3, 0},
                      {2, 1, 3, 0},
                      kNoControl},
        CalculateCase{"an empty image gives no correction",
                      {zk::ibpfMono8, 0, 0, 0, Ramp},
                      {0, 0, 4, 4},
                      {0, 0, 0, 0},
                      kNoControl},
        CalculateCase{"RGB888 is not measured",
                      {zk::ibpfRGB888Packed, 4, 2, 0, Ramp},
                      {0, 0, 4, 2},
                      {0, 0, 4, 2},
                      kNoControl},
        CalculateCase{"Mono12Packed V1 odd width with whole pixels",
                      {zk::ibpfMono12Packed_V1, 5, 2, 8, Packed},
                      {0, 0, 5, 2},
                      {0, 0, 5, 2},
                      -1},
        CalculateCase{"Mono12Packed V2 odd width with whole pixels",
                      {zk::ibpfMono12Packed_V2, 5, 2, 8, Packed},
                      {0, 0, 5, 2},
                      {0, 0, 5, 2},
                      -1},
        CalculateCase{"Mono12Packed V1 odd X and width",
                      {zk::ibpfMono12Packed_V1, 5, 2, 8, Packed},
                      {1, 0, 3, 2},
                      {1, 0, 3, 2},
                      -1},
        CalculateCase{"Mono12Packed V2 odd X and width",
                      {zk::ibpfMono12Packed_V2, 5, 2, 8, Packed},
                      {1, 1, 4, 1},
                      {1, 1, 4, 1},
                      -1},
        CalculateCase{"Mono12Packed V1 last pixel never reads the next line",
                      {zk::ibpfMono12Packed_V1, 5, 2, 0, Packed},
                      {0, 0, 5, 2},
                      {0, 0, 5, 2},
                      PackedCutMean(false)},
        CalculateCase{"Mono12Packed V2 last pixel never reads the next line",
                      {zk::ibpfMono12Packed_V2, 5, 2, 0, Packed},
                      {0, 0, 5, 2},
                      {0, 0, 5, 2},
                      PackedCutMean(true)}),
    drivertest::FaultName());

// ---- the controller -------------------------------------------------------------------------

TEST(AutoGain, StartsWithTheSampleTimeOfAFrameAndNoOutput) {
    zk::CAutoGain controller;
    EXPECT_EQ(controller.GetSampleTime(), 0.05);
    EXPECT_EQ(controller.GetProportionalGain(), 0.0);
    EXPECT_EQ(controller.GetIntegralTime(), 100.0);
    // With no proportional and no derivative part only the integral term is left, sample time / (2
    // x integral time), and it is the same in Q0 and Q1.
    EXPECT_DOUBLE_EQ(controller.GetQ0(), 0.05 / 200.0);
    EXPECT_DOUBLE_EQ(controller.GetQ1(), 0.05 / 200.0);
    EXPECT_EQ(controller.GetQ2(), 0.0);
}

TEST(AutoGain, ChangedParametersClearTheHistoryAndZeroTimesAreIgnored) {
    zk::CAutoGain controller;
    controller.SetProportionalGain(0.5);
    controller.SetIntegralTime(850.0);
    controller.SetDerivativeTime(2.0);
    // Q0 is T / (2 Ti) + Kp + Td / T and Q1 is T / (2 Ti) - Kp - 2 Td / T. With T = 0.05 and Td =
    // 2 the derivative term is 40, so Q0 is about 40.5 and Q1 about -80.5.
    const double q0 = 0.05 / 1700.0 + 0.5 + 2.0 / 0.05;
    const double q1 = 0.05 / 1700.0 - 0.5 - 4.0 / 0.05;
    EXPECT_DOUBLE_EQ(controller.GetQ0(), q0);
    EXPECT_DOUBLE_EQ(controller.GetQ1(), q1);
    EXPECT_DOUBLE_EQ(controller.GetQ2(), 2.0 / 0.05);
    controller.SetIntegralTime(0.0);
    controller.SetSampleTime(0.0);
    controller.SetSampleTime(-1.0);
    EXPECT_EQ(controller.GetIntegralTime(), 850.0) << "an integral time of 0 would divide by zero";
    EXPECT_EQ(controller.GetSampleTime(), 0.05);

    zk::CImageLayout2D layout(zk::ibpfMono8);
    Fill(layout, {zk::ibpfMono8, 4, 4, 0, [](int, int) { return 100; }});
    controller.SetSetPoint(128.0);
    controller.SetAOI(0, 0, 4, 4);
    controller.Calculate(layout);
    EXPECT_NE(controller.GetOutput(), 0.0);
    // A caller may set its parameters again for each image; if an equal value cleared the history,
    // the output could not build up from step to step.
    controller.SetProportionalGain(0.5);
    EXPECT_NE(controller.GetOutput(), 0.0) << "the same value changes nothing";
    controller.SetProportionalGain(0.7);
    EXPECT_EQ(controller.GetOutput(), 0.0) << "a new value starts the controller afresh";
}

// Three steps of the incremental form against the sums written out here.
TEST(AutoGain, IncrementalStepsAndTheOutputBound) {
    zk::CAutoGain controller;
    controller.SetProportionalGain(0.5);
    // Td / T is 20 here, so Q0 is about 20.5, Q1 about -40.5 and Q2 is 20.
    controller.SetIntegralTime(3200.0);
    controller.SetDerivativeTime(1.0);
    controller.SetSetPoint(128.0);
    controller.SetAOI(0, 0, 4, 4);
    const double q0 = controller.GetQ0(), q1 = controller.GetQ1(), q2 = controller.GetQ2();
    double out = 0.0, e1 = 0.0, e2 = 0.0;
    for (int mean : {64, 100, 140}) {
        zk::CImageLayout2D layout(zk::ibpfMono8);
        Fill(layout, {zk::ibpfMono8, 4, 4, 0, [mean](int, int) { return mean; }});
        const double e0 = 128.0 - mean;
        out = out + q0 * e0 + q1 * e1 + q2 * e2;
        // The first image has an error of 64 and an output of about 1312, which is held at 127.99
        // and gives a factor of 12800. The next step adds to the held value, not to 1312, and
        // reaches about -1890. Nothing bounds it below: the factor is then about 0.063, still
        // positive.
        if (out >= 128.0)
            out = 128.0 - 0.01;
        e2 = e1;
        e1 = e0;
        EXPECT_NEAR(controller.Calculate(layout), 128.0 / (128.0 - out), 1e-9) << "mean " << mean;
    }
    // A derivative this large pushes the output past the set point: it is held
    // just below it, so the factor stays finite and positive.
    EXPECT_DOUBLE_EQ(controller.GetOutput(), out);
}

} // namespace
