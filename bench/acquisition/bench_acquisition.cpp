// The CPU time one raw image costs, from the producer's buffer to the
// application and back, on the maker producer's standard camera delivering
// as fast as buffers are queued:
//
//   BM_BareGenTL  a bare GenTL consumer: announce and queue buffers, wait for
//                 the new-buffer event, read the frame ID, queue the buffer
//                 again. The baseline.
//   BM_Driver     the same camera and format through the driver's exports,
//                 as the host drives it: image request, wait, read the
//                 request's image description, unlock.
//
// Both measure the CPU time of the whole process (the producer's and the
// driver's threads included) per image, at 640x480 and 2448x2048 Mono8,
// 1920x1200 RGB8 and a line-scan block of 4096x16 Mono8 (the camera's sensor
// is widened for it).
// BM_Driver also counts the images whose data address lies in a buffer the
// driver announced to the producer ("announced_buffer": 1 means no image
// was copied on the way) and reports its CPU time per image against the
// bare loop's of the same size in this run ("vs_bare"). Its stage counters
// say where a request's time goes on the way back, in µs per image: from the
// buffer's arrival on the post-processing thread to the start of the
// processing chain ("to_chain_us"), through the chain ("chain_us"), and from
// the chain's end to the application's wait returning ("to_app_us").
//
//   BM_DriverMonitors  BM_Driver at 640x480 with the device monitors off (0),
//                 on (1: the error listener, the remote-event listener and
//                 the standby heartbeat) and on with the camera's
//                 ExposureEnd event sent for every frame (2); "vs_off" is the
//                 CPU time per image against the off run's (the goal is at
//                 most 1.05 for 1).
#include "BareGenTLLoop.h"
#include "driver/Driver.h"
#include "host/Host.h"
#include "host/LogFilter.h"
#include "host/Methods.h"
#include "simproducer/SimControlClient.h"

#include "propstore/PropClient.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kBuffers = 8; // buffers (requests) in flight
const std::string kProducer = std::string(ZK_PRODUCER_DIR) + "/zkGenTLProducer.cti";
constexpr const char* kCamera = "SC000001";
constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kRGB8 = 0x02180014;

struct Size {
    uint32_t width, height;
    uint32_t pixelFormat;
    const char* format;
    uint32_t bytesPerPixel;
};
const Size kSizes[] = {{640, 480, kMono8, "Mono8", 1},
                       {2448, 2048, kMono8, "Mono8", 1},
                       {1920, 1200, kRGB8, "RGB8", 3},
                       {4096, 16, kMono8, "Mono8", 1}};
constexpr size_t kSizeCount = sizeof kSizes / sizeof kSizes[0];

std::string Label(const Size& s) {
    return std::string(s.format) + " " + std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Registers written before the camera is opened: a line-scan block wider
// than the standard camera's sensor gets a sensor that wide.
std::vector<std::pair<std::string, uint32_t>> SensorFor(const Size& s) {
    if (s.width <= 2448)
        return {};
    return {{"SensorWidth", s.width}, {"WidthMax", s.width}};
}

// CPU seconds the process has used.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The bare loop's CPU seconds per image, per size, from this run (0: not measured).
double g_bareCpuPerImage[kSizeCount] = {};

// The standard camera's geometry and format, written into its registers
// (little endian) before anybody opens it.
void WriteFeature(const zksim::SimControlClient& ctl, const char* feature, uint32_t value) {
    uint64_t address = 0;
    ctl.Call(ctl.GetFeatureAddress, kCamera, feature, &address);
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    ctl.Call(ctl.WriteRegister, kCamera, address, bytes, sizeof bytes);
}

void SetUpCamera(const zksim::SimControlClient& ctl, const Size& s) {
    ctl.Call(ctl.Reset);
    ctl.Call(ctl.SetCameraOption, kCamera, "Unlimited", "1");
    for (const auto& [feature, value] : SensorFor(s))
        WriteFeature(ctl, feature.c_str(), value);
    const std::pair<const char*, uint32_t> values[] = {
        {"PixelFormat", s.pixelFormat}, {"Width", s.width}, {"Height", s.height}};
    for (const auto& [feature, value] : values)
        WriteFeature(ctl, feature, value);
}

// ---- the bare GenTL loop ----------------------------------------------------------

void BareLoop(benchmark::State& state, const Size& s) {
    zkbench::BareGenTLLoop loop(kProducer, kCamera, s.pixelFormat, s.width, s.height, kBuffers,
                                s.bytesPerPixel, SensorFor(s));
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(loop.NextFrame());
    g_bareCpuPerImage[&s - kSizes] = (ProcessCpuSeconds() - cpuStart) / double(state.iterations());
}

void BM_BareGenTL(benchmark::State& state) {
    const Size& s = kSizes[state.range(0)];
    state.SetLabel(Label(s));
    try {
        BareLoop(state, s);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_BareGenTL)
    ->DenseRange(0, int(kSizeCount) - 1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// ---- the driver's path ---------------------------------------------------------------

// The memory ranges the call log shows announced with DSAnnounceBuffer.
std::vector<std::pair<uint64_t, uint64_t>> AnnouncedBuffers(const std::string& log) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        uint64_t stream = 0, base = 0, size = 0;
        int rc = -1;
        if (std::sscanf(line.c_str(), "DSAnnounceBuffer(0x%" SCNx64 ", 0x%" SCNx64 ", 0x%" SCNx64 ") -> %d",
                        &stream, &base, &size, &rc) == 4 &&
            rc == 0)
            ranges.emplace_back(base, base + size);
    }
    return ranges;
}

bool InRanges(const std::vector<std::pair<uint64_t, uint64_t>>& ranges, uint64_t address) {
    for (const auto& [begin, end] : ranges)
        if (address >= begin && address < end)
            return true;
    return false;
}

constexpr int32_t kNoFreeRequest = -2118;

int32_t CallInt(zkhost::Device& device, const char* method, const std::vector<zkhost::MethodArg>& args) {
    return device.Call(method, args).value;
}

// A method found once, as an application keeps it, and called straight
// through the store with its argument records, so that the loop measures the
// driver rather than the search by name or a client's argument parsing.
struct Method {
    zkhost::Handle handle;
    int32_t operator()(std::initializer_list<int32_t> args) const {
        zkPropValue records[4]{};
        int32_t n = 0;
        for (const int32_t a : args)
            records[n++] = zk::prop::Int(a);
        zkPropSlot result{};
        const int32_t status =
            zkPropLib_CallMethod(handle, n > 0 ? records : nullptr, n, &result, zk::prop::kApplication);
        if (status != 0)
            throw std::runtime_error("the method call failed: " + std::to_string(status));
        return result.i32;
    }
};

// The driver's log lines stay off the terminal, as with zkacquire; kept
// to the end of the process, since the last ones come after main.
void QuietDriverLog() {
    static zkhost::DriverLogFilter filter;
}

// The monitors a driver run switches on (null: the defaults).
struct Monitors {
    bool on;
    bool eventPerFrame;
};
// The off runs' CPU seconds per image: the mean of the runs with the most
// iterations (the measured ones, not the library's short trial runs).
double g_monitorsOffCpuSum = 0;
int g_monitorsOffRuns = 0;
int64_t g_monitorsOffIterations = 0;

// The call log; the monitor threads make calls meanwhile, so a read that
// found the log grown since its size query is tried again.
std::string CallLogOf(const zksim::SimControlClient& ctl) {
    for (int attempt = 0;; ++attempt) {
        try {
            return ctl.CallLog();
        } catch (const std::runtime_error&) {
            if (attempt == 20)
                throw;
        }
    }
}

void DriverLoop(benchmark::State& state, const Size& s, const Monitors* monitors = nullptr) {
    QuietDriverLog();
    const std::string data = std::string(ZK_PRODUCER_DIR) + "/../bench-acquisition-data";
    setenv("GENICAM_GENTL64_PATH", ZK_PRODUCER_DIR, 1);
    setenv("HALVORA_ACQUIRE_DATA_DIR", data.c_str(), 1);
    zksim::SimControlClient ctl(kProducer);
    SetUpCamera(ctl, s);
    if (monitors)
        // A standby time-out of 2 s: a heartbeat every second.
        ctl.Call(ctl.EditFeature, kCamera, "add",
                 "kind=Integer;name=zkDeviceStandbyTimeout;value=2;min=0;max=3600", "");

    zkhost::Host host;
    host.Enumerate();
    const zkhost::DeviceInfo info = host.SelectDevice(kCamera);
    if (monitors)
        zk::prop::WriteInt(zk::prop::Find(info.list, "RegisterErrorEvent"), monitors->on ? 1 : 0);
    std::unique_ptr<zkhost::Device> device = host.Open(info);
    if (monitors) {
        device->Set("StandbyHeartbeatEnable", monitors->on ? "On" : "Off");
        device->Set("EventSelector", "ExposureEnd");
        device->Set("EventNotification", monitors->eventPerFrame ? "On" : "Off");
    }
    // As many requests as buffers in flight, so that every request's buffer is
    // announced while the call log records the first round.
    device->Set("RequestCount", std::to_string(kBuffers));
    const Method waitFor{device->Resolve("ImageRequestWaitFor@iii")};
    const Method single{device->Resolve("ImageRequestSingle@ii")};
    const Method unlock{device->Resolve("ImageRequestUnlock@ii")};
    auto wait = [&] {
        const int32_t request = waitFor({5000, 0});
        if (request < 0)
            throw std::runtime_error("ImageRequestWaitFor failed: " + std::to_string(request));
        return request;
    };
    // Queues one request; false when the driver has no free one.
    auto queue = [&] {
        const int32_t status = single({0});
        if (status == kNoFreeRequest)
            return false;
        if (status < 0)
            throw std::runtime_error("ImageRequestSingle failed: " + std::to_string(status));
        return true;
    };
    std::vector<zkhost::Handle> dataOf;
    auto address = [&](int32_t request) {
        if (size_t(request) >= dataOf.size())
            dataOf.resize(size_t(request) + 1, zkhost::kInvalidHandle);
        if (dataOf[size_t(request)] == zkhost::kInvalidHandle)
            dataOf[size_t(request)] =
                device->Resolve("Requests/Entry " + std::to_string(request) + "/Image/Data");
        return reinterpret_cast<uint64_t>(zk::prop::ReadPointer(dataOf[size_t(request)]));
    };

    // The driver announces its buffers when the first requests arrive: the
    // call log is on until the first image is back.
    ctl.Call(ctl.ClearLogs);
    size_t queued = 0;
    while (queued < kBuffers && queue())
        ++queued;
    if (queued == 0)
        throw std::runtime_error("the driver has no free request");
    // GenTL devices leave starting and stopping to the application.
    const bool userStartStop = device->Get("AcquisitionStartStopBehaviour") == "User";
    if (userStartStop && CallInt(*device, "Methods/AcquisitionStart@i", {}) != 0)
        throw std::runtime_error("AcquisitionStart@i failed");
    int32_t first = wait();
    if (address(first) == 0)
        throw std::runtime_error("its requests come back without image data");
    const auto announced = AnnouncedBuffers(CallLogOf(ctl));
    ctl.Call(ctl.SetCallLogEnabled, 0);
    uint64_t inAnnounced = InRanges(announced, address(first)) ? 1 : 0;
    uint64_t images = 1;
    unlock({first});
    queue();

    const Method getInstance{device->Resolve("Methods/GetInstance@p")};
    zkPropSlot instance{};
    if (zkPropLib_CallMethod(getInstance.handle, nullptr, 0, &instance, zk::prop::kApplication) != 0 ||
        !instance.p)
        throw std::runtime_error("GetInstance@p gave no driver object");
    const zk::StageTotals& stages = static_cast<const zk::CDriver*>(instance.p)->GetStageTotals();
    const int64_t toChain0 = stages.toChain_ns.load(), chain0 = stages.chain_ns.load(),
                  toApp0 = stages.toApplication_ns.load();
    const uint64_t staged0 = stages.requests.load();

    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        const int32_t request = wait();
        inAnnounced += InRanges(announced, address(request)) ? 1 : 0;
        ++images;
        unlock({request});
        queue();
    }
    const double cpuPerImage = (ProcessCpuSeconds() - cpuStart) / double(state.iterations());
    const double bare = g_bareCpuPerImage[&s - kSizes];
    if (bare > 0)
        state.counters["vs_bare"] = cpuPerImage / bare;
    if (monitors && !monitors->on && int64_t(state.iterations()) >= g_monitorsOffIterations) {
        if (int64_t(state.iterations()) > g_monitorsOffIterations)
            g_monitorsOffCpuSum = 0, g_monitorsOffRuns = 0;
        g_monitorsOffIterations = int64_t(state.iterations());
        g_monitorsOffCpuSum += cpuPerImage;
        ++g_monitorsOffRuns;
    }
    if (monitors && monitors->on && g_monitorsOffRuns > 0)
        state.counters["vs_off"] = cpuPerImage / (g_monitorsOffCpuSum / g_monitorsOffRuns);
    if (const uint64_t staged = stages.requests.load() - staged0; staged > 0) {
        auto perImage_us = [&](int64_t total_ns) { return double(total_ns) / double(staged) / 1000.0; };
        state.counters["to_chain_us"] = perImage_us(stages.toChain_ns.load() - toChain0);
        state.counters["chain_us"] = perImage_us(stages.chain_ns.load() - chain0);
        state.counters["to_app_us"] = perImage_us(stages.toApplication_ns.load() - toApp0);
    }
    if (userStartStop)
        CallInt(*device, "Methods/AcquisitionStop@i", {});
    CallInt(*device, "ImageRequestReset@iii", {0, 0});
    device->Close();
    state.counters["announced_buffer"] =
        announced.empty() ? -1.0 : double(inAnnounced) / double(images); // -1: no DSAnnounceBuffer seen
}

void BM_Driver(benchmark::State& state) {
    const Size& s = kSizes[state.range(0)];
    state.SetLabel(Label(s));
    try {
        DriverLoop(state, s);
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("the driver cannot capture yet: ") + e.what()).c_str());
    }
}
BENCHMARK(BM_Driver)
    ->DenseRange(0, int(kSizeCount) - 1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void BM_DriverMonitors(benchmark::State& state) {
    const Monitors monitors{state.range(0) != 0, state.range(0) == 2};
    state.SetLabel(Label(kSizes[0]) + (monitors.on ? ", monitors on" : ", monitors off") +
                   (monitors.eventPerFrame ? ", an event per frame" : ""));
    try {
        DriverLoop(state, kSizes[0], &monitors);
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("the driver cannot capture yet: ") + e.what()).c_str());
    }
}
// Off first, so that the on run compares with it.
BENCHMARK(BM_DriverMonitors)->DenseRange(0, 2)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace
