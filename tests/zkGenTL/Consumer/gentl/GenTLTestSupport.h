// Helpers of the GenTL access tests: a log writer whose lines the tests
// read, simulated producers loaded through zk::GenTLProducerAdapter as the
// driver loads real ones, and opened modules that close themselves.
#pragma once

#include "LogCapture.h"

#include "foundation/LogMsgWriter.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include "TestSupport.h"
#include "simproducer/SimControlClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace gentltest {

constexpr const char* kMakerProducer = "zkGenTLProducer.cti";
constexpr const char* kThirdProducer = "zkSimProducer.cti";
constexpr const char* kMakerCamera = "TX000001"; // the maker's GigE Vision camera, on GEV0
constexpr const char* kThirdCamera = "SC100001"; // the third-party producer's camera

std::string ProducerPath(const std::string& relative);

// A log writer with every level on, writing to standard output, and the
// lines written between Start and Text.
class LogCapture : public zktest::LogCapture {
public:
    LogCapture();
};

// One simulated producer, reset to its starting world, with an adapter over
// it (created by Load, so a test can prepare faults first).
class Producer {
public:
    explicit Producer(const std::string& relativePath = kMakerProducer);
    ~Producer();

    zk::GenTLProducerAdapter& Load();
    zk::GenTLProducerAdapter& adapter() { return *adapter_; }
    void Unload() { adapter_.reset(); }

    std::string path;
    zksim::SimControlClient ctl;
    LogCapture log;

private:
    std::unique_ptr<zk::GenTLProducerAdapter> adapter_;
};

// An interface and a device on it, opened through the adapter's table and
// closed again at the end of the scope.
class OpenedDevice {
public:
    OpenedDevice(zk::GenTLProducerAdapter& adapter, const std::string& interfaceId, const std::string& serial,
                 GenTL::DEVICE_ACCESS_FLAGS flags = GenTL::DEVICE_ACCESS_CONTROL);
    ~OpenedDevice();
    OpenedDevice(const OpenedDevice&) = delete;
    OpenedDevice& operator=(const OpenedDevice&) = delete;

    GenTL::PORT_HANDLE RemotePort() const;
    GenTL::PORT_HANDLE DevicePort() const { return device; }

    zk::GenTLProducerAdapter& adapter;
    GenTL::IF_HANDLE iface = nullptr;
    GenTL::DEV_HANDLE device = nullptr;
    std::string deviceId;
};

// Lines of `text` that contain `what`.
size_t CountLines(const std::string& text, const std::string& what);

} // namespace gentltest
