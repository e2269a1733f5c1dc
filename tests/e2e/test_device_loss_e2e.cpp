// An open camera that is unplugged and plugged in again while the
// application captures, through the six exports as a host drives them: the
// waiting requests come back with an error, the device list shows the
// device absent and present again, and capturing goes on without the device
// being opened again.
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr const char* kMakerCamera = "SC000001"; // the maker producer's standard camera
constexpr const char* kThirdPartyCamera = "SC100001(zkSimProducer.cti)";
constexpr int32_t kStateAbsent = 0;
constexpr int32_t kStatePresent = 1;

// Waits (polling) until `done` holds; false when it never did within the
// generous limit, which only keeps a broken build from hanging.
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 600; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Standard output goes to a file for the whole test, which is read as it
// grows. The driver's threads log while the test reads: a capture that is
// ended and started again for every read sends what they write in between
// past it, and a line the test waits for is then never seen.
class StdoutRecorder {
public:
    StdoutRecorder() {
        const std::string path = zktest::MakeTempDirectory("stdout") + "/stdout.txt";
        const int file = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0600);
        reader_ = ::open(path.c_str(), O_RDONLY);
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        if (file >= 0 && reader_ >= 0 && saved_ >= 0)
            ::dup2(file, STDOUT_FILENO);
        if (file >= 0)
            ::close(file);
    }
    ~StdoutRecorder() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
        }
        if (reader_ >= 0)
            ::close(reader_);
    }
    StdoutRecorder(const StdoutRecorder&) = delete;
    StdoutRecorder& operator=(const StdoutRecorder&) = delete;

    // What was written since the last call (a line being written may come
    // in two parts).
    std::string Read() {
        std::fflush(stdout);
        std::string text;
        char chunk[65536];
        ssize_t n = 0;
        while (reader_ >= 0 && (n = ::read(reader_, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(n));
        return text;
    }

private:
    int reader_ = -1;
    int saved_ = -1;
};

class DeviceLossThroughTheExports : public testing::Test {
protected:
    DeviceLossThroughTheExports() {
        // The maker's producer names the driver's log writer of its devices.
        const std::string logs = zktest::ProcessDirectory() + "/data/Logs";
        ::mkdir((zktest::ProcessDirectory() + "/data").c_str(), 0755);
        ::mkdir(logs.c_str(), 0755);
        zktest::WriteFile(logs + "/zkDebugFlags.zkd",
                          "<DebugWriterList><DebugWriter name=\"zkGenTLConsumer\" flags=\"11111111\" "
                          "outputmask=\"1\" /></DebugWriterList>");
        stdout_ = std::make_unique<StdoutRecorder>();
        sim_.Call(sim_.Reset);
    }
    ~DeviceLossThroughTheExports() override {
        device_.reset();
        host_.reset();
        log_ += stdout_->Read();
        stdout_.reset();
        if (HasFailure())
            std::fprintf(stderr, "%s", log_.c_str());
    }

    // Opens the camera and starts its acquisition (a GenTL device's
    // acquisition is started and stopped by the application).
    void Open(const std::string& serial) {
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
        for (const zkhost::DeviceInfo& info : host_->Devices())
            if (info.serial == serial) {
                list_ = info.list;
                prop::WriteInt(prop::Find(list_, "RegisterErrorEvent"), 1); // "Yes": loss is watched for
                device_ = host_->Open(info);
                single_ = device_->Resolve("ImageRequestSingle@ii");
                waitFor_ = device_->Resolve("ImageRequestWaitFor@iii");
                unlock_ = device_->Resolve("ImageRequestUnlock@ii");
                start_ = device_->Resolve("Methods/AcquisitionStart@i");
                EXPECT_EQ(Start(), 0);
                return;
            }
        FAIL() << "no device " << serial;
    }

    int32_t State() { return prop::ReadInt(prop::Find(list_, "State")); }
    int32_t Start() { return zkhost::CallMethod(start_, {}).value; }
    int32_t Single() { return zkhost::CallMethod(single_, {0}).value; }
    int32_t WaitFor(int32_t timeoutMs) { return zkhost::CallMethod(waitFor_, {timeoutMs, 0}).value; }
    void Unlock(int32_t n) { EXPECT_EQ(zkhost::CallMethod(unlock_, {n}).value, 0); }
    int32_t Result(int32_t n) {
        return prop::ReadInt(device_->Resolve("Requests/Entry " + std::to_string(n) + "/Result"));
    }
    int64_t FrameNr(int32_t n) {
        return prop::ReadInt64(device_->Resolve("Requests/Entry " + std::to_string(n) + "/Info/FrameNr"));
    }

    // Everything the driver logged so far (the capture goes on).
    const std::string& Log() {
        log_ += stdout_->Read();
        return log_;
    }
    bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
    size_t Count(const std::string& text) {
        size_t n = 0;
        for (size_t pos = Log().find(text); pos != std::string::npos; pos = log_.find(text, pos + 1))
            ++n;
        return n;
    }

    // `count` images that must be good, in frame order after `last`; the last frame number.
    int64_t TakeGoodImages(int count, int64_t last) {
        for (int i = 0; i < count; ++i)
            EXPECT_GE(Single(), 0);
        for (int i = 0; i < count; ++i) {
            const int32_t n = WaitFor(5000);
            EXPECT_GE(n, 0) << "image " << i;
            if (n < 0)
                return last;
            EXPECT_EQ(Result(n), 0) << "image " << i;
            EXPECT_GT(FrameNr(n), last) << "image " << i;
            last = FrameNr(n);
            Unlock(n);
        }
        return last;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zktest::ScopedEnv noFeatures_{"HALVORA_ACQUIRE_FEATURES_FILE_DIR", ""};
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
    zkhost::Handle list_ = zkhost::kInvalidHandle;
    zkhost::Handle single_ = zkhost::kInvalidHandle, waitFor_ = zkhost::kInvalidHandle,
                   unlock_ = zkhost::kInvalidHandle, start_ = zkhost::kInvalidHandle;
    std::unique_ptr<StdoutRecorder> stdout_;
    std::string log_;
};

struct LossCase {
    const char* name;
    const char* lostHandle; // what the old device handle answers after the loss
    bool reopened;          // whether the device must be opened again before it is validated
};

class DeviceLossRounds : public DeviceLossThroughTheExports, public testing::WithParamInterface<LossCase> {};

// Rows: a producer whose lost handle still reports the access status (the
// device is re-validated), and one whose lost handle is invalid (the device
// is opened again first); a fault in either path leaves the camera lost.
INSTANTIATE_TEST_SUITE_P(Handles, DeviceLossRounds,
                         testing::Values(LossCase{"HandleKeepsAnswering", "Keep", false},
                                         LossCase{"HandleBecomesInvalid", "Invalid", true}),
                         [](const testing::TestParamInfo<LossCase>& info) { return info.param.name; });

TEST_P(DeviceLossRounds, QueuedRequestsComeBackAndCapturingGoesOnAfterThreeReturns) {
    sim_.Call(sim_.SetCameraOption, kMakerCamera, "LostHandle", GetParam().lostHandle);
    Open(kMakerCamera);
    ASSERT_TRUE(device_);
    int64_t last = TakeGoodImages(3, -1);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int queued = 4;
        for (int i = 0; i < queued; ++i)
            ASSERT_GE(Single(), 0);
        sim_.Call(sim_.Unplug, kMakerCamera);
        // Each waiting request comes back, none of them with a good image
        // of a device that is gone (a frame already on its way may still land).
        int failed = 0;
        for (int i = 0; i < queued; ++i) {
            const int32_t n = WaitFor(10000);
            ASSERT_GE(n, 0) << "request " << i << " never came back";
            if (Result(n) != 0)
                ++failed;
            Unlock(n);
        }
        EXPECT_GE(failed, 1);
        EXPECT_TRUE(Eventually([&] { return State() == kStateAbsent; }));
        EXPECT_TRUE(
            Eventually([&] { return Count("Disconnecting from device completed") == size_t(round); }));
        // While lost, a new request is refused rather than left waiting.
        ASSERT_GE(Single(), 0);
        const int32_t refused = WaitFor(10000);
        ASSERT_GE(refused, 0);
        EXPECT_NE(Result(refused), 0);
        Unlock(refused);

        sim_.Call(sim_.Replug, kMakerCamera);
        EXPECT_TRUE(Eventually([&] { return State() == kStatePresent; }));
        EXPECT_TRUE(Eventually([&] { return Count("Reconnecting to device completed") == size_t(round); }));
        // The same driver object goes on; the removal ended the application's
        // acquisition, which it starts again.
        EXPECT_EQ(Start(), 0);
        last = TakeGoodImages(3, last);
    }
    EXPECT_EQ(Count("Result of attempt to re-open device: 0") == 3, GetParam().reopened);
}

TEST_F(DeviceLossThroughTheExports, ClosingWhileTheDeviceIsLostReturnsWithEveryThreadEnded) {
    Open(kMakerCamera);
    ASSERT_TRUE(device_);
    TakeGoodImages(2, -1);
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(Single(), 0);
    sim_.Call(sim_.Unplug, kMakerCamera);
    ASSERT_TRUE(Eventually([&] { return State() == kStateAbsent; }));
    ASSERT_TRUE(Eventually([&] { return Logged("Disconnecting from device completed"); }));
    device_->Close();
    EXPECT_FALSE(Logged("did not end within"));
    EXPECT_FALSE(Logged("did not handle the"));
}

TEST_F(DeviceLossThroughTheExports, BusyAccessKeepsPollingUntilTheDeviceIsReadWrite) {
    sim_.Call(sim_.SetCameraOption, kMakerCamera, "LostHandle", "Keep");
    Open(kMakerCamera);
    ASSERT_TRUE(device_);
    int64_t last = TakeGoodImages(2, -1);
    sim_.Call(sim_.Unplug, kMakerCamera);
    ASSERT_TRUE(Eventually([&] { return State() == kStateAbsent; }));
    sim_.Call(sim_.SetCameraOption, kMakerCamera, "BusyAccessStatus", "3");
    sim_.Call(sim_.Replug, kMakerCamera);
    ASSERT_TRUE(Eventually([&] { return State() == kStatePresent; }));
    // Every busy answer was asked for before the device was taken back.
    EXPECT_EQ(sim_.Value(kMakerCamera, "BusyAccessStatus"), 0u);
    EXPECT_EQ(Count("Reconnecting to device completed"), 1u);
    EXPECT_EQ(Start(), 0);
    TakeGoodImages(2, last);
}

TEST_F(DeviceLossThroughTheExports, AThirdPartyProducersErrorEventDisconnectsNothing) {
    zksim::SimControlClient third(zktest::ProducerDirectory() + "/zkSimProducer.cti");
    third.Call(third.Reset);
    Open(kThirdPartyCamera);
    ASSERT_TRUE(device_);
    TakeGoodImages(2, -1);
    third.Call(third.Unplug, "SC100001");
    // The producer's error event has been fetched once its data was asked for.
    ASSERT_TRUE(Eventually([&] { return third.CallCount("EventGetDataInfo") > 0; }));
    third.Call(third.Replug, "SC100001");
    EXPECT_EQ(State(), kStatePresent);
    EXPECT_FALSE(Logged("Disconnecting from device"));
}

} // namespace
