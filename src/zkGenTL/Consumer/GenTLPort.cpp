/*
 * Passes GenApi register reads and writes on to a GenTL producer's port functions and turns their
 * error codes into exceptions when reporting is on. The remote device variant also counts writes
 * per address under a lock and hands the counts to a statistics file, if it was given one, when it
 * is destroyed.
 */
#include "zkGenTL/Consumer/GenTLPort.h"

#include "foundation/FormatString.h"
#include "zkGenTL/Consumer/FeatureStatisticsFile.h"
#include "zkGenTL/Consumer/GenTLErrors.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

namespace zk {

// Keeps the bare pointer, so the producer adapter must outlive the port.
GenTLPort::GenTLPort(GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE port)
    : adapter_(adapter)
    , port_(port) {}

GenTLPort::~GenTLPort() = default;

void GenTLPort::Read(void* pBuffer, int64_t Address, int64_t Length) {
    size_t size = static_cast<size_t>(Length);
    const GenTL::GC_ERROR rc = adapter_->pGCReadPort_(port_.load(), static_cast<uint64_t>(Address), pBuffer, &size);
    // With reporting off a failed read returns normally, and the caller cannot tell from this call
    // that the data is not valid.
    if (reportErrors_ && rc != GenTL::GC_ERR_SUCCESS)
        ThrowGenTLException(FormatString("Read error at 0x%llx(%lld bytes)",
                                         static_cast<unsigned long long>(Address),
                                         static_cast<long long>(Length)),
                            rc);
}

void GenTLPort::Write(const void* pBuffer, int64_t Address, int64_t Length) {
    // Without read-write access a write is dropped silently and does not count as failed.
    if (accessMode_ != GenApi::RW)
        return;
    size_t size = static_cast<size_t>(Length);
    const GenTL::GC_ERROR rc = adapter_->pGCWritePort_(port_.load(), static_cast<uint64_t>(Address), pBuffer, &size);
    // Counted before the throw, and also when reporting is off.
    if (rc != GenTL::GC_ERR_SUCCESS)
        ++failedWrites_;
    if (reportErrors_ && rc != GenTL::GC_ERR_SUCCESS)
        ThrowGenTLException(FormatString("Write error at 0x%llx(%lld bytes)",
                                         static_cast<unsigned long long>(Address),
                                         static_cast<long long>(Length)),
                            rc);
}

GenTLPortRemoteDevice::GenTLPortRemoteDevice(GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE port)
    : GenTLPort(adapter, port) {}

GenTLPortRemoteDevice::GenTLPortRemoteDevice(GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE port,
                                             const std::string& statisticsName)
    : GenTLPort(adapter, port)
    , statistics_(std::make_unique<FeatureStatisticsFile>(statisticsName)) {}

GenTLPortRemoteDevice::~GenTLPortRemoteDevice() {
    if (!statistics_)
        return;
    std::lock_guard<std::mutex> lock(countsLock_);
    // Addresses are written in hex without a prefix: 0x1A00 becomes "1a00".
    for (const auto& [address, count] : writeCounts_)
        statistics_->Add(FormatString("%llx", static_cast<unsigned long long>(address)), count);
    // The file gets the lines as the statistics object goes.
}

void GenTLPortRemoteDevice::Write(const void* pBuffer, int64_t Address, int64_t Length) {
    {
        // The lock ends before the device access, so a slow write does not hold up readers of the
        // counts. Dropped and failed writes are counted too.
        std::lock_guard<std::mutex> lock(countsLock_);
        ++writeCounts_[Address];
    }
    GenTLPort::Write(pBuffer, Address, Length);
}

std::map<int64_t, uint64_t> GenTLPortRemoteDevice::GetWriteCounts() const {
    std::lock_guard<std::mutex> lock(countsLock_);
    return writeCounts_;
}

uint64_t GenTLPortRemoteDevice::GetWriteCount(int64_t address) const {
    std::lock_guard<std::mutex> lock(countsLock_);
    // Uses find because operator[] would add an entry for an address never written.
    const auto it = writeCounts_.find(address);
    return it == writeCounts_.end() ? 0 : it->second;
}

} // namespace zk
