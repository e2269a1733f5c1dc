// The driver's memory initialisation: the fill, its copy of the settings, the
// pattern file and the fill of every installed buffer while enabled.
#include "CaseNames.h"
#include "DriverTestSupport.h"

#include "TestSupport.h"
#include "driver/Buffer.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ImageLayout.h"
#include "driver/MemoryInit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace prop = zk::prop;
using drivertest::Child;
using drivertest::IsHidden;
using drivertest::TestDevice;
using drivertest::TestDriver;
using prop::Handle;

constexpr unsigned char kUntouched = 0xEE;

// ---- the fill ----------------------------------------------------------------------------

struct FillCase {
    const char* fault;
    int32_t mode;
    int32_t value;
    std::vector<unsigned char> pattern;
    size_t size;
    std::vector<unsigned char> expected;
};

void PrintTo(const FillCase& c, std::ostream* os) {
    *os << c.fault;
}

std::vector<unsigned char> Words(std::initializer_list<uint16_t> words) {
    std::vector<unsigned char> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<unsigned char>(w & 0xFF));
        bytes.push_back(static_cast<unsigned char>(w >> 8));
    }
    return bytes;
}

std::vector<unsigned char> Concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FillBufferMemory : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillBufferMemory, WritesTheExpectedBytesAndNothingBeyond) {
    const FillCase& c = GetParam();
    std::vector<unsigned char> buffer(c.size + 8, kUntouched);
    zk::FillBufferMemory(buffer.data(), c.size, c.mode, c.value, c.pattern.data(), c.pattern.size());
    const std::vector<unsigned char> written(buffer.begin(), buffer.begin() + c.size);
    EXPECT_EQ(written, c.expected) << c.fault;
    for (size_t i = c.size; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], kUntouched) << c.fault << ": byte " << i << " beyond the size was written";
}

std::vector<unsigned char> RampBytes(size_t n, int m) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i % m);
    return v;
}

std::vector<unsigned char> Repeat(const std::vector<unsigned char>& period, size_t n) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = period[i % period.size()];
    return v;
}

std::vector<unsigned char> RampWords(size_t words, int m) {
    std::vector<unsigned char> v;
    for (size_t i = 0; i < words; ++i) {
        v.push_back(static_cast<unsigned char>((i % m) & 0xFF));
        v.push_back(static_cast<unsigned char>((i % m) >> 8));
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FillBufferMemory,
    ::testing::Values(
        FillCase{"ramp 9 wraps after 9 (period value + 1)", zk::mimRamp, 9, {}, 25, {0, 1, 2, 3, 4, 5, 6,
                                                                                     7, 8, 9, 0, 1, 2, 3,
                                                                                     4, 5, 6, 7, 8, 9, 0,
                                                                                     1, 2, 3, 4}},
        FillCase{"ramp 1000: three words, the odd last byte untouched",
                 zk::mimRamp,
                 1000,
                 {},
                 7,
                 Concat(Words({0, 1, 2}), {kUntouched})},
        FillCase{"ramp 1000 wraps at 1001 words, little-endian",
                 zk::mimRamp,
                 1000,
                 {},
                 4004,
                 RampWords(2002, 1001)},
        FillCase{"ramp 255 stays bytes", zk::mimRamp, 255, {}, 600, RampBytes(600, 256)},
        FillCase{"long ramp beyond the copy block keeps its phase",
                 zk::mimRamp,
                 250,
                 {},
                 700001,
                 RampBytes(700001, 251)},
        FillCase{"pattern of 4 on 10: two copies and the first 2 bytes",
                 zk::mimPattern,
                 0,
                 {1, 2, 3, 4},
                 10,
                 {1, 2, 3, 4, 1, 2, 3, 4, 1, 2}},
        FillCase{"pattern longer than the buffer is cut", zk::mimPattern, 0, {9, 8, 7, 6, 5}, 3, {9, 8, 7}},
        FillCase{"odd pattern beyond the copy block keeps its phase",
                 zk::mimPattern,
                 0,
                 {1, 2, 3, 4, 5, 6, 7},
                 600011,
                 Repeat({1, 2, 3, 4, 5, 6, 7}, 600011)},
        FillCase{"empty pattern writes nothing",
                 zk::mimPattern,
                 0,
                 {},
                 6,
                 std::vector<unsigned char>(6, kUntouched)},
        FillCase{"value 300 as 16-bit words, odd last byte untouched",
                 zk::mimFixedValue,
                 300,
                 {},
                 5,
                 Concat(Words({300, 300}), {kUntouched})},
        FillCase{"value 7 as bytes", zk::mimFixedValue, 7, {}, 5, {7, 7, 7, 7, 7}},
        FillCase{"an unknown mode fills like a fixed value", 9, 65535, {}, 4, Words({65535, 65535})},
        FillCase{"a negative value never gives a ramp period of 0", zk::mimRamp, -5, {}, 3, {0, 0, 0}}),
    drivertest::FaultName());

// ---- through the driver --------------------------------------------------------------------

class MemoryInitDriver : public ::testing::Test {
protected:
    MemoryInitDriver()
        : driver_(device_) {
        memoryInit_ = Child(driver_.GetSystemList(), 2);
    }
    Handle Entry(uint16_t i) const { return Child(memoryInit_, i); }
    void Set(uint16_t i, const std::string& text) { prop::WriteString(Entry(i), text); }
    int32_t Load() { return prop::CallInt(Entry(5)); }
    std::string FileIn(const std::string& name, const std::string& content) {
        const std::string path = dir_ + "/" + name;
        zktest::WriteFile(path, content);
        return path;
    }
    // A new buffer installed in a layout as a step does.
    std::vector<unsigned char> Install(zk::CImageLayout2D& layout, int width, int height) {
        driver_.InstallLayoutBuffer(&layout, zk::ibpfMono8, width, height, 0, 0, 64, 0, true);
        const unsigned char* d = layout.GetBufferPointer();
        return std::vector<unsigned char>(d, d + layout.GetDataSize());
    }

    std::string dir_ = zktest::MakeTempDirectory("meminit");
    TestDevice device_;
    TestDriver driver_;
    Handle memoryInit_ = prop::kInvalid;
};

struct VisibilityCase {
    const char* fault;
    const char* enable;
    const char* mode;
    bool shown[5]; // entries 1 to 5
};

void PrintTo(const VisibilityCase& c, std::ostream* os) {
    *os << c.fault;
}

class MemoryInitVisibility : public MemoryInitDriver, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(MemoryInitVisibility, EntriesFollowEnableAndMode) {
    const VisibilityCase& c = GetParam();
    Set(1, c.mode);
    Set(0, c.enable);
    for (uint16_t i = 1; i <= 5; ++i)
        EXPECT_EQ(!IsHidden(Entry(i)), c.shown[i - 1]) << c.fault << ": entry " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryInitVisibility,
    ::testing::Values(
        VisibilityCase{"off hides everything", "Off", "Pattern", {false, false, false, false, false}},
        VisibilityCase{"pattern shows all but the value", "On", "Pattern", {true, false, true, true, true}},
        VisibilityCase{"ramp shows mode and value only", "On", "Ramp", {true, true, false, false, false}},
        VisibilityCase{
            "fixed shows mode and value only", "On", "FixedValue", {true, true, false, false, false}}),
    drivertest::FaultName());

TEST_F(MemoryInitDriver, InstalledBuffersAreFilledOnlyWhileEnabled) {
    Set(1, "Ramp");
    prop::WriteInt(Entry(2), 9);
    {
        zk::CImageLayout2D layout(zk::ibpfMono8);
        driver_.InstallLayoutBuffer(&layout, zk::ibpfMono8, 5, 5, 0, 0, 64, 0, true);
        unsigned char* d = layout.GetBufferPointer();
        std::fill(d, d + 25, kUntouched);
        driver_.InstallLayoutBuffer(&layout, zk::ibpfMono8, 5, 5, 0, 0, 64, 0, true);
        EXPECT_EQ(std::vector<unsigned char>(d, d + 25), std::vector<unsigned char>(25, kUntouched))
            << "switched off: the buffer is not touched";
    }
    Set(0, "On");
    zk::CImageLayout2D layout(zk::ibpfMono8);
    EXPECT_EQ(Install(layout, 5, 5), RampBytes(25, 10)) << "from the aligned data start, the layout's size";

    zk::CImageLayout2D sized(zk::ibpfMono8);
    driver_.InstallSizedBuffer(&sized, 13, 0, 0, 16, 0);
    const unsigned char* d = sized.GetBufferPointer();
    EXPECT_EQ(std::vector<unsigned char>(d, d + 13), RampBytes(13, 10)) << "the sized installation fills too";
}

TEST_F(MemoryInitDriver, ALoadedPatternIsSeenInTheNextBuffer) {
    Set(0, "On");
    Set(1, "Pattern");
    prop::WriteString(Entry(4), FileIn("p.bin", std::string("\x00\x11\x22", 3)));
    ASSERT_EQ(Load(), 0);
    zk::CImageLayout2D layout(zk::ibpfMono8);
    EXPECT_EQ(Install(layout, 4, 2),
              std::vector<unsigned char>({0x00, 0x11, 0x22, 0x00, 0x11, 0x22, 0x00, 0x11}));
    EXPECT_EQ(prop::ReadString(Entry(3)).size(), 3u) << "the bytes are the property's value, NUL included";
}

struct BadFileCase {
    const char* fault;
    int kind; // 0 empty name, 1 missing, 2 folder, 3 empty file, 4 larger than the bound
    const char* tail;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.fault;
}

class MemoryInitBadFile : public MemoryInitDriver, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(MemoryInitBadFile, FailsWithTheNameAndKeepsTheOldPattern) {
    const BadFileCase& c = GetParam();
    Set(0, "On");
    Set(1, "Pattern");
    prop::WriteString(Entry(4), FileIn("good.bin", "AB"));
    ASSERT_EQ(Load(), 0);

    std::string name;
    switch (c.kind) {
    case 1:
        name = dir_ + "/missing.bin";
        break;
    case 2:
        name = dir_;
        break;
    case 3:
        name = FileIn("empty.bin", "");
        break;
    case 4: {
        name = dir_ + "/huge.bin";
        std::FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Sparse: the size is what counts, not the disk.
        ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(zk::CDriver::kMaxMemoryInitPatternSize + 1)), 0);
        std::fclose(f);
        break;
    }
    default:
        break;
    }
    prop::WriteString(Entry(4), name);
    EXPECT_EQ(Load(), -2143) << c.fault;
    EXPECT_EQ(prop::LastErrorText(),
              "Failed to load memory init pattern(file name: '" + name + "'" + c.tail + ")")
        << c.fault;
    EXPECT_EQ(driver_.GetMemoryInitPattern(), std::vector<unsigned char>({'A', 'B'})) << c.fault;
    zk::CImageLayout2D layout(zk::ibpfMono8);
    EXPECT_EQ(Install(layout, 3, 1), std::vector<unsigned char>({'A', 'B', 'A'})) << c.fault;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryInitBadFile,
    ::testing::Values(BadFileCase{"empty name", 0, "(empty)"}, BadFileCase{"missing file", 1, ""},
                      BadFileCase{"a folder is no pattern", 2, ", fread failed"},
                      BadFileCase{"an empty file is no pattern", 3, ", fread failed"},
                      BadFileCase{"a file beyond 64 MiB is not read whole into memory", 4,
                                  ", 67108865 bytes exceed the limit of 67108864 bytes"}),
    drivertest::FaultName());

// A pattern swapped while buffers are installed on another thread: every
// buffer holds one pattern whole, never a mix or freed memory.
TEST_F(MemoryInitDriver, ChangingThePatternWhileFillingNeverTearsIt) {
    Set(0, "On");
    Set(1, "Pattern");
    const std::string a(97, 'a');
    const std::string b(61, 'b');
    prop::WriteString(Entry(3), a);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i)
            prop::WriteString(Entry(3), i % 2 ? a : b);
        stop = true;
    });
    int installs = 0;
    int torn = 0;
    while (!stop || installs < 20) {
        zk::CImageLayout2D layout(zk::ibpfMono8);
        const std::vector<unsigned char> bytes = Install(layout, 64, 16);
        const unsigned char first = bytes[0];
        for (unsigned char c : bytes)
            if (c != first)
                ++torn;
        ++installs;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "bytes of two patterns in one buffer";
}

} // namespace
