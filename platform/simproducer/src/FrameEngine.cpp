#include "FrameEngine.h"

#include "BriefLock.h"

#include <algorithm>

namespace zksim {

FrameEngine::FrameEngine(FrameSource& source)
    : source_(source) {}

FrameEngine::~FrameEngine() {
    Shutdown();
}

void FrameEngine::Shutdown() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        ++wakes_;
        thread = std::move(thread_);
    }
    changed_.notify_all();
    if (!thread.joinable())
        return;
    // The engine owns nothing that could end the camera on its own thread;
    // should it happen, Run returns at its next look at stop_ without
    // touching the source again.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

void FrameEngine::Attach(FrameSink* sink) {
    std::thread finished;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
            sinks_.push_back(sink);
        ++wakes_;
        if (!running_ && !stop_) {
            finished = std::move(thread_); // a thread that ended when its last stream left
            running_ = start = true;
        }
    }
    changed_.notify_all();
    if (finished.joinable())
        finished.join();
    if (start) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stop_) {
            thread_ = std::thread([self = shared_from_this()] { self->Run(); });
            threadId_ = thread_.get_id();
        }
    }
}

void FrameEngine::Detach(FrameSink* sink) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
        ++wakes_;
        // The thread is done with the stream when it stops using its copy
        // of the streams or takes a new one, which no longer holds it.
        if (std::this_thread::get_id() != threadId_ && inUse_) {
            const uint64_t taken = takes_;
            ++detachWaiting_;
            unused_.wait(lock, [this, taken] { return !inUse_ || takes_ != taken; });
            --detachWaiting_;
        }
    }
    changed_.notify_all();
}

// Called for every queued buffer. The thread sets sleeping_ under the lock
// before it looks at wakes_ and waits: either it sees this count, or this
// call sees it sleeping and wakes it, after it is waiting.
void FrameEngine::Wake() {
    ++wakes_;
    if (!sleeping_)
        return;
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

void FrameEngine::StartAcquisition(AcquisitionSettings settings) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settings_ = std::move(settings);
        active_ = true;
        acquisitionArmed_ = !settings_.acquisitionTrigger;
        pendingTriggers_ = 0;
        framesLeft_ = settings_.frames;
        nextFrame_ = Clock::now();
        ++wakes_;
    }
    changed_.notify_all();
}

void FrameEngine::StopAcquisition() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        active_ = false;
        ++wakes_;
    }
    changed_.notify_all();
}

bool FrameEngine::Acquiring() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

void FrameEngine::Trigger(int selector, int64_t source) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!active_)
            return;
        if (selector == 0 && settings_.frameTrigger && source == settings_.frameTriggerSource)
            ++pendingTriggers_;
        if (selector == 1 && settings_.acquisitionTrigger && source == settings_.acquisitionTriggerSource &&
            !acquisitionArmed_) {
            acquisitionArmed_ = true;
            nextFrame_ = Clock::now();
        }
        ++wakes_;
    }
    changed_.notify_all();
}

void FrameEngine::AddFault(FrameFault fault, uint32_t count, uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t i = 0; i < count; ++i)
        faults_.emplace_back(fault, value);
}

void FrameEngine::PowerUp() {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
    frameCounter_ = 0;
}

// The streams the thread may call until it releases them or takes them
// again; Detach waits for either. False when the thread is to end.
bool FrameEngine::TakeSinks() {
    if (stop_ || sinks_.empty()) {
        if (!stop_)
            running_ = false; // Attach starts a new thread when a stream comes
        ReleaseSinks();
        return false;
    }
    CopySinks();
    return true;
}

void FrameEngine::CopySinks() {
    inUse_ = true;
    ++takes_;
    inUseSinks_.assign(sinks_.begin(), sinks_.end()); // keeps its capacity: no allocation per frame
    if (detachWaiting_ > 0)
        unused_.notify_all(); // only a Detach ever waits for this
}

void FrameEngine::ReleaseSinks() {
    inUse_ = false;
    if (detachWaiting_ > 0)
        unused_.notify_all();
}

// Whether a frame is due now, under the engine's lock. Fills the frame's
// engine part when it is; otherwise sets when to look again.
bool FrameEngine::Decide(Clock::time_point now, bool anyBuffer, Clock::time_point& wakeAt, Frame& frame,
                         bool& last) {
    if (!active_ || !acquisitionArmed_)
        return false;
    if (settings_.frameTrigger && pendingTriggers_ == 0)
        return false;
    if (settings_.unlimited) {
        if (!anyBuffer)
            return false; // woken again when a buffer is queued
    } else if (now < nextFrame_) {
        wakeAt = std::min(wakeAt, nextFrame_);
        return false;
    }
    if (settings_.frameTrigger)
        --pendingTriggers_;
    // A camera that cannot keep its period does not catch up in a burst.
    nextFrame_ = std::max(nextFrame_ + settings_.interval, now);
    frame.format = settings_.format;
    frame.frameId = ++frameCounter_;
    if (!faults_.empty()) {
        frame.fault = faults_.front().first;
        frame.faultValue = faults_.front().second;
        faults_.pop_front();
    }
    last = false;
    if (framesLeft_ > 0 && --framesLeft_ == 0) {
        active_ = false;
        last = true;
    }
    return true;
}

// Each frame takes the engine's lock twice: once to take the streams (which
// also ends the use of the previous frame's copy), once to decide.
void FrameEngine::Run() {
    uint64_t seen = 0;
    for (;;) {
        {
            const auto lock = BriefLock(mutex_);
            if (!TakeSinks())
                return;
        }
        const Clock::time_point now = Clock::now();
        Clock::time_point wakeAt = now + std::chrono::seconds(1);
        bool anyBuffer = false;
        for (FrameSink* s : inUseSinks_) {
            const SinkState state = s->Poll(now);
            if (!state.wantsFrames)
                continue;
            wakeAt = std::min(wakeAt, state.nextDeadline);
            anyBuffer = anyBuffer || state.hasQueuedBuffer;
        }
        Frame frame;
        bool last = false;
        {
            auto lock = BriefLock(mutex_);
            if (stop_ || sinks_.empty()) {
                if (!stop_)
                    running_ = false; // Attach starts a new thread when a stream comes
                ReleaseSinks();
                return;
            }
            if (!Decide(now, anyBuffer, wakeAt, frame, last)) {
                ReleaseSinks(); // a Detach need not wait while the thread sleeps
                sleeping_ = true;
                changed_.wait_until(lock, wakeAt, [&] { return wakes_ != seen || stop_; });
                sleeping_ = false;
                seen = wakes_;
                continue;
            }
        }
        source_.FillFrameValues(frame);
        if (frame.fault == FrameFault::Late) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ReleaseSinks();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(frame.faultValue));
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_)
                return;
            CopySinks(); // the streams attached now; the next frame's take ends the thread if none is
        }
        source_.OnFrameMade(frame);
        if (frame.fault != FrameFault::Drop) {
            for (FrameSink* s : inUseSinks_)
                s->Deliver(frame);
        }
        if (last)
            source_.OnAcquisitionEnded(frame.frameId);
    }
}

} // namespace zksim
