// The producer's copy of a frame into a consumer's buffer, by itself: every
// byte arrives and nothing around the destination is written, wherever the
// destination lies against the source within a page, for the cached copy
// and the one past the caches, and for lengths around the 64-byte blocks
// either copies in; and the same copy shared with threads that help.
#include "FrameCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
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

namespace zktest {
namespace {

// One frame copy shared with helper threads, as a consumer waiting for the
// frame helps: frames one after the other, each from another source into
// another destination with guard bytes around it, while helpers keep asking
// for work, also between frames. Every byte must be the frame's own when
// Copy returns, nothing around the destination written (then or later, by
// a helper late for a frame), and no piece copied by more than one thread.
struct SharedCase {
    const char* guards;
    size_t bytes;
    bool streaming;
    int helpers;
};

const SharedCase kSharedCases[] = {
    {"too few pieces to share: copied by the engine alone",
     (zksim::SharedFrameCopy::kMinPieces - 1) * zksim::SharedFrameCopy::kPiece, false, 2},
    {"the fewest pieces shared, the last one byte long",
     (zksim::SharedFrameCopy::kMinPieces - 1) * zksim::SharedFrameCopy::kPiece + 1, false, 1},
    {"a 640x480 frame: a partial last piece", 640 * 480, false, 3},
    {"whole pieces only", 3 * zksim::SharedFrameCopy::kMinPieces* zksim::SharedFrameCopy::kPiece, false, 2},
    {"streamed: copied by the engine alone", 8 * zksim::SharedFrameCopy::kPiece + 9, true, 2},
    {"no helper at all", 20 * zksim::SharedFrameCopy::kPiece + 77, false, 0},
};

uint8_t FrameByte(uint64_t frame, size_t i) {
    return uint8_t(SourceByte(i) ^ (frame * 37 + 11));
}

TEST(SharedFrameCopy, EveryFrameWholeAndOnlyItsOwnWhateverHelpsCopy) {
    constexpr uint64_t kFrames = 300;
    constexpr size_t kDestinations = 3;
    for (const SharedCase& c : kSharedCases) {
        SCOPED_TRACE(c.guards);
        // Two sources taking turns, so that a piece of the previous frame
        // copied late shows in the next.
        std::vector<uint8_t> sources[2] = {std::vector<uint8_t>(c.bytes + 1),
                                           std::vector<uint8_t>(c.bytes + 3)};
        uint8_t* const from[2] = {sources[0].data() + 1, sources[1].data() + 3};
        // Destinations at different places within a page, a page of guard
        // bytes on either side.
        std::vector<uint8_t> areas[kDestinations];
        uint8_t* to[kDestinations];
        for (size_t d = 0; d < kDestinations; ++d) {
            areas[d].assign(c.bytes + 4 * kPage, kGuard);
            uint8_t* const page = areas[d].data() + kPage +
                                  (kPage - reinterpret_cast<uintptr_t>(areas[d].data()) % kPage) % kPage;
            to[d] = page + d * 24;
        }

        zksim::SharedFrameCopy copy;
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> helped{0};
        std::vector<std::thread> helpers;
        for (int h = 0; h < c.helpers; ++h)
            helpers.emplace_back([&] {
                while (!stop.load(std::memory_order_relaxed))
                    helped.fetch_add(copy.Help(), std::memory_order_relaxed);
            });

        const size_t pieces = (c.bytes + zksim::SharedFrameCopy::kPiece - 1) / zksim::SharedFrameCopy::kPiece;
        size_t wrongFrames = 0, outsideFrames = 0;
        for (uint64_t frame = 1; frame <= kFrames && wrongFrames + outsideFrames < 3; ++frame) {
            uint8_t* const source = from[frame % 2];
            for (size_t i = 0; i < c.bytes; ++i)
                source[i] = FrameByte(frame, i);
            const size_t d = frame % kDestinations;
            std::fill(areas[d].begin(), areas[d].end(), kGuard);
            copy.Copy(to[d], source, c.bytes, c.streaming);

            size_t wrong = 0, firstWrong = c.bytes;
            for (size_t i = 0; i < c.bytes; ++i)
                if (to[d][i] != FrameByte(frame, i)) {
                    ++wrong;
                    firstWrong = std::min(firstWrong, i);
                }
            size_t outside = 0;
            for (size_t e = 0; e < kDestinations; ++e)
                for (const uint8_t* p = areas[e].data(); p < areas[e].data() + areas[e].size(); ++p)
                    outside += (p < to[e] || p >= to[e] + c.bytes) && *p != kGuard;
            wrongFrames += wrong != 0;
            outsideFrames += outside != 0;
            EXPECT_EQ(wrong, 0u) << "frame " << frame << ": first wrong byte " << firstWrong;
            EXPECT_EQ(outside, 0u) << "frame " << frame << ": bytes written outside the destinations";
        }
        stop = true;
        for (std::thread& t : helpers)
            t.join();
        const bool shared = !c.streaming && pieces >= zksim::SharedFrameCopy::kMinPieces;
        EXPECT_LE(helped.load(), kFrames * (shared ? pieces : 0))
            << "helpers copied no more pieces than there were";
    }
}

} // namespace
} // namespace zktest
