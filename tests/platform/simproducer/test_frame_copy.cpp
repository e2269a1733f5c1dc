// The producer's copy of a frame into a consumer's buffer, by itself: every
// byte arrives and nothing around the destination is written, wherever the
// destination lies against the source within a page, for the cached copy
// and the one past the caches, and for lengths around the 64-byte blocks
// either copies in.
#include "FrameCopy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace zktest {
namespace {

constexpr size_t kPage = 4096;
constexpr uint8_t kGuard = 0xE7;

// A source byte no neighbour repeats at any short distance, so a byte
// copied from the wrong place shows.
uint8_t SourceByte(size_t i) {
    return uint8_t((i * 131 + (i >> 8) * 7 + 1) & 0xFF);
}

struct Case {
    const char* guards; // the fault the row catches
    size_t bytes;
    bool streaming;
    size_t sourceOffset; // within its page
    size_t stride;       // destination page offsets 0, stride, 2 x stride, ... below a page
};

const Case kCases[] = {
    {"cached copy: a destination 1-63 bytes past the source (vector loop) or any other", 3 * kPage + 37,
     false, 16, 1},
    {"streaming copy: the unaligned head and tail around the streamed lines", 3 * kPage + 37, true, 16, 1},
    {"streaming copy from a source on a page boundary", 2 * kPage + 5, true, 0, 3},
    {"streaming copy from a source one byte past a line", 2 * kPage + 5, true, 65, 3},
    {"cached copy shorter than a page (no vector loop)", kPage - 1, false, 1, 5},
    {"streaming copy shorter than one line: all head, no line", 40, true, 7, 1},
    {"streaming copy of exactly one line", 64, true, 0, 1},
    {"streaming copy of one line and one byte", 65, true, 0, 1},
    {"empty copy writes nothing", 0, true, 0, 17},
};

TEST(FrameCopy, EveryDestinationOffsetWithinAPageGetsEveryByteAndNothingElse) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.guards);
        std::vector<uint8_t> source(c.bytes + 2 * kPage);
        uint8_t* const sourcePage =
            source.data() + (kPage - reinterpret_cast<uintptr_t>(source.data()) % kPage) % kPage;
        uint8_t* const from = sourcePage + c.sourceOffset;
        for (size_t i = 0; i < c.bytes; ++i)
            from[i] = SourceByte(i);

        // One destination area reused for each offset: a page of guard
        // bytes on either side of the copy.
        std::vector<uint8_t> area(c.bytes + 4 * kPage);
        uint8_t* const page =
            area.data() + kPage + (kPage - reinterpret_cast<uintptr_t>(area.data()) % kPage) % kPage;
        size_t failures = 0;
        for (size_t offset = 0; offset < kPage && failures < 3; offset += c.stride) {
            std::fill(area.begin(), area.end(), kGuard);
            uint8_t* const to = page + offset;
            zksim::CopyFrame(to, from, c.bytes, c.streaming);
            size_t wrong = 0, firstWrong = c.bytes, outside = 0;
            for (size_t i = 0; i < c.bytes; ++i) {
                if (to[i] != SourceByte(i)) {
                    ++wrong;
                    firstWrong = std::min(firstWrong, i);
                }
            }
            for (const uint8_t* p = area.data(); p < area.data() + area.size(); ++p)
                outside += (p < to || p >= to + c.bytes) && *p != kGuard;
            if (wrong != 0 || outside != 0)
                ++failures;
            EXPECT_EQ(wrong, 0u) << "destination page offset " << offset << ": first wrong byte "
                                 << firstWrong;
            EXPECT_EQ(outside, 0u) << "destination page offset " << offset << ": bytes written outside";
        }
        for (size_t i = 0; i < c.bytes; ++i)
            ASSERT_EQ(from[i], SourceByte(i)) << "the source is left as it was";
    }
}

} // namespace
} // namespace zktest
