// The defective-pixel filter through Execute: detection thresholds, offsets,
// duplicates and the maximum count; the stored list; the three replacement
// methods with their borders; and the replacement on the OpenMP team
// against a serial reference.
#include "CorrectionTestSupport.h"

#include "filters/FltDefectivePixel.h"
#include "foundation/CCriticalSection.h"

#include <omp.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace correctiontest;
using Pixels = std::vector<std::pair<int32_t, int32_t>>;
using Mode = zk::CFltDefectivePixel::Mode;

// Holds the coordinate list, its lock and the maximum that a filter built by Filter works on
// through pointers. A test can therefore prepare the list before a run, read it afterwards and
// change the maximum between runs without building a new filter. GoogleTest makes a new fixture
// for each test, so a list starts empty.
class DefectivePixels : public CorrectionFixture {
protected:
    // The filter gets the addresses of the fixture's members, so it must not outlive the fixture.
    // The tests keep the returned owner as a local variable, which is destroyed first.
    std::unique_ptr<zk::CFltDefectivePixel> Filter(uint32_t mode) {
        auto filter = std::make_unique<zk::CFltDefectivePixel>(&lock_, &xs_, &ys_, &maximum_);
        filter->mode = mode;
        return filter;
    }
    // Returns the list in stored order, without sorting, so comparisons with it also check the
    // order the filter leaves behind.
    Pixels List() const {
        Pixels out;
        // Some tests give the two vectors different lengths. Only indices present in both form a
        // pair, and stopping at the shorter one keeps the access in range.
        for (size_t i = 0; i < std::min(xs_.size(), ys_.size()); ++i)
            out.emplace_back(xs_[i], ys_[i]);
        return out;
    }
    // Replaces both vectors together so that x and y stay at the same index. It does not take the
    // lock, so it belongs between runs and not during one.
    void SetList(const Pixels& pixels) {
        xs_.clear();
        ys_.clear();
        for (const auto& [x, y] : pixels) {
            xs_.push_back(x);
            ys_.push_back(y);
        }
    }

    zk::CCriticalSection lock_;
    std::vector<int32_t> xs_, ys_;
    // Read by the filter through a pointer: lowering it after construction takes effect on the
    // next run.
    uint32_t maximum_ = 1000;
};

// A 20 x 20 image (the local window covers all of it, so every local mean is
// the image mean) of `background`, with `value` at (3, 4) and `balance` at
// (15, 15) keeping the mean at the background.
struct DetectCase {
    const char* guards;
    uint32_t mode;
    // The value and the balance must lie equally far from the background on opposite sides. With
    // 100, 84 and 116 the sum is 398 * 100 + 200 = 40000, and over 400 pixels the mean is exactly
    // 100.
    int background, value, balance;
    uint8_t leaky;
    // Image attributes by number. In these cases 1 carries the horizontal and 2 the vertical
    // sensor offset; an empty map leaves them unset.
    std::map<int, int> attributes;
    // Expected list in sensor coordinates, that is, the position in the image plus the offsets,
    // ordered by line and then column.
    Pixels expected;
};

// Combines the shared list fixture with the table, so each case runs on its own empty list.
class Detection : public DefectivePixels, public ::testing::WithParamInterface<DetectCase> {};

// Builds the image from the case, runs one detection and then checks two results: the list that
// was written and the samples, which must be unchanged.
TEST_P(Detection, ThresholdsOffsetsAndTests) {
    const DetectCase& c = GetParam();
    std::vector<int> values(400, c.background);
    // Samples are stored line by line, so (3, 4) is index 4 * 20 + 3 = 83 and (15, 15) below is
    // index 315.
    values[4 * 20 + 3] = c.value;
    values[15 * 20 + 15] = c.balance;
    auto image = Image(zk::ibpfMono8, 20, 20, values, c.attributes);
    auto owner = Filter(c.mode);
    auto& filter = *owner;
    // Set for each mode, but only the leaky cases use a value other than 0.
    filter.leakyLimit = c.leaky;
    ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
    EXPECT_EQ(List(), c.expected);
    EXPECT_EQ(Samples(*image), values) << "detection leaves the image";
}

// The limits are exclusive. Around a mean of 100 with deviation 15, 84 is below 85 and is listed
// while 85 is not; 116 is above 115 and is listed while 115 is not. Leaky pixels use leakyLimit
// instead: 50 + 20 = 70, so 71 is listed and 70 is not. The balancing pixel at (15, 15) deviates
// to the other side, so it appears only in the hot and cold case. With offsets (16, 8), pixel (3,
// 4) becomes (3 + 16, 4 + 8) = (19, 12).
INSTANTIATE_TEST_SUITE_P(
    Cases, Detection,
    ::testing::Values(
        DetectCase{"84 is cold at deviation 15", Mode::dpmCalibrateColdPixel, 100, 84, 116, 0, {}, {{3, 4}}},
        DetectCase{"85 is not cold", Mode::dpmCalibrateColdPixel, 100, 85, 115, 0, {}, {}},
        DetectCase{"116 is hot", Mode::dpmCalibrateHotPixel, 100, 116, 84, 0, {}, {{3, 4}}},
        DetectCase{"115 is not hot", Mode::dpmCalibrateHotPixel, 100, 115, 85, 0, {}, {}},
        DetectCase{"hot and cold finds both, sorted",
                   Mode::dpmCalibrateHotAndColdPixel,
                   100,
                   84,
                   116,
                   0,
                   {},
                   {{3, 4}, {15, 15}}},
        DetectCase{
            "71 is leaky at limit 20 over 50", Mode::dpmCalibrateLeakyPixel, 50, 71, 29, 20, {}, {{3, 4}}},
        DetectCase{"70 is not leaky", Mode::dpmCalibrateLeakyPixel, 50, 70, 30, 20, {}, {}},
        DetectCase{"sensor offsets (16, 8) list (19, 12)",
                   Mode::dpmCalibrateColdPixel,
                   100,
                   84,
                   116,
                   0,
                   {{1, 16}, {2, 8}},
                   {{19, 12}}},
        DetectCase{"off and reset detect nothing", Mode::dpmResetCalibrationData, 100, 0, 200, 0, {}, {}}),
    [](const auto& info) { return std::to_string(info.index); });

// The colours are chosen so that a mean over all samples would mislead: (100 + 50 + 50 + 200) / 4
// is 100, and against that every green sample of 50 would count as cold. Only a mean per colour
// leaves the single red pixel.
TEST_F(DefectivePixels, BayerDetectionComparesEachSampleWithItsOwnColour) {
    // Parity 1: red at even columns of even lines. Red 100, green 50, blue 200.
    std::vector<int> values(400);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // Gives 1 at (0, 0), 0 at (1, 0), 3 at (0, 1) and 2 at (1, 1). Phase 1 is red, 2 is
            // blue, and both 0 and 3 are green.
            const int phase = 1 ^ (x & 1) ^ ((y & 1) << 1);
            values[y * 20 + x] = phase == 1 ? 100 : (phase == 2 ? 200 : 50);
        }
    values[4 * 20 + 2] = 84;    // red, cold against the red mean
    values[10 * 20 + 10] = 116; // red, keeps the red mean at 100
    // Attribute 0 carries the Bayer parity, which makes the filter treat the mono samples as a
    // colour mosaic.
    auto image = Image(zk::ibpfMono8, 20, 20, values, {{0, 1}});
    auto owner = Filter(Mode::dpmCalibrateColdPixel);
    auto& filter = *owner;
    ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
    EXPECT_EQ(List(), (Pixels{{2, 4}})) << "greens are not cold against a grey mean of 100";
}

// Only the third sample of one pixel is changed, the other two stay at the mean. The pixel must
// still be listed, and once, by its pixel coordinates and not by its sample index.
TEST_F(DefectivePixels, ColourPixelIsDefectiveWhenOneSampleFails) {
    std::vector<int> values;
    for (int i = 0; i < 400; ++i)
        values.insert(values.end(), {100, 100, 100});
    // Three samples per pixel: pixel (3, 4) has number 83, so its third sample is at 3 * 83 + 2 =
    // 251. The next line raises the same channel elsewhere, which keeps that channel's mean at
    // 100.
    values[3 * (4 * 20 + 3) + 2] = 84;
    values[3 * (15 * 20 + 15) + 2] = 116;
    auto image = Image(zk::ibpfRGB888Packed, 20, 20, values);
    auto owner = Filter(Mode::dpmCalibrateColdPixel);
    auto& filter = *owner;
    ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
    EXPECT_EQ(List(), (Pixels{{3, 4}}));
}

TEST_F(DefectivePixels, DuplicatesAreListedOnceAndTheMaximumHolds) {
    std::vector<int> values(400, 100);
    for (int x : {2, 5, 9})
        values[1 * 20 + x] = 84; // three cold pixels in line 1
    // Makes up for three pixels that are 16 too low: 100 + 3 * 16 = 148 keeps the mean at 100. The
    // pixel is hot, so the cold mode does not list it.
    values[19 * 20 + 19] = 148;
    auto image = Image(zk::ibpfMono8, 20, 20, values);
    auto owner = Filter(Mode::dpmCalibrateColdPixel);
    auto& filter = *owner;
    ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
    // Detection does not alter the image, so the second run finds the same three pixels again and
    // has to recognise them as already listed.
    ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
    EXPECT_EQ(List(), (Pixels{{2, 1}, {5, 1}, {9, 1}})) << "a pixel found twice is listed once";
    xs_.clear();
    ys_.clear();
    // The lists are emptied first, so the run has to stop by itself after two of the three cold
    // pixels.
    maximum_ = 2;
    ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
    EXPECT_EQ(List(), (Pixels{{2, 1}, {5, 1}})) << "the first pixels in line order";
    // Pixel (1, 1) is not in the list yet, so the refusal comes from the maximum and not from the
    // check for duplicates.
    EXPECT_FALSE(filter.AddPixel(1, 1));
    EXPECT_EQ(xs_.size(), 2u);
}

TEST_F(DefectivePixels, SmallImagesWarnAndShrinkTheWindow) {
    // Six columns are fewer than the ten of the normal window, while 40 lines would be enough. One
    // short side is sufficient to shrink the window in both directions.
    auto image = Image(zk::ibpfMono8, 6, 40, std::vector<int>(240, 100));
    auto owner = Filter(Mode::dpmCalibrateHotPixel);
    auto& filter = *owner;
    // Capture has to start before the run whose message is searched.
    log_.Start();
    ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
    EXPECT_NE(
        log_.Text().find("Forcefully decreasing local area size from 10x10 to 3x3 due to small input image "
                         "size(6x40)!"),
        std::string::npos);
    // One line and one column: the window uses what there is.
    for (auto [w, h] : {std::pair{1, 7}, std::pair{7, 1}, std::pair{1, 1}}) {
        std::vector<int> values(w * h, 100);
        // The last sample stands out so that the hot comparison has something to work on, even in
        // an image of one pixel. Only the successful return is checked here, not the list.
        values.back() = 200;
        auto thin = Image(zk::ibpfMono8, w, h, values);
        EXPECT_EQ(Run(filter, thin.get()), zk::iprApplied);
    }
}

// Builds a stored block by hand, merges it in several damaged forms, and finally sends a list
// through BuildPixelBlock and back through MergePixelBlock.
TEST_F(DefectivePixels, StoredListsMergeSortedAndRoundTrip) {
    auto owner = Filter(Mode::dpm3x3Median);
    auto& filter = *owner;
    // Header: 12 bits, 4 values 5, 6, 7, 8.
    std::vector<unsigned char> block(16, 0);
    // Byte 0 of the 16-byte header holds the bits per value, and the count of values starts at
    // byte 2 with its low byte. Coordinates count singly, so two pixels make a count of 4.
    block[0] = 12;
    block[2] = 4;
    zk::CBitAlign align;
    std::vector<uint32_t> words;
    // The pairs are packed in the order (7, 8), (5, 6), against the sort order, so the merge must
    // sort to pass. Four values of 12 bits take 48 bits and so spill into a second word.
    align.Pack({7, 8, 5, 6}, 12, words);
    // Writes the words low byte first by shifting, so the block is the same whatever the byte
    // order of the machine.
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            block.push_back(static_cast<unsigned char>(w >> (8 * b)));
    SetList({{1, 9}});
    filter.MergePixelBlock(block.data(), block.size());
    EXPECT_EQ(List(), (Pixels{{5, 6}, {7, 8}, {1, 9}})) << "extended, ordered by line then column";

    // Sixteen bytes are the header alone. The null call passes a size large enough that the size
    // check by itself would not stop it.
    filter.MergePixelBlock(block.data(), 16);
    filter.MergePixelBlock(nullptr, 100);
    EXPECT_EQ(List().size(), 3u) << "a block of 16 bytes or less is ignored";

    // The three values are 7, 8 and 5, so only (7, 8) is complete.
    block[2] = 3; // an odd count: the last x has no pair
    SetList({});
    filter.MergePixelBlock(block.data(), block.size());
    EXPECT_EQ(List(), (Pixels{{7, 8}}));

    // Two words hold 64 bits, which is five whole values of 12 bits. The fifth comes from the
    // padding, so reading has to end at the data and not at the count.
    block[2] = 0xFF; // a count far beyond the words: what the words hold
    block[3] = 0xFF;
    SetList({});
    filter.MergePixelBlock(block.data(), block.size());
    EXPECT_EQ(List(), (Pixels{{5, 6}, {7, 8}})) << "the fifth value (0) lacks its pair";

    std::vector<unsigned char> stored;
    // Uses the largest coordinate that fits in 12 bits, once as x and once as y, in an order that
    // is not sorted.
    SetList({{4095, 0}, {0, 4095}, {17, 3}});
    ASSERT_TRUE(zk::CFltDefectivePixel::BuildPixelBlock(xs_, ys_, stored, driver_->GetLogWriter()));
    // Six values of 12 bits are 72 bits, and 72 / 32 + 1 gives 3 words, so the block has 16 + 12 =
    // 28 bytes.
    EXPECT_EQ(stored.size(), 16u + 4u * (6 * 12 / 32 + 1));
    SetList({});
    filter.MergePixelBlock(stored.data(), stored.size());
    EXPECT_EQ(List(), (Pixels{{4095, 0}, {17, 3}, {0, 4095}}));
}

// 4096 would need a thirteenth bit. The lists cover x too large, y too large and a negative value;
// one bad coordinate rejects the whole list.
TEST_F(DefectivePixels, CoordinatesBeyondTwelveBitsAreNeverWritten) {
    for (const Pixels& list : {Pixels{{4096, 1}}, Pixels{{1, 5000}}, Pixels{{-1, 2}}}) {
        SetList(list);
        // Recognisable content, to show that a failed build leaves the caller's buffer as it was.
        std::vector<unsigned char> stored = {1, 2, 3};
        log_.Start();
        EXPECT_FALSE(zk::CFltDefectivePixel::BuildPixelBlock(xs_, ys_, stored, driver_->GetLogWriter()));
        EXPECT_EQ(stored, (std::vector<unsigned char>{1, 2, 3}));
        EXPECT_NE(log_.Text().find("lies outside 0..4095 and cannot be stored"), std::string::npos);
    }
}

// The sort moves x and y together, with the line as first key and the column as second: (5, 2),
// (1, 2), (3, 1), (0, 7) becomes (3, 1), (1, 2), (5, 2), (0, 7).
TEST(PixelList, SortAndMembership) {
    std::vector<int32_t> xs = {5, 1, 3, 0}, ys = {2, 2, 1, 7};
    zk::SortPixelList(xs, ys);
    EXPECT_EQ(xs, (std::vector<int32_t>{3, 1, 5, 0}));
    EXPECT_EQ(ys, (std::vector<int32_t>{1, 2, 2, 7}));
    EXPECT_TRUE(zk::IsPixelInList(5, 2, xs, ys));
    // Both numbers occur, 5 at index 2 of xs and 1 at index 0 of ys, but they do not form a pair.
    EXPECT_FALSE(zk::IsPixelInList(5, 1, xs, ys)) << "x and y must be at the same index";
    std::vector<int32_t> shortY = {9};
    zk::SortPixelList(xs, shortY);
    EXPECT_EQ(xs, (std::vector<int32_t>{3, 1, 5, 0})) << "lists of different length stay";
    // The 0 is at index 3 of xs, where the shorter list has no entry, so the search must end after
    // index 0.
    EXPECT_FALSE(zk::IsPixelInList(0, 7, xs, shortY)) << "only indices both lists have";
}

// ---- replacement ---------------------------------------------------------------------

struct ReplaceCase {
    const char* guards;
    uint32_t mode;
    int format;
    int width, height;
    std::vector<int> image;
    // In sensor coordinates: the filter subtracts the offsets to find the pixel. With offsets (5,
    // 10) and a 2 x 2 image, the entries (4, 10), (7, 10), (5, 9) and (5, 12) fall on (-1, 0), (2,
    // 0), (0, -1) and (0, 2), one step beyond each side.
    Pixels list;
    std::map<int, int> attributes;
    std::vector<int> expected;
};

class Replacement : public DefectivePixels, public ::testing::WithParamInterface<ReplaceCase> {};

// The list must be filled before the run, since these modes only read it. Comparing the whole
// image also shows that unlisted pixels keep their values where the method is meant to keep them.
TEST_P(Replacement, ReplacesListedPixelsInPlace) {
    const ReplaceCase& c = GetParam();
    SetList(c.list);
    auto image = Image(c.format, c.width, c.height, c.image, c.attributes);
    auto owner = Filter(c.mode);
    auto& filter = *owner;
    ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*image), c.expected);
}

// The outer values differ so that each result shows its sources. The inner corner at (1, 1)
// becomes (12 + 6) / 2 = 9, the middle of the upper inner side (6 + 8) / 2 = 7, and the centre (10
// + 30 + 40 + 20) / 4 = 25. The 99 itself enters none of them.
const std::vector<int> kRing = {0,  6, 10, 8, 0,  //
                                12, 0, 0,  0, 16, //
                                30, 0, 99, 0, 40, //
                                14, 0, 0,  0, 18, //
                                0,  2, 20, 4, 0};

// Shifts the second and third channels by 1 and 2. A mean shifts by the same amount, so expected
// images can be written in grey, and mixed-up channels would show.
std::vector<int> Rgb(const std::vector<int>& grey) {
    std::vector<int> out;
    for (int v : grey)
        out.insert(out.end(), {v, v + 1, v + 2});
    return out;
}

// A listed neighbour is not used by the 3x1 mode: in 10, 99, 99, 21 the left defect copies 10 and
// the right one 21, while a single defect between 10 and 21 gets 31 >> 1 = 15. Bayer data skips to
// the same colour, (10 + 30) / 2 = 20. For the filtered block at the left side, the listed pixel
// becomes (30 + 90 + 60) / 3 = 60 and its right neighbour (40 + 50) / 2 = 45.
INSTANTIATE_TEST_SUITE_P(
    Cases, Replacement,
    ::testing::Values(ReplaceCase{"3x1 between 10 and 21",
                                  Mode::dpm3x1Average,
                                  zk::ibpfMono8,
                                  3,
                                  1,
                                  {10, 99, 21},
                                  {{1, 0}},
                                  {},
                                  {10, 15, 21}},
                      ReplaceCase{"3x1 with the left neighbour listed",
                                  Mode::dpm3x1Average,
                                  zk::ibpfMono8,
                                  4,
                                  1,
                                  {10, 99, 99, 21},
                                  {{1, 0}, {2, 0}},
                                  {},
                                  {10, 10, 21, 21}},
                      ReplaceCase{"3x1 on Bayer data two columns away",
                                  Mode::dpm3x1Average,
                                  zk::ibpfMono8,
                                  5,
                                  1,
                                  {10, 50, 99, 60, 30},
                                  {{2, 0}},
                                  {{0, 1}},
                                  {10, 50, 20, 60, 30}},
                      ReplaceCase{"3x1 at column 0 and the last column",
                                  Mode::dpm3x1Average,
                                  zk::ibpfMono8,
                                  4,
                                  1,
                                  {99, 7, 8, 99},
                                  {{0, 0}, {3, 0}},
                                  {},
                                  {7, 7, 8, 8}},
                      ReplaceCase{"3x1 at column 0 with the right one listed",
                                  Mode::dpm3x1Average,
                                  zk::ibpfMono8,
                                  4,
                                  1,
                                  {99, 98, 5, 6},
                                  {{0, 0}, {1, 0}},
                                  {},
                                  {5, 5, 5, 6}},
                      ReplaceCase{"3x1 entry i + 2 past the list end",
                                  Mode::dpm3x1Average,
                                  zk::ibpfMono8,
                                  3,
                                  1,
                                  {99, 98, 5},
                                  {{0, 0}, {1, 0}},
                                  {},
                                  {5, 5, 5}},
                      ReplaceCase{"3x1 without a neighbour in its line",
                                  Mode::dpm3x1Average,
                                  zk::ibpfMono8,
                                  1,
                                  2,
                                  {99, 3},
                                  {{0, 0}},
                                  {},
                                  {99, 3}},
                      ReplaceCase{"3x3 median inside: (4 + 5) >> 1",
                                  Mode::dpm3x3Median,
                                  zk::ibpfMono8,
                                  3,
                                  3,
                                  {1, 2, 3, 4, 0, 5, 6, 7, 100},
                                  {{1, 1}},
                                  {},
                                  {1, 2, 3, 4, 4, 5, 6, 7, 100}},
                      ReplaceCase{"3x3 median in a corner of 9, 1, 5",
                                  Mode::dpm3x3Median,
                                  zk::ibpfMono8,
                                  2,
                                  2,
                                  {0, 9, 1, 5},
                                  {{0, 0}},
                                  {},
                                  {5, 9, 1, 5}},
                      ReplaceCase{"3x3 median on 16-bit colour data per sample",
                                  Mode::dpm3x3Median,
                                  zk::ibpfRGB161616Packed,
                                  3,
                                  1,
                                  {1000, 2000, 3000, 9, 9, 9, 3000, 4000, 5000},
                                  {{1, 0}},
                                  {},
                                  {1000, 2000, 3000, 2000, 3000, 4000, 3000, 4000, 5000}},
                      ReplaceCase{"pixels outside the image are not touched",
                                  Mode::dpm3x3Median,
                                  zk::ibpfMono8,
                                  2,
                                  2,
                                  {1, 2, 3, 4},
                                  {{4, 10}, {7, 10}, {5, 9}, {5, 12}},
                                  {{1, 5}, {2, 10}},
                                  {1, 2, 3, 4}},
                      ReplaceCase{"after a 3x3 filter the centre is the ring mean",
                                  Mode::dpmReplaceDefectivePixelAfter3x3Filter,
                                  zk::ibpfRGB888Packed,
                                  5,
                                  5,
                                  Rgb(kRing),
                                  {{2, 2}},
                                  {},
                                  Rgb({0,  6,  10, 8,  0,  //
                                       12, 9,  7,  12, 16, //
                                       30, 13, 25, 17, 40, //
                                       14, 8,  3,  11, 18, //
                                       0,  2,  20, 4,  0})},
                      ReplaceCase{"after a 3x3 filter at the left side: six pixels, the column beyond kept",
                                  Mode::dpmReplaceDefectivePixelAfter3x3Filter,
                                  zk::ibpfRGB888Packed,
                                  5,
                                  5,
                                  Rgb({30, 10, 0,  0, 0, //
                                       0,  0,  40, 0, 0, //
                                       99, 0,  90, 0, 0, //
                                       0,  0,  50, 0, 0, //
                                       60, 20, 0,  0, 0}),
                                  {{0, 2}},
                                  {},
                                  Rgb({30, 10, 0,  0, 0, //
                                       20, 25, 40, 0, 0, //
                                       60, 45, 90, 0, 0, //
                                       40, 35, 50, 0, 0, //
                                       60, 20, 0,  0, 0})}),
    [](const auto& info) { return std::to_string(info.index); });

// A width of 2 is enough to refuse the first image although its height would do. The grey image is
// large enough, so there it is the format that fails, and the samples must come back untouched.
TEST_F(DefectivePixels, After3x3FilterRefusesSmallAndGreyImages) {
    SetList({{1, 1}});
    auto owner = Filter(Mode::dpmReplaceDefectivePixelAfter3x3Filter);
    auto& filter = *owner;
    auto small = Image(zk::ibpfRGB888Packed, 2, 5, std::vector<int>(30, 7));
    log_.Start();
    EXPECT_EQ(Run(filter, small.get()), zk::iprFailed);
    EXPECT_NE(log_.Text().find("the minimum image size is 3x3. Here we got 2x5"), std::string::npos);
    auto grey = Image(zk::ibpfMono8, 5, 5, std::vector<int>(25, 7));
    log_.Start();
    EXPECT_EQ(Run(filter, grey.get()), zk::iprFailed);
    EXPECT_NE(log_.Text().find("Invalid input format(ibpfMono8) reached filter DefectivePixel in "
                               "'ReplaceDefectivePixelAfter3x3Filter' mode"),
              std::string::npos);
    EXPECT_EQ(Samples(*grey), std::vector<int>(25, 7));
    // A 3 x 3 image: the ring beyond the image is not read.
    auto three = Image(zk::ibpfRGB888Packed, 3, 3, std::vector<int>(27, 7));
    EXPECT_EQ(Run(filter, three.get()), zk::iprApplied);
}

// Only (1, 0) is a pair. Pixel 2 therefore counts as a good neighbour although its x is listed,
// and the result is (10 + 99) >> 1 = 54.
TEST_F(DefectivePixels, ListsOfUnequalLengthUseTheCommonPart) {
    xs_ = {1, 2};
    ys_ = {0};
    auto image = Image(zk::ibpfMono8, 4, 1, {10, 99, 99, 30});
    auto owner = Filter(Mode::dpm3x1Average);
    auto& filter = *owner;
    ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
    EXPECT_EQ(Samples(*image), (std::vector<int>{10, 54, 99, 30})) << "entry 1 has no y";
    // Adding must first settle the unequal lengths, otherwise the new x and y would land at
    // different indices.
    EXPECT_TRUE(filter.AddPixel(3, 0));
    EXPECT_EQ(xs_.size(), ys_.size()) << "pairs stay pairs";
}

// The answer follows the current mode and list on each call. Detection has to be active with an
// empty list, because it is what fills the list.
TEST_F(DefectivePixels, InactiveWhileTheListIsEmptyInReplacingModes) {
    auto owner = Filter(Mode::dpm3x3Median);
    auto& filter = *owner;
    EXPECT_FALSE(filter.IsActive());
    filter.mode = Mode::dpmCalibrateColdPixel;
    EXPECT_TRUE(filter.IsActive());
    SetList({{0, 0}});
    filter.mode = Mode::dpm3x3Median;
    EXPECT_TRUE(filter.IsActive());
}

// An independent 3x3 median of the in-image neighbours, entry by entry.
std::vector<int> ReferenceMedian(std::vector<int> image, int w, int h, const Pixels& list) {
    for (const auto& [x, y] : list) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            continue;
        std::vector<int> v;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((dx || dy) && x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
                    v.push_back(image[(y + dy) * w + x + dx]);
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        // An odd count has one middle value; an even count takes the mean of the two middle ones,
        // rounded down. For 1, 2, 3, 4, 5, 6, 7, 100 that is (4 + 5) / 2 = 4.
        image[y * w + x] = n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    return image;
}

// Clusters of adjacent listed pixels, where replaced pixels are each
// other's neighbours: any thread count gives the serial result.
TEST_F(DefectivePixels, ReplacementOnTheTeamEqualsTheSerialReference) {
    const int w = 64, h = 48;
    // The fixed seed gives the same image and clusters on each execution, so a failure can be
    // repeated.
    std::mt19937 random(31);
    std::vector<int> values(w * h);
    for (int& v : values)
        v = static_cast<int>(random() % 256);
    Pixels list;
    for (int c = 0; c < 60; ++c) {
        const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
        // Each cluster is 3 wide and 2 high, giving 360 entries in total. Clamping at the right
        // and lower border repeats coordinates, so the list may also contain duplicates.
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                list.emplace_back(std::min(x + dx, w - 1), std::min(y + dy, h - 1));
    }
    SetList(list);
    // The reference must walk the same order as the filter, so the sorted list is read back before
    // the expected image is computed.
    zk::SortPixelList(xs_, ys_);
    list = List();
    const std::vector<int> expected = ReferenceMedian(values, w, h, list);
    const int threads = omp_get_max_threads();
    for (int run = 0; run < 24; ++run) {
        // Cycles through team sizes from 1 up, to at least 4 even where OpenMP offers fewer by
        // default. The repeated runs give differences in timing a chance to show.
        omp_set_num_threads(1 + run % std::max(threads, 4));
        // Replacement works in place, so each run needs a fresh image.
        auto image = Image(zk::ibpfMono8, w, h, values);
        auto owner = Filter(Mode::dpm3x3Median);
        auto& filter = *owner;
        ASSERT_EQ(Run(filter, image.get()), zk::iprApplied);
        ASSERT_EQ(Samples(*image), expected) << "run " << run;
    }
    // The thread count is a setting that outlasts the test, so the earlier value is put back for
    // those that follow.
    omp_set_num_threads(threads);
}

} // namespace
