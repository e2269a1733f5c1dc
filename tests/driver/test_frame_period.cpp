// The frame-period estimator behind "FramesPerSecond" and "BandwidthConsumed".
#include "driver/FramePeriodEstimator.h"

#include <gtest/gtest.h>

namespace {

using zk::CFramePeriodEstimator;
constexpr uint64_t kNoId = CFramePeriodEstimator::kNoFrameId;

// Stamps are in microseconds and periods in seconds: 1000000 to 1020000 gives 0.02. A single stamp
// forms no interval, so the period is still exactly 0.0 after the first update.
TEST(FramePeriod, WithFrameIdsTheFirstIntervalIsThePeriod) {
    CFramePeriodEstimator e;
    e.Update(1000000, 10);
    EXPECT_EQ(e.GetPeriod(), 0.0);
    e.Update(1020000, 11);
    EXPECT_DOUBLE_EQ(e.GetPeriod(), 0.02);
    EXPECT_EQ(e.GetLostFrames(), 0u);
    // Three ids skipped: three frames lost; the interval is smoothed in.
    e.Update(1100000, 15);
    EXPECT_EQ(e.GetLostFrames(), 3u);
    // The third interval is 80 ms, so the smoothed period is 0.014 + 0.024 = 0.038 s.
    EXPECT_DOUBLE_EQ(e.GetPeriod(), 0.7 * 0.02 + 0.3 * 0.08);
}

// Steps of 10.5 ms and 9.5 ms are both 5 % off the 10 ms candidate and confirm it. The accepted
// period is the candidate itself, not a mean of the confirming intervals.
TEST(FramePeriod, WithoutFrameIdsAPeriodNeedsFiveConfirmations) {
    CFramePeriodEstimator e;
    uint64_t t = 5000000;
    e.Update(t, kNoId); // the first interval reaches back to 0
    t += 10000;
    e.Update(t, kNoId); // candidate 10 ms
    for (int i = 0; i < 4; ++i) {
        t += 10500; // within 20 %
        e.Update(t, kNoId);
        EXPECT_EQ(e.GetPeriod(), 0.0) << "accepted after " << i + 1 << " confirmations";
    }
    t += 9500;
    e.Update(t, kNoId);
    EXPECT_DOUBLE_EQ(e.GetPeriod(), 0.01) << "five confirmations accept the candidate";
}

TEST(FramePeriod, AJumpOfTheIntervalRestartsTheCandidate) {
    CFramePeriodEstimator e;
    uint64_t t = 1000000;
    e.Update(t, kNoId);
    t += 10000;
    e.Update(t, kNoId);
    for (int i = 0; i < 3; ++i)
        e.Update(t += 10000, kNoId);
    e.Update(t += 20000, kNoId); // 100 % off: a new candidate
    EXPECT_DOUBLE_EQ(e.GetCandidate(), 0.02);
    // The three earlier confirmations are dropped. The jump sets the candidate but does not
    // confirm it, so five more intervals of 20 ms must follow.
    EXPECT_EQ(e.GetConfirmations(), 0u);
    for (int i = 0; i < 5; ++i)
        e.Update(t += 20000, kNoId);
    EXPECT_DOUBLE_EQ(e.GetPeriod(), 0.02);
}

TEST(FramePeriod, ADeviceClockOrCounterGoingBackCorruptsNothing) {
    struct Row {
        uint64_t stamp;
        uint64_t id;
        const char* fault;
    };
    const Row rows[] = {
        {500, 3, "a reset clock and counter gave a huge interval or billions of lost frames"},
        {1020000, 2, "a counter going back counted lost frames"},
    };
    for (const Row& row : rows) {
        CFramePeriodEstimator e;
        e.Update(1000000, 100);
        e.Update(1010000, 101);
        ASSERT_DOUBLE_EQ(e.GetPeriod(), 0.01);
        // The first row goes back in both stamp and id, the second only in id, while its interval
        // is an ordinary 10 ms.
        e.Update(row.stamp, row.id);
        EXPECT_LT(e.GetLostFrames(), 10u) << row.fault;
        EXPECT_LT(e.GetPeriod(), 1.0) << row.fault;
    }
    // After the jump the estimate goes on from the new clock.
    CFramePeriodEstimator e;
    e.Update(1000000, 100);
    e.Update(1010000, 101);
    e.Update(500, 1);
    e.Update(10500, 2);
    EXPECT_DOUBLE_EQ(e.GetPeriod(), 0.01);
    EXPECT_EQ(e.GetLostFrames(), 0u);
}

TEST(FramePeriod, WithoutFrameIdsAGapOfSeveralPeriodsCountsTheMissingFrames) {
    CFramePeriodEstimator e;
    uint64_t t = 1000000;
    e.Update(t, kNoId);
    // One interval proposes the candidate and five confirm it. The gap below then spans three
    // periods; the frame at its end did arrive, which leaves two lost.
    for (int i = 0; i < 6; ++i)
        e.Update(t += 10000, kNoId);
    ASSERT_DOUBLE_EQ(e.GetPeriod(), 0.01);
    e.Update(t += 30000, kNoId); // two frames missing
    EXPECT_EQ(e.GetLostFrames(), 2u);
}

TEST(FramePeriod, ClearStartsAgainFromTheNextInterval) {
    CFramePeriodEstimator e;
    e.Update(1000000, 1);
    e.Update(1010000, 2);
    ASSERT_NE(e.GetPeriod(), 0.0);
    e.Clear();
    EXPECT_EQ(e.GetPeriod(), 0.0);
    EXPECT_EQ(e.GetLastFrameId(), kNoId);
    // Had Clear kept the old stamp, this update would form a 990 ms interval and disturb the 0.04
    // expected below.
    e.Update(2000000, 3);
    e.Update(2040000, 4);
    EXPECT_DOUBLE_EQ(e.GetPeriod(), 0.04);
}

TEST(FramePeriod, AnEstimateWithoutUpdatesBecomesIdle) {
    CFramePeriodEstimator e;
    EXPECT_FALSE(e.IsIdle()) << "no period, nothing to forget";
    e.Update(1000000, 1);
    e.Update(1000001, 2); // a period of 1 µs: idle after 10 µs
    ASSERT_NE(e.GetPeriod(), 0.0);
    // No update arrives in the loop, so IsIdle must turn true through passing time alone; the 1 µs
    // period keeps the wait short.
    while (!e.IsIdle()) {
    }
    e.Clear();
    EXPECT_FALSE(e.IsIdle());
}

} // namespace
