// The device enumerator: the driver's single entry into device discovery.
//
// The driver creates one on the host's first DriverEnum and deletes it on
// DriverEnumClose. It keeps the device objects it found, keyed by the device
// key that also names each device's list, and publishes the library-wide
// "Callbacks" list that holds the callback methods of devices and modules.
//
// Thread safety: used from the threads on which the host calls the driver's
// exports and the store's methods, one call at a time.
#pragma once

#include "discovery/DeviceBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zk {

class LogMsgWriter;

class DeviceEnumerator {
public:
    using DeviceTable = std::map<std::string, std::unique_ptr<DeviceBase>>;

    virtual ~DeviceEnumerator();
    DeviceEnumerator(const DeviceEnumerator&) = delete;
    DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;

    // Brings the device table up to date; the number of devices found.
    virtual uint32_t Enumerate() = 0;
    // Publishes the library-wide lists below the root the host handed over
    // (LibWideRoot.h): 0, or -2133 (logged at information level to `log`)
    // when no root is configured. Throws the zk::Ezk of a failing store call.
    virtual int32_t RegisterLibWideFeatures(LogMsgWriter* log);

    // The device object of that key, or null.
    DeviceBase* FindDevice(const std::string& key) const;
    const DeviceTable& GetDevices() const { return devices_; }
    uint32_t GetDriverValue() const { return driverValue_; }
    LogMsgWriter* GetLogWriter() const { return logWriter_; }
    // The "Callbacks" list, ~0 until RegisterLibWideFeatures made it.
    uint32_t GetCallbacksListHandle() const { return callbacksList_; }

protected:
    // `logWriter` null: the library's writer.
    DeviceEnumerator(uint32_t driverValue, LogMsgWriter* logWriter);

    // Deletes every device object (their lists go with them).
    void DeleteDevices();

    DeviceTable devices_;

private:
    uint32_t driverValue_;
    LogMsgWriter* logWriter_;
    uint32_t callbacksList_ = 0xFFFFFFFFu;
};

} // namespace zk
