// The firmware upload of an update (UploadFirmwareFile: 4096-byte blocks
// through the device file stream, progress to a listener after every n + 1
// blocks, then the flash command) against a bare device file stream that
// writes the same 8 MiB to the same simulated camera and closes. Both run in
// one program; BM_UploadFirmwareFile reports its time per upload as a
// multiple of the bare stream's ("ratio", target at most 1.1): the CPU time
// of the calling thread, which does all the work of both (the simulated
// camera runs in the caller's thread), so the load of other processes and
// the driver's idle threads do not move it; "wall_ratio" is the same for the
// elapsed time. One bare upload before the first measurement warms both up.
#include "AcquisitionTestSupport.h"

#include "driver/FirmwareUpdateProgress.h"
#include "foundation/CStopWatch.h"
#include "foundation/PropertyAccess.h"
#include "genapi/Filestream.h"
#include "propstore/PropClient.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr uint64_t kFirmwareSize = 8ull << 20;
constexpr uint32_t kBlock = 4096;
const acqtest::CameraSpec kCamera{"zkGenTLProducer.cti", "GEV0", "TX000001"};

struct Shared {
    std::unique_ptr<acqtest::Rig> rig;
    zk::ArrayHolder firmware;
    double bareCpu = 0;  // per upload, from BM_BareDeviceFileStream
    double bareWall = 0; // the same, elapsed
    uint64_t announcements = 0;
};

Shared& Bench() {
    static Shared shared = [] {
        zktest::ProcessDirectory();
        Shared s;
        s.rig = std::make_unique<acqtest::Rig>(kCamera);
        s.rig->simDevice->familyCode = 0x10003;
        s.firmware.Resize(kFirmwareSize);
        for (uint64_t i = 0; i < kFirmwareSize; ++i)
            s.firmware.data[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
        return s;
    }();
    return shared;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool BareUpload(Shared& s) {
    GenApi::ODevFileStream stream(s.rig->nodeMap()._Ptr, "DeviceFirmware",
                                  std::ios_base::out | std::ios_base::trunc);
    for (uint64_t offset = 0; offset < s.firmware.count; offset += kBlock)
        stream.write(reinterpret_cast<const char*>(s.firmware.data.get() + offset), kBlock);
    stream.close();
    return stream.good();
}

int32_t CountingListener(void* userData, const zk::FirmwareUpdateProgress*, uint32_t) {
    ++*static_cast<uint64_t*>(userData);
    return 0;
}

void BM_BareDeviceFileStream(benchmark::State& state) {
    Shared& s = Bench();
    if (!BareUpload(s)) {
        state.SkipWithError("the bare stream failed");
        return;
    }
    const double cpu = ThreadCpuSeconds();
    const double wall = Now();
    for (auto _ : state) {
        if (!BareUpload(s)) {
            state.SkipWithError("the bare stream failed");
            return;
        }
    }
    s.bareCpu = (ThreadCpuSeconds() - cpu) / double(state.iterations());
    s.bareWall = (Now() - wall) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * kFirmwareSize));
}
BENCHMARK(BM_BareDeviceFileStream)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UploadFirmwareFile(benchmark::State& state) {
    Shared& s = Bench();
    zk::CGenICamFunc& device = s.rig->device();
    const uint32_t list = s.rig->driver().GetFirmwareUpdateList();
    const uint32_t first = zk::GetFirstChild(list) & 0xFFFF0000u;
    zk::prop::WritePointer(first | zk::CDeviceFuncObj::kFwProgressListenerUserData, &s.announcements);
    zk::prop::WritePointer(first | zk::CDeviceFuncObj::kFwProgressListener,
                           reinterpret_cast<void*>(&CountingListener));
    const zk::CStopWatch watch;
    s.announcements = 0;
    const double cpu = ThreadCpuSeconds();
    const double wall = Now();
    for (auto _ : state) {
        if (device.UploadFirmwareFile(s.firmware, kBlock, watch) != 0) {
            state.SkipWithError("the upload failed");
            return;
        }
    }
    const double n = double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * kFirmwareSize));
    state.counters["announcements"] = double(s.announcements) / n;
    if (s.bareCpu > 0) {
        state.counters["ratio"] = (ThreadCpuSeconds() - cpu) / n / s.bareCpu;
        state.counters["wall_ratio"] = (Now() - wall) / n / s.bareWall;
    }
}
BENCHMARK(BM_UploadFirmwareFile)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
