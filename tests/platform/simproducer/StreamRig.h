// A consumer's acquisition set-up on one camera: device opened, stream
// opened with its EVENT_NEW_BUFFER registered, buffers announced from memory
// the test owns. Helpers start and stop the camera through its registers.
#pragma once

#include "SimFixture.h"

#include <cstring>
#include <vector>

namespace zktest {

class StreamRig {
public:
    StreamRig(Sim& s, const std::string& interfaceId, const std::string& serial, uint32_t streamIndex = 0)
        : StreamRig(s, s.Interface(interfaceId), serial, streamIndex) {}
    // On an interface the test holds open already.
    StreamRig(Sim& s, GenTL::IF_HANDLE iface, const std::string& serial, uint32_t streamIndex = 0)
        : sim(s)
        , serial_(serial) {
        dev = sim.Device(iface, serial);
        port = sim.Remote(dev);
        Open(streamIndex);
    }
    // A second stream on a device another rig holds open.
    StreamRig(StreamRig& other, uint32_t streamIndex)
        : sim(other.sim)
        , dev(other.dev)
        , port(other.port)
        , serial_(other.serial_) {
        Open(streamIndex);
    }

    void Open(uint32_t streamIndex) {
        const std::string id = GenTLConsumer::String([&](GenTL::INFO_DATATYPE*, void* b, size_t* s) {
            return sim.gentl.DevGetDataStreamID(dev, streamIndex, static_cast<char*>(b), s);
        });
        if (sim.gentl.DevOpenDataStream(dev, id.c_str(), &ds) != 0)
            throw std::runtime_error("DevOpenDataStream " + id);
        if (sim.gentl.GCRegisterEvent(ds, GenTL::EVENT_NEW_BUFFER, &event) != 0)
            throw std::runtime_error("GCRegisterEvent(EVENT_NEW_BUFFER)");
    }

    // Announces `count` buffers of `size` bytes (the payload size when 0)
    // and queues them.
    void Buffers(size_t count, size_t size = 0) {
        if (size == 0)
            size = PayloadSize();
        for (size_t i = 0; i < count; ++i) {
            memory.emplace_back(size + kGuard, kGuardByte);
            GenTL::BUFFER_HANDLE b = nullptr;
            void* user = reinterpret_cast<void*>(uintptr_t(0x1000 + i));
            if (sim.gentl.DSAnnounceBuffer(ds, memory.back().data(), size, user, &b) != 0)
                throw std::runtime_error("DSAnnounceBuffer");
            buffers.push_back(b);
            if (sim.gentl.DSQueueBuffer(ds, b) != 0)
                throw std::runtime_error("DSQueueBuffer");
        }
    }

    size_t PayloadSize() { return size_t(Stream(GenTL::STREAM_INFO_PAYLOAD_SIZE)); }

    uint64_t Stream(GenTL::STREAM_INFO_CMD cmd) {
        uint64_t v = 0;
        size_t size = 8;
        const GenTL::GC_ERROR rc = sim.gentl.DSGetInfo(ds, cmd, nullptr, &v, &size);
        EXPECT_EQ(rc, GenTL::GC_ERR_SUCCESS) << "STREAM_INFO " << cmd;
        return size == 1 ? (v & 0xFF) : v;
    }

    // One item of a buffer as a number (up to 8 bytes); -1 when refused.
    int64_t Item(GenTL::BUFFER_HANDLE b, GenTL::BUFFER_INFO_CMD cmd, GenTL::GC_ERROR* rc = nullptr) {
        uint64_t v = 0;
        size_t size = 8;
        const GenTL::GC_ERROR r = sim.gentl.DSGetBufferInfo(ds, b, cmd, nullptr, &v, &size);
        if (rc)
            *rc = r;
        if (r != GenTL::GC_ERR_SUCCESS)
            return -1;
        return size == 1 ? int64_t(v & 0xFF) : int64_t(v);
    }

    // Camera side, through its registers.
    GenTL::GC_ERROR Set(const char* feature, uint64_t value, uint32_t length = 4, uint32_t element = 0) {
        const uint64_t a = sim.Address(serial_, feature) + uint64_t(length) * element;
        return sim.WriteUInt(port, a, length, value);
    }
    GenTL::GC_ERROR SetDouble(const char* feature, double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return Set(feature, bits, 8);
    }
    uint64_t Get(const char* feature, uint32_t length = 4) {
        uint64_t v = 0;
        sim.ReadUInt(port, sim.Address(serial_, feature), length, v);
        return v;
    }

    void Start(uint64_t count = GENTL_INFINITE) {
        ASSERT_EQ(sim.gentl.DSStartAcquisition(ds, GenTL::ACQ_START_FLAGS_DEFAULT, count),
                  GenTL::GC_ERR_SUCCESS);
        ASSERT_EQ(Set("AcquisitionStart", 1), GenTL::GC_ERR_SUCCESS);
    }
    void Stop() {
        Set("AcquisitionStop", 1);
        sim.gentl.DSStopAcquisition(ds, GenTL::ACQ_STOP_FLAGS_DEFAULT);
    }

    // The next delivered buffer; null on a time-out.
    GenTL::BUFFER_HANDLE Next(uint64_t timeoutMs = 5000, GenTL::GC_ERROR* rc = nullptr) {
        GenTL::EVENT_NEW_BUFFER_DATA data{};
        size_t size = sizeof data;
        const GenTL::GC_ERROR r = sim.gentl.EventGetData(event, &data, &size, timeoutMs);
        if (rc)
            *rc = r;
        return r == GenTL::GC_ERR_SUCCESS ? data.BufferHandle : nullptr;
    }

    const uint8_t* Memory(GenTL::BUFFER_HANDLE b) {
        for (size_t i = 0; i < buffers.size(); ++i) {
            if (buffers[i] == b)
                return memory[i].data();
        }
        return nullptr;
    }
    uint64_t Stamp(GenTL::BUFFER_HANDLE b) {
        uint64_t v = 0;
        std::memcpy(&v, Memory(b), 8);
        return v;
    }
    // Bytes past a buffer's announced size that the producer must never touch.
    bool GuardsIntact() const {
        for (const auto& m : memory) {
            for (size_t i = m.size() - kGuard; i < m.size(); ++i) {
                if (m[i] != kGuardByte)
                    return false;
            }
        }
        return true;
    }

    // Takes every buffer back; false when one cannot be revoked (lost).
    bool RevokeAll() {
        sim.gentl.DSFlushQueue(ds, GenTL::ACQ_QUEUE_ALL_DISCARD);
        bool ok = true;
        for (GenTL::BUFFER_HANDLE b : buffers) {
            void* mem = nullptr;
            void* user = nullptr;
            ok = ok && sim.gentl.DSRevokeBuffer(ds, b, &mem, &user) == GenTL::GC_ERR_SUCCESS;
        }
        buffers.clear();
        memory.clear();
        return ok;
    }

    Sim& sim;
    GenTL::DEV_HANDLE dev = nullptr;
    GenTL::PORT_HANDLE port = nullptr;
    GenTL::DS_HANDLE ds = nullptr;
    GenTL::EVENT_HANDLE event = nullptr;
    std::vector<GenTL::BUFFER_HANDLE> buffers;
    std::vector<std::vector<uint8_t>> memory;

private:
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kGuardByte = 0xA5;
    std::string serial_;
};

} // namespace zktest
