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
#include "FrameCopy.h"
#include "FrameEngine.h"
#include "Info.h"
#include "Module.h"
#include "World.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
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

// One announced buffer. Its state says where it is: announced only (or
// taken back by the consumer), in the input pool, being filled, in the
// output queue, or handed to the consumer by EVENT_NEW_BUFFER.
class BufferObject : public Module {
public:
    enum class State { Idle, Queued, Filling, Output, Delivered };

    BufferObject(uint8_t* memory, size_t size, void* user, std::unique_ptr<uint8_t, void (*)(void*)> owned);
    bool IsOwned() const { return owned_ != nullptr; }

    uint8_t* const memory;
    const size_t size;
    void* const user;
    std::weak_ptr<DataStreamModule> stream;

    // Guarded by the stream's lock.
    State state = State::Idle;
    bool everFilled = false;
    bool newData = false;
    Clock::time_point deadline = Clock::time_point::max(); // TLIZK_DSQueueBufferEx time-out
    uint32_t timeoutMs = 0;
    GenTL::ZK_BUFFER_INFO_FULL info{}; // what the last delivery left, in the maker's block layout
    uint64_t timestampNs = 0;
    uint64_t payloadType = 0;
    size_t dataSize = 0; // bytes the frame needed
    std::vector<GenTL::SINGLE_CHUNK_DATA> chunks;
    std::vector<GenTL::ZK_BUFFER_PART_INFO_FULL> parts;

private:
    std::unique_ptr<uint8_t, void (*)(void*)> owned_; // DSAllocAndAnnounceBuffer's memory
};

class DataStreamModule : public Module, public Port, public RegisterBehaviour, public FrameSink {
public:
    DataStreamModule(std::string id, uint32_t index, std::shared_ptr<DeviceModule> device);
    ~DataStreamModule() override;
    DataStreamModule(const DataStreamModule&) = delete;
    DataStreamModule& operator=(const DataStreamModule&) = delete;

    Port* port() override { return this; }
    PortIdentity Identity() override;
    RegisterSpace& Space() override { return space_; }
    void CheckUsable() override;
    void BeforeRead(RegisterSpace&, const FeatureDef&, uint32_t) override;

    const std::string& id() const { return id_; }
    uint32_t index() const { return index_; }
    std::weak_ptr<DeviceModule> device;

    InfoValue Info(GenTL::STREAM_INFO_CMD cmd);
    void SetParam(uint32_t item, const GenTL::INFO_DATATYPE* type, const void* value, size_t size);

    // Buffers (the producer's lock is held by the callers).
    std::shared_ptr<BufferObject> Announce(uint8_t* memory, size_t size, void* user, bool allocate);
    void Revoke(BufferObject& buffer, void** memory, void** user);
    // Puts the buffer into the input pool and returns the camera whose frame
    // engine is to be woken: the exports wake it (WakeEngine) after they
    // have given up the producer's lock, so that no caller waits on that
    // lock while the wake-up's system call runs.
    [[nodiscard]] std::shared_ptr<VirtualCamera> Queue(BufferObject& buffer, uint32_t timeoutMs);
    static void WakeEngine(const std::shared_ptr<VirtualCamera>& camera);
    void Flush(GenTL::ACQ_QUEUE_TYPE operation);
    std::shared_ptr<BufferObject> BufferAt(uint32_t index);
    std::shared_ptr<BufferObject> BufferOf(void* handle);
    InfoValue BufferInfo(BufferObject& buffer, GenTL::BUFFER_INFO_CMD cmd);
    void ChunkData(BufferObject& buffer, GenTL::SINGLE_CHUNK_DATA* chunks, size_t* count);
    uint32_t PartCount(BufferObject& buffer);
    InfoValue PartInfo(BufferObject& buffer, uint32_t part, GenTL::BUFFER_PART_INFO_CMD cmd);

    // Acquisition.
    void Start(uint64_t count);
    void Stop(bool kill);
    // The device went away: the stream stops and takes no more frames.
    void DeviceLost();
    // Revokes everything (DSClose).
    void Shutdown();

    // FrameSink.
    SinkState Poll(Clock::time_point now) override;
    void Deliver(const Frame& frame) override;

private:
    void OnTaken(const EventItem& item);
    // Locked. ToOutput returns whether the new-buffer event's waiter is to
    // be woken; ToOutputNow wakes it.
    bool ToOutput(BufferObject& b);
    void ToOutputNow(BufferObject& b);
    Clock::time_point ExpireBuffers(Clock::time_point now); // locked
    void WaitForFill(std::unique_lock<std::mutex>& lock);
    void RequireFilled(const BufferObject& b, GenTL::BUFFER_INFO_CMD cmd) const;
    size_t PayloadSize() const;
    void Fill(BufferObject& b, const Frame& frame, bool streaming);
    void StoreFill(BufferObject& b, const Frame& frame); // locked

    std::string id_;
    uint32_t index_;
    std::shared_ptr<VirtualCamera> camera_;
    RegisterSpace space_;

    mutable std::mutex mutex_;
    std::condition_variable fillDone_;
    int fillWaiting_ = 0; // Stop and DeviceLost calls waiting on fillDone_
    std::vector<std::shared_ptr<BufferObject>> announced_;
    // In order; vectors rather than deques, which allocate as they move along.
    std::vector<BufferObject*> input_, output_;
    uint32_t filling_ = 0;
    bool grabbing_ = false;
    bool failed_ = false;
    bool kill_ = false;
    uint64_t toAcquire_ = 0; // 0: no limit
    uint64_t delivered_ = 0, underrun_ = 0, started_ = 0;
    Clock::time_point startedAt_{};
    std::shared_ptr<EventObject> newBufferEvent_; // set while EVENT_NEW_BUFFER is registered

    // What Fill made for the buffer it fills (engine thread only, until
    // StoreFill moves it into the buffer).
    struct FillResult {
        GenTL::ZK_BUFFER_INFO_FULL info{};
        std::vector<GenTL::SINGLE_CHUNK_DATA> chunks;
        std::vector<GenTL::ZK_BUFFER_PART_INFO_FULL> parts;
        std::vector<uint8_t> trailer;
    };
    FillResult fill_;
    SharedFrameCopy copy_; // the image copy a consumer waiting for it shares

public:
    void SetNewBufferEvent(std::shared_ptr<EventObject> event);
};

} // namespace zksim
