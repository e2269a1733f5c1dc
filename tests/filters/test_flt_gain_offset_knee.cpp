// The gain/offset filter's edge cases as one table: each row an image, the
// settings, the sample values in and the values that must come out,
// computed here per sample (line y, sample i of the line).
#include "AppTestSupport.h"

#include "driver/ProcHead.h"
#include "filters/FltGainOffsetKnee.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace drivertest;

// One edge case: image, settings and two functions, one giving the input sample and one the
// expected output. Expected values are computed apart from the filter, so an error there cannot
// hide itself.
struct Row {
    const char* fault;
    int format;
    int w, h;
    int parity; // -1: no Bayer attribute
    // Factors per channel. For Bayer data, index 0 is red, 1 the green of red lines, 2 blue and 3
    // the green of blue lines; the offsets use the same order. Mono images use index 0 only.
    double gains[4];
    // An offset in percent of the sample range, added to the samples before the gain. The channel
    // offsets are percentages too, but are added after the gain.
    double master;
    double offsets[4];
    int samplesPerPixel; // samples per pixel in memory (line = w * this)
    std::function<int(int y, int i)> in;
    // Receives the position and the input value v of the same sample, so a row can describe its
    // result as a function of v or by position alone.
    std::function<int(int y, int i, int v)> out;
};

int Sat(int v, int max) {
    return v < 0 ? 0 : (v > max ? max : v);
}

// v * g / 16 rounded half to even, as the primitives' scale factor 4.
int MulSf4(int v, int g) {
    // Meant for v and g that are not negative, as the remainder would otherwise be negative and
    // the rounding wrong. 1001 * 24 = 24024 gives q = 1501 and r = 8, a tie with an odd q, so the
    // result is 1502; 3 * 24 = 72 gives q = 4 and stays at 4.
    const int p = v * g, q = p / 16, r = p % 16;
    return q + ((r > 8 || (r == 8 && (q & 1))) ? 1 : 0);
}

class GainOffsetKnee : public ::testing::Test {
protected:
    // The driver is built on the device and the request comes from the driver, so this order is
    // fixed. The members are declared in the same order and destroyed in reverse, which keeps the
    // log alive until the device that writes to it is gone.
    GainOffsetKnee() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
    }
    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
};

TEST_F(GainOffsetKnee, EdgeCases) {
    const double one[4] = {1, 1, 1, 1};
    (void)one;
    // Stays within 0 to 255 and depends only on its arguments. That matters because the input is
    // computed a second time when the results are checked.
    const auto ramp = [](int y, int i) { return (y * 37 + i * 11) % 256; };
    // Gains work in sixteenths: 1.5 is 24/16, 1.7 becomes 27/16, 20 is held at 255/16, and 1.03
    // becomes 16/16, which changes nothing. Offsets become whole steps: 10 % is 25 in 8-bit data
    // and 102 in 10-bit data. Each step saturates before the next, so nested Sat calls must keep
    // their order.
    const std::vector<Row> rows = {
        {"Mono8 master offset 100 % adds 254",
         zk::ibpfMono8,
         8,
         4,
         -1,
         {1, 1, 1, 1},
         100,
         {0, 0, 0, 0},
         1,
         ramp,
         [](int, int, int v) { return Sat(v + 254, 255); }},
        {"Mono8 master offset -100 % floors at 0",
         zk::ibpfMono8,
         8,
         4,
         -1,
         {1, 1, 1, 1},
         -100,
         {0, 0, 0, 0},
         1,
         ramp,
         [](int, int, int v) { return Sat(v - 254, 255); }},
        {"Mono8 10 % is 25",
         zk::ibpfMono8,
         5,
         3,
         -1,
         {1, 1, 1, 1},
         0,
         {10, 0, 0, 0},
         1,
         ramp,
         [](int, int, int v) { return Sat(v + 25, 255); }},
        {"Mono12 gain 1.5 clips at 4095",
         zk::ibpfMono12,
         6,
         3,
         -1,
         {1.5, 1, 1, 1},
         0,
         {0, 0, 0, 0},
         1,
         [](int, int i) { return i == 0 ? 3000 : 1001; },
         [](int, int i, int) { return i == 0 ? 4095 : MulSf4(1001, 24); }},
        // Every 8-bit value once, lines longer than the vector bodies (64
        // samples, no multiple of 3): ties of the gain round half to even,
        // each step saturates before the next.
        {"Mono8 gain 1.5 rounds ties to even over all 256 values",
         zk::ibpfMono8,
         64,
         4,
         -1,
         {1.5, 1, 1, 1},
         0,
         {0, 0, 0, 0},
         1,
         [](int y, int i) { return y * 64 + i; },
         [](int, int, int v) { return Sat(MulSf4(v, 24), 255); }},
        {"Mono8 master -10 %, gain 1.7, offset 5 %: saturated in order over all 256 values",
         zk::ibpfMono8,
         64,
         4,
         -1,
         {1.7, 1, 1, 1},
         -10,
         {5, 0, 0, 0},
         1,
         [](int y, int i) { return 255 - (y * 64 + i); },
         [](int, int, int v) { return Sat(Sat(MulSf4(Sat(v - 25, 255), 27), 255) + 12, 255); }},
        {"Mono8 gain 20 clamps to 255/16, master 10 % first, width 37",
         zk::ibpfMono8,
         37,
         3,
         -1,
         {20, 1, 1, 1},
         10,
         {-2, 0, 0, 0},
         1,
         ramp,
         [](int, int, int v) { return Sat(Sat(MulSf4(Sat(v + 25, 255), 255), 255) - 5, 255); }},
        {"gain 1.03 leaves the data alone",
         zk::ibpfMono8,
         7,
         3,
         -1,
         {1.03, 1, 1, 1},
         0,
         {0, 0, 0, 0},
         1,
         ramp,
         [](int, int, int v) { return v; }},
        {"gain 0 clears the channel before its offset",
         zk::ibpfMono10,
         7,
         3,
         -1,
         {0, 1, 1, 1},
         0,
         {1, 0, 0, 0},
         1,
         [](int y, int i) { return y * 100 + i; },
         [](int, int, int) { return 10; }},
        {"Mono10 channel offset -10 % subtracts 102",
         zk::ibpfMono10,
         6,
         2,
         -1,
         {1, 1, 1, 1},
         0,
         {-10, 0, 0, 0},
         1,
         [](int y, int i) { return y * 500 + i * 20; },
         [](int, int, int v) { return Sat(v - 102, 1023); }},
        {"Bayer parity 0: only red (second of each even pair) doubles",
         zk::ibpfMono8,
         8,
         4,
         0,
         {2, 1, 1, 1},
         0,
         {0, 0, 0, 0},
         1,
         [](int, int) { return 50; },
         [](int y, int i, int v) { return (y % 2 == 0 && i % 2 == 1) ? 100 : v; }},
        {"Bayer width 1001: the last sample takes gain a of its line class",
         zk::ibpfMono12,
         1001,
         3,
         1,
         {2, 1, 3, 1},
         0,
         {0, 0, 0, 0},
         1,
         [](int, int) { return 100; },
         [](int y, int i, int) {
             // Parity 1 starts even lines with red. With an odd width, the last sample (index
             // 1000) has no partner and belongs to the same colour as index 0, so it must be 200
             // on this line and 100 on the next.
             if (y % 2 == 0)
                 return i % 2 == 0 ? 200 : 100; // red, green
             return i % 2 == 0 ? 100 : 300;     // green, blue
         }},
        {"Bayer channel offsets per colour, 16-bit clip",
         zk::ibpfMono10,
         9,
         4,
         2,
         {1, 1, 1, 1},
         0,
         {0, 0, 10, -10},
         1,
         [](int, int) { return 1000; },
         [](int y, int i, int) {
             // parity 2: even lines B G (blue, green of blue lines), odd lines G R.
             if (y % 2 == 0)
                 return i % 2 == 0 ? 1023 : 898;
             return 1000;
         }},
        {"RGBx: the fourth byte is never touched",
         zk::ibpfRGBx888Packed,
         5,
         3,
         -1,
         {2, 0.5, 1.5, 1},
         20,
         {5, -5, 10, 0},
         4,
         [](int y, int i) { return (y * 7 + i * 13) % 256; },
         [](int y, int i, int v) {
             // The position within the four-byte pixel. Byte 3 returns its input before any step,
             // so not even the master offset may reach it.
             const int c = i % 4;
             if (c == 3)
                 return v;
             // memory B G R: channel 0 (red) at byte 2.
             const int k = 2 - c;
             // The row's settings converted by hand: gains 2, 0.5 and 1.5 in sixteenths, offsets
             // 5, -5 and 10 % in 8-bit steps. Both arrays count from red, hence the index k in
             // place of the memory position c.
             const int gains16[3] = {32, 8, 24}, offs[3] = {12, -12, 25};
             (void)y;
             // The master offset of 20 % is 51 steps. Byte 0 of the first pixel is blue with value
             // 0: 0 + 51 = 51, times 24/16 is 76.5, a tie that goes to the even 76, and 76 + 25
             // gives 101.
             int s = Sat(v + 51, 255);
             s = Sat(MulSf4(s, gains16[k]), 255);
             return Sat(s + offs[k], 255);
         }},
        {"YUV422 10-bit: only V doubles, clipped at 1023",
         zk::ibpfYUV422_10Packed,
         5,
         2,
         -1,
         {1, 1, 2, 1},
         0,
         {0, 0, 0, 0},
         2,
         [](int, int i) { return 300 + 100 * (i % 4); },
         [](int, int i, int v) { return i % 4 == 3 ? Sat(v * 2, 1023) : v; }},
        {"RGB121212 gains 1, 2, 1: memory channel 1 doubled in every block",
         zk::ibpfRGB121212Packed,
         300,
         200,
         -1,
         {1, 2, 1, 1},
         0,
         {0, 0, 0, 0},
         3,
         [](int y, int i) { return (y * 31 + i) % 4096; },
         [](int, int i, int v) { return i % 3 == 1 ? Sat(v * 2, 4095) : v; }},
        {"neutral settings change nothing",
         zk::ibpfRGB888Packed,
         6,
         3,
         -1,
         {1, 1, 1, 1},
         0,
         {0, 0, 0, 0},
         3,
         ramp,
         [](int, int, int v) { return v; }},
    };
    // Each row gets its own layout, buffer and filter, so no setting carries over. A difference in
    // the samples is reported and the loop continues, while a failed assertion ends the test with
    // the remaining rows not run.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        zk::CImageLayout2D layout(row.format);
        ASSERT_TRUE(driver_->InstallLayoutBuffer(&layout, row.format, row.w, row.h, 0, 0, 0, 0, false));
        // -1 leaves the attribute unset, which is different from parity 0: without it, a mono
        // image is treated as plain grey and all samples take gain 0.
        if (row.parity >= 0)
            layout.SetAttribute(0, row.parity);
        // Formats above 8 bits are accessed as two bytes per sample here. Packed formats that
        // squeeze samples into fewer bytes would not fit this access.
        const bool wide = zk::CImageLayout2D::GetChannelBitDepth(row.format) > 8;
        const int n = row.w * row.samplesPerPixel;
        // Lines are located by their pitch, so padding at a line's end does no harm; it is neither
        // filled nor compared. The index i counts samples, so for RGB data it runs over three or
        // four per pixel.
        auto sample = [&](int y, int i) -> uint8_t* {
            return layout.GetBufferPointer() + static_cast<size_t>(y) * layout.GetLinePitch(0) +
                   (wide ? 2 : 1) * i;
        };
        for (int y = 0; y < row.h; ++y)
            for (int i = 0; i < n; ++i) {
                const int v = row.in(y, i);
                if (wide)
                    *reinterpret_cast<uint16_t*>(sample(y, i)) = static_cast<uint16_t>(v);
                else
                    *sample(y, i) = static_cast<uint8_t>(v);
            }
        zk::CFltGainOffsetKnee filter;
        filter.SetActive(true);
        filter.SetGains(row.gains[0], row.gains[1], row.gains[2], row.gains[3]);
        filter.SetOffsets(row.master, row.offsets[0], row.offsets[1], row.offsets[2], row.offsets[3]);
        // Starts from a value other than the expected one, so the check passes only if Execute
        // really writes the result.
        int32_t result = zk::iprSkipped;
        EXPECT_EQ(filter.Execute(driver_.get(), request_.get(), &layout, result), &layout);
        ASSERT_EQ(result, zk::iprApplied);
        // At most five differences are reported per row. Without the limit, a wrong gain on the
        // 300 x 200 RGB image could print up to 180000 failures.
        int bad = 0;
        for (int y = 0; y < row.h && bad < 5; ++y)
            for (int i = 0; i < n && bad < 5; ++i) {
                const int got = wide ? *reinterpret_cast<uint16_t*>(sample(y, i)) : *sample(y, i);
                // The filter has overwritten the input, so it is computed again from the row. The
                // input functions must therefore return the same value for the same position.
                const int want = row.out(y, i, row.in(y, i));
                if (got != want) {
                    ++bad;
                    ADD_FAILURE() << "line " << y << " sample " << i << ": " << got << ", want " << want;
                }
            }
    }
}

// Mono32 is not among the supported formats: the run must report iprFailed and still hand back the
// layout it was given.
TEST_F(GainOffsetKnee, AFormatOutsideTheListFails) {
    zk::CImageLayout2D layout(zk::ibpfMono32);
    ASSERT_TRUE(driver_->InstallLayoutBuffer(&layout, zk::ibpfMono32, 4, 4, 0, 0, 0, 0, false));
    zk::CFltGainOffsetKnee filter;
    filter.SetActive(true);
    // Guards the length of the format list. A format added to the filter makes this fail and calls
    // for an update here.
    EXPECT_EQ(filter.GetSupportedFormats().size(), 23u);
    int32_t result = zk::iprSkipped;
    EXPECT_EQ(filter.Execute(driver_.get(), request_.get(), &layout, result), &layout);
    EXPECT_EQ(result, zk::iprFailed);
}

} // namespace
