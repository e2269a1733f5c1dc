// GenApi ports over producer ports: register traffic of a node map over the
// remote device, errors as GenTL exceptions, access modes and write counts.
#include "zkGenTL/Consumer/GenTLErrors.h"
#include "zkGenTL/Consumer/GenTLInfoQueries.h"
#include "zkGenTL/Consumer/GenTLPort.h"

#include "GenTLTestSupport.h"
#include "genapi/GenApi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using gentltest::OpenedDevice;
using gentltest::Producer;

// The third-party camera (little endian) over the remote port of an opened device.
class RemotePortTest : public ::testing::Test {
protected:
    RemotePortTest()
        : producer_(gentltest::kThirdProducer)
        , adapter_(producer_.Load())
        , device_(adapter_, "Custom0", gentltest::kThirdCamera)
        , port_(&adapter_, device_.RemotePort()) {
        map_._LoadXMLFromString(producer_.ctl.Description(gentltest::kThirdCamera).c_str());
        map_._Connect(&port_, "Device");
    }
    uint64_t Address(const char* feature) {
        uint64_t a = 0;
        producer_.ctl.Call(producer_.ctl.GetFeatureAddress, gentltest::kThirdCamera, feature, &a);
        return a;
    }
    uint32_t Register(uint64_t address) {
        uint32_t v = 0;
        producer_.ctl.Call(producer_.ctl.ReadRegister, gentltest::kThirdCamera, address, &v, sizeof v);
        return v;
    }

    Producer producer_;
    zk::GenTLProducerAdapter& adapter_;
    OpenedDevice device_;
    zk::GenTLPortRemoteDevice port_;
    GenApi::CNodeMapRef map_;
};

TEST_F(RemotePortTest, NodeMapReadsAndWritesTheCameraThroughTheProducer) {
    GenApi::CIntegerPtr width = map_._GetNode("Width");
    ASSERT_TRUE(width.IsValid());
    EXPECT_EQ(width->GetValue(), 640);
    width->SetValue(320);
    const uint64_t address = Address("Width");
    EXPECT_EQ(Register(address), 320u) << "the write reached the camera's register";
    EXPECT_EQ(port_.GetWriteCount(static_cast<int64_t>(address)), 1u);
    EXPECT_EQ(port_.GetWriteCounts().size(), 1u) << "nothing else was written";
    const std::string writes = producer_.ctl.WriteLog(gentltest::kThirdCamera);
    EXPECT_NE(writes.find("-> 0"), std::string::npos) << writes;
}

TEST_F(RemotePortTest, ProducerErrorsReachTheNodeMapsCallerAsGenTLExceptions) {
    GenApi::CIntegerPtr width = map_._GetNode("Width");
    producer_.ctl.Call(producer_.ctl.InjectError, "GCWritePort", -1019, 1, 0u);
    try {
        width->SetValue(480);
        FAIL() << "a refused write succeeded";
    } catch (const zk::ETLInvalidValue& e) {
        EXPECT_EQ(e.getErrorCode(), -1019) << "the producer's code";
        char expected[64];
        std::snprintf(expected, sizeof expected, "Write error at 0x%llx(4 bytes)",
                      static_cast<unsigned long long>(Address("Width")));
        EXPECT_EQ(e.getMessage(), expected);
    }
    EXPECT_EQ(port_.GetWriteCount(static_cast<int64_t>(Address("Width"))), 1u)
        << "a failed write counts as well";
}

TEST_F(RemotePortTest, ReadErrorNamesAddressInHexAndLengthInDecimal) {
    producer_.ctl.Call(producer_.ctl.InjectError, "GCReadPort", -1011, 1, 0u);
    uint8_t buffer[12] = {};
    try {
        port_.Read(buffer, 0x1A2B, 12);
        FAIL() << "no exception";
    } catch (const zk::ETLTimeout& e) {
        EXPECT_EQ(e.getMessage(), "Read error at 0x1a2b(12 bytes)");
        EXPECT_EQ(e.getErrorCode(), -1011);
    }
}

TEST_F(RemotePortTest, PortsThatAreNotReadWriteDropWrites) {
    const uint64_t address = Address("Width");
    const uint32_t before = Register(address);
    producer_.ctl.Call(producer_.ctl.ClearLogs);
    port_.SetAccessMode(GenApi::RO);
    EXPECT_EQ(port_.GetAccessMode(), GenApi::RO);
    const uint32_t value = 64;
    EXPECT_NO_THROW(port_.Write(&value, static_cast<int64_t>(address), 4));
    EXPECT_EQ(Register(address), before);
    EXPECT_EQ(producer_.ctl.CallCount("GCWritePort"), 0u) << "the producer is not asked";
}

TEST_F(RemotePortTest, SilentPortsIgnoreFailures) {
    port_.SetReportErrors(false);
    producer_.ctl.Call(producer_.ctl.InjectError, "GCReadPort", -1010, 1, 0u);
    uint8_t buffer[4] = {};
    EXPECT_NO_THROW(port_.Read(buffer, 0, 4));
}

TEST(GenTLPort, ModulePortsReadTheirDescription) {
    Producer producer;
    zk::GenTLProducerAdapter& a = producer.Load();
    zk::GenTLPort port(&a, a.TLHandle_);
    EXPECT_EQ(port.GetAccessMode(), GenApi::RW) << "a new port is read-write";
    EXPECT_TRUE(port.GetReportErrors());
    // The system module's description lies at the address its local URL names.
    std::string urls;
    ASSERT_EQ(zk::GetPortURL(producer.log.writer(), &a, a.TLHandle_, urls), 0);
    const size_t semicolon = urls.find(';');
    ASSERT_NE(semicolon, std::string::npos) << urls;
    const int64_t address = std::stoll(urls.substr(semicolon + 1), nullptr, 16);
    char buffer[6] = {};
    port.Read(buffer, address, 5);
    EXPECT_STREQ(buffer, "<?xml");
    zk::GenTLPort closed(&a, nullptr);
    EXPECT_THROW(closed.Read(buffer, 0, sizeof buffer), zk::ETLInvalidHandle)
        << "a null handle is the producer's to refuse";
}

} // namespace
