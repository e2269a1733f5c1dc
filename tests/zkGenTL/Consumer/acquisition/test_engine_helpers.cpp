// The helpers of the GenTL device function object: the wildcard match of
// product names, the clamp of percentages, the compared parameter block and
// the statistics file name made from a device serial.
#include "zkGenTL/Consumer/GenTLFunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Checks four helpers by calling them directly, without a camera, a producer or an open driver.
// The wildcard match and the file name run through tables of inputs and expected outputs, while
// the clamp and the parameter block are checked value by value.
TEST(GenTLFuncHelpers, WildcardPatterns) {
    const struct {
        const char* name;
        const char* pattern;
        int expected;
        const char* guards;
    } rows[] = {
        {"X1936C", "X1936C", 0, "an equal pattern matches"},
        {"X1936C", "X19*6C", 0, "a wildcard matches one character"},
        {"X1936C", "X19*", 0, "a trailing wildcard matches the rest"},
        {"X1936C", "X19", -1, "a shorter pattern without wildcard does not match"},
        {"X1936C", "", -1, "an empty pattern matches no product"},
        {"X1936C", "X1936C**", 0, "trailing wildcards of a longer pattern match nothing"},
        {"X1936C", "X1936CD", -1, "a longer pattern needs its characters in the name"},
        {"X1", "****", -1, "a longer pattern of wildcards only does not match a name"},
        {"X1936C", "Y1936C", -1, "a different character does not match"},
        {"", "X19*", -1, "an empty product name picks no row of a table"},
        {"", "", -1, "not even an empty pattern"},
    };
    // 0 means a match and -1 none, as in a string comparison, so a plain truth test on the return
    // value would read the wrong way round.
    for (const auto& row : rows)
        EXPECT_EQ(zk::MatchesWildcardPattern(row.name, row.pattern, '*'), row.expected) << row.guards;
}

TEST(GenTLFuncHelpers, ClampNeverPassesNaN) {
    EXPECT_EQ(zk::Clamp(150.0, 0.0, 100.0), 100.0);
    EXPECT_EQ(zk::Clamp(-1.0, 0.0, 100.0), 0.0);
    EXPECT_EQ(zk::Clamp(10.0, 0.0, 100.0), 10.0);
    // NaN fails every ordered comparison, so a clamp that only tests for too small and too large
    // would return it unchanged. The lower bound is expected instead.
    EXPECT_EQ(zk::Clamp(std::nan(""), 0.0, 100.0), 0.0) << "a missing-data share of 0/0";
}

TEST(GenTLFuncHelpers, SettingParametersResetValues) {
    zk::CGenTLFunc::CSettingParameters p;
    // Filled with a pattern first, so that a byte which Reset leaves out shows up instead of being
    // zero by chance.
    std::memset(p.bytes, 0x5A, sizeof p.bytes);
    p.Reset();
    double d = 0;
    std::memcpy(&d, p.bytes + 16, 8);
    EXPECT_EQ(d, -1000.0);
    int32_t i = 0;
    std::memcpy(&i, p.bytes + 24, 4);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(p.bytes[32], 0xFF) << "8 bytes all set after the zero word";
    EXPECT_EQ(p.bytes[56], 0xFF) << "16 bytes all set";
    EXPECT_EQ(p.bytes[72], 0) << "the entry table is cleared";
    EXPECT_EQ(p.bytes[672], 0xFF);
    // From 680 to the end each byte is checked; a leftover 0x5A would make two otherwise equal
    // blocks differ when compared as bytes.
    for (size_t k = 680; k < sizeof p.bytes; ++k)
        ASSERT_EQ(p.bytes[k], 0) << "byte " << k << " is defined by Reset";
}

TEST(GenTLFuncHelpers, StatisticsFileNameStaysInTheLogFolder) {
    // In "../../etc/passwd" each dot and slash of the serial becomes an underscore, six before
    // "etc". The dots of the fixed prefix and extension stay, so an empty serial gives
    // "statistics..txt".
    const struct {
        const char* serial;
        const char* expected;
    } rows[] = {
        {"TX000001", "statistics.TX000001.txt"},
        {"../../etc/passwd", "statistics.______etc_passwd.txt"},
        {"a/b\\c", "statistics.a_b_c.txt"},
        {"", "statistics..txt"},
    };
    for (const auto& row : rows) {
        const std::string name = zk::CGenTLFunc::MakeStatisticsFileName(row.serial);
        EXPECT_EQ(name, row.expected);
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

} // namespace
