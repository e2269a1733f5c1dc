#include "GenICamTestSupport.h"

#include "TestSupport.h"
#include "foundation/FormatString.h"
#include "foundation/PropertyAccess.h"
#include "os/Folders.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/GenTLErrors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace zkgenicamtest {

TestList::TestList(const std::string& name) {
    static std::atomic<int> serial{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string listName = !name.empty() ? name
                                 : info        ? info->name()
                                               : "list" + std::to_string(serial++);
    handle_ = zk::prop::CreateList(zk::prop::kRoot, listName);
}

TestList::~TestList() {
    zk::RemoveComponentIfValid(handle_);
}

std::string Fixture(const std::string& name) {
    return zktest::ReadFile(zktest::FixturesDirectory() + "/genicam/" + name);
}

void CameraPort::Write(const void* buffer, int64_t address, int64_t length) {
    if (refuseWrites)
        throw ACCESS_EXCEPTION("the device refused a write of %lld bytes at 0x%llx",
                               static_cast<long long>(length), static_cast<long long>(address));
    if (transportError != 0)
        throw zk::ETransportLayer(zk::FormatString("Write error at 0x%llx", static_cast<long long>(address)),
                                  transportError);
    CMemoryPort::Write(buffer, address, length);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++writes_[address];
    }
    if (selfClearing.count(address))
        PokeUnsigned(address, 0, static_cast<size_t>(length), false);
}

uint64_t CameraPort::WritesAt(int64_t address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = writes_.find(address);
    return it == writes_.end() ? 0 : it->second;
}

void CameraPort::ResetWrites() {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
    ResetCounts();
}

void EnableLogToStdout(const std::string& name) {
    const std::string folder = zkos::DataDirectory() + "/Logs";
    zkos::CreateDirectories(folder);
    zktest::WriteFile(folder + "/zkDebugFlags.zkd",
                      "<DebugWriterList><DebugWriter name=\"" + name +
                          "\" flags=\"1111110\" outputmask=\"001\" /></DebugWriterList>");
}

LogCapture::LogCapture() {
    EnableLogToStdout("genicamtest");
    writer_ = std::make_unique<zk::LogMsgWriter>("genicamtest", "zkDebugFlags.zkd");
}

void LogCapture::Begin() {
    ::testing::internal::CaptureStdout();
}

std::string LogCapture::End() {
    return ::testing::internal::GetCapturedStdout();
}

FixtureCamera::FixtureCamera(zk::LogMsgWriter* writer, const std::string& statisticsName) {
    port.Poke(addr::kVendorName, "Test", 5);
    port.PokeUnsigned(addr::kWidth, 640, 4, false);
    port.PokeUnsigned(addr::kPixelFormat, 0x01080001, 4, false);
    port.PokeUnsigned(addr::kBinning, 1, 4, false);
    PokeDouble(addr::kExposure, 0.01);
    PokeDouble(addr::kGain, 1.0);
    PokeDouble(addr::kTemperature, 42.5);
    for (int i = 0; i < 4; ++i) {
        port.PokeUnsigned(addr::kCounterValue + 4 * i, 100 + i, 4, false);
        port.PokeUnsigned(addr::kCounterDuration + 4 * i, 10 * i, 4, false);
    }
    for (int i = 0; i < 4; ++i)
        port.PokeUnsigned(addr::kLUTValue + 4 * i, 1000 + i, 4, false);
    port.selfClearing.insert(addr::kQuickCommand);
    adapter = std::make_unique<zk::GenICamAdapterRemoteDevice>(Fixture("adapter.xml"), false, writer, &port,
                                                               statisticsName);
    port.ResetWrites();
}

void FixtureCamera::PokeDouble(int64_t address, double value) {
    port.Poke(address, &value, sizeof value);
}

double FixtureCamera::PeekDouble(int64_t address) const {
    double value = 0;
    port.Peek(address, &value, sizeof value);
    return value;
}

uint32_t CreateChangedMethod(uint32_t list, zk::GenICamAdapter& adapter) {
    return zk::prop::CreateMethod(list, "GenICamPropertyChangedStub@ii",
                                  &zk::GenICamAdapter::PropertyChangedEntry, &adapter);
}

} // namespace zkgenicamtest
