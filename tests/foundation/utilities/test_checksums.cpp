#include "foundation/CCrc32.h"
#include "foundation/CPUFeatures.h"
#include "foundation/CSHA1.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <zlib.h>

namespace {

std::string Sha1Hex(zk::CSHA1& sha, const std::string& message) {
    sha.update(message.data(), static_cast<uint32_t>(message.size()));
    sha.final();
    return sha.getDigestHex();
}

TEST(CSHA1, PublishedVectors) {
    // FIPS 180-1, appendix A and B, and the empty message.
    struct Vector {
        std::string message;
        const char* digest;
    };
    const Vector vectors[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Vector& v : vectors) {
        zk::CSHA1 sha;
        EXPECT_EQ(Sha1Hex(sha, v.message), v.digest) << v.message.size() << " bytes";
    }
}

TEST(CSHA1, PiecesGiveTheDigestOfTheWhole) {
    std::string message(1000, '\0');
    std::mt19937 random(7);
    for (char& c : message)
        c = static_cast<char>(random());
    zk::CSHA1 whole;
    const std::string expected = Sha1Hex(whole, message);
    for (size_t piece : {1u, 55u, 56u, 63u, 64u, 65u, 127u}) {
        SCOPED_TRACE(piece);
        zk::CSHA1 sha;
        for (size_t pos = 0; pos < message.size(); pos += piece)
            sha.update(message.data() + pos, static_cast<uint32_t>(std::min(piece, message.size() - pos)));
        sha.final();
        EXPECT_EQ(sha.getDigestHex(), expected);
    }
}

TEST(CSHA1, ResetStartsAFreshMessage) {
    zk::CSHA1 reused;
    Sha1Hex(reused, "first message");
    reused.reset();
    zk::CSHA1 fresh;
    EXPECT_EQ(Sha1Hex(reused, "abc"), Sha1Hex(fresh, "abc"));
    unsigned char digest[20];
    EXPECT_TRUE(reused.getDigest(digest));
    EXPECT_EQ(digest[0], 0xa9);
    EXPECT_FALSE(reused.getDigest(nullptr));
}

TEST(CCrc32, AgreesWithZlib) {
    zk::CCrc32 crc32;
    std::mt19937 random(11);
    for (size_t size : {0u, 1u, 3u, 64u, 1000u, 65537u}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> data(size + 1); // never a null pointer, even for 0 bytes
        for (auto& b : data)
            b = static_cast<unsigned char>(random());
        uint32_t crc = 1;
        EXPECT_EQ(crc32.calculate(data.data(), static_cast<uint32_t>(size), crc), 0);
        EXPECT_EQ(crc, ::crc32(0L, data.data(), static_cast<uInt>(size)));
    }
    uint32_t crc = 0;
    EXPECT_EQ(crc32.calculate("123456789", 9, crc), 0);
    EXPECT_EQ(crc, 0xCBF43926u) << "the check value of CRC-32/ISO-HDLC";
}

TEST(CCrc32, NullDataIsRefused) {
    zk::CCrc32 crc32;
    uint32_t crc = 0;
    EXPECT_EQ(crc32.calculate(nullptr, 5, crc), 1);
    EXPECT_EQ(crc, 0xFFFFFFFFu);
}

TEST(CPUFeatures, Names) {
    EXPECT_EQ(zk::FormatCPUFeatures(0), "None");
    EXPECT_EQ(zk::FormatCPUFeatures(0x301), "MMX, AVX, AVX support by OS");
    EXPECT_EQ(zk::FormatCPUFeatures(0x200), "AVX support by OS");
    EXPECT_EQ(zk::FormatCPUFeatures(0x600), "AVX support by OS, AES");
    EXPECT_EQ(zk::FormatCPUFeatures(0x100000), "None") << "bits above 0x80000 are ignored";
    EXPECT_EQ(zk::FormatCPUFeatures(0x80000 | 0x1), "MMX, SHA");
}

TEST(CPUFeatures, LogReportsWhatTheProcessorHas) {
    uint64_t mask = 0;
    std::ostringstream text;
    ASSERT_TRUE(zk::LogCPUFeatures(&mask, &text));
    EXPECT_EQ(text.str(), "Detected CPU features = " + zk::FormatCPUFeatures(mask));
    EXPECT_TRUE(mask & zk::kCPUFeatureSSE2) << "every x86-64 processor has SSE2";
    EXPECT_FALSE(mask & zk::kCPUFeatureABR);
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_TRUE(mask & zk::kCPUFeatureAVX2);
    }
    EXPECT_TRUE(zk::LogCPUFeatures(nullptr, nullptr));
}

} // namespace
