// The objects behind GenTL handles. Every handle a consumer holds names a
// Module in the producer's handle table; a handle is checked there before it
// is used, so a stale or made-up handle is answered with
// GC_ERR_INVALID_HANDLE and never followed.
//
// Modules with registers (system, interface, device, remote device, data
// stream) are also ports.
#pragma once

#include "RegisterSpace.h"

#include "gentl/GenTL.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zksim {

class EventObject;

class Module : public std::enable_shared_from_this<Module> {
public:
    enum class Type { System, Interface, Device, RemoteDevice, DataStream, Buffer, Event };

    explicit Module(Type type)
        : type_(type) {}
    virtual ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    Type type() const { return type_; }
    void* handle() const { return handle_; }
    void SetHandle(void* handle) { handle_ = handle; }

    // The module's port, when it has one.
    virtual class Port* port() { return nullptr; }

    // Events registered on this module, by type (one per type).
    std::map<GenTL::EVENT_TYPE, std::shared_ptr<EventObject>> events;

private:
    Type type_;
    void* handle_ = nullptr;
};

// One description-file location of a port.
struct UrlInfo {
    std::string url;
    GenTL::URL_SCHEME_ID scheme = GenTL::URL_SCHEME_LOCAL;
    std::string fileName;
    uint64_t address = 0;
    uint64_t size = 0;
    bool hasSha1 = false;
    std::array<uint8_t, 20> sha1{};
    uint32_t schemaMajor = 1, schemaMinor = 1;
    uint32_t fileMajor = 1, fileMinor = 0, fileSubMinor = 0;
};

struct PortIdentity {
    std::string id, vendor, model, tlType, moduleName, version, portName;
};

class Port {
public:
    virtual ~Port() = default;
    virtual PortIdentity Identity() = 0;
    virtual RegisterSpace& Space() = 0;
    virtual bool Writable() { return true; }
    // Throws zksim::Error when the port cannot be used (its device is lost).
    virtual void CheckUsable() {}
    virtual void Read(uint64_t address, void* buffer, size_t size);
    virtual void Write(uint64_t address, const void* buffer, size_t size);
    // The locations of the port's description file; the first is always the
    // file in the port's own memory.
    virtual std::vector<UrlInfo> Urls();
    // Further locations (http or file URLs) the port names after its own.
    std::vector<std::string> extraUrls;
};

} // namespace zksim
