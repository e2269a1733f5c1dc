// A virtual camera: its identity, its register space (generated with its
// description file from one feature table), its presence (plugged in, gone
// for a while after DeviceReset) and the accesses open on it.
//
// Thread-safe: the camera's state is guarded by its register space's lock.
#pragma once

#include "CameraIdentity.h"
#include "EventObject.h"
#include "FrameEngine.h"
#include "MakerSetupRegisters.h"
#include "RegisterSpace.h"

#include "gentl/GenTL.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zksim {

class VirtualCamera;

// Told about what happens to a camera; the producer reacts by cutting the
// modules that use it, the data streams by starting and stopping.
class CameraListener {
public:
    virtual ~CameraListener() = default;
    // The camera went away (unplugged, or reset); called without locks held.
    virtual void OnCameraLost(VirtualCamera& camera) = 0;
};

// Values the maker's producer sets through its TLIZK_* functions.
struct CameraParams {
    uint32_t gvcpTimeoutMs = 200;
    bool autoNegotiate = false;
    uint32_t autoNegotiateMode = 0;
    bool switchoverSupported = false;
    bool switchoverEnable = false;
    uint32_t switchoverKey = 0;
    bool bootProgrammerOutdated = false;
    uint32_t bootProgrammerUpdates = 0;
    uint32_t bootLoaderWrites = 0;
    uint32_t firmwareUpdates = 0;
    // ZkFlashWrite operations still to refuse (FileOperationStatus Failure);
    // negative: every one.
    int32_t flashFailures = 0;
    uint32_t resets = 0;      // DeviceReset executions
    bool remoteEvents = true; // EVENT_REMOTE_DEVICE can be registered
    // After a loss the old device handle still answers DevGetInfo (instead
    // of GC_ERR_INVALID_HANDLE).
    bool keepLostHandles = false;
    // DEVICE_INFO_ACCESS_STATUS queries through DevGetInfo that answer busy
    // while the camera is plugged in, before the true status.
    uint32_t busyAccessAnswers = 0;
};

class VirtualCamera : public RegisterBehaviour, public FrameSource {
public:
    explicit VirtualCamera(CameraIdentity identity);
    ~VirtualCamera() override;
    VirtualCamera(const VirtualCamera&) = delete;
    VirtualCamera& operator=(const VirtualCamera&) = delete;

    CameraIdentity identity() const;
    RegisterSpace& registers() { return registers_; }
    void SetListener(CameraListener* listener) { listener_ = listener; }

    // Presence.
    bool IsReachable() const;
    bool IsPlugged() const;
    void Unplug();
    void Replug();
    void SetResetVanishTime(std::chrono::milliseconds duration);

    // Accesses opened by this process, and one held by "another
    // application" (DEVICE_ACCESS_NONE when none).
    void Open(GenTL::DEVICE_ACCESS_FLAGS flags); // throws zksim::Error when refused
    void Close(GenTL::DEVICE_ACCESS_FLAGS flags);
    void SetExternalAccess(GenTL::DEVICE_ACCESS_FLAGS flags);
    GenTL::DEVICE_ACCESS_STATUS AccessStatus() const;
    // AccessStatus as a device module's DevGetInfo answers it: busy while
    // busyAccessAnswers are left.
    GenTL::DEVICE_ACCESS_STATUS AccessStatusForDevice();
    // Reads through the remote port that touched the feature's register.
    uint64_t ReadCount(const std::string& feature);

    void SetUserName(const std::string& name);
    void SetLatestFirmware(const std::string& version);
    // The firmware version the camera reports (DeviceFirmwareVersion and the
    // "FW=" entry of its manufacturer information).
    void SetFirmwareVersion(const std::string& version);

    CameraParams params() const;
    void SetParams(const CameraParams& params);

    // Locations of the description file after the one in camera memory.
    std::vector<std::string> ExtraUrls() const;
    void SetExtraUrls(std::vector<std::string> urls);

    // Device clock.
    uint64_t TimestampTicks() const;

    // Acquisition.
    FrameEngine& engine() { return *engine_; }
    uint32_t StreamCount() const;
    void SetStreamCount(uint32_t count);
    // As fast as buffers are queued, no frame period (benchmarks).
    void SetUnlimitedRate(bool unlimited);
    // A signal on a trigger source ("Software", "Line0", ...); false when
    // the camera has no such source.
    bool FireTrigger(const std::string& source);
    // The bytes one frame takes, as PayloadSize computes it.
    size_t PayloadSize() const;
    // Payload options the control interface sets.
    void SetChunkDescriptors(bool reported);
    bool ChunkDescriptors() const;

    // Where the camera's own events (EVENT_REMOTE_DEVICE) go.
    void AddEventSink(const std::shared_ptr<EventObject>& event);

    // FrameSource.
    void FillFrameValues(Frame& frame) override;
    void OnFrameMade(const Frame& frame) override;
    void OnAcquisitionEnded(uint64_t lastFrameId) override;

    // A file of the camera's file access (FileSelector value).
    std::vector<uint8_t> FileContents(int64_t file) const;

    // Writes through the remote port, for tests.
    void LogWrite(uint64_t address, const void* data, size_t size, GenTL::GC_ERROR result);
    std::string WriteLogText() const;
    void ClearWriteLog();

    // The firmware's rules for the maker's set-up registers (locked here):
    // CheckSetupWrite throws zksim::Error for a write the camera refuses,
    // AfterSetupWrite acts on one it kept.
    void CheckSetupWrite(uint64_t address, size_t size);
    void AfterSetupWrite(uint64_t address, size_t size);
    bool SetupValue(const std::string& name, uint64_t& value);
    void SetSectionUnlockWord(uint32_t word);
    void SetFlashEraseIgnored(uint32_t count);
    // Replaces the manufacturer information (DEVICE_INFO and bootstrap).
    void SetManufacturerInfo(const std::string& text);

    // A register write can make the camera go away (DeviceReset); the
    // listener is told afterwards, by this call, when no lock is held.
    void DeliverPendingNotifications();

    // RegisterBehaviour.
    void BeforeRead(RegisterSpace&, const FeatureDef&, uint32_t element) override;
    void CheckWrite(RegisterSpace&, const FeatureDef&, uint32_t element) override;
    void AfterWrite(RegisterSpace&, const FeatureDef&, uint32_t element) override;

private:
    using Clock = std::chrono::steady_clock;

    void WriteBootstrap();
    void CheckRange(RegisterSpace& r, const FeatureDef& row, uint32_t element);
    void UpdateAccessRegister();
    void Reset();
    void SaveUserSet(int64_t set);
    void LoadUserSet(int64_t set);
    void ExecuteFileOperation();

    CameraIdentity identity_;
    RegisterSpace registers_;
    CameraListener* listener_ = nullptr;
    CameraParams params_;
    MakerSetupRegisters setup_;

    bool lostPending_ = false;
    bool plugged_ = true;
    Clock::time_point vanishedUntil_{};
    std::chrono::milliseconds resetVanishTime_{1000};
    Clock::time_point epoch_;
    // A firmware written to flash runs from the next reset on, with the
    // factory user sets.
    bool firmwareFlashed_ = false;

    uint32_t openReadOnly_ = 0, openControl_ = 0, openExclusive_ = 0;
    GenTL::DEVICE_ACCESS_FLAGS external_ = GenTL::DEVICE_ACCESS_NONE;

    std::map<int64_t, std::vector<uint8_t>> userSets_; // set -> bytes of the streamable registers
    std::map<int64_t, std::vector<uint8_t>> files_;
    std::map<int64_t, int64_t> openFiles_; // file -> FileOpenMode
    std::vector<std::string> extraUrls_;
    std::string writeLog_;
    std::map<std::string, uint64_t> readCounts_; // feature id -> reads

    void StartAcquisition();
    void SendEvent(uint16_t eventId, uint32_t notificationElement, uint64_t frameId);
    std::shared_ptr<const FrameFormat> FormatNow();

    uint32_t streamCount_ = 1;
    bool unlimited_ = false;
    bool chunkDescriptors_ = true;
    std::shared_ptr<const FrameFormat> lastFormat_; // rendered patterns are kept while the format stays
    std::vector<std::weak_ptr<EventObject>> eventSinks_;
    // Rows every frame reads (under the registers' lock).
    RowRef exposureTime_{"ExposureTime"}, gain_{"Gain"}, eventNotification_{"EventNotification"};
    std::shared_ptr<FrameEngine> engine_; // shut down before anything it uses goes
};

} // namespace zksim
