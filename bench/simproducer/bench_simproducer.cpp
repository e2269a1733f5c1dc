// A consumer's acquisition loop on the maker producer's standard camera,
// delivering as fast as buffers are queued: wait for a new buffer, read its
// frame number, queue it again. The baseline is a memcpy of the same image
// size, which is what the producer must do for each frame at the least.
#include "gentl/GenTL.h"
#include "simproducer/SimControlClient.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace GenTL;

// Buffers in flight, as a consumer announces them; the baseline copies into
// as many, so both work in the same cache situation.
constexpr size_t kBuffers = 16;

const std::string kProducer = std::string(ZK_PRODUCER_DIR) + "/zkGenTLProducer.cti";
constexpr const char* kCamera = "SC000001";

struct Format {
    const char* name;
    uint32_t width, height;
    uint64_t pixelFormat;
};
const Format kFormats[] = {
    {"Mono8 640x480", 640, 480, 0x01080001},
    {"BayerRG8 2448x2048", 2448, 2048, 0x01080009},
};

// The GenTL functions the loop uses, resolved from the producer file.
struct Producer {
    zksim::SimControlClient ctl{kProducer};
    template <class F>
    F Get(const char* name) {
        void* f = ctl.Symbol(name);
        if (!f)
            throw std::runtime_error(std::string("missing ") + name);
        return reinterpret_cast<F>(f);
    }
    PGCInitLib GCInitLib = Get<PGCInitLib>("GCInitLib");
    PGCCloseLib GCCloseLib = Get<PGCCloseLib>("GCCloseLib");
    PGCWritePort GCWritePort = Get<PGCWritePort>("GCWritePort");
    PGCRegisterEvent GCRegisterEvent = Get<PGCRegisterEvent>("GCRegisterEvent");
    PEventGetData EventGetData = Get<PEventGetData>("EventGetData");
    PTLOpen TLOpen = Get<PTLOpen>("TLOpen");
    PTLOpenInterface TLOpenInterface = Get<PTLOpenInterface>("TLOpenInterface");
    PTLUpdateInterfaceList TLUpdateInterfaceList = Get<PTLUpdateInterfaceList>("TLUpdateInterfaceList");
    PIFUpdateDeviceList IFUpdateDeviceList = Get<PIFUpdateDeviceList>("IFUpdateDeviceList");
    PIFGetDeviceID IFGetDeviceID = Get<PIFGetDeviceID>("IFGetDeviceID");
    PIFOpenDevice IFOpenDevice = Get<PIFOpenDevice>("IFOpenDevice");
    PDevGetPort DevGetPort = Get<PDevGetPort>("DevGetPort");
    PDevGetDataStreamID DevGetDataStreamID = Get<PDevGetDataStreamID>("DevGetDataStreamID");
    PDevOpenDataStream DevOpenDataStream = Get<PDevOpenDataStream>("DevOpenDataStream");
    PDSAnnounceBuffer DSAnnounceBuffer = Get<PDSAnnounceBuffer>("DSAnnounceBuffer");
    PDSQueueBuffer DSQueueBuffer = Get<PDSQueueBuffer>("DSQueueBuffer");
    PDSStartAcquisition DSStartAcquisition = Get<PDSStartAcquisition>("DSStartAcquisition");
    PDSStopAcquisition DSStopAcquisition = Get<PDSStopAcquisition>("DSStopAcquisition");
    PDSGetBufferInfo DSGetBufferInfo = Get<PDSGetBufferInfo>("DSGetBufferInfo");
};

void Check(GC_ERROR rc, const char* what) {
    if (rc != GC_ERR_SUCCESS)
        throw std::runtime_error(std::string(what) + " failed: " + std::to_string(rc));
}

// Writes a 4-byte register of the (little-endian) standard camera.
void Write(Producer& p, PORT_HANDLE port, const char* feature, uint32_t value) {
    uint64_t address = 0;
    p.ctl.Call(p.ctl.GetFeatureAddress, kCamera, feature, &address);
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    size_t size = 4;
    Check(p.GCWritePort(port, address, bytes, &size), feature);
}

void AcquisitionLoop(benchmark::State& state, const Format& f) {
    Producer p;
    p.ctl.Call(p.ctl.Reset);
    p.ctl.Call(p.ctl.SetCameraOption, kCamera, "Unlimited", "1");
    p.ctl.Call(p.ctl.SetCallLogEnabled, 0);
    Check(p.GCInitLib(), "GCInitLib");
    TL_HANDLE tl = nullptr;
    Check(p.TLOpen(&tl), "TLOpen");
    Check(p.TLUpdateInterfaceList(tl, nullptr, 0), "TLUpdateInterfaceList");
    IF_HANDLE iface = nullptr;
    Check(p.TLOpenInterface(tl, "U3V0", &iface), "TLOpenInterface");
    Check(p.IFUpdateDeviceList(iface, nullptr, 0), "IFUpdateDeviceList");
    char id[256];
    size_t size = sizeof id;
    Check(p.IFGetDeviceID(iface, 0, id, &size), "IFGetDeviceID");
    DEV_HANDLE dev = nullptr;
    Check(p.IFOpenDevice(iface, id, DEVICE_ACCESS_CONTROL, &dev), "IFOpenDevice");
    PORT_HANDLE port = nullptr;
    Check(p.DevGetPort(dev, &port), "DevGetPort");
    Write(p, port, "PixelFormat", uint32_t(f.pixelFormat));
    Write(p, port, "Width", f.width);
    Write(p, port, "Height", f.height);
    size = sizeof id;
    Check(p.DevGetDataStreamID(dev, 0, id, &size), "DevGetDataStreamID");
    DS_HANDLE ds = nullptr;
    Check(p.DevOpenDataStream(dev, id, &ds), "DevOpenDataStream");
    EVENT_HANDLE event = nullptr;
    Check(p.GCRegisterEvent(ds, EVENT_NEW_BUFFER, &event), "GCRegisterEvent");
    const size_t bytes = size_t(f.width) * f.height;
    std::vector<std::vector<uint8_t>> memory(kBuffers, std::vector<uint8_t>(bytes));
    for (auto& m : memory) {
        BUFFER_HANDLE b = nullptr;
        Check(p.DSAnnounceBuffer(ds, m.data(), m.size(), nullptr, &b), "DSAnnounceBuffer");
        Check(p.DSQueueBuffer(ds, b), "DSQueueBuffer");
    }
    Check(p.DSStartAcquisition(ds, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), "DSStartAcquisition");
    Write(p, port, "AcquisitionStart", 1);
    for (auto _ : state) {
        EVENT_NEW_BUFFER_DATA data{};
        size = sizeof data;
        Check(p.EventGetData(event, &data, &size, 5000), "EventGetData");
        uint64_t frame = 0;
        size = sizeof frame;
        Check(p.DSGetBufferInfo(ds, data.BufferHandle, BUFFER_INFO_FRAMEID, nullptr, &frame, &size),
              "FRAMEID");
        benchmark::DoNotOptimize(frame);
        Check(p.DSQueueBuffer(ds, data.BufferHandle), "DSQueueBuffer");
    }
    Write(p, port, "AcquisitionStop", 1);
    p.DSStopAcquisition(ds, ACQ_STOP_FLAGS_DEFAULT);
    p.ctl.Call(p.ctl.Reset); // closes everything
    p.GCCloseLib();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(f.name);
}

void BM_AcquisitionLoop(benchmark::State& state) {
    try {
        AcquisitionLoop(state, kFormats[state.range(0)]);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_AcquisitionLoop)->DenseRange(0, 1)->UseRealTime();

// Baseline: one copy of the image per frame, into the buffers in turn.
void BM_CopyBaseline(benchmark::State& state) {
    const Format& f = kFormats[state.range(0)];
    const size_t bytes = size_t(f.width) * f.height;
    std::vector<uint8_t> from(bytes, 0x5A);
    std::vector<std::vector<uint8_t>> to(kBuffers, std::vector<uint8_t>(bytes));
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(to[next].data(), from.data(), bytes);
        next = (next + 1) % kBuffers;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(f.name);
}
BENCHMARK(BM_CopyBaseline)->DenseRange(0, 1)->UseRealTime();

} // namespace
