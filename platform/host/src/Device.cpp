/*
 * Gives access to one opened device: it reads the identity values that tell devices apart, and
 * finds, reads, writes and calls the components of its tree. A name given to Get, Set or Call
 * passes through Resolve and Find, which search the driver's tree first and the device's own list
 * second. The session, shared with the host, supplies the driver library, the mutex and the set of
 * open devices. Closing runs under that mutex and reaches the driver at most once, whether the
 * caller, the destructor or the host starts it.
 */
#include "host/Device.h"

#include "host/Error.h"
#include "host/Properties.h"

#include "Session.h"
#include "StoreErrors.h"

namespace zkhost {
namespace prop = zk::prop;

namespace {

constexpr int32_t kSearchProperties = 6;

// The identity property `name`: at its fixed position when it is there,
// otherwise wherever the list holds it.
Handle IdentityProperty(Handle list, uint16_t position, const char* name) {
    // A component's handle is its list's id with the position ORed in, so this needs no search.
    // The name is still compared, because another component may sit at that position.
    const Handle atPosition = prop::ListId(list) | position;
    if (prop::Exists(atPosition) && prop::Name(atPosition) == name)
        return atPosition;
    return prop::Find(list, name, 1, kSearchProperties);
}

// A property's value as text, or empty when the list lacks it or it cannot
// be read: one odd device must not hide the others.
std::string IdentityText(Handle list, uint16_t position, const char* name) {
    try {
        // Position 0xFFFF stands for "no fixed position": the property is then looked up by name
        // alone, as for "Family".
        const Handle h = position == 0xFFFF ? prop::Find(list, name, 1, kSearchProperties)
                                            : IdentityProperty(list, position, name);
        return h == prop::kInvalid ? std::string() : prop::ReadText(h, 0, nullptr, prop::kApplication);
    } catch (const prop::Error&) {
        return std::string();
    }
}

bool NamedAt(Handle list, uint16_t position, const char* name) {
    const Handle h = prop::ListId(list) | position;
    return prop::Exists(h) && prop::Name(h) == name;
}

// The list that holds the driver handle; the handle itself when the driver
// put "DriverData" straight into the store's root.
Handle TreeRootOf(Handle driverHandle) {
    try {
        if (!prop::Exists(driverHandle) || !prop::IsList(driverHandle))
            throw Error("the driver returned a handle that names no list");
        // A driver list inside a tree yields its owner. For one directly below the root, the owner
        // would be the whole store, so the handle itself serves as the tree.
        const Handle owner = prop::Owner(driverHandle);
        return owner == prop::kRoot ? driverHandle : owner;
    } catch (const prop::Error& e) {
        ThrowStoreError("cannot read the driver's tree", e);
    }
}

} // namespace

std::string DeviceLabel(const DeviceInfo& device) {
    return "device " + std::to_string(device.number) + " (" +
           (device.serial.empty() ? device.key : device.serial) + ")";
}

bool IsDeviceList(Handle list) {
    try {
        return prop::IsList(list) && NamedAt(list, kDevicePositionSerial, "Serial") &&
               NamedAt(list, kDevicePositionDeviceId, "DeviceID");
    } catch (const prop::Error&) {
        return false;
    }
}

DeviceInfo ReadDeviceInfo(Handle list, size_t number) {
    DeviceInfo info;
    info.number = number;
    info.list = list;
    try {
        // The key must be readable, so a failure here throws; the fields after it fall back to an
        // empty text or -1.
        info.key = prop::Name(list);
    } catch (const prop::Error& e) {
        ThrowStoreError("cannot read a device list", e);
    }
    info.serial = IdentityText(list, kDevicePositionSerial, "Serial");
    info.product = IdentityText(list, kDevicePositionProduct, "Product");
    info.family = IdentityText(list, 0xFFFF, "Family");
    info.manufacturer = IdentityText(list, kDevicePositionManufacturer, "Manufacturer");
    info.state = IdentityText(list, kDevicePositionState, "State");
    try {
        info.deviceId = prop::ReadInt(IdentityProperty(list, kDevicePositionDeviceId, "DeviceID"));
    } catch (const prop::Error&) {
        info.deviceId = -1;
    }
    return info;
}

// TreeRootOf can throw, and then the destructor does not run: the driver handle is still the
// caller's to close. Entering the device in the session's open set is the caller's task too.
Device::Device(std::shared_ptr<Session> session, const DeviceInfo& info, Handle driverHandle)
    : session_(std::move(session))
    , info_(info)
    , driverHandle_(driverHandle)
    , treeRoot_(TreeRootOf(driverHandle)) {}

Device::~Device() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report it; Close() can.
    }
}

bool Device::IsOpen() const {
    std::lock_guard<std::mutex> lock(session_->mutex);
    return open_;
}

void Device::CheckOpen() const {
    if (!IsOpen())
        throw Error(DeviceLabel(info_) + " is closed");
}

// Returns the invalid handle when neither place has the name. A name present in both resolves to
// the one in the driver's tree.
Handle Device::Find(const std::string& nameOrPath) const {
    CheckOpen();
    const Handle inTree = FindComponent(treeRoot_, nameOrPath);
    return inTree != kInvalidHandle ? inTree : FindComponent(info_.list, nameOrPath);
}

Handle Device::Resolve(const std::string& nameOrPath) const {
    const Handle h = Find(nameOrPath);
    if (h == kInvalidHandle)
        throw Error(DeviceLabel(info_) + " has no feature '" + nameOrPath + "'");
    return h;
}

std::string Device::Get(const std::string& nameOrPath) const {
    return ReadValueText(Resolve(nameOrPath), nameOrPath);
}

void Device::Set(const std::string& nameOrPath, const std::string& value) {
    WriteValueText(Resolve(nameOrPath), nameOrPath, value);
}

MethodResult Device::Call(const std::string& nameOrPath, const std::vector<MethodArg>& args) {
    return CallMethod(Resolve(nameOrPath), args);
}

void Device::Close() {
    std::lock_guard<std::mutex> lock(session_->mutex);
    CloseLocked();
}

// The caller must hold the session's mutex, which is not recursive; Close() takes it, the host's
// destructor already has it.
void Device::CloseLocked() {
    if (!open_)
        return;
    // Marked closed and taken out of the set before the driver is called, so a failing close is
    // reported once and not repeated.
    open_ = false;
    session_->open.erase(this);
    // Once the host has ended the session, the driver is not called for this device any more.
    if (session_->closed)
        return;
    ClearLastStoreError();
    const int32_t status = session_->library.Close(driverHandle_);
    if (status != 0) {
        const auto [code, text] = LastStoreError();
        throw Error(StoreMessage("closing " + DeviceLabel(info_) + " failed", status,
                                 code == status ? text : std::string()),
                    status);
    }
}

} // namespace zkhost
