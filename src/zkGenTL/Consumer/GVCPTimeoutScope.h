// Raises an opened device's GVCP message time-out for the life of a scope,
// through the maker's producer extension (DEVICE_INFO_GVCP_MESSAGE_TIMEOUT),
// and restores the value found at entry when the scope ends. Callers keep
// one around long device operations (firmware and boot-programmer work).
//
// Never throws: failures are logged and the scope goes on. A producer other
// than the maker's gets one information line and no change.
#pragma once

#include "gentl/GenTL.h"

#include <cstdint>

namespace zk {

class GenTLProducerAdapter;
class LogMsgWriter;

class GVCPTimeoutScope {
public:
    GVCPTimeoutScope(uint32_t newTimeout, GenTLProducerAdapter* adapter, GenTL::DEV_HANDLE hDev,
                     LogMsgWriter* logWriter);
    ~GVCPTimeoutScope();
    GVCPTimeoutScope(const GVCPTimeoutScope&) = delete;
    GVCPTimeoutScope& operator=(const GVCPTimeoutScope&) = delete;

    // The value restored at the end: the device's at entry, 200 when it
    // could not be read.
    uint32_t GetOldTimeout() const { return oldTimeout_; }

private:
    uint32_t oldTimeout_ = 200;
    GenTLProducerAdapter* adapter_;
    GenTL::DEV_HANDLE hDev_;
    LogMsgWriter* logWriter_;
};

} // namespace zk
