// Images from the simulated cameras through the GenTL driver object, its
// GenICam device function object and the acquisition engine, requested and
// waited for with the driver's request methods as an application does.
#include "AcquisitionTestSupport.h"

#include "driver/ProcHeadTorvaneRemoteDriver.h"
#include "genapi/GenApi.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using acqtest::Rig;
using acqtest::RigOptions;
namespace prop = zk::prop;

constexpr int32_t kResultOK = 0;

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
        EXPECT_NE(std::find(announced.begin(), announced.end(), reinterpret_cast<uintptr_t>(data)),
                  announced.end())
            << "the image is where the producer wrote it: no copy";
        const int64_t frameID = rig.Info(n, "FrameID");
        uint64_t stamped = 0;
        std::memcpy(&stamped, data, 8);
        EXPECT_EQ(static_cast<int64_t>(stamped), frameID) << "the frame ID of the very frame in the buffer";
        EXPECT_GT(frameID, lastFrameID);
        lastFrameID = frameID;
        EXPECT_EQ(rig.app().Unlock(n), 0);
    }
}

} // namespace
