// Event registration and waiting: time-outs, EventKill, unregistering while
// a thread waits, and the information items.
#include "SimFixture.h"

#include <atomic>
#include <thread>

namespace zktest {
namespace {

using namespace GenTL;

// Waits on, queries and registers events of a simulated producer's device and checks the code each
// call returns. The member initialisers run in order: the simulator starts, then interface GEV0
// and the maker's camera are opened, and SetUp registers an error event whose handle is ev. The
// tests then end waits on ev from another thread, or raise an event by unplugging the camera and
// follow it through the queue. Unregistering the event or closing the device makes ev invalid, so
// such steps come last in their tests.
class Events : public ::testing::Test {
protected:
    Sim sim;
    DEV_HANDLE dev = sim.Device(sim.Interface("GEV0"), kMakerCamera);
    EVENT_HANDLE ev = nullptr;
    void SetUp() override { ASSERT_EQ(sim.gentl.GCRegisterEvent(dev, EVENT_ERROR, &ev), GC_ERR_SUCCESS); }
};

TEST_F(Events, WaitsEndByTimeOutKillOrUnregister) {
    uint8_t data[64];
    size_t size = sizeof data;
    EXPECT_EQ(sim.gentl.EventGetData(ev, data, &size, 0), GC_ERR_TIMEOUT);

    // EventKill ends a wait that is in progress.
    std::atomic<GC_ERROR> result{1};
    std::thread waiter([&] {
        size_t s = sizeof data;
        uint8_t d[64];
        result = sim.gentl.EventGetData(ev, d, &s, GENTL_INFINITE);
    });
    // GenTL codes are zero or negative, so 1 means the waiter has not returned yet. The kill is
    // repeated because this thread cannot see whether the wait has begun.
    while (result == 1) {
        ASSERT_EQ(sim.gentl.EventKill(ev), GC_ERR_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waiter.join();
    EXPECT_EQ(result.load(), GC_ERR_ABORT);
    // A kill without a waiter ends the next wait, and only that one.
    ASSERT_EQ(sim.gentl.EventKill(ev), GC_ERR_SUCCESS);
    // The second kill adds nothing: a pending kill is a flag, not a count. So a kill left over
    // from the loop above does no harm to the two checks below either.
    ASSERT_EQ(sim.gentl.EventKill(ev), GC_ERR_SUCCESS);
    // The call takes the buffer size in and gives the data size back through the same variable, so
    // it is set again before each call.
    size = sizeof data;
    EXPECT_EQ(sim.gentl.EventGetData(ev, data, &size, 0), GC_ERR_ABORT);
    size = sizeof data;
    EXPECT_EQ(sim.gentl.EventGetData(ev, data, &size, 0), GC_ERR_TIMEOUT);

    // Unregistering ends the wait too, and the handle dies.
    result = 1;
    std::thread second([&] {
        size_t s = sizeof data;
        uint8_t d[64];
        result = sim.gentl.EventGetData(ev, d, &s, GENTL_INFINITE);
    });
    // The pause gives the thread time to enter its wait but does not guarantee it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(sim.gentl.GCUnregisterEvent(dev, EVENT_ERROR), GC_ERR_SUCCESS);
    second.join();
    // ABORT comes from a wait that was running when the event was unregistered, INVALID_HANDLE
    // from a call that started too late.
    EXPECT_TRUE(result == GC_ERR_ABORT || result == GC_ERR_INVALID_HANDLE) << result.load();
    size = sizeof data;
    EXPECT_EQ(sim.gentl.EventGetData(ev, data, &size, 0), GC_ERR_INVALID_HANDLE);
}

TEST_F(Events, InformationAndFlush) {
    // Each item is read into a zeroed 64-bit value, so a 4-byte answer leaves the rest zero. The
    // type starts at -1, so an answer that does not set it fails the comparison.
    auto info = [&](EVENT_INFO_CMD cmd, INFO_DATATYPE expected) {
        uint64_t v = 0;
        size_t size = 8;
        INFO_DATATYPE type = -1;
        EXPECT_EQ(sim.gentl.EventGetInfo(ev, cmd, &type, &v, &size), GC_ERR_SUCCESS) << cmd;
        EXPECT_EQ(type, expected) << cmd;
        return v;
    };
    EXPECT_EQ(info(EVENT_EVENT_TYPE, INFO_DATATYPE_INT32), uint64_t(EVENT_ERROR));
    EXPECT_EQ(info(EVENT_NUM_FIRED, INFO_DATATYPE_UINT64), 0u);
    EXPECT_GT(info(EVENT_SIZE_MAX, INFO_DATATYPE_SIZET), 4u);
    EXPECT_GT(info(EVENT_INFO_DATA_SIZE_MAX, INFO_DATATYPE_SIZET), 0u);
    ASSERT_EQ(sim.ctl.Unplug(kMakerCamera), 0);
    EXPECT_EQ(info(EVENT_NUM_FIRED, INFO_DATATYPE_UINT64), 1u);
    EXPECT_EQ(info(EVENT_NUM_IN_QUEUE, INFO_DATATYPE_SIZET), 1u);
    // The data does not fit a small buffer; the event stays queued.
    uint8_t small[2];
    size_t size = sizeof small;
    EXPECT_EQ(sim.gentl.EventGetData(ev, small, &size, 0), GC_ERR_BUFFER_TOO_SMALL);
    // The refused call reports the size it needs, which must exceed the 2 bytes offered.
    EXPECT_GT(size, sizeof small);
    EXPECT_EQ(info(EVENT_NUM_IN_QUEUE, INFO_DATATYPE_SIZET), 1u);
    ASSERT_EQ(sim.gentl.EventFlush(ev), GC_ERR_SUCCESS);
    EXPECT_EQ(info(EVENT_NUM_IN_QUEUE, INFO_DATATYPE_SIZET), 0u);
}

TEST_F(Events, RegistrationRules) {
    EVENT_HANDLE other = nullptr;
    EXPECT_EQ(sim.gentl.GCRegisterEvent(dev, EVENT_ERROR, &other), GC_ERR_RESOURCE_IN_USE) << "one per type";
    EXPECT_EQ(sim.gentl.GCRegisterEvent(dev, EVENT_NEW_BUFFER, &other), GC_ERR_NOT_IMPLEMENTED)
        << "new buffers come from streams";
    EXPECT_EQ(sim.gentl.GCRegisterEvent(dev, EVENT_FEATURE_INVALIDATE, &other), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(sim.gentl.GCRegisterEvent(dev, EVENT_REMOTE_DEVICE, &other), GC_ERR_SUCCESS);
    EXPECT_EQ(sim.gentl.GCUnregisterEvent(dev, EVENT_MODULE), GC_ERR_INVALID_ID) << "not registered";
    EXPECT_EQ(sim.gentl.GCRegisterEvent(sim.Remote(dev), EVENT_ERROR, &other), GC_ERR_INVALID_HANDLE)
        << "the remote port is no event source";
    EXPECT_EQ(sim.gentl.GCRegisterEvent(dev, EVENT_ERROR, nullptr), GC_ERR_INVALID_PARAMETER);

    // A camera without events of its own.
    const DEV_HANDLE u3v = sim.Device(sim.Interface("U3V0"), kMakerStdCamera);
    ASSERT_EQ(sim.ctl.SetCameraOption(kMakerStdCamera, "RemoteEvents", "0"), 0);
    EXPECT_EQ(sim.gentl.GCRegisterEvent(u3v, EVENT_REMOTE_DEVICE, &other), GC_ERR_NOT_IMPLEMENTED);

    // Event data that no event delivered is refused.
    const uint8_t garbage[3] = {1, 2, 3};
    int32_t id = 0;
    size_t size = 4;
    // ev is still registered here, so the refusal concerns the data and not the handle.
    EXPECT_EQ(sim.gentl.EventGetDataInfo(ev, garbage, sizeof garbage, EVENT_DATA_ID, nullptr, &id, &size),
              GC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(sim.gentl.EventGetDataInfo(ev, nullptr, 0, EVENT_DATA_ID, nullptr, &id, &size),
              GC_ERR_INVALID_PARAMETER);
    // Closing the device ends its registrations.
    ASSERT_EQ(sim.gentl.DevClose(dev), GC_ERR_SUCCESS);
    uint8_t data[8];
    size = sizeof data;
    EXPECT_EQ(sim.gentl.EventGetData(ev, data, &size, 0), GC_ERR_INVALID_HANDLE);
}

} // namespace
} // namespace zktest
