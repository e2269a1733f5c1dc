// GenApi ports over GenTL producer ports.
//
// zk::GenTLPort forwards a node map's register reads and writes to a
// producer port handle (the system, an interface, a device, a data stream or
// the remote device) with GCReadPort and GCWritePort. While reporting errors
// (the default) a failed call throws the zk::ETransportLayer leaf of the
// producer's code, with the address and length in the message, which reaches
// the node map's caller unchanged. A write through a port whose access mode
// is not RW is dropped.
//
// zk::GenTLPortRemoteDevice is the port of a device's remote register space;
// it also counts the writes to each address.
//
// The port handle is not owned: it belongs to the module it was taken from.
// Thread safety: a port serialises nothing itself (the node map's lock does);
// the remote device's write counts have a lock of their own.
#pragma once

#include "genapi/IPort.h"
#include "gentl/GenTL.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zk {

class FeatureStatisticsFile;
class GenTLProducerAdapter;

class GenTLPort : public GenApi::IPort {
public:
    GenTLPort(GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE port);
    ~GenTLPort() override;
    GenTLPort(const GenTLPort&) = delete;
    GenTLPort& operator=(const GenTLPort&) = delete;

    void Read(void* pBuffer, int64_t Address, int64_t Length) override;
    void Write(const void* pBuffer, int64_t Address, int64_t Length) override;
    GenApi::EAccessMode GetAccessMode() const override { return accessMode_; }

    GenTL::PORT_HANDLE GetPortHandle() const { return port_.load(); }
    // A stream's port gets its handle once the stream is open.
    // A device that came back has a new port; node accesses may run meanwhile.
    void SetPortHandle(GenTL::PORT_HANDLE port) { port_.store(port); }
    // For owners that need read-only or silent ports; nothing else changes them.
    void SetAccessMode(GenApi::EAccessMode mode) { accessMode_ = mode; }
    // Switched by the thread that loads or resets while monitoring threads
    // read through the same port.
    void SetReportErrors(bool report) { reportErrors_.store(report); }
    bool GetReportErrors() const { return reportErrors_.load(); }
    // Failed writes so far, counted whether or not they were raised, so a
    // caller that silenced the errors can still tell that one was refused.
    uint64_t GetFailedWriteCount() const { return failedWrites_.load(); }

protected:
    GenTLProducerAdapter* adapter_;

private:
    std::atomic<GenTL::PORT_HANDLE> port_;
    GenApi::EAccessMode accessMode_ = GenApi::RW;
    std::atomic<bool> reportErrors_{true};
    std::atomic<uint64_t> failedWrites_{0};
};

class GenTLPortRemoteDevice : public GenTLPort {
public:
    GenTLPortRemoteDevice(GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE port);
    // With `statisticsName`, the write counts are appended to that
    // statistics file ("address: count", addresses in lower-case hex) when
    // the port goes.
    GenTLPortRemoteDevice(GenTLProducerAdapter* adapter, GenTL::PORT_HANDLE port,
                          const std::string& statisticsName);
    ~GenTLPortRemoteDevice() override;

    // Counts the write for its address, then writes as GenTLPort does.
    void Write(const void* pBuffer, int64_t Address, int64_t Length) override;

    // How often each address has been written (through this port, whether
    // or not the write succeeded).
    std::map<int64_t, uint64_t> GetWriteCounts() const;
    uint64_t GetWriteCount(int64_t address) const;

private:
    mutable std::mutex countsLock_;
    std::map<int64_t, uint64_t> writeCounts_;
    std::unique_ptr<FeatureStatisticsFile> statistics_;
};

// Runs a reset command (`command` returns true when it completed) with the
// port's error reports off: the device drops its connection as it resets, so
// the reads that follow the command's write may fail and say nothing about
// the reset. Done only when the command completed and no write was refused
// meanwhile. The port's switch is restored on every exit.
template <class Command>
bool RunResetCommand(GenTLPort* port, Command&& command) {
    const bool reported = port && port->GetReportErrors();
    const uint64_t refusedBefore = port ? port->GetFailedWriteCount() : 0;
    if (port)
        port->SetReportErrors(false);
    bool done = false;
    try {
        done = command();
    } catch (...) {
        if (port)
            port->SetReportErrors(reported);
        throw;
    }
    if (port) {
        port->SetReportErrors(reported);
        done = done && port->GetFailedWriteCount() == refusedBefore;
    }
    return done;
}

} // namespace zk
