/*
 * Presents one simulated interface as a module whose features live in registers, and keeps the
 * list of cameras that discovery last found on it. UpdateDeviceList takes a snapshot into listed_
 * and WriteList copies that into the selector-indexed registers; Listed searches the same
 * snapshot, not the live cameras. The access status is the exception: BeforeRead fetches it from
 * the camera at the read.
 */
#include "Modules.h"

#include "ModuleTables.h"
#include "Producer.h"
#include "Text.h"
#include "Variant.h"

namespace zksim {
namespace {

DescriptionHeader InterfaceHeader(const SimInterface& hw) {
    DescriptionHeader h;
    h.modelName = std::string(kVariant.id) + "_Interface_" + hw.tlType;
    h.vendorName = kVariant.vendor;
    h.toolTip = std::string(kVariant.model) + " interface module (" + hw.tlType + ")";
    h.standardNameSpace = hw.tlType == "GEV" ? "GEV" : "None";
    h.portName = "InterfacePort";
    return h;
}

} // namespace

// The initialisers of space_ read *hw_, as the parameter is already moved from; hw_ must therefore
// be declared before space_.
InterfaceModule::InterfaceModule(std::shared_ptr<SimInterface> hw, std::weak_ptr<SystemModule> parentSystem)
    : Module(Type::Interface)
    , parent(std::move(parentSystem))
    , hw_(std::move(hw))
    , space_(InterfaceHeader(*hw_), std::string(kVariant.id) + "_Interface_" + hw_->tlType,
             kModuleDescriptionAddress) {
    // The lock must be recursive: WriteList, called at the end, takes it again.
    std::lock_guard<std::recursive_mutex> lock(space_.mutex());
    const bool gev = hw_->tlType == "GEV";
    BuildInterfaceTable(space_.table(), gev, kVariant.maker);
    space_.SetBehaviour(this);
    space_.Build(kModuleFeatureBase);
    space_.SetString("InterfaceID", hw_->id);
    space_.SetString("InterfaceDisplayName", hw_->displayName);
    space_.SetString("InterfaceTLType", hw_->tlType);
    if (gev) {
        space_.SetInt("GevInterfaceMACAddress", int64_t(hw_->mac));
        space_.SetInt("GevInterfaceSubnetIPAddress", hw_->ip);
        space_.SetInt("GevInterfaceSubnetMask", hw_->subnet);
    }
    // listed_ is still empty, so this blanks every element until the first UpdateDeviceList.
    WriteList();
}

PortIdentity InterfaceModule::Identity() {
    return {hw_->id,       kVariant.vendor,  kVariant.model, hw_->tlType,
            "TLInterface", kVariant.version, "InterfacePort"};
}

std::shared_ptr<VirtualCamera> InterfaceModule::Listed(const std::string& deviceId) const {
    for (const auto& c : listed_) {
        if (c->identity().DeviceId() == deviceId)
            return c;
    }
    return nullptr;
}

// Discovery finds the cameras that are plugged in and answer; a camera that
// is gone for a reset is missed, as discovery would miss it.
bool InterfaceModule::UpdateDeviceList() {
    std::vector<std::shared_ptr<VirtualCamera>> now;
    // The object found under the id must be this very one; an interface replaced by another with
    // the same id counts as gone, and its list becomes empty.
    const bool interfacePresent = Producer::Instance().world.FindInterface(hw_->id) == hw_;
    if (interfacePresent) {
        for (const auto& c : hw_->cameras) {
            if (c->IsReachable())
                now.push_back(c);
        }
    }
    // Compares pointers in order, so a new order is a change too. The registers are rewritten
    // either way.
    const bool changed = now != listed_;
    listed_ = std::move(now);
    WriteList();
    return changed;
}

void InterfaceModule::WriteList() {
    std::lock_guard<std::recursive_mutex> lock(space_.mutex());
    // Cameras beyond the limit stay in listed_, where Listed finds them, but get no registers.
    const size_t n = std::min<size_t>(listed_.size(), kMaxListedDevices);
    // The highest index, not the count: 3 cameras give 2, while one camera and none both give 0.
    space_.SetInt("DeviceSelectorMax", n > 0 ? int64_t(n) - 1 : 0);
    const FeatureTable& t = space_.table();
    RegisterMap& m = space_.memory();
    // Runs over all elements, so that cameras that left are blanked: going from 3 to 1 clears
    // elements 1 and 2.
    for (uint32_t e = 0; e < kMaxListedDevices; ++e) {
        CameraIdentity id;
        if (e < n)
            id = listed_[e]->identity();
        auto text = [&](const char* row, const std::string& value) {
            const FeatureDef& d = t.Get(row);
            m.WriteString(t.ElementAddress(d, e), d.length, e < n ? value : std::string());
        };
        text("DeviceID", id.DeviceId());
        text("DeviceVendorName", id.vendor);
        text("DeviceModelName", id.modelName);
        text("DeviceSerialNumber", id.serial);
        if (t.Find("GevDeviceIPAddress")) {
            space_.SetInt("GevDeviceIPAddress", e < n ? id.ip : 0, e);
            space_.SetInt("GevDeviceSubnetMask", e < n ? id.subnet : 0, e);
            space_.SetInt("GevDeviceMACAddress", e < n ? int64_t(id.mac) : 0, e);
        }
    }
}

void InterfaceModule::BeforeRead(RegisterSpace& r, const FeatureDef& row, uint32_t element) {
    if (row.id == "DeviceAccessStatus") {
        // An element past the end of the list reads as 0.
        const int64_t status = element < listed_.size() ? listed_[element]->AccessStatus() : 0;
        r.SetInt(row, status, element);
    }
}

void InterfaceModule::AfterWrite(RegisterSpace&, const FeatureDef& row, uint32_t) {
    if (row.id == "DeviceUpdateList") {
        // UpdateDeviceList does not take the producer's lock itself, so it is taken here.
        std::lock_guard<std::recursive_mutex> lock(Producer::Instance().mutex());
        UpdateDeviceList();
    }
}

} // namespace zksim
