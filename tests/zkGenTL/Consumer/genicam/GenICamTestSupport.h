// Helpers of the GenICam adapter's tests: a list of the store per test, the
// adapter fixture camera over memory, and log capture.
#pragma once

#include "foundation/LogMsgWriter.h"
#include "genapi/GenApi.h"
#include "genapi/MemoryPort.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace zkgenicamtest {

// A list below the store's root for one test; removed with everything in it.
class TestList {
public:
    explicit TestList(const std::string& name = std::string());
    ~TestList();
    TestList(const TestList&) = delete;
    TestList& operator=(const TestList&) = delete;
    uint32_t handle() const { return handle_; }

private:
    uint32_t handle_;
};

// The text of tests/fixtures/genicam/<name>.
std::string Fixture(const std::string& name);

// Memory that acts as a camera would on a few registers: self-clearing
// command registers, and a count of the writes to every address.
class CameraPort : public zk::genapi::CMemoryPort {
public:
    void Write(const void* buffer, int64_t address, int64_t length) override;
    uint64_t WritesAt(int64_t address) const;
    void ResetWrites();
    std::set<int64_t> selfClearing; // registers set back to 0 after each write
    bool refuseWrites = false;      // writes fail as a device refusing them would
    int32_t transportError = 0;     // writes fail with this GenTL code, as a GenTL port's do

private:
    mutable std::mutex mutex_;
    std::map<int64_t, uint64_t> writes_;
};

// Addresses of the fixture camera adapter.xml.
namespace addr {
constexpr int64_t kVendorName = 0x0000, kUserID = 0x0010, kTemperature = 0x0020, kUserData = 0x0030;
constexpr int64_t kWidth = 0x0100, kPixelFormat = 0x0104, kBinning = 0x0108, kReverseX = 0x010C;
constexpr int64_t kFormatUnlock = 0x0114, kRegion = 0x0118, kOffset = 0x011C;
constexpr int64_t kExposure = 0x0208, kGain = 0x0210, kTriggerSelector = 0x0218, kTriggerMode = 0x0220;
constexpr int64_t kTriggerSoftware = 0x0230, kQuickCommand = 0x0234, kHuge = 0x0240;
constexpr int64_t kCounterSelector = 0x0300, kCounterValue = 0x0310, kCounterDuration = 0x0330;
constexpr int64_t kChunkWidth = 0x0410, kLUTValue = 0x0610;
} // namespace addr

// Writes the debug-flags file so that writers named `name` send every level
// to standard output. Call before the writer is made.
void EnableLogToStdout(const std::string& name);

// A log writer of its own for each test, with every level on standard
// output, and the text it wrote while Capture ran.
class LogCapture {
public:
    LogCapture();
    zk::LogMsgWriter* writer() { return writer_.get(); }
    template <class F>
    std::string Capture(F&& f) {
        Begin();
        try {
            f();
        } catch (...) {
            End();
            throw;
        }
        return End();
    }

private:
    void Begin();
    std::string End();
    std::unique_ptr<zk::LogMsgWriter> writer_;
};

// The fixture camera with its memory set up (Width 640, Mono8, vendor
// "Test", exposure 0.01 s, gain 1.0, counters and LUT values, a temperature
// of 42.5) and a remote-device adapter over it.
struct FixtureCamera {
    explicit FixtureCamera(zk::LogMsgWriter* writer = nullptr, const std::string& statisticsName = "");
    void PokeDouble(int64_t address, double value);
    double PeekDouble(int64_t address) const;
    CameraPort port;
    std::unique_ptr<zk::GenICamAdapterRemoteDevice> adapter;
};

// The changed method a device function object makes for its adapter.
uint32_t CreateChangedMethod(uint32_t list, zk::GenICamAdapter& adapter);

} // namespace zkgenicamtest
