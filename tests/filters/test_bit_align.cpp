// The bit packer: the packed words of small fixtures, where unpacking stops,
// and round trips over every width and a range of counts.
#include "filters/BitAlign.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(BitAlign, PackedWordsOfSmallFixtures) {
    zk::CBitAlign align;
    std::vector<uint32_t> words;
    // The three values take 36 bits and so need two words. The third starts at bit 24: its low 8
    // bits fill the first word, its upper 4 bits open the second.
    align.Pack({1, 2, 3}, 12, words);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], 1u | 2u << 12 | 3u << 24);
    EXPECT_EQ(words[1], 0u) << "the high 4 bits of 3";

    words.clear();
    // Values fill a word from its low end: 0x123 shifted by 12 over 0xABC gives 0x123ABC, the low
    // 0xFF of 0xFFF becomes the top byte, and the remaining 0xF opens the next word.
    align.Pack({0xABC, 0x123, 0xFFF}, 12, words);
    EXPECT_EQ(words, (std::vector<uint32_t>{0xFF123ABCu, 0x0000000Fu}));

    words = {0xDEADBEEF};
    align.Pack({}, 12, words);
    EXPECT_EQ(words, (std::vector<uint32_t>{0xDEADBEEF, 0u})) << "appends; no values give one word 0";

    words.clear();
    align.Pack({0x1F}, 4, words);
    EXPECT_EQ(words, (std::vector<uint32_t>{0xFu})) << "bits above the width are dropped, not spilled";
}

TEST(BitAlign, UnpackStopsWhenTheWordsRunOut) {
    zk::CBitAlign align;
    const std::vector<uint32_t> values = {1, 2, 3, 4, 5, 6, 7, 4095};
    std::vector<uint32_t> words;
    align.Pack(values, 12, words);
    ASSERT_EQ(words.size(), 4u) << "96 bits and a trailing word";
    EXPECT_EQ(words[3], 0u);
    std::vector<uint32_t> out;
    align.Unpack(words, out, 12, 8);
    EXPECT_EQ(out, values);
    out.clear();
    // The eighth value takes bits 84 to 95, the very end of the third word, so Unpack needs the
    // trailing word that Pack adds to return it.
    align.Unpack(std::vector<uint32_t>(words.begin(), words.begin() + 3), out, 12, 8);
    EXPECT_EQ(out, std::vector<uint32_t>(values.begin(), values.begin() + 7))
        << "a value ending exactly at the last word is not produced";
    out.clear();
    align.Unpack(words, out, 12, 3);
    EXPECT_EQ(out, (std::vector<uint32_t>{1, 2, 3}));
    out.clear();
    // Four words hold 128 bits: ten values take 120 and an eleventh would need 132.
    align.Unpack(words, out, 12, 100);
    EXPECT_EQ(out.size(), 10u) << "a larger count returns what the words hold (8 values and 2 zero values)";
    out.clear();
    align.Unpack(words, out, 12, 0);
    EXPECT_TRUE(out.empty());
    align.Unpack({}, out, 12, 5);
    EXPECT_TRUE(out.empty());
}

TEST(BitAlign, RoundTripsEveryWidthAndCount) {
    // Width 32 is left out because the mask below would shift a 32-bit 1 by 32, which C++ leaves
    // undefined.
    for (uint32_t bits = 1; bits <= 31; ++bits) {
        for (uint32_t count = 0; count <= 65; ++count) {
            std::vector<uint32_t> values;
            uint32_t seed = bits * 977u + count * 131u + 7u;
            for (uint32_t i = 0; i < count; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Alternate extremes and pseudo-random values of the width.
                const uint32_t mask = (uint32_t(1) << bits) - 1;
                values.push_back(i % 3 == 0 ? mask : (i % 3 == 1 ? 0 : (seed >> 3) & mask));
            }
            zk::CBitAlign align;
            std::vector<uint32_t> words;
            align.Pack(values, bits, words);
            // The division truncates and the 1 is the trailing word: 65 values of 31 bits are 2015
            // bits, which gives 62 + 1 = 63 words.
            ASSERT_EQ(words.size(), count * bits / 32 + 1) << bits << " bits, " << count << " values";
            std::vector<uint32_t> out;
            align.Unpack(words, out, bits, count);
            ASSERT_EQ(out, values) << bits << " bits, " << count << " values";
        }
    }
}

} // namespace
