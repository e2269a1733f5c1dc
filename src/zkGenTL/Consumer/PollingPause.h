// Stops an adapter's feature polling for a long device operation (a
// firmware or flash update) at 200 ms, and brings it back as it was, thread
// and interval, on every way out.
#pragma once

#include "zkGenTL/Consumer/GenICamAdapter.h"

#include <cstdint>

namespace zk {

class PollingPause {
public:
    explicit PollingPause(GenICamAdapter* adapter)
        : adapter_(adapter) {
        if (!adapter_)
            return;
        interval_ = adapter_->GetPollingInterval();
        wasRunning_ = adapter_->IsPollingThreadRunning();
        adapter_->EnablePollingThread(false);
        adapter_->SetPollingInterval(200);
    }
    ~PollingPause() {
        if (!adapter_)
            return;
        try {
            adapter_->EnablePollingThread(wasRunning_);
            adapter_->SetPollingInterval(interval_);
        } catch (...) {
            // Nothing may leave a destructor; the adapter logs its own failures.
        }
    }
    PollingPause(const PollingPause&) = delete;
    PollingPause& operator=(const PollingPause&) = delete;

private:
    GenICamAdapter* adapter_;
    uint32_t interval_ = 0;
    bool wasRunning_ = false;
};

} // namespace zk
