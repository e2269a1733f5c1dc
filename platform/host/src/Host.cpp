/*
 * Drives the one driver instance of the process: it loads the library, hands it a list in the
 * property store, and reads the devices the driver enters there. Enumerate makes the driver fill
 * the list, Devices and SelectDevice read it, and Open turns an entry into a Device. Host and
 * devices share a session whose mutex guards opening, closing and enumeration. Shutdown goes in a
 * fixed order: devices, enumerator, list, then the host's share of the session.
 */
#include "host/Host.h"

#include "host/Error.h"

#include "Session.h"
#include "StoreErrors.h"

#include <atomic>
#include <dlfcn.h>
#include <filesystem>

namespace zkhost {
namespace prop = zk::prop;

namespace {

constexpr const char* kDriverFileName = "libzkGenTLConsumer.so";

// The driver keeps one enumerator and one custom feature list per process,
// so a second host would take them over from the first.
std::atomic<bool> g_hostAlive{false};

// Does nothing; its address lets dladdr find the binary this code was linked into.
void Anchor() {}

// Nine digits at most, so that std::stoul cannot overflow: "999999999" is a number, while a longer
// row of digits can only match as a serial number or key.
bool IsNumber(const std::string& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

void DeleteTopList(Handle list) {
    try {
        zkPropLib_DeleteList(prop::ListId(list), prop::kDriver);
    } catch (const prop::Error&) {
        // Already gone; nothing is left to clean up.
    }
}

} // namespace

Host::Host(const HostOptions& options) {
    // The exchange tests and sets the flag in one step, so two threads cannot both pass. It stands
    // before the try block, so a refused second host does not clear the first one's flag.
    if (g_hostAlive.exchange(true))
        throw Error("a host already exists in this process; only one may drive the driver at a time");
    try {
        session_ =
            std::make_shared<Session>(options.driverPath.empty() ? DefaultDriverPath() : options.driverPath);
        try {
            topList_ = prop::CreateList(prop::kRoot, options.listName);
        } catch (const prop::Error& e) {
            ThrowStoreError("cannot create the host's list '" + options.listName + "'", e);
        }
        DriverParamValue value{kParamTypeHandle, 0, topList_};
        const int32_t status = session_->library.SetParam(0, kParamCustomFeatureList, &value, sizeof value);
        if (status != 0) {
            const auto [code, text] = LastStoreError();
            throw Error(StoreMessage("the driver refused the host's list (DriverSetParam parameter 2)",
                                     status, code == status ? text : std::string()),
                        status);
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so the finished steps are
        // undone here. The flag is cleared last, after the list and the session are gone.
        if (topList_ != kInvalidHandle)
            DeleteTopList(topList_);
        session_.reset();
        g_hostAlive = false;
        throw;
    }
}

Host::~Host() {
    {
        // The inner block releases the lock before session_ is reset, because the mutex lives in
        // the session and may be destroyed with it.
        std::lock_guard<std::mutex> lock(session_->mutex);
        // Copy: closing a device takes it out of the set.
        const std::set<Device*> open = session_->open;
        for (Device* device : open) {
            try {
                device->CloseLocked();
            } catch (...) {
                // The driver reported a failure; the device is closed for us anyway.
            }
        }
        session_->library.EnumClose();
        // Devices the caller still owns keep the session alive; this flag stops them from calling
        // the driver later.
        session_->closed = true;
    }
    DeleteTopList(topList_);
    session_.reset();
    g_hostAlive = false;
}

// Looks for the driver beside this binary: code loaded from "/opt/app/libx.so" gives the driver's
// file name in "/opt/app". Without a folder the bare name is returned, which dlopen looks up in
// the loader's search path.
std::string Host::DefaultDriverPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0 || !info.dli_fname)
        return kDriverFileName;
    const std::filesystem::path folder = std::filesystem::path(info.dli_fname).parent_path();
    return folder.empty() ? std::string(kDriverFileName) : (folder / kDriverFileName).string();
}

const std::string& Host::DriverPath() const {
    return session_->library.Path();
}

uint32_t Host::Enumerate() {
    std::lock_guard<std::mutex> lock(session_->mutex);
    // DriverEnum reports a failure only by returning 0 and leaving its
    // message as the store's last error, so that error is cleared first.
    ClearLastStoreError();
    const uint32_t count = session_->library.Enum(topList_);
    if (count == 0) {
        // A count of 0 with no stored error means that no device was found, which is a valid
        // result.
        const auto [code, text] = LastStoreError();
        if (code != 0)
            throw Error(StoreMessage("the driver's device enumeration failed", code, text), code);
    }
    return count;
}

std::vector<DeviceInfo> Host::Devices() const {
    std::vector<DeviceInfo> devices;
    try {
        // A device's number is its index in the result, not its position in the list. With
        // children device, other, device the numbers are 0 and 1.
        for (const Handle child : prop::Children(topList_))
            if (IsDeviceList(child))
                devices.push_back(ReadDeviceInfo(child, devices.size()));
    } catch (const prop::Error& e) {
        ThrowStoreError("cannot read the device lists", e);
    }
    return devices;
}

DeviceInfo Host::SelectDevice(const std::string& numberOrSerial) const {
    const std::vector<DeviceInfo> devices = Devices();
    if (devices.empty())
        throw Error("no devices found");
    if (IsNumber(numberOrSerial)) {
        // An index wins over a serial number. With three devices "2" picks the last one, while "7"
        // is out of range and goes on to be compared with serial numbers and keys.
        const unsigned long number = std::stoul(numberOrSerial);
        if (number < devices.size())
            return devices[number];
    }
    std::vector<DeviceInfo> matches;
    for (const DeviceInfo& device : devices)
        if (device.serial == numberOrSerial || device.key == numberOrSerial)
            matches.push_back(device);
    if (matches.size() == 1)
        return matches.front();
    // Serial numbers need not be unique, so the message lists the index of each match, for example
    // "numbers 0, 2".
    if (matches.size() > 1) {
        std::string numbers;
        for (const DeviceInfo& device : matches)
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(device.number);
        throw Error("the serial number '" + numberOrSerial + "' names " + std::to_string(matches.size()) +
                    " devices (numbers " + numbers + "); choose one by its number");
    }
    if (IsNumber(numberOrSerial))
        throw Error("there is no device " + numberOrSerial + ": " + std::to_string(devices.size()) +
                    " device" + (devices.size() == 1 ? " was" : "s were") + " found, numbered from 0");
    throw Error("no device has the serial number '" + numberOrSerial + "'");
}

std::unique_ptr<Device> Host::Open(const DeviceInfo& device) {
    std::lock_guard<std::mutex> lock(session_->mutex);
    // The list handle identifies the device here. The lock is held from this check until the
    // insertion, so two threads cannot open the same device at once.
    for (const Device* open : session_->open)
        if (open->Info().list == device.list)
            throw Error(DeviceLabel(device) + " is already open");
    ClearLastStoreError();
    Handle driverHandle = kInvalidHandle;
    const int32_t status = session_->library.Init(device.list, &driverHandle);
    if (status != 0) {
        const auto [code, text] = LastStoreError();
        throw Error(
            StoreMessage("cannot open " + DeviceLabel(device), status, code == status ? text : std::string()),
            status);
    }
    try {
        auto opened = std::make_unique<Device>(session_, device, driverHandle);
        // The set holds plain pointers and owns nothing: the caller owns the device, which takes
        // itself out of the set when it closes.
        session_->open.insert(opened.get());
        return opened;
    } catch (...) {
        // The driver object exists; without a usable tree it is closed again.
        session_->library.Close(driverHandle);
        throw;
    }
}

bool Host::IsInUse(const DeviceInfo& device) const {
    std::lock_guard<std::mutex> lock(session_->mutex);
    // The same record type serves both ways: the device's list goes in as the value, and a value
    // other than 0 comes back for a device in use.
    DriverParamValue in{kParamTypeHandle, 0, device.list};
    DriverParamValue out{};
    const int32_t status = session_->library.GetParam(0, kParamDeviceInUse, &in, sizeof in, &out, sizeof out);
    if (status != 0)
        throw Error("the driver cannot tell whether " + DeviceLabel(device) + " is in use (code " +
                        std::to_string(status) + ")",
                    status);
    return out.value != 0;
}

} // namespace zkhost
