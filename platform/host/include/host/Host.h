// The framework host: owns the host's part of the property store, loads a
// driver library and drives it through its six exports.
//
// Life cycle (each step once, on the thread that owns the Host):
//
//   Host()       load the driver (dlopen), create the host's top list and
//                insert it into the store's root, hand it to the driver with
//                DriverSetParam parameter 2
//   Enumerate()  DriverEnum with the top list's handle; the driver publishes
//                one list per device below the top list
//   Devices()    the device lists found there, with their identity
//   Open()       DriverInit for one device; a Device until DriverClose
//   ~Host()      DriverClose for every device still open, DriverEnumClose,
//                the top list deleted, the library unloaded
//
// One Host may exist per process at a time: the driver keeps process-wide
// state (one enumerator, one custom feature list). Calls into the driver's
// exports are serialised; value access through a Device may come from any
// thread.
#pragma once

#include "host/Device.h"
#include "host/Export.h"
#include "host/Paths.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zkhost {

struct ZKHOST_API HostOptions {
    std::string driverPath;                 // empty: DefaultDriverPath()
    std::string listName = "DeviceManager"; // the name of the host's top list
};

class Session;

class ZKHOST_API Host {
public:
    explicit Host(const HostOptions& options = HostOptions());
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // "libzkGenTLConsumer.so" in the folder of the host library.
    static std::string DefaultDriverPath();

    const std::string& DriverPath() const;
    // The handle of the host's top list in the store's root.
    Handle TopList() const { return topList_; }

    // Runs DriverEnum; returns the number of devices the driver reports.
    // Throws Error with the driver's message when the enumeration fails.
    uint32_t Enumerate();

    // The device lists below the top list, in position order; device numbers
    // are indexes into this vector.
    std::vector<DeviceInfo> Devices() const;

    // The device a user names: its number in Devices() or its serial number
    // (or the name of its list). Throws Error when none or several match.
    DeviceInfo SelectDevice(const std::string& numberOrSerial) const;

    // DriverInit. Throws Error when the device is already open in this host
    // or the driver refuses (with the driver's message and code).
    std::unique_ptr<Device> Open(const DeviceInfo& device);

    // DriverGetParam parameter 4: whether a driver object uses the device.
    bool IsInUse(const DeviceInfo& device) const;

private:
    std::shared_ptr<Session> session_;
    Handle topList_ = kInvalidHandle;
};

} // namespace zkhost
