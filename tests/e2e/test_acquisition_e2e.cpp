// Acquisition through the six exports as a host drives it: the enumerated
// GenTL devices opened by the driver, requests queued, the user-controlled
// acquisition started and stopped, images waited for and unlocked, over the
// simulated producers of the build tree.
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr int32_t kResultOK = 0;
constexpr const char* kMakerCamera = "SC000001"; // the maker producer's standard camera
// The third party's camera: its serial carries the producer, like its key.
constexpr const char* kThirdPartyCamera = "SC100001(zkSimProducer.cti)";

// One opened device with the calls an application makes, each method found
// once.
class Camera {
public:
    explicit Camera(std::unique_ptr<zkhost::Device> device)
        : device_(std::move(device))
        , single_(device_->Resolve("ImageRequestSingle@ii"))
        , waitFor_(device_->Resolve("ImageRequestWaitFor@iii"))
        , unlock_(device_->Resolve("ImageRequestUnlock@ii"))
        , start_(device_->Resolve("Methods/AcquisitionStart@i"))
        , stop_(device_->Resolve("Methods/AcquisitionStop@i")) {}

    zkhost::Device& device() { return *device_; }
    int32_t Single() { return Call(single_, {0}); }
    int32_t WaitFor(int32_t timeoutMs) { return Call(waitFor_, {timeoutMs, 0}); }
    int32_t Unlock(int32_t request) { return Call(unlock_, {request}); }
    int32_t Start() { return Call(start_, {}); }
    int32_t Stop() { return Call(stop_, {}); }

    std::string Entry(int32_t request, const std::string& path) {
        return "Requests/Entry " + std::to_string(request) + "/" + path;
    }
    int32_t Result(int32_t request) { return prop::ReadInt(device_->Resolve(Entry(request, "Result"))); }
    int64_t FrameNr(int32_t request) {
        return prop::ReadInt64(device_->Resolve(Entry(request, "Info/FrameNr")));
    }
    const void* Data(int32_t request) {
        return prop::ReadPointer(device_->Resolve(Entry(request, "Image/Data")));
    }
    int32_t Width(int32_t request) { return prop::ReadInt(device_->Resolve(Entry(request, "Image/Width"))); }

    // Waits for one image that must be complete, checks it and unlocks it;
    // returns its frame number.
    int64_t TakeGoodImage() {
        const int32_t n = WaitFor(5000);
        EXPECT_GE(n, 0) << "no image within 5 s";
        if (n < 0)
            return -1;
        EXPECT_EQ(Result(n), kResultOK);
        EXPECT_NE(Data(n), nullptr);
        EXPECT_EQ(Width(n), 640);
        const int64_t frame = FrameNr(n);
        EXPECT_EQ(Unlock(n), 0);
        return frame;
    }

private:
    static int32_t Call(zkhost::Handle method, const std::vector<zkhost::MethodArg>& args) {
        return zkhost::CallMethod(method, args).value;
    }

    std::unique_ptr<zkhost::Device> device_;
    zkhost::Handle single_, waitFor_, unlock_, start_, stop_;
};

class AcquisitionThroughTheExports : public testing::Test {
protected:
    AcquisitionThroughTheExports() { host_.Enumerate(); }

    std::unique_ptr<Camera> Open(const std::string& serial) {
        for (const zkhost::DeviceInfo& info : host_.Devices())
            if (info.serial == serial)
                return std::make_unique<Camera>(host_.Open(info));
        ADD_FAILURE() << "no device " << serial;
        return nullptr;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zkhost::Host host_;
};

TEST_F(AcquisitionThroughTheExports, QueuedRequestsWaitForTheApplicationsStart) {
    const std::unique_ptr<Camera> camera = Open(kMakerCamera);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->device().Get("AcquisitionStartStopBehaviour"), "User");
    ASSERT_GE(camera->Single(), 0);
    EXPECT_LT(camera->WaitFor(200), 0) << "a queued request starts no acquisition by itself";
    ASSERT_EQ(camera->Start(), 0);
    EXPECT_GE(camera->TakeGoodImage(), 0);
    EXPECT_EQ(camera->Stop(), 0);
}

TEST_F(AcquisitionThroughTheExports, ContinuousImagesArriveInFrameOrderAndStopAndRestart) {
    const std::unique_ptr<Camera> camera = Open(kMakerCamera);
    ASSERT_TRUE(camera);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i)
            ASSERT_GE(camera->Single(), 0);
        ASSERT_EQ(camera->Start(), 0) << "round " << round;
        int64_t last = -1;
        for (int i = 0; i < 12; ++i) {
            const int64_t frame = camera->TakeGoodImage();
            EXPECT_GT(frame, last) << "round " << round << ", image " << i;
            last = frame;
            if (i < 8) {
                ASSERT_GE(camera->Single(), 0);
            }
        }
        ASSERT_EQ(camera->Stop(), 0) << "round " << round;
    }
}

TEST_F(AcquisitionThroughTheExports, TwoCamerasOfTwoProducersAcquireAtOnce) {
    const std::unique_ptr<Camera> maker = Open(kMakerCamera);
    const std::unique_ptr<Camera> third = Open(kThirdPartyCamera);
    ASSERT_TRUE(maker);
    ASSERT_TRUE(third);
    for (Camera* camera : {maker.get(), third.get()}) {
        for (int i = 0; i < 3; ++i)
            ASSERT_GE(camera->Single(), 0);
        ASSERT_EQ(camera->Start(), 0);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(maker->TakeGoodImage(), 0) << "image " << i;
        EXPECT_GE(third->TakeGoodImage(), 0) << "image " << i;
    }
    EXPECT_EQ(maker->Stop(), 0);
    EXPECT_EQ(third->Stop(), 0);
}

TEST_F(AcquisitionThroughTheExports, ClosingWhileAcquiringLeavesTheDeviceReadyForTheNextOpen) {
    {
        const std::unique_ptr<Camera> camera = Open(kMakerCamera);
        ASSERT_TRUE(camera);
        for (int i = 0; i < 6; ++i)
            ASSERT_GE(camera->Single(), 0);
        ASSERT_EQ(camera->Start(), 0);
        ASSERT_GE(camera->WaitFor(5000), 0); // images are flowing; one stays locked
        camera->device().Close();            // with requests queued, in flight and locked
    }
    const std::unique_ptr<Camera> again = Open(kMakerCamera);
    ASSERT_TRUE(again);
    ASSERT_GE(again->Single(), 0);
    ASSERT_EQ(again->Start(), 0);
    EXPECT_GE(again->TakeGoodImage(), 0);
    EXPECT_EQ(again->Stop(), 0);
}

// The payload size is read once per acquisition, for the requests queued
// while it runs: an image size changed between two acquisitions (larger,
// then smaller, then larger) must reach the buffers of the requests queued
// during the next one, whole, or its images would arrive cut off.
TEST_F(AcquisitionThroughTheExports, ImageSizeChangedBetweenAcquisitionsReachesTheNextImages) {
    const std::unique_ptr<Camera> camera = Open(kMakerCamera);
    ASSERT_TRUE(camera);
    const std::pair<int, int> sizes[] = {{640, 480}, {1280, 960}, {320, 240}, {1280, 960}, {640, 480}};
    for (const auto& [width, height] : sizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        camera->device().Set("Width", std::to_string(width));
        camera->device().Set("Height", std::to_string(height));
        for (int i = 0; i < 3; ++i)
            ASSERT_GE(camera->Single(), 0) << size;
        ASSERT_EQ(camera->Start(), 0) << size;
        for (int i = 0; i < 9; ++i) {
            const int32_t n = camera->WaitFor(5000);
            ASSERT_GE(n, 0) << size << ": no image within 5 s";
            EXPECT_EQ(camera->Result(n), kResultOK) << size << ", image " << i;
            EXPECT_EQ(camera->Width(n), width) << size << ", image " << i;
            EXPECT_EQ(prop::ReadInt(camera->device().Resolve(camera->Entry(n, "Image/Height"))), height)
                << size << ", image " << i;
            EXPECT_EQ(camera->Unlock(n), 0);
            if (i < 6) { // queued while acquiring
                ASSERT_GE(camera->Single(), 0) << size;
            }
        }
        ASSERT_EQ(camera->Stop(), 0) << size;
    }
}

// Many images through two devices at once, each driven by a thread of its
// own as two applications would: every request queued is answered exactly
// once (none lost, none twice, none that was not queued), each image is
// complete, and the frame numbers of each device only grow.
TEST_F(AcquisitionThroughTheExports, TenThousandImagesThroughTwoDevicesAreEachAnsweredOnce) {
    constexpr int kImagesPerDevice = 5000;
    constexpr int kInFlight = 4;
    // As fast as buffers are queued, so that the run takes seconds.
    const std::pair<const char*, const char*> cameras[] = {{"/zkGenTLProducer.cti", "SC000001"},
                                                           {"/zkSimProducer.cti", "SC100001"}};
    // The cameras go back to their frame rate for the tests after this one.
    struct Unlimited {
        zksim::SimControlClient control;
        const char* serial;
        Unlimited(const std::string& file, const char* camera)
            : control(file)
            , serial(camera) {
            control.Call(control.SetCameraOption, serial, "Unlimited", "1");
        }
        ~Unlimited() { control.SetCameraOption(serial, "Unlimited", "0"); }
    };
    std::vector<std::unique_ptr<Unlimited>> unlimited;
    for (const auto& [file, serial] : cameras)
        unlimited.push_back(std::make_unique<Unlimited>(zktest::ProducerDirectory() + file, serial));
    const std::unique_ptr<Camera> maker = Open(kMakerCamera);
    const std::unique_ptr<Camera> third = Open(kThirdPartyCamera);
    ASSERT_TRUE(maker);
    ASSERT_TRUE(third);

    struct Tally {
        int queued = 0;
        int answered = 0;
        std::vector<std::string> faults; // the first few, per device
        void Fault(const std::string& what) {
            if (faults.size() < 5)
                faults.push_back(what);
        }
    };
    auto drive = [](Camera& camera, Tally& t) {
        std::map<int32_t, int> open; // request number -> times queued and not yet answered
        std::map<int32_t, std::pair<zkhost::Handle, zkhost::Handle>> entries; // FrameNr, Result
        auto queue = [&] {
            const int32_t n = camera.Single();
            if (n < 0)
                return t.Fault("ImageRequestSingle failed: " + std::to_string(n));
            if (++open[n] != 1)
                t.Fault("request " + std::to_string(n) + " was handed out while still queued");
            ++t.queued;
        };
        for (int i = 0; i < kInFlight; ++i)
            queue();
        if (camera.Start() != 0)
            return t.Fault("AcquisitionStart failed");
        int64_t lastFrame = -1;
        while (t.answered < t.queued && t.faults.empty()) {
            const int32_t n = camera.WaitFor(5000);
            if (n < 0)
                return t.Fault("no image within 5 s after " + std::to_string(t.answered));
            auto it = open.find(n);
            if (it == open.end() || it->second == 0)
                return t.Fault("request " + std::to_string(n) + " was answered but not queued");
            --it->second;
            ++t.answered;
            auto& handles = entries[n];
            if (handles.first == 0) {
                handles.first = camera.device().Resolve(camera.Entry(n, "Info/FrameNr"));
                handles.second = camera.device().Resolve(camera.Entry(n, "Result"));
            }
            const int64_t frame = prop::ReadInt64(handles.first);
            if (prop::ReadInt(handles.second) != kResultOK)
                t.Fault("image " + std::to_string(t.answered) + " is not complete");
            if (frame <= lastFrame)
                t.Fault("frame number " + std::to_string(frame) + " after " + std::to_string(lastFrame));
            lastFrame = frame;
            if (camera.Unlock(n) != 0)
                t.Fault("request " + std::to_string(n) + " could not be unlocked");
            if (t.queued < kImagesPerDevice)
                queue();
        }
        if (camera.WaitFor(50) >= 0)
            t.Fault("an answer beyond the requests queued");
        if (camera.Stop() != 0)
            t.Fault("AcquisitionStop failed");
    };
    Tally makerTally, thirdTally;
    std::thread other([&] { drive(*third, thirdTally); });
    drive(*maker, makerTally);
    other.join();
    for (const Tally* t : {&makerTally, &thirdTally}) {
        SCOPED_TRACE(t == &makerTally ? "maker's camera" : "third party's camera");
        EXPECT_TRUE(t->faults.empty()) << t->faults.front();
        EXPECT_EQ(t->queued, kImagesPerDevice);
        EXPECT_EQ(t->answered, kImagesPerDevice);
    }
}

} // namespace
