#include "Producer.h"

#include "BriefLock.h"

#include "CallLog.h"
#include "ModuleTables.h"
#include "Variant.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>

namespace zksim {

bool IsLibraryInitialised() {
    return Producer::Instance().initialised();
}

Producer& Producer::Instance() {
    // Destroyed when the library is unloaded, which closes whatever a
    // consumer left open.
    static Producer producer;
    return producer;
}

Producer::Producer() {
    ResetScenario();
}

std::string Producer::LibraryPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&Producer::LibraryPath), &info) || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

void Producer::InitLib() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (initialised_)
        Fail(GenTL::GC_ERR_RESOURCE_IN_USE, "the library is initialised already");
    initialised_ = true;
}

void Producer::CloseLib() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!initialised_)
        Fail(GenTL::GC_ERR_NOT_INITIALIZED, "the library is not initialised");
    CloseSystem();
    initialised_ = false;
}

void* Producer::Register(const std::shared_ptr<Module>& module) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Handles are never reused, so a stale one can never name a new module.
    nextHandle_ += 0x10;
    void* handle = reinterpret_cast<void*>(nextHandle_);
    {
        const auto table = BriefLock(handlesMutex_);
        handles_[handle] = module;
    }
    module->SetHandle(handle);
    return handle;
}

void Producer::Unregister(Module& module) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::shared_ptr<Module> last; // released after the table's lock
    const auto table = BriefLock(handlesMutex_);
    const auto it = handles_.find(module.handle());
    if (it == handles_.end())
        return;
    last = std::move(it->second);
    handles_.erase(it);
}

std::shared_ptr<Module> Producer::Lookup(void* handle) const {
    const auto table = BriefLock(handlesMutex_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second;
}

void Producer::CloseEvents(Module& source) {
    for (auto& [type, event] : source.events) {
        event->Close();
        Unregister(*event);
    }
    source.events.clear();
}

void Producer::CloseStream(DataStreamModule& stream) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto keep = std::static_pointer_cast<DataStreamModule>(stream.shared_from_this());
    stream.Shutdown(); // stops, and revokes every buffer
    CloseEvents(stream);
    Unregister(stream);
    if (auto dev = stream.device.lock())
        dev->streams.erase(stream.id());
}

void Producer::CloseDevice(DeviceModule& device) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto keep = std::static_pointer_cast<DeviceModule>(device.shared_from_this());
    while (!device.streams.empty())
        CloseStream(*device.streams.begin()->second);
    if (device.remote)
        Unregister(*device.remote);
    CloseEvents(device);
    if (device.accessHeld)
        device.camera()->Close(device.access());
    device.accessHeld = false;
    Unregister(device);
    if (auto parent = device.parent.lock())
        parent->open.erase(device.handle());
}

void Producer::CloseInterface(InterfaceModule& module) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto keep = std::static_pointer_cast<InterfaceModule>(module.shared_from_this());
    while (!module.open.empty())
        CloseDevice(*module.open.begin()->second);
    CloseEvents(module);
    Unregister(module);
    if (auto parent = module.parent.lock())
        parent->open.erase(module.hardware()->id);
}

void Producer::CloseSystem() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!system)
        return;
    auto keep = system;
    while (!keep->open.empty())
        CloseInterface(*keep->open.begin()->second);
    CloseEvents(*keep);
    Unregister(*keep);
    system.reset();
}

void Producer::Fire(Module& source, GenTL::EVENT_TYPE type, EventItem item) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = source.events.find(type);
    if (it != source.events.end())
        it->second->Push(std::move(item));
}

// The device modules using the camera are cut off: each is lost, its
// streams end, and the consumer hears of it through the device's error
// event (the maker's producer reports GC_ERR_ACCESS_DENIED, "device lost").
void Producer::OnCameraLost(VirtualCamera& camera) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!system)
        return;
    for (auto& [ifId, iface] : system->open) {
        for (auto& [devId, dev] : iface->open) {
            if (dev->camera().get() != &camera || dev->lost)
                continue;
            dev->lost = true;
            dev->accessHeld = false;
            for (auto& [streamId, stream] : dev->streams)
                stream->DeviceLost();
            EventItem item;
            item.code = kVariant.maker ? GenTL::GC_ERR_ACCESS_DENIED : GenTL::GC_ERR_IO;
            item.text = "device " + camera.identity().DeviceId() + " lost";
            Fire(*dev, GenTL::EVENT_ERROR, item);
            // The module's own GenApi event, laid out as its description's event port reads it.
            EventItem module;
            module.numericId = kEventDeviceLost;
            module.value.assign(16, 0);
            module.value[2] = uint8_t(kEventDeviceLost);
            module.value[3] = uint8_t(kEventDeviceLost >> 8);
            const uint64_t ticks = camera.TimestampTicks();
            std::memcpy(module.value.data() + 8, &ticks, 8);
            Fire(*dev, GenTL::EVENT_MODULE, module);
        }
    }
}

std::shared_ptr<VirtualCamera> Producer::AddCamera(SimInterface& hw, const CameraIdentity& identity) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CameraIdentity id = identity;
    id.tlType = hw.tlType;
    auto camera = std::make_shared<VirtualCamera>(id);
    camera->SetListener(this);
    hw.cameras.push_back(camera);
    return camera;
}

namespace {

std::shared_ptr<SimInterface> NewInterface(const std::string& id, const std::string& name,
                                           const std::string& tl, uint32_t index) {
    auto hw = std::make_shared<SimInterface>();
    hw->id = id;
    hw->displayName = name;
    hw->tlType = tl;
    if (tl == "GEV") {
        hw->mac = 0x02CC00000001ull + index;
        hw->ip = 0x7F000001; // loopback: simulated devices answer on 127.0.0.0/8
        hw->subnet = 0xFF000000;
        hw->adapterName = "lo";
    } else {
        hw->adapterName = "sim" + std::to_string(index);
    }
    return hw;
}

} // namespace

void Producer::ResetScenario() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CloseSystem();
    initialised_ = false;
    legacyMode = false;
    productionFeatures = false;
    world.interfaces.clear();
    if (kVariant.maker) {
        auto gev = NewInterface("GEV0", "zkSim GigE Vision interface 0", "GEV", 0);
        AddCamera(*gev, MakerCameraIdentity("TX000001"));
        auto u3v = NewInterface("U3V0", "zkSim USB3 Vision interface 0", "U3V", 1);
        AddCamera(*u3v, StandardCameraIdentity("SC000001", "U3V"));
        world.interfaces = {gev, u3v};
    } else {
        const std::string tl = kVariant.tlType;
        auto hw = NewInterface(tl + "0", std::string(kVariant.model) + " interface 0", tl, 0);
        AddCamera(*hw, StandardCameraIdentity("SC100001", tl));
        world.interfaces = {hw};
    }
}

} // namespace zksim
