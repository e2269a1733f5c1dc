// Every simulated camera's description file loads in our GenApi engine, every
// feature reads through the camera's registers, and the features the driver
// relies on behave as the camera's own logic says.
#include "GenApiTestSupport.h"
#include "TestSupport.h"
#include "simproducer/SimControlClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>

namespace {

using namespace GenApi;

// The remote-device port of one camera, through the producer's control
// interface (no GenTL handle needed).
class SimCameraPort : public IPort {
public:
    // The client is held by reference and must outlive the port, while the serial is moved into
    // the port's own string.
    SimCameraPort(const zksim::SimControlClient& sim, std::string serial)
        : sim_(sim)
        , serial_(std::move(serial)) {}
    void Read(void* buffer, int64_t address, int64_t length) override {
        // A nonzero result from the client becomes a GenApi exception. If it were dropped, the
        // node map would go on to decode whatever bytes the buffer happened to hold.
        if (sim_.ReadRegister(serial_.c_str(), static_cast<uint64_t>(address), buffer,
                              static_cast<size_t>(length)) != 0)
            throw RUNTIME_EXCEPTION("read of %lld bytes at 0x%llx refused", static_cast<long long>(length),
                                    static_cast<long long>(address));
    }
    void Write(const void* buffer, int64_t address, int64_t length) override {
        if (sim_.WriteRegister(serial_.c_str(), static_cast<uint64_t>(address), buffer,
                               static_cast<size_t>(length)) != 0)
            throw RUNTIME_EXCEPTION("write of %lld bytes at 0x%llx refused", static_cast<long long>(length),
                                    static_cast<long long>(address));
    }
    // The port as a whole is always open, so any limit on a feature comes from its node in the
    // description or from a register access that is refused.
    EAccessMode GetAccessMode() const override { return RW; }

private:
    const zksim::SimControlClient& sim_;
    std::string serial_;
};

struct Camera {
    const char* serial;
    const char* what;
};

void PrintTo(const Camera& camera, std::ostream* os) {
    *os << camera.serial << " (" << camera.what << ")";
}

const Camera kCameras[] = {
    {"TX000001", "the maker's GigE Vision camera (zipped description, big endian)"},
    {"SC000001", "the standard camera (little endian)"},
};

class SimCameraInGenApi : public ::testing::TestWithParam<Camera> {
protected:
    SimCameraInGenApi()
        : sim_(zktest::ProducerDirectory() + "/zkGenTLProducer.cti")
        , port_(sim_, GetParam().serial) {
        // The description must be loaded before the connect, because the port node "Device" that
        // the connect looks up exists only once the XML has been parsed.
        map_._LoadXMLFromString(sim_.Description(GetParam().serial).c_str());
        map_._Connect(&port_, "Device");
    }

    // The declaration order matters: port_ is built from sim_, and map_ is connected to the
    // address of port_. Destruction runs in reverse, so the map goes first and the client last.
    zksim::SimControlClient sim_;
    SimCameraPort port_;
    CNodeMapRef map_;
};

TEST_P(SimCameraInGenApi, EveryFeatureReadsOrRefusesAccess) {
    std::set<INode*> seen;
    zkgenapitest::WalkResult result;
    zkgenapitest::Walk(map_._GetNode("Root"), seen, result, false);
    EXPECT_GT(result.features, 50u);
    // Integer division: with 51 features the bound is 25, so at least 26 must be readable.
    EXPECT_GT(result.readable, result.features / 2);
    for (const std::string& failure : result.failures)
        ADD_FAILURE() << failure;
}

TEST_P(SimCameraInGenApi, PayloadSizeFollowsGeometryAndEveryPixelFormat) {
    CIntegerPtr width = map_._GetNode("Width"), height = map_._GetNode("Height");
    CIntegerPtr payload = map_._GetNode("PayloadSize");
    CEnumerationPtr format = map_._GetNode("PixelFormat");
    ASSERT_TRUE(width.IsValid() && height.IsValid() && payload.IsValid() && format.IsValid());

    // The geometry is fixed first, so that in the loop only the pixel format changes the expected
    // payload.
    width->SetValue(640);
    height->SetValue(480);
    NodeList_t entries;
    format->GetEntries(entries);
    ASSERT_GT(entries.size(), 4u);
    for (INode* node : entries) {
        CEnumEntryPtr entry = node;
        // A format the camera does not offer at present cannot be selected, so it is passed over
        // instead of failing the test.
        if (!IsAvailable(entry->GetNode()->GetAccessMode()))
            continue;
        SCOPED_TRACE(entry->GetSymbolic());
        format->SetIntValue(entry->GetValue());
        // PFNC: bits per pixel in bits 16-23 of the code.
        const int64_t bits = (entry->GetValue() >> 16) & 0xFF;
        // The + 7 rounds up to whole bytes. 640 * 480 is 307200, a multiple of 8, so the division
        // is exact here: 12 bits per pixel give 460800 bytes.
        EXPECT_EQ(payload->GetValue(), (640 * 480 * bits + 7) / 8);
    }
}

TEST_P(SimCameraInGenApi, RefusedWritesSurfaceAsExceptions) {
    CIntegerPtr width = map_._GetNode("Width");
    // One increment past the maximum breaks the range by the smallest regular step.
    EXPECT_THROW(width->SetValue(width->GetMax() + width->GetInc()), GenICam::GenericException);
    // The command executed is AcquisitionStop. This test has started no acquisition, so it also
    // checks that stopping an idle camera is accepted.
    CCommandPtr start = map_._GetNode("AcquisitionStop");
    ASSERT_TRUE(start.IsValid());
    EXPECT_NO_THROW(start->Execute());
}

INSTANTIATE_TEST_SUITE_P(Cameras, SimCameraInGenApi, ::testing::ValuesIn(kCameras),
                         [](const ::testing::TestParamInfo<Camera>& info) {
                             // The serial becomes the test's name suffix, for which GoogleTest
                             // takes only letters, digits and underscores, and it must be unique
                             // among the entries.
                             return std::string(info.param.serial);
                         });

} // namespace
