// How frames reach the consumer: every byte of the image whatever the
// buffer's place in memory, and event queues that keep their order as they
// grow, wrap around and overflow.
#include "StreamRig.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace zktest {
namespace {

using namespace GenTL;

constexpr const char* kU3V = "U3V0";
constexpr size_t kPage = 4096;

uint64_t EventInfo(Sim& sim, EVENT_HANDLE event, EVENT_INFO_CMD cmd) {
    uint64_t v = 0;
    size_t size = sizeof v;
    EXPECT_EQ(sim.gentl.EventGetInfo(event, cmd, nullptr, &v, &size), GC_ERR_SUCCESS);
    return v;
}

// Consumer buffers of `bytes` each, one per slot of a page-aligned block
// filled with guard bytes; slot k's buffer starts `places[k]` bytes into
// its slot. Announced and queued in slot order, revoked at the end.
class PlacedBuffers {
public:
    static constexpr uint8_t kUntouched = 0xC3;

    PlacedBuffers(Sim& sim, StreamRig& rig, size_t bytes, size_t slot, std::vector<size_t> places)
        : sim_(sim)
        , rig_(rig)
        , bytes_(bytes)
        , slot_(slot)
        , places_(std::move(places))
        , block_(places_.size() * slot + kPage, kUntouched) {
        base_ = block_.data() + (kPage - reinterpret_cast<uintptr_t>(block_.data()) % kPage) % kPage;
    }

    void Announce() {
        handles_.resize(places_.size());
        for (size_t k = 0; k < places_.size(); ++k) {
            ASSERT_EQ(sim_.gentl.DSAnnounceBuffer(rig_.ds, At(k), bytes_, nullptr, &handles_[k]),
                      GC_ERR_SUCCESS);
            ASSERT_EQ(sim_.gentl.DSQueueBuffer(rig_.ds, handles_[k]), GC_ERR_SUCCESS);
        }
    }

    size_t Count() const { return places_.size(); }
    uint8_t* At(size_t k) const { return base_ + k * slot_ + places_[k]; }
    size_t IndexOf(BUFFER_HANDLE b) const {
        return size_t(std::find(handles_.begin(), handles_.end(), b) - handles_.begin());
    }

    // The frame number the producer stamps into the first 8 bytes.
    uint64_t Stamp(size_t k) const {
        uint64_t stamp = 0;
        std::memcpy(&stamp, At(k), 8);
        return stamp;
    }

    // How many bytes of buffer k, from byte 8 on, differ from expect(i);
    // `first` gets the first of them (bytes when none).
    template <class Expect>
    size_t Wrong(size_t k, Expect expect, size_t& first) const {
        size_t wrong = 0;
        first = bytes_;
        for (size_t i = 8; i < bytes_; ++i)
            if (At(k)[i] != expect(i)) {
                ++wrong;
                first = std::min(first, i);
            }
        return wrong;
    }

    // Guard bytes of slot k that were written.
    size_t WrittenAround(size_t k) const {
        const uint8_t* const s = base_ + k * slot_;
        size_t outside = 0;
        for (const uint8_t* p = s; p < s + slot_; ++p)
            outside += (p < At(k) || p >= At(k) + bytes_) && *p != kUntouched;
        return outside;
    }

    void Revoke() {
        ASSERT_EQ(sim_.gentl.DSFlushQueue(rig_.ds, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
        for (BUFFER_HANDLE b : handles_)
            EXPECT_EQ(sim_.gentl.DSRevokeBuffer(rig_.ds, b, nullptr, nullptr), GC_ERR_SUCCESS);
    }

private:
    Sim& sim_;
    StreamRig& rig_;
    size_t bytes_, slot_;
    std::vector<size_t> places_;
    std::vector<uint8_t> block_;
    uint8_t* base_ = nullptr;
    std::vector<BUFFER_HANDLE> handles_;
};

// Buffers placed at 66 places within a page, 63 bytes apart: wherever the
// camera keeps its image, some of them start just past it within a page, the
// case the producer copies without the processor's string copy. The image
// (144 x 38 Mono8, a length that is no multiple of 64) must arrive whole in
// each, with nothing written around it.
TEST(StreamDelivery, EveryBufferPlacementGetsTheWholeImage) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerStdCamera, "Unlimited", "1");
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    constexpr uint32_t kWidth = 144, kHeight = 38, kOffsetX = 16, kOffsetY = 6;
    ASSERT_EQ(rig.Set("Width", kWidth), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", kHeight), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("OffsetX", kOffsetX), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("OffsetY", kOffsetY), GC_ERR_SUCCESS);
    const size_t bytes = rig.PayloadSize();
    ASSERT_EQ(bytes, size_t(kWidth) * kHeight);
    ASSERT_NE(bytes % 64, 0u);

    constexpr size_t kSlots = 66, kSpacing = 63;
    std::vector<size_t> places(kSlots);
    for (size_t k = 0; k < kSlots; ++k)
        places[k] = k * kSpacing;
    PlacedBuffers buffers(sim, rig, bytes, 3 * kPage, places);
    ASSERT_NO_FATAL_FAILURE(buffers.Announce());
    rig.Start(kSlots);

    std::vector<uint8_t> expected(bytes);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x)
            expected[size_t(y) * kWidth + x] = uint8_t((x + kOffsetX) + 2 * (y + kOffsetY));
    }
    for (uint64_t frame = 1; frame <= kSlots; ++frame) {
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << "frame " << frame;
        const size_t k = buffers.IndexOf(b);
        ASSERT_LT(k, kSlots);
        EXPECT_EQ(k, frame - 1) << "buffers are filled in the order they were queued";
        EXPECT_EQ(buffers.Stamp(k), frame) << "the frame number in the first 8 bytes";
        size_t first = 0;
        const size_t wrong = buffers.Wrong(
            k, [&](size_t i) { return expected[i]; }, first);
        EXPECT_EQ(wrong, 0u) << "buffer " << k << " at page offset " << (k * kSpacing)
                             << ": first wrong byte " << first;
    }
    rig.Stop();
    size_t outside = 0;
    for (size_t k = 0; k < kSlots; ++k)
        outside += buffers.WrittenAround(k);
    EXPECT_EQ(outside, 0u) << "bytes written outside the buffers";
    buffers.Revoke();
}

// Full-sensor frames into eight buffers, more than the caches hold
// together: the producer writes them past the caches. Each buffer sits at
// another place within its page against the camera's image (on a line, one
// byte past, just before a page's end, ...), a page of guard bytes on
// either side. Every pixel must arrive in each, nothing around it changed.
TEST(StreamDelivery, LargeFramesCopiedPastTheCachesArriveWholeAtEveryPlacement) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerStdCamera, "Unlimited", "1");
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    const uint32_t width = uint32_t(rig.Get("WidthMax")), height = uint32_t(rig.Get("HeightMax"));
    ASSERT_EQ(rig.Set("Width", width), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", height), GC_ERR_SUCCESS);
    const size_t bytes = rig.PayloadSize();
    ASSERT_EQ(bytes, size_t(width) * height);
    ASSERT_GE(bytes * 8, size_t(16) << 20) << "the buffers together must exceed what the copy keeps in cache";

    const size_t offsets[] = {0, 1, 16, 63, 64 + 5, 2047, 4031, 4095};
    constexpr size_t kSlots = sizeof offsets / sizeof offsets[0];
    std::vector<size_t> places;
    for (size_t offset : offsets)
        places.push_back(kPage + offset); // a guard page before, the rest after
    PlacedBuffers buffers(sim, rig, bytes, (bytes / kPage + 3) * kPage, places);
    ASSERT_NO_FATAL_FAILURE(buffers.Announce());
    rig.Start(kSlots);
    for (uint64_t frame = 1; frame <= kSlots; ++frame) {
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << "frame " << frame;
        const size_t k = buffers.IndexOf(b);
        ASSERT_LT(k, kSlots);
        EXPECT_EQ(buffers.Stamp(k), frame) << "the frame number in the first 8 bytes";
        size_t first = 0;
        const size_t wrong = buffers.Wrong(
            k, [&](size_t i) { return uint8_t(i % width + 2 * (i / width)); }, first);
        EXPECT_EQ(wrong, 0u) << "buffer at page offset " << offsets[k] << ": first wrong byte " << first;
    }
    rig.Stop();
    for (size_t k = 0; k < kSlots; ++k)
        EXPECT_EQ(buffers.WrittenAround(k), 0u)
            << "bytes written around the buffer at page offset " << offsets[k];
    buffers.Revoke();
}

// A consumer that waits for each frame copies part of the frame being
// filled while it waits. 640 x 480 Mono8 frames, each several pieces of
// that shared copy with a partial last one, into buffers at different
// places within their pages, queued again as soon as they are checked:
// every frame must arrive whole and in order, as the camera's own, with
// nothing written around any buffer, across hundreds of frames.
TEST(StreamDelivery, FramesAConsumerHelpsCopyWhileWaitingArriveWhole) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerStdCamera, "Unlimited", "1");
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    constexpr uint32_t kWidth = 640, kHeight = 480;
    ASSERT_EQ(rig.Set("Width", kWidth), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", kHeight), GC_ERR_SUCCESS);
    const size_t bytes = rig.PayloadSize();
    ASSERT_EQ(bytes, size_t(kWidth) * kHeight);

    const size_t offsets[] = {kPage, kPage + 1, kPage + 24, kPage + 63};
    constexpr size_t kSlots = sizeof offsets / sizeof offsets[0];
    PlacedBuffers buffers(sim, rig, bytes, (bytes / kPage + 3) * kPage,
                          std::vector<size_t>(std::begin(offsets), std::end(offsets)));
    ASSERT_NO_FATAL_FAILURE(buffers.Announce());
    rig.Start();
    auto expected = [](size_t i) { return uint8_t(i % kWidth + 2 * (i / kWidth)); };
    constexpr uint64_t kFrames = 400;
    uint64_t last = 0;
    size_t badFrames = 0;
    for (uint64_t n = 1; n <= kFrames && badFrames < 3; ++n) {
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << "image " << n;
        const size_t k = buffers.IndexOf(b);
        ASSERT_LT(k, kSlots);
        const uint64_t frame = buffers.Stamp(k);
        EXPECT_GT(frame, last) << "frames arrive in order";
        last = frame;
        size_t first = 0;
        const size_t wrong = buffers.Wrong(k, expected, first);
        badFrames += wrong != 0;
        EXPECT_EQ(wrong, 0u) << "frame " << frame << " in the buffer at page offset " << offsets[k] % kPage
                             << ": first wrong byte " << first;
        ASSERT_EQ(sim.gentl.DSQueueBuffer(rig.ds, b), GC_ERR_SUCCESS);
    }
    rig.Stop();
    for (size_t k = 0; k < kSlots; ++k)
        EXPECT_EQ(buffers.WrittenAround(k), 0u)
            << "bytes written around the buffer at page offset " << offsets[k] % kPage;
    buffers.Revoke();
}

// New-buffer events pile up while the consumer looks away: the queue grows
// past its first size after some events were taken from its front, and
// still hands out every buffer once, in frame order. A software trigger
// releases each frame, so the first ones are taken before the rest come.
TEST(StreamDelivery, NewBufferEventsKeepFrameOrderAsTheQueueGrows) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerStdCamera, "Unlimited", "1");
    StreamRig rig(sim, kU3V, kMakerStdCamera);
    ASSERT_EQ(rig.Set("Width", 16), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", 2), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("TriggerMode", 1), GC_ERR_SUCCESS); // FrameStart, source Software
    constexpr uint64_t kFrames = 40, kTakenFirst = 3;
    rig.Buffers(kFrames);
    rig.Start(kFrames);
    for (uint64_t frame = 1; frame <= kTakenFirst; ++frame) {
        ASSERT_EQ(rig.Set("TriggerSoftware", 1), GC_ERR_SUCCESS);
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(uint64_t(rig.Item(b, BUFFER_INFO_FRAMEID)), frame);
    }
    for (uint64_t frame = kTakenFirst + 1; frame <= kFrames; ++frame)
        ASSERT_EQ(rig.Set("TriggerSoftware", 1), GC_ERR_SUCCESS);
    // Wait for the events of the frames the triggers released.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (EventInfo(sim, rig.event, EVENT_NUM_IN_QUEUE) < kFrames - kTakenFirst &&
           std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(EventInfo(sim, rig.event, EVENT_NUM_IN_QUEUE), kFrames - kTakenFirst);
    std::vector<BUFFER_HANDLE> seen;
    for (uint64_t frame = kTakenFirst + 1; frame <= kFrames; ++frame) {
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << "frame " << frame;
        EXPECT_EQ(uint64_t(rig.Item(b, BUFFER_INFO_FRAMEID)), frame) << "events in frame order";
        EXPECT_EQ(rig.Stamp(b), frame);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), b), 0) << "each buffer once";
        seen.push_back(b);
    }
    EXPECT_EQ(EventInfo(sim, rig.event, EVENT_NUM_IN_QUEUE), 0u) << "no event twice";
    EXPECT_EQ(EventInfo(sim, rig.event, EVENT_NUM_FIRED), kFrames);
    rig.Stop();
}

// The camera's ExposureEnd events, never read, overflow their queue: it
// keeps the newest 4096, consecutive and in order, across the wrap of its
// storage.
TEST(StreamDelivery, AFullEventQueueKeepsTheNewestInOrder) {
    Sim sim;
    sim.ctl.Call(sim.ctl.SetCameraOption, kMakerCamera, "Unlimited", "1");
    StreamRig rig(sim, "GEV0", kMakerCamera);
    EVENT_HANDLE remote = nullptr;
    ASSERT_EQ(sim.gentl.GCRegisterEvent(rig.dev, EVENT_REMOTE_DEVICE, &remote), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("EventNotification", 1, 4, 0), GC_ERR_SUCCESS); // ExposureEnd
    ASSERT_EQ(rig.Set("Width", 16), GC_ERR_SUCCESS);
    ASSERT_EQ(rig.Set("Height", 2), GC_ERR_SUCCESS);
    constexpr uint64_t kQueue = 4096, kFrames = kQueue + 300;
    rig.Buffers(4);
    rig.Start();
    for (uint64_t frame = 1; frame <= kFrames; ++frame) {
        const BUFFER_HANDLE b = rig.Next();
        ASSERT_NE(b, nullptr) << "frame " << frame;
        ASSERT_EQ(sim.gentl.DSQueueBuffer(rig.ds, b), GC_ERR_SUCCESS);
    }
    rig.Stop();
    EXPECT_GE(EventInfo(sim, remote, EVENT_NUM_FIRED), kFrames);
    ASSERT_EQ(EventInfo(sim, remote, EVENT_NUM_IN_QUEUE), kQueue) << "full, the oldest dropped";
    uint64_t previous = 0;
    for (uint64_t i = 0; i < kQueue; ++i) {
        uint8_t data[512];
        size_t size = sizeof data;
        ASSERT_EQ(sim.gentl.EventGetData(remote, data, &size, 0), GC_ERR_SUCCESS) << "event " << i;
        uint8_t value[64];
        size_t valueSize = sizeof value;
        ASSERT_EQ(
            sim.gentl.EventGetDataInfo(remote, data, size, EVENT_DATA_VALUE, nullptr, value, &valueSize),
            GC_ERR_SUCCESS);
        ASSERT_EQ(valueSize, 16u);
        const uint64_t block = uint64_t(value[6]) << 8 | value[7]; // the frame number, big-endian
        if (i == 0)
            EXPECT_GT(block, 1u) << "the oldest events were dropped";
        else
            ASSERT_EQ(block, previous + 1) << "event " << i << " follows its predecessor";
        previous = block;
    }
}

} // namespace
} // namespace zktest
