// What the filters use of the driver core besides layouts: the binary-data
// entries and the packed 12-bit pixel readers; and that the driver library
// links no OpenCV.
#include "AppTestSupport.h"

#include "driver/Mono12Packed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace drivertest;

TEST(DriverBinaryData, EntriesKeepTheirBytesNulsIncluded) {
    TestDevice device;
    TestDriver driver(device);
    for (uint16_t entry : {0, 1, 2})
        EXPECT_EQ(driver.GetBinaryDataSize(entry), 0u) << "entry " << entry << " starts empty";
    // Zero bytes stand in the middle and at the end, so handling the data as a C string would
    // shorten it.
    const std::vector<unsigned char> flat = {'D', 'A', 'E', 'D', 0, 0, 1, 0, 255, 0};
    const std::vector<unsigned char> dark(300, 0);
    EXPECT_EQ(driver.SaveBinaryData(1, flat.data(), flat.size()), 0);
    EXPECT_EQ(driver.SaveBinaryData(2, dark.data(), dark.size()), 0);
    EXPECT_EQ(driver.GetBinaryDataSize(0), 0u);
    ASSERT_EQ(driver.GetBinaryDataSize(1), flat.size());
    ASSERT_EQ(driver.GetBinaryDataSize(2), dark.size());
    // The fill value 0xEE does not occur in the stored data, so a byte that the load left out
    // would show in the comparison.
    std::vector<unsigned char> back(flat.size(), 0xEE);
    driver.LoadBinaryData(1, back.data(), back.size());
    EXPECT_EQ(back, flat);
    std::vector<unsigned char> small(4);
    EXPECT_THROW(driver.LoadBinaryData(2, small.data(), small.size()), zk::Ezk)
        << "a destination smaller than the data is refused, not overrun";
    EXPECT_THROW(driver.GetBinaryDataSize(7), zk::Ezk) << "an entry that does not exist";
    // Saving zero bytes empties an entry that held data; the null pointer goes with size 0.
    EXPECT_EQ(driver.SaveBinaryData(1, nullptr, 0), 0);
    EXPECT_EQ(driver.GetBinaryDataSize(1), 0u);
}

// Packs pixels in the byte layouts the formats describe.
std::vector<unsigned char> PackV1(const std::vector<int>& p) {
    // Two pixels share three bytes. Seven pixels give (21 + 1) / 2 + 1 = 12 bytes, and the loop's
    // last write, for i = 6, goes to index 11.
    std::vector<unsigned char> out((3 * p.size() + 1) / 2 + 1, 0);
    for (size_t i = 0; i + 1 < p.size() || i < p.size(); i += 2) {
        const int a = p[i], b = i + 1 < p.size() ? p[i + 1] : 0;
        // V1 puts the low byte of the first pixel first: 0x123 and 0xABC become 0x23, 0xC1, 0xAB.
        out[3 * i / 2] = a & 0xFF;
        out[3 * i / 2 + 1] = ((a >> 8) & 0x0F) | ((b & 0x0F) << 4);
        out[3 * i / 2 + 2] = (b >> 4) & 0xFF;
    }
    return out;
}
std::vector<unsigned char> PackV2(const std::vector<int>& p) {
    std::vector<unsigned char> out((3 * p.size() + 1) / 2 + 1, 0);
    for (size_t i = 0; i < p.size(); i += 2) {
        const int a = p[i], b = i + 1 < p.size() ? p[i + 1] : 0;
        // V2 puts the high byte first and the low nibbles of both pixels in the middle: 0x123 and
        // 0xABC become 0x12, 0xC3, 0xAB.
        out[3 * i / 2] = (a >> 4) & 0xFF;
        out[3 * i / 2 + 1] = (a & 0x0F) | ((b & 0x0F) << 4);
        out[3 * i / 2 + 2] = (b >> 4) & 0xFF;
    }
    return out;
}

TEST(Mono12Packed, ReadersReturnEveryPixelOfBothLayouts) {
    // The odd count leaves the last pixel without a partner, and values with three different
    // nibbles expose swapped ones.
    const std::vector<int> pixels = {0x000, 0xFFF, 0x123, 0xABC, 0x801, 0x07F, 0xF00};
    const auto v1 = PackV1(pixels), v2 = PackV2(pixels);
    for (size_t n = 0; n < pixels.size(); ++n) {
        EXPECT_EQ(zk::ReadMono12Packed_V1Pixel(v1.data(), static_cast<int64_t>(n)), pixels[n])
            << "V1 pixel " << n;
        EXPECT_EQ(zk::ReadMono12Packed_V2Pixel(v2.data(), static_cast<int64_t>(n)), pixels[n])
            << "V2 pixel " << n;
    }
}

TEST(DriverLibrary, LinksNoOpenCV) {
    const std::string command = std::string("ldd '") + ZK_DRIVER_LIBRARY + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char line[512];
    while (fgets(line, sizeof(line), pipe))
        text += line;
    // pclose returns the command's exit status, so a failing ldd ends the test here.
    ASSERT_EQ(pclose(pipe), 0) << text;
    // Without this check an empty listing would pass the OpenCV check below.
    EXPECT_NE(text.find("libc.so"), std::string::npos) << "ldd listed nothing: " << text;
    EXPECT_EQ(text.find("opencv"), std::string::npos) << text;
}

} // namespace
