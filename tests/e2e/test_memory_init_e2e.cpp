// Memory initialisation through the exports: with it switched on, the part of
// a buffer the camera did not fill shows the ramp the driver wrote before the
// capture.
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;

// Open() compares this with each enumerated serial number, and the fault injection names the same
// camera, so both must refer to one device.
constexpr const char* kCamera = "SC000001"; // the maker producer's standard camera
// The ramp restarts after 251 bytes: byte 250 holds 250, byte 251 holds 0 and byte 252 holds 1,
// which is the index modulo kRampValue + 1 used below.
constexpr int kRampValue = 250;             // a period of 251 bytes, prime to the line length

class MemoryInitThroughTheExports : public testing::Test {
protected:
    MemoryInitThroughTheExports() {
        sim_.Call(sim_.Reset);
        host_.Enumerate();
    }

    // A missing camera is recorded as a failure and gives a null pointer, so the caller has to
    // check the result before using it.
    std::unique_ptr<zkhost::Device> Open() {
        for (const zkhost::DeviceInfo& info : host_.Devices())
            if (info.serial == kCamera)
                return host_.Open(info);
        ADD_FAILURE() << "no device " << kCamera;
        return nullptr;
    }
    static int32_t Call(zkhost::Device& device, const std::string& method,
                        const std::vector<zkhost::MethodArg>& args) {
        return zkhost::CallMethod(device.Resolve(method), args).value;
    }
    // One image of a single request; its bytes (empty when none came).
    std::vector<unsigned char> Capture(zkhost::Device& device) {
        EXPECT_GE(Call(device, "ImageRequestSingle@ii", {0}), 0);
        EXPECT_EQ(Call(device, "Methods/AcquisitionStart@i", {}), 0);
        const int32_t n = Call(device, "ImageRequestWaitFor@iii", {5000, 0});
        EXPECT_GE(n, 0) << "no image within 5 s";
        std::vector<unsigned char> bytes;
        // A negative n means that no request came back, so there is no entry to read and nothing
        // to unlock.
        if (n >= 0) {
            const std::string entry = "Requests/Entry " + std::to_string(n) + "/Image/";
            const auto* data =
                static_cast<const unsigned char*>(prop::ReadPointer(device.Resolve(entry + "Data")));
            const int32_t size = prop::ReadInt(device.Resolve(entry + "Size"));
            // The bytes are copied while the request is still locked; after the unlock below the
            // buffer may be filled again.
            if (data && size > 0)
                bytes.assign(data, data + size);
            EXPECT_EQ(Call(device, "ImageRequestUnlock@ii", {n}), 0);
        }
        // The checks above are EXPECT and not ASSERT, so the acquisition is stopped even when the
        // wait failed.
        EXPECT_EQ(Call(device, "Methods/AcquisitionStop@i", {}), 0);
        return bytes;
    }

    // Members are built in this order and destroyed in reverse, so the producer path is set before
    // the host exists and stays set until it is gone.
    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
    zkhost::Host host_;
};

TEST_F(MemoryInitThroughTheExports, TheHalfAnIncompleteFrameLeftHoldsTheRamp) {
    const std::unique_ptr<zkhost::Device> device = Open();
    ASSERT_TRUE(device);
    device->Set("MemoryInitEnable", "On");
    device->Set("MemoryInitMode", "Ramp");
    device->Set("MemoryInitValue", std::to_string(kRampValue));
    // The second capture below is taken as complete, so the fault must be used up by the first
    // one.
    sim_.Call(sim_.InjectFrameFault, kCamera, "incomplete", 1u, 0u);
    const std::vector<unsigned char> image = Capture(*device);
    ASSERT_GT(image.size(), 1000u);

    const size_t half = image.size() / 2;
    size_t rampFrom = image.size();
    // Walks back from the last byte while the values match the ramp; rampFrom ends as the first
    // index of the unbroken ramp at the end.
    while (rampFrom > 0 && image[rampFrom - 1] == (rampFrom - 1) % (kRampValue + 1))
        --rampFrom;
    EXPECT_LE(rampFrom, half) << "the unfilled half holds the ramp from the buffer's start on";
    // Camera bytes just before the middle can match the ramp by chance, so the limit is a quarter
    // of the image and not exactly half.
    EXPECT_GT(rampFrom, half / 2) << "the half the camera delivered is the camera's";

    // Switched off, a complete frame shows no ramp at its end.
    device->Set("MemoryInitEnable", "Off");
    const std::vector<unsigned char> complete = Capture(*device);
    ASSERT_EQ(complete.size(), image.size());
    size_t tail = 0;
    // Single pixels may equal the ramp by accident, so matches are counted and must stay below
    // half of the bytes looked at.
    for (size_t i = half; i < complete.size(); ++i)
        tail += complete[i] == i % (kRampValue + 1) ? 1 : 0;
    EXPECT_LT(tail, (complete.size() - half) / 2);
}

} // namespace
