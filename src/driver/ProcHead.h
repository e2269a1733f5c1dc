// The processing head of one request: the program-side counterpart of the
// request's property list ("Entry n" of "Requests", a copy of the request
// template). It keeps the handles of the request's properties, caches the
// values the acquisition side produces and publishes them in one step when
// the request is finished, owns the request's "Image" list, holds the
// request's layouts and capture buffer, changes the request's state under
// the request's own lock, checks a user-supplied buffer and keeps the
// request's "BufferPart%u" lists in step with the number of buffer parts.
//
// Thread safety: the state, the lock count and the image-processing results
// are guarded by the request lock (lock order: the store's library-wide
// lock, then the request lock). The cached information is written only by
// the thread that processes the request.
#pragma once

#include "driver/ImageLayout.h"
#include "driver/StoreWriteList.h"
#include "foundation/CCriticalSection.h"
#include "foundation/CStopWatch.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class CDriver;
class CImageBuffer;

// Request states.
enum TRequestState : int32_t {
    rsIdle = 0,
    rsWaiting = 1,
    rsCapturing = 2,
    rsReady = 3,
    rsBeingConfigured = 4
};

// Results of the steps of the processing chain, as "ImageProcessingResults" publishes them.
enum TImageProcessingResult : int32_t {
    iprNotActive = 0,
    iprApplied = 1,
    iprFailed = 2,
    iprSkipped = 3,
    iprNotApplicable = 4
};

// What the processing chain keeps per request while it prepares and
// executes it.
struct ProcHeadChainData {
    // Pixel formats the steps after the device accept, narrowed from the tail.
    std::vector<int32_t> acceptableFormats;
    // The pixel format the elements prepared so far deliver (settled from
    // the device towards the tail), and the format the destination-format
    // step asks for; both buffer pixel formats.
    int32_t currentPixelFormat = 1;
    int32_t destinationPixelFormat = 1;
    // Steps that write into an output buffer of their own and have still to
    // pass before the application's buffer is installed.
    uint32_t outputBufferSteps = 0;
    // Set when the application's buffer has been installed for the current
    // acquisition; a second installation is refused.
    uint32_t userBufferInstalled = 0;
    uint32_t fields[2] = {0, 0};
    std::array<std::vector<int32_t>, 4> lists[2];
    // Written by the soft scaler step at every Prepare: "ScalerMode",
    // "ScalerAoiEnable" and the wanted output size (when the mode is on).
    struct Scaler {
        int32_t mode = 0;
        int32_t aoiEnable = 0;
        int32_t width = 0;
        int32_t height = 0;
    } scaler;
};

// One part of a multi-part buffer, as the acquisition side describes it.
struct BufferPartDescription {
    void* address = nullptr;
    uint64_t dataSize = 0;
    uint32_t dataType = 0; // the GenTL part data type
    int32_t pixelFormat = 0;
    int64_t width = 0;
    int64_t height = 0;
    int64_t offsetX = 0;
    int64_t offsetY = 0;
    int64_t paddingX = 0;
    int64_t channelCount = 0;
    std::vector<int64_t> pixelPitches;
    std::vector<int64_t> channelOffsets;
    std::vector<int64_t> linePitches;
    std::vector<std::string> channelDescriptions;
    std::vector<int64_t> channelBitDepths;
    int64_t bytesPerPixel = 0;
    int64_t bayerMosaicParity = -1;
    int64_t sourceId = 0;
};

// The request control a request is bound to: the control's first entry
// (which tells one control list from another) and the handles of its Mode,
// Setting and ResultQueue, looked up again only when the request is bound to
// another control.
struct RequestControlBinding {
    uint32_t control = 0xFFFFFFFFu;
    uint32_t mode = 0xFFFFFFFFu;
    uint32_t setting = 0xFFFFFFFFu;
    uint32_t resultQueue = 0xFFFFFFFFu;
};

// The times of one acquisition that the driver's statistics publish, in
// seconds.
// Steady-clock stamps (ns) of a request's way back from the device, for the
// per-stage benchmark counters: the buffer's arrival on the post-processing
// thread, the start and the end of the processing chain.
inline int64_t SteadyClock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct RequestStages {
    int64_t arrived_ns = 0;
    int64_t chainStart_ns = 0;
    int64_t chainEnd_ns = 0;
};

struct RequestTimes {
    double queue = 0.0;         // waiting in the device's capture queue
    double capture = 0.0;       // from posting until the result is delivered
    double imageProc = 0.0;     // host image processing, format conversion included
    double formatConvert = 0.0; // the format conversion alone
};

// One LUT of the LUT step, written when it prepares the request: the output
// values and the input points (the points are used in mode Interpolated).
struct ProcHeadLUT {
    std::vector<int32_t> values;
    std::vector<int32_t> levels;
};

class CProcHead {
public:
    // Positions in a request list.
    static constexpr uint16_t kState = 0;
    static constexpr uint16_t kResult = 1;
    static constexpr uint16_t kBufferParts = 2;
    static constexpr uint16_t kImage = 3;
    static constexpr uint16_t kInfo = 4;
    // Positions in a request's "Info" list (also the info ids of the
    // "RequestInfo" switches).
    static constexpr uint16_t kFrameNr = 0;
    static constexpr uint16_t kTimeStamp_us = 1;
    static constexpr uint16_t kSettingUsed = 2;
    static constexpr uint16_t kFrameID = 3;
    static constexpr uint16_t kExposeStart_us = 4;
    static constexpr uint16_t kExposeTime_us = 5;
    static constexpr uint16_t kGain_dB = 6;
    static constexpr uint16_t kVideoChannel = 7;
    static constexpr uint16_t kMissingData_pc = 8;
    static constexpr uint16_t kImageProcessingResults = 9;
    // Statuses of ValidateAndConfigureUserBuffer.
    static constexpr int32_t kInvalidUserBuffer = -2138;
    static constexpr int32_t kMisalignedUserBuffer = -2139;
    static constexpr int32_t kEmptyUserBuffer = -2123;
    // The stop watches (GetStopWatch): the processing stop watch, restarted
    // by the device element when it hands the request to the processing
    // steps; the format-conversion stop watch; the defective-pixel step's.
    static constexpr int kProcessingStopWatch = 0;
    static constexpr int kFormatConvertStopWatch = 1;
    static constexpr int kDefectivePixelStopWatch = 2;

    // Resolves the request list's entries and derives its "Image" list from
    // the driver's "ImageBuffer" template. Store errors throw.
    CProcHead(uint32_t requestList, CDriver* driver);
    virtual ~CProcHead();
    CProcHead(const CProcHead&) = delete;
    CProcHead& operator=(const CProcHead&) = delete;

    // The data size of the current layout (0 without one).
    virtual uint64_t GetDataSize() const;
    // The resends and recovered packets of the delivered buffer, for heads
    // whose device counts them (false for the others, which leave the
    // arguments alone).
    virtual bool GetTransferCounts(uint64_t& resends, uint64_t& recovered) const {
        (void)resends;
        (void)recovered;
        return false;
    }
    // Writes the changed information values and the image-processing
    // results into the store.
    virtual void PublishInfo();
    // The same values added to `writes`, which the caller writes (under the
    // store's lock, before the request is handed on).
    void CollectInfo(CStoreWriteList& writes);

    // 0 when the request was in `expected`, -1 otherwise; only then, or when
    // forced, is the new state written. `previous`, when given, receives the
    // state the request was in (read with the same hold of the lock).
    int32_t SetState(int32_t newState, int32_t expected, bool force, int32_t* previous = nullptr);
    int32_t GetState() const;
    // Writes "Result" when it differs from the cached value.
    void SetResult(int32_t result);
    // The same, added to `writes`.
    void SetResult(int32_t result, CStoreWriteList& writes);
    int32_t GetResult() const { return result_; }

    // Binds the setting of the request control for the next acquisition.
    void ApplySetting();
    // Shows or hides the request's Info entries by the setting's switches.
    void ApplyRequestInfo();
    // Grows whenever ApplyRequestInfo may have changed the Info entries'
    // flags, so that whoever keeps them can tell its copy is out of date.
    uint32_t GetInfoFlagsGeneration() const { return infoFlagsGeneration_; }
    // The properties that name the setting in use and one further setting
    // value (filled by the request-control code).
    void SetRequestControlSettingHandles(uint32_t settingProperty, uint32_t furtherValueProperty);

    void PublishImageBuffer(CImageLayout2D* layout);
    void UpdateImageBufferProps();
    CImageLayout2D* DetachLayout();
    // Checks the application's buffer and installs it in the capture layout;
    // 0, kInvalidUserBuffer, kMisalignedUserBuffer or kEmptyUserBuffer.
    int32_t ValidateAndConfigureUserBuffer();

    // Makes the request's buffer part lists `count`; a count that is already
    // the current one costs no store call.
    void CreateBufferParts(uint32_t count);
    void UpdateBufferParts(uint32_t partIndex, const BufferPartDescription& part, bool showPlanar);
    // The buffer part that carries the image data (none: ~0).
    void SetImageBufferPartIndex(uint32_t index) { imagePartIndex_ = index; }
    uint32_t GetImageBufferPartIndex() const { return imagePartIndex_; }
    // The request's "BufferParts" list.
    uint32_t GetBufferPartsList() const { return bufferParts_; }
    // The entry count CreateBufferParts last made; -1 before its first call.
    int32_t GetKnownBufferPartCount() const { return bufferPartCount_; }

    int32_t IncrementLockCount();
    int32_t DecrementLockCount();
    int32_t GetLockCount() const;
    void SetLocked(bool locked);
    bool IsLocked() const { return locked_; }

    void DumpToLogFile();

    // The cached information; only a changed value is stored and marked.
    void SetFrameID(int64_t value);
    void SetFrameNr(int64_t value);
    void SetExposeTime_us(int32_t value);
    void SetExposeStart_us(int32_t value);
    void SetTimeStamp_us(int64_t value);
    void SetGain_dB(double value);
    void SetMissingData_pc(double value);
    void SetVideoChannel(int32_t value);
    int64_t GetFrameID() const { return frameID_; }
    int64_t GetFrameNr() const { return frameNr_; }
    int32_t GetExposeTime_us() const { return exposeTime_us_; }
    int32_t GetExposeStart_us() const { return exposeStart_us_; }
    int64_t GetTimeStamp_us() const { return timeStamp_us_; }
    double GetGain_dB() const { return gain_dB_; }
    double GetMissingData_pc() const { return missingData_pc_; }
    int32_t GetVideoChannel() const { return videoChannel_; }
    uint32_t GetDirtyMask() const { return dirty_; }

    // The result of the chain step with that chain index, published by the
    // next PublishInfo (steps without a result are published as Skipped).
    // Only the thread that holds the request in the chain sets results; the
    // hand-off to the worker orders them before CollectInfo reads them.
    // Inline: every step of the chain records one per image.
    void SetImageProcessingResult(uint16_t chainIndex, int32_t result) {
        if (chainIndex >= results_.size())
            GrowResults(chainIndex);
        results_[chainIndex] = result;
    }

    // The per-request data a chain element made for this request, kept by
    // the request under the element's chain index (the chain is numbered
    // once, and a request's data objects live as long as the request), so
    // that the element's guarded lookup runs once per request and element.
    // Null when nothing is kept for that element.
    static constexpr uint16_t kKeptStepData = 64;
    void* GetKeptStepData(uint16_t chainIndex, const void* element) const {
        if (chainIndex >= kKeptStepData)
            return nullptr;
        const KeptStepData& kept = stepData_[chainIndex];
        return kept.element == element ? kept.data : nullptr;
    }
    void KeepStepData(uint16_t chainIndex, const void* element, void* data) {
        if (chainIndex < kKeptStepData)
            stepData_[chainIndex] = KeptStepData{element, data};
    }

    // The request engine's binding of the request to its request control.
    const RequestControlBinding& GetRequestControlBinding() const { return binding_; }
    void SetRequestControlBinding(const RequestControlBinding& binding) { binding_ = binding; }
    // The request control's mode as the request was queued with it, so that
    // every stage works with the mode it was prepared for (-1: not known).
    void SetQueuedMode(int32_t mode) { queuedMode_ = mode; }
    // The queued mode when known, else the request control's mode now (0, a
    // plain capture, when it cannot be read).
    int32_t GetRequestMode() const;
    // Written by the steps that measure them, read by the worker when the
    // request is finished.
    RequestTimes& GetTimes() { return times_; }
    const RequestTimes& GetTimes() const { return times_; }
    RequestStages& GetStages() { return stages_; }
    // Runs from the moment the request is posted; the worker reads it into
    // the capture time.
    CStopWatch& GetCaptureStopWatch() { return captureStopWatch_; }
    // Marks a request that comes back without a capture; the buffer step then
    // posts it as returned. Cleared when the request is queued.
    void SetReturnedWithoutCapture(bool returned) { returnedWithoutCapture_ = returned; }
    bool IsReturnedWithoutCapture() const { return returnedWithoutCapture_; }
    // Marks a request that carries a calibration (a step took one for it),
    // so that no by-pass skips its processing. Cleared when it is queued.
    void SetCalibrationRequest(bool calibration) { calibrationRequest_ = calibration; }
    bool IsCalibrationRequest() const { return calibrationRequest_; }

    int32_t GetRequestNumber() const { return requestNumber_; }
    // The driver's layout request has the number -1.
    void SetRequestNumber(int32_t number) { requestNumber_ = number; }
    uint32_t GetRequestList() const { return requestList_; }
    CDriver* GetDriver() const { return driver_; }
    CImageBuffer* GetImageBuffer() const { return imageBuffer_.get(); }
    CImageLayout2D* GetImageLayout() const { return imageLayout_; }
    void SetImageLayout(CImageLayout2D* layout) { imageLayout_ = layout; }
    CImageLayout2D& GetChainLayout() { return chainLayout_; }
    CImageLayout2D& GetCaptureLayout() { return captureLayout_; }
    ProcHeadChainData& GetChainData() { return chainData_; }
    CCriticalSection& GetLock() { return lock_; }
    uint32_t GetSequenceId() const { return sequenceId_; }
    void SetSequenceId(uint32_t id) { sequenceId_ = id; }
    // The setting in use: its first entry and those of its processing lists.
    uint32_t GetSettingFirstEntry() const { return settingFirst_; }
    uint32_t GetSettingImageProcessingFirstEntry() const { return settingEntry3First_; }
    uint32_t GetSettingImageDestination() const { return settingEntry4_; }
    uint32_t GetSettingValue() const { return settingValue_; }
    bool HasSettingChanged() const { return settingChanged_ != 0; }
    // Counts the ApplySetting calls that found the setting changed (or
    // another setting): what a step read of the setting under the count it
    // has now is current.
    uint32_t GetSettingGeneration() const { return settingGeneration_; }
    // The first entry of a processing step's list in the request's setting,
    // found once and kept while neither the setting nor anything in it
    // changes (ApplySetting forgets them then). `slot`: StepBaseSlot; the
    // answer is kInvalidHandle when nothing is kept.
    static constexpr uint32_t kStepBaseSlots = 128;
    // A step without a list of its own (`ownList` false) reads the
    // processing list itself.
    static uint32_t StepBaseSlot(bool imageProcessing, bool ownList, uint16_t position) {
        constexpr uint32_t half = kStepBaseSlots / 2;
        const uint32_t start = imageProcessing ? 0u : half;
        if (!ownList)
            return start + half - 1;
        return position < half - 1 ? start + position : kStepBaseSlots;
    }
    uint32_t GetStepBase(uint32_t slot) const {
        return slot < kStepBaseSlots ? stepBases_[slot] : 0xFFFFFFFFu;
    }
    void SetStepBase(uint32_t slot, uint32_t base) {
        if (slot < kStepBaseSlots)
            stepBases_[slot] = base;
    }
    // Integers of the setting the steps' Prepare read, kept while the
    // setting is unchanged: any write below a list moves its change
    // counter, which ApplySetting compares. Only the driver's preparation
    // of a request (after ApplySetting) uses them (KeepSettingValues).
    // The steps read in the same order at every Prepare, so the look starts
    // where the last one ended and mostly finds the value at once.
    bool FindKeptSettingValue(uint32_t handle, int32_t& value) const {
        if (!keepingValues_)
            return false;
        uint32_t i = keptValueCursor_ < keptValueCount_ ? keptValueCursor_ : 0;
        for (uint32_t looked = 0; looked < keptValueCount_; ++looked) {
            if (keptValues_[i].first == handle) {
                value = keptValues_[i].second;
                keptValueCursor_ = i + 1;
                return true;
            }
            if (++i == keptValueCount_)
                i = 0;
        }
        return false;
    }
    void KeepSettingValue(uint32_t handle, int32_t value) {
        if (keepingValues_ && keptValueCount_ < kKeptValues)
            keptValues_[keptValueCount_++] = {handle, value};
    }
    void KeepSettingValues(bool on) { keepingValues_ = on; }
    // Tells every request that settings were created or removed: a removed
    // setting's list numbers may come back in a new one, so what a request
    // keeps of its setting's layout must be looked up again.
    static void ForgetSettingLayouts();
    CStopWatch& GetStopWatch(int i) { return stopWatches_[i]; }
    // The four LUTs of the LUT step: 0 for mono data, 1 .. 3 for the colour
    // channels (red, green, blue or Y, U, V).
    static constexpr int kLUTCount = 4;
    ProcHeadLUT& GetLUT(int index) { return luts_[index]; }
    const ProcHeadLUT& GetLUT(int index) const { return luts_[index]; }

private:
    void GrowResults(uint16_t chainIndex);
    void RefreshSettingCache(uint32_t setting);
    void ForgetStepBases();

    uint32_t counter_ = 1;
    CStopWatch stopWatches_[3];
    CImageLayout2D* imageLayout_ = nullptr;
    ProcHeadChainData chainData_;
    int32_t lockCount_ = 0;
    CImageLayout2D chainLayout_;
    CImageLayout2D captureLayout_;
    uint32_t applyFields_[2] = {0, 0};

    int64_t frameID_ = 0;
    int64_t frameNr_ = 0;
    int32_t exposeTime_us_ = 0;
    int32_t exposeStart_us_ = 0;
    int64_t timeStamp_us_ = 0;
    double gain_dB_ = 0.0;
    double missingData_pc_ = 0.0;
    int32_t videoChannel_ = 0;
    // The chain steps' results by chain index (Skipped where none was set
    // since the last CollectInfo); kept without allocating once grown.
    std::vector<int32_t> results_;
    struct KeptStepData {
        const void* element = nullptr;
        void* data = nullptr;
    };
    std::array<KeptStepData, kKeptStepData> stepData_{};
    // The result values last written, by result entry handle.
    std::vector<std::pair<uint32_t, int32_t>> publishedResults_;
    uint32_t dirty_ = 0;

    uint32_t requestList_;
    uint32_t stateProperty_ = 0xFFFFFFFFu;
    uint32_t resultProperty_ = 0xFFFFFFFFu;
    uint32_t infoFirst_ = 0xFFFFFFFFu;
    uint32_t infoFrameNr_ = 0xFFFFFFFFu;
    uint32_t infoExposeTime_ = 0xFFFFFFFFu;
    uint32_t infoFrameID_ = 0xFFFFFFFFu;
    uint32_t infoExposeStart_ = 0xFFFFFFFFu;
    uint32_t infoTimeStamp_ = 0xFFFFFFFFu;
    uint32_t infoGain_ = 0xFFFFFFFFu;
    uint32_t infoVideoChannel_ = 0xFFFFFFFFu;
    uint32_t infoMissingData_ = 0xFFFFFFFFu;
    uint32_t resultsFirst_ = 0xFFFFFFFFu;
    // The result entries as last walked, and the results list's change
    // counter then: walked again only when the counter moved.
    uint32_t resultsList_ = 0xFFFFFFFFu;
    uint32_t resultsCounter_ = 0;
    bool resultsWalked_ = false;
    // A result entry and the slot of its last published value in
    // publishedResults_ (-1: never published).
    struct ResultEntry {
        uint32_t handle;
        int32_t published;
    };
    std::vector<ResultEntry> resultEntries_;
    uint32_t bufferParts_ = 0xFFFFFFFFu;
    uint32_t bufferPartsFirst_ = 0xFFFFFFFFu;
    int32_t bufferPartCount_ = -1; // -1: not read yet

    CDriver* driver_;
    int32_t requestNumber_;
    std::unique_ptr<CImageBuffer> imageBuffer_;
    uint32_t sequenceId_ = 0;
    uint32_t settingValue_ = 0;

    uint32_t settingCounter_ = 0xFFFFFFFFu;
    uint32_t settingChanged_ = 1;
    uint32_t settingGeneration_ = 0;
    uint32_t settingFirst_ = 0xFFFFFFFFu;
    uint32_t settingApplied_ = 0xFFFFFFFFu; // the setting ApplySetting bound last
    uint32_t settingEntry3_ = 0xFFFFFFFFu;
    uint32_t settingEntry3First_ = 0xFFFFFFFFu;
    uint32_t settingEntry4_ = 0xFFFFFFFFu;
    uint32_t settingProperty_ = 0xFFFFFFFFu;
    uint32_t furtherValueProperty_ = 0xFFFFFFFFu;
    uint32_t settingLayoutGeneration_ = 0;
    uint32_t settingUsed_ = 0xFFFFFFFFu; // the setting last published as used, and its first entry then
    uint32_t settingUsedFirst_ = 0xFFFFFFFFu;
    int32_t queuedMode_ = -1;
    std::array<uint32_t, kStepBaseSlots> stepBases_;
    static constexpr uint32_t kKeptValues = 64;
    std::array<std::pair<uint32_t, int32_t>, kKeptValues> keptValues_;
    uint32_t keptValueCount_ = 0;
    mutable uint32_t keptValueCursor_ = 0; // where FindKeptSettingValue looks first
    bool keepingValues_ = false;

    uint32_t alignmentProperty_ = 0xFFFFFFFFu;
    mutable CCriticalSection lock_;
    uint32_t requestInfoCounter_ = 0xFFFFFFFFu;
    uint32_t infoFlagsGeneration_ = 0;
    uint16_t requestInfoIndex_ = 0xFFFF;
    bool locked_ = false;
    int32_t result_ = 0;
    uint32_t imagePartIndex_ = 0xFFFFFFFFu;

    RequestControlBinding binding_;
    RequestTimes times_;
    RequestStages stages_;
    CStopWatch captureStopWatch_;
    bool returnedWithoutCapture_ = false;
    bool calibrationRequest_ = false;
    std::array<ProcHeadLUT, kLUTCount> luts_;
};

} // namespace zk
