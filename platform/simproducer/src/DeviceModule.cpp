/*
 * Answers GenTL device information queries and implements the two modules of an opened camera.
 * DeviceModule describes the producer's side: its constructor builds a register space and fills it
 * from the camera's identity, and BeforeRead refreshes the values that can change later.
 * RemoteDeviceModule stands for the camera itself and wraps register writes in checks, logging and
 * notifications. Both share the camera object, and the remote module also asks its DeviceModule
 * about access rights and loss. Errors leave through Fail as exceptions with a GenTL code.
 */
#include "Modules.h"

#include "ModuleTables.h"
#include "Producer.h"
#include "Text.h"
#include "Variant.h"

#include <algorithm>

namespace zksim {
namespace {

// Only the tool tip uses the variant's model text; the model name is built from the variant's id
// and the transport type. The port name is the same one that DeviceModule::Identity() gives.
DescriptionHeader DeviceHeader(const CameraIdentity& id) {
    DescriptionHeader h;
    h.modelName = std::string(kVariant.id) + "_Device_" + id.tlType;
    h.vendorName = kVariant.vendor;
    h.toolTip = std::string(kVariant.model) + " device module (" + id.tlType + ")";
    h.standardNameSpace = id.IsGigE() ? "GEV" : "None";
    h.portName = "DevicePort";
    return h;
}

// Being noreturn, it can end a function that returns a value without a return statement after it.
[[noreturn]] void NotAvailable(GenTL::DEVICE_INFO_CMD cmd) {
    Fail(GenTL::GC_ERR_NOT_IMPLEMENTED, "DEVICE_INFO_CMD " + std::to_string(cmd) + " is not available");
}

// The maker's custom device items.
InfoValue MakerDeviceInfo(VirtualCamera& camera, const SimInterface& hw, GenTL::DEVICE_INFO_CMD cmd) {
    const CameraIdentity id = camera.identity();
    const CameraParams p = camera.params();
    // These items apply to every transport type, so they are answered before the GigE Vision test
    // below.
    switch (cmd) {
    case GenTL::DEVICE_INFO_MANUFACTURER_SPECIFIC_INFO:
        return InfoValue::String(id.manufacturerInfo);
    case GenTL::DEVICE_INFO_LOGMSGWRITER_NAME:
        return InfoValue::String("zkGenTLConsumer");
    case GenTL::DEVICE_INFO_ADAPTERNAME:
        return InfoValue::String(hw.adapterName);
    case GenTL::DEVICE_INFO_FIRMWARE_BOOT_PROGRAMMER_OUTDATED:
        return InfoValue::Bool8(p.bootProgrammerOutdated);
    case GenTL::DEVICE_INFO_FIRMWARE_VERSION_LATEST:
        // Without a separate latest version the installed one is reported, so the two compare as
        // equal.
        return InfoValue::String(id.latestFirmware.empty() ? id.firmwareVersion : id.latestFirmware);
    case GenTL::DEVICE_INFO_INTERFACE_COUNT:
        return InfoValue::UInt32(1);
    default:
        break;
    }
    // The range test relies on the numeric order of the enumerators, so a new item placed between
    // the two ends counts as a network item. On other transports such an item gives NOT_AVAILABLE,
    // even if the switch below has no case for it; on GigE Vision that would be NOT_IMPLEMENTED.
    const bool network = cmd == GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT ||
                         (cmd >= GenTL::DEVICE_INFO_SUPPORTS_USER_DEFINED_NAME &&
                          cmd <= GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_KEY) ||
                         cmd == GenTL::DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE_MODE;
    if (network && !id.IsGigE())
        Fail(GenTL::GC_ERR_NOT_AVAILABLE, "a network item of a device that is not GigE Vision");
    switch (cmd) {
    case GenTL::DEVICE_INFO_GVCP_MESSAGE_TIMEOUT:
        return InfoValue::UInt32(p.gvcpTimeoutMs);
    case GenTL::DEVICE_INFO_SUPPORTS_USER_DEFINED_NAME:
        return InfoValue::Bool8(true);
    // The identity holds one address, so the persistent and the current item give the same text.
    // The same goes for netmask and gateway.
    case GenTL::DEVICE_INFO_PERSISTENT_IP_STRING:
    case GenTL::DEVICE_INFO_IP_STRING:
        return InfoValue::String(DottedIp(id.ip));
    case GenTL::DEVICE_INFO_PERSISTENT_NETMASK_STRING:
    case GenTL::DEVICE_INFO_CURRENT_NETMASK_STRING:
        return InfoValue::String(DottedIp(id.subnet));
    case GenTL::DEVICE_INFO_PERSISTENT_DEFAULT_GATEWAY_STRING:
    case GenTL::DEVICE_INFO_CURRENT_DEFAULT_GATEWAY_STRING:
        return InfoValue::String(DottedIp(id.gateway));
    case GenTL::DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE:
        return InfoValue::Bool8(p.autoNegotiate);
    case GenTL::DEVICE_INFO_MAC_STRING:
        return InfoValue::String(MacText(id.mac));
    case GenTL::DEVICE_INFO_MAC:
        return InfoValue::UInt64(id.mac);
    case GenTL::DEVICE_INFO_IP:
        return InfoValue::UInt32(id.ip);
    case GenTL::DEVICE_INFO_SUBNET:
        return InfoValue::UInt32(id.subnet);
    case GenTL::DEVICE_INFO_GATEWAY:
        return InfoValue::UInt32(id.gateway);
    // Fixed answers: all three address modes are supported, with LLA and DHCP reported as switched
    // on and the persistent address as off.
    case GenTL::DEVICE_INFO_SUPPORTS_IP_LLA:
    case GenTL::DEVICE_INFO_SUPPORTS_IP_DHCP:
    case GenTL::DEVICE_INFO_SUPPORTS_IP_PERSISTENT:
    case GenTL::DEVICE_INFO_CURRENT_IP_LLA:
    case GenTL::DEVICE_INFO_CURRENT_IP_DHCP:
        return InfoValue::Bool8(true);
    case GenTL::DEVICE_INFO_CURRENT_IP_PERSISTENT:
        return InfoValue::Bool8(false);
    case GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_SUPPORTED:
        return InfoValue::Bool8(p.switchoverSupported);
    case GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_ENABLE:
        return InfoValue::Bool8(p.switchoverEnable);
    case GenTL::DEVICE_INFO_PRIMARY_APP_SWITCHOVER_KEY:
        return InfoValue::UInt32(p.switchoverKey);
    case GenTL::DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE_MODE:
        return InfoValue::UInt32(p.autoNegotiateMode);
    default:
        NotAvailable(cmd); // includes the set-only items
    }
}

} // namespace

// Handles the standard items first and passes custom ones on only when the variant has maker
// items. Everything else ends in NOT_IMPLEMENTED. The last parameter is not used, so a query needs
// no opened device.
InfoValue DeviceInfo(VirtualCamera& camera, const SimInterface& hw, GenTL::DEVICE_INFO_CMD cmd,
                     const DeviceModule*) {
    const CameraIdentity id = camera.identity();
    switch (cmd) {
    case GenTL::DEVICE_INFO_ID:
        return InfoValue::String(id.DeviceId());
    case GenTL::DEVICE_INFO_VENDOR:
        return InfoValue::String(id.vendor);
    case GenTL::DEVICE_INFO_MODEL:
        return InfoValue::String(id.modelName);
    case GenTL::DEVICE_INFO_TLTYPE:
        return InfoValue::String(hw.tlType);
    case GenTL::DEVICE_INFO_DISPLAYNAME:
        return InfoValue::String(id.vendor + " " + id.modelName + " (" + id.serial + ")");
    case GenTL::DEVICE_INFO_ACCESS_STATUS:
        return InfoValue::Int32(camera.AccessStatus());
    case GenTL::DEVICE_INFO_USER_DEFINED_NAME:
    case GenTL::DEVICE_INFO_SERIAL_NUMBER:
    case GenTL::DEVICE_INFO_VERSION:
    case GenTL::DEVICE_INFO_TIMESTAMP_FREQUENCY:
        // Below 1.4 these four items fail just like unknown ones, so a consumer sees the item set
        // of the older version.
        if (!AtLeast(1, 4))
            NotAvailable(cmd);
        if (cmd == GenTL::DEVICE_INFO_USER_DEFINED_NAME)
            return InfoValue::String(id.userName);
        if (cmd == GenTL::DEVICE_INFO_SERIAL_NUMBER)
            return InfoValue::String(id.serial);
        if (cmd == GenTL::DEVICE_INFO_VERSION)
            return InfoValue::String(id.version);
        return InfoValue::UInt64(id.timestampFrequency);
    default:
        break;
    }
    if (kVariant.maker && cmd >= GenTL::DEVICE_INFO_CUSTOM_ID)
        return MakerDeviceInfo(camera, hw, cmd);
    NotAvailable(cmd);
}

// The camera parameter has been moved from by the time space_ is built, so its arguments read
// camera_. Members are initialized in the order of their declaration, which means that camera_
// must be declared before space_.
DeviceModule::DeviceModule(std::shared_ptr<VirtualCamera> camera,
                           std::shared_ptr<InterfaceModule> parentInterface,
                           GenTL::DEVICE_ACCESS_FLAGS access)
    : Module(Type::Device)
    , parent(parentInterface)
    , camera_(std::move(camera))
    , access_(access)
    , space_(DeviceHeader(camera_->identity()),
             std::string(kVariant.id) + "_Device_" + camera_->identity().tlType, kModuleDescriptionAddress) {
    const CameraIdentity id = camera_->identity();
    // Held until the constructor ends. The mutex is recursive, so a call below that takes it again
    // on this thread does not deadlock.
    std::lock_guard<std::recursive_mutex> lock(space_.mutex());
    // The rows come first, then the build, and only after that are values stored. The GigE flag
    // decides here about the table and again below about the Gev values, and the two must agree.
    BuildDeviceModuleTable(space_.table(), id.IsGigE());
    space_.SetBehaviour(this);
    space_.Build(kModuleFeatureBase);
    space_.SetString("DeviceID", id.DeviceId());
    space_.SetString("DeviceVendorName", id.vendor);
    space_.SetString("DeviceModelName", id.modelName);
    space_.SetString("DeviceType", id.tlType);
    space_.SetString("DeviceSerialNumber", id.serial);
    space_.SetInt("DeviceTimestampFrequency", int64_t(id.timestampFrequency));
    if (id.IsGigE()) {
        space_.SetInt("GevDeviceIPAddress", id.ip);
        space_.SetInt("GevDeviceMACAddress", int64_t(id.mac));
    }
    const uint32_t n = StreamCount();
    // The register holds the highest index, not the count: 4 streams give 3. The test for 0 keeps
    // the unsigned subtraction from wrapping to 4294967295.
    space_.SetInt("StreamSelectorMax", n > 0 ? n - 1 : 0);
    // Each stream has its own 64-byte element of StreamID, addressed by index. The second bound
    // keeps the loop within kMaxStreams if the camera has more.
    for (uint32_t i = 0; i < n && i < kMaxStreams; ++i)
        space_.memory().WriteString(space_.table().ElementAddress(space_.table().Get("StreamID"), i), 64,
                                    StreamId(i));
}

// Combines the camera's id and transport type with the vendor, model and version of the variant,
// whereas the remote module reports the camera's own.
PortIdentity DeviceModule::Identity() {
    const CameraIdentity id = camera_->identity();
    return {id.DeviceId(), kVariant.vendor,  kVariant.model, id.tlType,
            "TLDevice",    kVariant.version, "DevicePort"};
}

void DeviceModule::CheckUsable() {
    if (lost)
        Fail(GenTL::GC_ERR_INVALID_HANDLE, "the device was lost; it can only be closed");
}

// Access status and user name can change after the constructor has run, so they are fetched from
// the camera on each read. The other identity values are stored once.
void DeviceModule::BeforeRead(RegisterSpace& r, const FeatureDef& row, uint32_t) {
    if (row.id == "DeviceAccessStatus")
        r.SetInt(row, camera_->AccessStatus(), 0);
    else if (row.id == "DeviceUserID")
        r.SetString("DeviceUserID", camera_->identity().userName);
}

uint32_t DeviceModule::StreamCount() const {
    return camera_->StreamCount();
}

// The constructor stores the same text in the StreamID registers, so both ways of asking agree.
// Index 0 gives "Stream0".
std::string DeviceModule::StreamId(uint32_t index) const {
    return "Stream" + std::to_string(index);
}

// The camera is shared, but the device comes as a plain reference that does not keep it alive. It
// has to exist as long as this module is used.
RemoteDeviceModule::RemoteDeviceModule(std::shared_ptr<VirtualCamera> camera, DeviceModule& device)
    : Module(Type::RemoteDevice)
    , camera_(std::move(camera))
    , device_(device) {}

PortIdentity RemoteDeviceModule::Identity() {
    const CameraIdentity id = camera_->identity();
    return {id.DeviceId(), id.vendor, id.modelName, id.tlType, "Device", id.version, "Device"};
}

bool RemoteDeviceModule::Writable() {
    return device_.access() != GenTL::DEVICE_ACCESS_READONLY;
}

// Loss is tested first, so a lost device reports INVALID_HANDLE even when the camera is
// unreachable as well.
void RemoteDeviceModule::CheckUsable() {
    device_.CheckUsable();
    if (!camera_->IsReachable())
        Fail(GenTL::GC_ERR_IO, "the device does not answer");
}

void RemoteDeviceModule::Write(uint64_t address, const void* buffer, size_t size) {
    try {
        // One lock spans the check, the write and the follow-up, so no other holder of this mutex
        // can change the registers in between. It ends with the try block, and both LogWrite calls
        // run without it.
        std::lock_guard<std::recursive_mutex> lock(camera_->registers().mutex());
        camera_->CheckSetupWrite(address, size);
        Port::Write(address, buffer, size);
        camera_->AfterSetupWrite(address, size);
    } catch (const Error& e) {
        // A refused write is logged with its error code and then passed on unchanged. The
        // notifications below are not delivered in that case.
        camera_->LogWrite(address, buffer, size, e.code());
        throw;
    }
    camera_->LogWrite(address, buffer, size, GenTL::GC_ERR_SUCCESS);
    camera_->DeliverPendingNotifications(); // a DeviceReset drops the connection
}

std::vector<UrlInfo> RemoteDeviceModule::Urls() {
    // Refreshed on every call, before the base class puts the list together, so that changes in
    // the camera's extra URLs show up.
    extraUrls = camera_->ExtraUrls();
    return Port::Urls();
}

} // namespace zksim
