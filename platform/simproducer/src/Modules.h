// The GenTL modules a consumer opens: System (TL handle), Interface, Device
// (with the remote device behind its DevGetPort handle) and DataStream. Each
// has its own description file and registers.
//
// Life cycle: TLOpen creates the system; TLOpenInterface an interface of the
// system's current interface list; IFOpenDevice a device of the interface's
// current device list; DevOpenDataStream a stream. Closing a module closes
// the modules opened below it. A device whose camera goes away is "lost":
// its handle then answers only DevClose.
//
// All module state is guarded by the producer's lock, except the register
// spaces, which have their own.
#pragma once

#include "CameraIdentity.h"
#include "EventObject.h"
#include "Info.h"
#include "Module.h"
#include "World.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zksim {

class InterfaceModule;
class DeviceModule;
class DataStreamModule;

class SystemModule : public Module, public Port, public RegisterBehaviour {
public:
    SystemModule();

    Port* port() override { return this; }
    PortIdentity Identity() override;
    RegisterSpace& Space() override { return space_; }
    void AfterWrite(RegisterSpace&, const FeatureDef&, uint32_t) override;

    // TL_INFO items; they need no open system module (GCGetInfo).
    static InfoValue StaticInfo(GenTL::TL_INFO_CMD cmd);

    // Takes the world's current interfaces as the list; true when it changed.
    bool UpdateInterfaceList();
    const std::vector<std::shared_ptr<SimInterface>>& listed() const { return listed_; }
    std::shared_ptr<SimInterface> Listed(const std::string& id) const;

    std::map<std::string, std::shared_ptr<InterfaceModule>> open;

private:
    void WriteList();

    RegisterSpace space_;
    std::vector<std::shared_ptr<SimInterface>> listed_;
};

// Information about a listed interface (TLGetInterfaceInfo, IFGetInfo).
InfoValue InterfaceInfo(const SimInterface& hw, GenTL::INTERFACE_INFO_CMD cmd);

class InterfaceModule : public Module, public Port, public RegisterBehaviour {
public:
    InterfaceModule(std::shared_ptr<SimInterface> hw, std::weak_ptr<SystemModule> parent);

    Port* port() override { return this; }
    PortIdentity Identity() override;
    RegisterSpace& Space() override { return space_; }
    void BeforeRead(RegisterSpace&, const FeatureDef&, uint32_t) override;
    void AfterWrite(RegisterSpace&, const FeatureDef&, uint32_t) override;

    const std::shared_ptr<SimInterface>& hardware() const { return hw_; }
    std::weak_ptr<SystemModule> parent;

    // Takes the cameras plugged in (and answering) now as the device list.
    bool UpdateDeviceList();
    const std::vector<std::shared_ptr<VirtualCamera>>& listed() const { return listed_; }
    std::shared_ptr<VirtualCamera> Listed(const std::string& deviceId) const;

    std::map<void*, std::shared_ptr<DeviceModule>> open; // by handle

private:
    void WriteList();

    std::shared_ptr<SimInterface> hw_;
    RegisterSpace space_;
    std::vector<std::shared_ptr<VirtualCamera>> listed_;
};

// Information about a device (IFGetDeviceInfo, DevGetInfo). `device` is the
// opened module when there is one.
InfoValue DeviceInfo(VirtualCamera& camera, const SimInterface& hw, GenTL::DEVICE_INFO_CMD cmd,
                     const DeviceModule* device);

class RemoteDeviceModule : public Module, public Port {
public:
    RemoteDeviceModule(std::shared_ptr<VirtualCamera> camera, DeviceModule& device);

    Port* port() override { return this; }
    PortIdentity Identity() override;
    RegisterSpace& Space() override { return camera_->registers(); }
    bool Writable() override;
    void CheckUsable() override;
    void Write(uint64_t address, const void* buffer, size_t size) override;
    std::vector<UrlInfo> Urls() override;

private:
    std::shared_ptr<VirtualCamera> camera_;
    DeviceModule& device_;
};

class DeviceModule : public Module, public Port, public RegisterBehaviour {
public:
    DeviceModule(std::shared_ptr<VirtualCamera> camera, std::shared_ptr<InterfaceModule> parent,
                 GenTL::DEVICE_ACCESS_FLAGS access);

    Port* port() override { return this; }
    PortIdentity Identity() override;
    RegisterSpace& Space() override { return space_; }
    void CheckUsable() override;
    void BeforeRead(RegisterSpace&, const FeatureDef&, uint32_t) override;

    const std::shared_ptr<VirtualCamera>& camera() const { return camera_; }
    GenTL::DEVICE_ACCESS_FLAGS access() const { return access_; }
    std::weak_ptr<InterfaceModule> parent;
    std::shared_ptr<RemoteDeviceModule> remote;
    std::map<std::string, std::shared_ptr<DataStreamModule>> streams; // open streams, by ID

    std::atomic<bool> lost{false};
    bool accessHeld = true; // the camera still counts this module's access
    uint32_t StreamCount() const;
    std::string StreamId(uint32_t index) const;

private:
    std::shared_ptr<VirtualCamera> camera_;
    GenTL::DEVICE_ACCESS_FLAGS access_;
    RegisterSpace space_;
};

class DataStreamModule : public Module, public Port, public RegisterBehaviour {
public:
    DataStreamModule(std::string id, uint32_t index, std::shared_ptr<DeviceModule> device);

    Port* port() override { return this; }
    PortIdentity Identity() override;
    RegisterSpace& Space() override { return space_; }
    void CheckUsable() override;
    void BeforeRead(RegisterSpace&, const FeatureDef&, uint32_t) override;

    const std::string& id() const { return id_; }
    uint32_t index() const { return index_; }
    std::weak_ptr<DeviceModule> device;
    InfoValue Info(GenTL::STREAM_INFO_CMD cmd);

private:
    std::string id_;
    uint32_t index_;
    std::shared_ptr<VirtualCamera> camera_;
    RegisterSpace space_;
};

} // namespace zksim
