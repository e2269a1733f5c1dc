// The sensor of a virtual camera: while the camera acquires (AcquisitionStart
// until AcquisitionStop, or until its SingleFrame / MultiFrame count is
// done) it makes a frame each frame period, or each trigger, and hands it
// to every data stream that is grabbing. A stream without a free buffer
// loses the frame (its underrun count grows), as with a real camera.
//
// One thread per camera, running while at least one stream is attached. It
// holds the engine's lock only for the engine's own state; streams and the
// camera's registers are used with that lock released, so a stream may
// wake the engine while it holds its own lock.
//
// The engine keeps plain pointers to its streams and owns none of them: a
// stream or camera is never destroyed on the engine thread, which must be
// joined before the producer file is unloaded. Detach waits until the
// engine no longer uses the stream.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zksim {

using Clock = std::chrono::steady_clock;

// What every frame of one acquisition shares: geometry, format, the
// rendered pattern and what else the payload carries.
struct FrameFormat {
    uint64_t pixelFormat = 0;
    uint32_t width = 0, height = 0, offsetX = 0, offsetY = 0;
    size_t imageBytes = 0;
    std::shared_ptr<const std::vector<uint8_t>> image; // the pattern
    bool bigEndian = false;                            // chunk data byte order
    bool chunkMode = false;
    uint32_t chunkMask = 0; // bit n: ChunkSelector value n enabled
    uint64_t chunkLayoutId = 0;
    bool secondImage = false; // multi-part: a Mono8 copy of the image as part 1
    std::shared_ptr<const std::vector<uint8_t>> second;
    bool jpeg = false;          // multi-part: a JPEG part
    uint32_t packetPayload = 0; // bytes of payload per GigE Vision packet; 0 for other cameras
    size_t payloadSize = 0;     // what PayloadSize says
};

enum class FrameFault { None, Incomplete, Drop, Late, Corrupt, Resend };

struct Frame {
    std::shared_ptr<const FrameFormat> format;
    uint64_t frameId = 0;        // counts every frame the sensor made, delivered or not
    uint64_t timestampTicks = 0; // device clock
    uint64_t timestampNs = 0;
    double exposureUs = 0, gain = 0;
    FrameFault fault = FrameFault::None;
    uint32_t faultValue = 0;
};

// What the engine learns from one look at a stream before each frame.
struct SinkState {
    bool wantsFrames = false;     // grabbing; a stopped stream stays attached until it detaches
    bool hasQueuedBuffer = false; // a buffer waits in the input pool
    Clock::time_point nextDeadline = Clock::time_point::max(); // the next queue time-out
};

// A data stream as the engine sees it. Every call may come from the engine
// thread and must not wait for the engine. A stream detaches itself before
// it goes, and not while it holds its own lock.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Delivers the buffers whose queue time-out passed by `now` and tells
    // the rest of the stream's state, in one go.
    virtual SinkState Poll(Clock::time_point now) = 0;
    virtual void Deliver(const Frame& frame) = 0;
};

// The camera side the engine needs.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Per-frame values read from the camera's registers.
    virtual void FillFrameValues(Frame& frame) = 0;
    // The sensor made a frame (exposure end) / the acquisition ended.
    virtual void OnFrameMade(const Frame& frame) = 0;
    virtual void OnAcquisitionEnded(uint64_t lastFrameId) = 0;
};

struct AcquisitionSettings {
    std::shared_ptr<const FrameFormat> format;
    uint64_t frames = 0;                       // 0: until stopped
    std::chrono::microseconds interval{10000}; // frame period
    bool unlimited = false;                    // no period: as fast as buffers are queued
    bool frameTrigger = false, acquisitionTrigger = false;
    int64_t frameTriggerSource = 0, acquisitionTriggerSource = 0;
};

// Owned through a shared pointer: the thread holds one too, so the engine
// outlives a Shutdown called on its own thread.
class FrameEngine : public std::enable_shared_from_this<FrameEngine> {
public:
    explicit FrameEngine(FrameSource& source);
    ~FrameEngine();
    // Ends the thread; the source is not used after it returns.
    void Shutdown();
    FrameEngine(const FrameEngine&) = delete;
    FrameEngine& operator=(const FrameEngine&) = delete;

    void Attach(FrameSink* sink);
    void Detach(FrameSink* sink);
    void Wake();

    void StartAcquisition(AcquisitionSettings settings);
    void StopAcquisition();
    bool Acquiring() const;
    // A trigger signal; selector 0 FrameStart, 1 AcquisitionStart.
    void Trigger(int selector, int64_t source);
    void AddFault(FrameFault fault, uint32_t count, uint32_t value);
    // The camera powered up again: frames are numbered from 1.
    void PowerUp();

private:
    void Run();
    bool Decide(Clock::time_point now, bool anyBuffer, Clock::time_point& wakeAt, Frame& frame, bool& last);
    // Locked: the streams the thread calls until it releases or takes them again.
    bool TakeSinks(); // false when the thread is to end
    void CopySinks();
    void ReleaseSinks();

    FrameSource& source_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable unused_; // the thread stopped using its streams
    // Counted under the lock, except by Wake, which takes the lock only to
    // wake a thread that sleeps (or is about to).
    std::atomic<uint64_t> wakes_{0};
    std::atomic<bool> sleeping_{false};
    bool stop_ = false;
    bool running_ = false;
    std::thread thread_;
    std::thread::id threadId_;
    std::vector<FrameSink*> sinks_;
    bool inUse_ = false;                 // the thread calls the streams it took from sinks_
    uint64_t takes_ = 0;                 // how often the thread took a fresh copy of sinks_
    int detachWaiting_ = 0;              // Detach calls that wait for the end of a use
    std::vector<FrameSink*> inUseSinks_; // the thread's copy of sinks_ (thread only)

    // Acquisition state.
    AcquisitionSettings settings_;
    bool active_ = false;
    bool acquisitionArmed_ = false; // the acquisition trigger came
    uint64_t pendingTriggers_ = 0;
    uint64_t framesLeft_ = 0;
    uint64_t frameCounter_ = 0;
    Clock::time_point nextFrame_{};
    std::deque<std::pair<FrameFault, uint32_t>> faults_;
};

} // namespace zksim
