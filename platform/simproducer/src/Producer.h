// The producer's one instance in its library: whether it is initialised,
// the simulated hardware, the opened modules and the handle table. Exported
// functions take its lock for everything but register access and waits.
#pragma once

#include "Error.h"
#include "Modules.h"
#include "World.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace zksim {

class Producer : public CameraListener {
public:
    static Producer& Instance();

    std::recursive_mutex& mutex() { return mutex_; }

    // Library state (GCInitLib / GCCloseLib).
    bool initialised() const { return initialised_.load(); }
    void InitLib();
    void CloseLib();

    World world;
    std::shared_ptr<SystemModule> system; // open TL, or null
    bool legacyMode = false;              // TLIZK_GCSetParam(TL_INFO_LEGACY_MODE)
    bool productionFeatures = false;      // TLIZK_GCSetParam(TL_INFO_PRODUCTION_FEATURES_UNLOCKED)

    // Handles.
    void* Register(const std::shared_ptr<Module>& module);
    void Unregister(Module& module);
    std::shared_ptr<Module> Lookup(void* handle) const;
    template <class T>
    std::shared_ptr<T> Get(void* handle, Module::Type type) const {
        std::shared_ptr<Module> m = Lookup(handle);
        if (!m || m->type() != type)
            Fail(GenTL::GC_ERR_INVALID_HANDLE, "invalid handle");
        return std::static_pointer_cast<T>(m);
    }

    // Closing, from a module down to what was opened below it.
    void CloseSystem();
    void CloseInterface(InterfaceModule& module);
    void CloseDevice(DeviceModule& module);
    void CloseStream(DataStreamModule& module);
    void CloseEvents(Module& source);

    // Events.
    void Fire(Module& source, GenTL::EVENT_TYPE type, EventItem item);

    // The simulated world as the producer starts with it.
    void ResetScenario();
    std::shared_ptr<VirtualCamera> AddCamera(SimInterface& hw, const CameraIdentity& identity);

    void OnCameraLost(VirtualCamera& camera) override;

    // Where this library file lies.
    static std::string LibraryPath();

private:
    Producer();

    mutable std::recursive_mutex mutex_;
    std::atomic<bool> initialised_{false};
    // The handle table has a lock of its own, so that a look-up (every call
    // on a frame's path makes one) never waits for another call's work
    // under the producer's lock. Taken after the producer's lock, never
    // before it.
    mutable std::mutex handlesMutex_;
    std::unordered_map<void*, std::shared_ptr<Module>> handles_;
    uintptr_t nextHandle_ = 0x10000;
};

} // namespace zksim
