// One simulated producer under test: loaded twice (as a consumer and
// through the control interface, which share the instance), reset to its
// starting world, with helpers to open its modules.
#pragma once

#include "GenTLConsumer.h"
#include "TestSupport.h"

#include "simproducer/SimControlClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zktest {

constexpr const char* kMakerProducer = "zkGenTLProducer.cti";
constexpr const char* kThirdProducer = "zkSimProducer.cti";
// Camera constants are serials; DeviceId turns them into the IDs the producer uses.
constexpr const char* kMakerCamera = "TX000001";    // the maker's GigE camera, on GEV0
constexpr const char* kMakerStdCamera = "SC000001"; // the maker producer's standard camera, on U3V0
constexpr const char* kThirdCamera = "SC100001";    // the third-party producer's camera

inline std::string ProducerPath(const std::string& relative) {
    return ProducerDirectory() + "/" + relative;
}

class Sim {
public:
    // gentl and ctl are built from path, so path must stay declared before them. The system module
    // is not opened here: tests of an uninitialised library depend on that.
    explicit Sim(const std::string& relativePath = kMakerProducer)
        : path(ProducerPath(relativePath))
        , gentl(path)
        , ctl(path) {
        ctl.Call(ctl.Reset);
    }
    ~Sim() { ctl.Reset(); } // closes whatever a test left open

    std::string path;
    GenTLConsumer gentl;
    zksim::SimControlClient ctl;

    // Opens the system on first use and keeps the handle, because a second GCInitLib answers
    // GC_ERR_RESOURCE_IN_USE and OpenSystem would throw.
    GenTL::TL_HANDLE System() {
        if (!tl_)
            tl_ = gentl.OpenSystem();
        return tl_;
    }
    // Opens anew on each call. An interface that is already open is refused, so a test keeps the
    // handle and passes it on.
    GenTL::IF_HANDLE Interface(const std::string& id) {
        GenTL::IF_HANDLE h = nullptr;
        const GenTL::GC_ERROR rc = gentl.TLOpenInterface(System(), id.c_str(), &h);
        if (rc != 0)
            throw std::runtime_error("TLOpenInterface " + id + ": " + std::to_string(rc));
        return h;
    }
    // Opens the device with this serial on the interface.
    GenTL::GC_ERROR OpenDevice(GenTL::IF_HANDLE iface, const std::string& serial,
                               GenTL::DEVICE_ACCESS_FLAGS flags, GenTL::DEV_HANDLE* dev) {
        // Returns the code instead of throwing, so that tests can check refusals; Device is the
        // variant for opens that must succeed.
        return gentl.IFOpenDevice(iface, DeviceId(iface, serial).c_str(), flags, dev);
    }
    GenTL::DEV_HANDLE Device(GenTL::IF_HANDLE iface, const std::string& serial,
                             GenTL::DEVICE_ACCESS_FLAGS flags = GenTL::DEVICE_ACCESS_CONTROL) {
        GenTL::DEV_HANDLE dev = nullptr;
        const GenTL::GC_ERROR rc = OpenDevice(iface, serial, flags, &dev);
        if (rc != 0)
            throw std::runtime_error("IFOpenDevice " + serial + ": " + std::to_string(rc));
        return dev;
    }
    GenTL::PORT_HANDLE Remote(GenTL::DEV_HANDLE dev) {
        GenTL::PORT_HANDLE port = nullptr;
        if (gentl.DevGetPort(dev, &port) != 0)
            throw std::runtime_error("DevGetPort failed");
        return port;
    }
    // Matches the serial against the end of each ID, and the first match wins. The size test comes
    // first because id.size() - serial.size() would wrap for a shorter ID. Without a match, the
    // text returned is no device's ID, so an open with it fails and the message names the serial.
    std::string DeviceId(GenTL::IF_HANDLE iface, const std::string& serial) {
        for (const std::string& id : gentl.DeviceIds(iface)) {
            if (id.size() >= serial.size() &&
                id.compare(id.size() - serial.size(), serial.size(), serial) == 0)
                return id;
        }
        return "<no device " + serial + ">";
    }
    uint64_t Address(const std::string& serial, const std::string& feature) {
        uint64_t a = 0;
        ctl.Call(ctl.GetFeatureAddress, serial.c_str(), feature.c_str(), &a);
        return a;
    }

    // Register helpers through the remote port: big-endian GigE Vision
    // cameras, little-endian others.
    GenTL::GC_ERROR ReadUInt(GenTL::PORT_HANDLE port, uint64_t address, uint32_t length, uint64_t& value) {
        uint8_t bytes[8] = {};
        size_t size = length;
        const GenTL::GC_ERROR rc = gentl.GCReadPort(port, address, bytes, &size);
        value = Decode(port, bytes, length);
        return rc;
    }
    GenTL::GC_ERROR WriteUInt(GenTL::PORT_HANDLE port, uint64_t address, uint32_t length, uint64_t value) {
        uint8_t bytes[8] = {};
        const bool big = BigEndian(port);
        // Byte i of the value, counted from the lowest, goes to the far end for big-endian ports.
        // 640 (0x280) in 4 bytes becomes 00 00 02 80, or 80 02 00 00 on a little-endian port.
        for (uint32_t i = 0; i < length; ++i)
            bytes[big ? length - 1 - i : i] = uint8_t(value >> (8 * i));
        size_t size = length;
        return gentl.GCWritePort(port, address, bytes, &size);
    }
    bool BigEndian(GenTL::PORT_HANDLE port) {
        // Stays 0 when the port refuses the query, which then counts as little-endian.
        uint8_t big = 0;
        size_t size = 1;
        gentl.GCGetPortInfo(port, GenTL::PORT_INFO_BIG_ENDIAN, nullptr, &big, &size);
        return big != 0;
    }

private:
    uint64_t Decode(GenTL::PORT_HANDLE port, const uint8_t* bytes, uint32_t length) {
        const bool big = BigEndian(port);
        uint64_t v = 0;
        // Takes the most significant byte first: 00 00 02 80 read big-endian grows through 0, 0
        // and 2 to 640.
        for (uint32_t i = 0; i < length; ++i)
            v = (v << 8) | (big ? bytes[i] : bytes[length - 1 - i]);
        return v;
    }

    GenTL::TL_HANDLE tl_ = nullptr;
};

} // namespace zktest
