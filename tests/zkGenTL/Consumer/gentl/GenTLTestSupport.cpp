#include "GenTLTestSupport.h"

#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace gentltest {
std::string ProducerPath(const std::string& relative) {
    return zktest::ProducerDirectory() + "/" + relative;
}

LogCapture::LogCapture()
    : zktest::LogCapture("gentltest", "zkDebugFlags.zkd",
                         "<DebugWriter name=\"gentltest\" flags=\"1111100\" outputmask=\"1\" />") {}

Producer::Producer(const std::string& relativePath)
    : path(ProducerPath(relativePath))
    , ctl(path) {
    ctl.Call(ctl.Reset);
}

Producer::~Producer() {
    adapter_.reset();
    ctl.Reset();
}

zk::GenTLProducerAdapter& Producer::Load() {
    adapter_ = std::make_unique<zk::GenTLProducerAdapter>(log.writer(), path);
    return *adapter_;
}

OpenedDevice::OpenedDevice(zk::GenTLProducerAdapter& a, const std::string& interfaceId,
                           const std::string& serial, GenTL::DEVICE_ACCESS_FLAGS flags)
    : adapter(a) {
    if (adapter.OpenInterface(interfaceId.c_str(), &iface) != 0)
        throw std::runtime_error("cannot open interface " + interfaceId);
    uint32_t count = 0;
    adapter.pIFGetNumDevices_(iface, &count);
    for (uint32_t i = 0; i < count && deviceId.empty(); ++i) {
        size_t size = 0;
        adapter.pIFGetDeviceID_(iface, i, nullptr, &size);
        std::vector<char> id(size + 1, '\0');
        adapter.pIFGetDeviceID_(iface, i, id.data(), &size);
        const std::string text(id.data());
        if (text.size() >= serial.size() &&
            text.compare(text.size() - serial.size(), serial.size(), serial) == 0)
            deviceId = text;
    }
    if (deviceId.empty() || adapter.pIFOpenDevice_(iface, deviceId.c_str(), flags, &device) != 0) {
        adapter.pIFClose_(iface);
        throw std::runtime_error("cannot open device " + serial);
    }
}

OpenedDevice::~OpenedDevice() {
    adapter.pDevClose_(device);
    adapter.pIFClose_(iface);
}

GenTL::PORT_HANDLE OpenedDevice::RemotePort() const {
    GenTL::PORT_HANDLE port = nullptr;
    if (adapter.pDevGetPort_(device, &port) != 0)
        throw std::runtime_error("DevGetPort failed");
    return port;
}

size_t CountLines(const std::string& text, const std::string& what) {
    size_t n = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.substr(pos, end - pos).find(what) != std::string::npos)
            ++n;
        pos = end;
    }
    return n;
}

} // namespace gentltest
