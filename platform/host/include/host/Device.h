// A device as the driver publishes it, and a device the host has opened.
#pragma once

#include "host/Export.h"
#include "host/Methods.h"
#include "host/Paths.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zkhost {

// The identity of a device, read from its device list. Texts the list lacks
// stay empty.
struct ZKHOST_API DeviceInfo {
    size_t number = 0;            // its place among the devices, from 0
    Handle list = kInvalidHandle; // the device list (what DriverInit takes)
    std::string key;              // the list's name: the driver's device key
    std::string serial;           // "Serial", position 4
    std::string product;          // "Product", position 2
    std::string family;           // "Family"
    std::string manufacturer;     // "Manufacturer", position 21
    std::string state;            // "State", position 5, as text ("Present", ...)
    int32_t deviceId = 0;         // "DeviceID", position 6
};

// "device 0 (SERIAL)", the way messages name a device (its key when it has
// no serial number).
ZKHOST_API std::string DeviceLabel(const DeviceInfo& device);

// Positions of the identity properties in a device list.
constexpr uint16_t kDevicePositionProduct = 2;
constexpr uint16_t kDevicePositionSerial = 4;
constexpr uint16_t kDevicePositionState = 5;
constexpr uint16_t kDevicePositionDeviceId = 6;
constexpr uint16_t kDevicePositionManufacturer = 21;

// Whether `list` is a device list: a list with "Serial" at position 4 and
// "DeviceID" at position 6.
ZKHOST_API bool IsDeviceList(Handle list);

// Reads the identity of the device list `list`.
ZKHOST_API DeviceInfo ReadDeviceInfo(Handle list, size_t number);

class Session;

// An open device: from a successful DriverInit to DriverClose (Close() or
// the destructor, or the Host's destructor when that comes first). Names and
// paths are looked for in the driver's tree of the device first (the list
// that holds "DriverData"), then in the device list.
class ZKHOST_API Device {
public:
    Device(std::shared_ptr<Session> session, const DeviceInfo& info, Handle driverHandle);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const DeviceInfo& Info() const { return info_; }
    // The handle DriverInit returned: the driver's "DriverData" list.
    Handle DriverHandle() const { return driverHandle_; }
    // The list that holds "DriverData": the top of the driver's tree.
    Handle TreeRoot() const { return treeRoot_; }
    bool IsOpen() const;

    // The component a name or path names, or kInvalidHandle.
    Handle Find(const std::string& nameOrPath) const;
    // The same; throws Error naming the device when there is none.
    Handle Resolve(const std::string& nameOrPath) const;

    // A property's values as text / written from text (see Properties.h).
    std::string Get(const std::string& nameOrPath) const;
    void Set(const std::string& nameOrPath, const std::string& value);
    // Calls the method "Name@sig" (or a path to it).
    MethodResult Call(const std::string& nameOrPath, const std::vector<MethodArg>& args = {});

    // DriverClose; throws Error when the driver reports a failure. Later
    // calls do nothing.
    void Close();

private:
    friend class Host;
    void CheckOpen() const;
    void CloseLocked(); // with the session's lock held

    std::shared_ptr<Session> session_;
    DeviceInfo info_;
    Handle driverHandle_;
    Handle treeRoot_;
    bool open_ = true;
};

} // namespace zkhost
