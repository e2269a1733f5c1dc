/*
 * Checks the text helpers of namespace zk, and the resizable ByteBuffer, by feeding them literal
 * input and comparing exact results. Three of the tests walk tables whose rows pair an input with
 * its expected value; the guards text of a row goes to SCOPED_TRACE, so a failure names the rule
 * that broke. Helpers that fill a caller's vector, integer or string are handed a variable that
 * already holds something, which shows whether old content is cleared, overwritten or left alone.
 */
#include "foundation/ByteBuffer.h"
#include "foundation/StringUtilities.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The result is compared for equality, so CompareNoCase has to return exactly -1, 0 or 1 and not
// just a value of the right sign.
struct CompareCase {
    const char* a;
    const char* b;
    int expected;
    const char* guards;
};

// In the 0xE9 row the signed value is -23 and 'A' is lowered to 97, hence -1; compared as unsigned
// bytes, 233 against 97, the answer would flip to 1.
const CompareCase kCompareCases[] = {
    {"Producer.CTI", "producer.cti", 0, "case must not matter"},
    {"abc", "abd", -1, "first difference decides"},
    {"abd", "ABC", 1, "lowering happens before comparing"},
    {"ab", "abc", -1, "a prefix is smaller"},
    {"abc", "ab", 1, "the longer text is larger"},
    {"", "", 0, "empty texts are equal"},
    {"a\xE9", "a\x41", -1, "bytes compare as signed values, 0xE9 below 'a'"},
    {"[", "a", -1, "only A-Z are lowered ('[' lies between 'Z' and 'a')"},
};

TEST(StringUtilities, CompareNoCase) {
    for (const CompareCase& c : kCompareCases) {
        SCOPED_TRACE(c.guards);
        EXPECT_EQ(zk::CompareNoCase(c.a, c.b), c.expected);
    }
}

TEST(StringUtilities, EndsWithIgnoresCase) {
    EXPECT_TRUE(zk::EndsWith("zkSimProducer.CTI", ".cti"));
    EXPECT_FALSE(zk::EndsWith("ti", ".cti")) << "shorter than the suffix";
    EXPECT_FALSE(zk::EndsWith("file.ctx", ".cti"));
    EXPECT_TRUE(zk::EndsWith("x", ""));
}

TEST(StringUtilities, MakeLowerCaseTouchesOnlyAsciiLetters) {
    // Byte 0xC4 lies outside ASCII and has to come through unchanged, whatever the locale says
    // about it.
    EXPECT_EQ(zk::MakeLowerCase("MoNo8 \xC4[Z]"), "mono8 \xC4[z]");
}

TEST(StringUtilities, TrimLeft) {
    std::string s = "  x";
    // The return value is the number of characters removed from the front; the string itself is
    // edited in place.
    EXPECT_EQ(zk::TrimLeft(s, " "), 2u);
    EXPECT_EQ(s, "x");
    s = "x  ";
    EXPECT_EQ(zk::TrimLeft(s, " "), 0u);
    EXPECT_EQ(s, "x  ");
    s = " \t ";
    EXPECT_EQ(zk::TrimLeft(s, " \t"), 3u) << "a text of set characters only becomes empty";
    EXPECT_EQ(s, "");
    s = "abc";
    // An empty set matches no character, so nothing is removed.
    EXPECT_EQ(zk::TrimLeft(s, ""), 0u);
}

TEST(StringUtilities, TokenizeSkipsRunsOfSeparators) {
    std::vector<std::string> tokens{"stale"};
    EXPECT_EQ(zk::Tokenize(";;a;;b;", ";", tokens), 2u);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));
    // The separator argument is a set of single characters, not one long separator: here ':' and
    // ';' both split.
    EXPECT_EQ(zk::Tokenize("/opt/a:/opt/b;/opt/c", ":;", tokens), 3u);
    EXPECT_EQ(tokens.back(), "/opt/c");
    EXPECT_EQ(zk::Tokenize(";;;", ";", tokens), 0u);
    EXPECT_TRUE(tokens.empty()) << "the vector is cleared first";
}

struct VersionCase {
    const char* text;
    uint32_t expected;
    const char* guards;
};

// Parts are pushed in from the low end, one byte each: 1.2.3 becomes ((1 << 8 | 2) << 8) | 3 =
// 0x010203. A lone 7 therefore stays 7 and does not move to the top byte.
const VersionCase kVersionCases[] = {
    {"1.2.3", 0x010203, "three parts: the last in the lowest byte"},
    {"1.2.3.4", 0x01020304, "four parts"},
    {"V2.300.1", 0x02FF01, "reading starts at the first digit; parts clamp to 255"},
    {"no digits", 0, "no digits"},
    {"1.2.3.4.5", 0x01020304, "parts beyond the fourth are ignored"},
    {"7", 7, "a single part"},
    {"1.-5.2", 0x010002, "a negative part clamps to 0"},
    {"1.99999999999999999999999.2", 0x01FF02, "a huge part clamps instead of overflowing"},
};

TEST(StringUtilities, VersionStringToNumber) {
    for (const VersionCase& c : kVersionCases) {
        SCOPED_TRACE(c.guards);
        EXPECT_EQ(zk::VersionStringToNumber(c.text), c.expected);
    }
}

// The widths are bit counts, handed out from bit 31 downwards, one for each part of the text.
struct BitFieldCase {
    const char* text;
    std::vector<unsigned> widths;
    uint32_t expected;
    const char* guards;
};

TEST(StringUtilities, ParseBitFieldVersion) {
    // For "1.-1" with widths 4 and 4, the 1 fills bits 31 to 28 and the -1 becomes the field's
    // largest value, 15, in bits 27 to 24: 0x1F000000. VersionStringToNumber differs here, as it
    // turns a negative part into 0.
    const BitFieldCase cases[] = {
        {"1.2", {8, 8}, 0x01020000, "fields fill from the top"},
        {"300.1", {8, 24}, 0xFF000001, "a part clamps to its field"},
        {"1.2.3", {16}, 0x00010000, "more parts than widths"},
        {"4", {8, 8}, 0x04000000, "fewer parts than widths"},
        {"1.-1", {4, 4}, 0x1F000000, "a negative part counts as too large"},
        {"5000000000", {32}, 0xFFFFFFFF, "a 32-bit field"},
        {"abc", {8}, 0, "no digits"},
    };
    for (const BitFieldCase& c : cases) {
        SCOPED_TRACE(c.guards);
        // The non-zero start value shows that the whole result is written, even for a text without
        // digits, where 0 must come out.
        uint32_t value = 0xDEADBEEF;
        zk::ParseBitFieldVersion(value, c.text, c.widths);
        EXPECT_EQ(value, c.expected);
    }
}

TEST(StringUtilities, ObjectNamesFromPaths) {
    EXPECT_EQ(zk::GetObjectNameSuffix(), "394083EC-9479-4C37-A163-7F78AB0796AD");
    // Both kinds of slash turn into '#', the colon and the dot stay, and the suffix follows
    // without a separator.
    EXPECT_EQ(zk::MakeObjectNameFromPath("C:\\data/cam.xml"),
              "C:#data#cam.xml394083EC-9479-4C37-A163-7F78AB0796AD");
}

TEST(StringUtilities, GetEnvironmentString) {
    std::string value = "untouched";
    {
        // A variable that is set but empty counts as not found, and the output string is left as
        // it was.
        zktest::ScopedEnv empty("ZK_TEST_VARIABLE", "");
        EXPECT_FALSE(zk::GetEnvironmentString("ZK_TEST_VARIABLE", &value));
        EXPECT_EQ(value, "untouched");
    }
    EXPECT_FALSE(zk::GetEnvironmentString("ZK_TEST_VARIABLE", &value)) << "unset";
    zktest::ScopedEnv set("ZK_TEST_VARIABLE", "a b");
    EXPECT_TRUE(zk::GetEnvironmentString("ZK_TEST_VARIABLE"));
    EXPECT_TRUE(zk::GetEnvironmentString("ZK_TEST_VARIABLE", &value));
    EXPECT_EQ(value, "a b");
}

TEST(StringUtilities, ByteBufferResizes) {
    zk::ByteBuffer buffer;
    EXPECT_EQ(buffer.data(), nullptr);
    buffer.resize(16);
    ASSERT_NE(buffer.data(), nullptr);
    // Writes the last of the 16 bytes, so a buffer that came out too short can show up under a
    // memory checker.
    buffer.data()[15] = 1;
    buffer.resize(0);
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0u);
}

} // namespace
