// A bare GenTL consumer on one camera of a simulated producer: opens the
// camera, sets its format and geometry, announces and queues its own
// buffers, starts the acquisition, and then takes each delivered buffer and
// queues it again. The baseline the benchmarks compare against.
#pragma once

#include "gentl/GenTL.h"
#include "simproducer/SimControlClient.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zkbench {

class BareGenTLLoop {
public:
    // Resets the producer, writes `registers` (feature name and value)
    // straight into the camera's memory, lets the camera deliver as fast as
    // buffers are queued and opens it on interface "U3V0". Buffers hold
    // width x height x bytesPerPixel bytes. Throws std::runtime_error when a
    // GenTL call fails.
    BareGenTLLoop(const std::string& producer, const char* camera, uint64_t pixelFormat, uint32_t width,
                  uint32_t height, size_t buffers, uint32_t bytesPerPixel = 1,
                  const std::vector<std::pair<std::string, uint32_t>>& registers = {});
    // Stops the acquisition and closes everything.
    ~BareGenTLLoop();
    BareGenTLLoop(const BareGenTLLoop&) = delete;
    BareGenTLLoop& operator=(const BareGenTLLoop&) = delete;

    // Waits for the next delivered buffer, reads its frame ID and queues the
    // buffer again; returns the frame ID.
    uint64_t NextFrame();

private:
    template <class F>
    F Get(const char* name);
    void Write(const char* feature, uint32_t value);
    void WriteRaw(const char* feature, uint32_t value);

    zksim::SimControlClient ctl_;
    const char* camera_;
    GenTL::PGCWritePort GCWritePort_;
    GenTL::PEventGetData EventGetData_;
    GenTL::PDSQueueBuffer DSQueueBuffer_;
    GenTL::PDSGetBufferInfo DSGetBufferInfo_;
    GenTL::PDSStopAcquisition DSStopAcquisition_;
    GenTL::PGCCloseLib GCCloseLib_;
    GenTL::PORT_HANDLE port_ = nullptr;
    GenTL::DS_HANDLE ds_ = nullptr;
    GenTL::EVENT_HANDLE event_ = nullptr;
    std::vector<std::vector<uint8_t>> memory_;
};

} // namespace zkbench
