// The simulated hardware: the host's interfaces and the cameras plugged into
// them. Tests change it through the control API; a consumer sees a change
// only after it updates its interface or device list, as with real hardware.
// Guarded by the producer's lock.
#pragma once

#include "VirtualCamera.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zksim {

struct SimInterface {
    std::string id;
    std::string displayName;
    std::string tlType;
    // Network identity (GigE Vision interfaces).
    uint64_t mac = 0;
    uint32_t ip = 0, subnet = 0, gateway = 0;
    std::string adapterName;
    uint32_t mtu = 1500, linkSpeedMbps = 1000;
    std::vector<std::shared_ptr<VirtualCamera>> cameras;
};

struct World {
    std::vector<std::shared_ptr<SimInterface>> interfaces;

    std::shared_ptr<SimInterface> FindInterface(const std::string& id) const {
        for (const auto& i : interfaces) {
            if (i->id == id)
                return i;
        }
        return nullptr;
    }

    // The camera with that serial number (or device ID), and its interface.
    std::shared_ptr<VirtualCamera> FindCamera(const std::string& serialOrId,
                                              std::shared_ptr<SimInterface>* where = nullptr) const {
        for (const auto& i : interfaces) {
            for (const auto& c : i->cameras) {
                const CameraIdentity id = c->identity();
                if (id.serial == serialOrId || id.DeviceId() == serialOrId) {
                    if (where)
                        *where = i;
                    return c;
                }
            }
        }
        return nullptr;
    }
};

} // namespace zksim
