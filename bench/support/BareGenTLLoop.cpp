/*
 * Drives one camera of a GenTL producer straight through the producer's C functions. The
 * constructor looks those functions up by name, sets the camera's geometry, opens the stream,
 * queues the buffers and starts acquisition. Each NextFrame call then takes one filled buffer,
 * reads its frame ID and queues it again, so the same buffers circulate until the destructor stops
 * the stream. A GenTL call that goes through Check throws std::runtime_error on any code but
 * success.
 */
#include "BareGenTLLoop.h"

#include <stdexcept>

namespace zkbench {
namespace {

using namespace GenTL;

void Check(GC_ERROR rc, const char* what) {
    if (rc != GC_ERR_SUCCESS)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(rc));
}

} // namespace

// The cast to F is unchecked, so the type passed must match the named function's real signature.
// It reads ctl_, which must therefore be constructed before the function pointers that the
// constructor's initialisers fetch.
template <class F>
F BareGenTLLoop::Get(const char* name) {
    void* f = ctl_.Symbol(name);
    if (!f)
        throw std::runtime_error(std::string("missing ") + name);
    return reinterpret_cast<F>(f);
}

BareGenTLLoop::BareGenTLLoop(const std::string& producer, const char* camera, uint64_t pixelFormat,
                             uint32_t width, uint32_t height, size_t buffers, uint32_t bytesPerPixel,
                             const std::vector<std::pair<std::string, uint32_t>>& registers)
    : ctl_(producer)
    , camera_(camera)
    , GCWritePort_(Get<PGCWritePort>("GCWritePort"))
    , EventGetData_(Get<PEventGetData>("EventGetData"))
    , DSQueueBuffer_(Get<PDSQueueBuffer>("DSQueueBuffer"))
    , DSGetBufferInfo_(Get<PDSGetBufferInfo>("DSGetBufferInfo"))
    , DSStopAcquisition_(Get<PDSStopAcquisition>("DSStopAcquisition"))
    , GCCloseLib_(Get<PGCCloseLib>("GCCloseLib")) {
    ctl_.Call(ctl_.Reset);
    ctl_.Call(ctl_.SetCameraOption, camera, "Unlimited", "1");
    ctl_.Call(ctl_.SetCallLogEnabled, 0);
    // These go through ctl_ and need no open port, so they are in place before the producer lists
    // its devices.
    for (const auto& [feature, value] : registers)
        WriteRaw(feature.c_str(), value);
    Check(Get<PGCInitLib>("GCInitLib")(), "GCInitLib");
    TL_HANDLE tl = nullptr;
    Check(Get<PTLOpen>("TLOpen")(&tl), "TLOpen");
    Check(Get<PTLUpdateInterfaceList>("TLUpdateInterfaceList")(tl, nullptr, 0), "TLUpdateInterfaceList");
    IF_HANDLE iface = nullptr;
    Check(Get<PTLOpenInterface>("TLOpenInterface")(tl, "U3V0", &iface), "TLOpenInterface");
    Check(Get<PIFUpdateDeviceList>("IFUpdateDeviceList")(iface, nullptr, 0), "IFUpdateDeviceList");
    char id[256];
    size_t size = sizeof id;
    Check(Get<PIFGetDeviceID>("IFGetDeviceID")(iface, 0, id, &size), "IFGetDeviceID");
    DEV_HANDLE dev = nullptr;
    Check(Get<PIFOpenDevice>("IFOpenDevice")(iface, id, DEVICE_ACCESS_CONTROL, &dev), "IFOpenDevice");
    Check(Get<PDevGetPort>("DevGetPort")(dev, &port_), "DevGetPort");
    // Straight into the camera's memory, as the driver's benchmarks set the
    // camera up: a geometry beyond the standard sensor passes too.
    WriteRaw("PixelFormat", uint32_t(pixelFormat));
    WriteRaw("Width", width);
    WriteRaw("Height", height);
    // The earlier ID query may have changed size to the length it returned, so the full capacity
    // is restored before id is reused.
    size = sizeof id;
    Check(Get<PDevGetDataStreamID>("DevGetDataStreamID")(dev, 0, id, &size), "DevGetDataStreamID");
    Check(Get<PDevOpenDataStream>("DevOpenDataStream")(dev, id, &ds_), "DevOpenDataStream");
    Check(Get<PGCRegisterEvent>("GCRegisterEvent")(ds_, EVENT_NEW_BUFFER, &event_), "GCRegisterEvent");
    const auto announce = Get<PDSAnnounceBuffer>("DSAnnounceBuffer");
    // The size_t cast keeps the product from wrapping at 32 bits; 2448 x 2048 at one byte per
    // pixel gives 5,013,504 bytes. The producer keeps the announced pointers, so these vectors
    // must not be resized while the stream is open.
    memory_.assign(buffers, std::vector<uint8_t>(size_t(width) * height * bytesPerPixel));
    for (auto& m : memory_) {
        BUFFER_HANDLE b = nullptr;
        Check(announce(ds_, m.data(), m.size(), nullptr, &b), "DSAnnounceBuffer");
        Check(DSQueueBuffer_(ds_, b), "DSQueueBuffer");
    }
    Check(Get<PDSStartAcquisition>("DSStartAcquisition")(ds_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE),
          "DSStartAcquisition");
    // The camera starts last, once the stream is running with buffers queued; the destructor stops
    // them in the opposite order.
    Write("AcquisitionStart", 1);
}

BareGenTLLoop::~BareGenTLLoop() {
    try {
        // Write can throw, and an exception leaving a destructor would end the program.
        Write("AcquisitionStop", 1);
    } catch (...) {
        // The reset below stops the camera as well.
    }
    DSStopAcquisition_(ds_, ACQ_STOP_FLAGS_DEFAULT);
    ctl_.Call(ctl_.Reset); // closes everything
    GCCloseLib_();
}

// Waits up to 5000 ms and throws if no buffer arrives by then. The frame ID is read before
// requeueing, because the producer may refill the buffer from that point on.
uint64_t BareGenTLLoop::NextFrame() {
    EVENT_NEW_BUFFER_DATA data{};
    size_t size = sizeof data;
    Check(EventGetData_(event_, &data, &size, 5000), "EventGetData");
    uint64_t frame = 0;
    size = sizeof frame;
    Check(DSGetBufferInfo_(ds_, data.BufferHandle, BUFFER_INFO_FRAMEID, nullptr, &frame, &size), "FRAMEID");
    Check(DSQueueBuffer_(ds_, data.BufferHandle), "DSQueueBuffer");
    return frame;
}

// Writes a 4-byte register of the (little-endian) camera, bypassing the
// camera's feature checks.
void BareGenTLLoop::WriteRaw(const char* feature, uint32_t value) {
    uint64_t address = 0;
    ctl_.Call(ctl_.GetFeatureAddress, camera_, feature, &address);
    // Lowest byte first: 640 (0x280) becomes 80 02 00 00.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    ctl_.Call(ctl_.WriteRegister, camera_, address, bytes, sizeof bytes);
}

// Writes a 4-byte register of the (little-endian) camera.
void BareGenTLLoop::Write(const char* feature, uint32_t value) {
    uint64_t address = 0;
    ctl_.Call(ctl_.GetFeatureAddress, camera_, feature, &address);
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    size_t size = 4;
    // Goes through the device port, so port_ must already be open; a failure is reported under the
    // feature's name.
    Check(GCWritePort_(port_, address, bytes, &size), feature);
}

} // namespace zkbench
