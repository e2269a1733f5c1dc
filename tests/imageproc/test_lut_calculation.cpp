// The LUT tables computed from gamma settings and from value pairs, checked
// against the formulas evaluated here (within 1 where pow may differ), the
// bounds kept for settings left over from a wider mapping, and the import of
// a LUT's values from ".csv" files: result codes, log texts and the
// properties afterwards.
#include "AppTestSupport.h"

#include "driver/EDriver.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/LUTCalculation.h"
#include "propstore/PropClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;

// The upper 16 bits hold the input depth and the lower 16 the output depth. 0xC000A is 12 bits in
// and 10 bits out: 4096 entries with values up to 1023.
constexpr uint32_t k8To8 = 0x80008;
constexpr uint32_t k12To10 = 0xC000A;
constexpr uint32_t k16To16 = 0x100010;

// Cuts towards zero before comparing, so -0.5 gives 0 and 255.9 gives 255. A NaN would pass both
// comparisons and reach the cast, which has no defined result, so callers must not divide zero by
// zero.
int64_t Clamp(double v, int64_t maxOut) {
    const double t = std::trunc(v);
    return t < 0 ? 0 : t > double(maxOut) ? maxOut : int64_t(t);
}

// The exponent is passed ready made, so the caller decides between gamma and its inverse. The
// result may be negative: x = 84 of 255 with exponent 1 and alpha 0.5 gives (0.3294 * 1.5 - 0.5) *
// 255 = -1.5, cut to -1, and Clamp makes it 0.
double Gamma(double x, double maxIn, double maxOut, double e, double a) {
    return std::trunc((std::pow(x / maxIn, e) * (1 + a) - a) * maxOut);
}

// ---- gamma ------------------------------------------------------------------------------------------

TEST(LUTGamma, TablesFollowTheGammaCurve) {
    struct Row {
        uint32_t mapping;
        zk::LUTGammaSettings s;
        const char* fault;
    };
    const Row rows[] = {
        {k8To8, {1.0, 0.0, zk::lgmStandard, 0, false}, "gamma 1 is not the identity"},
        {k8To8, {1.0, 0.5, zk::lgmStandard, 0, false}, "alpha's negative values not clamped to 0"},
        {k8To8, {2.0, 0.0, zk::lgmStandard, 0, true}, "the inverter's exponent is not 1 / gamma"},
        {k8To8, {2.0, 0.0, zk::lgmStandard, 0, false}, "gamma 2 misses the square"},
        {k12To10, {0.45, 0.099, zk::lgmStandard, 0, false}, "the output depth is not that of the mapping"},
        {k16To16, {2.2, 0.0, zk::lgmStandard, 0, true}, "the 16-bit table is incomplete"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        std::vector<int32_t> table;
        zk::CalculateGammaLUT(table, row.mapping, row.s);
        // For an input depth of 8 this is 255 and the table needs 256 entries; for 16 it is 65535
        // and the table needs 65536.
        const double maxIn = double((1 << (row.mapping >> 16)) - 1);
        const int64_t maxOut = (int64_t{1} << (row.mapping & 0xFFFF)) - 1;
        ASSERT_EQ(table.size(), size_t(maxIn) + 1);
        // The inverter flag turns gamma 2 into the exponent 0.5, a square root, where the plain
        // setting squares.
        const double e = row.s.inverter ? 1 / row.s.gamma : row.s.gamma;
        for (size_t x = 0; x < table.size(); ++x) {
            const int64_t expected = Clamp(Gamma(double(x), maxIn, double(maxOut), e, row.s.alpha), maxOut);
            // A product that lands just below a whole number loses one when cut, so a difference
            // of 1 is allowed. ASSERT stops at the first bad entry instead of reporting up to
            // 65536 of them.
            ASSERT_LE(std::abs(table[x] - expected), 1) << "entry " << x;
        }
    }
    // The values named for gamma 2 at 64, exactly.
    std::vector<int32_t> table;
    // The exact values are far from a whole number and need no tolerance: sqrt(64 / 255) * 255 is
    // 127.75, cut to 127, and below (64 / 255)^2 * 255 is 16.06, cut to 16.
    zk::CalculateGammaLUT(table, k8To8, {2.0, 0.0, zk::lgmStandard, 0, true});
    EXPECT_EQ(table[64], 127);
    zk::CalculateGammaLUT(table, k8To8, {2.0, 0.0, zk::lgmStandard, 0, false});
    EXPECT_EQ(table[64], 16);
    zk::CalculateGammaLUT(table, k8To8, {1.0, 0.0, zk::lgmStandard, 0, false});
    for (size_t x = 0; x < table.size(); ++x)
        ASSERT_EQ(table[x], int32_t(x));
    // With alpha 0.5 the curve is 1.5 * x - 127.5, which is below zero up to entry 84 and reaches
    // 255 again at the last entry.
    zk::CalculateGammaLUT(table, k8To8, {1.0, 0.5, zk::lgmStandard, 0, false});
    EXPECT_EQ(table[84], 0);
    EXPECT_EQ(table[255], 255);
}

TEST(LUTGamma, LinearStartRunsStraightUpToTheThresholdAndStaysInsideTheTable) {
    struct Row {
        uint32_t mapping;
        int32_t threshold;
        // The threshold after it has been held inside the table: 1000 becomes 255, and -5 becomes
        // 0, which means no line at all.
        int64_t line; // entries below lie on the line
        const char* fault;
    };
    const Row rows[] = {
        {k8To8, 12, 12, "the line does not end at the threshold"},
        // Left over from 16To16: written beyond a 256-entry table before.
        {k8To8, 1000, 255, "a threshold beyond the table wrote past it"},
        {k8To8, 0, 0, "threshold 0 divided by zero"},
        {k8To8, -5, 0, "a negative threshold indexed before the table"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        std::vector<int32_t> table;
        zk::CalculateGammaLUT(table, row.mapping, {0.5, 0.0, zk::lgmLinearStart, row.threshold, false});
        ASSERT_EQ(table.size(), 256u);
        // For the threshold 12 the curve gives sqrt(12 / 255) * 255 = 55.3, cut to 55. The line
        // then rises by 55 / 12 per entry, so entry 6 is 27, where the curve itself would have 39.
        const double atThreshold = row.line > 0 ? Gamma(double(row.line), 255, 255, 0.5, 0) : 0;
        for (int64_t x = 0; x < 256; ++x) {
            // The division stands in the branch taken for x below the line's end, so with an end
            // of 0 it is never evaluated.
            const int64_t expected = x < row.line ? Clamp(double(x) * (atThreshold / double(row.line)), 255)
                                                  : Clamp(Gamma(double(x), 255, 255, 0.5, 0), 255);
            ASSERT_LE(std::abs(table[size_t(x)] - expected), 1) << "entry " << x;
        }
    }
}

TEST(LUTGamma, AnotherModeOnlyResizesAndBadDepthsAreRefused) {
    // Two values are present beforehand to show that a mode with no curve of its own keeps them
    // and fills the added entries with 0.
    std::vector<int32_t> table = {5, 6};
    zk::CalculateGammaLUT(table, k8To8, {1.0, 0.0, 7, 0, false});
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table[0], 5);
    EXPECT_EQ(table[1], 6);
    EXPECT_EQ(table[2], 0);
    // The first mapping asks for 17 input bits, the second for 0 output bits. Both must be refused
    // by an exception.
    EXPECT_THROW(zk::CalculateGammaLUT(table, 0x110008, {}), zk::EInternalError);
    EXPECT_THROW(zk::CalculateGammaLUT(table, 0x80000, {}), zk::EInternalError);
}

// ---- interpolation ------------------------------------------------------------------------------------

std::vector<int32_t> Interpolated(uint32_t mapping, int32_t mode, std::vector<int32_t> in,
                                  std::vector<int32_t> out, int64_t count = -1) {
    std::vector<int32_t> table;
    // A negative count means "as many as there are inputs". Passing it apart from the lists lets a
    // test claim more pairs than the lists hold.
    zk::CalculateInterpolatedLUT(table, mapping, mode, count < 0 ? int64_t(in.size()) : count, in, out);
    return table;
}

std::vector<int32_t> Identity(int size) {
    std::vector<int32_t> v(static_cast<size_t>(size));
    for (int x = 0; x < size; ++x)
        v[size_t(x)] = x;
    return v;
}

TEST(LUTInterpolation, ThresholdAndLinearCurvesThroughThePairs) {
    // The default pairs invert.
    std::vector<int32_t> inverted(256);
    for (int x = 0; x < 256; ++x)
        inverted[size_t(x)] = 255 - x;
    EXPECT_EQ(Interpolated(k8To8, zk::liLinear, {0, 255}, {255, 0}), inverted);

    // Steps up to each next input, then the identity from the last input on.
    std::vector<int32_t> steps(256);
    // Each entry takes the output of the last input at or below it, so 50 gives 10 and 150 gives
    // 200. From the last input on the identity applies, so the third output, 50, appears nowhere
    // and entry 200 is 200.
    for (int x = 0; x < 256; ++x)
        steps[size_t(x)] = x < 100 ? 10 : x < 200 ? 200 : x;
    EXPECT_EQ(Interpolated(k8To8, zk::liThreshold, {0, 100, 200}, {10, 200, 50}), steps);

    // A line from (10, 0) to (100, 255) with the identity around it.
    const std::vector<int32_t> line = Interpolated(k8To8, zk::liLinear, {10, 100}, {0, 255});
    // The line through both pairs has slope 2.833 and offset -28.33, so entry 55 is 127.5, cut to
    // 127.
    const double slope = 255.0 / 90.0, offset = 255.0 - 100.0 * slope;
    for (int x = 0; x < 256; ++x) {
        const int64_t expected = x < 10 || x > 100 ? x : Clamp(x * slope + offset, 255);
        // Entries outside the pairs are copied and must match exactly. Those on the line come from
        // floating point and may differ by 1.
        ASSERT_LE(std::abs(line[size_t(x)] - expected), x >= 10 && x <= 100 ? 1 : 0) << "entry " << x;
    }
    EXPECT_EQ(line[100], 255);

    // Identity scaled to the output depth outside the pairs.
    const std::vector<int32_t> scaled = Interpolated(k12To10, zk::liLinear, {1000, 2000}, {0, 0});
    EXPECT_EQ(scaled[999], int32_t(999.0 * 1023.0 / 4095.0));
    EXPECT_EQ(scaled[4095], 1023);
    EXPECT_EQ(scaled[1500], 0);
}

TEST(LUTInterpolation, PairsFromASettingStayInsideTheTable) {
    struct Row {
        int32_t mode;
        std::vector<int32_t> in, out;
        // Handed on as it stands, independent of the length of the lists, as one row claims 5
        // pairs with only 2 present.
        int64_t count;
        std::vector<int32_t> expected; // empty: only bounds are checked
        const char* fault;
    };
    // Inputs outside the table are expected to be moved to its ends. The pair (4095, 255) counts
    // as (255, 255), which makes the line the identity, and (-20, 0) counts as (0, 0); a line
    // really starting at -20 would have 18 at entry 0.
    const Row rows[] = {
        {zk::liLinear,
         {0, 4095},
         {0, 255},
         2,
         Identity(256),
         "an input beyond the table was written past it"},
        {zk::liThreshold, {0, 4095}, {7, 255}, 2, {}, "threshold steps ran past the table"},
        {zk::liLinear, {0, 255}, {0, 255}, 5, Identity(256), "a count above the lists read past them"},
        {zk::liLinear, {-20, 255}, {0, 255}, 2, Identity(256), "a negative input indexed before the table"},
        {zk::liLinear, {0, 50, 50, 255}, {0, 100, 200, 255}, 4, {}, "a zero-width segment gave NaN"},
        {zk::liLinear, {0, 255}, {-100, 900}, 2, {}, "results outside the output range not clamped"},
        {5, {0, 255}, {255, 0}, 2, Identity(256), "an unknown mode wrote pairs"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        const std::vector<int32_t> table = Interpolated(k8To8, row.mode, row.in, row.out, row.count);
        ASSERT_EQ(table.size(), 256u);
        if (!row.expected.empty()) {
            EXPECT_EQ(table, row.expected);
        }
        // Checked for every row, including those without an expected table, where the exact values
        // are left open.
        for (int32_t v : table)
            ASSERT_TRUE(v >= 0 && v <= 255) << v;
    }
    // The last pair's own value at a zero-width end.
    EXPECT_EQ(Interpolated(k8To8, zk::liLinear, {0, 255, 255}, {0, 10, 20})[255], 20);
}

TEST(LUTInterpolation, TheCubicCurvePassesThroughThePairsInsideTheOutputRange) {
    const std::vector<int32_t> inverted = Interpolated(k8To8, zk::liCubic, {0, 255}, {255, 0});
    EXPECT_EQ(inverted[0], 255);
    EXPECT_EQ(inverted[255], 0) << "the last input did not take its output value";
    // The curve from 255 down to 0 must not turn upwards anywhere. Equal neighbours are allowed,
    // since rounding to whole numbers can produce them.
    for (size_t x = 1; x < 256; ++x)
        ASSERT_LE(inverted[x], inverted[x - 1]) << "entry " << x;

    // A peak overshoots between the pairs: the table stays in range.
    const std::vector<int32_t> peak = Interpolated(k8To8, zk::liCubic, {0, 10, 20, 200}, {0, 255, 255, 0});
    EXPECT_EQ(peak[10], 255);
    EXPECT_EQ(peak[20], 255);
    EXPECT_EQ(peak[200], 0);
    for (int32_t v : peak)
        ASSERT_TRUE(v >= 0 && v <= 255) << v;
    // Above the last input: the identity.
    EXPECT_EQ(peak[201], 201);

    // Inputs out of order cannot be interpolated.
    std::vector<int32_t> table;
    // The inputs fall from 200 to 100. The cubic form needs rising inputs and must throw here.
    EXPECT_THROW(zk::CalculateInterpolatedLUT(table, k8To8, zk::liCubic, 3, {0, 200, 100}, {0, 1, 2}),
                 zk::Ezk);
}

// ---- import
// -------------------------------------------------------------------------------------------------

// A LUT's properties as the LUT step publishes them, for an 8To8 mapping.
class LUTImport : public ::testing::Test {
protected:
    // Builds the state each import starts from: two pairs that invert, and direct values that are
    // all 3, so an import of other numbers cannot be mistaken for no change. The list is named
    // after the running test.
    LUTImport() {
        list_ =
            prop::CreateList(prop::kRoot, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        zk::CreateProperty(list_, count_, "ValueCount", ZKPROP_KIND_INT32, 7, 1, "", 0xFFFF);
        // The limits are part of the test: a file with more than 256 pairs has to be cut to the
        // maximum written here.
        zk::WriteIntProperty(count_, 2, ZKPROP_INDEX_MIN);
        zk::WriteIntProperty(count_, 256, ZKPROP_INDEX_MAX);
        zk::WriteIntProperty(count_, 2);
        // Both lists are built alike. CreateProperty stores the new handle through the reference,
        // so the loop runs over the addresses of the members.
        for (uint32_t* h : {&in_, &out_}) {
            zk::CreateProperty(list_, *h, h == &in_ ? "InputValues" : "OutputValues", ZKPROP_KIND_INT32, 7, 2,
                               "", 0xFFFF);
            zk::WriteIntProperty(*h, 0, ZKPROP_INDEX_MIN);
            // The store refuses a value above this limit, which the row with 300 among its outputs
            // relies on.
            zk::WriteIntProperty(*h, 255, ZKPROP_INDEX_MAX);
        }
        zk::CPropertyAccess::WriteIntVector(in_, {0, 255});
        zk::CPropertyAccess::WriteIntVector(out_, {255, 0});
        zk::CreateProperty(list_, direct_, "DirectValues", ZKPROP_KIND_INT32, 7, 256, "", 0xFFFF);
        zk::CPropertyAccess::WriteIntVector(direct_, std::vector<int32_t>(256, 3));
    }
    // Removes the list with everything below it, so no test leaves properties under the root for
    // the next.
    ~LUTImport() override { zk::RemoveComponentIfValid(list_); }

    // Fills in all the LUT's handles whatever the mode, so a wrong write to the properties of
    // another mode would show up in the checks. The mode's text matters too: the refusal in Gamma
    // mode quotes it.
    zk::LUTFileImport Target(int32_t mode, const std::string& name) {
        zk::LUTFileImport t;
        t.mode = mode;
        t.modeText = mode == 0 ? "Interpolated" : mode == 1 ? "Gamma" : "Direct";
        t.fileName = name;
        t.valueCount = count_;
        t.inputValues = in_;
        t.outputValues = out_;
        t.directValues = direct_;
        return t;
    }
    std::vector<int32_t> Values(uint32_t h) {
        std::vector<int32_t> v;
        zk::CPropertyAccess::ReadIntVector(h, v);
        return v;
    }

    std::string dir_ = zktest::MakeTempDirectory("lutimport");
    uint32_t list_ = 0;
    uint32_t count_ = zk::kInvalidHandle, in_ = zk::kInvalidHandle, out_ = zk::kInvalidHandle,
             direct_ = zk::kInvalidHandle;
};

// Both ends are included, so Lines(0, 255) gives 256 lines, exactly one for each entry of an 8-bit
// table. The line end can be chosen for the CRLF case.
std::string Lines(int from, int to, const char* end = "\n") {
    std::string text;
    for (int v = from; v <= to; ++v)
        text += std::to_string(v) + end;
    return text;
}

TEST_F(LUTImport, FilesAreImportedWhollyOrNotAtAll) {
    struct Row {
        int32_t mode;
        std::string name; // below the test's folder; "" for no name
        std::string contents;
        bool create;
        int32_t code;
        std::string log;                      // a part of the log, "" for none
        // An empty vector stands for "as before the import", so a row for a failed import leaves
        // all three empty.
        std::vector<int32_t> in, out, direct; // afterwards; empty: unchanged
        const char* fault;
    };
    const std::vector<int32_t> unchangedIn{0, 255}, unchangedOut{255, 0};
    std::vector<int32_t> extra(256);
    for (int v = 0; v < 256; ++v)
        extra[size_t(v)] = v;
    std::vector<int32_t> pairsIn, pairsOut;
    std::string pairs;
    // Writes 300 pairs where 256 are allowed. The remainder keeps each value within 0 to 255, so
    // the surplus lines are valid in themselves (v = 256 gives "0;255") and only their number is
    // too large. The expected lists stop at 256.
    for (int v = 0; v < 300; ++v) {
        pairs += std::to_string(v % 256) + ";" + std::to_string(255 - v % 256) + "\n";
        if (v < 256) {
            pairsIn.push_back(v);
            pairsOut.push_back(255 - v);
        }
    }
    // The row "pairs.csv" shows the parsing rules together: the empty line and ";;" are skipped,
    // blanks and repeated separators around 200 and 100 are dropped, and the third number, 7, is
    // ignored, leaving (10, 20) and (200, 100).
    const std::vector<Row> rows = {
        {2, "identity.csv", Lines(0, 255), true, 0, "", {}, {}, extra, "a direct file not imported"},
        {2, "crlf.csv", Lines(0, 255, "\r\n"), true, 0, "", {}, {}, extra, "CRLF line ends refused"},
        {2, "long.csv", Lines(0, 299), true, 0, "", {}, {}, extra, "lines beyond the LUT taken"},
        {0,
         "pairs.csv",
         "10,20\n\n;;\n 200 ;; 100 ; 7\n",
         true,
         0,
         "",
         {10, 200},
         {20, 100},
         {},
         "empty lines, blanks or separator runs not skipped"},
        {0, "many.csv", pairs, true, 0, "", pairsIn, pairsOut, {}, "one pair more than ValueCount's maximum"},
        {0,
         "UPPER.CSV",
         "1,2\n3,4\n",
         true,
         0,
         "",
         {1, 3},
         {2, 4},
         {},
         "the extension compared with its case"},
        {0,
         "short.csv",
         "1,2\n5;\n7,8\n",
         true,
         -2035,
         "ERROR while importing LUT file: Strange line in file detected: 5;(not enough data)",
         {},
         {},
         {},
         "a short line wrote the lines before it"},
        {0,
         "text.csv",
         "1,2\nx,8\n",
         true,
         -2035,
         "Strange line in file detected: x,8(not a number)",
         {},
         {},
         {},
         "a value that is no number imported"},
        {0, "empty.csv", "", true, -2035, "holds no values", {}, {}, {}, "an empty file emptied the LUT"},
        {0,
         "range.csv",
         "0,0\n255,300\n",
         true,
         -2101,
         "",
         {},
         {},
         {},
         "a value the store refuses left the count and inputs written"},
        {0,
         "values.txt",
         "1,2\n3,4\n",
         true,
         -2112,
         "zk::CImageProcFuncLUT::FileImport: ERROR! Invalid file type. Supported file extensions: .csv.",
         {},
         {},
         {},
         "another extension imported"},
        {0,
         "",
         "",
         false,
         -2112,
         "zk::CImageProcFuncLUT::FileImport: ERROR! Not input file name specified.",
         {},
         {},
         {},
         "an empty name not refused"},
        {0,
         "missing.csv",
         "",
         false,
         -2129,
         "ERROR! Failed to open file ",
         {},
         {},
         {},
         "a missing file not refused"},
        {1,
         "identity.csv",
         Lines(0, 255),
         true,
         -2136,
         "zk::CImageProcFuncLUT::FileImport: ERROR! LUT mode Gamma does not support file imports.",
         {},
         {},
         {},
         "an import in Gamma mode"},
        {0,
         "inject.csv",
         "1\"/><Fake t=\"\n",
         true,
         -2035,
         "1&quot;/&gt;&lt;Fake t=&quot;(not enough data)",
         {},
         {},
         {},
         "the line logged unescaped"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // Every row starts from the fixture's values.
        zk::WriteIntProperty(count_, 2);
        // An earlier row may have grown these lists to 256 entries. They are cut back to 2 before
        // the values are written, so no old entries remain behind the new ones.
        zk::CPropertyAccess::SetValueCount(in_, 2);
        zk::CPropertyAccess::SetValueCount(out_, 2);
        zk::CPropertyAccess::WriteIntVector(in_, unchangedIn);
        zk::CPropertyAccess::WriteIntVector(out_, unchangedOut);
        zk::CPropertyAccess::WriteIntVector(direct_, std::vector<int32_t>(256, 3));
        // An empty name must stay an empty path. With the folder put in front it would name the
        // folder, and the row would test another refusal.
        const std::string path = row.name.empty() ? "" : dir_ + "/" + row.name;
        if (row.create)
            zktest::WriteFile(path, row.contents);
        // Created anew for each row, so the text read after the import holds nothing from the rows
        // before.
        drivertest::LogCapture log;
        log.Start();
        const int32_t code = zk::ImportLUTFile(log.writer(), Target(row.mode, path));
        const std::string text = log.Text();
        // The row with the value refused by the store asks for any negative code, while all the
        // others must match exactly.
        if (row.code == -2101) {
            EXPECT_LT(code, 0);
        } else {
            EXPECT_EQ(code, row.code);
        }
        if (!row.log.empty()) {
            EXPECT_NE(text.find(row.log), std::string::npos) << text;
        }
        // A successful import must be silent, so even a warning in the log fails the row.
        if (row.code == 0) {
            EXPECT_EQ(text, "");
        }
        // Checked on every row, though one file contains the element. Its line must appear with
        // quotes and angle brackets escaped, or the text of a file could add elements to the log.
        EXPECT_EQ(text.find("<Fake"), std::string::npos) << "a forged log element";
        // The count is checked against this list, since ValueCount and the number of inputs must
        // change together: after "many.csv" both are 256, after a failed or direct import both are
        // 2.
        const std::vector<int32_t> in = row.in.empty() ? unchangedIn : row.in;
        EXPECT_EQ(zk::ReadIntProperty(count_), int32_t(in.size()));
        EXPECT_EQ(Values(in_), in);
        EXPECT_EQ(Values(out_), row.out.empty() ? unchangedOut : row.out);
        EXPECT_EQ(Values(direct_), row.direct.empty() ? std::vector<int32_t>(256, 3) : row.direct);
    }
}

} // namespace
