// Images from the simulated cameras through the GenTL driver object, its
// GenICam device function object and the acquisition engine, requested and
// waited for with the driver's request methods as an application does.
#include "AcquisitionTestSupport.h"

#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "driver/RQItem.h"
#include "foundation/Folders.h"
#include "foundation/SyncObjects.h"
#include "genapi/GCException.h"
#include "genapi/GenApi.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenTLPort.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using acqtest::Rig;
using acqtest::RigOptions;
namespace prop = zk::prop;

// Each test builds a Rig around a simulated camera, sets features or injects a fault, queues image
// requests and waits for their numbers, then checks result, pixels and frame information before
// unlocking. What the producer itself recorded (call log, call counts, register writes) serves as
// the second witness, because a correct image alone does not show how it was obtained. With
// acquisitionStartStop set to 1 the test starts and stops the acquisition itself; otherwise a
// queued request sets it going. The device function object tests look at opening, closing, the
// statistics file and events instead.
constexpr int32_t kResultOK = 0;
constexpr int32_t kResultAborted = 3;
constexpr int32_t kResultIncomplete = 4;
// The value with only the sign bit set, -2147483648. It is a request's result, so the wait that
// delivers such a request still returns a number of 0 or more.
constexpr int32_t kResultInternalError = static_cast<int32_t>(0x80000000u);
// A wait returns either a request number from 0 up or a negative code such as this one, so a
// number has to be checked before it is used to look up a request.
constexpr int32_t kWaitTimeout = -2119;

// The frame counts of the DSStartAcquisition calls in the call log.
std::vector<uint64_t> StartCounts(Rig& rig) {
    std::vector<uint64_t> counts;
    std::istringstream lines(rig.producer.ctl.CallLog());
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long stream = 0, flags = 0, count = 0;
        // sscanf returns 3 only when the line begins with this call and all three hexadecimal
        // arguments were read, so lines of other calls are skipped. "DSStartAcquisition(0x10, 0x0,
        // 0x3)" adds 3.
        if (std::sscanf(line.c_str(), "DSStartAcquisition(0x%llx, 0x%llx, 0x%llx)", &stream, &flags,
                        &count) == 3)
            counts.push_back(count);
    }
    return counts;
}

// Queues `count` requests at once, then waits for each: their numbers.
std::vector<int32_t> CaptureQueued(Rig& rig, int count, int32_t timeout_ms = 5000) {
    // All requests are out before the first wait, unlike a loop of single captures. EXPECT is used
    // because a fatal ASSERT cannot be used in a function that returns a value.
    for (int i = 0; i < count; ++i)
        EXPECT_GE(rig.app().Single(), 0);
    std::vector<int32_t> numbers;
    // The timeout holds for each wait, not for the whole series. A failed wait lands in the list
    // as a negative number for the caller to check, and the requests stay locked until the caller
    // unlocks them.
    for (int i = 0; i < count; ++i)
        numbers.push_back(rig.app().WaitFor(timeout_ms));
    return numbers;
}

TEST(Acquisition, ContinuousDeliversThePatternIntoTheAnnouncedBuffer) {
    Rig rig(acqtest::kThirdParty);
    int64_t lastFrameID = -1;
    for (int i = 0; i < 6; ++i) {
        const int32_t n = rig.Capture();
        ASSERT_GE(n, 0) << "image " << i;
        EXPECT_EQ(rig.Result(n), kResultOK);
        const int width = rig.ImageInt(n, "Width");
        const int height = rig.ImageInt(n, "Height");
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        const unsigned char* data = rig.Data(n);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(acqtest::MatchesMono8Pattern(data, width, height, width));
        const std::vector<uintptr_t> announced = rig.AnnouncedBuffers();
        // The data pointer must equal the start address of an announced buffer; an image copied
        // into other memory would have another address.
        EXPECT_NE(std::find(announced.begin(), announced.end(), reinterpret_cast<uintptr_t>(data)),
                  announced.end())
            << "the image is where the producer wrote it: no copy";
        const int64_t frameID = rig.Info(n, "FrameID");
        // The camera writes the frame ID into the first 8 bytes of the image. Comparing them with
        // the reported ID shows that information and pixels belong to the same frame; memcpy reads
        // them without alignment demands.
        uint64_t stamped = 0;
        std::memcpy(&stamped, data, 8);
        EXPECT_EQ(static_cast<int64_t>(stamped), frameID) << "the frame ID of the very frame in the buffer";
        // Greater, not one more: the camera may run on while no buffer waits, and those IDs are
        // skipped. Starting from -1 lets a first ID of 0 pass.
        EXPECT_GT(frameID, lastFrameID);
        lastFrameID = frameID;
        EXPECT_EQ(rig.app().Unlock(n), 0);
    }
    // Six images were taken, so a buffer newly announced and kept for each capture would give six
    // entries here.
    EXPECT_LE(rig.AnnouncedBuffers().size(), 4u)
        << "each request's buffer is announced once and then requeued";
}

// Consecutive buffers of one format share its translation; a format
// changed between two acquisitions reaches the next images all the same.
TEST(Acquisition, APixelFormatChangedBetweenAcquisitionsReachesTheNextImages) {
    Rig rig(acqtest::kThirdParty);
    rig.SetEnum("AcquisitionMode", "SingleFrame"); // the format is writable between the frames
    // The images as captured, Bayer mosaics not converted.
    const prop::Handle processing = drivertest::Named(rig.driver().GetBaseSetting(), "ImageProcessing");
    // With conversion on, the driver could deliver another format than the camera sent, and the
    // parity and bytes per pixel below would no longer describe the camera's format.
    prop::WriteString(drivertest::Named(processing, "ColorProcessing"), "Raw");
    struct Row {
        const char* format;
        int32_t parity; // of the Bayer mosaic: -1 none, 0 green-red, 1 red-green, 3 green-blue
        int32_t bytesPerPixel;
    } rows[] = {{"Mono8", -1, 1}, {"BayerGB8", 3, 1}, {"BayerGB8", 3, 1}, {"BayerRG8", 1, 1},
                {"Mono16", -1, 2}, {"BayerGR8", 0, 1}, {"Mono8", -1, 1}};
    // The order of the rows matters. Mono8 to BayerGB8 changes the parity alone, the repeated
    // BayerGB8 sets a format that is already set, BayerRG8 to Mono16 changes parity and pixel size
    // together, and the last row returns to the first format.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        rig.SetEnum("PixelFormat", row.format);
        // The first image comes right after the change and would show a stale translation; the
        // second may share the translation of the first.
        for (int i = 0; i < 2; ++i) {
            const int32_t n = rig.Capture();
            ASSERT_GE(n, 0) << "image " << i;
            EXPECT_EQ(rig.Result(n), kResultOK);
            EXPECT_EQ(rig.ImageInt(n, "BayerMosaicParity"), row.parity) << "image " << i;
            EXPECT_EQ(rig.ImageInt(n, "BytesPerPixel"), row.bytesPerPixel) << "image " << i;
            EXPECT_EQ(rig.ImageInt(n, "Width"), 640);
            EXPECT_EQ(rig.app().Unlock(n), 0);
        }
    }
}

TEST(Acquisition, SingleFrameStartsOneFrameForEveryQueuedRequest) {
    Rig rig(acqtest::kThirdParty);
    rig.SetEnum("AcquisitionMode", "SingleFrame");
    // Requests queued while a frame is on its way (the first comes late)
    // are started when it is in, instead of waiting for ever.
    rig.producer.ctl.Call(rig.producer.ctl.InjectFrameFault, rig.camera.serial, "late", 1u, 200u);
    const std::vector<int32_t> numbers = CaptureQueued(rig, 3);
    for (int32_t n : numbers) {
        ASSERT_GE(n, 0);
        EXPECT_EQ(rig.Result(n), kResultOK);
    }
    // A single start for three frames would deliver the same three images, so only the call log
    // can tell the two apart.
    const std::vector<uint64_t> counts = StartCounts(rig);
    ASSERT_EQ(counts.size(), 3u) << "one start per frame";
    for (uint64_t c : counts)
        EXPECT_EQ(c, 1u);
    EXPECT_FALSE(rig.device().IsAcquisitionStarted()) << "a one-frame acquisition never stays started";
}

TEST(Acquisition, MultiFrameStartsTheFrameCountAndEndsAfterIt) {
    Rig rig(acqtest::kThirdParty);
    rig.SetEnum("AcquisitionMode", "MultiFrame");
    rig.SetInt("AcquisitionFrameCount", 3);
    // The camera runs at its frame rate whether or not a buffer waits: the
    // first frame comes late, so that all three buffers are queued before
    // the acquisition's frames go by (a frame without a buffer is lost and
    // the last request would start a second acquisition).
    rig.producer.ctl.Call(rig.producer.ctl.InjectFrameFault, rig.camera.serial, "late", 1u, 200u);
    const std::vector<int32_t> numbers = CaptureQueued(rig, 3);
    for (int32_t n : numbers)
        ASSERT_GE(n, 0);
    // One entry of 3 means that the three requests shared one start; {1, 1, 1} would mean a start
    // for each.
    ASSERT_EQ(StartCounts(rig), std::vector<uint64_t>{3});
    // The acquisition may still count as started when the last wait returns, so its end is polled
    // for up to 40 times 50 ms, 2 seconds.
    for (int i = 0; i < 40 && rig.device().IsAcquisitionStarted(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(rig.device().IsAcquisitionStarted()) << "ended after the third buffer";
    for (int32_t n : numbers)
        rig.app().Unlock(n);
    // A later request starts the next acquisition of three frames.
    const int32_t n = rig.Capture();
    ASSERT_GE(n, 0);
    EXPECT_EQ(rig.Result(n), kResultOK);
    // The log keeps the first start, hence two entries. The extra parentheses keep the comma
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(StartCounts(rig), (std::vector<uint64_t>{3, 3}));
}

TEST(Acquisition, MultiFrameWithAFrameCountOfZeroIsRefused) {
    RigOptions options;
    options.acquisitionStartStop = 1; // "User": the start's status reaches the application
    Rig rig(acqtest::kThirdParty, options);
    rig.SetEnum("AcquisitionMode", "MultiFrame");
    // The camera refuses 0 through its features; its register can hold it.
    uint64_t address = 0;
    rig.producer.ctl.Call(rig.producer.ctl.GetFeatureAddress, rig.camera.serial, "AcquisitionFrameCount",
                          &address);
    const uint32_t zero = 0;
    // Writing the register directly goes past the node map and the limits it puts on the feature.
    rig.producer.ctl.Call(rig.producer.ctl.WriteRegister, rig.camera.serial, address, &zero, sizeof zero);
    // The node map did not see the register write and may hold the old count; invalidating it
    // makes the next read go to the camera.
    rig.device().GetRemoteDeviceAdapter()->InvalidateNodes();
    // Unless the zero is really visible through the feature, the refusal below would prove
    // nothing.
    ASSERT_EQ(rig.GetInt("AcquisitionFrameCount"), 0);
    EXPECT_EQ(rig.CallMethod("AcquisitionStart@i"), -2029);
    EXPECT_FALSE(rig.device().IsAcquisitionStarted()) << "not marked as running";
    EXPECT_TRUE(StartCounts(rig).empty()) << "no stream started for 0 frames";
}

TEST(Acquisition, UserControlledAcquisitionStartsAndStopsOnlyOnRequest) {
    RigOptions options;
    options.acquisitionStartStop = 1;
    Rig rig(acqtest::kThirdParty, options);
    ASSERT_TRUE(rig.device().IsUserControlledAcquisition());
    ASSERT_GE(rig.app().Single(), 0);
    // The timeout is the expected outcome here. The request stays queued and is the one answered
    // after the start below.
    EXPECT_EQ(rig.app().WaitFor(300), kWaitTimeout) << "a queued request starts nothing";
    EXPECT_TRUE(StartCounts(rig).empty());
    ASSERT_EQ(rig.CallMethod("AcquisitionStart@i"), 0);
    // The refused second start must leave the running acquisition alone, which the image that
    // follows confirms.
    EXPECT_EQ(rig.CallMethod("AcquisitionStart@i"), -2145) << "already running";
    const int32_t n = rig.app().WaitFor(5000);
    ASSERT_GE(n, 0);
    EXPECT_EQ(rig.Result(n), kResultOK);
    rig.app().Unlock(n);
    EXPECT_EQ(rig.CallMethod("AcquisitionStop@i"), 0);
    EXPECT_FALSE(rig.device().IsAcquisitionStarted());

    // Stop and restart: the next start delivers again.
    ASSERT_GE(rig.app().Single(), 0);
    ASSERT_EQ(rig.CallMethod("AcquisitionStart@i"), 0);
    const int32_t again = rig.app().WaitFor(5000);
    ASSERT_GE(again, 0);
    EXPECT_EQ(rig.Result(again), kResultOK);
    // AcquisitionStart was called three times, but the refused call never reached the producer, so
    // two entries remain.
    EXPECT_EQ(StartCounts(rig).size(), 2u);
}

// Requests prepared on one thread while another starts and stops the
// acquisition: a start takes the device's values for the locked transport
// layer and waits for the requests being handed over, while preparing reads
// those values and counts its request pending. Every request comes back
// exactly once, its own image or aborted by a stop, and the images keep
// their pattern (under ThreadSanitizer: without a data race).
class RequestsDuringStartsAndStops : public ::testing::TestWithParam<const acqtest::CameraSpec*> {};

INSTANTIATE_TEST_SUITE_P(Cameras, RequestsDuringStartsAndStops,
                         // The maker's camera locks its transport layer while
                         // acquiring (requests then take the values kept at the
                         // start); the third party's has no such lock.
                         ::testing::Values(&acqtest::kMakerU3V, &acqtest::kThirdParty), [](const auto& info) {
                             // Tells the cameras apart by address, so a third one in the list
                             // would also be named ThirdParty, and gtest does not accept duplicate
                             // names.
                             return info.param == &acqtest::kMakerU3V ? "Maker" : "ThirdParty";
                         });

TEST_P(RequestsDuringStartsAndStops, EachRequestIsAnsweredOnce) {
    RigOptions options;
    options.acquisitionStartStop = 1;
    Rig rig(*GetParam(), options);
    ASSERT_TRUE(rig.device().IsUserControlledAcquisition());
    constexpr int kImages = 150;
    constexpr int kStartsAndStops = 20; // at least
    // One counter per request of the driver, indexed by the number that a wait returns.
    std::vector<int> answers(static_cast<size_t>(rig.driver().GetRequestCount()), 0);
    // Written by the starter thread alone and read after it has been joined, so the lists need no
    // lock.
    std::vector<int32_t> startResults, stopResults;
    std::atomic<bool> done{false};
    std::thread starter([&] {
        // Starts and stops for as long as images are asked for.
        for (int i = 0; i < kStartsAndStops || !done.load(); ++i) {
            startResults.push_back(rig.CallMethod("AcquisitionStart@i"));
            stopResults.push_back(rig.CallMethod("AcquisitionStop@i"));
        }
        // Running at the end, so that every request still queued arrives.
        startResults.push_back(rig.CallMethod("AcquisitionStart@i"));
    });
    // Joined however the loop below ends.
    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            // After the explicit join further down the thread is no longer joinable, and joining
            // it again would throw.
            if (thread.joinable())
                thread.join();
        }
    } joiner{starter};
    int images = 0, aborted = 0, queued = 0, answered = 0;
    while (images < kImages) {
        // Keeps two requests out: with 5 queued and 4 answered another one is queued, with 6 and 4
        // the loop waits. Each answer is unlocked before the next request, so a refusal cannot
        // come from requests held by this test.
        if (queued - answered < 2) {
            ASSERT_GE(rig.app().Single(), 0) << "a free request was refused";
            ++queued;
            continue;
        }
        const int32_t n = rig.app().WaitFor(10000);
        ASSERT_GE(n, 0) << "a queued request never came back";
        ++answered;
        ++answers[static_cast<size_t>(n)];
        const int32_t result = rig.Result(n);
        // Only good images count towards the 150; requests aborted by a stop merely lengthen the
        // loop. Any result other than these two fails the test.
        if (result == kResultOK) {
            ++images;
            const int width = rig.ImageInt(n, "Width");
            EXPECT_TRUE(acqtest::MatchesMono8Pattern(rig.Data(n), width, rig.ImageInt(n, "Height"), width))
                << "request " << n;
        } else {
            EXPECT_EQ(result, kResultAborted) << "request " << n;
            ++aborted;
        }
        EXPECT_EQ(rig.app().Unlock(n), 0);
    }
    // Must be set before the join, since the starter thread leaves its loop only once it sees the
    // flag.
    done = true;
    // Joined before the remaining requests are awaited: the thread's last action is a start, so
    // these requests meet a running acquisition rather than another stop.
    starter.join();
    // The requests still out come back too, and nothing is answered twice.
    while (answered < queued) {
        // At most two requests are left. Each may hold an image or have been aborted by the last
        // stop, so only its return is checked, not its result.
        const int32_t n = rig.app().WaitFor(10000);
        ASSERT_GE(n, 0) << "a queued request never came back";
        ++answered;
        ++answers[static_cast<size_t>(n)];
        EXPECT_EQ(rig.app().Unlock(n), 0);
    }
    EXPECT_EQ(rig.app().WaitFor(200), kWaitTimeout) << "a request was answered twice";
    EXPECT_EQ(std::accumulate(answers.begin(), answers.end(), 0), queued);
    // Starts and stops alternate on one thread, so no start may meet an acquisition that is
    // already running, and every call has to return 0.
    for (const int32_t rc : startResults)
        EXPECT_EQ(rc, 0) << "a start failed";
    for (const int32_t rc : stopResults)
        EXPECT_EQ(rc, 0) << "a stop failed";
    // Every answer was unlocked, so a request missing here was lost somewhere between the queue
    // and its release.
    EXPECT_EQ(rig.driver().GetFreeRequestCount(), rig.driver().GetRequestCount());
}

TEST(Acquisition, AStartThatStartsNoStreamReportsFailure) {
    RigOptions options;
    options.acquisitionStartStop = 1;
    Rig rig(acqtest::kThirdParty, options);
    // Set before the first start, so that this start is the one the producer refuses.
    rig.producer.ctl.Call(rig.producer.ctl.InjectError, "DSStartAcquisition", -1005, 1, 0u);
    EXPECT_NE(rig.CallMethod("AcquisitionStart@i"), 0) << "no stream runs, so the start failed";
    EXPECT_FALSE(rig.device().IsAcquisitionStarted());
    // Nothing is reset between the two calls. Had the failed start left the device marked as
    // running, this one would be refused as a second start.
    EXPECT_EQ(rig.CallMethod("AcquisitionStart@i"), 0) << "a later start works";
}

TEST(Acquisition, IncompleteAndLostFramesAreReportedAndTheBufferComesBack) {
    Rig rig(acqtest::kThirdParty);
    // One frame is started per request, so the faulty frame is the one that the next request asked
    // for.
    rig.SetEnum("AcquisitionMode", "SingleFrame");
    rig.producer.ctl.Call(rig.producer.ctl.InjectFrameFault, rig.camera.serial, "incomplete", 1u, 0u);
    const int32_t first = rig.Capture();
    ASSERT_GE(first, 0);
    // An incomplete frame is still an answer: the wait returns the request's number, and the
    // damage shows only in its result.
    EXPECT_EQ(rig.Result(first), kResultIncomplete);
    EXPECT_EQ(rig.InfoDouble(first, "MissingData_pc"), 0.0) << "this producer counts no missing packets";
    const int64_t incompleteID = rig.Info(first, "FrameID");
    rig.app().Unlock(first);

    rig.producer.ctl.Call(rig.producer.ctl.InjectFrameFault, rig.camera.serial, "drop", 1u, 0u);
    const int32_t second = rig.Capture();
    ASSERT_GE(second, 0) << "a lost frame costs no request";
    EXPECT_EQ(rig.Result(second), kResultOK);
    // If the incomplete frame had ID 4, the dropped one takes 5 and the next good one is at least
    // 6; an ID of 5 would mean that nothing was lost.
    EXPECT_GT(rig.Info(second, "FrameID"), incompleteID + 1) << "the lost frame's ID is skipped";
    rig.app().Unlock(second);

    // The buffers are queued again: every request of the array keeps working.
    for (int i = 0; i < 6; ++i) {
        // Six captures are more than the driver has buffers, so a buffer that was not queued again
        // after its fault would be missed here.
        const int32_t n = rig.Capture();
        ASSERT_GE(n, 0) << i;
        EXPECT_EQ(rig.Result(n), kResultOK);
        rig.app().Unlock(n);
    }
}

TEST(Acquisition, AResetTakesBackTheRequestsQueuedInTheDevice) {
    RigOptions options;
    options.acquisitionStartStop = 1; // nothing starts: the buffers wait in the stream
    Rig rig(acqtest::kThirdParty, options);
    ASSERT_GE(rig.app().Single(), 0);
    ASSERT_GE(rig.app().Single(), 0);
    // The abort flushes the stream's queue, so the buffers come back and the
    // reset completes with every request free again.
    EXPECT_EQ(prop::CallInt(drivertest::Named(rig.driver().GetMethodsList(), "ImageRequestReset@iii"),
                            {prop::Int(0), prop::Int(0)}),
              0);
    // The call may return before the requests are free, so the count is polled for up to 5
    // seconds.
    for (int i = 0; i < 100 && rig.driver().GetFreeRequestCount() != rig.driver().GetRequestCount(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.driver().GetFreeRequestCount(), rig.driver().GetRequestCount());
    EXPECT_EQ(rig.app().WaitFor(100), kWaitTimeout) << "a reset publishes no results";
    // The requests work again afterwards.
    ASSERT_EQ(rig.CallMethod("AcquisitionStart@i"), 0);
    // Here the acquisition already runs when the request is queued, the reverse of the order in
    // the user-controlled test.
    const int32_t n = rig.Capture();
    ASSERT_GE(n, 0);
    EXPECT_EQ(rig.Result(n), kResultOK);
}

TEST(Acquisition, ARequestOnAStreamTheDeviceLacksFailsWithoutReachingIt) {
    Rig rig(acqtest::kThirdParty);
    for (int32_t request = 0; request < 4; ++request) {
        // The cast checks that the request's data has the type of this device function object; a
        // null result ends the test before the write.
        auto* data = dynamic_cast<zk::CGenTLFunc::CGenICamDeviceData*>(rig.device().GetData(request));
        ASSERT_NE(data, nullptr);
        // Index 5 would be a sixth stream. All four requests get it because the test does not
        // choose which one the capture takes.
        data->streamIndex = 5;
    }
    const int32_t n = rig.Capture();
    ASSERT_GE(n, 0);
    // Neither queuing nor waiting reports the error; it arrives as the result of a request that
    // comes back normally.
    EXPECT_EQ(rig.Result(n), kResultInternalError);
    EXPECT_TRUE(StartCounts(rig).empty());
}

TEST(Acquisition, ABufferThatNoRequestOwnsIsDropped) {
    Rig rig(acqtest::kThirdParty);
    // A buffer queued behind the driver's back, whose user pointer names
    // no request of the driver.
    zk::StreamChannelData* stream = rig.device().GetStream(0);
    ASSERT_NE(stream, nullptr);
    // Room for one 640 by 480 image of one byte per pixel plus 4096 bytes, 311296 in all. The
    // producer writes into this memory as long as the buffer is announced.
    std::vector<unsigned char> memory(640 * 480 + 4096);
    GenTL::BUFFER_HANDLE buffer = nullptr;
    // Calls the producer through the adapter's function pointer, so the driver has no record of
    // this buffer. The user pointer is a mere number and must never be dereferenced.
    ASSERT_EQ(rig.adapter->pDSAnnounceBuffer_(stream->GetStreamHandle(), memory.data(), memory.size(),
                                              reinterpret_cast<void*>(0x1234), &buffer),
              0);
    // Queued before the first request, so the foreign buffer is already in the stream when the
    // driver's own buffers arrive.
    ASSERT_EQ(rig.adapter->pDSQueueBuffer_(stream->GetStreamHandle(), buffer), 0);
    for (int i = 0; i < 4; ++i) {
        const int32_t n = rig.Capture();
        ASSERT_GE(n, 0) << "the driver's own requests still arrive";
        EXPECT_EQ(rig.Result(n), kResultOK);
        rig.app().Unlock(n);
    }
    // Locals are destroyed in reverse order, so the vector would go before the rig. Closing the
    // driver first ends the stream while the memory it may write to still exists.
    rig.CloseDriver();
}

TEST(Acquisition, ClosingWhileAcquiringLosesNothingAndEndsTheThreads) {
    Rig rig(acqtest::kThirdParty);
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(rig.app().Single(), 0);
    // One request is taken and never unlocked, the other three stay queued, so closing meets both
    // kinds.
    const int32_t n = rig.app().WaitFor(5000);
    ASSERT_GE(n, 0);
    rig.CloseDriver(); // frames are still on their way
    // Exactly one: the stream is closed, and not closed twice by the different steps of shutting
    // down.
    EXPECT_EQ(rig.producer.ctl.CallCount("DSClose"), 1u);
}

TEST(Acquisition, TwoCamerasAtOnce) {
    Rig first(acqtest::kThirdParty);
    Rig second(acqtest::kMakerU3V);
    // All eight requests are queued before the first wait, so the two acquisitions overlap instead
    // of running one after the other.
    for (int i = 0; i < 4; ++i) {
        ASSERT_GE(first.app().Single(), 0);
        ASSERT_GE(second.app().Single(), 0);
    }
    for (int i = 0; i < 4; ++i) {
        const int32_t a = first.app().WaitFor(5000);
        const int32_t b = second.app().WaitFor(5000);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_EQ(first.Result(a), kResultOK);
        EXPECT_EQ(second.Result(b), kResultOK);
        EXPECT_TRUE(acqtest::MatchesMono8Pattern(first.Data(a), 640, 480, 640));
        EXPECT_TRUE(acqtest::MatchesMono8Pattern(second.Data(b), 640, 480, 640));
        first.app().Unlock(a);
        second.app().Unlock(b);
    }
}

TEST(Acquisition, TheMakersProducerDeliversWithTimestampsInMicroseconds) {
    Rig rig(acqtest::kMakerU3V);
    const int32_t a = rig.Capture();
    ASSERT_GE(a, 0);
    EXPECT_EQ(rig.Result(a), kResultOK);
    // Read before the unlock, after which the request can be reused and its information
    // overwritten by a later frame.
    const int64_t t0 = rig.Info(a, "TimeStamp_us");
    rig.app().Unlock(a);
    const int32_t b = rig.Capture();
    ASSERT_GE(b, 0);
    EXPECT_GE(rig.Info(b, "TimeStamp_us"), t0);
    // The factor that relates the producer's ticks to microseconds must be positive: at 1000 ticks
    // per microsecond, 5000000 ticks are 5000 microseconds.
    EXPECT_GT(rig.device().GetTimestampTicksPerMicrosecond(), 0.0);
}

// The value of a property in a request's chunk list ("ChunkData", entry 10
// of its "Info" list), or -1 while the list is hidden.
int64_t ChunkValue(Rig& rig, int32_t request, const char* name) {
    const prop::Handle chunks = drivertest::Named(rig.app().InfoList(request), "ChunkData");
    if (drivertest::IsHidden(chunks))
        return -1;
    const prop::Handle h = prop::Find(chunks, name);
    // A visible list without the entry gives -2, so a failed comparison tells a missing chunk from
    // a hidden list.
    return h == prop::kInvalid ? -2 : prop::ReadInt64(h);
}

TEST(Acquisition, ChunkDataArrivesInTheRequestsInformation) {
    // GenTL 1.5 producers flag the chunks in an image buffer; a 1.3 producer
    // delivers a chunk-data buffer.
    for (const acqtest::CameraSpec* camera :
         {&acqtest::kThirdParty, &acqtest::kMakerU3V, &acqtest::kThirdPartyV13}) {
        Rig rig(*camera);
        const int32_t plain = rig.Capture();
        ASSERT_GE(plain, 0);
        // Taken before chunk mode is switched on, so the values found later cannot have been there
        // from the start.
        EXPECT_EQ(ChunkValue(rig, plain, "ChunkFrameID"), -1) << "hidden without chunk data";
        rig.app().Unlock(plain);
        // Chunk features are locked while the camera acquires.
        ASSERT_EQ(rig.device().StopAcquisition(true, true, true), 0);
        rig.SetBool("ChunkModeActive", true);
        for (int i = 0; i < 3; ++i) {
            const int32_t n = rig.Capture();
            ASSERT_GE(n, 0);
            EXPECT_EQ(rig.Result(n), kResultOK) << camera->serial;
            // Compared for three images in a row, because chunk values kept from the first frame
            // would match only once.
            EXPECT_EQ(ChunkValue(rig, n, "ChunkFrameID"), rig.Info(n, "FrameID")) << camera->serial;
            EXPECT_EQ(ChunkValue(rig, n, "ChunkWidth"), 640);
            EXPECT_TRUE(acqtest::MatchesMono8Pattern(rig.Data(n), 640, 480, 640))
                << "the image before the chunks";
            rig.app().Unlock(n);
        }
    }
}

TEST(Acquisition, ChunkDataWithoutDescriptorsIsInconsistentBufferContent) {
    RigOptions options;
    // Camera options are pairs of name and value as text, and must be in place before the rig is
    // built.
    options.cameraOptions.push_back({"ChunkDescriptors", "0"});
    Rig rig(acqtest::kThirdParty, options);
    // No request has been queued yet, so nothing acquires and the chunk features can be written
    // without a stop.
    rig.SetBool("ChunkModeActive", true);
    const int32_t n = rig.Capture();
    ASSERT_GE(n, 0);
    EXPECT_EQ(rig.Result(n), 6) << "the chunks could not be decoded";
    EXPECT_TRUE(acqtest::MatchesMono8Pattern(rig.Data(n), 640, 480, 640)) << "the image still arrives";
}

TEST(Acquisition, MultiPartBuffersDescribeEveryPart) {
    Rig rig(acqtest::kThirdParty);
    rig.SetBool("zkComponentSecondImageEnable", true);
    rig.SetBool("zkComponentJpegEnable", true);
    const int32_t n = rig.Capture();
    ASSERT_GE(n, 0);
    EXPECT_EQ(rig.Result(n), kResultOK);
    // The third entry of the request's list holds the parts of the buffer, one child for each.
    const prop::Handle parts = drivertest::Child(rig.app().RequestList(n), 2);
    ASSERT_EQ(prop::Children(parts).size(), 3u) << "image, second image, JPEG";
    EXPECT_EQ(rig.ImageInt(n, "Width"), 640) << "the first 2D part gives the geometry";
    EXPECT_EQ(rig.ImageInt(n, "Height"), 480);
    EXPECT_TRUE(acqtest::MatchesMono8Pattern(rig.Data(n), 640, 480, 640));
    const prop::Handle second = prop::Children(parts)[1];
    const auto* secondData =
        static_cast<const unsigned char*>(prop::ReadPointer(prop::Find(second, "Address")));
    ASSERT_NE(secondData, nullptr);
    // Checks that the second part starts within 2 * 640 * 480 + 4096 = 618496 bytes of the first
    // image, so it was not copied elsewhere. Its end is not checked.
    EXPECT_TRUE(secondData >= rig.Data(n) && secondData < rig.Data(n) + 2 * 640 * 480 + 4096)
        << "the part lies in the capture buffer";
}

TEST(Acquisition, TwoStreamsDeliverThroughTheQueue) {
    RigOptions options;
    options.cameraOptions.push_back({"StreamCount", "2"});
    Rig rig(acqtest::kThirdParty, options);
    // Makes sure that the option took effect; with one stream the captures below would pass
    // without testing the second.
    ASSERT_EQ(rig.device().GetStreamCount(), 2u);
    for (int i = 0; i < 4; ++i) {
        const int32_t n = rig.Capture();
        ASSERT_GE(n, 0);
        EXPECT_EQ(rig.Result(n), kResultOK);
        EXPECT_TRUE(acqtest::MatchesMono8Pattern(rig.Data(n), 640, 480, 640));
        rig.app().Unlock(n);
    }
}

TEST(GenTLDeviceFunctionObject, ARefusedOpeningNamesTheAccessAndTheProducersError) {
    RigOptions options;
    // The rig leaves the driver closed, so the error can be injected first and the exception
    // caught in the test.
    options.openDriver = false;
    Rig rig(acqtest::kThirdParty, options);
    rig.producer.ctl.Call(rig.producer.ctl.InjectError, "IFOpenDevice", -1005, 1, 0u);
    try {
        rig.OpenDriver();
        FAIL() << "opened although the producer refused";
    } catch (const zk::Ezk& e) {
        EXPECT_EQ(e.getErrorCode(), -2140);
        // rfind with position 0 looks only at the start of the text, so this is a prefix test. The
        // producer's own wording after it is left open, and the next check looks for its error
        // code.
        EXPECT_EQ(e.getMessage().rfind(
                      "Failed to obtain the desired access(Control): GenTL producer reported: '", 0),
                  0u)
            << e.getMessage();
        EXPECT_NE(e.getMessage().find("'(-1005)"), std::string::npos) << e.getMessage();
    }
    EXPECT_EQ(rig.producer.ctl.CallCount("DevGetPort"), 0u) << "no port without an open device";
}

TEST(GenTLDeviceFunctionObject, AMissingDescriptionClosesTheDeviceAgain) {
    RigOptions options;
    options.openDriver = false;
    Rig rig(acqtest::kThirdParty, options);
    rig.simDevice->failDescription = true;
    try {
        rig.OpenDriver();
        FAIL() << "opened without a description";
    } catch (const zk::Ezk& e) {
        EXPECT_EQ(e.getErrorCode(), -2124);
        EXPECT_EQ(e.getMessage(), "Failed to read description data from device");
    }
    // Comparing the two counts, rather than expecting 1, also holds if the driver tries the
    // opening more than once.
    EXPECT_EQ(rig.producer.ctl.CallCount("DevClose"), rig.producer.ctl.CallCount("IFOpenDevice"))
        << "every opening closed again";
}

TEST(GenTLDeviceFunctionObject, AReadOnlyOpeningWritesNothingToTheCamera) {
    RigOptions options;
    options.desiredAccess = 2; // "Read"
    Rig rig(acqtest::kThirdParty, options);
    EXPECT_EQ(rig.device().GetRemoteDevicePort()->GetAccessMode(), GenApi::RO);
    // The whole log must be empty, so any register write during the opening fails the test, not
    // just a stop command.
    EXPECT_EQ(rig.producer.ctl.WriteLog(rig.camera.serial), "") << "no AcquisitionStop without write access";
}

TEST(GenTLDeviceFunctionObject, AControllingOpeningStopsALeftOverAcquisition) {
    Rig rig(acqtest::kThirdParty);
    EXPECT_EQ(rig.device().GetRemoteDevicePort()->GetAccessMode(), GenApi::RW);
    uint64_t stop = 0;
    rig.producer.ctl.Call(rig.producer.ctl.GetFeatureAddress, rig.camera.serial, "AcquisitionStop", &stop);
    char address[32];
    // The trailing space ends the address: without it 0x10 would also be found in a line for
    // 0x100. The longest text, "0x" with 16 digits, the space and the terminator, takes 20 of the
    // 32 bytes.
    std::snprintf(address, sizeof address, "0x%llx ", static_cast<unsigned long long>(stop));
    EXPECT_EQ(gentltest::CountLines(rig.producer.ctl.WriteLog(rig.camera.serial), address), 1u);
}

// Lines of the statistics file of the camera.
std::vector<std::string> StatisticsLines(const std::string& serial) {
    // A file that cannot be opened gives an empty list, which the test below reports as missing
    // port lines.
    std::ifstream file(zk::GetLogDirectory() + "/statistics." + serial + ".txt");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
}

TEST(GenTLDeviceFunctionObject, TheStatisticsFileCountsRegisterWritesOncePerOpening) {
    RigOptions options;
    options.openDriver = false;
    Rig rig(acqtest::kThirdParty, options);
    std::vector<std::string> first;
    for (int round = 0; round < 2; ++round) {
        rig.OpenDriver();
        const int32_t n = rig.Capture();
        ASSERT_GE(n, 0);
        // The file is read only after closing, so that it holds the counts of the whole opening.
        rig.CloseDriver();
        const std::vector<std::string> lines = StatisticsLines(rig.camera.serial);
        std::vector<std::string> portLines;
        // Picks the lines that begin with a hexadecimal number followed by a colon. For "1f0: 3"
        // the first other character is the colon at 3; "Total: 5" already fails at its first
        // letter.
        for (const std::string& line : lines)
            if (!line.empty() && line.find_first_not_of("0123456789abcdef") == line.find(':'))
                portLines.push_back(line);
        EXPECT_FALSE(portLines.empty()) << "the port counted the command writes";
        // Text order, not numeric order: "100" comes before "20".
        EXPECT_TRUE(std::is_sorted(portLines.begin(), portLines.end())) << "sorted as text";
        // The first round's lines are the measure for the second. If the second opening appended
        // to the file, 12 lines would have become 24.
        if (round == 0)
            first = lines;
        else
            EXPECT_EQ(lines.size(), first.size()) << "a new opening starts the file again";
    }
}

const acqtest::CameraSpec kMakerGEV{gentltest::kMakerProducer, "GEV0", gentltest::kMakerCamera};

TEST(Acquisition, TheMakersMarksGiveTheirResults) {
    {
        // Missing packets on GigE Vision: their share of the buffer.
        Rig rig(kMakerGEV);
        rig.producer.ctl.Call(rig.producer.ctl.InjectFrameFault, rig.camera.serial, "incomplete", 1u, 0u);
        const int32_t n = rig.Capture();
        ASSERT_GE(n, 0);
        EXPECT_EQ(rig.Result(n), kResultIncomplete);
        // The third party's producer reported 0 for an incomplete frame; here a real share is
        // expected, above 0 and at most 100 percent.
        const double missing = rig.InfoDouble(n, "MissingData_pc");
        EXPECT_GT(missing, 0.0);
        EXPECT_LE(missing, 100.0);
    }
    {
        // The blocks limit the life of each rig, so the first camera is closed before the second
        // is opened.
        Rig rig(acqtest::kMakerU3V);
        rig.producer.ctl.Call(rig.producer.ctl.InjectFrameFault, rig.camera.serial, "corrupt", 1u, 0u);
        const int32_t n = rig.Capture();
        ASSERT_GE(n, 0);
        EXPECT_EQ(rig.Result(n), 7) << "Frame corrupt";
        rig.app().Unlock(n);
        const int32_t next = rig.Capture();
        ASSERT_GE(next, 0);
        EXPECT_EQ(rig.Result(next), kResultOK) << "the buffer was queued again";
    }
}

TEST(Acquisition, ARequestTimeOutOfTheMakersProducerGivesTimeout) {
    RigOptions options;
    options.acquisitionStartStop = 1;
    Rig rig(acqtest::kMakerU3V, options);
    // Frames only on a trigger that never comes: the buffer times out.
    rig.SetEnum("TriggerMode", "On");
    const prop::Handle camera = drivertest::Named(rig.driver().GetBaseSetting(), "Camera");
    // Far shorter than the 5000 ms wait below, so the request times out first and comes back with
    // a number; the wait itself must not run out.
    prop::WriteInt(drivertest::Named(camera, "ImageRequestTimeout_ms"), 100);
    ASSERT_GE(rig.app().Single(), 0);
    ASSERT_EQ(rig.CallMethod("AcquisitionStart@i"), 0);
    const int32_t n = rig.app().WaitFor(5000);
    ASSERT_GE(n, 0);
    EXPECT_EQ(rig.Result(n), 1) << "Timeout";
}

TEST(GenTLDeviceFunctionObject, RemoteDeviceEventsReachTheNodeMap) {
    RigOptions options;
    options.cameraOptions.push_back({"RemoteEvents", "1"});
    Rig rig(acqtest::kThirdParty, options);
    // The selector comes first, because the notification setting applies to the event selected at
    // that moment.
    rig.SetEnum("EventSelector", "ExposureEnd");
    rig.SetEnum("EventNotification", "On");
    const int32_t n = rig.Capture();
    ASSERT_GE(n, 0);
    const int64_t frameID = rig.Info(n, "FrameID");
    // The event follows the frame on the listener's thread.
    int64_t seen = -1;
    // Asks for up to 5 seconds and stops as soon as the event of the captured frame, or of a later
    // one, is seen.
    for (int i = 0; i < 100 && seen < frameID; ++i) {
        try {
            // Reading the feature throws as long as no event has filled it, which counts as not
            // yet arrived rather than as a failure.
            seen = rig.GetInt("EventExposureEndFrameID");
        } catch (const GenICam::GenericException&) {
            seen = -1; // no event delivered yet
        }
        if (seen < frameID)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // At least, not equal: the camera may go on, and the event of a later frame may already have
    // replaced this one.
    EXPECT_GE(seen, frameID) << "the ExposureEnd event of the captured frame";
}

} // namespace
