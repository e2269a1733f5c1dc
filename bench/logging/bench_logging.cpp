// The cost of a log line: one written to a text log file, and one whose level
// is switched off, each beside its baseline measured in the same run:
//   - a file line against fprintf + fflush of the same line under an
//     exclusive flock (the cross-process serialisation the writer does too)
//     and without the lock;
//   - a filtered-out line against a call that only tests a bit.
#include "foundation/LogMsgWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A private data folder with a debug-flags file: errors only, to a text file.
std::string SetUpDataFolder() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/zkbench.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        ::setenv("HALVORA_ACQUIRE_DATA_DIR", pattern.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
        ::mkdir((pattern + "/Logs").c_str(), 0755);
        std::ofstream(pattern + "/Logs/zkDebugFlags.zkd")
            << "<DebugWriterList><DebugWriter name=\"bench\" flags=\"1000\" outputmask=\"100\" "
               "outputfile=\"STDLOGDIR/bench\" fileFormat=\"text\" /></DebugWriterList>";
        return pattern;
    }();
    return dir;
}

zk::LogMsgWriter& Writer() {
    SetUpDataFolder();
    static zk::LogMsgWriter writer("bench", "zkDebugFlags.zkd");
    return writer;
}

void LoggedLineToFile(benchmark::State& state) {
    zk::LogMsgWriter& writer = Writer();
    int i = 0;
    for (auto _ : state)
        writer.writeError("%s: ERROR!!! request %d failed: %s.\n", "zk::CDriver::Run", ++i, "timeout");
}
BENCHMARK(LoggedLineToFile);

void Baseline_FprintfUnderFlock(benchmark::State& state) {
    const std::string dir = SetUpDataFolder();
    std::FILE* f = std::fopen((dir + "/Logs/baseline.txt").c_str(), "a");
    const int lock = ::open((dir + "/baseline.lock").c_str(), O_RDWR | O_CREAT, 0600);
    int i = 0;
    for (auto _ : state) {
        ::flock(lock, LOCK_EX);
        std::fprintf(
            f,
            "ts=\"%10u\" td=\"%10u\" procId=\"%10d\" threadId=\"%10d\" df=\"%2d\":%s: ERROR!!! request %d "
            "failed: %s.\n",
            1u, 2u, 3, 4, 3, "zk::CDriver::Run", ++i, "timeout");
        std::fflush(f);
        ::flock(lock, LOCK_UN);
    }
    ::close(lock);
    std::fclose(f);
}
BENCHMARK(Baseline_FprintfUnderFlock);

void Baseline_FprintfWithoutLock(benchmark::State& state) {
    const std::string dir = SetUpDataFolder();
    std::FILE* f = std::fopen((dir + "/Logs/baseline-nolock.txt").c_str(), "a");
    int i = 0;
    for (auto _ : state) {
        std::fprintf(
            f,
            "ts=\"%10u\" td=\"%10u\" procId=\"%10d\" threadId=\"%10d\" df=\"%2d\":%s: ERROR!!! request %d "
            "failed: %s.\n",
            1u, 2u, 3, 4, 3, "zk::CDriver::Run", ++i, "timeout");
        std::fflush(f);
    }
    std::fclose(f);
}
BENCHMARK(Baseline_FprintfWithoutLock);

void FilteredOutLine(benchmark::State& state) {
    zk::LogMsgWriter& writer = Writer();
    int i = 0;
    for (auto _ : state)
        writer.writeInformation("%s: request %d done in %f ms.\n", "zk::CDriver::Run", ++i, 1.5);
}
BENCHMARK(FilteredOutLine);

// A call that cannot be inlined and only tests a bit, like the writer's gate.
__attribute__((noinline)) void TestBit(uint32_t flags, const char* format, ...) {
    benchmark::DoNotOptimize(flags & 0x20);
    benchmark::DoNotOptimize(format);
}

void Baseline_BitTestCall(benchmark::State& state) {
    uint32_t flags = 0x80000008u;
    benchmark::DoNotOptimize(flags);
    int i = 0;
    for (auto _ : state)
        TestBit(flags, "%s: request %d done in %f ms.\n", "zk::CDriver::Run", ++i, 1.5);
}
BENCHMARK(Baseline_BitTestCall);

} // namespace
