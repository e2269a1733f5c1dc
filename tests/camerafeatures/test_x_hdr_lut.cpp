// The X line's LUT upload buffer and its preset names, on their own: the
// bytes LUTValueAll receives are each entry most significant byte first
// whatever the host's order, and the maker's presets map to the setting's
// modes and back without losing a number.
#include "camerafeatures/TorvaneXHdrLut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(XLUTUpload, EveryEntryGoesMostSignificantByteFirst) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{1024}, size_t{4096}}) {
        SCOPED_TRACE(count);
        std::vector<uint32_t> table(count);
        for (size_t i = 0; i < count; ++i)
            table[i] = 0x01020304u * static_cast<uint32_t>(i + 1) ^ static_cast<uint32_t>(i << 20);
        const std::vector<uint32_t> out = zk::ToLUTValueAllEntries(table.data(), table.size());
        ASSERT_EQ(out.size(), count);
        std::vector<unsigned char> bytes(count * 4);
        if (count)
            std::memcpy(bytes.data(), out.data(), bytes.size());
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = table[i];
            EXPECT_EQ(bytes[4 * i], v >> 24);
            EXPECT_EQ(bytes[4 * i + 1], (v >> 16) & 0xFF);
            EXPECT_EQ(bytes[4 * i + 2], (v >> 8) & 0xFF);
            EXPECT_EQ(bytes[4 * i + 3], v & 0xFF);
        }
        if (count) {
            EXPECT_NE(static_cast<const void*>(out.data()), static_cast<const void*>(table.data()));
        }
    }
}

TEST(XHDRPresets, MakerPresetsAndSettingModesMapBothWays) {
    struct Row {
        const char* fault;
        const char* preset;
        const char* mode;
        int64_t value;
    };
    const Row rows[] = {
        {"preset 0 is a fixed preset, not the user one", "zkDualKneePoint0", "Fixed0", 0},
        {"a number of two digits is kept whole", "zkDualKneePoint12", "Fixed12", 12},
        {"the user preset", "zkDualKneePointUser", "User", zk::kHDRModeUser},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        EXPECT_EQ(zk::HDRModeFromMakerPreset(row.preset), row.mode);
        EXPECT_EQ(zk::MakerPresetFromHDRMode(row.value), row.preset);
    }
}

TEST(XLUTSelector, NamesByIndexAndTheirOlderAlternatives) {
    const char* alternative = nullptr;
    EXPECT_STREQ(zk::LUTSelectorName(0, 1, &alternative), "Luminance");
    EXPECT_STREQ(alternative, "");
    EXPECT_STREQ(zk::LUTSelectorName(0, 4, &alternative), "Green");
    EXPECT_STREQ(alternative, "GreenRed");
    EXPECT_STREQ(zk::LUTSelectorName(1, 4, &alternative), "Red");
    EXPECT_STREQ(alternative, "");
    EXPECT_STREQ(zk::LUTSelectorName(2, 4, &alternative), "Green");
    EXPECT_STREQ(alternative, "GreenBlue");
    EXPECT_STREQ(zk::LUTSelectorName(3, 4, &alternative), "Blue");
    EXPECT_EQ(zk::LUTSelectorName(4, 5, &alternative), nullptr) << "no fifth table to write";
}

} // namespace
